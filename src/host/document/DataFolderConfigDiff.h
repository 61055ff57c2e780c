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

// Compares the configuration of each device (in the order given) between the two folders. Lines
// a device prints differently on every read (time stamps, the byte count), and such lines or a
// bare "!" on one side only, take no part in the comparison.
std::vector<DeviceConfigDiff> DiffDataFolderConfigs(const QString& firstFolder, const QString& secondFolder,
                                                    const QStringList& devices);
