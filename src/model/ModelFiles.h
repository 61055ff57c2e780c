#pragma once
// File-system helpers shared by the store's sources (not part of the public interface).
#include <QString>
#include <filesystem>

namespace zcmodel {

// UTF-8 path of a QString, and back.
std::filesystem::path ToPath(const QString& s);
QString FromPath(const std::filesystem::path& p);

// Base folder under which the process's temporary folder is made (default: the system's).
void SetTempBase(const QString& base);
QString GetTempBase();

// The process's private temporary folder (made on first use, removed at exit); empty when it
// cannot be made.
QString ProcessTempRoot();
// A new empty folder "<prefix>XXXXXX" inside the process's temporary folder (empty on failure).
QString MakeTempFolder(const char* prefix);

// Writes bytes to `path` through a temporary file in the same folder and a rename, so that
// readers see the old or the new content, never a part. Creates the folder.
bool WriteFileAtomic(const QString& path, const QByteArray& data);
bool ReadFile(const QString& path, QByteArray& data);

// True when `path`, made absolute and normalised, lies inside `root` (or is root itself when
// allowRoot). No link is resolved: callers never create links.
bool IsInside(const QString& root, const QString& path, bool allowRoot = false);

} // namespace zcmodel
