// The lab over real sockets: the system OpenSSH client and raw telnet sockets against labs
// started in this process, the injected faults, 200 devices, and the zchange-lab executable.
#include "Lab.h"
#include "LabClient.h"
#include "LabFile.h"
#include "LabNetwork.h"
#include "LabTestUtil.h"
#include "TestUtil.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <libssh/libssh.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace zclab;
using labtest::CountOf;
using labtest::RunSsh;
using labtest::SshLogin;

namespace {

// This lab is started fresh before each LabLive test. admin has the default privilege level and
// must enable with enpw, while ops15 starts at 15. KBD, FD, RL and OLD each carry one setting that
// a single test relies on: keyboard-interactive only, a drop after one line, a 400 ms reload and
// an old key exchange.
const char* kLiveLab = R"(
lab live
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
device KBD
  kind router
  ssh-auth keyboard-interactive
device FD
  kind router
  fault drop-after 1
device RL
  kind router
  reload-time 400
device OLD
  kind router
  ssh-kex diffie-hellman-group14-sha1
link R1 Gi0/0 R2 Gi0/0
link R1 Gi0/1 SW1 Gi1/0/1
)";

// Counts this process's threads from the Threads: line of /proc/self/status, and returns -1 when
// no such line is read. stoi skips the whitespace after the 8-character prefix.
int ThreadCount()
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("Threads:", 0) == 0)
            return std::stoi(line.substr(8));
    return -1;
}

// Every test gets its own lab, parsed from kLiveLab with an empty lab folder and started with
// default options, so faults set in one test never reach the next.
class LabLive : public ::testing::Test {
protected:
    void SetUp() override
    {
        LabSpec spec;
        std::string error;
        ASSERT_TRUE(CLabFile::Parse(kLiveLab, "", "live lab", spec, &error)) << error;
        ASSERT_TRUE(m_lab.Start(spec, {}, &error)) << error;
    }

    // Ports are looked up by device name from the running lab.
    int Telnet(const std::string& dev) { return m_lab.Endpoint(dev)->telnetPort; }
    int Ssh(const std::string& dev) { return m_lab.Endpoint(dev)->sshPort; }

    CLab m_lab;
};

// Skips the test, rather than failing it, when the client tools are missing. It expands to a bare
// if statement, so it must stand as a statement of its own.
#define REQUIRE_SSH_CLIENT()                                                                                    \
    if (!labtest::HaveSshClient())                                                                              \
    GTEST_SKIP() << "the OpenSSH client and sshpass are needed (scripts/setup.sh installs them)"

} // namespace

TEST_F(LabLive, TelnetLoginEnablePagingAndInvalidInput)
{
    CLabTelnetClient c;
    ASSERT_TRUE(c.Connect(Telnet("R1")));
    // admin has the default privilege, so the session lands at the R1> prompt and enable must ask
    // for the secret.
    ASSERT_TRUE(c.Login("admin", "adminpw")) << c.Text();
    EXPECT_TRUE(c.Text().ends_with("R1>"));
    c.Take();
    c.SendLine("enable");
    ASSERT_TRUE(c.ReadUntil("Password: "));
    c.Take();
    c.SendLine("enpw");
    ASSERT_TRUE(c.ReadUntil("R1#")) << c.Text();
    EXPECT_EQ(c.Take().find("enpw"), std::string::npos) << "the secret is not echoed";

    c.SendLine("show running-config");
    ASSERT_TRUE(c.ReadUntil(" --More-- ")) << c.Text();
    std::string page = c.Take();
    // The running configuration is longer than one page, so the device pauses after 25 lines. A
    // space then prints the rest, down to "end" and the prompt.
    EXPECT_EQ(CountOf(page, "\r\n"), 25) << page;
    c.Send(" ");
    ASSERT_TRUE(c.ReadUntil("R1#", 3000)) << c.Text();
    EXPECT_NE(c.Take().find("\r\nend\r\n"), std::string::npos);

    std::string out;
    ASSERT_TRUE(c.Command("show interfaces Gi0/7", out));
    // R1 has no Gi0/7, so the caret sits under the start of the interface argument: 3 prompt
    // characters plus 16 for "show interfaces " gives 19 spaces. rfind at position 0 checks that
    // the output begins with that marker line.
    EXPECT_EQ(out.rfind("                   ^\r\n% Invalid input detected at '^' marker.", 0), 0u) << out;
    // CR NUL ends a line as CR LF does.
    c.Take();
    // The explicit length 16 makes the NUL after the CR part of the data. Built from the plain C
    // string, the data would stop before it.
    c.Send(std::string("show privilege\r\0", 16));
    ASSERT_TRUE(c.ReadUntil("R1#"));
    // The session is still at level 15 from the enable above.
    EXPECT_NE(c.Take().find("Current privilege level is 15"), std::string::npos);
}

TEST_F(LabLive, SshConfigurationShowsOnBothLinkedDevices)
{
    REQUIRE_SSH_CLIENT();
    // A privileged account configures R1 in an interactive shell...
    auto r = RunSsh({Ssh("R1"), "ops15", "opspw", {}, {}}, "",
                    "configure terminal\ninterface Gi0/0\nip address 10.0.12.1 255.255.255.0\nno shutdown\nend\nexit\n");
    // Judging by how it is called, the first braced list holds the port, user, password, key file
    // and extra client options. The last argument is fed to the shell on standard input and ends
    // with exit.
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("R1(config-if)#"), std::string::npos) << r.output;
    // ...a user-level account enables on R2 first.
    r = RunSsh({Ssh("R2"), "admin", "adminpw", {}, {}}, "",
               "enable\nenpw\nconfigure terminal\ninterface GigabitEthernet0/0\nip address 10.0.12.2 255.255.255.0\n"
               "no shutdown\nend\nexit\n");
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("R2(config-if)#"), std::string::npos) << r.output;
    // The secret typed on standard input is not echoed back into the output.
    EXPECT_EQ(r.output.find("enpw"), std::string::npos);

    r = RunSsh({Ssh("R1"), "ops15", "opspw", {}, {}}, "show running-config");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.output.find("interface GigabitEthernet0/0\r\n ip address 10.0.12.1 255.255.255.0\r\n!"), std::string::npos)
        << r.output;
    // Both ends list the connected route, which needs the addresses set and the link up on each
    // side.
    for (const char* dev : {"R1", "R2"}) {
        r = RunSsh({Ssh(dev), "ops15", "opspw", {}, {}}, "show ip route");
        EXPECT_EQ(r.exitCode, 0) << r.output;
        EXPECT_NE(r.output.find("C        10.0.12.0/24 is directly connected, GigabitEthernet0/0"), std::string::npos)
            << dev << ":\n" << r.output;
    }
    // RunningConfig reads R2's configuration from the lab itself, without a session.
    EXPECT_NE(m_lab.RunningConfig("R2").find(" ip address 10.0.12.2 255.255.255.0"), std::string::npos);
    // The client has exited; the lab's loop notices the closed socket a moment later.
    for (int i = 0; i < 100 && m_lab.ConnectionCount() > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The loop above waits at most 100 × 20 ms, two seconds, for the count to fall.
    EXPECT_EQ(m_lab.ConnectionCount(), 0) << "every SSH session was closed";
}

TEST_F(LabLive, SshKeyboardInteractiveAndPublicKeyLogin)
{
    REQUIRE_SSH_CLIENT();
    // KBD offers keyboard-interactive only. The OpenSSH client exits with 255 for its own
    // failures, which here is the forced password method not being offered.
    auto r = RunSsh({Ssh("KBD"), "ops15", "opspw", {}, {"-o", "PreferredAuthentications=keyboard-interactive"}},
                    "show privilege");
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("Current privilege level is 15"), std::string::npos);
    r = RunSsh({Ssh("KBD"), "ops15", "opspw", {}, {"-o", "PreferredAuthentications=password"}}, "show privilege");
    EXPECT_EQ(r.exitCode, 255) << "this device offers keyboard-interactive only: " << r.output;

    // A key made here, accepted for one user of a second lab.
    zctest::ScratchDir dir;
    // A fresh Ed25519 key is made with libssh. The private half goes to a file, and the public
    // half becomes an authorized-key line of type, base64 text and comment.
    ssh_key key = nullptr;
    ASSERT_EQ(ssh_pki_generate(SSH_KEYTYPE_ED25519, 0, &key), SSH_OK);
    std::string keyFile = dir.file("id_ed25519").toStdString();
    // The client ignores a private key file that others can read, so the file is narrowed to mode
    // 0600 right after it is written.
    ASSERT_EQ(ssh_pki_export_privkey_file(key, nullptr, nullptr, nullptr, keyFile.c_str()), SSH_OK);
    ::chmod(keyFile.c_str(), 0600);
    char* b64 = nullptr;
    ASSERT_EQ(ssh_pki_export_pubkey_base64(key, &b64), SSH_OK);
    std::string pub = std::string("ssh-ed25519 ") + b64 + " test@lab";
    // Both libssh buffers are released once the key line is built.
    ssh_string_free_char(b64);
    ssh_key_free(key);

    LabSpec spec;
    std::string error;
    ASSERT_TRUE(CLabFile::Parse("credentials k\n  user auto password unused privilege 15\ndevice K1\n", "", "k", spec, &error));
    // The public key line goes straight into the parsed spec instead of through a key file.
    spec.credentials[0].users[0].keys.push_back(pub);
    CLab lab;
    ASSERT_TRUE(lab.Start(spec, {}, &error)) << error;
    r = RunSsh({lab.Endpoint("K1")->sshPort, "auto", {}, keyFile, {}}, "show privilege");
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("Current privilege level is 15"), std::string::npos);
    // someone is not a user of credentials k, so the same key is refused.
    r = RunSsh({lab.Endpoint("K1")->sshPort, "someone", {}, keyFile, {}}, "show privilege");
    EXPECT_EQ(r.exitCode, 255) << "the key belongs to another user";
}

TEST_F(LabLive, OldKeyExchangeOnlyForClientsThatAllowIt)
{
    REQUIRE_SSH_CLIENT();
    // OLD offers only diffie-hellman-group14-sha1, which the client's default list lacks. The "+"
    // in KexAlgorithms appends it to that list.
    auto r = RunSsh({Ssh("OLD"), "ops15", "opspw", {}, {}}, "show privilege");
    EXPECT_EQ(r.exitCode, 255) << "today's client defaults do not include it: " << r.output;
    r = RunSsh({Ssh("OLD"), "ops15", "opspw", {}, {"-o", "KexAlgorithms=+diffie-hellman-group14-sha1"}}, "show privilege");
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("Current privilege level is 15"), std::string::npos);
}

// With a real lab folder the host key lives inside it. The first Start creates the private key
// with mode 0600 and a .pub file beside it. A second lab on the same spec presents the same key. A
// lab given another path through LabOptions presents a different key, which a client with strict
// checking refuses.
TEST(LabHostKey, KeptInTheLabFolderAndPresentedByEveryDevice)
{
    zctest::ScratchDir dir;
    std::string keyPath = dir.file("ssh_host_ed25519_key").toStdString();
    LabSpec spec;
    std::string error;
    ASSERT_TRUE(CLabFile::Parse("credentials c\n  user ops15 password opspw privilege 15\ndevice A\ndevice B\n",
                                dir.path().toStdString(), "k", spec, &error));
    EXPECT_EQ(spec.hostKeyPath, keyPath);
    std::string fingerprint, publicKey;
    int portB = 0;
    {
        // The lab lives in this scope, so it is gone before the next one starts on the same key
        // file.
        CLab lab;
        ASSERT_TRUE(lab.Start(spec, {}, &error)) << error;
        struct stat st{};
        ASSERT_EQ(::stat(keyPath.c_str(), &st), 0) << "made on first start";
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(keyPath + ".pub")));
        fingerprint = lab.HostKeyFingerprint();
        publicKey = lab.HostPublicKey();
        EXPECT_TRUE(fingerprint.rfind("SHA256:", 0) == 0) << fingerprint;
        EXPECT_TRUE(publicKey.rfind("ssh-ed25519 ", 0) == 0) << publicKey;
        portB = lab.Endpoint("B")->sshPort;
        if (labtest::HaveSshClient()) {
            // A client that knows the key connects with strict checking on.
            QString known = dir.file("known_hosts");
            zctest::WriteAll(known, QByteArray::fromStdString("[127.0.0.1]:" + std::to_string(portB) + " " + publicKey + "\n"));
            // The fourth argument here is the known_hosts file the client checks against.
            auto r = RunSsh({portB, "ops15", "opspw", {}, {"-o", "StrictHostKeyChecking=yes"}}, "show privilege", {}, known);
            EXPECT_EQ(r.exitCode, 0) << r.output;
        }
    }
    CLab again;
    ASSERT_TRUE(again.Start(spec, {}, &error)) << error;
    EXPECT_EQ(again.HostKeyFingerprint(), fingerprint) << "the same key on the next start";

    // A lab with another key is refused by a client that knew the first one.
    LabOptions other;
    // Overrides the spec's host key path for this lab only.
    other.hostKeyPath = dir.file("other_key").toStdString();
    CLab changed;
    ASSERT_TRUE(changed.Start(spec, other, &error)) << error;
    EXPECT_NE(changed.HostKeyFingerprint(), fingerprint);
    if (labtest::HaveSshClient()) {
        int port = changed.Endpoint("A")->sshPort;
        QString known = dir.file("known_hosts2");
        zctest::WriteAll(known, QByteArray::fromStdString("[127.0.0.1]:" + std::to_string(port) + " " + publicKey + "\n"));
        auto r = RunSsh({port, "ops15", "opspw", {}, {"-o", "StrictHostKeyChecking=yes"}}, "show privilege", {}, known);
        EXPECT_EQ(r.exitCode, 255) << r.output;
    }
}

// SetFaults replaces the whole fault set of a running device. Each section resets f first so that
// only one fault is active, and each opens a new connection.
TEST_F(LabLive, InjectedFaultsOverTelnet)
{
    using Ms = std::chrono::milliseconds;
    // refuse login
    Faults f;
    f.refuseLogin = true;
    ASSERT_TRUE(m_lab.SetFaults("R2", f));
    {
        CLabTelnetClient c;
        ASSERT_TRUE(c.Connect(Telnet("R2")));
        EXPECT_FALSE(c.Login("ops15", "opspw"));
        EXPECT_NE(c.Text().find("% Login invalid"), std::string::npos) << c.Text();
    }
    // drop after two lines: the second answer arrives, then the connection closes
    f = {};
    // Lines typed at the login prompts are not counted. The first command is line one, and the
    // second command's answer is still sent before the close.
    f.dropAfterLines = 2;
    ASSERT_TRUE(m_lab.SetFaults("R2", f));
    {
        CLabTelnetClient c;
        ASSERT_TRUE(c.Connect(Telnet("R2")));
        ASSERT_TRUE(c.Login("ops15", "opspw"));
        std::string out;
        ASSERT_TRUE(c.Command("show privilege", out));
        c.Take();
        c.SendLine("show privilege");
        c.ReadFor(2000);
        EXPECT_TRUE(c.PeerClosed());
        EXPECT_NE(c.Text().find("Current privilege level is 15\r\n"), std::string::npos) << c.Text();
        EXPECT_FALSE(c.Text().ends_with("R2#"));
    }
    // never a prompt
    f = {};
    f.noPrompt = true;
    ASSERT_TRUE(m_lab.SetFaults("R2", f));
    {
        CLabTelnetClient c;
        ASSERT_TRUE(c.Connect(Telnet("R2")));
        // Login is given only 600 ms, and it fails while the peer keeps the connection open.
        EXPECT_FALSE(c.Login("ops15", "opspw", 600));
        EXPECT_FALSE(c.PeerClosed()) << "the connection stays, silent";
        EXPECT_EQ(c.Text().find("R2#"), std::string::npos);
    }
    // slow login: the greeting comes late
    f = {};
    f.slowLoginMs = 700;
    ASSERT_TRUE(m_lab.SetFaults("R2", f));
    {
        CLabTelnetClient c;
        ASSERT_TRUE(c.Connect(Telnet("R2")));
        // With a 700 ms delay the greeting misses the 250 ms window but arrives within 3000 ms.
        EXPECT_FALSE(c.ReadUntil("Username: ", 250)) << "not yet";
        EXPECT_TRUE(c.ReadUntil("Username: ", 3000));
    }
    // latency: each answer comes late; the typed characters are echoed at once
    f = {};
    f.latencyMs = 500;
    ASSERT_TRUE(m_lab.SetFaults("R2", f));
    // GetFaults returns a set equal to the one just applied.
    ASSERT_EQ(m_lab.GetFaults("R2"), f);
    {
        CLabTelnetClient c;
        ASSERT_TRUE(c.Connect(Telnet("R2")));
        // The login gets a longer limit, since every answer now comes 500 ms late.
        ASSERT_TRUE(c.Login("ops15", "opspw", 5000));
        c.Take();
        c.Send("show privilege");
        // The typed characters echo within 200 ms. The answer to the finished line takes longer
        // than 200 ms but comes within 3000 ms.
        EXPECT_TRUE(c.ReadUntil("show privilege", 200));
        c.Send("\r\n");
        EXPECT_FALSE(c.ReadUntil("Current privilege", 200));
        EXPECT_TRUE(c.ReadUntil("R2#", 3000));
    }
    // A fault from the lab file: FD drops after its first line.
    {
        CLabTelnetClient c;
        ASSERT_TRUE(c.Connect(Telnet("FD")));
        ASSERT_TRUE(c.Login("ops15", "opspw"));
        c.SendLine("show privilege");
        c.ReadFor(2000);
        EXPECT_TRUE(c.PeerClosed());
    }
    (void)Ms{};
    // An unknown device name makes SetFaults return false.
    EXPECT_FALSE(m_lab.SetFaults("NOPE", {}));
}

TEST_F(LabLive, InjectedFaultsOverSsh)
{
    REQUIRE_SSH_CLIENT();
    Faults f;
    f.refuseLogin = true;
    // Over SSH a refused login shows as the client's "Permission denied" and exit code 255.
    ASSERT_TRUE(m_lab.SetFaults("R1", f));
    auto r = RunSsh({Ssh("R1"), "ops15", "opspw", {}, {}}, "show privilege");
    EXPECT_EQ(r.exitCode, 255) << r.output;
    EXPECT_NE(r.output.find("Permission denied"), std::string::npos) << r.output;

    f = {};
    f.dropAfterLines = 2;
    ASSERT_TRUE(m_lab.SetFaults("R1", f));
    r = RunSsh({Ssh("R1"), "ops15", "opspw", {}, {}}, "", "show privilege\nshow privilege\nshow privilege\n");
    EXPECT_TRUE(r.finished);
    // Three commands go in, and two answers come out before the drop.
    EXPECT_EQ(CountOf(r.output, "Current privilege level is 15"), 2) << r.output;
    EXPECT_EQ(r.exitCode, 255) << "a dropped connection, not a clean exit: " << r.output;

    f = {};
    f.noPrompt = true;
    ASSERT_TRUE(m_lab.SetFaults("R1", f));
    // The fifth argument limits the run to 1500 ms. finished stays false because the session is
    // still open when that limit passes.
    r = RunSsh({Ssh("R1"), "ops15", "opspw", {}, {}}, "", "show privilege\n", {}, 1500);
    EXPECT_FALSE(r.finished) << "the session stays open and silent: " << r.output;
    EXPECT_EQ(r.output.find("R1#"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("Current privilege"), std::string::npos) << r.output;
}

TEST_F(LabLive, ReloadEndsSessionsAndTheDeviceComesBack)
{
    CLabTelnetClient c;
    ASSERT_TRUE(c.Connect(Telnet("RL")));
    ASSERT_TRUE(c.Login("ops15", "opspw"));
    c.Take();
    c.SendLine("reload");
    ASSERT_TRUE(c.ReadUntil("Proceed with reload? [confirm]")) << c.Text();
    // A bare CR accepts the [confirm] prompt.
    c.Send("\r");
    c.ReadFor(1000);
    EXPECT_TRUE(c.PeerClosed());
    // While it reloads nobody answers...
    CLabTelnetClient during;
    // During the 400 ms reload a connection may be refused or may open without a greeting, and
    // only the second case is checked.
    if (during.Connect(Telnet("RL"))) {
        EXPECT_FALSE(during.ReadUntil("Username: ", 150));
    }
    // ...afterwards it does.
    std::this_thread::sleep_for(std::chrono::milliseconds(450));
    // The 450 ms sleep alone outlasts the 400 ms reload time, wherever within it the check above
    // finished.
    CLabTelnetClient after;
    ASSERT_TRUE(after.Connect(Telnet("RL")));
    EXPECT_TRUE(after.Login("ops15", "opspw"));
    std::string out;
    ASSERT_TRUE(after.Command("show version | include reason", out));
    // show version reports why the device last reloaded, and the include filter keeps only the
    // lines containing "reason".
    EXPECT_NE(out.find("Last reload reason: Reload Command"), std::string::npos) << out;
}

TEST_F(LabLive, StopClosesEverySession)
{
    CLabTelnetClient c;
    ASSERT_TRUE(c.Connect(Telnet("SW1")));
    ASSERT_TRUE(c.Login("admin", "adminpw"));
    // The port is read before Stop so that it can be tried afterwards.
    int port = Telnet("SW1");
    m_lab.Stop();
    EXPECT_FALSE(m_lab.IsRunning());
    c.ReadFor(1000);
    EXPECT_TRUE(c.PeerClosed());
    CLabTelnetClient late;
    // Passes whether the connection is refused or opens without a greeting.
    EXPECT_FALSE(late.Connect(port, 500) && late.ReadUntil("Username: ", 300));
    m_lab.Stop(); // twice is fine
}

// Ranges with three-digit bounds give three-digit names, D001 to D100 and S001 to S100.
TEST(LabScale, TwoHundredDevicesAnswerFromOneLoopThread)
{
    LabSpec spec;
    std::string error;
    ASSERT_TRUE(CLabFile::Parse("credentials c\n  user ops15 password opspw privilege 15\n"
                                "device D{001..100}\n  kind router\ndevice S{001..100}\n  kind switch\n",
                                "", "scale", spec, &error))
        << error;
    ASSERT_EQ(spec.devices.size(), 200u);
    // Counted before Start, so the difference is the threads the lab adds.
    int threadsBefore = ThreadCount();
    CLab lab;
    ASSERT_TRUE(lab.Start(spec, {}, &error)) << error;
    auto endpoints = lab.Endpoints();
    ASSERT_EQ(endpoints.size(), 200u);
    // Every device at once: 200 sessions open side by side.
    std::vector<std::unique_ptr<CLabTelnetClient>> clients;
    // Each client stays connected while the next one connects, so all 200 sessions are open at
    // once.
    for (const auto& e : endpoints) {
        clients.push_back(std::make_unique<CLabTelnetClient>());
        ASSERT_TRUE(clients.back()->Connect(e.telnetPort)) << e.name;
    }
    for (size_t i = 0; i < clients.size(); ++i)
        ASSERT_TRUE(clients[i]->Login("ops15", "opspw")) << endpoints[i].name << ": " << clients[i]->Text();
    for (size_t i = 0; i < clients.size(); ++i) {
        std::string out;
        ASSERT_TRUE(clients[i]->Command("show version | include uptime", out)) << endpoints[i].name;
        EXPECT_NE(out.find(endpoints[i].name + " uptime is "), std::string::npos) << out;
    }
    EXPECT_EQ(lab.ConnectionCount(), 200);
    // Measured with all 200 sessions open, this shows that Start added one thread and that no
    // session got a thread of its own.
    EXPECT_EQ(ThreadCount() - threadsBefore, 1) << "one loop thread serves every session";
    // Once the clients are released, the count is polled for up to two seconds to reach zero.
    clients.clear();
    for (int i = 0; i < 100 && lab.ConnectionCount() > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(lab.ConnectionCount(), 0);
    if (labtest::HaveSshClient()) {
        auto r = RunSsh({lab.Endpoint("S100")->sshPort, "ops15", "opspw", {}, {}}, "show version | include uptime");
        EXPECT_NE(r.output.find("S100 uptime is "), std::string::npos) << r.output;
    }
}

// With basePort set, the device at position i in file order listens for SSH on base + 2i and for
// telnet on base + 2i + 1, so at base 37000 device C gets 37004 and 37005. A second lab asking for
// the same block fails, names the address, port and listener in its error, and is left stopped.
TEST(LabPorts, FixedBasePortsAndAClearErrorWhenTaken)
{
    LabSpec spec;
    std::string error;
    ASSERT_TRUE(CLabFile::Parse("credentials c\n  user u password p\ndevice A\ndevice B\ndevice C\n", "", "p", spec, &error));
    CLab lab;
    int base = 0;
    // Find a free block; other programs may hold some ports.
    for (int attempt = 0; attempt < 40 && !lab.IsRunning(); ++attempt) {
        // Bases are spread over 30000 to 49999 by the process id and attempt number. With pid
        // 1000, attempt 0 gives 37000 and attempt 1 gives 37211.
        base = 30000 + static_cast<int>((::getpid() * 7 + attempt * 211) % 20000);
        LabOptions o;
        o.basePort = base;
        // A failed Start leaves the lab stopped, so the loop goes on to the next base.
        lab.Start(spec, o, &error);
    }
    ASSERT_TRUE(lab.IsRunning()) << error;
    auto eps = lab.Endpoints();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(eps[static_cast<size_t>(i)].sshPort, base + 2 * i);
        EXPECT_EQ(eps[static_cast<size_t>(i)].telnetPort, base + 2 * i + 1);
    }
    CLab second;
    LabOptions o;
    o.basePort = base;
    EXPECT_FALSE(second.Start(spec, o, &error));
    EXPECT_NE(error.find("cannot listen on 127.0.0.1:" + std::to_string(base)), std::string::npos) << error;
    EXPECT_NE(error.find("(SSH of A)"), std::string::npos) << error;
    EXPECT_FALSE(second.IsRunning());
}

// Parse accepts every one of these texts, and Start finds the problems that need the lab as a
// whole. These are duplicate names, links to unknown devices or ports, a port linked twice,
// devices without any user, unknown credentials, and configuration lines the device rejects. The
// last are reported with their line number within the config block.
TEST(LabStart, RefusesABrokenLab)
{
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"credentials c\n  user u password p\ndevice A\ndevice A\n", "device A is defined twice"},
        {"credentials c\n  user u password p\ndevice A\nlink A Gi0/0 B Gi0/0\n", "unknown device B"},
        {"credentials c\n  user u password p\ndevice A\ndevice B\nlink A Gi0/9 B Gi0/0\n", "A has no port Gi0/9"},
        {"credentials c\n  user u password p\ndevice A\ndevice B\ndevice C\nlink A Gi0/0 B Gi0/0\nlink C Gi0/0 B Gi0/0\n",
         "B Gi0/0 is already linked"},
        {"device A\n", "has no user to log in with"},
        {"credentials c\n  user u password p\ndevice A\n  credentials nope\n", "unknown credentials \"nope\""},
        {"credentials c\n  user u password p\ndevice A\n  config\n    interface Gi0/0\n    ip adress 1.2.3.4\n  end\n",
         "configuration line 2 \"ip adress 1.2.3.4\": % Invalid input"},
    };
    for (const auto& c : cases) {
        LabSpec spec;
        std::string error;
        ASSERT_TRUE(CLabFile::Parse(c.text, "", "t", spec, &error)) << error;
        CLab lab;
        EXPECT_FALSE(lab.Start(spec, {}, &error)) << c.text;
        EXPECT_NE(error.find(c.expected), std::string::npos) << "got: " << error;
    }
}

TEST(LabExecutable, ListsDevicesRunsAndStopsOnSigterm)
{
    zctest::ScratchDir dir;
    ASSERT_TRUE(zctest::WriteAll(dir.file("small.lab"), "credentials c\n  user ops15 password opspw privilege 15\n"
                                                        "device EDGE\n  kind router\ndevice ACCESS\n  kind switch\n"));
    QProcess p;
    QString ready = dir.file("ready.txt");
    // With --ready-file the executable also writes its device list to that file.
    p.start(ZC_LAB_EXE, {"--ready-file", ready, dir.file("small.lab")});
    ASSERT_TRUE(p.waitForStarted(5000));
    QByteArray out;
    // Output may arrive in pieces, so reading goes on until the ready line appears or five seconds
    // pass with no data.
    while (!out.contains("ready\n") && p.waitForReadyRead(5000))
        out += p.readAllStandardOutput();
    ASSERT_TRUE(out.contains("ready\n")) << out.toStdString() << p.readAllStandardError().toStdString();
    // One line per device names its SSH and telnet ports on 127.0.0.1. MultilineOption makes ^ and
    // $ match at each line.
    QRegularExpression line("^(\\S+) ssh 127\\.0\\.0\\.1:(\\d+) telnet 127\\.0\\.0\\.1:(\\d+)$",
                            QRegularExpression::MultilineOption);
    auto it = line.globalMatch(QString::fromUtf8(out));
    QStringList names;
    int telnet = 0;
    while (it.hasNext()) {
        auto m = it.next();
        names << m.captured(1);
        if (m.captured(1) == "ACCESS")
            telnet = m.captured(3).toInt();
    }
    // Devices are listed in file order.
    EXPECT_EQ(names, (QStringList{"EDGE", "ACCESS"}));
    EXPECT_EQ(zctest::ReadAll(ready), out) << "the ready file holds the same lines";
    // The host key is created in the lab file's folder.
    EXPECT_TRUE(QFileInfo::exists(dir.file("ssh_host_ed25519_key")));
    CLabTelnetClient c;
    ASSERT_TRUE(c.Connect(telnet));
    EXPECT_TRUE(c.Login("ops15", "opspw"));

    p.terminate(); // SIGTERM
    ASSERT_TRUE(p.waitForFinished(5000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    // A clean stop removes the ready file and closes open sessions.
    EXPECT_FALSE(QFileInfo::exists(ready));
    c.ReadFor(500);
    EXPECT_TRUE(c.PeerClosed());

    // SIGINT stops it as cleanly.
    QProcess q;
    q.start(ZC_LAB_EXE, {dir.file("small.lab")});
    ASSERT_TRUE(q.waitForStarted(5000));
    QByteArray qout;
    while (!qout.contains("ready\n") && q.waitForReadyRead(5000))
        qout += q.readAllStandardOutput();
    ASSERT_TRUE(qout.contains("ready\n"));
    ::kill(static_cast<pid_t>(q.processId()), SIGINT);
    // ::kill above sends SIGINT directly, since QProcess's own calls send SIGTERM or SIGKILL.
    ASSERT_TRUE(q.waitForFinished(5000));
    EXPECT_EQ(q.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(q.exitCode(), 0);

    QProcess bad;
    bad.start(ZC_LAB_EXE, {dir.file("missing.lab")});
    ASSERT_TRUE(bad.waitForFinished(5000));
    // An unreadable lab file ends the process with exit code 1 and the read error on standard
    // error.
    EXPECT_EQ(bad.exitCode(), 1);
    EXPECT_TRUE(bad.readAllStandardError().contains("cannot read the lab file"));
}

TEST(LabDemo, TwoSitesThatRouteToEachOther)
{
    LabSpec spec;
    std::string error;
    ASSERT_TRUE(CLabFile::Load(ZC_LAB_DEMO, spec, &error)) << error;
    ASSERT_GE(spec.devices.size(), 8u);
    ASSERT_LE(spec.devices.size(), 12u);
    int routers = 0, switches = 0;
    for (const auto& d : spec.devices)
        (d.kind == DeviceKind::Router ? routers : switches)++;
    EXPECT_GE(routers, 2);
    EXPECT_GE(switches, 2);
    // CEngine builds the device network from the spec. ok reports whether this succeeded, and
    // error says why not.
    labtest::CEngine e(spec);
    ASSERT_TRUE(e.ok) << e.error;
    // Every link is up and the two sites reach each other.
    auto now = Clock::now();
    for (const auto& l : spec.links) {
        // Each link is checked from its A end. FindDevice and ParseInterfaceName turn the names
        // into the device and interface of an IfRef.
        IfRef a{e.net.FindDevice(l.deviceA), *ParseInterfaceName(l.interfaceA)};
        EXPECT_TRUE(e.net.LineUp(a, now)) << l.deviceA << " " << l.interfaceA;
    }
    std::string cdp = e.Show(spec.devices.front().name, "show cdp neighbors");
    // No "0 entries" line means the first device has at least one neighbour.
    EXPECT_EQ(cdp.find("Total cdp entries displayed : 0"), std::string::npos) << cdp;
    // Every switch is managed on VLAN 10 and reaches the other site's switches.
    for (const char* from : {"HQ-ACC1", "HQ-ACC2", "HQ-DIST2"})
        for (const char* to : {"10.20.10.11", "10.20.10.21", "10.20.10.22", "10.0.0.3"}) {
            std::string ping = e.Show(from, std::string("ping ") + to);
            // Five "!" stand for five answered echoes, while a failed ping shows dots instead.
            EXPECT_NE(ping.find("!!!!!"), std::string::npos) << from << " to " << to << ":\n" << ping;
        }
}
