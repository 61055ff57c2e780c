#pragma once
// Shared device records of a shared workspace. The shared server's folder holds the team's
// inventory (inventory.xml, same format as a workspace's); its record of a device wins over the
// local inventory for the management address. While the server cannot be reached the last copy
// read from it (shared-inventory.xml in the workspace) is used.
#include "NetworkData.h"

#include <QString>
#include <memory>
#include <mutex>

struct NomDeviceRecord {
    QString hostname;
    QString manageIpAddr;
    int subType = 0;
    AccessProtocol protocol = AccessProtocol::Ssh;
    int port = 0;
};

class NOMPlus {
public:
    static NOMPlus* Instance();

    // The shared record of a device; false outside a shared workspace, without records or for
    // a device the records do not hold.
    bool GetDeviceRecord(const QString& hostname, NomDeviceRecord& out);
    // The record's management address, empty when there is none.
    QString GetManageIpAddr(const QString& hostname);
    // Drops what was read, so the next question reads the records again.
    void Invalidate();

private:
    NOMPlus() = default;
    std::shared_ptr<const CNetworkData> Load();
    std::mutex m_mutex;
    std::shared_ptr<const CNetworkData> m_data;
    QString m_source;
};
