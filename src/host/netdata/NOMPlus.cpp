/*
 * Keeps one parsed copy of the shared workspace's inventory for the whole program. Load picks the
 * server's inventory.xml, or the workspace's shared-inventory.xml when offline or when no server
 * folder is set. It reuses the cached data while the chosen path is unchanged, and after a server
 * read it refreshes the local copy. GetDeviceRecord holds m_mutex around Load, which takes no lock
 * itself. Invalidate clears the cache under the same lock, so the next question reads the file
 * again.
 */
#include "NOMPlus.h"
#include "Inventory.h"

#include "KvEnvironment.h"
#include "KvFileSystem.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

NOMPlus* NOMPlus::Instance()
{
    // A function-local static is created once, on first use, and C++ makes that creation
    // thread-safe.
    static NOMPlus instance;
    return &instance;
}

void NOMPlus::Invalidate()
{
    std::lock_guard lock(m_mutex);
    m_data.reset();
    m_source.clear();
}

// Must be called with m_mutex held: it reads and writes m_data and m_source without locking.
std::shared_ptr<const CNetworkData> NOMPlus::Load()
{
    KvEnvironment* env = KvEnvironment::Instance();
    const KvFileSystem* fs = KvFileSystem::GetCurrBaselineFileSystem();
    if (!env->IsShareWorkspace() || !fs)
        return nullptr;
    const QString localCopy = QDir(fs->GetRootFolder()).filePath("shared-inventory.xml");
    const QString server = env->GetSharedServerFolder();
    const QString serverFile = server.isEmpty() ? QString() : QDir(server).filePath("inventory.xml");
    // When offline, or with no server folder, the local copy is read even if the server file
    // exists.
    const QString source = env->IsOffline() || serverFile.isEmpty() ? localCopy : serverFile;
    // The cache is keyed only on the path, so edits to the same file are not seen until Invalidate
    // is called or the source changes.
    if (m_data && m_source == source)
        return m_data;

    QFile f(source);
    if (!f.open(QIODevice::ReadOnly))
        return nullptr;
    const QByteArray xml = f.readAll();
    auto data = CInventory::Parse(xml, fs->GetRootFolder());
    if (!data)
        return nullptr;
    // Only a successful server read refreshes the local copy. A short write skips commit(), and an
    // uncommitted QSaveFile is discarded, so a partial copy never replaces the old one.
    if (source == serverFile) {
        // Keep a copy for the times the server cannot be reached.
        QSaveFile copy(localCopy);
        if (copy.open(QIODevice::WriteOnly) && copy.write(xml) == xml.size())
            copy.commit();
    }
    m_data = data;
    m_source = source;
    return m_data;
}

bool NOMPlus::GetDeviceRecord(const QString& hostname, NomDeviceRecord& out)
{
    std::lock_guard lock(m_mutex);
    const auto data = Load();
    if (!data)
        return false;
    // GetDevice returns an invalid device when no name matches, even case-insensitively.
    const TopoDevice d = data->GetDevice(hostname);
    if (!d.isValid())
        return false;
    const DeviceSetting& s = d.getSetting();
    out.hostname = s.getHostname();
    out.manageIpAddr = s.getManageIpAddr();
    out.subType = s.getSubType();
    out.protocol = s.getProtocol();
    out.port = s.getPort();
    return true;
}

QString NOMPlus::GetManageIpAddr(const QString& hostname)
{
    NomDeviceRecord r;
    return GetDeviceRecord(hostname, r) ? r.manageIpAddr : QString();
}
