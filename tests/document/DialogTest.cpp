// The Export Document dialog: dependent boxes, the template it stores, the Word style box, the
// destination and the data folders it chooses.
#include "DocTestUtil.h"

#include "compare/DlgZChangeOutputDocument.h"
#include "document/ChangeDocument.h"
#include "document/DocxWriter.h"
#include "document/NetworkDocTemplate.h"
#include "document/TemplateManager.h"

#include "ControlId.h"
#include "FileDialog.h"
#include "ScriptedAnswerer.h"
#include "WinTypes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>
#include <gtest/gtest.h>

using namespace doctest;

namespace {

// Fixture: box gives file paths for style and destination files, and answers scripts each message
// box and file dialog.
class DialogTest : public ::testing::Test {
protected:
    // Runs OnInitDialog directly instead of exec, so the controls are filled and the stored
    // template is applied without a modal loop. task may be null.
    std::unique_ptr<CDlgZChangeOutputDocument> Open(CZChange* task)
    {
        auto dlg = std::make_unique<CDlgZChangeOutputDocument>(task);
        dlg->OnInitDialog();
        return dlg;
    }
    static QCheckBox* Box(QWidget* dlg, int id) { return ui::Item<QCheckBox>(dlg, id); }
    static QComboBox* Combo(QWidget* dlg, int id) { return ui::Item<QComboBox>(dlg, id); }
    static void Ok(QWidget* dlg) { ui::Item<QPushButton>(dlg, IDOK)->click(); }
    // setCurrentIndex alone does not emit activated, so the signal is emitted by hand to run the
    // handlers that react to a user's choice.
    static void Pick(QComboBox* box, int index)
    {
        box->setCurrentIndex(index);
        emit box->activated(index);
    }
    // Loads the template saved under "ZChange" into a fresh object. A missing or unreadable file
    // is reported as a failure.
    std::shared_ptr<NetworkDocTemplate> Stored()
    {
        auto t = NetworkDocTemplate::CreateNetworkDocTemplate("x");
        EXPECT_TRUE(t->Load(TemplateManager::Instance()->GetTemplateFileName("ZChange")));
        return t;
    }
    // Writes a one-paragraph document into the import folder and returns its path for the style
    // tests.
    QString MakeStyle(const QString& name)
    {
        DocxWriter w;
        w.Paragraph("style");
        const QString path = box.file("import/" + name);
        EXPECT_TRUE(w.Save(path));
        return path;
    }

    Sandbox box;
    ui::ScriptedAnswerer answers;
};

} // namespace

TEST_F(DialogTest, ControlsCarryTheirIdsAndCaptions)
{
    auto dlg = Open(nullptr);
    EXPECT_EQ(dlg->windowTitle(), "Export Document");
    for (const auto& row : CDlgZChangeOutputDocument::CheckRows()) {
        QCheckBox* c = Box(dlg.get(), row.controlId);
        ASSERT_TRUE(c) << row.controlId;
        EXPECT_EQ(c->text(), row.caption);
    }
    // Fourteen rows, each with a box carrying its caption. The destination field is read-only and
    // defaults to ChangeDoc.docx.
    EXPECT_EQ(CDlgZChangeOutputDocument::CheckRows().size(), 14u);
    QLineEdit* dest = ui::Item<QLineEdit>(dlg.get(), 1435);
    ASSERT_TRUE(dest);
    EXPECT_TRUE(dest->isReadOnly());
    // A .docx is written, so that is the default name.
    EXPECT_EQ(QFileInfo(dest->text()).fileName(), "ChangeDoc.docx");
    EXPECT_EQ(ui::Item<QPushButton>(dlg.get(), 1317)->toolTip(), "Open the selected word style file.");
    EXPECT_EQ(ui::Item<QPushButton>(dlg.get(), 242)->toolTip(), "Delete the selected word style file.");
}

TEST_F(DialogTest, DependentBoxesFollowTheirParent)
{
    auto dlg = Open(nullptr);
    // Pairs of parent box and dependent box. A dependent is grey until its parent is ticked.
    const std::pair<int, int> pairs[] = {{2634, 2635}, {297, 269}, {7175, 7176}};
    for (auto [parent, child] : pairs) {
        SCOPED_TRACE(parent);
        EXPECT_FALSE(Box(dlg.get(), child)->isEnabled());
        Box(dlg.get(), parent)->click();
        EXPECT_TRUE(Box(dlg.get(), child)->isEnabled());
        Box(dlg.get(), child)->click();
        EXPECT_TRUE(Box(dlg.get(), child)->isChecked());
        Box(dlg.get(), parent)->click(); // unchecked: the dependent goes off and grey
        EXPECT_FALSE(Box(dlg.get(), child)->isChecked());
        EXPECT_FALSE(Box(dlg.get(), child)->isEnabled());
    }
    // The three boxes stay disabled until 7181 is ticked, and unticking 7181 disables them again.
    for (int id : {2627, 2628, 2630})
        EXPECT_FALSE(Combo(dlg.get(), id)->isEnabled());
    Box(dlg.get(), 7181)->click();
    for (int id : {2627, 2628, 2630})
        EXPECT_TRUE(Combo(dlg.get(), id)->isEnabled());
    Box(dlg.get(), 7181)->click();
    EXPECT_FALSE(Combo(dlg.get(), 2628)->isEnabled());
}

TEST_F(DialogTest, NoLinesToSendClearsExecutionStatus)
{
    auto dlg = Open(nullptr);
    for (int id : {7177, 7178, 7179})
        Box(dlg.get(), id)->click();
    Box(dlg.get(), 7177)->click();
    EXPECT_TRUE(Box(dlg.get(), 7179)->isChecked()); // the rollback is still there
    Box(dlg.get(), 7178)->click();
    EXPECT_FALSE(Box(dlg.get(), 7179)->isChecked());
    EXPECT_TRUE(Box(dlg.get(), 7179)->isEnabled());
}

TEST_F(DialogTest, OnlyExecutionStatusStoresBlock114AloneAndReappears)
{
    {
        auto dlg = Open(nullptr);
        Box(dlg.get(), 7179)->click();
        Ok(dlg.get());
        EXPECT_EQ(dlg->result(), QDialog::Accepted);
        EXPECT_EQ(QFileInfo(QString::fromStdString(dlg->GetOutputPath())).fileName(), "ChangeDoc.docx");
    }
    auto t = Stored();
    // Only block 114 is stored, and within it only check 1702 is set.
    ASSERT_EQ(t->GetBlocks().size(), 1u);
    auto block = t->GetBlock(114);
    ASSERT_TRUE(block);
    for (int id : {1700, 1701, 1703, 1704})
        EXPECT_FALSE(block->GetCheck(id, true)) << id;
    EXPECT_TRUE(block->GetCheck(1702));

    auto again = Open(nullptr);
    // After reopening, 7179 is the only ticked box among all the rows.
    for (const auto& row : CDlgZChangeOutputDocument::CheckRows())
        EXPECT_EQ(Box(again.get(), row.controlId)->isChecked(), row.controlId == 7179) << row.controlId;
}

TEST_F(DialogTest, StoredChoiceReappearsWithItsDependentsEnabled)
{
    {
        auto dlg = Open(nullptr);
        for (int id : {268, 2634, 2635, 297, 269, 6440})
            Box(dlg.get(), id)->click();
        Ok(dlg.get());
        ASSERT_EQ(dlg->result(), QDialog::Accepted);
    }
    auto t = Stored();
    // These choices store blocks 111 to 113, but not 114. In block 112, check 1502 is set and 1500
    // is not.
    EXPECT_TRUE(t->GetBlock(111) && t->GetBlock(112) && t->GetBlock(113));
    EXPECT_FALSE(t->GetBlock(114));
    EXPECT_TRUE(t->GetBlock(112)->GetCheck(1502));
    EXPECT_FALSE(t->GetBlock(112)->GetCheck(1500));

    auto dlg = Open(nullptr);
    for (int id : {268, 2634, 2635, 297, 269, 6440})
        EXPECT_TRUE(Box(dlg.get(), id)->isChecked()) << id;
    // Reopening enables the restored dependents because their parents are ticked. 7176 stays grey
    // because 7175 is not ticked.
    EXPECT_TRUE(Box(dlg.get(), 2635)->isEnabled());
    EXPECT_TRUE(Box(dlg.get(), 269)->isEnabled());
    EXPECT_FALSE(Box(dlg.get(), 7176)->isEnabled());
}

TEST_F(DialogTest, NothingChosenKeepsTheDialogOpen)
{
    auto dlg = Open(nullptr);
    answers.AnswerMessageBox(IDOK);
    // Accepting with nothing ticked shows a message, keeps the dialog open and writes no template
    // file.
    Ok(dlg.get());
    EXPECT_EQ(answers.MessageTexts(), QStringList{"Please select at least one item."});
    EXPECT_NE(dlg->result(), QDialog::Accepted);
    EXPECT_FALSE(QFileInfo::exists(TemplateManager::Instance()->GetTemplateFileName("ZChange")));
}

TEST_F(DialogTest, DataFoldersFollowTheExecution)
{
    QString before, after;
    auto task = MakeTask(&before, &after);
    auto dlg = Open(task.get());
    EXPECT_EQ(QString::fromStdString(dlg->GetDataFolderPath1()), before);
    EXPECT_EQ(QString::fromStdString(dlg->GetDataFolderPath2()), after);

    // A second execution with a benchmark between the two: for the first execution, the after
    // folder is the one taken before the second execution, not a later one.
    const QString between = AddBenchmark(*task, "between", Utc(2024, 3, 4, 12, 30, 0), {{"R1", "hostname R1\n"}});
    AddExecution(*task, Utc(2024, 3, 4, 13, 0, 0));
    const QString last = AddBenchmark(*task, "last", Utc(2024, 3, 4, 14, 0, 0), {{"R1", "hostname R1\n"}});
    dlg = Open(task.get());
    QComboBox* times = Combo(dlg.get(), 2627);
    ASSERT_EQ(times->count(), 2);
    // The execution box lists the newest execution first. Index 0 is the second execution, whose
    // folders are "between" and "last".
    EXPECT_EQ(times->currentIndex(), 0); // newest first
    EXPECT_EQ(QString::fromStdString(dlg->GetDataFolderPath1()), between);
    EXPECT_EQ(QString::fromStdString(dlg->GetDataFolderPath2()), last);
    // Picking the earlier execution gives "before" and "between", not the newest folder.
    Pick(times, 1);
    EXPECT_EQ(QString::fromStdString(dlg->GetDataFolderPath1()), before);
    EXPECT_EQ(QString::fromStdString(dlg->GetDataFolderPath2()), between);

    // Picking a folder by hand is what OK hands over.
    Box(dlg.get(), 7181)->click();
    QComboBox* second = Combo(dlg.get(), 2630);
    // Searches the second folder box for the item whose data at UserRole + 1 is the "last" folder
    // path.
    for (int i = 0; i < second->count(); ++i)
        if (second->itemData(i, Qt::UserRole + 1).toString() == last)
            Pick(second, i);
    Ok(dlg.get());
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    EXPECT_EQ(QString::fromStdString(dlg->GetDataFolderPath2()), last);
}

TEST_F(DialogTest, TaskWithoutBenchmarksLeavesTheBoxesEmpty)
{
    auto task = std::make_unique<CZChange>();
    ASSERT_TRUE(task->Create(QString(), QString(), true));
    auto dlg = Open(task.get());
    // With no benchmark the boxes are empty, their current index is -1, and both paths are empty.
    EXPECT_EQ(Combo(dlg.get(), 2627)->count(), 0);
    EXPECT_EQ(Combo(dlg.get(), 2628)->currentIndex(), -1);
    EXPECT_EQ(Combo(dlg.get(), 2630)->currentIndex(), -1);
    EXPECT_TRUE(dlg->GetDataFolderPath1().empty());
    EXPECT_TRUE(dlg->GetDataFolderPath2().empty());
}

TEST_F(DialogTest, SameFolderTwiceIsRefusedAfterTheTemplateIsSaved)
{
    auto task = MakeTask();
    auto dlg = Open(task.get());
    Box(dlg.get(), 7181)->click();
    // Gives the second folder box the same index as the first, so both name the same folder.
    Pick(Combo(dlg.get(), 2630), Combo(dlg.get(), 2628)->currentIndex());
    answers.AnswerMessageBox(IDOK);
    Ok(dlg.get());
    EXPECT_EQ(answers.MessageTexts(), QStringList{"You must select two different DataFolders to compare."});
    EXPECT_NE(dlg->result(), QDialog::Accepted);
    // The template was already stored with check 1704 before the folder check refused OK.
    EXPECT_TRUE(Stored()->GetBlock(114)->GetCheck(1704));
}

TEST_F(DialogTest, ImportingAStyleAsksBeforeOverwriting)
{
    const QString style = MakeStyle("Corporate.docx");
    auto dlg = Open(nullptr);
    QComboBox* styles = Combo(dlg.get(), 2626);
    // Before any import the box holds only the empty entry and "*Select...".
    ASSERT_EQ(styles->count(), 2); // empty entry and "*Select..."
    EXPECT_EQ(styles->itemText(1), "*Select...");

    answers.AnswerFile(style);
    // Choosing "*Select..." opens a file dialog with the Word filter, copies the file into the
    // template store and selects its name.
    Pick(styles, 1);
    ASSERT_EQ(answers.Prompts().back().filter, "Windows Word file(*.doc;*.docx)|*.doc;*.docx||");
    EXPECT_TRUE(TemplateManager::Instance()->IsExistDocName("Corporate.docx"));
    EXPECT_EQ(dlg->GetWordStyle(), "Corporate.docx");
    EXPECT_EQ(styles->currentText(), "Corporate.docx");

    // The same name again: No keeps the stored file, Yes replaces it.
    const QString stored = TemplateManager::Instance()->GetDocTemplateFileName("Corporate.docx");
    // The stored copy is overwritten with "kept" so the test can tell whether a later import
    // replaced it.
    ASSERT_TRUE(zctest::WriteAll(stored, "kept"));
    answers.AnswerFile(style);
    answers.AnswerMessageBox(IDNO);
    // The last entry is taken to be "*Select..." after an import has added a name.
    Pick(styles, styles->count() - 1);
    EXPECT_EQ(answers.Prompts().back().text, "The name of the word style exists, overwrite?");
    EXPECT_EQ(answers.Prompts().back().caption, "Network Documentation Template");
    EXPECT_EQ(answers.Prompts().back().flags & MB_TYPEMASK, MB_YESNO);
    EXPECT_EQ(zctest::ReadAll(stored), "kept");
    EXPECT_EQ(styles->currentText(), "Corporate.docx");
    answers.AnswerFile(style);
    answers.AnswerMessageBox(IDYES);
    Pick(styles, styles->count() - 1);
    // Answering Yes replaces the stored copy with the imported file's content.
    EXPECT_EQ(zctest::ReadAll(stored), zctest::ReadAll(style));

    // Cancel keeps the previous style.
    answers.CancelFile();
    // Cancelling the file dialog leaves the earlier style chosen.
    Pick(styles, styles->count() - 1);
    EXPECT_EQ(dlg->GetWordStyle(), "Corporate.docx");

    // OK stores the style file with the template, and the next opening shows it again.
    Box(dlg.get(), 5209)->click();
    Ok(dlg.get());
    EXPECT_EQ(Stored()->GetDocTemplateFile(), stored);
    EXPECT_EQ(Open(nullptr)->GetWordStyle(), "Corporate.docx");

    // The empty entry chosen: no style, also at the next opening.
    auto next = Open(nullptr);
    // Picking the empty entry clears the style, and the template then stores no style file.
    Pick(Combo(next.get(), 2626), 0);
    Ok(next.get());
    EXPECT_TRUE(Stored()->GetDocTemplateFile().isEmpty());
    EXPECT_TRUE(Open(nullptr)->GetWordStyle().isEmpty());
}

TEST_F(DialogTest, Word97StyleFileIsRefused)
{
    const QString old = box.file("import/Old.doc");
    // Writes these fixed bytes as the whole content of a .doc file.
    ASSERT_TRUE(zctest::WriteAll(old, "\xD0\xCF\x11\xE0"));
    auto dlg = Open(nullptr);
    answers.AnswerFile(old);
    answers.AnswerMessageBox(IDOK);
    // The file is refused with an error icon and a message naming Word 97-2003. It is not
    // imported, and the box returns to the empty entry.
    Pick(Combo(dlg.get(), 2626), 1);
    ASSERT_EQ(answers.MessageTexts().size(), 1);
    EXPECT_TRUE(answers.MessageTexts()[0].contains("Word 97-2003"));
    EXPECT_EQ(answers.Prompts().back().flags & MB_ICONMASK, MB_ICONERROR);
    EXPECT_FALSE(TemplateManager::Instance()->IsExistDocName("Old.doc"));
    EXPECT_EQ(Combo(dlg.get(), 2626)->currentIndex(), 0);
    EXPECT_TRUE(dlg->GetWordStyle().isEmpty());
}

TEST_F(DialogTest, OpenAndDelNeedAStyle)
{
    auto dlg = Open(nullptr);
    // Both buttons show the same information prompt when no style is chosen.
    for (int id : {1317, 242}) {
        answers.AnswerMessageBox(IDOK);
        ui::Item<QPushButton>(dlg.get(), id)->click();
        EXPECT_EQ(answers.Prompts().back().text, "Please select a Word style file.");
        EXPECT_EQ(answers.Prompts().back().caption, "Network Documentation");
        EXPECT_EQ(answers.Prompts().back().flags & MB_ICONMASK, MB_ICONINFORMATION);
    }

    const QString style = MakeStyle("A.docx");
    answers.AnswerFile(style);
    Pick(Combo(dlg.get(), 2626), 1);
    QUrl opened;
    // The opener is replaced so the URL is recorded instead of being passed to the desktop.
    dlg->SetFileOpener([&opened](const QUrl& url) { opened = url; });
    ui::Item<QPushButton>(dlg.get(), 1317)->click();
    EXPECT_EQ(opened.toLocalFile(), TemplateManager::Instance()->GetDocTemplateFileName("A.docx"));

    // No keeps the file. Yes deletes it, clears the style and removes its name from the box.
    answers.AnswerMessageBox(IDNO);
    ui::Item<QPushButton>(dlg.get(), 242)->click();
    EXPECT_TRUE(TemplateManager::Instance()->IsExistDocName("A.docx"));
    answers.AnswerMessageBox(IDYES);
    ui::Item<QPushButton>(dlg.get(), 242)->click();
    EXPECT_EQ(answers.Prompts().back().text, "Are you sure you want to delete the Word style file?");
    EXPECT_FALSE(TemplateManager::Instance()->IsExistDocName("A.docx"));
    EXPECT_TRUE(dlg->GetWordStyle().isEmpty());
    EXPECT_EQ(Combo(dlg.get(), 2626)->findText("A.docx"), -1);
}

TEST_F(DialogTest, DestinationIsChosenWithADocxFilter)
{
    auto dlg = Open(nullptr);
    const QString chosen = box.file("docs/Night change.docx");
    answers.AnswerFile(chosen);
    // The save dialog asks before overwriting, and the field shows the chosen path with native
    // separators.
    ui::Item<QPushButton>(dlg.get(), 7174)->click();
    const ui::Prompt& p = answers.Prompts().back();
    EXPECT_EQ(p.kind, ui::Prompt::Kind::SaveFile);
    EXPECT_EQ(p.defaultExt, "docx");
    EXPECT_EQ(p.filter, "Word Document(*.docx)|*.docx||");
    EXPECT_TRUE(p.flags & OFN_OVERWRITEPROMPT);
    EXPECT_EQ(ui::Item<QLineEdit>(dlg.get(), 1435)->text(), QDir::toNativeSeparators(chosen));

    // A Word 97 name for an OOXML document is refused at OK.
    answers.AnswerFile(box.file("docs/Night change.doc"));
    ui::Item<QPushButton>(dlg.get(), 7174)->click();
    Box(dlg.get(), 5209)->click();
    answers.AnswerMessageBox(IDOK);
    // A .doc destination is refused at OK with a message naming .docx, and the dialog stays open.
    Ok(dlg.get());
    EXPECT_TRUE(answers.MessageTexts().back().contains(".docx"));
    EXPECT_NE(dlg->result(), QDialog::Accepted);
}

TEST_F(DialogTest, OkThenTheHostProducesTheChosenDocument)
{
    QString before, after;
    auto task = MakeTask(&before, &after);
    auto dlg = Open(task.get());
    const QString chosen = box.file("docs/ChangeDoc.docx");
    answers.AnswerFile(chosen);
    ui::Item<QPushButton>(dlg.get(), 7174)->click();
    for (int id : {7177, 7181})
        Box(dlg.get(), id)->click();
    Ok(dlg.get());
    ASSERT_EQ(dlg->result(), QDialog::Accepted);

    answers.AnswerMessageBox(IDOK);
    ASSERT_TRUE(ProduceChangeDocumentForUser(*task, nullptr, QString::fromStdString(dlg->GetOutputPath()),
                                             QString::fromStdString(dlg->GetDataFolderPath1()),
                                             QString::fromStdString(dlg->GetDataFolderPath2())));
    // The closing message names the written file in native form, and the document holds the
    // configuration and the comparison.
    EXPECT_TRUE(answers.MessageTexts().back().contains(QDir::toNativeSeparators(chosen)));
    const QString text = DocumentText(chosen);
    EXPECT_TRUE(text.contains("interface Loopback7"));
    EXPECT_TRUE(text.contains("Configuration Comparison"));
    EXPECT_FALSE(text.contains("no interface Loopback7")); // the rollback was not chosen
}
