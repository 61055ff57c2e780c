#pragma once
// Packing and unpacking of a task's working folder as a zip archive (not part of the public
// interface; CZChange uses it).
#include <QString>
#include <cstdint>

namespace zcmodel {

struct ExtractLimits {
    std::int64_t maxTotalBytes = 0; // the fixed cap on the unpacked total (0: none)
    std::int64_t maxEntries = 0;
    // Free space where the archive is unpacked (0: not checked); the total must fit in it.
    std::int64_t freeBytes = 0;
    // An entry may unpack to more than `maxRatio` times its packed size only up to
    // `ratioFreeBytes`: task data (text, configurations, logs) never compresses that well, a
    // bomb does.
    std::int64_t maxRatio = 200;
    std::int64_t ratioFreeBytes = std::int64_t(8) << 20;
};

// Unpacks `zipPath` into `destFolder`, which must exist and be empty. Refuses (false, `error`
// says why) a file that is not a readable zip archive, and any entry that is empty, contains
// "\", is absolute, has an empty, "." or ".." part, is a link or another special file, is
// encrypted, or would leave the folder; also an archive over the limits (the message names the
// entry and the limit it broke). On failure the folder
// may hold a part of the archive: the caller discards it.
bool ExtractArchive(const QString& zipPath, const QString& destFolder, const ExtractLimits& limits,
                    QString& error);

// Packs everything below `folder` (regular files and folders; links and special files are
// left out) into a new archive beside `zipPath`, then renames it over `zipPath`. The old file
// stays untouched until the new one is complete. `level` is the deflate level (1 to 9).
bool PackFolder(const QString& folder, const QString& zipPath, int level, QString& error);

} // namespace zcmodel
