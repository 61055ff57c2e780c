// The define-change page driven offscreen: tree shape, menus and their removals, the commands,
// the template panel, the single-device panels and the pickers, with scripted answers.
#include "CMCommonUtil.h"
#include "ControlId.h"
#include "KvEnvironment.h"
#include "KvFileSystem.h"
#include "Message.h"
#include "ScriptedAnswerer.h"
#include "TestUtil.h"
#include "ZChange.h"
#include "definition/DefinitionUi.h"
#include "definition/DeviceImport.h"
#include "definition/DlgBatchDefineChange.h"
#include "definition/DlgChangeProperties.h"
#include "definition/DlgSelectDeviceFromMap.h"
#include "definition/DlgSingleDefineGeneralUI.h"
#include "definition/DlgZChangeDefineChange.h"
#include "definition/TemplateParser.h"
#include "map/MapPath.h"
#include "map/ZMapDocument.h"
#include "netdata/NetworkData.h"
#include "summary/DlgChildSummaryNote.h"
#include "summary/DlgCommonRichEdit.h"
#include "summary/DlgEditDeviceNote.h"
#include "tasks/StepPages.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QMouseEvent>
#include <QGroupBox>
#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// Collects the column-0 texts of the direct children in order, so the tree's shape can be compared
// with a plain list.
QStringList ChildTexts(QTreeWidgetItem* parent)
{
    QStringList out;
    for (int i = 0; i < parent->childCount(); ++i)
        out << parent->child(i)->text(0);
    return out;
}

// Collects menu item ids in order. Separators show up as 0 in the expected lists.
std::vector<UINT> Ids(const ui::CMenu& menu)
{
    std::vector<UINT> ids;
    for (int i = 0; i < menu.GetMenuItemCount(); ++i)
        ids.push_back(menu.GetMenuItemID(i));
    return ids;
}

// Runs the change definition's dialogs with a test function instead of the user.
class RunnerScope {
public:
    // Keeps the previous runner and puts it back in the destructor, so a test that fails early
    // still restores the change definition's own runner.
    explicit RunnerScope(defui::DialogRunner r) { m_old = defui::SetDialogRunner(std::move(r)); }
    ~RunnerScope() { defui::SetDialogRunner(std::move(m_old)); }

private:
    defui::DialogRunner m_old;
};

class PageTest : public ::testing::Test {
protected:
    // Each test starts from a fresh task file in a scratch folder, with no current network
    // information and a reset environment.
    void SetUp() override
    {
        ASSERT_TRUE(change.Create(scratch.file("task.zchange"), QStringLiteral("Task"), false));
        SetCurrentGNI(nullptr);
        KvEnvironment::Instance()->Reset();
    }
    void TearDown() override
    {
        // The page was given a pointer to `change`, so the page is destroyed before the change is
        // closed.
        page.reset();
        CDeviceImport::Install(); // back to the module's own picker and import
        SetCurrentGNI(nullptr);
        KvEnvironment::Instance()->Reset();
        change.Close(false);
    }

    // The page gets a fixed 900×600 size and is shown. This makes the geometry and
    // popup-visibility checks in the tests meaningful.
    void Open()
    {
        page = std::make_unique<CDlgZChangeDefineChange>(&change, nullptr);
        page->resize(900, 600);
        page->show();
    }
    CDeviceTreeAccessor* Tree() { return page->GetTree(); }
    QTreeWidgetItem* Entry(const QString& id) { return Tree()->FindChangeEntry(id); }
    // Category kinds here are one lower than the role numbers used with AddDeviceToCategory. A
    // device added with role 1 appears under Category(id, 0), role 2 under kind 1, and so on.
    QTreeWidgetItem* Category(const QString& id, int kind) { return CDeviceTreeAccessor::GetCategory(Entry(id), kind); }
    void Select(QTreeWidgetItem* item) { Tree()->setCurrentItem(item); }

    // Saves a map with one page, "Core": R1 and R2 are joined by a link Gi0/0–Gi0/1, and LONE has
    // no link. The picker therefore offers R1 with Gi0/0, R2 with Gi0/1 and LONE with no
    // interfaces.
    void WriteMap()
    {
        ZMapInternalPath p = change.GetZMapInternalPath();
        zmap::CZMapDocument doc;
        int pg = -1;
        ASSERT_TRUE(doc.AddPage(QStringLiteral("Core"), &pg));
        ASSERT_TRUE(doc.AddDevice(pg, {QStringLiteral("R1"), zmap::DeviceKind::Router, QPointF(50, 50), {}}));
        ASSERT_TRUE(doc.AddDevice(pg, {QStringLiteral("R2"), zmap::DeviceKind::Switch, QPointF(250, 50), {}}));
        ASSERT_TRUE(doc.AddDevice(pg, {QStringLiteral("LONE"), zmap::DeviceKind::Router, QPointF(250, 250), {}}));
        ASSERT_TRUE(doc.AddLink(pg, {QStringLiteral("R1"), QStringLiteral("Gi0/0"), QStringLiteral("R2"),
                                     QStringLiteral("Gi0/1")}));
        ASSERT_TRUE(doc.Save(p.zipPath));
    }

    zctest::ScratchDir scratch;
    CZChange change;
    std::unique_ptr<CDlgZChangeDefineChange> page;
};

TEST_F(PageTest, MadeByTheStepFactoryAndOpensOnTheTemplate)
{
    QWidget parent;
    QWidget* made = CreateStepPage(steppage::kDefineChange, &change, nullptr, &parent);
    ASSERT_NE(made, nullptr);
    // The step factory's page for this step must implement the define-change page interface.
    EXPECT_NE(dynamic_cast<IDefineChangePage*>(made), nullptr);

    change.m_progress = 0;
    Open();
    // Opening the page sets the task's progress from 0 to 100 and starts with the template item
    // selected.
    EXPECT_DOUBLE_EQ(change.m_progress, 100.0);
    EXPECT_EQ(Tree()->GetProgressStep(), -1);
    EXPECT_EQ(Tree()->currentItem(), Tree()->topLevelItem(0));
    EXPECT_EQ(page->GetVisiblePanel(), page->GetTemplatePanel());
    // The panel sits 15 pixels right of the group box.
    auto* group = ui::Item<QWidget>(page.get(), CDlgZChangeDefineChange::kIdGroupBox);
    EXPECT_EQ(page->GetVisiblePanel()->geometry().left(), group->geometry().left() + group->geometry().width() + 15);
}

TEST_F(PageTest, SelectionChoosesThePanel)
{
    QString c2 = change.AddNewConfigChange("b");
    change.AddDeviceToCategory("Change1", 1, "R1");
    change.AddInterfaceToDevice("Change1", "R1", {"Gi0/1"});
    change.AddDeviceToCategory(c2, 2, "NEW");
    change.AddImpactedDevice("IMP");
    Open();
    Select(Entry(c2));
    ASSERT_EQ(page->GetVisiblePanel(), page->GetSummaryNotePanel());
    // The note type follows the selection: 1 for a change entry, 4 for that category, and 6 with
    // an empty name for the impacted-devices root.
    EXPECT_EQ(page->GetSummaryNotePanel()->GetNoteType(), 1);
    EXPECT_EQ(page->GetSummaryNotePanel()->GetNoteName(), c2);
    Select(Category(c2, 2));
    EXPECT_EQ(page->GetSummaryNotePanel()->GetNoteType(), 4);
    Select(Tree()->GetImpactedRoot());
    EXPECT_EQ(page->GetSummaryNotePanel()->GetNoteType(), 6);
    EXPECT_EQ(page->GetSummaryNotePanel()->GetNoteName(), QString());

    // An interface under a device in the first category selects the single-device panel for its
    // device and change.
    Select(Category("Change1", 0)->child(0)->child(0)); // an interface
    ASSERT_EQ(page->GetVisiblePanel(), page->GetSingleDevicePanel());
    EXPECT_EQ(page->GetSingleDevicePanel()->GetDeviceName(), "R1");
    EXPECT_EQ(page->GetSingleDevicePanel()->GetChangeId(), "Change1");

    // A device in the second category and an impacted device both use the configuration-file panel
    // instead.
    Select(Category(c2, 1)->child(0));
    EXPECT_EQ(page->GetVisiblePanel(), page->GetCfgFilePanel());
    Select(Tree()->GetImpactedRoot()->child(0));
    EXPECT_EQ(page->GetVisiblePanel(), page->GetCfgFilePanel());
    Select(Tree()->GetTemplateItem());
    EXPECT_EQ(page->GetVisiblePanel(), page->GetTemplatePanel());
}

TEST_F(PageTest, MenusAndTheirRemovals)
{
    QString c2 = change.AddNewConfigChange("b");
    change.AddDeviceToCategory("Change1", 1, "R1");
    change.AddInterfaceToDevice("Change1", "R1", {"Gi0/1"});
    change.AddDeviceToCategory("Change1", 2, "NEW");
    change.AddImpactedDevice("IMP");
    Open();
    using V = std::vector<UINT>;
    // The first change's menu has one item fewer than a later change's menu.
    EXPECT_EQ(Ids(page->ContextMenuFor(Entry("Change1"))), V({34924, 34925, 34927}));
    EXPECT_EQ(Ids(page->ContextMenuFor(Entry(c2))), V({34924, 34926, 34925, 34927}));
    EXPECT_EQ(Ids(page->ContextMenuFor(Category("Change1", 3))), V({34867, 34868, 34869}));
    EXPECT_EQ(Ids(page->ContextMenuFor(Tree()->GetImpactedRoot())), V({34867, 34868, 34869}));
    QTreeWidgetItem* r1 = Category("Change1", 0)->child(0);
    // Menus shrink by kind: devices in the first category have the longest menu, devices in the
    // second category have one item fewer, and impacted devices one fewer again. A 0 is a
    // separator.
    EXPECT_EQ(Ids(page->ContextMenuFor(r1)), V({34865, 34990, 0, 34923, 34965, 34862}));
    EXPECT_EQ(Ids(page->ContextMenuFor(Category("Change1", 1)->child(0))), V({34865, 34990, 0, 34923, 34862}));
    EXPECT_EQ(Ids(page->ContextMenuFor(Tree()->GetImpactedRoot()->child(0))), V({34865, 34990, 0, 34862}));
    EXPECT_EQ(Ids(page->ContextMenuFor(r1->child(0))), V({34899}));
    EXPECT_EQ(page->ContextMenuFor(Tree()->GetTemplateItem()).GetMenuItemCount(), 0);

    // Shared workspace: no network information, no menu; an unknown device loses the settings.
    KvEnvironment::Instance()->SetShareWorkspace(true);
    EXPECT_EQ(page->ContextMenuFor(r1).GetMenuItemCount(), 0);
    auto data = std::make_shared<CNetworkData>();
    DeviceSetting s;
    s.setHostname("IMP");
    data->AddDevice(s);
    SetCurrentGNI(data);
    // R1 is not in the network data, which holds only IMP, so R1 gets a short menu. IMP, which is
    // known, gets a different one.
    EXPECT_EQ(Ids(page->ContextMenuFor(r1)), V({34922, 34964, 34866}));
    EXPECT_EQ(Ids(page->ContextMenuFor(Tree()->GetImpactedRoot()->child(0))), V({34860, 34861, 34990, 0, 34866}));

    // A right click shows the menu and runs the chosen command.
    KvEnvironment::Instance()->Reset();
    ui::ScriptedAnswerer answers([](const QString& why) { ADD_FAILURE() << why.toStdString(); });
    answers.AnswerMenu(34862);
    // The answered command removes the device both from the tree and from the change's role-2
    // list.
    page->OnRClickTree(Category("Change1", 1)->child(0), QPoint(10, 10));
    EXPECT_EQ(Category("Change1", 1)->childCount(), 0);
    DeviceSet added;
    change.GetDeviceListByDeviceRole("Change1", 2, added);
    EXPECT_TRUE(added.empty());
}

TEST_F(PageTest, QuickAddPopupFollowsClicksAndSendsItsCommands)
{
    change.AddDeviceToCategory("Change1", 1, "R1");
    int asked = 0;
    // The hook counts how often it is asked and always picks R7 with no interface.
    CCMCommonUtil::SetSelectDeviceAndInterfaceHook([&](std::set<LinkEntry>& chosen) {
        ++asked;
        chosen = {{"R7", ""}};
        return true;
    });
    Open();
    QWidget* popup = page->GetQuickAddPopup();
    // The popup acts on the current item, so the category is selected before it is clicked.
    Select(Category("Change1", 2));
    page->OnClickTree(Category("Change1", 2));
    EXPECT_TRUE(popup->isVisible());
    // The popup shows for a category and for the impacted root. It hides for a device and when the
    // tree loses focus.
    page->OnClickTree(Entry("Change1")); // a change entry leaves it as it is
    EXPECT_TRUE(popup->isVisible());
    // Pressing the popup's button asks the hook once and puts R7 under the selected category.
    ui::Item<QPushButton>(popup, CDlgZChangeDefineChange::kIdQuickSelect)->click();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(ChildTexts(Category("Change1", 2)), QStringList({"R7"}));
    page->OnClickTree(Category("Change1", 0)->child(0));
    EXPECT_FALSE(popup->isVisible());
    page->OnClickTree(Tree()->GetImpactedRoot());
    EXPECT_TRUE(popup->isVisible());
    page->OnKillFocusTree();
    EXPECT_FALSE(popup->isVisible());
}

TEST_F(PageTest, TemplateAppliedMessageRelabelsThatChange)
{
    change.AddDeviceToCategory("Change1", 1, "R1");
    Open();
    change.BatchApplyConfigLet("Change1", {"R1"}, "a\nb", 1, 0, 0, 0);
    QString id = "Change1";
    // The message takes a pointer to the change id and returns 1. The device label then shows its
    // configlet line count: "a\nb" is two lines, hence R1(2).
    EXPECT_EQ(ui::SendMessage(page.get(), WM_USER + 5000, reinterpret_cast<WPARAM>(&id), 0), 1);
    EXPECT_EQ(ChildTexts(Category("Change1", 0)), QStringList({"R1(2)"}));
}

TEST_F(PageTest, AddDevicesGroupsInterfacesAndRefusesDuplicates)
{
    std::set<LinkEntry> answer = {{"R1", "Gi0/1"}, {"R1", "Gi0/2"}, {"R2", ""}};
    CCMCommonUtil::SetSelectDeviceAndInterfaceHook([&](std::set<LinkEntry>& chosen) {
        chosen = answer;
        return true;
    });
    Open();
    Select(Category("Change1", 0));
    // The same answer is given twice. R1 and R2 still appear once each, and R1's two interfaces
    // are grouped under it as children and in the change.
    page->OnCommand(34867);
    page->OnCommand(34867);
    EXPECT_EQ(ChildTexts(Category("Change1", 0)), QStringList({"R1(0)", "R2(0)"}));
    EXPECT_EQ(ChildTexts(Category("Change1", 0)->child(0)), QStringList({"Gi0/1", "Gi0/2"}));
    StringList ifs;
    change.GetIfName("Change1", "R1", ifs);
    EXPECT_EQ(ifs, StringList({"Gi0/1", "Gi0/2"}));

    // Other categories and the impacted root take the devices without interfaces.
    Select(Tree()->GetImpactedRoot());
    page->OnCommand(34867);
    EXPECT_EQ(ChildTexts(Tree()->GetImpactedRoot()), QStringList({"R1", "R2"}));
    EXPECT_EQ(change.GetImpactedDevice(), DeviceSet({"R1", "R2"}));

    // A command on an item of the wrong kind does nothing.
    Select(Tree()->GetTemplateItem());
    answer = {{"X", ""}};
    page->OnCommand(34867);
    EXPECT_EQ(change.GetDeviceList().count("X"), 0u);

    // Move to impacted, configuration-file import.
    Select(Category("Change1", 0)->child(1));
    // The second child is R2. After the command it has left the first category and only R1
    // remains.
    page->OnCommand(34923);
    EXPECT_EQ(ChildTexts(Category("Change1", 0)), QStringList({"R1(0)"}));
    // The import hook supplies two names, which land under Category 3, the role-4 category.
    CCMCommonUtil::SetImportDlgHook([](StringList& devices) {
        devices = {"CFG1", "CFG2"};
        return true;
    });
    Select(Category("Change1", 3));
    page->OnCommand(34869);
    EXPECT_EQ(ChildTexts(Category("Change1", 3)), QStringList({"CFG1", "CFG2"}));
}

TEST_F(PageTest, MapImportTwiceIntoChangedDevicesFindsNothingNewTheSecondTime)
{
    WriteMap();
    Open();
    std::vector<DeviceInterfaceMap> offered;
    // Records the device-to-interface map the picker shows, accepts it and returns 1 as the dialog
    // result. Any other dialog returns 0.
    RunnerScope runner([&](QDialog& dlg) {
        auto* picker = dynamic_cast<CDlgSelectDeviceFromMap*>(&dlg);
        EXPECT_NE(picker, nullptr);
        if (!picker)
            return 0;
        QTreeWidget* tree = picker->GetTree();
        DeviceInterfaceMap shown;
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            auto& v = shown[tree->topLevelItem(i)->text(0)];
            for (int j = 0; j < tree->topLevelItem(i)->childCount(); ++j)
                v.push_back(tree->topLevelItem(i)->child(j)->text(0));
        }
        offered.push_back(shown);
        picker->accept();
        return 1;
    });
    ui::ScriptedAnswerer answers([](const QString& why) { ADD_FAILURE() << why.toStdString(); });
    Select(Category("Change1", 0));
    page->OnCommand(34868);
    ASSERT_EQ(offered.size(), 1u);
    EXPECT_EQ(offered[0], DeviceInterfaceMap({{"LONE", {}}, {"R1", {"Gi0/0"}}, {"R2", {"Gi0/1"}}}));
    EXPECT_EQ(ChildTexts(Category("Change1", 0)), QStringList({"LONE(0)", "R1(0)", "R2(0)"}));

    // This time everything on the map is already there. A message is shown instead of the picker,
    // so `offered` stays at one entry.
    answers.AnswerMessageBox(IDOK);
    page->OnCommand(34868);
    EXPECT_EQ(offered.size(), 1u);
    EXPECT_EQ(answers.MessageTexts(),
              QStringList({"All devices and visible interfaces on the Z-map have been existed under current node, please "
                           "click OK to continue."}));

    // A device held with only some of its interfaces is offered again with the new ones only.
    change.RemoveInterfaceFromDevice("Change1", "R1", {"Gi0/0"});
    // After Gi0/0 is removed from R1, only that interface is offered, for R1 alone.
    page->OnCommand(34868);
    ASSERT_EQ(offered.size(), 2u);
    EXPECT_EQ(offered[1], DeviceInterfaceMap({{"R1", {"Gi0/0"}}}));

    // Into another category the same devices are offered each time and nothing doubles.
    Select(Category("Change1", 1));
    // This category holds no interfaces. Both runs offer the same map, and the devices are added
    // once, without counts.
    page->OnCommand(34868);
    page->OnCommand(34868);
    ASSERT_EQ(offered.size(), 4u);
    EXPECT_EQ(offered[3], offered[2]);
    EXPECT_EQ(ChildTexts(Category("Change1", 1)), QStringList({"LONE", "R1", "R2"}));
}

TEST_F(PageTest, TheBarBesideTheTreeIsDraggedAndRemembered)
{
    zctest::ScratchDir user;
    // The remembered width goes into a scratch user folder, and the old folder is restored at the
    // end of the test.
    const QString oldUser = KvFileSystem::GetUserDataFolder();
    KvFileSystem::SetUserDataFolder(user.path());
    Open();
    QWidget* bar = ui::Item<QWidget>(page.get(), CDlgZChangeDefineChange::kIdSplitter);
    ASSERT_NE(bar, nullptr);
    const int before = page->TreeWidth();
    QGroupBox* group = ui::Item<QGroupBox>(page.get(), CDlgZChangeDefineChange::kIdGroupBox);
    ASSERT_NE(group, nullptr);
    // The bar sits directly right of the group box, and the panel follows after kPanelGap.
    EXPECT_EQ(bar->geometry().left(), group->geometry().right() + 1);

    // Drag 60 pixels to the right.
    const QPoint start = bar->rect().center();
    QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, start);
    // The move is sent with the left button held, so the bar treats it as a drag between press and
    // release.
    QMouseEvent move(QEvent::MouseMove, QPointF(start + QPoint(60, 0)), bar->mapToGlobal(QPointF(start + QPoint(60, 0))),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(bar, &move);
    QTest::mouseRelease(bar, Qt::LeftButton, Qt::NoModifier, start + QPoint(60, 0));
    // The tree and group box grow by exactly the 60 pixels dragged, and the panel moves with them.
    EXPECT_EQ(page->TreeWidth(), before + 60);
    EXPECT_EQ(group->width(), before + 60);
    EXPECT_EQ(page->GetVisiblePanel()->geometry().left(), group->geometry().right() + 1 + CDlgZChangeDefineChange::kPanelGap);

    // The next page opens with it; a page too narrow for it keeps a usable panel.
    page.reset();
    Open();
    EXPECT_EQ(page->TreeWidth(), before + 60);
    // A width of 5000 is far more than the 900-pixel page. The panel still keeps at least 300
    // pixels and stays inside the page.
    page->SetTreeWidth(5000, false);
    EXPECT_GE(page->GetVisiblePanel()->width(), 300);
    EXPECT_TRUE(page->rect().contains(page->GetVisiblePanel()->geometry()));
    page.reset();
    KvFileSystem::SetUserDataFolder(oldUser);
}

TEST_F(PageTest, MapImportReadsTheSavedMapWhileItsWindowIsClosed)
{
    WriteMap();
    // The map was shown on page "Core" once; its window is closed and its scratch page files
    // are gone, but the task's map file holds the devices.
    const ZMapInternalPath p = change.GetZMapInternalPath();
    // The current page path points at the "Core" page file, which does not exist on disk.
    change.SetCurSubPagePath(CMapPath(p.zipPath, p.unzipPath).GetPageFilePath("Core"));
    ASSERT_FALSE(QFileInfo::exists(change.GetCurSubPagePath()));
    Open();
    std::vector<QStringList> offered;
    RunnerScope runner([&](QDialog& dlg) {
        auto* picker = dynamic_cast<CDlgSelectDeviceFromMap*>(&dlg);
        if (!picker)
            return 0;
        QStringList names;
        for (int i = 0; i < picker->GetTree()->topLevelItemCount(); ++i)
            names << picker->GetTree()->topLevelItem(i)->text(0);
        offered.push_back(names);
        picker->accept();
        return 1;
    });
    ui::ScriptedAnswerer answers([](const QString& why) { ADD_FAILURE() << why.toStdString(); });
    Select(Tree()->GetImpactedRoot());
    page->OnCommand(34868);
    ASSERT_EQ(offered.size(), 1u);
    // Devices are read from the saved map file even though the page file is missing, and they are
    // listed in name order.
    EXPECT_EQ(offered[0], QStringList({"LONE", "R1", "R2"}));
    EXPECT_EQ(ChildTexts(Tree()->GetImpactedRoot()), QStringList({"LONE", "R1", "R2"}));

    // A page path that names no page of the map: every page's devices.
    change.SetCurSubPagePath(CMapPath(p.zipPath, p.unzipPath).GetPageFilePath("Gone"));
    Select(Category("Change1", 1));
    page->OnCommand(34868);
    ASSERT_EQ(offered.size(), 2u);
    EXPECT_EQ(offered[1], QStringList({"LONE", "R1", "R2"}));
}

TEST_F(PageTest, MapImportWithoutDevicesSaysSo)
{
    // No map was written, so the command shows a message instead of the picker.
    Open();
    ui::ScriptedAnswerer answers([](const QString& why) { ADD_FAILURE() << why.toStdString(); });
    answers.AnswerMessageBox(IDOK);
    Select(Tree()->GetImpactedRoot());
    page->OnCommand(34868);
    EXPECT_EQ(answers.MessageTexts(), QStringList({"There is no device in the current map."}));
}

TEST_F(PageTest, NewChangeCopiesAllConfigChanges)
{
    QString c2 = change.AddNewConfigChange("two");
    change.AddDeviceToCategory("Change1", 1, "R1");
    change.AddInterfaceToDevice("Change1", "R1", {"Gi0/1", "Gi0/2"});
    change.AddDeviceToCategory("Change1", 3, "OLD");
    change.AddDeviceToCategory(c2, 1, "R9");
    change.AddDeviceToCategory(c2, 4, "UP");
    Open();
    QString initialCaption;
    RunnerScope runner([&](QDialog& dlg) {
        auto* props = dynamic_cast<CDlgChangeProperties*>(&dlg);
        // Reads the caption the source box starts with, checks the default alias, ticks the first
        // source item and accepts.
        EXPECT_NE(props, nullptr);
        if (!props)
            return 0;
        initialCaption = props->GetSourceBox()->GetCaption();
        EXPECT_EQ(ui::Item<QLineEdit>(props, CDlgChangeProperties::kIdAlias)->text(), "Alias");
        // Check "All Config Change".
        props->GetSourceBox()->GetTree()->topLevelItem(0)->setCheckState(0, Qt::Checked);
        props->accept();
        return 1;
    });
    Select(Entry("Change1"));
    page->OnCommand(34924);
    EXPECT_EQ(initialCaption, "Change1;"); // the selected change is the source at first
    StringList changes = change.GetConfigChangeList();
    ASSERT_EQ(changes.size(), 3u);
    QString c3 = changes.back();
    EXPECT_EQ(change.GetChangeAlias(c3), "Alias");
    // Top-level order: the new change comes right before the impacted devices.
    EXPECT_EQ(Tree()->topLevelItem(3), Entry(c3));
    EXPECT_EQ(Tree()->topLevelItem(3)->text(0), c3 + "(Alias)");
    // The new change merges both sources. R1 with its interfaces comes from Change1 and R9 from
    // c2. OLD (role 3) and UP (role 4) land in Category 2 and 3.
    EXPECT_EQ(ChildTexts(Category(c3, 0)), QStringList({"R1(0)", "R9(0)"}));
    EXPECT_EQ(ChildTexts(Category(c3, 0)->child(0)), QStringList({"Gi0/1", "Gi0/2"}));
    EXPECT_EQ(ChildTexts(Category(c3, 2)), QStringList({"OLD"}));
    EXPECT_EQ(ChildTexts(Category(c3, 3)), QStringList({"UP"}));
}

TEST_F(PageTest, ChangePropertiesRemoveChangeAndClearConfiglets)
{
    QString c2 = change.AddNewConfigChange("two");
    change.AddDeviceToCategory(c2, 1, "R1");
    change.BatchApplyConfigLet(c2, {"R1"}, "a\nb", 1, 1, 0, 0);
    Open();
    RunnerScope runner([&](QDialog& dlg) {
        auto* props = dynamic_cast<CDlgChangeProperties*>(&dlg);
        if (!props)
            return 0;
        // The change being edited is not offered as its own source, and the source list is
        // disabled.
        EXPECT_FALSE(props->GetSourceItem(c2)); // the edited change is not its own source
        EXPECT_FALSE(ui::Item<QWidget>(props, CDlgChangeProperties::kIdSources)->isEnabled());
        ui::Item<QLineEdit>(props, CDlgChangeProperties::kIdAlias)->setText("renamed");
        props->accept();
        return 1;
    });
    Select(Entry(c2));
    page->OnCommand(34925);
    EXPECT_EQ(Entry(c2)->text(0), c2 + "(renamed)");
    EXPECT_EQ(change.GetChangeAlias(c2), "renamed");
    // Renaming keeps the configlet: R1 still shows its two lines.
    EXPECT_EQ(ChildTexts(Category(c2, 0)), QStringList({"R1(2)"}));

    Select(Entry(c2));
    // After the command R1 shows zero lines, and configuration index 1 of its configlet is empty
    // too.
    page->OnCommand(34927);
    EXPECT_EQ(ChildTexts(Category(c2, 0)), QStringList({"R1(0)"}));
    EXPECT_TRUE(change.GetConfigLet(c2, "R1").GetConfig(1).empty());

    Select(Entry("Change1"));
    page->OnCommand(34926); // the first change stays
    EXPECT_TRUE(change.IsConfigChangeIn("Change1"));
    Select(Entry(c2));
    page->OnCommand(34926);
    // The second change is removed both from the task and from the tree.
    EXPECT_FALSE(change.IsConfigChangeIn(c2));
    EXPECT_EQ(Entry(c2), nullptr);
}

TEST_F(PageTest, DeviceSettingsMessages)
{
    change.AddImpactedDevice("GHOST");
    Open();
    ui::ScriptedAnswerer answers([](const QString& why) { ADD_FAILURE() << why.toStdString(); });
    // Three OK answers are queued for the three messages expected below.
    answers.AnswerMessageBox(IDOK);
    answers.AnswerMessageBox(IDOK);
    answers.AnswerMessageBox(IDOK);
    Select(Tree()->GetImpactedRoot());
    page->OnCommand(34865);
    // The impacted root is not a device. The first command shows a "select a device" message and
    // the second shows nothing.
    page->OnCommand(34861); // not a device: nothing
    Select(Tree()->GetImpactedRoot()->child(0));
    // GHOST is not in any network data, so both commands report that its settings are missing.
    page->OnCommand(34865);
    page->OnCommand(34861);
    EXPECT_EQ(answers.MessageTexts(), QStringList({"Please select a device to view its setting.",
                                                   "The device's setting is not available in current workspace.",
                                                   "The device's CLI setting is not available in current workspace."}));
}

// ---- template panel -----------------------------------------------------------------------------

struct TextRun {
    QString text;
    QColor colour;
    double points;
};

// Merges consecutive fragments of the same colour, across blocks as well, so line breaks
// disappear, for example "old1" and "old2" become "old1old2". The point size kept is that of the
// first fragment in each run.
std::vector<TextRun> Runs(QTextEdit* edit)
{
    std::vector<TextRun> runs;
    for (QTextBlock b = edit->document()->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            QTextFragment f = it.fragment();
            if (!runs.empty() && runs.back().colour == f.charFormat().foreground().color())
                runs.back().text += f.text();
            else
                runs.push_back({f.text(), f.charFormat().foreground().color(), f.charFormat().fontPointSize()});
        }
    return runs;
}

class TemplatePanelTest : public PageTest {
protected:
    // Sets up A, B and C in Change1's first category and B also in c2. B holds two lines in
    // Change1, one line in c2 and a rollback "undo" in Change1.
    void SetUp() override
    {
        PageTest::SetUp();
        c2 = change.AddNewConfigChange("two");
        for (const char* d : {"A", "B", "C"})
            change.AddDeviceToCategory("Change1", 1, d);
        change.AddDeviceToCategory(c2, 1, "B");
        change.BatchApplyConfigLet("Change1", {"B"}, "old1\nold2", 1, 0, 0, 0);
        change.BatchApplyConfigLet(c2, {"B"}, "other", 1, 0, 0, 0);
        change.BatchApplyConfigLet("Change1", {"B"}, "undo", 1, 0, 1, 0);
        Open();
        panel = page->GetTemplatePanel();
        devices = ui::Item<QComboBox>(panel, CDlgBatchDefineChange::kIdDevices);
        edit = ui::Item<QPlainTextEdit>(panel, CDlgBatchDefineChange::kIdTemplate);
        preview = ui::Item<QTextEdit>(panel, CDlgBatchDefineChange::kIdPreview);
    }
    QString c2;
    CDlgBatchDefineChange* panel = nullptr;
    QComboBox* devices = nullptr;
    QPlainTextEdit* edit = nullptr;
    QTextEdit* preview = nullptr;
};

TEST_F(TemplatePanelTest, PreviewColoursAndOrder)
{
    // Eleven line breaks mean twelve sample lines in the placeholder.
    EXPECT_EQ(edit->placeholderText().count('\n'), 11); // twelve sample lines
    ASSERT_EQ(devices->count(), 3);
    // Selects B, the device with configlets in both changes, so the preview shows both.
    devices->setCurrentIndex(1);
    panel->OnCbnSelchangeDevice();
    edit->setPlainText("new ${hostname}");
    const QColor header(181, 0, 200), blue(0, 0, 255), red(255, 0, 0);
    std::vector<TextRun> runs = Runs(preview);
    // Line ends end paragraphs, so each run is one colour across its lines.
    ASSERT_EQ(runs.size(), 5u);
    EXPECT_EQ(runs[0].colour, header);
    EXPECT_EQ(runs[0].text, "============================= Change1 - Configlet =============================");
    EXPECT_EQ(runs[1].colour, blue);
    EXPECT_EQ(runs[1].text, "old1old2");
    EXPECT_EQ(runs[2].colour, red);
    EXPECT_EQ(runs[2].text, "new B"); // parsed for the device, only under the current change
    EXPECT_EQ(runs[3].colour, header);
    EXPECT_TRUE(runs[3].text.contains(c2 + " - Configlet"));
    EXPECT_EQ(runs[4].colour, blue);
    EXPECT_EQ(runs[4].text, "other");
    // Header runs are drawn at 9 points.
    EXPECT_DOUBLE_EQ(runs[0].points, 9.0);

    // Rollback: caption, headers and lines follow.
    panel->OnBnClickedRollback();
    EXPECT_EQ(ui::Item<QWidget>(panel, CDlgBatchDefineChange::kIdOverwrite)->property("text").toString(),
              "Overwrite Existing Rollback");
    EXPECT_TRUE(preview->toPlainText().contains("Change1 - Rollback"));
    EXPECT_TRUE(preview->toPlainText().contains("undo"));
    EXPECT_FALSE(preview->toPlainText().contains("old1"));
}

TEST_F(TemplatePanelTest, ArrowsWrapAround)
{
    ASSERT_EQ(devices->currentText(), "A");
    // The arrows wrap around: before the first device comes the last, C, and after C comes A
    // again.
    panel->OnBnClickedPrev();
    EXPECT_EQ(panel->GetCurrentDevice(), "C");
    panel->OnBnClickedNext();
    EXPECT_EQ(panel->GetCurrentDevice(), "A");
    // Arrow keys act as the buttons while the focus is elsewhere.
    panel->setFocus();
    QTest::keyClick(panel, Qt::Key_Left);
    EXPECT_EQ(panel->GetCurrentDevice(), "C");
    QTest::keyClick(panel, Qt::Key_Right);
    EXPECT_EQ(panel->GetCurrentDevice(), "A");
}

TEST_F(TemplatePanelTest, ApplyMessagesAndEffects)
{
    ui::ScriptedAnswerer answers([](const QString& why) { ADD_FAILURE() << why.toStdString(); });
    answers.AnswerMessageBox(IDOK);
    // With an empty template nothing is applied, and only the message appears.
    panel->OnBnClickedApply();
    EXPECT_EQ(answers.MessageTexts().back(), "The Config Template can not be empty.");

    edit->setPlainText("line ${hostname}");
    answers.AnswerMessageBox(IDOK);
    // The to-do location moves from 0 to 1 after a successful apply.
    EXPECT_EQ(change.GetToDoLocation(), 0);
    panel->OnBnClickedApply();
    EXPECT_EQ(answers.MessageTexts().back(), "The current configlet template has been applied to the devices successfully.");
    EXPECT_EQ(answers.Prompts().back().flags & MB_ICONMASK, MB_ICONINFORMATION);
    // The template is parsed for each device, so ${hostname} becomes that device's name.
    EXPECT_EQ(change.GetConfigLet("Change1", "A").GetConfig(0), StringList({"line A"}));
    EXPECT_EQ(change.GetConfigLet("Change1", "C").GetConfig(0), StringList({"line C"}));
    EXPECT_EQ(change.GetToDoLocation(), 1);
    // The editor is cleared after a successful apply.
    EXPECT_TRUE(edit->toPlainText().isEmpty());
    // The page relabelled the tree (WM_USER + 5000).
    EXPECT_EQ(ChildTexts(Category("Change1", 0)), QStringList({"A(1)", "B(3)", "C(1)"}));

    // A change without devices to be changed.
    QString c3 = change.AddNewConfigChange("empty");
    panel->Refresh();
    auto* changes = ui::Item<QComboBox>(panel, CDlgBatchDefineChange::kIdChanges);
    // Index 2 selects the third change, "empty", which has no devices, so the device list is
    // empty.
    changes->setCurrentIndex(2);
    panel->OnCbnSelchangeChange();
    EXPECT_EQ(devices->count(), 0);
    answers.AnswerMessageBox(IDOK);
    panel->OnBnClickedApply();
    EXPECT_EQ(answers.MessageTexts().back(), "No Devices are selected to be applied configlet template to");
}

TEST_F(TemplatePanelTest, ApplyNamesVariablesWithoutValueAndAppliesNothingUnlessConfirmed)
{
    auto gni = std::make_shared<CNetworkData>();
    DeviceSetting a;
    a.setHostname("A");
    a.setManageIpAddr("10.0.0.1");
    gni->AddDevice(a);
    DeviceSetting b;
    b.setHostname("B"); // no management address
    gni->AddDevice(b);
    // A has a management address, B has none, and C is not in the data at all.
    SetCurrentGNI(gni); // C is not in the inventory at all

    const StringList beforeB = change.GetConfigLet("Change1", "B").GetConfig(0);
    const QString text = "hostname ${hostname}\nip ${mgmt_ip}\nx ${nosuch}\nliteral <?keep?>";
    edit->setPlainText(text);
    ui::ScriptedAnswerer answers([](const QString& why) { ADD_FAILURE() << why.toStdString(); });
    // The first question is answered No.
    answers.AnswerMessageBox(IDNO);
    panel->OnBnClickedApply();
    ASSERT_EQ(answers.Prompts().size(), 1u);
    const ui::Prompt& asked = answers.Prompts().back();
    EXPECT_EQ(asked.flags & MB_TYPEMASK, static_cast<UINT>(MB_YESNO));
    // The question lists each variable that has no value, with the devices that lack it.
    // ${hostname} has a value everywhere and is not mentioned.
    EXPECT_TRUE(asked.text.contains("${mgmt_ip} on B, C")) << asked.text.toStdString();
    EXPECT_TRUE(asked.text.contains("${nosuch} on A, B, C")) << asked.text.toStdString();
    EXPECT_FALSE(asked.text.contains("${keep}")) << "a marker the template holds as text is no missing value";
    EXPECT_FALSE(asked.text.contains("hostname"));
    // No: nothing applied, nothing lost.
    EXPECT_TRUE(change.GetConfigLet("Change1", "A").GetConfig(0).empty());
    EXPECT_EQ(change.GetConfigLet("Change1", "B").GetConfig(0), beforeB);
    EXPECT_EQ(edit->toPlainText(), text);

    // Yes: applied as asked, markers and all, and only then reported as done.
    answers.AnswerMessageBox(IDYES);
    answers.AnswerMessageBox(IDOK);
    panel->OnBnClickedApply();
    EXPECT_EQ(answers.MessageTexts().back(), "The current configlet template has been applied to the devices successfully.");
    // Values that cannot be found are written as <?name?> markers. A marker already in the
    // template stays as text.
    EXPECT_EQ(change.GetConfigLet("Change1", "A").GetConfig(0),
              StringList({"hostname A", "ip 10.0.0.1", "x <?nosuch?>", "literal <?keep?>"}));

    // Every variable known on every device: no question at all.
    edit->setPlainText("hostname ${hostname}");
    answers.AnswerMessageBox(IDOK);
    panel->OnBnClickedApply();
    // The last apply asks only the OK message. Prompts total 1 (No) + 2 (Yes, OK) + 1 (OK) = 4.
    EXPECT_EQ(answers.Prompts().size(), 4u);
    EXPECT_EQ(change.GetConfigLet("Change1", "C").GetConfig(0).back(), "hostname C");
}

TEST_F(TemplatePanelTest, VariablesTakeTheChangeBeingPreviewedAndApplied)
{
    // B is a device to be changed of both changes, on another interface in each: the second
    // change's preview and apply must not take the first change's values.
    change.AddInterfaceToDevice("Change1", "B", {"Gi0/1"});
    change.AddInterfaceToDevice(c2, "B", {"Gi0/9"});
    panel->Refresh();
    auto* changes = ui::Item<QComboBox>(panel, CDlgBatchDefineChange::kIdChanges);
    // Index 1 selects c2, and B is then its only device.
    changes->setCurrentIndex(1);
    panel->OnCbnSelchangeChange();
    ASSERT_EQ(panel->GetCurrentChange(), c2);
    ASSERT_EQ(devices->currentText(), "B");
    edit->setPlainText("! ${change}\ninterface ${interface}");
    const QString expected = "! " + c2 + "\ninterface Gi0/9";
    bool shown = false;
    for (const TextRun& r : Runs(preview))
        if (r.colour == QColor(255, 0, 0)) {
            // Runs joins lines, so the newlines are removed from the expected text before
            // comparing.
            EXPECT_EQ(r.text, QString(expected).remove('\n'));
            shown = true;
        }
    EXPECT_TRUE(shown);

    ui::ScriptedAnswerer answers([](const QString& why) { ADD_FAILURE() << why.toStdString(); });
    // With overwrite checked, c2's "other" is replaced, while Change1's lines for B stay as they
    // were.
    ui::Item<QAbstractButton>(panel, CDlgBatchDefineChange::kIdOverwrite)->setChecked(true);
    answers.AnswerMessageBox(IDOK);
    panel->OnBnClickedApply();
    EXPECT_EQ(change.GetConfigLet(c2, "B").GetConfig(0), StringList({"! " + c2, "interface Gi0/9"}));
    EXPECT_EQ(change.GetConfigLet("Change1", "B").GetConfig(0), StringList({"old1", "old2"}));
}

TEST_F(TemplatePanelTest, OpenAndSaveTemplateFiles)
{
    ui::ScriptedAnswerer answers([](const QString& why) { ADD_FAILURE() << why.toStdString(); });
    edit->setPlainText("saved text");
    QString path = scratch.file("t.txt");
    answers.AnswerFile(path);
    panel->OnBnClickedSave();
    EXPECT_EQ(zctest::ReadAll(path), QByteArray("saved text"));
    // The file dialog gets a filter of the form "name (pattern)|pattern||".
    EXPECT_EQ(answers.Prompts().back().filter, "Config Template (*.txt)|*.txt||");
    edit->clear();
    answers.AnswerFile(path);
    panel->OnBnClickedOpen();
    EXPECT_EQ(edit->toPlainText(), "saved text");
    answers.AnswerFile(scratch.file("missing.txt"));
    answers.AnswerMessageBox(IDOK);
    // Opening a missing file shows a message and keeps the editor text.
    panel->OnBnClickedOpen();
    EXPECT_EQ(answers.MessageTexts().back(), "Open Config Template File Failed!");
    EXPECT_EQ(edit->toPlainText(), "saved text");
    // The help tip comes with the module.
    EXPECT_TRUE(panel->GetHelpTip()->GetText()->toPlainText().contains("${hostname}"));
}

// ---- template variables -------------------------------------------------------------------------

TEST_F(PageTest, TemplateVariables)
{
    // R1 has two interfaces, with an address on Gi0/1 only. R2 is not in the data, so it has no
    // values at all.
    auto data = std::make_shared<CNetworkData>();
    DeviceSetting s;
    s.setHostname("R1");
    s.setManageIpAddr("10.0.0.1");
    data->AddDevice(s, {{"Gi0/1", "192.0.2.1/30", "uplink"}, {"Gi0/2", "", ""}});
    SetCurrentGNI(data);
    change.SetChangeAlias("Change1", "core");
    change.AddDeviceToCategory("Change1", 1, "R1");
    change.AddInterfaceToDevice("Change1", "R1", {"Gi0/2", "Gi0/1"});
    change.AddDeviceToCategory("Change1", 1, "R2");
    struct Case {
        const char* device;
        const char* text;
        const char* expected;
        bool ok;
    };
    // A line holding ${interface} repeats once per interface, in the order added (Gi0/2, then
    // Gi0/1). If the device has none, the line is dropped, as for R2. A missing value becomes
    // <?name?> and makes ParseExp return false. "$$" gives a literal "$", and an unclosed "${"
    // stays as text.
    const Case cases[] = {
        {"R1", "hostname ${hostname}\n", "hostname R1\n", true},
        {"R1", "ip ${mgmt_ip} ${change}/${alias}", "ip 10.0.0.1 Change1/core", true},
        {"R1", "a\ninterface ${interface}\nb", "a\ninterface Gi0/2\ninterface Gi0/1\nb", true},
        {"R1", "x ${interface}", "x Gi0/2\nx Gi0/1", true},
        {"R1", "${interface} ${interface.address}\n", "Gi0/2 <?interface.address?>\nGi0/1 192.0.2.1/30\n", false},
        {"R1", "cost $$5 ${nope}", "cost $5 <?nope?>", false},
        {"R2", "ip ${mgmt_ip}\nif ${interface}\nend", "ip <?mgmt_ip?>\nend", false},
        {"R1", "plain ${ unclosed", "plain ${ unclosed", true},
    };
    for (const Case& c : cases) {
        QString result;
        // ParseExp writes the parsed text to `result`. It returns whether every variable had a
        // value.
        bool ok = CCMCommonUtil::ParseExp(result, c.text, c.device, &change);
        EXPECT_EQ(result, QString(c.expected)) << c.text;
        EXPECT_EQ(ok, c.ok) << c.text;
    }
}

// ---- single device ----------------------------------------------------------------------------------

TEST_F(PageTest, LiveConfigletEditUpdatesLabelStatusAndTodo)
{
    change.AddDeviceToCategory("Change1", 1, "R1");
    CConfigChange cfg = change.GetConfigLet("Change1", "R1");
    cfg.SetConfig(0, {"old"});
    // The configlet starts marked as done, so the test can see an edit reset that status.
    cfg.SetExecuteStatus(EXEC_STATUS_CONFIGLET_DONE);
    change.SetConfigLet(cfg, "Change1", "R1");
    Open();
    Select(Category("Change1", 0)->child(0));
    CDlgSingleDefineGeneralUI* single = page->GetSingleDevicePanel();
    ASSERT_TRUE(single);
    EXPECT_EQ(ui::Item<QLabel>(single, CDlgSingleDefineChange::kIdConfigletCaption)->text(), "Configlet for \"R1\"");
    EXPECT_EQ(ui::Item<QLabel>(single, CDlgSingleDefineChange::kIdRollbackCaption)->text(),
              "Rollback Configlet for \"R1\"");
    auto* editor = single->GetEditor()->GetConfigletEdit();
    EXPECT_EQ(editor->toPlainText(), "old\n");
    EXPECT_EQ(change.GetToDoLocation(), 0);
    // A single keystroke is enough to update the label, reset the status to none and move the
    // to-do location from 0 to 1.
    QTest::keyClicks(editor, "x");
    EXPECT_EQ(Category("Change1", 0)->child(0)->text(0), "R1(1)");
    EXPECT_EQ(change.GetConfigLet("Change1", "R1").GetExecuteStatus(), EXEC_STATUS_NONE);
    EXPECT_EQ(change.GetToDoLocation(), 1);
    editor->setPlainText("a\nb\nc\n");
    EXPECT_EQ(Category("Change1", 0)->child(0)->text(0), "R1(3)");
    // Edits to the rollback box are saved as configuration index 1, next to the configlet's index
    // 0.
    single->GetEditor()->GetRollbackEdit()->setPlainText("r1\nr2");
    EXPECT_EQ(change.GetConfigLet("Change1", "R1").GetConfig(1), StringList({"r1", "r2"}));
    EXPECT_EQ(change.GetConfigLet("Change1", "R1").GetConfig(0), StringList({"a", "b", "c"}));
}

TEST_F(PageTest, ConfigletEditsLeaveTheTodoAloneOnceABenchmarkExists)
{
    change.AddDeviceToCategory("Change1", 1, "R1");
    CBenchmarkInfo bench;
    bench.SetSummary("before");
    ASSERT_TRUE(change.AddBenchmarkInfo(bench, CCMCommonUtil::GetCurrentUTCTime(), QString()));
    change.SetToDoLocation(TODO_EXECUTE);
    Open();
    Select(Category("Change1", 0)->child(0));
    page->GetSingleDevicePanel()->GetEditor()->GetConfigletEdit()->setPlainText("x\ny");
    EXPECT_EQ(change.GetConfigLetCnt("Change1", "R1"), 2);
    EXPECT_EQ(change.GetToDoLocation(), TODO_EXECUTE);
}

TEST_F(PageTest, DeviceNoteWithBoldAuthorLine)
{
    change.AddDeviceToCategory("Change1", 1, "R1");
    change.AddImpactedDevice("IMP");
    Open();
    Select(Category("Change1", 0)->child(0));
    CDlgSingleDefineGeneralUI* single = page->GetSingleDevicePanel();
    RunnerScope runner([](QDialog& dlg) {
        auto* note = dynamic_cast<CDlgEditDeviceNote*>(&dlg);
        if (!note)
            return 0;
        note->GetEditor()->GetRichEdit()->setPlainText("check the uplink");
        note->accept();
        return 1;
    });
    // The modified flag is cleared first, so the later check shows that adding the note set it.
    change.SetModified(false);
    single->OnClickedAddDeviceNote();
    QTextEdit* box = single->GetNoteBox();
    QTextBlock first = box->document()->begin();
    // The note's first block is a bold line naming the login user and a time, followed by the note
    // text.
    EXPECT_TRUE(first.text().startsWith("Author: " + CCMCommonUtil::GetCurrentLoginUser() + " Time: "));
    EXPECT_EQ(first.begin().fragment().charFormat().fontWeight(), QFont::Bold);
    EXPECT_TRUE(box->toPlainText().contains("check the uplink"));
    EXPECT_TRUE(box->isReadOnly());
    EXPECT_TRUE(change.IsModified());
    QString stored;
    // The note is also saved to the device's note file.
    ASSERT_TRUE(CCMCommonUtil::GetContentByPath(stored, change.GetDeviceNotePath("R1")));
    EXPECT_TRUE(stored.contains("check the uplink"));

    // The note follows the device; another device without a note shows an empty box.
    Select(Tree()->GetImpactedRoot()->child(0));
    EXPECT_TRUE(page->GetCfgFilePanel()->GetNoteBox()->toPlainText().isEmpty());
    Select(Category("Change1", 0)->child(0));
    EXPECT_TRUE(single->GetNoteBox()->toPlainText().contains("check the uplink"));
}

TEST_F(PageTest, ConfigurationFilePanelShowsTheFile)
{
    CDlgChildCfgFile panel(&change);
    QString path = scratch.file("R9.cfg");
    zctest::WriteAll(path, "hostname R9\r\ninterface Gi0/1\r\n");
    // CR LF line ends are shown as LF in a read-only box. A missing file leaves the box empty.
    panel.ShowConfigFile("R9", path);
    EXPECT_EQ(panel.GetConfigBox()->toPlainText(), "hostname R9\ninterface Gi0/1\n");
    EXPECT_TRUE(panel.GetConfigBox()->isReadOnly());
    panel.ShowConfigFile("R8", scratch.file("none.cfg"));
    EXPECT_TRUE(panel.GetConfigBox()->toPlainText().isEmpty());
}

// ---- pickers ---------------------------------------------------------------------------------------

TEST(Pickers, MapPickerToggleAndResult)
{
    CDlgSelectDeviceFromMap picker;
    // The candidates are given out of order. The tree lists them by name and starts with
    // everything checked, so the button offers "Deselect All".
    picker.SetCandidates({{"B", {"e0", "e1"}}, {"A", {}}, {"C", {"x"}}});
    QTreeWidget* tree = picker.GetTree();
    auto* toggle = ui::Item<QPushButton>(&picker, CDlgSelectDeviceFromMap::kIdToggle);
    ASSERT_EQ(tree->topLevelItemCount(), 3);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), "A");
    EXPECT_EQ(toggle->text(), "Deselect All");
    toggle->click();
    EXPECT_EQ(toggle->text(), "Select All");
    EXPECT_EQ(tree->topLevelItem(1)->child(0)->checkState(0), Qt::Unchecked);
    toggle->click();
    EXPECT_EQ(toggle->text(), "Deselect All");
    EXPECT_EQ(tree->topLevelItem(1)->child(1)->checkState(0), Qt::Checked);

    // B keeps one interface (partly checked), C is unchecked with its interface, A has none.
    tree->topLevelItem(1)->child(0)->setCheckState(0, Qt::Unchecked);
    tree->topLevelItem(2)->setCheckState(0, Qt::Unchecked);
    EXPECT_EQ(tree->topLevelItem(1)->checkState(0), Qt::PartiallyChecked);
    picker.accept();
    // C is left out. B keeps only its checked interface e1, and A, still checked, comes back with
    // no interfaces.
    EXPECT_EQ(picker.GetResult(), DeviceInterfaceMap({{"A", {}}, {"B", {"e1"}}}));
}

TEST(Pickers, InterfacePickerListsInterfacesThenSwitchPorts)
{
    auto data = std::make_shared<CNetworkData>();
    DeviceSetting s;
    s.setHostname("SW");
    data->AddDevice(s, {{"Vlan9", "", ""}, {"Gi0/1", "", ""}}, {{"Fa0/1", 1}, {"Fa0/0", 2}});
    SetCurrentGNI(data);
    CDlgSelIFofDev picker("SW");
    QTreeWidget* tree = picker.GetTree();
    QStringList names;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        names << tree->topLevelItem(i)->text(0);
    // Interfaces are listed in name order first, then the switch ports as Fa0/1 and Fa0/0.
    EXPECT_EQ(names, QStringList({"Gi0/1", "Vlan9", "Fa0/1", "Fa0/0"}));
    tree->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
    picker.accept();
    EXPECT_EQ(picker.GetResult(), std::vector<QString>({"Gi0/1", "Fa0/1", "Fa0/0"}));

    auto* toggle = ui::Item<QPushButton>(&picker, CDlgSelIFofDev::kIdToggle);
    // Everything was checked, so the button clears every check and the result is empty.
    toggle->click();
    picker.accept();
    EXPECT_TRUE(picker.GetResult().empty());

    CDlgSelIFofDev unknown("NOPE");
    EXPECT_EQ(unknown.GetTree()->topLevelItemCount(), 0);
    // The network data is global state shared with other tests, so it is cleared here.
    SetCurrentGNI(nullptr);
}

} // namespace
