#pragma once
// The network data of the open workspace: the devices of its inventory (docs/inventory.md)
// with their interfaces and switch ports, and how each one is reached (DeviceSetting).
// GetCurrentGNI() hands out an immutable snapshot; a reload replaces the snapshot, so a caller
// that holds one keeps a consistent view while another thread reloads.
#include <QString>
#include <QStringList>
#include <map>
#include <memory>
#include <vector>

// Device sub-types of the inventory. Switches (2001, 2999) name their bundles "port-channel".
namespace DeviceSubType {
constexpr int Unknown = 0;
constexpr int Router = 1001;
constexpr int Switch = 2001;
constexpr int L3Switch = 2999;
constexpr int Firewall = 3001;
}

// Retrieval flag bits: which tables a retrieval fetches (shared with the benchmark plan).
namespace RetrieveFlag {
constexpr unsigned Config = 0x01;
constexpr unsigned Route = 0x02;
constexpr unsigned Arp = 0x08;
constexpr unsigned Mac = 0x10;
constexpr unsigned UpdateBaseline = 0x20;
constexpr unsigned Cdp = 0x40;
constexpr unsigned Stp = 0x80;
}

enum class AccessProtocol { Ssh, Telnet };

struct TopoInterface {
    QString name;
    QString address;      // "10.0.12.1/30" or empty
    QString description;
};

struct SwitchPort {
    QString name;
    int vlan = 0;
};

// An extra recogniser of a device reply (docs/inventory.md): a fixed text, letter case
// ignored, and/or a regular expression. With both, the expression is tried only on lines that
// hold the text.
struct ReplyPattern {
    QString text;
    QString regex;
    bool operator==(const ReplyPattern& o) const { return text == o.text && regex == o.regex; }
};

// What an inventory device, or a kind of device, adds to the default reply lists.
struct ReplyPatterns {
    std::vector<ReplyPattern> errors;   // the device did not accept a command
    std::vector<ReplyPattern> confirms; // the device asks before going on
    std::vector<ReplyPattern> pagers;   // the device waits for a key to show more output
    bool empty() const { return errors.empty() && confirms.empty() && pagers.empty(); }
    bool operator==(const ReplyPatterns& o) const
    {
        return errors == o.errors && confirms == o.confirms && pagers == o.pagers;
    }
};

// How one device is reached and recognised. Holds no secret: passwords and enable secrets
// are asked for through the credential broker and kept in memory only.
class DeviceSetting {
public:
    QString getHostname() const { return m_hostname; }
    QString getManageIpAddr() const { return m_manageIp; }
    // 0 means the protocol's usual port (22, 23).
    int getPort() const { return m_port; }
    int getEffectivePort() const;
    AccessProtocol getProtocol() const { return m_protocol; }
    int getSubType() const { return m_subType; }
    // Credential entry of the inventory; its user name and key file come with it.
    QString getCredentialRef() const { return m_credentialRef; }
    QString getUsername() const { return m_username; }
    QString getIdentityFile() const { return m_identityFile; }
    // Command that raises the session to privileged mode; empty when the device has none.
    QString getEnableCmd() const { return m_enableCmd; }
    // True when `enable` asks for a secret (asked through the credential broker).
    bool getEnableNeedsSecret() const { return m_enableSecret; }
    // The text a ready prompt ends with, for sessions with an enable command (privileged,
    // "#") and without one (">").
    QString getReadyPrompt(bool withEnable) const { return withEnable ? m_promptEnable : m_promptUser; }
    // Command that switches paging off; empty leaves paging on ("--More--" is answered).
    QString getPagingCmd() const { return m_pagingCmd; }
    // Older key exchange and host key algorithms (SHA-1) are offered only when true.
    bool allowLegacyAlgorithms() const { return m_legacyAlgorithms; }
    // The CLI command that fetches one retrieval (a RetrieveFlag bit); empty when the device
    // has no such table.
    QString getRetrievalCommand(unsigned flag) const;

    void setHostname(const QString& v) { m_hostname = v; }
    void setManageIpAddr(const QString& v) { m_manageIp = v; }
    void setPort(int v) { m_port = v; }
    void setProtocol(AccessProtocol v) { m_protocol = v; }
    void setSubType(int v) { m_subType = v; }
    void setCredentialRef(const QString& v) { m_credentialRef = v; }
    void setUsername(const QString& v) { m_username = v; }
    void setIdentityFile(const QString& v) { m_identityFile = v; }
    void setEnableCmd(const QString& v) { m_enableCmd = v; }
    void setEnableNeedsSecret(bool v) { m_enableSecret = v; }
    void setReadyPrompt(bool withEnable, const QString& v) { (withEnable ? m_promptEnable : m_promptUser) = v; }
    void setPagingCmd(const QString& v) { m_pagingCmd = v; }
    void setAllowLegacyAlgorithms(bool v) { m_legacyAlgorithms = v; }
    void setRetrievalCommand(unsigned flag, const QString& command) { m_retrievalCommands[flag] = command; }
    // The device's own additions to the reply lists, and those of its kind (its sub-type),
    // which the network data fills in when the device is added.
    const ReplyPatterns& getReplyPatterns() const { return m_replies; }
    void setReplyPatterns(const ReplyPatterns& v) { m_replies = v; }
    const ReplyPatterns& getKindReplyPatterns() const { return m_kindReplies; }
    void setKindReplyPatterns(const ReplyPatterns& v) { m_kindReplies = v; }

    // The command used when the inventory does not name one.
    static QString DefaultRetrievalCommand(unsigned flag, int subType);

private:
    QString m_hostname;
    QString m_manageIp;
    int m_port = 0;
    AccessProtocol m_protocol = AccessProtocol::Ssh;
    int m_subType = DeviceSubType::Router;
    QString m_credentialRef;
    QString m_username;
    QString m_identityFile;
    QString m_enableCmd = QStringLiteral("enable");
    bool m_enableSecret = true;
    QString m_promptUser = QStringLiteral(">");
    QString m_promptEnable = QStringLiteral("#");
    QString m_pagingCmd = QStringLiteral("terminal length 0");
    bool m_legacyAlgorithms = false;
    std::map<unsigned, QString> m_retrievalCommands;
    ReplyPatterns m_replies;
    ReplyPatterns m_kindReplies;
};

// A device of the network data, by value. A default one is not valid (unknown device).
class TopoDevice {
public:
    TopoDevice() = default;
    bool isValid() const { return m_valid; }
    QString getName() const { return m_setting.getHostname(); }
    int getSubType() const { return m_setting.getSubType(); }
    QString getManageIpAddr() const { return m_setting.getManageIpAddr(); }
    const std::vector<TopoInterface>& getTopoInterfaces() const { return m_interfaces; }
    const std::vector<SwitchPort>& getSwitchPorts() const { return m_switchPorts; }
    const DeviceSetting& getSetting() const { return m_setting; }

private:
    friend class CNetworkData;
    friend class CInventory;
    bool m_valid = false;
    DeviceSetting m_setting;
    std::vector<TopoInterface> m_interfaces;
    std::vector<SwitchPort> m_switchPorts;
};

// One credential entry of the inventory: who logs in and with which key. No password.
struct CredentialEntry {
    QString id;
    QString username;
    QString identityFile; // absolute, or relative to the workspace folder
};

class CNetworkData {
public:
    CNetworkData() = default;

    // The device of that host name (exact, else ignoring case); invalid when unknown.
    TopoDevice GetDevice(const QString& hostname) const;
    bool HasDevice(const QString& hostname) const { return GetDevice(hostname).isValid(); }
    bool GetInterface(const QString& hostname, const QString& ifName, TopoInterface& out) const;
    std::vector<SwitchPort> GetSwitchPorts(const QString& hostname) const;
    QStringList GetDeviceNames() const; // in inventory order
    std::size_t GetDeviceCount() const { return m_devices.size(); }
    const CredentialEntry* GetCredential(const QString& id) const;

    // Used by the inventory reader (and tests that build data in memory). False when a device
    // of that name exists already or the name is not valid (IsValidDeviceName).
    bool AddDevice(const DeviceSetting& setting, std::vector<TopoInterface> interfaces = {},
                   std::vector<SwitchPort> switchPorts = {});
    void AddCredential(const CredentialEntry& entry);
    const std::vector<TopoDevice>& Devices() const { return m_devices; }
    const std::vector<CredentialEntry>& Credentials() const { return m_credentials; }
    // Reply lists every device of a sub-type adds (the inventory's <kind> entries); set them
    // before adding devices, which take their kind's lists as they are added.
    void SetKindReplyPatterns(std::map<int, ReplyPatterns> kinds) { m_kindReplies = std::move(kinds); }
    const std::map<int, ReplyPatterns>& KindReplyPatterns() const { return m_kindReplies; }
    // A name a device can have: not empty, no blank at either end (a name is stored, shown
    // and matched as typed, so " R1" would be a second R1 that nobody can tell apart).
    static bool IsValidDeviceName(const QString& name);

private:
    const TopoDevice* Find(const QString& hostname) const;
    std::vector<TopoDevice> m_devices;
    std::vector<CredentialEntry> m_credentials;
    std::map<int, ReplyPatterns> m_kindReplies;
};

// The network data of the open workspace, loaded from its inventory on first use; null while
// no workspace is open or its inventory cannot be read. `reload` reads the inventory again.
std::shared_ptr<const CNetworkData> GetCurrentGNI(bool reload = false);
// Why the last load failed (empty after a good load).
QString GetCurrentGNIError();
// Replaces the current network data (the inventory editor after saving; tests).
void SetCurrentGNI(std::shared_ptr<const CNetworkData> data);

namespace LIVEUTIL {
// The full setting of a device of the current network data, the credential entry's user name
// and key file filled in. False when there is no network data or no such device.
bool GetDeviceSettingFromHostname(const QString& hostname, DeviceSetting& out);
}
