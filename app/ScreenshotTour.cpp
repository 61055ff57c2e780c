/*
 * Drives a scripted walk through a change task's windows and saves a picture of the whole screen
 * after each step. CTour first fills a list of named steps. Next runs one step, waits that step's
 * settle time on a single-shot timer, takes the picture and chains to the following step, so the
 * steps run strictly in order on the event loop. Answers to dialog questions are queued on a
 * ScriptedAnswerer before the step that triggers them. The task and terminal windows are held in
 * QPointers, so steps that find them gone do nothing. After the last step the answerer is dropped
 * and the application exits with 1 if anything failed, else 0.
 */
#include "ScreenshotTour.h"
#include "MainWindow.h"

#include "ControlId.h"
#include "ScriptedAnswerer.h"
#include "ZChange.h"
#include "cli/DeviceAccess.h"
#include "definition/DeviceTreeAccessor.h"
#include "definition/DlgBatchDefineChange.h"
#include "definition/DlgZChangeDefineChange.h"
#include "liveaccess/GuiLiveAccessCenter.h"
#include "liveaccess/TerminalWindow.h"
#include "map/MapWindow.h"
#include "netdata/NetworkData.h"
#include "tasks/DlgChangeManagement.h"
#include "tasks/StepPages.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QTreeWidget>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

class CTour {
public:
    // The main window is held by reference and must outlive the tour.
    CTour(MainWindow& main, const QString& folder) : m_main(main), m_folder(folder) {}

    void Run()
    {
        // The result is not checked; a folder that cannot be made shows up as failed pictures in
        // Shoot.
        QDir().mkpath(m_folder);
        // Questions are answered from the script below; anything else asked is cancelled and
        // printed, so that a tour never hangs on a dialog.
        m_answers = std::make_unique<ui::ScriptedAnswerer>(
            [](const QString& why) { fprintf(stderr, "tour: %s\n", qPrintable(why)); });
        // With the variable unset or empty, the secret prompt already installed stays in place.
        const QByteArray password = qgetenv("ZCHANGE_TOUR_PASSWORD");
        if (!password.isEmpty()) {
            // Every secret request gets the same password, whatever it asks for.
            CDeviceAccess::Instance()->SetSecretPrompt(
                [password](const CSecretRequest&, CSecret& out) {
                    out = CSecret(password.toStdString());
                    return true;
                },
                true);
        }
        // Steps must fill the list before Next, which ends the tour as soon as the list is
        // exhausted.
        Steps();
        Next();
    }

private:
    using Step = std::function<void()>;
    // `step` runs, then after `settleMs` the screen is saved as NN-name.png.
    void Add(const QString& name, Step step, int settleMs = 700) { m_steps.push_back({name, std::move(step), settleMs}); }

    void Next()
    {
        if (m_index >= m_steps.size()) {
            m_answers.reset();
            QCoreApplication::exit(m_failed ? 1 : 0);
            return;
        }
        // s refers into m_steps, so a step must not add steps while it runs.
        const auto& s = m_steps[m_index];
        s.step();
        // The timer looks the name up again through m_index instead of using s. Next returns
        // before the timer fires, so the chain does not deepen the stack.
        QTimer::singleShot(s.settleMs, [this] {
            Shoot(m_steps[m_index].name);
            ++m_index;
            Next();
        });
    }

    void Shoot(const QString& name)
    {
        QApplication::processEvents();
        // ++m_shot numbers the pictures from 1, zero-padded to two digits: the second step gives
        // "02-template.png".
        const QString file = QDir(m_folder).filePath(QStringLiteral("%1-%2.png").arg(++m_shot, 2, 10, QLatin1Char('0')).arg(name));
        // grabWindow(0) captures the whole primary screen, dialogs included. A failed save marks
        // the tour failed but does not stop it.
        if (!QGuiApplication::primaryScreen()->grabWindow(0).save(file)) {
            fprintf(stderr, "tour: cannot write %s\n", qPrintable(file));
            m_failed = true;
            return;
        }
        // Each path is flushed at once, so a script reading stdout sees each file as it is
        // written.
        printf("%s\n", qPrintable(file));
        fflush(stdout);
    }

    // Waits while the event loop runs (for steps that must see a result before going on).
    static void Wait(int ms)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
    }

    // Null when there is no task or its define-change page is not a CDlgZChangeDefineChange.
    CDeviceTreeAccessor* Tree() const
    {
        auto* page = Page();
        return page ? page->GetTree() : nullptr;
    }
    CDlgZChangeDefineChange* Page() const
    {
        return m_task ? dynamic_cast<CDlgZChangeDefineChange*>(m_task->GetDefineChangePage()) : nullptr;
    }
    void Select(QTreeWidgetItem* item)
    {
        if (!item || !Tree())
            return;
        Tree()->setFocus();
        Tree()->setCurrentItem(item);
        // setCurrentItem does not emit itemClicked, so the signal is emitted by hand to run the
        // page's click handlers as a user's click would.
        emit Tree()->itemClicked(item, 0);
    }
    QTreeWidgetItem* Category(int kind) const
    {
        // Assumes Tree() is non-null; the callers check it first.
        return CDeviceTreeAccessor::GetCategory(Tree()->FindChangeEntry(CZChange::kFirstChangeId), kind);
    }

    void Steps()
    {
        Add("new-task", [this] {
            m_task = m_main.NewChangeTask();
            if (m_task)
                m_task->move(40, 40);
        }, 1500);
        Add("template", [this] {
            if (!m_task)
                return;
            // Two routers to change, a branch router to add, a switch that feels the change.
            CZChange* change = m_task->GetZChange();
            // Each router gets at most its first two inventory interfaces. Without network data,
            // or for an unknown device, the list is empty.
            const QString c1 = CZChange::kFirstChangeId;
            auto gni = GetCurrentGNI(false);
            for (const char* name : {"HQ-RTR1", "HQ-RTR2"}) {
                change->AddDeviceToCategory(c1, DEVICE_ROLE_CHANGE, name);
                StringList ifs;
                const TopoDevice device = gni ? gni->GetDevice(name) : TopoDevice();
                for (const TopoInterface& i : device.getTopoInterfaces())
                    if (ifs.size() < 2)
                        ifs.push_back(i.name);
                change->AddInterfaceToDevice(c1, name, ifs);
            }
            change->AddDeviceToCategory(c1, DEVICE_ROLE_ADD, "BR-RTR1");
            change->AddImpactedDevice("HQ-DIST1");
            // The tree is rebuilt from the changed model before the template item is selected, so
            // the new devices appear.
            Tree()->RefreshTree();
            Tree()->expandAll();
            Select(Tree()->GetTemplateItem());
            if (auto* templ = Page()->GetTemplatePanel())
                if (auto* edit = ui::Item<QPlainTextEdit>(templ, CDlgBatchDefineChange::kIdTemplate))
                    edit->setPlainText("interface ${interface}\n description changed by ${change} (${alias})\n"
                                       " ip ospf cost 20\n");
        });
        Add("template-applied", [this] {
            if (!Page())
                return;
            // The OK answer is queued before Apply because Apply shows a message box.
            m_answers->AnswerMessageBox(IDOK);
            Page()->GetTemplatePanel()->OnBnClickedApply();
        });
        Add("device-configlet", [this] {
            if (Tree())
                Select(Category(treekind::kChangedRoot)->child(0));
        });
        Add("quick-add-bar", [this] {
            if (Tree())
                Select(Category(treekind::kChangedRoot));
        });
        Add("device-settings", [this] {
            // The dialog stays on screen while the picture is taken, then is cancelled.
            GuiLiveAccessCenter::Instance()->SetDialogRunner([this](QDialog& dlg) {
                dlg.show();
                dlg.move(m_task ? m_task->x() + 120 : 120, 60);
                QTimer::singleShot(900, &dlg, [&dlg] { dlg.reject(); });
                return dlg.exec();
            });
            // Deferring the command lets this step return and Next start its settle timer before
            // the modal dialog blocks. That timer then fires inside the dialog's own event loop.
            // The runner is cleared only after the dialog has closed.
            QTimer::singleShot(0, [this] {
                if (Tree())
                    Select(Category(treekind::kChangedRoot)->child(0));
                if (Page())
                    Page()->OnCommand(34865); // Device Settings...
                GuiLiveAccessCenter::Instance()->SetDialogRunner(nullptr);
            });
        }, 500);
        Add("terminal", [this] {
            // This step has the longest settle time, 5000 ms.
            m_terminal = CTerminalWindow::Open("HQ-RTR1", m_task);
            if (m_terminal)
                m_terminal->move(300, 260);
        }, 5000);
        Add("summary", [this] {
            // The terminal is closed first so that it does not cover the summary.
            if (m_terminal)
                m_terminal->close();
            if (m_task)
                m_task->OnCommand(taskwin::kIdSummary);
        });
        Add("map", [this] {
            if (!m_task)
                return;
            m_task->OnCommand(taskwin::kIdViewMap);
            if (auto* map = qobject_cast<CZMapWindow*>(m_task->GetOwnerView())) {
                map->move(60, 60);
                auto gni = GetCurrentGNI(false);
                int x = 120;
                for (const char* name : {"HQ-RTR1", "HQ-RTR2", "HQ-DIST1"}) {
                    zmap::MapDevice d;
                    // Devices go 260 apart on one row, at x = 120, 380 and 640. A device missing
                    // from the inventory is skipped and leaves no gap.
                    if (gni && CZMapWindow::LookupInventoryDevice(*gni, name, d)) {
                        d.pos = QPointF(x, 120);
                        map->AddDevice(d);
                        x += 260;
                    }
                }
            }
        }, 1200);
        // Every later step whose page exists by now, and the placeholder of those that do not.
        const std::pair<int, const char*> later[] = {{taskwin::kIdBenchmarkBefore, "benchmark-before"},
                                                      {taskwin::kIdExecute, "execute"},
                                                      {taskwin::kIdBenchmarkAfter, "benchmark-after"},
                                                      {taskwin::kIdCompare, "compare"}};
        for (const auto& [id, name] : later) {
            // Copied into a plain int because the lambda cannot capture a structured binding
            // directly.
            const int step = id;
            Add(name, [this, step] {
                if (!m_task)
                    return;
                if (QWidget* map = m_task->GetOwnerView()) {
                    m_answers->AnswerMessageBox(IDYES); // keep the devices placed on it
                    map->close();
                }
                // Brings the task window back in front once the map has closed.
                m_task->showNormal();
                m_task->raise();
                m_task->OnCommand(step);
            });
        }
        Add("reopened", [this] {
            if (!m_task)
                return;
            const QString path = QDir(m_folder).filePath("Tour task.zchange");
            // Removing the file first ensures no earlier saved task is left at this path.
            QFile::remove(path);
            m_answers->AnswerFile(path);
            m_task->OnCommand(taskwin::kIdDefineChange);
            // On a failed save the step stops with the task still open, and the later steps run
            // against it.
            if (!m_task->DoFileSave()) {
                fprintf(stderr, "tour: the task could not be saved\n");
                m_failed = true;
                return;
            }
            // m_task is replaced by the reopened window, and the later steps act on that one.
            m_task->CloseThis(true);
            m_task = m_main.OpenChangeTask(path);
            if (m_task) {
                m_task->move(40, 40);
                Select(Category(treekind::kChangedRoot)->child(0));
            }
        }, 1500);
        Add("minimum-size", [this] {
            if (m_task)
                m_task->resize(m_task->minimumSize().width(), m_task->minimumSize().height() + 320);
        });
        Add("closed", [this] {
            if (m_task) {
                // Clearing the modified flag lets the window close without asking whether to save.
                m_task->GetZChange()->SetModified(false);
                m_task->CloseThis(true);
            }
            QFile::remove(QDir(m_folder).filePath("Tour task.zchange"));
        }, 400);
    }

    struct Entry {
        QString name;
        Step step;
        int settleMs;
    };
    MainWindow& m_main;
    QString m_folder;
    std::vector<Entry> m_steps;
    // Index of the step whose picture is pending; it advances only after the picture is taken.
    size_t m_index = 0;
    int m_shot = 0;
    bool m_failed = false;
    std::unique_ptr<ui::ScriptedAnswerer> m_answers;
    // QPointer becomes null when the window is deleted, which the steps test before using it.
    QPointer<CDlgChangeManagement> m_task;
    QPointer<CTerminalWindow> m_terminal;
};

} // namespace

void StartScreenshotTour(MainWindow& main, const QString& outputFolder)
{
    auto* tour = new CTour(main, outputFolder);
    // The first step runs 800 ms after the event loop starts, once the main window can be on
    // screen.
    QTimer::singleShot(800, [tour] { tour->Run(); });
}
