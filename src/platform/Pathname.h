#pragma once
// Path text helpers. Decomposition accepts both "/" and "\" as separators (names written by
// older tools use the latter); everything we build uses "/".
//
// Names that come from outside (device names, data folder names, template names, archive
// entries) never choose a path outside the folder meant for them: make them file-name safe with
// transToFileName, or join them with SafeJoin, which refuses anything that would leave the root.
#include <QString>

class Pathname {
public:
    // folder + "/" + name with exactly one separator between them; either may be empty.
    static QString join(const QString& folder, const QString& name);
    // "a/b/c.txt" -> "c.txt"
    static QString file(const QString& path);
    // "a/b/c.tar.gz" -> "c.tar"; a leading dot does not start an extension (".profile").
    static QString fileBase(const QString& path);
    // "a/b/c.tar.gz" -> ".gz" (with the dot); "" when there is none.
    static QString fileExt(const QString& path);
    // "a/b/c.txt" -> "a/b"; "c.txt" -> ""; "/c" -> "/".
    static QString parent(const QString& path);

    // A name safe as one file name on any common file system: / \ : * ? " < > | and control
    // characters become "_", blanks and dots are trimmed from both ends, reserved device names
    // (CON, NUL, COM1, ...) get a "_" appended, the length is cut to 200 UTF-8 bytes (room for
    // an extension), and the result is never empty, "." or "..".
    static QString transToFileName(const QString& name);

    // A file name in `folder` for `base` and `ext` (with or without the dot) that does not exist
    // yet: "folder/base.ext", else "folder/base(1).ext", "folder/base(2).ext", ...
    // The base is made file-name safe first.
    static QString getDefaultFileName(const QString& folder, const QString& base, const QString& ext);

    // True when `path` lies strictly inside `root`, after cleaning both ("..", "." and doubled
    // separators) and, for the parts that exist on disk, resolving links.
    static bool IsInside(const QString& root, const QString& path);
    // Joins a relative name (it may contain sub-folders with "/") to `root`. Refuses (false,
    // `out` untouched) an empty or absolute name, a "." or ".." part, a backslash or control
    // character, and anything whose result is not inside `root`.
    static bool SafeJoin(const QString& root, const QString& name, QString& out);
};
