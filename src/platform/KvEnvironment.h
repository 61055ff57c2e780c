#pragma once
// Process-wide facts about the open workspace that many windows consult: whether it is a
// shared workspace, whether the shared server is out of reach, and where that server's
// folder is. The workspace code (src/host) sets them when it opens a workspace.
#include <QString>
#include <mutex>

class KvEnvironment {
public:
    static KvEnvironment* Instance();

    bool IsShareWorkspace() const;
    bool IsOffline() const;
    // The folder that stands for the shared server of a shared workspace (empty otherwise).
    QString GetSharedServerFolder() const;

    void SetShareWorkspace(bool shared);
    void SetOffline(bool offline);
    void SetSharedServerFolder(const QString& folder);
    // Back to a private, online workspace with no server.
    void Reset();

private:
    KvEnvironment() = default;
    mutable std::mutex m_mutex;
    bool m_shared = false;
    bool m_offline = false;
    QString m_serverFolder;
};
