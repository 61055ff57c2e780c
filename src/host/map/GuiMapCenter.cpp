/*
 * Keeps one map window per normalised map file path and passes the task's open, save and close
 * requests to it. OpenMap either raises the window already stored under that key, or loads the map
 * file (or starts an empty document), builds a window, writes its page files, stores it and
 * connects its edited, saved, closed and page-file signals back to this object. The saved-for-task
 * set records maps whose window wrote the file on its own. SaveMap and CloseMap clear that mark,
 * and IsMapModified reports it along with edits not yet saved. When a window closes, its entry is
 * dropped, the closed listeners are called and MapChanged is emitted.
 */
#include "GuiMapCenter.h"

#include "MapPageView.h"
#include "MapPath.h"
#include "MapWindow.h"
#include "MessageBox.h"
#include "ZMapDocument.h"

#include <QDir>
#include <QFileInfo>

GuiMapCenter* GuiMapCenter::Instance()
{
    // Never destroyed: map windows and views may still reach it while the program exits.
    static GuiMapCenter* center = new GuiMapCenter();
    return center;
}

// Every key of m_windows and m_savedForTask goes through this, so paths that CMapPath::Normalize
// turns into one string share one window and one saved mark.
QString GuiMapCenter::Key(const QString& zipPath)
{
    return CMapPath::Normalize(zipPath);
}

CZMapWindow* GuiMapCenter::Find(const QString& zipPath) const
{
    auto it = m_windows.find(Key(zipPath));
    // The stored QPointer reads null once its window is deleted, so an entry left behind counts as
    // not open.
    return it == m_windows.end() ? nullptr : it->second.data();
}

QWidget* GuiMapCenter::OpenMap(const QString& zipPath, const QString& unzipPath, const QString& pageName,
                               PageChangedFn onPageChanged)
{
    // An empty map file path opens nothing and shows no message.
    if (zipPath.isEmpty())
        return nullptr;
    // A window already open keeps its page and callback unless a non-empty page name or callback
    // is given.
    if (CZMapWindow* w = Find(zipPath)) {
        if (!pageName.isEmpty())
            w->ShowPage(pageName);
        if (onPageChanged)
            w->SetPageChangedCallback(std::move(onPageChanged));
        w->show();
        w->raise();
        w->activateWindow();
        return w;
    }

    zmap::CZMapDocument doc;
    // A missing map file is not an error: the document stays empty and the window is told the file
    // did not exist.
    bool exists = QFileInfo::exists(zipPath);
    if (exists) {
        QString why;
        if (!doc.Load(zipPath, &why)) {
            ui::MessageBox(nullptr, QObject::tr("The map %1 cannot be opened.\n%2").arg(QDir::toNativeSeparators(zipPath), why),
                           QString(), MB_OK | MB_ICONERROR);
            return nullptr;
        }
    }
    // An empty or new map gets one page. With pageName " Core.zpage " and an extension of
    // ".zpage", this trims to "Core.zpage" and chops to "Core". If the result is empty, has no
    // page file name, or AddPage refuses it, "Page1" is used.
    if (doc.IsEmpty()) {
        QString first = pageName.trimmed();
        if (first.endsWith(QLatin1String(CMapPath::kPageExtension), Qt::CaseInsensitive))
            first.chop(static_cast<int>(qstrlen(CMapPath::kPageExtension)));
        if (first.isEmpty() || CMapPath::PageFileName(first).isEmpty() || !doc.AddPage(first))
            doc.AddPage(QStringLiteral("Page1"));
    }

    // The document is moved into the window, so doc must not be used after this line.
    auto* w = new CZMapWindow(CMapPath(zipPath, unzipPath), std::move(doc), exists);
    QString why;
    // Page files are written before the window is stored or connected, so a failure deletes a
    // window that no handler or listener ever saw.
    if (!w->WritePageFiles(&why)) {
        ui::MessageBox(nullptr, QObject::tr("The map %1 cannot be opened.\n%2").arg(QDir::toNativeSeparators(zipPath), why),
                       QString(), MB_OK | MB_ICONERROR);
        delete w;
        return nullptr;
    }
    m_windows[Key(zipPath)] = w;
    // The lambdas capture the raw window. They run only while it emits, and Qt drops these
    // connections when the window is destroyed.
    connect(w, &CZMapWindow::edited, this, [this, w] { OnWindowEdited(w); });
    connect(w, &CZMapWindow::saved, this, [this, w] { OnWindowSaved(w); });
    connect(w, &CZMapWindow::closed, this, [this, w] { OnWindowClosed(w); });
    // Each written page path is re-emitted on its own so that anything watching one page file can
    // react.
    connect(w, &CZMapWindow::pageFilesWritten, this, [this](const QStringList& paths) {
        for (const QString& p : paths)
            emit PageFileWritten(p);
    });
    if (!pageName.isEmpty())
        w->ShowPage(pageName);
    // Unlike the reuse path, a new window always takes the callback, even an empty one.
    w->SetPageChangedCallback(std::move(onPageChanged));
    w->show();
    w->raise();
    w->activateWindow();
    // Opening counts as a change of the map, so views of it refresh to the open document.
    emit MapChanged(Key(zipPath));
    return w;
}

bool GuiMapCenter::SaveMap(const QString& zipPath)
{
    CZMapWindow* w = Find(zipPath);
    bool ok = true;
    // A map that is not open or not edited counts as saved. The mark is cleared only on success,
    // so a failed write keeps a mark left by an earlier window save.
    if (w && w->IsModified())
        ok = w->Save();
    if (ok)
        m_savedForTask.erase(Key(zipPath));
    return ok;
}

bool GuiMapCenter::CloseMap(const QString& zipPath, bool keepChanges)
{
    CZMapWindow* w = Find(zipPath);
    bool ok = true;
    if (w)
        ok = w->CloseWithoutAsking(keepChanges);
    // Erased after the close, so any saved mark set while the window wrote its edits on closing is
    // dropped too, even when that write failed.
    m_savedForTask.erase(Key(zipPath));
    return ok;
}

bool GuiMapCenter::IsMapModified(const QString& zipPath) const
{
    if (zipPath.isEmpty())
        return false;
    CZMapWindow* w = Find(zipPath);
    // Modified means either edits still in the window or a file the window rewrote that the task
    // has not taken yet.
    return (w && w->IsModified()) || m_savedForTask.count(Key(zipPath)) > 0;
}

bool GuiMapCenter::IsMapOpen(const QString& zipPath) const
{
    return Find(zipPath) != nullptr;
}

QWidget* GuiMapCenter::FindMapView(const QString& zipPath) const
{
    return Find(zipPath);
}

const zmap::CZMapDocument* GuiMapCenter::FindOpenDocument(const QString& zipPath) const
{
    CZMapWindow* w = Find(zipPath);
    return w ? &w->Document() : nullptr;
}

const zmap::CZMapDocument* GuiMapCenter::FindOpenDocumentByPage(const QString& pagePath, QString* pageName) const
{
    if (pagePath.isEmpty())
        return nullptr;
    // The folder test runs first, then each page's file path is compared. The first matching
    // window wins.
    for (const auto& [key, w] : m_windows) {
        if (!w || !w->GetMapPath().IsPageFileOf(pagePath))
            continue;
        for (const zmap::MapPage& p : w->Document().Pages()) {
            if (CMapPath::SamePath(w->GetMapPath().GetPageFilePath(p.name), pagePath)) {
                if (pageName)
                    *pageName = p.name;
                return &w->Document();
            }
        }
    }
    return nullptr;
}

QWidget* GuiMapCenter::CreatePageView(QWidget* parent, const QString& pagePath)
{
    if (pagePath.isEmpty())
        return nullptr;
    return new CMapPageView(pagePath, parent);
}

bool GuiMapCenter::UnpackMap(const QString& zipPath, const QString& unzipPath, QString* error)
{
    // Order matters: load, create the folder, then write pages. Writing stops at the first failed
    // page, and pages written before it stay on disk.
    if (!QFileInfo::exists(zipPath))
        return true;
    zmap::CZMapDocument doc;
    if (!doc.Load(zipPath, error))
        return false;
    if (!QDir().mkpath(unzipPath)) {
        if (error)
            *error = QObject::tr("Cannot create the folder %1.").arg(QDir::toNativeSeparators(unzipPath));
        return false;
    }
    CMapPath path(zipPath, unzipPath);
    for (const zmap::MapPage& p : doc.Pages()) {
        QString file = path.GetPageFilePath(p.name);
        if (!file.isEmpty() && !zmap::CZMapDocument::SavePage(file, p, error))
            return false;
    }
    return true;
}

int GuiMapCenter::AddViewClosedListener(ViewClosedFn fn)
{
    // Ids start at 1 and only grow, so a removed id is never handed out again. Removing an unknown
    // id does nothing.
    int id = m_nextListener++;
    m_closedListeners[id] = std::move(fn);
    return id;
}

void GuiMapCenter::RemoveViewClosedListener(int id)
{
    m_closedListeners.erase(id);
}

void GuiMapCenter::CloseAll(bool keepChanges)
{
    // Closing runs OnWindowClosed, which erases from m_windows, so the map is not iterated while
    // closing. The QPointers skip windows deleted by earlier closes.
    std::vector<QPointer<CZMapWindow>> windows;
    for (const auto& [key, w] : m_windows)
        windows.push_back(w);
    for (const QPointer<CZMapWindow>& w : windows) {
        if (w)
            w->CloseWithoutAsking(keepChanges);
    }
}

void GuiMapCenter::OnWindowEdited(CZMapWindow* w)
{
    emit MapChanged(Key(w->GetMapPath().GetZipPath()));
}

void GuiMapCenter::OnWindowSaved(CZMapWindow* w)
{
    m_savedForTask.insert(Key(w->GetMapPath().GetZipPath()));
}

void GuiMapCenter::OnWindowClosed(CZMapWindow* w)
{
    QString key = Key(w->GetMapPath().GetZipPath());
    auto it = m_windows.find(key);
    // The entry is removed only when it still holds this window, so a newer window stored under
    // the same key survives.
    if (it != m_windows.end() && it->second == w)
        m_windows.erase(it);
    // Copy: a listener may add or remove listeners.
    auto listeners = m_closedListeners;
    for (auto& [id, fn] : listeners) {
        if (fn)
            fn(w, w->GetMapPath().GetZipPath());
    }
    emit MapChanged(key);
}
