#include "ExecOptions.h"

#include "Conf.h"
#include "KvFileSystem.h"

#include <QDir>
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
    QDir().mkpath(QFileInfo(file).absolutePath());
    CConf conf(file);
    return conf.SetBoolValue(kSection, key, on) && conf.Save();
}

} // namespace

bool execopt::IsPromptPacing() { return Get(kPromptPacing); }
bool execopt::SetPromptPacing(bool on) { return Put(kPromptPacing, on); }
bool execopt::IsPauseOnAttention() { return Get(kPauseOnAttention); }
bool execopt::SetPauseOnAttention(bool on) { return Put(kPauseOnAttention, on); }
