#pragma once
// How the listed devices are reached (from the workspace inventory): management address, port,
// protocol, enable and paging commands. Edits are written back to the inventory on OK. Devices
// the inventory does not know are listed as such and cannot be edited.
#include <QDialog>
#include <QStringList>

class QTableWidget;

class CDeviceSettingsDialog : public QDialog {
public:
    // `shared`: the settings of the shared network (true) or the local Telnet/SSH settings.
    CDeviceSettingsDialog(const QStringList& devices, bool shared, QWidget* parent = nullptr);

    // Reads a device list text: one name a line, blank lines ignored.
    static QStringList ParseDeviceList(const QString& text);

    void accept() override;

private:
    bool SaveToInventory(QString* error);
    QStringList m_devices;
    QTableWidget* m_table = nullptr;
};
