// Credentials are asked once, kept in memory, dropped when refused; questions asked from
// session threads reach the UI thread and give up when cancelled.
#include "cli/DeviceAccess.h"
#include "cli/CliTransport.h"
#include "Baseline.h"
#include "KvFileSystem.h"
#include "TestUtil.h"

#include <QCoreApplication>
#include <QSettings>
#include <QElapsedTimer>
#include <gtest/gtest.h>
#include <atomic>
#include <thread>

namespace {

class DeviceAccessTest : public ::testing::Test {
protected:
    // The access object is a process-wide instance, and the prompts capture test locals by
    // reference, so TearDown clears both prompts, the trust override, every cached secret and the
    // timing after each test, or a later call would reach a finished test's variables.
    void TearDown() override
    {
        CDeviceAccess* a = CDeviceAccess::Instance();
        a->SetSecretPrompt({}, false);
        a->SetHostKeyPrompt({}, false);
        a->SetTrustOnFirstUseOverride(std::nullopt);
        a->ForgetAllSecrets();
        a->ResetTiming();
    }
};

TEST_F(DeviceAccessTest, SecretsAreAskedOnceAndForgottenWhenRefused)
{
    CDeviceAccess* a = CDeviceAccess::Instance();
    int asked = 0;
    // The flag is false here, and true in the thread tests, where the prompt must run on the UI
    // thread.
    a->SetSecretPrompt(
        [&](const CSecretRequest& r, CSecret& out) {
            ++asked;
            // Answers are numbered by call count, so each value shows which call made it: "pw-1"
            // for the first login, "en-2" for the enable.
            out = CSecret(r.kind == SecretKind::EnableSecret ? "en-" + std::to_string(asked) : "pw-" + std::to_string(asked));
            return true;
        },
        false);
    const CSecretRequest login{SecretKind::LoginPassword, "lab", "R1", "admin", {}, false};
    // This differs from login only in the device, R2 instead of R1; with the same kind, credential
    // "lab" and user, the cached "pw-1" comes back without asking.
    const CSecretRequest loginOtherDevice{SecretKind::LoginPassword, "lab", "R2", "admin", {}, false};
    const CSecretRequest enable{SecretKind::EnableSecret, "lab", "R1", "admin", {}, false};
    CSecret s;
    CCancelToken cancel;
    ASSERT_TRUE(a->GetSecret(login, cancel, s));
    EXPECT_EQ(s.Reveal(), "pw-1");
    ASSERT_TRUE(a->GetSecret(loginOtherDevice, cancel, s)); // same credential entry: cached
    EXPECT_EQ(s.Reveal(), "pw-1");
    // The enable secret is another kind for the same credential, so it is asked for separately and
    // asked reaches 2.
    ASSERT_TRUE(a->GetSecret(enable, cancel, s));
    EXPECT_EQ(s.Reveal(), "en-2");
    EXPECT_EQ(asked, 2);
    // After ForgetSecret the next login request asks again and gets "pw-3".
    a->ForgetSecret(login);
    ASSERT_TRUE(a->GetSecret(login, cancel, s));
    EXPECT_EQ(s.Reveal(), "pw-3");

    // ForgetAllSecrets is needed here: without it "pw-3" would still come from the cache and the
    // refusing prompt would never be asked.
    a->SetSecretPrompt([](const CSecretRequest&, CSecret&) { return false; }, false);
    a->ForgetAllSecrets();
    EXPECT_FALSE(a->GetSecret(login, cancel, s));
}

TEST_F(DeviceAccessTest, HostKeysNeedConsentUnlessTrustedOnFirstUse)
{
    CDeviceAccess* a = CDeviceAccess::Instance();
    CCancelToken cancel;
    const CHostKeyQuestion q{"R1", "127.0.0.1", 2222, "ssh-ed25519", "SHA256:abc", "/tmp/kh"};
    EXPECT_FALSE(a->AskHostKey(q, cancel)); // nobody to ask: no
    QString shown;
    // The prompt receives the whole question, and its answer becomes the result of AskHostKey.
    a->SetHostKeyPrompt([&](const CHostKeyQuestion& h) {
        shown = h.fingerprint;
        return true;
    }, false);
    EXPECT_TRUE(a->AskHostKey(q, cancel));
    EXPECT_EQ(shown, "SHA256:abc");
    a->SetHostKeyPrompt([](const CHostKeyQuestion&) { return false; }, false);
    EXPECT_FALSE(a->AskHostKey(q, cancel));
    // With the override true the unknown key is accepted even though the prompt still says no, so
    // the override is checked before the prompt.
    a->SetTrustOnFirstUseOverride(true);
    EXPECT_TRUE(a->AskHostKey(q, cancel));
}

TEST_F(DeviceAccessTest, UnknownHostKeysAreNotTrustedByDefaultInARealWorkspace)
{
    // A workspace as the program makes it, with nothing set: unknown keys need consent.
    zctest::ScratchDir dir;
    zctest::ScratchDir user;
    const QString userBefore = KvFileSystem::GetUserDataFolder();
    // The user data folder points at scratch while the workspace is open, and the earlier value is
    // put back at the end.
    KvFileSystem::SetUserDataFolder(user.path());
    ASSERT_TRUE(CBaseline::OpenWorkspace(dir.file("ws"), true));
    CDeviceAccess* a = CDeviceAccess::Instance();
    // Clearing the override leaves the decision to the workspace settings, which have no value
    // yet, so trust is off.
    a->SetTrustOnFirstUseOverride(std::nullopt);
    CCancelToken cancel;
    const CHostKeyQuestion q{"R1", "127.0.0.1", 2222, "ssh-ed25519", "SHA256:abc", "/tmp/kh"};
    EXPECT_FALSE(a->TrustOnFirstUse());
    EXPECT_FALSE(a->AskHostKey(q, cancel));
    const QString ini = KvFileSystem::GetCurrBaselineFileSystem()->GetSettingsFile();
    // Each round writes a value and ends the QSettings block, flushing it to the file before the
    // checks; "true" trusts, while "false" and an empty value do not, and since the result changes
    // between rounds the setting is read again on each call.
    for (const auto& [value, trusted] : {std::pair{"true", true}, std::pair{"false", false}, std::pair{"", false}}) {
        {
            QSettings s(ini, QSettings::IniFormat);
            s.setValue("Access/TrustOnFirstUse", value);
        }
        EXPECT_EQ(a->TrustOnFirstUse(), trusted) << value;
        EXPECT_EQ(a->AskHostKey(q, cancel), trusted) << value;
    }
    CBaseline::CloseWorkspace();
    KvFileSystem::SetUserDataFolder(userBefore);
    // With the workspace closed there is no setting to read, and trust is off again.
    EXPECT_FALSE(a->TrustOnFirstUse());
}

TEST_F(DeviceAccessTest, QuestionsFromOtherThreadsRunOnTheUiThread)
{
    CDeviceAccess* a = CDeviceAccess::Instance();
    std::thread::id askedOn;
    a->SetSecretPrompt(
        [&](const CSecretRequest&, CSecret& out) {
            askedOn = std::this_thread::get_id();
            out = CSecret("from-ui");
            return true;
        },
        true);
    std::atomic<bool> ok{false};
    CSecret got;
    // The worker blocks in GetSecret until the main thread has served the question.
    std::thread worker([&]() {
        CCancelToken cancel;
        ok = a->GetSecret(CSecretRequest{SecretKind::LoginPassword, "x", "R1", "u", {}, false}, cancel, got);
    });
    QElapsedTimer t;
    t.start();
    // The main thread must process events or the queued question never runs and the worker waits
    // on; the 5000 ms limit bounds the test if the answer never comes.
    while (!ok && t.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    worker.join();
    EXPECT_TRUE(ok);
    EXPECT_EQ(got.Reveal(), "from-ui");
    // The prompt ran on the main thread, not on the worker that asked.
    EXPECT_EQ(askedOn, std::this_thread::get_id());
}

TEST_F(DeviceAccessTest, AWaitingQuestionGivesUpWhenCancelled)
{
    CDeviceAccess* a = CDeviceAccess::Instance();
    a->SetSecretPrompt([](const CSecretRequest&, CSecret& out) {
        out = CSecret("late");
        return true;
    }, true);
    CCancelToken cancel;
    // ok starts true, so a false after join can only come from GetSecret.
    bool ok = true;
    // The UI thread never serves the question here; the cancel must end the wait.
    CSecret never;
    std::thread worker([&]() { ok = a->GetSecret(CSecretRequest{SecretKind::LoginPassword, "y", "R1", "u", {}, false}, cancel, never); });
    // The pause lets the worker queue its question and begin waiting; no events are processed
    // meanwhile, so the prompt has not run when the cancel arrives.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    cancel.Cancel();
    worker.join();
    EXPECT_FALSE(ok);
    // The question still queued runs later; its answer is dropped, not cached.
    QCoreApplication::processEvents();
    // With a refusing prompt called directly, a false result proves that "late" was not cached for
    // the x/R1/u-style request on credential "y".
    CSecret s;
    a->SetSecretPrompt([](const CSecretRequest&, CSecret&) { return false; }, false);
    EXPECT_FALSE(a->GetSecret(CSecretRequest{SecretKind::LoginPassword, "y", "R1", "u", {}, false}, CCancelToken(), s));
}

TEST(CancelToken, CallbacksRunOnceAndNotAfterRemoval)
{
    // Cancel runs each still-registered callback once; an id removed before the cancel is skipped,
    // removing one after the cancel is harmless, and a callback added after the cancel runs at
    // once inside AddCallback.
    CCancelToken t;
    int a = 0, b = 0;
    const int ida = t.AddCallback([&]() { ++a; });
    const int idb = t.AddCallback([&]() { ++b; });
    t.RemoveCallback(idb);
    t.Cancel();
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 0);
    t.RemoveCallback(ida);
    int late = 0;
    t.AddCallback([&]() { ++late; }); // already cancelled: runs at once
    EXPECT_EQ(late, 1);
}

TEST(SshAlgorithms, OlderAlgorithmsOnlyWhenAllowed)
{
    // The flag adds older algorithms: both SHA-1 Diffie-Hellman groups appear only in the legacy
    // key-exchange list.
    const zc::SshAlgorithms modern = zc::SshAlgorithmLists(false);
    const zc::SshAlgorithms legacy = zc::SshAlgorithmLists(true);
    for (const char* old : {"diffie-hellman-group14-sha1", "diffie-hellman-group1-sha1"}) {
        EXPECT_EQ(modern.kex.find(old), std::string::npos) << old;
        EXPECT_NE(legacy.kex.find(old), std::string::npos) << old;
    }
    // The comma makes the search match ssh-rsa as a whole entry followed by another, not names
    // that merely begin with it.
    EXPECT_EQ(modern.hostkeys.find("ssh-rsa,"), std::string::npos);
    EXPECT_NE(legacy.hostkeys.find("ssh-rsa"), std::string::npos);
    // The modern lists also hold no CBC cipher and no name containing hmac-sha1.
    EXPECT_EQ(modern.ciphers.find("cbc"), std::string::npos);
    EXPECT_EQ(modern.macs.find("hmac-sha1"), std::string::npos);
}

} // namespace
