/*
 * Support code for the lab access tests. LabText writes a lab description, StartLab parses and
 * starts it and writes an inventory that points at each device's local endpoint. SetUp and
 * TearDown point the device access singleton at short timeouts, a test known-hosts file and a
 * scripted secret prompt, and then undo all of it. The prompt records every kind of secret it is
 * asked for and answers from the stored password and enable secret under m_mutex, which also
 * guards the collected text. ExpectNoSecretAnywhere checks that collected text and the test
 * directory for both secrets.
 */
#include "LabFixture.h"

#include "Baseline.h"
#include "KvFileSystem.h"
#include "LabFile.h"
#include "netdata/Inventory.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>

namespace accesstest {

// With routers = 2 the text names R1 and R2 and joins their Gi0/0 ports. A single router gives no
// link line. Two accounts are always written: admin with the login password, and ops15 at
// privilege 15.
std::string LabText(int routers, int switches)
{
    std::string t = "lab access-test\n"
                    "credentials lab\n"
                    "  user admin password " + std::string(kLoginPassword) + "\n"
                    "  user ops15 password opspw-15 privilege 15\n"
                    "  enable-secret " + std::string(kEnableSecret) + "\n";
    for (int i = 1; i <= routers; ++i)
        t += "device R" + std::to_string(i) + "\n  kind router\n";
    for (int i = 1; i <= switches; ++i)
        t += "device SW" + std::to_string(i) + "\n  kind switch\n";
    if (routers >= 2)
        t += "link R1 Gi0/0 R2 Gi0/0\n";
    return t;
}

// Checks done before the timeout on every pass, so a condition that is already true returns true
// at once. Between checks the event loop runs for up to 10 ms, so queued events and timers are
// handled. Returns false once more than timeoutMs has passed with done still false.
bool WaitFor(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

void LabAccess::SetUp()
{
    KvFileSystem::SetUserDataFolder(m_user.path());
    m_workspace = m_dir.file("ws");
    ASSERT_TRUE(CBaseline::OpenWorkspace(m_workspace, true));
    CDeviceAccess* a = CDeviceAccess::Instance();
    CCliTiming timing;
    // Timeouts of a few seconds and a 200 ms reconnect delay, so a stuck connect, login or command
    // ends the test quickly.
    timing.connectTimeoutMs = 3000;
    timing.loginStepTimeoutMs = 3000;
    timing.commandIdleTimeoutMs = 3000;
    timing.commandTotalTimeoutMs = 20000;
    timing.secretAnswerTimeoutMs = 3000;
    timing.reconnectDelayMs = 200;
    a->SetTiming(timing);
    a->SetKnownHostsFileOverride(KnownHosts());
    a->SetTrustOnFirstUseOverride(true);
    a->SetHostKeyPrompt({}, false);
    a->ForgetAllSecrets();
    // Each request is recorded before it is answered, so SecretsAsked also counts refused ones.
    // Kinds other than the two are refused, and an empty stored secret is refused too.
    a->SetSecretPrompt(
        [this](const CSecretRequest& r, CSecret& out) {
            std::lock_guard lock(m_mutex);
            m_asked.push_back(r.kind);
            if (r.kind == SecretKind::EnableSecret)
                out = CSecret(m_enableSecret);
            else if (r.kind == SecretKind::LoginPassword)
                out = CSecret(m_password);
            else
                return false;
            return !out.IsEmpty();
        },
        false);
}

void LabAccess::TearDown()
{
    // The lab is stopped before the singleton's prompts, overrides, secrets and timing are
    // cleared. The workspace, current inventory and user data folder are reset last, so the next
    // test starts from the defaults.
    m_lab.Stop();
    CDeviceAccess* a = CDeviceAccess::Instance();
    a->SetSecretPrompt({}, false);
    a->SetHostKeyPrompt({}, false);
    a->SetTrustOnFirstUseOverride(std::nullopt);
    a->SetKnownHostsFileOverride({});
    a->ForgetAllSecrets();
    a->ResetTiming();
    CBaseline::CloseWorkspace();
    SetCurrentGNI(nullptr);
    KvFileSystem::SetUserDataFolder({});
}

bool LabAccess::StartLab(const std::string& labText, AccessProtocol protocol)
{
    zclab::LabSpec spec;
    std::string error;
    // Parse and start failures are reported with ADD_FAILURE and turned into false, so callers can
    // ASSERT on the result.
    if (!zclab::CLabFile::Parse(labText, "", "access test lab", spec, &error)) {
        ADD_FAILURE() << error;
        return false;
    }
    zclab::LabOptions options;
    // The real ports are not chosen here; WriteInventory reads each device's ports back from
    // m_lab.Endpoint.
    options.basePort = 0;
    if (!m_lab.Start(spec, options, &error)) {
        ADD_FAILURE() << error;
        return false;
    }
    // Cleared first, so a second StartLab in one test writes only the devices of the new lab.
    m_deviceNames.clear();
    for (const auto& d : spec.devices)
        m_deviceNames.push_back(d.name);
    WriteInventory(protocol);
    return true;
}

void LabAccess::WriteInventory(AccessProtocol protocol, const std::function<void(DeviceSetting&)>& tweak)
{
    CNetworkData data;
    data.AddCredential(CredentialEntry{"lab", "admin", {}});
    for (const CredentialEntry& c : m_extraCredentials)
        data.AddCredential(c);
    for (const std::string& name : m_deviceNames) {
        const auto ep = m_lab.Endpoint(name);
        // A failing ASSERT returns from this function, leaving the inventory unwritten.
        ASSERT_TRUE(ep.has_value());
        DeviceSetting s;
        s.setHostname(QString::fromStdString(name));
        s.setManageIpAddr("127.0.0.1");
        s.setProtocol(protocol);
        s.setPort(protocol == AccessProtocol::Ssh ? ep->sshPort : ep->telnetPort);
        // A prefix test: "SW1" becomes a switch, "R1" a router.
        s.setSubType(name.rfind("SW", 0) == 0 ? DeviceSubType::Switch : DeviceSubType::Router);
        s.setCredentialRef("lab");
        if (tweak)
            tweak(s);
        data.AddDevice(s, {TopoInterface{"GigabitEthernet0/0", {}, {}}});
    }
    QString error;
    ASSERT_TRUE(CInventory::Save(KvFileSystem::GetCurrBaselineFileSystem()->GetInventoryFile(), data, &error))
        << error.toStdString();
    ASSERT_TRUE(GetCurrentGNI(true));
}

DeviceSetting LabAccess::Setting(const QString& device) const
{
    // When the hostname is unknown, the test failure is recorded and a default DeviceSetting is
    // returned.
    DeviceSetting s;
    EXPECT_TRUE(LIVEUTIL::GetDeviceSettingFromHostname(device, s)) << device.toStdString();
    return s;
}

void LabAccess::AnswerSecrets(std::string password, std::string enableSecret)
{
    std::lock_guard lock(m_mutex);
    m_password = std::move(password);
    m_enableSecret = std::move(enableSecret);
}

int LabAccess::SecretsAsked(SecretKind kind) const
{
    std::lock_guard lock(m_mutex);
    return static_cast<int>(std::count(m_asked.begin(), m_asked.end(), kind));
}

void LabAccess::Collect(const std::string& text)
{
    std::lock_guard lock(m_mutex);
    m_collected += text;
}

void LabAccess::ExpectNoSecretAnywhere()
{
    // m_collected is copied under the lock so the file walk runs without holding it. Every file
    // below m_dir is searched, hidden ones and subfolders included, once for each secret.
    std::string collected;
    {
        std::lock_guard lock(m_mutex);
        collected = m_collected;
    }
    for (const char* secret : {kLoginPassword, kEnableSecret}) {
        EXPECT_EQ(collected.find(secret), std::string::npos) << "secret in collected text";
        QDirIterator it(m_dir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            EXPECT_FALSE(zctest::ReadAll(path).contains(secret)) << "secret in " << path.toStdString();
        }
    }
}

} // namespace accesstest

// ThreadSanitizer reads this in a -DZCHANGE_SANITIZE=thread build. A QEvent posted from a
// worker thread (ui::SendMessage waking the UI thread) reaches the UI thread through Qt's own
// event queue, whose locking the sanitizer cannot see in an uninstrumented Qt. Nothing of ours
// is suppressed.
extern "C" const char* __tsan_default_suppressions()
{
    return "race:QEvent::type\n";
}
