#pragma once
// One device of one change: its role and, for a device to be changed, the interfaces the change
// touches (in the order they were added, no duplicates).
#include "ModelTypes.h"

class CDeviceInfo {
public:
    CDeviceInfo() = default;
    CDeviceInfo(QString device, int role) : m_deviceName(std::move(device)), m_role(role) {}

    // False for the empty record that lookups return when the device is unknown.
    bool IsValid() const { return !m_deviceName.isEmpty(); }

    QString GetDeviceName() const { return m_deviceName; }
    void SetDeviceName(const QString& name) { m_deviceName = name; }
    int GetDeviceRole() const { return m_role; }
    void SetDeviceRole(int role) { m_role = role; }

    const StringList& GetInterfaceList() const { return m_interfaces; }
    // Appends the names not yet present; true when one was added.
    bool AddInterfaces(const StringList& names);
    // Removes the names present; true when one was removed.
    bool RemoveInterfaces(const StringList& names);
    bool HasInterface(const QString& name) const;

    bool operator==(const CDeviceInfo& o) const
    {
        return m_deviceName == o.m_deviceName && m_role == o.m_role && m_interfaces == o.m_interfaces;
    }

private:
    QString m_deviceName;
    int m_role = DEVICE_ROLE_CHANGE;
    StringList m_interfaces;
};
