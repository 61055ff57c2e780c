/*
 * Text-level path helpers: they split and join paths using either slash kind, turn outside names
 * into single safe file names, and check that a path stays under a root. join, file, parent,
 * fileBase and fileExt work on strings alone through StripTrailing and LastSep, and never touch
 * the disk. getDefaultFileName builds on transToFileName and join, then probes the disk for a name
 * that is not taken. SafeJoin first refuses suspicious name parts by their text, then defers to
 * IsInside. IsInside compares cleaned absolute paths, then the link-resolved form of the deepest
 * part that exists.
 */
#include "Pathname.h"
#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace {

bool IsSep(QChar c) { return c == QLatin1Char('/') || c == QLatin1Char('\\'); }

// Drops trailing separators, keeping a lone root separator.
QString StripTrailing(const QString& path)
{
    QString p = path;
    // The size > 1 test keeps a lone root: "/" stays "/", while "a//" becomes "a".
    while (p.size() > 1 && IsSep(p.back()))
        p.chop(1);
    return p;
}

// Scans from the end for either separator. -1 means the path is a bare name.
qsizetype LastSep(const QString& p)
{
    for (qsizetype i = p.size() - 1; i >= 0; --i) {
        if (IsSep(p[i]))
            return i;
    }
    return -1;
}

bool IsTrimmed(QChar c) { return c.isSpace() || c == QLatin1Char('.'); }

// Compares the whole base without regard to case. "com3" and "Lpt9" match, while "COM0", "COM10"
// and "CONSOLE" do not.
bool IsReservedDeviceName(const QString& base)
{
    static const QStringList fixed{"CON", "PRN", "AUX", "NUL"};
    const QString u = base.toUpper();
    if (fixed.contains(u))
        return true;
    return u.size() == 4 && (u.startsWith(QLatin1String("COM")) || u.startsWith(QLatin1String("LPT"))) &&
           u[3] >= QLatin1Char('1') && u[3] <= QLatin1Char('9');
}

// A relative path is made absolute against the current directory before cleanPath collapses "."
// and ".." parts.
QString Clean(const QString& path) { return QDir::cleanPath(QFileInfo(path).absoluteFilePath()); }

// A separator must follow the root, so "/data2" is not under "/data", and the root is not under
// itself. A root of "/" takes any longer absolute path.
bool Under(const QString& root, const QString& p)
{
    if (root == QLatin1String("/"))
        return p.size() > 1 && p.startsWith(QLatin1Char('/'));
    return p.startsWith(root + QLatin1Char('/'));
}

} // namespace

QString Pathname::join(const QString& folder, const QString& name)
{
    if (folder.isEmpty())
        return name;
    if (name.isEmpty())
        return folder;
    // Separators are stripped on both sides, so join("a/", "/b") gives "a/b".
    QString f = StripTrailing(folder);
    qsizetype start = 0;
    while (start < name.size() && IsSep(name[start]))
        ++start;
    // A root folder gives "/b" rather than "//b".
    if (f.size() == 1 && IsSep(f[0]))
        return f + name.mid(start);
    return f + QLatin1Char('/') + name.mid(start);
}

QString Pathname::file(const QString& path)
{
    // file("a/b/") gives "b", and file("/") gives "".
    const QString p = StripTrailing(path);
    if (p.size() == 1 && IsSep(p[0]))
        return QString();
    return p.mid(LastSep(p) + 1);
}

QString Pathname::fileBase(const QString& path)
{
    const QString f = file(path);
    const qsizetype dot = f.lastIndexOf(QLatin1Char('.'));
    // A dot at index 0 means no extension, so ".profile" is its own base and fileExt returns "".
    return dot <= 0 ? f : f.left(dot);
}

QString Pathname::fileExt(const QString& path)
{
    const QString f = file(path);
    const qsizetype dot = f.lastIndexOf(QLatin1Char('.'));
    return dot <= 0 ? QString() : f.mid(dot);
}

QString Pathname::parent(const QString& path)
{
    const QString p = StripTrailing(path);
    const qsizetype sep = LastSep(p);
    // With no separator, or a path that is only a root, there is no parent.
    if (sep < 0 || (p.size() == 1 && sep == 0))
        return QString();
    if (sep == 0)
        return p.left(1);
    return p.left(sep);
}

QString Pathname::transToFileName(const QString& name)
{
    static const QString forbidden = QStringLiteral("/\\:*?\"<>|");
    QString out;
    out.reserve(name.size());
    for (QChar c : name) {
        // Each forbidden character is replaced one for one, so the length is kept until trimming.
        if (forbidden.contains(c) || c.category() == QChar::Other_Control)
            out.append(QLatin1Char('_'));
        else
            out.append(c);
    }
    auto trim = [](QString& s) {
        qsizetype b = 0, e = s.size();
        while (b < e && IsTrimmed(s[b]))
            ++b;
        while (e > b && IsTrimmed(s[e - 1]))
            --e;
        s = s.mid(b, e - b);
    };
    trim(out);
    const qsizetype dot = out.indexOf(QLatin1Char('.'));
    // Only the part before the first dot is checked. "nul.txt" becomes "nul_.txt" and "CON"
    // becomes "CON_".
    if (IsReservedDeviceName(dot < 0 ? out : out.left(dot)))
        out.insert(dot < 0 ? out.size() : dot, QLatin1Char('_'));
    // Most file systems allow 255 bytes; keep room for an extension or a counter.
    constexpr qsizetype kMaxBytes = 200;
    // The limit counts UTF-8 bytes, while chopping removes UTF-16 units from the end. A surrogate
    // pair is removed whole so that it is never split. A second trim follows because the cut can
    // leave a dot or a blank at the end.
    if (out.toUtf8().size() > kMaxBytes) {
        while (out.toUtf8().size() > kMaxBytes) {
            const bool pair = out.size() >= 2 && out.back().isLowSurrogate() && out[out.size() - 2].isHighSurrogate();
            out.chop(pair ? 2 : 1);
        }
        trim(out);
    }
    // A name that trims away completely, such as "..." or "  ", becomes "_".
    if (out.isEmpty())
        out = QStringLiteral("_");
    return out;
}

QString Pathname::getDefaultFileName(const QString& folder, const QString& base, const QString& ext)
{
    QString e = ext;
    // All leading dots are stripped, so "txt", ".txt" and "..txt" all give the suffix ".txt".
    while (e.startsWith(QLatin1Char('.')))
        e.remove(0, 1);
    const QString suffix = e.isEmpty() ? QString() : QLatin1Char('.') + e;
    const QString b = transToFileName(base);
    QString candidate = join(folder, b + suffix);
    // Counters are tried from 1 upward. After 99999 tries the last candidate is returned whether
    // it exists or not.
    for (int i = 1; QFileInfo::exists(candidate) && i < 100000; ++i)
        candidate = join(folder, QStringLiteral("%1(%2)%3").arg(b, QString::number(i), suffix));
    return candidate;
}

bool Pathname::IsInside(const QString& root, const QString& path)
{
    if (root.isEmpty() || path.isEmpty())
        return false;
    const QString r = Clean(root);
    const QString p = Clean(path);
    // The text-only check comes first, so a path that climbs out with ".." is refused before the
    // disk is touched.
    if (!Under(r, p))
        return false;
    // Links: what exists of the path must resolve to somewhere under the resolved root.
    const QString realRoot = QFileInfo(r).canonicalFilePath();
    // canonicalFilePath is empty for a root that does not exist.
    if (realRoot.isEmpty())
        return true; // nothing on disk yet: the lexical answer is all there is
    QString existing = p;
    // Walks up to the nearest entry that exists or is a link. A dangling link stops the walk, so
    // it reaches the check below.
    while (!QFileInfo::exists(existing) && !QFileInfo(existing).isSymLink())
        existing = QFileInfo(existing).absolutePath();
    const QString real = QFileInfo(existing).canonicalFilePath();
    if (real.isEmpty())
        return false; // a dangling link
    // Example: if root "/srv/data" is a link to "/mnt/d", an existing "/srv/data/x" resolves to
    // "/mnt/d/x", which lies under "/mnt/d".
    return real == realRoot || Under(realRoot, real);
}

bool Pathname::SafeJoin(const QString& root, const QString& name, QString& out)
{
    // A name starting with "/" is absolute and is refused outright.
    if (root.isEmpty() || name.isEmpty() || name.startsWith(QLatin1Char('/')))
        return false;
    for (QChar c : name) {
        if (c == QLatin1Char('\\') || c.category() == QChar::Other_Control)
            return false;
    }
    // SkipEmptyParts lets "a//b" through; cleanPath below collapses the doubled separator.
    for (const QString& part : name.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String(".") || part == QLatin1String(".."))
            return false;
    }
    const QString joined = QDir::cleanPath(join(QFileInfo(root).absoluteFilePath(), name));
    // IsInside also follows links, so a folder link inside the root that points outside it is
    // refused.
    if (!IsInside(root, joined))
        return false;
    out = joined;
    return true;
}
