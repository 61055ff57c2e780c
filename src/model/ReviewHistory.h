#pragma once
// The review history of a task: review tasks (of the catalogue's task types), each with the
// statuses reviewers gave it. Times are UTC; a task's creation time and each status time
// identify them within the task.
#include "ModelTypes.h"
#include "SysTime.h"

class CReviewTaskState {
public:
    QString GetStatusName() const { return m_statusName; }
    void SetStatusName(const QString& s) { m_statusName = s; }
    QString GetAuthor() const { return m_author; }
    void SetAuthor(const QString& s) { m_author = s; }
    SYSTEMTIME GetTime() const { return m_time; }
    void SetTime(const SYSTEMTIME& t) { m_time = t; }
    // File name of the status icon (a copy lies in the task's review-history folder).
    QString GetIconName() const { return m_iconName; }
    void SetIconName(const QString& s) { m_iconName = s; }
    // The note as RTF text.
    QString GetNote() const { return m_note; }
    void SetNote(const QString& rtf) { m_note = rtf; }

    bool operator==(const CReviewTaskState& o) const
    {
        return m_statusName == o.m_statusName && m_author == o.m_author && m_time == o.m_time &&
               m_iconName == o.m_iconName && m_note == o.m_note;
    }

private:
    QString m_statusName;
    QString m_author;
    SYSTEMTIME m_time;
    QString m_iconName;
    QString m_note;
};

class CReviewTask {
public:
    QString GetTaskName() const { return m_taskName; }
    void SetTaskName(const QString& s) { m_taskName = s; }
    QString GetIconName() const { return m_iconName; }
    void SetIconName(const QString& s) { m_iconName = s; }
    SYSTEMTIME GetCreateTime() const { return m_createTime; }
    void SetCreateTime(const SYSTEMTIME& t) { m_createTime = t; }
    QString GetAuthor() const { return m_author; }
    void SetAuthor(const QString& s) { m_author = s; }

    const std::vector<CReviewTaskState>& GetStates() const { return m_states; }
    void SetStates(const std::vector<CReviewTaskState>& states) { m_states = states; }
    void AddState(const CReviewTaskState& state) { m_states.push_back(state); }
    // Removes the first status with that time; true when one was removed.
    bool DelState(const SYSTEMTIME& time);
    // The status with that time, or null.
    const CReviewTaskState* FindState(const SYSTEMTIME& time) const;

    // The task's creation time followed by its status times, in order.
    std::vector<SYSTEMTIME> GetTaskAndStateTime() const;
    // The status times, in order.
    std::vector<SYSTEMTIME> GetAllStateTimes() const;

    bool operator==(const CReviewTask& o) const
    {
        return m_taskName == o.m_taskName && m_iconName == o.m_iconName && m_createTime == o.m_createTime &&
               m_author == o.m_author && m_states == o.m_states;
    }

private:
    QString m_taskName;
    QString m_iconName;
    SYSTEMTIME m_createTime;
    QString m_author;
    std::vector<CReviewTaskState> m_states;
};

class CReviewHistory {
public:
    void AddReviewSummaryItem(const CReviewTask& task) { m_tasks.push_back(task); }
    const std::vector<CReviewTask>& GetTasks() const { return m_tasks; }
    int GetCount() const { return static_cast<int>(m_tasks.size()); }
    // Null when out of range.
    const CReviewTask* GetItem(int index) const;
    // The task created at that time, or null.
    const CReviewTask* FindTaskByTime(const SYSTEMTIME& time) const;
    void Clear() { m_tasks.clear(); }

    // Status times of the task created at `taskTime` (empty when there is no such task).
    std::vector<SYSTEMTIME> GetAllStateTimesByTaskTM(const SYSTEMTIME& taskTime) const;
    // Removes the task created at `time` (with its statuses) or else the first status with that
    // time; true when something was removed.
    bool DelTaskOrState(const SYSTEMTIME& time);

    bool operator==(const CReviewHistory& o) const { return m_tasks == o.m_tasks; }
    bool operator!=(const CReviewHistory& o) const { return !(*this == o); }

private:
    std::vector<CReviewTask> m_tasks;
};
