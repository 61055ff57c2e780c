// The plan rules without devices: retrieval texts and bits, expansion of variables and
// wildcards, the port-channel rule, duplicates, and where a run writes.
#include "TestUtil.h"

#include "BenchmarkCommand.h"
#include "Baseline.h"
#include "KvFileSystem.h"
#include "ZChange.h"
#include "benchmark/BenchmarkPlan.h"
#include "datafolder/KvDataFolderManager.h"
#include "netdata/NetworkData.h"
#include "showcmd/ShowCmdCatalog.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

// Builds the inventory the expansion cases read: R1 has two addressed interfaces and a loopback
// with no address, R2 has no interfaces, SW1 is a switch with two switch ports, and CORE is an L3
// switch.
std::shared_ptr<CNetworkData> Network()
{
    auto data = std::make_shared<CNetworkData>();
    auto add = [&](const char* name, int subType, const char* ip, std::vector<TopoInterface> ifs,
                   std::vector<SwitchPort> ports = {}) {
        DeviceSetting s;
        s.setHostname(name);
        s.setManageIpAddr(ip);
        s.setSubType(subType);
        data->AddDevice(s, std::move(ifs), std::move(ports));
    };
    add("R1", DeviceSubType::Router, "192.0.2.1",
        {{"GigabitEthernet0/0", "10.0.12.1/30", {}}, {"GigabitEthernet0/1", "10.0.13.1/30", {}}, {"Loopback0", "", {}}});
    add("R2", DeviceSubType::Router, "192.0.2.2", {});
    add("SW1", DeviceSubType::Switch, "192.0.2.11", {}, {{"FastEthernet0/1", 10}, {"FastEthernet0/2", 20}});
    add("CORE", DeviceSubType::L3Switch, "192.0.2.12", {});
    return data;
}

TEST(BenchmarkPlan, RetrievalTableAndOptionValues)
{
    // Texts map to bits regardless of case ("retrieve route table" and "Retrieve Configuration
    // File" both match), and an ordinary CLI command maps to 0.
    EXPECT_EQ(benchplan::RetrievalBit("retrieve route table"), 0x02u);
    EXPECT_EQ(benchplan::RetrievalBit("Retrieve Configuration File"), 0x01u);
    EXPECT_EQ(benchplan::RetrievalBit("show version"), 0u);
    EXPECT_EQ(benchplan::RetrievalText(0x40), QStringLiteral("Retrieve CDP Table"));
    EXPECT_TRUE(benchplan::RetrievalText(0x20).isEmpty()); // the baseline update is no row
    // Every bit of an option value but the configuration file (always planned) and the
    // baseline update.
    const StringList all = benchplan::RetrievalTextsOfOption(0xFF);
    EXPECT_EQ(all, (StringList{"Retrieve Route Table", "Retrieve Arp Table", "Retrieve Mac Table",
                               "Retrieve CDP Table", "Retrieve STP Table"}));
    // 0x21 holds only the configuration file bit and the baseline update bit, the two an option
    // never turns into rows, so the list is empty.
    EXPECT_TRUE(benchplan::RetrievalTextsOfOption(0x21).empty());
}

TEST(BenchmarkPlan, ExpansionOfVariablesWildcardsAndPortChannel)
{
    const auto data = Network();
    struct Case {
        const char* device;
        const char* command;
        QStringList expected;
    };
    // Worked expansion: $destination_IP times $source_IP is a cross product, two destinations (R2
    // and SW1, the task's other devices) times R1's two addressed interfaces, giving 4 commands
    // with the destination varying slowest; the loopback has no address and so is never a source.
    // Wildcards match interface names regardless of case, and "?" stands for one character. On the
    // switch and the L3 switch only the first "p-channel" becomes "port-channel", while a router
    // keeps it as written.
    const Case cases[] = {
        {"R1", "show version", {"show version"}},
        {"R1", "show interface $visible_interface",
         {"show interface GigabitEthernet0/0", "show interface GigabitEthernet0/1", "show interface Loopback0"}},
        // Addresses of the interfaces, without the prefix length; the other devices' management addresses.
        {"R1", "ping $destination_IP source $source_IP",
         {"ping 192.0.2.2 source 10.0.12.1", "ping 192.0.2.2 source 10.0.13.1", "ping 192.0.2.11 source 10.0.12.1",
          "ping 192.0.2.11 source 10.0.13.1"}},
        // No interface address: the management address stands in.
        {"R2", "ping 10.9.9.9 source $source_IP", {"ping 10.9.9.9 source 192.0.2.2"}},
        {"R2", "show interface $visible_interface", {}},
        {"R1", "show interface gi*0/1", {"show interface GigabitEthernet0/1"}},
        {"R1", "show interface GigabitEthernet0/?", {"show interface GigabitEthernet0/0", "show interface GigabitEthernet0/1"}},
        {"SW1", "show interface Fa* status", {"show interface FastEthernet0/1 status", "show interface FastEthernet0/2 status"}},
        // Nothing matches: left as written, the device says why.
        {"R1", "show interface Serial*", {"show interface Serial*"}},
        // A filter is the device's business.
        {"R1", "show running-config | include Gi*", {"show running-config | include Gi*"}},
        {"SW1", "show interfaces p-channel1", {"show interfaces port-channel1"}},
        {"CORE", "show etherchannel p-channel 2 p-channel", {"show etherchannel port-channel 2 p-channel"}},
        {"R1", "show interfaces p-channel1", {"show interfaces p-channel1"}},
    };
    // A task whose other devices are R2 and SW1.
    zctest::ScratchDir dir;
    // Set before Create so the change built here keeps its working files inside the scratch
    // directory.
    CZChange::SetTempRoot(dir.path());
    CZChange change;
    ASSERT_TRUE(change.Create(dir.file("t.zchange"), "t", false));
    // CORE is left out of the task, which is why no expanded ping names CORE's management address
    // as a destination.
    for (const char* d : {"R1", "R2", "SW1"})
        change.AddImpactedDevice(d);
    for (const Case& c : cases)
        EXPECT_EQ(benchplan::ExpandCommand(c.command, c.device, &change, data.get()), c.expected)
            << c.device << ": " << c.command;

    // Interfaces the change names for a device win over the inventory's.
    ASSERT_TRUE(change.AddDeviceToCategory(CZChange::kFirstChangeId, DEVICE_ROLE_CHANGE, "R1"));
    ASSERT_TRUE(change.AddInterfaceToDevice(CZChange::kFirstChangeId, "R1", {"GigabitEthernet0/1"}));
    EXPECT_EQ(benchplan::ExpandCommand("show interface $visible_interface", "R1", &change, data.get()),
              QStringList{"show interface GigabitEthernet0/1"});
    EXPECT_EQ(benchplan::ExpandCommand("ping 1.1.1.1 source $source_IP", "R1", &change, data.get()),
              QStringList{"ping 1.1.1.1 source 10.0.13.1"});
}

TEST(BenchmarkPlan, MissingEntriesIgnoreCaseAcrossKindsAndWithinTheList)
{
    CBenchmarkCommand plan("R1");
    plan.AddCommand(BENCHMARK_KIND_RETRIEVAL, "Retrieve Configuration File");
    plan.AddCommand(BENCHMARK_KIND_CLI, "show version");
    plan.AddCommand(BENCHMARK_KIND_PROCEDURE, "Health");
    // Candidates are trimmed, blank ones dropped, and each compared ignoring case against the
    // plan's entries of every kind and against earlier candidates, so "show clock" and "Show
    // Clock" yield one entry in the first spelling, and " show users " comes back trimmed.
    EXPECT_EQ(benchplan::MissingEntries(plan, {"SHOW VERSION", "retrieve configuration file", "health", "show clock",
                                               "Show Clock", "  ", " show users "}),
              (StringList{"show clock", "show users"}));
}

class DataFolderTest : public ::testing::Test {
protected:
    // Each test gets its own user data folder and a new workspace inside its scratch directory;
    // TearDown closes the workspace and clears the user folder so no later test inherits them.
    void SetUp() override
    {
        KvFileSystem::SetUserDataFolder(m_dir.file("user"));
        ASSERT_TRUE(CBaseline::OpenWorkspace(m_dir.file("ws"), true));
    }
    void TearDown() override
    {
        CBaseline::CloseWorkspace();
        KvFileSystem::SetUserDataFolder({});
    }
    zctest::ScratchDir m_dir;
};

TEST_F(DataFolderTest, NewNameIsCreatedExistingFolderReusedInvalidNameRefused)
{
    const QString root = m_dir.file("task-folders");
    KvDataFolder* folder = nullptr;
    QString message;
    // The name is trimmed before use, and a new benchmark-type folder is created as a directory
    // under the root.
    ASSERT_TRUE(benchplan::ResolveDataFolder("  2024-03-01 10:15:00 ", nullptr, root, "Task", folder, message));
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->GetName(), QStringLiteral("2024-03-01 10:15:00"));
    EXPECT_EQ(folder->GetType(), KvDataFolder::TypeBenchmark);
    EXPECT_TRUE(QFileInfo(folder->GetDataFolderPath()).isDir());

    // A folder the box lists is used as it is; nothing new is made.
    KvDataFolder* again = nullptr;
    // When an existing folder is passed in, the name argument is ignored and the same pointer
    // comes back; the root still holds a single directory.
    ASSERT_TRUE(benchplan::ResolveDataFolder("ignored", folder, root, "Task", again, message));
    EXPECT_EQ(again, folder);
    EXPECT_EQ(QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);

    for (const char* bad : {"", "a/b", "..", "x|y"}) {
        QString expected;
        ASSERT_FALSE(KvDataFolder::CheckIsValidName(QString(bad).trimmed(), expected));
        KvDataFolder* none = nullptr;
        // For each invalid name the reported message is exactly what the name checker says for the
        // trimmed name, and the out pointer stays null.
        EXPECT_FALSE(benchplan::ResolveDataFolder(bad, nullptr, root, "Task", none, message)) << bad;
        EXPECT_EQ(message, expected) << bad;
        EXPECT_EQ(none, nullptr);
    }
    // A file where the folder would go: creation fails with the message the user sees.
    ASSERT_TRUE(zctest::WriteAll(QDir(root).filePath("taken"), "x"));
    KvDataFolder* none = nullptr;
    // The plain file named "taken" sits where the directory would be created, so creation fails.
    EXPECT_FALSE(benchplan::ResolveDataFolder("taken", nullptr, root, "Task", none, message));
    EXPECT_TRUE(message.startsWith("Create DataFolder failed!")) << message.toStdString();
}

TEST_F(DataFolderTest, CatalogueOfProceduresResolvesByAliasIgnoringCase)
{
    // Put takes the entry (name, description, commands), the name of an entry to replace (empty to
    // add one) and an error out-parameter.
    CShowCmdCatalog procedures(CShowCmdCatalog::Procedures);
    QString error;
    ASSERT_TRUE(procedures.Put({"Health", "checks", {" show version ", "", "show clock"}}, {}, &error));
    // Names are unique regardless of case, and a blank name is refused.
    EXPECT_FALSE(procedures.Put({"health", "", {"x"}}, {}, &error)) << "a second set of the same name";
    EXPECT_FALSE(procedures.Put({"  ", "", {"x"}}, {}, &error));
    CNCTEntry entry;
    // The lookup matches the alias regardless of case and returns the spelling that was asked for;
    // the stored commands are trimmed with the empty one dropped, leaving two.
    ASSERT_TRUE(CObjectGroupManager::Instance()->GetNCTEntryByAlias("HEALTH", TopoDevice(), entry));
    EXPECT_EQ(entry.alias, QStringLiteral("HEALTH"));
    EXPECT_EQ(entry.commands, (QStringList{"show version", "show clock"}));
    // Renaming keeps one entry; removing it leaves none.
    ASSERT_TRUE(procedures.Put({"Health2", "", {"show users"}}, "Health", &error)) << error.toStdString();
    EXPECT_EQ(CObjectGroupManager::Instance()->GetProcedureNames(), QStringList{"Health2"});
    // Removal also matches the name regardless of case.
    ASSERT_TRUE(procedures.Remove("health2", &error));
    EXPECT_FALSE(CObjectGroupManager::Instance()->GetNCTEntryByAlias("Health2", TopoDevice(), entry));
}

} // namespace
