#pragma once
// A lab workspace with a change task open in its task window, the benchmark page of that
// window, and scripted answers for the page's questions and dialogs.
#include "LabFixture.h"

#include "ScriptedAnswerer.h"
#include "benchmark/DlgBenchmarkBefore.h"
#include "showcmd/ShowCmdDialogs.h"

#include <QPointer>
#include <functional>
#include <memory>

class CDlgChangeManagement;
class CZChange;

namespace benchtest {

class BenchmarkTest : public accesstest::LabAccess {
protected:
    void SetUp() override;
    void TearDown() override;

    // A new task whose first change impacts `devices`, in its window, on the Benchmark step
    // of `mode`. The window owns the task.
    CDlgBenchmarkBefore* OpenTask(const QStringList& devices, int mode = 0);
    // Answers the next dialogs of the showcmd folder with `work` (which fills the dialog) and OK.
    void NextDialog(std::function<void(QDialog&)> work);
    // Adds for all devices through "Add...": option bits and CLI commands.
    void AddThroughDialog(unsigned opt, const QString& commands, const QStringList& procedures = {});
    // Starts a run through the page's button and waits for its end (answering the finish box).
    bool RunAndWait(int timeoutMs = 60000);

    CZChange* Task() const;
    ui::ScriptedAnswerer& Answers() { return *m_answers; }

    zctest::ScratchDir m_temp;
    QPointer<CDlgChangeManagement> m_window;
    CDlgBenchmarkBefore* m_page = nullptr;
    std::unique_ptr<ui::ScriptedAnswerer> m_answers;
    std::vector<std::function<void(QDialog&)>> m_dialogs;
};

} // namespace benchtest
