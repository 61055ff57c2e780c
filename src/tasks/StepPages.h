#pragma once
// The pages of the task window's steps and the one place that makes them.
//
// The task window never names a page class: it asks CreateStepPage(templateId, ...) and talks
// to the page through the small interfaces below (a page implements the ones of its step).
// Each page's source registers its creator once, from a static initialiser:
//
//   static const bool registered = RegisterStepPage(4430,
//       [](CZChange* change, CDlgChangeManagement* window, QWidget* parent) -> QWidget* {
//           return new CDlgZChangeSummary(change, parent);
//       });
//
// Template ids: 4430 Summary, 4428 Define Change, 4431 benchmark (Before and After), 4432
// Execute, 583 Compare. A step whose page has no creator shows an empty page area.
#include "SysTime.h"
#include <QString>
#include <functional>
#include <string>

class QWidget;
class CZChange;
class CDlgChangeManagement;

namespace steppage {
constexpr int kSummary = 4430;
constexpr int kDefineChange = 4428;
constexpr int kBenchmark = 4431;
constexpr int kExecute = 4432;
constexpr int kCompare = 583;
} // namespace steppage

// `parent` is the widget the page lives in (the window's client area); the window places and
// shows it. The creator returns null when the page cannot be made.
using StepPageCreator = std::function<QWidget*(CZChange* change, CDlgChangeManagement* window, QWidget* parent)>;

// Registers (or replaces) the creator of a template; false for an empty creator.
bool RegisterStepPage(int templateId, StepPageCreator creator);
void UnregisterStepPage(int templateId);
bool IsStepPageRegistered(int templateId);
// A new page, or null when no creator is registered or it made none.
QWidget* CreateStepPage(int templateId, CZChange* change, CDlgChangeManagement* window, QWidget* parent);

// ---- what the window asks of its pages ------------------------------------------------------

// Summary step.
class ISummaryPage {
public:
    virtual ~ISummaryPage() = default;
    // The task note as RTF; the window stores it in the task when saving.
    virtual std::string GetTaskNoteRtfString() = 0;
};

// Define Network Change step.
class IDefineChangePage {
public:
    virtual ~IDefineChangePage() = default;
    // Writes the note shown in the page's summary-note panel (nothing without a panel).
    virtual void SaveSummaryNote() = 0;
};

// Benchmark Before / After (one page, mode 0 Before, 1 After).
class IBenchmarkPage {
public:
    virtual ~IBenchmarkPage() = default;
    virtual bool IsBenchmarking() const = 0;
    // True while the page shows a stored benchmark rather than the live plan.
    virtual bool IsShowingPast() const = 0;
    // Start time of the stored benchmark shown (invalid when live).
    virtual SYSTEMTIME GetShownPastTime() const = 0;
    virtual void ShowLive() = 0;
    virtual void ShowPastBenchmark(const SYSTEMTIME& time) = 0;
    virtual void SetMode(int mode) = 0;
    virtual int GetMode() const = 0;
};

// Execute step.
class IExecutePage {
public:
    virtual ~IExecutePage() = default;
    virtual bool IsExecuting() const = 0;
    virtual bool IsShowingPast() const = 0;
    virtual SYSTEMTIME GetShownPastTime() const = 0;
    virtual void ShowLive() = 0;
    virtual void ShowPastExecution(const SYSTEMTIME& time) = 0;
};

// Compare step.
class IComparePage {
public:
    virtual ~IComparePage() = default;
    // Shows the comparison of the benchmarks with these start times (invalid: none chosen).
    virtual void Refresh(const SYSTEMTIME& first, const SYSTEMTIME& second) = 0;
    // The execution whose benchmarks are compared.
    virtual void SetExecutionTime(const SYSTEMTIME& time) = 0;
    // Loads a benchmark's data folder (empty path: none) into the first or second box.
    virtual void SetDataFolder(bool first, const QString& dataFolderPath) = 0;
};

// ---- commands whose dialogs live in other folders ----------------------------------------------

// The History... button (244), Define History Task... (34835) and Export Execution Log...
// (34930) open dialogs that other folders provide; they register a handler per command id.
using TaskCommandHandler = std::function<void(CDlgChangeManagement& window)>;
bool RegisterTaskCommand(unsigned int commandId, TaskCommandHandler handler);
void UnregisterTaskCommand(unsigned int commandId);
// Runs the handler; false when none is registered.
bool RunTaskCommand(unsigned int commandId, CDlgChangeManagement& window);

// ---- checks another folder makes before a run starts ------------------------------------------

// Before an execution starts, the execute page asks every registered gate whether the run of
// `changeId` (direction 0 configlet, 1 rollback) may start. A gate that refuses fills `refusal`
// with the message the user sees; the first refusal wins. The review folder registers the
// approval gate this way, so the execute page never names review classes.
using ExecuteGate = std::function<bool(CZChange& change, const std::string& changeId, int direction,
                                       QString& refusal)>;
// Registers (or replaces) the gate under `name`; false for an empty gate.
bool RegisterExecuteGate(const std::string& name, ExecuteGate gate);
void UnregisterExecuteGate(const std::string& name);
// True when every gate allows the run; otherwise false with the first refusal's text.
bool CheckExecuteGates(CZChange& change, const std::string& changeId, int direction, QString& refusal);
