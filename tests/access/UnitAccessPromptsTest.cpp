// The application's questions: the password dialog answered from a session thread, and the
// host key question with its fingerprint.
#include "ControlId.h"
#include "MessageBox.h"
#include "ScriptedAnswerer.h"
#include "cli/AccessPrompts.h"

#include "cli/KeyringSecretStore.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace {

// The test double of the system keyring.
class CMemorySecretStore : public ISecretStore {
public:
    explicit CMemorySecretStore(bool available = true, QString why = {}) : m_available(available), m_why(why) {}
    bool Lookup(const CSecretRequest& r, CSecret& out) override
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_secrets.find(CDeviceAccess::CacheKey(r));
        if (it == m_secrets.end())
            return false;
        out = it->second;
        return true;
    }
    bool Store(const CSecretRequest& r, const CSecret& s) override
    {
        std::lock_guard lock(m_mutex);
        m_secrets[CDeviceAccess::CacheKey(r)] = s;
        return true;
    }
    void Remove(const CSecretRequest& r) override
    {
        std::lock_guard lock(m_mutex);
        m_secrets.erase(CDeviceAccess::CacheKey(r));
    }
    bool IsAvailable(QString* why) const override
    {
        if (why)
            *why = m_available ? QString() : m_why;
        return m_available;
    }
    std::map<QString, std::string> Held()
    {
        std::lock_guard lock(m_mutex);
        std::map<QString, std::string> out;
        for (const auto& [k, v] : m_secrets)
            out[k] = v.Reveal();
        return out;
    }

private:
    bool m_available;
    QString m_why;
    std::mutex m_mutex;
    std::map<QString, CSecret> m_secrets;
};

class AccessPrompts : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallInteractiveAccessPrompts(nullptr);
        CCliTiming timing;
        timing.secretAnswerTimeoutMs = 5000; // a broken test fails instead of waiting minutes
        CDeviceAccess::Instance()->SetTiming(timing);
    }
    void TearDown() override
    {
        CDeviceAccess::Instance()->ResetTiming();
        CDeviceAccess::Instance()->SetSecretPrompt({}, false);
        CDeviceAccess::Instance()->SetHostKeyPrompt({}, false);
        CDeviceAccess::Instance()->SetSecretStore(nullptr);
        CDeviceAccess::Instance()->ForgetAllSecrets();
    }
    // Answers the secret dialog once it is up (OK with `text`, Cancel when empty) and serves
    // the event loop until `done`. The dialog runs its own loop, so the answer comes from a
    // timer inside it. `inspect` sees the dialog before the answer. Returns the question.
    static QString AnswerDialog(const QString& text, const std::atomic<bool>& done,
                                const std::function<void(CSecretDialog*)>& inspect = {})
    {
        QString question;
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&]() {
            auto* dlg = qobject_cast<CSecretDialog*>(QApplication::activeModalWidget());
            if (!dlg)
                return;
            poll.stop();
            question = ui::Item<QLabel>(dlg, 1001)->text();
            if (inspect)
                inspect(dlg);
            auto* edit = ui::Item<QLineEdit>(dlg, 1002);
            EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
            if (text.isEmpty()) {
                ui::Item<QPushButton>(dlg, IDCANCEL)->click();
            } else {
                QTest::keyClicks(edit, text);
                ui::Item<QPushButton>(dlg, IDOK)->click();
            }
        });
        poll.start();
        QElapsedTimer t;
        t.start();
        while (!done && t.elapsed() < 5000)
            QApplication::processEvents(QEventLoop::AllEvents, 10);
        return question;
    }
};

TEST_F(AccessPrompts, PasswordAskedFromASessionThread)
{
    std::atomic<bool> done{false}, ok{false};
    CSecret got;
    std::thread worker([&]() {
        CSecret s;
        ok = CDeviceAccess::Instance()->GetSecret(
            CSecretRequest{SecretKind::LoginPassword, "lab", "R1", "admin", {}, false}, CCancelToken(), s);
        got = s;
        done = true;
    });
    const QString question = AnswerDialog("typed-pw", done);
    worker.join();
    EXPECT_TRUE(question.contains("admin")) << question.toStdString();
    EXPECT_TRUE(question.contains("R1"));
    EXPECT_FALSE(question.contains("typed-pw"));
    ASSERT_TRUE(ok);
    EXPECT_EQ(got.Reveal(), "typed-pw");
}

TEST_F(AccessPrompts, CancelledPasswordFailsTheLogin)
{
    std::atomic<bool> done{false}, ok{true};
    std::thread worker([&]() {
        CSecret s;
        ok = CDeviceAccess::Instance()->GetSecret(CSecretRequest{SecretKind::EnableSecret, "lab2", "R2", "admin", {}, false},
                                                  CCancelToken(), s);
        done = true;
    });
    const QString question = AnswerDialog({}, done);
    worker.join();
    EXPECT_TRUE(question.contains("Enable secret of R2")) << question.toStdString();
    EXPECT_FALSE(ok);
}

TEST_F(AccessPrompts, HostKeyQuestionShowsTheFingerprint)
{
    CDeviceAccess::Instance()->SetTrustOnFirstUseOverride(false);
    const CHostKeyQuestion q{"R1", "192.0.2.1", 22, "ssh-ed25519", "SHA256:abcDEF", "/ws/known_hosts"};
    {
        ui::ScriptedAnswerer answers([](const QString& why) { ADD_FAILURE() << why.toStdString(); });
        answers.AnswerMessageBox(IDNO);
        answers.AnswerMessageBox(IDYES);
        EXPECT_FALSE(CDeviceAccess::Instance()->AskHostKey(q, CCancelToken()));
        EXPECT_TRUE(CDeviceAccess::Instance()->AskHostKey(q, CCancelToken()));
        ASSERT_EQ(answers.Prompts().size(), 2u);
        EXPECT_TRUE(answers.Prompts()[0].text.contains("SHA256:abcDEF"));
        EXPECT_EQ(answers.Prompts()[0].flags & 0xf, MB_YESNO);
    }
    CDeviceAccess::Instance()->SetTrustOnFirstUseOverride(std::nullopt);
}

TEST_F(AccessPrompts, RememberedPasswordsComeFromTheKeyringOnTheNextStart)
{
    auto store = std::make_shared<CMemorySecretStore>();
    CDeviceAccess::Instance()->SetSecretStore(store);
    const CSecretRequest login{SecretKind::LoginPassword, "lab", "R1", "admin", {}, false};
    std::atomic<bool> done{false}, ok{false};
    bool offered = false;
    std::thread worker([&]() {
        CSecret s;
        ok = CDeviceAccess::Instance()->GetSecret(login, CCancelToken(), s);
        done = true;
    });
    AnswerDialog("kept-pw", done, [&](CSecretDialog* dlg) {
        auto* box = ui::Item<QCheckBox>(dlg, CSecretDialog::kIdRemember);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), "Remember in the system keyring");
        EXPECT_FALSE(box->isChecked()); // only when the user asks for it
        offered = box->isEnabled();
        box->setChecked(true);
    });
    worker.join();
    ASSERT_TRUE(ok);
    EXPECT_TRUE(offered);
    EXPECT_EQ(store->Held(), (std::map<QString, std::string>{{CDeviceAccess::CacheKey(login), "kept-pw"}}));

    // The next start has nothing in memory: the keyring answers and nobody is asked.
    CDeviceAccess::Instance()->ForgetAllSecrets();
    int asked = 0;
    CDeviceAccess::Instance()->SetSecretPrompt([&](const CSecretRequest&, CSecret&) {
        ++asked;
        return false;
    }, false);
    CSecret s;
    ASSERT_TRUE(CDeviceAccess::Instance()->GetSecret(login, CCancelToken(), s));
    EXPECT_EQ(s.Reveal(), "kept-pw");
    EXPECT_EQ(asked, 0);
    // Refused by the device: gone from the keyring as well.
    CDeviceAccess::Instance()->ForgetSecret(login);
    EXPECT_TRUE(store->Held().empty());
}

TEST_F(AccessPrompts, AnUncheckedOrUnavailableKeyringKeepsNothing)
{
    const CSecretRequest enable{SecretKind::EnableSecret, "lab", "R1", "admin", {}, false};
    // Available, left unchecked: kept in memory only.
    auto store = std::make_shared<CMemorySecretStore>();
    CDeviceAccess::Instance()->SetSecretStore(store);
    std::atomic<bool> done{false};
    std::thread worker([&]() {
        CSecret s;
        CDeviceAccess::Instance()->GetSecret(enable, CCancelToken(), s);
        done = true;
    });
    AnswerDialog("memory-only", done);
    worker.join();
    EXPECT_TRUE(store->Held().empty());

    // No keyring service, or none installed: the choice is shown disabled, with the reason.
    struct Case {
        std::shared_ptr<ISecretStore> store;
        const char* reason;
    } cases[] = {
        {std::make_shared<CMemorySecretStore>(false, "no system keyring service is running"),
         "no system keyring service is running"},
        {nullptr, "no system keyring is set up"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        CDeviceAccess::Instance()->SetSecretStore(c.store);
        CSecretDialog dlg(enable);
        auto* box = ui::Item<QCheckBox>(&dlg, CSecretDialog::kIdRemember);
        ASSERT_NE(box, nullptr);
        EXPECT_FALSE(box->isEnabled());
        EXPECT_FALSE(box->isChecked());
        auto* why = ui::Item<QLabel>(&dlg, CSecretDialog::kIdRememberWhy);
        ASSERT_NE(why, nullptr);
        EXPECT_FALSE(why->isHidden());
        EXPECT_TRUE(why->text().contains(c.reason)) << why->text().toStdString();
    }
}

TEST(KeyringSecretStore, SaysWhyWhenNoKeyringAnswers)
{
    // A desktop with a keyring may run this too; without one (CI), the store is unavailable,
    // says why, and keeps nothing.
    CKeyringSecretStore store;
    QString why;
    if (store.IsAvailable(&why))
        GTEST_SKIP() << "a system keyring is running here";
    EXPECT_FALSE(why.isEmpty());
    const CSecretRequest r{SecretKind::LoginPassword, "lab", "R1", "admin", {}, false};
    EXPECT_FALSE(store.Store(r, CSecret("never-kept")));
    CSecret out;
    EXPECT_FALSE(store.Lookup(r, out));
    EXPECT_TRUE(out.IsEmpty());
}

TEST_F(AccessPrompts, HostKeyQuestionShowsNamesAsTyped)
{
    const CHostKeyQuestion q{"LAB%1", "192.0.2.1", 2222, "ssh-ed25519", "SHA256:%2x", "/ws/%3/known_hosts"};
    const QString text = HostKeyQuestionText(q);
    EXPECT_TRUE(text.contains("The host key of LAB%1 (192.0.2.1 port 2222)")) << text.toStdString();
    EXPECT_TRUE(text.contains("Fingerprint: SHA256:%2x")) << text.toStdString();
    EXPECT_TRUE(text.contains("/ws/%3/known_hosts")) << text.toStdString();
}

} // namespace

// ThreadSanitizer reads this in a -DZCHANGE_SANITIZE=thread build. Asking the system keyring
// starts Qt's D-Bus thread, which frees the events posted to it; Qt (not instrumented) orders
// that with its own futex-based locks, which the sanitizer cannot see. Nothing of ours.
extern "C" const char* __tsan_default_suppressions()
{
    return "race:QCoreApplicationPrivate::sendPostedEvents\n";
}
