#pragma once
// The Define Network Change page (template 4428): the device tree on the left and, on the
// right, the panel that belongs to the selected item: the configuration template, the note of
// a change or category, one device to be changed, or another device's configuration file.
#include "DeviceTreeAccessor.h"
#include "map/MapUtil.h"
#include "Menu.h"
#include "Message.h"
#include "tasks/StepPages.h"

#include <QWidget>
#include <memory>

class CZChange;
class CDlgChangeManagement;
class CDlgBatchDefineChange;
class CDlgChildSummaryNote;
class CDlgChildCfgFile;
class CDlgSingleDefineGeneralUI;
class QGroupBox;
class QPushButton;

class CDlgZChangeDefineChange : public QWidget,
                                public IDefineChangePage,
                                public ui::ICommandTarget,
                                public ui::IMessageTarget {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 4428;
    static constexpr int kIdGroupBox = 7120;
    static constexpr int kIdTree = 7119;
    static constexpr int kIdQuickSelect = 7132;
    static constexpr int kIdQuickImport = 7133;
    static constexpr int kPanelGap = 15;
    static constexpr int kIdSplitter = 7134; // the bar between the tree and the panel

    // `window` may be null (a page outside a task window, as in tests).
    CDlgZChangeDefineChange(CZChange* change, CDlgChangeManagement* window, QWidget* parent = nullptr);
    ~CDlgZChangeDefineChange() override;

    CDeviceTreeAccessor* GetTree() const { return m_tree; }

    // ---- tree notifications ----------------------------------------------------------------
    // Left click on an item (icon, label or state image).
    void OnClickTree(HTREEITEM item);
    // Right click: selects the item and opens its menu at `globalPos`.
    void OnRClickTree(HTREEITEM item, const QPoint& globalPos);
    void OnSelChangedTree(HTREEITEM item);
    void OnKillFocusTree();
    // The menu a right click on this item shows (empty when none), removals applied.
    ui::CMenu ContextMenuFor(HTREEITEM item) const;

    void OnCommand(UINT id) override;
    LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void SaveSummaryNote() override;

    // ---- panels ------------------------------------------------------------------------------
    CDlgBatchDefineChange* GetTemplatePanel() const { return m_templatePanel.get(); }
    CDlgChildSummaryNote* GetSummaryNotePanel() const { return m_summaryNote.get(); }
    CDlgChildCfgFile* GetCfgFilePanel() const { return m_cfgFile.get(); }
    CDlgSingleDefineGeneralUI* GetSingleDevicePanel() const { return m_singleDevice.get(); }
    // The panel shown now (null when none).
    QWidget* GetVisiblePanel() const;
    QWidget* GetQuickAddPopup() const { return m_popup; }
    // Width of the device tree's box; the user drags the bar beside it, and the last width is
    // remembered for the next page.
    int TreeWidth() const;
    void SetTreeWidth(int width, bool remember);

protected:
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void LayoutPanels();
    void HidePanels();
    void ShowPanel(QWidget* panel);
    void RefreshTemplatePanelIfVisible();
    void ShowPopupBelow(HTREEITEM item);

    HTREEITEM Selected() const;
    void AddDevicesTo(HTREEITEM target, const std::map<QString, std::vector<QString>>& devices, const QString& title);
    void CopyDevices(const StringList& sources, const QString& target);

    void OnAddDevices();
    void OnImportFromMap();
    void OnImportConfigFile();
    // The devices of the task's saved map: the page whose file is `pagePath`, else every page.
    static void ReadDevicesFromMapFile(const QString& zipPath, const QString& unzipPath, const QString& pagePath,
                                       MapDeviceInterfaces& candidates);
    void OnDeviceSettings();
    void OnCliSettings();
    void OnMoveToImpacted();
    void OnAddInterfaces();
    void OnNewChange();
    void OnChangeProperties();
    void OnRemoveChange();
    void OnClearConfiglets();

    CZChange* m_pZChange;
    CDlgChangeManagement* m_window;
    QGroupBox* m_group = nullptr;
    CDeviceTreeAccessor* m_tree = nullptr;
    QWidget* m_popup = nullptr;
    QWidget* m_splitter = nullptr;
    int m_treeWidth = 240;
    std::shared_ptr<CDlgBatchDefineChange> m_templatePanel;
    std::shared_ptr<CDlgChildSummaryNote> m_summaryNote;
    std::shared_ptr<CDlgChildCfgFile> m_cfgFile;
    std::shared_ptr<CDlgSingleDefineGeneralUI> m_singleDevice;
    bool m_busy = false;
};
