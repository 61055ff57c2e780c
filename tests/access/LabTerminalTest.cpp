// The terminal view driven offscreen against the lab, the way the execute worker drives it:
// connect, wait for the login from another thread, send lines, read the current line.
#include "LabFixture.h"
#include "cli/LCView.h"
#include "cli/Tick.h"
#include "cmlog/ILogHijack.h"

#include <QTest>
#include <atomic>
#include <thread>

namespace {

using namespace accesstest;

class CaptureHijacker : public ILogHijack {
public:
    void HijackLog(const std::string& text) override { captured += text; }
    std::string captured;
};

class LabTerminal : public LabAccess {
protected:
    void SetUp() override
    {
        LabAccess::SetUp();
        m_view = std::make_unique<CLCView>();
        m_view->resize(800, 400);
#if !defined(__SANITIZE_THREAD__)
        // Painting runs Qt's own image threads, which the thread sanitizer cannot follow in an
        // uninstrumented Qt; the sanitizer run drives the view unpainted.
        m_view->show();
#endif
        m_view->SetAutoReconnect(false);
        m_view->SetEnableToggleToolbar(false);
        m_view->SetLogHijacker(&m_hijack);
    }
    void TearDown() override
    {
        m_view.reset();
        Collect(m_hijack.captured);
        ExpectNoSecretAnywhere();
        LabAccess::TearDown();
    }
    bool AtPrompt(const QString& prompt)
    {
        return WaitFor([&]() { return m_view->GetCurLine() == prompt; });
    }
    std::unique_ptr<CLCView> m_view;
    CaptureHijacker m_hijack;
};

TEST_F(LabTerminal, ConnectSendAndReadTheCurrentLine)
{
    ASSERT_TRUE(StartLab(LabText(1)));
    ASSERT_TRUE(m_view->ConnectDevice("R1", "", 0, CKvAsyTelBase::ConnectLogin));

    // The execute worker waits on its own thread; these queries must be safe there.
    std::atomic<bool> ready{false};
    std::atomic<bool> polling{true};
    std::thread worker([&]() {
        while (polling) {
            const bool finished = m_view->IsConnectionFinished();
            auto s = m_view->GetSession();
            if (finished && m_view->GetConStatus() && s && !s->HasCliCmd())
                ready = true;
            (void)m_view->GetRetrieveLastTick();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    const bool loggedIn = WaitFor([&]() { return ready.load(); });
    polling = false;
    worker.join();
    ASSERT_TRUE(loggedIn) << m_hijack.captured;
    auto session = m_view->GetSession();
    ASSERT_TRUE(session);
    EXPECT_EQ(session->GetEnableCmd(), "enable");
    EXPECT_EQ(session->GetLoginUsername(), "admin");
    ASSERT_TRUE(AtPrompt("R1#")) << m_view->GetCurLine().toStdString();

    const std::int64_t before = m_view->GetRetrieveLastTick();
    ASSERT_TRUE(m_view->SendSingleCommand("show version"));
    ASSERT_TRUE(WaitFor([&]() { return m_hijack.captured.find("Lab Internetwork Software") != std::string::npos; }));
    ASSERT_TRUE(AtPrompt("R1#"));
    EXPECT_GT(m_view->GetRetrieveLastTick(), before);
    EXPECT_LE(m_view->GetRetrieveLastTick(), zc::TickCount());
    // The hijacker saw the whole dialogue in order: the connection note, the echo, the reply.
    const std::string& log = m_hijack.captured;
    EXPECT_LT(log.find("Connecting to R1"), log.find("show version"));
    EXPECT_LT(log.find("show version"), log.find("Lab Internetwork Software"));

    // Configuration lines change the prompt as on a real device.
    ASSERT_TRUE(m_view->SendSingleCommand("configure terminal"));
    ASSERT_TRUE(AtPrompt("R1(config)#"));
    ASSERT_TRUE(m_view->SendSingleCommand("end"));
    ASSERT_TRUE(AtPrompt("R1#"));

    m_view->DisconnectDevice();
    EXPECT_TRUE(WaitFor([&]() { return m_view->GetConStatus() == 0; }));
    EXPECT_TRUE(m_view->IsConnectionFinished());
    EXPECT_TRUE(WaitFor([&]() { return m_lab.ConnectionCount() == 0; })); // the device let go too
    EXPECT_FALSE(m_view->SendSingleCommand("show version"));
}

TEST_F(LabTerminal, TypedKeysReachTheDeviceUnlessBusy)
{
    ASSERT_TRUE(StartLab(LabText(1), AccessProtocol::Telnet));
    ASSERT_TRUE(m_view->ConnectDevice("R1", "", 0, CKvAsyTelBase::ConnectLogin));
    ASSERT_TRUE(AtPrompt("R1#")) << m_hijack.captured;
    QWidget* display = m_view->focusProxy();
    ASSERT_TRUE(display);

    m_view->SetBusy(true);
    QTest::keyClicks(display, "show clock");
    QTest::qWait(200);
    EXPECT_EQ(m_view->GetCurLine(), "R1#");

    m_view->SetBusy(false);
    QTest::keyClicks(display, "show clocx");
    QTest::keyClick(display, Qt::Key_Backspace);
    QTest::keyClick(display, Qt::Key_K);
    ASSERT_TRUE(WaitFor([&]() { return m_view->GetCurLine() == "R1#show clock"; })) << m_view->GetCurLine().toStdString();
    QTest::keyClick(display, Qt::Key_Return);
    ASSERT_TRUE(AtPrompt("R1#"));
    EXPECT_EQ(m_hijack.captured.find("Invalid input"), std::string::npos) << m_hijack.captured;
}

TEST_F(LabTerminal, FailuresEndTheAttempt)
{
    ASSERT_TRUE(StartLab(LabText(2)));
    zclab::Faults refuse;
    refuse.refuseLogin = true;
    SetFaults("R1", refuse);
    // Not in the inventory: refused at once, the attempt counts as finished.
    EXPECT_FALSE(m_view->ConnectDevice("R9", "", 0, CKvAsyTelBase::ConnectLogin));
    EXPECT_TRUE(m_view->IsConnectionFinished());
    EXPECT_EQ(m_view->GetConStatus(), 0);

    ASSERT_TRUE(m_view->ConnectDevice("R1", "", 0, CKvAsyTelBase::ConnectLogin));
    ASSERT_TRUE(WaitFor([&]() { return m_view->IsConnectionFinished(); }));
    EXPECT_EQ(m_view->GetConStatus(), 0);
    // The note reaches the view through its event queue, after the attempt ended.
    EXPECT_TRUE(WaitFor([&]() { return m_hijack.captured.find("Connection to R1 failed") != std::string::npos; }))
        << m_hijack.captured;

    // A drop in the middle of a session shows up as "not connected".
    zclab::Faults drop;
    drop.dropAfterLines = 5; // the login takes three lines
    SetFaults("R2", drop);
    ASSERT_TRUE(m_view->ConnectDevice("R2", "", 0, CKvAsyTelBase::ConnectLogin));
    ASSERT_TRUE(AtPrompt("R2#"));
    for (int i = 0; i < 3; ++i)
        m_view->SendSingleCommand("show clock");
    EXPECT_TRUE(WaitFor([&]() { return m_view->GetConStatus() == 0; }));
}

TEST_F(LabTerminal, AutoReconnectAfterADrop)
{
    ASSERT_TRUE(StartLab(LabText(1)));
    m_view->SetAutoReconnect(true);
    zclab::Faults drop;
    drop.dropAfterLines = 4; // the login takes three lines
    SetFaults("R1", drop);
    ASSERT_TRUE(m_view->ConnectDevice("R1", "", 0, CKvAsyTelBase::ConnectLogin));
    ASSERT_TRUE(AtPrompt("R1#"));
    const auto first = m_view->GetSession();
    m_view->SendSingleCommand("show clock");
    ASSERT_TRUE(WaitFor([&]() { return m_view->GetSession() != first && m_view->GetConStatus() != 0; }));
    EXPECT_TRUE(AtPrompt("R1#"));
}

TEST_F(LabTerminal, ClosingTheViewWhileLoggingInDoesNotHang)
{
    ASSERT_TRUE(StartLab(LabText(1)));
    zclab::Faults slow;
    slow.slowLoginMs = 1500;
    SetFaults("R1", slow);
    ASSERT_TRUE(m_view->ConnectDevice("R1", "", 0, CKvAsyTelBase::ConnectLogin));
    QTest::qWait(100);
    QElapsedTimer t;
    t.start();
    m_view.reset();
    EXPECT_LT(t.elapsed(), 1000);
    // The session is cut off on its own thread; the program's end waits for that thread.
    EXPECT_TRUE(CKvAsyTelBase::WaitForAllSessions(10000));
}

} // namespace
