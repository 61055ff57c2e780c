#include "GuiLiveAccessCenter.h"

#include "ControlId.h"
#include "KvFileSystem.h"
#include "MessageBox.h"
#include "netdata/Inventory.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QVBoxLayout>

CDlgLiveDeviceSetting::CDlgLiveDeviceSetting(const DeviceSetting& setting, bool cli, QWidget* parent)
    : QDialog(parent), m_setting(setting), m_cli(cli)
{
    setWindowTitle(cli ? QStringLiteral("Telnet/SSH CLI Settings - %1").arg(setting.getHostname())
                       : QStringLiteral("Device Settings - %1").arg(setting.getHostname()));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout();
    auto edit = [&](int id, const QString& text) {
        auto* e = new QLineEdit(text, this);
        ui::SetId(e, id);
        return e;
    };
    if (!cli) {
        m_address = edit(kIdAddress, setting.getManageIpAddr());
        form->addRow(QStringLiteral("Management address:"), m_address);
        m_protocol = new QComboBox(this);
        m_protocol->addItems({QStringLiteral("SSH"), QStringLiteral("Telnet")});
        m_protocol->setCurrentIndex(setting.getProtocol() == AccessProtocol::Ssh ? 0 : 1);
        ui::SetId(m_protocol, kIdProtocol);
        form->addRow(QStringLiteral("Protocol:"), m_protocol);
        m_port = new QSpinBox(this);
        m_port->setRange(0, 65535);
        m_port->setSpecialValueText(QStringLiteral("default"));
        m_port->setValue(setting.getPort());
        ui::SetId(m_port, kIdPort);
        form->addRow(QStringLiteral("Port:"), m_port);
    } else {
        m_user = edit(kIdUser, setting.getUsername());
        form->addRow(QStringLiteral("User name:"), m_user);
        m_promptUser = edit(kIdPromptUser, setting.getReadyPrompt(false));
        form->addRow(QStringLiteral("Ready prompt (user mode):"), m_promptUser);
        m_promptEnable = edit(kIdPromptEnable, setting.getReadyPrompt(true));
        form->addRow(QStringLiteral("Ready prompt (privileged):"), m_promptEnable);
        m_enableCmd = edit(kIdEnableCmd, setting.getEnableCmd());
        form->addRow(QStringLiteral("Enable command:"), m_enableCmd);
        m_enableSecret = new QCheckBox(QStringLiteral("Enable asks for a secret"), this);
        m_enableSecret->setChecked(setting.getEnableNeedsSecret());
        ui::SetId(m_enableSecret, kIdEnableSecret);
        form->addRow(QString(), m_enableSecret);
        m_paging = edit(kIdPaging, setting.getPagingCmd());
        form->addRow(QStringLiteral("Paging off command:"), m_paging);
        form->addRow(QString(), new QLabel(QStringLiteral("Passwords are asked when connecting, or taken from the "
                                                          "desktop's secret store; they are never saved here."),
                                           this));
    }
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    ui::SetId(buttons->button(QDialogButtonBox::Ok), 1);
    ui::SetId(buttons->button(QDialogButtonBox::Cancel), 2);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &CDlgLiveDeviceSetting::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

DeviceSetting CDlgLiveDeviceSetting::GetSetting() const
{
    DeviceSetting s = m_setting;
    if (!m_cli) {
        s.setManageIpAddr(m_address->text().trimmed());
        s.setProtocol(m_protocol->currentIndex() == 0 ? AccessProtocol::Ssh : AccessProtocol::Telnet);
        s.setPort(m_port->value());
    } else {
        s.setUsername(m_user->text().trimmed());
        s.setReadyPrompt(false, m_promptUser->text().trimmed());
        s.setReadyPrompt(true, m_promptEnable->text().trimmed());
        s.setEnableCmd(m_enableCmd->text().trimmed());
        s.setEnableNeedsSecret(m_enableSecret->isChecked());
        s.setPagingCmd(m_paging->text().trimmed());
    }
    return s;
}

QString CDlgLiveDeviceSetting::Validate() const
{
    DeviceSetting s = GetSetting();
    if (!m_cli) {
        // An address or a host name; nothing that a shell or a URL could read as more.
        static const QRegularExpression host(QStringLiteral("^[A-Za-z0-9._:-]+$"));
        if (s.getManageIpAddr().isEmpty() || !host.match(s.getManageIpAddr()).hasMatch())
            return QStringLiteral("Please enter a valid management address.");
    } else {
        if (s.getReadyPrompt(false).isEmpty() || s.getReadyPrompt(true).isEmpty())
            return QStringLiteral("The ready prompts can not be empty.");
        for (const QString& v : {s.getUsername(), s.getEnableCmd(), s.getPagingCmd()})
            if (v.contains(QLatin1Char('\n')) || v.contains(QLatin1Char('\r')))
                return QStringLiteral("A setting can not hold a line break.");
    }
    return QString();
}

void CDlgLiveDeviceSetting::accept()
{
    QString why = Validate();
    if (!why.isEmpty()) {
        ui::MessageBox(this, why, QString(), MB_OK | MB_ICONWARNING);
        return;
    }
    QDialog::accept();
}

GuiLiveAccessCenter* GuiLiveAccessCenter::Instance()
{
    static GuiLiveAccessCenter center;
    return &center;
}

bool GuiLiveAccessCenter::HasDeviceSettings(int subType) const
{
    return subType == DeviceSubType::Router || subType == DeviceSubType::Switch ||
           subType == DeviceSubType::L3Switch || subType == DeviceSubType::Firewall;
}

bool GuiLiveAccessCenter::SaveDeviceSetting(const DeviceSetting& setting, QString* error)
{
    std::shared_ptr<const CNetworkData> gni = GetCurrentGNI(false);
    KvFileSystem* fs = KvFileSystem::GetCurrBaselineFileSystem();
    if (!gni || !fs) {
        if (error)
            *error = QStringLiteral("No workspace inventory is open.");
        return false;
    }
    // The network data is an immutable snapshot: build the edited copy and replace it.
    auto edited = std::make_shared<CNetworkData>();
    for (const CredentialEntry& c : gni->Credentials())
        edited->AddCredential(c);
    edited->SetKindReplyPatterns(gni->KindReplyPatterns());
    bool found = false;
    for (const TopoDevice& device : gni->Devices()) {
        DeviceSetting s = device.getSetting();
        if (!found && device.getName() == setting.getHostname()) {
            s = setting;
            found = true;
        }
        edited->AddDevice(s, device.getTopoInterfaces(), device.getSwitchPorts());
    }
    if (!found) {
        if (error)
            *error = QStringLiteral("The device is not in the inventory.");
        return false;
    }
    if (!CInventory::Save(fs->GetInventoryFile(), *edited, error))
        return false;
    SetCurrentGNI(edited);
    return true;
}

bool GuiLiveAccessCenter::ShowDialog(const QString& hostname, bool cli, QWidget* parent)
{
    auto gni = GetCurrentGNI(false);
    TopoDevice device = gni ? gni->GetDevice(hostname) : TopoDevice();
    if (!device.isValid())
        return false;
    CDlgLiveDeviceSetting dlg(device.getSetting(), cli, parent);
    int result = m_runner ? m_runner(dlg) : dlg.exec();
    if (result != QDialog::Accepted)
        return false;
    QString error;
    if (!SaveDeviceSetting(dlg.GetSetting(), &error)) {
        ui::MessageBox(parent, QStringLiteral("The device settings could not be saved: ") + error, QString(),
                       MB_OK | MB_ICONERROR);
        return false;
    }
    return true;
}

bool GuiLiveAccessCenter::ShowDeviceSettingDlg(const QString& hostname, int subType, QWidget* parent)
{
    if (!HasDeviceSettings(subType))
        return false;
    return ShowDialog(hostname, false, parent);
}

bool GuiLiveAccessCenter::ShowCliSettingDlg(const QString& hostname, QWidget* parent)
{
    return ShowDialog(hostname, true, parent);
}
