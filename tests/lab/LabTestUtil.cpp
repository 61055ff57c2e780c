/*
 * Builds lab networks in memory for tests, drives their CLI sessions, and runs the system ssh
 * client against a live lab. CEngine turns lab text or a ready spec into net, keeps the outcome in
 * ok and error, and reports a failure through gtest. Ssh and Telnet open a session on a device
 * found by name, and Type sends one CR-ended line. Configure and Show each open a fresh SSH
 * session per call. RunSsh builds the ssh options, wraps ssh in sshpass when a password is set,
 * feeds stdin and bounds the run by a timeout.
 */
#include "LabTestUtil.h"
#include "LabFile.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace labtest {

using namespace zclab;

const char* kTwoSiteLab = R"(
lab engine-test
credentials ops
  user admin password adminpw
  user ops15 password opspw privilege 15
  enable-secret enpw
device R1
  kind router
device R2
  kind router
device SW1
  kind switch
device SW2
  kind switch
link R1 Gi0/0 R2 Gi0/0
link R1 Gi0/1 SW1 Gi1/0/1
link R2 Gi0/1 SW2 Gi1/0/1
link SW1 Gi1/0/23 SW2 Gi1/0/23
link SW1 Gi1/0/24 SW2 Gi1/0/24
)";

CEngine::CEngine(const std::string& labText)
{
    LabSpec spec;
    // The && short-circuits, so BuildNetwork runs only after a successful parse, and error holds
    // the message of whichever step failed first.
    ok = CLabFile::Parse(labText, "", "test lab", spec, &error) && CCliSession::BuildNetwork(spec, net, &error);
    EXPECT_TRUE(ok) << error;
}

CEngine::CEngine(const LabSpec& spec)
{
    ok = CCliSession::BuildNetwork(spec, net, &error);
    EXPECT_TRUE(ok) << error;
}

std::unique_ptr<CCliSession> CEngine::Ssh(const std::string& device, const std::string& user)
{
    auto s = std::make_unique<CCliSession>(net, Index(device), CCliSession::Transport::Ssh, user);
    s->Start();
    // The greeting is drained here so the first Type returns only that command's reply. Telnet
    // sessions keep theirs for login tests.
    s->TakeOutput();
    return s;
}

std::unique_ptr<CCliSession> CEngine::Telnet(const std::string& device)
{
    auto s = std::make_unique<CCliSession>(net, Index(device), CCliSession::Transport::Telnet);
    s->Start();
    return s;
}

std::string CEngine::Type(CCliSession& s, const std::string& line)
{
    // CR ends the line, as a terminal sends Enter. The result is all output FeedAll gathered for
    // this one line.
    return s.FeedAll(line + "\r");
}

std::string CEngine::TypeAll(CCliSession& s, const std::vector<std::string>& lines)
{
    // With an empty list nothing is typed and an empty string is returned.
    std::string last;
    for (const auto& l : lines)
        last = Type(s, l);
    return last;
}

void CEngine::Configure(const std::string& device, const std::vector<std::string>& lines)
{
    auto s = Ssh(device);
    std::string out = Type(*s, "configure terminal");
    for (const auto& l : lines) {
        out = Type(*s, l);
        // A '%' anywhere in a reply counts as a device error. Each line is checked on its own so
        // the failure message names the line and shows its output.
        EXPECT_EQ(out.find('%'), std::string::npos) << device << ": " << l << "\n" << out;
    }
    // This returns to exec mode before the session is destroyed at the end of scope.
    Type(*s, "end");
}

std::string CEngine::Show(const std::string& device, const std::string& command)
{
    auto s = Ssh(device);
    // Paging is turned off first so a long show output comes back whole in the reply to the
    // command.
    Type(*s, "terminal length 0");
    return Type(*s, command);
}

int CountOf(const std::string& text, const std::string& needle)
{
    int n = 0;
    // Matches do not overlap because the search resumes after each one, so "aa" in "aaaa" counts
    // 2.
    for (size_t pos = text.find(needle); pos != std::string::npos; pos = text.find(needle, pos + needle.size()))
        ++n;
    return n;
}

bool HaveSshClient()
{
    // Both programs are required because password logins run ssh through sshpass.
    return !QStandardPaths::findExecutable("ssh").isEmpty() && !QStandardPaths::findExecutable("sshpass").isEmpty();
}

SshResult RunSsh(const SshLogin& login, const std::string& command, const std::string& input, const QString& knownHosts,
                 int timeoutMs)
{
    QTemporaryDir tmp;
    // Without a given known_hosts file, a fresh one in the temporary directory is used and host
    // key checking is turned off below, so whatever key the lab presents is accepted. tmp lives
    // until return.
    QString hosts = knownHosts.isEmpty() ? tmp.filePath("known_hosts") : knownHosts;
    QStringList args;
    // "-F /dev/null" skips any user ssh config, so only the options listed here apply.
    args << "-F" << "/dev/null"
         << "-o" << "UserKnownHostsFile=" + hosts
         << "-o" << "GlobalKnownHostsFile=/dev/null"
         << "-o" << "LogLevel=ERROR"
         << "-o" << "ConnectTimeout=5"
         << "-o" << "NumberOfPasswordPrompts=1"
         << "-p" << QString::number(login.port);
    if (knownHosts.isEmpty())
        args << "-o" << "StrictHostKeyChecking=no";
    // With a key, password and keyboard-interactive logins are disabled so a rejected key fails at
    // once instead of prompting. Otherwise public keys are off and only the password is tried.
    if (!login.keyFile.empty())
        args << "-i" << QString::fromStdString(login.keyFile) << "-o" << "IdentitiesOnly=yes"
             << "-o" << "PasswordAuthentication=no" << "-o" << "KbdInteractiveAuthentication=no";
    else
        args << "-o" << "PubkeyAuthentication=no";
    args << login.extraOptions;
    if (command.empty())
        args << "-tt";
    args << QString::fromStdString(login.user) + "@127.0.0.1";
    if (!command.empty())
        args << QString::fromStdString(command);

    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    QString program = "ssh";
    if (!login.password.empty()) {
        // The password goes through the environment, not the command line.
        env.insert("SSHPASS", QString::fromStdString(login.password));
        // Prepending "ssh" and then "-e" yields "sshpass -e ssh ...". sshpass -e reads the
        // password from SSHPASS.
        args.prepend("ssh");
        args.prepend("-e");
        program = "sshpass";
    } else {
        // Without a password, BatchMode keeps ssh from waiting at any prompt.
        args.prepend("BatchMode=yes");
        args.prepend("-o");
    }
    p.setProcessEnvironment(env);
    // Merged channels put ssh's own error messages into output alongside the session text.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    SshResult r;
    if (!p.waitForStarted(5000))
        return r;
    if (!input.empty())
        p.write(input.data(), static_cast<qint64>(input.size()));
    // Closing stdin sends EOF, so a shell fed input reaches its end and can exit.
    p.closeWriteChannel();
    r.finished = p.waitForFinished(timeoutMs);
    if (!r.finished) {
        // A run that timed out is killed and waited on briefly so its remaining output can still
        // be read.
        p.kill();
        p.waitForFinished(2000);
    }
    r.output = p.readAll().toStdString();
    // A crash or a kill reports -1, not whatever exit code Qt holds.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return r;
}

} // namespace labtest
