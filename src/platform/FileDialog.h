#pragma once
// File and folder dialogs. One entry point (ui::RunFileDialog) behind CFileDialogEx and
// ui::BrowseForFolder; interactive by default (QFileDialog), answered by an installed
// ui::ScriptedAnswerer in tests.
//
// Filters are written the classic way: pairs of description and patterns separated by "|",
// patterns separated by ";", the whole ended by "||":
//   "ZChange Files (*.zchange)|*.zchange|Text (*.txt;*.log)|*.txt;*.log||"
//
//   CFileDialogEx dlg(false, ".zchange", name, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
//                     "ZChange Files (*.zchange)|*.zchange||", this);
//   if (dlg.DoModal() == IDOK) path = dlg.GetPathName();
#include "WinTypes.h"
#include <QString>
#include <QStringList>
#include <vector>

class QWidget;

constexpr DWORD OFN_READONLY = 0x00000001;
constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;
constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
constexpr DWORD OFN_NOCHANGEDIR = 0x00000008;
constexpr DWORD OFN_ALLOWMULTISELECT = 0x00000200;
constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;
constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;
constexpr DWORD OFN_CREATEPROMPT = 0x00002000;
constexpr DWORD OFN_EXPLORER = 0x00080000;

namespace ui {

struct FileFilter {
    QString description; // as written, e.g. "ZChange Files (*.zchange)"
    QStringList patterns; // e.g. {"*.zchange"}
};

// Parses a classic filter string. Empty input gives no filters and true. False for a malformed
// string (a description without patterns, an empty description or pattern list); the pairs
// before the fault are still returned.
bool ParseFilter(const QString& filter, std::vector<FileFilter>* out);
// Qt name filters: "description (pattern pattern)", the description's own trailing "(...)"
// replaced by the real patterns; "*.*" becomes "*" (every file, with or without a dot).
QStringList ToQtNameFilters(const std::vector<FileFilter>& filters);

enum class FileDialogKind { Open, Save, Folder };

struct FileDialogRequest {
    FileDialogKind kind = FileDialogKind::Open;
    QWidget* parent = nullptr;
    QString title;       // empty: "Open", "Save As" or "Select Folder"
    QString filter;      // classic filter string (not for folders)
    QString defaultExt;  // with or without the dot; appended to a chosen name that has none
    QString defaultName; // file name (or path) offered at first
    QString initialDir;
    DWORD flags = 0;     // OFN_OVERWRITEPROMPT, OFN_ALLOWMULTISELECT, OFN_FILEMUSTEXIST, ...
    int filterIndex = 1; // 1-based filter shown first
};

struct FileDialogResult {
    QStringList paths; // absolute; one unless multi-select
    int filterIndex = 0; // 1-based filter in force when the user chose; 0 when unknown
};

// Shows the dialog (or asks the scripted answerer). False when the user cancelled.
// The default extension is added to chosen names without one.
bool RunFileDialog(const FileDialogRequest& request, FileDialogResult* result);

// The folder the last file or folder was chosen in (empty before the first); dialogs whose
// caller names no folder start there, else in the workspace's tasks folder.
QString LastFileDialogFolder();
void SetLastFileDialogFolder(const QString& folder);

// Folder chooser. False when cancelled.
bool BrowseForFolder(QWidget* parent, const QString& title, const QString& initialDir, QString* folder);

} // namespace ui

class CFileDialogEx {
public:
    CFileDialogEx(bool openFileDialog, const QString& defaultExt = QString(), const QString& fileName = QString(),
                  DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, const QString& filter = QString(),
                  QWidget* parent = nullptr);

    void SetTitle(const QString& title) { m_request.title = title; }
    void SetInitialDir(const QString& dir) { m_request.initialDir = dir; }
    void SetFilterIndex(int index) { m_request.filterIndex = index; }

    // IDOK or IDCANCEL.
    int DoModal();

    QString GetPathName() const;        // the (first) chosen path
    QString GetFileName() const;        // its file name
    QString GetFileExt() const;         // its extension without the dot
    QString GetFileTitle() const;       // its file name without the extension
    QString GetFolderPath() const;      // its folder
    QStringList GetPathNames() const;   // every chosen path (multi-select)
    int GetFilterIndex() const { return m_result.filterIndex; }

private:
    ui::FileDialogRequest m_request;
    ui::FileDialogResult m_result;
};
