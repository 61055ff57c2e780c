#pragma once
// What each item of the device tree stands for. The tree owns one node-data object per item and
// releases it with the item; the define-change page dispatches on the kind code.
#include <QString>

// Kind codes of the device tree's items. A device's kind is its parent's kind plus 5; a
// category's store role is its kind plus 1.
namespace treekind {
constexpr int kChangedRoot = 0;
constexpr int kAddedRoot = 1;
constexpr int kRemovedRoot = 2;
constexpr int kUpgradedRoot = 3;
constexpr int kImpactedRoot = 4;
constexpr int kChangedDevice = 5;
constexpr int kAddedDevice = 6;
constexpr int kRemovedDevice = 7;
constexpr int kUpgradedDevice = 8;
constexpr int kImpactedDevice = 9;
constexpr int kInterface = 10;
constexpr int kChangeEntry = 11;
constexpr int kTemplate = 12;

inline bool IsCategory(int kind) { return kind >= kChangedRoot && kind <= kUpgradedRoot; }
inline bool IsDevice(int kind) { return kind >= kChangedDevice && kind <= kImpactedDevice; }
// The store's enumDeviceRole of a category (or of its devices); anything else counts as role 1.
inline int RoleOfKind(int kind)
{
    if (kind >= kChangedRoot && kind <= kUpgradedRoot)
        return kind + 1;
    if (kind >= kChangedDevice && kind <= kUpgradedDevice)
        return kind - 4;
    return 1;
}
} // namespace treekind

class CTreeNodeData {
public:
    CTreeNodeData() = default;
    CTreeNodeData(int kind, QString name) : m_kind(kind), m_name(std::move(name)) {}
    virtual ~CTreeNodeData() = default;

    int m_kind = 0;
    QString m_name;
};

class CTemplateNodeData : public CTreeNodeData {
public:
    CTemplateNodeData() : CTreeNodeData(treekind::kTemplate, QStringLiteral("Config Template")) {}
};

class CChangeEntryNodeData : public CTreeNodeData {
public:
    CChangeEntryNodeData(const QString& changeId, const QString& alias)
        : CTreeNodeData(treekind::kChangeEntry, changeId), m_changeId(changeId), m_alias(alias)
    {
    }
    QString m_changeId;
    QString m_alias;
};

class CDeviceRootNodeData : public CTreeNodeData {
public:
    CDeviceRootNodeData(int kind, const QString& caption) : CTreeNodeData(kind, caption) {}
};

class CImpactedDeviceRootNodeData : public CTreeNodeData {
public:
    CImpactedDeviceRootNodeData() : CTreeNodeData(treekind::kImpactedRoot, QStringLiteral("Devices to be Impacted")) {}
};

class CDeviceNodeData : public CTreeNodeData {
public:
    CDeviceNodeData(int kind, const QString& device) : CTreeNodeData(kind, device) { SetDeviceName(device); }
    void SetDeviceName(const QString& name)
    {
        m_deviceName = name;
        m_name = name;
    }
    QString m_deviceName;
    int m_configletCount = 0;
};

class CInterfaceNodeData : public CTreeNodeData {
public:
    explicit CInterfaceNodeData(const QString& name) : CTreeNodeData(treekind::kInterface, name) { SetInterfaceName(name); }
    void SetInterfaceName(const QString& name)
    {
        m_interfaceName = name;
        m_name = name;
    }
    QString m_interfaceName;
};
