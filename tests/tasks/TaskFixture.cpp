/*
 * Builds and removes the shared environment for the task tests. SetUp points the user-data and
 * temp roots at scratch directories, resets the environment, opens a workspace, installs the fake
 * host and its main window, and registers factories for four fake step pages. TearDown closes
 * every task window, then undoes the same setup in the reverse order. NewWindow and Flush are the
 * helpers tests use to open a window and to finish deleting windows that were closed.
 */
#include "TaskFixture.h"

#include "Baseline.h"
#include "KvEnvironment.h"
#include "KvFileSystem.h"
#include "ZChange.h"

#include <QCoreApplication>
#include <QEvent>

namespace tasktest {

void TaskTest::SetUp()
{
    KvFileSystem::SetUserDataFolder(m_user.path());
    CZChange::SetTempRoot(m_temp.path());
    KvEnvironment::Instance()->Reset();
    ASSERT_TRUE(CBaseline::OpenWorkspace(m_dir.file("ws"), true));
    m_host.mainWindow = &m_main;
    zchost::SetHost(&m_host);
    // Each factory gives the page p as its parent, so the window's widget tree owns the page and
    // deletes it.
    RegisterStepPage(steppage::kBenchmark, [](CZChange*, CDlgChangeManagement*, QWidget* p) -> QWidget* {
        auto* page = new FakeBenchmarkPage;
        page->setParent(p);
        return page;
    });
    RegisterStepPage(steppage::kExecute, [](CZChange*, CDlgChangeManagement*, QWidget* p) -> QWidget* {
        auto* page = new FakeExecutePage;
        page->setParent(p);
        return page;
    });
    RegisterStepPage(steppage::kSummary, [](CZChange*, CDlgChangeManagement*, QWidget* p) -> QWidget* {
        auto* page = new FakeSummaryPage;
        page->setParent(p);
        return page;
    });
    RegisterStepPage(steppage::kDefineChange, [](CZChange*, CDlgChangeManagement*, QWidget* p) -> QWidget* {
        auto* page = new FakeDefinePage;
        page->setParent(p);
        return page;
    });
    // Any question no test prepared an answer for fails the current test and reports the
    // question's text.
    m_answers = std::make_unique<ui::ScriptedAnswerer>([](const QString& why) { ADD_FAILURE() << why.toStdString(); });
}

void TaskTest::TearDown()
{
    // Close what a test left open without questions: nothing running, nothing modified.
    if (IZChangeManager* manager = IZChangeManager::Instance()) {
        for (const auto& [path, window] : manager->GetAllTasks()) {
            // Clearing the running and modified flags lets CloseAllTasks close each window without
            // asking anything.
            if (auto* page = Benchmark(window))
                page->running = false;
            if (auto* page = Execute(window))
                page->running = false;
            if (window->GetZChange())
                window->GetZChange()->SetModified(false);
        }
        EXPECT_TRUE(manager->CloseAllTasks());
    }
    // Windows closed above are deleted here, before the answerer and the page factories are
    // removed.
    Flush();
    m_answers.reset();
    for (int id : {steppage::kBenchmark, steppage::kExecute, steppage::kSummary, steppage::kDefineChange,
                   steppage::kCompare})
        UnregisterStepPage(id);
    zchost::SetHost(nullptr);
    CBaseline::CloseWorkspace();
    KvEnvironment::Instance()->Reset();
}

CDlgChangeManagement* TaskTest::NewWindow()
{
    CDlgChangeManagement* w = Manager()->NewTask();
    // Create runs only when NewTask returned a window, so a null result reaches the test's ASSERT
    // unchanged.
    if (w)
        w->Create();
    return w;
}

void TaskTest::Flush()
{
    // Only deferred deletions are run, so windows closed with a deferred delete are gone when this
    // returns.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace tasktest
