// Opens and saves a large task (500 devices, three benchmark data folders of configuration
// text, about 60 MB) and times it beside `zip -r` and `unzip` of the same working folder.
//
//   bench_task_file [--name NAME] [--devices N] [--megabytes M] [--runs R]
//
// The last line printed: "NAME: ours <s> s, reference <s> s, ratio <ours/reference>", where
// ours is Open + Save of the task and reference is zip -r + unzip of its working folder
// (medians over the runs).
#include "../common/BenchArgs.h"
#include "CMCommonUtil.h"
#include "ZChange.h"
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

namespace {

// Defaults are 500 devices, about 60 MB of device text over three data folders, and three timed
// runs; each can be overridden on the command line.
struct Options {
    QString name = QStringLiteral("task-file");
    int devices = 500;
    int megabytes = 60;
    int runs = 3;
};

Options ParseArgs(const QStringList& args)
{
    Options o;
    benchargs::Parse(args, o.name, {{"--devices", &o.devices}, {"--megabytes", &o.megabytes}, {"--runs", &o.runs}});
    return o;
}

// Device data as a retrieval would store it: running configuration, routing table, ARP
// table and the output of a few show commands, varied per device and per benchmark.
class DeviceText {
public:
    // Every random value comes from m_rng in call order, so the same device name, seed and
    // sequence of calls always produce the same text.
    DeviceText(const QString& device, unsigned seed) : m_dev(device.toStdString()), m_rng(seed) {}

    // Builds one IOS-style running configuration. The reserve is an estimate of 220 bytes per
    // interface plus 4000 for the rest; for example, 24 interfaces reserve 9280 bytes.
    std::string Config(int interfaces)
    {
        std::string s;
        s.reserve(static_cast<size_t>(interfaces) * 220 + 4000);
        s += "!\nversion 15.2\nservice timestamps debug datetime msec\nservice timestamps log datetime msec\n";
        s += "service password-encryption\n!\nhostname " + m_dev + "\n!\nboot-start-marker\nboot-end-marker\n!\n";
        s += "logging buffered 64000\nenable secret 5 $1$" + Hex(4) + "$" + Hex(11) + "\n!\n";
        s += "aaa new-model\naaa authentication login default group tacacs+ local\n!\n";
        s += "clock timezone CET 1 0\nip domain-name corp.example.net\nip name-server 10.1.1.53 10.2.1.53\n!\n";
        // Between 4 and 20 VLANs are created, numbered 10, 20, 30 and so on.
        for (int v = 0, n = Rand(4, 20); v < n; ++v)
            s += "vlan " + std::to_string(10 + v * 10) + "\n name " + Pick(kVlanNames) + "_" + std::to_string(v) + "\n!\n";
        for (int i = 0; i < interfaces; ++i) {
            // The first two ports are trunk uplinks. Of the others, Rand(0, 9) < 7 makes about 70%
            // access ports, a third of which get port security, and the rest are shut down.
            const bool uplink = i < 2;
            // Ports are numbered 48 to a slot: i = 50 gives GigabitEthernet1/3.
            s += "interface GigabitEthernet" + std::to_string(i / 48) + "/" + std::to_string(i % 48 + 1) + "\n";
            s += " description " + (uplink ? std::string("UPLINK to core-") + std::to_string(Rand(1, 4)) : Pick(kDescriptions) + " " + Hex(3)) + "\n";
            if (uplink) {
                s += " switchport trunk encapsulation dot1q\n switchport mode trunk\n";
                s += " switchport trunk allowed vlan " + std::to_string(Rand(10, 50)) + "-" + std::to_string(Rand(100, 400)) + "\n";
            } else if (Rand(0, 9) < 7) {
                s += " switchport access vlan " + std::to_string(10 * Rand(1, 20)) + "\n switchport mode access\n";
                s += " spanning-tree portfast\n";
                if (Rand(0, 2) == 0)
                    s += " switchport port-security maximum " + std::to_string(Rand(1, 4)) + "\n switchport port-security\n";
            } else {
                s += " shutdown\n";
            }
            s += "!\n";
        }
        // Between 2 and 8 VLAN interfaces are created, reusing the numbering 10, 20 and so on.
        for (int v = 0, n = Rand(2, 8); v < n; ++v) {
            s += "interface Vlan" + std::to_string(10 + v * 10) + "\n ip address " + Ip(10) + " 255.255.255.0\n";
            s += " ip helper-address 10.1.1." + std::to_string(Rand(2, 20)) + "\n no ip redirects\n!\n";
        }
        s += "router ospf 1\n router-id " + Ip(10) + "\n log-adjacency-changes\n";
        for (int i = 0, n = Rand(3, 15); i < n; ++i)
            s += " network " + Ip(10) + " 0.0.0.255 area " + std::to_string(Rand(0, 3)) + "\n";
        s += "!\n";
        for (int a = 0, n = Rand(1, 4); a < n; ++a) {
            s += "ip access-list extended ACL_" + Pick(kVlanNames) + "_" + std::to_string(a) + "\n";
            // Each ACL has 5 to 40 entries numbered 10, 20 and so on. Rand(0, 4) is nonzero four
            // times in five, so about 80% of entries permit.
            for (int r = 0, m = Rand(5, 40); r < m; ++r)
                s += " " + std::to_string((r + 1) * 10) + (Rand(0, 4) ? " permit " : " deny ") + Pick(kProtocols) + " " + Ip(10) +
                     " 0.0.0.255 host " + Ip(172) + " eq " + std::to_string(Rand(20, 8443)) + "\n";
            s += "!\n";
        }
        s += "snmp-server community " + Hex(6) + " RO 99\nsnmp-server location " + Pick(kSites) + "\n";
        s += "ntp server 10.1.1.123 prefer\nntp server 10.2.1.123\n!\nline con 0\n exec-timeout 15 0\n";
        s += "line vty 0 4\n access-class 99 in\n transport input ssh\n!\nend\n";
        return s;
    }

    std::string Routes(int count)
    {
        std::string s = m_dev + "#show ip route\nCodes: L - local, C - connected, S - static, R - RIP, M - mobile, B - BGP\n"
                                "       D - EIGRP, EX - EIGRP external, O - OSPF, IA - OSPF inter area\n\n"
                                "Gateway of last resort is 10.0.0.1 to network 0.0.0.0\n\n";
        for (int i = 0; i < count; ++i) {
            // Rand(0, 5) picks the kind of route. Values 0 to 2 (half) give OSPF inter-area lines,
            // 3 and 4 (a third) give connected lines, and 5 gives a static route.
            const int kind = Rand(0, 5);
            if (kind < 3)
                s += "O IA     " + Ip(10) + "/24 [110/" + std::to_string(Rand(2, 300)) + "] via " + Ip(10) + ", " +
                     std::to_string(Rand(0, 23)) + ":" + std::to_string(Rand(10, 59)) + ":" + std::to_string(Rand(10, 59)) +
                     ", Vlan" + std::to_string(10 * Rand(1, 8)) + "\n";
            else if (kind < 5)
                s += "C        " + Ip(10) + "/24 is directly connected, Vlan" + std::to_string(10 * Rand(1, 8)) + "\n";
            else
                s += "S        " + Ip(172) + "/16 [1/0] via " + Ip(10) + "\n";
        }
        return s;
    }

    std::string Arp(int count)
    {
        std::string s = m_dev + "#show ip arp\nProtocol  Address          Age (min)  Hardware Addr   Type   Interface\n";
        for (int i = 0; i < count; ++i) {
            std::string ip = Ip(10);
            // Address and age are padded with spaces to 17 and 11 characters so the columns line
            // up. A 10.x.x.x address is at most 14 characters, so resize only pads here.
            ip.resize(17, ' ');
            std::string age = std::to_string(Rand(0, 240));
            age.resize(11, ' ');
            s += "Internet  " + ip + age + Hex(2) + Hex(2) + "." + Hex(2) + Hex(2) + "." + Hex(2) + Hex(2) + "  ARPA   Vlan" +
                 std::to_string(10 * Rand(1, 8)) + "\n";
        }
        return s;
    }

    std::string Version()
    {
        return m_dev + "#show version\nCisco IOS Software, C3750E Software (C3750E-UNIVERSALK9-M), Version 15.2(4)E" +
               std::to_string(Rand(1, 10)) + "\n" + m_dev + " uptime is " + std::to_string(Rand(1, 900)) + " days, " +
               std::to_string(Rand(0, 23)) + " hours\nSystem serial number: FOC" + Hex(4) + "X" + Hex(2) + "\n" +
               "Base ethernet MAC Address: " + Hex(1) + ":" + Hex(1) + ":" + Hex(1) + ":" + Hex(1) + ":" + Hex(1) + ":" + Hex(1) + "\n";
    }

private:
    inline static const std::vector<std::string> kVlanNames{"USERS", "VOICE", "PRINTERS", "MGMT", "SERVERS", "GUEST", "CCTV", "LAB"};
    inline static const std::vector<std::string> kDescriptions{"Desk", "Printer", "AP", "Phone", "Camera", "Server", "Meeting room", "Spare"};
    inline static const std::vector<std::string> kProtocols{"tcp", "udp", "ip", "icmp"};
    inline static const std::vector<std::string> kSites{"Berlin DC1", "Hamburg Office", "Munich Lab", "Cologne Branch"};

    // Both bounds are inclusive, as with std::uniform_int_distribution: Rand(0, 2) returns 0, 1 or
    // 2.
    int Rand(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(m_rng); }
    std::string Pick(const std::vector<std::string>& v) { return v[static_cast<size_t>(Rand(0, static_cast<int>(v.size()) - 1))]; }
    // The caller fixes the first octet; the last octet stays between 1 and 254.
    std::string Ip(int first)
    {
        return std::to_string(first) + "." + std::to_string(Rand(0, 255)) + "." + std::to_string(Rand(0, 255)) + "." + std::to_string(Rand(1, 254));
    }
    // Each byte becomes two lowercase hex digits, high nibble first, so Hex(3) yields six
    // characters.
    std::string Hex(int bytes)
    {
        static const char* digits = "0123456789abcdef";
        std::string s;
        for (int i = 0; i < bytes; ++i) {
            const int b = Rand(0, 255);
            s += digits[b >> 4];
            s += digits[b & 15];
        }
        return s;
    }

    std::string m_dev;
    std::mt19937 m_rng;
};

// Creates the parent folders first. Returns true only if the file opened and every byte was
// written.
bool WriteText(const QString& path, const std::string& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(text.data(), static_cast<qint64>(text.size())) == static_cast<qint64>(text.size());
}

// Sums the sizes of all regular files below folder, subfolders included.
qint64 FolderBytes(const QString& folder)
{
    qint64 total = 0;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        total += it.fileInfo().size();
    }
    return total;
}

// Times the whole child process, startup included, with no timeout, and passes its stderr through.
// A failed start, a crash or a nonzero exit ends the benchmark with status 1. Returns seconds.
double RunTool(const QString& program, const QStringList& args, const QString& cwd)
{
    QProcess p;
    p.setWorkingDirectory(cwd);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer t;
    t.start();
    p.start(program, args);
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "%s failed\n", qPrintable(program));
        std::exit(1);
    }
    return t.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const Options opt = ParseArgs(app.arguments());
    QTemporaryDir tmp;
    if (!tmp.isValid()) {
        std::fprintf(stderr, "cannot make a temporary folder\n");
        return 1;
    }
    // The task's temporary area lives under the same temporary folder as the task file.
    CZChange::SetTempRoot(tmp.filePath("area"));
    const QString taskPath = tmp.filePath("bench.zchange");

    // ---- Build the task (not timed) ----
    {
        // The building task is scoped to this block, so it is destroyed before the timed runs;
        // each timed run opens the saved file anew.
        CZChange task;
        if (!task.Create(taskPath, "Campus core upgrade", false)) {
            std::fprintf(stderr, "create failed: %s\n", qPrintable(task.GetLastError()));
            return 1;
        }
        // Devices are split between Change1, which is used by name below, and this second change.
        const QString c2 = task.AddNewConfigChange("Access layer");
        std::vector<QString> devices;
        for (int i = 0; i < opt.devices; ++i)
            devices.push_back(QStringLiteral("sw-%1-%2").arg(i / 48 + 1, 2, 10, QLatin1Char('0')).arg(i % 48 + 1, 2, 10, QLatin1Char('0')));
        for (int i = 0; i < opt.devices; ++i) {
            const QString& d = devices[static_cast<size_t>(i)];
            // Every tenth device (i % 10 == 9) is only an impacted device. The others go to
            // Change1 for even i and to the second change for odd i, with role 1, or 4 when i % 7
            // == 3. For example, i = 3 goes to the second change with role 4, and i = 9 is
            // impacted.
            if (i % 10 == 9)
                task.AddImpactedDevice(d);
            else
                task.AddDeviceToCategory(i % 2 ? c2 : QStringLiteral("Change1"), 1 + (i % 7 == 3 ? 3 : 0), d);
        }
        // Each change's DEVICE_ROLE_CHANGE devices get the same configlet and a matching rollback.
        for (const QString& change : task.GetConfigChangeList()) {
            DeviceSet changed;
            task.GetDeviceListByDeviceRole(change, DEVICE_ROLE_CHANGE, changed);
            task.BatchApplyConfigLet(change, changed,
                                     "conf t\ninterface range Gi0/1 - 2\n switchport trunk allowed vlan add 300\nexit\nvlan 300\n name CCTV\nend\nwr mem\n",
                                     1, 0, CONFIG_TYPE_CONFIGLET, 0);
            task.BatchApplyConfigLet(change, changed, "conf t\nno vlan 300\ninterface range Gi0/1 - 2\n switchport trunk allowed vlan remove 300\nend\nwr mem\n",
                                     1, 0, CONFIG_TYPE_ROLLBACK, 0);
        }
        // Three benchmarks, each a data folder with every device's data, and their logs.
        const double perFolder = opt.megabytes * 1e6 / 3.0;
        // With the defaults, each folder gets 60e6 / 3 = 20e6 bytes and each device 20e6 / 500 =
        // 40000 bytes. Before any top-up, that gives 40000 * 0.35 / 70 = 200 route lines and 40000
        // * 0.25 / 68 = 147 ARP lines.
        const double perDevice = perFolder / opt.devices;
        // Each name is used both for the data folder path and as the benchmark's data folder name,
        // so the two match.
        const char* folders[] = {"2024-05-01 08-00-00 before", "2024-05-01 22-00-00 after", "2024-05-02 08-00-00 after"};
        for (int f = 0; f < 3; ++f) {
            const QString dataFolder = task.GetSpecificDataFolderPathByName(QString::fromLatin1(folders[f]));
            // Logs are written to a fresh temporary directory, handed to AddBenchmarkInfo with the
            // benchmark, then deleted.
            const QString logs = CCMCommonUtil::GetTempDirectory();
            CBenchmarkInfo info;
            info.SetExecutor("bench");
            info.SetDataFolderName(QString::fromLatin1(folders[f]));
            // The summary counts four commands per device, which is 2000 for 500 devices.
            info.SetSummary(QStringLiteral("%1 Devices : %2 CLI commands\r\nDataFolder : %3").arg(opt.devices).arg(opt.devices * 4).arg(folders[f]));
            for (int i = 0; i < opt.devices; ++i) {
                const QString& d = devices[static_cast<size_t>(i)];
                // The same device looks alike in every benchmark, with the drift of a day.
                DeviceText gen(d, static_cast<unsigned>(i * 7919 + f * (f == 0 ? 0 : 13)));
                // Seeds are i * 7919 plus 13 * f for the two after folders; device 2 uses 15838,
                // 15851 and 15864. Port counts cycle 24, 36, 48 with i % 3.
                const int interfaces = 24 + (i % 3) * 12;
                std::string config = gen.Config(interfaces);
                std::string routes = gen.Routes(static_cast<int>(perDevice * 0.35 / 70));
                std::string arp = gen.Arp(static_cast<int>(perDevice * 0.25 / 68));
                std::string version = gen.Version();
                // Fill up to the device's share with more routing entries when the config is short.
                const double have = static_cast<double>(config.size() + routes.size() + arp.size() + version.size());
                // A shortfall below the device's share is filled with extra route lines. If the
                // four texts total 30000 bytes, (40000 - 30000) / 70 = 142 more routes are added.
                if (have < perDevice)
                    routes += gen.Routes(static_cast<int>((perDevice - have) / 70));
                WriteText(dataFolder + "/config/" + d + ".cfg", config);
                WriteText(dataFolder + "/route/" + d + ".txt", routes);
                WriteText(dataFolder + "/arp/" + d + ".txt", arp);
                WriteText(dataFolder + "/cli/" + d + "/show version.txt", version);
                WriteText(logs + "/" + d + ".log", "Trying " + d.toStdString() + " ...\r\nlogin ok\r\n" + d.toStdString() + "#terminal length 0\r\n" + version);
                // Both the configuration retrieval and show version are recorded as succeeded for
                // the device.
                info.AddNewResult(d, {{kRetrieveConfigFileText, COMMAND_RESULT_SUCCEEDED}, {"show version", COMMAND_RESULT_SUCCEEDED}});
            }
            // The benchmark time comes from f: the day digit is 1 + f / 2 and the hour is f + 1.
            // The first two benchmarks share a day and the third falls on the next.
            SYSTEMTIME t = CCMCommonUtil::TransformStringToSystime(QStringLiteral("2024-05-0%1 0%2:00:00").arg(1 + f / 2).arg(f + 1));
            task.AddBenchmarkInfo(info, t, logs);
            CCMCommonUtil::DeleteByPath(logs);
        }
        // The task file the timed runs open exists only once this Save succeeds.
        if (!task.Save()) {
            std::fprintf(stderr, "save failed: %s\n", qPrintable(task.GetLastError()));
            return 1;
        }
        // The working folder's size is printed beside the size of the saved task file.
        const qint64 bytes = FolderBytes(task.GetWorkingFolder());
        std::printf("task: %d devices, 3 data folders, %.1f MB in the working folder, %.1f MB task file\n", opt.devices,
                    bytes / 1e6, QFileInfo(taskPath).size() / 1e6);
    }

    // ---- Time it ----
    std::vector<double> ours, reference, openTimes, saveTimes, zipTimes, unzipTimes;
    for (int run = 0; run < opt.runs; ++run) {
        // A fresh task is used each run; the timed part is Open of the task file followed by Save.
        CZChange task;
        QElapsedTimer t;
        t.start();
        if (!task.Open(taskPath)) {
            std::fprintf(stderr, "open failed: %s\n", qPrintable(task.GetLastError()));
            return 1;
        }
        const double open = t.nsecsElapsed() / 1e9;
        // The task is marked modified, with no edit, before Save is timed.
        task.SetModified(true);
        t.restart();
        if (!task.Save()) {
            std::fprintf(stderr, "save failed: %s\n", qPrintable(task.GetLastError()));
            return 1;
        }
        const double save = t.nsecsElapsed() / 1e9;

        // The reference tools on the same working folder.
        const QString refZip = tmp.filePath("reference.zip");
        const QString refDir = tmp.filePath("reference-unzipped");
        // The previous run's output is removed first, since zip -r would otherwise update the
        // existing archive rather than write a new one.
        QFile::remove(refZip);
        QDir(refDir).removeRecursively();
        // zip runs inside the working folder on ".", so archive paths are relative to it and unzip
        // recreates the same tree under refDir.
        const double zipTime = RunTool("zip", {"-r", "-q", refZip, "."}, task.GetWorkingFolder());
        QDir().mkpath(refDir);
        const double unzipTime = RunTool("unzip", {"-q", refZip, "-d", refDir}, tmp.path());
        // The task is closed only after zip has read its working folder.
        task.Close(false);

        openTimes.push_back(open);
        saveTimes.push_back(save);
        zipTimes.push_back(zipTime);
        unzipTimes.push_back(unzipTime);
        // Ours is open + save and the reference is zip + unzip. The printed line lists unzip
        // before zip, although zip runs first.
        ours.push_back(open + save);
        reference.push_back(zipTime + unzipTime);
        std::printf("run %d: open %.3f s + save %.3f s = %.3f s; unzip %.3f s + zip -r %.3f s = %.3f s\n", run + 1, open, save,
                    open + save, unzipTime, zipTime, zipTime + unzipTime);
    }
    // Medians are taken over the runs; a ratio above 1 means Open + Save took longer than zip +
    // unzip.
    const double o = benchargs::Median(ours), r = benchargs::Median(reference);
    std::printf("median: open %.3f s, save %.3f s; unzip %.3f s, zip -r %.3f s\n", benchargs::Median(openTimes), benchargs::Median(saveTimes),
                benchargs::Median(unzipTimes), benchargs::Median(zipTimes));
    std::printf("%s: ours %.3f s, reference %.3f s, ratio %.2f\n", qPrintable(opt.name), o, r, o / r);
    return 0;
}
