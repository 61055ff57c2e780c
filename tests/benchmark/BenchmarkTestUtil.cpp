/*
 * Runs benchmark-page tests against a live task window and answers that window's showcmd dialogs
 * from a queue. SetUp points task temp files at the scratch folder, resets the environment and
 * installs a dialog runner. OpenTask builds the task, its hidden window and the page, and the
 * helpers queue dialog handlers or press the page's buttons. TearDown stops a running benchmark,
 * deletes the window and waits for background retrieval before unhooking the runner. Handlers are
 * used oldest first, so they must be queued in the order the page opens its dialogs.
 */
#include "BenchmarkTestUtil.h"

#include "KvEnvironment.h"
#include "ZChange.h"
#include "retrieval/DiscoverSetting.h"
#include "retrieval/SeedRouterAssistant.h"
#include "tasks/DlgChangeManagement.h"

#include <QCoreApplication>

namespace benchtest {

void BenchmarkTest::SetUp()
{
    LabAccess::SetUp();
    CZChange::SetTempRoot(m_temp.path());
    KvEnvironment::Instance()->Reset();
    m_answers = std::make_unique<ui::ScriptedAnswerer>([](const QString& why) { ADD_FAILURE() << why.toStdString(); });
    // An empty queue fails the test and rejects the dialog instead of leaving a modal loop
    // waiting; a queued handler always ends in Accepted, whatever it did.
    showcmd::SetDialogRunner([this](QDialog& dlg) {
        if (m_dialogs.empty()) {
            ADD_FAILURE() << "unexpected dialog " << dlg.windowTitle().toStdString();
            return int(QDialog::Rejected);
        }
        auto work = m_dialogs.front();
        m_dialogs.erase(m_dialogs.begin());
        work(dlg);
        return int(QDialog::Accepted);
    });
}

void BenchmarkTest::TearDown()
{
    // The run is stopped and awaited, for up to 30 s, before the window that owns the page is
    // deleted.
    if (m_page && m_page->IsBenchmarking()) {
        m_page->StopRun();
        accesstest::WaitFor([this]() { return !m_page->IsBenchmarking(); }, 30000);
    }
    if (m_window) {
        if (m_window->GetZChange())
            m_window->GetZChange()->SetModified(false);
        // m_window is a QPointer, so it becomes null after this delete, and Task() then returns
        // nullptr.
        delete m_window.data();
    }
    CSeedRouterAssistant::instance()->WaitForFinished(30000);
    // Objects queued with deleteLater are destroyed here, before the environment and answerer go
    // away below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(m_dialogs.empty()) << "dialogs left unanswered";
    // An empty runner drops the lambda that captured this fixture.
    showcmd::SetDialogRunner({});
    CDiscoverSetting::Instance()->SetThreadCount(std::nullopt);
    m_answers.reset();
    KvEnvironment::Instance()->Reset();
    LabAccess::TearDown();
}

CDlgBenchmarkBefore* BenchmarkTest::OpenTask(const QStringList& devices, int mode)
{
    auto* change = new CZChange;
    if (!change->Create(m_temp.file("bench-task.zchange"), QStringLiteral("Bench task"), false)) {
        // No window owns the task yet, so a failed Create must free it here.
        delete change;
        ADD_FAILURE() << "task not created";
        return nullptr;
    }
    for (const QString& d : devices)
        change->AddImpactedDevice(d);
    m_window = new CDlgChangeManagement;
    m_window->SetZChange(change);
    m_window->Create();
    // Nothing here needs pixels, and Qt paints on threads of its own that ThreadSanitizer
    // cannot follow: the window stays unpainted.
    m_window->hide();
    // mode 0 opens the Benchmark Before step; any other value opens Benchmark After.
    m_window->OnCommand(mode == 0 ? taskwin::kIdBenchmarkBefore : taskwin::kIdBenchmarkAfter);
    // A page of another type gives null here; EXPECT_TRUE records that, and the null is still
    // returned.
    m_page = dynamic_cast<CDlgBenchmarkBefore*>(m_window->GetBenchmarkPage());
    EXPECT_TRUE(m_page);
    return m_page;
}

CZChange* BenchmarkTest::Task() const
{
    return m_window ? m_window->GetZChange() : nullptr;
}

void BenchmarkTest::NextDialog(std::function<void(QDialog&)> work)
{
    m_dialogs.push_back(std::move(work));
}

void BenchmarkTest::AddThroughDialog(unsigned opt, const QString& commands, const QStringList& procedures)
{
    // Queued before the click so the runner finds it when Add opens the dialog; ASSERT_TRUE only
    // leaves the lambda, so a dialog of the wrong type is still accepted.
    NextDialog([=](QDialog& dlg) {
        auto* brief = dynamic_cast<CShowCmdBriefNewDlg*>(&dlg);
        ASSERT_TRUE(brief);
        EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Add CLI Commands for All Target Devices"));
        brief->SetOptValue(opt);
        brief->SetSelectCommandProcedures(procedures);
        brief->SetCommandText(commands);
    });
    m_page->OnBnClickedAdd();
}

bool BenchmarkTest::RunAndWait(int timeoutMs)
{
    // Queued before the run, because the finish box appears while it runs; if the page refuses to
    // start, false comes back at once.
    m_answers->AnswerMessageBox(IDOK); // "The system finished retrieving data."
    if (!m_page->OnBnClickedRun())
        return false;
    return accesstest::WaitFor([this]() { return !m_page->IsBenchmarking(); }, timeoutMs);
}

} // namespace benchtest
