#pragma once
// Reading and writing the workspace inventory (inventory.xml, docs/inventory.md).
#include "NetworkData.h"

#include <QString>
#include <QStringList>
#include <memory>

class CInventory {
public:
    // Reads an inventory. Null when the file cannot be read or is not an inventory; `error`
    // says why. Entries that are wrong on their own (a device without a name, a duplicate name,
    // an unknown protocol) are left out and listed in `warnings`. `workspaceRoot` anchors
    // relative key file paths.
    static std::shared_ptr<CNetworkData> Load(const QString& path, const QString& workspaceRoot,
                                              QString* error = nullptr, QStringList* warnings = nullptr);
    // The same from text (tests, the shared records of a shared workspace).
    static std::shared_ptr<CNetworkData> Parse(const QByteArray& xml, const QString& workspaceRoot,
                                               QString* error = nullptr, QStringList* warnings = nullptr);
    // Writes the inventory through a temporary file renamed over the old one.
    static bool Save(const QString& path, const CNetworkData& data, QString* error = nullptr);
    static QByteArray Serialize(const CNetworkData& data);

    static QString ProtocolName(AccessProtocol p);

    // Writes the inventory of the demo lab (lab/demo) into the workspace folder `root`, for a
    // demo workspace. False when the workspace has an inventory already or it cannot be written.
    static bool InstallDemoInventory(const QString& root, QString* error = nullptr);
};
