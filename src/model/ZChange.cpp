/*
 * Implements CZChange, the model of a change task stored as a zip task file. Opening unpacks the
 * archive into a per-task temporary folder, with work/ for saved files and mapwork/ for map pages
 * that are not saved. It then reads task.xml into a fresh Data and swaps it in under m_mutex;
 * saving writes task.xml and the task note, then packs work/ back over the task file. All task
 * state sits in m_d behind m_mutex. Mutators change it under the lock and call MarkModified, then
 * call NotifyState after releasing the lock, so observers are called without the lock held and
 * only on the owner thread. Changes hold devices by role, configlets and an execution order, while
 * benchmarks and executions are kept sorted and keyed by start time.
 */
#include "ZChange.h"
#include "CMCommonUtil.h"
#include "ModelFiles.h"
#include "ReviewTaskProperty.h"
#include "TaskArchive.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <pugixml.hpp>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Layout of the working folder (docs/task-file.md).
const QString kTaskXml = QStringLiteral("task.xml");
// The timeline file must exist; EnsureLayout writes an empty one when it is missing.
const QString kTimelineFile = QStringLiteral("timeline.xml");
// Appended by AppendExecuteLog; it lives in work/, so it is packed with the task.
const QString kExecuteLog = QStringLiteral("execute.log");
const QString kNotesFolder = QStringLiteral("notes");
const QString kTaskNoteFile = QStringLiteral("notes/task.rtf");
// One RTF file per device, named "<device>.rtf".
const QString kDeviceNotesFolder = QStringLiteral("notes/device");
const QString kReviewFolder = QStringLiteral("review");
// One subfolder per data folder name, resolved through DataFolderPath.
const QString kDataFolders = QStringLiteral("datafolders");
// One subfolder per benchmark, named by its start time text.
const QString kBenchmarkLogs = QStringLiteral("benchmarklogs");
const QString kMapFolder = QStringLiteral("map");
// Suffix of map files in the map folder; MapBaseName and ExistingMaps both use it.
const QString kMapExtension = QStringLiteral(".zmap");

// Written into task.xml; ReadDescription refuses versions below 1 or above this one.
constexpr int kFormatVersion = 1;

// Process-wide cap on the unpacked size, 16 GiB by default (16 << 30); each Open reads it afresh.
std::atomic<std::int64_t> g_maxExtract{std::int64_t(16) << 30};
// Process-wide cap on entries per task file, 1,000,000 by default.
std::atomic<std::int64_t> g_maxEntries{1000000};
// Deflate level used by Save, always kept in 1..9 by SetCompressionLevel.
std::atomic<int> g_level{6};
// Numbers untitled tasks across the whole process; it is pre-incremented, so the first one is
// NewChangeTask1.
std::atomic<int> g_untitledCounter{0};

bool SafeName(const QString& s) { return CCMCommonUtil::IsSafeFileName(s); }

// Roles form one contiguous range; a valid role r is stored at ChangeData::devices[r - 1].
bool ValidRole(int role) { return role >= DEVICE_ROLE_CHANGE && role <= DEVICE_ROLE_UPGRADE; }

// A map page is named relative to the map's unpack folder and stays inside it: the name comes
// from the task file, which may have been written by anyone.
bool IsSafeSubPage(const QString& rel)
{
    // Applies the same rules as the archive's entry names: non-empty, relative, no backslash or
    // NUL, and no empty, "." or ".." part. "pages/p1.html" passes; "../x", "/p" and "a//b" fail.
    if (rel.isEmpty() || QDir::isAbsolutePath(rel) || rel.contains(QLatin1Char('\\')) || rel.contains(QChar(0)))
        return false;
    for (const QString& part : rel.split(QLatin1Char('/')))
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
            return false;
    return true;
}

// QString::toStdString gives UTF-8, which matches the UTF-8 that pugixml is asked to read and
// write.
std::string U8(const QString& s) { return s.toStdString(); }
QString Q(const char* s) { return QString::fromUtf8(s); }
// Times are stored in task.xml as text produced and parsed by CCMCommonUtil, so these two must
// round-trip.
QString TimeText(const SYSTEMTIME& t) { return CCMCommonUtil::TransformSystimeToString(t); }
SYSTEMTIME TimeOf(const char* s) { return CCMCommonUtil::TransformStringToSystime(Q(s)); }

// Each call appends a new attribute, so each name is set only once per node.
void SetAttr(pugi::xml_node n, const char* name, const QString& v) { n.append_attribute(name).set_value(U8(v).c_str()); }
void SetAttr(pugi::xml_node n, const char* name, int v) { n.append_attribute(name).set_value(v); }

// The minimal timeline file of a new task: it exists (the timeline control needs a file) and
// holds an empty strip.
const char* kEmptyTimeline = "<?xml version=\"1.0\"?>\n<calyxora version=\"500\">\n\t<timeline />\n</calyxora>\n";

} // namespace

// One change of the task.
struct ChangeData {
    // Unique within the task; ReadDescription refuses duplicates and AddNewConfigChange skips ids
    // in use.
    QString id;
    QString alias;
    // Index 0 holds the devices to be changed, the only ones configlets and the execution order
    // refer to.
    std::map<QString, CDeviceInfo> devices[4]; // by role - 1, keyed by device name
    std::map<QString, CConfigChange> configlets; // devices to be changed only
    // May name devices no longer in devices[0], or repeat a name; ExecOrder filters it before use.
    StringList execOrder;                        // as last arranged; filtered on use

    // Compares every field, including all four role maps.
    bool operator==(const ChangeData& o) const
    {
        return id == o.id && alias == o.alias && devices[0] == o.devices[0] && devices[1] == o.devices[1] &&
               devices[2] == o.devices[2] && devices[3] == o.devices[3] && configlets == o.configlets &&
               execOrder == o.execOrder;
    }
};

// Everything about one open task. Create, Open and Close replace it as a whole, so a failed Create
// or Open leaves the current task untouched.
struct CZChange::Data {
    // True only between a successful Create or Open and the next Close; the destructor and the
    // swaps delete taskDir only when it is set.
    bool open = false;
    // Absolute path of the task file; Save packs work/ over it.
    QString zipPath;
    QString taskDir; // per-task temporary folder: work/ (saved) and mapwork/ (not saved)
    QString workDir;
    QString mapWorkDir;
    QString lastError;

    QString name;
    CChangeInfo info;
    // Set for untitled tasks; cleared by Save and set directly through SetNewCreate.
    bool isNew = false;
    // Always 0 or 1: both ReadDescription and SetTaskLock normalise it.
    int lock = 0;
    int todo = TODO_NONE;
    int timeout = CZChange::kDefaultExecutionTimeout;
    // Next number for a "Change<n>" id. It starts at 2 and only grows, so deleted ids are never
    // handed out again.
    int nextChangeNo = 2;
    // Kept relative so it survives a new mapWorkDir each time the task is opened.
    QString subPage; // relative to mapWorkDir when inside it
    QString taskNote;

    std::vector<ChangeData> changes;
    DeviceSet impacted;
    std::map<QString, CBenchmarkCommand> plans;
    std::vector<CBenchmarkInfo> benchmarks;   // by start time
    std::vector<CExecuteHistory> executions;  // by start time
    CReviewHistory reviews;

    // Joins a layout name such as kTaskXml to workDir; the result is empty-free only when workDir
    // is set.
    QString Work(const QString& rel) const { return workDir + QLatin1Char('/') + rel; }

    // Linear search; a task holds few changes and ids are unique, so the first match is the only
    // one.
    ChangeData* FindChange(const QString& id)
    {
        for (auto& c : changes)
            if (c.id == id)
                return &c;
        return nullptr;
    }
    // The const overload reuses the non-const search and returns it as const.
    const ChangeData* FindChange(const QString& id) const { return const_cast<Data*>(this)->FindChange(id); }

    // A configlet, its execution state and its place in the execution order belong only to a
    // device in devices[0].
    static bool IsChangedDevice(const ChangeData& c, const QString& device)
    {
        return c.devices[0].count(device) != 0;
    }

    // Makes the task's folders and the timeline file when missing.
    bool EnsureLayout() const
    {
        // mkpath succeeds for existing folders too. The timeline is written only when missing, so
        // a saved timeline is never overwritten. Create, Open and Save all call this.
        QDir d;
        for (const QString& f : {kNotesFolder, kDeviceNotesFolder, kReviewFolder, kDataFolders, kBenchmarkLogs, kMapFolder})
            if (!d.mkpath(Work(f)))
                return false;
        if (!d.mkpath(mapWorkDir))
            return false;
        if (!QFileInfo::exists(Work(kTimelineFile)))
            return zcmodel::WriteFileAtomic(Work(kTimelineFile), QByteArray(kEmptyTimeline));
        return true;
    }

    // Stored order first, keeping only current changed devices and dropping repeats, then the
    // remaining changed devices by name. Example: execOrder {B, X, A, B} with devices {A, B, C}
    // gives {B, A, C}.
    StringList ExecOrder(const ChangeData& c) const
    {
        StringList out;
        for (const QString& d : c.execOrder)
            if (c.devices[0].count(d) && std::find(out.begin(), out.end(), d) == out.end())
                out.push_back(d);
        for (const auto& [d, info] : c.devices[0])
            if (std::find(out.begin(), out.end(), d) == out.end())
                out.push_back(d);
        return out;
    }

    // Exact start-time match; ReadDescription and AddBenchmarkInfo keep start times unique.
    const CBenchmarkInfo* FindBenchmark(const SYSTEMTIME& t) const
    {
        for (const auto& b : benchmarks)
            if (b.GetStartTime() == t)
                return &b;
        return nullptr;
    }

    // The folder name is the time's text, the same text GetBenchmarkInfoLogFilePath receives as
    // timeText.
    QString BenchmarkLogFolder(const SYSTEMTIME& t) const { return Work(kBenchmarkLogs) + QLatin1Char('/') + TimeText(t); }

    QString DataFolderPath(const QString& name) const
    {
        // Gives an empty path for an unsafe name, so a name from the task file cannot lead outside
        // datafolders.
        return SafeName(name) ? Work(kDataFolders) + QLatin1Char('/') + name : QString();
    }

    // ---- task.xml ----
    bool WriteDescription(QString& error) const;
    bool ReadDescription(const QString& path, QString& error);
};

namespace {

// Each line becomes a "line" child with a "text" attribute; ReadLines reads the same shape back in
// order.
void WriteLines(pugi::xml_node parent, const char* name, const StringList& lines)
{
    pugi::xml_node n = parent.append_child(name);
    for (const QString& l : lines)
        SetAttr(n.append_child("line"), "text", l);
}

StringList ReadLines(pugi::xml_node n)
{
    StringList out;
    // A missing parent node is a null pugi node with no children, so a missing section reads as an
    // empty list.
    for (pugi::xml_node l : n.children("line"))
        out.push_back(Q(l.attribute("text").value()));
    return out;
}

} // namespace

// Builds the whole task.xml, in the element names ReadDescription expects, then writes it and the
// task note. Returns false, with error naming workDir, if either write fails.
bool CZChange::Data::WriteDescription(QString& error) const
{
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("zchange");
    SetAttr(root, "version", kFormatVersion);

    pugi::xml_node task = root.append_child("task");
    SetAttr(task, "name", name);
    SetAttr(task, "creator", info.GetCreatorName());
    SetAttr(task, "created", TimeText(info.GetCreateTime()));
    SetAttr(task, "lock", lock);
    SetAttr(task, "todo", todo);
    SetAttr(task, "timeout", timeout);
    SetAttr(task, "nextchange", nextChangeNo);
    SetAttr(task, "subpage", subPage);

    pugi::xml_node xchanges = root.append_child("changes");
    for (const ChangeData& c : changes) {
        pugi::xml_node xc = xchanges.append_child("change");
        SetAttr(xc, "id", c.id);
        SetAttr(xc, "alias", c.alias);
        // Writes role r + 1 for slot r, the inverse of ReadDescription's role - 1.
        for (int r = 0; r < 4; ++r) {
            for (const auto& [dev, di] : c.devices[r]) {
                pugi::xml_node xd = xc.append_child("device");
                SetAttr(xd, "name", dev);
                SetAttr(xd, "role", r + 1);
                for (const QString& ifn : di.GetInterfaceList())
                    SetAttr(xd.append_child("interface"), "name", ifn);
            }
        }
        for (const auto& [dev, cfg] : c.configlets) {
            pugi::xml_node xcfg = xc.append_child("configlet");
            SetAttr(xcfg, "device", dev);
            SetAttr(xcfg, "status", cfg.GetExecuteStatus());
            // Sent counts for both directions are stored, so partly run configlets resume where
            // they stopped.
            SetAttr(xcfg, "sent", cfg.GetConfigExecCnt(CONFIG_TYPE_CONFIGLET));
            SetAttr(xcfg, "rollbacksent", cfg.GetConfigExecCnt(CONFIG_TYPE_ROLLBACK));
            WriteLines(xcfg, "config", cfg.GetConfig(CONFIG_TYPE_CONFIGLET));
            WriteLines(xcfg, "rollback", cfg.GetConfig(CONFIG_TYPE_ROLLBACK));
        }
        // The raw stored order is written, unfiltered; ExecOrder filters it when it is used.
        pugi::xml_node xo = xc.append_child("execorder");
        for (const QString& d : c.execOrder)
            SetAttr(xo.append_child("device"), "name", d);
    }

    pugi::xml_node ximp = root.append_child("impacted");
    for (const QString& d : impacted)
        SetAttr(ximp.append_child("device"), "name", d);

    pugi::xml_node xplans = root.append_child("benchmarkplan");
    for (const auto& [dev, plan] : plans) {
        pugi::xml_node xp = xplans.append_child("device");
        SetAttr(xp, "name", dev);
        for (int k = 0; k < kBenchmarkKindCount; ++k) {
            for (const QString& e : plan.GetCommandList(k)) {
                pugi::xml_node xe = xp.append_child("entry");
                SetAttr(xe, "kind", k);
                SetAttr(xe, "text", e);
            }
        }
    }

    pugi::xml_node xbench = root.append_child("benchmarks");
    for (const CBenchmarkInfo& b : benchmarks) {
        pugi::xml_node xb = xbench.append_child("benchmark");
        SetAttr(xb, "time", TimeText(b.GetStartTime()));
        SetAttr(xb, "executor", b.GetExecutor());
        SetAttr(xb, "datafolder", b.GetDataFolderName());
        SetAttr(xb, "summary", b.GetSummary());
        for (const auto& [dev, results] : b.GetAllResults()) {
            pugi::xml_node xd = xb.append_child("device");
            SetAttr(xd, "name", dev);
            for (const tagCommandResult& r : results) {
                pugi::xml_node xr = xd.append_child("result");
                SetAttr(xr, "command", r.command);
                SetAttr(xr, "status", r.status);
            }
        }
    }

    pugi::xml_node xexec = root.append_child("executions");
    for (const CExecuteHistory& e : executions) {
        pugi::xml_node xe = xexec.append_child("execution");
        SetAttr(xe, "type", e.GetExecuteType());
        SetAttr(xe, "executor", e.GetExecutor());
        SetAttr(xe, "start", TimeText(e.GetStartTime()));
        SetAttr(xe, "end", TimeText(e.GetEndTime()));
        SetAttr(xe, "change", e.GetChangeId());
        SetAttr(xe, "alias", e.GetChangeAlias());
        SetAttr(xe, "summary", e.GetSummary());
        for (const CExecuteResult& r : e.GetResults()) {
            pugi::xml_node xr = xe.append_child("result");
            SetAttr(xr, "device", r.GetDeviceName());
            SetAttr(xr, "status", r.GetExecuteStatus());
            SetAttr(xr, "sent", r.GetConfigExecCnt(CONFIG_TYPE_CONFIGLET));
            SetAttr(xr, "rollbacksent", r.GetConfigExecCnt(CONFIG_TYPE_ROLLBACK));
            WriteLines(xr, "config", r.GetConfig(CONFIG_TYPE_CONFIGLET));
            WriteLines(xr, "rollback", r.GetConfig(CONFIG_TYPE_ROLLBACK));
        }
    }

    pugi::xml_node xrev = root.append_child("reviews");
    for (const CReviewTask& t : reviews.GetTasks()) {
        pugi::xml_node xt = xrev.append_child("task");
        SetAttr(xt, "name", t.GetTaskName());
        SetAttr(xt, "icon", t.GetIconName());
        SetAttr(xt, "created", TimeText(t.GetCreateTime()));
        SetAttr(xt, "author", t.GetAuthor());
        for (const CReviewTaskState& s : t.GetStates()) {
            pugi::xml_node xs = xt.append_child("state");
            SetAttr(xs, "name", s.GetStatusName());
            SetAttr(xs, "author", s.GetAuthor());
            SetAttr(xs, "time", TimeText(s.GetTime()));
            SetAttr(xs, "icon", s.GetIconName());
            SetAttr(xs, "note", s.GetNote());
        }
    }

    // The document is serialised in memory first and handed to WriteFileAtomic in one piece.
    std::ostringstream os;
    doc.save(os, "  ", pugi::format_default, pugi::encoding_utf8);
    const std::string text = os.str();
    if (!zcmodel::WriteFileAtomic(Work(kTaskXml), QByteArray(text.data(), static_cast<qsizetype>(text.size())))) {
        error = QStringLiteral("Cannot write the task description in \"%1\".").arg(workDir);
        return false;
    }
    // The task note is kept as its own file; no note, no file.
    if (taskNote.isEmpty()) {
        // Removing the file keeps a cleared note from coming back after the next Open.
        QFile::remove(Work(kTaskNoteFile));
    } else if (!zcmodel::WriteFileAtomic(Work(kTaskNoteFile), taskNote.toUtf8())) {
        error = QStringLiteral("Cannot write the task note in \"%1\".").arg(workDir);
        return false;
    }
    return true;
}

// Loads task.xml into this Data. It refuses only unreadable XML, a wrong root, an unsupported
// version, or a change with an empty or repeated id. Invalid devices, orphan configlets and
// records with bad or repeated times are skipped, and missing attributes take defaults.
bool CZChange::Data::ReadDescription(const QString& path, QString& error)
{
    QByteArray bytes;
    if (!zcmodel::ReadFile(path, bytes)) {
        error = QStringLiteral("The task file has no task description.");
        return false;
    }
    pugi::xml_document doc;
    const pugi::xml_parse_result res = doc.load_buffer(bytes.constData(), static_cast<size_t>(bytes.size()),
                                                       pugi::parse_default, pugi::encoding_utf8);
    if (!res) {
        error = QStringLiteral("The task description cannot be read (%1).").arg(Q(res.description()));
        return false;
    }
    pugi::xml_node root = doc.child("zchange");
    if (!root) {
        error = QStringLiteral("The task description is not one of a change task.");
        return false;
    }
    // A missing version attribute reads as 0 and is refused by the range check.
    const int version = root.attribute("version").as_int(0);
    if (version < 1 || version > kFormatVersion) {
        error = QStringLiteral("The task file has format version %1, which this program cannot read.").arg(version);
        return false;
    }

    pugi::xml_node task = root.child("task");
    name = Q(task.attribute("name").value());
    info.SetCreatorName(Q(task.attribute("creator").value()));
    info.SetCreateTime(TimeOf(task.attribute("created").value()));
    // Any non-zero lock value becomes 1.
    lock = task.attribute("lock").as_int(0) != 0 ? 1 : 0;
    todo = task.attribute("todo").as_int(TODO_NONE);
    timeout = task.attribute("timeout").as_int(CZChange::kDefaultExecutionTimeout);
    // nextChangeNo never falls below 2, whatever the file says; the id scan at the end may raise
    // it further.
    nextChangeNo = std::max(2, task.attribute("nextchange").as_int(2));
    subPage = Q(task.attribute("subpage").value());
    if (!IsSafeSubPage(subPage))
        subPage.clear(); // a page outside the map folder is not the task's: ignored

    changes.clear();
    for (pugi::xml_node xc : root.child("changes").children("change")) {
        ChangeData c;
        c.id = Q(xc.attribute("id").value());
        // The duplicate test sees only changes read so far, so the second of two equal ids fails
        // the whole read.
        if (c.id.isEmpty() || FindChange(c.id)) {
            error = QStringLiteral("The task description holds a change without a valid identifier.");
            return false;
        }
        c.alias = Q(xc.attribute("alias").value());
        for (pugi::xml_node xd : xc.children("device")) {
            const QString dev = Q(xd.attribute("name").value());
            const int role = xd.attribute("role").as_int(0);
            // Devices without a name or with a role outside the valid range are dropped, not
            // refused.
            if (dev.isEmpty() || !ValidRole(role))
                continue;
            CDeviceInfo di(dev, role);
            StringList ifs;
            for (pugi::xml_node xi : xd.children("interface"))
                ifs.push_back(Q(xi.attribute("name").value()));
            di.AddInterfaces(ifs);
            // Two entries for the same device and role leave the later one.
            c.devices[role - 1][dev] = di;
        }
        for (pugi::xml_node xcfg : xc.children("configlet")) {
            const QString dev = Q(xcfg.attribute("device").value());
            // Configlets are read after the devices, so this test sees the change's own device
            // list and drops configlets of devices not being changed.
            if (!c.devices[0].count(dev))
                continue; // a configlet belongs to a device to be changed
            CConfigChange cfg(dev);
            cfg.SetExecuteStatus(xcfg.attribute("status").as_int(EXEC_STATUS_NONE));
            cfg.SetConfig(CONFIG_TYPE_CONFIGLET, ReadLines(xcfg.child("config")));
            cfg.SetConfig(CONFIG_TYPE_ROLLBACK, ReadLines(xcfg.child("rollback")));
            cfg.SetConfigExecCnt(CONFIG_TYPE_CONFIGLET, xcfg.attribute("sent").as_int(0));
            cfg.SetConfigExecCnt(CONFIG_TYPE_ROLLBACK, xcfg.attribute("rollbacksent").as_int(0));
            c.configlets[dev] = cfg;
        }
        for (pugi::xml_node xd : xc.child("execorder").children("device"))
            c.execOrder.push_back(Q(xd.attribute("name").value()));
        changes.push_back(std::move(c));
    }
    // Every task has its first change, first.
    auto first = std::find_if(changes.begin(), changes.end(), [](const ChangeData& c) { return c.id == QLatin1String(kFirstChangeId); });
    // A missing first change is inserted empty at the front. One stored elsewhere is rotated to
    // the front with the others kept in order: {Change2, first, Change3} becomes {first, Change2,
    // Change3}.
    if (first == changes.end()) {
        ChangeData c;
        c.id = QString::fromLatin1(kFirstChangeId);
        changes.insert(changes.begin(), std::move(c));
    } else if (first != changes.begin()) {
        std::rotate(changes.begin(), first, first + 1);
    }

    impacted.clear();
    for (pugi::xml_node xd : root.child("impacted").children("device")) {
        const QString dev = Q(xd.attribute("name").value());
        if (!dev.isEmpty())
            impacted.insert(dev);
    }

    plans.clear();
    for (pugi::xml_node xp : root.child("benchmarkplan").children("device")) {
        const QString dev = Q(xp.attribute("name").value());
        if (dev.isEmpty())
            continue;
        CBenchmarkCommand plan(dev);
        for (pugi::xml_node xe : xp.children("entry"))
            plan.AddCommand(xe.attribute("kind").as_int(-1), Q(xe.attribute("text").value()));
        // Each stored plan also gets the retrieval command, which GetBenchmarkCommand also gives a
        // plan that is not stored.
        plan.AddCommand(BENCHMARK_KIND_RETRIEVAL, kRetrieveConfigFileText);
        plans[dev] = plan;
    }

    benchmarks.clear();
    for (pugi::xml_node xb : root.child("benchmarks").children("benchmark")) {
        CBenchmarkInfo b;
        b.SetStartTime(TimeOf(xb.attribute("time").value()));
        // Records with an unreadable time, or a time already read, are skipped; the first
        // occurrence wins.
        if (!systime::IsValid(b.GetStartTime()) || FindBenchmark(b.GetStartTime()))
            continue;
        b.SetExecutor(Q(xb.attribute("executor").value()));
        b.SetDataFolderName(Q(xb.attribute("datafolder").value()));
        b.SetSummary(Q(xb.attribute("summary").value()));
        for (pugi::xml_node xd : xb.children("device")) {
            CommandResultList results;
            for (pugi::xml_node xr : xd.children("result"))
                results.emplace_back(Q(xr.attribute("command").value()), xr.attribute("status").as_int(COMMAND_RESULT_NOT_RUN));
            b.AddNewResult(Q(xd.attribute("name").value()), results);
        }
        benchmarks.push_back(std::move(b));
    }
    // File order is not relied on. GetNextExecuteTime, GetCmpBnchmrkByExecTm and
    // GetBnchmrkTmByDtFldrNm assume ascending start times, and the upper_bound inserts keep that
    // order.
    std::sort(benchmarks.begin(), benchmarks.end(),
              [](const CBenchmarkInfo& a, const CBenchmarkInfo& b) { return a.GetStartTime() < b.GetStartTime(); });

    executions.clear();
    for (pugi::xml_node xe : root.child("executions").children("execution")) {
        CExecuteHistory e;
        e.SetStartTime(TimeOf(xe.attribute("start").value()));
        if (!systime::IsValid(e.GetStartTime()))
            continue;
        // A second execution with the same start time is skipped, as start times are the key for
        // GetExecuteNode and DelExecuteNode.
        if (std::any_of(executions.begin(), executions.end(),
                        [&](const CExecuteHistory& x) { return x.GetStartTime() == e.GetStartTime(); }))
            continue;
        // A missing type defaults to a configlet run.
        e.SetExecuteType(xe.attribute("type").as_int(CONFIG_TYPE_CONFIGLET));
        e.SetExecutor(Q(xe.attribute("executor").value()));
        e.SetEndTime(TimeOf(xe.attribute("end").value()));
        e.SetChangeId(Q(xe.attribute("change").value()));
        e.SetChangeAlias(Q(xe.attribute("alias").value()));
        e.SetSummary(Q(xe.attribute("summary").value()));
        for (pugi::xml_node xr : xe.children("result")) {
            CExecuteResult r(Q(xr.attribute("device").value()));
            r.SetExecuteStatus(xr.attribute("status").as_int(EXEC_STATUS_NONE));
            r.SetConfig(CONFIG_TYPE_CONFIGLET, ReadLines(xr.child("config")));
            r.SetConfig(CONFIG_TYPE_ROLLBACK, ReadLines(xr.child("rollback")));
            r.SetConfigExecCnt(CONFIG_TYPE_CONFIGLET, xr.attribute("sent").as_int(0));
            r.SetConfigExecCnt(CONFIG_TYPE_ROLLBACK, xr.attribute("rollbacksent").as_int(0));
            e.AddResult(r);
        }
        executions.push_back(std::move(e));
    }
    std::sort(executions.begin(), executions.end(),
              [](const CExecuteHistory& a, const CExecuteHistory& b) { return a.GetStartTime() < b.GetStartTime(); });

    reviews.Clear();
    for (pugi::xml_node xt : root.child("reviews").children("task")) {
        CReviewTask t;
        t.SetTaskName(Q(xt.attribute("name").value()));
        t.SetIconName(Q(xt.attribute("icon").value()));
        t.SetCreateTime(TimeOf(xt.attribute("created").value()));
        t.SetAuthor(Q(xt.attribute("author").value()));
        for (pugi::xml_node xs : xt.children("state")) {
            CReviewTaskState s;
            s.SetStatusName(Q(xs.attribute("name").value()));
            s.SetAuthor(Q(xs.attribute("author").value()));
            s.SetTime(TimeOf(xs.attribute("time").value()));
            s.SetIconName(Q(xs.attribute("icon").value()));
            s.SetNote(Q(xs.attribute("note").value()));
            t.AddState(s);
        }
        reviews.AddReviewSummaryItem(t);
    }

    // Change numbers are never reused, even if the stored counter is behind.
    for (const ChangeData& c : changes) {
        // mid(6) skips "Change"; a stored counter of 3 with "Change7" present becomes 8. Ids with
        // a non-numeric suffix are ignored.
        if (c.id.startsWith(QLatin1String("Change"))) {
            bool ok = false;
            const int n = c.id.mid(6).toInt(&ok);
            if (ok && n >= nextChangeNo)
                nextChangeNo = n + 1;
        }
    }

    taskNote.clear();
    QByteArray note;
    // The note is read from workDir, not from path, so workDir must be set before this runs, as
    // Open does.
    if (QFileInfo(Work(kTaskNoteFile)).isFile() && zcmodel::ReadFile(Work(kTaskNoteFile), note))
        taskNote = QString::fromUtf8(note);
    return true;
}

// ---- CZChange ------------------------------------------------------------------------------------------

CZChange::CZChange() : m_d(std::make_unique<Data>()) {}

// Removes the temporary folder of an open task; the task file itself is left as last saved.
CZChange::~CZChange()
{
    std::lock_guard l(m_mutex);
    if (m_d->open && !m_d->taskDir.isEmpty())
        CCMCommonUtil::DeleteByPath(m_d->taskDir);
}

// Only the owner thread notifies. m_toldModified remembers the last state reported, so observers
// hear each change of the modified flag once. A call from another thread returns, and the next
// owner-thread call reports the pending state. NotifyModify runs after the lock is released.
void CZChange::NotifyState()
{
    if (!IsOwnerThread())
        return;
    bool modified;
    {
        std::lock_guard l(m_mutex);
        if (m_modified == m_toldModified)
            return;
        m_toldModified = modified = m_modified;
    }
    NotifyModify(modified);
}

// Sets the flag only; every caller releases the lock and then calls NotifyState.
void CZChange::MarkModified()
{
    // Called with m_mutex held; observers are told by NotifyState once it is released.
    m_modified = true;
}

// Builds a new Data first and swaps it in only on success; errors go to the current task's
// lastError because the new Data is not yet in place. An untitled task gets a numbered path under
// the process temp root. A named path gets the extension appended (case-insensitive), is made
// absolute and must not exist yet. Nothing is written to the path until Save.
bool CZChange::Create(const QString& filePath, const QString& changeName, bool untitled)
{
    QString path = filePath;
    QString error;
    if (untitled) {
        const QString folder = zcmodel::ProcessTempRoot();
        if (folder.isEmpty()) {
            std::lock_guard l(m_mutex);
            m_d->lastError = QStringLiteral("Cannot make the temporary folder of the program.");
            return false;
        }
        QDir().mkpath(folder + QStringLiteral("/untitled"));
        // For example, the third untitled task in the process is "<temp
        // root>/untitled/NewChangeTask3" plus the file extension.
        path = folder + QStringLiteral("/untitled/NewChangeTask%1").arg(++g_untitledCounter) + QLatin1String(kFileExtension);
    } else {
        if (path.trimmed().isEmpty()) {
            std::lock_guard l(m_mutex);
            m_d->lastError = QStringLiteral("No file path was given for the new task.");
            return false;
        }
        if (!path.endsWith(QLatin1String(kFileExtension), Qt::CaseInsensitive))
            path += QLatin1String(kFileExtension);
        path = QFileInfo(path).absoluteFilePath();
        if (QFileInfo::exists(path)) {
            std::lock_guard l(m_mutex);
            m_d->lastError = QStringLiteral("The file \"%1\" exists already.").arg(path);
            return false;
        }
    }

    // A fresh Data gets its own temporary folder, and its taskDir is deleted below if the layout
    // cannot be made.
    auto d = std::make_unique<Data>();
    d->taskDir = zcmodel::MakeTempFolder("task-");
    if (d->taskDir.isEmpty()) {
        std::lock_guard l(m_mutex);
        m_d->lastError = QStringLiteral("Cannot make a working folder for the task.");
        return false;
    }
    d->workDir = d->taskDir + QStringLiteral("/work");
    d->mapWorkDir = d->taskDir + QStringLiteral("/mapwork");
    if (!QDir().mkpath(d->workDir) || !d->EnsureLayout()) {
        CCMCommonUtil::DeleteByPath(d->taskDir);
        std::lock_guard l(m_mutex);
        m_d->lastError = QStringLiteral("Cannot make a working folder for the task.");
        return false;
    }
    d->open = true;
    d->zipPath = path;
    d->isNew = untitled;
    // Untitled tasks, and named ones with no name given, are named after the file's base name,
    // e.g. "NewChangeTask3".
    d->name = (untitled || changeName.isEmpty()) ? QFileInfo(path).completeBaseName() : changeName;
    d->info = CChangeInfo(CCMCommonUtil::GetCurrentLoginUser(), CCMCommonUtil::GetCurrentUTCTime());
    ChangeData first;
    first.id = QString::fromLatin1(kFirstChangeId);
    d->changes.push_back(std::move(first));

    {
        // The previous task's temporary folder is deleted only now, after the new task is
        // complete.
        std::lock_guard l(m_mutex);
        if (m_d->open && !m_d->taskDir.isEmpty())
            CCMCommonUtil::DeleteByPath(m_d->taskDir);
        m_d = std::move(d);
        m_modified = false;
        m_progress = 0.0;
    }
    NotifyState();
    return true;
}

// Validates the path, unpacks into a new temporary folder, reads task.xml and completes the
// layout. On any failure the new folder is deleted and the current task stays open unchanged, with
// lastError set.
bool CZChange::Open(const QString& path)
{
    auto fail = [this](const QString& why) {
        std::lock_guard l(m_mutex);
        m_d->lastError = why;
        return false;
    };
    const QFileInfo fi(path);
    if (path.isEmpty() || !fi.exists())
        return fail(QStringLiteral("The task file \"%1\" does not exist.").arg(path));
    if (!fi.isFile())
        return fail(QStringLiteral("\"%1\" is not a task file.").arg(path));
    if (fi.size() == 0)
        return fail(QStringLiteral("The task file \"%1\" is empty.").arg(path));

    auto d = std::make_unique<Data>();
    d->taskDir = zcmodel::MakeTempFolder("task-");
    if (d->taskDir.isEmpty())
        return fail(QStringLiteral("Cannot make a working folder for the task."));
    d->workDir = d->taskDir + QStringLiteral("/work");
    d->mapWorkDir = d->taskDir + QStringLiteral("/mapwork");
    QString error;
    zcmodel::ExtractLimits limits;
    limits.maxTotalBytes = GetMaxExtractSize();
    limits.maxEntries = GetMaxEntryCount();
    // A task that cannot fit where it is unpacked is refused before it fills the disk.
    const QStorageInfo storage(d->taskDir);
    // A storage with 0 bytes available is treated as unknown, leaving freeBytes at 0, which means
    // not checked.
    if (storage.isValid() && storage.bytesAvailable() > 0)
        limits.freeBytes = storage.bytesAvailable();
    // ExtractArchive needs its destination to exist, so work/ is made first; the && keeps
    // extraction from running when mkpath fails.
    bool ok = QDir().mkpath(d->workDir) && zcmodel::ExtractArchive(fi.absoluteFilePath(), d->workDir, limits, error);
    if (ok)
        ok = d->ReadDescription(d->Work(kTaskXml), error);
    if (ok && !d->EnsureLayout()) {
        ok = false;
        error = QStringLiteral("Cannot complete the task's working folder.");
    }
    if (!ok) {
        CCMCommonUtil::DeleteByPath(d->taskDir);
        return fail(error.isEmpty() ? QStringLiteral("The task file cannot be opened.") : error);
    }
    d->open = true;
    d->zipPath = fi.absoluteFilePath();
    d->isNew = false;
    // A task.xml without a name falls back to the file's base name.
    if (d->name.isEmpty())
        d->name = fi.completeBaseName();
    bool lockChanged;
    {
        std::lock_guard l(m_mutex);
        // Compared with the task being replaced, so observers hear a lock switch caused by opening
        // another file.
        lockChanged = m_d->lock != d->lock;
        if (m_d->open && !m_d->taskDir.isEmpty())
            CCMCommonUtil::DeleteByPath(m_d->taskDir);
        m_d = std::move(d);
        m_modified = false;
        m_progress = 0.0;
    }
    NotifyState();
    if (lockChanged)
        NotifyLockChanged(GetTaskLock() != 0);
    return true;
}

bool CZChange::Save()
{
    {
        std::lock_guard l(m_mutex);
        if (!m_d->open) {
            m_d->lastError = QStringLiteral("No task is open.");
            return false;
        }
        QString error;
        if (m_d->zipPath.isEmpty()) {
            m_d->lastError = QStringLiteral("The task has no file path.");
            return false;
        }
        if (!QFileInfo::exists(m_d->workDir)) {
            m_d->lastError = QStringLiteral("The task's working folder is missing.");
            return false;
        }
        if (!m_d->EnsureLayout() || !m_d->WriteDescription(error) ||
            !zcmodel::PackFolder(m_d->workDir, m_d->zipPath, GetCompressionLevel(), error)) {
            m_d->lastError = error.isEmpty() ? QStringLiteral("The task cannot be saved.") : error;
            return false;
        }
        m_d->isNew = false;
        m_modified = false;
    }
    NotifyState();
    return true;
}

// Saves first when asked. The task is then discarded whatever the save returned, and lastError is
// carried over so a failed save's reason can still be read. The return value is the save result.
bool CZChange::Close(bool save)
{
    bool ok = true;
    if (save && IsOpen())
        ok = Save();
    std::lock_guard l(m_mutex);
    if (m_d->open && !m_d->taskDir.isEmpty())
        CCMCommonUtil::DeleteByPath(m_d->taskDir);
    const QString lastError = m_d->lastError;
    m_d = std::make_unique<Data>();
    m_d->lastError = lastError;
    m_modified = false;
    return ok;
}

bool CZChange::IsOpen() const
{
    std::lock_guard l(m_mutex);
    return m_d->open;
}

void CZChange::SetFilePath(const QString& path)
{
    std::lock_guard l(m_mutex);
    // Changes only where Save writes; an empty path makes the next Save fail with "no file path".
    m_d->zipPath = path.isEmpty() ? QString() : QFileInfo(path).absoluteFilePath();
}

QString CZChange::GetZipFilePath() const
{
    std::lock_guard l(m_mutex);
    return m_d->zipPath;
}

QString CZChange::GetWorkingFolder() const
{
    std::lock_guard l(m_mutex);
    // Empty while no task is open, so callers cannot build paths into a stale folder.
    return m_d->open ? m_d->workDir : QString();
}

QString CZChange::GetLastError() const
{
    std::lock_guard l(m_mutex);
    return m_d->lastError;
}

void CZChange::SetChangeName(const QString& name)
{
    {
        std::lock_guard l(m_mutex);
        // Closed tasks and unchanged names do nothing, so observers are not told about a non-edit.
        if (!m_d->open || m_d->name == name)
            return;
        m_d->name = name;
        MarkModified();
    }
    NotifyState();
}

QString CZChange::GetChangeName() const
{
    std::lock_guard l(m_mutex);
    return m_d->name;
}

CChangeInfo CZChange::GetChangeInfo() const
{
    std::lock_guard l(m_mutex);
    return m_d->info;
}

// ---- State ----------------------------------------------------------------------------------------------

bool CZChange::IsNew() const
{
    // True for an untitled task until it is saved.
    std::lock_guard l(m_mutex);
    return m_d->isNew;
}

void CZChange::SetNewCreate(bool isNew)
{
    std::lock_guard l(m_mutex);
    // Sets the flag without marking the task modified or notifying.
    m_d->isNew = isNew;
}

bool CZChange::IsModified() const
{
    std::lock_guard l(m_mutex);
    return m_modified;
}

// Unlike the other setters, this reports even an unchanged value, but only on the owner thread.
// From another thread only the flag changes, and the next owner-thread NotifyState reports it.
void CZChange::SetModified(bool modified)
{
    {
        std::lock_guard l(m_mutex);
        m_modified = modified;
        if (!IsOwnerThread())
            return;
        m_toldModified = modified;
    }
    NotifyModify(modified);
}

int CZChange::GetTaskLock() const
{
    std::lock_guard l(m_mutex);
    return m_d->lock;
}

void CZChange::SetTaskLock(int lock)
{
    // Any non-zero value means locked, matching the 0/1 form ReadDescription gives.
    const int v = lock != 0 ? 1 : 0;
    {
        std::lock_guard l(m_mutex);
        if (!m_d->open || m_d->lock == v)
            return;
        m_d->lock = v;
        MarkModified();
    }
    NotifyState();
    // Lock observers are told after the modified state, outside the lock.
    NotifyLockChanged(v != 0);
}

int CZChange::GetToDoLocation() const
{
    std::lock_guard l(m_mutex);
    return m_d->todo;
}

void CZChange::SetToDoLocation(int location)
{
    std::lock_guard l(m_mutex);
    // Stored and saved with the task but not marked as an edit.
    m_d->todo = location;
}

int CZChange::GetExecutionTimeoutTime() const
{
    std::lock_guard l(m_mutex);
    return m_d->timeout;
}

void CZChange::SetExecutionTimeoutTime(int milliseconds)
{
    {
        std::lock_guard l(m_mutex);
        // Negative timeouts become 0 before comparing, so setting -5 on a timeout of 0 is no
        // change.
        const int v = std::max(0, milliseconds);
        if (!m_d->open || m_d->timeout == v)
            return;
        m_d->timeout = v;
        MarkModified();
    }
    NotifyState();
}

void CZChange::UpdateProgress(double step)
{
    std::lock_guard l(m_mutex);
    // Clamped to 0..100, e.g. 95 plus a step of 10 gives 100.
    m_progress = std::clamp(m_progress + step, 0.0, 100.0);
}

// ---- Files of the task ------------------------------------------------------------------------------------

QString CZChange::GetTimeLinePath() const
{
    std::lock_guard l(m_mutex);
    return m_d->open ? m_d->Work(kTimelineFile) : QString();
}

QString CZChange::GetExecuteLogPath() const
{
    std::lock_guard l(m_mutex);
    return m_d->open ? m_d->Work(kExecuteLog) : QString();
}

// Opens the log per call, creating it when missing. It returns true only when every byte was
// written and flushed. Log appends do not mark the task modified.
bool CZChange::AppendExecuteLog(const QString& text)
{
    std::lock_guard l(m_mutex);
    if (!m_d->open)
        return false;
    QFile f(m_d->Work(kExecuteLog));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    const QByteArray data = text.toUtf8();
    return f.write(data) == data.size() && f.flush();
}

QString CZChange::GetReviewHistoryFolderPath() const
{
    std::lock_guard l(m_mutex);
    if (!m_d->open)
        return {};
    const QString p = m_d->Work(kReviewFolder);
    // The folder is made on request so callers can write into it directly.
    QDir().mkpath(p);
    return p;
}

QString CZChange::GetChangeDataFolderPath() const
{
    std::lock_guard l(m_mutex);
    if (!m_d->open)
        return {};
    const QString p = m_d->Work(kDataFolders);
    QDir().mkpath(p);
    return p;
}

QString CZChange::GetNotePathByTypeAndChangeName(int type, const QString& name) const
{
    std::lock_guard l(m_mutex);
    if (!m_d->open)
        return {};
    // Impacted-device notes use one fixed file under notes/6; other types use
    // notes/<type>/<name>.rtf.
    if (type == NOTE_TYPE_IMPACTED_DEVICES)
        return m_d->Work(kNotesFolder) + QStringLiteral("/6/impacted.rtf");
    // The name is checked both bare and with ".rtf", so neither the stored name nor the file name
    // can be unsafe.
    if (type < NOTE_TYPE_CHANGE || type > NOTE_TYPE_UPGRADED_DEVICES || !SafeName(name + QStringLiteral(".rtf")) ||
        !SafeName(name))
        return {};
    return m_d->Work(kNotesFolder) + QStringLiteral("/%1/").arg(type) + name + QStringLiteral(".rtf");
}

QString CZChange::GetDeviceNotePath(const QString& device) const
{
    std::lock_guard l(m_mutex);
    // Empty for a closed task or an unsafe device name; SetDeviceNote relies on this to refuse.
    if (!m_d->open || !SafeName(device) || !SafeName(device + QStringLiteral(".rtf")))
        return {};
    return m_d->Work(kDeviceNotesFolder) + QLatin1Char('/') + device + QStringLiteral(".rtf");
}

// Writes the note straight into the work folder, where the next Save packs it. An identical note,
// or an empty note with no file yet, is not an edit and leaves the file and the modified flag
// alone.
bool CZChange::SetDeviceNote(const QString& device, const QString& rtf)
{
    {
        std::lock_guard l(m_mutex);
        const QString path = GetDeviceNotePath(device);
        if (path.isEmpty())
            return false;
        const QByteArray data = rtf.toUtf8();
        QByteArray old;
        const bool exists = QFileInfo(path).isFile() && zcmodel::ReadFile(path, old);
        // Loading a note into an editor writes it back unchanged: that is not an edit.
        if (exists && old == data)
            return true;
        if (!exists && data.isEmpty())
            return true;
        if (!zcmodel::WriteFileAtomic(path, data))
            return false;
        MarkModified();
    }
    NotifyState();
    return true;
}

QString CZChange::GetTaskNote() const
{
    std::lock_guard l(m_mutex);
    return m_d->taskNote;
}

// Kept in memory only; WriteDescription writes it to notes/task.rtf at save, or removes that file
// when the note is empty.
void CZChange::AddTaskNote(const QString& rtf)
{
    {
        std::lock_guard l(m_mutex);
        if (!m_d->open || m_d->taskNote == rtf)
            return;
        m_d->taskNote = rtf;
        MarkModified();
    }
    NotifyState();
}

// ---- Map ------------------------------------------------------------------------------------------------------

namespace {

QString MapBaseName(const QString& zipPath)
{
    // The map is named after the task file, e.g. "/d/plan.x" gives "plan.zmap"; "map" is used when
    // that name would be unsafe.
    const QString base = QFileInfo(zipPath).completeBaseName();
    return CCMCommonUtil::IsSafeFileName(base + kMapExtension) ? base : QStringLiteral("map");
}

QStringList ExistingMaps(const QString& folder)
{
    QDir d(folder);
    // Only regular files, not links, sorted by name so that first() is predictable.
    return d.entryList({QStringLiteral("*") + kMapExtension}, QDir::Files | QDir::NoSymLinks, QDir::Name);
}

} // namespace

ZMapInternalPath CZChange::GetZMapInternalPath() const
{
    std::lock_guard l(m_mutex);
    if (!m_d->open)
        return {};
    const QString folder = m_d->Work(kMapFolder);
    const QString wanted = MapBaseName(m_d->zipPath) + kMapExtension;
    QString file = wanted;
    const QStringList maps = ExistingMaps(folder);
    // Uses the wanted name when it exists or when no map exists yet; otherwise the first existing
    // map by name, e.g. one named after the task file's earlier name.
    if (!maps.contains(wanted) && !maps.isEmpty())
        file = maps.first();
    return {folder + QLatin1Char('/') + file, m_d->mapWorkDir};
}

// Renames the first existing map to the name that matches the task file. It returns true with
// nothing to do when there is no map or the name already matches. The task is not marked modified.
bool CZChange::TryRenameMap()
{
    std::lock_guard l(m_mutex);
    if (!m_d->open)
        return false;
    const QString folder = m_d->Work(kMapFolder);
    const QString wanted = MapBaseName(m_d->zipPath) + kMapExtension;
    const QStringList maps = ExistingMaps(folder);
    if (maps.isEmpty() || maps.contains(wanted))
        return true;
    return QFile::rename(folder + QLatin1Char('/') + maps.first(), folder + QLatin1Char('/') + wanted);
}

QString CZChange::GetCurSubPagePath() const
{
    std::lock_guard l(m_mutex);
    // A stored page that fails the check yields an empty path.
    if (!m_d->open || !IsSafeSubPage(m_d->subPage))
        return {};
    return m_d->mapWorkDir + QLatin1Char('/') + m_d->subPage;
}

void CZChange::SetCurSubPagePath(const QString& path)
{
    std::lock_guard l(m_mutex);
    if (!m_d->open)
        return;
    // Kept relative to the map's unpack folder, which differs from one opening to the next; a
    // page elsewhere is not this task's page and is refused.
    if (path.isEmpty()) {
        m_d->subPage.clear();
        return;
    }
    // Paths outside mapWorkDir are ignored and the stored page is kept. A page inside becomes
    // relative, e.g. "<mapWorkDir>/pages/p1" is stored as "pages/p1". Setting a page does not mark
    // the task modified.
    if (!zcmodel::IsInside(m_d->mapWorkDir, path))
        return;
    const QString rel =
        QDir(m_d->mapWorkDir).relativeFilePath(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    if (IsSafeSubPage(rel))
        m_d->subPage = rel;
}

QString CZChange::GetCurSubPageName() const
{
    // Takes the lock only through GetCurSubPagePath.
    const QString p = GetCurSubPagePath();
    return p.isEmpty() ? QString() : QFileInfo(p).fileName();
}

// ---- Changes and devices ------------------------------------------------------------------------------------

StringList CZChange::GetConfigChangeList() const
{
    std::lock_guard l(m_mutex);
    // The first change is always at the front, as ReadDescription and Create arrange it.
    StringList out;
    for (const auto& c : m_d->changes)
        out.push_back(c.id);
    return out;
}

bool CZChange::IsConfigChangeIn(const QString& changeId) const
{
    std::lock_guard l(m_mutex);
    return m_d->FindChange(changeId) != nullptr;
}

QString CZChange::AddNewConfigChange(const QString& alias)
{
    QString id;
    {
        std::lock_guard l(m_mutex);
        if (!m_d->open)
            return {};
        // The counter moves past ids in use. With nextChangeNo 2 and Change2 taken, the new id is
        // Change3 and the counter ends at 4.
        do {
            id = QStringLiteral("Change%1").arg(m_d->nextChangeNo++);
        } while (m_d->FindChange(id));
        ChangeData c;
        c.id = id;
        c.alias = alias;
        m_d->changes.push_back(std::move(c));
        MarkModified();
    }
    NotifyState();
    return id;
}

bool CZChange::DeleteConfigChange(const QString& changeId)
{
    {
        std::lock_guard l(m_mutex);
        // The first change cannot be deleted; every task keeps it.
        if (changeId == QLatin1String(kFirstChangeId))
            return false;
        auto it = std::find_if(m_d->changes.begin(), m_d->changes.end(), [&](const ChangeData& c) { return c.id == changeId; });
        if (it == m_d->changes.end())
            return false;
        m_d->changes.erase(it);
        // Notes of the deleted change are removed for every type in the range, so a later change
        // of the same id would not inherit them.
        for (int type = NOTE_TYPE_CHANGE; type <= NOTE_TYPE_UPGRADED_DEVICES; ++type) {
            const QString note = GetNotePathByTypeAndChangeName(type, changeId);
            if (!note.isEmpty())
                QFile::remove(note);
        }
        MarkModified();
    }
    NotifyState();
    return true;
}

QString CZChange::GetChangeAlias(const QString& changeId) const
{
    std::lock_guard l(m_mutex);
    const ChangeData* c = m_d->FindChange(changeId);
    return c ? c->alias : QString();
}

bool CZChange::SetChangeAlias(const QString& changeId, const QString& alias)
{
    {
        std::lock_guard l(m_mutex);
        ChangeData* c = m_d->FindChange(changeId);
        if (!c)
            return false;
        if (c->alias == alias)
            return true;
        c->alias = alias;
        MarkModified();
    }
    NotifyState();
    return true;
}

bool CZChange::GetDeviceListByDeviceRole(const QString& changeId, int role, DeviceSet& devices) const
{
    std::lock_guard l(m_mutex);
    // Cleared first, so the caller gets an empty set on any failure.
    devices.clear();
    const ChangeData* c = m_d->FindChange(changeId);
    if (!c || !ValidRole(role))
        return false;
    for (const auto& [dev, info] : c->devices[role - 1])
        devices.insert(dev);
    return true;
}

bool CZChange::AddDeviceToCategory(const QString& changeId, int role, const QString& device)
{
    {
        std::lock_guard l(m_mutex);
        ChangeData* c = m_d->FindChange(changeId);
        if (!c || !ValidRole(role) || device.isEmpty())
            return false;
        // An existing device is success without an edit.
        if (c->devices[role - 1].count(device))
            return true;
        c->devices[role - 1][device] = CDeviceInfo(device, role);
        MarkModified();
    }
    NotifyState();
    return true;
}

bool CZChange::DelDeviceFromCategory(const QString& changeId, int role, const QString& device)
{
    {
        std::lock_guard l(m_mutex);
        ChangeData* c = m_d->FindChange(changeId);
        if (!c || !ValidRole(role) || !c->devices[role - 1].erase(device))
            return false;
        // Removing a device to be changed also drops its configlet and its place in the stored
        // execution order.
        if (role == DEVICE_ROLE_CHANGE) {
            c->configlets.erase(device);
            std::erase(c->execOrder, device);
        }
        MarkModified();
    }
    NotifyState();
    return true;
}

DeviceSet CZChange::GetImpactedDevice() const
{
    std::lock_guard l(m_mutex);
    return m_d->impacted;
}

bool CZChange::AddImpactedDevice(const QString& device)
{
    {
        std::lock_guard l(m_mutex);
        if (!m_d->open || device.isEmpty())
            return false;
        // A device already impacted is success without an edit.
        if (!m_d->impacted.insert(device).second)
            return true;
        MarkModified();
    }
    NotifyState();
    return true;
}

bool CZChange::DelImpactedDevice(const QString& device)
{
    {
        std::lock_guard l(m_mutex);
        if (!m_d->impacted.erase(device))
            return false;
        MarkModified();
    }
    NotifyState();
    return true;
}

DeviceSet CZChange::GetDeviceList() const
{
    std::lock_guard l(m_mutex);
    // Union of the impacted devices and every device in every role of every change.
    DeviceSet out = m_d->impacted;
    for (const auto& c : m_d->changes)
        for (const auto& role : c.devices)
            for (const auto& [dev, info] : role)
                out.insert(dev);
    return out;
}

bool CZChange::GetIfName(const QString& changeId, const QString& device, StringList& interfaces) const
{
    std::lock_guard l(m_mutex);
    interfaces.clear();
    const ChangeData* c = m_d->FindChange(changeId);
    if (!c)
        return false;
    // Interfaces are tracked only for devices to be changed, in devices[0].
    auto it = c->devices[0].find(device);
    if (it == c->devices[0].end())
        return false;
    interfaces = it->second.GetInterfaceList();
    return true;
}

bool CZChange::AddInterfaceToDevice(const QString& changeId, const QString& device, const StringList& interfaces)
{
    {
        std::lock_guard l(m_mutex);
        ChangeData* c = m_d->FindChange(changeId);
        if (!c)
            return false;
        auto it = c->devices[0].find(device);
        if (it == c->devices[0].end())
            return false;
        // AddInterfaces reports whether anything changed; adding only known interfaces is success
        // without an edit.
        if (!it->second.AddInterfaces(interfaces))
            return true;
        MarkModified();
    }
    NotifyState();
    return true;
}

bool CZChange::RemoveInterfaceFromDevice(const QString& changeId, const QString& device, const StringList& interfaces)
{
    {
        std::lock_guard l(m_mutex);
        ChangeData* c = m_d->FindChange(changeId);
        if (!c)
            return false;
        auto it = c->devices[0].find(device);
        if (it == c->devices[0].end())
            return false;
        // Removing only unknown interfaces is success without an edit.
        if (!it->second.RemoveInterfaces(interfaces))
            return true;
        MarkModified();
    }
    NotifyState();
    return true;
}

CDeviceInfo CZChange::GetDeviceInfo(const QString& changeId, const QString& device) const
{
    std::lock_guard l(m_mutex);
    const ChangeData* c = m_d->FindChange(changeId);
    if (!c)
        return {};
    // Roles are searched in slot order, so a device in several roles returns its first-slot entry.
    for (const auto& role : c->devices) {
        auto it = role.find(device);
        if (it != role.end())
            return it->second;
    }
    return {};
}

// ---- Configlets --------------------------------------------------------------------------------------------

CConfigChange CZChange::GetConfigLet(const QString& changeId, const QString& device) const
{
    // A device not being changed gets a default configlet; a changed device without a stored one
    // gets a fresh configlet named after it, which is not stored.
    std::lock_guard l(m_mutex);
    const ChangeData* c = m_d->FindChange(changeId);
    if (!c || !Data::IsChangedDevice(*c, device))
        return {};
    auto it = c->configlets.find(device);
    return it != c->configlets.end() ? it->second : CConfigChange(device);
}

bool CZChange::SetConfigLet(const CConfigChange& config, const QString& changeId, const QString& device)
{
    {
        std::lock_guard l(m_mutex);
        ChangeData* c = m_d->FindChange(changeId);
        if (!c || !Data::IsChangedDevice(*c, device))
            return false;
        CConfigChange cfg = config;
        // The map key decides the device name, whatever name the passed configlet carries.
        cfg.SetDeviceName(device);
        auto it = c->configlets.find(device);
        if (it != c->configlets.end() && it->second == cfg)
            return true;
        c->configlets[device] = cfg;
        MarkModified();
    }
    NotifyState();
    return true;
}

int CZChange::GetConfigLetCnt(const QString& changeId, const QString& device) const
{
    std::lock_guard l(m_mutex);
    const ChangeData* c = m_d->FindChange(changeId);
    if (!c)
        return 0;
    auto it = c->configlets.find(device);
    // Counts configlet lines only, not rollback lines; 0 when nothing is stored.
    return it != c->configlets.end() ? it->second.GetConfigLineCount(CONFIG_TYPE_CONFIGLET) : 0;
}

bool CZChange::BatchApplyConfigLet(const QString& changeId, const DeviceSet& devices, const QString& templateText,
                                   int overwrite, int bothTypes, int configType, int parse)
{
    // Without bothTypes, configType must name one of the two directions.
    if (!bothTypes && configType != CONFIG_TYPE_CONFIGLET && configType != CONFIG_TYPE_ROLLBACK)
        return false;
    if (!IsConfigChangeIn(changeId))
        return false;
    // The parser is outside code: run it before taking the lock.
    std::map<QString, QString> texts;
    // ParseExp receives this object and may call its getters, so all texts are built before the
    // lock is taken.
    for (const QString& dev : devices) {
        QString text = templateText;
        if (parse) {
            QString parsed;
            CCMCommonUtil::ParseExp(parsed, templateText, dev, this, changeId);
            text = parsed;
        }
        texts[dev] = text;
    }
    bool ok = true;
    bool changed = false;
    {
        std::lock_guard l(m_mutex);
        ChangeData* c = m_d->FindChange(changeId);
        // The change is looked up again under the lock, as it may have been deleted while parsing.
        if (!c)
            return false;
        for (const auto& [dev, text] : texts) {
            // Devices not being changed are skipped and make the result false, while the others
            // are still applied.
            if (!Data::IsChangedDevice(*c, dev)) {
                ok = false;
                continue;
            }
            auto it = c->configlets.find(dev);
            CConfigChange cfg = it != c->configlets.end() ? it->second : CConfigChange(dev);
            const StringList lines = CConfigChange::SplitLines(text);
            for (int type : {CONFIG_TYPE_CONFIGLET, CONFIG_TYPE_ROLLBACK}) {
                if (!bothTypes && type != configType)
                    continue;
                // Overwrite replaces the lines; otherwise they are appended, e.g. {a} plus {b, c}
                // gives {a, b, c}.
                StringList next = overwrite ? lines : cfg.GetConfig(type);
                if (!overwrite)
                    next.insert(next.end(), lines.begin(), lines.end());
                if (next == cfg.GetConfig(type))
                    continue;
                cfg.SetConfig(type, next);
                cfg.SetConfigExecCnt(type, 0); // changed lines are sent anew
                changed = true;
            }
            // The configlet is stored even when no lines changed, so a device without one ends up
            // with an empty entry.
            c->configlets[dev] = cfg;
        }
        if (changed)
            MarkModified();
    }
    NotifyState();
    return ok;
}

// ---- Execution --------------------------------------------------------------------------------------------------

StringList CZChange::GetCfgChgListOfExecSetting() const { return GetConfigChangeList(); }

StringList CZChange::GetDevListOfExecSetting(const QString& changeId) const
{
    std::lock_guard l(m_mutex);
    const ChangeData* c = m_d->FindChange(changeId);
    // Empty for an unknown change; otherwise the filtered order of ExecOrder.
    return c ? m_d->ExecOrder(*c) : StringList{};
}

namespace {

// Moves [first, first + count) by one place: up when `forward`, else down.
bool MoveBlock(StringList& list, int first, int count, bool forward)
{
    // Refuses empty or out-of-range blocks, and moves that would push the block past either end.
    const int n = static_cast<int>(list.size());
    if (count <= 0 || first < 0 || first + count > n)
        return false;
    if (forward) {
        if (first == 0)
            return false;
        // With {A, B, C, D}, first 1 and count 2 move forward to {B, C, A, D}.
        std::rotate(list.begin() + first - 1, list.begin() + first, list.begin() + first + count);
    } else {
        if (first + count >= n)
            return false;
        // With {A, B, C, D}, first 1 and count 2 move back to {A, D, B, C}.
        std::rotate(list.begin() + first, list.begin() + first + count, list.begin() + first + count + 1);
    }
    return true;
}

} // namespace

bool CZChange::MoveDevicesForward(const QString& changeId, int firstIndex, int count)
{
    {
        std::lock_guard l(m_mutex);
        ChangeData* c = m_d->FindChange(changeId);
        if (!c)
            return false;
        // Indexes refer to the resolved order that GetDevListOfExecSetting returns, and the moved
        // list is stored back fully resolved.
        StringList order = m_d->ExecOrder(*c);
        if (!MoveBlock(order, firstIndex, count, true))
            return false;
        c->execOrder = order;
        MarkModified();
    }
    NotifyState();
    return true;
}

bool CZChange::MoveDevicesBackward(const QString& changeId, int firstIndex, int count)
{
    {
        std::lock_guard l(m_mutex);
        ChangeData* c = m_d->FindChange(changeId);
        if (!c)
            return false;
        // Same as MoveDevicesForward, with the block moved one place towards the end.
        StringList order = m_d->ExecOrder(*c);
        if (!MoveBlock(order, firstIndex, count, false))
            return false;
        c->execOrder = order;
        MarkModified();
    }
    NotifyState();
    return true;
}

bool CZChange::ResetExecuteStatus(const QString& changeId, const QString& device)
{
    {
        std::lock_guard l(m_mutex);
        ChangeData* c = m_d->FindChange(changeId);
        if (!c || !Data::IsChangedDevice(*c, device))
            return false;
        auto it = c->configlets.find(device);
        CConfigChange cfg = it != c->configlets.end() ? it->second : CConfigChange(device);
        const CConfigChange before = cfg;
        cfg.SetExecuteStatus(EXEC_STATUS_NONE);
        // Sent counts are cleared only when a direction was sent completely: 5 of 5 lines becomes
        // 0, while 3 of 5 stays 3 so a partial run can resume.
        for (int type : {CONFIG_TYPE_CONFIGLET, CONFIG_TYPE_ROLLBACK}) {
            const int sent = cfg.GetConfigExecCnt(type);
            if (sent > 0 && sent >= cfg.GetConfigLineCount(type))
                cfg.SetConfigExecCnt(type, 0);
        }
        if (cfg == before)
            return true;
        c->configlets[device] = cfg;
        MarkModified();
    }
    NotifyState();
    return true;
}

bool CZChange::SetCfgChgExecStatus(int status, const QString& changeId, const QString& device)
{
    // The status must lie in 0..kExecuteStatusCount - 1.
    if (status < 0 || status >= kExecuteStatusCount)
        return false;
    {
        std::lock_guard l(m_mutex);
        ChangeData* c = m_d->FindChange(changeId);
        if (!c || !Data::IsChangedDevice(*c, device))
            return false;
        auto it = c->configlets.find(device);
        // A configlet is created on demand for a changed device that has none yet.
        if (it == c->configlets.end())
            it = c->configlets.emplace(device, CConfigChange(device)).first;
        if (it->second.GetExecuteStatus() == status)
            return true;
        it->second.SetExecuteStatus(status);
        MarkModified();
    }
    NotifyState();
    return true;
}

bool CZChange::SetConfigExecCount(int count, const QString& changeId, const QString& device, int direction)
{
    // Only the two config directions are accepted.
    if (direction != CONFIG_TYPE_CONFIGLET && direction != CONFIG_TYPE_ROLLBACK)
        return false;
    {
        std::lock_guard l(m_mutex);
        ChangeData* c = m_d->FindChange(changeId);
        if (!c || !Data::IsChangedDevice(*c, device))
            return false;
        auto it = c->configlets.find(device);
        if (it == c->configlets.end())
            it = c->configlets.emplace(device, CConfigChange(device)).first;
        CConfigChange& cfg = it->second;
        const CConfigChange before = cfg;
        cfg.SetConfigExecCnt(direction, count);
        // A positive count also sets the count of type 1 - direction to 0.
        if (count > 0)
            cfg.SetConfigExecCnt(1 - direction, 0);
        if (cfg == before)
            return true;
        MarkModified();
    }
    NotifyState();
    return true;
}

bool CZChange::AddNewExecuteNode(const CExecuteHistory& record)
{
    // An invalid start time cannot serve as the key, so it is refused.
    if (!systime::IsValid(record.GetStartTime()))
        return false;
    {
        std::lock_guard l(m_mutex);
        if (!m_d->open)
            return false;
        auto& v = m_d->executions;
        // Start times are the key: a record with the same time replaces the old one, and otherwise
        // upper_bound keeps the list in ascending order.
        auto it = std::find_if(v.begin(), v.end(), [&](const CExecuteHistory& e) { return e.GetStartTime() == record.GetStartTime(); });
        if (it != v.end())
            *it = record;
        else
            v.insert(std::upper_bound(v.begin(), v.end(), record,
                                      [](const CExecuteHistory& a, const CExecuteHistory& b) { return a.GetStartTime() < b.GetStartTime(); }),
                     record);
        MarkModified();
    }
    NotifyState();
    return true;
}

bool CZChange::GetExecuteNode(const SYSTEMTIME& time, CExecuteHistory& record) const
{
    std::lock_guard l(m_mutex);
    for (const auto& e : m_d->executions) {
        if (e.GetStartTime() == time) {
            record = e;
            return true;
        }
    }
    // The record is cleared when no execution has that start time.
    record.Clear();
    return false;
}

bool CZChange::DelExecuteNode(const SYSTEMTIME& time)
{
    {
        std::lock_guard l(m_mutex);
        auto& v = m_d->executions;
        auto it = std::find_if(v.begin(), v.end(), [&](const CExecuteHistory& e) { return e.GetStartTime() == time; });
        if (it == v.end())
            return false;
        v.erase(it);
        MarkModified();
    }
    NotifyState();
    return true;
}

std::vector<SYSTEMTIME> CZChange::GetExecuteTime() const
{
    std::lock_guard l(m_mutex);
    std::vector<SYSTEMTIME> out;
    for (const auto& e : m_d->executions)
        out.push_back(e.GetStartTime());
    return out;
}

bool CZChange::GetNextExecuteTime(const SYSTEMTIME& time, SYSTEMTIME& next) const
{
    std::lock_guard l(m_mutex);
    // Relies on ascending order: the first later start is the next one; next is SYSTEMTIME{} when
    // there is none.
    for (const auto& e : m_d->executions) {
        if (time < e.GetStartTime()) {
            next = e.GetStartTime();
            return true;
        }
    }
    next = SYSTEMTIME{};
    return false;
}

bool CZChange::IsBenchmarkBetween(const SYSTEMTIME& from, const SYSTEMTIME& to) const
{
    std::lock_guard l(m_mutex);
    return std::any_of(m_d->benchmarks.begin(), m_d->benchmarks.end(), [&](const CBenchmarkInfo& b) {
        // Both bounds are strict, so a benchmark at exactly from or to does not count.
        return from < b.GetStartTime() && b.GetStartTime() < to;
    });
}

// before becomes the latest benchmark earlier than the execution. after becomes the latest later
// benchmark, but if a benchmark lies before the next execution, only those before it count.
// Example: execution 10, next 20, benchmarks 5, 8, 12, 15, 25 give before 8 and after 15; with no
// next execution, after is 25.
bool CZChange::GetCmpBnchmrkByExecTm(const SYSTEMTIME& executionTime, SYSTEMTIME& before, SYSTEMTIME& after) const
{
    before = SYSTEMTIME{};
    after = SYSTEMTIME{};
    if (!systime::IsValid(executionTime))
        return false;
    SYSTEMTIME next;
    const bool hasNext = GetNextExecuteTime(executionTime, next);
    const bool between = hasNext && IsBenchmarkBetween(executionTime, next);
    // The helpers above take the lock themselves, so it is taken here only afterwards.
    std::lock_guard l(m_mutex);
    for (const auto& b : m_d->benchmarks) { // oldest first: the last match is the latest
        const SYSTEMTIME& t = b.GetStartTime();
        if (t < executionTime)
            before = t;
        else if (executionTime < t && (!between || t < next))
            after = t;
    }
    return systime::IsValid(before) && systime::IsValid(after);
}

// ---- Benchmarks ----------------------------------------------------------------------------------------------------

bool CZChange::HasBenchmarkExisted() const
{
    std::lock_guard l(m_mutex);
    return !m_d->benchmarks.empty();
}

// Every device in the task, impacted or in any role, can have benchmark commands.
DeviceSet CZChange::GetBenchmarkDeviceList() const { return GetDeviceList(); }

CBenchmarkCommand CZChange::GetBenchmarkCommand(const QString& device) const
{
    std::lock_guard l(m_mutex);
    auto it = m_d->plans.find(device);
    if (it != m_d->plans.end())
        return it->second;
    // Devices without a stored plan get a fresh one with the retrieval command; it is not stored.
    CBenchmarkCommand plan(device);
    if (!device.isEmpty())
        plan.AddCommand(BENCHMARK_KIND_RETRIEVAL, kRetrieveConfigFileText);
    return plan;
}

bool CZChange::AddBenchmarkCommand(const StringList& entries, const QString& device, int kind)
{
    if (kind < 0 || kind >= kBenchmarkKindCount || device.isEmpty())
        return false;
    // The device must be in the task; the list is read before locking because GetDeviceList takes
    // the lock.
    const DeviceSet devices = GetDeviceList();
    if (!devices.count(device))
        return false;
    bool changed = false;
    {
        std::lock_guard l(m_mutex);
        CBenchmarkCommand plan = GetBenchmarkCommand(device);
        for (const QString& e : entries)
            changed |= plan.AddCommand(kind, e);
        // A plan is stored even when nothing was added if none was stored before, but only added
        // commands mark the task modified.
        if (changed || !m_d->plans.count(device))
            m_d->plans[device] = plan;
        if (changed)
            MarkModified();
    }
    NotifyState();
    return true;
}

bool CZChange::DelBenchmarkCommand(const StringList& entries, const QString& device, int kind)
{
    if (kind < 0 || kind >= kBenchmarkKindCount)
        return false;
    // The result is true only when every entry was removed; a device without a stored plan gives
    // false.
    bool all = true;
    bool changed = false;
    {
        std::lock_guard l(m_mutex);
        auto it = m_d->plans.find(device);
        if (it == m_d->plans.end())
            return false;
        for (const QString& e : entries) {
            const bool removed = it->second.DelCommand(kind, e);
            changed |= removed;
            all &= removed;
        }
        if (changed)
            MarkModified();
    }
    NotifyState();
    return all;
}

bool CZChange::DelBenchmarkCommand(const QString& entry, const QString& device, int kind)
{
    return DelBenchmarkCommand(StringList{entry}, device, kind);
}

// Copies the top-level files of logFolder, hidden ones included and links left out, into
// "<time>.new", then renames it over the time's log folder. The record is stored only after its
// logs are in place. Without a log folder the old logs are removed and the record is stored
// without any.
bool CZChange::AddBenchmarkInfo(const CBenchmarkInfo& record, const SYSTEMTIME& startTimeUtc, const QString& logFolder)
{
    if (!systime::IsValid(startTimeUtc))
        return false;
    {
        std::lock_guard l(m_mutex);
        if (!m_d->open)
            return false;
        // Copy the log files first: a record is stored only with its logs.
        const QString target = m_d->BenchmarkLogFolder(startTimeUtc);
        const QString staging = target + QStringLiteral(".new");
        CCMCommonUtil::DeleteByPath(staging);
        if (!logFolder.isEmpty() && QFileInfo(logFolder).isDir()) {
            if (!QDir().mkpath(staging))
                return false;
            const QFileInfoList files = QDir(logFolder).entryInfoList(QDir::Files | QDir::NoSymLinks | QDir::Hidden);
            for (const QFileInfo& f : files) {
                if (!CCMCommonUtil::CopyTo(f.absoluteFilePath(), staging + QLatin1Char('/') + f.fileName())) {
                    CCMCommonUtil::DeleteByPath(staging);
                    return false;
                }
            }
        }
        CCMCommonUtil::DeleteByPath(target);
        // staging is missing only when no log folder was given; then nothing is renamed.
        if (QFileInfo::exists(staging) && !QDir().rename(staging, target)) {
            CCMCommonUtil::DeleteByPath(staging);
            return false;
        }
        CBenchmarkInfo b = record;
        b.SetStartTime(startTimeUtc);
        auto& v = m_d->benchmarks;
        auto it = std::find_if(v.begin(), v.end(), [&](const CBenchmarkInfo& x) { return x.GetStartTime() == startTimeUtc; });
        // A record with the same start time is replaced; otherwise upper_bound keeps the list
        // ascending.
        if (it != v.end())
            *it = b;
        else
            v.insert(std::upper_bound(v.begin(), v.end(), b,
                                      [](const CBenchmarkInfo& a, const CBenchmarkInfo& c) { return a.GetStartTime() < c.GetStartTime(); }),
                     b);
        MarkModified();
    }
    NotifyState();
    return true;
}

bool CZChange::GetBenchmarkInfo(const SYSTEMTIME& time, CBenchmarkInfo& record) const
{
    std::lock_guard l(m_mutex);
    const CBenchmarkInfo* b = m_d->FindBenchmark(time);
    if (!b) {
        // The record is cleared when no benchmark has that start time.
        record.Clear();
        return false;
    }
    record = *b;
    return true;
}

std::vector<SYSTEMTIME> CZChange::GetBenchmarkTime() const
{
    std::lock_guard l(m_mutex);
    std::vector<SYSTEMTIME> out;
    for (const auto& b : m_d->benchmarks)
        out.push_back(b.GetStartTime());
    return out;
}

bool CZChange::DeleteBenchmarkInfo(const SYSTEMTIME& time)
{
    {
        std::lock_guard l(m_mutex);
        auto& v = m_d->benchmarks;
        auto it = std::find_if(v.begin(), v.end(), [&](const CBenchmarkInfo& b) { return b.GetStartTime() == time; });
        if (it == v.end())
            return false;
        v.erase(it);
        // The benchmark's log folder goes with its record.
        CCMCommonUtil::DeleteByPath(m_d->BenchmarkLogFolder(time));
        MarkModified();
    }
    NotifyState();
    return true;
}

QString CZChange::GetBenchmarkInfoLogFilePath(const QString& timeText, const QString& hostName) const
{
    std::lock_guard l(m_mutex);
    // Each part is checked, so neither the time text nor the host name can reach outside the
    // benchmark logs.
    if (!m_d->open || !SafeName(timeText) || !SafeName(hostName) || !SafeName(hostName + QStringLiteral(".log")))
        return {};
    return m_d->Work(kBenchmarkLogs) + QLatin1Char('/') + timeText + QLatin1Char('/') + hostName + QStringLiteral(".log");
}

bool CZChange::GetBnchmrkTmByDtFldrNm(const QString& dataFolder, SYSTEMTIME& time) const
{
    std::lock_guard l(m_mutex);
    time = SYSTEMTIME{};
    if (!m_d->open || dataFolder.isEmpty())
        return false;
    QString name = dataFolder;
    // Accepts a bare name or a path; a path counts only inside the task's data folders, and its
    // last part is the name, e.g. "<work>/datafolders/run1" gives "run1".
    if (dataFolder.contains(QLatin1Char('/'))) {
        // A path names one of this task's data folders only when it lies in the task's folder.
        const QString clean = QDir::cleanPath(dataFolder);
        if (!zcmodel::IsInside(m_d->Work(kDataFolders), clean))
            return false;
        name = QFileInfo(clean).fileName();
    }
    bool found = false;
    for (const auto& b : m_d->benchmarks) {
        if (b.GetDataFolderName() == name) {
            time = b.GetStartTime(); // oldest first: the last match is the latest
            found = true;
        }
    }
    return found;
}

QString CZChange::GetSpecificDataFolderPathByTm(const SYSTEMTIME& time) const
{
    std::lock_guard l(m_mutex);
    const CBenchmarkInfo* b = m_d->FindBenchmark(time);
    // DataFolderPath gives an empty path for an unsafe stored name.
    return (b && m_d->open) ? m_d->DataFolderPath(b->GetDataFolderName()) : QString();
}

QString CZChange::GetSpecificDataFolderPathByName(const QString& name) const
{
    std::lock_guard l(m_mutex);
    return m_d->open ? m_d->DataFolderPath(name) : QString();
}

// ---- Review history -------------------------------------------------------------------------------------------------

CReviewHistory CZChange::GetReviewSummary() const
{
    std::lock_guard l(m_mutex);
    return m_d->reviews;
}

void CZChange::SetReviewSummary(const CReviewHistory& history)
{
    {
        std::lock_guard l(m_mutex);
        // An equal history is not an edit.
        if (!m_d->open || m_d->reviews == history)
            return;
        m_d->reviews = history;
        MarkModified();
    }
    NotifyState();
}

bool CZChange::DelTaskOrState(const SYSTEMTIME& time)
{
    {
        std::lock_guard l(m_mutex);
        // CReviewHistory::DelTaskOrState decides what is removed; only a successful removal marks
        // the task modified.
        if (!m_d->reviews.DelTaskOrState(time))
            return false;
        MarkModified();
    }
    NotifyState();
    return true;
}

// Uses the icon name stored with the task's review, else the catalogue's name. A copy in the
// review folder wins, then the catalogue's full path; if that is empty, the copy path is returned
// even when no file is there. The catalogue is asked outside the lock.
QString CZChange::GetReviewTaskIconPath(const QString& taskName) const
{
    QString icon;
    QString folder;
    {
        std::lock_guard l(m_mutex);
        if (!m_d->open)
            return {};
        folder = m_d->Work(kReviewFolder);
        for (const CReviewTask& t : m_d->reviews.GetTasks()) {
            if (t.GetTaskName() == taskName && !t.GetIconName().isEmpty()) {
                icon = t.GetIconName();
                break;
            }
        }
    }
    CReviewTaskProperty* cat = CReviewTaskProperty::Instance();
    if (icon.isEmpty())
        icon = cat->GetTaskIconName(taskName);
    // A stored icon name comes from the task file, so it must be a plain safe file name.
    if (!SafeName(icon))
        return {};
    const QString copy = folder + QLatin1Char('/') + icon;
    if (QFileInfo(copy).isFile())
        return copy;
    const QString original = cat->GetTaskIconFullPath(taskName);
    return original.isEmpty() ? copy : original;
}

// Same order as GetReviewTaskIconPath, but for the first state with that name in the first task
// with that name that has an icon.
QString CZChange::GetReviewStatusIcon(const QString& taskName, const QString& statusName) const
{
    QString icon;
    QString folder;
    {
        std::lock_guard l(m_mutex);
        if (!m_d->open)
            return {};
        folder = m_d->Work(kReviewFolder);
        for (const CReviewTask& t : m_d->reviews.GetTasks()) {
            if (t.GetTaskName() != taskName)
                continue;
            for (const CReviewTaskState& s : t.GetStates()) {
                if (s.GetStatusName() == statusName && !s.GetIconName().isEmpty()) {
                    icon = s.GetIconName();
                    break;
                }
            }
            if (!icon.isEmpty())
                break;
        }
    }
    CReviewTaskProperty* cat = CReviewTaskProperty::Instance();
    if (icon.isEmpty())
        icon = cat->GetStatusIconName(taskName, statusName);
    if (!SafeName(icon))
        return {};
    const QString copy = folder + QLatin1Char('/') + icon;
    if (QFileInfo(copy).isFile())
        return copy;
    const QString original = cat->GetStatusIconFullPath(taskName, statusName);
    return original.isEmpty() ? copy : original;
}

// ---- Settings --------------------------------------------------------------------------------------------------------

void CZChange::SetMaxExtractSize(std::int64_t bytes) { g_maxExtract = bytes > 0 ? bytes : (std::int64_t(16) << 30); }
// Non-positive values reset the cap to 16 GiB; each Open reads the current value.
std::int64_t CZChange::GetMaxExtractSize() { return g_maxExtract; }
// Non-positive values reset the cap to 1,000,000 entries.
void CZChange::SetMaxEntryCount(std::int64_t count) { g_maxEntries = count > 0 ? count : 1000000; }
std::int64_t CZChange::GetMaxEntryCount() { return g_maxEntries; }
// Levels are clamped to 1..9; Save reads the current value each time.
void CZChange::SetCompressionLevel(int level) { g_level = std::clamp(level, 1, 9); }
int CZChange::GetCompressionLevel() { return g_level; }
// Passed straight to zcmodel, whose temporary folders hold the per-task working folders.
void CZChange::SetTempRoot(const QString& folder) { zcmodel::SetTempBase(folder); }
QString CZChange::GetTempRoot() { return zcmodel::GetTempBase(); }
