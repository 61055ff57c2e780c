#pragma once
// The configuration lines of one device in one change, in both directions (configlet and
// rollback), how many of them an execution has sent, and the device's execution status.
//
// Lines are kept as edited, empty lines included. The sent-line count of a direction counts
// lines of that direction's non-empty lines (GetNonEmptyConfig), which is what an execution sends.
#include "ModelTypes.h"

class CConfigChange {
public:
    CConfigChange() = default;
    explicit CConfigChange(QString device) : m_deviceName(std::move(device)) {}

    // False for the empty record that lookups return when the device is unknown.
    bool IsValid() const { return !m_deviceName.isEmpty(); }

    QString GetDeviceName() const { return m_deviceName; }
    void SetDeviceName(const QString& name) { m_deviceName = name; }

    // Lines of one direction (`type` is an enumConfigType; any other value yields nothing).
    bool GetConfig(int type, StringList& lines) const;
    StringList GetConfig(int type) const;
    void SetConfig(int type, const StringList& lines);
    // The lines without the empty (or blank) ones, in order.
    StringList GetNonEmptyConfig(int type) const;
    // Number of non-empty lines of the direction.
    int GetConfigLineCount(int type) const;

    // Sent-line count of a direction (0 for an unknown direction).
    int GetConfigExecCnt(int type) const;
    void SetConfigExecCnt(int type, int count);

    // enumExecuteStatus value.
    int GetExecuteStatus() const { return m_status; }
    void SetExecuteStatus(int status) { m_status = status; }

    // Display text of an execution status (0 to 8); "Unknown" for any other value.
    static QString GetExecuteStatusText(int status);

    // Splits an editor text into lines: "\r\n", "\n" and "\r" end a line; a final line end
    // does not start another line, so that GetConfig joined with line ends gives the text back.
    static StringList SplitLines(const QString& text);

    bool operator==(const CConfigChange& o) const
    {
        return m_deviceName == o.m_deviceName && m_lines[0] == o.m_lines[0] && m_lines[1] == o.m_lines[1] &&
               m_sent[0] == o.m_sent[0] && m_sent[1] == o.m_sent[1] && m_status == o.m_status;
    }

private:
    static bool IsDirection(int type) { return type == CONFIG_TYPE_CONFIGLET || type == CONFIG_TYPE_ROLLBACK; }
    QString m_deviceName;
    StringList m_lines[2];
    int m_sent[2] = {0, 0};
    int m_status = EXEC_STATUS_NONE;
};
