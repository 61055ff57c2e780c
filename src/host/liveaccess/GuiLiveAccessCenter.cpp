/*
 * Edits one inventory device's access and CLI settings in a dialog and writes the result back into
 * the workspace inventory. GuiLiveAccessCenter::ShowDialog looks the device and its credential
 * entry up in the current network data and runs CDlgLiveDeviceSetting. On acceptance it passes
 * GetSetting() and GetCredential() to SaveDeviceSetting, which rebuilds the immutable network data
 * snapshot, saves the inventory file and only then installs the new snapshot. The dialog's Test
 * Connection button builds the session form of the fields with GetSessionSetting() and runs
 * TestConnection, which logs in on a worker thread while the UI thread keeps processing events.
 */
#include "GuiLiveAccessCenter.h"

#include "ControlId.h"
#include "FileDialog.h"
#include "KvFileSystem.h"
#include "cli/CliSession.h"
#include "MessageBox.h"
#include "TerminalWindow.h"
#include "netdata/Inventory.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QVBoxLayout>

#include <atomic>
#include <memory>
#include <thread>

namespace {

// One entry of the device type box: the sub-type value stored as item data and the text shown for
// it.
struct SubTypeName {
    int subType;
    const char* name;
};
// The order here is the order of the device type box; HasDeviceSettings accepts exactly these four
// sub-types.
constexpr SubTypeName kSubTypes[] = {{DeviceSubType::Router, "Router"},
                                     {DeviceSubType::Switch, "Switch"},
                                     {DeviceSubType::L3Switch, "Layer-3 switch"},
                                     {DeviceSubType::Firewall, "Firewall"}};

// Form label of a retrieval's command field; a flag not listed here gets an empty label.
QString RetrievalLabel(unsigned flag)
{
    switch (flag) {
    case RetrieveFlag::Config: return QStringLiteral("Configuration:");
    case RetrieveFlag::Route: return QStringLiteral("Route table:");
    case RetrieveFlag::Arp: return QStringLiteral("ARP table:");
    case RetrieveFlag::Mac: return QStringLiteral("MAC table:");
    case RetrieveFlag::Cdp: return QStringLiteral("CDP neighbours:");
    case RetrieveFlag::Stp: return QStringLiteral("Spanning tree:");
    default: return QString();
    }
}

// Both LF and CR count, so a lone carriage return is rejected just like a newline.
bool HasLineBreak(const QString& v)
{
    return v.contains(QLatin1Char('\n')) || v.contains(QLatin1Char('\r'));
}

} // namespace

// Index i of this list is tied to field id kIdRetrievalBase + i and to m_retrieval[i], so the
// constructor and GetSetting must walk it in the same order.
const std::vector<unsigned>& CDlgLiveDeviceSetting::RetrievalFlags()
{
    static const std::vector<unsigned> flags = {RetrieveFlag::Config, RetrieveFlag::Route, RetrieveFlag::Arp,
                                                RetrieveFlag::Mac,    RetrieveFlag::Cdp,   RetrieveFlag::Stp};
    return flags;
}

CDlgLiveDeviceSetting::CDlgLiveDeviceSetting(const DeviceSetting& setting, bool cli, QWidget* parent,
                                             const CredentialEntry& credential, const QStringList& credentialIds)
    : QDialog(parent), m_setting(setting), m_credential(credential), m_cli(cli)
{
    setWindowTitle(cli ? QStringLiteral("Telnet/SSH CLI Settings - %1").arg(setting.getHostname())
                       : QStringLiteral("Device Settings - %1").arg(setting.getHostname()));
    auto* layout = new QVBoxLayout(this);
    auto edit = [&](int id, const QString& text) {
        auto* e = new QLineEdit(text, this);
        ui::SetId(e, id);
        return e;
    };
    auto group = [&](const QString& title) {
        auto* g = new QGroupBox(title, this);
        auto* f = new QFormLayout(g);
        layout->addWidget(g);
        return f;
    };
    // The account: user name and key file belong to the credential entry, which other devices
    // may share; without an entry the device's own user name is shown.
    const QString user = credential.id.isEmpty() ? setting.getUsername() : credential.username;
    // The access and account groups exist only in device settings mode; in CLI mode their member
    // pointers stay null and GetSetting never reads them.
    if (!cli) {
        QFormLayout* access = group(QStringLiteral("Access"));
        m_address = edit(kIdAddress, setting.getManageIpAddr());
        access->addRow(QStringLiteral("Management address:"), m_address);
        m_protocol = new QComboBox(this);
        m_protocol->addItems({QStringLiteral("SSH"), QStringLiteral("Telnet")});
        // Index 0 is SSH and every other protocol shows as Telnet; GetSetting maps the index back
        // the same way.
        m_protocol->setCurrentIndex(setting.getProtocol() == AccessProtocol::Ssh ? 0 : 1);
        ui::SetId(m_protocol, kIdProtocol);
        access->addRow(QStringLiteral("Protocol:"), m_protocol);
        m_port = new QSpinBox(this);
        m_port->setRange(0, 65535);
        // The special text is shown at the minimum, so a port of 0 reads "default".
        m_port->setSpecialValueText(QStringLiteral("default"));
        m_port->setValue(setting.getPort());
        ui::SetId(m_port, kIdPort);
        access->addRow(QStringLiteral("Port:"), m_port);
        m_subType = new QComboBox(this);
        for (const SubTypeName& t : kSubTypes)
            m_subType->addItem(QString::fromLatin1(t.name), t.subType);
        int index = m_subType->findData(setting.getSubType());
        // A sub-type outside kSubTypes gets its own "Other (n)" item, so currentData() still
        // returns the original value and GetSetting keeps it unchanged.
        if (index < 0) {
            m_subType->addItem(QStringLiteral("Other (%1)").arg(setting.getSubType()), setting.getSubType());
            index = m_subType->count() - 1;
        }
        m_subType->setCurrentIndex(index);
        ui::SetId(m_subType, kIdSubType);
        access->addRow(QStringLiteral("Device type:"), m_subType);
        m_legacy = new QCheckBox(QStringLiteral("Offer older SSH algorithms (SHA-1 key exchange, ssh-rsa, CBC)"), this);
        m_legacy->setChecked(setting.allowLegacyAlgorithms());
        ui::SetId(m_legacy, kIdLegacy);
        access->addRow(QString(), m_legacy);

        QFormLayout* account = group(QStringLiteral("Account"));
        m_credentialBox = new QComboBox(this);
        m_credentialBox->setEditable(true);
        m_credentialBox->addItems(credentialIds);
        // The box is editable, so an id not in credentialIds can be typed; the text is trimmed
        // when it is read back.
        m_credentialBox->setCurrentText(setting.getCredentialRef());
        m_credentialBox->setToolTip(QStringLiteral("The inventory's credential entry; devices that name the same "
                                                   "entry share its user name and key file."));
        ui::SetId(m_credentialBox, kIdCredential);
        account->addRow(QStringLiteral("Credential entry:"), m_credentialBox);
        m_user = edit(kIdUser, user);
        account->addRow(QStringLiteral("User name:"), m_user);
        m_keyFile = edit(kIdKeyFile, credential.identityFile);
        m_keyFile->setPlaceholderText(QStringLiteral("none: log in with a password"));
        auto* browse = new QPushButton(QStringLiteral("Browse..."), this);
        ui::SetId(browse, kIdBrowseKey);
        connect(browse, &QPushButton::clicked, this, [this] {
            CFileDialogEx dlg(true, QString(), m_keyFile->text(), OFN_FILEMUSTEXIST | OFN_HIDEREADONLY,
                              QStringLiteral("All Files (*)|*||"), this);
            if (dlg.DoModal() == IDOK)
                m_keyFile->setText(dlg.GetPathName());
        });
        auto* keyRow = new QHBoxLayout;
        keyRow->addWidget(m_keyFile, 1);
        keyRow->addWidget(browse);
        account->addRow(QStringLiteral("SSH key file:"), keyRow);
        // A different entry chosen: show its user name and key file.
        connect(m_credentialBox, &QComboBox::currentTextChanged, this, [this](const QString& id) {
            auto gni = GetCurrentGNI(false);
            if (const CredentialEntry* c = gni ? gni->GetCredential(id.trimmed()) : nullptr) {
                m_user->setText(c->username);
                m_keyFile->setText(c->identityFile);
            }
        });
    }
    QFormLayout* cliForm = group(QStringLiteral("CLI"));
    // In CLI mode the user name field sits in the CLI group, because the account group is not
    // built.
    if (cli) {
        m_user = edit(kIdUser, user);
        cliForm->addRow(QStringLiteral("User name:"), m_user);
    }
    m_promptUser = edit(kIdPromptUser, setting.getReadyPrompt(false));
    cliForm->addRow(QStringLiteral("Ready prompt (user mode):"), m_promptUser);
    m_promptEnable = edit(kIdPromptEnable, setting.getReadyPrompt(true));
    cliForm->addRow(QStringLiteral("Ready prompt (privileged):"), m_promptEnable);
    m_enableCmd = edit(kIdEnableCmd, setting.getEnableCmd());
    cliForm->addRow(QStringLiteral("Enable command:"), m_enableCmd);
    m_enableSecret = new QCheckBox(QStringLiteral("Enable asks for a secret"), this);
    m_enableSecret->setChecked(setting.getEnableNeedsSecret());
    ui::SetId(m_enableSecret, kIdEnableSecret);
    cliForm->addRow(QString(), m_enableSecret);
    m_paging = edit(kIdPaging, setting.getPagingCmd());
    cliForm->addRow(QStringLiteral("Paging off command:"), m_paging);
    if (!cli) {
        QFormLayout* retrieval = group(QStringLiteral("Retrieval commands"));
        const auto& flags = RetrievalFlags();
        for (size_t i = 0; i < flags.size(); ++i) {
            QLineEdit* e = edit(kIdRetrievalBase + static_cast<int>(i), setting.getRetrievalCommand(flags[i]));
            // The placeholder shows the default command of the sub-type the dialog opened with; a
            // later change of the device type box does not update it.
            const QString def = DeviceSetting::DefaultRetrievalCommand(flags[i], setting.getSubType());
            e->setPlaceholderText(def.isEmpty() ? QStringLiteral("none") : def);
            m_retrieval.push_back(e);
            retrieval->addRow(RetrievalLabel(flags[i]), e);
        }
    }
    auto* note = new QLabel(QStringLiteral("Passwords are asked when connecting, or taken from the desktop's secret "
                                           "store; they are never saved here."),
                            this);
    note->setWordWrap(true);
    layout->addWidget(note);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    if (!cli) {
        auto* test = buttons->addButton(QStringLiteral("Test Connection"), QDialogButtonBox::ActionRole);
        ui::SetId(test, kIdTestConnection);
        // The test uses the fields as they stand, validated and merged with the account, without
        // saving anything to the inventory.
        connect(test, &QPushButton::clicked, this, [this] {
            const QString why = Validate();
            if (!why.isEmpty()) {
                ui::MessageBox(this, why, QString(), MB_OK | MB_ICONWARNING);
                return;
            }
            GuiLiveAccessCenter::ShowConnectionTest(GetSessionSetting(), this);
        });
        auto* terminal = buttons->addButton(QStringLiteral("Open Terminal"), QDialogButtonBox::ActionRole);
        ui::SetId(terminal, kIdOpenTerminal);
        // The terminal outlives this dialog: it belongs to the window the dialog was opened from.
        connect(terminal, &QPushButton::clicked, this, [this] {
            // When the dialog has no parent the terminal is opened without an owner.
            CTerminalWindow::Open(m_setting.getHostname(), parentWidget() ? parentWidget()->window() : nullptr);
        });
    }
    // The OK and Cancel buttons carry ids 1 and 2, matching the IDOK and IDCANCEL convention used
    // with DoModal above.
    ui::SetId(buttons->button(QDialogButtonBox::Ok), 1);
    ui::SetId(buttons->button(QDialogButtonBox::Cancel), 2);
    layout->addWidget(buttons);
    // This connects to the overridden accept, so OK closes the dialog only once Validate reports
    // nothing.
    connect(buttons, &QDialogButtonBox::accepted, this, &CDlgLiveDeviceSetting::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

DeviceSetting CDlgLiveDeviceSetting::GetSetting() const
{
    // Starts from the setting the dialog opened with, so in CLI mode the access fields, sub-type,
    // credential reference and retrieval commands come through unchanged.
    DeviceSetting s = m_setting;
    if (!m_cli) {
        s.setManageIpAddr(m_address->text().trimmed());
        s.setProtocol(m_protocol->currentIndex() == 0 ? AccessProtocol::Ssh : AccessProtocol::Telnet);
        s.setPort(m_port->value());
        s.setSubType(m_subType->currentData().toInt());
        s.setAllowLegacyAlgorithms(m_legacy->isChecked());
        s.setCredentialRef(m_credentialBox->currentText().trimmed());
        const auto& flags = RetrievalFlags();
        for (size_t i = 0; i < flags.size(); ++i) {
            // An empty field stands for the device type's usual command.
            const QString cmd = m_retrieval[i]->text().trimmed();
            s.setRetrievalCommand(flags[i], cmd.isEmpty() ? DeviceSetting::DefaultRetrievalCommand(flags[i], s.getSubType())
                                                          : cmd);
        }
    }
    s.setUsername(m_user->text().trimmed());
    s.setReadyPrompt(false, m_promptUser->text().trimmed());
    s.setReadyPrompt(true, m_promptEnable->text().trimmed());
    s.setEnableCmd(m_enableCmd->text().trimmed());
    s.setEnableNeedsSecret(m_enableSecret->isChecked());
    s.setPagingCmd(m_paging->text().trimmed());
    return s;
}

CredentialEntry CDlgLiveDeviceSetting::GetCredential() const
{
    CredentialEntry c = m_credential;
    // In CLI mode there is no credential box, so the entry stays the one the setting already
    // names.
    c.id = m_cli ? m_setting.getCredentialRef() : m_credentialBox->currentText().trimmed();
    // Same id as the opening entry: its other fields are kept and only the user name and key file
    // are overwritten below.
    if (c.id != m_credential.id) {
        // Another entry: start from what the inventory has for it.
        auto gni = GetCurrentGNI(false);
        const CredentialEntry* known = gni ? gni->GetCredential(c.id) : nullptr;
        // An id the inventory does not know starts as a new entry with empty user name and key
        // file.
        c = known ? *known : CredentialEntry{c.id, QString(), QString()};
    }
    c.username = m_user->text().trimmed();
    // m_keyFile is null in CLI mode, where the key file keeps the entry's value.
    if (m_keyFile)
        c.identityFile = m_keyFile->text().trimmed();
    return c;
}

// Only the setting handed to a session carries the account's user name and resolved key path;
// GetSetting is what gets saved.
DeviceSetting CDlgLiveDeviceSetting::GetSessionSetting() const
{
    DeviceSetting s = GetSetting();
    const CredentialEntry c = GetCredential();
    // Without a credential entry the setting keeps its own user name and no identity file is set.
    if (!c.id.isEmpty()) {
        s.setUsername(c.username);
        QString key = c.identityFile;
        // Example: "~/keys/r1" becomes the home folder followed by "/keys/r1"; a relative
        // "keys/r1" is resolved against the baseline file system's root folder when one is open,
        // otherwise it stays relative.
        if (key.startsWith(QStringLiteral("~/")))
            key = QDir::homePath() + key.mid(1);
        else if (!key.isEmpty() && QDir::isRelativePath(key))
            if (KvFileSystem* fs = KvFileSystem::GetCurrBaselineFileSystem())
                key = QDir(fs->GetRootFolder()).absoluteFilePath(key);
        s.setIdentityFile(key);
    }
    return s;
}

QString CDlgLiveDeviceSetting::Validate() const
{
    // Checks run in order and the first problem found is the one reported.
    DeviceSetting s = GetSetting();
    if (!m_cli) {
        // An address or a host name; nothing that a shell or a URL could read as more.
        static const QRegularExpression host(QStringLiteral("^[A-Za-z0-9._:-]+$"));
        if (s.getManageIpAddr().isEmpty() || !host.match(s.getManageIpAddr()).hasMatch())
            return QStringLiteral("Please enter a valid management address.");
        const CredentialEntry c = GetCredential();
        // A key file is stored on a credential entry, so a path typed without naming an entry
        // would have nowhere to go.
        if (c.id.isEmpty() && !m_keyFile->text().trimmed().isEmpty())
            return QStringLiteral("A key file belongs to a credential entry: please name one.");
        if (!c.identityFile.isEmpty()) {
            QString path = c.identityFile;
            // The path is resolved the same way as in GetSessionSetting, so the file checked is
            // the file a session would use.
            if (path.startsWith(QStringLiteral("~/")))
                path = QDir::homePath() + path.mid(1);
            else if (QDir::isRelativePath(path))
                if (KvFileSystem* fs = KvFileSystem::GetCurrBaselineFileSystem())
                    path = QDir(fs->GetRootFolder()).absoluteFilePath(path);
            if (!QFileInfo(path).isFile())
                return QStringLiteral("The key file %1 does not exist.").arg(c.identityFile);
        }
        for (const QLineEdit* e : m_retrieval)
            if (HasLineBreak(e->text()))
                return QStringLiteral("A setting can not hold a line break.");
    }
    // Both prompts are required in both modes.
    if (s.getReadyPrompt(false).isEmpty() || s.getReadyPrompt(true).isEmpty())
        return QStringLiteral("The ready prompts can not be empty.");
    for (const QString& v : {s.getUsername(), s.getEnableCmd(), s.getPagingCmd()})
        if (HasLineBreak(v))
            return QStringLiteral("A setting can not hold a line break.");
    return QString();
}

void CDlgLiveDeviceSetting::accept()
{
    // The dialog stays open with its fields as they are when validation fails.
    QString why = Validate();
    if (!why.isEmpty()) {
        ui::MessageBox(this, why, QString(), MB_OK | MB_ICONWARNING);
        return;
    }
    QDialog::accept();
}

GuiLiveAccessCenter* GuiLiveAccessCenter::Instance()
{
    // A function-local static: created on first use and shared by all callers.
    static GuiLiveAccessCenter center;
    return &center;
}

bool GuiLiveAccessCenter::HasDeviceSettings(int subType) const
{
    return subType == DeviceSubType::Router || subType == DeviceSubType::Switch ||
           subType == DeviceSubType::L3Switch || subType == DeviceSubType::Firewall;
}

bool GuiLiveAccessCenter::SaveDeviceSetting(const DeviceSetting& setting, QString* error,
                                            const CredentialEntry* credential)
{
    // The snapshot is held as a shared pointer, so it stays valid while the copy is built even if
    // another part replaces the current one.
    std::shared_ptr<const CNetworkData> gni = GetCurrentGNI(false);
    KvFileSystem* fs = KvFileSystem::GetCurrBaselineFileSystem();
    if (!gni || !fs) {
        if (error)
            *error = QStringLiteral("No workspace inventory is open.");
        return false;
    }
    // The network data is an immutable snapshot: build the edited copy and replace it.
    auto edited = std::make_shared<CNetworkData>();
    // No credential, or one with an empty id, counts as done, so no entry is written.
    bool credentialDone = !credential || credential->id.isEmpty();
    for (const CredentialEntry& c : gni->Credentials()) {
        // The first entry with the same id is replaced where it stands, keeping the entries'
        // order; the others are copied unchanged.
        if (!credentialDone && c.id == credential->id) {
            edited->AddCredential(*credential);
            credentialDone = true;
        } else {
            edited->AddCredential(c);
        }
    }
    // An id the inventory does not have yet is appended at the end.
    if (!credentialDone)
        edited->AddCredential(*credential);
    edited->SetKindReplyPatterns(gni->KindReplyPatterns());
    bool found = false;
    for (const TopoDevice& device : gni->Devices()) {
        DeviceSetting s = device.getSetting();
        // Only the first device whose name equals the hostname is replaced; every other device,
        // including its interfaces and switch ports, is copied as it was.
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
    // The file is written before the snapshot is swapped, so a failed save leaves the current
    // network data untouched.
    if (!CInventory::Save(fs->GetInventoryFile(), *edited, error))
        return false;
    SetCurrentGNI(edited);
    return true;
}

bool GuiLiveAccessCenter::ShowDialog(const QString& hostname, bool cli, QWidget* parent)
{
    // A missing inventory or an unknown hostname yields an invalid device, and nothing is shown.
    auto gni = GetCurrentGNI(false);
    TopoDevice device = gni ? gni->GetDevice(hostname) : TopoDevice();
    if (!device.isValid())
        return false;
    CredentialEntry credential;
    // A device whose credential reference is unknown or empty gets a default entry with an empty
    // id.
    if (const CredentialEntry* c = gni->GetCredential(device.getSetting().getCredentialRef()))
        credential = *c;
    QStringList ids;
    for (const CredentialEntry& c : gni->Credentials())
        ids << c.id;
    CDlgLiveDeviceSetting dlg(device.getSetting(), cli, parent, credential, ids);
    // With a runner set, it replaces exec and its return value is taken as the dialog result.
    int result = m_runner ? m_runner(dlg) : dlg.exec();
    if (result != QDialog::Accepted)
        return false;
    QString error;
    const CredentialEntry edited = dlg.GetCredential();
    // An empty id passes no credential, so the inventory's entries are left as they were.
    if (!SaveDeviceSetting(dlg.GetSetting(), &error, edited.id.isEmpty() ? nullptr : &edited)) {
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

GuiLiveAccessCenter::ConnectionTest GuiLiveAccessCenter::TestConnection(const DeviceSetting& setting)
{
    // The session blocks on the network and may ask questions through the UI thread, so it runs
    // on a thread of its own while this one keeps serving events.
    struct Outcome {
        std::atomic<bool> done{false};
        ConnectionTest result;
    };
    // The outcome is shared so that it stays alive for both the worker and this function until the
    // worker has written it.
    auto outcome = std::make_shared<Outcome>();
    QElapsedTimer timer;
    timer.start();
    // The setting and the started timer are copied into the thread, so elapsed time covers the
    // whole login from before the thread starts.
    std::thread worker([setting, outcome, timer] {
        CCliSession session(setting);
        QString error;
        ConnectionTest r;
        r.ok = session.Open(error);
        r.elapsedMs = timer.elapsed();
        r.prompt = QString::fromStdString(session.Prompt());
        r.error = error;
        session.Close();
        outcome->result = r;
        // done is set last, after result is written, so the loop below sees a complete result once
        // it reads true.
        outcome->done = true;
    });
    // Each pass handles pending events for at most 20 ms, which lets the session's questions
    // through the UI thread be answered while it waits.
    while (!outcome->done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // The worker has already finished its work here, so the join only reclaims the thread.
    worker.join();
    return outcome->result;
}

void GuiLiveAccessCenter::ShowConnectionTest(const DeviceSetting& setting, QWidget* parent)
{
    // The wait cursor is restored before any message box is shown.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const ConnectionTest r = TestConnection(setting);
    QApplication::restoreOverrideCursor();
    if (r.ok)
        ui::MessageBox(parent,
                       QStringLiteral("Logged in to %1 in %2 s; the device is ready at the prompt \"%3\". The session "
                                      "has been closed again.")
                           .arg(setting.getHostname())
                           .arg(QString::number(r.elapsedMs / 1000.0, 'f', 1), r.prompt),
                       QStringLiteral("Test Connection"), MB_OK | MB_ICONINFORMATION);
    else
        ui::MessageBox(parent,
                       QStringLiteral("The connection to %1 failed after %2 s: %3")
                           .arg(setting.getHostname(), QString::number(r.elapsedMs / 1000.0, 'f', 1), r.error),
                       QStringLiteral("Test Connection"), MB_OK | MB_ICONWARNING);
}
