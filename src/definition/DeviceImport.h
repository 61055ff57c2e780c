#pragma once
// The two device sources of the define-change page's "Add Devices..." and "Import Config
// File...": a searchable picker over the inventory's devices and their interfaces, and the
// import of configuration files from disk. Both are installed as the store's hooks
// (CCMCommonUtil::ShowSelectDeviceAndInterface / ShowImportDlg) when the module loads.
#include "ModelTypes.h"

#include "Menu.h"

#include <QDialog>
#include <QString>
#include <set>

class QLineEdit;
class QTreeWidget;
class QTreeWidgetItem;

class CDlgSelectDeviceAndInterface : public QDialog, public ui::ICommandTarget {
public:
    static constexpr int kIdSearch = 1001;
    static constexpr int kIdTree = 1002;

    // Lists the devices of the current network data (empty without one).
    explicit CDlgSelectDeviceAndInterface(QWidget* parent = nullptr);
    // Shows only the devices whose name, or one of whose interfaces, contains the text.
    void SetSearchText(const QString& text);
    // After OK: a checked device without checked interfaces gives (device, ""); each checked
    // interface gives (device, interface).
    const std::set<LinkEntry>& GetChosen() const { return m_chosen; }
    QTreeWidget* GetTree() const { return m_tree; }
    void accept() override;
    // The menu of a device (right click): Open Terminal.
    void OnRClickTree(QTreeWidgetItem* item, const QPoint& globalPos);
    void OnCommand(UINT id) override;

private:
    QLineEdit* m_search;
    QTreeWidget* m_tree;
    std::set<LinkEntry> m_chosen;
};

class CDeviceImport {
public:
    // The device name a configuration text declares ("hostname X" or "sysname X"); empty when none.
    static QString ReadHostName(const QString& configText);
    // Imports configuration files: each file's host name becomes a device name, and the file is
    // copied into the current baseline when that device has no baseline file yet. Files without
    // a usable host name are skipped and listed in `skipped`. True when a device came out.
    static bool ImportFiles(const QStringList& files, StringList& devices, QStringList* skipped);

    // The hooks behind CCMCommonUtil (dialogs through defui::RunDialog and the file dialog).
    static bool ShowSelectDeviceAndInterface(std::set<LinkEntry>& chosen);
    static bool ShowImportDlg(StringList& devices);
    static void Install();
};
