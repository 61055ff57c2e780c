/*
 * Holds the parsed network data: per-device settings with their protocol and retrieval defaults,
 * devices, credentials and per-subtype reply patterns, with lookups by host name. A process-wide
 * cache serves the open workspace's inventory through GetCurrentGNI. The cache reloads when the
 * workspace path, the file's modification time or its size changes, when the current baseline
 * reports a rebuild, or when asked to. SetCurrentGNI pins data that is not tied to a file until
 * the next reload. LIVEUTIL reads a device's setting from that cache and fills in the login
 * details from its credential.
 */
#include "NetworkData.h"
#include "Inventory.h"

#include "Baseline.h"
#include "KvFileSystem.h"

#include <QDateTime>
#include <QFileInfo>
#include <atomic>
#include <mutex>

// A port of 0 or below means unset, giving 23 for Telnet and 22 for every other protocol.
int DeviceSetting::getEffectivePort() const
{
    if (m_port > 0)
        return m_port;
    return m_protocol == AccessProtocol::Telnet ? 23 : 22;
}

QString DeviceSetting::getRetrievalCommand(unsigned flag) const
{
    const auto it = m_retrievalCommands.find(flag);
    // A command stored for the flag wins, even an empty one; otherwise the subtype's default is
    // used.
    return it != m_retrievalCommands.end() ? it->second : DefaultRetrievalCommand(flag, m_subType);
}

QString DeviceSetting::DefaultRetrievalCommand(unsigned flag, int subType)
{
    // Only the Switch subtype changes a default: it gets no route command, while every other
    // subtype gets "show ip route".
    const bool l2 = subType == DeviceSubType::Switch;
    switch (flag) {
    case RetrieveFlag::Config:
    case RetrieveFlag::UpdateBaseline:
        return QStringLiteral("show running-config");
    case RetrieveFlag::Route:
        // A layer-2 switch has no routing table of its own.
        return l2 ? QString() : QStringLiteral("show ip route");
    case RetrieveFlag::Arp:
        return QStringLiteral("show arp");
    case RetrieveFlag::Mac:
        return QStringLiteral("show mac address-table");
    case RetrieveFlag::Cdp:
        return QStringLiteral("show cdp neighbors detail");
    case RetrieveFlag::Stp:
        return QStringLiteral("show spanning-tree");
    default:
        return {};
    }
}

// An exact-case match is preferred; only when none exists does a second pass accept a
// case-insensitive one, so "core1" still finds "Core1".
const TopoDevice* CNetworkData::Find(const QString& hostname) const
{
    for (const TopoDevice& d : m_devices)
        if (d.getName() == hostname)
            return &d;
    for (const TopoDevice& d : m_devices)
        if (d.getName().compare(hostname, Qt::CaseInsensitive) == 0)
            return &d;
    return nullptr;
}

TopoDevice CNetworkData::GetDevice(const QString& hostname) const
{
    const TopoDevice* d = Find(hostname);
    // Returns a copy; a default TopoDevice stands for "not found", and callers test it with
    // isValid().
    return d ? *d : TopoDevice();
}

bool CNetworkData::GetInterface(const QString& hostname, const QString& ifName, TopoInterface& out) const
{
    const TopoDevice* d = Find(hostname);
    if (!d)
        return false;
    // Interface names are compared case-insensitively, and the first match wins.
    for (const TopoInterface& i : d->getTopoInterfaces())
        if (i.name.compare(ifName, Qt::CaseInsensitive) == 0) {
            out = i;
            return true;
        }
    return false;
}

std::vector<SwitchPort> CNetworkData::GetSwitchPorts(const QString& hostname) const
{
    const TopoDevice* d = Find(hostname);
    return d ? d->getSwitchPorts() : std::vector<SwitchPort>{};
}

QStringList CNetworkData::GetDeviceNames() const
{
    QStringList names;
    for (const TopoDevice& d : m_devices)
        names << d.getName();
    return names;
}

const CredentialEntry* CNetworkData::GetCredential(const QString& id) const
{
    // Credential ids are matched exactly, case-sensitively. Parse drops credentials without an id,
    // so an empty reference finds nothing.
    for (const CredentialEntry& c : m_credentials)
        if (c.id == id)
            return &c;
    return nullptr;
}

bool CNetworkData::AddDevice(const DeviceSetting& setting, std::vector<TopoInterface> interfaces,
                             std::vector<SwitchPort> switchPorts)
{
    if (!IsValidDeviceName(setting.getHostname()))
        return false;
    // Host names must be unique regardless of case, so "R1" is refused when "r1" exists.
    for (const TopoDevice& d : m_devices)
        if (d.getName().compare(setting.getHostname(), Qt::CaseInsensitive) == 0)
            return false;
    TopoDevice d;
    d.m_valid = true;
    d.m_setting = setting;
    // The reply patterns of the setting's subtype are copied in now, so devices added later than a
    // change to the kind table get the new patterns while existing devices keep theirs.
    auto kind = m_kindReplies.find(setting.getSubType());
    d.m_setting.setKindReplyPatterns(kind != m_kindReplies.end() ? kind->second : ReplyPatterns());
    d.m_interfaces = std::move(interfaces);
    d.m_switchPorts = std::move(switchPorts);
    m_devices.push_back(std::move(d));
    return true;
}

bool CNetworkData::IsValidDeviceName(const QString& name)
{
    // Only the first and last characters are tested, so inner blanks such as "core 1" are allowed.
    return !name.isEmpty() && !name.front().isSpace() && !name.back().isSpace();
}

void CNetworkData::AddCredential(const CredentialEntry& entry)
{
    // A repeated id overwrites the earlier entry in place instead of adding a second one.
    for (CredentialEntry& c : m_credentials)
        if (c.id == entry.id) {
            c = entry;
            return;
        }
    m_credentials.push_back(entry);
}

namespace {

// The snapshot of the open workspace's inventory. It is reloaded when the workspace or the
// file changed, when the baseline rebuilt its topology, or on request.
struct GniCache {
    std::mutex mutex;
    std::shared_ptr<const CNetworkData> data;
    QString path;
    // The file's time and size when it was last read; together with `path` they decide whether the
    // cached data is still fresh.
    QDateTime modified;
    qint64 size = -1;
    bool pinned = false; // set explicitly; not tied to a file
    QString error;
    // The baseline whose rebuild handler was already added, so each baseline gets the handler only
    // once.
    const CBaseline* watchedBaseline = nullptr;
};

GniCache& Cache()
{
    static GniCache cache;
    return cache;
}

// Set from the baseline's rebuild handler, which does not take the cache mutex, so the flag is
// atomic rather than a cache field.
std::atomic<bool> g_topoDirty{false};

} // namespace

std::shared_ptr<const CNetworkData> GetCurrentGNI(bool reload)
{
    GniCache& c = Cache();
    std::lock_guard lock(c.mutex);
    // Pinned data is returned as is until a reload is requested; the reload path below unpins it.
    if (c.pinned && !reload)
        return c.data;
    const KvFileSystem* fs = KvFileSystem::GetCurrBaselineFileSystem();
    if (!fs) {
        c.data.reset();
        c.path.clear();
        c.error = QStringLiteral("No workspace is open.");
        return nullptr;
    }
    CBaseline* baseline = GetCurrentBaseline();
    if (baseline && baseline != c.watchedBaseline) {
        baseline->AddRebuildHandler([](CBaseline&) { g_topoDirty = true; });
        c.watchedBaseline = baseline;
    }
    const QString path = fs->GetInventoryFile();
    const QFileInfo info(path);
    // The data counts as fresh only when no reload or rebuild is pending, the path is the same,
    // and the file still exists with the same time and size. If any of these differs, the file is
    // read again.
    const bool fresh = !reload && !g_topoDirty.load() && c.data && c.path == path &&
                       info.exists() && info.lastModified() == c.modified && info.size() == c.size;
    if (fresh)
        return c.data;
    // The state is recorded before reading, so a file that fails to parse is not read again until
    // it changes.
    g_topoDirty = false;
    c.pinned = false;
    c.path = path;
    c.modified = info.lastModified();
    c.size = info.size();
    if (!info.exists()) {
        c.data.reset();
        c.error = QStringLiteral("The workspace has no inventory (\"%1\").").arg(path);
        return nullptr;
    }
    QString error;
    // Load's warnings are not collected here; `error` is empty on success, so GetCurrentGNIError
    // then returns an empty string.
    c.data = CInventory::Load(path, fs->GetRootFolder(), &error);
    c.error = error;
    return c.data;
}

QString GetCurrentGNIError()
{
    GniCache& c = Cache();
    std::lock_guard lock(c.mutex);
    return c.error;
}

void SetCurrentGNI(std::shared_ptr<const CNetworkData> data)
{
    GniCache& c = Cache();
    std::lock_guard lock(c.mutex);
    c.data = std::move(data);
    // Passing null unpins. The cleared path makes the next unpinned call see a different path and
    // reload from the file.
    c.pinned = c.data != nullptr;
    c.path.clear();
    c.error.clear();
}

bool LIVEUTIL::GetDeviceSettingFromHostname(const QString& hostname, DeviceSetting& out)
{
    const auto gni = GetCurrentGNI(false);
    if (!gni)
        return false;
    const TopoDevice d = gni->GetDevice(hostname);
    if (!d.isValid())
        return false;
    out = d.getSetting();
    // The credential fills the username and identity file only where the device's own setting left
    // them empty.
    if (const CredentialEntry* c = gni->GetCredential(out.getCredentialRef())) {
        if (out.getUsername().isEmpty())
            out.setUsername(c->username);
        if (out.getIdentityFile().isEmpty())
            out.setIdentityFile(c->identityFile);
    }
    return true;
}
