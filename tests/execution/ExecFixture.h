#pragma once
// A task with devices of the in-process lab and an execute page driven without clicks, with
// short run timings and scripted answers.
#include "LabFixture.h"

#include "ScriptedAnswerer.h"
#include "ZChange.h"
#include "execution/DlgZChangeExecute.h"
#include "execution/ExecTiming.h"

#include <memory>

namespace exectest {

class ExecTest : public accesstest::LabAccess {
protected:
    void SetUp() override;
    void TearDown() override;

    // A task (its working folder under the scratch folder, so the secret scan sees it) whose
    // Change1 changes `devices`, each with these configlet and rollback lines.
    void MakeTask(const QStringList& devices, const QStringList& configlet, const QStringList& rollback);
    void SetLines(const QString& device, const QStringList& configlet, const QStringList& rollback);
    // Stores a benchmark record, so that no run asks for one.
    void AddBenchmark();
    // The page on its own, as the headless runner makes it.
    CDlgZChangeExecute* MakePage();
    // Presses Execute and waits for the run to start; false when it did not start.
    bool Start(int direction = CONFIG_TYPE_CONFIGLET, CDlgZChangeExecute::ExecMode mode = CDlgZChangeExecute::AllAtOnce);
    // Waits, serving the event loop, until the run is over.
    bool WaitIdle(int timeoutMs = 30000);
    bool WaitPaused(int timeoutMs = 10000);
    bool WaitSent(const QString& device, int count, int direction = CONFIG_TYPE_CONFIGLET, int timeoutMs = 10000);
    int Status(const QString& device) const;
    int Sent(const QString& device, int direction = CONFIG_TYPE_CONFIGLET) const;
    std::string Log() const;
    std::string RunningConfig(const char* device) const { return m_lab.RunningConfig(device); }
    void SetTimeout(int ms) { m_change->SetExecutionTimeoutTime(ms); }

    zctest::ScratchDir m_temp;
    std::unique_ptr<CZChange> m_change;
    std::unique_ptr<CDlgZChangeExecute> m_page;
    std::unique_ptr<ui::ScriptedAnswerer> m_answers;
    CExecTiming m_timing;
};

} // namespace exectest
