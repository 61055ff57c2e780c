// Pushes 100 configuration lines to one device of an in-process lab (no added latency) with
// the execute page, prompt-driven pacing on, login included; and the same number of lines with
// Netmiko's send_config_set (bench/push/netmiko_push.py, connect included) to the same device
// in the same run. Both log in as a user that must enable with a secret.
//
//   bench_push [--name NAME] [--lines N] [--runs R]
//
// The last line printed: "NAME: ours <s> s, reference <s> s, ratio <ours/reference>" (medians).
#include "../common/BenchArgs.h"
#include "Baseline.h"
#include "CMCommonUtil.h"
#include "GlobalSet.h"
#include "KvFileSystem.h"
#include "Lab.h"
#include "LabFile.h"
#include "ZChange.h"
#include "cli/DeviceAccess.h"
#include "execution/DlgZChangeExecute.h"
#include "execution/ExecOptions.h"
#include "netdata/Inventory.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Defaults apply when the command line gives no value; --lines and --runs override the counts and
// --name sets the name on the result line.
struct Options {
    QString name = QStringLiteral("push");
    int lines = 100;
    int runs = 3;
};

Options ParseArgs(const QStringList& args)
{
    Options o;
    benchargs::Parse(args, o.name, {{"--lines", &o.lines}, {"--runs", &o.runs}});
    return o;
}

// Builds a fresh 20-character value from kChars with the system random generator. sizeof kChars -
// 1 leaves out the terminating NUL, so only the listed characters can be drawn. It is used for
// both the lab password and the enable secret.
QString RandomSecret()
{
    static const char kChars[] = "abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    QString s;
    for (int i = 0; i < 20; ++i)
        s += QChar(kChars[QRandomGenerator::system()->bounded(int(sizeof kChars - 1))]);
    return s;
}

// Reports a setup or verification failure on stderr and ends the process with status 1, so a
// broken run never prints a result line.
[[noreturn]] void Die(const QString& why)
{
    std::fprintf(stderr, "bench_push: %s\n", why.toLocal8Bit().constData());
    std::exit(1);
}

// Distinct static routes: run `run`, side 0 ours / 1 the reference.
QStringList Routes(int run, int side, int count)
{
    QStringList out;
    // The second octet is 100 + 2 * run + side. Run 0 gives 10.100.x for ours and 10.101.x for the
    // reference; run 1 gives 10.102.x and 10.103.x. Each push therefore adds routes the device
    // does not hold yet, and its last route can be searched for in the running configuration.
    for (int i = 0; i < count; ++i)
        out << QString("ip route 10.%1.%2.0 255.255.255.0 10.0.12.2").arg(100 + run * 2 + side).arg(i);
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    // The platform has to be chosen before QApplication is constructed. An existing
    // QT_QPA_PLATFORM is kept and offscreen is used otherwise, so the execute page can be built
    // without a display.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    const Options o = ParseArgs(app.arguments());

    QTemporaryDir tmp;
    if (!tmp.isValid())
        Die("cannot make a temporary folder");
    // User data, the task temp area and the workspace all live under the temporary folder. The
    // workspace must be open before the inventory is saved through GetCurrBaselineFileSystem
    // below.
    KvFileSystem::SetUserDataFolder(tmp.filePath("user"));
    CZChange::SetTempRoot(tmp.path());
    if (!CBaseline::OpenWorkspace(tmp.filePath("ws"), true))
        Die("cannot create the workspace");
    CGlobalSet::Instance()->SetCMLegalWarning(false);
    execopt::SetPromptPacing(true);

    const QString password = RandomSecret(), secret = RandomSecret();
    // The lab text defines credential set bench with user ops, the random password and an enable
    // secret, and one router R1. The inventory below refers to the same credential name.
    const std::string labText = "lab push-bench\ncredentials bench\n  user ops password " + password.toStdString() +
                                "\n  enable-secret " + secret.toStdString() + "\ndevice R1\n  kind router\n";
    zclab::LabSpec spec;
    std::string error;
    if (!zclab::CLabFile::Parse(labText, "", "bench", spec, &error))
        Die(QString::fromStdString(error));
    zclab::CLab lab;
    zclab::LabOptions lo;
    // The SSH port is not fixed here; it is read back from R1's endpoint once the lab has started
    // and is given to both clients.
    lo.basePort = 0;
    if (!lab.Start(spec, lo, &error))
        Die(QString::fromStdString(error));
    const int port = lab.Endpoint("R1")->sshPort;

    CNetworkData data;
    // The credential entry carries only the name and the user. The password and enable secret
    // reach the login through the secret prompt installed below.
    data.AddCredential(CredentialEntry{"bench", "ops", {}});
    DeviceSetting s;
    s.setHostname("R1");
    s.setManageIpAddr("127.0.0.1");
    s.setPort(port);
    s.setCredentialRef("bench");
    data.AddDevice(s);
    if (!CInventory::Save(KvFileSystem::GetCurrBaselineFileSystem()->GetInventoryFile(), data))
        Die("cannot write the inventory");
    GetCurrentGNI(true);
    CDeviceAccess* access = CDeviceAccess::Instance();
    // Host keys are recorded in a known_hosts file inside the temporary folder and accepted on
    // first use.
    access->SetKnownHostsFileOverride(tmp.filePath("known_hosts"));
    access->SetTrustOnFirstUseOverride(true);
    // Answers enable-secret requests with the secret and every other request with the password; a
    // key passphrase request is declined by returning false.
    access->SetSecretPrompt(
        [password, secret](const CSecretRequest& r, CSecret& out) {
            out = CSecret::FromQString(r.kind == SecretKind::EnableSecret ? secret : password);
            return r.kind != SecretKind::KeyPassphrase;
        },
        false);

    CZChange change;
    // The task holds one change, Change1, with R1 as the device to change; every run rewrites that
    // single configlet.
    if (!change.Create({}, {}, true) || !change.AddDeviceToCategory("Change1", DEVICE_ROLE_CHANGE, "R1"))
        Die("cannot make the task");
    change.SetExecutionTimeoutTime(10000); // the longest wait for a prompt
    CBenchmarkInfo before;
    before.SetDataFolderName("before");
    // The before benchmark is dated one year back from the current UTC time.
    SYSTEMTIME t0 = CCMCommonUtil::GetCurrentUTCTime();
    t0.wYear -= 1;
    change.AddBenchmarkInfo(before, t0, QString());

    std::vector<double> ours, reference;
    for (int run = 0; run < o.runs; ++run) {
        // Ours.
        const QStringList routes = Routes(run, 0, o.lines);
        // Each push wraps the routes in configure terminal and end, so lines + 2 commands are
        // sent, 102 with the default of 100.
        QStringList lines = QStringList{"configure terminal"} + routes + QStringList{"end"};
        CConfigChange cfg = change.GetConfigLet("Change1", "R1");
        cfg.SetConfig(CONFIG_TYPE_CONFIGLET, StringList(lines.begin(), lines.end()));
        // Execution count and status are reset on every run, so the status checked after the run
        // cannot be left over from the previous run.
        cfg.SetConfigExecCnt(CONFIG_TYPE_CONFIGLET, 0);
        change.SetConfigLet(cfg, "Change1", "R1");
        change.SetCfgChgExecStatus(EXEC_STATUS_NONE, "Change1", "R1");
        // A new page is built per run. The timer starts after it is built and sized, so the
        // measured time covers StartExecute through the end of execution.
        CDlgZChangeExecute page(&change, nullptr, nullptr);
        page.resize(1200, 800);
        QElapsedTimer t;
        t.start();
        if (!page.StartExecute())
            Die("the run did not start");
        // Pumps events in slices of at most 5 ms until the page stops executing; after 600000 ms,
        // ten minutes, the benchmark gives up.
        while (page.IsExecuting()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (t.elapsed() > 600000)
                Die("our run did not end");
        }
        ours.push_back(t.elapsed() / 1000.0);
        // A run counts only if R1 ended in the configlet-done status and this run's last route is
        // in the lab's running configuration.
        if (page.GetDeviceStatus("R1") != EXEC_STATUS_CONFIGLET_DONE ||
            lab.RunningConfig("R1").find(routes.last().toStdString()) == std::string::npos)
            Die("our push did not reach the device");

        // The reference.
        const QStringList refRoutes = Routes(run, 1, o.lines);
        QProcess p;
        // The script gets user, password and secret through its environment and the port as its
        // argument. The routes go to its stdin one per line, and closing the write channel ends
        // its input.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("BENCH_USER", "ops");
        env.insert("BENCH_PASSWORD", password);
        env.insert("BENCH_SECRET", secret);
        p.setProcessEnvironment(env);
        p.start("/usr/bin/python3", {QString(ZC_BENCH_DIR) + "/netmiko_push.py", QString::number(port)});
        p.write((refRoutes.join('\n') + '\n').toUtf8());
        p.closeWriteChannel();
        if (!p.waitForFinished(600000) || p.exitCode() != 0)
            Die("the reference run failed (is python3-netmiko installed?): " + QString::fromLocal8Bit(p.readAllStandardError()));
        bool ok = false;
        // The reference time is not measured here: the script prints its own elapsed seconds on
        // stdout. Output that does not parse as a number fails the run, as does a nonzero exit or
        // not finishing within ten minutes.
        reference.push_back(QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed().toDouble(&ok));
        if (!ok || lab.RunningConfig("R1").find(refRoutes.last().toStdString()) == std::string::npos)
            Die("the reference push did not reach the device");
        std::printf("run %d: ours %.2f s, reference %.2f s\n", run + 1, ours.back(), reference.back());
        std::fflush(stdout);
    }
    // Lab, task and workspace are shut down before the medians are printed, so the result line is
    // the last output.
    lab.Stop();
    change.Close(false);
    CBaseline::CloseWorkspace();
    // Both sides use the median over the runs; a ratio above 1 means ours was slower than the
    // reference.
    const double a = benchargs::Median(ours), b = benchargs::Median(reference);
    std::printf("%s: ours %.2f s, reference %.2f s, ratio %.2f\n", o.name.toUtf8().constData(), a, b, a / b);
    return 0;
}
