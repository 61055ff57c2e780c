#pragma once
// The execution-time box of the Compare page and the document export: one item per execution
// of the task, shown in local time, newest first; each item keeps the execution's UTC time.
#include "SysTime.h"

#include <QComboBox>

class CZChange;

class CComboBoxExecutionTime : public QComboBox {
public:
    explicit CComboBoxExecutionTime(QWidget* parent = nullptr);

    // Refills from the task's executions, newest first. With `keepSelection` the time selected
    // before, when it is still an execution of the task, goes first. Selects the first item.
    void InitExecuteTime(CZChange* change, bool keepSelection);
    // The UTC time of the selected item; false when none is selected.
    bool GetSelectedTime(SYSTEMTIME& time) const;
    bool GetItemTime(int index, SYSTEMTIME& time) const;
    // Selects the first item whose time equals `time`; false (selection kept) when none does.
    bool SelectTime(const SYSTEMTIME& time);
};
