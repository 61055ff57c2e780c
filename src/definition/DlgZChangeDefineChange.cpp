/*
 * Builds the define-change step page: a device tree on the left and, on the right, one of four
 * panels chosen by the selected tree row. The four panels are the template, the summary note, a
 * device's configuration file, and a single device's editors. Panels are created on first need and
 * kept; ShowPanel hides the others, so at most one is visible, and LayoutPanels places everything
 * by hand from the margins and a tree width. The user drags the splitter bar to set that width,
 * and it is saved to layout.ini when the drag ends. Clicking a category root shows a small
 * quick-add bar below it, and right-clicking opens a context menu trimmed to the row's kind and
 * the workspace mode. Both routes send command IDs through OnCommand to handlers that change the
 * tree and the task and act on the current tree item.
 */
#include "DlgZChangeDefineChange.h"

#include "CMCommonUtil.h"
#include "ControlId.h"
#include "DefinitionUi.h"
#include "DlgBatchDefineChange.h"
#include "DlgChangeProperties.h"
#include "DlgChildCfgFile.h"
#include "DlgSelectDeviceFromMap.h"
#include "DlgSingleDefineGeneralUI.h"
#include "KvEnvironment.h"
#include "KvFileSystem.h"
#include "MessageBox.h"
#include "Rect.h"
#include "ZChange.h"
#include "liveaccess/GuiLiveAccessCenter.h"
#include "liveaccess/TerminalWindow.h"
#include "map/GuiMapCenter.h"
#include "map/MapPath.h"
#include "map/MapUtil.h"
#include "map/ZMapDocument.h"
#include "netdata/NetworkData.h"
#include "summary/DlgChildSummaryNote.h"
#include "tasks/DlgChangeManagement.h"

#include <QEvent>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QMouseEvent>
#include <QPainter>
#include <QSettings>
#include <QHBoxLayout>
#include <QPushButton>
#include <QResizeEvent>

#include <algorithm>
#include <functional>

namespace {

// Pixel gap between the page's edges and the tree group or panel, used on all four sides in
// LayoutPanels.
constexpr int kMargin = 7;
// Tree width used when layout.ini holds no saved value yet.
constexpr int kGroupWidth = 240;
// TreeWidth never goes below kMinTreeWidth; it also keeps at least kMinPanelWidth for the panel,
// as long as the page is wide enough for both.
constexpr int kMinTreeWidth = 150;
constexpr int kMinPanelWidth = 300;

// Settings file in the user data folder: read once in the constructor and written each time a
// splitter drag ends.
QString LayoutFile()
{
    return KvFileSystem::GetUserDataFolder() + QStringLiteral("/layout.ini");
}
// The value stored under this key is the clamped width returned by TreeWidth, not the raw width
// that was requested.
const char* const kTreeWidthKey = "DefineChange/TreeWidth";

// The bar between the tree and the panel: dragging it moves the boundary.
class CSplitterBar : public QWidget {
public:
    // moved receives the horizontal distance since the previous mouse event; done runs once on
    // release, and only after a left-button press started a drag.
    CSplitterBar(QWidget* parent, std::function<void(int dx)> moved, std::function<void()> done)
        : QWidget(parent), m_moved(std::move(moved)), m_done(std::move(done))
    {
        setCursor(Qt::SplitHCursor);
        setToolTip(QStringLiteral("Drag to share the width between the device tree and the panel"));
    }

protected:
    // Global coordinates are used because the bar itself moves while it is dragged, which would
    // make positions local to the bar drift.
    void mousePressEvent(QMouseEvent* e) override
    {
        if (e->button() == Qt::LeftButton)
            m_from = e->globalPosition().toPoint().x();
    }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        // m_from stays negative until a left-button press, so moves without that press are
        // ignored.
        if (m_from < 0)
            return;
        const int x = e->globalPosition().toPoint().x();
        // Deltas are taken from the last event, not from the press: a press at x=500 and moves to
        // 510 and then 507 report +10 and then -3.
        m_moved(x - m_from);
        m_from = x;
    }
    void mouseReleaseEvent(QMouseEvent*) override
    {
        // A release with no drag in progress (for example a right click) does not write the
        // settings.
        if (m_from >= 0)
            m_done();
        m_from = -1;
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setPen(palette().color(QPalette::Mid));
        const int x = width() / 2;
        // Draws a grip of six dots, 4 pixels apart, at offsets -10, -6, -2, 2, 6 and 10 from the
        // vertical centre.
        for (int y = height() / 2 - 10; y <= height() / 2 + 10; y += 4)
            p.drawPoint(x, y);
    }

private:
    std::function<void(int)> m_moved;
    std::function<void()> m_done;
    int m_from = -1;
};

// Registered during static initialisation; the factory builds no page when there is no task.
const bool kRegistered = RegisterStepPage(steppage::kDefineChange,
                                          [](CZChange* change, CDlgChangeManagement* window, QWidget* parent) -> QWidget* {
                                              return change ? new CDlgZChangeDefineChange(change, window, parent) : nullptr;
                                          });

// Returns an empty name when the item's node data is not a CDeviceNodeData, so callers pass the
// parent row for an interface (see OnSelChangedTree).
QString DeviceNameOf(HTREEITEM item)
{
    auto* d = dynamic_cast<CDeviceNodeData*>(CDeviceTreeAccessor::GetNodeData(item));
    return d ? d->m_deviceName : QString();
}

} // namespace

// Steps run in order: tree, splitter, template panel, quick-add bar, signal connections, then the
// first selection. The template panel must exist before any selection handler can show it.
CDlgZChangeDefineChange::CDlgZChangeDefineChange(CZChange* change, CDlgChangeManagement* window, QWidget* parent)
    : QWidget(parent), m_pZChange(change), m_window(window)
{
    defui::RegisterMenus();
    ui::SetId(this, kTemplateId);
    m_group = new QGroupBox(QStringLiteral("Selected Devices and Interfaces"), this);
    ui::SetId(m_group, kIdGroupBox);
    auto* groupLayout = new QHBoxLayout(m_group);
    groupLayout->setContentsMargins(4, 4, 4, 4);
    m_tree = new CDeviceTreeAccessor(m_group);
    ui::SetId(m_tree, kIdTree);
    groupLayout->addWidget(m_tree);
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    // The page filters the tree's events only to see its focus-out, which hides the quick-add bar.
    m_tree->installEventFilter(this);

    {
        QSettings settings(LayoutFile(), QSettings::IniFormat);
        // The stored width is not clamped here; TreeWidth clamps it each time it is used, against
        // the page's current width.
        m_treeWidth = settings.value(kTreeWidthKey, kGroupWidth).toInt();
    }
    // While dragging, the width only changes the layout; the release calls SetTreeWidth again with
    // remember set, which saves it.
    m_splitter = new CSplitterBar(
        this, [this](int dx) { SetTreeWidth(TreeWidth() + dx, false); }, [this] { SetTreeWidth(TreeWidth(), true); });
    ui::SetId(m_splitter, kIdSplitter);

    // The template panel exists before any selection can ask for it.
    m_templatePanel = std::make_shared<CDlgBatchDefineChange>(m_pZChange, this, this);
    m_templatePanel->hide();

    // Opening: tree, then the template entry selected with its panel.
    m_tree->SetZChange(m_pZChange);
    m_tree->InitImageList();
    m_tree->RefreshTree();
    m_tree->SetProgressStep(-1);

    // The quick-add bar is a child of the page laid over the tree, so it moves, hides and
    // scales with the window instead of floating at a screen position of its own.
    auto* bar = new QFrame(this);
    bar->setFrameShape(QFrame::StyledPanel);
    bar->setAutoFillBackground(true);
    m_popup = bar;
    auto* popupLayout = new QHBoxLayout(m_popup);
    popupLayout->setContentsMargins(1, 1, 1, 1);
    popupLayout->setSpacing(1);
    auto* select = new QPushButton(QStringLiteral("Select Devices"), m_popup);
    auto* import = new QPushButton(QStringLiteral("Import Config File"), m_popup);
    ui::SetId(select, kIdQuickSelect);
    ui::SetId(import, kIdQuickImport);
    // Both buttons go through OnCommand like the context menu does, so they act on the current
    // tree item: the category root the bar was shown below.
    for (QPushButton* b : {select, import}) {
        b->setAutoDefault(false);
        b->setFocusPolicy(Qt::NoFocus); // clicking it must not take the focus from the tree
        popupLayout->addWidget(b);
    }
    connect(select, &QPushButton::clicked, this, [this] { OnCommand(defui::kCmdAddDevices); });
    connect(import, &QPushButton::clicked, this, [this] { OnCommand(defui::kCmdImportConfigFile); });
    m_popup->hide();

    connect(m_tree, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current, QTreeWidgetItem*) { OnSelChangedTree(current); });
    connect(m_tree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item, int) { OnClickTree(item); });
    connect(m_tree, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        if (QTreeWidgetItem* item = m_tree->itemAt(pos))
            OnRClickTree(item, m_tree->viewport()->mapToGlobal(pos));
    });
    // The page is not shown yet, so OnSelChangedTree returns early for this selection; the
    // template panel is therefore shown and refreshed directly below.
    m_tree->setCurrentItem(m_tree->topLevelItem(0));

    ShowPanel(m_templatePanel.get());
    m_templatePanel->Refresh();
    LayoutPanels();
    if (m_pZChange)
        m_pZChange->UpdateProgress(100);
}

// m_busy is set first so that selection changes raised while panels and the tree are torn down are
// ignored. The panels are released before the tree is deleted, because the single-device panel was
// given the tree pointer.
CDlgZChangeDefineChange::~CDlgZChangeDefineChange()
{
    CloseMessages();
    m_busy = true;
    m_popup->hide();
    m_templatePanel.reset();
    m_summaryNote.reset();
    m_cfgFile.reset();
    m_singleDevice.reset();
    delete m_tree;
    m_tree = nullptr;
}

// Returns null once the destructor has cleared m_tree.
HTREEITEM CDlgZChangeDefineChange::Selected() const
{
    return m_tree ? m_tree->currentItem() : nullptr;
}

// Checks the panels in a fixed order and returns the first one not hidden, or null when none is
// shown.
QWidget* CDlgZChangeDefineChange::GetVisiblePanel() const
{
    for (QWidget* w : std::initializer_list<QWidget*>{m_templatePanel.get(), m_summaryNote.get(), m_cfgFile.get(),
                                                      m_singleDevice.get()})
        if (w && !w->isHidden())
            return w;
    return nullptr;
}

// The quick-add bar is hidden because it was positioned for the old size.
void CDlgZChangeDefineChange::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // The bar was placed for the old size; it comes back with the next click.
    if (m_popup)
        m_popup->hide();
    LayoutPanels();
}

// The upper bound leaves room for the margins, the gap and a minimum panel. For example, on a
// 1000-pixel page the tree can grow to 686 minus kPanelGap. On a page too narrow for both, the
// bound falls to kMinTreeWidth and the panel shrinks instead.
int CDlgZChangeDefineChange::TreeWidth() const
{
    // What the user chose, as far as the page's width allows a usable panel beside it.
    const int most = std::max(kMinTreeWidth, width() - 2 * kMargin - kPanelGap - kMinPanelWidth);
    return std::clamp(m_treeWidth, kMinTreeWidth, most);
}

// The stored width is only floored, not capped. The splitter starts each step from the clamped
// TreeWidth, though, so dragging past the right limit does not build up an oversized value.
void CDlgZChangeDefineChange::SetTreeWidth(int width, bool remember)
{
    m_treeWidth = std::max(kMinTreeWidth, width);
    LayoutPanels();
    if (remember) {
        QSettings settings(LayoutFile(), QSettings::IniFormat);
        settings.setValue(kTreeWidthKey, TreeWidth());
    }
}

// The tree group runs from the margin to margin plus TreeWidth. Its bottom is floored at the
// margin, so a very short page gives a zero height, never a negative one.
void CDlgZChangeDefineChange::LayoutPanels()
{
    CRect group(kMargin, kMargin, kMargin + TreeWidth(), std::max(kMargin, height() - kMargin));
    m_group->setGeometry(group.left, group.top, group.Width(), group.Height());
    // The splitter fills the kPanelGap-wide strip right of the group; the visible panel takes the
    // rest up to the right margin, with its width floored at zero.
    if (m_splitter)
        m_splitter->setGeometry(group.right, group.top, kPanelGap, group.Height());
    if (QWidget* panel = GetVisiblePanel()) {
        int left = group.right + kPanelGap;
        CRect r(left, group.top, std::max(left, width() - kMargin), group.bottom);
        panel->setGeometry(r.left, r.top, r.Width(), r.Height());
    }
}

void CDlgZChangeDefineChange::HidePanels()
{
    for (QWidget* w : std::initializer_list<QWidget*>{m_templatePanel.get(), m_summaryNote.get(), m_cfgFile.get(),
                                                      m_singleDevice.get()})
        if (w)
            w->hide();
}

// panel must be non-null; every other panel is hidden first, so GetVisiblePanel finds only this
// one.
void CDlgZChangeDefineChange::ShowPanel(QWidget* panel)
{
    HidePanels();
    panel->show();
    LayoutPanels();
}

// A hidden template panel is not refreshed here; OnSelChangedTree refreshes it whenever it is
// selected again.
void CDlgZChangeDefineChange::RefreshTemplatePanelIfVisible()
{
    if (m_templatePanel && !m_templatePanel->isHidden())
        m_templatePanel->Refresh();
}

bool CDlgZChangeDefineChange::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_tree && event->type() == QEvent::FocusOut)
        OnKillFocusTree();
    // Returns the base result, so the focus-out event still reaches the tree.
    return QWidget::eventFilter(watched, event);
}

void CDlgZChangeDefineChange::OnKillFocusTree()
{
    if (m_popup)
        m_popup->hide();
}

// The bar is placed 16 pixels in from the row's left edge and just under the row, in page
// coordinates. It is shrunk to the page's size if needed.
void CDlgZChangeDefineChange::ShowPopupBelow(HTREEITEM item)
{
    m_popup->adjustSize();
    const QRect itemRect = m_tree->visualItemRect(item);
    QPoint at = m_tree->viewport()->mapTo(this, QPoint(itemRect.left() + 16, itemRect.bottom() + 1));
    // Inside the page, whatever its size: clamp to the page and keep the bar over the item's row
    // when there is no room below it.
    const QSize size = m_popup->size().boundedTo(this->size());
    m_popup->resize(size);
    at.setX(std::clamp(at.x(), 0, std::max(0, width() - size.width())));
    // If the bar would overflow the bottom, it goes above the row instead. QRect's bottom is
    // top+height-1, so y becomes rowTop-barHeight and the bar ends exactly at the row's top edge.
    // For example, a row at top 571 with height 20 and a bar 30 high puts the bar at 541.
    if (at.y() + size.height() > height())
        at.setY(std::max(0, at.y() - itemRect.height() - size.height()));
    m_popup->move(at);
    m_popup->show();
    m_popup->raise();
}

// Category roots show the quick-add bar. A change entry leaves the bar as it is, and any other
// kind hides it.
void CDlgZChangeDefineChange::OnClickTree(HTREEITEM item)
{
    int kind = CDeviceTreeAccessor::GetKind(item);
    if (kind >= treekind::kChangedRoot && kind <= treekind::kImpactedRoot)
        ShowPopupBelow(item);
    else if (kind != treekind::kChangeEntry)
        m_popup->hide();
}

// Ignored while the page is busy or not visible, and for a null item. Each case below reuses a
// panel created on first need.
void CDlgZChangeDefineChange::OnSelChangedTree(HTREEITEM item)
{
    if (m_busy || !m_tree || !m_tree->isVisible() || !item)
        return;
    m_tree->scrollToItem(item);
    int kind = CDeviceTreeAccessor::GetKind(item);
    QString changeId = CDeviceTreeAccessor::GetChangeIdOf(item);
    // Modification marking is switched off while the new note target is loaded and switched back
    // on afterwards.
    auto noteTarget = [&](int type, const QString& name) {
        if (!m_summaryNote)
            m_summaryNote = std::make_shared<CDlgChildSummaryNote>(m_pZChange, this);
        ShowPanel(m_summaryNote.get());
        m_summaryNote->SetMarkModified(false);
        m_summaryNote->SetNoteTarget(type, name);
        m_summaryNote->SetMarkModified(true);
    };
    switch (kind) {
    case treekind::kTemplate:
        ShowPanel(m_templatePanel.get());
        m_templatePanel->Refresh();
        break;
    case treekind::kChangeEntry:
        noteTarget(NOTE_TYPE_CHANGE, changeId);
        break;
    case treekind::kChangedRoot:
    case treekind::kAddedRoot:
    case treekind::kRemovedRoot:
    case treekind::kUpgradedRoot:
        // The note type is computed as the root kind plus two, so these four roots must keep their
        // order, each two below its note type.
        noteTarget(kind + 2, changeId);
        break;
    case treekind::kImpactedRoot:
        noteTarget(NOTE_TYPE_IMPACTED_DEVICES, QString());
        break;
    case treekind::kChangedDevice:
    case treekind::kInterface: {
        // An interface row shows the editors of the device it belongs to.
        HTREEITEM device = kind == treekind::kInterface ? item->parent() : item;
        if (!m_singleDevice) {
            m_singleDevice = std::make_shared<CDlgSingleDefineGeneralUI>(m_pZChange, this);
            m_singleDevice->SetDeviceTree(m_tree);
        }
        ShowPanel(m_singleDevice.get());
        m_singleDevice->RefreshDeviceName(changeId, DeviceNameOf(device));
        m_popup->hide();
        break;
    }
    case treekind::kAddedDevice:
    case treekind::kRemovedDevice:
    case treekind::kUpgradedDevice:
    case treekind::kImpactedDevice: {
        if (!m_cfgFile)
            m_cfgFile = std::make_shared<CDlgChildCfgFile>(m_pZChange, this);
        ShowPanel(m_cfgFile.get());
        QString device = DeviceNameOf(item);
        // Shows the device's configuration file from the current baseline.
        m_cfgFile->ShowConfigFile(device, CCMCommonUtil::GetCfgPathInCurBaseline(device));
        m_popup->hide();
        break;
    }
    default:
        break;
    }
}

// Returns an empty menu in three cases: the kind has no menu, the menu fails to load, or a shared
// workspace has no current GNI. The caller treats an empty menu as nothing to show.
ui::CMenu CDlgZChangeDefineChange::ContextMenuFor(HTREEITEM item) const
{
    ui::CMenu loaded;
    int kind = CDeviceTreeAccessor::GetKind(item);
    UINT menuId = 0;
    bool shared = KvEnvironment::Instance()->IsShareWorkspace();
    if (kind >= treekind::kChangedRoot && kind <= treekind::kImpactedRoot)
        menuId = defui::kMenuCategory;
    else if (treekind::IsDevice(kind))
        menuId = shared ? defui::kMenuSharedDevice : defui::kMenuDevice;
    else if (kind == treekind::kInterface)
        menuId = defui::kMenuInterface;
    else if (kind == treekind::kChangeEntry)
        menuId = defui::kMenuChange;
    // Only the first submenu of the loaded resource is used as the popup.
    if (!menuId || !loaded.LoadMenu(menuId) || !loaded.GetSubMenu(0))
        return ui::CMenu();
    ui::CMenu menu = *loaded.GetSubMenu(0);
    if (treekind::IsDevice(kind)) {
        if (shared) {
            auto gni = GetCurrentGNI(false);
            if (!gni)
                return ui::CMenu();
            if (kind == treekind::kImpactedDevice)
                menu.RemoveMenu(defui::kCmdMoveToImpactedShared);
            if (kind != treekind::kChangedDevice)
                menu.RemoveMenu(defui::kCmdAddInterfacesShared);
            // In a shared workspace, entries that need the device's live settings are removed when
            // the GNI does not hold the device. A first entry with ID zero, which would then lead
            // the menu, is removed as well.
            if (!gni->HasDevice(DeviceNameOf(item))) {
                menu.RemoveMenu(defui::kCmdSharedDeviceSettings);
                menu.RemoveMenu(defui::kCmdCliSettings);
                menu.RemoveMenu(defui::kCmdOpenTerminal);
                if (menu.GetMenuItemCount() > 0 && menu.GetMenuItemID(0) == 0)
                    menu.RemoveMenu(0, MF_BYPOSITION);
            }
        } else {
            if (kind == treekind::kImpactedDevice)
                menu.RemoveMenu(defui::kCmdMoveToImpacted);
            if (kind != treekind::kChangedDevice)
                menu.RemoveMenu(defui::kCmdAddInterfaces);
        }
    } else if (kind == treekind::kChangeEntry && CDeviceTreeAccessor::GetChangeIdOf(item) == CZChange::kFirstChangeId) {
        menu.RemoveMenu(defui::kCmdRemoveChange);
    }
    return menu;
}

// The clicked row becomes the current item before the menu opens, because every command acts on
// Selected(). Selecting it also switches the panel through OnSelChangedTree.
void CDlgZChangeDefineChange::OnRClickTree(HTREEITEM item, const QPoint& globalPos)
{
    if (!item)
        return;
    m_tree->setCurrentItem(item);
    m_tree->scrollToItem(item);
    m_popup->hide();
    ui::CMenu menu = ContextMenuFor(item);
    // No menu is shown when it has no items, for example for the template row.
    if (menu.GetMenuItemCount() == 0)
        return;
    menu.TrackPopupMenu(TPM_RIGHTBUTTON, globalPos, this, this);
}

// The shared and non-shared variants of a command go to the same handler. The handlers check the
// selected item's kind again themselves.
void CDlgZChangeDefineChange::OnCommand(UINT id)
{
    switch (id) {
    case defui::kCmdAddDevices:
        OnAddDevices();
        break;
    case defui::kCmdImportFromMap:
        OnImportFromMap();
        break;
    case defui::kCmdImportConfigFile:
        OnImportConfigFile();
        break;
    case defui::kCmdSharedDeviceSettings:
    case defui::kCmdDeviceSettings:
        OnDeviceSettings();
        break;
    case defui::kCmdCliSettings:
        OnCliSettings();
        break;
    case defui::kCmdOpenTerminal:
        if (treekind::IsDevice(CDeviceTreeAccessor::GetKind(Selected())))
            CTerminalWindow::Open(DeviceNameOf(Selected()), window());
        break;
    case defui::kCmdMoveToImpactedShared:
    case defui::kCmdMoveToImpacted:
        OnMoveToImpacted();
        break;
    case defui::kCmdAddInterfacesShared:
    case defui::kCmdAddInterfaces:
        OnAddInterfaces();
        break;
    case defui::kCmdRemoveDeviceShared:
    case defui::kCmdRemoveDevice:
        m_tree->RemoveDeviceItem(Selected());
        break;
    case defui::kCmdRemoveInterface:
        m_tree->RemoveInterfaceItem(Selected());
        break;
    case defui::kCmdNewChange:
        OnNewChange();
        break;
    case defui::kCmdRemoveChange:
        OnRemoveChange();
        break;
    case defui::kCmdChangeProperties:
        OnChangeProperties();
        break;
    case defui::kCmdClearConfiglets:
        OnClearConfiglets();
        break;
    default:
        break;
    }
}

// Handles only the template-applied message; for it, wParam carries a pointer to the change ID,
// and returns 1. A null pointer skips the configlet-count refresh but still updates the to-do tag.
LRESULT CDlgZChangeDefineChange::OnMessage(UINT msg, WPARAM wParam, LPARAM)
{
    if (msg != defui::kMsgTemplateApplied)
        return 0;
    if (const auto* changeId = reinterpret_cast<const QString*>(wParam))
        m_tree->RefreshConfigletCounts(*changeId);
    if (m_window)
        m_window->UpdateTodoTag();
    return 1;
}

void CDlgZChangeDefineChange::SaveSummaryNote()
{
    if (m_summaryNote)
        m_summaryNote->SaveNote();
}

// The impacted root takes devices without interfaces. The other roots take each device under the
// target's change, and interfaces are inserted only under the changed root and only when the
// device row was created.
void CDlgZChangeDefineChange::AddDevicesTo(HTREEITEM target, const std::map<QString, std::vector<QString>>& devices,
                                           const QString& title)
{
    defui::CProgressWindow progress(this, title);
    int kind = CDeviceTreeAccessor::GetKind(target);
    QString changeId = CDeviceTreeAccessor::GetChangeIdOf(target);
    int done = 0;
    for (const auto& [device, interfaces] : devices) {
        if (kind == treekind::kImpactedRoot) {
            m_tree->InsertImpactedDevice(target, device);
        } else {
            HTREEITEM item = m_tree->InsertCategoryDevice(target, changeId, device);
            if (item && kind == treekind::kChangedRoot && !interfaces.empty())
                m_tree->InsertInterfaces(item, interfaces, changeId, device);
        }
        // Progress is the share of devices done. For three devices it reads 33, 66 and then 100;
        // the division runs only inside the loop, so an empty map never reaches it.
        progress.SetPos(static_cast<int>(++done * 100 / devices.size()));
    }
}

// Only a category root (changed to impacted) accepts new devices; for any other selection, the
// command does nothing.
void CDlgZChangeDefineChange::OnAddDevices()
{
    HTREEITEM target = Selected();
    int kind = CDeviceTreeAccessor::GetKind(target);
    if (kind < treekind::kChangedRoot || kind > treekind::kImpactedRoot)
        return;
    std::set<LinkEntry> chosen;
    if (!CCMCommonUtil::ShowSelectDeviceAndInterface(chosen))
        return;
    std::map<QString, std::vector<QString>> grouped;
    // Chosen links are grouped by device, and entries without a device are skipped. A device
    // chosen without any interface still gets an entry, with an empty list, so it is added on its
    // own.
    for (const LinkEntry& e : chosen) {
        if (e.device.isEmpty())
            continue;
        std::vector<QString>& ifs = grouped[e.device];
        if (!e.interfaceName.isEmpty())
            ifs.push_back(e.interfaceName);
    }
    AddDevicesTo(target, grouped, QStringLiteral("Import Devices..."));
}

void CDlgZChangeDefineChange::OnImportFromMap()
{
    HTREEITEM target = Selected();
    int kind = CDeviceTreeAccessor::GetKind(target);
    if (kind < treekind::kChangedRoot || kind > treekind::kImpactedRoot || !m_pZChange)
        return;
    ZMapInternalPath paths = m_pZChange->GetZMapInternalPath();
    GuiMapCenter* maps = GuiMapCenter::Instance();
    // Devices are read from the saved map or its page files, so unsaved edits would be missed.
    // Declining to save cancels the import.
    if (maps->NeedSaveMap(paths.zipPath)) {
        if (ui::MessageBox(this,
                           QStringLiteral("You must save the current map before importing devices from it. Would you "
                                          "like to save it now?"),
                           QStringLiteral("Warning"), MB_YESNO) != IDYES)
            return;
        maps->SaveMap(paths.zipPath);
    }
    MapDeviceInterfaces candidates;
    const QString page = m_pZChange->GetCurSubPagePath();
    if (maps->IsMapOpen(paths.zipPath)) {
        // For an open map, the page last shown is tried first; with no page, or if reading it
        // fails, the whole map is used.
        if (page.isEmpty() || !MapUtil::GetDevicesAndInterfaceFromPage(page, candidates))
            MapUtil::GetDevicesAndInterfaceFromMap(paths.zipPath, candidates);
    } else {
        // Page files are scratch copies of an open map; once its window is closed the task's
        // map file is what holds the devices: the page last shown, else the whole map.
        ReadDevicesFromMapFile(paths.zipPath, paths.unzipPath, page, candidates);
    }
    if (candidates.empty()) {
        ui::MessageBox(this, QStringLiteral("There is no device in the current map."), QString(), MB_OK);
        return;
    }
    if (kind == treekind::kChangedRoot) {
        // Offer only what the change does not hold yet: new devices, and new interfaces of
        // devices it already changes.
        QString changeId = CDeviceTreeAccessor::GetChangeIdOf(target);
        DeviceSet held;
        m_pZChange->GetDeviceListByDeviceRole(changeId, DEVICE_ROLE_CHANGE, held);
        // Devices the change does not hold yet stay as they are. A held device keeps only the
        // interfaces it lacks, and it is dropped when nothing new is left.
        for (auto it = candidates.begin(); it != candidates.end();) {
            if (!held.count(it->first)) {
                ++it;
                continue;
            }
            CDeviceInfo info = m_pZChange->GetDeviceInfo(changeId, it->first);
            std::vector<QString> fresh;
            for (const QString& ifName : it->second)
                if (!info.HasInterface(ifName))
                    fresh.push_back(ifName);
            if (fresh.empty()) {
                it = candidates.erase(it);
            } else {
                it->second = fresh;
                ++it;
            }
        }
        if (candidates.empty()) {
            ui::MessageBox(this,
                           QStringLiteral("All devices and visible interfaces on the Z-map have been existed under "
                                          "current node, please click OK to continue."),
                           QString(), MB_OK);
            return;
        }
    }
    // Only the devices and interfaces the user accepts in the picker are added.
    CDlgSelectDeviceFromMap picker(this);
    picker.SetCandidates(candidates);
    if (defui::RunDialog(picker) != QDialog::Accepted)
        return;
    AddDevicesTo(target, picker.GetResult(), QStringLiteral("Import Devices..."));
}

// candidates is cleared first, so a missing or unreadable map file leaves it empty. The caller
// then reports that there are no devices.
void CDlgZChangeDefineChange::ReadDevicesFromMapFile(const QString& zipPath, const QString& unzipPath,
                                                     const QString& pagePath,
                                                     MapDeviceInterfaces& candidates)
{
    candidates.clear();
    zmap::CZMapDocument doc;
    if (!QFileInfo::exists(zipPath) || !doc.Load(zipPath))
        return;
    // The page is matched by comparing its page-file path; the first match is read alone. If no
    // page matches, the whole map is read.
    if (!pagePath.isEmpty()) {
        const CMapPath mapPath(zipPath, unzipPath);
        for (const zmap::MapPage& p : doc.Pages()) {
            if (CMapPath::SamePath(mapPath.GetPageFilePath(p.name), pagePath)) {
                MapUtil::CollectFromPage(p, candidates);
                return;
            }
        }
    }
    MapUtil::CollectFromMap(doc, candidates);
}

// Devices from the imported file are added without interfaces, even under the changed root.
void CDlgZChangeDefineChange::OnImportConfigFile()
{
    HTREEITEM target = Selected();
    int kind = CDeviceTreeAccessor::GetKind(target);
    if (kind < treekind::kChangedRoot || kind > treekind::kImpactedRoot)
        return;
    StringList devices;
    if (!CCMCommonUtil::ShowImportDlg(devices))
        return;
    QString changeId = CDeviceTreeAccessor::GetChangeIdOf(target);
    for (const QString& device : devices) {
        if (kind == treekind::kImpactedRoot)
            m_tree->InsertImpactedDevice(target, device);
        else
            m_tree->InsertCategoryDevice(target, changeId, device);
    }
}

// The settings dialog opens only when the current GNI knows the device and live access has
// settings for its subtype; otherwise a message explains why not.
void CDlgZChangeDefineChange::OnDeviceSettings()
{
    HTREEITEM item = Selected();
    if (!treekind::IsDevice(CDeviceTreeAccessor::GetKind(item))) {
        ui::MessageBox(this, QStringLiteral("Please select a device to view its setting."), QString(), MB_OK);
        return;
    }
    QString name = DeviceNameOf(item);
    auto gni = GetCurrentGNI(false);
    TopoDevice device = gni ? gni->GetDevice(name) : TopoDevice();
    GuiLiveAccessCenter* live = GuiLiveAccessCenter::Instance();
    if (device.isValid() && live->HasDeviceSettings(device.getSubType())) {
        live->ShowDeviceSettingDlg(device.getName(), device.getSubType(), this);
        return;
    }
    ui::MessageBox(this, QStringLiteral("The device's setting is not available in current workspace."), QString(), MB_OK);
}

void CDlgZChangeDefineChange::OnCliSettings()
{
    HTREEITEM item = Selected();
    if (!treekind::IsDevice(CDeviceTreeAccessor::GetKind(item)))
        return;
    auto gni = GetCurrentGNI(false);
    TopoDevice device = gni ? gni->GetDevice(DeviceNameOf(item)) : TopoDevice();
    if (device.isValid()) {
        GuiLiveAccessCenter::Instance()->ShowCliSettingDlg(device.getName(), this);
        return;
    }
    ui::MessageBox(this, QStringLiteral("The device's CLI setting is not available in current workspace."), QString(),
                   MB_OK);
}

// Only changed, added, removed and upgraded devices qualify; this relies on those kinds being
// consecutive, with the impacted device outside that range. The name is read before the row is
// removed, and the device goes to the impacted root only if the removal succeeded.
void CDlgZChangeDefineChange::OnMoveToImpacted()
{
    HTREEITEM item = Selected();
    int kind = CDeviceTreeAccessor::GetKind(item);
    if (kind < treekind::kChangedDevice || kind > treekind::kUpgradedDevice)
        return;
    QString name = DeviceNameOf(item);
    if (!m_tree->RemoveDeviceItem(item))
        return;
    m_tree->InsertImpactedDevice(m_tree->GetImpactedRoot(), name);
}

void CDlgZChangeDefineChange::OnAddInterfaces()
{
    HTREEITEM item = Selected();
    if (CDeviceTreeAccessor::GetKind(item) != treekind::kChangedDevice)
        return;
    QString name = DeviceNameOf(item);
    CDlgSelIFofDev picker(name, this);
    if (defui::RunDialog(picker) != QDialog::Accepted)
        return;
    m_tree->InsertInterfaces(item, picker.GetResult(), CDeviceTreeAccessor::GetChangeIdOf(item), name);
}

// For each source change, copies the devices of every role from change to upgrade into the target
// change. Interface lists are copied only for the change role.
void CDlgZChangeDefineChange::CopyDevices(const StringList& sources, const QString& target)
{
    for (const QString& source : sources) {
        for (int role = DEVICE_ROLE_CHANGE; role <= DEVICE_ROLE_UPGRADE; ++role) {
            DeviceSet devices;
            m_pZChange->GetDeviceListByDeviceRole(source, role, devices);
            for (const QString& device : devices) {
                m_pZChange->AddDeviceToCategory(target, role, device);
                if (role == DEVICE_ROLE_CHANGE) {
                    const StringList ifs = m_pZChange->GetDeviceInfo(source, device).GetInterfaceList();
                    if (!ifs.empty())
                        m_pZChange->AddInterfaceToDevice(target, device, ifs);
                }
            }
        }
    }
}

// An empty ID from the task means no change was created, so nothing else happens. Otherwise
// devices are copied if asked, and the new entry is added after the last one.
void CDlgZChangeDefineChange::OnNewChange()
{
    HTREEITEM item = Selected();
    if (CDeviceTreeAccessor::GetKind(item) != treekind::kChangeEntry || !m_pZChange)
        return;
    CDlgChangeProperties dlg(m_pZChange, QString(), QStringLiteral("Alias"), true,
                             CDeviceTreeAccessor::GetChangeIdOf(item), this);
    if (defui::RunDialog(dlg) != QDialog::Accepted)
        return;
    QString newId = m_pZChange->AddNewConfigChange(dlg.GetAlias());
    if (newId.isEmpty())
        return;
    defui::CProgressWindow progress(this, QStringLiteral("New Change..."));
    if (dlg.IsCopyChecked())
        CopyDevices(dlg.GetCopySources(), newId);
    progress.SetPos(100);
    m_tree->AddChangeEntry(newId, m_tree->GetLastChangeEntry());
    RefreshTemplatePanelIfVisible();
}

// The new alias is written to the task, the node data and the row text, shown as the ID followed
// by the alias in parentheses. The entry is then rebuilt so that copied devices appear.
void CDlgZChangeDefineChange::OnChangeProperties()
{
    HTREEITEM item = Selected();
    if (CDeviceTreeAccessor::GetKind(item) != treekind::kChangeEntry || !m_pZChange)
        return;
    auto* data = static_cast<CChangeEntryNodeData*>(CDeviceTreeAccessor::GetNodeData(item));
    QString changeId = data->m_changeId;
    CDlgChangeProperties dlg(m_pZChange, changeId, m_pZChange->GetChangeAlias(changeId), false, QString(), this);
    if (defui::RunDialog(dlg) != QDialog::Accepted)
        return;
    m_pZChange->SetChangeAlias(changeId, dlg.GetAlias());
    data->m_alias = dlg.GetAlias();
    item->setText(0, changeId + QLatin1Char('(') + dlg.GetAlias() + QLatin1Char(')'));
    if (dlg.IsCopyChecked())
        CopyDevices(dlg.GetCopySources(), changeId);
    m_tree->RebuildChangeEntry(item);
}

void CDlgZChangeDefineChange::OnRemoveChange()
{
    HTREEITEM item = Selected();
    if (CDeviceTreeAccessor::GetKind(item) != treekind::kChangeEntry)
        return;
    // The first change of a task stays; its menu does not offer this command either.
    if (CDeviceTreeAccessor::GetChangeIdOf(item) == CZChange::kFirstChangeId)
        return;
    m_tree->RemoveChangeEntry(item);
    RefreshTemplatePanelIfVisible();
}

// Applies an empty configlet to every device in the change's changed role, then refreshes the
// counts the tree shows for that change.
void CDlgZChangeDefineChange::OnClearConfiglets()
{
    HTREEITEM item = Selected();
    if (CDeviceTreeAccessor::GetKind(item) != treekind::kChangeEntry || !m_pZChange)
        return;
    QString changeId = CDeviceTreeAccessor::GetChangeIdOf(item);
    DeviceSet devices;
    m_pZChange->GetDeviceListByDeviceRole(changeId, DEVICE_ROLE_CHANGE, devices);
    m_pZChange->BatchApplyConfigLet(changeId, devices, QString(), 1, 1, CONFIG_TYPE_CONFIGLET, 0);
    m_tree->RefreshConfigletCounts(changeId);
}
