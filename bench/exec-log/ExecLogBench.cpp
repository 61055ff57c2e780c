// A task's execution log of about 200 MB (devices x runs, each block a header and a device
// dialogue) is exported by our exporter (header times rewritten to local time) and, on the same
// file, by `sed -E` rewriting the same header times; then the execute page shows one device's
// blocks of that log.
//
//   bench_exec_log [--name NAME] [--megabytes M] [--devices D] [--runs R]
//
// Lines printed: "NAME show-device-log: ours <s> s" and last
// "NAME: ours <s> s, reference <s> s, ratio <ours/reference>" (medians of the export runs).
#include "../common/BenchArgs.h"
#include "Baseline.h"
#include "KvFileSystem.h"
#include "ZChange.h"
#include "execution/DlgZChangeExecute.h"
#include "execution/ExecutionLog.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Options {
    QString name = QStringLiteral("exec-log");
    int megabytes = 200;
    int devices = 400;
    int runs = 3;
};

Options ParseArgs(const QStringList& args)
{
    Options o;
    benchargs::Parse(args, o.name, {{"--megabytes", &o.megabytes}, {"--devices", &o.devices}, {"--runs", &o.runs}});
    return o;
}

[[noreturn]] void Die(const QString& why)
{
    std::fprintf(stderr, "bench_exec_log: %s\n", why.toLocal8Bit().constData());
    std::exit(1);
}

// One block: the header, the login dialogue, a configlet of 30 lines with the device's echo.
std::string Block(const std::string& device, int run, int minute)
{
    char header[160];
    std::snprintf(header, sizeof header, "/#/#/#/ %s Change%d 2025-%.2d-%.2d %.2d:%.2d:%.2d %s\n", device.c_str(),
                  1 + run % 3, 1 + run % 12, 1 + run % 28, (minute / 60) % 24, minute % 60, run % 60,
                  run % 2 ? "Rollback" : "Configlet");
    std::string b = header;
    b += "[Connecting to " + device + " (10.1.2.3 port 22, ssh)...]\r\n\r\n" + device + ">enable\r\nPassword: \r\n" +
         device + "#terminal length 0\r\n" + device + "#configure terminal\r\n"
         "Enter configuration commands, one per line.  End with CNTL/Z.\r\n";
    for (int i = 0; i < 30; ++i) {
        b += device + "(config)#interface GigabitEthernet0/" + std::to_string(i) + "\r\n";
        b += device + "(config-if)# description uplink to core switch " + std::to_string(run) + "\r\n";
    }
    b += device + "(config-if)#end\r\n" + device + "#\n\n\n\n";
    return b;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    const Options o = ParseArgs(app.arguments());

    QTemporaryDir tmp;
    if (!tmp.isValid())
        Die("cannot make a temporary folder");
    KvFileSystem::SetUserDataFolder(tmp.filePath("user"));
    CZChange::SetTempRoot(tmp.path());
    CZChange change;
    if (!change.Create({}, {}, true))
        Die("cannot make the task");
    const QString log = change.GetExecuteLogPath();
    {
        FILE* f = std::fopen(QFile::encodeName(log).constData(), "wb");
        if (!f)
            Die("cannot write the log");
        const long long target = static_cast<long long>(o.megabytes) << 20;
        long long written = 0;
        for (int run = 0; written < target; ++run) {
            for (int d = 0; d < o.devices && written < target; ++d) {
                const std::string b = Block("R" + std::to_string(d + 1), run, run * 7 + d);
                written += static_cast<long long>(std::fwrite(b.data(), 1, b.size(), f));
            }
        }
        std::fclose(f);
        std::printf("log: %.0f MB, %d devices\n", written / 1048576.0, o.devices);
    }

    const QString ours = tmp.filePath("ours.txt"), theirs = tmp.filePath("sed.txt");
    const QString sed = QStringLiteral(
        "sed -E 's#^(/\\#/\\#/\\#/ [^ ]+ [A-Za-z0-9_]+ )([0-9]{4})-([0-9]{2})-([0-9]{2}) ([0-9]{2}):([0-9]{2}):([0-9]{2})"
        "#\\1\\2-\\3-\\4 \\5:\\6:\\7#' \"$0\" > \"$1\"");
    std::vector<double> a, b;
    for (int run = 0; run < o.runs; ++run) {
        QElapsedTimer t;
        t.start();
        if (!execlog::ExportLog(log, ours, {}))
            Die("our export failed");
        a.push_back(t.elapsed() / 1000.0);
        QProcess p;
        t.restart();
        p.start("/bin/sh", {"-c", sed, log, theirs});
        if (!p.waitForFinished(600000) || p.exitCode() != 0)
            Die("sed failed: " + QString::fromLocal8Bit(p.readAllStandardError()));
        b.push_back(t.elapsed() / 1000.0);
        if (QFileInfo(ours).size() != QFileInfo(theirs).size())
            Die("the two exports differ in size");
        std::printf("run %d: ours %.2f s, sed %.2f s\n", run + 1, a.back(), b.back());
        std::fflush(stdout);
    }

    // The page's view of one device of that log.
    CDlgZChangeExecute page(&change, nullptr, nullptr);
    page.resize(1200, 800);
    std::vector<double> show;
    for (int run = 0; run < o.runs; ++run) {
        QElapsedTimer t;
        t.start();
        page.ShowDeviceLog("R7", "Change1");
        show.push_back(t.elapsed() / 1000.0);
    }
    const QString shown = page.findChild<QPlainTextEdit*>()->toPlainText();
    if (!shown.startsWith("/#/#/#/ R7 Change1 "))
        Die("the device view is empty");
    std::printf("%s show-device-log: ours %.3f s (%lld KB shown)\n", o.name.toUtf8().constData(), benchargs::Median(show),
                static_cast<long long>(shown.size() / 1024));
    change.Close(false);
    const double x = benchargs::Median(a), y = benchargs::Median(b);
    std::printf("%s: ours %.2f s, reference %.2f s, ratio %.2f\n", o.name.toUtf8().constData(), x, y, x / y);
    return 0;
}
