/*
 * Keeps the recent-task list in an INI file in the user data folder; each Add rereads the list,
 * edits it and writes it back.
 */
#include "RecentTasks.h"

#include "KvFileSystem.h"

#include <QFileInfo>
#include <QSettings>

namespace {
QString RecentFile()
{
    return KvFileSystem::GetUserDataFolder() + "/recent.ini";
}
} // namespace

QStringList recenttasks::List()
{
    QSettings s(RecentFile(), QSettings::IniFormat);
    return s.value("recent/tasks").toStringList();
}

void recenttasks::Add(const QString& path)
{
    if (path.isEmpty())
        return;
    const QString absolute = QFileInfo(path).absoluteFilePath();
    QStringList list = List();
    list.removeAll(absolute);
    list.prepend(absolute);
    // Prepending to a list of eight entries makes nine, so the last one is dropped.
    while (list.size() > kMax)
        list.removeLast();
    QSettings s(RecentFile(), QSettings::IniFormat);
    s.setValue("recent/tasks", list);
}
