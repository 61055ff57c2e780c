#pragma once
// Where the pieces of one map live on disk.
//
// A map is one file (the "zip path": the map file kept inside a change task and saved with it)
// plus, while it is open, an unpack folder (the "unzip path") holding one page file per page,
// named after the page. The page files are what page paths point to: a task's current map page
// is a page file path, and the page views and map utilities read them.
#include <QString>

class CMapPath {
public:
    static constexpr const char* kPageExtension = ".zpage";

    CMapPath() = default;
    CMapPath(QString zipPath, QString unzipPath);

    const QString& GetZipPath() const { return m_zipPath; }
    const QString& GetUnzipPath() const { return m_unzipPath; }
    bool IsValid() const { return !m_zipPath.isEmpty(); }

    // The page file of a page name: "<unzip path>/<safe name>.zpage". Empty when there is no
    // unpack folder or the name cannot be made into a file name.
    QString GetPageFilePath(const QString& pageName) const;
    // True when `path` is a page file of this map's unpack folder.
    bool IsPageFileOf(const QString& path) const;

    // The page file name for a page name: characters that a file name cannot hold (path
    // separators, ":*?\"<>|", control characters) become "_", leading and trailing dots and
    // spaces are dropped, and the result is at most 120 characters. Empty when nothing is left.
    static QString PageFileName(const QString& pageName);
    // The page name a page file stands for (its base name). The map file itself is the authority
    // for the exact name; this is what callers that only hold a path can show.
    static QString PageNameFromPath(const QString& pagePath);
    // Paths compared as the file system of a task compares them: made absolute and normalised.
    static QString Normalize(const QString& path);
    static bool SamePath(const QString& a, const QString& b);

private:
    QString m_zipPath;
    QString m_unzipPath;
};
