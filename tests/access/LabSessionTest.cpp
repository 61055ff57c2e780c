// CLI sessions against the in-process lab: login over SSH and telnet, enable, paging, host
// keys, refused secrets, faults. Every wait must end.
#include "LabFixture.h"
#include "LabFile.h"
#include "cli/CliSession.h"

#include <QElapsedTimer>
#include <arpa/inet.h>
#include <dirent.h>
#include <libssh/libssh.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace {

using namespace accesstest;

// Open builds a session from the inventory's setting for the device. It returns nullptr on
// failure, and the failure text is collected along with the transcript.
class LabSession : public LabAccess {
protected:
    // Opens a session to `device`; the transcript is collected for the secret check.
    std::unique_ptr<CCliSession> Open(const QString& device, QString* error = nullptr)
    {
        auto s = std::make_unique<CCliSession>(Setting(device));
        // The transcript is hooked up before Open, so the login exchange itself is scanned for
        // secrets.
        s->SetTranscript([this](const std::string& t) { Collect(t); });
        QString why;
        if (!s->Open(why)) {
            Collect(why.toStdString());
            if (error)
                *error = why;
            return nullptr;
        }
        return s;
    }
};

class LabSessionProtocols : public LabSession, public ::testing::WithParamInterface<AccessProtocol> {};

TEST_P(LabSessionProtocols, LogsInEnablesAndRunsCommands)
{
    ASSERT_TRUE(StartLab(LabText(2), GetParam()));
    QString error;
    auto s = Open("R1", &error);
    ASSERT_TRUE(s) << error.toStdString();
    // The '#' prompt shows the session has gone through enable, not just logged in.
    EXPECT_EQ(s->Prompt(), "R1#");
    std::string out;
    ASSERT_TRUE(s->RunCommand("show running-config", out, error)) << error.toStdString();
    EXPECT_NE(out.find("hostname R1"), std::string::npos) << out;
    EXPECT_EQ(out.find("show running-config"), std::string::npos); // the echo is not output
    EXPECT_EQ(out.find("R1#"), std::string::npos);                  // nor the prompt

    // A rejected command still returns what the device said, and the session goes on.
    EXPECT_FALSE(s->RunCommand("show bogus thing", out, error));
    EXPECT_TRUE(error.contains("did not accept")) << error.toStdString();
    EXPECT_NE(out.find("% Invalid input"), std::string::npos);
    ASSERT_TRUE(s->RunCommand("show version", out, error)) << error.toStdString();
    EXPECT_NE(out.find("Lab Internetwork Software"), std::string::npos);
    EXPECT_EQ(SecretsAsked(SecretKind::LoginPassword), 1);
    EXPECT_EQ(SecretsAsked(SecretKind::EnableSecret), 1);

    // The second session uses the secrets kept in memory.
    auto again = Open("R2", &error);
    ASSERT_TRUE(again) << error.toStdString();
    // R2 uses the same lab credentials, so the password kept from R1's login serves and the count
    // stays at 1.
    EXPECT_EQ(SecretsAsked(SecretKind::LoginPassword), 1);
    s->Close();
    again->Close();
    ExpectNoSecretAnywhere();
}

// The connected (not listening) TCP sockets of this process whose own port is `port`: with the
// lab in process, the server's side of each connection to that port.
std::vector<int> ServerSideSockets(int port)
{
    // Walks /proc/self/fd and keeps IPv4 sockets whose local port is `port` and that are not
    // listening. The client's end of the same connection has a different local port, so only the
    // lab's accepted socket matches.
    std::vector<int> out;
    DIR* dir = ::opendir("/proc/self/fd");
    if (!dir)
        return out;
    while (dirent* e = ::readdir(dir)) {
        char* end = nullptr;
        const long fd = std::strtol(e->d_name, &end, 10);
        // Skips names that are not wholly a number, such as "." and "..", and skips the descriptor
        // of the directory being read.
        if (end == e->d_name || *end != '\0' || fd == ::dirfd(dir))
            continue;
        sockaddr_in a{};
        socklen_t len = sizeof a;
        int listening = 1;
        socklen_t optLen = sizeof listening;
        // Descriptors that are not sockets fail getsockname and are skipped before the port and
        // listening checks run.
        if (::getsockname(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&a), &len) != 0 || a.sin_family != AF_INET ||
            ntohs(a.sin_port) != port ||
            ::getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_ACCEPTCONN, &listening, &optLen) != 0 || listening)
            continue;
        out.push_back(static_cast<int>(fd));
    }
    ::closedir(dir);
    return out;
}

TEST_P(LabSessionProtocols, LabSendsSmallRepliesWithoutDelay)
{
    // A prompt or an echo is a few bytes: held back for coalescing (Nagle) it waits for the
    // client's delayed acknowledgement, so the lab's sockets must send at once.
    ASSERT_TRUE(StartLab(LabText(1), GetParam()));
    QString error;
    auto s = Open("R1", &error);
    ASSERT_TRUE(s) << error.toStdString();
    const auto ep = m_lab.Endpoint("R1");
    ASSERT_TRUE(ep.has_value());
    const std::vector<int> fds = ServerSideSockets(GetParam() == AccessProtocol::Ssh ? ep->sshPort : ep->telnetPort);
    // Exactly one match is expected: the connection accepted for this session.
    ASSERT_EQ(fds.size(), 1u);
    int noDelay = 0;
    socklen_t len = sizeof noDelay;
    ASSERT_EQ(::getsockopt(fds[0], IPPROTO_TCP, TCP_NODELAY, &noDelay, &len), 0);
    // A nonzero TCP_NODELAY means the lab's socket sends small writes at once.
    EXPECT_NE(noDelay, 0);
    s->Close();
}

TEST_P(LabSessionProtocols, PagingIsAnsweredWhenLeftOn)
{
    ASSERT_TRUE(StartLab(LabText(1), GetParam()));
    // An empty paging command means the session does not turn paging off, so the device pages
    // "show interfaces" and the session must answer each More prompt itself.
    WriteInventory(GetParam(), [](DeviceSetting& s) { s.setPagingCmd({}); });
    QString error;
    auto s = Open("R1", &error);
    ASSERT_TRUE(s) << error.toStdString();
    std::string paged, unpaged;
    ASSERT_TRUE(s->RunCommand("show interfaces", paged, error)) << error.toStdString();
    ASSERT_TRUE(s->RunCommand("terminal length 0", unpaged, error)) << error.toStdString();
    ASSERT_TRUE(s->RunCommand("show interfaces", unpaged, error)) << error.toStdString();
    // More than 30 lines means the first run really went through paging. The paged result must
    // equal the unpaged one, with no More prompt left in it.
    EXPECT_GT(std::count(unpaged.begin(), unpaged.end(), '\n'), 30); // long enough to be paged
    EXPECT_EQ(paged.find("More"), std::string::npos);
    EXPECT_EQ(paged, unpaged);
}

TEST_P(LabSessionProtocols, WrongPasswordFailsAndIsAskedAgainNextTime)
{
    ASSERT_TRUE(StartLab(LabText(1), GetParam()));
    // The first Open fails on the wrong password. The second Open asks again, which brings the
    // count to two, so the refused password was not kept.
    AnswerSecrets("not-the-password", kEnableSecret);
    QString error;
    EXPECT_FALSE(Open("R1", &error));
    EXPECT_TRUE(error.contains("refused", Qt::CaseInsensitive) || error.contains("invalid", Qt::CaseInsensitive))
        << error.toStdString();
    AnswerSecrets(kLoginPassword, kEnableSecret);
    auto s = Open("R1", &error);
    ASSERT_TRUE(s) << error.toStdString();
    EXPECT_EQ(SecretsAsked(SecretKind::LoginPassword), 2);
}

TEST_P(LabSessionProtocols, WrongEnableSecretFails)
{
    ASSERT_TRUE(StartLab(LabText(1), GetParam()));
    AnswerSecrets(kLoginPassword, "wrong-enable");
    QString error;
    EXPECT_FALSE(Open("R1", &error));
    EXPECT_TRUE(error.contains("enable secret")) << error.toStdString();
}

TEST_P(LabSessionProtocols, EveryWaitEnds)
{
    CCliTiming timing = CDeviceAccess::Instance()->Timing();
    // Each login step waits at most 1 s, so R1's silent prompt fails well inside the 4 s bound.
    timing.loginStepTimeoutMs = 1000;
    CDeviceAccess::Instance()->SetTiming(timing);
    ASSERT_TRUE(StartLab(LabText(3), GetParam()));
    zclab::Faults noPrompt;
    noPrompt.noPrompt = true;
    SetFaults("R1", noPrompt);
    zclab::Faults drop;
    drop.dropAfterLines = 5; // the login takes three lines
    SetFaults("R2", drop);
    zclab::Faults refuse;
    refuse.refuseLogin = true;
    SetFaults("R3", refuse);

    QElapsedTimer t;
    t.start();
    QString error;
    EXPECT_FALSE(Open("R1", &error));
    EXPECT_TRUE(error.contains("gave no expected prompt")) << error.toStdString();
    EXPECT_LT(t.elapsed(), 4000);

    EXPECT_FALSE(Open("R3", &error));
    EXPECT_FALSE(error.isEmpty());

    // The connection drops after a few lines: the command fails, the session knows it.
    auto s = Open("R2", &error);
    ASSERT_TRUE(s) << error.toStdString();
    std::string out;
    bool failed = false;
    // At most six commands: R2 drops after five lines and the login takes three, so a command
    // fails within a few tries. The loop stops at the first failure.
    for (int i = 0; i < 6 && !failed; ++i)
        failed = !s->RunCommand("show version", out, error);
    EXPECT_TRUE(failed);
    // After the break the session reports itself closed, so callers can tell it must be reopened.
    EXPECT_FALSE(s->IsOpen());
    EXPECT_TRUE(error.contains("broke") || error.contains("closed")) << error.toStdString();

    // Nothing listens: the connection is refused at once.
    m_lab.Stop();
    EXPECT_FALSE(Open("R1", &error));
    EXPECT_TRUE(error.contains("Cannot connect")) << error.toStdString();
    EXPECT_LT(t.elapsed(), 20000);
}

INSTANTIATE_TEST_SUITE_P(Protocols, LabSessionProtocols, ::testing::Values(AccessProtocol::Ssh, AccessProtocol::Telnet),
                         [](const auto& info) { return info.param == AccessProtocol::Ssh ? "Ssh" : "Telnet"; });

TEST_F(LabSession, UnknownHostKeyNeedsConsent)
{
    ASSERT_TRUE(StartLab(LabText(1)));
    CDeviceAccess* a = CDeviceAccess::Instance();
    // Trust on first use is switched off, so the unknown key must be accepted through the host key
    // prompt. Before the prompt below is set, the key is refused, nothing reaches known_hosts and
    // no password is asked.
    a->SetTrustOnFirstUseOverride(false);
    QString error;
    EXPECT_FALSE(Open("R1", &error));
    EXPECT_TRUE(error.contains("not known and was not accepted")) << error.toStdString();
    EXPECT_TRUE(zctest::ReadAll(KnownHosts()).isEmpty());
    EXPECT_EQ(SecretsAsked(SecretKind::LoginPassword), 0); // no password goes to an unknown host

    QStringList shown;
    a->SetHostKeyPrompt(
        [&](const CHostKeyQuestion& q) {
            shown << q.fingerprint;
            return true;
        },
        false);
    auto s = Open("R1", &error);
    ASSERT_TRUE(s) << error.toStdString();
    ASSERT_EQ(shown.size(), 1);
    // The prompt must show the lab's actual key fingerprint.
    EXPECT_EQ(shown[0].toStdString(), m_lab.HostKeyFingerprint());
    const int port = m_lab.Endpoint("R1")->sshPort;
    // The accepted key is stored under the bracketed address:port form, because the lab listens on
    // a non-default port.
    EXPECT_TRUE(zctest::ReadAll(KnownHosts()).contains(QStringLiteral("[127.0.0.1]:%1").arg(port).toUtf8()));

    // Known now: not asked again.
    s = Open("R1", &error);
    ASSERT_TRUE(s) << error.toStdString();
    EXPECT_EQ(shown.size(), 1);
}

TEST_F(LabSession, ChangedHostKeyIsRefused)
{
    ASSERT_TRUE(StartLab(LabText(1)));
    // known_hosts holds another key for this address and port.
    ssh_key other = nullptr;
    // A fresh ed25519 key, unrelated to the lab's, is written to known_hosts for the lab's address
    // and port, so the real key no longer matches.
    ASSERT_EQ(ssh_pki_generate(SSH_KEYTYPE_ED25519, 0, &other), SSH_OK);
    char* b64 = nullptr;
    ASSERT_EQ(ssh_pki_export_pubkey_base64(other, &b64), SSH_OK);
    const int port = m_lab.Endpoint("R1")->sshPort;
    const QByteArray line = QStringLiteral("[127.0.0.1]:%1 ssh-ed25519 %2\n").arg(port).arg(QString::fromUtf8(b64)).toUtf8();
    // Both the base64 text and the key are allocated by libssh and freed with its own calls once
    // the line is built.
    ssh_string_free_char(b64);
    ssh_key_free(other);
    ASSERT_TRUE(zctest::WriteAll(KnownHosts(), line));
    int asked = 0;
    CDeviceAccess::Instance()->SetHostKeyPrompt(
        [&](const CHostKeyQuestion&) {
            ++asked;
            return true;
        },
        false);
    QString error;
    EXPECT_FALSE(Open("R1", &error));
    EXPECT_TRUE(error.contains("has changed")) << error.toStdString();
    EXPECT_EQ(asked, 0); // nobody may wave a changed key through
    // A changed key leaves known_hosts byte for byte as it was, and no password is sent.
    EXPECT_EQ(zctest::ReadAll(KnownHosts()), line);
    EXPECT_EQ(SecretsAsked(SecretKind::LoginPassword), 0);
}

TEST_F(LabSession, OlderKeyExchangeOnlyWhenTheDeviceAllowsIt)
{
    std::string text = LabText(1);
    text += "  ssh-kex diffie-hellman-group14-sha1\n";
    ASSERT_TRUE(StartLab(text));
    QString error;
    EXPECT_FALSE(Open("R1", &error));
    EXPECT_TRUE(error.contains("older algorithms")) << error.toStdString();
    // Without the inventory's legacy switch the session refuses to use the device's only key
    // exchange. With the switch set, the same lab accepts the login.
    WriteInventory(AccessProtocol::Ssh, [](DeviceSetting& s) { s.setAllowLegacyAlgorithms(true); });
    auto s = Open("R1", &error);
    EXPECT_TRUE(s) << error.toStdString();
}

TEST_F(LabSession, KeyboardInteractiveAndPublicKeyLogins)
{
    std::string text = LabText(2);
    ASSERT_NE(text.find("device R1\n  kind router\n"), std::string::npos);
    text.replace(text.find("device R1\n  kind router\n"), 23, "device R1\n  kind router\n  ssh-auth keyboard-interactive\n");
    zclab::LabSpec spec;
    std::string err;
    // The text is parsed into a LabSpec, not passed to StartLab, so the credentials and devices
    // can be edited before the lab starts.
    ASSERT_TRUE(zclab::CLabFile::Parse(text, "", "t", spec, &err)) << err;

    // A key pair for R2's user; its private half in a file the credential entry names.
    ssh_key key = nullptr;
    ASSERT_EQ(ssh_pki_generate(SSH_KEYTYPE_ED25519, 0, &key), SSH_OK);
    const QString keyFile = m_dir.file("id_ed25519");
    // The private half goes to a file with no passphrase. The public half is appended, as an
    // authorized key line, to every "admin" user in the spec.
    ASSERT_EQ(ssh_pki_export_privkey_file(key, nullptr, nullptr, nullptr, keyFile.toUtf8().constData()), SSH_OK);
    char* b64 = nullptr;
    ASSERT_EQ(ssh_pki_export_pubkey_base64(key, &b64), SSH_OK);
    for (auto& c : spec.credentials)
        for (auto& u : c.users)
            if (u.name == "admin")
                u.keys.push_back(std::string("ssh-ed25519 ") + b64 + " test");
    ssh_string_free_char(b64);
    ssh_key_free(key);
    for (auto& d : spec.devices)
        if (d.name == "R2")
            d.sshAuth = "publickey";
    zclab::LabOptions o;
    o.basePort = 0;
    ASSERT_TRUE(m_lab.Start(spec, o, &err)) << err;
    // These are set by hand because StartLab was bypassed; WriteInventory reads them. The extra
    // credential names the key file, and only R2's setting refers to it.
    m_deviceNames = {"R1", "R2"};
    m_extraCredentials = {CredentialEntry{"key-login", "admin", keyFile}};
    WriteInventory(AccessProtocol::Ssh, [&](DeviceSetting& s) {
        if (s.getHostname() == "R2")
            s.setCredentialRef("key-login");
    });

    QString error;
    auto kbd = Open("R1", &error);
    ASSERT_TRUE(kbd) << error.toStdString();
    // R1's keyboard-interactive login asks for the password once, while R2's key login asks for
    // none.
    EXPECT_EQ(SecretsAsked(SecretKind::LoginPassword), 1);
    auto pub = Open("R2", &error);
    ASSERT_TRUE(pub) << error.toStdString();
    EXPECT_EQ(SecretsAsked(SecretKind::LoginPassword), 1); // the key did it
    ExpectNoSecretAnywhere();
}

TEST_F(LabSession, ACancelEndsALoginAtOnce)
{
    ASSERT_TRUE(StartLab(LabText(1)));
    zclab::Faults slow;
    // A 2.5 s login is cancelled from another thread after 300 ms. Open must give up within 1.5 s
    // and say it was cancelled.
    slow.slowLoginMs = 2500;
    SetFaults("R1", slow);
    CCancelToken cancel;
    CCliSession s(Setting("R1"), {}, cancel);
    QElapsedTimer t;
    t.start();
    std::thread canceller([&]() {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        cancel.Cancel();
    });
    QString error;
    EXPECT_FALSE(s.Open(error));
    // Joined before the checks, so the canceller has finished. A std::thread still joinable when
    // destroyed would end the program.
    canceller.join();
    EXPECT_LT(t.elapsed(), 1500);
    EXPECT_TRUE(error.contains("cancelled")) << error.toStdString();
}

} // namespace
