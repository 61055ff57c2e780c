#pragma once
// Comparison of two data folders (docs/datafolder-layout.md), per device: the configurations,
// the outputs of the CLI commands and command procedures, and the device tables. No widgets:
// the comparison views, the change document and the command line call these.
//
//   auto configs = foldercompare::CompareConfigFolders(before, after, {"R1", "R2"});
//   for (const auto& c : configs)   // c.status, c.diff.added, c.diff.removed, c.diff.hunks
//
// A device list that is empty means every device that has a file in either folder.
#include "DeviceTables.h"
#include "TextDiff.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace foldercompare {

enum class EntryStatus {
    Changed,   // in both folders, different
    OnlyOld,   // only in the first (before) folder
    OnlyNew,   // only in the second (after) folder
    Unchanged, // in both folders, no difference
    Missing,   // in neither folder, or a file that could not be read (see error)
};
// "Changed", "Only in the first data folder", ... for the views and the document.
QString StatusText(EntryStatus status);

struct CFileCompare {
    QString device;
    QString item; // the command or procedure for command outputs; empty for configurations
    EntryStatus status = EntryStatus::Missing;
    QString oldPath, newPath; // empty where the file is not there
    textdiff::CTextDiff diff; // against an empty text for a file on one side only
    QString error;
};

struct CTableFileCompare {
    QString device;
    EntryStatus status = EntryStatus::Missing;
    QString oldPath, newPath;
    devtables::CTableDiff diff;
    QString error;
};

// Reads a whole file; false when it cannot be read.
bool ReadFile(const QString& path, QByteArray& data);

// The devices with a file of `extension` ("config", "route", ...) in either folder, sorted.
QStringList DevicesInFolders(const QString& oldFolder, const QString& newFolder, const QString& extension);

// Configurations (<device>.config), by default ignoring the lines that change on every read.
std::vector<CFileCompare> CompareConfigFolders(const QString& oldFolder, const QString& newFolder,
                                               const QStringList& devices, const textdiff::CDiffOptions& options = {});

// CLI command outputs and command procedures (<device>/<command>.txt,
// <device>/procedures/<name>.txt), one entry per device and command. Outputs are compared with
// the command-output rules unless `options` says otherwise.
std::vector<CFileCompare> CompareCommandFolders(const QString& oldFolder, const QString& newFolder,
                                                const QStringList& devices, const textdiff::CDiffOptions& options);
std::vector<CFileCompare> CompareCommandFolders(const QString& oldFolder, const QString& newFolder,
                                                const QStringList& devices);

// One table (route, ARP, MAC, CDP, STP) per device, compared by key.
std::vector<CTableFileCompare> CompareTableFolders(devtables::TableKind kind, const QString& oldFolder,
                                                   const QString& newFolder, const QStringList& devices,
                                                   const devtables::CTableCompareOptions& options = {});

// Changed first, then files on one side only, then unchanged, then missing; by device (and
// item) within each group.
void SortForDisplay(std::vector<CFileCompare>& list);
void SortForDisplay(std::vector<CTableFileCompare>& list);

// A stored command file name back to the command ("show run %7C include x" -> "show run | include x").
QString DecodeFileName(const QString& name);

} // namespace foldercompare
