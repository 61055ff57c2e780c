#pragma once
// The benchmark plan of one device: its entries by kind (enumBenchmarkCommandKind), each kind in
// the order the entries were added. Entries are unique per kind, compared without regard to case.
#include "ModelTypes.h"

// Every device's plan holds this retrieval; it cannot be removed.
inline const QString kRetrieveConfigFileText = QStringLiteral("Retrieve Configuration File");

class CBenchmarkCommand {
public:
    CBenchmarkCommand() = default;
    explicit CBenchmarkCommand(QString device) : m_deviceName(std::move(device)) {}

    QString GetDeviceName() const { return m_deviceName; }
    void SetDeviceName(const QString& name) { m_deviceName = name; }

    // Entries of one kind; false (and nothing) for an unknown kind.
    bool GetCommandList(int kind, StringList& list) const;
    StringList GetCommandList(int kind) const;
    // Adds one entry unless an entry of that kind has the same text ignoring case, or the text
    // is empty; true when it was added.
    bool AddCommand(int kind, const QString& text);
    // Removes the entry of that kind with that text (exact, then ignoring case); true when one
    // was removed. The configuration-file retrieval is never removed.
    bool DelCommand(int kind, const QString& text);
    bool HasCommand(int kind, const QString& text) const;
    // Total number of entries of all kinds.
    int GetCount() const;

    bool operator==(const CBenchmarkCommand& o) const
    {
        return m_deviceName == o.m_deviceName && m_entries[0] == o.m_entries[0] &&
               m_entries[1] == o.m_entries[1] && m_entries[2] == o.m_entries[2];
    }

private:
    static bool IsKind(int kind) { return kind >= 0 && kind < kBenchmarkKindCount; }
    QString m_deviceName;
    StringList m_entries[kBenchmarkKindCount];
};
