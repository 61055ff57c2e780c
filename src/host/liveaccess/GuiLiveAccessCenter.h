#pragma once
// Device access settings of the host: the device settings dialog (how a device is reached:
// management address, protocol, port) and the CLI settings dialog (how its CLI is driven: user
// name, ready prompts, enable and paging commands). Both edit the workspace inventory. Neither
// stores a password: passwords are asked at connect time or kept in the desktop's secret store.
#include "netdata/NetworkData.h"

#include <QDialog>
#include <QString>
#include <functional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QSpinBox;

// The dialog behind both commands. The device settings (`cli` false) edit every field of an
// inventory device: how it is reached, which account logs in (the inventory's credential entry,
// its user name and key file), how its CLI is driven and the commands of its retrievals. The
// CLI settings (`cli` true) show only the CLI part. Never a password.
class CDlgLiveDeviceSetting : public QDialog {
public:
    static constexpr int kIdAddress = 1001;
    static constexpr int kIdProtocol = 1002;
    static constexpr int kIdPort = 1003;
    static constexpr int kIdUser = 1004;
    static constexpr int kIdPromptUser = 1005;
    static constexpr int kIdPromptEnable = 1006;
    static constexpr int kIdEnableCmd = 1007;
    static constexpr int kIdEnableSecret = 1008;
    static constexpr int kIdPaging = 1009;
    static constexpr int kIdSubType = 1010;
    static constexpr int kIdCredential = 1011;
    static constexpr int kIdKeyFile = 1012;
    static constexpr int kIdBrowseKey = 1013;
    static constexpr int kIdLegacy = 1014;
    static constexpr int kIdTestConnection = 1015;
    static constexpr int kIdOpenTerminal = 1016;
    static constexpr int kIdRetrievalBase = 1020; // + index in RetrievalFlags()

    // `credential`: the device's credential entry as the inventory has it (empty id: none).
    // `credentialIds`: the entries the account box offers.
    CDlgLiveDeviceSetting(const DeviceSetting& setting, bool cli, QWidget* parent = nullptr,
                          const CredentialEntry& credential = CredentialEntry(),
                          const QStringList& credentialIds = QStringList());
    // The setting with the dialog's fields applied.
    DeviceSetting GetSetting() const;
    // The credential entry as edited (empty id: the device uses none).
    CredentialEntry GetCredential() const;
    // The setting as a session would use it: the account's user name and key file filled in.
    DeviceSetting GetSessionSetting() const;
    // Why the fields cannot be taken (empty when they can).
    QString Validate() const;
    void accept() override;

    // The retrievals whose commands the dialog edits, in order.
    static const std::vector<unsigned>& RetrievalFlags();

private:
    DeviceSetting m_setting;
    CredentialEntry m_credential;
    bool m_cli;
    QLineEdit* m_address = nullptr;
    QComboBox* m_protocol = nullptr;
    QSpinBox* m_port = nullptr;
    QComboBox* m_subType = nullptr;
    QComboBox* m_credentialBox = nullptr;
    QLineEdit* m_user = nullptr;
    QLineEdit* m_keyFile = nullptr;
    QLineEdit* m_promptUser = nullptr;
    QLineEdit* m_promptEnable = nullptr;
    QLineEdit* m_enableCmd = nullptr;
    QCheckBox* m_enableSecret = nullptr;
    QLineEdit* m_paging = nullptr;
    QCheckBox* m_legacy = nullptr;
    std::vector<QLineEdit*> m_retrieval;
};

class GuiLiveAccessCenter {
public:
    static GuiLiveAccessCenter* Instance();

    // Whether devices of this sub-type have device settings (the known device types).
    bool HasDeviceSettings(int subType) const;
    // Open the dialogs for a device of the current network data; true when an edit was saved
    // to the inventory (and the network data replaced). The user is told why a save failed.
    bool ShowDeviceSettingDlg(const QString& hostname, int subType, QWidget* parent);
    bool ShowCliSettingDlg(const QString& hostname, QWidget* parent);

    // Writes one device's setting into the workspace inventory and makes it the current
    // network data. False (with the reason) when there is no inventory or no such device.
    // `credential` (when given, with an id) replaces or adds that credential entry too.
    static bool SaveDeviceSetting(const DeviceSetting& setting, QString* error,
                                  const CredentialEntry* credential = nullptr);

    // Logs in to the device as a session would (host key question, password prompt), notes the
    // prompt reached and the time it took, and logs out. The user interface keeps serving
    // events meanwhile. False with the reason when the login fails.
    struct ConnectionTest {
        bool ok = false;
        QString prompt;
        qint64 elapsedMs = 0;
        QString error;
    };
    static ConnectionTest TestConnection(const DeviceSetting& setting);
    // The same, reported to the user in a message box.
    static void ShowConnectionTest(const DeviceSetting& setting, QWidget* parent);

    // How the dialogs are run (tests fill the fields and answer instead of the user).
    using DialogRunner = std::function<int(QDialog&)>;
    void SetDialogRunner(DialogRunner runner) { m_runner = std::move(runner); }

private:
    GuiLiveAccessCenter() = default;
    bool ShowDialog(const QString& hostname, bool cli, QWidget* parent);
    DialogRunner m_runner;
};
