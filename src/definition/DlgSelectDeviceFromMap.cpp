/*
 * Implements the two pickers. One is a two-level device-and-interface tree filled by
 * SetCandidates. The other is a flat list of one device's interfaces and switch ports, read from
 * the current network information. They share helpers that set the check state of every item on
 * both tree levels and that add a toggle button plus an OK button. OK closes through accept, which
 * turns the tree's check states into the result. The toggle's text and m_toggleState alternate, so
 * each click flips every item at once.
 */
#include "DlgSelectDeviceFromMap.h"

#include "ControlId.h"
#include "SymbolManager.h"
#include "netdata/NetworkData.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Only top-level items and their direct children are visited, which covers both pickers' trees.
void SetAllChecked(QTreeWidget* tree, bool checked)
{
    Qt::CheckState s = checked ? Qt::Checked : Qt::Unchecked;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* top = tree->topLevelItem(i);
        top->setCheckState(0, s);
        for (int j = 0; j < top->childCount(); ++j)
            top->child(j)->setCheckState(0, s);
    }
}

// Interface pictures of the interface picker: a port, and a switch port (a port with a bar).
QIcon PortIcon(bool switchPort)
{
    // The icon is 16x16 on a transparent background. The fill of the outer rectangle tells a
    // switch port (blue) from a plain interface (green), and the inner black rectangle is drawn
    // the same for both.
    QImage img(16, 16, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setPen(QColor(50, 50, 50));
    p.setBrush(switchPort ? QColor(60, 120, 200) : QColor(60, 170, 60));
    p.drawRect(2, 4, 11, 8);
    p.setBrush(Qt::black);
    p.drawRect(5, 6, 5, 4);
    return QIcon(QPixmap::fromImage(img));
}

// Lays out the toggle on the left and OK on the right with a stretch between them. Only OK is
// connected here; the caller connects the toggle to its own handler.
QPushButton* MakeButtons(QDialog* dlg, QVBoxLayout* layout, int toggleId)
{
    auto* row = new QHBoxLayout();
    auto* toggle = new QPushButton(QStringLiteral("Deselect All"), dlg);
    ui::SetId(toggle, toggleId);
    auto* ok = new QPushButton(QStringLiteral("OK"), dlg);
    ui::SetId(ok, 1);
    // The default button is pressed by Enter.
    ok->setDefault(true);
    row->addWidget(toggle);
    row->addStretch(1);
    row->addWidget(ok);
    layout->addLayout(row);
    QObject::connect(ok, &QPushButton::clicked, dlg, &QDialog::accept);
    return toggle;
}

} // namespace

CDlgSelectDeviceFromMap::CDlgSelectDeviceFromMap(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Import Device From Map"));
    auto* layout = new QVBoxLayout(this);
    m_tree = new QTreeWidget(this);
    m_tree->setHeaderHidden(true);
    ui::SetId(m_tree, kIdTree);
    layout->addWidget(m_tree);
    m_toggle = MakeButtons(this, layout, kIdToggle);
    connect(m_toggle, &QPushButton::clicked, this, &CDlgSelectDeviceFromMap::OnBnClickedToggle);
    resize(320, 380);
}

void CDlgSelectDeviceFromMap::SetCandidates(const DeviceInterfaceMap& candidates)
{
    m_candidates = candidates;
    m_tree->clear();
    auto* sym = CSymbolManager::Instance();
    // Image index 0 is used when there is no current network information or the device is not
    // found in it. at() checks the index against the image list.
    std::vector<QImage> images = sym->GetImageListForDevice();
    auto gni = GetCurrentGNI(false);
    // Because a std::map iterates names in ascending order, the tree lists devices alphabetically.
    for (const auto& [device, interfaces] : m_candidates) { // std::map: ascending names
        auto* top = new QTreeWidgetItem(m_tree, QStringList(device));
        int image = 0;
        if (gni) {
            TopoDevice d = gni->GetDevice(device);
            if (d.isValid())
                image = sym->GetImageListIndex(d.getSubType());
        }
        top->setIcon(0, QIcon(QPixmap::fromImage(images.at(image))));
        top->setFlags(top->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsAutoTristate);
        for (const QString& ifName : interfaces) {
            auto* child = new QTreeWidgetItem(top, QStringList(ifName));
            child->setFlags(child->flags() | Qt::ItemIsUserCheckable);
            child->setCheckState(0, Qt::Checked);
        }
        top->setCheckState(0, Qt::Checked);
        top->setExpanded(true);
    }
    // The toggle state is reset to match a freshly filled, fully checked tree, even if the toggle
    // was clicked before an earlier fill.
    m_toggleState = false;
    m_toggle->setText(QStringLiteral("Deselect All"));
    SetAllChecked(m_tree, true);
}

void CDlgSelectDeviceFromMap::OnBnClickedToggle()
{
    // Trace from the start: with m_toggleState false, a click shows "Select All", unchecks
    // everything and sets the state to true. The next click shows "Deselect All", checks
    // everything and sets it back to false.
    m_toggle->setText(m_toggleState ? QStringLiteral("Deselect All") : QStringLiteral("Select All"));
    SetAllChecked(m_tree, m_toggleState);
    m_toggleState = !m_toggleState;
}

void CDlgSelectDeviceFromMap::accept()
{
    m_result.clear();
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* top = m_tree->topLevelItem(i);
        // Only fully unchecked devices are skipped; partly checked ones are kept.
        if (top->checkState(0) == Qt::Unchecked)
            continue;
        // operator[] creates an entry even when no interface is checked, so a checked device
        // without interfaces maps to an empty list.
        std::vector<QString>& ifs = m_result[top->text(0)];
        for (int j = 0; j < top->childCount(); ++j)
            if (top->child(j)->checkState(0) != Qt::Unchecked)
                ifs.push_back(top->child(j)->text(0));
    }
    QDialog::accept();
}

CDlgSelIFofDev::CDlgSelIFofDev(const QString& deviceName, QWidget* parent) : QDialog(parent), m_device(deviceName)
{
    setWindowTitle(QStringLiteral("Select Interfaces"));
    auto* layout = new QVBoxLayout(this);
    m_tree = new QTreeWidget(this);
    m_tree->setHeaderHidden(true);
    m_tree->setRootIsDecorated(false);
    ui::SetId(m_tree, kIdTree);
    layout->addWidget(m_tree);
    m_toggle = MakeButtons(this, layout, kIdToggle);
    connect(m_toggle, &QPushButton::clicked, this, &CDlgSelIFofDev::OnBnClickedToggle);
    resize(280, 360);

    // When there is no network information, or the device is not found in it, no items are added
    // and the list stays empty.
    if (auto gni = GetCurrentGNI(false)) {
        TopoDevice d = gni->GetDevice(m_device);
        if (d.isValid()) {
            std::vector<QString> names;
            for (const TopoInterface& i : d.getTopoInterfaces())
                names.push_back(i.name);
            // Only the interface names are sorted. Switch ports follow them in the order
            // GetSwitchPorts returns.
            std::sort(names.begin(), names.end());
            QIcon ifIcon = PortIcon(false);
            QIcon portIcon = PortIcon(true);
            for (const QString& n : names) {
                auto* item = new QTreeWidgetItem(m_tree, QStringList(n));
                item->setIcon(0, ifIcon);
                item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            }
            for (const SwitchPort& sp : gni->GetSwitchPorts(m_device)) {
                auto* item = new QTreeWidgetItem(m_tree, QStringList(sp.name));
                item->setIcon(0, portIcon);
                item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            }
        }
    }
    // Items are added without a check state and get their first one here, all checked.
    SetAllChecked(m_tree, true);
}

void CDlgSelIFofDev::OnBnClickedToggle()
{
    // Follows the same alternation as the device picker's toggle.
    m_toggle->setText(m_toggleState ? QStringLiteral("Deselect All") : QStringLiteral("Select All"));
    SetAllChecked(m_tree, m_toggleState);
    m_toggleState = !m_toggleState;
}

void CDlgSelIFofDev::accept()
{
    m_result.clear();
    // Interface and switch-port names go into one result in tree order, without their kind.
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i)
        if (m_tree->topLevelItem(i)->checkState(0) != Qt::Unchecked)
            m_result.push_back(m_tree->topLevelItem(i)->text(0));
    QDialog::accept();
}
