/*
 * Maps page names to page files in a map's unpack folder and compares paths. Apart from the two
 * paths it stores, every operation is a pure string or file-info computation; nothing here reads
 * or writes files.
 */
#include "MapPath.h"

#include <QDir>
#include <QFileInfo>

CMapPath::CMapPath(QString zipPath, QString unzipPath)
    : m_zipPath(std::move(zipPath)), m_unzipPath(std::move(unzipPath))
{
}

// Example: " a/b:c. " becomes " a_b_c. " after replacement. The leading space and the trailing ".
// " are then dropped, giving "a_b_c". A name of only dots and spaces becomes empty.
QString CMapPath::PageFileName(const QString& pageName)
{
    QString out;
    out.reserve(pageName.size());
    for (QChar c : pageName) {
        if (c == u'/' || c == u'\\' || c == u':' || c == u'*' || c == u'?' || c == u'"' || c == u'<' ||
            c == u'>' || c == u'|' || c.category() == QChar::Other_Control)
            out += u'_';
        else
            out += c;
    }
    // Leading and trailing dots and spaces would make hidden files, "." or "..", or names that
    // other systems trim silently.
    auto trimmable = [](QChar c) { return c == u'.' || c.isSpace(); };
    while (!out.isEmpty() && trimmable(out.front()))
        out.remove(0, 1);
    while (!out.isEmpty() && trimmable(out.back()))
        out.chop(1);
    // Cutting at 120 characters can expose a dot or space at the new end, so the trailing trim
    // runs again.
    if (out.size() > 120)
        out.truncate(120);
    while (!out.isEmpty() && trimmable(out.back()))
        out.chop(1);
    return out;
}

QString CMapPath::GetPageFilePath(const QString& pageName) const
{
    QString file = PageFileName(pageName);
    if (m_unzipPath.isEmpty() || file.isEmpty())
        return QString();
    return QDir(m_unzipPath).absoluteFilePath(file + QLatin1String(kPageExtension));
}

// Matches only a ".zpage" name (in any case) directly inside the unpack folder; files in
// subfolders do not count. Whether the file exists is not checked.
bool CMapPath::IsPageFileOf(const QString& path) const
{
    if (m_unzipPath.isEmpty() || path.isEmpty())
        return false;
    QFileInfo fi(Normalize(path));
    return fi.fileName().endsWith(QLatin1String(kPageExtension), Qt::CaseInsensitive) &&
           SamePath(fi.absolutePath(), m_unzipPath);
}

// Only the extension is removed. The "_" substitutions are not undone, so the page "a/b" shows as
// "a_b".
QString CMapPath::PageNameFromPath(const QString& pagePath)
{
    QString name = QFileInfo(pagePath).fileName();
    if (name.endsWith(QLatin1String(kPageExtension), Qt::CaseInsensitive))
        name.chop(static_cast<int>(qstrlen(kPageExtension)));
    return name;
}

// Relative paths are made absolute against the current directory. cleanPath then folds "." and
// ".." parts and doubled separators as text, and symbolic links are not resolved.
QString CMapPath::Normalize(const QString& path)
{
    if (path.isEmpty())
        return QString();
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// The normalised strings are compared exactly, with case. An empty `a` never matches, not even an
// empty `b`.
bool CMapPath::SamePath(const QString& a, const QString& b)
{
    return !a.isEmpty() && Normalize(a) == Normalize(b);
}
