// The change document producer: what each block puts in, the comparison, attachments, style
// files and the refusals.
#include "DocTestUtil.h"

#include "document/ChangeDocument.h"
#include "document/DataFolderConfigDiff.h"
#include "document/DocxWriter.h"
#include "document/TemplateManager.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <pugixml.hpp>
#include <sstream>
#include <zip.h>

using namespace doctest;

namespace {

class ProducerTest : public ::testing::Test {
protected:
    // Builds options from a template with only the given check ids switched on, writes the
    // document under out/ in the sandbox, and points the comparison at the fixture's before and
    // after folders.
    ChangeDocumentResult Produce(const CZChange& task, const std::vector<int>& checks, const QString& name = "ChangeDoc.docx")
    {
        ChangeDocumentOptions o;
        o.docTemplate = TemplateWith(checks);
        o.outputPath = box.file("out/" + name);
        o.dataFolderPath1 = before;
        o.dataFolderPath2 = after;
        ChangeDocumentResult r;
        // EXPECT rather than ASSERT: a failed production still returns r, so the test goes on to
        // its own checks, and the producer's error text is printed beside the failure.
        EXPECT_TRUE(ProduceChangeDocument(task, o, &r)) << r.error.toStdString();
        return r;
    }

    // Each test gets a fresh sandbox. MakeTask receives the addresses of before and after, and
    // LongComparisonsAreCutAndCounted sets them itself.
    Sandbox box;
    QString before, after;
};

} // namespace

TEST_F(ProducerTest, EveryBlockPutsItsPartsIn)
{
    auto task = MakeTask(&before, &after);
    // AllChecks switches every part on, so each block's content should reach the document.
    const ChangeDocumentResult r = Produce(*task, AllChecks());
    const QString text = DocumentText(r.documentPath);

    // Each string only has to occur somewhere in the extracted text. A missing one is reported by
    // its own text, so several misses show up in one run.
    for (const char* expected : {
             "Change Document: Core upgrade",
             "Replace the core uplinks during the Sunday window.", // task note, from RTF
             "R1", "SW1", "R2",                                    // device information
             "To be changed", "Impacted", "Loopback7",
             "interface Loopback7",                 // configlet
             "no interface Loopback7",              // rollback
             "Configlet Executed", "Login Failed", // execution statuses
             "2 of 2",                              // lines sent
             "Core router of site A",               // device note
             "Configuration Comparison",
             " ip address 10.7.7.7 255.255.255.255", // a changed configuration line
             "Unchanged",
             "Peer review", "Approved", "Rollback checked", // review history
             "Task created", "Benchmark", "Execution",      // implementation history
             "Attachments",
         })
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected;
    // The volatile time stamp line is not shown as a change.
    EXPECT_FALSE(text.contains("Last configuration change"));
    // The task has no map: said, not failed; the map file attachment is a warning.
    EXPECT_TRUE(text.contains("The task has no map."));
    // The map attachment is the only warning expected. Any other warning, such as a missing data
    // folder, breaks the count, and all warnings are printed joined by "; ".
    EXPECT_EQ(r.warnings.size(), 1) << r.warnings.join("; ").toStdString();
}

TEST_F(ProducerTest, OnlyExecutionStatusLeavesTheLinesOut)
{
    auto task = MakeTask(&before, &after);
    // With 1702 alone, the execution statuses appear but nothing from the configlet, rollback,
    // device note, comparison, task note, review history or attachment parts does.
    const QString text = DocumentText(Produce(*task, {1702}).documentPath);
    EXPECT_TRUE(text.contains("Execution Status"));
    EXPECT_TRUE(text.contains("Login Failed"));
    for (const char* absent : {"interface Loopback7", "no interface Loopback7", "Core router of site A",
                               "Configuration Comparison", "Task Note", "Peer review", "Attachments"})
        EXPECT_FALSE(text.contains(absent)) << absent;
}

TEST_F(ProducerTest, ComparisonTableMarksAddedLinesWithTheirNumbers)
{
    auto task = MakeTask(&before, &after);
    const QString docx = Produce(*task, {1704}).documentPath;
    // A .docx is a zip archive, and its body is word/document.xml; the XML is parsed to inspect
    // the comparison table row by row.
    const auto parts = ReadZip(docx);
    pugi::xml_document xml;
    ASSERT_TRUE(xml.load_string(parts.at("word/document.xml").c_str()));
    // Find the row holding the added line: line number, "+" and the text, shaded green.
    bool found = false;
    // Every table row in the body is scanned, whichever table it belongs to. Only a three-cell row
    // whose third cell is exactly the added line counts.
    for (pugi::xpath_node tr : xml.select_nodes("//w:tr")) {
        QStringList cells;
        for (pugi::xpath_node tc : tr.node().select_nodes("w:tc"))
            cells << QString::fromUtf8(tc.node().select_node(".//w:t").node().text().get());
        if (cells.size() == 3 && cells[2] == "interface Loopback7") {
            found = true;
            // 7 is the added line's number in the second file, written in the first cell, with "+"
            // in the second cell.
            EXPECT_EQ(cells[0], "7");
            EXPECT_EQ(cells[1], "+");
            // The first w:shd in the row carries the fill; the added row is expected to be shaded
            // E2EFDA.
            EXPECT_STREQ(tr.node().select_node(".//w:shd").node().attribute("w:fill").value(), "E2EFDA");
        }
    }
    EXPECT_TRUE(found);
}

TEST_F(ProducerTest, ComparisonWithoutDataFoldersIsSaidInTheDocument)
{
    auto task = MakeTask();
    ChangeDocumentOptions o;
    o.docTemplate = TemplateWith({1704});
    o.outputPath = box.file("ChangeDoc.docx");
    // These paths are never created, so both data folders are missing when the comparison runs.
    o.dataFolderPath1 = box.file("gone");
    o.dataFolderPath2 = box.file("gone2");
    ChangeDocumentResult r;
    // Missing data folders do not make production fail. They give exactly one warning, and the
    // document states that same warning text.
    ASSERT_TRUE(ProduceChangeDocument(*task, o, &r));
    ASSERT_EQ(r.warnings.size(), 1);
    EXPECT_TRUE(r.warnings[0].contains("does not exist"));
    EXPECT_TRUE(DocumentText(r.documentPath).contains(r.warnings[0]));
}

TEST_F(ProducerTest, AttachmentsAreWrittenBesideAndListed)
{
    auto task = MakeTask(&before, &after);
    // Appending to the execute log gives the logs zip a logs/execute.log entry to hold.
    ASSERT_TRUE(task->AppendExecuteLog("R1#conf t\n"));
    // The document name contains a space. Both zip names are built from its base name "Night
    // change" plus a fixed suffix, and they are written beside the document in out/.
    const ChangeDocumentResult r = Produce(*task, {1401, 1402, 1501, 1502}, "Night change.docx");
    // Both attachments are expected; if the count is off, the warnings are printed to show why one
    // was left out.
    ASSERT_EQ(r.attachments.size(), 2) << r.warnings.join("; ").toStdString();
    const QString zipLogs = box.file("out/Night change - DataFolders and Logs.zip");
    const QString zipConfigs = box.file("out/Night change - Configurations.zip");
    EXPECT_TRUE(r.attachments.contains(zipLogs));
    EXPECT_TRUE(r.attachments.contains(zipConfigs));

    const auto logs = ReadZip(zipLogs);
    // Inside the logs zip the log goes under logs/, and each data folder is stored under
    // datafolders/before or datafolders/after.
    EXPECT_EQ(logs.count("logs/execute.log"), 1u);
    EXPECT_EQ(logs.count("datafolders/after/R1.config"), 1u);
    EXPECT_EQ(logs.count("datafolders/before/datafolder.xml"), 1u);
    const auto configs = ReadZip(zipConfigs);
    // The configurations zip holds the before and after folders at its top level, with no
    // datafolders/ prefix. The after copy of R1 must contain the configlet's new line.
    ASSERT_EQ(configs.count("after/R1.config"), 1u);
    EXPECT_NE(configs.at("after/R1.config").find("interface Loopback7"), std::string::npos);

    const QString text = DocumentText(r.documentPath);
    EXPECT_TRUE(text.contains("Night change - DataFolders and Logs.zip"));
    EXPECT_TRUE(text.contains("Night change - Configurations.zip"));
}

TEST_F(ProducerTest, AttachmentsNeedTheirParentPart)
{
    // The zip of data folders belongs to the implementation history, the configurations to the
    // device information: without those, nothing is attached.
    auto task = MakeTask(&before, &after);
    // Unlike the attachment test above, 1401 and 1501 are not set here, but 1400 and 1500 are,
    // while the two attachment checks stay on.
    const ChangeDocumentResult r = Produce(*task, {1400, 1402, 1500, 1502});
    EXPECT_TRUE(r.attachments.isEmpty());
    // Nothing is written to disk either, not just left out of the result list.
    EXPECT_FALSE(QFileInfo::exists(box.file("out/ChangeDoc - DataFolders and Logs.zip")));
}

TEST_F(ProducerTest, RefusesWhatCannotBeADocument)
{
    auto task = MakeTask();
    struct Case {
        const char* name;
        QString path;
        std::shared_ptr<NetworkDocTemplate> tmpl;
        const char* error;
    } cases[] = {
        {"doc name", box.file("ChangeDoc.doc"), TemplateWith({1500}), ".docx"},
        {"no extension", box.file("ChangeDoc"), TemplateWith({1500}), ".docx"},
        {"empty path", QString(), TemplateWith({1500}), "No file name"},
        {"nothing chosen", box.file("x.docx"), TemplateWith({}), "chooses nothing"},
        {"folder", box.path() + "/dir.docx", TemplateWith({1500}), "folder"},
    };
    // The directory must exist before the loop runs, so the "folder" case finds a folder named
    // dir.docx at its output path.
    QDir().mkpath(box.path() + "/dir.docx");
    for (const Case& c : cases) {
        ChangeDocumentOptions o;
        o.docTemplate = c.tmpl;
        o.outputPath = c.path;
        ChangeDocumentResult r;
        // These cases set no data folder paths. Each one must be refused with an error containing
        // its fragment, and a mismatch prints the case name and the actual error.
        EXPECT_FALSE(ProduceChangeDocument(*task, o, &r)) << c.name;
        EXPECT_TRUE(r.error.contains(c.error)) << c.name << ": " << r.error.toStdString();
    }
    // A refusal leaves no file behind, not even at the .doc path.
    EXPECT_FALSE(QFileInfo::exists(box.file("ChangeDoc.doc")));

    // A default-constructed CZChange, never created or opened, is refused as well; its error text
    // is not checked.
    CZChange closed;
    ChangeDocumentOptions o;
    o.docTemplate = TemplateWith({1500});
    o.outputPath = box.file("x.docx");
    ChangeDocumentResult r;
    EXPECT_FALSE(ProduceChangeDocument(closed, o, &r));
}

TEST_F(ProducerTest, PackageHasTheOfficeParts)
{
    auto task = MakeTask(&before, &after);
    const auto parts = ReadZip(Produce(*task, AllChecks()).documentPath);
    for (const char* name : {"[Content_Types].xml", "_rels/.rels", "word/document.xml", "word/styles.xml",
                             "word/_rels/document.xml.rels", "docProps/core.xml"}) {
        // Each required package part is present exactly once and parses as XML.
        ASSERT_EQ(parts.count(name), 1u) << name;
        pugi::xml_document xml;
        EXPECT_TRUE(xml.load_string(parts.at(name).c_str())) << name;
        // One declaration, at the very start: word processors refuse a second one.
        EXPECT_EQ(parts.at(name).rfind("<?xml", std::string::npos), 0u) << name;
    }
}

TEST(DocxWriterTest, TextXmlCannotCarryIsShownInCaretNotation)
{
    // Control characters use caret notation, with 64 added to the code: character 3 becomes "^C".
    // Character 0x7f is shown as "^?".
    EXPECT_EQ(DocxWriter::XmlText(QString("banner motd ") + QChar(3) + "Authorised" + QChar(3)),
              "banner motd ^CAuthorised^C");
    // The non-character 0xFFFF becomes the same three bytes that the lone surrogate gives below.
    // Valid non-ASCII text, including the emoji's surrogate pair, passes through unchanged as
    // UTF-8.
    EXPECT_EQ(DocxWriter::XmlText(QString("a") + QChar(0x7f) + QChar(0xFFFF)), "a^?\xEF\xBF\xBD");
    EXPECT_EQ(DocxWriter::XmlText(QString::fromUtf8("Zürich \xF0\x9F\x98\x80")), "Zürich \xF0\x9F\x98\x80");
    // A lone surrogate is not text.
    EXPECT_EQ(DocxWriter::XmlText(QString(QChar(0xD800))), "\xEF\xBF\xBD");
}

TEST(DocxWriterTest, StyleFileStylesAreKeptAndMissingOnesAdded)
{
    // This is a plain TEST with no fixture, so it needs its own sandbox for the files it writes.
    Sandbox box;
    // A style file: a document of our own with a changed Heading1 colour.
    DocxWriter first;
    // A writer with one paragraph is saved to produce a valid package whose styles.xml holds
    // DocxWriter's own styles, which are then edited.
    first.Paragraph("x");
    const QString style = box.file("Corporate.docx");
    ASSERT_TRUE(first.Save(style));
    auto parts = ReadZip(style);
    std::string styles = parts.at("word/styles.xml");
    pugi::xml_document xml;
    ASSERT_TRUE(xml.load_string(styles.c_str()));
    pugi::xml_node root = xml.child("w:styles");
    // Removing ZCCode leaves the style file without it; the final check shows that SetStyleFile
    // adds the missing style back.
    root.remove_child(root.find_child_by_attribute("w:style", "w:styleId", "ZCCode"));
    // Heading1's colour is changed to C00000. Finding that value in the output proves that a style
    // the file defines wins over the built-in one.
    root.find_child_by_attribute("w:style", "w:styleId", "Heading1").child("w:rPr").child("w:color").attribute("w:val") = "C00000";
    // Rewrite the style file with the edited styles (a .docx is a zip).
    {
        DocxWriter w;
        w.Paragraph("x");
        // The package is rewritten fresh at the same path, and then its styles part is swapped for
        // the edited XML.
        ASSERT_TRUE(w.Save(style));
        std::ostringstream out;
        xml.save(out);
        int err = 0;
        zip_t* z = zip_open(QFile::encodeName(style).constData(), 0, &err);
        ASSERT_TRUE(z);
        const std::string data = out.str();
        // With freep 0, libzip does not take ownership of the buffer and reads it only at
        // zip_close. That is why data lives in this block until after the close.
        zip_source_t* src = zip_source_buffer(z, data.data(), data.size(), 0);
        // ZIP_FL_OVERWRITE replaces the existing word/styles.xml entry; without it, adding a
        // second entry with the same name fails.
        ASSERT_GE(zip_file_add(z, "word/styles.xml", src, ZIP_FL_OVERWRITE), 0);
        ASSERT_EQ(zip_close(z), 0);
    }

    DocxWriter doc;
    QString error;
    ASSERT_TRUE(doc.SetStyleFile(style, &error)) << error.toStdString();
    // A code paragraph is written so the output has content formatted with the built-in code
    // style.
    doc.Code({"hostname R1"});
    ASSERT_TRUE(doc.Save(box.file("out.docx")));
    pugi::xml_document got;
    ASSERT_TRUE(got.load_string(ReadZip(box.file("out.docx")).at("word/styles.xml").c_str()));
    pugi::xml_node s = got.child("w:styles");
    EXPECT_STREQ(s.find_child_by_attribute("w:style", "w:styleId", "Heading1").child("w:rPr").child("w:color").attribute("w:val").value(),
                 "C00000");
    EXPECT_TRUE(s.find_child_by_attribute("w:style", "w:styleId", "ZCCode"));
}

TEST_F(ProducerTest, UnreadableStyleFileIsReportedAndBuiltInStylesUsed)
{
    auto task = MakeTask();
    const QString bad = box.file("Broken.docx");
    // The file has a .docx name, but its content is not a zip archive.
    ASSERT_TRUE(zctest::WriteAll(bad, "not a zip"));
    auto t = TemplateWith({1500});
    t->SetDocTemplateFile(bad);
    ChangeDocumentOptions o;
    o.docTemplate = t;
    o.outputPath = box.file("ChangeDoc.docx");
    ChangeDocumentResult r;
    // Production still succeeds. The bad style file becomes a single warning, and the output's
    // styles.xml still holds the built-in ZCCode style.
    ASSERT_TRUE(ProduceChangeDocument(*task, o, &r));
    ASSERT_EQ(r.warnings.size(), 1);
    EXPECT_TRUE(r.warnings[0].contains("Word style file was not used"));
    EXPECT_NE(ReadZip(r.documentPath).at("word/styles.xml").find("ZCCode"), std::string::npos);
}

// ---- configuration comparison ------------------------------------------------------------------

TEST(ConfigDiffTest, EachDeviceGetsItsState)
{
    zctest::ScratchDir dir;
    const QString a = dir.file("a"), b = dir.file("b");
    ASSERT_TRUE(zctest::WriteAll(a + "/R1.config", "hostname R1\nint Gi0/1\n shutdown\nend\n"));
    ASSERT_TRUE(zctest::WriteAll(b + "/R1.config", "hostname R1\nint Gi0/1\n no shutdown\n description up\nend\n"));
    // SW1 differs only in the "Last configuration change" and "Current configuration" lines and a
    // CR LF line ending, so it compares as Unchanged.
    ASSERT_TRUE(zctest::WriteAll(a + "/SW1.config", "! Last configuration change at 1\nCurrent configuration : 10 bytes\nhostname SW1\r\n"));
    ASSERT_TRUE(zctest::WriteAll(b + "/SW1.config", "! Last configuration change at 2\nCurrent configuration : 12 bytes\nhostname SW1\n"));
    // OLD exists only in a and NEW only in b. NONE exists in neither folder, so it is Missing.
    ASSERT_TRUE(zctest::WriteAll(a + "/OLD.config", "hostname OLD\n"));
    ASSERT_TRUE(zctest::WriteAll(b + "/NEW.config", "hostname NEW\n"));
    // A device name that would leave the folder is encoded, never followed.
    ASSERT_TRUE(zctest::WriteAll(dir.file("evil.config"), "hostname EVIL\n"));

    // One result comes back per requested name, in the order the names were given.
    const auto diffs = DiffDataFolderConfigs(a, b, {"R1", "SW1", "OLD", "NEW", "NONE", "../evil"});
    ASSERT_EQ(diffs.size(), 6u);
    EXPECT_EQ(diffs[0].state, DeviceConfigDiff::State::Changed);
    EXPECT_EQ(diffs[0].added, 2);
    EXPECT_EQ(diffs[0].removed, 1);
    ASSERT_EQ(diffs[0].lines.size(), 3u);
    // The removed line is listed before the added ones. Removed lines carry their number in the
    // first file, and added lines their number in the second.
    EXPECT_EQ(diffs[0].lines[0].mark, '-');
    EXPECT_EQ(diffs[0].lines[0].lineNumber, 3);
    EXPECT_EQ(diffs[0].lines[0].text, " shutdown");
    EXPECT_EQ(diffs[0].lines[1].mark, '+');
    EXPECT_EQ(diffs[0].lines[1].lineNumber, 3);
    EXPECT_EQ(diffs[0].lines[2].lineNumber, 4);
    EXPECT_EQ(diffs[1].state, DeviceConfigDiff::State::Unchanged); // only volatile lines and CR LF differ
    EXPECT_EQ(diffs[2].state, DeviceConfigDiff::State::OnlyFirst);
    EXPECT_EQ(diffs[3].state, DeviceConfigDiff::State::OnlySecond);
    EXPECT_EQ(diffs[4].state, DeviceConfigDiff::State::Missing);
    EXPECT_EQ(diffs[5].state, DeviceConfigDiff::State::Missing);
}

TEST(ConfigDiffTest, LongerFirstFileKeepsLineNumbersOfEachSide)
{
    zctest::ScratchDir dir;
    ASSERT_TRUE(zctest::WriteAll(dir.file("a/R1.config"), "a\nb\nc\nd\ne\nf\n"));
    ASSERT_TRUE(zctest::WriteAll(dir.file("b/R1.config"), "a\nX\nf\n"));
    const auto d = DiffDataFolderConfigs(dir.file("a"), dir.file("b"), {"R1"}).at(0);
    EXPECT_EQ(d.removed, 4);
    EXPECT_EQ(d.added, 1);
    QStringList seen;
    for (const auto& l : d.lines)
        seen << QString("%1%2:%3").arg(QChar(l.mark)).arg(l.lineNumber).arg(l.text);
    EXPECT_EQ(seen.join(' ').toStdString(), "-2:b -3:c -4:d -5:e +2:X");
}

TEST_F(ProducerTest, LongComparisonsAreCutAndCounted)
{
    // 51 devices with 450 added lines each: 400 listed per device, 20,000 in all.
    auto task = std::make_unique<CZChange>();
    // A task created with empty paths; its devices and data folders are added below.
    ASSERT_TRUE(task->Create(QString(), QString(), true));
    QByteArray added;
    for (int i = 0; i < 450; ++i)
        added += "access-list 10 permit 10.0." + QByteArray::number(i) + ".0\n";
    for (int d = 0; d < 51; ++d) {
        // Device names are zero-padded, from D00 to D50.
        const QString name = QString("D%1").arg(d, 2, 10, QChar('0'));
        ASSERT_TRUE(task->AddDeviceToCategory("Change1", DEVICE_ROLE_CHANGE, name));
        ASSERT_TRUE(zctest::WriteAll(box.file("a/" + name + ".config"), "hostname x\n"));
        // Each before file is just "hostname x". The after file keeps that line and appends the
        // 450 lines, so every device has 450 added and 0 removed.
        ASSERT_TRUE(zctest::WriteAll(box.file("b/" + name + ".config"), "hostname x\n" + added));
    }
    before = box.file("a");
    after = box.file("b");
    const QString text = DocumentText(Produce(*task, {1704}).documentPath);
    // 450 added lines minus 400 listed leaves "50 more" for each of the 50 listed devices. 50 ×
    // 400 is 20,000 lines, and the 51st device is only counted.
    EXPECT_EQ(text.count("... and 50 more changed lines (see the Compare step)."), 50);
    EXPECT_TRUE(text.contains("The changed lines of 1 more devices are not listed here"));
    EXPECT_TRUE(text.contains("D49: 450 lines added, 0 removed"));
    EXPECT_FALSE(text.contains("D50: 450 lines added"));
    EXPECT_EQ(text.count("access-list 10 permit 10.0.399.0"), 50);
    EXPECT_EQ(text.count("access-list 10 permit 10.0.400.0"), 0);
}
