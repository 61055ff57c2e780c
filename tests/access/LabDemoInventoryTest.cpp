// The demo workspace's inventory must list the demo lab's devices with their ports, kinds and
// interfaces. Run with ZC_WRITE_DEMO_INVENTORY=1 to write the inventory from the lab file after
// the demo lab changed.
#include "CliSession.h"
#include "LabFile.h"
#include "LabNetwork.h"
#include "TestUtil.h"
#include "netdata/Inventory.h"

#include <gtest/gtest.h>

#ifndef ZC_SOURCE_DIR
#error ZC_SOURCE_DIR must name the source tree
#endif

namespace {

// The inventory the demo lab calls for: every device on 127.0.0.1 at its fixed SSH port,
// logging in with the lab's privileged demo account.
CNetworkData DemoInventoryFromLab(const zclab::LabSpec& spec, const zclab::CLabNetwork& net)
{
    CNetworkData data;
    data.AddCredential(CredentialEntry{"demo", "netops", {}});
    for (int i = 0; i < net.DeviceCount(); ++i) {
        const zclab::CLabDevice& d = net.Device(i);
        DeviceSetting s;
        s.setHostname(QString::fromStdString(d.Name()));
        s.setManageIpAddr("127.0.0.1");
        s.setPort(spec.basePort + 2 * i);
        s.setProtocol(AccessProtocol::Ssh);
        s.setSubType(d.IsSwitch() ? DeviceSubType::Switch : DeviceSubType::Router);
        s.setCredentialRef("demo");
        std::vector<TopoInterface> ifs;
        std::vector<SwitchPort> ports;
        for (const zclab::InterfaceConfig& ic : d.running.interfaces) {
            if (ic.IsSwitchport()) {
                ports.push_back(SwitchPort{QString::fromStdString(ic.name.Full()), ic.mode == zclab::PortMode::Access ? ic.accessVlan : 0});
                continue;
            }
            QString address;
            if (ic.address)
                address = QStringLiteral("%1/%2").arg(QString::fromStdString(zclab::FormatIpv4(ic.address->addr))).arg(ic.address->len);
            ifs.push_back(TopoInterface{QString::fromStdString(ic.name.Full()), address, QString::fromStdString(ic.description)});
        }
        data.AddDevice(s, ifs, ports);
    }
    return data;
}

TEST(DemoInventory, ListsTheDemoLabDevices)
{
    const QString labFile = QStringLiteral(ZC_SOURCE_DIR "/lab/demo/demo.lab");
    const QString inventoryFile = QStringLiteral(ZC_SOURCE_DIR "/src/host/netdata/demo/inventory.xml");
    zclab::LabSpec spec;
    std::string error;
    ASSERT_TRUE(zclab::CLabFile::Load(labFile.toStdString(), spec, &error)) << error;
    zclab::CLabNetwork net;
    ASSERT_TRUE(zclab::CCliSession::BuildNetwork(spec, net, &error)) << error;
    const CNetworkData expected = DemoInventoryFromLab(spec, net);
    const QByteArray text = CInventory::Serialize(expected);
    if (qEnvironmentVariableIsSet("ZC_WRITE_DEMO_INVENTORY")) {
        ASSERT_TRUE(CInventory::Save(inventoryFile, expected));
    }
    EXPECT_EQ(zctest::ReadAll(inventoryFile), text)
        << "the demo inventory is out of date; run this test with ZC_WRITE_DEMO_INVENTORY=1";
    EXPECT_GE(expected.GetDeviceCount(), 8u);

    // What the application installs into a new demo workspace is that file.
    zctest::ScratchDir dir;
    ASSERT_TRUE(CInventory::InstallDemoInventory(dir.path()));
    EXPECT_EQ(zctest::ReadAll(dir.file("inventory.xml")), text);
    EXPECT_FALSE(CInventory::InstallDemoInventory(dir.path())); // never over an existing one
}

} // namespace
