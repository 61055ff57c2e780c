/*
 * Ties windows to services: it remembers which task each map view shows, tells a closed-view
 * handler when such a view closes, passes change documents to a registered producer, and answers
 * help requests. Map views enter the table through SetZChangeMapView and leave it when the map
 * center reports them closed or the widget is destroyed.
 */
#include "GuiCenter.h"

#include "ControlId.h"
#include "KvFileSystem.h"
#include "Message.h"
#include "MessageBox.h"
#include "map/GuiMapCenter.h"
#include "map/MapWindow.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextBrowser>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

GuiCenter* GuiCenter::Instance()
{
    // Never destroyed: windows may still reach it while the program exits.
    static GuiCenter* center = new GuiCenter();
    return center;
}

GuiCenter::GuiCenter()
{
    // Map views closed through the map center are removed from the table here, before the
    // closed-view handler hears of them.
    GuiMapCenter::Instance()->AddViewClosedListener([this](QWidget* view, const QString&) { OnMapViewClosed(view); });
}

QWidget* GuiCenter::GetMapPageView(QWidget* parent, const QString& pagePath, int /*flags*/)
{
    return GuiMapCenter::Instance()->CreatePageView(parent, pagePath);
}

void GuiCenter::SetZChangeMapView(QWidget* view, const QString& taskPath)
{
    if (!view)
        return;
    // The destroyed connection is made only on a view's first registration, so setting a new task
    // for the same view does not add a second connection.
    if (m_viewTasks.find(view) == m_viewTasks.end()) {
        // A view destroyed without closing (the program ending) must not stay behind.
        connect(view, &QObject::destroyed, this, [this, view] { m_viewTasks.erase(view); });
    }
    m_viewTasks[view] = taskPath;
    if (auto* w = qobject_cast<CZMapWindow*>(view))
        w->SetTaskPath(taskPath);
}

QString GuiCenter::GetTaskPathOfMapView(QWidget* view) const
{
    auto it = m_viewTasks.find(view);
    return it == m_viewTasks.end() ? QString() : it->second;
}

QWidget* GuiCenter::FindMapViewOfTask(const QString& taskPath) const
{
    // Views with an empty task path never match, and the comparison ignores case, so "/Tasks/A"
    // finds a view registered with "/tasks/a"; the first match met is returned.
    for (const auto& [view, path] : m_viewTasks) {
        if (!path.isEmpty() && path.compare(taskPath, Qt::CaseInsensitive) == 0)
            return view;
    }
    return nullptr;
}

void GuiCenter::SetMapViewClosedHandler(MapViewClosedFn fn)
{
    m_mapViewClosed = std::move(fn);
}

void GuiCenter::OnMapViewClosed(QWidget* view)
{
    auto it = m_viewTasks.find(view);
    if (it == m_viewTasks.end())
        return;
    // The task is copied before the entry is erased, because the iterator is no longer valid
    // afterwards.
    QString task = it->second;
    m_viewTasks.erase(it);
    if (m_mapViewClosed)
        m_mapViewClosed(view, task);
}

void GuiCenter::SetChangeDocumentProducer(DocumentProducerFn fn)
{
    m_documentProducer = std::move(fn);
}

bool GuiCenter::ProduceChangeDocument(CZChange* change, QWidget* parent)
{
    if (!change)
        return false;
    if (!m_documentProducer) {
        ui::MessageBox(parent, tr("Change documents cannot be produced: the document service is not available."),
                       QString(), MB_OK | MB_ICONWARNING);
        return false;
    }
    return m_documentProducer(change, parent);
}

void GuiCenter::SetMainWindow(QWidget* window)
{
    m_mainWindow = window;
}

QWidget* GuiCenter::GetMainWindow() const
{
    return m_mainWindow.data();
}

bool GuiCenter::PostHelpRequest(DWORD context)
{
    if (m_mainWindow) {
        // When the main window has a message target, the request goes to it as WM_COMMANDHELP,
        // with the context in the last parameter; the result is whether posting succeeded.
        if (ui::IMessageTarget* target = ui::GetMessageTarget(m_mainWindow.data()))
            return ui::PostMessage(target, WM_COMMANDHELP, 1, static_cast<LPARAM>(context));
    }
    // No main window to ask: answer from the event loop, as a message to the thread would be.
    if (!qApp)
        return false;
    // The answer is queued rather than given here, so the caller returns before any help window
    // opens; a set help handler takes precedence over the built-in viewer.
    QTimer::singleShot(0, this, [this, context] {
        if (m_help)
            m_help(context);
        else
            ShowHelp(context, QApplication::activeWindow());
    });
    return true;
}

void GuiCenter::SetHelpHandler(HelpFn fn)
{
    m_help = std::move(fn);
}

QString GuiCenter::HelpTopicPath(DWORD context)
{
    QString folder = KvFileSystem::GetSystemResourceFolder();
    if (folder.isEmpty())
        return QString();
    return QDir(folder).filePath(QStringLiteral("help/0x%1.html").arg(context, 0, 16));
}

void GuiCenter::ShowHelp(DWORD context, QWidget* parent)
{
    QString path = HelpTopicPath(context);
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        ui::MessageBox(parent,
                       tr("No help is installed for this topic (0x%1).").arg(QString::number(context, 16).toUpper()),
                       QString(), MB_OK | MB_ICONINFORMATION);
        return;
    }
    auto* dlg = new QDialog(parent);
    // The dialog is shown without blocking and deletes itself when closed, including through its
    // Close button.
    dlg->setAttribute(Qt::WA_DeleteOnClose, true);
    dlg->setWindowTitle(tr("ZChange Help"));
    auto* browser = new QTextBrowser(dlg);
    browser->setOpenExternalLinks(true);
    browser->setSource(QUrl::fromLocalFile(path));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, dlg);
    connect(buttons, &QDialogButtonBox::rejected, dlg, &QDialog::close);
    auto* lay = new QVBoxLayout(dlg);
    lay->addWidget(browser);
    lay->addWidget(buttons);
    dlg->resize(640, 480);
    dlg->show();
}
