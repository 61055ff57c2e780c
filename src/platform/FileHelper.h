#pragma once
// Whole-file reading and writing and a few folder operations. Writes are atomic: the data goes
// to a temporary file beside the target, which is then renamed over it, so a crash or a full
// disk never leaves a half-written file behind (the old one stays).
#include <QByteArray>
#include <QString>
#include <QStringList>

class FileHelper {
public:
    // Reads a whole file. Text: a byte-order mark decides the encoding (UTF-8/16/32); without
    // one the file is read as UTF-8, or byte for byte as Latin-1 when it is not valid UTF-8, so
    // nothing is lost. False when the file cannot be read (`text` untouched).
    static bool GetFileOnly(const QString& path, QString& text);
    static bool GetFileOnly(const QString& path, QByteArray& bytes);
    // Writes a whole file atomically (text as UTF-8 without a byte-order mark). The folder must
    // exist. False on failure, with the previous file unchanged.
    static bool SetFile(const QString& path, const QString& text);
    static bool SetFile(const QString& path, const QByteArray& bytes);

    static bool FileExists(const QString& path);   // a file (or a link to one)
    static bool FolderExists(const QString& path); // a folder (or a link to one)
    // Creates the folder and its parents; true when it exists afterwards.
    static bool EnsureFolder(const QString& path);
    // Removes a file; true when it is gone (also when it never existed).
    static bool RemoveFile(const QString& path);
    // Removes a folder with everything in it; links inside are removed, never followed, and a
    // link given as `path` is removed itself. True when it is gone (also when it never existed).
    static bool RemoveFolder(const QString& path);
    // Regular files of a folder (links are left out), absolute paths sorted by name; `patterns`
    // are wildcards like "*.log" (all files when empty); `recursive` includes sub-folders.
    static QStringList ListFiles(const QString& folder, const QStringList& patterns = QStringList(),
                                 bool recursive = false);
};
