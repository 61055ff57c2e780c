/*
 * Fills a combo box with data folders from KvDataFolderManager. Each item's text is the folder
 * name plus a type label, and its item data and tooltip hold the folder path. Lookups always go
 * back through the manager by that path, so the box keeps no KvDataFolder pointers.
 * InitDataFolder(roots, types) records the roots and types that RefreshListBox replays. FindPath
 * compares canonical paths, so one folder reached through two spellings is listed once. The
 * change-management mode makes the box editable and matches the typed text against item names
 * instead of paths.
 */
#include "ComboBoxDataFolder.h"

#include "MessageBox.h"
#include "datafolder/KvDataFolderManager.h"

#include <vector>

#include <QDir>
#include <QFileInfo>
#include <algorithm>

namespace {

// The label shown in brackets after a folder name; an unlisted type falls back to its number, e.g.
// 5 gives "Type 5".
QString TypeText(int type)
{
    switch (type) {
    case KvDataFolder::TypeLive: return QStringLiteral("Live");
    case KvDataFolder::TypeImport: return QStringLiteral("Imported");
    case KvDataFolder::TypeMapConfig: return QStringLiteral("Map");
    case KvDataFolder::TypeSchedule: return QStringLiteral("Scheduled");
    case KvDataFolder::TypeBenchmark: return QStringLiteral("Benchmark");
    }
    return QStringLiteral("Type %1").arg(type);
}

// canonicalFilePath resolves links but is empty for a path that does not exist, so the cleaned
// path is used then; "a/./b" and "a/b" still compare equal after the folder is deleted.
QString Canonical(const QString& path)
{
    const QString c = QFileInfo(path).canonicalFilePath();
    return c.isEmpty() ? QDir::cleanPath(path) : c;
}

} // namespace

CComboBoxDataFolder::CComboBoxDataFolder(QWidget* parent) : QComboBox(parent)
{
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(24);
    // NoInsert keeps text typed in editable mode from being added as a new item.
    setInsertPolicy(QComboBox::NoInsert);
}

void CComboBoxDataFolder::InitDataFolder(const QStringList& roots, const std::set<int>& types)
{
    m_roots = roots;
    m_types = types;
    clear();
    for (const QString& root : roots) {
        std::vector<KvDataFolder*> list;
        KvDataFolderManager::Instance()->GetCatalogDataFolder(types, list, root);
        // The manager returns the oldest first, so reversing gives newest first; across roots the
        // order follows `roots`.
        std::reverse(list.begin(), list.end()); // newest first
        // AddFolder skips a path already listed, so a folder found below two roots appears only
        // under the first.
        for (KvDataFolder* f : list)
            AddFolder(f);
    }
    setCurrentIndex(-1);
}

void CComboBoxDataFolder::InitDataFolder(KvDataFolder* folder)
{
    if (!folder) {
        setCurrentIndex(-1);
        return;
    }
    int i = FindPath(folder->GetDataFolderPath());
    if (i < 0) {
        AddFolder(folder);
        i = count() - 1;
    }
    setCurrentIndex(i);
}

void CComboBoxDataFolder::RefreshListBox()
{
    // Taken before relisting, because clear() drops the current index.
    const QString current = GetCurrentFolderPath();
    InitDataFolder(m_roots, m_types);
    // GetDataFolderByPath gives null once the manifest is gone, and InitDataFolder(nullptr) then
    // leaves nothing selected.
    if (!current.isEmpty())
        InitDataFolder(KvDataFolderManager::Instance()->GetDataFolderByPath(current));
}

KvDataFolder* CComboBoxDataFolder::GetCurrentFolder(bool report)
{
    const QString path = GetCurrentFolderPath();
    // Resolved by path on each call, so a folder whose manifest was deleted since listing gives
    // null.
    KvDataFolder* folder = path.isEmpty() ? nullptr : KvDataFolderManager::Instance()->GetDataFolderByPath(path);
    if (!folder && report)
        ui::MessageBox(this, "Please select a DataFolder!");
    return folder;
}

QString CComboBoxDataFolder::GetCurrentFolderPath() const
{
    return currentIndex() < 0 ? QString() : currentData().toString();
}

void CComboBoxDataFolder::AddFolder(KvDataFolder* folder)
{
    if (FindPath(folder->GetDataFolderPath()) >= 0)
        return;
    // E.g. "Core-01  [Benchmark]", with the path as the item's user data, which
    // GetCurrentFolderPath reads back.
    addItem(QStringLiteral("%1  [%2]").arg(folder->GetName(), TypeText(folder->GetType())), folder->GetDataFolderPath());
    setItemData(count() - 1, folder->GetDataFolderPath(), Qt::ToolTipRole);
}

int CComboBoxDataFolder::FindPath(const QString& path) const
{
    const QString want = Canonical(path);
    // Each call canonicalises every item again, so listing n folders through AddFolder costs about
    // n squared file lookups.
    for (int i = 0; i < count(); ++i)
        if (Canonical(itemData(i).toString()) == want)
            return i;
    return -1;
}

void CComboBoxDataFolder::InitChangeManagementDataFolder(const QString& selectedFolderPath,
                                                         const QString& taskDataFolderPath,
                                                         const QString& taskFileName, bool onlyTask)
{
    setEditable(true);
    clear();
    if (!taskDataFolderPath.isEmpty()) {
        std::vector<KvDataFolder*> folders;
        // Benchmark folders only, kept oldest first (not reversed as in InitDataFolder).
        KvDataFolderManager::Instance()->GetCatalogDataFolder(KvDataFolder::TypeBenchmark, folders, taskDataFolderPath);
        // Every benchmark folder under the task's own data-folder path is the task's: a task
        // renamed since keeps its folders, so the name recorded in them is not compared.
        (void)taskFileName;
        (void)onlyTask;
        // Added directly rather than through AddFolder: no duplicate check and no type suffix, so
        // the item text is the bare name GetSelectedDataFolder compares with.
        for (KvDataFolder* f : folders)
            addItem(f->GetName(), f->GetDataFolderPath());
    }
    int selected = -1;
    if (!selectedFolderPath.isEmpty()) {
        // Compared as absolute cleaned paths, not canonical ones, so links are not resolved here;
        // when several items match, the last one wins.
        const QString want = QDir::cleanPath(QDir(selectedFolderPath).absolutePath());
        for (int i = 0; i < count(); ++i)
            if (QDir::cleanPath(QDir(itemData(i).toString()).absolutePath()) == want)
                selected = i;
    }
    setCurrentIndex(selected);
    // An editable box can keep the old text after clear(), so it is emptied explicitly.
    if (selected < 0)
        setEditText(QString());
}

KvDataFolder* CComboBoxDataFolder::GetSelectedDataFolder() const
{
    // Matched by displayed name; with two folders of the same name the first listed is returned.
    const QString text = GetText();
    for (int i = 0; i < count(); ++i)
        if (itemText(i) == text)
            return KvDataFolderManager::Instance()->GetDataFolderByPath(itemData(i).toString());
    return nullptr;
}

QString CComboBoxDataFolder::GetText() const
{
    return currentText().trimmed();
}

void CComboBoxDataFolder::SetText(const QString& text)
{
    setEditText(text);
}
