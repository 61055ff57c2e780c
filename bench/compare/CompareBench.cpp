// Compares two data folders of generated device data:
//  - configurations: N devices of about 2,000 lines, a few lines changed per device, compared
//    per device (foldercompare::CompareConfigFolders) and, as the reference, with `diff -r` of
//    the same two folders in the same run;
//  - route tables: N devices of 1,000 routes whose ages all differ between the two reads and a
//    few routes added, removed or changed, compared by key (CompareTableFolders).
//
//   bench_compare [--name NAME] [--devices N] [--runs R]
//
// Prints the route comparison time, then the last line
// "NAME: ours <ms> ms, reference <ms> ms, ratio <ours/reference>" for the configurations: CPU
// time (ours: this process; reference: the diff process), best of R runs after one warm-up run
// so both read from the page cache. Wall-clock times are printed on the line before it.
#include "../common/BenchArgs.h"
#include "compare/FolderCompare.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <string>

namespace {

struct Options {
    QString name = QStringLiteral("compare");
    int devices = 500;
    int runs = 5;
};

Options ParseArgs(const QStringList& args)
{
    Options o;
    benchargs::Parse(args, o.name, {{"--devices", &o.devices}, {"--runs", &o.runs}});
    return o;
}

bool Write(const QString& path, const std::string& text)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(text.data(), qint64(text.size())) == qint64(text.size());
}

// About 2,000 lines in the shape of a router configuration; `variant` changes a few of them.
std::string Config(int device, bool after)
{
    std::string s = "Building configuration...\n\nCurrent configuration : 81234 bytes\n!\n";
    s += after ? "! Last configuration change at 11:30:00 UTC Tue Mar 5 2024 by netops\n"
               : "! Last configuration change at 10:00:01 UTC Mon Mar 4 2024 by admin\n";
    s += "!\nversion 15.2\nhostname DEV" + std::to_string(device) + "\n!\n";
    for (int i = 0; i < 220; ++i) {
        s += "interface GigabitEthernet1/0/" + std::to_string(i) + "\n";
        s += " description user port " + std::to_string(i) + " of DEV" + std::to_string(device) + "\n";
        const bool changed = after && (i == 40 || i == 120 || i == 200);
        s += " switchport access vlan " + std::to_string(changed ? 30 : 10 + i % 5) + "\n";
        s += " switchport mode access\n";
        s += " spanning-tree portfast\n";
        s += " ip access-group USERS in\n";
        s += " storm-control broadcast level 1.00\n";
        if (after && i == 150)
            s += " shutdown\n";
        s += "!\n";
    }
    for (int i = 0; i < 20; ++i)
        s += "ip route 10." + std::to_string(i) + ".0.0 255.255.0.0 10.0.0." + std::to_string(1 + (after && i == 7)) + "\n";
    return s + "!\nend\n";
}

std::string Routes(bool after)
{
    std::string s = "Codes: L - local, C - connected, S - static, O - OSPF, IA - OSPF inter area\n\n"
                    "Gateway of last resort is 10.0.0.1 to network 0.0.0.0\n\n"
                    "      10.0.0.0/8 is variably subnetted, 1000 subnets, 2 masks\n";
    const char* age = after ? "2d03h" : "00:12:34";
    for (int i = 0; i < 1000; ++i) {
        if (after && i == 10)
            continue; // removed
        const std::string prefix = "10." + std::to_string(i / 250) + "." + std::to_string(i % 250) + ".0/24";
        const std::string hop = (after && i == 20) ? "10.255.0.5" : "10.255.0.1";
        s += "O IA     " + prefix + " [110/" + std::to_string(2 + i % 7) + "] via " + hop + ", " + age +
             ", GigabitEthernet0/0\n";
        if (i % 3 == 0)
            s += "                     [110/" + std::to_string(2 + i % 7) + "] via 10.255.0.9, " + age +
                 ", GigabitEthernet0/1\n";
    }
    if (after)
        s += "S        192.168.99.0/24 [1/0] via 10.255.0.1\n";
    return s;
}

// CPU time, so that other work on a shared machine does not count: our process's own, and for
// the reference tool the time of the child processes it ran.
double OwnCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double ChildrenCpuMs()
{
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

struct Timing {
    double cpuMs = 0;  // best run
    double wallMs = 0; // best run
};

template <class F>
Timing Best(int runs, bool children, F&& f)
{
    f(); // warm-up: files in the page cache
    Timing best{std::numeric_limits<double>::max(), std::numeric_limits<double>::max()};
    for (int i = 0; i < runs; ++i) {
        const double c0 = children ? ChildrenCpuMs() : OwnCpuMs();
        QElapsedTimer t;
        t.start();
        f();
        const double wall = double(t.nsecsElapsed()) / 1e6;
        const double cpu = (children ? ChildrenCpuMs() : OwnCpuMs()) - c0;
        best.cpuMs = std::min(best.cpuMs, cpu);
        best.wallMs = std::min(best.wallMs, wall);
    }
    return best;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const Options o = ParseArgs(app.arguments());
    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "cannot make a temporary folder\n");
        return 1;
    }
    const QString before = dir.filePath("before"), after = dir.filePath("after");
    QDir().mkpath(before);
    QDir().mkpath(after);
    QStringList devices;
    const std::string routesBefore = Routes(false), routesAfter = Routes(true);
    for (int d = 0; d < o.devices; ++d) {
        const QString name = QStringLiteral("DEV%1").arg(d);
        devices << name;
        if (!Write(before + "/" + name + ".config", Config(d, false)) || !Write(after + "/" + name + ".config", Config(d, true)) ||
            !Write(before + "/" + name + ".route", routesBefore) || !Write(after + "/" + name + ".route", routesAfter)) {
            std::fprintf(stderr, "cannot write the data folders\n");
            return 1;
        }
    }

    // Routes.
    std::size_t routeDiffs = 0;
    const Timing routeMs = Best(o.runs, false, [&] {
        const auto list = foldercompare::CompareTableFolders(devtables::TableKind::Route, before, after, devices);
        routeDiffs = 0;
        for (const auto& c : list)
            routeDiffs += c.diff.DifferenceCount();
    });
    std::printf("routes: %d devices x 1000 routes compared by key: %.0f ms CPU, %.0f ms wall (%zu differences; %s)\n",
                o.devices, routeMs.cpuMs, routeMs.wallMs, routeDiffs, routeMs.cpuMs < 2000 ? "under 2 s" : "OVER 2 s");

    // Configurations: ours, then diff -r.
    int changed = 0, added = 0;
    const Timing ours = Best(o.runs, false, [&] {
        const auto list = foldercompare::CompareConfigFolders(before, after, devices);
        changed = added = 0;
        for (const auto& c : list) {
            changed += c.status == foldercompare::EntryStatus::Changed;
            added += c.diff.added;
        }
    });
    std::printf("configurations: %d devices, %d changed, %d lines added\n", o.devices, changed, added);
    int diffStatus = -1;
    const Timing reference = Best(o.runs, true, [&] {
        QProcess p;
        p.setStandardOutputFile(QProcess::nullDevice());
        p.start("diff", {"-r", "-x", "*.route", before, after});
        p.waitForFinished(-1);
        diffStatus = p.exitCode();
    });
    if (diffStatus != 1) {
        std::fprintf(stderr, "diff -r did not run as expected (exit %d)\n", diffStatus);
        return 1;
    }
    std::printf("configurations, wall clock: ours %.1f ms, diff -r %.1f ms\n", ours.wallMs, reference.wallMs);
    std::printf("%s: ours %.1f ms, reference %.1f ms, ratio %.2f\n", qPrintable(o.name), ours.cpuMs, reference.cpuMs,
                ours.cpuMs / reference.cpuMs);
    return 0;
}
