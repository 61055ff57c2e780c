// zchange-lab: runs the devices of a lab file on 127.0.0.1 until SIGINT or SIGTERM.
#include "Lab.h"
#include "LabFile.h"
#include "LabUtil.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

namespace {

// Prints the option summary; --help sends it to stdout with status 0, usage errors send it to
// stderr with status 2.
void Usage(std::FILE* out)
{
    std::fprintf(out,
                 "Usage: zchange-lab [options] LABFILE\n"
                 "Runs the simulated devices of LABFILE on 127.0.0.1 until interrupted.\n"
                 "Prints \"<name> ssh 127.0.0.1:<port> telnet 127.0.0.1:<port>\" per device, then \"ready\".\n"
                 "\n"
                 "  --base-port N      fixed ports: device i (in file order) listens on N+2i for SSH\n"
                 "                     and N+2i+1 for telnet (default: the lab file's, else any free port)\n"
                 "  --ready-file PATH  also write those lines to PATH once every device listens;\n"
                 "                     the file is removed on exit\n"
                 "  --host-key PATH    host key file (default: ssh_host_ed25519_key beside LABFILE,\n"
                 "                     made on first start)\n"
                 "  --check            read LABFILE, report problems and exit\n"
                 "  -h, --help         this text\n");
}

// Writes `text` to PATH.tmp and then renames it over `path`, so a process waiting for the ready
// file never reads it half written. False when the temporary file cannot be opened or flushed or
// the rename fails; errno is left for the caller's message.
bool WriteReadyFile(const std::string& path, const std::string& text)
{
    std::string tmp = path + ".tmp";
    {
        std::ofstream out(tmp, std::ios::trunc);
        if (!out)
            return false;
        out << text;
        if (!out.flush())
            return false;
    }
    return std::rename(tmp.c_str(), path.c_str()) == 0;
}

} // namespace

// Exit status is 0 after a clean stop, --help or a passed --check, 2 for command-line errors, and
// 1 when the lab file cannot be loaded, the lab cannot start or the ready file cannot be written.
int main(int argc, char** argv)
{
    std::string labFile, readyFile, hostKey;
    int basePort = -1;
    bool checkOnly = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Takes the next argument as the option's value by advancing the loop index; an option at
        // the end with no value ends the process with status 2.
        auto value = [&](const char* name) -> const char* {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "zchange-lab: %s needs a value\n", name);
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "-h" || a == "--help") {
            Usage(stdout);
            return 0;
        } else if (a == "--base-port") {
            auto v = zclab::ParseIntInRange(value("--base-port"), 1, 65000);
            if (!v) {
                std::fprintf(stderr, "zchange-lab: --base-port needs a port number from 1 to 65000\n");
                return 2;
            }
            basePort = *v;
        } else if (a == "--ready-file") {
            readyFile = value("--ready-file");
        } else if (a == "--host-key") {
            hostKey = value("--host-key");
        } else if (a == "--check") {
            checkOnly = true;
        } else if (!a.empty() && a[0] == '-') {
            std::fprintf(stderr, "zchange-lab: unknown option %s\n", a.c_str());
            Usage(stderr);
            return 2;
        } else if (labFile.empty()) {
            labFile = a;
        } else {
            std::fprintf(stderr, "zchange-lab: only one lab file, please\n");
            return 2;
        }
    }
    if (labFile.empty()) {
        Usage(stderr);
        return 2;
    }

    zclab::LabSpec spec;
    std::string error;
    if (!zclab::CLabFile::Load(labFile, spec, &error)) {
        std::fprintf(stderr, "zchange-lab: %s\n", error.c_str());
        return 1;
    }
    // With --check nothing starts: a bad file has already failed above with status 1, and a good
    // one only reports its device and link counts.
    if (checkOnly) {
        std::printf("%s: %zu devices, %zu links\n", labFile.c_str(), spec.devices.size(), spec.links.size());
        return 0;
    }

    // Signals are taken by sigwait below; every thread started from here on blocks them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // Blocking must come before lab.Start: threads inherit the mask, so SIGINT and SIGTERM stay
    // pending for the sigwait below instead of landing on a worker thread.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // A write to a socket the client has already closed then fails with an error instead of ending
    // the process.
    signal(SIGPIPE, SIG_IGN);

    zclab::CLab lab;
    zclab::LabOptions options;
    options.basePort = basePort;
    options.hostKeyPath = hostKey;
    if (!lab.Start(spec, options, &error)) {
        std::fprintf(stderr, "zchange-lab: %s\n", error.c_str());
        return 1;
    }
    std::string lines;
    for (const auto& e : lab.Endpoints())
        lines += e.name + " ssh 127.0.0.1:" + std::to_string(e.sshPort) + " telnet 127.0.0.1:" +
                 std::to_string(e.telnetPort) + "\n";
    lines += "ready\n";
    // The ready file is written before anything goes to stdout, and when writing fails the already
    // running lab is stopped before exiting.
    if (!readyFile.empty() && !WriteReadyFile(readyFile, lines)) {
        std::fprintf(stderr, "zchange-lab: cannot write %s: %s\n", readyFile.c_str(), std::strerror(errno));
        lab.Stop();
        return 1;
    }
    std::fputs(lines.c_str(), stdout);
    std::fflush(stdout);

    int sig = 0;
    // Blocks until SIGINT or SIGTERM arrives; which one it was is not used.
    sigwait(&stopSignals, &sig);
    lab.Stop();
    // The ready file is removed only after Stop has returned.
    if (!readyFile.empty())
        std::remove(readyFile.c_str());
    return 0;
}
