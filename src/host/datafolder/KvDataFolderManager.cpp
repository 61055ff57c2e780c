/*
 * Keeps one KvDataFolder object per canonical path in m_folders, guarded by m_mutex, and hands out
 * raw pointers into it. Objects come from manifests read below a root or by path, or from
 * AddCatalogDataFolder. Register and Forget move a displaced object into m_retired instead of
 * destroying it, so a pointer once returned stays valid. A cached entry is trusted only while its
 * manifest file still exists; otherwise the manifest is read again and a new object replaces the
 * old one.
 */
#include "KvDataFolderManager.h"

#include "KvFileSystem.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <algorithm>

KvDataFolderManager* KvDataFolderManager::Instance()
{
    // A function-local static is constructed once, on the first call, and that initialisation is
    // thread-safe in C++11.
    static KvDataFolderManager instance;
    return &instance;
}

QString KvDataFolderManager::Key(const QString& path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    // Existing paths key by their canonical form (links resolved); a path that does not exist keys
    // by its cleaned absolute form.
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

KvDataFolder* KvDataFolderManager::Register(std::unique_ptr<KvDataFolder> folder)
{
    // Every caller holds m_mutex; Register takes no lock itself, and std::mutex is not recursive.
    const QString key = Key(folder->GetDataFolderPath());
    auto& slot = m_folders[key];
    if (slot) {
        // Keep the old object alive: callers may hold it.
        m_retired.push_back(std::move(slot));
    }
    slot = std::move(folder);
    return slot.get();
}

bool KvDataFolderManager::AddCatalogDataFolder(int type, const QString& parentPath, const QString& taskName,
                                               const QString& name, KvDataFolder*& folder, QString* error)
{
    // Reset first so that a failed call never leaves a pointer from an earlier call in `folder`.
    folder = nullptr;
    auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    QString message;
    if (!KvDataFolder::CheckIsValidName(name, message))
        return fail(message);
    QString parent = parentPath;
    if (parent.isEmpty()) {
        const KvFileSystem* fs = KvFileSystem::GetCurrBaselineFileSystem();
        if (!fs)
            return fail(QStringLiteral("No workspace is open."));
        parent = fs->GetDataFolderRoot();
    }
    // mkpath also returns true when the folder exists already.
    if (!QDir().mkpath(parent))
        return fail(QStringLiteral("Cannot create the folder \"%1\".").arg(parent));
    const QString path = QDir(parent).absoluteFilePath(name);
    // The name was checked, but a link in the parent could still lead elsewhere.
    if (QFileInfo(path).isSymLink())
        return fail(QStringLiteral("\"%1\" is a link; a DataFolder cannot be created there.").arg(path));

    // The existence check, mkdir and Register run under the lock, so two threads creating the same
    // name do not both make it.
    std::lock_guard lock(m_mutex);
    if (QFileInfo::exists(path)) {
        auto existing = KvDataFolder::ReadFromFolder(path);
        if (!existing)
            return fail(QStringLiteral("\"%1\" exists already and is not a DataFolder.").arg(path));
        // Only the type is compared; an existing folder of the same type is returned whatever task
        // name its manifest holds.
        if (existing->GetType() != type)
            return fail(QStringLiteral("A DataFolder named \"%1\" of another kind exists already.").arg(name));
        // Hand out the object callers may hold already.
        const auto known = m_folders.find(Key(path));
        // A cached object is preferred so callers holding it and this caller share one object.
        folder = known != m_folders.end() ? known->second.get() : Register(std::move(existing));
        return true;
    }
    if (!QDir().mkdir(path))
        return fail(QStringLiteral("Cannot create the DataFolder \"%1\".").arg(path));
    auto created = std::make_unique<KvDataFolder>(QDir(path).absolutePath(), name, type, taskName,
                                                  QDateTime::currentMSecsSinceEpoch());
    QString why;
    if (!created->WriteManifest(&why)) {
        // Removed so no folder without a manifest is left, which a later call would reject as "not
        // a DataFolder".
        QDir(path).removeRecursively();
        return fail(why);
    }
    folder = Register(std::move(created));
    return true;
}

bool KvDataFolderManager::GetCatalogDataFolder(int type, std::vector<KvDataFolder*>& list, const QString& rootPath)
{
    return GetCatalogDataFolder(std::set<int>{type}, list, rootPath);
}

bool KvDataFolderManager::GetCatalogDataFolder(const std::set<int>& types, std::vector<KvDataFolder*>& list,
                                               const QString& rootPath)
{
    // Cleared first, so a false return always comes with an empty list.
    list.clear();
    QString root = rootPath;
    if (root.isEmpty()) {
        const KvFileSystem* fs = KvFileSystem::GetCurrBaselineFileSystem();
        if (!fs)
            return false;
        root = fs->GetDataFolderRoot();
    }
    const QDir dir(root);
    if (!dir.exists())
        return false;
    std::lock_guard lock(m_mutex);
    // Direct subfolders only, links skipped, in name order; that order is the tie-break the stable
    // sort below keeps.
    for (const QFileInfo& sub : dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name)) {
        const QString key = Key(sub.absoluteFilePath());
        KvDataFolder* f = nullptr;
        auto it = m_folders.find(key);
        // A cached entry is used only while its manifest exists; otherwise the folder is read
        // again, and a subfolder without a manifest is skipped.
        if (it != m_folders.end() && QFileInfo::exists(QDir(key).filePath(KvDataFolder::kManifestName)))
            f = it->second.get();
        else if (auto read = KvDataFolder::ReadFromFolder(sub.absoluteFilePath()))
            f = Register(std::move(read));
        // Folders of other types are still registered, only left out of the list.
        if (f && types.count(f->GetType()))
            list.push_back(f);
    }
    // Oldest first; folders with equal times, such as 0 for an unparsable time, stay in name
    // order.
    std::stable_sort(list.begin(), list.end(), [](const KvDataFolder* a, const KvDataFolder* b) {
        return a->GetCreateTimeMs() < b->GetCreateTimeMs();
    });
    return true;
}

KvDataFolder* KvDataFolderManager::GetDataFolderByPath(const QString& path)
{
    // An empty path gives null without touching the catalogue.
    if (path.isEmpty())
        return nullptr;
    std::lock_guard lock(m_mutex);
    const QString key = Key(path);
    auto it = m_folders.find(key);
    if (it != m_folders.end() && QFileInfo::exists(QDir(key).filePath(KvDataFolder::kManifestName)))
        return it->second.get();
    // A folder whose manifest was deleted reads as null here while its old object stays
    // registered.
    auto read = KvDataFolder::ReadFromFolder(path);
    return read ? Register(std::move(read)) : nullptr;
}

void KvDataFolderManager::Forget(const QString& path)
{
    std::lock_guard lock(m_mutex);
    auto it = m_folders.find(Key(path));
    if (it == m_folders.end())
        return;
    // Kept alive in m_retired so pointers already handed out stay valid; the next lookup of the
    // path reads the manifest afresh.
    m_retired.push_back(std::move(it->second));
    m_folders.erase(it);
}
