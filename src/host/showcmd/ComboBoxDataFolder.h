#pragma once
// An editable box that lists data folders by name and takes a new name typed into it.
// Each item carries the folder's path; the text either names a listed folder (GetSelected-
// DataFolder) or is a name for a new one.
#include <QComboBox>
#include <QString>

class KvDataFolder;

class CComboBoxDataFolder : public QComboBox {
public:
    explicit CComboBoxDataFolder(QWidget* parent = nullptr);

    // Lists the benchmark data folders (type 7) of a change task found under
    // `taskDataFolderPath`, oldest first, and selects the one at `selectedFolderPath` (none
    // when empty or not listed: the text is then left empty). Every folder under the task's
    // path belongs to it, whatever task name its manifest recorded (the task may have been
    // renamed since); `taskFileName` and `onlyTask` are kept for the callers' sake.
    void InitChangeManagementDataFolder(const QString& selectedFolderPath, const QString& taskDataFolderPath,
                                        const QString& taskFileName, bool onlyTask);
    // The listed folder whose name equals the current text (trimmed), or null.
    KvDataFolder* GetSelectedDataFolder() const;
    // The current text, trimmed.
    QString GetText() const;
    void SetText(const QString& text);

private:
    QString m_root;
};
