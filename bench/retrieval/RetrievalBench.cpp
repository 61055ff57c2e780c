// Retrieves the running configuration, route table and ARP table of 200 devices of an
// in-process lab with the retrieval assistant on 8 threads, and the same three tables with the
// system OpenSSH client fanned out by `xargs -P 8` (one shell session per device, like ours),
// against the same lab in the same run.
//
//   bench_retrieval [--name NAME] [--devices N] [--threads T] [--runs R]
//
// The last line printed: "NAME: ours <s> s, reference <s> s, ratio <ours/reference>" (medians
// over the runs). The lab's password is made up per run and handed to both clients in memory
// (ours through the credential prompt, sshpass through its environment).
#include "Baseline.h"
#include "KvFileSystem.h"
#include "Lab.h"
#include "LabFile.h"
#include "cli/DeviceAccess.h"
#include "datafolder/KvDataFolderManager.h"
#include "netdata/Inventory.h"
#include "retrieval/DataFolderLayout.h"
#include "retrieval/SeedRouterAssistant.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <vector>

namespace {

struct Options {
    QString name = QStringLiteral("retrieval");
    int devices = 200;
    int threads = 8;
    int runs = 3;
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
    }
    return o;
}

class CountingShower : public CResultShower {
public:
    void ShowRetrievalResult(int, unsigned, bool ok) override { (ok ? good : bad)++; }
    void OnAllFinished() override { ++finished; }
    std::atomic<int> good{0}, bad{0}, finished{0};
};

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
    std::fprintf(stderr, "bench_retrieval: %s\n", why.toLocal8Bit().constData());
    std::exit(1);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const Options o = ParseArgs(app.arguments());
    for (const char* tool : {"ssh", "sshpass", "xargs"})
        if (QStandardPaths::findExecutable(tool).isEmpty())
            Die(QStringLiteral("the reference needs \"%1\" (scripts/setup.sh installs it)").arg(tool));

    QTemporaryDir tmp;
    if (!tmp.isValid())
        Die("cannot make a temporary folder");
    KvFileSystem::SetUserDataFolder(tmp.filePath("user"));
    if (!CBaseline::OpenWorkspace(tmp.filePath("ws"), true))
        Die("cannot create the workspace");

    // The lab: N routers, one privileged account with a password made up for this run.
    const QString password = RandomSecret();
    std::string labText = "lab retrieval-bench\ncredentials bench\n  user ops password " + password.toStdString() +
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
    lo.basePort = 0;
    if (!lab.Start(spec, lo, &error))
        Die(QString::fromStdString(error));

    // Our side: the inventory lists every lab device over SSH.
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

    const unsigned flags = RetrieveFlag::Config | RetrieveFlag::Route | RetrieveFlag::Arp;
    const QStringList names = data.GetDeviceNames();
    std::vector<double> ours, reference;
    for (int run = 0; run < o.runs; ++run) {
        // Ours.
        KvDataFolder* folder = nullptr;
        QString why;
        if (!KvDataFolderManager::Instance()->AddCatalogDataFolder(7, tmp.filePath("data"), "bench",
                                                                   QStringLiteral("run %1").arg(run), folder, &why))
            Die(why);
        CountingShower shower;
        CSeedRouterAssistant* a = CSeedRouterAssistant::instance();
        QElapsedTimer t;
        t.start();
        a->StartSeedRouterTask(&shower, true);
        for (int i = 0; i < names.size(); ++i)
            a->AddRetriveTask(i, flags, names[i], {}, {}, {}, {});
        a->SetCurrentDataSet(folder->GetDataFolderPath());
        a->Run(o.threads, true, false);
        ours.push_back(t.elapsed() / 1000.0);
        if (shower.bad != 0 || shower.good != 3 * names.size() || shower.finished != 1)
            Die(QStringLiteral("our retrieval failed: %1 good, %2 failed").arg(shower.good).arg(shower.bad));
        for (const QString& n : names)
            if (!QFile(DataFolderLayout::RetrievalFile(folder->GetDataFolderPath(), n, RetrieveFlag::Config))
                     .open(QIODevice::ReadOnly))
                Die("a configuration file is missing: " + n);

        // The reference: one ssh shell session per device, eight at a time.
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
            "xargs -P %1 -n 2 sh -c 'printf \"terminal length 0\\nshow running-config\\nshow ip route\\nshow arp\\nexit\\n\" | "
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
    lab.Stop();
    CBaseline::CloseWorkspace();
    const double a = Median(ours), b = Median(reference);
    std::printf("%s: ours %.2f s, reference %.2f s, ratio %.2f\n", o.name.toUtf8().constData(), a, b, a / b);
    return 0;
}
