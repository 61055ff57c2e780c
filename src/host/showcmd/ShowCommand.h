#pragma once
// CLI commands chosen for a retrieval (a benchmark plan, a results view), and how a command
// with a wildcard becomes the commands a device is really sent.
//
// A wildcard is a word of the command (before any "|" filter) that holds "*" or "?". It stands
// for the device's interface names, matched whole and without regard to case, "*" any run of
// characters and "?" one character: "show interface Gi0/*" on a device with Gi0/0 and Gi0/1
// becomes "show interface Gi0/0" and "show interface Gi0/1". Interfaces are the device's
// interfaces and switch ports of the inventory, in that order, each name once. A wildcard that
// matches no interface is left as written, so the device's own answer tells the user why.
#include <QString>
#include <QStringList>

class CNetworkData;

class CShowCommand {
public:
    CShowCommand() = default;
    explicit CShowCommand(QString command) : m_command(std::move(command).trimmed()) {}
    QString GetCommand() const { return m_command; }
    void SetCommand(const QString& command) { m_command = command.trimmed(); }
    bool IsEmpty() const { return m_command.isEmpty(); }
    bool operator==(const CShowCommand& o) const { return m_command == o.m_command; }

private:
    QString m_command;
};

class CShowCommandConfig {
public:
    static CShowCommandConfig* Instance();

    // True when `command` holds a wildcard word (see above).
    static bool HasWildcard(const QString& command);
    // The commands `command` stands for on `device`: one per matching interface for a wildcard,
    // else the command itself. Empty commands give nothing. False (results emptied) only for an
    // empty command; an unknown device or missing network data expands nothing.
    bool extendWildcardShowCommand(const QString& command, const QString& device, const CNetworkData* networkData,
                                   QStringList& results) const;
};
