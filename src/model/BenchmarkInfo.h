#pragma once
// The record of one benchmark run: summary, executor, the data folder it wrote into, its start
// time (UTC, which identifies it within the task) and per device the result of each plan entry.
#include "ModelTypes.h"
#include "SysTime.h"
#include <utility>

// Result of one plan entry of one device.
enum enumCommandResultStatus {
    COMMAND_RESULT_NOT_RUN = 1,
    COMMAND_RESULT_SUCCEEDED = 2,
    COMMAND_RESULT_FAILED = 3,
};

struct tagCommandResult {
    QString command; // entry text
    int status = COMMAND_RESULT_NOT_RUN;

    tagCommandResult() = default;
    tagCommandResult(QString cmd, int st) : command(std::move(cmd)), status(st) {}
    bool operator==(const tagCommandResult& o) const { return command == o.command && status == o.status; }
};
using CommandResultList = std::vector<tagCommandResult>;

class CBenchmarkInfo {
public:
    // Back to an empty record.
    void Clear() { *this = CBenchmarkInfo(); }

    QString GetSummary() const { return m_summary; }
    void SetSummary(const QString& s) { m_summary = s; }
    QString GetExecutor() const { return m_executor; }
    void SetExecutor(const QString& s) { m_executor = s; }
    QString GetDataFolderName() const { return m_dataFolderName; }
    void SetDataFolderName(const QString& s) { m_dataFolderName = s; }
    SYSTEMTIME GetStartTime() const { return m_startTime; }
    void SetStartTime(const SYSTEMTIME& t) { m_startTime = t; }

    // Sets the results of a device (replacing earlier ones of that device).
    void AddNewResult(const QString& device, const CommandResultList& results);
    // The results of a device; false when the record has none for it.
    bool GetResult(const QString& device, CommandResultList& results) const;
    // Devices in the order their results were added.
    StringList GetDeviceList() const;
    const std::vector<std::pair<QString, CommandResultList>>& GetAllResults() const { return m_results; }

    bool operator==(const CBenchmarkInfo& o) const
    {
        return m_summary == o.m_summary && m_executor == o.m_executor && m_dataFolderName == o.m_dataFolderName &&
               m_startTime == o.m_startTime && m_results == o.m_results;
    }

private:
    QString m_summary;
    QString m_executor;
    QString m_dataFolderName;
    SYSTEMTIME m_startTime;
    std::vector<std::pair<QString, CommandResultList>> m_results;
};
