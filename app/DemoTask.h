#pragma once
// `zchange demo-task`: writes the demo change task for the demo lab (lab/demo/demo.lab) into a
// workspace, from the demo inventory, through the same task window and store an engineer uses:
//
//   zchange demo-task --workspace DIR --task OUT.zchange [--base-port N] [--lab-key KEY.pub]
//
// The task "Guest VLAN 30" adds VLAN 30 (GUEST) and a port description on HQ-DIST1, HQ-DIST2
// and HQ-ACC1, with rollbacks, a benchmark plan (configuration, route, ARP, MAC, CDP, STP and
// "show vlan brief") and an approved peer review. A workspace without an inventory gets the demo
// inventory first, its ports moved to --base-port (device i: SSH on N+2i, as the lab listens);
// --lab-key vouches for the lab's host key (its .pub file) on those loopback ports, so that runs
// need no trust on first use. docs/headless.md shows it together with `zchange run`.
#include <QString>
#include <QStringList>

namespace demotask {

// The configuration lines of the demo change on one device (direction 0 configlet, 1 rollback);
// empty for a device outside the change.
QStringList DemoLines(const QString& device, int direction);
// The devices the demo change alters, in execution order.
QStringList DemoDevices();
// The demo inventory with every port moved so that the first device listens on `basePort`.
QByteArray DemoInventory(int basePort, QString* error);

bool IsDemoTaskCommand(int argc, char** argv);
int RunDemoTask(int argc, char** argv);

} // namespace demotask
