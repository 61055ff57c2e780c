/*
 * Keeps the process's registry of open change tasks and creates them. NewTask and OpenTask both go
 * through CreateOrOpen, which needs an open baseline, refreshes the review catalogue while no task
 * is open, builds a CZChange, gives it to a new CDlgChangeManagement window and registers the
 * window under the key of the change's file path. Every lookup, rename and removal turns its path
 * into the same key with KeyOf, and m_mutex guards the map in those calls. A namespace-scope
 * installer makes one CZChangeManager the Instance() when the library loads.
 */
#include "ZChangeManager.h"
#include "ChangeManagementSubscriber.h"
#include "DlgChangeManagement.h"
#include "TaskHost.h"

#include "Baseline.h"
#include "EventDispatcher.h"
#include "KvEnvironment.h"
#include "KvFileSystem.h"
#include "ReviewTaskProperty.h"
#include "ZChange.h"

#include <QDir>
#include <QFileInfo>
#include <memory>
#include <vector>

// Null until the installer below or the host calls SetInstance, so callers of Instance() get null
// before then.
IZChangeManager* IZChangeManager::m_pZChangeManager = nullptr;

IZChangeManager* IZChangeManager::Instance()
{
    return m_pZChangeManager;
}

void IZChangeManager::SetInstance(IZChangeManager* manager)
{
    m_pZChangeManager = manager;
}

IZChangeManager::~IZChangeManager() = default;

// ---------------------------------------------------------------------------------------------

CZChangeManager::CZChangeManager()
{
    // The manager owns the subscriber it registers here and deletes it in the destructor.
    m_subscriber = new CChangeManagementSubscriber();
    EventDispatcher::Instance()->Register(CChangeManagementSubscriber::kEvent, m_subscriber);
}

CZChangeManager::~CZChangeManager()
{
    // The subscriber leaves the dispatcher when it is destroyed.
    delete m_subscriber;
    m_subscriber = nullptr;
    // Windows in the registry are not owned, so clearing it does not close or delete them.
    std::lock_guard<std::mutex> guard(m_mutex);
    m_tasks.clear();
}

std::string CZChangeManager::KeyOf(const std::string& path)
{
    // All empty paths share the empty key, so they meet in one registry entry.
    if (path.empty())
        return std::string();
    // One task file reached through "a/../b" or a relative path must find the same window.
    const QString abs = QDir::cleanPath(QFileInfo(QString::fromStdString(path)).absoluteFilePath());
    // Letter case counts where the file system counts it: on Linux "Plan.zchange" and
    // "plan.zchange" are two tasks, each with its own window.
#if defined(Q_OS_WIN) || defined(Q_OS_DARWIN)
    return abs.toLower().toStdString();
#else
    return abs.toStdString();
#endif
}

CDlgChangeManagement* CZChangeManager::NewTask(std::string first, std::string second)
{
    return CreateOrOpen(CreateKind::Named, first, second);
}

CDlgChangeManagement* CZChangeManager::NewTask()
{
    return CreateOrOpen(CreateKind::Untitled, std::string(), std::string());
}

CDlgChangeManagement* CZChangeManager::OpenTask(std::string path)
{
    return CreateOrOpen(CreateKind::Open, path, std::string());
}

CDlgChangeManagement* CZChangeManager::CreateOrOpen(CreateKind kind, const std::string& first,
                                                    const std::string& second)
{
    // Without a current baseline nothing is created and no catalogue sync happens.
    if (!GetCurrentBaseline())
        return nullptr;
    SyncReviewCatalogue();
    if (kind == CreateKind::Open) {
        // Opening a file that already has a window returns that window without reading the file
        // again.
        if (CDlgChangeManagement* open = FindTask(first))
            return open;
    }

    auto change = std::make_unique<CZChange>();
    bool ok = false;
    switch (kind) {
    case CreateKind::Named:
        ok = change->Create(QString::fromStdString(first), QString::fromStdString(second), false);
        break;
    case CreateKind::Untitled:
        ok = change->Create(QString(), QString(), true);
        break;
    case CreateKind::Open:
        ok = change->Open(QString::fromStdString(first));
        break;
    }
    // On failure the unique_ptr still holds the change and deletes it when this function returns.
    if (!ok)
        return nullptr;

    CZChange* raw = change.release();
    auto* window = new CDlgChangeManagement(nullptr);
    window->SetZChange(raw); // the window owns the change from here on
    raw->AddObserver(window);
    // The key comes from the path the change reports after Create or Open, not from `first`, so it
    // matches later lookups by GetZipFilePath.
    RegisterTask(raw->GetZipFilePath().toStdString(), window);
    return window;
}

void CZChangeManager::RegisterTask(const std::string& path, CDlgChangeManagement* window)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    // emplace does not overwrite: if the key is already taken, this window is returned to the
    // caller but FindTask keeps finding the earlier one.
    m_tasks.emplace(KeyOf(path), window); // an existing entry stays
}

void CZChangeManager::UnregisterTask(std::string path)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_tasks.erase(KeyOf(path));
}

void CZChangeManager::RemoveTask(std::string path)
{
    UnregisterTask(path);
}

void CZChangeManager::RenameTask(std::string oldPath, std::string newPath)
{
    ReplaceTaskPath(oldPath, newPath);
}

void CZChangeManager::ReplaceTaskPath(const std::string& oldPath, const std::string& newPath)
{
    CDlgChangeManagement* window = nullptr;
    // The new key is computed before taking the lock, and it, not the raw new path, is what the
    // host receives.
    const std::string newKey = KeyOf(newPath);
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        auto it = m_tasks.find(KeyOf(oldPath));
        // An old path with no registration leaves the registry as it is and the host is not told.
        if (it == m_tasks.end())
            return;
        window = it->second;
        m_tasks.erase(it);
        // Any window already registered under the new key is replaced in the registry.
        m_tasks[newKey] = window;
    }
    // Never call into a window or the host while holding the registry lock.
    if (IZChangeHost* host = zchost::Host())
        host->SetZChangeView(window ? window->GetOwnerView() : nullptr, QString::fromStdString(newKey));
}

CDlgChangeManagement* CZChangeManager::FindTask(std::string path)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    auto it = m_tasks.find(KeyOf(path));
    return it == m_tasks.end() ? nullptr : it->second;
}

CDlgChangeManagement* CZChangeManager::FindTask(CZChange* change)
{
    if (!change)
        return nullptr;
    return FindTask(change->GetZipFilePath().toStdString());
}

bool CZChangeManager::IsTaskOpened(std::string path)
{
    return FindTask(path) != nullptr;
}

bool CZChangeManager::CloseAllTasks()
{
    if (m_tasks.empty())
        return true;
    // Windows are copied out first so that the loop does not walk m_tasks while a closing window
    // takes its entry out of it.
    std::vector<CDlgChangeManagement*> windows;
    for (const auto& [key, window] : m_tasks)
        windows.push_back(window);
    for (CDlgChangeManagement* window : windows)
        window->CloseThis(true);
    // True only when the closes emptied the registry; a window that stays open makes the result
    // false.
    return m_tasks.empty();
}

ZChangeTaskMap CZChangeManager::GetAllTasks()
{
    // The caller gets a copy of the map; the window pointers in it are not owned.
    return m_tasks;
}

void CZChangeManager::SyncReviewCatalogue()
{
    // Only in a shared workspace, and only while no task is open, so open tasks never see the
    // catalogue change under them.
    if (!KvEnvironment::Instance()->IsShareWorkspace() || !m_tasks.empty())
        return;
    if (!KvEnvironment::Instance()->IsOffline()) {
        CReviewTaskProperty::DownloadToLocal();
    } else if (KvFileSystem* fs = KvFileSystem::GetCurrBaselineFileSystem()) {
        CopyFolder(KvFileSystem::GetLocalReviewTaskPropertyFolder(), fs->GetReviewTaskPropertyFolder(), nullptr, 1,
                   nullptr, nullptr);
    }
    // Reloaded in every branch, also when offline and no baseline file system is available.
    CReviewTaskProperty::Instance()->Reload();
}

// ---------------------------------------------------------------------------------------------
// Installed when libzchange is loaded, removed when it is unloaded.

namespace {
// A namespace-scope object: its constructor runs when the library is loaded and its destructor
// when it is unloaded.
struct ManagerInstaller {
    CZChangeManager manager;
    ManagerInstaller() { IZChangeManager::SetInstance(&manager); }
    ~ManagerInstaller()
    {
        // Only clears the instance if it is still this manager, so one installed by the host stays
        // in place.
        if (IZChangeManager::Instance() == &manager)
            IZChangeManager::SetInstance(nullptr);
    }
};
ManagerInstaller g_installer;
} // namespace
