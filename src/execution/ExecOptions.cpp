/*
 * Stores two on/off execution preferences in execution.ini under the per-user data folder through
 * CConf, opening the file afresh on every read and write. Each preference also has a process-wide
 * atomic override that, once set, is answered instead of the file. Without a user data folder
 * every read yields false and every write fails.
 */
#include "ExecOptions.h"

#include "Conf.h"
#include "KvFileSystem.h"

#include <QDir>
#include <atomic>
#include <QFileInfo>

namespace {

const char* const kSection = "Execution";
const char* const kPromptPacing = "PromptPacing";
const char* const kPauseOnAttention = "PauseOnAttention";

QString File()
{
    const QString folder = KvFileSystem::GetUserDataFolder();
    return folder.isEmpty() ? QString() : QDir(folder).filePath("execution.ini");
}

bool Get(const char* key)
{
    const QString file = File();
    if (file.isEmpty())
        return false;
    CConf conf(file);
    return conf.GetBoolValue(kSection, key, false);
}

bool Put(const char* key, bool on)
{
    const QString file = File();
    if (file.isEmpty())
        return false;
    // Creates the folder first, since it may not exist before the first save.
    QDir().mkpath(QFileInfo(file).absolutePath());
    CConf conf(file);
    return conf.SetBoolValue(kSection, key, on) && conf.Save();
}

std::atomic<int> g_pacingOverride{-1};
std::atomic<int> g_attentionOverride{-1};

// One atomic int carries both whether an override is set and its value: nullopt gives -1, true
// gives 1, false gives 0.
int ToOverride(std::optional<bool> on)
{
    return on ? (*on ? 1 : 0) : -1;
}

} // namespace

void execopt::SetPromptPacingOverride(std::optional<bool> on) { g_pacingOverride = ToOverride(on); }
void execopt::SetPauseOnAttentionOverride(std::optional<bool> on) { g_attentionOverride = ToOverride(on); }

bool execopt::IsPromptPacing()
{
    const int o = g_pacingOverride;
    return o >= 0 ? o == 1 : Get(kPromptPacing);
}
bool execopt::SetPromptPacing(bool on) { return Put(kPromptPacing, on); }
bool execopt::IsPauseOnAttention()
{
    const int o = g_attentionOverride;
    return o >= 0 ? o == 1 : Get(kPauseOnAttention);
}
bool execopt::SetPauseOnAttention(bool on) { return Put(kPauseOnAttention, on); }
