// The workspace inventory: what it holds, what it refuses, and the device lookups on top.
#include "Baseline.h"
#include "KvEnvironment.h"
#include "KvFileSystem.h"
#include "TestUtil.h"
#include "netdata/Inventory.h"
#include "netdata/NOMPlus.h"
#include "netdata/NetworkData.h"

#include <QDir>
#include <QSettings>
#include <gtest/gtest.h>

namespace {

// R1 and SW1 are well formed; the credential "leak" carries a password attribute, and the last
// four devices each break one rule: no name, a name equal to R1 apart from case, an unknown
// protocol, and a port above 65535. The identity path is relative and is joined to the workspace
// root passed to Parse.
const char* kInventory = R"(<?xml version="1.0"?>
<inventory version="1">
  <credentials>
    <credential id="lab" username="admin" identity="keys/id_ed25519"/>
    <credential id="leak" username="x" password="hunter2"/>
  </credentials>
  <devices>
    <device name="R1" address="10.0.0.1" protocol="ssh" subtype="1001" credential="lab">
      <interface name="GigabitEthernet0/0" address="10.0.12.1/30" description="to R2"/>
      <interface name="Loopback0"/>
    </device>
    <device name="SW1" address="10.0.0.11" port="2323" protocol="telnet" subtype="2001" credential="lab"
            enable="" ready-prompt="SW1&gt;" enable-ready-prompt="SW1#" paging="" legacy-algorithms="true">
      <switchport name="FastEthernet0/1" vlan="10"/>
      <switchport name="FastEthernet0/2"/>
      <retrieval mac="show mac-address-table"/>
    </device>
    <device address="10.0.0.99"/>
    <device name="r1" address="10.0.0.2"/>
    <device name="X" protocol="rlogin"/>
    <device name="Y" port="70000"/>
  </devices>
</inventory>)";

TEST(Inventory, ReadsDevicesAndRefusesWhatIsWrong)
{
    QString error;
    QStringList warnings;
    // Parse takes the text, the workspace root and optional error and warning outputs; a broken
    // device becomes a warning and is dropped, while the parse as a whole still succeeds.
    const auto data = CInventory::Parse(kInventory, "/ws", &error, &warnings);
    ASSERT_TRUE(data) << error.toStdString();
    // Only R1 and SW1 remain, in file order.
    EXPECT_EQ(data->GetDeviceNames(), (QStringList{"R1", "SW1"}));
    // The unnamed device, the duplicate (names ignore case), the unknown protocol, the bad
    // port, and the password attribute are all reported.
    EXPECT_EQ(warnings.size(), 5) << warnings.join("\n").toStdString();
    // The password attribute is one of the five warnings, and its text says passwords are never
    // read.
    EXPECT_TRUE(warnings.join("\n").contains("passwords are never read"));

    const TopoDevice r1 = data->GetDevice("r1"); // lookup ignores case when nothing matches exactly
    ASSERT_TRUE(r1.isValid());
    EXPECT_EQ(r1.getSubType(), DeviceSubType::Router);
    // The management address is the device's address attribute.
    EXPECT_EQ(r1.getManageIpAddr(), "10.0.0.1");
    // Both interfaces are kept, Loopback0 too, though it has no address.
    ASSERT_EQ(r1.getTopoInterfaces().size(), 2u);
    TopoInterface ti;
    // Interface names are matched ignoring case, and an unknown interface gives false.
    EXPECT_TRUE(data->GetInterface("R1", "gigabitethernet0/0", ti));
    EXPECT_EQ(ti.address, "10.0.12.1/30");
    EXPECT_FALSE(data->GetInterface("R1", "Serial0/0", ti));
    EXPECT_FALSE(data->GetDevice("R9").isValid());

    const TopoDevice swDevice = data->GetDevice("SW1");
    const DeviceSetting& sw = swDevice.getSetting();
    // SW1 shows how empty attributes act: enable="" and paging="" give empty commands, port 2323
    // replaces the protocol's default, and the &gt; entity is decoded in the prompt.
    EXPECT_EQ(sw.getProtocol(), AccessProtocol::Telnet);
    EXPECT_EQ(sw.getEffectivePort(), 2323);
    EXPECT_TRUE(sw.getEnableCmd().isEmpty());
    EXPECT_EQ(sw.getReadyPrompt(false), "SW1>");
    EXPECT_TRUE(sw.getPagingCmd().isEmpty());
    EXPECT_TRUE(sw.allowLegacyAlgorithms());
    EXPECT_EQ(sw.getRetrievalCommand(RetrieveFlag::Mac), "show mac-address-table");
    EXPECT_TRUE(sw.getRetrievalCommand(RetrieveFlag::Route).isEmpty()); // a layer-2 switch
    // A switchport without a vlan attribute is still listed; only the first carries VLAN 10.
    ASSERT_EQ(data->GetSwitchPorts("SW1").size(), 2u);
    EXPECT_EQ(data->GetSwitchPorts("SW1")[0].vlan, 10);

    const CredentialEntry* c = data->GetCredential("lab");
    ASSERT_NE(c, nullptr);
    // The relative identity is joined to the root "/ws".
    EXPECT_EQ(c->identityFile, "/ws/keys/id_ed25519");
}

TEST(Inventory, RoundTripKeepsEverythingButNeverWritesSecrets)
{
    // Serializing, parsing that text and serializing again must give the same bytes, so the output
    // is stable; no password attribute is written, and the value from "leak" is gone.
    const auto data = CInventory::Parse(kInventory, "/ws");
    ASSERT_TRUE(data);
    const QByteArray text = CInventory::Serialize(*data);
    EXPECT_FALSE(text.contains("hunter2"));
    EXPECT_FALSE(text.contains("password"));
    const auto again = CInventory::Parse(text, "/ws");
    ASSERT_TRUE(again);
    EXPECT_EQ(CInventory::Serialize(*again), text);
    // The enable ready prompt, which only SW1 sets, survives the round trip.
    EXPECT_EQ(again->GetDevice("SW1").getSetting().getReadyPrompt(true), "SW1#");
}

TEST(Inventory, ReplyListsOfKindsAndDevices)
{
    // Reply lists come from two places: a kind, matched by numeric subtype and shared by each
    // device of that subtype, and the device's own elements. A device keeps them apart:
    // getReplyPatterns gives its own lists and getKindReplyPatterns gives the kind's.
    const char* xml = R"(<?xml version="1.0"?>
<inventory version="1">
  <kinds>
    <kind subtype="3001">
      <error text="Command rejected"/>
      <pager text="Press any key to continue"/>
    </kind>
    <kind subtype="firewall"/>
  </kinds>
  <devices>
    <device name="FW1" address="10.0.0.5" subtype="3001">
      <error text="ERR-" regex="^ERR-\d{3}"/>
      <confirm text="Type YES to go on"/>
      <error regex="([unclosed"/>
      <pager/>
    </device>
    <device name="FW2" address="10.0.0.6" subtype="3001" enable-secret="false"/>
    <device name="R1" address="10.0.0.1"/>
  </devices>
</inventory>)";
    QStringList warnings;
    QString error;
    const auto data = CInventory::Parse(xml, "/ws", &error, &warnings);
    ASSERT_TRUE(data) << error.toStdString();
    // The kind without a number, the broken expression and the empty pager are reported.
    EXPECT_EQ(warnings.size(), 3) << warnings.join("\n").toStdString();
    const DeviceSetting fw1 = data->GetDevice("FW1").getSetting();
    // Of FW1's own entries the valid error with its regex is kept, the error with the broken
    // expression is dropped, the confirm is kept, and the empty pager is dropped, so pagers is
    // empty.
    ASSERT_EQ(fw1.getReplyPatterns().errors.size(), 1u);
    EXPECT_EQ(fw1.getReplyPatterns().errors[0].regex, "^ERR-\\d{3}");
    ASSERT_EQ(fw1.getReplyPatterns().confirms.size(), 1u);
    EXPECT_TRUE(fw1.getReplyPatterns().pagers.empty());
    // Every device of the kind has the kind's lists; another kind has none.
    for (const char* name : {"FW1", "FW2"}) {
        const DeviceSetting s = data->GetDevice(name).getSetting();
        ASSERT_EQ(s.getKindReplyPatterns().errors.size(), 1u) << name;
        EXPECT_EQ(s.getKindReplyPatterns().errors[0].text, "Command rejected");
        EXPECT_EQ(s.getKindReplyPatterns().pagers.size(), 1u);
    }
    // R1 has no subtype attribute, so it matches no kind and gets no kind lists.
    EXPECT_TRUE(data->GetDevice("R1").getSetting().getKindReplyPatterns().empty());
    // Without the attribute a device's enable asks for a secret (the documented default).
    EXPECT_TRUE(data->GetDevice("R1").getSetting().getEnableNeedsSecret());
    // enable-secret="false" turns off the secret for FW2.
    EXPECT_FALSE(data->GetDevice("FW2").getSetting().getEnableNeedsSecret());

    // Written back once: the kind's lists stay in the kind, not copied into its devices.
    const QByteArray text = CInventory::Serialize(*data);
    // One occurrence of the kind's error text shows it is written once, in the kind, and not
    // repeated for FW1 and FW2.
    EXPECT_EQ(text.count("Command rejected"), 1) << text.toStdString();
    const auto again = CInventory::Parse(text, "/ws");
    ASSERT_TRUE(again);
    EXPECT_EQ(CInventory::Serialize(*again), text);
    // After the round trip FW1's own lists and FW2's kind lists compare equal to those read at
    // first.
    EXPECT_TRUE(again->GetDevice("FW1").getSetting().getReplyPatterns() == fw1.getReplyPatterns());
    EXPECT_TRUE(again->GetDevice("FW2").getSetting().getKindReplyPatterns() == fw1.getKindReplyPatterns());
}

TEST(Inventory, DeviceNamesWithEdgeBlanksAreRefusedNotRenamed)
{
    // " R1" and "R2 " have a blank at one end, "&#9;R3" begins with a tab, and "   " is only
    // blanks; these four are refused with a warning each, while "R 5", with its blank inside, is
    // kept.
    const char* xml = R"(<inventory version="1"><devices>
    <device name=" R1" address="10.0.0.1"/>
    <device name="R2 " address="10.0.0.2"/>
    <device name="&#9;R3" address="10.0.0.3"/>
    <device name="   " address="10.0.0.4"/>
    <device name="R 5" address="10.0.0.5"/>
  </devices></inventory>)";
    QStringList warnings;
    const auto data = CInventory::Parse(xml, "/ws", nullptr, &warnings);
    ASSERT_TRUE(data);
    // A blank inside a name is a name; at either end it would come back as another device.
    EXPECT_EQ(data->GetDeviceNames(), QStringList{"R 5"});
    EXPECT_EQ(warnings.size(), 4) << warnings.join("\n").toStdString();
    // The warning quotes the name with its blank, so the reader can see which device was refused.
    EXPECT_TRUE(warnings.join("\n").contains("\" R1\": a device name can not begin or end with a blank"));
    EXPECT_FALSE(data->HasDevice("R1"));
    // Entered in memory, the same rule.
    CNetworkData mem;
    DeviceSetting s;
    for (const char* bad : {" R1", "R1 ", "R1\n", "", "\t"}) {
        s.setHostname(bad);
        EXPECT_FALSE(mem.AddDevice(s)) << bad;
        EXPECT_FALSE(CNetworkData::IsValidDeviceName(bad)) << bad;
    }
    s.setHostname("R1");
    // A name with no blank at either end is added.
    EXPECT_TRUE(mem.AddDevice(s));
    // Whatever is accepted comes back from the file under the same name.
    const auto back = CInventory::Parse(CInventory::Serialize(*data), "/ws");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->GetDeviceNames(), QStringList{"R 5"});
}

TEST(Inventory, BrokenFiles)
{
    QString error;
    // A broken file gives a false result and an error: XML that does not parse, a root that is not
    // inventory, and a path that does not exist; the first two also name the cause.
    EXPECT_FALSE(CInventory::Parse("<inventory><devices>", "", &error));
    EXPECT_TRUE(error.contains("not valid XML")) << error.toStdString();
    EXPECT_FALSE(CInventory::Parse("<other/>", "", &error));
    EXPECT_TRUE(error.contains("not an inventory"));
    EXPECT_FALSE(CInventory::Load("/nonexistent/inventory.xml", "", &error));
}

class WorkspaceInventory : public ::testing::Test {
protected:
    // Each test gets its own user data folder and a new workspace; true is passed for a new folder
    // here, and false where a workspace is reopened below.
    void SetUp() override
    {
        KvFileSystem::SetUserDataFolder(m_user.path());
        ASSERT_TRUE(CBaseline::OpenWorkspace(m_dir.file("ws"), true));
    }
    void TearDown() override
    {
        // TearDown closes the workspace, drops the current network data and the NOMPlus cache, and
        // empties the user data folder, so the next test starts with no snapshot.
        CBaseline::CloseWorkspace();
        SetCurrentGNI(nullptr);
        NOMPlus::Instance()->Invalidate();
        KvFileSystem::SetUserDataFolder({});
    }
    // The path comes from the open workspace's file system, so it is only usable between SetUp and
    // TearDown.
    QString InventoryFile() const { return KvFileSystem::GetCurrBaselineFileSystem()->GetInventoryFile(); }
    zctest::ScratchDir m_user, m_dir;
};

TEST_F(WorkspaceInventory, CurrentNetworkDataFollowsTheFile)
{
    // Before any inventory file is written there is no data, and the error text says there is no
    // inventory.
    EXPECT_EQ(GetCurrentGNI(false), nullptr);
    EXPECT_TRUE(GetCurrentGNIError().contains("no inventory"));
    ASSERT_TRUE(zctest::WriteAll(InventoryFile(), kInventory));
    auto gni = GetCurrentGNI(false);
    ASSERT_TRUE(gni);
    // While the file is unchanged the same snapshot comes back.
    EXPECT_EQ(GetCurrentGNI(false), gni); // unchanged file: the same snapshot

    DeviceSetting s;
    ASSERT_TRUE(LIVEUTIL::GetDeviceSettingFromHostname("SW1", s));
    // The setting merges the device with its credential entry, so SW1's username comes from "lab".
    EXPECT_EQ(s.getUsername(), "admin"); // from the credential entry
    EXPECT_FALSE(LIVEUTIL::GetDeviceSettingFromHostname("R9", s));

    // Rewriting the inventory gives a new snapshot; the old one stays usable.
    CNetworkData more;
    DeviceSetting r3;
    r3.setHostname("R3");
    more.AddDevice(r3);
    // Save writes a whole new inventory holding only R3; the new snapshot has R3, while the old
    // one still answers for R1.
    ASSERT_TRUE(CInventory::Save(InventoryFile(), more));
    auto after = GetCurrentGNI(true);
    ASSERT_TRUE(after);
    EXPECT_TRUE(after->HasDevice("R3"));
    EXPECT_TRUE(gni->HasDevice("R1"));

    CBaseline::CloseWorkspace();
    // Closing the workspace drops the current snapshot.
    EXPECT_EQ(GetCurrentGNI(false), nullptr);
}

TEST_F(WorkspaceInventory, SharedRecordsComeFromTheServerAndStayForOfflineUse)
{
    const QString root = GetCurrentBaseline()->GetRootFolder();
    const QString server = m_dir.file("server");
    QDir().mkpath(server);
    ASSERT_TRUE(zctest::WriteAll(server + "/inventory.xml",
                                 "<inventory><devices><device name='R1' address='192.0.2.1'/></devices></inventory>"));
    {
        // The settings mark the workspace shared and name the server folder; the block ends the
        // QSettings so the file is written before the workspace reopens.
        QSettings ini(KvFileSystem::GetCurrBaselineFileSystem()->GetSettingsFile(), QSettings::IniFormat);
        ini.setValue("Workspace/Shared", true);
        ini.setValue("Workspace/ServerFolder", server);
    }
    CBaseline::CloseWorkspace();
    ASSERT_TRUE(CBaseline::OpenWorkspace(root, false));
    // On reopening, the records come from the server's inventory through NOMPlus, and an unknown
    // device gives an empty address.
    ASSERT_TRUE(KvEnvironment::Instance()->IsShareWorkspace());
    EXPECT_EQ(NOMPlus::Instance()->GetManageIpAddr("R1"), "192.0.2.1");
    EXPECT_TRUE(NOMPlus::Instance()->GetManageIpAddr("R2").isEmpty());

    // The server goes away: the workspace opens offline and the local copy answers.
    QDir(server).removeRecursively();
    CBaseline::CloseWorkspace();
    NOMPlus::Instance()->Invalidate();
    ASSERT_TRUE(CBaseline::OpenWorkspace(root, false));
    ASSERT_TRUE(KvEnvironment::Instance()->IsOffline());
    EXPECT_EQ(NOMPlus::Instance()->GetManageIpAddr("R1"), "192.0.2.1");

    // Not a shared workspace: no records at all.
    CBaseline::CloseWorkspace();
    NomDeviceRecord rec;
    // With the workspace closed the lookup fails even for R1, which a moment earlier came from the
    // local copy.
    EXPECT_FALSE(NOMPlus::Instance()->GetDeviceRecord("R1", rec));
}

} // namespace
