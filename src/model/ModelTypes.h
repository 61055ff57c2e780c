#pragma once
// Small value types and enumerations shared by the change-task store and its callers.
#include <QString>
#include <set>
#include <vector>

// Which part a device plays in one change. Impacted devices belong to the task as a whole.
enum enumDeviceRole {
    DEVICE_ROLE_CHANGE = 1,  // devices to be changed (the only ones with configlets and interfaces)
    DEVICE_ROLE_ADD = 2,     // devices to be added
    DEVICE_ROLE_REMOVE = 3,  // devices to be removed
    DEVICE_ROLE_UPGRADE = 4, // devices to be upgraded
};

// Direction of the configuration lines of a device.
enum enumConfigType {
    CONFIG_TYPE_CONFIGLET = 0,
    CONFIG_TYPE_ROLLBACK = 1,
};

// The workflow step that carries the to-do tag.
enum enumToDoLocation {
    TODO_NONE = 0,
    TODO_BENCHMARK_BEFORE = 1,
    TODO_EXECUTE = 2,
    TODO_BENCHMARK_AFTER = 3,
};

// Execution status of one device of one change.
enum enumExecuteStatus {
    EXEC_STATUS_NONE = 0,                 // not executed (or cleared by the user)
    EXEC_STATUS_CONFIGLET_DONE = 1,       // configlet sent to its last line
    EXEC_STATUS_ROLLBACK_DONE = 2,        // rollback sent to its last line
    EXEC_STATUS_CONFIGLET_INCOMPLETE = 3, // configlet run ended early (stop, lost connection)
    EXEC_STATUS_EXECUTING = 4,            // the device is being executed
    EXEC_STATUS_ROLLBACK_INCOMPLETE = 5,  // rollback run ended early
    EXEC_STATUS_LOGIN_FAILED = 6,         // login or prompt wait failed
    EXEC_STATUS_ROLLBACK_EMPTY = 7,       // the rollback has no non-empty line
    EXEC_STATUS_CONFIGLET_EMPTY = 8,      // the configlet has no non-empty line
};
constexpr int kExecuteStatusCount = 9;

// What a note is attached to. Types 1 to 5 are named by a change identifier, type 6 by nothing.
enum enumNoteType {
    NOTE_TYPE_NONE = 0,
    NOTE_TYPE_CHANGE = 1,
    NOTE_TYPE_CHANGED_DEVICES = 2,
    NOTE_TYPE_ADDED_DEVICES = 3,
    NOTE_TYPE_REMOVED_DEVICES = 4,
    NOTE_TYPE_UPGRADED_DEVICES = 5,
    NOTE_TYPE_IMPACTED_DEVICES = 6,
};

// Kinds of entries of a device's benchmark plan.
enum enumBenchmarkCommandKind {
    BENCHMARK_KIND_CLI = 0,       // CLI commands (already expanded)
    BENCHMARK_KIND_PROCEDURE = 1, // command procedures, by name
    BENCHMARK_KIND_RETRIEVAL = 2, // retrievals, by display text
};
constexpr int kBenchmarkKindCount = 3;

// A device name with one of its interface names.
struct LinkEntry {
    QString device;
    QString interfaceName;

    LinkEntry() = default;
    LinkEntry(QString dev, QString ifName) : device(std::move(dev)), interfaceName(std::move(ifName)) {}
    bool operator==(const LinkEntry& o) const { return device == o.device && interfaceName == o.interfaceName; }
    bool operator<(const LinkEntry& o) const
    {
        return device != o.device ? device < o.device : interfaceName < o.interfaceName;
    }
};

// Device lists are ordered sets of host names.
using DeviceSet = std::set<QString>;
using StringList = std::vector<QString>;
