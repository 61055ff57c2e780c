// Value records of the change-task store.
#include "BenchmarkCommand.h"
#include "BenchmarkInfo.h"
#include "ConfigChange.h"
#include "DeviceInfo.h"
#include "ExecuteHistory.h"
#include "ReviewHistory.h"
#include <algorithm>

// ---- CDeviceInfo ---------------------------------------------------------------------

bool CDeviceInfo::HasInterface(const QString& name) const
{
    return std::find(m_interfaces.begin(), m_interfaces.end(), name) != m_interfaces.end();
}

bool CDeviceInfo::AddInterfaces(const StringList& names)
{
    bool added = false;
    for (const QString& n : names) {
        // Names added earlier in this call are seen by HasInterface, so {"ge1","ge1"} adds one
        // entry; empty names are skipped.
        if (n.isEmpty() || HasInterface(n))
            continue;
        m_interfaces.push_back(n);
        added = true;
    }
    return added;
}

bool CDeviceInfo::RemoveInterfaces(const StringList& names)
{
    const auto before = m_interfaces.size();
    // Removes every match, keeps the order of the rest, and ignores names that are not present.
    std::erase_if(m_interfaces, [&](const QString& n) {
        return std::find(names.begin(), names.end(), n) != names.end();
    });
    return m_interfaces.size() != before;
}

// ---- CConfigChange -----------------------------------------------------------------------

bool CConfigChange::GetConfig(int type, StringList& lines) const
{
    // The output is cleared for an unknown direction so the caller never keeps stale lines.
    if (!IsDirection(type)) {
        lines.clear();
        return false;
    }
    // The direction is 0 or 1 here, and it is used directly as the index into m_lines.
    lines = m_lines[type];
    return true;
}

StringList CConfigChange::GetConfig(int type) const
{
    return IsDirection(type) ? m_lines[type] : StringList{};
}

void CConfigChange::SetConfig(int type, const StringList& lines)
{
    if (IsDirection(type))
        m_lines[type] = lines;
}

StringList CConfigChange::GetNonEmptyConfig(int type) const
{
    StringList out;
    if (!IsDirection(type))
        return out;
    // Lines holding only blanks count as empty; kept lines are returned untrimmed.
    for (const QString& l : m_lines[type])
        if (!l.trimmed().isEmpty())
            out.push_back(l);
    return out;
}

int CConfigChange::GetConfigLineCount(int type) const
{
    if (!IsDirection(type))
        return 0;
    // Uses the same test as GetNonEmptyConfig, so the two agree: {"a", "", "  ", "b"} gives 2.
    return static_cast<int>(std::count_if(m_lines[type].begin(), m_lines[type].end(),
                                          [](const QString& l) { return !l.trimmed().isEmpty(); }));
}

int CConfigChange::GetConfigExecCnt(int type) const
{
    return IsDirection(type) ? m_sent[type] : 0;
}

void CConfigChange::SetConfigExecCnt(int type, int count)
{
    if (IsDirection(type))
        m_sent[type] = std::max(0, count);
}

QString CConfigChange::GetExecuteStatusText(int status)
{
    switch (status) {
    case EXEC_STATUS_NONE: return QStringLiteral("Not Executed");
    case EXEC_STATUS_CONFIGLET_DONE: return QStringLiteral("Configlet Executed");
    case EXEC_STATUS_ROLLBACK_DONE: return QStringLiteral("Rollback Executed");
    case EXEC_STATUS_CONFIGLET_INCOMPLETE: return QStringLiteral("Configlet Incomplete");
    case EXEC_STATUS_EXECUTING: return QStringLiteral("Executing");
    case EXEC_STATUS_ROLLBACK_INCOMPLETE: return QStringLiteral("Rollback Incomplete");
    case EXEC_STATUS_LOGIN_FAILED: return QStringLiteral("Login Failed");
    case EXEC_STATUS_ROLLBACK_EMPTY: return QStringLiteral("Rollback Is Empty");
    case EXEC_STATUS_CONFIGLET_EMPTY: return QStringLiteral("Configlet Is Empty");
    default: return QStringLiteral("Unknown");
    }
}

StringList CConfigChange::SplitLines(const QString& text)
{
    StringList lines;
    // Empty text yields no lines, not one empty line.
    if (text.isEmpty())
        return lines;
    QString cur;
    const int n = static_cast<int>(text.size());
    for (int i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            // A "\r" directly followed by "\n" ends one line only: "a\r\n\nb" gives "a", "", "b".
            if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            lines.push_back(cur);
            cur.clear();
        } else {
            cur.append(c);
        }
    }
    // After a final line end cur is empty, so "a\n" gives {"a"}, while "\n" alone gives {""}.
    if (!cur.isEmpty())
        lines.push_back(cur);
    return lines;
}

// ---- CBenchmarkCommand ---------------------------------------------------------------------

bool CBenchmarkCommand::GetCommandList(int kind, StringList& list) const
{
    if (!IsKind(kind)) {
        list.clear();
        return false;
    }
    list = m_entries[kind];
    return true;
}

StringList CBenchmarkCommand::GetCommandList(int kind) const
{
    return IsKind(kind) ? m_entries[kind] : StringList{};
}

bool CBenchmarkCommand::HasCommand(int kind, const QString& text) const
{
    if (!IsKind(kind))
        return false;
    // Comparison ignores case, so "show ver" and "SHOW VER" count as the same entry.
    return std::any_of(m_entries[kind].begin(), m_entries[kind].end(),
                       [&](const QString& e) { return e.compare(text, Qt::CaseInsensitive) == 0; });
}

bool CBenchmarkCommand::AddCommand(int kind, const QString& text)
{
    // False means nothing was added: unknown kind, empty text, or an entry equal to it ignoring
    // case.
    if (!IsKind(kind) || text.isEmpty() || HasCommand(kind, text))
        return false;
    m_entries[kind].push_back(text);
    return true;
}

bool CBenchmarkCommand::DelCommand(int kind, const QString& text)
{
    if (!IsKind(kind))
        return false;
    // The retrieval named kRetrieveConfigFileText can never be deleted, whatever its case.
    if (kind == BENCHMARK_KIND_RETRIEVAL && text.compare(kRetrieveConfigFileText, Qt::CaseInsensitive) == 0)
        return false;
    auto& v = m_entries[kind];
    // An exact match is preferred over one that differs only in case; only the first match is
    // removed.
    auto it = std::find(v.begin(), v.end(), text);
    if (it == v.end())
        it = std::find_if(v.begin(), v.end(), [&](const QString& e) { return e.compare(text, Qt::CaseInsensitive) == 0; });
    if (it == v.end())
        return false;
    v.erase(it);
    return true;
}

int CBenchmarkCommand::GetCount() const
{
    int n = 0;
    for (const auto& v : m_entries)
        n += static_cast<int>(v.size());
    return n;
}

// ---- CBenchmarkInfo ----------------------------------------------------------------------------

void CBenchmarkInfo::AddNewResult(const QString& device, const CommandResultList& results)
{
    // Linear search; a known device has its results replaced in place, so devices keep the order
    // in which they were first added.
    for (auto& [dev, list] : m_results) {
        if (dev == device) {
            list = results;
            return;
        }
    }
    m_results.emplace_back(device, results);
}

bool CBenchmarkInfo::GetResult(const QString& device, CommandResultList& results) const
{
    for (const auto& [dev, list] : m_results) {
        if (dev == device) {
            results = list;
            return true;
        }
    }
    // The output is cleared when the device has no results.
    results.clear();
    return false;
}

StringList CBenchmarkInfo::GetDeviceList() const
{
    StringList out;
    for (const auto& r : m_results)
        out.push_back(r.first);
    return out;
}

// ---- CExecuteResult / CExecuteHistory -------------------------------------------------------

bool CExecuteResult::GetConfig(int type, StringList& lines) const
{
    if (!IsDirection(type)) {
        lines.clear();
        return false;
    }
    lines = m_lines[type];
    return true;
}

StringList CExecuteResult::GetConfig(int type) const
{
    return IsDirection(type) ? m_lines[type] : StringList{};
}

void CExecuteResult::SetConfig(int type, const StringList& lines)
{
    if (IsDirection(type))
        m_lines[type] = lines;
}

int CExecuteResult::GetConfigExecCnt(int type) const
{
    return IsDirection(type) ? m_sent[type] : 0;
}

void CExecuteResult::SetConfigExecCnt(int type, int count)
{
    if (IsDirection(type))
        m_sent[type] = std::max(0, count);
}

void CExecuteHistory::AddResult(const CExecuteResult& result)
{
    // Same replace-or-append rule as the benchmark results; device names are compared exactly.
    for (auto& r : m_results) {
        if (r.GetDeviceName() == result.GetDeviceName()) {
            r = result;
            return;
        }
    }
    m_results.push_back(result);
}

bool CExecuteHistory::GetDeviceResultByName(const QString& device, CExecuteResult& result) const
{
    for (const auto& r : m_results) {
        if (r.GetDeviceName() == device) {
            result = r;
            return true;
        }
    }
    // On a miss the output becomes a default result with an empty device name.
    result = CExecuteResult();
    return false;
}

// ---- Review history ---------------------------------------------------------------------------

bool CReviewTask::DelState(const SYSTEMTIME& time)
{
    // States are identified by their time stamp; only the first state with that time is removed.
    auto it = std::find_if(m_states.begin(), m_states.end(),
                           [&](const CReviewTaskState& s) { return s.GetTime() == time; });
    if (it == m_states.end())
        return false;
    m_states.erase(it);
    return true;
}

const CReviewTaskState* CReviewTask::FindState(const SYSTEMTIME& time) const
{
    for (const auto& s : m_states)
        if (s.GetTime() == time)
            return &s;
    return nullptr;
}

std::vector<SYSTEMTIME> CReviewTask::GetTaskAndStateTime() const
{
    // The task's creation time comes first, followed by each state's time in stored order.
    std::vector<SYSTEMTIME> out{m_createTime};
    for (const auto& s : m_states)
        out.push_back(s.GetTime());
    return out;
}

std::vector<SYSTEMTIME> CReviewTask::GetAllStateTimes() const
{
    std::vector<SYSTEMTIME> out;
    for (const auto& s : m_states)
        out.push_back(s.GetTime());
    return out;
}

const CReviewTask* CReviewHistory::GetItem(int index) const
{
    // Indices outside 0 to GetCount() - 1 give null instead of reading past m_tasks.
    if (index < 0 || index >= GetCount())
        return nullptr;
    // The pointer points into m_tasks and is invalidated by any insertion or removal.
    return &m_tasks[static_cast<size_t>(index)];
}

const CReviewTask* CReviewHistory::FindTaskByTime(const SYSTEMTIME& time) const
{
    for (const auto& t : m_tasks)
        if (t.GetCreateTime() == time)
            return &t;
    return nullptr;
}

std::vector<SYSTEMTIME> CReviewHistory::GetAllStateTimesByTaskTM(const SYSTEMTIME& taskTime) const
{
    const CReviewTask* t = FindTaskByTime(taskTime);
    // An unknown task time yields an empty list, the same as a task with no states.
    return t ? t->GetAllStateTimes() : std::vector<SYSTEMTIME>{};
}

bool CReviewHistory::DelTaskOrState(const SYSTEMTIME& time)
{
    // Tasks are matched first: a stamp equal to a task's creation time removes the whole task with
    // its states.
    auto it = std::find_if(m_tasks.begin(), m_tasks.end(),
                           [&](const CReviewTask& t) { return t.GetCreateTime() == time; });
    if (it != m_tasks.end()) {
        m_tasks.erase(it);
        return true;
    }
    // Otherwise the first task holding a state with that stamp loses that one state.
    for (auto& t : m_tasks)
        if (t.DelState(time))
            return true;
    return false;
}
