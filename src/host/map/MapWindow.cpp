/*
 * Runs the editing window of one map document. It keeps the document in memory, shows one page at
 * a time on an edit canvas with page tabs, and turns toolbar commands into dialogs and then
 * document changes. Every successful change goes through MarkModified, which refreshes the canvas,
 * title and action states and emits edited. Save writes the map file and then rewrites the page
 * files in the unpack folder. m_page is the current page index, kept in range by RebuildTabs.
 * m_rebuildingTabs stops the tab signal from re-entering ShowPage during changes made by code.
 * Page-change reports are sent only when the current page file path differs from the last one
 * reported.
 */
#include "MapWindow.h"

#include "ControlId.h"
#include "MapDialogs.h"
#include "MessageBox.h"
#include "netdata/NetworkData.h"

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollArea>
#include <QTabBar>
#include <QToolBar>
#include <QVBoxLayout>

using zmap::CMapCanvas;
using zmap::MapDevice;
using zmap::MapLink;

namespace {

struct ToolCommand {
    UINT id;
    const char* caption;
    QKeySequence::StandardKey key;
};

} // namespace

// The document is moved in. `existsOnDisk` false keeps Save enabled until the first successful
// save. The window deletes itself on close, and an empty document gets a "Page1" page, so there is
// always a current page.
CZMapWindow::CZMapWindow(const CMapPath& path, zmap::CZMapDocument doc, bool existsOnDisk, QWidget* parent)
    : QWidget(parent, Qt::Window), m_path(path), m_doc(std::move(doc)), m_existsOnDisk(existsOnDisk)
{
    setAttribute(Qt::WA_DeleteOnClose, true);
    if (m_doc.IsEmpty())
        m_doc.AddPage(QStringLiteral("Page1"));

    m_toolBar = new QToolBar(this);
    ui::SetId(m_toolBar, kIdToolBar);
    // Entries with id 0 become separators. Each action's data holds its command id, which
    // UpdateActions switches on to enable or disable the action.
    const struct {
        UINT id;
        QString caption;
        QKeySequence key;
    } commands[] = {
        {ID_ZMAP_SAVE, tr("Save"), QKeySequence::Save},
        {0, QString(), QKeySequence()},
        {ID_ZMAP_NEW_PAGE, tr("New Page..."), QKeySequence()},
        {ID_ZMAP_RENAME_PAGE, tr("Rename Page..."), QKeySequence()},
        {ID_ZMAP_DELETE_PAGE, tr("Delete Page"), QKeySequence()},
        {0, QString(), QKeySequence()},
        {ID_ZMAP_ADD_DEVICE, tr("Add Device..."), QKeySequence()},
        {ID_ZMAP_EDIT_DEVICE, tr("Device Properties..."), QKeySequence()},
        {ID_ZMAP_ADD_LINK, tr("Add Link..."), QKeySequence()},
        {ID_ZMAP_DELETE, tr("Delete"), QKeySequence::Delete},
        {0, QString(), QKeySequence()},
        {ID_ZMAP_CLOSE, tr("Close"), QKeySequence()},
    };
    for (const auto& c : commands) {
        if (c.id == 0) {
            m_toolBar->addSeparator();
            continue;
        }
        QAction* a = m_toolBar->addAction(c.caption);
        a->setData(c.id);
        if (!c.key.isEmpty()) {
            a->setShortcut(c.key);
            // Window context lets Save and Delete work from any widget inside this window.
            a->setShortcutContext(Qt::WindowShortcut);
        }
        UINT id = c.id;
        connect(a, &QAction::triggered, this, [this, id] { OnCommand(id); });
    }

    m_tabs = new QTabBar(this);
    m_tabs->setExpanding(false);
    m_tabs->setDocumentMode(true);
    ui::SetId(m_tabs, kIdPageTabs);
    // Ignores changes made during a rebuild or by ShowPage itself, and the -1 index that an empty
    // tab bar reports.
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int index) {
        if (!m_rebuildingTabs && index >= 0)
            ShowPage(index);
    });

    // Created without a parent; setWidget hands ownership to the scroll area.
    m_canvas = new CMapCanvas(CMapCanvas::Mode::Edit);
    ui::SetId(m_canvas, kIdCanvas);
    m_scroll = new QScrollArea(this);
    m_scroll->setWidget(m_canvas);
    m_scroll->setWidgetResizable(true);
    m_scroll->setBackgroundRole(QPalette::Base);
    // A drag ends in MoveDevice, which marks the map modified. Activating a device opens its
    // properties dialog.
    connect(m_canvas, &CMapCanvas::deviceDragged, this, [this](const QString& n, const QPointF& p) { MoveDevice(n, p); });
    connect(m_canvas, &CMapCanvas::deviceActivated, this, [this](const QString& n) { AskAndEditDevice(n); });
    connect(m_canvas, &CMapCanvas::selectionChanged, this, &CZMapWindow::UpdateActions);

    m_status = new QLabel(this);
    ui::SetId(m_status, kIdStatus);

    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    lay->addWidget(m_toolBar);
    lay->addWidget(m_tabs);
    lay->addWidget(m_scroll, 1);
    lay->addWidget(m_status);

    // RebuildTabs clamps m_page first, so the canvas gets a valid page.
    RebuildTabs();
    m_canvas->SetPage(m_doc.Page(m_page));
    UpdateTitle();
    UpdateActions();
    resize(900, 640);
}

CZMapWindow::~CZMapWindow() = default;

QString CZMapWindow::CurrentPageName() const
{
    const zmap::MapPage* p = m_doc.Page(m_page);
    return p ? p->name : QString();
}

// Empty when the map has no unpack folder or the page name leaves nothing as a file name.
QString CZMapWindow::CurrentPageFile() const
{
    return m_path.GetPageFilePath(CurrentPageName());
}

// An invalid index changes nothing and returns false. The tab is moved under the rebuild guard, so
// currentChanged does not call back into ShowPage.
bool CZMapWindow::ShowPage(int index)
{
    if (!m_doc.Page(index))
        return false;
    m_page = index;
    m_canvas->SetPage(m_doc.Page(m_page));
    if (m_tabs->currentIndex() != index) {
        m_rebuildingTabs = true;
        m_tabs->setCurrentIndex(index);
        m_rebuildingTabs = false;
    }
    UpdateActions();
    ReportPageChanged();
    return true;
}

// Accepts a page name or a page file name, with or without the extension. Example: "Core.zpage" is
// looked up as "Core", and the page "a/b" is found through its file name "a_b" by the
// case-insensitive loop below.
bool CZMapWindow::ShowPage(const QString& name)
{
    QString n = name.trimmed();
    if (n.endsWith(QLatin1String(CMapPath::kPageExtension), Qt::CaseInsensitive))
        n.chop(static_cast<int>(qstrlen(CMapPath::kPageExtension)));
    int index = m_doc.FindPage(n);
    if (index < 0) {
        // A page file name may differ from the page name where the name held characters that
        // a file name cannot.
        for (int i = 0; i < m_doc.PageCount(); ++i) {
            if (CMapPath::PageFileName(m_doc.Page(i)->name).compare(n, Qt::CaseInsensitive) == 0) {
                index = i;
                break;
            }
        }
    }
    return index >= 0 && ShowPage(index);
}

// Clearing the last report makes the new callback receive the current page file at once.
void CZMapWindow::SetPageChangedCallback(PageChangedFn fn)
{
    m_onPageChanged = std::move(fn);
    m_lastReportedPage.clear();
    ReportPageChanged();
}

// Reports only a change of page file. An empty path is reported too, when there is no unpack
// folder. The callback runs before the signal.
void CZMapWindow::ReportPageChanged()
{
    QString file = CurrentPageFile();
    if (file == m_lastReportedPage)
        return;
    m_lastReportedPage = file;
    if (m_onPageChanged)
        m_onPageChanged(file);
    emit pageChanged(file);
}

void CZMapWindow::SetTaskPath(const QString& taskPath)
{
    m_taskPath = taskPath;
    UpdateTitle();
}

// The owner shown is the task's base name when a task path is set, else the map file's; "*" marks
// unsaved changes.
void CZMapWindow::UpdateTitle()
{
    QString owner = m_taskPath.isEmpty() ? QFileInfo(m_path.GetZipPath()).completeBaseName()
                                         : QFileInfo(m_taskPath).completeBaseName();
    setWindowTitle(tr("Map - %1").arg(owner) + (m_modified ? QStringLiteral("*") : QString()));
}

// Removes all tabs and re-adds them in document order, then clamps m_page to 0..count-1.
void CZMapWindow::RebuildTabs()
{
    m_rebuildingTabs = true;
    while (m_tabs->count() > 0)
        m_tabs->removeTab(0);
    for (const zmap::MapPage& p : m_doc.Pages())
        m_tabs->addTab(p.name);
    if (m_page >= m_doc.PageCount())
        m_page = m_doc.PageCount() - 1;
    if (m_page < 0)
        m_page = 0;
    m_tabs->setCurrentIndex(m_page);
    m_rebuildingTabs = false;
}

// Save stays enabled while there are changes or the map was never written. The status text is
// updated only when a current page exists.
void CZMapWindow::UpdateActions()
{
    bool device = !m_canvas->SelectedDevice().isEmpty();
    bool link = m_canvas->SelectedLink() >= 0;
    const zmap::MapPage* page = m_doc.Page(m_page);
    for (QAction* a : m_toolBar->actions()) {
        switch (a->data().toUInt()) {
        case ID_ZMAP_EDIT_DEVICE: a->setEnabled(device); break;
        case ID_ZMAP_DELETE: a->setEnabled(device || link); break;
        case ID_ZMAP_DELETE_PAGE: a->setEnabled(m_doc.PageCount() > 1); break;
        case ID_ZMAP_ADD_LINK: a->setEnabled(page && page->devices.size() >= 2); break;
        case ID_ZMAP_SAVE: a->setEnabled(m_modified || !m_existsOnDisk); break;
        default: break;
        }
    }
    if (page)
        m_status->setText(tr("%1 devices, %2 links").arg(page->devices.size()).arg(page->links.size()));
}

void CZMapWindow::MarkModified()
{
    m_modified = true;
    // Adding or removing pages moves them in memory.
    m_canvas->Refresh(m_doc.Page(m_page));
    UpdateTitle();
    UpdateActions();
    emit edited();
}

// With no unpack folder there is nothing to write, which counts as success. Stale files are
// removed before pages are written. A page whose name leaves no file name is skipped. The first
// failing SavePage stops the loop, leaving earlier files written and pageFilesWritten unsent.
bool CZMapWindow::WritePageFiles(QString* error)
{
    if (m_path.GetUnzipPath().isEmpty())
        return true;
    if (!QDir().mkpath(m_path.GetUnzipPath())) {
        if (error)
            *error = tr("Cannot create the folder %1.").arg(QDir::toNativeSeparators(m_path.GetUnzipPath()));
        return false;
    }
    // Page files of pages that no longer exist would be read as stale pages.
    QDir dir(m_path.GetUnzipPath());
    QStringList keep;
    for (const zmap::MapPage& p : m_doc.Pages())
        keep << QFileInfo(m_path.GetPageFilePath(p.name)).fileName();
    // Lists the "*.zpage" files. The kept names are compared with case.
    for (const QString& f : dir.entryList({QStringLiteral("*") + CMapPath::kPageExtension}, QDir::Files)) {
        if (!keep.contains(f))
            dir.remove(f);
    }
    QStringList written;
    for (const zmap::MapPage& p : m_doc.Pages()) {
        QString file = m_path.GetPageFilePath(p.name);
        if (file.isEmpty())
            continue;
        if (!zmap::CZMapDocument::SavePage(file, p, error))
            return false;
        written << file;
    }
    emit pageFilesWritten(written);
    return true;
}

// The map file is written first. The page files are written only if that succeeds, because of the
// short-circuit. On any failure the modified state stays, and `quiet` suppresses the message box.
bool CZMapWindow::Save(bool quiet, QString* error)
{
    QString why;
    bool ok = m_doc.Save(m_path.GetZipPath(), &why) && WritePageFiles(&why);
    if (!ok) {
        if (error)
            *error = why;
        if (!quiet)
            ui::MessageBox(this, tr("The map could not be saved.\n%1").arg(why), QString(), MB_OK | MB_ICONERROR);
        return false;
    }
    m_existsOnDisk = true;
    m_modified = false;
    UpdateTitle();
    UpdateActions();
    emit saved();
    return true;
}

// Saves with the default arguments, so a failed save still shows its message. m_closing makes
// closeEvent skip its question, and the window closes even when the save failed; the return value
// reports that failure.
bool CZMapWindow::CloseWithoutAsking(bool keepChanges)
{
    bool ok = true;
    if (keepChanges && m_modified)
        ok = Save();
    m_closing = true;
    close();
    return ok;
}

// Example: with a device at (120,60), the first cell (60,50) is taken, since 60 < 70 and 10 < 55.
// The next cell (200,50) has an x distance of 80, which is not below 70, so (200,50) is returned.
// When all 1200 cells are taken, the result falls back to (60,50).
QPointF CZMapWindow::FreeSpot() const
{
    const zmap::MapPage* page = m_doc.Page(m_page);
    // A grid left to right, top to bottom; the first cell no device is near.
    const double dx = 140, dy = 110;
    for (int row = 0; row < 200; ++row) {
        for (int col = 0; col < 6; ++col) {
            QPointF c(60 + col * dx, 50 + row * dy);
            bool taken = false;
            if (page) {
                for (const MapDevice& d : page->devices) {
                    if (std::abs(d.pos.x() - c.x()) < dx / 2 && std::abs(d.pos.y() - c.y()) < dy / 2) {
                        taken = true;
                        break;
                    }
                }
            }
            if (!taken)
                return c;
        }
    }
    return QPointF(60, 50);
}

// Refuses a name whose page file would clash, ignoring case, with an existing page's file; for
// example "a/b" and "a:b" both give "a_b". A name that leaves no file name is refused too. The new
// page is then shown, which reports the page change.
bool CZMapWindow::AddPage(const QString& name)
{
    int index = -1;
    QString file = CMapPath::PageFileName(name);
    for (const zmap::MapPage& p : m_doc.Pages()) {
        if (CMapPath::PageFileName(p.name).compare(file, Qt::CaseInsensitive) == 0)
            return false; // two pages would share one page file
    }
    if (file.isEmpty() || !m_doc.AddPage(name, &index))
        return false;
    RebuildTabs();
    MarkModified();
    ShowPage(index);
    return true;
}

// The current page is left out of the clash check, so a rename that keeps the same file name is
// allowed. The report afterwards is needed because the page file path changes with the name.
bool CZMapWindow::RenameCurrentPage(const QString& name)
{
    QString file = CMapPath::PageFileName(name);
    for (int i = 0; i < m_doc.PageCount(); ++i) {
        if (i != m_page && CMapPath::PageFileName(m_doc.Page(i)->name).compare(file, Qt::CaseInsensitive) == 0)
            return false;
    }
    if (file.isEmpty() || !m_doc.RenamePage(m_page, name))
        return false;
    RebuildTabs();
    MarkModified();
    ReportPageChanged();
    return true;
}

// The last remaining page is never removed. When the last tab was current, m_page moves back to
// the new last page before the canvas is given it.
bool CZMapWindow::DeleteCurrentPage()
{
    if (m_doc.PageCount() <= 1 || !m_doc.RemovePage(m_page))
        return false;
    if (m_page >= m_doc.PageCount())
        m_page = m_doc.PageCount() - 1;
    RebuildTabs();
    m_canvas->SetPage(m_doc.Page(m_page));
    MarkModified();
    ReportPageChanged();
    return true;
}

// Selects the trimmed name, since the dialog trims names too. A false result comes from the
// document refusing the device, which the callers report as a name already on the page.
bool CZMapWindow::AddDevice(const MapDevice& device)
{
    if (!m_doc.AddDevice(m_page, device))
        return false;
    MarkModified();
    m_canvas->SelectDevice(device.name.trimmed());
    return true;
}

bool CZMapWindow::UpdateDevice(const QString& name, const MapDevice& updated)
{
    if (!m_doc.UpdateDevice(m_page, name, updated))
        return false;
    MarkModified();
    m_canvas->SelectDevice(updated.name.trimmed());
    return true;
}

bool CZMapWindow::MoveDevice(const QString& name, const QPointF& pos)
{
    if (!m_doc.MoveDevice(m_page, name, pos))
        return false;
    MarkModified();
    return true;
}

bool CZMapWindow::AddLink(const MapLink& link)
{
    if (!m_doc.AddLink(m_page, link))
        return false;
    MarkModified();
    // Selects the last link in the page's list.
    m_canvas->SelectLink(static_cast<int>(m_doc.Page(m_page)->links.size()) - 1);
    return true;
}

// When both are selected, a selected device takes precedence over a selected link.
bool CZMapWindow::DeleteSelection()
{
    QString device = m_canvas->SelectedDevice();
    int link = m_canvas->SelectedLink();
    bool ok = false;
    if (!device.isEmpty())
        ok = m_doc.RemoveDevice(m_page, device);
    else if (link >= 0)
        ok = m_doc.RemoveLink(m_page, link);
    if (!ok)
        return false;
    m_canvas->ClearSelection();
    MarkModified();
    return true;
}

bool CZMapWindow::AskPageName(const QString& title, const QString& initial, QString& name)
{
    zmap::CDlgMapName dlg(title, tr("Page name:"), initial, this);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    name = dlg.GetName();
    return true;
}

// Both kinds of switch map to Switch, and unmapped subtypes become Other. Interfaces are all
// visible and listed once, ignoring case. Example: routed "Gi0/1" and port "gi0/1" give only
// "Gi0/1".
bool CZMapWindow::LookupInventoryDevice(const CNetworkData& inventory, const QString& name, MapDevice& known)
{
    const TopoDevice d = inventory.GetDevice(name);
    if (!d.isValid())
        return false;
    known = MapDevice();
    known.name = d.getName();
    switch (d.getSubType()) {
    case DeviceSubType::Router: known.kind = zmap::DeviceKind::Router; break;
    case DeviceSubType::Switch:
    case DeviceSubType::L3Switch: known.kind = zmap::DeviceKind::Switch; break;
    case DeviceSubType::Firewall: known.kind = zmap::DeviceKind::Firewall; break;
    default: known.kind = zmap::DeviceKind::Other; break;
    }
    // Routed interfaces first, then the switch ports, each name once.
    auto add = [&known](const QString& ifName) {
        for (const zmap::MapInterface& i : known.interfaces)
            if (i.name.compare(ifName, Qt::CaseInsensitive) == 0)
                return;
        known.interfaces.push_back({ifName, true});
    };
    for (const TopoInterface& i : d.getTopoInterfaces())
        add(i.name);
    for (const SwitchPort& p : d.getSwitchPorts())
        add(p.name);
    return true;
}

bool CZMapWindow::AskAndAddDevice()
{
    // Offered: devices of the workspace's inventory and those on other pages, not yet on this one.
    QStringList suggestions;
    // Skips empty names, names already offered (ignoring case), and devices already on the current
    // page.
    auto offer = [this, &suggestions](const QString& name) {
        if (!name.isEmpty() && !suggestions.contains(name, Qt::CaseInsensitive) && !m_doc.Page(m_page)->FindDevice(name))
            suggestions << name;
    };
    // The inventory may be null; the lookup then answers false for every name.
    std::shared_ptr<const CNetworkData> inventory = GetCurrentGNI(false);
    if (inventory) {
        for (const QString& n : inventory->GetDeviceNames())
            offer(n);
    }
    for (const zmap::MapPage& p : m_doc.Pages()) {
        for (const MapDevice& d : p.devices)
            offer(d.name);
    }
    suggestions.sort(Qt::CaseInsensitive);
    // The shared_ptr is captured by value, which keeps the inventory alive while the dialog runs.
    auto lookup = [inventory](const QString& name, MapDevice& known) {
        return inventory && LookupInventoryDevice(*inventory, name, known);
    };
    zmap::CDlgMapDevice dlg(nullptr, suggestions, this, lookup);
    // When a device is refused, the same dialog opens again with its entries intact, and the
    // position is chosen afresh on each try.
    while (dlg.exec() == QDialog::Accepted) {
        MapDevice d = dlg.GetDevice();
        d.pos = FreeSpot();
        if (AddDevice(d))
            return true;
        ui::MessageBox(this, tr("A device named %1 is already on this page.").arg(d.name), QString(),
                       MB_OK | MB_ICONWARNING);
    }
    return false;
}

bool CZMapWindow::AskAndEditDevice(const QString& name)
{
    const zmap::MapPage* page = m_doc.Page(m_page);
    const MapDevice* d = page ? page->FindDevice(name) : nullptr;
    if (!d)
        return false;
    // No suggestions and no lookup are passed, so editing never fills fields automatically.
    zmap::CDlgMapDevice dlg(d, {}, this);
    while (dlg.exec() == QDialog::Accepted) {
        MapDevice updated = dlg.GetDevice();
        if (UpdateDevice(name, updated))
            return true;
        ui::MessageBox(this, tr("A device named %1 is already on this page.").arg(updated.name), QString(),
                       MB_OK | MB_ICONWARNING);
    }
    return false;
}

bool CZMapWindow::AskAndAddLink()
{
    const zmap::MapPage* page = m_doc.Page(m_page);
    if (!page || page->devices.size() < 2) {
        ui::MessageBox(this, tr("A link needs two devices on the page."), QString(), MB_OK | MB_ICONINFORMATION);
        return false;
    }
    // The selected device, if any, starts as the source of the link.
    zmap::CDlgMapLink dlg(*page, m_canvas->SelectedDevice(), this);
    while (dlg.exec() == QDialog::Accepted) {
        if (AddLink(dlg.GetLink()))
            return true;
        ui::MessageBox(this, tr("These two interfaces are already linked."), QString(), MB_OK | MB_ICONWARNING);
    }
    return false;
}

void CZMapWindow::OnCommand(UINT id)
{
    switch (id) {
    case ID_ZMAP_SAVE:
        Save();
        break;
    case ID_ZMAP_CLOSE:
        close();
        break;
    case ID_ZMAP_NEW_PAGE: {
        QString name;
        // AddPage also refuses a name whose page file would clash or that leaves no file name.
        // Each refusal shows the message and asks again, prefilled with the document's suggested
        // name.
        while (AskPageName(tr("New Page"), m_doc.NewPageName(), name)) {
            if (AddPage(name))
                break;
            ui::MessageBox(this, tr("A page named %1 exists already.").arg(name), QString(), MB_OK | MB_ICONWARNING);
        }
        break;
    }
    case ID_ZMAP_RENAME_PAGE: {
        QString name;
        // The dialog is prefilled with the current page's name, and a refused name asks again.
        while (AskPageName(tr("Rename Page"), CurrentPageName(), name)) {
            if (RenameCurrentPage(name))
                break;
            ui::MessageBox(this, tr("A page named %1 exists already.").arg(name), QString(), MB_OK | MB_ICONWARNING);
        }
        break;
    }
    case ID_ZMAP_DELETE_PAGE:
        if (m_doc.PageCount() <= 1) {
            ui::MessageBox(this, tr("A map keeps at least one page."), QString(), MB_OK | MB_ICONINFORMATION);
            break;
        }
        if (ui::MessageBox(this, tr("Delete the page %1 with its devices and links?").arg(CurrentPageName()), QString(),
                           MB_YESNO | MB_ICONQUESTION) == IDYES)
            DeleteCurrentPage();
        break;
    case ID_ZMAP_ADD_DEVICE:
        AskAndAddDevice();
        break;
    case ID_ZMAP_EDIT_DEVICE:
        AskAndEditDevice(m_canvas->SelectedDevice());
        break;
    case ID_ZMAP_ADD_LINK:
        AskAndAddLink();
        break;
    case ID_ZMAP_DELETE:
        DeleteSelection();
        break;
    default:
        break;
    }
}

// Escape clears the canvas selection and goes no further; all other keys take the normal path.
void CZMapWindow::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Escape) {
        m_canvas->ClearSelection();
        return;
    }
    QWidget::keyPressEvent(e);
}

// The question is asked only for unsaved changes and not after CloseWithoutAsking. Cancel, or Yes
// with a failed save, keeps the window open. Otherwise closed is emitted and the window then
// deletes itself.
void CZMapWindow::closeEvent(QCloseEvent* e)
{
    if (!m_closing && m_modified) {
        int answer = ui::MessageBox(this, tr("The map has been modified, do you want to save it?"), QString(),
                                    MB_YESNOCANCEL | MB_ICONQUESTION);
        if (answer == IDCANCEL || (answer == IDYES && !Save())) {
            e->ignore();
            return;
        }
    }
    e->accept();
    emit closed();
}
