#pragma once
// A combo box of data folders. Two uses:
// - choosing folders to compare: lists the data folders of chosen catalogue types below one or
//   more roots (a change task's benchmarks, the workspace's data folders), can be loaded with one
//   given folder and reports the current one;
// - naming a benchmark's destination (InitChangeManagementDataFolder): the box turns editable,
//   lists the task's benchmark folders by name and takes a new name typed into it.
// Each item keeps the folder's path.
#include <QComboBox>
#include <QString>
#include <QStringList>
#include <set>

class KvDataFolder;

class CComboBoxDataFolder : public QComboBox {
public:
    explicit CComboBoxDataFolder(QWidget* parent = nullptr);

    // ---- choosing folders ----
    // Lists the data folders of `types` found below each of `roots` (an empty root: the
    // workspace's data folders), newest first within each root. Nothing is selected.
    void InitDataFolder(const QStringList& roots, const std::set<int>& types);
    // Selects `folder` (adding it when it is not listed); null leaves the box without a folder.
    void InitDataFolder(KvDataFolder* folder);
    // Lists again with the same roots and types, keeping the current folder when it still exists.
    void RefreshListBox();
    // The current folder; null when none is chosen (then, with `report`, the user is told
    // "Please select a DataFolder!").
    KvDataFolder* GetCurrentFolder(bool report = false);
    QString GetCurrentFolderPath() const;

    // ---- naming a destination ----
    // Makes the box editable and lists the benchmark data folders (type 7) of a change task
    // found under `taskDataFolderPath`, oldest first, selecting the one at `selectedFolderPath`
    // (none when empty or not listed: the text is then left empty). Every folder under the
    // task's path belongs to it, whatever task name its manifest recorded (the task may have
    // been renamed since); `taskFileName` and `onlyTask` are kept for the callers' sake.
    void InitChangeManagementDataFolder(const QString& selectedFolderPath, const QString& taskDataFolderPath,
                                        const QString& taskFileName, bool onlyTask);
    // The listed folder whose name equals the current text (trimmed), or null.
    KvDataFolder* GetSelectedDataFolder() const;
    // The current text, trimmed.
    QString GetText() const;
    void SetText(const QString& text);

private:
    void AddFolder(KvDataFolder* folder);
    int FindPath(const QString& path) const;

    QStringList m_roots;
    std::set<int> m_types;
};
