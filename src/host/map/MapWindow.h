#pragma once
// The map window: one map, its pages as tabs, the current page drawn in an editable canvas,
// and the commands to add, edit and remove pages, devices and links, save and close.
// Opened and closed through GuiMapCenter.
#include "MapCanvas.h"
#include "MapPath.h"
#include "Menu.h"
#include "ZMapDocument.h"

#include <QWidget>
#include <functional>

class CNetworkData;
class QTabBar;
class QToolBar;
class QScrollArea;
class QLabel;

// Commands of the map window (tool bar and keyboard).
enum : UINT {
    ID_ZMAP_SAVE = 36001,
    ID_ZMAP_CLOSE = 36002,
    ID_ZMAP_NEW_PAGE = 36010,
    ID_ZMAP_RENAME_PAGE = 36011,
    ID_ZMAP_DELETE_PAGE = 36012,
    ID_ZMAP_ADD_DEVICE = 36020,
    ID_ZMAP_EDIT_DEVICE = 36021,
    ID_ZMAP_ADD_LINK = 36022,
    ID_ZMAP_DELETE = 36023,
};

class CZMapWindow : public QWidget, public ui::ICommandTarget {
    Q_OBJECT
public:
    // Ids of the window's controls.
    static constexpr int kIdPageTabs = 36100;
    static constexpr int kIdCanvas = 36101;
    static constexpr int kIdToolBar = 36102;
    static constexpr int kIdStatus = 36103;

    // A window over an already loaded document (GuiMapCenter reads the file).
    CZMapWindow(const CMapPath& path, zmap::CZMapDocument doc, bool existsOnDisk, QWidget* parent = nullptr);
    ~CZMapWindow() override;

    const CMapPath& GetMapPath() const { return m_path; }
    const zmap::CZMapDocument& Document() const { return m_doc; }
    zmap::CMapCanvas* Canvas() const { return m_canvas; }

    // Edits not yet written to the map file.
    bool IsModified() const { return m_modified; }

    // The page shown.
    int CurrentPage() const { return m_page; }
    QString CurrentPageName() const;
    QString CurrentPageFile() const;
    // Shows a page by index or name (case-insensitive, a ".zpage" ending ignored); false when
    // there is no such page.
    bool ShowPage(int index);
    bool ShowPage(const QString& name);

    using PageChangedFn = std::function<void(const QString& pagePath)>;
    // Kind, interfaces and switch ports of an inventory device, as Add Device offers them.
    static bool LookupInventoryDevice(const CNetworkData& inventory, const QString& name, zmap::MapDevice& known);
    void SetPageChangedCallback(PageChangedFn fn);
    // The task the map belongs to, shown in the title.
    void SetTaskPath(const QString& taskPath);
    QString GetTaskPath() const { return m_taskPath; }

    // Writes the map file and the page files; on failure tells the user (unless `quiet`).
    bool Save(bool quiet = false, QString* error = nullptr);
    // Writes the page files only (the unpacked form); used at open.
    bool WritePageFiles(QString* error = nullptr);
    // Closes without asking: `keepChanges` writes first. Returns the write's result.
    bool CloseWithoutAsking(bool keepChanges);

    // ---- edits of the current page (each marks the window modified) ---------------------
    // Each returns false, changing nothing, when the document refuses the edit.
    bool AddPage(const QString& name);
    bool RenameCurrentPage(const QString& name);
    bool DeleteCurrentPage();
    bool AddDevice(const zmap::MapDevice& device);
    bool UpdateDevice(const QString& name, const zmap::MapDevice& updated);
    bool MoveDevice(const QString& name, const QPointF& pos);
    bool AddLink(const zmap::MapLink& link);
    // Removes the selected device (with its links) or link.
    bool DeleteSelection();
    // A free spot for a new device on the current page.
    QPointF FreeSpot() const;

    // ui::ICommandTarget: the tool bar's commands; those that need input open a dialog.
    void OnCommand(UINT id) override;

signals:
    void edited();
    void saved(); // the map file was written
    void closed();
    void pageChanged(const QString& pagePath);
    void pageFilesWritten(const QStringList& paths);

protected:
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void MarkModified();
    void UpdateTitle();
    void RebuildTabs();
    void UpdateActions();
    void ReportPageChanged();
    bool AskAndAddDevice();
    bool AskAndEditDevice(const QString& name);
    bool AskAndAddLink();
    bool AskPageName(const QString& title, const QString& initial, QString& name);

    CMapPath m_path;
    zmap::CZMapDocument m_doc;
    bool m_existsOnDisk = false;
    bool m_modified = false;
    bool m_closing = false; // closed by the map centre: no question
    int m_page = 0;
    QString m_taskPath;
    PageChangedFn m_onPageChanged;
    QString m_lastReportedPage;

    QToolBar* m_toolBar = nullptr;
    QTabBar* m_tabs = nullptr;
    QScrollArea* m_scroll = nullptr;
    zmap::CMapCanvas* m_canvas = nullptr;
    QLabel* m_status = nullptr;
    bool m_rebuildingTabs = false;
};
