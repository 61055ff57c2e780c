/*
 * Turns a classic filter string and a request into a chosen file or folder. RunFileDialog fills in
 * a start folder when the caller named none, hands the request to RunFileDialogIn, and on success
 * records the chosen folder for the next dialog. RunFileDialogIn asks the current ScriptedAnswerer
 * when one is installed and otherwise shows a QFileDialog; both branches pass file choices through
 * Finish, which makes them absolute and adds the default extension. The last-chosen folder is one
 * function-local static shared by every dialog and used without a lock. CFileDialogEx wraps one
 * request and keeps the latest result for its getters.
 */
#include "FileDialog.h"
#include "ScriptedAnswerer.h"
#include <QDir>
#include <QFileDialog>
#include "KvFileSystem.h"
#include <QFileInfo>
#include <QRegularExpression>

namespace ui {

// Tokens are read in pairs from even indices: token i is a description and token i+1 its pattern
// list. For "A|*.a||" the split gives {"A","*.a","",""}; pair 0 yields one filter, index 2 is
// empty, so the loop stops with true. Empty input splits to {""} and ends at once with no filters
// and true.
bool ParseFilter(const QString& filter, std::vector<FileFilter>* out)
{
    std::vector<FileFilter> parsed;
    bool ok = true;
    const QStringList tokens = filter.split(QLatin1Char('|'));
    for (qsizetype i = 0; i < tokens.size(); i += 2) {
        const QString description = tokens[i];
        // An empty description ends the list: that is the "||" at the end.
        if (description.isEmpty()) {
            // Only empty tokens may follow the end marker.
            for (qsizetype j = i; j < tokens.size(); ++j) {
                // A non-empty token after the end marker makes the string malformed:
                // "A|*.a||B|*.b" stops at "B" with false, keeping filter A.
                if (!tokens[j].isEmpty()) {
                    ok = false;
                    break;
                }
            }
            break;
        }
        // An odd token count with a non-empty last token, such as "A|*.a|B", leaves B without
        // patterns.
        if (i + 1 >= tokens.size()) {
            ok = false; // a description without patterns
            break;
        }
        QStringList patterns;
        // Patterns are trimmed and blanks dropped, so "*.txt; ;*.log" gives two patterns; a list
        // of only blanks counts as missing.
        for (const QString& p : tokens[i + 1].split(QLatin1Char(';'))) {
            const QString t = p.trimmed();
            if (!t.isEmpty())
                patterns.append(t);
        }
        if (patterns.isEmpty()) {
            ok = false;
            break;
        }
        parsed.push_back(FileFilter{description, patterns});
    }
    // Written even when ok is false, so callers get every pair parsed before the fault.
    if (out)
        *out = std::move(parsed);
    return ok;
}

// The description's own trailing parenthesised group is dropped and rebuilt from the real
// patterns: "Text (*.txt)" with {"*.txt","*.log"} becomes "Text (*.txt *.log)". A description that
// was only that group ends up empty, and the entry is just the space-separated patterns.
QStringList ToQtNameFilters(const std::vector<FileFilter>& filters)
{
    // Matches only one final group without nested parentheses, with the spaces around it; earlier
    // groups stay in the description.
    static const QRegularExpression trailingPatterns(QStringLiteral("\\s*\\([^()]*\\)\\s*$"));
    QStringList out;
    for (const FileFilter& f : filters) {
        QStringList patterns;
        for (const QString& p : f.patterns)
            patterns.append(p == QLatin1String("*.*") ? QStringLiteral("*") : p);
        QString description = f.description;
        description.remove(trailingPatterns);
        description = description.trimmed();
        const QString list = patterns.join(QLatin1Char(' '));
        out.append(description.isEmpty() ? list : description + QStringLiteral(" (") + list + QLatin1Char(')'));
    }
    return out;
}

namespace {

// Strips spaces and every leading dot, so " ..log" gives "log"; defaultExt may be written with or
// without the dot.
QString BareExt(const QString& ext)
{
    QString e = ext.trimmed();
    while (e.startsWith(QLatin1Char('.')))
        e.remove(0, 1);
    return e;
}

// What the dialog hands back: absolute paths, the default extension on names without one.
QStringList Finish(const FileDialogRequest& r, const QStringList& chosen)
{
    const QString ext = BareExt(r.defaultExt);
    // Relative names resolve against initialDir, or the process's current folder when it is empty,
    // and are then cleaned.
    const QDir base(r.initialDir.isEmpty() ? QDir::currentPath() : r.initialDir);
    QStringList out;
    for (const QString& c : chosen) {
        QString p = QDir::cleanPath(base.absoluteFilePath(c));
        // Only names without a suffix get the extension. "report." has an empty suffix and becomes
        // "report.log", not "report..log"; Save always takes the extended name.
        if (!ext.isEmpty() && QFileInfo(p).suffix().isEmpty()) {
            const QString withExt = (p.endsWith(QLatin1Char('.')) ? p : p + QLatin1Char('.')) + ext;
            // Opening "task" may mean "task.zchange"; a file called just "task" still wins.
            if (r.kind == FileDialogKind::Save || (!QFileInfo::exists(p) && QFileInfo::exists(withExt)))
                p = withExt;
        }
        out.append(p);
    }
    return out;
}

} // namespace

namespace {

// Empty until the first successful choice or a call to SetLastFileDialogFolder.
QString& LastFolder()
{
    static QString folder;
    return folder;
}

// Where a dialog opens when its caller names no folder: the last folder the user chose a file
// in, else the open workspace's tasks folder, else the home folder; never the process's
// working folder, which means nothing to the user.
QString StartFolder()
{
    // A remembered folder that was since removed, or replaced by a file, is skipped.
    if (!LastFolder().isEmpty() && QFileInfo(LastFolder()).isDir())
        return LastFolder();
    // The tasks folder is created on demand; when that fails the workspace root is used.
    if (KvFileSystem* fs = KvFileSystem::GetCurrBaselineFileSystem()) {
        const QString tasks = fs->GetTasksFolder();
        if (QDir().mkpath(tasks))
            return tasks;
        return fs->GetRootFolder();
    }
    return QDir::homePath();
}

// Folder dialogs remember the chosen folder itself, file dialogs the folder of the first path; an
// empty result keeps the old value.
void Remember(const FileDialogRequest& r, const FileDialogResult& res)
{
    if (res.paths.isEmpty())
        return;
    LastFolder() = r.kind == FileDialogKind::Folder ? res.paths.first() : QFileInfo(res.paths.first()).absolutePath();
}

bool RunFileDialogIn(const FileDialogRequest& request, FileDialogResult* result);

} // namespace

QString LastFileDialogFolder()
{
    return LastFolder();
}

void SetLastFileDialogFolder(const QString& folder)
{
    LastFolder() = folder;
}

bool RunFileDialog(const FileDialogRequest& request, FileDialogResult* result)
{
    FileDialogRequest r = request;
    // A start folder is filled in only when initialDir is empty and defaultName is not absolute;
    // otherwise initialDir stays empty and Finish resolves against the current folder. The copy
    // leaves the caller's request unchanged.
    if (r.initialDir.isEmpty() && !QFileInfo(r.defaultName).isAbsolute())
        r.initialDir = StartFolder();
    FileDialogResult res;
    if (!RunFileDialogIn(r, &res))
        return false;
    // Runs only after a successful choice, so cancelling keeps the previous folder.
    Remember(r, res);
    if (result)
        *result = res;
    return true;
}

namespace {

// Returns false on cancel without touching result; both branches build the same FileDialogResult.
bool RunFileDialogIn(const FileDialogRequest& request, FileDialogResult* result)
{
    FileDialogResult res;
    // With an answerer installed no widget is shown; Save maps to SaveFile, Folder to Folder, and
    // Open to OpenFile.
    if (ScriptedAnswerer* answerer = ScriptedAnswerer::Current()) {
        Prompt p;
        p.kind = request.kind == FileDialogKind::Save ? Prompt::Kind::SaveFile
                 : request.kind == FileDialogKind::Folder ? Prompt::Kind::Folder
                                                          : Prompt::Kind::OpenFile;
        p.title = request.title;
        p.filter = request.filter;
        p.defaultExt = request.defaultExt;
        p.defaultName = request.defaultName;
        p.initialDir = request.initialDir;
        p.flags = request.flags;
        if (request.kind == FileDialogKind::Folder) {
            QString folder;
            if (!answerer->AskFolder(p, &folder))
                return false;
            // Scripted folder answers may be relative and resolve against initialDir; QDir of an
            // empty path is the current folder.
            res.paths = QStringList{QDir::cleanPath(QDir(request.initialDir).absoluteFilePath(folder))};
        } else {
            QStringList paths;
            // An answerer that reports success with no paths counts as a cancel.
            if (!answerer->AskFile(p, &paths) || paths.isEmpty())
                return false;
            res.paths = Finish(request, paths);
            // No filter is picked in a scripted answer, so the requested index is echoed back.
            res.filterIndex = request.filterIndex;
        }
        if (result)
            *result = res;
        return true;
    }

    // The interactive folder chooser gives an empty string on cancel; its path skips Finish, so no
    // extension is added.
    if (request.kind == FileDialogKind::Folder) {
        const QString folder = QFileDialog::getExistingDirectory(
            request.parent, request.title.isEmpty() ? QStringLiteral("Select Folder") : request.title,
            request.initialDir);
        if (folder.isEmpty())
            return false;
        res.paths = QStringList{folder};
        if (result)
            *result = res;
        return true;
    }

    const bool save = request.kind == FileDialogKind::Save;
    QString title = request.title;
    if (title.isEmpty())
        title = save ? QStringLiteral("Save As") : QStringLiteral("Open");
    QFileDialog dlg(request.parent, title, request.initialDir);
    dlg.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Multi-select is honoured only when opening, and open dialogs accept only existing files;
    // Save accepts any name.
    if (save)
        dlg.setFileMode(QFileDialog::AnyFile);
    else
        dlg.setFileMode((request.flags & OFN_ALLOWMULTISELECT) ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    std::vector<FileFilter> filters;
    // The parse result is ignored: a malformed filter still offers the pairs before the fault, and
    // no filters leaves Qt's default.
    ParseFilter(request.filter, &filters);
    const QStringList nameFilters = ToQtNameFilters(filters);
    if (!nameFilters.isEmpty()) {
        dlg.setNameFilters(nameFilters);
        // filterIndex is 1-based; an out-of-range value leaves Qt's own selection.
        if (request.filterIndex >= 1 && request.filterIndex <= nameFilters.size())
            dlg.selectNameFilter(nameFilters[request.filterIndex - 1]);
    }
    dlg.setDefaultSuffix(BareExt(request.defaultExt));
    // Qt asks before overwriting by default; the question is switched off unless
    // OFN_OVERWRITEPROMPT is set.
    if (save && !(request.flags & OFN_OVERWRITEPROMPT))
        dlg.setOption(QFileDialog::DontConfirmOverwrite, true);
    if (!request.defaultName.isEmpty())
        dlg.selectFile(request.defaultName);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    const QStringList chosen = dlg.selectedFiles();
    if (chosen.isEmpty())
        return false;
    res.paths = Finish(request, chosen);
    // indexOf gives -1 for a filter not in the list, including when there are none, so filterIndex
    // becomes 0, the "unknown" value.
    res.filterIndex = static_cast<int>(nameFilters.indexOf(dlg.selectedNameFilter())) + 1;
    if (result)
        *result = res;
    return true;
}

} // namespace

// Goes through RunFileDialog, so an empty initialDir starts in the remembered or workspace folder
// and the choice is remembered; folder is written only on success.
bool BrowseForFolder(QWidget* parent, const QString& title, const QString& initialDir, QString* folder)
{
    FileDialogRequest r;
    r.kind = FileDialogKind::Folder;
    r.parent = parent;
    r.title = title;
    r.initialDir = initialDir;
    FileDialogResult res;
    if (!RunFileDialog(r, &res))
        return false;
    if (folder)
        *folder = res.paths.value(0);
    return true;
}

} // namespace ui

// Title, initial folder and filter index keep their defaults unless the setters run before
// DoModal.
CFileDialogEx::CFileDialogEx(bool openFileDialog, const QString& defaultExt, const QString& fileName, DWORD flags,
                             const QString& filter, QWidget* parent)
{
    m_request.kind = openFileDialog ? ui::FileDialogKind::Open : ui::FileDialogKind::Save;
    m_request.defaultExt = defaultExt;
    m_request.defaultName = fileName;
    m_request.flags = flags;
    m_request.filter = filter;
    m_request.parent = parent;
}

int CFileDialogEx::DoModal()
{
    // Cleared first, so after a cancel every getter returns empty and GetFilterIndex returns 0.
    m_result = ui::FileDialogResult();
    return ui::RunFileDialog(m_request, &m_result) ? IDOK : IDCANCEL;
}

// value(0) yields an empty string when nothing was chosen, so the getters below return empty
// values.
QString CFileDialogEx::GetPathName() const { return m_result.paths.value(0); }
QString CFileDialogEx::GetFileName() const { return QFileInfo(GetPathName()).fileName(); }
QString CFileDialogEx::GetFileExt() const { return QFileInfo(GetPathName()).suffix(); }
// completeBaseName drops only the last suffix: "a.tar.gz" gives "a.tar", and GetFileExt gives
// "gz".
QString CFileDialogEx::GetFileTitle() const { return QFileInfo(GetPathName()).completeBaseName(); }
QString CFileDialogEx::GetFolderPath() const
{
    // An empty path is checked first so that no choice gives an empty folder.
    const QString p = GetPathName();
    return p.isEmpty() ? QString() : QFileInfo(p).absolutePath();
}
QStringList CFileDialogEx::GetPathNames() const { return m_result.paths; }
