#pragma once
// The pickers of the define-change page: devices of the task's map with their visible
// interfaces (dialog 4512), and the interfaces and switch ports of one device (dialog 4740).
// Both start with everything checked; one toggle button unchecks and checks everything.
#include <QDialog>
#include <QString>
#include <map>
#include <vector>

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

using DeviceInterfaceMap = std::map<QString, std::vector<QString>>;

class CDlgSelectDeviceFromMap : public QDialog {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 4512;
    static constexpr int kIdTree = 4740;
    static constexpr int kIdToggle = 7164;

    explicit CDlgSelectDeviceFromMap(QWidget* parent = nullptr);

    // The devices offered (device -> its interfaces); fills the tree, everything checked.
    void SetCandidates(const DeviceInterfaceMap& candidates);
    // After OK: the checked (or partly checked) devices with their checked interfaces.
    const DeviceInterfaceMap& GetResult() const { return m_result; }

    QTreeWidget* GetTree() const { return m_tree; }
    void OnBnClickedToggle();
    void accept() override;

private:
    QTreeWidget* m_tree;
    QPushButton* m_toggle;
    bool m_toggleState = false;
    DeviceInterfaceMap m_candidates;
    DeviceInterfaceMap m_result;
};

class CDlgSelIFofDev : public QDialog {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 4740;
    static constexpr int kIdTree = 1025;
    static constexpr int kIdToggle = 7285;

    // Lists the device's interfaces (ascending) then its switch ports from the current network
    // information; an unknown device leaves the list empty.
    CDlgSelIFofDev(const QString& deviceName, QWidget* parent = nullptr);

    std::vector<QString> GetResult() const { return m_result; }
    QTreeWidget* GetTree() const { return m_tree; }
    void OnBnClickedToggle();
    void accept() override;

private:
    QString m_device;
    QTreeWidget* m_tree;
    QPushButton* m_toggle;
    bool m_toggleState = false;
    std::vector<QString> m_result;
};
