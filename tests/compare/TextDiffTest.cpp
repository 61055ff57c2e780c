// The line diff of configurations and command outputs, the per-device comparison of two data
// folders written in the retrieval's layout, and what the route view shows of it.
#include "compare/FolderCompare.h"
#include "compare/RoutingTableDifBatchDlg.h"
#include "compare/TextDiff.h"

#include "ControlId.h"
#include "ScriptedAnswerer.h"
#include "TestUtil.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <gtest/gtest.h>

using namespace textdiff;

namespace {

std::string Config(int lines, const std::string& header = {})
{
    std::string s = "Building configuration...\n\nCurrent configuration : 1234 bytes\n" + header + "!\nhostname R1\n";
    for (int i = 0; i < lines; ++i)
        s += "interface Loopback" + std::to_string(i) + "\n description line " + std::to_string(i) + "\n!\n";
    return s + "end\n";
}

// Only the first occurrence is replaced. A pattern that is not found is reported as a test failure
// with the pattern printed. The text then comes back unchanged so the test can go on.
std::string Replace(std::string s, const std::string& from, const std::string& to)
{
    const std::size_t p = s.find(from);
    EXPECT_NE(p, std::string::npos) << from;
    if (p != std::string::npos)
        s.replace(p, from.size(), to);
    return s;
}

// Parent folders are made first because the scratch folder starts empty and paths such as
// "before/R1/show version.txt" are nested. An ASSERT in a void helper only leaves the helper; the
// calling test keeps running.
void Write(const QString& path, const std::string& text)
{
    QDir().mkpath(QFileInfo(path).path());
    ASSERT_TRUE(zctest::WriteAll(path, QByteArray::fromStdString(text)));
}

} // namespace

// Makes three edits far apart in a 50-interface configuration: one changed line, one inserted line
// and one deleted line. With three lines of context on each side, they form three separate hunks.
TEST(TextDiff, HunksCountsAndUnifiedForm)
{
    const std::string a = Config(50);
    std::string b = Replace(a, " description line 10\n", " description line ten\n");
    b = Replace(b, "interface Loopback40\n", "interface Loopback40\n ip address 10.0.0.40 255.255.255.255\n");
    b = Replace(b, " description line 45\n", "");
    // Counts are per line. The changed line gives one removal and one addition, the insertion one
    // addition and the deletion one removal, so 2 and 2.
    const CTextDiff d = DiffTexts(a, b);
    EXPECT_EQ(d.added, 2);
    EXPECT_EQ(d.removed, 2);
    ASSERT_EQ(d.hunks.size(), 3u);
    const CDiffHunk& h = d.hunks[0];
    EXPECT_EQ(h.oldStart, 34);
    EXPECT_EQ(h.oldCount, 7);
    EXPECT_EQ(h.newCount, 7);
    // Within a hunk the removed line comes before its replacement: index 3 is the old text and
    // index 4 the new, numbered 37 on the new side.
    EXPECT_EQ(h.lines[3].op, '-');
    EXPECT_EQ(h.lines[3].oldText, " description line 10");
    EXPECT_EQ(h.lines[4].op, '+');
    EXPECT_EQ(h.lines[4].newNo, 37);
    const std::string u = FormatUnified(d, "before/R1.config", "after/R1.config");
    // rfind with position 0 only matches at the start, so this checks that the output begins with
    // both file headers and the first hunk header.
    EXPECT_EQ(u.rfind("--- before/R1.config\n+++ after/R1.config\n@@ -34,7 +34,7 @@\n", 0), 0u) << u;
    EXPECT_NE(u.find("\n- description line 10\n+ description line ten\n"), std::string::npos);
    // Identical texts give no hunks, and the unified form is then empty, without even the file
    // headers.
    EXPECT_EQ(FormatUnified(DiffTexts(a, a), "x", "y"), "");
}

TEST(TextDiff, EdgesOfTheText)
{
    struct Case {
        const char* name;
        std::string a, b;
        int added, removed;
    };
    // A missing final newline and CR LF line ends count as no difference. Dropping one of three
    // equal lines counts as a single removal, not a rewrite.
    const std::vector<Case> cases = {
        {"both empty", "", "", 0, 0},
        {"all added", "", "a\nb\n", 2, 0},
        {"all removed", "a\nb\n", "", 0, 2},
        {"first line", "a\nb\nc\n", "x\nb\nc\n", 1, 1},
        {"last line", "a\nb\nc\n", "a\nb\nx\n", 1, 1},
        {"no final newline", "a\nb", "a\nb\n", 0, 0},
        {"CR LF", "a\r\nb\r\n", "a\nb\n", 0, 0},
        {"repeated lines", "x\nx\nx\n", "x\nx\n", 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CTextDiff d = DiffTexts(c.a, c.b);
        EXPECT_EQ(d.added, c.added);
        EXPECT_EQ(d.removed, c.removed);
        // Checks a rule for every hunk: context lines count on both sides. The old count is every
        // line that is not '+', and the new count every line that is not '-'.
        for (const CDiffHunk& h : d.hunks) {
            int olds = 0, news = 0;
            for (const CDiffLine& l : h.lines) {
                olds += l.op != '+';
                news += l.op != '-';
            }
            EXPECT_EQ(olds, h.oldCount);
            EXPECT_EQ(news, h.newCount);
        }
    }
    // Whole-text mode gives one hunk with every line, also when nothing differs.
    CDiffOptions whole;
    // A negative context selects whole-text mode. One hunk then holds every line even though there
    // is no difference, so its two lines are both context.
    whole.context = -1;
    const CTextDiff w = DiffTexts("a\nb\n", "a\nb\n", whole);
    ASSERT_EQ(w.hunks.size(), 1u);
    EXPECT_EQ(w.hunks[0].lines.size(), 2u);
}

TEST(TextDiff, LinesThatChangeOnEveryReadAreIgnoredBySwitch)
{
    const std::string a = Config(5, "! Last configuration change at 10:00:01 UTC Mon Mar 4 2024 by admin\n"
                                    "! NVRAM config last updated at 09:00:00 UTC Mon Mar 4 2024\nntp clock-period 17179862\n");
    std::string b = Replace(a, "10:00:01 UTC Mon Mar 4 2024 by admin", "11:30:00 UTC Tue Mar 5 2024 by netops");
    b = Replace(b, "09:00:00 UTC", "11:31:00 UTC");
    b = Replace(b, "1234 bytes", "1301 bytes");
    b = Replace(b, "17179862", "17179870");
    // Default options apply the configuration rules. The last-change stamp, the NVRAM stamp, the
    // byte count and the ntp clock-period line all differ, yet each is ignored, so 4 ignored lines
    // and no difference.
    const CTextDiff on = DiffTexts(a, b);
    EXPECT_TRUE(on.Identical());
    EXPECT_EQ(on.ignored, 4);
    CDiffOptions off;
    // With the rules off, each of the four changed lines counts as one removal plus one addition.
    off.rules = VolatileRules::None;
    const CTextDiff all = DiffTexts(a, b, off);
    EXPECT_EQ(all.added, 4);
    EXPECT_EQ(all.removed, 4);

    // The first change after a restart adds the time stamp and its "!": no change either.
    const std::string fresh = Config(5);
    // Inserts a time-stamp line and a second "!" after the first separator. Both new lines are
    // ignored, which gives 2 ignored lines and no hunk, while with the rules off they are 2
    // additions.
    const std::string stamped = Replace(fresh, "!\nhostname", "!\n! Last configuration change at 10:00:01 UTC Mon Mar 4 2024\n!\nhostname");
    const CTextDiff first = DiffTexts(fresh, stamped);
    EXPECT_TRUE(first.Identical());
    EXPECT_EQ(first.ignored, 2);
    EXPECT_TRUE(first.hunks.empty());
    EXPECT_EQ(DiffTexts(fresh, stamped, off).added, 2);

    // A real change next to an ignored line: the ignored line shows both texts in context.
    const std::string c = Replace(b, "hostname R1", "hostname R1-new");
    // Only the hostname line counts. The ignored lines inside the same hunk keep differing old and
    // new texts, which the loop below looks for.
    const CTextDiff d = DiffTexts(a, c);
    EXPECT_EQ(d.added, 1);
    EXPECT_EQ(d.removed, 1);
    bool sawIgnored = false;
    for (const CDiffLine& l : d.hunks.at(0).lines)
        sawIgnored = sawIgnored || (l.ignored && l.oldText != l.newText);
    EXPECT_TRUE(sawIgnored);

    // Command outputs: uptimes and counters.
    const std::string v1 = "R1 uptime is 1 week, 2 days\nSystem image file is \"flash:x.bin\"\n     120 packets input, 1000 bytes\n";
    const std::string v2 = "R1 uptime is 1 week, 3 days\nSystem image file is \"flash:x.bin\"\n     150 packets input, 1300 bytes\n";
    // Command-output rules drop uptime and packet-counter lines. The default configuration rules
    // still count them, as the last check shows.
    CDiffOptions out;
    out.rules = VolatileRules::CommandOutput;
    EXPECT_TRUE(DiffTexts(v1, v2, out).Identical());
    EXPECT_FALSE(DiffTexts(v1, v2).Identical()); // configuration rules keep them
}

TEST(FolderCompare, ConfigurationsPerDeviceChangedFirst)
{
    zctest::ScratchDir dir;
    const QString before = dir.file("before"), after = dir.file("after");
    const std::string base = Config(20);
    Write(before + "/R1.config", base);
    // R1 gains one added line. R2 is the same on both sides, R3 exists only before and R4 only
    // after.
    Write(after + "/R1.config", Replace(base, "hostname R1", "hostname R1\nlogging host 10.9.9.9"));
    Write(before + "/R2.config", base);
    Write(after + "/R2.config", base);
    Write(before + "/R3.config", base); // gone after
    Write(after + "/R4.config", base);  // new
    // A device name containing "/" is stored with it written as %2F. The device list still uses
    // the decoded name "a/b". Its change is a single trailing newline after "end".
    Write(before + "/a%2Fb.config", base); // a device name with a slash, encoded
    Write(after + "/a%2Fb.config", Replace(base, "end", "end\n"));

    // R5 has no file in either folder, which makes it Missing rather than leaving it out of the
    // list.
    std::vector<foldercompare::CFileCompare> list =
        foldercompare::CompareConfigFolders(before, after, {"R2", "R3", "R1", "R4", "R5", "a/b"});
    // The expected order is the changed devices first, then OnlyOld, OnlyNew, Unchanged and
    // Missing.
    foldercompare::SortForDisplay(list);
    ASSERT_EQ(list.size(), 6u);
    EXPECT_EQ(list[0].device, "R1");
    EXPECT_EQ(list[0].status, foldercompare::EntryStatus::Changed);
    EXPECT_EQ(list[0].diff.added, 1);
    EXPECT_EQ(list[0].diff.removed, 0);
    EXPECT_EQ(list[1].device, "a/b");
    EXPECT_EQ(list[1].status, foldercompare::EntryStatus::Changed);
    EXPECT_EQ(list[2].device, "R3");
    EXPECT_EQ(list[2].status, foldercompare::EntryStatus::OnlyOld);
    EXPECT_EQ(list[2].diff.removed, 44); // every line but the bare "!" separators
    EXPECT_EQ(list[3].device, "R4");
    EXPECT_EQ(list[3].status, foldercompare::EntryStatus::OnlyNew);
    EXPECT_EQ(list[4].device, "R2");
    EXPECT_EQ(list[4].status, foldercompare::EntryStatus::Unchanged);
    EXPECT_EQ(list[5].device, "R5");
    EXPECT_EQ(list[5].status, foldercompare::EntryStatus::Missing);

    // No device list: every device with a configuration in either folder.
    const auto everyone = foldercompare::CompareConfigFolders(before, after, {});
    EXPECT_EQ(everyone.size(), 5u);
}

TEST(FolderCompare, CommandOutputsAndTables)
{
    zctest::ScratchDir dir;
    const QString before = dir.file("before"), after = dir.file("after");
    // Command outputs live in a folder per device, one file per command. In this layout "|" is
    // written as %7C, and procedure outputs sit under "procedures" and are listed as "Procedure:
    // <name>".
    Write(before + "/R1/show version.txt", "R1 uptime is 1 day\nVersion 15.1\n");
    Write(after + "/R1/show version.txt", "R1 uptime is 2 days\nVersion 15.2\n");
    Write(before + "/R1/show run %7C include ntp.txt", "ntp server 10.0.0.1\n");
    Write(after + "/R1/show run %7C include ntp.txt", "ntp server 10.0.0.1\n");
    Write(after + "/R1/procedures/Health.txt", "### show clock\n*10:00:00.000 UTC Mon Mar 4 2024\n");
    auto cmds = foldercompare::CompareCommandFolders(before, after, {"R1"});
    foldercompare::SortForDisplay(cmds);
    ASSERT_EQ(cmds.size(), 3u);
    EXPECT_EQ(cmds[0].item, "show version");
    EXPECT_EQ(cmds[0].status, foldercompare::EntryStatus::Changed);
    // Command-output rules apply to these files. The uptime line is ignored, while the changed
    // version line gives one addition.
    EXPECT_EQ(cmds[0].diff.added, 1); // the uptime is left out, the version is not
    EXPECT_EQ(cmds[1].item, "Procedure: Health");
    EXPECT_EQ(cmds[1].status, foldercompare::EntryStatus::OnlyNew);
    EXPECT_EQ(cmds[2].item, "show run | include ntp");
    EXPECT_EQ(cmds[2].status, foldercompare::EntryStatus::Unchanged);

    Write(before + "/R1.route", "Gateway of last resort is not set\nS    10.1.0.0/16 [1/0] via 10.0.0.1\n");
    Write(after + "/R1.route", "Gateway of last resort is not set\nS    10.1.0.0/16 [1/0] via 10.0.0.2\n");
    // R2's route file holds an error message instead of a table. It is compared as text, and since
    // both sides are equal it is Unchanged.
    Write(before + "/R2.route", "% Invalid input detected at '^' marker.\n");
    Write(after + "/R2.route", "% Invalid input detected at '^' marker.\n");
    const auto routes = foldercompare::CompareTableFolders(devtables::TableKind::Route, before, after, {});
    ASSERT_EQ(routes.size(), 2u);
    EXPECT_EQ(routes[0].status, foldercompare::EntryStatus::Changed);
    EXPECT_EQ(routes[0].diff.changed.size(), 1u);
    EXPECT_TRUE(routes[1].diff.textFallback);
    EXPECT_EQ(routes[1].status, foldercompare::EntryStatus::Unchanged);
}

TEST(FolderCompare, ManyDevicesKeepTheirOrderAndResults)
{
    // Enough devices for the comparison to share them out among threads.
    zctest::ScratchDir dir;
    const QString before = dir.file("before"), after = dir.file("after");
    QStringList devices;
    for (int i = 0; i < 80; ++i) {
        const QString d = QStringLiteral("D%1").arg(i, 2, 10, QChar('0'));
        devices << d;
        // Every third device (i = 0, 3, 6, …) gets a new next hop, so exactly those are expected
        // as Changed.
        const std::string hop = i % 3 == 0 ? "10.0.0.2" : "10.0.0.1";
        Write(before + "/" + d + ".route", "Gateway of last resort is not set\nS    10.1.0.0/16 [1/0] via 10.0.0.1\n");
        Write(after + "/" + d + ".route", "Gateway of last resort is not set\nS    10.1.0.0/16 [1/0] via " + hop + "\n");
    }
    const auto list = foldercompare::CompareTableFolders(devtables::TableKind::Route, before, after, devices);
    ASSERT_EQ(list.size(), 80u);
    for (int i = 0; i < 80; ++i) {
        // Results must line up with the device list by index, whatever order the work finishes in.
        EXPECT_EQ(list[std::size_t(i)].device, devices[i]);
        EXPECT_EQ(list[std::size_t(i)].status,
                  i % 3 == 0 ? foldercompare::EntryStatus::Changed : foldercompare::EntryStatus::Unchanged);
    }
}

// The views say what they compared: a table read as text is named as such in its list row and
// in the note above the detail, which then shows the text diff.
TEST(CompareViews, RouteTableReadAsTextSaysSo)
{
    zctest::ScratchDir dir;
    const QString before = dir.file("before"), after = dir.file("after");
    Write(before + "/R1.route", "Gateway of last resort is not set\nS    10.1.0.0/16 [1/0] via 10.0.0.1\n");
    Write(after + "/R1.route", "Gateway of last resort is not set\nS    10.1.0.0/16 [1/0] via 10.0.0.2\n");
    // R2's text is in a layout the route reader does not take as a table. The detail for R2 is
    // therefore a text diff, and its row says so.
    Write(before + "/R2.route", "IP Route Table for VRF \"default\"\n10.0.0.0/24, ubest/mbest: 1/0\n");
    Write(after + "/R2.route", "IP Route Table for VRF \"default\"\n10.0.0.0/24, ubest/mbest: 2/0\n");
    QWidget owner;
    CRoutingTableDifBatchDlg view;
    ASSERT_TRUE(view.CreateDlg(&owner));
    EXPECT_FALSE(view.isWindow());
    // The newer folder is passed first: "2/0" from `after` shows up as an added line below.
    ASSERT_TRUE(view.CompareRouteTables(after, before, {}, 0, 0));
    QTreeWidget* list = view.GetItemList();
    ASSERT_EQ(list->topLevelItemCount(), 2);
    EXPECT_EQ(list->topLevelItem(1)->text(0), "R2");
    EXPECT_EQ(list->topLevelItem(1)->text(1), "Changed (compared as text)");
    // Selecting a row fills the detail area. For a device compared as text, this means the note
    // label and the plain-text diff.
    list->setCurrentItem(list->topLevelItem(1));
    auto* note = ui::Item<QLabel>(&view, compareview::kIdNote);
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->text().contains("could not be read as a table; it is compared as text")) << note->text().toStdString();
    auto* text = ui::Item<QPlainTextEdit>(&view, compareview::kIdTextDiff);
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->toPlainText().contains("+10.0.0.0/24, ubest/mbest: 2/0"));
    // R1 was read as a table. Its detail is the record list, where column 4 names the field that
    // changed.
    list->setCurrentItem(list->topLevelItem(0));
    auto* records = ui::Item<QTreeWidget>(&view, compareview::kIdRecords);
    ASSERT_EQ(records->topLevelItemCount(), 1);
    EXPECT_EQ(records->topLevelItem(0)->text(0), "Changed");
    EXPECT_EQ(records->topLevelItem(0)->text(4), "next_hops");
    // The tool bar's report: asked where, written, refused with a message where it cannot be.
    {
        // The callback turns any complaint from the scripted answerer into a test failure.
        ui::ScriptedAnswerer answers([](const QString& why) { ADD_FAILURE() << why.toStdString(); });
        answers.AnswerFile(dir.file("report.txt"));
        view.OnSaveReport();
        const QString report = QString::fromUtf8(zctest::ReadAll(dir.file("report.txt")));
        EXPECT_TRUE(report.startsWith("2 devices with differences")) << report.toStdString();
        EXPECT_TRUE(report.contains("== R1 (route table): Changed\n~ 10.1.0.0/16: next_hops 10.0.0.1 -> 10.0.0.2;"))
            << report.toStdString();
        EXPECT_TRUE(report.contains("== R2 (route table): Changed (compared as text)"));
        // A file in a folder that does not exist cannot be written. The view then shows a message,
        // answered here with OK, instead of writing anything.
        answers.AnswerFile(dir.file("no-such-folder/report.txt"));
        answers.AnswerMessageBox(IDOK);
        view.OnSaveReport();
        ASSERT_EQ(answers.MessageTexts().size(), 1);
        EXPECT_TRUE(answers.MessageTexts()[0].startsWith("The report cannot be written to"));
    }

    // Left-out metric changes are no change; listing unchanged devices shows them all.
    ASSERT_TRUE(view.CompareRouteTables(after, after, {}, CRoutingTableDifBatchDlg::kIgnoreMetric, 1));
    EXPECT_EQ(list->topLevelItemCount(), 2);
    // Comparing `after` with itself gives zero differences. Both devices are still listed because
    // the last argument asks for unchanged ones too.
    EXPECT_EQ(view.GetDifferenceCount(), 0);
}
