/*
 * Exercises the ui menu layer: tables registered by RegisterTestMenus are loaded into ui::CMenu
 * copies, edited by command id or by position, built into Qt menus or a menu bar that route
 * commands to an ICommandTarget, and shown as popups whose choice a ui::ScriptedAnswerer supplies.
 * The Menus fixture registers both tables before each test, so every test starts from the same
 * tables. Target records the commands it receives. In OnInitMenuPopup it rewrites one item's text
 * and can grey another, so the tests can check that each read, trigger and prompt sees the menu
 * after that refresh.
 */
#include "Menu.h"
#include "ScriptedAnswerer.h"
#include <QMenu>
#include <QMenuBar>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

// Resource ids under which the two tables are registered; tests load menus only through them, and
// an id with no table (4242 below) makes LoadMenu fail.
constexpr UINT kFileMenu = 64414;
constexpr UINT kBenchmarkMenu = 64520;

// Each table holds a single top-level popup, so a loaded menu has one item at position 0 whose
// submenu holds the commands; File also nests a More popup whose only command starts greyed, used
// to check lookup through nested submenus and that greyed items cannot be picked.
void RegisterTestMenus()
{
    ui::RegisterMenu(kFileMenu, {ui::Popup("&File", {
                                     ui::Cmd(34820, "Save"),
                                     ui::Cmd(34821, "Save As..."),
                                     ui::Sep(),
                                     ui::Cmd(34836, "Tune Shared Network Settings..."),
                                     ui::Cmd(34845, "Tune Live Access..."),
                                     ui::Cmd(34839, "Show/Hide Warning Before Execution"),
                                     ui::Popup("More", {ui::Cmd(34930, "Export Execution Log...", MF_GRAYED)}),
                                     ui::Cmd(34847, "Close"),
                                 })});
    ui::RegisterMenu(kBenchmarkMenu, {ui::Popup("Benchmark", {
                                          ui::Cmd(34902, "Review..."),
                                          ui::Cmd(34908, "Set as First DataFolder"),
                                          ui::Cmd(34909, "Set as Second DataFolder"),
                                          ui::Cmd(34906, "Delete"),
                                      })});
}

// Records every command id sent to it in order. On each popup refresh it counts the call, keeps
// the index passed, sets the text of 34839 from warningOn and, when greySave is set, greys 34820.
// The texts it sets differ from the table's text, so a test can tell whether a refresh ran.
class Target : public ui::ICommandTarget {
public:
    void OnCommand(UINT id) override { commands.push_back(id); }
    void OnInitMenuPopup(ui::CMenu& menu, UINT index) override
    {
        ++initCalls;
        lastIndex = index;
        menu.SetMenuItemText(34839, warningOn ? "Hide Warning Before Execute" : "Show Warning Before Execute");
        if (greySave)
            menu.EnableMenuItem(34820, MF_GRAYED);
    }
    std::vector<UINT> commands;
    int initCalls = 0;
    // Starts at a value no drop-down index in these tests reaches, so reading 1 later shows the
    // refresh ran for the bar's second popup.
    UINT lastIndex = 99;
    bool warningOn = true;
    bool greySave = false;
};

class Menus : public ::testing::Test {
protected:
    void SetUp() override { RegisterTestMenus(); }
};

TEST_F(Menus, TableLoadsIntoAnIndependentCopy)
{
    ui::CMenu menu;
    ASSERT_TRUE(menu.LoadMenu(kFileMenu));
    // The loaded menu holds only the top-level popup, and asking its id by position gives
    // kMenuNotFound because a popup item carries no command.
    ASSERT_EQ(menu.GetMenuItemCount(), 1);
    EXPECT_EQ(menu.GetMenuItemID(0), kMenuNotFound); // a sub-menu
    ui::CMenu* file = menu.GetSubMenu(0);
    ASSERT_NE(file, nullptr);
    // Eight items: six commands, the separator and the More popup.
    EXPECT_EQ(file->GetMenuItemCount(), 8);
    EXPECT_EQ(file->GetMenuItemID(2), 0u); // separator
    EXPECT_EQ(file->GetMenuState(2, MF_BYPOSITION), MF_SEPARATOR);
    EXPECT_EQ(menu.GetMenuString(34821), "Save As...");
    // Found by command through nested sub-menus.
    EXPECT_EQ(menu.GetMenuState(34930), MF_GRAYED);

    // Changing the loaded copy leaves the resource untouched.
    EXPECT_TRUE(menu.RemoveMenu(34845));
    ui::CMenu again;
    ASSERT_TRUE(again.LoadMenu(kFileMenu));
    EXPECT_TRUE(again.HasCommand(34845));
    EXPECT_FALSE(menu.HasCommand(34845));

    // Copies are deep too.
    ui::CMenu copy = menu;
    copy.GetSubMenu(0)->RemoveMenu(0, MF_BYPOSITION);
    EXPECT_TRUE(menu.HasCommand(34820));
    EXPECT_FALSE(copy.HasCommand(34820));

    // again held a full menu before this call; the failed load empties it rather than keeping the
    // old content.
    EXPECT_FALSE(again.LoadMenu(4242)); // unknown resource: false and empty
    EXPECT_EQ(again.GetMenuItemCount(), 0);
}

TEST_F(Menus, ItemOperationsByCommandAndByPosition)
{
    ui::CMenu menu;
    menu.LoadMenu(kFileMenu);
    ui::CMenu& file = *menu.GetSubMenu(0);

    // CheckMenuItem and EnableMenuItem return the item's previous state: 34839 starts unchecked,
    // so the first call reports MF_UNCHECKED and the second, undoing it, MF_CHECKED.
    EXPECT_EQ(file.CheckMenuItem(34839, MF_CHECKED), MF_UNCHECKED);
    EXPECT_EQ(file.CheckMenuItem(34839, MF_UNCHECKED), MF_CHECKED);
    EXPECT_EQ(file.EnableMenuItem(34820, MF_GRAYED), MF_ENABLED);
    EXPECT_EQ(file.GetMenuState(34820), MF_GRAYED);
    // Position 0 of File is 34820, greyed just above, so re-enabling it by position returns
    // MF_GRAYED.
    EXPECT_EQ(file.EnableMenuItem(0, MF_ENABLED | MF_BYPOSITION), MF_GRAYED);
    // An id on no item returns kMenuNotFound instead of a state.
    EXPECT_EQ(file.CheckMenuItem(55555, MF_CHECKED), kMenuNotFound);

    // ModifyMenu replaces the item in place: the old id is gone and the new id carries the new
    // text.
    EXPECT_TRUE(file.ModifyMenu(34847, MF_BYCOMMAND, MF_STRING, 34848, "Quit"));
    EXPECT_FALSE(file.HasCommand(34847));
    EXPECT_EQ(file.GetMenuString(34848), "Quit");

    // Inserting by command places the new item before 34821, at position 1; removing that position
    // puts 34821 back there.
    EXPECT_TRUE(file.InsertMenu(34821, MF_BYCOMMAND, MF_STRING, 34999, "Before Save As"));
    EXPECT_EQ(file.GetMenuItemID(1), 34999u);
    EXPECT_TRUE(file.RemoveMenu(1, MF_BYPOSITION));
    EXPECT_EQ(file.GetMenuItemID(1), 34821u);
    // An unknown id and an out-of-range position both make RemoveMenu return false.
    EXPECT_FALSE(file.RemoveMenu(55555));
    EXPECT_FALSE(file.RemoveMenu(99, MF_BYPOSITION));

    // GetCommandIds walks the whole menu in order, through the nested More popup, skipping the
    // separator and popups; 34999 was removed and 34848 sits where 34847 was.
    EXPECT_EQ(menu.GetCommandIds(), (std::vector<UINT>{34820, 34821, 34836, 34845, 34839, 34930, 34848}));
}

TEST_F(Menus, BuiltMenuRunsCommandsAndRefreshesBeforeShowing)
{
    ui::CMenu menu;
    menu.LoadMenu(kFileMenu);
    Target target;
    QWidget owner;
    // BuildQMenu turns the File popup into a QMenu under owner whose actions send to target; the
    // checks below read that QMenu, not the CMenu.
    QMenu* qmenu = menu.GetSubMenu(0)->BuildQMenu(&owner, &target);

    // What the menu shows is read after the same refresh that opening it does.
    target.warningOn = true;
    EXPECT_EQ(ui::ReadMenu(qmenu).GetMenuString(34839), "Hide Warning Before Execute");
    target.warningOn = false;
    EXPECT_EQ(ui::ReadMenu(qmenu).GetMenuString(34839), "Show Warning Before Execute");
    // The greyed state from the table carries over into the built menu.
    EXPECT_EQ(ui::ReadMenu(qmenu).GetMenuState(34930), MF_GRAYED);

    EXPECT_TRUE(ui::TriggerMenuCommand(qmenu, 34821));
    EXPECT_TRUE(ui::TriggerMenuCommand(qmenu, 34839));
    EXPECT_FALSE(ui::TriggerMenuCommand(qmenu, 34930)); // greyed
    EXPECT_FALSE(ui::TriggerMenuCommand(qmenu, 55555)); // not on the menu
    // Setting greySave between triggers shows that each trigger runs OnInitMenuPopup again before
    // it checks the item's state.
    target.greySave = true;
    EXPECT_FALSE(ui::TriggerMenuCommand(qmenu, 34820)); // greyed by the refresh
    // Only the two enabled triggers reached the target, in order.
    EXPECT_EQ(target.commands, (std::vector<UINT>{34821, 34839}));

    // The action texts and states follow the model.
    for (QAction* a : qmenu->actions()) {
        // Action data holds the command id, which is how the loop finds the item for 34820.
        if (a->data().toUInt() == 34820) {
            EXPECT_FALSE(a->isEnabled());
        }
    }
}

TEST_F(Menus, MenuBarDropDownsKnowTheirIndex)
{
    ui::CMenu file, benchmark, bar;
    file.LoadMenu(kFileMenu);
    benchmark.LoadMenu(kBenchmarkMenu);
    // AppendPopup adds each loaded popup under a new title, giving the bar drop-downs at positions
    // 0 and 1.
    bar.AppendPopup("&File", *file.GetSubMenu(0));
    bar.AppendPopup("&Benchmark", *benchmark.GetSubMenu(0));
    Target target;
    QWidget owner;
    QMenuBar* qbar = bar.BuildMenuBar(&owner, &target);
    // 34908 sits in the second drop-down, so its refresh runs with index 1 before the command is
    // sent.
    EXPECT_TRUE(ui::TriggerMenuCommand(qbar, 34908));
    EXPECT_EQ(target.lastIndex, 1u);
    EXPECT_EQ(target.commands, (std::vector<UINT>{34908}));
    // ReadMenu on the bar gives a CMenu whose top items are the drop-downs, with their titles and
    // submenus.
    const ui::CMenu shown = ui::ReadMenu(qbar);
    ASSERT_EQ(shown.GetMenuItemCount(), 2);
    EXPECT_EQ(shown.GetMenuString(0, MF_BYPOSITION), "&File");
    EXPECT_EQ(shown.GetSubMenu(1)->GetMenuString(34906), "Delete");
}

TEST_F(Menus, PopupMenuIsAnsweredByTheScript)
{
    std::vector<QString> faults;
    // Faults the answerer reports are collected so the test can count answers that could not be
    // used.
    ui::ScriptedAnswerer answers([&](const QString& why) { faults.push_back(why); });
    ui::CMenu menu;
    menu.LoadMenu(kFileMenu);
    Target target;
    QWidget owner;

    // Each AnswerMenu sets the choice the next popup returns, in place of a user.
    answers.AnswerMenu(34821);
    // Without TPM_RETURNCMD the chosen command is both returned and sent to target.
    EXPECT_EQ(menu.GetSubMenu(0)->TrackPopupMenu(TPM_RIGHTBUTTON, QPoint(10, 10), &owner, &target), 34821u);
    EXPECT_EQ(target.commands, (std::vector<UINT>{34821}));
    // The prompt shows the menu as the user saw it, after the target's refresh.
    ASSERT_EQ(answers.Prompts().size(), 1u);
    EXPECT_EQ(answers.Prompts()[0].kind, ui::Prompt::Kind::PopupMenu);
    EXPECT_EQ(answers.Prompts()[0].menu.GetMenuString(34839), "Hide Warning Before Execute");

    answers.AnswerMenu(34836);
    EXPECT_EQ(menu.GetSubMenu(0)->TrackPopupMenu(TPM_RETURNCMD, QPoint(), &owner, &target), 34836u);
    EXPECT_EQ(target.commands.size(), 1u); // returned, not sent

    answers.AnswerMenu(0); // dismissed
    // A scripted 0 means the popup closed without a choice: 0 comes back and nothing is sent.
    EXPECT_EQ(menu.GetSubMenu(0)->TrackPopupMenu(0, QPoint(), &owner, &target), 0u);

    answers.AnswerMenu(34930); // greyed: a user cannot pick it
    // Scripting a greyed command is reported once through the fault callback, and the popup
    // returns 0 as if dismissed.
    EXPECT_EQ(menu.GetSubMenu(0)->TrackPopupMenu(0, QPoint(), &owner, &target), 0u);
    EXPECT_EQ(faults.size(), 1u);
    EXPECT_EQ(target.commands.size(), 1u);
}

} // namespace
