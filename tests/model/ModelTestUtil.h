#pragma once
// Helpers of the store's tests: a private temporary area per test, a complete picture of a
// task for comparisons, and a fully populated sample task.
#include "ZChange.h"
#include <QStringList>
#include <QTemporaryDir>
#include <ostream>

// Readable QString values in test failures.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace modeltest {

// Points the store's temporary area at a fresh folder for the test's lifetime.
class TempArea {
public:
    TempArea();
    ~TempArea();
    QString path() const { return m_dir.path(); }
    // Every file and folder below the area (relative paths), sorted.
    QStringList Listing() const;

private:
    QTemporaryDir m_dir;
    QString m_previous;
};

SYSTEMTIME Utc(int y, int mo, int d, int h, int mi, int s, int ms = 0);

// Everything a task holds, one fact per line, in a stable order.
QStringList Describe(CZChange& task);

// Fills an open task with several changes, devices of every role, interfaces, configlets with
// sent counts and statuses, a benchmark plan, benchmark records with logs, execution records,
// review history, notes of every kind, a device note, the task note, a map file, an execution
// log, a data folder and a timeline file.
void Populate(CZChange& task, const QString& scratch);

} // namespace modeltest
