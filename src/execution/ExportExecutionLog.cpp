// The task window's "Export Execution Log..." (34930): the task's execution log copied to a
// text file of the user's choice, with every block header's time in local time.
#include "ExecutionLog.h"

#include "FileDialog.h"
#include "MessageBox.h"
#include "ZChange.h"
#include "tasks/DlgChangeManagement.h"
#include "tasks/StepPages.h"

#include <QFileInfo>
#include <QProgressDialog>

namespace {

void ExportExecutionLog(CDlgChangeManagement& window)
{
    CZChange* change = window.GetZChange();
    if (!change)
        return;
    CFileDialogEx dlg(false, ".txt", "Execution Log", OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY, "Export (*.txt)|*.txt||",
                      &window);
    if (dlg.DoModal() != IDOK)
        return;
    const QString target = dlg.GetPathName();
    const QString log = change->GetExecuteLogPath();
    // Writing over the log itself would destroy what is being read.
    const QFileInfo source(log), chosen(target);
    if (log.isEmpty() || !source.isFile() ||
        (chosen.exists() && source.canonicalFilePath() == chosen.canonicalFilePath())) {
        ui::MessageBox(&window, "Export Execute Log Failed!", ui::AppTitle());
        return;
    }
    QProgressDialog progress("Export Execute Log...", QString(), 0, 100, &window);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(0);
    progress.setValue(0);
    const bool ok = execlog::ExportLog(log, target, [&progress](int percent) { progress.setValue(percent); });
    progress.setValue(100);
    progress.hide();
    if (!ok)
        ui::MessageBox(&window, "Export Execute Log Failed!", ui::AppTitle());
}

const bool kRegistered = RegisterTaskCommand(taskwin::kCmdExportExecutionLog, &ExportExecutionLog);

} // namespace
