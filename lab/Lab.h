#pragma once
// The device lab as a library: a test (or the zchange-lab executable) starts a lab on
// 127.0.0.1, learns each device's SSH and telnet ports, changes faults while it runs and stops
// it. One event-loop thread serves every listening socket and every session.
#include "LabDefinition.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zclab {

class CLabNetwork;
class CLabServer;

struct DeviceEndpoint {
    std::string name;
    int sshPort = 0;
    int telnetPort = 0;
};

struct LabOptions {
    // -1: the lab's own base port; 0: ephemeral ports; otherwise device i (in lab order)
    // listens on base + 2i for SSH and base + 2i + 1 for telnet.
    int basePort = -1;
    // Overrides the lab's host key file; made (mode 0600) when missing.
    std::string hostKeyPath;
};

class CLab {
public:
    CLab();
    ~CLab(); // stops the lab
    CLab(const CLab&) = delete;
    CLab& operator=(const CLab&) = delete;

    // Builds the devices and starts listening. False with a reason in `error` (bad lab,
    // port in use, unreadable host key); nothing is left running then.
    bool Start(const LabSpec& spec, const LabOptions& options = {}, std::string* error = nullptr);
    // Closes every session and socket and joins the loop thread. Safe to call twice.
    void Stop();
    bool IsRunning() const;

    std::vector<DeviceEndpoint> Endpoints() const;
    std::optional<DeviceEndpoint> Endpoint(const std::string& device) const;

    // The host key every device presents: "ssh-ed25519 AAAA..." and its "SHA256:..." fingerprint.
    std::string HostPublicKey() const;
    std::string HostKeyFingerprint() const;

    bool SetFaults(const std::string& device, const Faults& faults);
    std::optional<Faults> GetFaults(const std::string& device) const;

    // Runs `fn` on the lab's thread, where the network may be read or changed, and waits for
    // it. False when the lab is not running.
    bool WithNetwork(const std::function<void(CLabNetwork&)>& fn) const;
    // "show running-config" of a device without its header lines; empty for an unknown device.
    std::string RunningConfig(const std::string& device) const;
    // Open client connections (SSH and telnet).
    int ConnectionCount() const;

private:
    std::unique_ptr<CLabServer> m_server;
};

} // namespace zclab
