#pragma once
// The module's entry point for its host: creates and opens change tasks, keeps the registry of
// open ones (one task window per task file), finds the window of a task, moves a registration
// when a task is saved under another path, and closes every task window when the host asks.
//
// One manager per process. Loading libzchange installs a CZChangeManager as Instance(); the
// host may install its own with SetInstance.
#include <map>
#include <mutex>
#include <string>

class CZChange;
class CDlgChangeManagement;
class CChangeManagementSubscriber;

// Registry of open tasks: lower-cased task file path -> its window (not owned).
using ZChangeTaskMap = std::map<std::string, CDlgChangeManagement*>;

class IZChangeManager {
public:
    static IZChangeManager* Instance();
    static void SetInstance(IZChangeManager* manager);

    IZChangeManager(const IZChangeManager&) {}
    IZChangeManager& operator=(const IZChangeManager&) { return *this; }
    virtual ~IZChangeManager();

    // Keep this order: it is the slot order hosts are built against.
    // A task created by the store from the two strings (handed over unchanged); its window or null.
    virtual CDlgChangeManagement* NewTask(std::string first, std::string second) = 0;
    // An untitled task; its window or null.
    virtual CDlgChangeManagement* NewTask() = 0;
    // The window of the task file at `path`: the one already open for it, else a new one; null
    // when no workspace is open or the file cannot be opened.
    virtual CDlgChangeManagement* OpenTask(std::string path) = 0;
    virtual void RenameTask(std::string oldPath, std::string newPath) = 0;
    virtual void RemoveTask(std::string path) = 0;
    virtual CDlgChangeManagement* FindTask(CZChange* change) = 0;
    virtual CDlgChangeManagement* FindTask(std::string path) = 0;
    virtual bool IsTaskOpened(std::string path) = 0;
    // Asks every task window to close; true when none is left open.
    virtual bool CloseAllTasks() = 0;
    virtual ZChangeTaskMap GetAllTasks() = 0;

protected:
    IZChangeManager() = default;

private:
    static IZChangeManager* m_pZChangeManager;
};

class CZChangeManager : public IZChangeManager {
public:
    CZChangeManager();
    ~CZChangeManager() override;
    CZChangeManager(const CZChangeManager&) = delete;
    CZChangeManager& operator=(const CZChangeManager&) = delete;

    CDlgChangeManagement* NewTask(std::string first, std::string second) override;
    CDlgChangeManagement* NewTask() override;
    CDlgChangeManagement* OpenTask(std::string path) override;
    void RenameTask(std::string oldPath, std::string newPath) override;
    void RemoveTask(std::string path) override;
    CDlgChangeManagement* FindTask(CZChange* change) override;
    CDlgChangeManagement* FindTask(std::string path) override;
    bool IsTaskOpened(std::string path) override;
    bool CloseAllTasks() override;
    ZChangeTaskMap GetAllTasks() override;

    // The registry key of a path: absolute and cleaned; lower-cased only where file names
    // ignore letter case (Windows, macOS).
    static std::string KeyOf(const std::string& path);

protected:
    virtual void UnregisterTask(std::string path);

private:
    enum class CreateKind { Named, Untitled, Open };
    CDlgChangeManagement* CreateOrOpen(CreateKind kind, const std::string& first, const std::string& second);
    void RegisterTask(const std::string& path, CDlgChangeManagement* window);
    void ReplaceTaskPath(const std::string& oldPath, const std::string& newPath);
    void SyncReviewCatalogue();

    ZChangeTaskMap m_tasks;
    std::mutex m_mutex;
    CChangeManagementSubscriber* m_subscriber = nullptr;
};
