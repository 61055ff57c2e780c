#pragma once
// Settings that follow the user rather than a workspace, kept in "globalset.ini" of the per-user
// folder (KvFileSystem::GetUserDataFolder()). Read on first use and again whenever that folder
// changes; every change is written at once.
#include <QString>
#include <mutex>

class CGlobalSet {
public:
    static CGlobalSet* Instance();

    // Whether the legal disclaimer is shown before an execution. On unless the user turned it off.
    bool GetCMLegalWarning();
    // Stores the setting. It applies for this run in any case; false when it could not be written.
    bool SetCMLegalWarning(bool on);

    QString GetSettingsFile() const;

private:
    CGlobalSet() = default;
    void Refresh(); // caller holds m_mutex
    std::mutex m_mutex;
    QString m_loadedFrom;
    bool m_legalWarning = true;
};
