/*
 * Builds the fixtures the document tests share and reads their output back. Sandbox redirects the
 * user data folder and the task temp root into a scratch folder and restores both when it is
 * destroyed, so it must outlive every task made under it. MakeTask fills a CZChange through its
 * setters and calls AddBenchmark for a data folder before and after AddExecution, so the three
 * records are in time order. TemplateWith builds a template from factory-made blocks, and
 * DocumentText unpacks a produced .docx through ReadZip and flattens its main XML part into lines.
 */
#include "DocTestUtil.h"

#include "CMCommonUtil.h"
#include "KvFileSystem.h"
#include "datafolder/KvDataFolderManager.h"

#include <QDir>
#include <gtest/gtest.h>
#include <pugixml.hpp>
#include <zip.h>

namespace doctest {

SYSTEMTIME Utc(int y, int mo, int d, int h, int mi, int s)
{
    // Month and day are taken as given, e.g. Utc(2024, 3, 4, 9, 0, 0) is 09:00 on 4 March 2024.
    SYSTEMTIME t;
    t.wYear = y;
    t.wMonth = mo;
    t.wDay = d;
    t.wHour = h;
    t.wMinute = mi;
    t.wSecond = s;
    return t;
}

Sandbox::Sandbox()
{
    // The previous folders are read before anything changes, so the destructor can put them back
    // exactly.
    m_previousUser = KvFileSystem::GetUserDataFolder();
    m_previousTemp = CZChange::GetTempRoot();
    KvFileSystem::SetUserDataFolder(m_dir.file("user"));
    // The tmp folder is created before it becomes the temp root, while the user folder is only
    // named here.
    QDir().mkpath(m_dir.file("tmp"));
    CZChange::SetTempRoot(m_dir.file("tmp"));
}

Sandbox::~Sandbox()
{
    // Restores both settings, so tests that run after this one see the original folders again.
    KvFileSystem::SetUserDataFolder(m_previousUser);
    CZChange::SetTempRoot(m_previousTemp);
}

QString AddBenchmark(CZChange& task, const QString& name, const SYSTEMTIME& time,
                     const std::map<QString, QString>& configs)
{
    // The manager creates the benchmark folder under the task's data folder and hands it back
    // through folder. On failure the test is marked failed and an empty path is returned.
    KvDataFolder* folder = nullptr;
    QString error;
    if (!KvDataFolderManager::Instance()->AddCatalogDataFolder(KvDataFolder::TypeBenchmark,
                                                               task.GetChangeDataFolderPath(), task.GetChangeName(),
                                                               name, folder, &error)) {
        ADD_FAILURE() << error.toStdString();
        return QString();
    }
    // Each map entry becomes one file named after its key and written as UTF-8, e.g. the key R1
    // gives R1.config.
    for (const auto& [device, text] : configs)
        EXPECT_TRUE(zctest::WriteAll(folder->GetDataFolderPath() + "/" + device + ".config", text.toUtf8()));
    CBenchmarkInfo info;
    info.SetExecutor("ann");
    info.SetDataFolderName(name);
    info.SetSummary("benchmark " + name);
    // Every device that has a file gets one succeeded retrieval result, so the benchmark record
    // matches the files on disk.
    for (const auto& [device, text] : configs)
        info.AddNewResult(device, {{"Retrieve Configuration File", COMMAND_RESULT_SUCCEEDED}});
    // The benchmark is recorded against the task at the given time, with an empty last argument.
    EXPECT_TRUE(task.AddBenchmarkInfo(info, time, QString()));
    return folder->GetDataFolderPath();
}

void AddExecution(CZChange& task, const SYSTEMTIME& time)
{
    CExecuteHistory e;
    e.SetExecuteType(CONFIG_TYPE_CONFIGLET);
    e.SetExecutor("bob");
    e.SetStartTime(time);
    // The end time is five minutes after the start, e.g. 10:00 becomes 10:05; only the minute
    // field is moved.
    SYSTEMTIME end = time;
    end.wMinute += 5;
    e.SetEndTime(end);
    e.SetChangeId("Change1");
    e.SetChangeAlias("Routing");
    CExecuteResult r("R1");
    r.SetExecuteStatus(EXEC_STATUS_CONFIGLET_DONE);
    // The recorded configlet has two lines, which matches the execution count set on the next
    // line.
    r.SetConfig(CONFIG_TYPE_CONFIGLET, {"interface Loopback7", " ip address 10.7.7.7 255.255.255.255"});
    r.SetConfigExecCnt(CONFIG_TYPE_CONFIGLET, 2);
    e.AddResult(r);
    EXPECT_TRUE(task.AddNewExecuteNode(e));
}

std::unique_ptr<CZChange> MakeTask(QString* before, QString* after)
{
    auto task = std::make_unique<CZChange>();
    // The task must be created before any setter is used, and every later step builds on this call
    // succeeding.
    EXPECT_TRUE(task->Create(QString(), QString(), true));
    task->SetChangeName("Core upgrade");
    task->SetChangeAlias("Change1", "Routing");
    task->AddTaskNote("{\\rtf1\\ansi Replace the core uplinks during the \\b Sunday\\b0  window.}");
    for (const char* d : {"R1", "SW1"})
        EXPECT_TRUE(task->AddDeviceToCategory("Change1", DEVICE_ROLE_CHANGE, d));
    EXPECT_TRUE(task->AddImpactedDevice("R2"));
    EXPECT_TRUE(task->AddInterfaceToDevice("Change1", "R1", {"Loopback7"}));
    // R1 gets a configlet and a rollback and SW1 only a configlet. R1 is then marked done and SW1
    // failed at login, so the document sees both outcomes.
    EXPECT_TRUE(task->BatchApplyConfigLet("Change1", {"R1"},
                                          "interface Loopback7\n ip address 10.7.7.7 255.255.255.255\n", 1, 0,
                                          CONFIG_TYPE_CONFIGLET, 0));
    EXPECT_TRUE(task->BatchApplyConfigLet("Change1", {"R1"}, "no interface Loopback7\n", 1, 0, CONFIG_TYPE_ROLLBACK, 0));
    EXPECT_TRUE(task->BatchApplyConfigLet("Change1", {"SW1"}, "vlan 30\n name users\n", 1, 0, CONFIG_TYPE_CONFIGLET, 0));
    EXPECT_TRUE(task->SetConfigExecCount(2, "Change1", "R1", CONFIG_TYPE_CONFIGLET));
    EXPECT_TRUE(task->SetCfgChgExecStatus(EXEC_STATUS_CONFIGLET_DONE, "Change1", "R1"));
    EXPECT_TRUE(task->SetCfgChgExecStatus(EXEC_STATUS_LOGIN_FAILED, "Change1", "SW1"));
    EXPECT_TRUE(task->SetDeviceNote("R1", "{\\rtf1 Core router of site A}"));

    // R1's after text adds a Loopback7 interface and changes the timestamp comment line. SW1 gets
    // the same text in both benchmarks, so one device is changed and one is unchanged.
    const QString r1Before = "!\n! Last configuration change at 09:00:00 UTC Mon Mar 4 2024\nhostname R1\n"
                             "interface Loopback0\n ip address 10.0.0.1 255.255.255.255\n!\nend\n";
    const QString r1After = "!\n! Last configuration change at 10:05:00 UTC Mon Mar 4 2024\nhostname R1\n"
                            "interface Loopback0\n ip address 10.0.0.1 255.255.255.255\n!\ninterface Loopback7\n"
                            " ip address 10.7.7.7 255.255.255.255\n!\nend\n";
    const QString sw = "hostname SW1\nvlan 10\n name servers\nend\n";
    // The benchmarks are added at 09:00 and 11:00, around the execution at 10:00, which keeps the
    // records in time order.
    const QString b = AddBenchmark(*task, "before", Utc(2024, 3, 4, 9, 0, 0), {{"R1", r1Before}, {"SW1", sw}});
    AddExecution(*task, Utc(2024, 3, 4, 10, 0, 0));
    const QString a = AddBenchmark(*task, "after", Utc(2024, 3, 4, 11, 0, 0), {{"R1", r1After}, {"SW1", sw}});
    // Either output pointer may be null when the caller does not need that folder path.
    if (before)
        *before = b;
    if (after)
        *after = a;

    // One review task with a single approved state is wrapped in a history and set as the task's
    // review summary.
    CReviewHistory h;
    CReviewTask rt;
    rt.SetTaskName("Peer review");
    rt.SetAuthor("carol");
    rt.SetCreateTime(Utc(2024, 3, 4, 8, 0, 0));
    CReviewTaskState st;
    st.SetStatusName("Approved");
    st.SetAuthor("dave");
    st.SetTime(Utc(2024, 3, 4, 8, 30, 0));
    st.SetNote("{\\rtf1 Rollback checked}");
    rt.AddState(st);
    h.AddReviewSummaryItem(rt);
    task->SetReviewSummary(h);
    return task;
}

std::shared_ptr<NetworkDocTemplate> TemplateWith(const std::vector<int>& checks)
{
    auto t = NetworkDocTemplate::CreateNetworkDocTemplate("ZChange");
    for (int type : {111, 112, 113, 114}) {
        // Each of the four block types is made by the class factory and offered every requested
        // id.
        auto block = DynCreateClassFactory<NetworkDocBlock>::Instance()->CreateClass(type);
        bool any = false;
        // SetCheck is called before the OR, so every id is tried on every block instead of
        // stopping at the first match. A block that accepts none of the ids is left out of the
        // template.
        for (int id : checks)
            any = block->SetCheck(id, true) || any;
        if (any)
            t->AddBlock(block);
    }
    return t;
}

std::vector<int> AllChecks()
{
    // Fourteen ids; passing them to TemplateWith turns on every block that accepts any of them.
    return {1400, 1401, 1402, 1500, 1501, 1502, 1600, 1601, 1602, 1700, 1701, 1702, 1703, 1704};
}

std::map<std::string, std::string> ReadZip(const QString& path)
{
    std::map<std::string, std::string> parts;
    int err = 0;
    // A file that cannot be opened yields an empty map, the same result as an empty archive.
    zip_t* zip = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &err);
    if (!zip)
        return parts;
    const zip_int64_t n = zip_get_num_entries(zip, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        zip_stat_t st;
        // Entries that cannot be stat'ed or opened are skipped, so the map can hold fewer parts
        // than the archive lists.
        if (zip_stat_index(zip, i, 0, &st) != 0)
            continue;
        // The buffer is sized from the entry's uncompressed size before the data is read into it.
        std::string data(st.size, '\0');
        zip_file_t* f = zip_fopen_index(zip, i, 0);
        if (!f)
            continue;
        zip_fread(f, data.data(), st.size);
        zip_fclose(f);
        parts[st.name] = data;
    }
    // zip_discard closes the read-only archive without writing anything back.
    zip_discard(zip);
    return parts;
}

QString DocumentText(const QString& docxPath)
{
    const auto parts = ReadZip(docxPath);
    // A missing main part, or XML that fails to parse, gives an empty string.
    auto it = parts.find("word/document.xml");
    if (it == parts.end())
        return QString();
    pugi::xml_document doc;
    if (!doc.load_string(it->second.c_str()))
        return QString();
    QString text;
    // pugixml matches the w: prefix by its literal name, so the query relies on the document using
    // that prefix. Each paragraph's text runs are joined and ended by a newline, so an empty
    // paragraph gives an empty line.
    for (pugi::xpath_node p : doc.select_nodes("//w:p")) {
        for (pugi::xpath_node t : p.node().select_nodes(".//w:t"))
            text += QString::fromUtf8(t.node().text().get());
        text += '\n';
    }
    return text;
}

} // namespace doctest
