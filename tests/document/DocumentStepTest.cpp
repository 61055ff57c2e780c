// The Document step as the application wires it: the host's GuiCenter shows the module's Export
// Document dialog and, after OK, the host writes the document.
#include "DocTestUtil.h"

#include "AppHost.h"
#include "compare/DlgZChangeOutputDocument.h"
#include "gui/GuiCenter.h"

#include "ControlId.h"
#include "ScriptedAnswerer.h"
#include "WinTypes.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

using namespace doctest;

namespace {

// Answers the modal dialog once it is up: `act` runs on it, then OK or Cancel is clicked.
void WhenDialogShows(std::function<void(CDlgZChangeOutputDocument&)> act, bool ok)
{
    QTimer::singleShot(0, [act, ok] {
        auto* dlg = qobject_cast<CDlgZChangeOutputDocument*>(QApplication::activeModalWidget());
        if (!dlg) {
            ADD_FAILURE() << "the Export Document dialog is not shown";
            return;
        }
        EXPECT_TRUE(dlg->isModal());
        act(*dlg);
        ui::Item<QPushButton>(dlg, ok ? IDOK : IDCANCEL)->click();
        if (dlg->isVisible()) { // refused: leave it
            dlg->reject();
        }
    });
}

} // namespace

TEST(DocumentStepTest, DialogThenDocument)
{
    Sandbox box;
    QString before, after;
    auto task = MakeTask(&before, &after);
    CAppHost host;
    host.Install();
    ui::ScriptedAnswerer answers;

    // Cancel: nothing is written.
    WhenDialogShows([](CDlgZChangeOutputDocument&) {}, false);
    EXPECT_FALSE(GuiCenter::Instance()->ProduceChangeDocument(task.get(), nullptr));

    const QString out = box.file("docs/Core upgrade.docx");
    answers.AnswerFile(out);
    answers.AnswerMessageBox(IDOK); // "The change document was written to ..."
    WhenDialogShows(
        [](CDlgZChangeOutputDocument& dlg) {
            ui::Item<QPushButton>(&dlg, CDlgZChangeOutputDocument::kIdBrowse)->click();
            for (int id : {5209, 297, 7177, 7181})
                ui::Item<QCheckBox>(&dlg, id)->click();
        },
        true);
    EXPECT_TRUE(GuiCenter::Instance()->ProduceChangeDocument(task.get(), nullptr));
    ASSERT_TRUE(QFileInfo(out).isFile());
    EXPECT_TRUE(answers.MessageTexts().back().startsWith("The change document was written to"));
    const QString text = DocumentText(out);
    for (const char* expected : {"Replace the core uplinks", "Device Information", "interface Loopback7",
                                 " ip address 10.7.7.7 255.255.255.255"})
        EXPECT_TRUE(text.contains(expected)) << expected;
    GuiCenter::Instance()->SetChangeDocumentProducer({});
    zchost::SetHost(nullptr);
}
