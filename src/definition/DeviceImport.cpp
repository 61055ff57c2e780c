/*
 * Gives the define-change page its two device sources: a checkable tree of the current inventory's
 * devices and interfaces, and the import of configuration files whose host names become device
 * names. The picker filters its tree by a search text, offers Open Terminal on a device row, and
 * on OK collects the checked rows into LinkEntry pairs. ImportFiles reads each file's host name,
 * copies the file into the current baseline when no baseline file exists, and lists the device
 * once. A static initialiser installs the two dialog functions as CCMCommonUtil's hooks when the
 * module loads.
 */
#include "DeviceImport.h"
#include "liveaccess/TerminalWindow.h"

#include "CMCommonUtil.h"
#include "ControlId.h"
#include "DefinitionUi.h"
#include "FileDialog.h"
#include "MessageBox.h"
#include "netdata/NetworkData.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
// Evaluating the comma expression runs Install during static initialisation; the bool only gives
// the call something to initialise.
const bool kInstalled = (CDeviceImport::Install(), true);
}

CDlgSelectDeviceAndInterface::CDlgSelectDeviceAndInterface(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Select Devices and Interfaces"));
    auto* layout = new QVBoxLayout(this);
    m_search = new QLineEdit(this);
    m_search->setPlaceholderText(QStringLiteral("Search devices and interfaces"));
    m_search->setClearButtonEnabled(true);
    // The ids let a test runner find the search box and the tree among the dialog's controls.
    ui::SetId(m_search, kIdSearch);
    layout->addWidget(m_search);
    m_tree = new QTreeWidget(this);
    m_tree->setHeaderHidden(true);
    ui::SetId(m_tree, kIdTree);
    layout->addWidget(m_tree);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // The buttons get the ids 1 and 2 so a test runner can press OK or Cancel by id.
    ui::SetId(buttons->button(QDialogButtonBox::Ok), 1);
    ui::SetId(buttons->button(QDialogButtonBox::Cancel), 2);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &CDlgSelectDeviceAndInterface::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_search, &QLineEdit::textChanged, this, &CDlgSelectDeviceAndInterface::SetSearchText);
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    // Right clicks on empty space do nothing; the point is mapped from the viewport because the
    // tree's rows are laid out inside it.
    connect(m_tree, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        if (QTreeWidgetItem* item = m_tree->itemAt(pos))
            OnRClickTree(item, m_tree->viewport()->mapToGlobal(pos));
    });
    resize(360, 460);

    // Without current network data the tree stays empty and the dialog still opens.
    if (auto gni = GetCurrentGNI(false)) {
        QStringList names = gni->GetDeviceNames();
        // Names are sorted case-insensitively, so "ab" and "AC" stay together above "b".
        names.sort(Qt::CaseInsensitive);
        for (const QString& name : names) {
            TopoDevice d = gni->GetDevice(name);
            auto* top = new QTreeWidgetItem(m_tree, QStringList(name));
            // Devices and interfaces are checked independently: without auto-tristate, checking a
            // device leaves its interfaces unchecked, and the other way round.
            top->setFlags(top->flags() | Qt::ItemIsUserCheckable);
            top->setCheckState(0, Qt::Unchecked);
            for (const TopoInterface& i : d.getTopoInterfaces()) {
                auto* child = new QTreeWidgetItem(top, QStringList(i.name));
                child->setFlags(child->flags() | Qt::ItemIsUserCheckable);
                child->setCheckState(0, Qt::Unchecked);
            }
        }
    }
}

// Called by the edit's textChanged and also directly, for example by tests.
void CDlgSelectDeviceAndInterface::SetSearchText(const QString& text)
{
    // When called directly, setText re-enters this method through textChanged; the inner call
    // filters, and the outer call filters again with the same text.
    if (m_search->text() != text)
        m_search->setText(text); // comes back here through textChanged
    const QString needle = text.trimmed();
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* top = m_tree->topLevelItem(i);
        // A device stays visible when its own name matches or, failing that, any interface name
        // matches; with "gi0" a router having "Gi0/1" is shown. Interface rows themselves are
        // never hidden.
        bool match = needle.isEmpty() || top->text(0).contains(needle, Qt::CaseInsensitive);
        for (int j = 0; !match && j < top->childCount(); ++j)
            match = top->child(j)->text(0).contains(needle, Qt::CaseInsensitive);
        top->setHidden(!match);
    }
}

void CDlgSelectDeviceAndInterface::OnRClickTree(QTreeWidgetItem* item, const QPoint& globalPos)
{
    // Only top-level rows are devices; a row with a parent is an interface.
    if (!item || item->parent())
        return; // interfaces have no menu
    // OnCommand works on the current item, so the clicked row becomes current before the menu
    // opens.
    m_tree->setCurrentItem(item);
    // Registration happens here in case no other window has registered the menu tables yet.
    defui::RegisterMenus();
    ui::CMenu menu;
    // The picker is given as the command target, so the chosen command reaches its OnCommand.
    if (menu.LoadMenu(defui::kMenuInventoryDevice) && menu.GetSubMenu(0))
        menu.GetSubMenu(0)->TrackPopupMenu(TPM_RIGHTBUTTON, globalPos, this, this);
}

void CDlgSelectDeviceAndInterface::OnCommand(UINT id)
{
    QTreeWidgetItem* item = m_tree->currentItem();
    // Ignores any other command, and the interface rows, which have a parent.
    if (id != defui::kCmdOpenTerminal || !item || item->parent())
        return;
    // The terminal belongs to the window this picker was opened from, not to the picker.
    CTerminalWindow::Open(item->text(0), parentWidget() ? parentWidget()->window() : nullptr);
}

void CDlgSelectDeviceAndInterface::accept()
{
    // Cleared first, so a second OK does not keep entries from the first.
    m_chosen.clear();
    // Hidden items count as well: a search narrows what is shown, not what was chosen.
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* top = m_tree->topLevelItem(i);
        bool anyInterface = false;
        // A device with checked interfaces yields only its interface pairs, even if the device row
        // is also checked: checking R1 and its Gi0/1 gives (R1, Gi0/1) alone.
        for (int j = 0; j < top->childCount(); ++j)
            if (top->child(j)->checkState(0) == Qt::Checked) {
                m_chosen.insert(LinkEntry(top->text(0), top->child(j)->text(0)));
                anyInterface = true;
            }
        // A checked device with no checked interface stands for the whole device and gets an empty
        // interface name.
        if (!anyInterface && top->checkState(0) == Qt::Checked)
            m_chosen.insert(LinkEntry(top->text(0), QString()));
    }
    QDialog::accept();
}

// The first line in the text that reads "hostname X" or "sysname X", in any case, gives X.
QString CDeviceImport::ReadHostName(const QString& configText)
{
    // Multiline makes ^ and $ match at each line, so the keyword may be on any line. Quotes are
    // optional and dropped: `hostname "core-1"` yields core-1, while "hostname a b" does not match
    // because only trailing spaces may follow the name.
    static const QRegularExpression re(QStringLiteral("^\\s*(?:hostname|sysname)\\s+\"?([^\\s\"]+)\"?\\s*$"),
                                       QRegularExpression::MultilineOption | QRegularExpression::CaseInsensitiveOption);
    QRegularExpressionMatch m = re.match(configText);
    return m.hasMatch() ? m.captured(1) : QString();
}

// The devices list is cleared first, so after the call it holds only this call's devices.
bool CDeviceImport::ImportFiles(const QStringList& files, StringList& devices, QStringList* skipped)
{
    devices.clear();
    for (const QString& file : files) {
        QString text;
        QString name;
        // An unreadable file leaves the name empty and is reported as skipped, like a file with no
        // host name.
        if (CCMCommonUtil::GetContentByPath(text, file))
            name = ReadHostName(text);
        // The name becomes a file name in the baseline: refuse anything that could leave it.
        if (name.isEmpty() || !CCMCommonUtil::IsSafeFileName(name)) {
            if (skipped)
                skipped->append(QFileInfo(file).fileName());
            continue;
        }
        // An existing baseline file is never overwritten, and an empty baseline path means nothing
        // is copied while the device is still listed.
        QString baseline = CCMCommonUtil::GetCfgPathInCurBaseline(name);
        if (!baseline.isEmpty() && !QFileInfo::exists(baseline))
            CCMCommonUtil::CopyTo(file, baseline);
        // Two files naming the same host list the device once; once the first file's copy exists,
        // the later file is not copied.
        if (std::find(devices.begin(), devices.end(), name) == devices.end())
            devices.push_back(name);
    }
    // True even when some files were skipped, as long as one device came out.
    return !devices.empty();
}

// Returns false without touching `chosen` when there is no inventory or the user cancels;
// otherwise `chosen` is replaced, and an empty choice also gives false.
bool CDeviceImport::ShowSelectDeviceAndInterface(std::set<LinkEntry>& chosen)
{
    // Messages and the dialog are parented to the active window, which may be null when no window
    // is active.
    QWidget* parent = QApplication::activeWindow();
    if (!GetCurrentGNI(false)) {
        ui::MessageBox(parent, QStringLiteral("There is no device inventory in the current workspace."), QString(),
                       MB_OK);
        return false;
    }
    CDlgSelectDeviceAndInterface dlg(parent);
    // The dialog goes through defui::RunDialog, so an installed test runner answers instead of the
    // user.
    if (defui::RunDialog(dlg) != QDialog::Accepted)
        return false;
    chosen = dlg.GetChosen();
    return !chosen.empty();
}

bool CDeviceImport::ShowImportDlg(StringList& devices)
{
    QWidget* parent = QApplication::activeWindow();
    // The filter uses the pipe-separated form the file dialog wrapper takes: config files first,
    // then all files; several files can be chosen at once.
    CFileDialogEx dlg(true, QString(), QString(), OFN_HIDEREADONLY | OFN_FILEMUSTEXIST | OFN_ALLOWMULTISELECT,
                      QStringLiteral("Config Files (*.cfg;*.config;*.conf;*.txt)|*.cfg;*.config;*.conf;*.txt|All Files (*.*)|*.*||"),
                      parent);
    dlg.SetTitle(QStringLiteral("Import Config File"));
    if (dlg.DoModal() != IDOK)
        return false;
    QStringList skipped;
    bool any = ImportFiles(dlg.GetPathNames(), devices, &skipped);
    // Skipped files are listed by file name alone, one per line, after the import of the others.
    if (!skipped.isEmpty())
        ui::MessageBox(parent,
                       QStringLiteral("No host name was found in these files, they were not imported:\n") +
                           skipped.join(QLatin1Char('\n')),
                       QString(), MB_OK | MB_ICONWARNING);
    return any;
}

void CDeviceImport::Install()
{
    CCMCommonUtil::SetSelectDeviceAndInterfaceHook(&CDeviceImport::ShowSelectDeviceAndInterface);
    CCMCommonUtil::SetImportDlgHook(&CDeviceImport::ShowImportDlg);
}
