/*
 * Fills an editable combo box with a change task's benchmark data folders and maps its text back
 * to a folder. Each item shows a folder's name and carries its path as item data.
 * InitChangeManagementDataFolder fills the list first. GetSelectedDataFolder then finds the item
 * whose text matches and asks the data-folder manager for the folder at that item's path.
 */
#include "ComboBoxDataFolder.h"

#include "datafolder/KvDataFolderManager.h"

#include <QDir>
#include <QLineEdit>
#include <vector>

CComboBoxDataFolder::CComboBoxDataFolder(QWidget* parent) : QComboBox(parent)
{
    setEditable(true);
    // NoInsert keeps typed text out of the list, so the items stay the folders found on disk.
    setInsertPolicy(QComboBox::NoInsert);
}

void CComboBoxDataFolder::InitChangeManagementDataFolder(const QString& selectedFolderPath,
                                                         const QString& taskDataFolderPath,
                                                         const QString& taskFileName, bool onlyTask)
{
    clear();
    m_root = taskDataFolderPath;
    if (!taskDataFolderPath.isEmpty()) {
        std::vector<KvDataFolder*> folders;
        KvDataFolderManager::Instance()->GetCatalogDataFolder(KvDataFolder::TypeBenchmark, folders, taskDataFolderPath);
        // Every benchmark folder under the task's own data-folder path is the task's: a task
        // renamed since keeps its folders, so the name recorded in them is not compared.
        (void)taskFileName;
        (void)onlyTask;
        for (KvDataFolder* f : folders)
            addItem(f->GetName(), f->GetDataFolderPath());
    }
    int selected = -1;
    if (!selectedFolderPath.isEmpty()) {
        // Both sides are made absolute and cleaned before the comparison, so "a/./b" matches
        // "a/b". When several items have the same path, the last one is selected.
        const QString want = QDir::cleanPath(QDir(selectedFolderPath).absolutePath());
        for (int i = 0; i < count(); ++i)
            if (QDir::cleanPath(QDir(itemData(i).toString()).absolutePath()) == want)
                selected = i;
    }
    setCurrentIndex(selected);
    if (selected < 0)
        setEditText(QString());
}

KvDataFolder* CComboBoxDataFolder::GetSelectedDataFolder() const
{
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
