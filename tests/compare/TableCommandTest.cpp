// `zchange parse` and `zchange diff`, run as a script would: exit status, JSON on standard
// output, messages on standard error, no display needed.
#include "TestUtil.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

#ifdef ZC_APP_BINARY
namespace {

// Holds one run of the command. status stays -1 only if Zchange never fills it in.
struct Outcome {
    int status = -1;
    QString out, err;
};

// Runs the application binary with args and returns its exit code, standard output and standard
// error, each decoded as UTF-8.
Outcome Zchange(const QStringList& args, const QByteArray& input = {})
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // DISPLAY and QT_QPA_PLATFORM are removed, so the run proves the command needs no display.
    env.remove("DISPLAY");
    env.remove("QT_QPA_PLATFORM");
    p.setProcessEnvironment(env);
    p.start(ZC_APP_BINARY, args);
    EXPECT_TRUE(p.waitForStarted());
    if (!input.isEmpty())
        p.write(input);
    // The write channel is closed even when no input is given, so a command reading "-" sees end
    // of input and does not wait forever.
    p.closeWriteChannel();
    // A run is allowed 30 seconds. Output is read only after the process has finished.
    EXPECT_TRUE(p.waitForFinished(30000));
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

QString Data(const char* name)
{
    return QString(ZC_TEST_DATA_DIR) + "/" + name;
}

} // namespace

TEST(TableCommand, ParsePrintsOneJsonObjectPerRecord)
{
    // The zero exit status is checked with standard error as the message, so a failed run shows
    // why.
    const Outcome r = Zchange({"parse", "route", Data("lab-hq-rtr1.route")});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 9); // "[", seven routes, "]"
    EXPECT_EQ(lines.first(), "[");
    // lines[2] is the second route. The field order vrf, prefix, protocol is part of the JSON
    // output the command prints.
    EXPECT_TRUE(lines[2].startsWith(R"({"vrf":"","prefix":"10.0.0.3/32","protocol":"S",)")) << lines[2].toStdString();
    EXPECT_EQ(lines.last(), "]");

    // Standard input, another table.
    const Outcome arp = Zchange({"parse", "arp", "-"}, zctest::ReadAll(Data("lab-hq-rtr1.arp")));
    EXPECT_EQ(arp.status, 0);
    // "address": appears once per ARP record, so eight occurrences mean eight records, the same
    // count the ARP parser test reads from this file.
    EXPECT_EQ(arp.out.count("\"address\":"), 8);
}

TEST(TableCommand, DiffExitStatusAndFallback)
{
    // The exit status follows the diff: 0 when nothing differs, 1 when something does. The Errors
    // test covers 2, for usage or input errors.
    const Outcome same = Zchange({"diff", "mac", Data("lab-hq-dist1.mac"), Data("lab-hq-dist1.mac")});
    EXPECT_EQ(same.status, 0);
    // All nine MAC records of the file match themselves, so every list is empty and unchanged is
    // 9.
    EXPECT_TRUE(same.out.contains(R"("added":[],"removed":[],"changed":[],"unchanged":9)")) << same.out.toStdString();
    const Outcome moved = Zchange({"diff", "mac", Data("lab-hq-dist1.mac"), Data("lab-hq-acc1.mac")});
    EXPECT_EQ(moved.status, 1);
    // A MAC record is keyed by VLAN and address. The entry whose port differs between the two
    // switches' files is reported with ports as its one changed field.
    EXPECT_TRUE(moved.out.contains(R"({"key":"vlan 10 0200.5a00.0102","fields":["ports"],)")) << moved.out.toStdString();
    // A file that is no route table: compared as text, and said so.
    const Outcome text = Zchange({"diff", "route", Data("lab-hq-rtr1.arp"), Data("lab-hq-rtr1.route")});
    // Falling back to text still counts as a difference, so the status is 1. The notice goes to
    // standard error and the JSON says parsed is false.
    EXPECT_EQ(text.status, 1);
    EXPECT_TRUE(text.err.contains("could not be read as a route table; compared as text"));
    EXPECT_TRUE(text.out.contains(R"("parsed":false,"text_diff":"--- before\n+++ after\n)"));
}

TEST(TableCommand, Errors)
{
    struct Case {
        QStringList args;
        const char* message;
    };
    // Each case is a bad call with the text it must print: an unknown table name, a missing file
    // argument, an unreadable file, a file that is not the named table, and a diff given one file.
    const std::vector<Case> cases = {
        {{"parse", "routes", Data("lab-hq-rtr1.route")}, "unknown table \"routes\""},
        {{"parse", "route"}, "usage: zchange parse"},
        {{"parse", "route", Data("no-such-file")}, "cannot read"},
        {{"parse", "route", Data("lab-hq-rtr1.arp")}, "is not a route table"},
        {{"diff", "stp", Data("lab-hq-acc1.stp")}, "usage:"},
    };
    for (const Case& c : cases) {
        const Outcome r = Zchange(c.args);
        // Every error exits with 2 and leaves standard output empty, so a script can tell errors
        // apart from differences by status alone.
        EXPECT_EQ(r.status, 2) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(c.message)) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty());
    }
}
#endif
