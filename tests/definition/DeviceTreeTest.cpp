// The device tree over a real change-task object: its shape, texts, images, edits and progress.
#include "definition/DeviceTreeAccessor.h"
#include "ScriptedAnswerer.h"
#include "definition/SymbolManager.h"
#include "ZChange.h"
#include "netdata/NetworkData.h"

#include <gtest/gtest.h>

namespace {

// Returns the column-0 text of each direct child, in tree order.
QStringList ChildTexts(QTreeWidgetItem* parent)
{
    QStringList out;
    for (int i = 0; i < parent->childCount(); ++i)
        out << parent->child(i)->text(0);
    return out;
}

// Returns the column-0 text of each top-level item, in tree order.
QStringList TopTexts(const QTreeWidget& tree)
{
    QStringList out;
    for (int i = 0; i < tree.topLevelItemCount(); ++i)
        out << tree.topLevelItem(i)->text(0);
    return out;
}

// Fixture: a new change task holding only "Change1" is created and bound to the tree, and the
// image list is set up. The current network data is cleared so device images start with no
// inventory.
class DeviceTreeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The task must be created before the tree is bound. The tree reads the task each time
        // RefreshTree runs.
        ASSERT_TRUE(m_change.Create(QString(), QString(), true));
        m_tree.SetZChange(&m_change);
        m_tree.InitImageList();
        SetCurrentGNI(nullptr);
    }
    void TearDown() override { SetCurrentGNI(nullptr); }

    // Installs R1 as a router with two interfaces and SW1 as a switch with none. The tree looks up
    // sub types and interface names in this data.
    static void InstallInventory()
    {
        auto data = std::make_shared<CNetworkData>();
        DeviceSetting r1;
        r1.setHostname("R1");
        r1.setSubType(DeviceSubType::Router);
        data->AddDevice(r1, {{"Gi0/1", "", ""}, {"Gi0/2", "", ""}});
        DeviceSetting sw;
        sw.setHostname("SW1");
        sw.setSubType(DeviceSubType::Switch);
        data->AddDevice(sw);
        SetCurrentGNI(data);
    }

    CZChange m_change;
    CDeviceTreeAccessor m_tree;
};

// A new task shows three top items. The change entry reads "Change1()" because its alias is empty,
// and it has four category children.
TEST_F(DeviceTreeTest, TaskWithOnlyTheFirstChangeAndNoDevices)
{
    m_tree.RefreshTree();
    EXPECT_EQ(TopTexts(m_tree), QStringList({"Config Template", "Change1()", "Devices to be Impacted"}));
    QTreeWidgetItem* entry = m_tree.topLevelItem(1);
    EXPECT_EQ(ChildTexts(entry), QStringList({"Devices to be changed", "Devices to be added", "Devices to be removed",
                                              "Devices to be upgraded"}));
    // Category i has kind i and image base + 1 + i. For example, "Devices to be upgraded" has kind
    // 3 and image base + 4.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(CDeviceTreeAccessor::GetKind(entry->child(i)), i);
        EXPECT_EQ(CDeviceTreeAccessor::GetItemImage(entry->child(i)), m_tree.GetImageBase() + 1 + i);
    }
    EXPECT_EQ(CDeviceTreeAccessor::GetKind(m_tree.topLevelItem(0)), treekind::kTemplate);
    EXPECT_EQ(CDeviceTreeAccessor::GetKind(entry), treekind::kChangeEntry);
    EXPECT_EQ(CDeviceTreeAccessor::GetKind(m_tree.topLevelItem(2)), treekind::kImpactedRoot);
    EXPECT_EQ(CDeviceTreeAccessor::GetItemImage(m_tree.topLevelItem(0)), m_tree.GetImageBase() + 5);
    EXPECT_EQ(CDeviceTreeAccessor::GetItemImage(entry), m_tree.GetImageBase() + 6);
    EXPECT_EQ(CDeviceTreeAccessor::GetItemImage(m_tree.topLevelItem(2)), m_tree.GetImageBase() + 7);
    EXPECT_TRUE(entry->isExpanded());
    // The base index follows the device symbols; nine own pictures after it.
    EXPECT_EQ(m_tree.GetImageBase(), static_cast<int>(CSymbolManager::Instance()->GetImageListForDevice().size()));
    // With N device symbols the base is N and the count is N + 9. The nine own images are base + 0
    // for an unknown interface, base + 1 to base + 4 for the categories, base + 5 to base + 7 for
    // the top items, and base + 8 for an interface found in the inventory.
    EXPECT_EQ(m_tree.GetImageCount(), m_tree.GetImageBase() + 9);
}

// Labels are built without placeholder substitution, so "%1" and "%2" appear exactly as typed.
TEST_F(DeviceTreeTest, NamesWithPercentSignsShowAsTyped)
{
    m_change.SetChangeAlias("Change1", "50%1");
    m_change.AddDeviceToCategory("Change1", 1, "LAB%1");
    m_change.AddDeviceToCategory("Change1", 1, "%2x");
    // Gives LAB%1 a two-line configlet, so its label shows (2), while %2x shows (0).
    m_change.BatchApplyConfigLet("Change1", {"LAB%1"}, "a\nb\n", 1, 0, 0, 0);
    m_tree.RefreshTree();
    EXPECT_EQ(TopTexts(m_tree), QStringList({"Config Template", "Change1(50%1)", "Devices to be Impacted"}));
    // Devices are sorted by name, and "%" sorts before "L".
    EXPECT_EQ(ChildTexts(m_tree.topLevelItem(1)->child(0)), QStringList({"%2x(0)", "LAB%1(2)"}));
    // DeviceLabel with the flag set appends the configlet count in parentheses to the name as
    // given.
    EXPECT_EQ(CDeviceTreeAccessor::DeviceLabel("A%1%2", 7, true), "A%1%2(7)");
}

TEST_F(DeviceTreeTest, SeveralChangesInStoreOrderWithDevicesAndInterfaces)
{
    m_change.SetChangeAlias("Change1", "Core");
    // AddNewConfigChange returns the generated change name, which prefixes the entry label in
    // front of the alias.
    QString c2 = m_change.AddNewConfigChange("Edge");
    m_change.AddDeviceToCategory("Change1", 1, "R2");
    m_change.AddDeviceToCategory("Change1", 1, "R1");
    // Interfaces keep the order given, while devices are sorted: R1 comes before R2 although R2
    // was added first.
    m_change.AddInterfaceToDevice("Change1", "R1", {"Gi0/2", "Gi0/1"});
    m_change.AddDeviceToCategory(c2, 2, "NEW1");
    m_change.AddDeviceToCategory(c2, 3, "OLD1");
    m_change.AddDeviceToCategory(c2, 4, "UP1");
    m_change.AddImpactedDevice("Z9");
    m_change.AddImpactedDevice("A1");
    // The configlet has two text lines and a trailing empty line. R1 shows (2), so the empty line
    // is not counted.
    m_change.BatchApplyConfigLet("Change1", {"R1"}, "interface Gi0/1\n shutdown\n\n", 1, 0, 0, 0);

    m_tree.RefreshTree();
    EXPECT_EQ(TopTexts(m_tree), QStringList({"Config Template", "Change1(Core)", c2 + "(Edge)", "Devices to be Impacted"}));
    QTreeWidgetItem* changed = m_tree.topLevelItem(1)->child(0);
    EXPECT_EQ(ChildTexts(changed), QStringList({"R1(2)", "R2(0)"}));
    EXPECT_EQ(ChildTexts(changed->child(0)), QStringList({"Gi0/2", "Gi0/1"}));
    EXPECT_EQ(CDeviceTreeAccessor::GetKind(changed->child(0)->child(0)), treekind::kInterface);

    QTreeWidgetItem* e2 = m_tree.topLevelItem(2);
    // In the second entry, categories 1 to 3 hold devices of roles 2 to 4. These devices get kinds
    // 6 to 8, that is 5 + i, and show no interfaces and no count.
    for (int i = 1; i < 4; ++i) {
        ASSERT_EQ(e2->child(i)->childCount(), 1);
        QTreeWidgetItem* dev = e2->child(i)->child(0);
        EXPECT_EQ(CDeviceTreeAccessor::GetKind(dev), 5 + i);
        EXPECT_EQ(dev->childCount(), 0);
        EXPECT_FALSE(dev->text(0).contains('(')) << dev->text(0).toStdString();
    }
    QTreeWidgetItem* impacted = m_tree.topLevelItem(3);
    // Impacted devices are sorted, so A1 comes before Z9 although Z9 was added first.
    EXPECT_EQ(ChildTexts(impacted), QStringList({"A1", "Z9"}));
    EXPECT_EQ(CDeviceTreeAccessor::GetKind(impacted->child(0)), treekind::kImpactedDevice);

    // Without the count flag devices read their bare names.
    m_tree.SetShowCount(false);
    m_tree.RefreshTree();
    EXPECT_EQ(ChildTexts(m_tree.topLevelItem(1)->child(0)), QStringList({"R1", "R2"}));
}

TEST_F(DeviceTreeTest, ImagesFollowTheInventory)
{
    m_change.AddDeviceToCategory("Change1", 1, "R1");
    m_change.AddDeviceToCategory("Change1", 1, "SW1");
    m_change.AddDeviceToCategory("Change1", 1, "GHOST");
    // "gi0/1" differs from the inventory's "Gi0/1" only in case; "Gi9/9" is not in the inventory
    // at all.
    m_change.AddInterfaceToDevice("Change1", "R1", {"gi0/1", "Gi9/9"});
    m_tree.RefreshTree();
    QTreeWidgetItem* changed = m_tree.topLevelItem(1)->child(0);
    const int base = m_tree.GetImageBase();
    // No network information: unknown symbol, interface missing.
    EXPECT_EQ(CDeviceTreeAccessor::GetItemImage(changed->child(1)), 0);
    EXPECT_EQ(CDeviceTreeAccessor::GetItemImage(changed->child(1)->child(0)), base + 0);

    InstallInventory();
    m_tree.RefreshTree();
    changed = m_tree.topLevelItem(1)->child(0);
    auto* sym = CSymbolManager::Instance();
    // GHOST is not in the inventory, so it keeps image 0 while R1 and SW1 take their sub type
    // symbols.
    EXPECT_EQ(changed->child(0)->text(0), "GHOST(0)");
    EXPECT_EQ(CDeviceTreeAccessor::GetItemImage(changed->child(0)), 0);
    EXPECT_EQ(CDeviceTreeAccessor::GetItemImage(changed->child(1)), sym->GetImageListIndex(DeviceSubType::Router));
    EXPECT_EQ(CDeviceTreeAccessor::GetItemImage(changed->child(2)), sym->GetImageListIndex(DeviceSubType::Switch));
    EXPECT_NE(sym->GetImageListIndex(DeviceSubType::Router), sym->GetImageListIndex(DeviceSubType::Switch));
    // Interface names match the inventory ignoring case.
    EXPECT_EQ(CDeviceTreeAccessor::GetItemImage(changed->child(1)->child(0)), base + 8);
    EXPECT_EQ(CDeviceTreeAccessor::GetItemImage(changed->child(1)->child(1)), base + 0);
}

// The step is (100 - start) / (4 × changes + 1), truncated, and each of the 4 × changes categories
// adds one step. For the third case, 50 / 13 truncates to 3, and 12 × 3 added to 50 gives 86.
TEST_F(DeviceTreeTest, ProgressStepSharesTheRemainingProgress)
{
    struct Case {
        int extraChanges;
        double start;
        int step;
        double after;
    };
    const Case cases[] = {
        {0, 0.0, 20, 80.0},  // 100 / 5, four categories report
        {1, 10.0, 10, 90.0}, // 90 / 9
        {2, 50.0, 3, 86.0},  // 50 / 13 -> 3, twelve categories
    };
    for (const Case& c : cases) {
        CZChange change;
        ASSERT_TRUE(change.Create(QString(), QString(), true));
        for (int i = 0; i < c.extraChanges; ++i)
            change.AddNewConfigChange("x");
        // Sets the starting progress directly before the refresh that reports.
        change.m_progress = c.start;
        m_tree.SetZChange(&change);
        m_tree.RefreshTree();
        EXPECT_EQ(m_tree.GetProgressStep(), c.step);
        EXPECT_DOUBLE_EQ(change.m_progress, c.after);
        // Later rebuilds report nothing once the page has set the step to -1.
        m_tree.SetProgressStep(-1);
        // With the step at -1, rebuilding an entry must leave the progress where the refresh left
        // it.
        m_tree.RebuildChangeEntry(m_tree.FindChangeEntry("Change1"));
        EXPECT_DOUBLE_EQ(change.m_progress, c.after);
        // Rebinds the tree to the fixture's task before the local change is destroyed, so the tree
        // never holds a pointer to a dead object.
        m_tree.SetZChange(&m_change);
        m_tree.RefreshTree();
    }
}

TEST_F(DeviceTreeTest, DuplicateDeviceIsRefusedWithoutAStoreCall)
{
    m_tree.RefreshTree();
    // Category 0 of the entry holds the changed devices, which have role 1 in the store.
    QTreeWidgetItem* changed = CDeviceTreeAccessor::GetCategory(m_tree.FindChangeEntry("Change1"), 0);
    // Inserting creates the tree item and also records the device under role 1 in the store.
    QTreeWidgetItem* r1 = m_tree.InsertCategoryDevice(changed, "Change1", "R1");
    ASSERT_TRUE(r1);
    EXPECT_EQ(r1->text(0), "R1(0)");
    DeviceSet devices;
    m_change.GetDeviceListByDeviceRole("Change1", 1, devices);
    EXPECT_EQ(devices, DeviceSet({"R1"}));

    // Take the device out of the store behind the tree's back: a second insertion must find
    // the item and leave the store alone.
    m_change.DelDeviceFromCategory("Change1", 1, "R1");
    // The existing item is returned and the store stays empty, so the duplicate check looks only
    // at the tree.
    EXPECT_EQ(m_tree.InsertCategoryDevice(changed, "Change1", "R1"), r1);
    EXPECT_EQ(changed->childCount(), 1);
    devices.clear();
    m_change.GetDeviceListByDeviceRole("Change1", 1, devices);
    EXPECT_TRUE(devices.empty());

    QTreeWidgetItem* root = m_tree.GetImpactedRoot();
    // Impacted devices follow the same rule: the tree item is found first, and the store is not
    // called again.
    QTreeWidgetItem* z = m_tree.InsertImpactedDevice(root, "Z");
    ASSERT_TRUE(z);
    m_change.DelImpactedDevice("Z");
    EXPECT_EQ(m_tree.InsertImpactedDevice(root, "Z"), z);
    EXPECT_TRUE(m_change.GetImpactedDevice().empty());

    // The same name is allowed under another category and among the impacted devices.
    QTreeWidgetItem* added = CDeviceTreeAccessor::GetCategory(m_tree.FindChangeEntry("Change1"), 1);
    QTreeWidgetItem* a = m_tree.InsertCategoryDevice(added, "Change1", "R1");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->text(0), "R1");
    EXPECT_EQ(CDeviceTreeAccessor::GetKind(a), treekind::kAddedDevice);
}

TEST_F(DeviceTreeTest, InterfacesPartlyPresentInsertOnlyTheNewOnesButPassTheWholeList)
{
    m_change.AddDeviceToCategory("Change1", 1, "R1");
    m_tree.RefreshTree();
    QTreeWidgetItem* dev = CDeviceTreeAccessor::GetCategory(m_tree.FindChangeEntry("Change1"), 0)->child(0);
    // InsertInterfaces creates tree items only for names not yet shown, but it passes its whole
    // list to the store.
    m_tree.InsertInterfaces(dev, {"Gi0/1"}, "Change1", "R1");
    // Drop the interface from the store only; the whole list must reach the store again.
    m_change.RemoveInterfaceFromDevice("Change1", "R1", {"Gi0/1"});
    m_tree.InsertInterfaces(dev, {"Gi0/1", "Gi0/2"}, "Change1", "R1");
    EXPECT_EQ(ChildTexts(dev), QStringList({"Gi0/1", "Gi0/2"}));
    StringList stored;
    m_change.GetIfName("Change1", "R1", stored);
    // The store has Gi0/1 again even though the tree already showed it, because the whole list was
    // passed.
    EXPECT_EQ(stored, StringList({"Gi0/1", "Gi0/2"}));
}

TEST_F(DeviceTreeTest, RemovalsAndTheirMessages)
{
    m_change.AddDeviceToCategory("Change1", 1, "R1");
    m_change.AddInterfaceToDevice("Change1", "R1", {"Gi0/1", "Gi0/2"});
    m_change.AddDeviceToCategory("Change1", 3, "OLD");
    m_change.AddImpactedDevice("IMP");
    m_tree.RefreshTree();
    QTreeWidgetItem* entry = m_tree.FindChangeEntry("Change1");
    QTreeWidgetItem* changed = CDeviceTreeAccessor::GetCategory(entry, 0);
    QTreeWidgetItem* r1 = changed->child(0);

    ui::ScriptedAnswerer answers([](const QString& why) { ADD_FAILURE() << why.toStdString(); });
    // Wrong kinds: a message and nothing changed.
    answers.AnswerMessageBox(IDOK);
    answers.AnswerMessageBox(IDOK);
    answers.AnswerMessageBox(IDOK);
    // An interface removal on a device item, and device removals on an interface or on a category,
    // are all refused with a message.
    EXPECT_FALSE(m_tree.RemoveInterfaceItem(r1));
    EXPECT_FALSE(m_tree.RemoveDeviceItem(r1->child(0)));
    EXPECT_FALSE(m_tree.RemoveDeviceItem(changed));
    EXPECT_EQ(answers.MessageTexts(), QStringList({"Please select an interface to remove.",
                                                   "Please select a device to remove.",
                                                   "Please select a device to remove."}));
    // The refusal boxes have the caption "ZChange" and only an OK button.
    EXPECT_EQ(answers.Prompts().at(0).caption, "ZChange");
    EXPECT_EQ(answers.Prompts().at(0).flags & MB_TYPEMASK, MB_OK);

    // Removing an interface takes it out of both the store and the tree.
    EXPECT_TRUE(m_tree.RemoveInterfaceItem(r1->child(0)));
    StringList ifs;
    m_change.GetIfName("Change1", "R1", ifs);
    EXPECT_EQ(ifs, StringList({"Gi0/2"}));
    EXPECT_EQ(ChildTexts(r1), QStringList({"Gi0/2"}));

    EXPECT_TRUE(m_tree.RemoveDeviceItem(r1));
    EXPECT_EQ(changed->childCount(), 0);
    DeviceSet devices;
    m_change.GetDeviceListByDeviceRole("Change1", 1, devices);
    EXPECT_TRUE(devices.empty());

    QTreeWidgetItem* removed = CDeviceTreeAccessor::GetCategory(entry, 2);
    // Category 2 holds removed devices; removal clears them from role 3 in the store.
    EXPECT_TRUE(m_tree.RemoveDeviceItem(removed->child(0)));
    devices.clear();
    m_change.GetDeviceListByDeviceRole("Change1", 3, devices);
    EXPECT_TRUE(devices.empty());

    EXPECT_TRUE(m_tree.RemoveDeviceItem(m_tree.GetImpactedRoot()->child(0)));
    EXPECT_TRUE(m_change.GetImpactedDevice().empty());
    // Still three prompts: successful removals ask nothing.
    EXPECT_EQ(answers.Prompts().size(), 3u);
}

TEST_F(DeviceTreeTest, ChangeEntriesAddRemoveRebuildAndCounts)
{
    m_tree.RefreshTree();
    QString c2 = m_change.AddNewConfigChange("");
    // The new entry goes after the last change entry, so the impacted root stays last.
    QTreeWidgetItem* e2 = m_tree.AddChangeEntry(c2, m_tree.GetLastChangeEntry());
    EXPECT_EQ(TopTexts(m_tree), QStringList({"Config Template", "Change1()", c2 + "()", "Devices to be Impacted"}));
    EXPECT_EQ(e2->childCount(), 4);

    // Devices added to the store directly appear after a rebuild of the entry.
    m_change.AddDeviceToCategory(c2, 1, "R5");
    // Three lines with no trailing newline still count as 3.
    m_change.BatchApplyConfigLet(c2, {"R5"}, "a\nb\nc", 1, 0, 0, 0);
    EXPECT_TRUE(m_tree.RebuildChangeEntry(e2));
    EXPECT_EQ(ChildTexts(CDeviceTreeAccessor::GetCategory(e2, 0)), QStringList({"R5(3)"}));

    m_change.BatchApplyConfigLet(c2, {"R5"}, "x", 1, 0, 0, 0);
    // RefreshConfigletCounts updates the labels of one change without a rebuild. "x" counts as 1.
    m_tree.RefreshConfigletCounts(c2);
    EXPECT_EQ(ChildTexts(CDeviceTreeAccessor::GetCategory(e2, 0)), QStringList({"R5(1)"}));
    m_tree.RefreshConfigletCounts("NoSuchChange"); // nothing to do, no crash

    // The template item is not a change entry and is refused. Removing a real entry also deletes
    // its change from the store.
    EXPECT_FALSE(m_tree.RemoveChangeEntry(m_tree.GetTemplateItem()));
    EXPECT_TRUE(m_tree.RemoveChangeEntry(e2));
    EXPECT_FALSE(m_change.IsConfigChangeIn(c2));
    EXPECT_EQ(TopTexts(m_tree), QStringList({"Config Template", "Change1()", "Devices to be Impacted"}));
}

TEST(DeviceTreeKinds, RoleOfKind)
{
    // Category kinds 0 to 3 and their device kinds 5 to 8 both map to roles 1 to 4. Other kinds,
    // such as 4, 9 and 12, map to 1.
    const std::pair<int, int> cases[] = {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {5, 1}, {6, 2}, {7, 3}, {8, 4}, {4, 1}, {9, 1}, {12, 1}};
    for (auto [kind, role] : cases)
        EXPECT_EQ(treekind::RoleOfKind(kind), role) << kind;
    // Node data holds a kind and a name, and the configlet count starts at 0.
    CDeviceNodeData d(5, "R1");
    EXPECT_EQ(d.m_name, "R1");
    d.SetDeviceName("R2");
    EXPECT_EQ(d.m_name, "R2");
    EXPECT_EQ(d.m_configletCount, 0);
    CInterfaceNodeData i("Gi0/1");
    i.SetInterfaceName("Gi0/3");
    EXPECT_EQ(i.m_name, "Gi0/3");
}

} // namespace
