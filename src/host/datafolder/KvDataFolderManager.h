#pragma once
// The data-folder catalogue: every data folder known to this process, by path, with its
// catalogue type. Folders are found by reading the manifests below a root (the workspace's
// data folders, a task's data folder path) and registered when created here. Pointers handed
// out stay valid for the life of the process.
#include "KvDataFolder.h"

#include <QString>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

class KvDataFolderManager {
public:
    static KvDataFolderManager* Instance();

    // Creates the data folder `name` of `type` under `parentPath` for the change task
    // `taskName` (parent folders are made as needed) and returns it in `folder`. A data
    // folder of that name and type that exists already is returned as it is. False when the
    // name is not valid, something else holds the name, or the folder cannot be made;
    // `error` then says why.
    bool AddCatalogDataFolder(int type, const QString& parentPath, const QString& taskName, const QString& name,
                              KvDataFolder*& folder, QString* error = nullptr);
    // The data folders of `type` directly under `rootPath` (empty: the workspace's data
    // folders), oldest first.
    bool GetCatalogDataFolder(int type, std::vector<KvDataFolder*>& list, const QString& rootPath = {});
    // The same for a set of types (GetAllTypeExcludeMapConfig).
    bool GetCatalogDataFolder(const std::set<int>& types, std::vector<KvDataFolder*>& list,
                              const QString& rootPath = {});
    // The data folder at `path` (read from its manifest when not known yet), or null.
    KvDataFolder* GetDataFolderByPath(const QString& path);
    // Every catalogue type but map configurations (as KvDataFolder gives it).
    static std::set<int> GetAllTypeExcludeMapConfig() { return KvDataFolder::GetAllTypeExcludeMapConfig(); }
    // Forgets a folder that was deleted from disk.
    void Forget(const QString& path);

private:
    KvDataFolderManager() = default;
    KvDataFolder* Register(std::unique_ptr<KvDataFolder> folder);
    static QString Key(const QString& path);

    std::mutex m_mutex;
    std::map<QString, std::unique_ptr<KvDataFolder>> m_folders; // by canonical path
    std::vector<std::unique_ptr<KvDataFolder>> m_retired;        // forgotten, kept alive
};
