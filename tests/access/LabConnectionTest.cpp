// The terminal window and Test Connection of the device settings, against the lab: both log
// in through the session code (password asked, host key checked) and show where they got.
#include "LabFixture.h"
#include "ControlId.h"
#include "ScriptedAnswerer.h"
#include "cli/LCView.h"
#include "liveaccess/GuiLiveAccessCenter.h"
#include "liveaccess/TerminalWindow.h"

#include <QApplication>
#include <QPointer>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

namespace {

using namespace accesstest;

class LabConnection : public LabAccess {};

TEST_F(LabConnection, TestConnectionReportsThePromptAndLogsOut)
{
    ASSERT_TRUE(StartLab(LabText(2)));
    const GuiLiveAccessCenter::ConnectionTest ok = GuiLiveAccessCenter::TestConnection(Setting("R1"));
    ASSERT_TRUE(ok.ok) << ok.error.toStdString();
    EXPECT_EQ(ok.prompt, "R1#");
    EXPECT_GE(ok.elapsedMs, 0);
    EXPECT_EQ(SecretsAsked(SecretKind::LoginPassword), 1);
    // Logged out: the lab sees no session left.
    EXPECT_TRUE(WaitFor([&] { return m_lab.ConnectionCount() == 0; }));

    // A refused password is a failure with the device's reason, never a success.
    DeviceSetting wrong = Setting("R2");
    wrong.setPort(1); // nothing listens there
    const GuiLiveAccessCenter::ConnectionTest failed = GuiLiveAccessCenter::TestConnection(wrong);
    EXPECT_FALSE(failed.ok);
    EXPECT_FALSE(failed.error.isEmpty());
}

TEST_F(LabConnection, TestConnectionButtonUsesTheFieldsOfTheDialog)
{
    ASSERT_TRUE(StartLab(LabText(1)));
    DeviceSetting s = Setting("R1");
    const int port = s.getPort();
    s.setPort(1); // what the inventory says is wrong; the dialog is corrected before the test
    CDlgLiveDeviceSetting dlg(s, false, nullptr);
    ui::Item<QSpinBox>(&dlg, CDlgLiveDeviceSetting::kIdPort)->setValue(port);
    ui::Item<QLineEdit>(&dlg, CDlgLiveDeviceSetting::kIdUser)->setText(s.getUsername());
    ui::ScriptedAnswerer answers([](const QString& why) { ADD_FAILURE() << why.toStdString(); });
    answers.AnswerMessageBox(IDOK);
    ui::Item<QPushButton>(&dlg, CDlgLiveDeviceSetting::kIdTestConnection)->click();
    ASSERT_EQ(answers.MessageTexts().size(), 1);
    EXPECT_TRUE(answers.MessageTexts()[0].startsWith("Logged in to R1 in ")) << answers.MessageTexts()[0].toStdString();
    EXPECT_TRUE(answers.MessageTexts()[0].contains("\"R1#\""));
}

TEST_F(LabConnection, TerminalWindowLogsInAndClosesItsSession)
{
    ASSERT_TRUE(StartLab(LabText(1)));
    QWidget owner;
    QPointer<CTerminalWindow> window = CTerminalWindow::Open("r1", &owner);
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isWindow()) << "a terminal is a window of its own";
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), "Terminal - R1");
    ASSERT_TRUE(WaitFor([&] { return window->GetView()->GetCurLine() == "R1#"; }))
        << window->GetView()->GetCurLine().toStdString();
    EXPECT_EQ(SecretsAsked(SecretKind::LoginPassword), 1);
    EXPECT_EQ(m_lab.ConnectionCount(), 1);

    // The user types a command.
    window->GetView()->SendSingleCommand("show clock");
    EXPECT_TRUE(WaitFor([&] { return window->GetView()->GetCurLine() == "R1#"; }));

    window->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull()) << "a closed terminal window goes away";
    EXPECT_TRUE(WaitFor([&] { return m_lab.ConnectionCount() == 0; }));

    // A device the inventory does not know: said so, no window.
    ui::ScriptedAnswerer answers([](const QString& why) { ADD_FAILURE() << why.toStdString(); });
    answers.AnswerMessageBox(IDOK);
    EXPECT_EQ(CTerminalWindow::Open("NOPE", &owner), nullptr);
    EXPECT_TRUE(answers.MessageTexts().value(0).contains("NOPE"));
}

} // namespace
