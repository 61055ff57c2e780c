/*
 * Fills the box with the task's execution times, newest first. Each item shows the time in local
 * form and stores the UTC time as text in its item data. Every lookup parses that stored text
 * back, so selecting and searching compare UTC times and never the shown text.
 */
#include "ComboBoxExecutionTime.h"

#include "CMCommonUtil.h"
#include "ZChange.h"

#include <algorithm>

CComboBoxExecutionTime::CComboBoxExecutionTime(QWidget* parent) : QComboBox(parent)
{
    setSizeAdjustPolicy(QComboBox::AdjustToContents);
}

void CComboBoxExecutionTime::InitExecuteTime(CZChange* change, bool keepSelection)
{
    SYSTEMTIME kept;
    // The selected time is read before clear(), which drops the selection; nothing is kept when
    // keepSelection is false or no item parses.
    const bool haveKept = keepSelection && GetSelectedTime(kept);
    clear();
    if (!change)
        return;
    std::vector<SYSTEMTIME> times = change->GetExecuteTime();
    // The arguments are swapped so later times sort first: for 09:00 and 10:00,
    // SystemEarlier(09:00, 10:00) holds, so 10:00 goes ahead of 09:00.
    std::sort(times.begin(), times.end(),
              [](const SYSTEMTIME& a, const SYSTEMTIME& b) { return CCMCommonUtil::SystemEarlier(b, a); });
    auto add = [this](const SYSTEMTIME& t) {
        // The item keeps its own copy of the UTC time, in the stored text form.
        addItem(CCMCommonUtil::TransoformSystimeForUI(CCMCommonUtil::UTCToSystemTime(t)),
                CCMCommonUtil::TransformSystimeToString(t));
    };
    // The kept time goes first only when it is still an execution, and the second loop skips every
    // time equal to it, so it appears once.
    if (haveKept) {
        for (const SYSTEMTIME& t : times)
            if (CCMCommonUtil::IsTimeEqual(t, kept)) {
                add(t);
                break;
            }
    }
    for (const SYSTEMTIME& t : times)
        if (!(haveKept && CCMCommonUtil::IsTimeEqual(t, kept)))
            add(t);
    if (count() > 0)
        setCurrentIndex(0);
}

bool CComboBoxExecutionTime::GetItemTime(int index, SYSTEMTIME& time) const
{
    if (index < 0 || index >= count())
        return false;
    // An index of -1 (no selection) or past the end gives false; otherwise the result is whether
    // the stored text parses.
    return CCMCommonUtil::TransformStringToSystime(itemData(index).toString(), time);
}

bool CComboBoxExecutionTime::GetSelectedTime(SYSTEMTIME& time) const
{
    return GetItemTime(currentIndex(), time);
}

bool CComboBoxExecutionTime::SelectTime(const SYSTEMTIME& time)
{
    for (int i = 0; i < count(); ++i) {
        SYSTEMTIME t;
        if (GetItemTime(i, t) && CCMCommonUtil::IsTimeEqual(t, time)) {
            setCurrentIndex(i);
            return true;
        }
    }
    return false;
}
