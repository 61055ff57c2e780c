// zchange-lab-fuzz: starts a lab in this process and sends random command lines and random
// bytes over several telnet connections for a while, checking all along that a device still
// answers. Built for runs under AddressSanitizer; exits non-zero when the lab stops answering.
#include "Lab.h"
#include "LabClient.h"
#include "LabFile.h"
#include "LabUtil.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using SteadyClock = std::chrono::steady_clock;

// The lab being fuzzed. CHK is kept out of the fuzzing and serves only the health check; "fuzz" is
// the account fuzzed sessions log in with and "check" the health check's account. FR{1..3} and
// FS{1..3} each stand for three devices. FD and FL start with their faults set, so those paths run
// from the first round. The three switches are linked in a triangle.
const char* kLab = R"(
lab fuzz
credentials ops
  user fuzz password fuzzpw privilege 1
  user check password checkpw privilege 15
  enable-secret fuzzen
device CHK
  kind router
device FR{1..3}
  kind router
  reload-time 200
device FS{1..3}
  kind switch
  reload-time 200
device FD
  kind router
  fault drop-after 5
device FL
  kind switch
  latency 3
link FR1 Gi0/0 FR2 Gi0/0
link FR1 Gi0/1 FS1 Gi1/0/1
link FR2 Gi0/1 FS2 Gi1/0/1
link FS1 Gi1/0/2 FS2 Gi1/0/2
link FS1 Gi1/0/3 FS3 Gi1/0/3
link FS2 Gi1/0/3 FS3 Gi1/0/4
link FR3 Gi0/0 FS3 Gi1/0/5
link FD Gi0/0 FL Gi1/0/1
)";

// Every random choice comes from one mt19937 seeded at construction, so the same seed gives the
// same sequence of choices, although the timing of the lab's answers can still differ between
// runs.
class CFuzzer {
public:
    explicit CFuzzer(unsigned seed) : m_rng(seed) {}

    // Uniform in 0..n-1. n must be at least 1, so Of needs a non-empty vector.
    int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_rng); }
    // Pick(100) yields 0..99, so Chance(30) holds for 30 of the 100 values.
    bool Chance(int percent) { return Pick(100) < percent; }

    template <typename T>
    const T& Of(const std::vector<T>& v) { return v[static_cast<size_t>(Pick(static_cast<int>(v.size())))]; }

    // One address in ten is malformed on purpose: it has three parts only, with octets up to 399
    // and 299 and a fixed ".1". The rest lie in 10.0-3.0-3.0-255.
    std::string Ip()
    {
        if (Chance(10))
            return std::to_string(Pick(400)) + "." + std::to_string(Pick(300)) + ".1"; // malformed
        return "10." + std::to_string(Pick(4)) + "." + std::to_string(Pick(4)) + "." + std::to_string(Pick(256));
    }

    std::string Mask()
    {
        // Non-contiguous, all-zero and all-ones masks are mixed in with ordinary ones.
        static const std::vector<std::string> m = {"255.255.255.0", "255.255.0.0", "255.255.255.252", "255.0.255.0",
                                                   "0.0.0.0", "255.255.255.255", "255.255.255.128"};
        return Of(m);
    }

    std::string Word()
    {
        static const std::string chars = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_./|^$*[]()?";
        std::string w;
        // Usually 1..12 characters, one time in twenty up to 300; the character set includes regex
        // and pipe characters, so output filters get odd patterns.
        int n = 1 + Pick(Chance(5) ? 300 : 12);
        for (int i = 0; i < n; ++i)
            w += chars[static_cast<size_t>(Pick(static_cast<int>(chars.size())))];
        return w;
    }

    std::string Interface()
    {
        static const std::vector<std::string> t = {"Gi0/", "gi1/0/", "GigabitEthernet 0/", "Lo", "loopback", "Vlan",
                                                   "Tu", "Fa0/", "t", "po", "Gi0/0/0/0/", "Se"};
        return Of(t) + std::to_string(Pick(30));
    }

    // Abbreviates a keyword the way people do, sometimes wrongly.
    std::string Abbrev(const std::string& w)
    {
        // The full word is kept 60% of the time, and always for words under three characters.
        // Otherwise it is cut to a prefix of 1 to size characters, e.g. "configure" with Pick
        // returning 2 gives "con".
        if (Chance(60) || w.size() < 3)
            return w;
        size_t n = 1 + static_cast<size_t>(Pick(static_cast<int>(w.size())));
        return w.substr(0, n);
    }

    std::string Command()
    {
        static const std::vector<std::string> shows = {
            "running-config", "startup-config", "ip route", "ip route static", "arp", "mac address-table",
            "cdp neighbors", "cdp neighbors detail", "spanning-tree", "version", "interfaces", "ip interface brief",
            "vlan", "vlan brief", "clock", "privilege", "running-config interface Gi0/0", "interfaces Gi1/0/2"};
        static const std::vector<std::string> filters = {"include", "exclude", "begin", "section", "count", "i", "e", "x"};
        // Pick(34) yields 0..33, and 33 falls to default, which sends two random words. Case 1
        // sends kLab's enable secret as a plain line.
        switch (Pick(34)) {
        case 0: return "enable";
        case 1: return "fuzzen";
        case 2: return Abbrev("configure") + " " + Abbrev("terminal");
        case 3: return "end";
        case 4: return "exit";
        case 5: return Abbrev("interface") + " " + Interface();
        case 6: return "ip address " + Ip() + " " + Mask() + (Chance(20) ? " secondary" : "");
        case 7: return "no ip address";
        case 8: return Chance(50) ? "shutdown" : "no shutdown";
        case 9: return "description " + Word() + " " + Word();
        case 10: return "hostname " + (Chance(80) ? "H" + std::to_string(Pick(9)) : Word());
        case 11: return "vlan " + std::to_string(Pick(4100));
        case 12: return "name " + Word();
        case 13: return "ip route " + Ip() + " " + Mask() + " " + (Chance(30) ? Interface() : Ip());
        case 14: return "no ip route " + Ip() + " " + Mask();
        case 15: return "snmp-server community " + Word() + " RO";
        case 16: return "no snmp-server" + std::string(Chance(50) ? " community" : "");
        case 17: return Abbrev("show") + " " + Abbrev(Of(shows));
        case 18: return "show " + Of(shows) + " | " + Of(filters) + " " + Word();
        case 19: return "terminal length " + std::to_string(Pick(40));
        case 20: return "write memory";
        case 21: return "copy running-config startup-config";
        case 22: return "reload";
        case 23: return "ping " + Ip();
        case 24: return "banner motd " + std::string(Chance(50) ? "^C" : "#") + Word() + (Chance(50) ? "#" : "");
        case 25: return "switchport mode " + std::string(Chance(50) ? "trunk" : "access");
        case 26: return "switchport access vlan " + std::to_string(Pick(20));
        case 27: return std::string("switchport trunk allowed vlan ") + (Chance(50) ? "add " : "") + std::to_string(Pick(20)) + "-" + std::to_string(Pick(40));
        // The priority is a multiple of 4096, from 0 up to 15*4096 = 61440.
        case 28: return "spanning-tree vlan " + std::to_string(Pick(20)) + " priority " + std::to_string(Pick(16) * 4096);
        case 29: return "username u" + std::to_string(Pick(5)) + " privilege " + std::to_string(Pick(16)) + " secret " + Word();
        case 30: return "do " + Abbrev("show") + " " + Of(shows);
        case 31: return "line vty 0 " + std::to_string(Pick(16));
        case 32: return Chance(50) ? "no switchport" : "switchport";
        default: return Word() + " " + Word();
        }
    }

    // 1..40 bytes, or up to 3000 one time in twenty. Each position is a sequence from `specials`
    // with 30% chance, else one uniformly random byte.
    std::string Bytes()
    {
        static const std::vector<std::string> specials = {
            "\r", "\n", "\r\n", "\r\0", "\x1a", "\x03", "\x1b[A", "\x1bOB", "\x1b", "?", "\t", "\x08", "\x7f", "\x15",
            "\xff\xfb\x01", "\xff\xfd\x03", "\xff\xfa\x1f\x00\x50\x00\x18\xff\xf0", "\xff\xfa", "\xff\xff", "\xff",
            " ", "q", "y", "n", "yes"};
        std::string s;
        int n = 1 + Pick(Chance(5) ? 3000 : 40);
        for (int i = 0; i < n; ++i) {
            if (Chance(30))
                s += Of(specials);
            else
                s += static_cast<char>(Pick(256));
        }
        return s;
    }

private:
    std::mt19937 m_rng;
};

// One fuzzing connection; `port` is the port of its latest connect, telnet or SSH.
struct Client {
    zclab::CLabTelnetClient telnet;
    int port = 0;
};

// Probes CHK, which no fuzzed connection targets, over a fresh telnet session with timeouts of
// 3000. True only when connect and login succeed and the filtered "show version" output contains
// "uptime is".
bool HealthCheck(const zclab::CLab& lab)
{
    auto ep = lab.Endpoint("CHK");
    if (!ep)
        return false;
    zclab::CLabTelnetClient c;
    std::string out;
    return c.Connect(ep->telnetPort) && c.Login("check", "checkpw", 3000) &&
           c.Command("show version | include uptime", out, 3000) && out.find("uptime is") != std::string::npos;
}

} // namespace

int main(int argc, char** argv)
{
    int seconds = 10;
    // The seed comes from the clock unless --seed is given; it is printed on failure and in the
    // summary, so a run can be repeated.
    unsigned seed = static_cast<unsigned>(std::chrono::system_clock::now().time_since_epoch().count());
    int connections = 8;
    // Options come as name/value pairs and every value must parse as an integer. --connections is
    // clamped to 1..200 (500 becomes 200, 0 becomes 1); --seconds and --seed are cast as they are.
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string a = argv[i];
        long long v = 0;
        if (!zclab::ParseInt(argv[i + 1], v)) {
            std::fprintf(stderr, "zchange-lab-fuzz: %s needs a number\n", a.c_str());
            return 2;
        }
        if (a == "--seconds")
            seconds = static_cast<int>(v);
        else if (a == "--seed")
            seed = static_cast<unsigned>(v);
        else if (a == "--connections")
            connections = static_cast<int>(std::max(1LL, std::min(v, 200LL)));
        else {
            std::fprintf(stderr, "usage: zchange-lab-fuzz [--seconds N] [--seed N] [--connections N]\n");
            return 2;
        }
    }
    // The pair loop skips a trailing unpaired argument, so an odd count is rejected here.
    if ((argc - 1) % 2 != 0) {
        std::fprintf(stderr, "usage: zchange-lab-fuzz [--seconds N] [--seed N] [--connections N]\n");
        return 2;
    }

    zclab::LabSpec spec;
    std::string error;
    if (!zclab::CLabFile::Parse(kLab, "", "fuzz lab", spec, &error)) {
        std::fprintf(stderr, "zchange-lab-fuzz: %s\n", error.c_str());
        return 1;
    }
    zclab::CLab lab;
    if (!lab.Start(spec, {}, &error)) {
        std::fprintf(stderr, "zchange-lab-fuzz: %s\n", error.c_str());
        return 1;
    }
    std::vector<int> ports, sshPorts;
    std::vector<std::string> names;
    // CHK is left out, so fuzzed connections and fault changes only reach the other devices. These
    // vectors are non-empty because kLab has other devices, as Of requires.
    for (const auto& e : lab.Endpoints())
        if (e.name != "CHK") {
            ports.push_back(e.telnetPort);
            sshPorts.push_back(e.sshPort);
            names.push_back(e.name);
        }

    CFuzzer fuzz(seed);
    std::vector<std::unique_ptr<Client>> clients;
    for (int i = 0; i < connections; ++i)
        clients.push_back(std::make_unique<Client>());

    long long lines = 0, bytes = 0, connects = 0, checks = 0;
    auto start = SteadyClock::now();
    auto end = start + std::chrono::seconds(seconds);
    auto nextCheck = start + std::chrono::seconds(1);
    bool healthy = true;
    // Runs until the time is up or a health check fails; in each round every client takes one step
    // in turn, all on this thread.
    while (SteadyClock::now() < end && healthy) {
        for (auto& c : clients) {
            auto& t = c->telnet;
            // Reconnects when the client was never connected, the device closed the session, or at
            // random 1% of the time.
            if (!t.IsOpen() || t.PeerClosed() || fuzz.Chance(1)) {
                // Now and then random bytes go to an SSH port instead: the SSH server must
                // shrug them off as well.
                bool ssh = fuzz.Chance(5);
                c->port = ssh ? fuzz.Of(sshPorts) : fuzz.Of(ports);
                // A failed connect skips this client for the round; since it is still not open, it
                // tries again next round.
                if (!t.Connect(c->port, 1000))
                    continue;
                ++connects;
                // An SSH target gets a version line plus garbage half the time and garbage alone
                // otherwise, then a short read and a close, so the next round reconnects this
                // client.
                if (ssh) {
                    t.Send(fuzz.Chance(50) ? "SSH-2.0-fuzz\r\n" + fuzz.Bytes() : fuzz.Bytes());
                    t.ReadFor(5);
                    t.Close();
                    continue;
                }
                // 85% of connections log in, with the right password 90% of those times; the rest
                // skip login and send raw bytes.
                if (fuzz.Chance(85)) {
                    t.Login("fuzz", fuzz.Chance(90) ? "fuzzpw" : fuzz.Word(), 500);
                } else {
                    t.Send(fuzz.Bytes());
                }
            }
            // Each step sends either one command line (70%) or raw bytes, whatever state the
            // session is in.
            if (fuzz.Chance(70)) {
                t.SendLine(fuzz.Command());
                ++lines;
            } else {
                std::string b = fuzz.Bytes();
                bytes += static_cast<long long>(b.size());
                t.Send(b);
            }
            // A short read: 1, or 20 one time in ten.
            t.ReadFor(fuzz.Chance(10) ? 20 : 1);
            // A pager prompt is answered with a space or q 70% of the time and is left waiting
            // otherwise.
            if (t.Text().find("--More--") != std::string::npos && fuzz.Chance(70))
                t.Send(fuzz.Chance(50) ? " " : "q");
            t.Take();
        }
        // Once a second, one random fuzzed device gets new faults, then CHK is health-checked.
        if (SteadyClock::now() >= nextCheck) {
            nextCheck = SteadyClock::now() + std::chrono::seconds(1);
            ++checks;
            // Faults change under running sessions, from this thread, as a test does.
            zclab::Faults f;
            // Latency 0..4 half the time, dropping after 1..10 lines one time in five, slow login
            // 0..49 one time in ten.
            f.latencyMs = fuzz.Chance(50) ? fuzz.Pick(5) : 0;
            f.dropAfterLines = fuzz.Chance(20) ? 1 + fuzz.Pick(10) : 0;
            f.slowLoginMs = fuzz.Chance(10) ? fuzz.Pick(50) : 0;
            lab.SetFaults(fuzz.Of(names), f);
            if (!HealthCheck(lab)) {
                std::fprintf(stderr, "zchange-lab-fuzz: the lab stopped answering (seed %u)\n", seed);
                healthy = false;
            }
        }
    }
    // Destroying the clients ends the fuzzing connections; the lab then gets up to 5 s, polled
    // every 50 ms, to reach zero connections.
    clients.clear();
    // Closed clients must not leave sessions behind.
    auto drainEnd = SteadyClock::now() + std::chrono::seconds(5);
    while (lab.ConnectionCount() > 0 && SteadyClock::now() < drainEnd)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    int left = lab.ConnectionCount();
    // A final health check runs only when none has failed, so the first failure is what gets
    // reported.
    if (healthy && !HealthCheck(lab))
        healthy = false;
    lab.Stop();
    double secs = std::chrono::duration<double>(SteadyClock::now() - start).count();
    std::printf("zchange-lab-fuzz: seed %u, %.1f s, %lld connections, %lld command lines, %lld random bytes, "
                "%lld health checks, %d sessions left open: %s\n",
                seed, secs, connects, lines, bytes, checks, left, healthy && left == 0 ? "ok" : "FAILED");
    // Status 1 when a health check failed or sessions were still open after the drain.
    return healthy && left == 0 ? 0 : 1;
}
