// The review catalogue editor "History Task Properties" and its name-and-icon dialog: captions,
// validation order and messages, the icon files written and deleted, the tree and its buttons,
// saving on Close and on Cancel, and the approval marks.
#include "ReviewFixture.h"

#include "Baseline.h"
#include "Bitmap24.h"
#include "ControlId.h"
#include "FileDialog.h"
#include "KvEnvironment.h"
#include "Kv128Guid.h"
#include "ReviewTaskProperty.h"
#include "review/DlgReviewTaskProperty.h"
#include "review/DlgSelectIconForReviewTask.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

using namespace reviewtest;
using Dlg = CDlgSelectIconForReviewTask;
using Editor = CDlgReviewTaskProperty;

namespace {

// Each dialog test starts from the filled catalogue; IconFiles lists the icon folder sorted, so
// before and after lists compare exactly.
class NameDialog : public ReviewTest {
protected:
    void SetUp() override
    {
        ReviewTest::SetUp();
        FillCatalogue();
    }
    QStringList IconFiles() const
    {
        QStringList f = QDir(Cat()->GetIconFolderPath()).entryList(QDir::Files);
        f.sort();
        return f;
    }
    // Shows the dialog, optionally chooses pictures, types the name and presses OK.
    void Run(Dlg& dlg, const QString& name, const QStringList& pictures = {})
    {
        dlg.show();
        for (const QString& p : pictures) {
            // Each picture is queued as the next file-dialog answer, and the icon button then
            // opens that dialog.
            m_answers->AnswerFile(p);
            ui::Item<QPushButton>(&dlg, Dlg::kIdIcon)->click();
        }
        ui::Item<QLineEdit>(&dlg, Dlg::kIdName)->setText(name);
        ui::Item<QPushButton>(&dlg, IDOK)->click();
    }
};

} // namespace

TEST_F(NameDialog, CaptionsLabelsAndStartingName)
{
    const struct {
        bool add, task;
        const char* caption;
        const char* label;
        const char* start;
    } cases[] = {{true, true, "Add History Task", "Task Name:", ""},
                 {true, false, "Add Task Status", "Status Name:", ""},
                 {false, true, "Modify History Task", "Task Name:", "Peer review"},
                 {false, false, "Modify Task Status", "Status Name:", "Approved"}};
    // Add mode starts with an empty name and the catalogue's default icon; modify mode starts with
    // the entry's name and its present icon file.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption);
        Dlg dlg(c.add, c.task);
        if (c.task)
            dlg.SetSrcTaskName(c.add ? QString() : "Peer review");
        else
            dlg.SetSrcStatusName("Peer review", c.add ? QString() : "Approved");
        dlg.show();
        EXPECT_EQ(dlg.windowTitle(), c.caption);
        EXPECT_EQ(ui::Item<QLabel>(&dlg, Dlg::kIdNameLabel)->text(), c.label);
        EXPECT_EQ(ui::Item<QLineEdit>(&dlg, Dlg::kIdName)->text(), c.start);
        EXPECT_EQ(dlg.GetSelIconPath(), c.add ? Cat()->GetDefaultIconPath()
                                              : Cat()->GetIconFolderPath() + (c.task ? "peer.bmp" : "approved.bmp"));
    }
}

TEST_F(NameDialog, ValidationMessagesInOrder)
{
    // Fifty characters are accepted despite the wording of the length message; fifty-one are
    // refused.
    const QString fifty(50, 'x'), fiftyOne(51, 'x');
    const struct {
        bool add, task;
        QString name;
        const char* message; // null: accepted
    } cases[] = {
        {true, true, "", "The name should not be empty."},
        {true, true, fiftyOne, "The name should be less than 50 characters."},
        {true, true, "Peer review", "The task name should not be duplicate."},
        {true, true, fifty, nullptr},
        {true, false, "", "The name should not be empty."},
        {true, false, fiftyOne, "The name should be less than 50 characters."},
        {true, false, "Reviewing", "The status name should not be duplicate."},
        {true, false, "Approved", "The status name should not be duplicate."},
        {false, true, "", "The name should not be empty."},
        {false, true, "Security", "The task name should not be duplicate."},
        {false, false, "Rejected", "The status name should not be duplicate."},
        {false, false, fiftyOne, "The name should be less than 50 characters."},
    };
    // Duplicates are checked within the same kind: Peer review already has Reviewing and Approved,
    // and renaming Approved to Rejected collides with a sibling status.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString() + (c.add ? " add" : " modify") + (c.task ? " task" : " status"));
        Dlg dlg(c.add, c.task);
        // Modify mode needs the source name, and a status dialog needs its owning type.
        if (c.task && !c.add)
            dlg.SetSrcTaskName("Peer review");
        else if (!c.task)
            dlg.SetSrcStatusName("Peer review", c.add ? QString() : "Approved");
        // Texts() holds the messages shown so far; the counts prove exactly one box per refusal
        // and none on success.
        const int before = static_cast<int>(Texts().size());
        if (c.message)
            m_answers->AnswerMessageBox(IDOK);
        Run(dlg, c.name);
        if (c.message) {
            ASSERT_EQ(Texts().size(), before + 1);
            EXPECT_EQ(Texts().back(), c.message);
            EXPECT_EQ(m_answers->Prompts().back().caption, "ZChange");
            EXPECT_TRUE(dlg.isVisible()); // still open with what was typed
            EXPECT_EQ(ui::Item<QLineEdit>(&dlg, Dlg::kIdName)->text(), c.name);
        } else {
            EXPECT_EQ(Texts().size(), before);
            EXPECT_EQ(dlg.result(), QDialog::Accepted);
        }
    }
    // A status name taken under another task type is free under this one; 50 characters are fine.
    EXPECT_TRUE(Cat()->IsTaskIn(fifty));
    Dlg status(true, false);
    status.SetSrcStatusName("Security", QString());
    Run(status, "Reviewing");
    EXPECT_EQ(status.result(), QDialog::Accepted);
    // Reviewing is already a Peer review status, yet Security may take it as well.
    EXPECT_TRUE(Cat()->IsStatusIn("Security", "Reviewing"));
}

TEST_F(NameDialog, WithoutAnIconFolderThereIsNoIconToChoose)
{
    // Closing the workspace leaves the catalogue with no icon folder, so OK fails with the icon
    // message for a task and for a status alike.
    CBaseline::CloseWorkspace();
    for (bool task : {true, false}) {
        Dlg dlg(true, task);
        dlg.SetSrcTaskName("Peer review");
        m_answers->AnswerMessageBox(IDOK);
        Run(dlg, "New one");
        EXPECT_EQ(Texts().back(), "You should select a icon for the task.");
        EXPECT_TRUE(dlg.isVisible());
    }
}

TEST_F(NameDialog, AddWritesTheIconUnderAGuidWithThePicturesExtension)
{
    // Three sources in different formats, each a single solid colour, so any pixel of the stored
    // icon should match that colour.
    const QString jpeg = Picture("photo.jpg", Solid(40, 30, QColor(200, 40, 40)), "JPG");
    const QString bmp = Picture("flag.bmp", Solid(32, 32, QColor(10, 200, 30)), "BMP");
    // One blue pixel (Qt reads GIF but does not write it).
    const QString gif = m_dir.file("dot.gif");
    ASSERT_TRUE(zctest::WriteAll(gif, QByteArray("GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\xff\xff\xff\xff"
                                                 "\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00\x3b",
                                                 35)));
    const struct {
        QString picture;
        const char* ext;
        QColor colour;
        int tolerance;
    } cases[] = {{jpeg, ".jpg", QColor(200, 40, 40), 6}, {bmp, ".bmp", QColor(10, 200, 30), 0},
                 {gif, ".gif", QColor(0, 0, 255), 0}};
    // n numbers the new type names so that each add is distinct.
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ext);
        Dlg dlg(true, true);
        Run(dlg, QString("Type %1").arg(++n), {c.picture});
        ASSERT_EQ(dlg.result(), QDialog::Accepted);
        EXPECT_TRUE(dlg.IsPicModified());
        EXPECT_EQ(dlg.GetSelIconPath(), c.picture);
        // The stored file name is a GUID followed by the source picture's extension, even though
        // the content is converted.
        const QString file = Cat()->GetTaskIconName(dlg.GetInputName());
        EXPECT_TRUE(file.endsWith(c.ext));
        Kv128Guid guid;
        EXPECT_TRUE(Kv128Guid::FromString(file.chopped(int(strlen(c.ext))), guid)) << file.toStdString();
        EXPECT_EQ(dlg.GetNewIconPath(), Cat()->GetIconFolderPath() + file);
        const QByteArray bytes = zctest::ReadAll(dlg.GetNewIconPath());
        ExpectIconHeader(bytes);
        // Whatever the source format or size, the written icon passes the same header check and
        // has 822 bytes, the same size as the default icon copy seen later.
        ASSERT_EQ(bytes.size(), 822);
        // Three bytes are compared at each offset in blue, green, red order; JPEG is lossy, so its
        // case allows a difference of 6.
        for (int offset : {54, 54 + 7 * 48 + 21, 821 - 2}) { // blue, green, red
            EXPECT_NEAR(static_cast<quint8>(bytes[offset]), c.colour.blue(), c.tolerance);
            EXPECT_NEAR(static_cast<quint8>(bytes[offset + 1]), c.colour.green(), c.tolerance);
            EXPECT_NEAR(static_cast<quint8>(bytes[offset + 2]), c.colour.red(), c.tolerance);
        }
        EXPECT_TRUE(QFileInfo::exists(c.picture)); // the chosen picture is never touched
    }
    // Cancelling the file dialog keeps the picture chosen before.
    Dlg again(true, false);
    again.SetSrcTaskName("Security");
    again.show();
    m_answers->AnswerFile(bmp);
    ui::Item<QPushButton>(&again, Dlg::kIdIcon)->click();
    m_answers->CancelFile();
    ui::Item<QPushButton>(&again, Dlg::kIdIcon)->click();
    EXPECT_TRUE(again.IsPicModified());
    EXPECT_EQ(again.GetSelIconPath(), bmp);
    // The last prompt shows what the icon button asks for: an open-file dialog with the picture
    // filter that requires both the file and the path to exist.
    const ui::Prompt& asked = m_answers->Prompts().back();
    EXPECT_EQ(asked.kind, ui::Prompt::Kind::OpenFile);
    EXPECT_EQ(asked.filter, Dlg::kPictureFilter);
    EXPECT_TRUE(asked.flags & OFN_FILEMUSTEXIST);
    EXPECT_TRUE(asked.flags & OFN_PATHMUSTEXIST);
}

TEST_F(NameDialog, ModifyDeletesOnlyTheFormerIcon)
{
    const QString first = Picture("first.bmp", Solid(16, 16, Qt::cyan), "BMP");
    const QString second = Picture("second.jpg", Solid(16, 16, Qt::magenta), "JPG");
    const QString former = Cat()->GetTaskIconFullPath("Peer review");

    // Nothing changed: nothing is written.
    const QStringList before = IconFiles();
    Dlg same(false, true);
    same.SetSrcTaskName("Peer review");
    Run(same, "Peer review");
    EXPECT_EQ(same.result(), QDialog::Accepted);
    // IsWritten stays false when neither the name nor the picture changed, and the icon folder is
    // left as it was.
    EXPECT_FALSE(same.IsWritten());
    EXPECT_EQ(IconFiles(), before);

    // Its own name with two pictures chosen in turn: the entry's former icon goes, neither
    // picture chosen is touched, and the catalogue records the newly written file.
    Dlg twice(false, true);
    twice.SetSrcTaskName("Peer review");
    // The second choice replaces the first, so only a .jpg copy of second is written.
    Run(twice, "Peer review", {first, second});
    ASSERT_EQ(twice.result(), QDialog::Accepted);
    EXPECT_FALSE(twice.IsNameModified());
    EXPECT_FALSE(QFileInfo::exists(former));
    EXPECT_TRUE(QFileInfo::exists(first));
    EXPECT_TRUE(QFileInfo::exists(second));
    // The catalogue now points at the newly written copy.
    EXPECT_EQ(Cat()->GetTaskIconFullPath("Peer review"), twice.GetNewIconPath());
    EXPECT_TRUE(twice.GetNewIconPath().endsWith(".jpg"));
    EXPECT_EQ(IconFiles().size(), before.size()); // one written, one deleted

    // A rename alone writes a fresh copy of the present picture and keeps the old file.
    const QString present = Cat()->GetStatusIconFullPath("Peer review", "Approved");
    Dlg rename(false, false);
    rename.SetSrcStatusName("Peer review", "Approved");
    // Renaming Approved to Accepted writes a byte-identical copy under a new file name and leaves
    // the old file on disk.
    Run(rename, "Accepted");
    ASSERT_EQ(rename.result(), QDialog::Accepted);
    EXPECT_TRUE(rename.IsNameModified());
    EXPECT_FALSE(rename.IsPicModified());
    EXPECT_TRUE(QFileInfo::exists(present));
    EXPECT_NE(rename.GetNewIconPath(), present);
    EXPECT_EQ(zctest::ReadAll(rename.GetNewIconPath()), zctest::ReadAll(present));
    // The catalogue entry moves to the new name and points at the new copy.
    EXPECT_FALSE(Cat()->IsStatusIn("Peer review", "Approved"));
    EXPECT_EQ(Cat()->GetStatusIconFullPath("Peer review", "Accepted"), rename.GetNewIconPath());
}

TEST_F(NameDialog, AnIconThatCannotBeWrittenKeepsTheEntryAsItWas)
{
    // A .jpg file that holds text cannot be read as a picture.
    ASSERT_TRUE(zctest::WriteAll(m_dir.file("broken.jpg"), "this is no picture"));
    const QString former = Cat()->GetTaskIconFullPath("Security");
    const QStringList before = IconFiles();
    Dlg dlg(false, true);
    dlg.SetSrcTaskName("Security");
    dlg.show();
    m_answers->AnswerFile(m_dir.file("broken.jpg"));
    ui::Item<QPushButton>(&dlg, Dlg::kIdIcon)->click();
    m_answers->AnswerMessageBox(IDOK);
    // OK then fails with the "error!" message and the dialog stays open, while the old icon file
    // and the catalogue entry stay unchanged.
    ui::Item<QPushButton>(&dlg, IDOK)->click();
    EXPECT_EQ(Texts().back(), "error!");
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_TRUE(QFileInfo::exists(former));
    EXPECT_EQ(Cat()->GetTaskIconFullPath("Security"), former);
    EXPECT_EQ(IconFiles(), before);
}

// ---- the editor --------------------------------------------------------------------------

namespace {

// Each editor test starts from the filled catalogue plus a type, Change board, saved to disk; it
// sorts first by name yet comes last in catalogue order.
class CatalogueEditor : public ReviewTest {
protected:
    void SetUp() override
    {
        ReviewTest::SetUp();
        FillCatalogue();
        // A type added later but sorted first by name.
        ASSERT_TRUE(Cat()->UpdateTaskIconName("Change board", "peer.bmp"));
        ASSERT_TRUE(Cat()->Save());
    }
    // Returns the first-column texts of the item's direct children, in tree order.
    static QStringList Children(QTreeWidgetItem* item)
    {
        QStringList out;
        for (int i = 0; i < item->childCount(); ++i)
            out << item->child(i)->text(0);
        return out;
    }
    // Looks among the root's children for the type and, when a status is given, among that type's
    // children; returns null when either is missing.
    static QTreeWidgetItem* Find(Editor& e, const QString& task, const QString& status = QString())
    {
        QTreeWidgetItem* root = e.GetTree()->topLevelItem(0);
        for (int i = 0; i < root->childCount(); ++i) {
            QTreeWidgetItem* t = root->child(i);
            if (t->text(0) != task)
                continue;
            if (status.isEmpty())
                return t;
            for (int j = 0; j < t->childCount(); ++j)
                if (t->child(j)->text(0) == status)
                    return t->child(j);
        }
        return nullptr;
    }
    static bool Enabled(Editor& e, int id) { return ui::Item<QPushButton>(&e, id)->isEnabled(); }
    static void Click(Editor& e, int id) { ui::Item<QPushButton>(&e, id)->click(); }
};

} // namespace

TEST_F(CatalogueEditor, OpensOnTheTreeOfTypesAndStatuses)
{
    Editor e;
    e.show();
    EXPECT_EQ(e.windowTitle(), "History Task Properties");
    ASSERT_EQ(e.GetTree()->topLevelItemCount(), 1);
    QTreeWidgetItem* root = e.GetTree()->topLevelItem(0);
    EXPECT_EQ(root->text(0), "All History Task");
    // KindOf tells the root, a type and a status apart as 2, 3 and 4.
    EXPECT_EQ(Editor::KindOf(root), 2);
    EXPECT_TRUE(root->isExpanded());
    EXPECT_EQ(Children(root), (QStringList{"Change board", "Peer review", "Security"})); // by name
    QTreeWidgetItem* peer = Find(e, "Peer review");
    EXPECT_EQ(Editor::KindOf(peer), 3);
    EXPECT_TRUE(peer->isExpanded());
    EXPECT_EQ(Children(peer), (QStringList{"Reviewing", "Approved", "Rejected"})); // catalogue order
    EXPECT_EQ(Editor::KindOf(peer->child(0)), 4);
    EXPECT_FALSE(peer->icon(0).isNull());
    // The root icon, then each type's icon followed by its statuses' icons, in catalogue order.
    EXPECT_EQ(e.GetImageCount(), 1 + 3 + 4);
    // Image list indices follow that order: root 0, Peer review 1 with its three statuses at 2 to
    // 4, Security 5 with its one status at 6, and Change board 7 with none, eight in all.
    EXPECT_EQ(e.GetTaskImage("Peer review"), 1);
    EXPECT_EQ(e.GetStatusImage("Peer review", "Rejected"), 4);
    EXPECT_EQ(e.GetTaskImage("Security"), 5);
    EXPECT_EQ(e.GetTaskImage("Change board"), 7);
}

TEST_F(CatalogueEditor, ButtonsFollowTheSelection)
{
    Editor e;
    e.show();
    const struct {
        QTreeWidgetItem* item;
        bool add, modify, del, approves;
    } cases[] = {{e.GetTree()->topLevelItem(0), true, false, false, false},
                 {Find(e, "Security"), true, true, true, false},
                 {Find(e, "Security", "Approved"), false, true, true, true}};
    // The root allows only Add; a type allows Add, Modify and Delete; a status allows Modify and
    // Delete and is the only selection that enables the approves box.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item->text(0).toStdString());
        e.GetTree()->setCurrentItem(c.item);
        EXPECT_EQ(Enabled(e, Editor::kIdAdd), c.add);
        EXPECT_EQ(Enabled(e, Editor::kIdModify), c.modify);
        EXPECT_EQ(Enabled(e, Editor::kIdDelete), c.del);
        EXPECT_EQ(ui::Item<QCheckBox>(&e, Editor::kIdApproves)->isEnabled(), c.approves);
    }
}

TEST_F(CatalogueEditor, AddModifyAndDeleteChangeTreeAndCatalogue)
{
    const QString pic = Picture("pic.bmp", Solid(20, 20, Qt::darkCyan), "BMP");
    Editor e;
    e.show();
    // A new type under the root, selected.
    WhenModal<Dlg>([&](Dlg& dlg) {
        EXPECT_EQ(dlg.windowTitle(), "Add History Task");
        m_answers->AnswerFile(pic);
        ui::Item<QPushButton>(&dlg, Dlg::kIdIcon)->click();
        ui::Item<QLineEdit>(&dlg, Dlg::kIdName)->setText("Audit");
        ui::Item<QPushButton>(&dlg, IDOK)->click();
    });
    // With the root selected, Add creates a type; the new item is selected and its icon goes at
    // the end of the image list.
    Click(e, Editor::kIdAdd);
    QTreeWidgetItem* audit = Find(e, "Audit");
    ASSERT_NE(audit, nullptr);
    EXPECT_EQ(Editor::KindOf(audit), 3);
    EXPECT_EQ(e.GetTree()->currentItem(), audit);
    EXPECT_TRUE(Cat()->IsTaskIn("Audit"));
    EXPECT_EQ(e.GetTaskImage("Audit"), e.GetImageCount() - 1);

    // A status under the selected type.
    WhenModal<Dlg>([&](Dlg& dlg) {
        EXPECT_EQ(dlg.windowTitle(), "Add Task Status");
        ui::Item<QLineEdit>(&dlg, Dlg::kIdName)->setText("Passed");
        ui::Item<QPushButton>(&dlg, IDOK)->click();
    });
    // With the new type selected, Add creates a status under it; no picture was chosen, so its
    // icon is a copy of the default, 822 bytes.
    Click(e, Editor::kIdAdd);
    QTreeWidgetItem* passed = Find(e, "Audit", "Passed");
    ASSERT_NE(passed, nullptr);
    EXPECT_EQ(e.GetTree()->currentItem(), passed);
    EXPECT_TRUE(Cat()->IsStatusIn("Audit", "Passed"));
    EXPECT_EQ(zctest::ReadAll(Cat()->GetStatusIconFullPath("Audit", "Passed")).size(), 822); // from the default icon

    // Renaming a type moves its entry; cancelling the dialog changes nothing.
    e.GetTree()->setCurrentItem(audit);
    WhenModal<Dlg>([&](Dlg& dlg) {
        EXPECT_EQ(dlg.windowTitle(), "Modify History Task");
        ui::Item<QLineEdit>(&dlg, Dlg::kIdName)->setText("Compliance");
        ui::Item<QPushButton>(&dlg, IDOK)->click();
    });
    // The rename keeps the item and its statuses, drops the image under the old name and appends
    // one under the new name.
    Click(e, Editor::kIdModify);
    EXPECT_EQ(audit->text(0), "Compliance");
    EXPECT_EQ(e.GetTaskImage("Audit"), -1);
    EXPECT_EQ(e.GetTaskImage("Compliance"), e.GetImageCount() - 1);
    EXPECT_GE(e.GetStatusImage("Compliance", "Passed"), 0);
    EXPECT_TRUE(Cat()->IsStatusIn("Compliance", "Passed"));
    // This handler types a name but never presses OK, so the rename is not applied.
    WhenModal<Dlg>([&](Dlg& dlg) { ui::Item<QLineEdit>(&dlg, Dlg::kIdName)->setText("Other"); });
    Click(e, Editor::kIdModify);
    EXPECT_EQ(audit->text(0), "Compliance");

    // Delete asks nothing.
    e.GetTree()->setCurrentItem(Find(e, "Peer review", "Rejected"));
    // Delete removes the status from the tree and from the catalogue at once.
    Click(e, Editor::kIdDelete);
    EXPECT_FALSE(Cat()->IsStatusIn("Peer review", "Rejected"));
    EXPECT_EQ(Children(Find(e, "Peer review")), (QStringList{"Reviewing", "Approved"}));
    e.GetTree()->setCurrentItem(Find(e, "Compliance"));
    Click(e, Editor::kIdDelete);
    EXPECT_FALSE(Cat()->IsTaskIn("Compliance"));
    EXPECT_EQ(Find(e, "Compliance"), nullptr);
    // No message was shown at any point.
    EXPECT_TRUE(Texts().isEmpty());
}

TEST_F(CatalogueEditor, CloseAndCancelBothSaveTheCatalogue)
{
    for (bool viaClose : {true, false}) {
        SCOPED_TRACE(viaClose ? "Close" : "Esc");
        const QString type = viaClose ? "By close" : "By escape";
        Editor e;
        e.show();
        // The type is added straight to the catalogue while the editor is open, so only the
        // editor's save on closing can put it on disk; Reload then proves it was written.
        Cat()->UpdateTaskIconName(type, "peer.bmp");
        if (viaClose)
            Click(e, Editor::kIdClose);
        else
            e.reject();
        // Close accepts and Escape rejects, yet both save.
        EXPECT_EQ(e.result(), viaClose ? QDialog::Accepted : QDialog::Rejected);
        ASSERT_TRUE(Cat()->Reload());
        EXPECT_TRUE(Cat()->IsTaskIn(type));
    }
    // In a shared workspace both also publish the catalogue to the server.
    zctest::ScratchDir server;
    // A shared workspace with a server folder makes saving also write the catalogue to
    // review/ReviewTaskProperty.xml on the server.
    KvEnvironment::Instance()->SetShareWorkspace(true);
    KvEnvironment::Instance()->SetSharedServerFolder(server.path());
    ASSERT_TRUE(Cat()->Reload()); // the user's local copy
    for (bool viaClose : {true, false}) {
        const QString type = viaClose ? "Shared by close" : "Shared by escape";
        Editor e;
        e.show();
        Cat()->UpdateTaskIconName(type, "default.bmp");
        if (viaClose)
            Click(e, Editor::kIdClose);
        else
            e.reject();
        // The server copy must contain the type name added in each round.
        EXPECT_TRUE(zctest::ReadAll(server.file("review/ReviewTaskProperty.xml")).contains(type.toUtf8()))
            << type.toStdString();
    }
}

TEST_F(CatalogueEditor, ApprovalMarksAreEditedAndSaved)
{
    {
        Editor e;
        e.show();
        // approves belongs to the selected status; require is the catalogue-wide rule.
        auto* approves = ui::Item<QCheckBox>(&e, Editor::kIdApproves);
        auto* require = ui::Item<QCheckBox>(&e, Editor::kIdRequireApproval);
        EXPECT_EQ(require->text(), "Require an approving review before Execute");
        EXPECT_FALSE(require->isChecked());
        QTreeWidgetItem* approved = Find(e, "Peer review", "Approved");
        e.GetTree()->setCurrentItem(approved);
        EXPECT_FALSE(approves->isChecked());
        // Ticking the box updates the catalogue at once and shows the status in bold.
        approves->setChecked(true);
        EXPECT_TRUE(Cat()->IsApprovingStatus("Peer review", "Approved"));
        EXPECT_TRUE(approved->font(0).bold());
        e.GetTree()->setCurrentItem(Find(e, "Peer review", "Rejected"));
        // Selecting Rejected shows its own unticked mark, and going back to Approved shows the
        // tick again.
        EXPECT_FALSE(approves->isChecked());
        e.GetTree()->setCurrentItem(approved);
        EXPECT_TRUE(approves->isChecked());
        require->setChecked(true);
        // Close saves both marks, as the reload below shows.
        Click(e, Editor::kIdClose);
    }
    ASSERT_TRUE(Cat()->Reload());
    EXPECT_TRUE(Cat()->IsApprovalRequired());
    EXPECT_TRUE(Cat()->IsApprovingStatus("Peer review", "Approved"));
    EXPECT_FALSE(Cat()->IsApprovingStatus("Peer review", "Rejected"));
    // The mark stays with a renamed status.
    ASSERT_TRUE(Cat()->ModifyStatus("Peer review", "Approved", "Signed off", QString()));
    EXPECT_TRUE(Cat()->IsApprovingStatus("Peer review", "Signed off"));
    ASSERT_TRUE(Cat()->Save());
    // A fresh editor reads the saved catalogue: the rule is ticked and the renamed status is bold.
    Editor again;
    again.show();
    EXPECT_TRUE(ui::Item<QCheckBox>(&again, Editor::kIdRequireApproval)->isChecked());
    QTreeWidgetItem* signedOff = Find(again, "Peer review", "Signed off");
    ASSERT_NE(signedOff, nullptr);
    EXPECT_TRUE(signedOff->font(0).bold());
}
