/*
 * Builds the three modal dialogs of the map window and checks their input before they close. The
 * device dialog turns a device's interfaces into editable text, one name per line with a suffix
 * marking hidden ones, and parses that text back. When it is given a lookup and opened for a new
 * device, it fills the kind and interfaces from the lookup as the name changes, but leaves a kind
 * the user picked and interfaces the user typed. The link dialog lists the page's devices in two
 * boxes and refills each interface box from the device chosen above it, and the name dialog edits
 * one trimmed name. Each accept() override shows a warning and keeps its dialog open until the
 * input passes.
 */
#include "MapDialogs.h"

#include "ControlId.h"
#include "MessageBox.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace zmap {

namespace {

// The marker after a hidden interface's name. FormatInterfaces appends it and ParseInterfaces
// strips it, so an interface list survives a round trip through the text box.
const QString kHiddenSuffix = QStringLiteral(" (hidden)");

// OK and Cancel are owned by dlg and wired to accept and reject, so OK always goes through the
// dialog's accept() override and its checks. Both buttons also get the IDOK and IDCANCEL control
// ids.
QDialogButtonBox* Buttons(QDialog* dlg)
{
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dlg);
    ui::SetId(box->button(QDialogButtonBox::Ok), IDOK);
    ui::SetId(box->button(QDialogButtonBox::Cancel), IDCANCEL);
    QObject::connect(box, &QDialogButtonBox::accepted, dlg, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, dlg, &QDialog::reject);
    return box;
}

} // namespace

CDlgMapDevice::CDlgMapDevice(const MapDevice* existing, const QStringList& suggestions, QWidget* parent,
                             DeviceLookup lookup)
    : QDialog(parent), m_lookup(std::move(lookup))
{
    // A null `existing` means a new device: the fields start empty and the kind starts at Router.
    setWindowTitle(existing ? tr("Device Properties") : tr("Add Device"));
    auto* form = new QFormLayout;
    m_name = new QComboBox(this);
    m_name->setEditable(true);
    // The box is editable, so a name outside the suggestions can be typed as well.
    m_name->addItems(suggestions);
    m_name->setCurrentText(existing ? existing->name : QString());
    ui::SetId(m_name, kIdName);
    m_kind = new QComboBox(this);
    // Each item's data holds the enum as an int, which lets findData select a kind and currentData
    // read it back in GetDevice.
    for (DeviceKind k : {DeviceKind::Router, DeviceKind::Switch, DeviceKind::Firewall, DeviceKind::Server,
                         DeviceKind::Other})
        m_kind->addItem(DeviceKindName(k), static_cast<int>(k));
    m_kind->setCurrentIndex(m_kind->findData(static_cast<int>(existing ? existing->kind : DeviceKind::Router)));
    ui::SetId(m_kind, kIdKind);
    m_interfaces = new QPlainTextEdit(this);
    m_interfaces->setPlainText(existing ? FormatInterfaces(existing->interfaces) : QString());
    m_interfaces->setToolTip(tr("One interface per line; add \"%1\" to keep an interface off the map.").arg(kHiddenSuffix.trimmed()));
    ui::SetId(m_interfaces, kIdInterfaces);
    // QComboBox::activated fires only when the user picks an item, not when code calls
    // setCurrentIndex. So m_kindChosen records a deliberate choice, and FillFromLookup then leaves
    // the kind alone.
    connect(m_kind, &QComboBox::activated, this, [this] { m_kindChosen = true; });
    // Only a new device is filled from the lookup. Editing an existing device never replaces its
    // data.
    if (m_lookup && !existing)
        connect(m_name, &QComboBox::currentTextChanged, this, &CDlgMapDevice::FillFromLookup);
    form->addRow(tr("Name:"), m_name);
    form->addRow(tr("Kind:"), m_kind);
    form->addRow(tr("Interfaces:"), m_interfaces);
    auto* lay = new QVBoxLayout(this);
    lay->addLayout(form);
    lay->addWidget(Buttons(this));
}

// Runs on every change of the name text. Typing "sw1" queries "s", "sw" and "sw1" in turn, and
// each name the lookup knows refills the fields.
void CDlgMapDevice::FillFromLookup(const QString& text)
{
    MapDevice known;
    // An unknown name leaves the kind and interfaces as they are.
    if (!m_lookup(text.trimmed(), known))
        return;
    if (!m_kindChosen)
        m_kind->setCurrentIndex(m_kind->findData(static_cast<int>(known.kind)));
    // Interfaces the user typed stay; a list this lookup filled follows the name.
    const QString current = m_interfaces->toPlainText();
    // Example: the lookup for R1 fills "Gi0/0\nGi0/1" and remembers it in m_filledInterfaces.
    // Switching the name to R2 replaces that text, because it is still unchanged. Once the user
    // edits any line, the text differs and is kept. Empty or blank text is always refilled.
    if (!current.trimmed().isEmpty() && current != m_filledInterfaces)
        return;
    // Cutting the list to the per-device limit keeps the filled text within the count check that
    // ParseInterfaces applies in accept().
    if (known.interfaces.size() > static_cast<size_t>(kMaxInterfacesPerDevice))
        known.interfaces.resize(kMaxInterfacesPerDevice);
    m_filledInterfaces = FormatInterfaces(known.interfaces);
    m_interfaces->setPlainText(m_filledInterfaces);
}

// Example: {eth0 visible, eth1 hidden} gives "eth0\neth1 (hidden)". An empty list gives an empty
// string.
QString CDlgMapDevice::FormatInterfaces(const std::vector<MapInterface>& ifs)
{
    QStringList lines;
    for (const MapInterface& i : ifs)
        lines << (i.visible ? i.name : i.name + kHiddenSuffix);
    return lines.join(u'\n');
}

// `out` is cleared first, so on failure it holds the entries accepted before the bad line. Blank
// lines are skipped. The checks run in this order: name validity, exact case-sensitive duplicate,
// then count.
bool CDlgMapDevice::ParseInterfaces(const QString& text, std::vector<MapInterface>& out, QString* error)
{
    out.clear();
    for (QString line : text.split(u'\n')) {
        line = line.trimmed();
        if (line.isEmpty())
            continue;
        MapInterface i;
        // The suffix check is case-sensitive and includes the leading space, so "eth1 (hidden)"
        // matches.
        if (line.endsWith(kHiddenSuffix)) {
            i.visible = false;
            line.chop(kHiddenSuffix.size());
            // Trimming again turns "eth1   (hidden)" into "eth1".
            line = line.trimmed();
        }
        i.name = line;
        if (!IsValidName(i.name)) {
            if (error)
                *error = QObject::tr("\"%1\" is not a valid interface name.").arg(i.name);
            return false;
        }
        for (const MapInterface& o : out) {
            if (o.name == i.name) {
                if (error)
                    *error = QObject::tr("The interface %1 is listed twice.").arg(i.name);
                return false;
            }
        }
        // The check comes before the push. With a limit of N, the (N+1)th distinct valid name
        // fails, because out already holds N entries.
        if (out.size() >= static_cast<size_t>(kMaxInterfacesPerDevice)) {
            if (error)
                *error = QObject::tr("A device can have at most %1 interfaces.").arg(kMaxInterfacesPerDevice);
            return false;
        }
        out.push_back(i);
    }
    return true;
}

// The text is parsed again with no error sink. accept() has already refused text that fails to
// parse, so after an accepted exec the interface list here is complete.
MapDevice CDlgMapDevice::GetDevice() const
{
    MapDevice d;
    d.name = m_name->currentText().trimmed();
    d.kind = static_cast<DeviceKind>(m_kind->currentData().toInt());
    ParseInterfaces(m_interfaces->toPlainText(), d.interfaces, nullptr);
    return d;
}

// The name is checked first, then the interfaces, and the dialog closes only when both pass.
// Whether the name is free on the page is left to the caller.
void CDlgMapDevice::accept()
{
    QString name = m_name->currentText().trimmed();
    if (!IsValidName(name)) {
        ui::MessageBox(this, tr("Please enter a device name."), windowTitle(), MB_OK | MB_ICONWARNING);
        return;
    }
    std::vector<MapInterface> ifs;
    QString why;
    if (!ParseInterfaces(m_interfaces->toPlainText(), ifs, &why)) {
        ui::MessageBox(this, why, windowTitle(), MB_OK | MB_ICONWARNING);
        return;
    }
    QDialog::accept();
}

// Only a reference to `page` is kept, so the page must outlive the dialog.
CDlgMapLink::CDlgMapLink(const MapPage& page, const QString& preselected, QWidget* parent)
    : QDialog(parent), m_page(page)
{
    setWindowTitle(tr("Add Link"));
    auto* form = new QFormLayout;
    // Both device boxes list the page's devices in page order. They are not editable, so only
    // existing names can be chosen.
    auto makeDevice = [this](int id) {
        auto* c = new QComboBox(this);
        for (const MapDevice& d : m_page.devices)
            c->addItem(d.name);
        ui::SetId(c, id);
        return c;
    };
    // The interface boxes are editable, so an interface the device does not list can be typed.
    auto makeIf = [this](int id) {
        auto* c = new QComboBox(this);
        c->setEditable(true);
        ui::SetId(c, id);
        return c;
    };
    m_fromDevice = makeDevice(kIdFromDevice);
    m_fromInterface = makeIf(kIdFromInterface);
    m_toDevice = makeDevice(kIdToDevice);
    m_toInterface = makeIf(kIdToInterface);
    // An empty or unknown `preselected` leaves the first device as the source.
    int pre = m_fromDevice->findText(preselected);
    if (pre >= 0)
        m_fromDevice->setCurrentIndex(pre);
    // The target defaults to the second device when the source is the first and there are at least
    // two devices; otherwise it is the first device. Example: source at index 2 gives target 0.
    // With a single device, both are 0, and accept() refuses the link.
    m_toDevice->setCurrentIndex(m_fromDevice->currentIndex() == 0 && m_toDevice->count() > 1 ? 1 : 0);
    // The connections are made after the starting indexes are set, so the two explicit calls below
    // fill each interface box exactly once at start.
    connect(m_fromDevice, &QComboBox::currentIndexChanged, this, [this] { FillInterfaces(m_fromDevice, m_fromInterface); });
    connect(m_toDevice, &QComboBox::currentIndexChanged, this, [this] { FillInterfaces(m_toDevice, m_toInterface); });
    FillInterfaces(m_fromDevice, m_fromInterface);
    FillInterfaces(m_toDevice, m_toInterface);
    form->addRow(tr("From device:"), m_fromDevice);
    form->addRow(tr("Interface:"), m_fromInterface);
    form->addRow(tr("To device:"), m_toDevice);
    form->addRow(tr("Interface:"), m_toInterface);
    auto* lay = new QVBoxLayout(this);
    lay->addLayout(form);
    lay->addWidget(Buttons(this));
}

// Lists every interface of the device, hidden ones included, then clears the edit text, so no
// interface is chosen by default.
void CDlgMapLink::FillInterfaces(QComboBox* device, QComboBox* interfaces)
{
    interfaces->clear();
    if (const MapDevice* d = m_page.FindDevice(device->currentText())) {
        for (const MapInterface& i : d->interfaces)
            interfaces->addItem(i.name);
    }
    interfaces->setCurrentText(QString());
}

MapLink CDlgMapLink::GetLink() const
{
    MapLink l;
    l.fromDevice = m_fromDevice->currentText();
    l.fromInterface = m_fromInterface->currentText().trimmed();
    l.toDevice = m_toDevice->currentText();
    l.toInterface = m_toInterface->currentText().trimmed();
    return l;
}

void CDlgMapLink::accept()
{
    MapLink l = GetLink();
    // The comparison ignores case, so "R1" to "r1" counts as the same device. Whether the link
    // already exists is left to the caller.
    if (l.fromDevice.isEmpty() || l.toDevice.isEmpty() || l.fromDevice.compare(l.toDevice, Qt::CaseInsensitive) == 0) {
        ui::MessageBox(this, tr("A link joins two different devices."), windowTitle(), MB_OK | MB_ICONWARNING);
        return;
    }
    // An empty interface is allowed; only names that were typed or chosen must be valid.
    if ((!l.fromInterface.isEmpty() && !IsValidName(l.fromInterface)) ||
        (!l.toInterface.isEmpty() && !IsValidName(l.toInterface))) {
        ui::MessageBox(this, tr("Please enter valid interface names."), windowTitle(), MB_OK | MB_ICONWARNING);
        return;
    }
    QDialog::accept();
}

CDlgMapName::CDlgMapName(const QString& title, const QString& label, const QString& initial, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(title);
    m_edit = new QLineEdit(initial, this);
    // Typing is capped at kMaxNameLength, so the name check in accept() sees at most that many
    // characters.
    m_edit->setMaxLength(kMaxNameLength);
    ui::SetId(m_edit, kIdName);
    auto* lay = new QVBoxLayout(this);
    lay->addWidget(new QLabel(label, this));
    lay->addWidget(m_edit);
    lay->addWidget(Buttons(this));
}

QString CDlgMapName::GetName() const
{
    return m_edit->text().trimmed();
}

// Checks the trimmed name. Whether it is unique is left to the caller.
void CDlgMapName::accept()
{
    if (!IsValidName(GetName())) {
        ui::MessageBox(this, tr("Please enter a name."), windowTitle(), MB_OK | MB_ICONWARNING);
        return;
    }
    QDialog::accept();
}

} // namespace zmap
