// A Benchmark Before of 200 devices of an in-process lab, started through the benchmark page's
// own "Run CLI Commands" path with 8 retrieval threads: the configuration file and the route,
// ARP, MAC, CDP and STP tables of every device. Beside it, in the same run, the system OpenSSH
// client fanned out by `xargs -P 8` fetches the same six outputs (one shell session per device).
//
//   bench_benchmark [--name NAME] [--devices N] [--threads T] [--runs R] [--base-port P]
//
// The lab listens on P.. P+2N-1 (default 22400). The last line printed:
// "NAME: ours <s> s, reference <s> s, ratio <ours/reference>" (medians over the runs). Our time
// runs from the click to the page's finish report on the UI thread, so it includes carrying
// every result to the report and storing the record.
#include "Baseline.h"
#include "KvFileSystem.h"
#include "Lab.h"
#include "LabFile.h"
#include "MessageBox.h"
#include "ScriptedAnswerer.h"
#include "ZChange.h"
#include "benchmark/DlgBenchmarkBefore.h"
#include "cli/DeviceAccess.h"
#include "netdata/Inventory.h"
#include "retrieval/DataFolderLayout.h"
#include "retrieval/DiscoverSetting.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

struct Options {
    QString name = QStringLiteral("benchmark");
    int devices = 200;
    int threads = 8;
    int runs = 3;
    int basePort = 22400;
};

Options ParseArgs(const QStringList& args)
{
    Options o;
    for (int i = 1; i + 1 < args.size(); i += 2) {
        const QString k = args[i], v = args[i + 1];
        if (k == "--name")
            o.name = v;
        else if (k == "--devices")
            o.devices = std::max(1, v.toInt());
        else if (k == "--threads")
            o.threads = std::max(1, v.toInt());
        else if (k == "--runs")
            o.runs = std::max(1, v.toInt());
        else if (k == "--base-port")
            o.basePort = std::max(0, v.toInt());
    }
    return o;
}

QString RandomSecret()
{
    static const char kChars[] = "abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    QString s;
    for (int i = 0; i < 20; ++i)
        s += QChar(kChars[QRandomGenerator::system()->bounded(int(sizeof kChars - 1))]);
    return s;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

[[noreturn]] void Die(const QString& why)
{
    std::fprintf(stderr, "bench_benchmark: %s\n", why.toLocal8Bit().constData());
    std::exit(1);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const Options o = ParseArgs(app.arguments());
    for (const char* tool : {"ssh", "sshpass", "xargs"})
        if (QStandardPaths::findExecutable(tool).isEmpty())
            Die(QStringLiteral("the reference needs \"%1\" (scripts/setup.sh installs it)").arg(tool));

    QTemporaryDir tmp;
    if (!tmp.isValid())
        Die("cannot make a temporary folder");
    KvFileSystem::SetUserDataFolder(tmp.filePath("user"));
    CZChange::SetTempRoot(tmp.filePath("tasks"));
    QDir().mkpath(tmp.filePath("tasks"));
    if (!CBaseline::OpenWorkspace(tmp.filePath("ws"), true))
        Die("cannot create the workspace");

    const QString password = RandomSecret();
    std::string labText = "lab benchmark-bench\ncredentials bench\n  user ops password " + password.toStdString() +
                          " privilege 15\n";
    for (int i = 1; i <= o.devices; ++i)
        labText += "device R" + std::to_string(i) + "\n  kind router\n";
    for (int i = 1; i + 1 <= o.devices; i += 2)
        labText += "link R" + std::to_string(i) + " Gi0/0 R" + std::to_string(i + 1) + " Gi0/0\n";
    zclab::LabSpec spec;
    std::string error;
    if (!zclab::CLabFile::Parse(labText, "", "bench", spec, &error))
        Die(QString::fromStdString(error));
    zclab::CLab lab;
    zclab::LabOptions lo;
    lo.basePort = o.basePort;
    if (!lab.Start(spec, lo, &error))
        Die(QString::fromStdString(error));

    CNetworkData data;
    data.AddCredential(CredentialEntry{"bench", "ops", {}});
    QFile list(tmp.filePath("devices.txt"));
    if (!list.open(QIODevice::WriteOnly))
        Die("cannot write the device list");
    for (const auto& ep : lab.Endpoints()) {
        DeviceSetting s;
        s.setHostname(QString::fromStdString(ep.name));
        s.setManageIpAddr("127.0.0.1");
        s.setPort(ep.sshPort);
        s.setCredentialRef("bench");
        data.AddDevice(s);
        list.write(QStringLiteral("%1 %2\n").arg(QString::fromStdString(ep.name)).arg(ep.sshPort).toUtf8());
    }
    list.close();
    if (!CInventory::Save(KvFileSystem::GetCurrBaselineFileSystem()->GetInventoryFile(), data))
        Die("cannot write the inventory");
    if (!GetCurrentGNI(true))
        Die("cannot read the inventory back");
    CDeviceAccess* access = CDeviceAccess::Instance();
    access->SetKnownHostsFileOverride(tmp.filePath("known_hosts"));
    access->SetTrustOnFirstUseOverride(true);
    access->SetSecretPrompt(
        [password](const CSecretRequest& r, CSecret& out) {
            if (r.kind != SecretKind::LoginPassword)
                return false;
            out = CSecret::FromQString(password);
            return true;
        },
        false);
    CDiscoverSetting::Instance()->SetThreadCount(o.threads);

    // The task: every lab device impacted, the five tables added to the plan as "Add..." does.
    auto change = std::make_unique<CZChange>();
    if (!change->Create(tmp.filePath("bench.zchange"), "Benchmark bench", false))
        Die("cannot create the task: " + change->GetLastError());
    const QStringList names = data.GetDeviceNames();
    for (const QString& n : names)
        change->AddImpactedDevice(n);
    ui::ScriptedAnswerer answers([](const QString& why) { Die("unexpected question: " + why); });
    auto page = std::make_unique<CDlgBenchmarkBefore>(change.get(), nullptr);
    page->resize(1200, 800);
    page->AddRetrievals(0x02 | 0x08 | 0x10 | 0x40 | 0x80, StringList(names.begin(), names.end()));

    std::vector<double> ours, reference;
    for (int run = 0; run < o.runs; ++run) {
        page->OnCommand(benchpage::kCmdClearResults); // every row runs again
        page->SetDataFolderName(QStringLiteral("run %1").arg(run + 1));
        answers.AnswerMessageBox(IDOK); // "The system finished retrieving data."
        QElapsedTimer t;
        t.start();
        if (!page->OnBnClickedRun())
            Die("the run did not start: " + answers.MessageTexts().join(" / "));
        while (page->IsBenchmarking())
            app.processEvents(QEventLoop::WaitForMoreEvents, 50);
        ours.push_back(t.elapsed() / 1000.0);
        int good = 0, bad = 0;
        for (const auto& [device, rows] : page->GetResults())
            for (const auto& row : rows)
                (row.result == QLatin1String(benchpage::kSucceeded) ? good : bad)++;
        if (bad != 0 || good != 6 * names.size())
            Die(QStringLiteral("our benchmark failed: %1 succeeded, %2 not").arg(good).arg(bad));
        const QString folder = page->GetRunDataFolderPath();
        for (const QString& n : names)
            if (QFileInfo(DataFolderLayout::RetrievalFile(folder, n, RetrieveFlag::Stp)).size() == 0)
                Die("an STP table is missing: " + n);

        const QString out = tmp.filePath(QStringLiteral("ref%1").arg(run));
        QDir().mkpath(out);
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("SSHPASS", password);
        env.insert("OUT", out);
        env.insert("KH", tmp.filePath("ref_known_hosts"));
        p.setProcessEnvironment(env);
        p.setStandardInputFile(tmp.filePath("devices.txt"));
        const QString script = QStringLiteral(
            "xargs -P %1 -n 2 sh -c 'printf \"terminal length 0\\nshow running-config\\nshow ip route\\nshow arp\\n"
            "show mac address-table\\nshow cdp neighbors detail\\nshow spanning-tree\\nexit\\n\" | "
            "sshpass -e ssh -tt -F /dev/null -o StrictHostKeyChecking=no -o UserKnownHostsFile=\"$KH\" "
            "-o LogLevel=ERROR -p \"$2\" ops@127.0.0.1 > \"$OUT/$1.txt\" 2>&1' sh").arg(o.threads);
        t.restart();
        p.start("/bin/sh", {"-c", script});
        if (!p.waitForFinished(600000) || p.exitCode() != 0)
            Die("the reference run failed: " + QString::fromLocal8Bit(p.readAllStandardError()));
        reference.push_back(t.elapsed() / 1000.0);
        for (const QString& n : names) {
            QFile f(out + "/" + n + ".txt");
            if (!f.open(QIODevice::ReadOnly) || !f.readAll().contains(("hostname " + n).toUtf8()))
                Die("the reference did not retrieve " + n);
        }
        std::printf("run %d: ours %.2f s, reference %.2f s\n", run + 1, ours.back(), reference.back());
        std::fflush(stdout);
    }
    page.reset();
    change.reset();
    lab.Stop();
    CBaseline::CloseWorkspace();
    const double a = Median(ours), b = Median(reference);
    std::printf("%s: ours %.2f s, reference %.2f s, ratio %.2f\n", o.name.toUtf8().constData(), a, b, a / b);
    return 0;
}
