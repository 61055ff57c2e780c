/*
 * Builds and edits the device tree of a change definition from a CZChange: a Config Template row
 * first, then one row per configuration change with four device categories under each, and an
 * impacted-devices root last. Each row carries a heap-allocated node object whose address sits in
 * a data role, and the tree frees it by hand, so every removal must go through DeleteItem or
 * FreeSubtreeData. The insert and remove methods change the tree row first and then the same data
 * in the CZChange. Pictures come from the symbol manager's device images followed by images drawn
 * here, and lookups from the inventory decide which device and interface pictures a row gets.
 */
#include "DeviceTreeAccessor.h"

#include "MessageBox.h"
#include "SymbolManager.h"
#include "ZChange.h"
#include "netdata/NetworkData.h"

#include "Pictures.h"

#include <QPainter>
#include <QPolygon>
#include <cmath>

namespace {

// Two item data roles: the address of the row's node object, and the row's picture index.
constexpr int kDataRole = Qt::UserRole + 1;
constexpr int kImageRole = Qt::UserRole + 2;

// Indexed by category: the tree passes index + 1 to CZChange as the device role of that category.
const char* const kCategoryCaptions[4] = {"Devices to be changed", "Devices to be added", "Devices to be removed",
                                          "Devices to be upgraded"};

QImage Blank()
{
    return ui::Pictures::Canvas(16, 16, QImage::Format_ARGB32);
}

// A small monitor, the common part of the "added", "removed" and "upgraded" pictures.
void DrawMonitor(QPainter& p)
{
    p.setPen(QColor(60, 60, 60));
    p.setBrush(QColor(170, 210, 250));
    p.drawRect(1, 1, 12, 9);
    p.setBrush(QColor(120, 120, 120));
    p.drawRect(5, 11, 4, 2);
    p.drawRect(3, 13, 8, 1);
}

QImage DrawOwn(int which)
{
    QImage img = Blank();
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    switch (which) {
    case CDeviceTreeAccessor::kImgInterfaceMissing:
    case CDeviceTreeAccessor::kImgInterfaceFound: {
        // A port; grey with a red bar when the inventory does not know it.
        bool found = which == CDeviceTreeAccessor::kImgInterfaceFound;
        p.setPen(QColor(50, 50, 50));
        p.setBrush(found ? QColor(60, 170, 60) : QColor(170, 170, 170));
        p.drawRect(2, 4, 11, 8);
        p.setBrush(Qt::black);
        p.drawRect(5, 6, 5, 4);
        if (!found) {
            p.setPen(QPen(QColor(220, 0, 0), 2));
            p.drawLine(2, 14, 14, 2);
        }
        break;
    }
    case CDeviceTreeAccessor::kImgChanged: {
        // Gears.
        p.setPen(QColor(70, 70, 70));
        p.setBrush(QColor(150, 150, 160));
        for (int g = 0; g < 2; ++g) {
            QPointF c = g == 0 ? QPointF(6, 6) : QPointF(11, 11);
            double r = g == 0 ? 5 : 4;
            QPolygonF teeth;
            // Sixteen points a sixteenth of a turn apart alternate between the outer radius and
            // 1.5 less, giving eight teeth; the first gear has radius 5 around (6, 6) and the
            // second radius 4 around (11, 11).
            for (int i = 0; i < 16; ++i) {
                double a = i * M_PI / 8;
                double rr = (i % 2) ? r : r - 1.5;
                teeth << QPointF(c.x() + rr * std::cos(a), c.y() + rr * std::sin(a));
            }
            p.drawPolygon(teeth);
            p.setBrush(Qt::white);
            p.drawEllipse(c, 1.3, 1.3);
            p.setBrush(QColor(150, 150, 160));
        }
        break;
    }
    case CDeviceTreeAccessor::kImgAdded:
        DrawMonitor(p);
        p.setPen(QPen(QColor(0, 150, 0), 2));
        p.drawLine(11, 9, 11, 15);
        p.drawLine(8, 12, 14, 12);
        break;
    case CDeviceTreeAccessor::kImgRemoved:
        DrawMonitor(p);
        p.setPen(QPen(QColor(220, 0, 0), 2));
        p.drawLine(9, 9, 14, 14);
        p.drawLine(14, 9, 9, 14);
        break;
    case CDeviceTreeAccessor::kImgUpgraded:
        DrawMonitor(p);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 160, 0));
        p.drawPolygon(QPolygon({QPoint(11, 7), QPoint(15, 11), QPoint(13, 11), QPoint(13, 15), QPoint(9, 15),
                                QPoint(9, 11), QPoint(7, 11)}));
        break;
    case CDeviceTreeAccessor::kImgTemplate:
        // A document with a gear.
        p.setPen(QColor(80, 80, 80));
        p.setBrush(Qt::white);
        p.drawRect(2, 1, 9, 13);
        p.drawLine(4, 4, 9, 4);
        p.drawLine(4, 6, 9, 6);
        p.setBrush(QColor(230, 150, 0));
        p.drawEllipse(QPointF(11.5, 11.5), 3.5, 3.5);
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(11.5, 11.5), 1.2, 1.2);
        break;
    case CDeviceTreeAccessor::kImgChange:
        // Circular arrows.
        p.setPen(QPen(QColor(0, 110, 200), 2));
        p.setBrush(Qt::NoBrush);
        // QPainter arc angles are in sixteenths of a degree: the two arcs run from 30 to 180 and
        // from 210 to 360 degrees, and the two gaps get the arrow heads.
        p.drawArc(QRectF(2.5, 2.5, 11, 11), 30 * 16, 150 * 16);
        p.drawArc(QRectF(2.5, 2.5, 11, 11), 210 * 16, 150 * 16);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 110, 200));
        p.drawPolygon(QPolygonF({QPointF(12, 1), QPointF(15, 6), QPointF(10, 6)}));
        p.drawPolygon(QPolygonF({QPointF(4, 15), QPointF(1, 10), QPointF(6, 10)}));
        break;
    case CDeviceTreeAccessor::kImgImpacted:
        // A hazard sign.
        p.setPen(QColor(90, 60, 0));
        p.setBrush(QColor(250, 200, 0));
        p.drawPolygon(QPolygonF({QPointF(8, 1), QPointF(15, 14), QPointF(1, 14)}));
        p.setPen(QPen(Qt::black, 1.6));
        p.drawLine(QPointF(8, 5), QPointF(8, 10));
        p.drawPoint(QPointF(8, 12));
        break;
    default:
        break;
    }
    return img;
}

} // namespace

CDeviceTreeAccessor::CDeviceTreeAccessor(QWidget* parent) : QTreeWidget(parent)
{
    setHeaderHidden(true);
    setColumnCount(1);
    setIconSize(QSize(16, 16));
    setUniformRowHeights(true);
}

// QTreeWidget deletes the items, but not the node objects whose addresses they hold, so those are
// freed here.
CDeviceTreeAccessor::~CDeviceTreeAccessor()
{
    for (int i = 0; i < topLevelItemCount(); ++i)
        FreeSubtreeData(topLevelItem(i), true);
}

// The symbol manager's device pictures keep their own indexes; the pictures drawn here follow, so
// an own picture's index is m_imageBase plus its kImg value. With 12 device pictures, the change
// picture sits at 12 + kImgChange.
void CDeviceTreeAccessor::InitImageList()
{
    m_images.clear();
    for (const QImage& img : CSymbolManager::Instance()->GetImageListForDevice())
        m_images.emplace_back(QPixmap::fromImage(img));
    m_imageBase = static_cast<int>(m_images.size());
    for (int i = 0; i < kOwnImageCount; ++i)
        m_images.emplace_back(QPixmap::fromImage(DrawOwn(i)));
}

// An index outside the list, such as the -1 of a row without a picture, gives an empty icon.
QIcon CDeviceTreeAccessor::GetImage(int index) const
{
    return index >= 0 && index < static_cast<int>(m_images.size()) ? m_images[index] : QIcon();
}

int CDeviceTreeAccessor::GetItemImage(HTREEITEM item)
{
    if (!item)
        return -1;
    QVariant v = item->data(0, kImageRole);
    return v.isValid() ? v.toInt() : -1;
}

// The integer is turned back into the node pointer; a row freed by FreeSubtreeData holds 0 and so
// gives null.
CTreeNodeData* CDeviceTreeAccessor::GetNodeData(HTREEITEM item)
{
    if (!item)
        return nullptr;
    return reinterpret_cast<CTreeNodeData*>(item->data(0, kDataRole).value<quintptr>());
}

int CDeviceTreeAccessor::GetKind(HTREEITEM item)
{
    CTreeNodeData* d = GetNodeData(item);
    return d ? d->m_kind : -1;
}

// Walks up from the row through its ancestors, so a category, device or interface row all report
// the change they belong to; a row outside any change gives an empty string.
QString CDeviceTreeAccessor::GetChangeIdOf(HTREEITEM item)
{
    for (HTREEITEM it = item; it; it = it->parent()) {
        if (GetKind(it) == treekind::kChangeEntry)
            return static_cast<CChangeEntryNodeData*>(GetNodeData(it))->m_changeId;
    }
    return QString();
}

QString CDeviceTreeAccessor::DeviceLabel(const QString& device, int count, bool withCount)
{
    // Concatenated, not chained arg(): a name holding "%1" must show as typed.
    return withCount ? device + QLatin1Char('(') + QString::number(count) + QLatin1Char(')') : device;
}

// Ownership of the node object passes to the row, through its address in the data role. The row
// goes right after `after` only when `after` is a child of the same parent (or top-level when
// there is no parent); otherwise it is appended, so passing null always appends.
HTREEITEM CDeviceTreeAccessor::NewItem(HTREEITEM parent, HTREEITEM after, std::unique_ptr<CTreeNodeData> data,
                                       const QString& text, int image)
{
    auto* item = new QTreeWidgetItem();
    item->setText(0, text);
    item->setIcon(0, GetImage(image));
    item->setData(0, kImageRole, image);
    item->setData(0, kDataRole, QVariant::fromValue<quintptr>(reinterpret_cast<quintptr>(data.release())));
    if (parent) {
        int at = after && after->parent() == parent ? parent->indexOfChild(after) + 1 : parent->childCount();
        parent->insertChild(at, item);
    } else {
        int at = after && !after->parent() ? indexOfTopLevelItem(after) + 1 : topLevelItemCount();
        insertTopLevelItem(at, item);
    }
    return item;
}

void CDeviceTreeAccessor::DeleteItem(HTREEITEM item)
{
    // The node objects are freed first because deleting the row would lose their addresses.
    FreeSubtreeData(item, true);
    delete item; // removes it (and its children) from the tree
}

// Children are freed before the row itself; passing false frees only the descendants and keeps
// this row's node object. Each freed row is reset to 0 so a later GetNodeData returns null instead
// of a freed pointer.
void CDeviceTreeAccessor::FreeSubtreeData(HTREEITEM item, bool includeItem)
{
    if (!item)
        return;
    for (int i = 0; i < item->childCount(); ++i)
        FreeSubtreeData(item->child(i), true);
    if (includeItem) {
        delete GetNodeData(item);
        item->setData(0, kDataRole, QVariant::fromValue<quintptr>(0));
    }
}

// The lookups are rebuilt only when the current network data object changes, so repeated picture
// queries cost one hash lookup each.
void CDeviceTreeAccessor::UpdateLookup()
{
    auto gni = GetCurrentGNI(false);
    if (gni == m_gni)
        return;
    m_gni = gni;
    m_subTypeExact.clear();
    m_subTypeLower.clear();
    m_canonicalLower.clear();
    m_interfacesLower.clear();
    if (!gni)
        return;
    for (const TopoDevice& d : gni->Devices()) {
        m_subTypeExact.insert(d.getName(), d.getSubType());
        QString lower = d.getName().toLower();
        // For names that differ only in case, the first device in the inventory decides both the
        // lowercase subtype and the canonical name.
        if (!m_subTypeLower.contains(lower)) {
            m_subTypeLower.insert(lower, d.getSubType());
            m_canonicalLower.insert(lower, d.getName());
        }
        for (const TopoInterface& i : d.getTopoInterfaces())
            m_interfacesLower.insert(d.getName() + QLatin1Char('\n') + i.name.toLower());
    }
}

// An exact name match wins over a case-insensitive one; an unknown device gets picture 0.
int CDeviceTreeAccessor::DeviceImage(const QString& device)
{
    UpdateLookup();
    auto sym = CSymbolManager::Instance();
    auto it = m_subTypeExact.constFind(device);
    if (it != m_subTypeExact.constEnd())
        return sym->GetImageListIndex(*it);
    auto lt = m_subTypeLower.constFind(device.toLower());
    if (lt != m_subTypeLower.constEnd())
        return sym->GetImageListIndex(*lt);
    return 0;
}

int CDeviceTreeAccessor::InterfaceImage(const QString& device, const QString& ifName)
{
    UpdateLookup();
    // The device name is first brought to its inventory spelling, so "r1" finds interfaces of
    // "R1"; an interface of R1 named "Gi0/1" is then found as "gi0/1", and an unknown device
    // always gets the missing picture.
    QString canonical = m_subTypeExact.contains(device) ? device : m_canonicalLower.value(device.toLower());
    bool found = !canonical.isEmpty() && m_interfacesLower.contains(canonical + QLatin1Char('\n') + ifName.toLower());
    return m_imageBase + (found ? kImgInterfaceFound : kImgInterfaceMissing);
}

void CDeviceTreeAccessor::RefreshTree()
{
    // Painting is turned off while the whole tree is rebuilt and turned back on at the end.
    setUpdatesEnabled(false);
    // Frees every node object before clear() deletes the rows.
    for (int i = 0; i < topLevelItemCount(); ++i)
        FreeSubtreeData(topLevelItem(i), true);
    clear();

    HTREEITEM tmpl = NewItem(nullptr, nullptr, std::make_unique<CTemplateNodeData>(),
                             QStringLiteral("Config Template"), m_imageBase + kImgTemplate);
    tmpl->setExpanded(true);

    if (m_pZChange) {
        StringList changes = m_pZChange->GetConfigChangeList();
        // Spreads the rest of the progress over four category steps per change plus one spare
        // step: at 20 with three changes, 80 / 13 gives a step of 6, and twelve steps add 72.
        m_progressStep = static_cast<int>((100.0 - m_pZChange->m_progress) / (4.0 * changes.size() + 1));
        HTREEITEM last = tmpl;
        for (const QString& id : changes)
            last = AddChangeEntry(id, last);
        // Appended last, after all change entries, which GetImpactedRoot relies on by searching
        // from the end.
        FillImpactedDevices();
    }
    setUpdatesEnabled(true);
    viewport()->update();
}

HTREEITEM CDeviceTreeAccessor::AddChangeEntry(const QString& changeId, HTREEITEM insertAfter)
{
    if (!m_pZChange)
        return nullptr;
    QString alias = m_pZChange->GetChangeAlias(changeId);
    // The label is the change id followed by its alias in parentheses, such as "C1(Core upgrade)".
    HTREEITEM entry = NewItem(nullptr, insertAfter, std::make_unique<CChangeEntryNodeData>(changeId, alias),
                              changeId + QLatin1Char('(') + alias + QLatin1Char(')'), m_imageBase + kImgChange);
    FillCategories(entry, changeId);
    entry->setExpanded(true);
    return entry;
}

void CDeviceTreeAccessor::FillCategories(HTREEITEM changeEntry, const QString& changeId)
{
    // Each category row takes its picture at kImgChanged plus the category index, and each
    // finished category advances the task's progress by the step RefreshTree computed.
    for (int i = 0; i < 4; ++i) {
        QString caption = QString::fromLatin1(kCategoryCaptions[i]);
        HTREEITEM cat = NewItem(changeEntry, nullptr, std::make_unique<CDeviceRootNodeData>(i, caption), caption,
                                m_imageBase + kImgChanged + i);
        FillCategoryDevices(i, changeId, cat);
        if (m_progressStep > 0 && m_pZChange)
            m_pZChange->UpdateProgress(m_progressStep);
        cat->setExpanded(true);
    }
}

void CDeviceTreeAccessor::FillCategoryDevices(int categoryIndex, const QString& changeId, HTREEITEM category)
{
    if (!m_pZChange || !category)
        return;
    DeviceSet devices;
    m_pZChange->GetDeviceListByDeviceRole(changeId, categoryIndex + 1, devices);
    // A category's device kind is kChangedDevice plus the category index, and CZChange is asked
    // with the index plus one as the device role.
    int kind = treekind::kChangedDevice + categoryIndex;
    for (const QString& device : devices) {
        auto data = std::make_unique<CDeviceNodeData>(kind, device);
        int count = m_pZChange->GetConfigLetCnt(changeId, device);
        data->m_configletCount = count;
        // Only changed devices show a configlet count, and only when m_showCount is set; only they
        // get interface rows.
        HTREEITEM item = NewItem(category, nullptr, std::move(data),
                                 DeviceLabel(device, count, m_showCount && kind == treekind::kChangedDevice),
                                 DeviceImage(device));
        if (kind == treekind::kChangedDevice) {
            StringList interfaces;
            m_pZChange->GetIfName(changeId, device, interfaces);
            for (const QString& ifName : interfaces)
                NewItem(item, nullptr, std::make_unique<CInterfaceNodeData>(ifName), ifName,
                        InterfaceImage(device, ifName));
        }
    }
}

HTREEITEM CDeviceTreeAccessor::FillImpactedDevices()
{
    HTREEITEM root = NewItem(nullptr, nullptr, std::make_unique<CImpactedDeviceRootNodeData>(),
                             QStringLiteral("Devices to be Impacted"), m_imageBase + kImgImpacted);
    if (m_pZChange) {
        for (const QString& device : m_pZChange->GetImpactedDevice())
            NewItem(root, nullptr, std::make_unique<CDeviceNodeData>(treekind::kImpactedDevice, device), device,
                    DeviceImage(device));
    }
    root->setExpanded(true);
    return root;
}

HTREEITEM CDeviceTreeAccessor::InsertCategoryDevice(HTREEITEM category, const QString& changeId,
                                                    const QString& deviceName)
{
    // Only category rows accept devices; the device kind is the category kind plus five, and the
    // category kind plus one is the role passed to CZChange.
    int catKind = GetKind(category);
    if (!m_pZChange || !treekind::IsCategory(catKind) || deviceName.isEmpty())
        return nullptr;
    // A device already under the category is returned as it is, and CZChange is not told again.
    if (HTREEITEM existing = FindChildByName(category, deviceName)) {
        category->setExpanded(true);
        return existing;
    }
    // New rows start with a count of 0 in their label until RefreshConfigletCounts updates them.
    int kind = catKind + 5;
    HTREEITEM item = NewItem(category, nullptr, std::make_unique<CDeviceNodeData>(kind, deviceName),
                             DeviceLabel(deviceName, 0, m_showCount && kind == treekind::kChangedDevice),
                             DeviceImage(deviceName));
    if (!item)
        return nullptr;
    m_pZChange->AddDeviceToCategory(changeId, catKind + 1, deviceName);
    category->setExpanded(true);
    return item;
}

HTREEITEM CDeviceTreeAccessor::InsertImpactedDevice(HTREEITEM impactedRoot, const QString& deviceName)
{
    if (!m_pZChange || GetKind(impactedRoot) != treekind::kImpactedRoot || deviceName.isEmpty())
        return nullptr;
    // As for categories, an existing impacted device is returned without adding it to CZChange a
    // second time.
    if (HTREEITEM existing = FindChildByName(impactedRoot, deviceName)) {
        impactedRoot->setExpanded(true);
        return existing;
    }
    HTREEITEM item = NewItem(impactedRoot, nullptr,
                             std::make_unique<CDeviceNodeData>(treekind::kImpactedDevice, deviceName), deviceName,
                             DeviceImage(deviceName));
    if (!item)
        return nullptr;
    m_pZChange->AddImpactedDevice(deviceName);
    impactedRoot->setExpanded(true);
    return item;
}

// Only changed-device rows take interfaces; names already shown get no second row, but the whole
// list is still handed to CZChange.
void CDeviceTreeAccessor::InsertInterfaces(HTREEITEM deviceItem, const StringList& names, const QString& changeId,
                                           const QString& deviceName)
{
    if (!m_pZChange || GetKind(deviceItem) != treekind::kChangedDevice)
        return;
    for (const QString& name : names) {
        if (!FindChildByName(deviceItem, name))
            NewItem(deviceItem, nullptr, std::make_unique<CInterfaceNodeData>(name), name,
                    InterfaceImage(deviceName, name));
    }
    m_pZChange->AddInterfaceToDevice(changeId, deviceName, names);
    deviceItem->setExpanded(true);
}

bool CDeviceTreeAccessor::RemoveInterfaceItem(HTREEITEM item)
{
    // The interface must sit under a device, that under a category, and that under a change entry;
    // any other shape of the tree shows the message.
    HTREEITEM device = item ? item->parent() : nullptr;
    HTREEITEM entry = device && device->parent() ? device->parent()->parent() : nullptr;
    if (!m_pZChange || GetKind(item) != treekind::kInterface || !treekind::IsDevice(GetKind(device)) ||
        GetKind(entry) != treekind::kChangeEntry) {
        ui::MessageBox(this, QStringLiteral("Please select an interface to remove."), QString(), MB_OK);
        return false;
    }
    // The names are read before DeleteItem, because it frees the node objects they live in.
    QString changeId = static_cast<CChangeEntryNodeData*>(GetNodeData(entry))->m_changeId;
    QString deviceName = static_cast<CDeviceNodeData*>(GetNodeData(device))->m_deviceName;
    QString ifName = static_cast<CInterfaceNodeData*>(GetNodeData(item))->m_interfaceName;
    DeleteItem(item);
    m_pZChange->RemoveInterfaceFromDevice(changeId, deviceName, StringList{ifName});
    return true;
}

bool CDeviceTreeAccessor::RemoveDeviceItem(HTREEITEM item)
{
    int kind = GetKind(item);
    // An impacted device is removed from the impacted list; devices of a category go through the
    // branch below.
    if (m_pZChange && kind == treekind::kImpactedDevice) {
        QString deviceName = static_cast<CDeviceNodeData*>(GetNodeData(item))->m_deviceName;
        DeleteItem(item);
        m_pZChange->DelImpactedDevice(deviceName);
        return true;
    }
    HTREEITEM category = item ? item->parent() : nullptr;
    HTREEITEM entry = category ? category->parent() : nullptr;
    // Accepts only the four category device kinds whose grandparent is a change entry; the
    // category kind plus one is the role passed to CZChange.
    if (m_pZChange && kind >= treekind::kChangedDevice && kind <= treekind::kUpgradedDevice &&
        GetKind(entry) == treekind::kChangeEntry) {
        int catKind = GetKind(category);
        QString changeId = static_cast<CChangeEntryNodeData*>(GetNodeData(entry))->m_changeId;
        QString deviceName = static_cast<CDeviceNodeData*>(GetNodeData(item))->m_deviceName;
        DeleteItem(item);
        m_pZChange->DelDeviceFromCategory(changeId, catKind + 1, deviceName);
        return true;
    }
    ui::MessageBox(this, QStringLiteral("Please select a device to remove."), QString(), MB_OK);
    return false;
}

bool CDeviceTreeAccessor::RemoveChangeEntry(HTREEITEM item)
{
    if (!m_pZChange || GetKind(item) != treekind::kChangeEntry)
        return false;
    // The id is copied before DeleteItem frees the entry's node object.
    QString changeId = static_cast<CChangeEntryNodeData*>(GetNodeData(item))->m_changeId;
    DeleteItem(item);
    m_pZChange->DeleteConfigChange(changeId);
    return true;
}

// Rebuilds one change's categories from CZChange while keeping the entry row and its node object,
// and with them its change id.
bool CDeviceTreeAccessor::RebuildChangeEntry(HTREEITEM item)
{
    if (!m_pZChange || GetKind(item) != treekind::kChangeEntry)
        return false;
    QString changeId = static_cast<CChangeEntryNodeData*>(GetNodeData(item))->m_changeId;
    FreeSubtreeData(item, false);
    // takeChildren detaches the rows, whose node objects were freed just before, and qDeleteAll
    // then deletes them.
    qDeleteAll(item->takeChildren());
    // Refilling also advances progress by the step left from the last RefreshTree.
    FillCategories(item, changeId);
    item->setExpanded(true);
    return true;
}

// Relabels only the devices of the changed-devices category of that change; an unknown change id
// does nothing.
void CDeviceTreeAccessor::RefreshConfigletCounts(const QString& changeId)
{
    HTREEITEM entry = FindChangeEntry(changeId);
    HTREEITEM cat = entry ? GetCategory(entry, treekind::kChangedRoot) : nullptr;
    if (!cat)
        return;
    setUpdatesEnabled(false);
    for (int i = 0; i < cat->childCount(); ++i)
        RefreshDeviceLabel(cat->child(i), changeId);
    setUpdatesEnabled(true);
}

void CDeviceTreeAccessor::RefreshDeviceLabel(HTREEITEM deviceItem, const QString& changeId)
{
    if (!m_pZChange || !treekind::IsDevice(GetKind(deviceItem)))
        return;
    auto* data = static_cast<CDeviceNodeData*>(GetNodeData(deviceItem));
    data->m_configletCount = m_pZChange->GetConfigLetCnt(changeId, data->m_deviceName);
    // The count is written into the node object as well as the label.
    deviceItem->setText(0, DeviceLabel(data->m_deviceName, data->m_configletCount, m_showCount));
}

// Compares exact, case-sensitive names of device and interface rows; rows without a node object
// are skipped.
HTREEITEM CDeviceTreeAccessor::FindChildByName(HTREEITEM parent, const QString& name) const
{
    if (!parent)
        return nullptr;
    for (int i = 0; i < parent->childCount(); ++i) {
        HTREEITEM child = parent->child(i);
        CTreeNodeData* d = GetNodeData(child);
        if (!d)
            continue;
        if (treekind::IsDevice(d->m_kind) && static_cast<CDeviceNodeData*>(d)->m_deviceName == name)
            return child;
        if (d->m_kind == treekind::kInterface && static_cast<CInterfaceNodeData*>(d)->m_interfaceName == name)
            return child;
    }
    return nullptr;
}

HTREEITEM CDeviceTreeAccessor::GetTemplateItem() const
{
    for (int i = 0; i < topLevelItemCount(); ++i)
        if (GetKind(topLevelItem(i)) == treekind::kTemplate)
            return topLevelItem(i);
    return nullptr;
}

// Searched from the end, where RefreshTree puts the impacted root.
HTREEITEM CDeviceTreeAccessor::GetImpactedRoot() const
{
    for (int i = topLevelItemCount() - 1; i >= 0; --i)
        if (GetKind(topLevelItem(i)) == treekind::kImpactedRoot)
            return topLevelItem(i);
    return nullptr;
}

HTREEITEM CDeviceTreeAccessor::FindChangeEntry(const QString& changeId) const
{
    for (int i = 0; i < topLevelItemCount(); ++i) {
        HTREEITEM it = topLevelItem(i);
        if (GetKind(it) == treekind::kChangeEntry && static_cast<CChangeEntryNodeData*>(GetNodeData(it))->m_changeId == changeId)
            return it;
    }
    return nullptr;
}

HTREEITEM CDeviceTreeAccessor::GetLastChangeEntry() const
{
    for (int i = topLevelItemCount() - 1; i >= 0; --i)
        if (GetKind(topLevelItem(i)) == treekind::kChangeEntry)
            return topLevelItem(i);
    return nullptr;
}

// The first child of the change entry with that kind, or null when the entry is null or has none.
HTREEITEM CDeviceTreeAccessor::GetCategory(HTREEITEM changeEntry, int kind)
{
    if (!changeEntry)
        return nullptr;
    for (int i = 0; i < changeEntry->childCount(); ++i)
        if (GetKind(changeEntry->child(i)) == kind)
            return changeEntry->child(i);
    return nullptr;
}
