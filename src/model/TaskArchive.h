#pragma once
// Packing and unpacking of a task's working folder as a zip archive (not part of the public
// interface; CZChange uses it).
#include <QString>
#include <cstdint>

namespace zcmodel {

struct ExtractLimits {
    std::int64_t maxTotalBytes = 0;
    std::int64_t maxEntries = 0;
};

// Unpacks `zipPath` into `destFolder`, which must exist and be empty. Refuses (false, `error`
// says why) a file that is not a readable zip archive, and any entry that is empty, contains
// "\", is absolute, has an empty, "." or ".." part, is a link or another special file, is
// encrypted, or would leave the folder; also an archive over the limits. On failure the folder
// may hold a part of the archive: the caller discards it.
bool ExtractArchive(const QString& zipPath, const QString& destFolder, const ExtractLimits& limits,
                    QString& error);

// Packs everything below `folder` (regular files and folders; links and special files are
// left out) into a new archive beside `zipPath`, then renames it over `zipPath`. The old file
// stays untouched until the new one is complete. `level` is the deflate level (1 to 9).
bool PackFolder(const QString& folder, const QString& zipPath, int level, QString& error);

} // namespace zcmodel
