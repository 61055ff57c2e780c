#pragma once
// The map centre: opens the map of a change task in a map window, saves and closes it, tells
// whether it holds changes the task has not taken yet, and makes read-only views of map pages.
//
// A task's map is identified by its map file (the "zip path", CZChange::GetZMapInternalPath()
// .zipPath) and unpacked, while open, into its unpack folder (".unzipPath"); see MapPath.h and
// docs/map-file.md. UI thread only.
//
//   QWidget* view = GuiMapCenter::Instance()->OpenMap(p.zipPath, p.unzipPath, pageName,
//                       [change](const QString& page) { change->SetCurSubPagePath(page); });
//   ...
//   if (GuiMapCenter::Instance()->IsMapModified(p.zipPath)) change->SetModified(true);
//   GuiMapCenter::Instance()->SaveMap(p.zipPath);           // before the task file is written
//   GuiMapCenter::Instance()->CloseMap(p.zipPath, true);    // when the task window closes
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <map>
#include <set>

class QWidget;
class CZMapWindow;

namespace zmap {
class CZMapDocument;
}

class GuiMapCenter : public QObject {
    Q_OBJECT
public:
    static GuiMapCenter* Instance();

    // Called with the page file of the page the map window shows, whenever it changes (at open
    // too). The task stores it as its current map page.
    using PageChangedFn = std::function<void(const QString& pagePath)>;

    // Opens the map window of `zipPath`, or raises the one already open (which then keeps its
    // page and its callback unless new ones are given). A missing map file starts a new map with
    // one page (`pageName`, or "Page1"); it is written only when saved. The page files are
    // written into `unzipPath` (created), and the window shows the page `pageName` (matched
    // ignoring case, a ".zpage" ending ignored) or else the first page. Null, after telling the
    // user why, when the map file exists but cannot be read, or the folder cannot be written.
    QWidget* OpenMap(const QString& zipPath, const QString& unzipPath, const QString& pageName,
                     PageChangedFn onPageChanged = PageChangedFn());

    // Writes the open map's edits to its map file and page files. True when written or when there
    // was nothing to write (map not open, or not edited); false when writing failed (the user
    // is told). Afterwards the map no longer counts as modified for the task.
    bool SaveMap(const QString& zipPath);

    // Closes the map window without asking. `keepChanges` true writes unsaved edits to the map
    // file first (the task is about to be saved, or discarded as a whole); false drops them.
    // False only when the write failed (the window is closed all the same). The task no longer
    // counts the map as modified.
    bool CloseMap(const QString& zipPath, bool keepChanges);

    // Whether the map holds edits that the task has not taken with SaveMap or CloseMap yet:
    // edits still open in the window, and edits written by the window's own Save or made before
    // it was closed by the user, since the task file has not been written with them.
    bool IsMapModified(const QString& zipPath) const;
    // Alias used by the change definition before importing from the map.
    bool NeedSaveMap(const QString& zipPath) const { return IsMapModified(zipPath); }

    bool IsMapOpen(const QString& zipPath) const;
    // The map window of an open map (the view OpenMap returned), or null.
    QWidget* FindMapView(const QString& zipPath) const;
    // The document shown by the map window that unpacked `pagePath`'s folder, or the map window
    // of `zipPath`; null when none is open. Valid until the window closes.
    const zmap::CZMapDocument* FindOpenDocumentByPage(const QString& pagePath, QString* pageName = nullptr) const;
    const zmap::CZMapDocument* FindOpenDocument(const QString& zipPath) const;

    // A read-only view of one page (child of `parent`): the live page of an open map, or the
    // page file; it follows later saves of the page file. Null for an empty path.
    QWidget* CreatePageView(QWidget* parent, const QString& pagePath);

    // Writes the page files of a map file into `unzipPath` (replacing page files there). True
    // when done; a missing map file writes nothing and gives true.
    static bool UnpackMap(const QString& zipPath, const QString& unzipPath, QString* error = nullptr);

    // Map windows that closed (by the user or CloseMap) are reported here, with their map file.
    using ViewClosedFn = std::function<void(QWidget* view, const QString& zipPath)>;
    int AddViewClosedListener(ViewClosedFn fn);
    void RemoveViewClosedListener(int id);

    // Closes every map window (keepChanges as for CloseMap). Used when the program quits.
    void CloseAll(bool keepChanges);

signals:
    // A page file was written (by a save of its map, or when the map was opened).
    void PageFileWritten(const QString& pagePath);
    // An open map was edited or closed; page views of it refresh.
    void MapChanged(const QString& zipPath);

private:
    GuiMapCenter() = default;
    friend class CZMapWindow;
    void OnWindowEdited(CZMapWindow* w);
    void OnWindowSaved(CZMapWindow* w);
    void OnWindowClosed(CZMapWindow* w);
    CZMapWindow* Find(const QString& zipPath) const;
    static QString Key(const QString& zipPath);

    std::map<QString, QPointer<CZMapWindow>> m_windows; // key: normalised map file path
    std::set<QString> m_savedForTask; // maps whose file the window rewrote since the task took it
    std::map<int, ViewClosedFn> m_closedListeners;
    int m_nextListener = 1;
};
