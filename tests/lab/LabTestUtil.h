#pragma once
// Helpers for the lab tests: a network built from lab text that tests type into directly,
// and the system OpenSSH client run against a live lab.
#include "CliSession.h"
#include "LabNetwork.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <string>

namespace labtest {

// The devices of most tests: two routers linked directly, each on a switch, and two
// switches joined by two parallel links.
extern const char* kTwoSiteLab;

// A network built from lab text, without sockets.
class CEngine {
public:
    explicit CEngine(const std::string& labText = kTwoSiteLab);
    explicit CEngine(const zclab::LabSpec& spec);
    zclab::CLabNetwork net;
    bool ok = false;
    std::string error;

    int Index(const std::string& device) const { return net.FindDevice(device); }
    // A session as SSH gives it: logged in as `user`, greeting consumed.
    std::unique_ptr<zclab::CCliSession> Ssh(const std::string& device, const std::string& user = "ops15");
    // A telnet session before login; Start() called, greeting in the output.
    std::unique_ptr<zclab::CCliSession> Telnet(const std::string& device);
    // Types a line (ended by CR) and returns everything the device sent back.
    static std::string Type(zclab::CCliSession& s, const std::string& line);
    // Types each line in turn; returns the output of the last.
    static std::string TypeAll(zclab::CCliSession& s, const std::vector<std::string>& lines);
    // Runs lines in configuration mode of a device (as ops15) and returns to exec.
    void Configure(const std::string& device, const std::vector<std::string>& lines);
    std::string Show(const std::string& device, const std::string& command);
};

int CountOf(const std::string& text, const std::string& needle);

struct SshResult {
    int exitCode = -1;
    std::string output;
    bool finished = false;
};

struct SshLogin {
    int port = 0;
    std::string user;
    std::string password;    // empty: no sshpass
    std::string keyFile;     // private key for public key login
    QStringList extraOptions;
};

// Runs the system ssh client. With `command`, an exec request; otherwise a shell with a
// forced terminal fed `input` (stdin is closed afterwards). Every run ends within timeoutMs.
SshResult RunSsh(const SshLogin& login, const std::string& command, const std::string& input = {},
                 const QString& knownHosts = {}, int timeoutMs = 15000);

bool HaveSshClient();

} // namespace labtest
