// The shared command dialogs on their own: the template and procedure catalogues edited
// through them, the removal form, and the results window on a data folder with encoded names.
#include "TestUtil.h"

#include "Baseline.h"
#include "ControlId.h"
#include "KvFileSystem.h"
#include "ScriptedAnswerer.h"
#include "datafolder/KvDataFolderManager.h"
#include "retrieval/DataFolderLayout.h"
#include "showcmd/ShowCmdDialogs.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// Tests the showcmd dialogs in a fresh workspace. Each dialog that the dialog runner opens goes to
// the next queued editor handler, and that handler's return value becomes the dialog's result.
class ShowCmdDialogs : public ::testing::Test {
protected:
    void SetUp() override
    {
        KvFileSystem::SetUserDataFolder(m_dir.file("user"));
        // The workspace holds the template and procedure catalogues that the tests below edit and
        // then reload.
        ASSERT_TRUE(CBaseline::OpenWorkspace(m_dir.file("ws"), true));
        showcmd::SetDialogRunner([this](QDialog& dlg) {
            if (m_editors.empty()) {
                ADD_FAILURE() << "unexpected dialog " << dlg.windowTitle().toStdString();
                return int(QDialog::Rejected);
            }
            // Handlers run oldest first; unlike the benchmark fixture, each handler picks Accepted
            // or Rejected itself.
            auto work = m_editors.front();
            m_editors.erase(m_editors.begin());
            return work(dlg);
        });
    }
    void TearDown() override
    {
        // A handler left in the queue means a dialog the test expected never opened.
        EXPECT_TRUE(m_editors.empty());
        showcmd::SetDialogRunner({});
        CBaseline::CloseWorkspace();
        KvFileSystem::SetUserDataFolder({});
    }
    // The next set editor gets these fields and OK (or Cancel with accept false).
    void Editor(const QString& title, const QString& name, const QString& commands, bool accept = true)
    {
        // Captures by value, since the handler runs only when the dialog opens, after this call
        // has returned.
        m_editors.push_back([=](QDialog& dlg) {
            EXPECT_EQ(dlg.windowTitle(), title);
            ui::Item<QLineEdit>(&dlg, CDlgEditShowCmdSet::kIdName)->setText(name);
            ui::Item<QPlainTextEdit>(&dlg, CDlgEditShowCmdSet::kIdCommands)->setPlainText(commands);
            return accept ? int(QDialog::Accepted) : int(QDialog::Rejected);
        });
    }

    zctest::ScratchDir m_dir;
    // A message box with no scripted answer fails the test instead of waiting for a click.
    ui::ScriptedAnswerer m_answers{[](const QString& why) { ADD_FAILURE() << why.toStdString(); }};
    std::vector<std::function<int(QDialog&)>> m_editors;
};

TEST_F(ShowCmdDialogs, TemplatesAreCreatedEditedDeletedAndChosen)
{
    CShowcmdTemplateSelectDlg dlg;
    auto* list = ui::Item<QListWidget>(&dlg, CShowcmdTemplateSelectDlg::kIdTemplates);
    EXPECT_EQ(list->count(), 0);
    // Without a template OK refuses.
    m_answers.AnswerMessageBox(IDOK);
    dlg.accept();
    EXPECT_EQ(m_answers.MessageTexts().back(), QStringLiteral("Please select a template."));
    EXPECT_NE(dlg.result(), QDialog::Accepted);

    // The blank line and the spaces around the second command are dropped, which leaves two
    // commands, as checked after selecting the template.
    Editor("New CLI Command Template", "Interfaces", "show ip interface brief\n\n  show interfaces status  \n");
    ASSERT_TRUE(dlg.NewTemplate());
    Editor("New CLI Command Template", "Routing", "show ip route summary");
    ASSERT_TRUE(dlg.NewTemplate());
    EXPECT_EQ(list->count(), 2);
    // The template just created becomes the selection.
    EXPECT_EQ(dlg.GetSelectedTemplateName(), QStringLiteral("Routing"));
    // A second template of the same name is refused with the reason.
    Editor("New CLI Command Template", "routing", "show clock");
    m_answers.AnswerMessageBox(IDOK);
    EXPECT_FALSE(dlg.NewTemplate());
    EXPECT_EQ(m_answers.MessageTexts().back(), QStringLiteral("The name \"routing\" is used already."));

    // Selection by name also ignores case.
    ASSERT_TRUE(dlg.SelectTemplate("interfaces"));
    std::vector<CShowCommand> commands = dlg.GetShowCommandList();
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[1].GetCommand(), QStringLiteral("show interfaces status"));
    // The preview lists the trimmed commands, one per line.
    EXPECT_EQ(ui::Item<QPlainTextEdit>(&dlg, CShowcmdTemplateSelectDlg::kIdPreview)->toPlainText(),
              QStringLiteral("show ip interface brief\nshow interfaces status"));

    // Editing renames in place: the selection follows the new name and the count stays 2.
    Editor("Edit CLI Command Template", "Interfaces v2", "show interfaces description");
    ASSERT_TRUE(dlg.EditTemplate());
    EXPECT_EQ(dlg.GetSelectedTemplateName(), QStringLiteral("Interfaces v2"));
    EXPECT_EQ(list->count(), 2);

    // IDNO on the confirmation keeps the template and returns false; the IDYES answer queued next
    // lets the delete go through.
    m_answers.AnswerMessageBox(IDNO);
    EXPECT_FALSE(dlg.DeleteTemplate());
    m_answers.AnswerMessageBox(IDYES);
    ASSERT_TRUE(dlg.DeleteTemplate());
    EXPECT_EQ(m_answers.MessageTexts().back(), QStringLiteral("Are you sure you want to delete \"Interfaces v2\"?"));
    // Kept in the workspace: a new dialog lists what is left.
    CShowcmdTemplateSelectDlg again;
    EXPECT_EQ(ui::Item<QListWidget>(&again, CShowcmdTemplateSelectDlg::kIdTemplates)->count(), 1);
    EXPECT_TRUE(QFileInfo::exists(m_dir.file("ws/showcmd/templates.xml")));
}

TEST_F(ShowCmdDialogs, BriefDialogOptionsProceduresCommandsAndRemovalForm)
{
    CShowCmdBriefNewDlg dlg;
    // Bit 0x01 is dropped, so 0x02|0x80|0x01 = 0x83 reads back as 0x82.
    dlg.SetOptValue(0x02 | 0x80 | 0x01); // the configuration file is not an option here
    EXPECT_EQ(dlg.GetOptValue(), 0x82u);
    // Duplicates are found after trimming and without case: "SHOW VERSION" matches "show version",
    // which leaves show version and show clock.
    dlg.SetCommandText("show version\n\nSHOW VERSION\n show clock ");
    const std::vector<CShowCommand> commands = dlg.GetShowCommandList();
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[1].GetCommand(), QStringLiteral("show clock"));

    // A new procedure is kept in the workspace and comes ticked.
    Editor("New Command Procedure", "Health", "show version\nshow processes cpu");
    ASSERT_TRUE(dlg.NewProcedure());
    EXPECT_EQ(dlg.GetSelectCommandProcedures(), QStringList{"Health"});
    // An empty command list is refused by the editor itself.
    {
        // The editor is built directly, with a set that has no commands; accept() then shows the
        // message and leaves the dialog open.
        CDlgEditShowCmdSet editor("x", {"Empty", {}, {}});
        m_answers.AnswerMessageBox(IDOK);
        editor.accept();
        EXPECT_EQ(m_answers.MessageTexts().back(), QStringLiteral("Please enter at least one CLI command."));
        EXPECT_NE(editor.result(), QDialog::Accepted);
    }
    // A cancelled editor changes nothing.
    Editor("New Command Procedure", "Other", "show users", false);
    // The cancelled editor leaves only the Health procedure in the list.
    EXPECT_FALSE(dlg.NewProcedure());
    EXPECT_EQ(ui::Item<QListWidget>(&dlg, CShowCmdBriefNewDlg::kIdProcedures)->count(), 1);

    CShowCmdBriefNewDlg removal;
    // ShowStaticCtrl switches to the removal form, which hides the new-procedure button and shows
    // the removal note.
    removal.ShowStaticCtrl();
    EXPECT_TRUE(removal.IsRemovalForm());
    EXPECT_FALSE(ui::Item<QWidget>(&removal, CShowCmdBriefNewDlg::kIdNewProcedure)->isVisibleTo(&removal));
    EXPECT_TRUE(ui::Item<QWidget>(&removal, CShowCmdBriefNewDlg::kIdRemovalNote)->isVisibleTo(&removal));
    // Procedure names match without case and are reported in the catalogue's own spelling.
    removal.SetSelectCommandProcedures({"health"});
    EXPECT_EQ(removal.GetSelectCommandProcedures(), QStringList{"Health"});
}

TEST_F(ShowCmdDialogs, ResultsWindowBrowsesADataFolderWithEncodedNames)
{
    KvDataFolder* folder = nullptr;
    // A type 7 catalogue data folder in the scratch folder supplies the root the layout paths are
    // built on.
    ASSERT_TRUE(KvDataFolderManager::Instance()->AddCatalogDataFolder(7, m_dir.file("df"), "t", "before", folder));
    const QString root = folder->GetDataFolderPath();
    const QString device = QStringLiteral("edge/1");
    // "edge/1" contains a slash, which the layout encodes in the stored file name.
    ASSERT_TRUE(zctest::WriteAll(DataFolderLayout::RetrievalFile(root, device, 0x02), "C 10.0.0.0/24 is directly connected\n"));
    ASSERT_TRUE(zctest::WriteAll(DataFolderLayout::RetrievalFile(root, "R1", 0x01), "hostname R1\n"));
    QDir().mkpath(QFileInfo(DataFolderLayout::CommandFile(root, device, "show run | include x")).absolutePath());
    ASSERT_TRUE(zctest::WriteAll(DataFolderLayout::CommandFile(root, device, "show run | include x"), "x one\nx two\n"));
    QDir().mkpath(QFileInfo(DataFolderLayout::ProcedureFile(root, "R1", "Health")).absolutePath());
    ASSERT_TRUE(zctest::WriteAll(DataFolderLayout::ProcedureFile(root, "R1", "Health"), "### show version\nv1\n"));

    CShowCommandResultsDlg dlg;
    dlg.SetSourceByFolder(root, {}, {}, {});
    // One entry for each device: R1 first, then edge/1.
    ASSERT_EQ(dlg.Tree()->topLevelItemCount(), 2);
    // Decoded names: "edge/1" was stored as "edge%2F1".
    EXPECT_EQ(dlg.Tree()->topLevelItem(1)->text(0), device);
    ASSERT_TRUE(dlg.SelectEntry(device, "show run | include x"));
    EXPECT_EQ(dlg.GetShownText(), QStringLiteral("x one\nx two\n"));
    // The search ignores case: "TWO" finds "x two".
    EXPECT_TRUE(dlg.FindNext("TWO"));
    // After the match on the second line, "x one" lies only above it, so the search wraps to the
    // top.
    EXPECT_TRUE(dlg.FindNext("x one")); // wraps to the top
    EXPECT_FALSE(dlg.FindNext("absent"));
    ASSERT_TRUE(dlg.SelectEntry("R1", "Health"));
    EXPECT_TRUE(dlg.GetShownText().startsWith("### show version"));
    // R1's 0x01 retrieval file is listed as its Configuration File entry, and the device name
    // matches without case.
    ASSERT_TRUE(dlg.SelectEntry("r1", "Configuration File"));
    EXPECT_EQ(dlg.GetShownText(), QStringLiteral("hostname R1\n"));

    // Narrowed to one device and one entry.
    dlg.SetSourceByFolder(root, "R1", {}, "Configuration File");
    EXPECT_EQ(dlg.Tree()->topLevelItemCount(), 1);
    EXPECT_EQ(dlg.GetShownText(), QStringLiteral("hostname R1\n"));
    // A folder that is gone shows why, and nothing else.
    dlg.SetSourceByFolder(m_dir.file("gone"), {}, {}, {});
    EXPECT_EQ(dlg.Tree()->topLevelItemCount(), 0);
    EXPECT_TRUE(ui::Item<QLabel>(&dlg, CShowCommandResultsDlg::kIdFolder)->text().contains("does not exist"));
}

} // namespace
