#include "DataFolderConfigDiff.h"

#include "compare/FolderCompare.h"
#include "compare/TextDiff.h"

#include <string>
#include <vector>

// The document shows what the Compare step shows: the comparison engine of the data folders,
// with its rules for lines that change on every read, turned into the document's table rows.

std::vector<DeviceConfigDiff> DiffDataFolderConfigs(const QString& firstFolder, const QString& secondFolder,
                                                    const QStringList& devices)
{
    std::vector<DeviceConfigDiff> result;
    if (devices.isEmpty())
        return result;
    textdiff::CDiffOptions options;
    options.rules = textdiff::VolatileRules::Configuration;
    options.context = 0; // the document lists the changed lines only
    const std::vector<foldercompare::CFileCompare> compared =
        foldercompare::CompareConfigFolders(firstFolder, secondFolder, devices, options);
    result.reserve(compared.size());
    for (const foldercompare::CFileCompare& c : compared) {
        DeviceConfigDiff diff;
        diff.device = c.device;
        switch (c.status) {
        case foldercompare::EntryStatus::Changed: diff.state = DeviceConfigDiff::State::Changed; break;
        case foldercompare::EntryStatus::Unchanged: diff.state = DeviceConfigDiff::State::Unchanged; break;
        case foldercompare::EntryStatus::OnlyOld: diff.state = DeviceConfigDiff::State::OnlyFirst; break;
        case foldercompare::EntryStatus::OnlyNew: diff.state = DeviceConfigDiff::State::OnlySecond; break;
        case foldercompare::EntryStatus::Missing: diff.state = DeviceConfigDiff::State::Missing; break;
        }
        if (diff.state == DeviceConfigDiff::State::Changed) {
            // Within a run of changed lines the removed ones come first, as in a unified diff.
            std::vector<DeviceConfigDiff::Line> removed, added;
            auto flush = [&] {
                diff.lines.insert(diff.lines.end(), removed.begin(), removed.end());
                diff.lines.insert(diff.lines.end(), added.begin(), added.end());
                removed.clear();
                added.clear();
            };
            for (const textdiff::CDiffHunk& hunk : c.diff.hunks) {
                for (const textdiff::CDiffLine& l : hunk.lines) {
                    if (l.op == ' ')
                        flush();
                    else if (l.ignored)
                        continue;
                    else if (l.op == '-')
                        removed.push_back({'-', l.oldNo, QString::fromStdString(l.oldText)});
                    else
                        added.push_back({'+', l.newNo, QString::fromStdString(l.newText)});
                }
                flush();
            }
            diff.added = c.diff.added;
            diff.removed = c.diff.removed;
        }
        result.push_back(std::move(diff));
    }
    return result;
}
