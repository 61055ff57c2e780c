/*
 * Opens a workspace folder and installs it as the process-wide current baseline. If the folder
 * lacks a settings file, it can be created with defaults. The settings are then read back and
 * checked against the supported version. Opening replaces three pieces of shared state together:
 * g_baseline, the current KvFileSystem and the KvEnvironment share flags; CloseWorkspace clears
 * all three. Rebuild handlers are kept under increasing ids, and the last workspace folder is
 * remembered in a per-user ini file.
 */
#include "Baseline.h"
#include "Conf.h"
#include "KvEnvironment.h"
#include "KvFileSystem.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Owns the single open baseline; Instance returns null while no workspace is open.
std::unique_ptr<CBaseline> g_baseline;
// Written into new settings; a workspace with a higher version is refused.
constexpr int kWorkspaceVersion = 1;

QString UserSettingsFile()
{
    return KvFileSystem::GetUserDataFolder() + "/zchange.ini";
}

} // namespace

CBaseline::CBaseline(std::shared_ptr<KvFileSystem> fs, QString name)
    : m_fs(std::move(fs)), m_name(std::move(name))
{
}

CBaseline::~CBaseline() = default;

CBaseline* CBaseline::Instance() { return g_baseline.get(); }
CBaseline* GetCurrentBaseline() { return CBaseline::Instance(); }

bool CBaseline::IsWorkspace(const QString& folder)
{
    return QFileInfo(KvFileSystem(folder).GetSettingsFile()).isFile();
}

bool CBaseline::OpenWorkspace(const QString& folder, bool create, QString* error)
{
    auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    if (folder.trimmed().isEmpty())
        return fail(QStringLiteral("No workspace folder was given."));
    auto fs = std::make_shared<KvFileSystem>(folder);
    const QString settingsPath = fs->GetSettingsFile();
    if (!QFileInfo(settingsPath).isFile()) {
        if (!create)
            return fail(QStringLiteral("\"%1\" is not a ZChange workspace.").arg(fs->GetRootFolder()));
        if (QFileInfo(fs->GetRootFolder()).exists() && !QFileInfo(fs->GetRootFolder()).isDir())
            return fail(QStringLiteral("\"%1\" is a file, not a folder.").arg(fs->GetRootFolder()));
        if (!fs->CreateFolders())
            return fail(QStringLiteral("Cannot create the workspace folder \"%1\".").arg(fs->GetRootFolder()));
        CConf s;
        s.Load(settingsPath);
        s.SetIntValue("Workspace", "Version", kWorkspaceVersion);
        s.SetValue("Workspace", "Name", QFileInfo(fs->GetRootFolder()).fileName());
        s.SetBoolValue("Workspace", "Shared", false);
        if (!s.Save())
            return fail(QStringLiteral("Cannot write \"%1\".").arg(settingsPath));
    } else if (!fs->CreateFolders()) {
        return fail(QStringLiteral("Cannot create the folders of the workspace \"%1\".").arg(fs->GetRootFolder()));
    }

    // Read back even after creating, so a new workspace passes the same checks as an existing one.
    CConf s;
    if (!s.Load(settingsPath))
        return fail(QStringLiteral("Cannot read \"%1\".").arg(settingsPath));
    // Settings without a Version key open as the current version.
    const int version = s.GetIntValue("Workspace", "Version", kWorkspaceVersion);
    if (version > kWorkspaceVersion)
        return fail(QStringLiteral("The workspace \"%1\" was made by a newer version of ZChange.")
                        .arg(fs->GetRootFolder()));
    const QString name = s.GetValue("Workspace", "Name", QFileInfo(fs->GetRootFolder()).fileName());
    const bool shared = s.GetBoolValue("Workspace", "Shared", false);
    QString server = s.GetValue("Workspace", "ServerFolder");
    // A relative server folder is resolved against the workspace root.
    if (!server.isEmpty() && QDir::isRelativePath(server))
        server = QDir(fs->GetRootFolder()).absoluteFilePath(server);

    // Must come before the flags below, because CloseWorkspace resets the environment and would
    // wipe them.
    CloseWorkspace();
    auto* env = KvEnvironment::Instance();
    env->SetShareWorkspace(shared);
    env->SetSharedServerFolder(shared ? server : QString());
    // A shared workspace whose server folder cannot be reached works offline on its local copy.
    env->SetOffline(shared && (server.isEmpty() || !QFileInfo(server).isDir()));
    KvFileSystem::SetCurrBaselineFileSystem(fs);
    g_baseline.reset(new CBaseline(fs, name));
    return true;
}

void CBaseline::CloseWorkspace()
{
    g_baseline.reset();
    KvFileSystem::SetCurrBaselineFileSystem(nullptr);
    KvEnvironment::Instance()->Reset();
}

QString CBaseline::GetRootFolder() const { return m_fs->GetRootFolder(); }

void CBaseline::RebuildTopo()
{
    // Copy first: a handler may add or remove handlers.
    const auto handlers = m_rebuildHandlers;
    for (const auto& h : handlers)
        h.second(*this);
}

int CBaseline::AddRebuildHandler(RebuildHandler handler)
{
    // Ids only increase and are never reused, so removing a stale id removes nothing.
    const int id = m_nextHandlerId++;
    m_rebuildHandlers.emplace_back(id, std::move(handler));
    return id;
}

void CBaseline::RemoveRebuildHandler(int id)
{
    std::erase_if(m_rebuildHandlers, [id](const auto& h) { return h.first == id; });
}

KvRoot* KvRoot::Instance()
{
    // Holds no workspace of its own; its getters follow whichever file system is current and yield
    // null or empty when none is open.
    static KvRoot root;
    return &root;
}

KvFileSystem* KvRoot::GetFileSystem() const { return KvFileSystem::GetCurrBaselineFileSystem(); }

QString KvRoot::GetConfigRootFolder() const
{
    const KvFileSystem* fs = GetFileSystem();
    return fs ? fs->GetConfigRootFolder() : QString();
}

QString GetLastWorkspaceFolder()
{
    CConf s(UserSettingsFile());
    return s.GetValue("Workspace", "Last");
}

void SetLastWorkspaceFolder(const QString& folder)
{
    // Creates the user data folder so that Save has a place to write the ini file.
    QDir().mkpath(KvFileSystem::GetUserDataFolder());
    CConf s(UserSettingsFile());
    s.SetValue("Workspace", "Last", folder);
    s.Save();
}
