/*
 * A dialog that shows and edits how a list of devices is reached, as a table read from the current
 * inventory snapshot. Each known device gets an editable row: address text, protocol combo, port
 * spin box, enable and paging text. A device the inventory lacks gets only its name and a
 * read-only note, with no cell widgets. On OK, SaveToInventory rebuilds the whole network data
 * with the edited rows, writes the inventory file and then installs the new snapshot. If saving
 * fails, the dialog stays open.
 */
#include "DeviceSettingsDialog.h"

#include "Baseline.h"
#include "KvFileSystem.h"
#include "MessageBox.h"
#include "netdata/Inventory.h"
#include "netdata/NetworkData.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
// Column indexes of the table; kColumnCount is the column total.
enum Column { kName, kAddress, kProtocol, kPort, kEnable, kPaging, kColumnCount };
}

// Splits on '\n', trims each line and drops empty ones. For example, "R1\n\n  R2 \n" gives ["R1",
// "R2"]; a stray '\r' is removed by the trim.
QStringList CDeviceSettingsDialog::ParseDeviceList(const QString& text)
{
    QStringList out;
    for (const QString& line : text.split('\n')) {
        const QString name = line.trimmed();
        if (!name.isEmpty())
            out << name;
    }
    return out;
}

CDeviceSettingsDialog::CDeviceSettingsDialog(const QStringList& devices, bool shared, QWidget* parent)
    : QDialog(parent), m_devices(devices)
{
    setWindowTitle(shared ? "Shared Network Settings" : "Local Telnet/SSH Settings");
    // With no inventory open, every row is built as "not in the inventory".
    std::shared_ptr<const CNetworkData> gni = GetCurrentGNI();

    m_table = new QTableWidget(static_cast<int>(devices.size()), kColumnCount, this);
    m_table->setHorizontalHeaderLabels({"Device", "Management Address", "Protocol", "Port", "Enable Command",
                                        "Paging Command"});
    m_table->verticalHeader()->hide();
    for (int row = 0; row < devices.size(); ++row) {
        const TopoDevice device = gni ? gni->GetDevice(devices[row]) : TopoDevice();
        auto* name = new QTableWidgetItem(devices[row]);
        name->setFlags(name->flags() & ~Qt::ItemIsEditable);
        m_table->setItem(row, kName, name);
        // A row without cell widgets marks an unknown device. SaveToInventory relies on this to
        // skip the row.
        if (!device.isValid()) {
            auto* missing = new QTableWidgetItem("not in the inventory");
            missing->setFlags(missing->flags() & ~Qt::ItemIsEditable);
            m_table->setItem(row, kAddress, missing);
            continue;
        }
        const DeviceSetting& s = device.getSetting();
        m_table->setItem(row, kAddress, new QTableWidgetItem(s.getManageIpAddr()));
        auto* protocol = new QComboBox(m_table);
        protocol->addItems({"SSH", "Telnet"});
        protocol->setCurrentIndex(s.getProtocol() == AccessProtocol::Ssh ? 0 : 1);
        m_table->setCellWidget(row, kProtocol, protocol);
        auto* port = new QSpinBox(m_table);
        // Port 0 is the minimum and shows as "default".
        port->setRange(0, 65535);
        port->setSpecialValueText("default");
        port->setValue(s.getPort());
        m_table->setCellWidget(row, kPort, port);
        m_table->setItem(row, kEnable, new QTableWidgetItem(s.getEnableCmd()));
        m_table->setItem(row, kPaging, new QTableWidgetItem(s.getPagingCmd()));
    }
    m_table->resizeColumnsToContents();

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CDeviceSettingsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CDeviceSettingsDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Devices of the change task and how they are reached:", this));
    layout->addWidget(m_table, 1);
    layout->addWidget(buttons);
    resize(760, 360);
}

// On failure the message is shown and the dialog stays open with the edits intact. Only a
// successful save closes it.
void CDeviceSettingsDialog::accept()
{
    QString error;
    if (!SaveToInventory(&error)) {
        ui::MessageBox(this, "The device settings could not be saved: " + error);
        return;
    }
    QDialog::accept();
}

// Rebuilds the network data from the current snapshot. Credentials, reply patterns and every
// device are copied. Devices shown in editable rows take their settings from the table, and
// interfaces and switch ports are kept as they were.
bool CDeviceSettingsDialog::SaveToInventory(QString* error)
{
    std::shared_ptr<const CNetworkData> gni = GetCurrentGNI();
    KvFileSystem* fs = KvFileSystem::GetCurrBaselineFileSystem();
    if (!gni || !fs) {
        *error = "no workspace inventory is open.";
        return false;
    }
    // The network data is an immutable snapshot: build the edited copy and replace it.
    auto edited = std::make_shared<CNetworkData>();
    for (const CredentialEntry& c : gni->Credentials())
        edited->AddCredential(c);
    edited->SetKindReplyPatterns(gni->KindReplyPatterns());
    for (const TopoDevice& device : gni->Devices()) {
        DeviceSetting s = device.getSetting();
        // indexOf finds the first row with the name, so if a device is listed twice, only its
        // first row's edits count.
        const int row = m_devices.indexOf(device.getName());
        // Rows of unknown devices have no protocol widget and are skipped. Devices not listed at
        // all keep their settings.
        if (row >= 0 && m_table->cellWidget(row, kProtocol)) {
            s.setManageIpAddr(m_table->item(row, kAddress)->text().trimmed());
            s.setProtocol(static_cast<QComboBox*>(m_table->cellWidget(row, kProtocol))->currentIndex() == 0
                              ? AccessProtocol::Ssh
                              : AccessProtocol::Telnet);
            s.setPort(static_cast<QSpinBox*>(m_table->cellWidget(row, kPort))->value());
            s.setEnableCmd(m_table->item(row, kEnable)->text().trimmed());
            s.setPagingCmd(m_table->item(row, kPaging)->text().trimmed());
        }
        edited->AddDevice(s, device.getTopoInterfaces(), device.getSwitchPorts());
    }
    // The file is written first. The in-memory snapshot is replaced only if that succeeds, so a
    // failed save changes neither.
    if (!CInventory::Save(fs->GetInventoryFile(), *edited, error))
        return false;
    SetCurrentGNI(edited);
    return true;
}
