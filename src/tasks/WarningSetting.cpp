/*
 * Forwards the warning-before-execution flag to and from CGlobalSet's legal-warning setting.
 */
#include "WarningSetting.h"
#include "GlobalSet.h"

bool warning::IsWarningBeforeExecutionOn()
{
    return CGlobalSet::Instance()->GetCMLegalWarning();
}

void warning::SetWarningBeforeExecution(bool on)
{
    CGlobalSet::Instance()->SetCMLegalWarning(on);
}
