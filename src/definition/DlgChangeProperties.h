#pragma once
// "Change Properties" (dialog 4656): the alias of a change and, optionally, the changes whose
// devices and interfaces are copied into it, chosen in a drop-down tree of check boxes.
#include "ModelTypes.h"

#include <QDialog>
#include <QFrame>

class CZChange;
class QCheckBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// A drop-down whose list is a tree of check boxes; its caption lists the checked entries.
class CCheckTreeComboBox : public QWidget {
    Q_OBJECT
public:
    explicit CCheckTreeComboBox(QWidget* parent = nullptr);
    QTreeWidget* GetTree() const { return m_tree; }
    // The checked entries joined by ";" (a fully checked root stands for all its children).
    QString GetCaption() const { return m_caption; }
    void UpdateCaption();
    void ShowDropDown();

private:
    QPushButton* m_button;
    QFrame* m_popup;
    QTreeWidget* m_tree;
    QString m_caption;
};

class CDlgChangeProperties : public QDialog {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 4656;
    static constexpr int kIdAlias = 1435;
    static constexpr int kIdCopy = 268;
    static constexpr int kIdSources = 7254;
    static constexpr const char* kAllChanges = "All Config Change";

    // `editedChangeId`: the change whose properties are edited (left out of the sources; empty
    // for a new change). `copyFrom`: the source checked at first (empty: the last one listed).
    CDlgChangeProperties(CZChange* change, const QString& editedChangeId, const QString& alias, bool copyChecked,
                         const QString& copyFrom, QWidget* parent = nullptr);

    QString GetAlias() const { return m_alias; }
    bool IsCopyChecked() const { return m_copy; }
    // The chosen sources after OK.
    const StringList& GetCopySources() const { return m_sources; }

    CCheckTreeComboBox* GetSourceBox() const { return m_combo; }
    QTreeWidgetItem* GetSourceItem(const QString& changeId) const;
    void accept() override;

private:
    void OnCopyToggled(bool on);

    QLineEdit* m_aliasEdit;
    QCheckBox* m_copyBox;
    CCheckTreeComboBox* m_combo;
    StringList m_listed;
    QString m_alias;
    bool m_copy = false;
    StringList m_sources;
};
