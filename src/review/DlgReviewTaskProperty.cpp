/*
 * Edits the workspace's catalogue of review task types and statuses as a three-level tree: one
 * root item, task items under it and status items under each task, each tagged with its Kind in
 * the item data. On first show it loads the catalogue and builds a parallel image list (m_images),
 * plus maps from each task and each (task, status) pair to an image index. It then fills the tree
 * from those maps. Add, Modify and Delete act on the current item's kind and keep the maps in step
 * with the catalogue. The approval check boxes write straight to the catalogue, and both Close and
 * reject save it.
 */
#include "DlgReviewTaskProperty.h"

#include "ControlId.h"
#include "DlgSelectIconForReviewTask.h"
#include "KvEnvironment.h"
#include "ReviewIcons.h"
#include "ReviewTaskProperty.h"
#include "WinTypes.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>
#include <QTreeWidget>

namespace {
// Role under which each item stores its Kind; KindOf reads it back as an int.
constexpr int kKindRole = Qt::UserRole;
}

// Only builds the fixed-geometry controls; the catalogue and tree are filled later by
// OnInitDialog, at first show.
CDlgReviewTaskProperty::CDlgReviewTaskProperty(QWidget* parent)
    : QDialog(parent), m_catalogue(CReviewTaskProperty::Instance())
{
    setWindowTitle("History Task Properties");
    auto* group = new QGroupBox(this);
    group->setGeometry(8, 4, 330, 372);
    m_tree = new QTreeWidget(this);
    ui::SetId(m_tree, kIdTree);
    m_tree->setHeaderHidden(true);
    m_tree->setRootIsDecorated(true);
    m_tree->setIconSize(QSize(16, 16));
    m_tree->setGeometry(16, 20, 314, 348);
    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this] { OnTvnSelchangedTreeZchangeTastkProperty(); });
    connect(m_tree, &QTreeWidget::itemClicked, this, [this] { OnNMClickTreeZchangeTastkProperty(); });

    auto button = [this](const char* text, int id, int y) {
        auto* b = new QPushButton(text, this);
        ui::SetId(b, id);
        // No button becomes the default when focused, so Enter in the tree does not press Add,
        // Modify, Delete or Close.
        b->setAutoDefault(false);
        b->setGeometry(350, y, 90, 28);
        return b;
    };
    m_add = button("Add", kIdAdd, 12);
    m_modify = button("Modify", kIdModify, 48);
    m_delete = button("Delete", kIdDelete, 84);
    QPushButton* close = button("Close", kIdClose, 348);
    connect(m_add, &QPushButton::clicked, this, [this] { OnBnClickedButtonZchangeTaskAdd(); });
    connect(m_modify, &QPushButton::clicked, this, [this] { OnBnClickedButtonZchangeTaskModify(); });
    connect(m_delete, &QPushButton::clicked, this, [this] { OnBnClickedButtonZchangeTaskDelete(); });
    connect(close, &QPushButton::clicked, this, [this] { OnBnClickedButtonZchangeTaskClose(); });

    m_approves = new QCheckBox("The selected status approves the change", this);
    ui::SetId(m_approves, kIdApproves);
    m_approves->setGeometry(12, 384, 420, 22);
    connect(m_approves, &QCheckBox::toggled, this, [this](bool on) { OnApprovesToggled(on); });
    m_requireApproval = new QCheckBox("Require an approving review before Execute", this);
    ui::SetId(m_requireApproval, kIdRequireApproval);
    m_requireApproval->setGeometry(12, 410, 420, 22);
    // m_updating is set while code, not the user, changes the box, so loading the stored value
    // does not write it straight back.
    connect(m_requireApproval, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_updating)
            m_catalogue->SetApprovalRequired(on);
    });
    setFixedSize(452, 442);
}

int CDlgReviewTaskProperty::KindOf(const QTreeWidgetItem* item)
{
    // A null item or one without kind data gives 0, which matches no Kind, so UpdateButtons
    // disables every action and the handlers do nothing.
    return item ? item->data(0, kKindRole).toInt() : 0;
}

int CDlgReviewTaskProperty::GetTaskImage(const QString& task) const
{
    auto it = m_taskImages.find(task);
    // -1 is the unknown value that SetItemImage ignores, leaving the item without an icon.
    return it == m_taskImages.end() ? -1 : it->second;
}

int CDlgReviewTaskProperty::GetStatusImage(const QString& task, const QString& status) const
{
    auto it = m_statusImages.find({task, status});
    return it == m_statusImages.end() ? -1 : it->second;
}

void CDlgReviewTaskProperty::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // OnInitDialog runs only on the first show; later shows keep the tree and image list as
    // edited.
    if (!m_initialised)
        OnInitDialog();
}

int CDlgReviewTaskProperty::AddImage(const QString& path)
{
    // An unreadable icon still takes its place, so indexes stay those of the entries.
    QImage img = review::LoadIcon16(path);
    if (img.isNull()) {
        img = QImage(review::kIconSize, review::kIconSize, QImage::Format_ARGB32);
        img.fill(Qt::transparent);
    }
    m_images.push_back(img);
    // Returns the index of the appended image. Indexes are never reused, so images of deleted or
    // replaced entries stay in the list and the other indexes stay valid.
    return static_cast<int>(m_images.size()) - 1;
}

void CDlgReviewTaskProperty::SetItemImage(QTreeWidgetItem* item, int image)
{
    // Out-of-range indexes, such as -1 from GetTaskImage, leave the item's icon unchanged.
    if (item && image >= 0 && image < static_cast<int>(m_images.size()))
        item->setIcon(0, QIcon(QPixmap::fromImage(m_images[static_cast<size_t>(image)])));
}

QTreeWidgetItem* CDlgReviewTaskProperty::AddItem(QTreeWidgetItem* parent, const QString& text, int image, Kind kind)
{
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_tree);
    item->setText(0, text);
    item->setData(0, kKindRole, static_cast<int>(kind));
    SetItemImage(item, image);
    return item;
}

// Image indexes follow catalogue order: the root gets 0, then each task is followed by its
// statuses. For example, task A gets 1, its two statuses get 2 and 3, and task B gets 4.
void CDlgReviewTaskProperty::OnInitDialog()
{
    m_initialised = true;
    m_catalogue->Load();
    m_images.clear();
    m_taskImages.clear();
    m_statusImages.clear();
    const int rootImage = AddImage(m_catalogue->GetRootIconFullPath());
    StringList tasks;
    m_catalogue->GetAllTaskNames(tasks);
    for (const QString& task : tasks) {
        m_taskImages[task] = AddImage(m_catalogue->GetTaskIconFullPath(task));
        StringList statuses;
        m_catalogue->GetAllStatusNames(statuses, task);
        for (const QString& status : statuses)
            m_statusImages[{task, status}] = AddImage(m_catalogue->GetStatusIconFullPath(task, status));
    }

    m_tree->clear();
    m_root = AddItem(nullptr, kRootText, rootImage, kKindRoot);
    // Tasks are added in m_taskImages order, which Utf8Less sorts by UTF-8 bytes, so the tree
    // lists tasks in that byte order rather than catalogue order; statuses keep catalogue order.
    for (const auto& [task, image] : m_taskImages) {
        QTreeWidgetItem* item = AddItem(m_root, task, image, kKindTask);
        StringList statuses;
        m_catalogue->GetAllStatusNames(statuses, task);
        for (const QString& status : statuses) {
            QTreeWidgetItem* s = AddItem(item, status, GetStatusImage(task, status), kKindStatus);
            ShowApprovalMark(s);
        }
        item->setExpanded(true);
    }
    m_root->setExpanded(true);
    m_updating = true;
    m_requireApproval->setChecked(m_catalogue->IsApprovalRequired());
    m_updating = false;
    m_tree->setCurrentItem(m_root);
    UpdateButtons();
}

void CDlgReviewTaskProperty::ShowApprovalMark(QTreeWidgetItem* item)
{
    if (KindOf(item) != kKindStatus)
        return;
    // Approving statuses stand out in bold.
    QFont f = item->font(0);
    // item->parent() is a task item here, since only status items pass the kind check above.
    f.setBold(m_catalogue->IsApprovingStatus(item->parent()->text(0), item->text(0)));
    item->setFont(0, f);
}

void CDlgReviewTaskProperty::UpdateButtons()
{
    const int kind = KindOf(m_tree->currentItem());
    // Add applies to the root (a new task) or a task (a new status); Modify and Delete apply to
    // tasks and statuses, never the root.
    m_add->setEnabled(kind == kKindRoot || kind == kKindTask);
    m_modify->setEnabled(kind == kKindTask || kind == kKindStatus);
    m_delete->setEnabled(kind == kKindTask || kind == kKindStatus);
    // Setting the check box fires OnApprovesToggled; m_updating makes that call return without
    // writing the catalogue.
    m_updating = true;
    QTreeWidgetItem* item = m_tree->currentItem();
    m_approves->setEnabled(kind == kKindStatus);
    // The && stops before item->parent() unless the item is a status, so the root or a null
    // current item is never dereferenced.
    m_approves->setChecked(kind == kKindStatus &&
                           m_catalogue->IsApprovingStatus(item->parent()->text(0), item->text(0)));
    m_updating = false;
}

void CDlgReviewTaskProperty::OnApprovesToggled(bool on)
{
    QTreeWidgetItem* item = m_tree->currentItem();
    // Ignores toggles made by code and any current item that is not a status.
    if (m_updating || KindOf(item) != kKindStatus)
        return;
    m_catalogue->SetApprovingStatus(item->parent()->text(0), item->text(0), on);
    ShowApprovalMark(item);
}

void CDlgReviewTaskProperty::OnTvnSelchangedTreeZchangeTastkProperty()
{
    UpdateButtons();
}

void CDlgReviewTaskProperty::OnBnClickedButtonZchangeTaskAdd()
{
    // The selector dialog writes the catalogue itself on OK, so here only the image list, the maps
    // and the tree are brought in step. Kinds other than root and task do nothing.
    QTreeWidgetItem* item = m_tree->currentItem();
    const int kind = KindOf(item);
    if (kind == kKindRoot) {
        CDlgSelectIconForReviewTask dlg(true, true, this);
        if (dlg.exec() != QDialog::Accepted)
            return;
        const QString task = dlg.GetInputName();
        const int image = AddImage(dlg.GetNewIconPath());
        m_taskImages[task] = image;
        QTreeWidgetItem* added = AddItem(m_root, task, image, kKindTask);
        m_tree->setCurrentItem(added);
    } else if (kind == kKindTask) {
        const QString task = item->text(0);
        CDlgSelectIconForReviewTask dlg(true, false, this);
        dlg.SetSrcTaskName(task);
        if (dlg.exec() != QDialog::Accepted)
            return;
        const QString status = dlg.GetInputName();
        const int image = AddImage(dlg.GetNewIconPath());
        m_statusImages[{task, status}] = image;
        QTreeWidgetItem* added = AddItem(item, status, image, kKindStatus);
        // The task is expanded so the new status shows.
        item->setExpanded(true);
        m_tree->setCurrentItem(added);
    }
}

void CDlgReviewTaskProperty::OnBnClickedButtonZchangeTaskModify()
{
    QTreeWidgetItem* item = m_tree->currentItem();
    const int kind = KindOf(item);
    if (kind != kKindTask && kind != kKindStatus)
        return;
    const bool isTask = kind == kKindTask;
    // A status's task name comes from its parent item.
    const QString task = isTask ? item->text(0) : item->parent()->text(0);
    const QString status = isTask ? QString() : item->text(0);
    CDlgSelectIconForReviewTask dlg(false, isTask, this);
    if (isTask)
        dlg.SetSrcTaskName(task);
    else
        dlg.SetSrcStatusName(task, status);
    if (dlg.exec() != QDialog::Accepted)
        return;
    // IsWritten is false when OK was pressed with neither the name nor the picture changed, so the
    // item and maps stay as they are.
    if (dlg.IsWritten()) {
        // A modification always records a freshly written icon (a rename writes a copy of the
        // present picture), so the item shows what the catalogue now holds.
        const int image = AddImage(dlg.GetNewIconPath());
        SetItemImage(item, image);
        const QString name = dlg.GetInputName();
        if (isTask) {
            // Erase then insert covers both a rename and an unchanged name; with the same name the
            // entry just takes the new index.
            m_taskImages.erase(task);
            m_taskImages[name] = image;
            if (name != task) {
                // The statuses' images follow their task's new name.
                for (int i = 0; i < item->childCount(); ++i) {
                    const QString s = item->child(i)->text(0);
                    // Keys are (task, status), so each child's entry moves to the new task name
                    // with its image index kept; the child items themselves keep their text.
                    auto it = m_statusImages.find({task, s});
                    if (it != m_statusImages.end()) {
                        const int statusImage = it->second;
                        m_statusImages.erase(it);
                        m_statusImages[{name, s}] = statusImage;
                    }
                }
            }
        } else {
            m_statusImages.erase({task, status});
            m_statusImages[{task, name}] = image;
        }
        item->setText(0, name);
    }
    // Buttons are refreshed explicitly, since the current item may not have changed.
    m_tree->setCurrentItem(item);
    UpdateButtons();
}

void CDlgReviewTaskProperty::OnBnClickedButtonZchangeTaskDelete()
{
    QTreeWidgetItem* item = m_tree->currentItem();
    const int kind = KindOf(item);
    if (kind == kKindTask) {
        const QString task = item->text(0);
        m_catalogue->DeleteTask(task);
        m_taskImages.erase(task);
        // Removes every (task, status) entry whose task half is the deleted task.
        std::erase_if(m_statusImages, [&](const auto& e) { return e.first.first == task; });
    } else if (kind == kKindStatus) {
        const QString task = item->parent()->text(0);
        m_catalogue->DeleteStatus(task, item->text(0));
        m_statusImages.erase({task, item->text(0)});
    } else {
        return;
    }
    // Deleting the item also removes its child items from the tree.
    delete item;
    UpdateButtons();
}

void CDlgReviewTaskProperty::OnBnClickedButtonZchangeTaskClose()
{
    m_catalogue->Save();
    if (KvEnvironment::Instance()->IsShareWorkspace())
        CReviewTaskProperty::UploadToRv();
    QDialog::accept();
}

void CDlgReviewTaskProperty::reject()
{
    // Edits are made on the catalogue at once; leaving by Esc or the close box keeps them too.
    m_catalogue->Save();
    CReviewTaskProperty::UploadToRv();
    QDialog::reject();
}
