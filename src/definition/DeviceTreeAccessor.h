#pragma once
// The device tree of the define-change page: the configuration template entry, every change of
// the task with its four device categories (and the interfaces of the devices to be changed),
// and the devices the task impacts. It is a view over the change-task object: every edit is
// applied to the tree and to the object in the same call, and RefreshTree rebuilds it from the
// object alone.
#include "ModelTypes.h"
#include "TreeNodeData.h"

#include <QHash>
#include <QIcon>
#include <QSet>
#include <QTreeWidget>
#include <memory>
#include <vector>

class CZChange;
class CNetworkData;
using HTREEITEM = QTreeWidgetItem*;

class CDeviceTreeAccessor : public QTreeWidget {
    Q_OBJECT
public:
    // Offsets of the tree's own pictures from the base index B of the image list.
    enum OwnImage {
        kImgInterfaceMissing = 0,
        kImgChanged = 1,
        kImgAdded = 2,
        kImgRemoved = 3,
        kImgUpgraded = 4,
        kImgTemplate = 5,
        kImgChange = 6,
        kImgImpacted = 7,
        kImgInterfaceFound = 8,
    };
    static constexpr int kOwnImageCount = 9;

    explicit CDeviceTreeAccessor(QWidget* parent = nullptr);
    ~CDeviceTreeAccessor() override;

    void SetZChange(CZChange* change) { m_pZChange = change; }
    CZChange* GetZChange() const { return m_pZChange; }

    // Device symbols first, then the tree's own nine pictures from the base index on.
    void InitImageList();
    int GetImageBase() const { return m_imageBase; }
    int GetImageCount() const { return static_cast<int>(m_images.size()); }
    QIcon GetImage(int index) const;
    // The image index an item was given (-1 for none).
    static int GetItemImage(HTREEITEM item);

    void RefreshTree();
    HTREEITEM AddChangeEntry(const QString& changeId, HTREEITEM insertAfter);
    void FillCategories(HTREEITEM changeEntry, const QString& changeId);
    void FillCategoryDevices(int categoryIndex, const QString& changeId, HTREEITEM category);
    HTREEITEM FillImpactedDevices();

    HTREEITEM InsertCategoryDevice(HTREEITEM category, const QString& changeId, const QString& deviceName);
    HTREEITEM InsertImpactedDevice(HTREEITEM impactedRoot, const QString& deviceName);
    void InsertInterfaces(HTREEITEM deviceItem, const StringList& names, const QString& changeId,
                          const QString& deviceName);

    // Both report a message and change nothing when the item is of the wrong kind.
    bool RemoveDeviceItem(HTREEITEM item);
    bool RemoveInterfaceItem(HTREEITEM item);
    bool RemoveChangeEntry(HTREEITEM item);
    bool RebuildChangeEntry(HTREEITEM item);

    void RefreshConfigletCounts(const QString& changeId);
    void RefreshDeviceLabel(HTREEITEM deviceItem, const QString& changeId);

    HTREEITEM FindChildByName(HTREEITEM parent, const QString& name) const;
    void FreeSubtreeData(HTREEITEM item, bool includeItem);

    // ---- lookups the page uses ------------------------------------------------------------
    static CTreeNodeData* GetNodeData(HTREEITEM item);
    static int GetKind(HTREEITEM item); // -1 without node data
    // The change identifier of the change entry an item lies under (or is); empty for none.
    static QString GetChangeIdOf(HTREEITEM item);
    HTREEITEM GetTemplateItem() const;
    HTREEITEM GetImpactedRoot() const;
    HTREEITEM FindChangeEntry(const QString& changeId) const;
    // The last top-level change entry (null when there is none).
    HTREEITEM GetLastChangeEntry() const;
    // The category of kind 0 to 3 under a change entry.
    static HTREEITEM GetCategory(HTREEITEM changeEntry, int kind);

    int GetProgressStep() const { return m_progressStep; }
    void SetProgressStep(int step) { m_progressStep = step; }
    bool IsShowCount() const { return m_showCount; }
    void SetShowCount(bool show) { m_showCount = show; }

    // The device label as the tree shows it.
    static QString DeviceLabel(const QString& device, int count, bool withCount);

private:
    HTREEITEM NewItem(HTREEITEM parent, HTREEITEM after, std::unique_ptr<CTreeNodeData> data, const QString& text,
                      int image);
    void DeleteItem(HTREEITEM item);
    int DeviceImage(const QString& device);
    int InterfaceImage(const QString& device, const QString& ifName);
    void UpdateLookup();

    CZChange* m_pZChange = nullptr;
    std::vector<QIcon> m_images;
    int m_imageBase = 0;
    int m_progressStep = 0;
    bool m_showCount = true;

    // A quick index over the network data snapshot in use (rebuilt when the snapshot changes),
    // so that refreshing a large task does not search the inventory once per item.
    std::shared_ptr<const CNetworkData> m_gni;
    QHash<QString, int> m_subTypeExact;
    QHash<QString, int> m_subTypeLower;
    QHash<QString, QString> m_canonicalLower; // lower-case name -> inventory name
    QSet<QString> m_interfacesLower;           // "device\ninterface", lower case
};
