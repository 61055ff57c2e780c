// The application's questions: the password dialog answered from a session thread, and the
// host key question with its fingerprint.
#include "ControlId.h"
#include "MessageBox.h"
#include "ScriptedAnswerer.h"
#include "cli/AccessPrompts.h"

#include <QApplication>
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
        CDeviceAccess::Instance()->ForgetAllSecrets();
    }
    // Answers the secret dialog once it is up (OK with `text`, Cancel when empty) and serves
    // the event loop until `done`. The dialog runs its own loop, so the answer comes from a
    // timer inside it. Returns the dialog's question.
    static QString AnswerDialog(const QString& text, const std::atomic<bool>& done)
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

TEST_F(AccessPrompts, HostKeyQuestionShowsNamesAsTyped)
{
    const CHostKeyQuestion q{"LAB%1", "192.0.2.1", 2222, "ssh-ed25519", "SHA256:%2x", "/ws/%3/known_hosts"};
    const QString text = HostKeyQuestionText(q);
    EXPECT_TRUE(text.contains("The host key of LAB%1 (192.0.2.1 port 2222)")) << text.toStdString();
    EXPECT_TRUE(text.contains("Fingerprint: SHA256:%2x")) << text.toStdString();
    EXPECT_TRUE(text.contains("/ws/%3/known_hosts")) << text.toStdString();
}

} // namespace
