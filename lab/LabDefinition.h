#pragma once
// What a lab consists of: devices, their accounts, links and injected faults. Filled by the
// lab file reader (LabFile.h) or directly by a test.
#include <string>
#include <vector>

namespace zclab {

enum class DeviceKind { Router, Switch };

// Faults a device shows to its clients. A test may change them while the lab runs.
struct Faults {
    bool refuseLogin = false;  // every login fails, whatever the credentials
    int dropAfterLines = 0;    // close the connection after this many command lines (0: never)
    bool noPrompt = false;     // after login the device never shows a prompt
    int slowLoginMs = 0;       // wait this long before each login step answers
    int latencyMs = 0;         // wait this long before answering each line

    bool operator==(const Faults&) const = default;
};

struct UserSpec {
    std::string name;
    std::string password;          // empty: no password login for this user
    int privilege = 1;             // 15 lands directly in privileged mode
    std::vector<std::string> keys; // OpenSSH public key lines ("ssh-ed25519 AAAA... comment")
};

struct CredentialsSpec {
    std::string name;
    std::vector<UserSpec> users;
    std::string enableSecret;      // empty: "enable" is refused
};

struct DeviceSpec {
    std::string name;
    DeviceKind kind = DeviceKind::Router;
    std::string model;             // empty: the default model of the kind
    std::string version;           // software version shown by "show version"
    std::string credentials;       // name of a CredentialsSpec; empty: the lab's first one
    std::vector<std::string> interfaces; // physical ports; empty: the default set of the kind
    std::vector<std::string> banner;     // message of the day, one entry per line
    std::vector<std::string> config;     // configuration lines applied at start
    Faults faults;
    int reloadMs = 2000;           // how long a reload keeps the device unreachable
    std::string sshKex;            // key exchange algorithms offered; empty: libssh's defaults
    std::string sshAuth;           // "password keyboard-interactive publickey" (empty: all three)
};

struct LinkSpec {
    std::string deviceA, interfaceA, deviceB, interfaceB;
};

struct LabSpec {
    std::string name;
    std::string baseDir;           // folder of the lab file; relative paths start here
    std::string hostKeyPath;       // empty: an in-memory key made at start (tests)
    int basePort = 0;              // 0: ephemeral ports
    std::vector<CredentialsSpec> credentials;
    std::vector<DeviceSpec> devices;
    std::vector<LinkSpec> links;
};

} // namespace zclab
