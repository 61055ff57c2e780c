#pragma once
// A combo box of data folders: lists the data folders of chosen catalogue types below one or
// more roots (a change task's benchmarks, the workspace's data folders), can be loaded with one
// given folder and reports the current one. Each item keeps the folder's path.
#include <QComboBox>
#include <QStringList>
#include <set>

class KvDataFolder;

class CComboBoxDataFolder : public QComboBox {
public:
    explicit CComboBoxDataFolder(QWidget* parent = nullptr);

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

private:
    void AddFolder(KvDataFolder* folder);
    int FindPath(const QString& path) const;

    QStringList m_roots;
    std::set<int> m_types;
};
