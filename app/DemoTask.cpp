/*
 * Builds the demo change task without a display, from the command line. It opens the workspace and
 * writes the embedded demo inventory if the workspace has none, shifting its ports. It can also
 * append the lab's host key to the known-hosts file and make sure the review catalogue has a "Peer
 * review" type. It then creates the task through the task manager's window and fills the change
 * for each demo device. Last, it adds an approved review and saves. The kDevices table is the
 * single list behind DemoDevices, DemoLines and the interface given to each device. Exit codes: 0
 * with the task path printed, 1 for a failure while building, 2 for a usage error.
 */
#include "DemoTask.h"

#include "AppHost.h"
#include "Baseline.h"
#include "CMCommonUtil.h"
#include "KvFileSystem.h"
#include "MessageBox.h"
#include "ReviewTaskProperty.h"
#include "ScriptedAnswerer.h"
#include "SysTime.h"
#include "ZChange.h"
#include "cli/DeviceAccess.h"
#include "netdata/Inventory.h"
#include "netdata/NetworkData.h"
#include "review/ReviewOps.h"
#include "tasks/DlgChangeManagement.h"
#include "tasks/ZChangeManager.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <cstdio>
#include <cstring>

namespace demotask {

namespace {

// Port numbers in the embedded inventory are written for this base. DemoInventory shifts every
// port relative to it, and it is the default for --base-port.
constexpr int kDemoBasePort = 20100;
constexpr const char* kUsage =
    "usage: zchange demo-task --workspace DIR --task OUT.zchange [--base-port N] [--lab-key KEY.pub]\n"
    "Writes the demo change task for the demo lab (lab/demo/demo.lab). See docs/headless.md.\n";

// One changed device of the demo and its single access port.
struct DemoDevice {
    const char* name;
    const char* port; // the access port that gets the guest access point's description
};

// The order here is the order DemoDevices returns, and so the order in which FillTask adds the
// devices to the change.
const DemoDevice kDevices[] = {
    {"HQ-DIST1", "GigabitEthernet1/0/10"},
    {"HQ-DIST2", "GigabitEthernet1/0/10"},
    {"HQ-ACC1", "GigabitEthernet1/0/21"},
};

// Progress and errors go to stderr. Stdout carries only the usage text or the final "task:" line.
void Say(const QString& text)
{
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}

// The lab's one host key for every device of the inventory on loopback, written once per port.
bool VouchForLabKey(const QString& pubFile, QString& error)
{
    QFile f(pubFile);
    if (!f.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("cannot read the lab's public key %1").arg(pubFile);
        return false;
    }
    // Only the first line of the .pub file counts, with whitespace collapsed. Field 0 (key type)
    // and field 1 (key data) are kept; a trailing comment is dropped.
    const QStringList parts = QString::fromUtf8(f.readLine()).simplified().split(QLatin1Char(' '));
    if (parts.size() < 2 || !parts[0].startsWith(QLatin1String("ssh-"))) {
        error = QStringLiteral("%1 is not an OpenSSH public key file").arg(pubFile);
        return false;
    }
    const auto gni = GetCurrentGNI(true);
    if (!gni) {
        error = QStringLiteral("the workspace's inventory cannot be read: %1").arg(GetCurrentGNIError());
        return false;
    }
    // A missing or unreadable known-hosts file starts as empty text, so the save below creates it.
    const QString knownHosts = CDeviceAccess::Instance()->KnownHostsFile();
    QFile existing(knownHosts);
    QByteArray text;
    if (existing.open(QIODevice::ReadOnly))
        text = existing.readAll();
    existing.close();
    int added = 0;
    for (const QString& name : gni->GetDeviceNames()) {
        const DeviceSetting s = gni->GetDevice(name).getSetting();
        // The lab listens on loopback only: a device elsewhere is a real one, never vouched for.
        if (s.getProtocol() != AccessProtocol::Ssh || s.getManageIpAddr() != QLatin1String("127.0.0.1"))
            continue;
        const QByteArray host = QStringLiteral("[127.0.0.1]:%1").arg(s.getEffectivePort()).toUtf8();
        const QByteArray line = host + ' ' + parts[0].toUtf8() + ' ' + parts[1].toUtf8();
        // An identical line makes a rerun add nothing. A different key already listed for the same
        // host is left in place, and this line is appended beside it.
        if (text.contains(line))
            continue;
        // Keeps the last existing entry on its own line before appending.
        if (!text.isEmpty() && !text.endsWith('\n'))
            text += '\n';
        text += line + '\n';
        ++added;
    }
    // QSaveFile replaces the file only on commit, so a failed write leaves the old file whole. The
    // file is rewritten even when no line was added.
    QSaveFile out(knownHosts);
    if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size() || !out.commit()) {
        error = QStringLiteral("cannot write %1").arg(knownHosts);
        return false;
    }
    Say(QStringLiteral("demo-task: %1 host key line(s) of the lab added to %2").arg(added).arg(knownHosts));
    return true;
}

// Returns true at once if the catalogue already has the type. Otherwise it sets the icon, two
// statuses and the approving status, then saves. The && chain stops at the first failing call, and
// the catalogue is then not saved.
bool EnsureReviewCatalogue()
{
    CReviewTaskProperty* catalogue = CReviewTaskProperty::Instance();
    if (!catalogue->IsLoaded() && !catalogue->Load())
        return false;
    const QString task = QStringLiteral("Peer review");
    if (catalogue->IsTaskIn(task))
        return true;
    // Only the file name of the default icon is stored, for the type and both statuses.
    const QString icon = QFileInfo(catalogue->GetDefaultIconPath()).fileName();
    return catalogue->UpdateTaskIconName(task, icon) &&
           catalogue->UpdateTaskStatus(task, QStringLiteral("Approved"), icon) &&
           catalogue->UpdateTaskStatus(task, QStringLiteral("Changes requested"), icon) &&
           catalogue->SetApprovingStatus(task, QStringLiteral("Approved"), true) && catalogue->Save();
}

// Fills the single change of a new task. It fails on the first device the inventory lacks or the
// change refuses, leaving earlier devices already added.
bool FillTask(CZChange& change, QString& error)
{
    const QString id = QString::fromLatin1(CZChange::kFirstChangeId);
    change.SetChangeAlias(id, QStringLiteral("Guest VLAN 30"));
    const auto gni = GetCurrentGNI();
    for (const QString& device : DemoDevices()) {
        // A null inventory and an unknown device give the same message. This also means gni is
        // non-null below.
        if (!gni || !gni->GetDevice(device).isValid()) {
            error = QStringLiteral("the workspace's inventory has no device %1: is it the demo inventory?").arg(device);
            return false;
        }
        if (!change.AddDeviceToCategory(id, DEVICE_ROLE_CHANGE, device)) {
            error = QStringLiteral("cannot add %1 to the change").arg(device);
            return false;
        }
        // Only the matching kDevices entry contributes its port, so each device gets exactly one
        // interface.
        for (const DemoDevice& d : kDevices)
            if (device == QLatin1String(d.name))
                change.AddInterfaceToDevice(id, device, {QString::fromLatin1(d.port)});
        CConfigChange cfg(device);
        // The same CConfigChange carries both the configlet and the rollback lines before it is
        // stored once.
        for (int dir : {CONFIG_TYPE_CONFIGLET, CONFIG_TYPE_ROLLBACK}) {
            StringList lines;
            for (const QString& l : DemoLines(device, dir))
                lines.push_back(l);
            cfg.SetConfig(dir, lines);
        }
        if (!change.SetConfigLet(cfg, id, device)) {
            error = QStringLiteral("cannot store the configlet of %1").arg(device);
            return false;
        }
        // The route table retrieval is added only where the device's settings have a route
        // retrieval command. The CLI benchmark "show vlan brief" is added for every device.
        StringList retrievals{"Retrieve Arp Table", "Retrieve Mac Table", "Retrieve CDP Table", "Retrieve STP Table"};
        // A layer-2 switch has no route table to retrieve.
        if (!gni->GetDevice(device).getSetting().getRetrievalCommand(RetrieveFlag::Route).isEmpty())
            retrievals.push_back("Retrieve Route Table");
        if (!change.AddBenchmarkCommand(retrievals, device, BENCHMARK_KIND_RETRIEVAL) ||
            !change.AddBenchmarkCommand({"show vlan brief"}, device, BENCHMARK_KIND_CLI)) {
            error = QStringLiteral("cannot plan the benchmark of %1").arg(device);
            return false;
        }
    }
    return true;
}

} // namespace

QStringList DemoDevices()
{
    QStringList out;
    for (const DemoDevice& d : kDevices)
        out << QString::fromLatin1(d.name);
    return out;
}

// A linear search of kDevices by name. An unknown device or direction other than rollback falls to
// the configlet or to an empty list as coded. For example, the rollback for HQ-ACC1 gives
// "configure terminal", "no vlan 30", "interface GigabitEthernet1/0/21", " no description", "end".
QStringList DemoLines(const QString& device, int direction)
{
    for (const DemoDevice& d : kDevices) {
        if (device != QLatin1String(d.name))
            continue;
        const QString port = QString::fromLatin1(d.port);
        if (direction == CONFIG_TYPE_ROLLBACK)
            return {"configure terminal", "no vlan 30", "interface " + port, " no description", "end"};
        return {"configure terminal", "vlan 30", " name GUEST", "interface " + port, " description Guest wireless AP",
                "end"};
    }
    return {};
}

// Reads the inventory from the Qt resource. A missing resource returns an empty array, which the
// caller treats as a failure.
QByteArray DemoInventory(int basePort, QString* error)
{
    QFile demo(QStringLiteral(":/zchange/host/demo-inventory.xml"));
    if (!demo.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("The demo inventory is missing from this build.");
        return {};
    }
    QString text = QString::fromUtf8(demo.readAll());
    // At the default base the text is returned untouched, with no rewrite pass.
    if (basePort == kDemoBasePort)
        return text.toUtf8();
    // Every port of the demo inventory moves by the same amount, as the lab's --base-port does.
    static const QRegularExpression port(QStringLiteral("port=\"(\\d+)\""));
    QString out;
    qsizetype last = 0;
    for (auto it = port.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        out += text.mid(last, m.capturedStart() - last);
        out += QStringLiteral("port=\"%1\"").arg(m.captured(1).toInt() - kDemoBasePort + basePort);
        last = m.capturedEnd();
    }
    // Copies the tail after the last match. With no match at all this is the whole text.
    out += text.mid(last);
    return out.toUtf8();
}

// The subcommand must be the first argument.
bool IsDemoTaskCommand(int argc, char** argv)
{
    return argc >= 2 && std::strcmp(argv[1], "demo-task") == 0;
}

int RunDemoTask(int argc, char** argv)
{
    QString workspace, taskPath, labKey;
    int basePort = kDemoBasePort;
    // Every option takes the next argument as its value, and the ++i at the end skips it. A
    // missing or empty value makes the option wrong, so "--task" as the last argument exits with
    // 2.
    for (int i = 2; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        const QString v = i + 1 < argc ? QString::fromLocal8Bit(argv[i + 1]) : QString();
        // Help prints to stdout and ends with 0, even after other valid options.
        if (a == QLatin1String("-h") || a == QLatin1String("--help")) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        bool ok = !v.isEmpty();
        if (a == QLatin1String("--workspace"))
            workspace = v;
        else if (a == QLatin1String("--task"))
            taskPath = v;
        else if (a == QLatin1String("--lab-key"))
            labKey = v;
        else if (a == QLatin1String("--base-port"))
            basePort = v.toInt(&ok), ok = ok && basePort > 0 && basePort + 40 < 65536;
        else
            ok = false;
        if (!ok) {
            std::fprintf(stderr, "zchange demo-task: wrong argument %s\n%s", argv[i], kUsage);
            return 2;
        }
        ++i;
    }
    if (workspace.isEmpty() || taskPath.isEmpty()) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    // The path is made absolute and the extension appended if missing. An existing file is never
    // overwritten: the command stops with 2.
    taskPath = QFileInfo(taskPath).absoluteFilePath();
    if (!taskPath.endsWith(QLatin1String(CZChange::kFileExtension)))
        taskPath += QLatin1String(CZChange::kFileExtension);
    if (QFileInfo::exists(taskPath)) {
        std::fprintf(stderr, "zchange demo-task: %s exists already; remove it to make it anew\n", qPrintable(taskPath));
        return 2;
    }

    // Must be set before the QApplication exists so that no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ZChange"));
    QString error;
    if (!CBaseline::OpenWorkspace(workspace, true, &error)) {
        Say(QStringLiteral("zchange demo-task: %1").arg(error));
        return 1;
    }
    // The inventory is written only when absent. An existing inventory, demo or not, is kept, and
    // FillTask later reports any demo device it lacks.
    const QString inventory = GetCurrentBaseline()->GetFileSystem()->GetInventoryFile();
    if (!QFileInfo::exists(inventory)) {
        const QByteArray xml = DemoInventory(basePort, &error);
        QSaveFile f(inventory);
        if (xml.isEmpty() || !f.open(QIODevice::WriteOnly) || f.write(xml) != xml.size() || !f.commit()) {
            Say(QStringLiteral("zchange demo-task: cannot write %1 %2").arg(inventory, error));
            return 1;
        }
        Say(QStringLiteral("demo-task: demo inventory written to %1 (SSH ports from %2)").arg(inventory).arg(basePort));
    }
    // Reads the inventory, including one just written, and stops if it cannot be read.
    if (!GetCurrentGNI(true)) {
        Say(QStringLiteral("zchange demo-task: the inventory cannot be read: %1").arg(GetCurrentGNIError()));
        return 1;
    }
    if (!labKey.isEmpty() && !VouchForLabKey(labKey, error)) {
        Say(QStringLiteral("zchange demo-task: %1").arg(error));
        return 1;
    }
    // A catalogue failure is only a warning; the task is still written.
    if (!EnsureReviewCatalogue())
        Say(QStringLiteral("demo-task: the review catalogue could not be given the \"Peer review\" type; the review "
                           "task is added without its icons"));

    int code = 0;
    {
        CAppHost host;
        host.Install();
        // A question here is a fault of this command: say it and fail rather than wait.
        ui::ScriptedAnswerer answers([&code](const QString& why) {
            Say(QStringLiteral("zchange demo-task: %1").arg(why));
            code = 1;
        });
        IZChangeManager* manager = IZChangeManager::Instance();
        CDlgChangeManagement* window =
            manager ? manager->NewTask(taskPath.toStdString(), "Demo - guest VLAN 30") : nullptr;
        if (!window) {
            Say(QStringLiteral("zchange demo-task: the task %1 cannot be created").arg(taskPath));
            code = 1;
        } else {
            // The window is created before its change is used.
            window->Create();
            CZChange* change = window->GetZChange();
            if (!FillTask(*change, error)) {
                Say(QStringLiteral("zchange demo-task: %1").arg(error));
                code = 1;
            } else {
                CReviewTask review;
                review.SetTaskName(QStringLiteral("Peer review"));
                review.SetAuthor(QStringLiteral("demo reviewer"));
                review.SetCreateTime(CCMCommonUtil::GetCurrentUTCTime());
                CReviewTaskState approved;
                approved.SetStatusName(QStringLiteral("Approved"));
                approved.SetAuthor(QStringLiteral("demo reviewer"));
                // A status stands after its task on the timeline.
                approved.SetTime(systime::FromMsecsUtc(systime::ToMsecsUtc(review.GetCreateTime()) + 1000));
                approved.SetNote(QStringLiteral("Checked the configlets and rollbacks against the demo network."));
                review.AddState(approved);
                // A review that cannot be put on the timeline only warns. The save still decides
                // the exit code.
                if (!review::AddReviewTask(*change, review))
                    Say(QStringLiteral("demo-task: the review task is in the task but not on its timeline"));
                if (!window->DoFileSave())
                    code = 1;
            }
            // The window is closed on every path once it exists, whether filling or saving failed.
            window->CloseThis(true);
        }
    }
    zchost::SetHost(nullptr);
    CBaseline::CloseWorkspace();
    // Only a successful run prints the task path, in the platform's native separators.
    if (code == 0)
        std::printf("task: %s\n", qPrintable(QDir::toNativeSeparators(taskPath)));
    return code;
}

} // namespace demotask
