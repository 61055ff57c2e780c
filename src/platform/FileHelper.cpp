/*
 * Whole-file reads go through QFile and fail when the path is not a regular file or a read error
 * occurs; the text overload reuses the byte overload and only decodes. Writes go through
 * QSaveFile, so data reaches the target only on commit. The remove helpers treat a symbolic link
 * as an entry of its own.
 */
#include "FileHelper.h"
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringConverter>
#include <algorithm>

bool FileHelper::GetFileOnly(const QString& path, QByteArray& bytes)
{
    QFile f(path);
    if (!QFileInfo(path).isFile() || !f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray data = f.readAll();
    // A read error part-way leaves bytes untouched instead of handing back part of the file.
    if (f.error() != QFileDevice::NoError)
        return false;
    bytes = data;
    return true;
}

bool FileHelper::GetFileOnly(const QString& path, QString& text)
{
    QByteArray bytes;
    if (!GetFileOnly(path, bytes))
        return false;
    // encodingForData gives a value only for data starting with a byte-order mark; empty or
    // unmarked data falls through to the UTF-8 attempt.
    if (const auto bom = QStringConverter::encodingForData(bytes)) {
        QStringDecoder decoder(*bom, QStringConverter::Flag::Stateless);
        text = decoder.decode(bytes);
        return true;
    }
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString decoded = utf8.decode(bytes);
    // Latin-1 maps each byte to one character, so invalid UTF-8 still comes through whole:
    // "caf\xE9" gives four characters.
    text = utf8.hasError() ? QString::fromLatin1(bytes) : decoded;
    return true;
}

bool FileHelper::SetFile(const QString& path, const QByteArray& bytes)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    // A short write discards the temporary file, leaving any existing target as it was.
    if (f.write(bytes) != bytes.size()) {
        f.cancelWriting();
        return false;
    }
    // commit renames the temporary file over the target and reports false when that fails.
    return f.commit();
}

bool FileHelper::SetFile(const QString& path, const QString& text) { return SetFile(path, text.toUtf8()); }

bool FileHelper::FileExists(const QString& path) { return !path.isEmpty() && QFileInfo(path).isFile(); }
bool FileHelper::FolderExists(const QString& path) { return !path.isEmpty() && QFileInfo(path).isDir(); }

bool FileHelper::EnsureFolder(const QString& path)
{
    return !path.isEmpty() && (QFileInfo(path).isDir() || QDir().mkpath(path));
}

bool FileHelper::RemoveFile(const QString& path)
{
    const QFileInfo fi(path);
    // A dangling link reports exists() as false; the isSymLink check keeps it from counting as
    // already gone.
    if (!fi.exists() && !fi.isSymLink())
        return true;
    // Real folders are refused; a link to a folder falls through, and QFile::remove deletes the
    // link.
    if (fi.isDir() && !fi.isSymLink())
        return false;
    return QFile::remove(path);
}

bool FileHelper::RemoveFolder(const QString& path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo fi(path);
    if (fi.isSymLink())
        return QFile::remove(path); // the link, not what it points to
    if (!fi.exists())
        return true;
    if (!fi.isDir())
        return false;
    // QDir::removeRecursively deletes links inside as files and does not descend into them.
    return QDir(path).removeRecursively();
}

QStringList FileHelper::ListFiles(const QString& folder, const QStringList& patterns, bool recursive)
{
    QStringList out;
    if (!FolderExists(folder))
        return out;
    QDirIterator it(folder, patterns, QDir::Files | QDir::Hidden | QDir::System,
                    recursive ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags);
    while (it.hasNext()) {
        it.next();
        // Links are left out even when listed as files; the sort compares whole paths
        // case-sensitively.
        if (!it.fileInfo().isSymLink())
            out.append(QDir::cleanPath(it.fileInfo().absoluteFilePath()));
    }
    std::sort(out.begin(), out.end());
    return out;
}
