/*
 * The fakes record what the window does so tests can check it afterwards. FakeHost appends each
 * call in order as a HostCall, and Count totals the calls by name; FakeMainWindow keeps every
 * message the window sends. The fake pages expose public flags that tests set, such as running and
 * past, and counters that tests read, such as liveCount, mode and saves. TaskTest holds all of
 * them as members, so each test gets fresh ones. m_answers exists only from SetUp to TearDown, so
 * Answers and Texts work only in that span.
 */
#pragma once
// Shared fixture of the task window tests: a scratch workspace, a recording host, step pages
// that report what the window asked of them, and a scripted answerer that fails the test on
// any unexpected question.
#include "TestUtil.h"

#include "tasks/DlgChangeManagement.h"
#include "tasks/StepPages.h"
#include "tasks/TaskHost.h"
#include "tasks/ZChangeManager.h"

#include "Message.h"
#include "ScriptedAnswerer.h"
#include "SysTime.h"

#include <QWidget>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace tasktest {

// One recorded host call: its name, its path if it has one, and a flag that holds keep for "close"
// or whether a view was passed for "view".
struct HostCall {
    std::string what;
    QString path;
    bool flag = false;
};

// The host's main window as the task window reaches it.
class FakeMainWindow : public QWidget, public ui::IMessageTarget {
public:
    struct Msg {
        UINT msg;
        WPARAM w;
        LPARAM l;
        QString text; // the device list of 0x0429
    };
    // Each message is recorded and answered with 1. For the tune message with a non-zero l, l is
    // read as a pointer to a QString and the text is copied, so it stays readable after the
    // sender's string is gone.
    LRESULT OnMessage(UINT msg, WPARAM w, LPARAM l) override
    {
        Msg m{msg, w, l, {}};
        if (msg == zchost::kMsgTuneDeviceSettings && l)
            m.text = *reinterpret_cast<const QString*>(l);
        messages.push_back(m);
        return 1;
    }
    std::vector<Msg> messages;
};

class FakeHost : public IZChangeHost {
public:
    // Returns mapView, which is null unless a test sets it.
    QWidget* OpenZMap(const QString& zipPath, const QString&, const QString&, PageChangedFn) override
    {
        calls.push_back({"open", zipPath, false});
        return mapView;
    }
    bool SaveZMap(const QString& zipPath) override
    {
        calls.push_back({"save", zipPath, false});
        return true;
    }
    void CloseZMap(const QString& zipPath, bool keep) override { calls.push_back({"close", zipPath, keep}); }
    bool IsZMapModified(const QString&) override { return mapModified; }
    void SetZChangeView(QWidget* view, const QString& path) override
    {
        calls.push_back({"view", path, view != nullptr});
    }
    void ProduceChangeDocument(CZChange*, QWidget*) override { calls.push_back({"document", {}, false}); }
    QWidget* GetMainWindow() override { return mainWindow; }
    void PostHelpRequest(DWORD context) override { helpWithoutMainWindow.push_back(context); }

    // Counts the recorded calls with this name, so two ProduceChangeDocument calls give
    // Count("document") == 2.
    int Count(const std::string& what) const
    {
        int n = 0;
        for (const HostCall& c : calls)
            n += c.what == what;
        return n;
    }

    std::vector<HostCall> calls;
    QWidget* mapView = nullptr;
    QWidget* mainWindow = nullptr;
    bool mapModified = false;
    std::vector<DWORD> helpWithoutMainWindow;
};

// Pages of the steps that other folders build, reduced to what the window asks of them.
class FakeBenchmarkPage : public QWidget, public IBenchmarkPage {
public:
    bool IsBenchmarking() const override { return running; }
    bool IsShowingPast() const override { return past; }
    SYSTEMTIME GetShownPastTime() const override { return SYSTEMTIME{}; }
    void ShowLive() override
    {
        ++liveCount;
        past = false;
    }
    void ShowPastBenchmark(const SYSTEMTIME&) override { past = true; }
    void SetMode(int m) override { mode = m; }
    int GetMode() const override { return mode; }
    bool running = false;
    bool past = false;
    // Stays -1 until SetMode is called, so a test can tell whether the window ever set the mode.
    int mode = -1;
    int liveCount = 0;
};

class FakeExecutePage : public QWidget, public IExecutePage {
public:
    bool IsExecuting() const override { return running; }
    bool IsShowingPast() const override { return past; }
    SYSTEMTIME GetShownPastTime() const override { return SYSTEMTIME{}; }
    void ShowLive() override
    {
        ++liveCount;
        past = false;
    }
    void ShowPastExecution(const SYSTEMTIME&) override { past = true; }
    bool running = false;
    bool past = false;
    int liveCount = 0;
};

class FakeSummaryPage : public QWidget, public ISummaryPage {
public:
    std::string GetTaskNoteRtfString() override { return rtf; }
    std::string rtf = "{\\rtf1 summary}";
};

class FakeDefinePage : public QWidget, public IDefineChangePage {
public:
    void SaveSummaryNote() override { ++saves; }
    int saves = 0;
};

class TaskTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A new untitled task with its window opened.
    CDlgChangeManagement* NewWindow();
    // Runs deferred deletions (closed windows).
    static void Flush();
    ui::ScriptedAnswerer& Answers() { return *m_answers; }
    QStringList Texts() const { return m_answers->MessageTexts(); }

    // Null when the window has not built its benchmark page yet or the page is not the fake one.
    static FakeBenchmarkPage* Benchmark(CDlgChangeManagement* w)
    {
        return dynamic_cast<FakeBenchmarkPage*>(w->GetBenchmarkPage());
    }
    static FakeExecutePage* Execute(CDlgChangeManagement* w)
    {
        return dynamic_cast<FakeExecutePage*>(w->GetExecutePage());
    }

    IZChangeManager* Manager() { return IZChangeManager::Instance(); }

    zctest::ScratchDir m_user;
    zctest::ScratchDir m_temp;
    zctest::ScratchDir m_dir;
    FakeHost m_host;
    FakeMainWindow m_main;
    std::unique_ptr<ui::ScriptedAnswerer> m_answers;
};

} // namespace tasktest
