// Opens the review history dialog (or the catalogue editor) of a sample change task on the
// display, for screenshots: review_shot FOLDER history|catalogue [seconds]. FOLDER receives a
// scratch workspace; the program quits by itself after the given seconds (default 6).
#include "Baseline.h"
#include "Bitmap24.h"
#include "KvFileSystem.h"
#include "ReviewTaskProperty.h"
#include "ScriptedAnswerer.h"
#include "ZChange.h"
#include "review/ReviewOps.h"
#include "tasks/DlgChangeManagement.h"
#include "tasks/StepPages.h"
#include "tasks/ZChangeManager.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QPainter>
#include <QTimer>
#include <cstdio>

namespace {

// Draws a 16 x 16 review icon: a filled circle with a darker outline and a bold white glyph on
// white, which is the top-left colour the review windows make transparent.
QImage Icon(QColor colour, const QString& glyph)
{
    QImage img(16, 16, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(colour);
    p.setPen(colour.darker(140));
    p.drawEllipse(QRectF(1, 1, 14, 14));
    QFont f = p.font();
    f.setPixelSize(10);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, glyph);
    return img;
}

SYSTEMTIME At(int day, int hour, int minute)
{
    // Zero-initialised, so seconds, milliseconds and the day of the week stay zero; year and month
    // are fixed, so samples differ only in day, hour and minute.
    SYSTEMTIME t{};
    t.wYear = 2026;
    t.wMonth = 12;
    t.wDay = static_cast<std::uint16_t>(day);
    t.wHour = static_cast<std::uint16_t>(hour);
    t.wMinute = static_cast<std::uint16_t>(minute);
    return t;
}

CReviewTaskState State(const QString& name, const QString& author, SYSTEMTIME t, const QString& note)
{
    CReviewTaskState s;
    s.SetStatusName(name);
    s.SetAuthor(author);
    s.SetTime(t);
    // The note text is placed inside a minimal RTF group as it is, so it must hold no braces or
    // backslashes of its own.
    s.SetNote("{\\rtf1\\ansi " + note + "}");
    return s;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // Exit code 2 means wrong usage and 1 a failed setup.
    if (argc < 3) {
        std::fprintf(stderr, "usage: review_shot FOLDER history|catalogue [seconds]\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    // Any second argument other than "history" opens the catalogue editor.
    const bool history = QString::fromLocal8Bit(argv[2]) == "history";
    // A non-numeric count gives 0 from atoi, so the quit timer then fires at once; the default
    // gives 6000 ms.
    const int seconds = argc > 3 ? std::atoi(argv[3]) : 6;
    // The user and temporary folders are created before they are handed to the file system and the
    // change task.
    QDir().mkpath(folder + "/user");
    QDir().mkpath(folder + "/tmp");
    KvFileSystem::SetUserDataFolder(folder + "/user");
    CZChange::SetTempRoot(folder + "/tmp");
    if (!CBaseline::OpenWorkspace(folder + "/ws", true)) {
        std::fprintf(stderr, "cannot open the workspace\n");
        return 1;
    }
    CReviewTaskProperty* cat = CReviewTaskProperty::Instance();
    cat->Reload();
    const QString icons = cat->GetIconFolderPath();
    const struct {
        const char* file;
        QColor colour;
        const char* glyph;
    } files[] = {{"peer.bmp", QColor(40, 90, 200), "P"},     {"security.bmp", QColor(120, 60, 160), "S"},
                 {"reviewing.bmp", QColor(230, 160, 20), "?"}, {"approved.bmp", QColor(30, 150, 60), "\u2713"},
                 {"rejected.bmp", QColor(200, 40, 40), "\u2717"}};
    // The return value of WriteBmp24 is not checked; a failed write only leaves that icon file
    // out.
    for (const auto& f : files)
        ui::WriteBmp24(icons + f.file, Icon(f.colour, QString::fromUtf8(f.glyph)));
    cat->UpdateTaskIconName("Peer review", "peer.bmp");
    cat->UpdateTaskIconName("Security sign-off", "security.bmp");
    // Both task types get the same three statuses and icons, with "Approved" marked as approving.
    for (const char* type : {"Peer review", "Security sign-off"}) {
        cat->UpdateTaskStatus(type, "Reviewing", "reviewing.bmp");
        cat->UpdateTaskStatus(type, "Approved", "approved.bmp");
        cat->UpdateTaskStatus(type, "Rejected", "rejected.bmp");
        cat->SetApprovingStatus(type, "Approved", true);
    }
    cat->Save();

    CDlgChangeManagement* window = IZChangeManager::Instance()->NewTask();
    if (!window || !window->Create())
        return 1;
    window->show();
    // The peer review runs through Reviewing, Rejected and Approved across two days; the security
    // task holds a single Reviewing state.
    CReviewTask peer;
    peer.SetTaskName("Peer review");
    peer.SetAuthor("ann");
    peer.SetCreateTime(At(10, 8, 30));
    peer.AddState(State("Reviewing", "bob", At(10, 9, 5), "Checking the configlets of core-sw1 and core-sw2."));
    peer.AddState(State("Rejected", "bob", At(10, 11, 40),
                        "The rollback of core-sw2 misses the spanning-tree priority. Please add it."));
    peer.AddState(State("Approved", "bob", At(11, 14, 10), "Rollback fixed. Good to go."));
    review::AddReviewTask(*window->GetZChange(), peer);
    CReviewTask security;
    security.SetTaskName("Security sign-off");
    security.SetAuthor("ann");
    security.SetCreateTime(At(11, 15, 0));
    security.AddState(State("Reviewing", "cyd", At(11, 16, 20), "ACL changes on edge-r1 under review."));
    review::AddReviewTask(*window->GetZChange(), security);

    // Captures app by reference, which holds because app lives until main returns.
    QTimer::singleShot(seconds * 1000, [&app] {
        if (auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            dlg->reject();
        // Quit once the dialog's own loop has returned to the main one.
        QTimer::singleShot(0, &app, [] { QCoreApplication::exit(0); }); // quit() would close the task window
    });
    // The command opens a modal dialog whose own loop blocks, so it is run from a timer inside the
    // event loop rather than before exec.
    QTimer::singleShot(200, [window, history] {
        RunTaskCommand(history ? taskwin::kIdHistory : taskwin::kCmdDefineHistoryTask, *window);
    });
    // By 600 ms the dialog is expected to be the active modal widget; if none is, nothing is
    // resized or moved.
    QTimer::singleShot(600, [history] {
        if (auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            if (history)
                dlg->resize(760, 780);
            dlg->move(40, 40);
        }
    });
    const int rc = app.exec();
    // The sample task is never saved.
    ui::ScriptedAnswerer answers([](const QString&) {});
    // Closing the task can ask whether to save; the scripted answerer answers that box with No,
    // and its callback ignores any unplanned question.
    answers.AnswerMessageBox(IDNO);
    IZChangeManager::Instance()->CloseAllTasks();
    CBaseline::CloseWorkspace();
    return rc;
}
