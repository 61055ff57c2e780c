#pragma once
// Where things live. One KvFileSystem describes one workspace folder (see docs/workspace.md);
// the static part names the per-user and per-installation folders and the file system of the
// workspace that is open now.
#include <QString>
#include <memory>

class KvFileSystem {
public:
    explicit KvFileSystem(const QString& workspaceRoot);

    QString GetRootFolder() const { return m_root; }
    QString GetConfigRootFolder() const;          // baseline configuration files, one per device
    QString GetReviewTaskPropertyFolder() const;  // review catalogue and its icons
    QString GetDataFolderRoot() const;            // the workspace's data folders
    QString GetInventoryFile() const;             // devices of the workspace
    QString GetSettingsFile() const;              // workspace settings (CConf)
    QString GetKnownHostsFile() const;            // SSH host keys accepted for this workspace
    QString GetMapFolder() const;                 // maps of the workspace
    QString GetTasksFolder() const;               // where file dialogs offer to keep task files
    // Creates every folder above; false when one cannot be made.
    bool CreateFolders() const;

    // The workspace open now, or null.
    static KvFileSystem* GetCurrBaselineFileSystem();
    static void SetCurrBaselineFileSystem(std::shared_ptr<KvFileSystem> fs);

    // Per-user folder (settings that follow the user, local copies of shared data).
    // Defaults to the platform's application data folder; tests point it elsewhere.
    static QString GetUserDataFolder();
    static void SetUserDataFolder(const QString& folder);
    // The user's local copy of the review catalogue of a shared workspace.
    static QString GetLocalReviewTaskPropertyFolder();
    // Files shipped with the program (help texts, sample templates).
    static QString GetSystemResourceFolder();
    static void SetSystemResourceFolder(const QString& folder);

private:
    QString m_root;
};

// Copies the contents of `source` into `dest` (the first argument is the destination),
// creating folders as needed. `overwrite` 0 keeps files that exist in dest, any other value
// replaces them. `excludeSuffix`, when given, names a file ending to skip. `cancel`, when
// given, is polled between files. `error`, when given, receives the reason of a failure.
// Links are not followed. Returns false when the source is missing or a copy fails.
bool CopyFolder(const QString& dest, const QString& source, const char* excludeSuffix = nullptr,
                int overwrite = 1, const bool* cancel = nullptr, QString* error = nullptr);
