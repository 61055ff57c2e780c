/*
 * Builds the "Change Properties" dialog from an alias edit, a copy check box and a check-tree
 * drop-down. The drop-down's single root has one child for each change of the CZChange other than
 * the edited one. The drop-down rebuilds its caption from the tree's check states, and on OK the
 * dialog reads the chosen sources back from that caption, not from the tree. The copy box only
 * enables or disables the drop-down, and the sources are recorded together with the copy flag
 * whatever its state.
 */
#include "DlgChangeProperties.h"

#include "ControlId.h"
#include "ZChange.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

CCheckTreeComboBox::CCheckTreeComboBox(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_button = new QPushButton(this);
    m_button->setStyleSheet(QStringLiteral("text-align: left; padding-left: 4px;"));
    layout->addWidget(m_button);
    m_popup = new QFrame(this, Qt::Popup);
    m_popup->setFrameShape(QFrame::Box);
    auto* popupLayout = new QVBoxLayout(m_popup);
    popupLayout->setContentsMargins(1, 1, 1, 1);
    m_tree = new QTreeWidget(m_popup);
    m_tree->setHeaderHidden(true);
    popupLayout->addWidget(m_tree);
    connect(m_button, &QPushButton::clicked, this, &CCheckTreeComboBox::ShowDropDown);
    connect(m_tree, &QTreeWidget::itemChanged, this, [this] { UpdateCaption(); });
}

void CCheckTreeComboBox::ShowDropDown()
{
    // The popup is at least 200 pixels wide and always 180 high. It is a Qt::Popup top-level
    // window, so it is placed in global coordinates just below the button.
    m_popup->resize(std::max(width(), 200), 180);
    m_popup->move(mapToGlobal(QPoint(0, height())));
    m_popup->show();
}

void CCheckTreeComboBox::UpdateCaption()
{
    QString caption;
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* root = m_tree->topLevelItem(i);
        // A fully checked root stands for all its children, so its own text replaces their names.
        // For example, a checked root over A and B gives "All Config Change;" and not "A;B;". A
        // partly checked root falls through and lists its checked children one by one.
        if (root->childCount() > 0 && root->checkState(0) == Qt::Checked) {
            caption += root->text(0) + QLatin1Char(';');
            continue;
        }
        for (int j = 0; j < root->childCount(); ++j)
            if (root->child(j)->checkState(0) == Qt::Checked)
                caption += root->child(j)->text(0) + QLatin1Char(';');
    }
    // Every entry keeps its trailing ";", so two checked children give "A;B;".
    m_caption = caption;
    m_button->setText(caption);
}

CDlgChangeProperties::CDlgChangeProperties(CZChange* change, const QString& editedChangeId, const QString& alias,
                                           bool copyChecked, const QString& copyFrom, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Change Properties"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout();
    m_aliasEdit = new QLineEdit(alias, this);
    ui::SetId(m_aliasEdit, kIdAlias);
    form->addRow(QStringLiteral("Alias:"), m_aliasEdit);
    layout->addLayout(form);
    m_copyBox = new QCheckBox(QStringLiteral("Copy Existing Change Device(s) to New Change"), this);
    ui::SetId(m_copyBox, kIdCopy);
    layout->addWidget(m_copyBox);
    m_combo = new CCheckTreeComboBox(this);
    ui::SetId(m_combo, kIdSources);
    layout->addWidget(m_combo);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    ui::SetId(buttons->button(QDialogButtonBox::Ok), 1);
    ui::SetId(buttons->button(QDialogButtonBox::Cancel), 2);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &CDlgChangeProperties::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_copyBox, &QCheckBox::toggled, this, &CDlgChangeProperties::OnCopyToggled);

    QTreeWidget* tree = m_combo->GetTree();
    // Signals are blocked while filling, so itemChanged does not rebuild the caption once per
    // item. The caption is computed once after unblocking.
    QSignalBlocker block(tree);
    auto* root = new QTreeWidgetItem(tree, QStringList(QString::fromLatin1(kAllChanges)));
    // With auto-tristate, the root's state follows its children, and clicking the root checks or
    // unchecks all of them.
    root->setFlags(root->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsAutoTristate);
    if (change) {
        for (const QString& id : change->GetConfigChangeList()) {
            if (id == editedChangeId)
                continue;
            // m_listed keeps the order of GetConfigChangeList. accept copies it as-is when the
            // root is fully checked.
            m_listed.push_back(id);
            auto* item = new QTreeWidgetItem(root, QStringList(id));
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(0, Qt::Unchecked);
        }
    }
    // Setting the root's state propagates down to its children, so every child starts unchecked
    // before the initial source is checked.
    root->setCheckState(0, Qt::Unchecked);
    // With an empty copyFrom and listed changes {C1, C2}, C2 starts checked. A copyFrom that is
    // not listed, such as the edited change itself, finds no item, so nothing is checked.
    QString initial = copyFrom.isEmpty() && !m_listed.empty() ? m_listed.back() : copyFrom;
    if (QTreeWidgetItem* item = GetSourceItem(initial))
        item->setCheckState(0, Qt::Checked);
    root->setExpanded(true);
    block.unblock();
    m_combo->UpdateCaption();
    // setChecked emits toggled only when the state actually changes. The direct call below sets
    // the drop-down's enabled state in every case.
    m_copyBox->setChecked(copyChecked);
    OnCopyToggled(copyChecked);
}

QTreeWidgetItem* CDlgChangeProperties::GetSourceItem(const QString& changeId) const
{
    // Only the first top-level item is searched. The function returns null when the tree is empty
    // or no child's text matches.
    QTreeWidgetItem* root = m_combo->GetTree()->topLevelItem(0);
    for (int i = 0; root && i < root->childCount(); ++i)
        if (root->child(i)->text(0) == changeId)
            return root->child(i);
    return nullptr;
}

void CDlgChangeProperties::OnCopyToggled(bool on)
{
    m_combo->setEnabled(on);
}

void CDlgChangeProperties::accept()
{
    m_alias = m_aliasEdit->text();
    m_copy = m_copyBox->isChecked();
    m_sources.clear();
    QString caption = m_combo->GetCaption();
    // A caption of exactly "All Config Change;" means the root is fully checked, so every listed
    // change becomes a source in list order.
    if (caption == QString::fromLatin1(kAllChanges) + QLatin1Char(';')) {
        m_sources = m_listed;
    } else {
        // SkipEmptyParts drops the empty piece after the last ";", and an empty caption yields no
        // sources.
        for (const QString& part : caption.split(QLatin1Char(';'), Qt::SkipEmptyParts))
            m_sources.push_back(part);
    }
    QDialog::accept();
}
