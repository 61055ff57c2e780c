#pragma once
// The per-user list of recently used task files, newest first. Opening a task and saving it
// (Save, Save As) both put it at the front, so the list shows what the user worked on.
#include <QString>
#include <QStringList>

namespace recenttasks {

constexpr int kMax = 8;

QStringList List();
// Puts `path` (made absolute) at the front, dropping an older entry of it and the oldest ones
// beyond kMax.
void Add(const QString& path);

} // namespace recenttasks
