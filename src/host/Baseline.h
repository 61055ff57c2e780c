#pragma once
// The open workspace ("baseline"): a folder with the device inventory, baseline configuration
// files, data folders, review catalogue and settings (docs/workspace.md). At most one is open
// per process; GetCurrentBaseline() is null while none is.
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class KvFileSystem;

class CBaseline {
public:
    // The open workspace, or null.
    static CBaseline* Instance();

    // Opens the workspace at `folder` and makes it current (closing the one open before).
    // With `create`, a missing folder is made and laid out first. On failure nothing changes
    // and `error` says why.
    static bool OpenWorkspace(const QString& folder, bool create, QString* error = nullptr);
    // Closes the current workspace, if any.
    static void CloseWorkspace();
    // True when `folder` holds a workspace (its settings file exists).
    static bool IsWorkspace(const QString& folder);

    QString GetRootFolder() const;
    QString GetName() const { return m_name; }
    KvFileSystem* GetFileSystem() const { return m_fs.get(); }

    // Network data derived from the inventory is rebuilt by those who registered for it
    // (the inventory, once loaded); called after retrievals changed what is known.
    void RebuildTopo();
    using RebuildHandler = std::function<void(CBaseline&)>;
    int AddRebuildHandler(RebuildHandler handler);
    void RemoveRebuildHandler(int id);

    ~CBaseline();

private:
    explicit CBaseline(std::shared_ptr<KvFileSystem> fs, QString name);
    std::shared_ptr<KvFileSystem> m_fs;
    QString m_name;
    std::vector<std::pair<int, RebuildHandler>> m_rebuildHandlers;
    int m_nextHandlerId = 1;
};

CBaseline* GetCurrentBaseline();

// The file system of the workspace that is open now, as other parts of the host reach it.
class KvRoot {
public:
    static KvRoot* Instance();
    // Null while no workspace is open.
    KvFileSystem* GetFileSystem() const;
    QString GetConfigRootFolder() const; // empty while no workspace is open
};

// Which workspace the program opened last, remembered per user.
QString GetLastWorkspaceFolder();
void SetLastWorkspaceFolder(const QString& folder);
