// Where devices come from: the inventory picker, configuration-file import into the baseline,
// and the device and CLI settings dialogs that edit the inventory.
#include "CMCommonUtil.h"
#include "ControlId.h"
#include "KvFileSystem.h"
#include "ScriptedAnswerer.h"
#include "TestUtil.h"
#include "definition/DefinitionUi.h"
#include "definition/DeviceImport.h"
#include "liveaccess/GuiLiveAccessCenter.h"
#include "liveaccess/TerminalWindow.h"
#include "netdata/Inventory.h"
#include "netdata/NetworkData.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QSpinBox>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// Fixture that gives each test a new baseline file system in a scratch folder. The inventory file
// holds two devices: R1, with a management address and two interfaces, and CORE, a switch with one
// interface. The same data is installed as the current network data.
class DeviceSourcesTest : public ::testing::Test {
protected:
    // The folders must exist before the file system is made current and before the inventory is
    // saved into it. SetCurrentGNI runs last, so the in-memory data matches the file just written.
    void SetUp() override
    {
        fs = std::make_shared<KvFileSystem>(scratch.path());
        ASSERT_TRUE(fs->CreateFolders());
        KvFileSystem::SetCurrBaselineFileSystem(fs);
        auto data = std::make_shared<CNetworkData>();
        DeviceSetting r1;
        r1.setHostname("R1");
        r1.setManageIpAddr("10.0.0.1");
        // Each interface is a three-field entry with only the name filled in. R1 gets two so that
        // later tests can check that settings edits leave the interface count at 2.
        data->AddDevice(r1, {{"Gi0/1", "", ""}, {"Gi0/2", "", ""}});
        DeviceSetting core;
        core.setHostname("CORE");
        core.setSubType(DeviceSubType::Switch);
        data->AddDevice(core, {{"Te1/1", "", ""}});
        // The inventory is saved before the data is made current, so tests that reload the file
        // start from the same devices as the in-memory copy.
        ASSERT_TRUE(CInventory::Save(fs->GetInventoryFile(), *data));
        SetCurrentGNI(data);
    }
    // Clears both dialog runners so a scripted runner from one test never drives another test's
    // dialogs. Then it drops the current network data and the baseline file system.
    void TearDown() override
    {
        defui::SetDialogRunner(nullptr);
        GuiLiveAccessCenter::Instance()->SetDialogRunner(nullptr);
        SetCurrentGNI(nullptr);
        KvFileSystem::SetCurrBaselineFileSystem(nullptr);
    }
    // fs is declared after scratch, so C++ destroys fs first and the file system goes away before
    // its folder does.
    zctest::ScratchDir scratch;
    std::shared_ptr<KvFileSystem> fs;
};

// The picker lists devices by name, so CORE comes before R1. The search text "gi0/2" matches R1's
// interface Gi0/2 regardless of case, which hides CORE and leaves R1 shown.
TEST_F(DeviceSourcesTest, PickerSearchesAndReturnsDevicesWithInterfaces)
{
    // The runner stands in for the modal loop and is called with each dialog shown. It returns 0
    // for anything that is not the picker; for the picker it ticks items, accepts, and returns 1.
    defui::SetDialogRunner([](QDialog& dlg) {
        auto* picker = dynamic_cast<CDlgSelectDeviceAndInterface*>(&dlg);
        if (!picker)
            return 0;
        QTreeWidget* tree = picker->GetTree();
        EXPECT_EQ(tree->topLevelItemCount(), 2);
        EXPECT_EQ(tree->topLevelItem(0)->text(0), "CORE");
        picker->SetSearchText("gi0/2"); // matches an interface of R1
        EXPECT_TRUE(tree->topLevelItem(0)->isHidden());
        EXPECT_FALSE(tree->topLevelItem(1)->isHidden());
        tree->topLevelItem(1)->child(1)->setCheckState(0, Qt::Checked);
        // Searching only hides items. CORE is ticked while hidden and is still expected in the
        // result.
        tree->topLevelItem(0)->setCheckState(0, Qt::Checked); // hidden, still chosen
        picker->accept();
        return 1;
    });
    std::set<LinkEntry> chosen;
    ASSERT_TRUE(CCMCommonUtil::ShowSelectDeviceAndInterface(chosen));
    // A ticked device gives an entry with an empty interface, and a ticked interface gives device
    // plus interface name. The set is ordered, so the order of ticking does not matter.
    EXPECT_EQ(chosen, std::set<LinkEntry>({{"CORE", ""}, {"R1", "Gi0/2"}}));
}

// A host name counts only when hostname or sysname is the first word of a line, after leading
// spaces. Quotes are removed and a CR before the newline is ignored. A line such as "description
// hostname X" yields an empty string.
TEST_F(DeviceSourcesTest, HostNameFromConfigurationText)
{
    const std::pair<const char*, const char*> cases[] = {
        {"!\nhostname EDGE-1\n!\n", "EDGE-1"},
        {"  hostname \"q\"\r\n", "q"},
        {"sysname HX\n", "HX"},
        {"no hostname here\n", ""},
        {"description hostname X\n", ""},
    };
    // The configuration text is streamed into the failure message so a failing case can be
    // identified.
    for (auto [text, name] : cases)
        EXPECT_EQ(CDeviceImport::ReadHostName(text), QString(name)) << text;
}

// Four files are imported: two with a host name, one without a host name line, and one whose host
// name is "..". Only EDGE and R1 are expected back, and the two refused files are reported
// together.
TEST_F(DeviceSourcesTest, ImportPutsNewDevicesIntoTheBaseline)
{
    QString edge = scratch.file("edge.cfg");
    QString r1 = scratch.file("r1.txt");
    QString bad = scratch.file("bad.cfg");
    QString hostile = scratch.file("hostile.cfg");
    zctest::WriteAll(edge, "hostname EDGE\ninterface Gi0/1\n");
    zctest::WriteAll(r1, "hostname R1\n! imported\n");
    zctest::WriteAll(bad, "interface Gi0/1\n");
    zctest::WriteAll(hostile, "hostname ..\n");
    // R1 gets a baseline file before the import so the test can show that importing leaves an
    // existing file as it is.
    QString r1Baseline = CCMCommonUtil::GetCfgPathInCurBaseline("R1");
    ASSERT_TRUE(CCMCommonUtil::CopyContentTo("hostname R1\n! kept\n", r1Baseline));

    // The callback turns any prompt the script cannot answer into a test failure, with the reason
    // attached.
    ui::ScriptedAnswerer answers([](const QString& why) { ADD_FAILURE() << why.toStdString(); });
    // Answers are queued in order: the file dialog returns all four paths, then one message box is
    // answered OK.
    answers.AnswerFiles({edge, r1, bad, hostile});
    answers.AnswerMessageBox(IDOK);
    StringList devices;
    ASSERT_TRUE(CCMCommonUtil::ShowImportDlg(devices));
    EXPECT_EQ(devices, StringList({"EDGE", "R1"}));
    EXPECT_EQ(zctest::ReadAll(CCMCommonUtil::GetCfgPathInCurBaseline("EDGE")), QByteArray("hostname EDGE\ninterface Gi0/1\n"));
    // A device that has a baseline file keeps it.
    EXPECT_EQ(zctest::ReadAll(r1Baseline), QByteArray("hostname R1\n! kept\n"));
    // Exactly one message is expected, and it names both refused files instead of one message per
    // file.
    ASSERT_EQ(answers.MessageTexts().size(), 1);
    EXPECT_TRUE(answers.MessageTexts()[0].contains("bad.cfg"));
    EXPECT_TRUE(answers.MessageTexts()[0].contains("hostile.cfg"));
}

// Edits R1 through the device dialog and then the CLI dialog. It then checks that the current
// network data and a fresh load of the inventory file agree.
TEST_F(DeviceSourcesTest, DeviceAndCliSettingsEditTheInventory)
{
    GuiLiveAccessCenter* live = GuiLiveAccessCenter::Instance();
    // Device settings exist for a router sub type but not for Unknown.
    EXPECT_TRUE(live->HasDeviceSettings(DeviceSubType::Router));
    EXPECT_FALSE(live->HasDeviceSettings(DeviceSubType::Unknown));
    live->SetDialogRunner([](QDialog& dlg) {
        ui::Item<QLineEdit>(&dlg, CDlgLiveDeviceSetting::kIdAddress)->setText("192.0.2.7");
        // Index 1 of the protocol box is expected to come out as Telnet in the checks below.
        ui::Item<QComboBox>(&dlg, CDlgLiveDeviceSetting::kIdProtocol)->setCurrentIndex(1);
        ui::Item<QSpinBox>(&dlg, CDlgLiveDeviceSetting::kIdPort)->setValue(2323);
        dlg.accept();
        return dlg.result();
    });
    ASSERT_TRUE(live->ShowDeviceSettingDlg("R1", DeviceSubType::Router, nullptr));
    // This runner replaces the first one. The CLI dialog is driven through the control ids of
    // CDlgLiveDeviceSetting.
    live->SetDialogRunner([](QDialog& dlg) {
        ui::Item<QLineEdit>(&dlg, CDlgLiveDeviceSetting::kIdUser)->setText("ops");
        ui::Item<QLineEdit>(&dlg, CDlgLiveDeviceSetting::kIdPromptEnable)->setText("]");
        ui::Item<QLineEdit>(&dlg, CDlgLiveDeviceSetting::kIdEnableCmd)->setText("super");
        dlg.accept();
        return dlg.result();
    });
    ASSERT_TRUE(live->ShowCliSettingDlg("R1", nullptr));

    // Both the current network data and the inventory file carry the edits.
    auto reread = CInventory::Load(fs->GetInventoryFile(), fs->GetRootFolder());
    ASSERT_TRUE(reread);
    // Runs the same checks on both sources. reread is converted to shared_ptr<const> so that both
    // elements of the initializer list have the same type.
    for (auto gni : {GetCurrentGNI(false), std::shared_ptr<const CNetworkData>(reread)}) {
        TopoDevice d = gni->GetDevice("R1");
        EXPECT_EQ(d.getManageIpAddr(), "192.0.2.7");
        EXPECT_EQ(d.getSetting().getProtocol(), AccessProtocol::Telnet);
        EXPECT_EQ(d.getSetting().getPort(), 2323);
        EXPECT_EQ(d.getSetting().getReadyPrompt(true), "]");
        EXPECT_EQ(d.getSetting().getEnableCmd(), "super");
        // Settings edits must keep R1's two interfaces and must keep CORE in the saved inventory.
        EXPECT_EQ(d.getTopoInterfaces().size(), 2u);
        EXPECT_TRUE(gni->GetDevice("CORE").isValid());
    }

    // A bad address is refused in the dialog; nothing is saved.
    ui::ScriptedAnswerer answers([](const QString& why) { ADD_FAILURE() << why.toStdString(); });
    // The single queued OK answers the refusal message. If any further message box appeared, it
    // would have no answer.
    answers.AnswerMessageBox(IDOK);
    live->SetDialogRunner([](QDialog& dlg) {
        // An address with extra text after it is refused inside the dialog, and
        // ShowDeviceSettingDlg returns false.
        ui::Item<QLineEdit>(&dlg, CDlgLiveDeviceSetting::kIdAddress)->setText("10.0.0.1; reboot");
        dlg.accept();
        return dlg.result();
    });
    EXPECT_FALSE(live->ShowDeviceSettingDlg("R1", DeviceSubType::Router, nullptr));
    EXPECT_EQ(answers.MessageTexts(), QStringList({"Please enter a valid management address."}));
    // The address stays the one stored by the first accepted edit, so the refused dialog wrote
    // nothing.
    EXPECT_EQ(GetCurrentGNI(false)->GetDevice("R1").getManageIpAddr(), "192.0.2.7");
    // A device name that is not in the inventory makes ShowCliSettingDlg return false.
    EXPECT_FALSE(live->ShowCliSettingDlg("NOPE", nullptr));
}

// The inventory is rebuilt so that R1 and CORE both refer to the credential entry "lab". Editing
// R1 must change the shared entry, record the key path, and never write the word "password" into
// the file.
TEST_F(DeviceSourcesTest, DeviceSettingsEditEveryFieldOfAnInventoryDeviceButNoPassword)
{
    // R1 and CORE share the credential entry "lab".
    auto data = std::make_shared<CNetworkData>(*GetCurrentGNI(false));
    data->AddCredential({"lab", "admin", ""});
    // A fresh CNetworkData is built with the credentials first, then every device re-added with
    // its reference set to "lab". The interfaces and switch ports are carried over.
    auto shared = std::make_shared<CNetworkData>();
    for (const CredentialEntry& c : data->Credentials())
        shared->AddCredential(c);
    for (const TopoDevice& d : data->Devices()) {
        DeviceSetting s = d.getSetting();
        s.setCredentialRef("lab");
        shared->AddDevice(s, d.getTopoInterfaces(), d.getSwitchPorts());
    }
    ASSERT_TRUE(CInventory::Save(fs->GetInventoryFile(), *shared));
    SetCurrentGNI(shared);
    // The key file only has to exist for the dialog to accept the path; its content is never
    // parsed here.
    const QString key = scratch.file("id_ed25519");
    ASSERT_TRUE(zctest::WriteAll(key, "not really a key"));

    GuiLiveAccessCenter* live = GuiLiveAccessCenter::Instance();
    QStringList labels;
    // The runner captures key and labels by reference, so it is only valid while this test body
    // runs.
    live->SetDialogRunner([&](QDialog& dlg) {
        // If a field is missing, the helper records a failure naming the control id instead of
        // dereferencing a null pointer.
        auto text = [&](int id, const QString& v) {
            auto* e = ui::Item<QLineEdit>(&dlg, id);
            EXPECT_NE(e, nullptr) << id;
            if (e)
                e->setText(v);
        };
        // What the device has is shown first.
        EXPECT_EQ(ui::Item<QComboBox>(&dlg, CDlgLiveDeviceSetting::kIdCredential)->currentText(), "lab");
        EXPECT_EQ(ui::Item<QLineEdit>(&dlg, CDlgLiveDeviceSetting::kIdUser)->text(), "admin");
        // No field of the dialog takes a password.
        for (QLineEdit* e : dlg.findChildren<QLineEdit*>())
            EXPECT_NE(e->echoMode(), QLineEdit::Password);
        auto* type = ui::Item<QComboBox>(&dlg, CDlgLiveDeviceSetting::kIdSubType);
        // Sub type items carry the DeviceSubType as item data, so findData finds L3Switch whatever
        // the list order.
        type->setCurrentIndex(type->findData(DeviceSubType::L3Switch));
        text(CDlgLiveDeviceSetting::kIdUser, "netops");
        text(CDlgLiveDeviceSetting::kIdKeyFile, key);
        ui::Item<QCheckBox>(&dlg, CDlgLiveDeviceSetting::kIdLegacy)->setChecked(true);
        text(CDlgLiveDeviceSetting::kIdPromptUser, ">");
        text(CDlgLiveDeviceSetting::kIdPromptEnable, "]");
        text(CDlgLiveDeviceSetting::kIdEnableCmd, "super");
        ui::Item<QCheckBox>(&dlg, CDlgLiveDeviceSetting::kIdEnableSecret)->setChecked(false);
        text(CDlgLiveDeviceSetting::kIdPaging, "screen-length 0 temporary");
        // Retrieval command fields have ids counting up from kIdRetrievalBase. The check below
        // expects offset 3 to be the Mac retrieval command.
        text(CDlgLiveDeviceSetting::kIdRetrievalBase + 3, "display mac-address");
        dlg.accept();
        return dlg.result();
    });
    ASSERT_TRUE(live->ShowDeviceSettingDlg("R1", DeviceSubType::Router, nullptr));

    auto reread = CInventory::Load(fs->GetInventoryFile(), fs->GetRootFolder());
    ASSERT_TRUE(reread);
    for (auto gni : {GetCurrentGNI(false), std::shared_ptr<const CNetworkData>(reread)}) {
        const DeviceSetting s = gni->GetDevice("R1").getSetting();
        EXPECT_EQ(s.getSubType(), DeviceSubType::L3Switch);
        EXPECT_TRUE(s.allowLegacyAlgorithms());
        EXPECT_EQ(s.getReadyPrompt(true), "]");
        EXPECT_EQ(s.getEnableCmd(), "super");
        EXPECT_FALSE(s.getEnableNeedsSecret());
        EXPECT_EQ(s.getPagingCmd(), "screen-length 0 temporary");
        EXPECT_EQ(s.getRetrievalCommand(RetrieveFlag::Mac), "display mac-address");
        // Fields the runner did not touch keep their earlier values; the Arp command stays "show
        // arp".
        EXPECT_EQ(s.getRetrievalCommand(RetrieveFlag::Arp), "show arp"); // left as it was
        EXPECT_EQ(s.getCredentialRef(), "lab");
        const CredentialEntry* c = gni->GetCredential("lab");
        ASSERT_NE(c, nullptr);
        // The user name belongs to the credential entry, not to the device, so CORE sees "netops"
        // too.
        EXPECT_EQ(c->username, "netops"); // the account, shared with CORE
        EXPECT_EQ(c->identityFile, key);
    }
    // Reads the raw inventory file, so no field name containing "password" may be written for any
    // device or credential.
    EXPECT_FALSE(zctest::ReadAll(fs->GetInventoryFile()).contains("password"));

    // A key file that is not there is refused; nothing is saved.
    ui::ScriptedAnswerer answers([](const QString& why) { ADD_FAILURE() << why.toStdString(); });
    answers.AnswerMessageBox(IDOK);
    live->SetDialogRunner([&](QDialog& dlg) {
        // Points the key path at a file that was never created.
        ui::Item<QLineEdit>(&dlg, CDlgLiveDeviceSetting::kIdKeyFile)->setText(scratch.file("missing_key"));
        dlg.accept();
        return dlg.result();
    });
    EXPECT_FALSE(live->ShowDeviceSettingDlg("R1", DeviceSubType::Router, nullptr));
    // value(0) returns an empty string when no message was shown, so the check fails instead of
    // indexing out of range. The text is printed on failure.
    EXPECT_TRUE(answers.MessageTexts().value(0).startsWith("The key file")) << answers.MessageTexts().value(0).toStdString();
    // The refused dialog left the shared entry's key path unchanged.
    EXPECT_EQ(GetCurrentGNI(false)->GetCredential("lab")->identityFile, key);

    // A new credential entry named in the account box is added to the inventory.
    live->SetDialogRunner([&](QDialog& dlg) {
        ui::Item<QLineEdit>(&dlg, CDlgLiveDeviceSetting::kIdAddress)->setText("10.0.0.2");
        // Typing a new name into the editable credential box creates a new entry named "core-only"
        // when the dialog is accepted.
        ui::Item<QComboBox>(&dlg, CDlgLiveDeviceSetting::kIdCredential)->setCurrentText("core-only");
        ui::Item<QLineEdit>(&dlg, CDlgLiveDeviceSetting::kIdUser)->setText("coreops");
        // The key field is cleared so the new entry carries no key path that would need to exist.
        ui::Item<QLineEdit>(&dlg, CDlgLiveDeviceSetting::kIdKeyFile)->clear();
        dlg.accept();
        return dlg.result();
    });
    ASSERT_TRUE(live->ShowDeviceSettingDlg("CORE", DeviceSubType::Switch, nullptr));
    auto gni = GetCurrentGNI(false);
    EXPECT_EQ(gni->GetDevice("CORE").getSetting().getCredentialRef(), "core-only");
    ASSERT_NE(gni->GetCredential("core-only"), nullptr);
    EXPECT_EQ(gni->GetCredential("core-only")->username, "coreops");
    // Moving CORE to its own entry leaves "lab" with the user name set earlier.
    EXPECT_EQ(gni->GetCredential("lab")->username, "netops");
}

// Right-clicking a device in the picker offers a one-item menu. Choosing open terminal creates a
// top-level terminal window owned by the picker's parent.
TEST_F(DeviceSourcesTest, InventoryPickerOpensATerminalToADevice)
{
    auto data = std::make_shared<CNetworkData>();
    DeviceSetting local;
    local.setHostname("LOCAL");
    local.setManageIpAddr("127.0.0.1");
    local.setPort(1); // refused at once: no device is needed to see the window
    data->AddDevice(local, {{"Gi0/1", "", ""}});
    SetCurrentGNI(data);
    QWidget owner;
    // The picker is built directly, not through a dialog runner, and its tree is read right away.
    // This shows the tree is filled from the current data when the picker is constructed.
    CDlgSelectDeviceAndInterface picker(&owner);
    QTreeWidgetItem* device = picker.GetTree()->topLevelItem(0);
    ASSERT_NE(device, nullptr);
    ui::ScriptedAnswerer answers([](const QString& why) { ADD_FAILURE() << why.toStdString(); });
    // The scripted menu answer picks the open-terminal command when the context menu appears.
    answers.AnswerMenu(defui::kCmdOpenTerminal);
    picker.OnRClickTree(device, QPoint(5, 5));
    ASSERT_EQ(answers.Prompts().size(), 1u);
    // The menu offered exactly one item.
    EXPECT_EQ(answers.Prompts()[0].menu.GetMenuItemCount(), 1);
    auto* terminal = owner.findChild<CTerminalWindow*>();
    // findChild searches the owner's descendants, so the window must be parented to the owner.
    // isWindow confirms it is still a separate top-level window.
    ASSERT_NE(terminal, nullptr) << "the terminal belongs to the window the picker came from";
    EXPECT_TRUE(terminal->isWindow());
    EXPECT_EQ(terminal->GetDeviceName(), "LOCAL");
    terminal->close();
    // An interface has no menu.
    picker.OnRClickTree(device->child(0), QPoint(5, 5));
    // The prompt count stays at 1, so right-clicking an interface opens no menu.
    EXPECT_EQ(answers.Prompts().size(), 1u);
}

} // namespace
