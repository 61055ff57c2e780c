#pragma once
// The record of one execution: direction, executor, start and end time (UTC; the start time
// identifies it within the task), change identifier and alias, summary, and one CExecuteResult
// per device of the change.
#include "ModelTypes.h"
#include "SysTime.h"

// What one execution did on one device: its status at the end and, per direction, the lines
// and how many of the non-empty ones were sent.
class CExecuteResult {
public:
    CExecuteResult() = default;
    explicit CExecuteResult(QString device) : m_deviceName(std::move(device)) {}

    QString GetDeviceName() const { return m_deviceName; }
    void SetDeviceName(const QString& name) { m_deviceName = name; }
    int GetExecuteStatus() const { return m_status; }
    void SetExecuteStatus(int status) { m_status = status; }

    bool GetConfig(int type, StringList& lines) const;
    StringList GetConfig(int type) const;
    void SetConfig(int type, const StringList& lines);
    int GetConfigExecCnt(int type) const;
    void SetConfigExecCnt(int type, int count);

    bool operator==(const CExecuteResult& o) const
    {
        return m_deviceName == o.m_deviceName && m_status == o.m_status && m_lines[0] == o.m_lines[0] &&
               m_lines[1] == o.m_lines[1] && m_sent[0] == o.m_sent[0] && m_sent[1] == o.m_sent[1];
    }

private:
    static bool IsDirection(int type) { return type == CONFIG_TYPE_CONFIGLET || type == CONFIG_TYPE_ROLLBACK; }
    QString m_deviceName;
    int m_status = EXEC_STATUS_NONE;
    StringList m_lines[2];
    int m_sent[2] = {0, 0};
};

class CExecuteHistory {
public:
    // Back to an empty record.
    void Clear() { *this = CExecuteHistory(); }

    // enumConfigType of the run.
    int GetExecuteType() const { return m_type; }
    void SetExecuteType(int type) { m_type = type; }
    QString GetExecutor() const { return m_executor; }
    void SetExecutor(const QString& s) { m_executor = s; }
    SYSTEMTIME GetStartTime() const { return m_startTime; }
    void SetStartTime(const SYSTEMTIME& t) { m_startTime = t; }
    SYSTEMTIME GetEndTime() const { return m_endTime; }
    void SetEndTime(const SYSTEMTIME& t) { m_endTime = t; }
    QString GetChangeId() const { return m_changeId; }
    void SetChangeId(const QString& s) { m_changeId = s; }
    QString GetChangeAlias() const { return m_changeAlias; }
    void SetChangeAlias(const QString& s) { m_changeAlias = s; }
    QString GetSummary() const { return m_summary; }
    void SetSummary(const QString& s) { m_summary = s; }

    // Appends a device result (replacing an earlier one of the same device).
    void AddResult(const CExecuteResult& result);
    const std::vector<CExecuteResult>& GetResults() const { return m_results; }
    // The result of a device; false when the record has none.
    bool GetDeviceResultByName(const QString& device, CExecuteResult& result) const;

    bool operator==(const CExecuteHistory& o) const
    {
        return m_type == o.m_type && m_executor == o.m_executor && m_startTime == o.m_startTime &&
               m_endTime == o.m_endTime && m_changeId == o.m_changeId && m_changeAlias == o.m_changeAlias &&
               m_summary == o.m_summary && m_results == o.m_results;
    }

private:
    int m_type = CONFIG_TYPE_CONFIGLET;
    QString m_executor;
    SYSTEMTIME m_startTime;
    SYSTEMTIME m_endTime;
    QString m_changeId;
    QString m_changeAlias;
    QString m_summary;
    std::vector<CExecuteResult> m_results;
};
