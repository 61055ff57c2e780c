#pragma once
// The host's global "warning before execution" setting: while it is on, the legal disclaimer is
// shown before every execution. The task window's File menu toggles it.
namespace warning {
bool IsWarningBeforeExecutionOn();
void SetWarningBeforeExecution(bool on);
} // namespace warning
