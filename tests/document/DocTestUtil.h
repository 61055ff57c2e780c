#pragma once
// Helpers of the document tests: a task with devices, configlets, benchmarks in data folders,
// an execution and a review; reading a produced .docx back.
#include "ZChange.h"
#include "document/NetworkDocTemplate.h"
#include "TestUtil.h"
#include <QString>
#include <QStringList>
#include <memory>
#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace doctest {

SYSTEMTIME Utc(int y, int mo, int d, int h, int mi, int s);

// Points the per-user folder and the store's temporary area into a scratch folder for the
// lifetime of the object.
class Sandbox {
public:
    Sandbox();
    ~Sandbox();
    QString path() const { return m_dir.path(); }
    QString file(const QString& name) const { return m_dir.file(name); }

private:
    zctest::ScratchDir m_dir;
    QString m_previousUser;
    QString m_previousTemp;
};

// A benchmark data folder of the task (type 7) holding "<device>.config" files; records a
// benchmark at `time` that wrote into it. Returns the folder's path (empty on failure).
QString AddBenchmark(CZChange& task, const QString& name, const SYSTEMTIME& time,
                     const std::map<QString, QString>& configs);
void AddExecution(CZChange& task, const SYSTEMTIME& time);

// A task "Core upgrade" with change "Routing" (R1, SW1 to be changed, R2 impacted), configlets
// and rollbacks, an execution, a review task, a task note and a device note, and two
// benchmarks ("before" at 09:00, "after" at 11:00 UTC) where R1's configuration gains a line
// and SW1's does not change.
std::unique_ptr<CZChange> MakeTask(QString* before = nullptr, QString* after = nullptr);

// A "ZChange" template holding the blocks of the given parameters, those parameters on.
std::shared_ptr<NetworkDocTemplate> TemplateWith(const std::vector<int>& checks);
// Every parameter of the four blocks.
std::vector<int> AllChecks();

// The parts of a .docx (zip) file, by name; empty when it cannot be read.
std::map<std::string, std::string> ReadZip(const QString& path);
// The text of word/document.xml: each paragraph's text on a line of its own.
QString DocumentText(const QString& docxPath);

} // namespace doctest
