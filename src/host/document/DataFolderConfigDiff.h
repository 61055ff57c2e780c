#pragma once
// The configuration comparison the change document shows: for each device, its configuration
// file in two data folders (<folder>/<device>.config) compared line by line.
//
// A thin view over the comparison engine of the Compare step (compare/FolderCompare.h), so the
// document and the Compare step always agree on what changed.
#include <QString>
#include <QStringList>
#include <vector>

struct DeviceConfigDiff {
    enum class State {
        Unchanged,  // both files, same lines
        Changed,    // both files, lines added or removed
        OnlyFirst,  // the second data folder has no configuration of the device
        OnlySecond, // the first data folder has none
        Missing,    // neither has one
    };
    struct Line {
        char mark = ' ';    // '-' only in the first, '+' only in the second
        int lineNumber = 0; // in the first file for '-', in the second for '+' (1-based)
        QString text;
    };

    QString device;
    State state = State::Missing;
    int added = 0;
    int removed = 0;
    std::vector<Line> lines; // the added and removed lines, in file order
};

// Lines a device prints differently on every read (time stamps of the last change and save,
// the byte count of the configuration) take no part in the comparison; nor does a bare "!" or
// such a line present on one side only.
bool IsVolatileConfigLine(const QString& line);

// Compares the configuration of each device (in the order given) between the two folders.
std::vector<DeviceConfigDiff> DiffDataFolderConfigs(const QString& firstFolder, const QString& secondFolder,
                                                    const QStringList& devices);
