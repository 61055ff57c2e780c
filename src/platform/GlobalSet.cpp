/*
 * Holds one per-user setting behind a mutex, loaded lazily from globalset.ini in the user data
 * folder. Every getter and setter first calls Refresh, which reloads only when that file's path
 * has changed.
 */
#include "GlobalSet.h"
#include "Conf.h"
#include "FileHelper.h"
#include "KvFileSystem.h"
#include "Pathname.h"

namespace {
const QString kSection = QStringLiteral("ChangeManagement");
const QString kLegalWarning = QStringLiteral("LegalWarning");
}

CGlobalSet* CGlobalSet::Instance()
{
    static CGlobalSet instance;
    return &instance;
}

QString CGlobalSet::GetSettingsFile() const
{
    return Pathname::join(KvFileSystem::GetUserDataFolder(), QStringLiteral("globalset.ini"));
}

void CGlobalSet::Refresh()
{
    const QString file = GetSettingsFile();
    // Only a new path triggers a reload; the same file is not re-read.
    if (file == m_loadedFrom)
        return;
    m_loadedFrom = file;
    const CConf conf(file);
    m_legalWarning = conf.GetBoolValue(kSection, kLegalWarning, true);
}

bool CGlobalSet::GetCMLegalWarning()
{
    std::lock_guard lock(m_mutex);
    Refresh();
    return m_legalWarning;
}

bool CGlobalSet::SetCMLegalWarning(bool on)
{
    std::lock_guard lock(m_mutex);
    Refresh();
    // Set before the write, so a failed save still takes effect for this run.
    m_legalWarning = on;
    CConf conf;
    // Re-read so that other settings in the same file are kept.
    if (!conf.Load(m_loadedFrom))
        return false;
    conf.SetBoolValue(kSection, kLegalWarning, on);
    return FileHelper::EnsureFolder(Pathname::parent(m_loadedFrom)) && conf.Save();
}
