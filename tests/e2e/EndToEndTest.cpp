// A whole change from start to end, as a user runs it: the demo lab (zchange-lab with
// lab/demo/demo.lab) on free ports, the demo task made by `zchange demo-task`, carried through
// the workflow by `zchange run`, then rolled back. The devices' configurations are read from
// the lab over telnet, independently of ZChange.
#include "CMCommonUtil.h"
#include "LabClient.h"
#include "TestUtil.h"
#include "ZChange.h"
#include "compare/TextDiff.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pugixml.hpp>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// ZC_BIN_DIR and ZC_SOURCE_DIR are compile-time macros: where the built programs are, and the
// source tree holding the demo lab.
const QString kBin = QStringLiteral(ZC_BIN_DIR);
const QString kDemoLab = QStringLiteral(ZC_SOURCE_DIR "/lab/demo/demo.lab");
// The devices the tests expect the demo task's configlet to change, all checked for vlan 30.
const QStringList kChanged = {"HQ-DIST1", "HQ-DIST2", "HQ-ACC1"};
// Device order of demo.lab (its ports: base + 2i SSH, + 1 telnet).
const QStringList kLabOrder = {"HQ-RTR1", "HQ-RTR2", "HQ-DIST1", "HQ-DIST2", "HQ-ACC1",
                               "HQ-ACC2", "BR-RTR1", "BR-DIST1", "BR-ACC1", "BR-ACC2"};

// Binding a TCP socket on loopback tests the port; the socket is closed at once, so the port can
// be taken again before the lab binds it. If socket() fails, bind on -1 fails too, and the port
// counts as busy.
bool PortFree(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}

// A code of -1 means the process did not exit normally: it crashed or was killed.
struct Result {
    int code = -1;
    QString out, err;
};

// The demo lab in its own process, on a base port whose twenty ports were free.
class CDemoLab {
public:
    ~CDemoLab() { Stop(); }
    bool Start(const QString& labFile, const QString& runDir, QString* why)
    {
        // Up to eight attempts. The base is 30000 + 20 × [0, 1500), from 30000 to 59980, so each
        // base's twenty ports stay below 60000 and never overlap another base's.
        for (int attempt = 0; attempt < 8; ++attempt) {
            m_base = 30000 + 20 * static_cast<int>(QRandomGenerator::global()->bounded(1500));
            bool free = true;
            for (int p = m_base; p < m_base + 20 && free; ++p)
                free = PortFree(p);
            if (!free)
                continue;
            const QString ready = runDir + "/ready";
            QFile::remove(ready);
            // Merged channels let readAll return the lab's error output as well, for the failure
            // message.
            m_proc.setProcessChannelMode(QProcess::MergedChannels);
            m_proc.start(kBin + "/zchange-lab",
                         {"--base-port", QString::number(m_base), "--ready-file", ready, labFile});
            // Polls for up to 300 × 100 ms, which is 30 s, until the ready file appears or the lab
            // exits. waitForFinished acts as a sleep that wakes early when the process ends.
            for (int i = 0; i < 300 && !QFileInfo::exists(ready) && m_proc.state() != QProcess::NotRunning; ++i)
                m_proc.waitForFinished(100);
            if (QFileInfo::exists(ready))
                return true;
            *why = QString::fromUtf8(m_proc.readAll());
            // Stopping before the next attempt lets m_proc be started again.
            Stop();
        }
        return false;
    }
    void Stop()
    {
        // Asks the lab to end, waits 10 s, kills it if it is still running, then waits up to 2 s
        // more for it to be reaped.
        if (m_proc.state() != QProcess::NotRunning) {
            m_proc.terminate();
            if (!m_proc.waitForFinished(10000))
                m_proc.kill();
            m_proc.waitForFinished(2000);
        }
    }
    int Base() const { return m_base; }
    // Port = base + 2i + 1 for index i in kLabOrder; HQ-DIST1, at index 2, is base + 5. A device
    // not in the list has index -1 and gets base − 1.
    int TelnetPort(const QString& device) const { return m_base + 2 * static_cast<int>(kLabOrder.indexOf(device)) + 1; }

private:
    QProcess m_proc;
    int m_base = 0;
};

class EndToEndTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Members are destroyed in reverse order, so the lab stops before the temporary directory
    // holding its files is removed.
    CDemoLab lab;
    QString ws, task, doc;

    // When extraForDevice is given, it is inserted just after the first "device NAME" header line
    // for that device in a copy of demo.lab. The test stops if the header is absent.
    void StartLab(const QByteArray& extraForDevice = {}, const QString& device = {})
    {
        ASSERT_TRUE(dir.isValid());
        QByteArray text = zctest::ReadAll(kDemoLab);
        ASSERT_FALSE(text.isEmpty());
        if (!extraForDevice.isEmpty()) {
            const QByteArray head = "device " + device.toUtf8() + "\n";
            const int at = text.indexOf(head);
            ASSERT_GE(at, 0);
            text.insert(at + head.size(), extraForDevice);
        }
        // The lab makes its host key beside its file: a copy keeps it out of the source tree.
        const QString labFile = dir.filePath("demo.lab");
        ASSERT_TRUE(zctest::WriteAll(labFile, text));
        QString why;
        ASSERT_TRUE(lab.Start(labFile, dir.path(), &why)) << why.toStdString();
        ws = dir.filePath("workspace");
        task = dir.filePath("guest-vlan-30.zchange");
        doc = dir.filePath("out/guest-vlan-30.docx");
        QDir().mkpath(dir.filePath("out"));
        // demo-task writes the workspace and task for this lab's base port, with the public host
        // key the lab made beside its file.
        const Result r = Zchange({"demo-task", "--workspace", ws, "--task", task, "--base-port",
                                  QString::number(lab.Base()), "--lab-key", dir.filePath("ssh_host_ed25519_key.pub")});
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        ASSERT_TRUE(QFileInfo::exists(task));
    }

    // Each run gets its own HOME and XDG folders under the temporary directory. ZCHANGE_PASSWORD
    // is set only when withPassword is true, and DISPLAY is removed.
    Result Zchange(const QStringList& args, bool withPassword = true, int timeoutMs = 240000)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // A user of its own: settings, recent tasks, the document destination.
        env.insert("HOME", dir.filePath("home"));
        env.insert("XDG_DATA_HOME", dir.filePath("home/.local/share"));
        env.insert("XDG_CONFIG_HOME", dir.filePath("home/.config"));
        env.remove("ZCHANGE_PASSWORD");
        if (withPassword)
            env.insert("ZCHANGE_PASSWORD", "Demo-Netops-1");
        env.remove("DISPLAY");
        p.setProcessEnvironment(env);
        p.start(kBin + "/zchange", args);
        Result r;
        // After a timeout the process is killed, "timed out" starts the error text, and the code
        // stays -1 because a killed process has no normal exit.
        if (!p.waitForFinished(timeoutMs)) {
            p.kill();
            p.waitForFinished();
            r.err = "timed out\n";
        }
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err += QString::fromUtf8(p.readAllStandardError());
        r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        return r;
    }

    std::string RunningConfig(const QString& device)
    {
        zclab::CLabTelnetClient c;
        std::string out;
        // Reads the configuration over telnet without ZChange. "terminal length 0" comes first,
        // the same out is passed to both commands, and the result is returned after the second.
        if (!c.Connect(lab.TelnetPort(device)) || !c.Login("netops", "Demo-Netops-1", 10000) ||
            !c.Command("terminal length 0", out, 10000) || !c.Command("show running-config", out, 10000)) {
            // Any failed step records a test failure and returns an empty string, so later
            // comparisons fail rather than crash.
            ADD_FAILURE() << "cannot read the configuration of " << device.toStdString();
            return {};
        }
        return out;
    }

    // The lines a configuration gained and lost, as "+ line" / "- line".
    static QStringList Changes(const std::string& before, const std::string& after)
    {
        QStringList out;
        // Only lines not marked ignored and not context (' ') are kept. Removed lines take the old
        // text and added lines the new one, with CR stripped.
        const textdiff::CTextDiff d = textdiff::DiffTexts(before, after);
        for (const auto& h : d.hunks)
            for (const auto& l : h.lines)
                if (!l.ignored && l.op != ' ')
                    out << QStringLiteral("%1 %2").arg(QChar(l.op)).arg(
                        QString::fromStdString(l.op == '-' ? l.oldText : l.newText).remove('\r'));
        return out;
    }

    // What the runner said a device's configuration lines changed by (its last section).
    static QStringList ReportedChanges(const QString& err, const QString& device)
    {
        // The last section is used, so a run that printed several sections is judged by its final
        // one.
        const int section = err.lastIndexOf("Configuration lines changed");
        if (section < 0)
            return {};
        QStringList out;
        bool in = false;
        for (const QString& line : err.mid(section).split('\n')) {
            // Two spaces of indent mark a device heading; four mark that device's lines. The first
            // other line after the device's lines ends the list.
            if (line.startsWith("  ") && !line.startsWith("    ")) {
                in = line.trimmed() == device;
                continue;
            }
            if (in && line.startsWith("    "))
                out << line.mid(4);
            else if (in)
                break;
        }
        return out;
    }

    static QString SummaryRow(const QString& err, const QString& device)
    {
        // The first line that starts with the device name followed by a space is taken as its
        // summary row.
        for (const QString& line : err.split('\n'))
            if (line.startsWith(device + " "))
                return line;
        return {};
    }

    static QString PdfText(const QString& docx, const QString& workDir)
    {
        const QString soffice = QStandardPaths::findExecutable("soffice");
        const QString pdftotext = QStandardPaths::findExecutable("pdftotext");
        if (soffice.isEmpty() || pdftotext.isEmpty()) {
            ADD_FAILURE() << "soffice and pdftotext are needed (scripts/setup.sh installs them)";
            return {};
        }
        QProcess p;
        // A profile of its own, so parallel conversions never share one.
        p.start(soffice, {"-env:UserInstallation=" + QUrl::fromLocalFile(workDir + "/lo-profile").toString(),
                          "--headless", "--norestore", "--convert-to", "pdf", "--outdir", workDir, docx});
        // The exit code is read even after a timeout, and any failure records a test failure with
        // the converter's output.
        if (!p.waitForFinished(240000) || p.exitCode() != 0) {
            ADD_FAILURE() << "conversion failed: " << p.readAll().toStdString();
            return {};
        }
        // soffice names the PDF after the document's base name, in the output directory.
        const QString pdf = workDir + "/" + QFileInfo(docx).completeBaseName() + ".pdf";
        QProcess t;
        // With "-", pdftotext writes the layout text to standard output, which is returned.
        t.start(pdftotext, {"-layout", pdf, "-"});
        t.waitForFinished(60000);
        return QString::fromUtf8(t.readAllStandardOutput());
    }

    static std::map<int, int> TimelineCounts(const QString& timelinePath)
    {
        std::map<int, int> counts;
        pugi::xml_document x;
        // An unreadable timeline gives an empty map, which reads as zero events of every type.
        if (!x.load_file(QFile::encodeName(timelinePath).constData()))
            return counts;
        for (const pugi::xpath_node& n : x.select_nodes("//timelinebody/element"))
            ++counts[n.node().attribute("type").as_int(-1)];
        return counts;
    }
};

TEST_F(EndToEndTest, DemoChangeGoesThroughAndRollsBack)
{
    StartLab();
    std::map<QString, std::string> start;
    for (const QString& d : kChanged)
        start[d] = RunningConfig(d);

    // The run prompts at each pause; --yes accepts, and --document writes the change document to
    // doc.
    const Result run = Zchange({"run", task, "--workspace", ws, "--document", doc, "--pace", "prompt", "--yes"});
    ASSERT_EQ(run.code, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains("task: " + task)) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains("document: " + doc)) << run.out.toStdString();

    for (const QString& d : kChanged) {
        SCOPED_TRACE(d.toStdString());
        const QStringList changes = Changes(start[d], RunningConfig(d));
        // The device holds the change...
        EXPECT_TRUE(changes.contains("+ vlan 30")) << changes.join('\n').toStdString();
        EXPECT_TRUE(changes.contains("+  name GUEST")) << changes.join('\n').toStdString();
        EXPECT_TRUE(changes.contains("+  description Guest wireless AP")) << changes.join('\n').toStdString();
        // ...and the compare of the two benchmarks lists exactly what changed on it.
        EXPECT_EQ(ReportedChanges(run.err, d), changes) << run.err.toStdString();
        EXPECT_TRUE(SummaryRow(run.err, d).contains("Configlet Executed")) << SummaryRow(run.err, d).toStdString();
    }
    // Devices the change does not alter show no configuration line in the compare.
    EXPECT_TRUE(ReportedChanges(run.err, "HQ-RTR1").isEmpty());

    // The document converts and holds the devices and their lines.
    const QString pdf = PdfText(doc, dir.filePath("out"));
    for (const QString& d : kChanged)
        EXPECT_TRUE(pdf.contains(d)) << d.toStdString();
    EXPECT_TRUE(pdf.contains("vlan 30"));
    EXPECT_TRUE(pdf.contains("description Guest wireless AP"));
    EXPECT_TRUE(pdf.contains("no vlan 30")) << "the rollback lines are in the document";

    // The task reopens with the records and their events on the timeline.
    {
        CZChange reopened;
        ASSERT_TRUE(reopened.Open(task)) << reopened.GetLastError().toStdString();
        // Two benchmarks are expected, one on each side of the single execution.
        EXPECT_EQ(reopened.GetBenchmarkTime().size(), 2u);
        ASSERT_EQ(reopened.GetExecuteTime().size(), 1u);
        CExecuteHistory record;
        ASSERT_TRUE(reopened.GetExecuteNode(reopened.GetExecuteTime().front(), record));
        EXPECT_EQ(record.GetExecuteType(), CONFIG_TYPE_CONFIGLET);
        SYSTEMTIME before, after;
        EXPECT_TRUE(reopened.GetCmpBnchmrkByExecTm(record.GetStartTime(), before, after))
            << "a benchmark on either side of the execution";
        for (const QString& d : kChanged)
            EXPECT_EQ(reopened.GetConfigLet("Change1", d).GetExecuteStatus(), EXEC_STATUS_CONFIGLET_DONE);
        const auto counts = TimelineCounts(reopened.GetTimeLinePath());
        // count() is checked first because at() throws for a missing key; an absent type counts as
        // 0.
        EXPECT_EQ(counts.count(4) ? counts.at(4) : 0, 2) << "two benchmark events";
        EXPECT_EQ(counts.count(5) ? counts.at(5) : 0, 1) << "one execution event";
        EXPECT_EQ(counts.count(6) ? counts.at(6) : 0, 2) << "the review task and its status";
    }

    // The rollback puts every configuration back as it was.
    const Result back = Zchange({"run", task, "--workspace", ws, "--rollback", "--no-benchmark", "--pace", "prompt", "--yes"});
    ASSERT_EQ(back.code, 0) << back.err.toStdString();
    for (const QString& d : kChanged) {
        EXPECT_TRUE(Changes(start[d], RunningConfig(d)).isEmpty()) << d.toStdString();
        EXPECT_TRUE(SummaryRow(back.err, d).contains("Rollback Executed")) << SummaryRow(back.err, d).toStdString();
    }
    CZChange reopened;
    ASSERT_TRUE(reopened.Open(task));
    // The rollback adds a second execution record and a second type-5 event to the timeline.
    EXPECT_EQ(reopened.GetExecuteTime().size(), 2u);
    const auto counts = TimelineCounts(reopened.GetTimeLinePath());
    EXPECT_EQ(counts.count(5) ? counts.at(5) : 0, 2);
}

TEST_F(EndToEndTest, DeviceRefusingLoginFailsAloneAndIsNamed)
{
    // Inserted into HQ-DIST2's block of the lab file, this line makes that device refuse logins.
    StartLab("  fault refuse-login\n", "HQ-DIST2");
    std::map<QString, std::string> start;
    for (const QString& d : {QString("HQ-DIST1"), QString("HQ-ACC1")})
        start[d] = RunningConfig(d);

    const Result run = Zchange({"run", task, "--workspace", ws, "--pace", "prompt", "--yes"});
    // Exit code 1 means the run finished but some device was not done, and that device is named.
    EXPECT_EQ(run.code, 1) << "some device not done: " << run.err.toStdString();
    EXPECT_TRUE(SummaryRow(run.err, "HQ-DIST2").contains("Login Failed")) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("not done: HQ-DIST2")) << run.err.toStdString();
    for (const QString& d : {QString("HQ-DIST1"), QString("HQ-ACC1")}) {
        EXPECT_TRUE(SummaryRow(run.err, d).contains("Configlet Executed")) << run.err.toStdString();
        EXPECT_TRUE(Changes(start[d], RunningConfig(d)).contains("+ vlan 30")) << d.toStdString();
    }
    CZChange reopened;
    ASSERT_TRUE(reopened.Open(task));
    EXPECT_EQ(reopened.GetConfigLet("Change1", "HQ-DIST2").GetExecuteStatus(), EXEC_STATUS_LOGIN_FAILED);
    EXPECT_EQ(reopened.GetExecuteTime().size(), 1u);
}

TEST_F(EndToEndTest, ErrorReplyHoldsTheRunAndStopsIt)
{
    StartLab();
    {
        // HQ-DIST1's configlet gets a line the device refuses, before its last line.
        CZChange edit;
        ASSERT_TRUE(edit.Open(task)) << edit.GetLastError().toStdString();
        CConfigChange cfg = edit.GetConfigLet("Change1", "HQ-DIST1");
        cfg.SetConfig(CONFIG_TYPE_CONFIGLET, {"configure terminal", "vlan 31", "vlan thirty-two", "end"});
        ASSERT_TRUE(edit.SetConfigLet(cfg, "Change1", "HQ-DIST1"));
        ASSERT_TRUE(edit.Save()) << edit.GetLastError().toStdString();
    }
    const Result run = Zchange({"run", task, "--workspace", ws, "--no-benchmark", "--pace", "prompt", "--yes"});
    // Exit code 3 means the run stopped for a person to decide.
    EXPECT_EQ(run.code, 3) << "a person is needed: " << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("HQ-DIST1 held the run at line 3")) << run.err.toStdString();
    // Nothing after the refused line went out, and the run went no further.
    CZChange reopened;
    ASSERT_TRUE(reopened.Open(task));
    EXPECT_EQ(reopened.GetConfigLet("Change1", "HQ-DIST1").GetConfigExecCnt(CONFIG_TYPE_CONFIGLET), 3);
    EXPECT_EQ(reopened.GetConfigLet("Change1", "HQ-DIST1").GetExecuteStatus(), EXEC_STATUS_CONFIGLET_INCOMPLETE);
    const std::string dist2 = RunningConfig("HQ-DIST2");
    EXPECT_EQ(dist2.find("vlan 30"), std::string::npos) << "devices after the held one were not executed";
    EXPECT_EQ(reopened.GetExecuteTime().size(), 1u) << "the stopped run is recorded";
}

// What only a person can settle stops the run before any line goes out, and says why. A fresh
// user has the warning before execution on.
TEST_F(EndToEndTest, WhatNeedsAPersonStopsTheRun)
{
    StartLab();
    const std::string startConfig = RunningConfig("HQ-ACC1");
    struct Case {
        const char* name;
        bool forgetKeys;
        bool withPassword;
        bool yes;
        const char* said;
    };
    // Each case must stop with code 3 and the given message before any line is sent.
    const Case cases[] = {
        {"unknown host key", true, true, true, "is not known: ssh-ed25519 SHA256:"},
        {"no password", false, false, true, "needs the login password of credential \"demo\": set ZCHANGE_PASSWORD"},
        {"warning not accepted", false, true, false, "the warning before execution is on: accept it with --yes"},
    };
    const QString knownHosts = ws + "/known_hosts";
    const QByteArray keys = zctest::ReadAll(knownHosts);
    ASSERT_FALSE(keys.isEmpty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptying known_hosts makes the lab's host key unknown; the other cases restore the
        // original contents first.
        ASSERT_TRUE(zctest::WriteAll(knownHosts, c.forgetKeys ? QByteArray() : keys));
        QStringList args{"run", task, "--workspace", ws, "--pace", "prompt"};
        if (c.yes)
            args << "--yes";
        const Result run = Zchange(args, c.withPassword);
        EXPECT_EQ(run.code, 3) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QString::fromLatin1(c.said))) << run.err.toStdString();
        // HQ-ACC1's configuration must be unchanged after each stopped run.
        EXPECT_EQ(RunningConfig("HQ-ACC1"), startConfig) << "nothing was sent";
        EXPECT_TRUE(run.out.contains("task: " + task));
    }
    // The runner never trusted the key it did not know.
    EXPECT_EQ(zctest::ReadAll(knownHosts), keys);
}

// Device by device pauses after each device; --yes goes on at each pause, and the run is the
// same as all at once.
TEST_F(EndToEndTest, DeviceByDeviceGoesOnAtEachPauseWithYes)
{
    StartLab();
    // --mode device pauses after each device, and --yes accepts every pause.
    const Result run =
        Zchange({"run", task, "--workspace", ws, "--mode", "device", "--no-benchmark", "--pace", "prompt", "--yes"});
    ASSERT_EQ(run.code, 0) << run.err.toStdString();
    for (const QString& d : kChanged) {
        EXPECT_TRUE(SummaryRow(run.err, d).contains("Configlet Executed")) << run.err.toStdString();
        EXPECT_NE(RunningConfig(d).find("vlan 30"), std::string::npos) << d.toStdString();
    }
    EXPECT_FALSE(run.err.contains("stopped:")) << run.err.toStdString();
    // Three devices give two pauses, one between each pair.
    EXPECT_EQ(run.err.count("execute: paused (--mode device): going on (--yes)"), 2)
        << "a pause between each two of the three devices: " << run.err.toStdString();
}

} // namespace
