/*
 * Gives the model tests a private temporary area, a SYSTEMTIME builder, a sample task and a flat
 * text picture of a task. TempArea points CZChange's temporary root at its own QTemporaryDir for
 * the object's lifetime and puts the earlier root back when destroyed. Populate fills a task
 * through CZChange's public setters and writes benchmark logs under a caller-given scratch folder.
 * Describe reads the same content back through the getters as one line per fact, with file
 * contents as hex. Two tasks can therefore be compared by comparing their line lists, for example
 * after a save and reload.
 */
#include "ModelTestUtil.h"
#include "CMCommonUtil.h"
#include "TestUtil.h"
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace modeltest {

// m_previous is read from GetTempRoot here, before the body replaces the root, so the destructor
// has the earlier value to restore.
TempArea::TempArea() : m_previous(CZChange::GetTempRoot())
{
    // A folder that could not be created is reported as a non-fatal failure; the root is still
    // switched to m_dir.path() afterwards.
    EXPECT_TRUE(m_dir.isValid());
    CZChange::SetTempRoot(m_dir.path());
}

TempArea::~TempArea()
{
    // An earlier root equal to QDir::tempPath() is handed back as an empty QString instead of that
    // explicit path; any other earlier root is restored as it was.
    CZChange::SetTempRoot(m_previous == QDir::tempPath() ? QString() : m_previous);
}

QStringList TempArea::Listing() const
{
    QStringList out;
    // Hidden and System keep dot-files and system files in the listing, NoDotAndDotDot leaves out
    // the . and .. entries, and Subdirectories recurses, so both files and folders at every depth
    // appear.
    QDirIterator it(m_dir.path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    const QDir root(m_dir.path());
    while (it.hasNext())
        out << root.relativeFilePath(it.next());
    // Iteration order depends on the file system, so sorting lets two listings be compared with
    // EXPECT_EQ.
    out.sort();
    return out;
}

// Each part is cast to 16 bits with no range check.
SYSTEMTIME Utc(int y, int mo, int d, int h, int mi, int s, int ms)
{
    SYSTEMTIME t;
    t.wYear = static_cast<std::uint16_t>(y);
    t.wMonth = static_cast<std::uint16_t>(mo);
    t.wDay = static_cast<std::uint16_t>(d);
    t.wHour = static_cast<std::uint16_t>(h);
    t.wMinute = static_cast<std::uint16_t>(mi);
    t.wSecond = static_cast<std::uint16_t>(s);
    t.wMilliseconds = static_cast<std::uint16_t>(ms);
    // QDate::dayOfWeek counts Monday as 1 through Sunday as 7; the % 7 turns Sunday into 0 and
    // keeps Monday to Saturday as 1 to 6. For example, 2024-03-05 is a Tuesday and gives 2. An
    // invalid date makes dayOfWeek return 0.
    t.wDayOfWeek = static_cast<std::uint16_t>(QDate(y, mo, d).dayOfWeek() % 7);
    return t;
}

namespace {

QString T(const SYSTEMTIME& t) { return CCMCommonUtil::SYSTEMTIME2STRING(t); }
// Joins a list with "|" so that it fits on one description line; an empty list gives an empty
// string.
QString Lines(const StringList& l)
{
    QStringList q;
    for (const QString& s : l)
        q << s;
    return q.join(QStringLiteral("|"));
}

QString FileText(const QString& path)
{
    if (!QFileInfo(path).isFile())
        return QStringLiteral("<none>");
    return QString::fromUtf8(zctest::ReadAll(path).toHex());
}

} // namespace

// The line order is fixed by this walk: task header, each change in GetConfigChangeList order with
// its devices for roles 1 to 4, its execution order and notes 1 to 5, then note 6, impacted
// devices, device notes and plans, benchmarks, executions, review history, log, timeline, map, and
// finally the sorted data folder files.
QStringList Describe(CZChange& task)
{
    QStringList out;
    out << "name " + task.GetChangeName();
    out << "creator " + task.GetChangeInfo().GetCreatorName() + " " + T(task.GetChangeInfo().GetCreateTime());
    out << QString("lock %1 todo %2 timeout %3").arg(task.GetTaskLock()).arg(task.GetToDoLocation()).arg(task.GetExecutionTimeoutTime());
    // Only the file name of the sub page is kept, so the absolute folder of the task does not
    // enter the description.
    out << "subpage " + QFileInfo(task.GetCurSubPagePath()).fileName();
    out << "tasknote " + task.GetTaskNote();
    for (const QString& id : task.GetConfigChangeList()) {
        out << "change " + id + " alias " + task.GetChangeAlias(id);
        // Roles are walked as the plain numbers 1 to 4; a role with no devices adds no lines.
        for (int role = 1; role <= 4; ++role) {
            DeviceSet devs;
            task.GetDeviceListByDeviceRole(id, role, devs);
            for (const QString& d : devs) {
                out << QString("  role %1 %2 ifs %3").arg(role).arg(d, Lines(task.GetDeviceInfo(id, d).GetInterfaceList()));
                // Only role 1 devices get the configlet line, with configuration slot 0 shown as
                // cfg and slot 1 as rb, each with its sent count.
                if (role == 1) {
                    const CConfigChange c = task.GetConfigLet(id, d);
                    out << QString("    cfg [%1] sent %2 rb [%3] sent %4 status %5 count %6")
                               .arg(Lines(c.GetConfig(0)))
                               .arg(c.GetConfigExecCnt(0))
                               .arg(Lines(c.GetConfig(1)))
                               .arg(c.GetConfigExecCnt(1))
                               .arg(c.GetExecuteStatus())
                               .arg(task.GetConfigLetCnt(id, d));
                }
            }
        }
        out << "  order " + Lines(task.GetDevListOfExecSetting(id));
        // Note types 1 to 5 are read per change; type 6 is read once below with an empty change
        // name.
        for (int type = 1; type <= 5; ++type)
            out << QString("  note %1 ").arg(type) + FileText(task.GetNotePathByTypeAndChangeName(type, id));
    }
    out << "note 6 " + FileText(task.GetNotePathByTypeAndChangeName(6, QString()));
    for (const QString& d : task.GetImpactedDevice())
        out << "impacted " + d;
    for (const QString& d : task.GetDeviceList()) {
        out << "devicenote " + d + " " + FileText(task.GetDeviceNotePath(d));
        const CBenchmarkCommand plan = task.GetBenchmarkCommand(d);
        // Plan slots 0 to 2 are each listed even when empty, so an empty slot still shows as a
        // line ending in a blank list.
        for (int k = 0; k < 3; ++k)
            out << QString("plan %1 %2 %3").arg(d).arg(k).arg(Lines(plan.GetCommandList(k)));
    }
    for (const SYSTEMTIME& t : task.GetBenchmarkTime()) {
        CBenchmarkInfo b;
        task.GetBenchmarkInfo(t, b);
        out << "benchmark " + T(t) + " " + T(b.GetStartTime()) + " " + b.GetExecutor() + " " + b.GetDataFolderName() + " " + b.GetSummary();
        // The benchmark's folder is given relative to the change data folder, keeping absolute
        // paths out of the comparison.
        out << "  folder " + QDir(task.GetChangeDataFolderPath()).relativeFilePath(task.GetSpecificDataFolderPathByTm(t));
        for (const auto& [dev, results] : b.GetAllResults()) {
            QStringList r;
            for (const auto& cr : results)
                r << cr.command + "=" + QString::number(cr.status);
            out << "  result " + dev + " " + r.join(",");
            // The log path is keyed by the string form of the benchmark time t and the device
            // name.
            out << "  log " + FileText(task.GetBenchmarkInfoLogFilePath(CCMCommonUtil::TransformSystimeToString(t), dev));
        }
    }
    for (const SYSTEMTIME& t : task.GetExecuteTime()) {
        CExecuteHistory e;
        task.GetExecuteNode(t, e);
        out << QString("execution %1 type %2 by %3 end %4 %5(%6) %7")
                   .arg(T(t)).arg(e.GetExecuteType()).arg(e.GetExecutor(), T(e.GetEndTime()), e.GetChangeId(), e.GetChangeAlias(), e.GetSummary());
        for (const CExecuteResult& r : e.GetResults())
            out << QString("  %1 status %2 cfg [%3] %4 rb [%5] %6")
                       .arg(r.GetDeviceName()).arg(r.GetExecuteStatus()).arg(Lines(r.GetConfig(0))).arg(r.GetConfigExecCnt(0))
                       .arg(Lines(r.GetConfig(1))).arg(r.GetConfigExecCnt(1));
    }
    const CReviewHistory h = task.GetReviewSummary();
    for (const CReviewTask& rt : h.GetTasks()) {
        out << "review " + rt.GetTaskName() + " " + rt.GetIconName() + " " + T(rt.GetCreateTime()) + " " + rt.GetAuthor();
        for (const CReviewTaskState& s : rt.GetStates())
            out << "  state " + s.GetStatusName() + " " + s.GetAuthor() + " " + T(s.GetTime()) + " " + s.GetIconName() + " " + s.GetNote();
        out << "  icon " + FileText(task.GetReviewTaskIconPath(rt.GetTaskName()));
    }
    out << "log " + FileText(task.GetExecuteLogPath());
    out << "timeline " + FileText(task.GetTimeLinePath());
    // The map appears as its file name plus its contents, so a renamed map file shows up as a
    // difference.
    out << "map " + QFileInfo(task.GetZMapInternalPath().zipPath).fileName() + " " + FileText(task.GetZMapInternalPath().zipPath);
    // QDir::Files lists only files, at every depth; folders that hold no files leave no trace.
    QDirIterator it(task.GetChangeDataFolderPath(), QDir::Files, QDirIterator::Subdirectories);
    QStringList data;
    while (it.hasNext()) {
        const QString f = it.next();
        data << QDir(task.GetChangeDataFolderPath()).relativeFilePath(f) + " " + FileText(f);
    }
    // Sorting removes the file system's iteration order from the result.
    data.sort();
    out << data;
    return out;
}

// The task must already know Change1 and hand out Change2 and Change3 for its next two new
// changes, as the ASSERTs below check. A failed ASSERT returns from here early and leaves the task
// partly filled.
void Populate(CZChange& task, const QString& scratch)
{
    // A non-ASCII name and the RTF note with \r\n below check that encoding and line endings
    // survive.
    task.SetChangeName(QStringLiteral("Core upgrade Ä"));
    task.SetTaskLock(1);
    task.SetToDoLocation(TODO_EXECUTE);
    task.SetExecutionTimeoutTime(45500);
    task.AddTaskNote(QStringLiteral("{\\rtf1\\ansi Task note \\b bold\\b0 \\'e4}\r\n"));

    const QString c1 = QStringLiteral("Change1");
    task.SetChangeAlias(c1, QStringLiteral("Routing"));
    // One change name holds characters that markup treats specially, and the next one is empty.
    const QString c2 = task.AddNewConfigChange(QStringLiteral("Access <&> \"quotes\""));
    const QString c3 = task.AddNewConfigChange(QString());
    ASSERT_EQ(c2, "Change2");
    ASSERT_EQ(c3, "Change3");
    for (const char* d : {"core-1", "core-2", "edge-9"})
        ASSERT_TRUE(task.AddDeviceToCategory(c1, DEVICE_ROLE_CHANGE, d));
    ASSERT_TRUE(task.AddDeviceToCategory(c1, DEVICE_ROLE_ADD, "new-1"));
    ASSERT_TRUE(task.AddDeviceToCategory(c1, DEVICE_ROLE_REMOVE, "old-1"));
    ASSERT_TRUE(task.AddDeviceToCategory(c1, DEVICE_ROLE_UPGRADE, "up-1"));
    ASSERT_TRUE(task.AddDeviceToCategory(c2, DEVICE_ROLE_CHANGE, "acc-1"));
    ASSERT_TRUE(task.AddDeviceToCategory(c2, DEVICE_ROLE_UPGRADE, "core-1"));
    ASSERT_TRUE(task.AddImpactedDevice("dist-1"));
    ASSERT_TRUE(task.AddImpactedDevice("dist-2"));
    ASSERT_TRUE(task.AddInterfaceToDevice(c1, "core-1", {"GigabitEthernet0/1", "Vlan10"}));
    ASSERT_TRUE(task.AddInterfaceToDevice(c2, "acc-1", {"Fa0/24"}));

    // The first configlet has \r\n endings and an empty line inside it; the rollback and the acc-1
    // configlet below use bare \n.
    ASSERT_TRUE(task.BatchApplyConfigLet(c1, {"core-1", "core-2"}, "conf t\r\n router ospf 1\r\n  network 10.0.0.0 0.255.255.255 area 0\r\n\r\nend\r\n", 1, 0, CONFIG_TYPE_CONFIGLET, 0));
    ASSERT_TRUE(task.BatchApplyConfigLet(c1, {"core-1"}, "conf t\nno router ospf 1\nend", 1, 0, CONFIG_TYPE_ROLLBACK, 0));
    ASSERT_TRUE(task.BatchApplyConfigLet(c2, {"acc-1"}, "interface Fa0/24\n description \t tab & <x>\n", 1, 1, CONFIG_TYPE_CONFIGLET, 0));
    ASSERT_TRUE(task.SetConfigExecCount(2, c1, "core-1", CONFIG_TYPE_CONFIGLET));
    ASSERT_TRUE(task.SetCfgChgExecStatus(EXEC_STATUS_CONFIGLET_INCOMPLETE, c1, "core-1"));
    ASSERT_TRUE(task.SetCfgChgExecStatus(EXEC_STATUS_LOGIN_FAILED, c1, "core-2"));
    ASSERT_TRUE(task.MoveDevicesBackward(c1, 0, 1)); // core-2, core-1, edge-9

    ASSERT_TRUE(task.AddBenchmarkCommand({"show ip route", "show version"}, "core-1", BENCHMARK_KIND_CLI));
    ASSERT_TRUE(task.AddBenchmarkCommand({"Collect OSPF"}, "core-1", BENCHMARK_KIND_PROCEDURE));
    ASSERT_TRUE(task.AddBenchmarkCommand({"Retrieve Route Table"}, "dist-1", BENCHMARK_KIND_RETRIEVAL));

    // Two benchmarks with per-device logs and data folders, one before and one after.
    const SYSTEMTIME b1 = Utc(2024, 3, 5, 9, 0, 0, 125);
    const SYSTEMTIME b2 = Utc(2024, 3, 5, 11, 30, 15, 999);
    // Each pass writes two device logs under scratch/logs-<folder> and a config file in the task's
    // data folder named by folder, then records the benchmark with that logs folder.
    for (const auto& [t, folder] : {std::pair{b1, QStringLiteral("before")}, std::pair{b2, QStringLiteral("after")}}) {
        const QString logs = scratch + "/logs-" + folder;
        ASSERT_TRUE(zctest::WriteAll(logs + "/core-1.log", "login ok\r\ncore-1#show ip route\r\n" + folder.toUtf8()));
        ASSERT_TRUE(zctest::WriteAll(logs + "/dist-1.log", "dist-1# " + folder.toUtf8()));
        ASSERT_TRUE(zctest::WriteAll(task.GetSpecificDataFolderPathByName(folder) + "/config/core-1.cfg", "hostname core-1\n" + folder.toUtf8()));
        CBenchmarkInfo info;
        info.SetSummary(QStringLiteral("2 Devices : 4 CLI commands\r\nDataFolder : ") + folder);
        info.SetExecutor(QStringLiteral("ann"));
        info.SetDataFolderName(folder);
        info.AddNewResult("core-1", {{"show ip route", COMMAND_RESULT_SUCCEEDED}, {"show version", COMMAND_RESULT_FAILED}});
        info.AddNewResult("dist-1", {{kRetrieveConfigFileText, COMMAND_RESULT_NOT_RUN}});
        ASSERT_TRUE(task.AddBenchmarkInfo(info, t, logs));
    }

    CExecuteHistory e;
    e.SetExecuteType(CONFIG_TYPE_CONFIGLET);
    e.SetExecutor(QStringLiteral("bob"));
    e.SetStartTime(Utc(2024, 3, 5, 10, 0, 0, 1));
    e.SetEndTime(Utc(2024, 3, 5, 10, 5, 0, 2));
    e.SetChangeId(c1);
    e.SetChangeAlias(QStringLiteral("Routing"));
    CExecuteResult r("core-1");
    r.SetExecuteStatus(EXEC_STATUS_CONFIGLET_DONE);
    r.SetConfig(0, {"conf t", "end"});
    r.SetConfigExecCnt(0, 2);
    r.SetConfig(1, {"no x"});
    e.AddResult(r);
    e.AddResult(CExecuteResult("core-2"));
    ASSERT_TRUE(task.AddNewExecuteNode(e));
    // The same history object is reused with a new type and times, so the second record keeps the
    // executor, change and results of the first.
    e.SetExecuteType(CONFIG_TYPE_ROLLBACK);
    e.SetStartTime(Utc(2024, 3, 6, 8, 0, 0, 0));
    e.SetEndTime(Utc(2024, 3, 6, 8, 1, 0, 0));
    ASSERT_TRUE(task.AddNewExecuteNode(e));

    CReviewHistory h;
    CReviewTask rt;
    rt.SetTaskName(QStringLiteral("Security sign-off"));
    rt.SetIconName(QStringLiteral("0f1e2d3c.bmp"));
    rt.SetCreateTime(Utc(2024, 3, 4, 12, 0, 0, 7));
    rt.SetAuthor(QStringLiteral("carol"));
    CReviewTaskState st;
    st.SetStatusName(QStringLiteral("Done"));
    st.SetAuthor(QStringLiteral("dave"));
    st.SetTime(Utc(2024, 3, 4, 13, 0, 0, 8));
    st.SetIconName(QStringLiteral("aa.bmp"));
    st.SetNote(QStringLiteral("{\\rtf1 looks\r\ngood}"));
    rt.AddState(st);
    st.SetStatusName(QStringLiteral("Reopened"));
    st.SetTime(Utc(2024, 3, 4, 14, 0, 0, 9));
    rt.AddState(st);
    h.AddReviewSummaryItem(rt);
    rt.SetTaskName(QStringLiteral("Peer review"));
    rt.SetCreateTime(Utc(2024, 3, 4, 15, 0, 0, 0));
    // The second review task reuses the first one's icon, author and fields but starts with no
    // states.
    rt.SetStates({});
    h.AddReviewSummaryItem(rt);
    task.SetReviewSummary(h);
    // The icon copy is 822 bytes, the size of the catalogue's 16 x 16 icons.
    ASSERT_TRUE(zctest::WriteAll(task.GetReviewHistoryFolderPath() + "/0f1e2d3c.bmp", QByteArray(822, 'i')));

    for (int type = 1; type <= 5; ++type)
        ASSERT_TRUE(CCMCommonUtil::CopyContentTo(QString("{\\rtf1 note %1 of %2}").arg(type).arg(c2), task.GetNotePathByTypeAndChangeName(type, c2)));
    ASSERT_TRUE(CCMCommonUtil::CopyContentTo("{\\rtf1 impacted}", task.GetNotePathByTypeAndChangeName(6, QString())));
    ASSERT_TRUE(task.SetDeviceNote("core-1", "{\\rtf1 Author: ann\\par fragile}"));
    ASSERT_TRUE(task.AppendExecuteLog("/#/#/#/ core-1 Change1 2024-03-05 10:00:00 Configlet\ncore-1#conf t\n\n\n\n"));
    ASSERT_TRUE(zctest::WriteAll(task.GetTimeLinePath(), "<calyxora version=\"500\"><timeline><virtualwidth>300</virtualwidth></timeline></calyxora>"));
    ASSERT_TRUE(zctest::WriteAll(task.GetZMapInternalPath().zipPath, "PK-map"));
    // The sub page lies inside the map's unzip folder; Describe reports only "Page 1.page".
    task.SetCurSubPagePath(task.GetZMapInternalPath().unzipPath + "/pages/Page 1.page");
}

} // namespace modeltest
