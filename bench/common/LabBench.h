#pragma once
// What the benchmarks that time our retrievals against the system ssh client share: their
// options, a lab of N routers listed in a fresh workspace's inventory, the credential prompt,
// and the reference (OpenSSH fanned out with `xargs -P`, one shell session per device).
// Header only: each benchmark is one executable.
#include "BenchArgs.h"
#include "Baseline.h"
#include "KvFileSystem.h"
#include "Lab.h"
#include "LabFile.h"
#include "cli/DeviceAccess.h"
#include "netdata/Inventory.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace labbench {

struct Options {
    QString name;
    int devices = 200;
    int threads = 8;
    int runs = 3;
    int basePort = 0; // 0: ephemeral ports
};

// --name, --devices, --threads, --runs, --base-port, each followed by its value.
inline Options ParseArgs(const QStringList& args, const QString& name, int basePort)
{
    Options o;
    o.name = name;
    o.basePort = basePort;
    benchargs::Parse(args, o.name,
                     {{"--devices", &o.devices}, {"--threads", &o.threads}, {"--runs", &o.runs}, {"--base-port", &o.basePort, 0}});
    return o;
}

[[noreturn]] inline void Die(const QString& why)
{
    std::fprintf(stderr, "%s: %s\n", qPrintable(QCoreApplication::applicationName()), why.toLocal8Bit().constData());
    std::exit(1);
}

using benchargs::Median;

inline QString RandomSecret()
{
    static const char kChars[] = "abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    QString s;
    for (int i = 0; i < 20; ++i)
        s += QChar(kChars[QRandomGenerator::system()->bounded(int(sizeof kChars - 1))]);
    return s;
}

// A workspace in `folder` whose inventory lists the routers R1..Rn of a lab started here, one
// privileged account with a password made up for this run, answered in memory.
class CRouterLab {
public:
    CRouterLab(const QString& folder, const Options& o) : m_folder(folder), m_password(RandomSecret())
    {
        for (const char* tool : {"ssh", "sshpass", "xargs"})
            if (QStandardPaths::findExecutable(tool).isEmpty())
                Die(QStringLiteral("the reference needs \"%1\" (scripts/setup.sh installs it)").arg(tool));
        KvFileSystem::SetUserDataFolder(folder + "/user");
        if (!CBaseline::OpenWorkspace(folder + "/ws", true))
            Die("cannot create the workspace");
        std::string text = "lab bench\ncredentials bench\n  user ops password " + m_password.toStdString() +
                           " privilege 15\n";
        for (int i = 1; i <= o.devices; ++i)
            text += "device R" + std::to_string(i) + "\n  kind router\n";
        for (int i = 1; i + 1 <= o.devices; i += 2)
            text += "link R" + std::to_string(i) + " Gi0/0 R" + std::to_string(i + 1) + " Gi0/0\n";
        zclab::LabSpec spec;
        std::string error;
        if (!zclab::CLabFile::Parse(text, "", "bench", spec, &error))
            Die(QString::fromStdString(error));
        zclab::LabOptions lo;
        lo.basePort = o.basePort;
        if (!m_lab.Start(spec, lo, &error))
            Die(QString::fromStdString(error));

        CNetworkData data;
        data.AddCredential(CredentialEntry{"bench", "ops", {}});
        QFile list(DeviceListFile());
        if (!list.open(QIODevice::WriteOnly))
            Die("cannot write the device list");
        for (const auto& ep : m_lab.Endpoints()) {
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
        m_names = data.GetDeviceNames();
        CDeviceAccess* access = CDeviceAccess::Instance();
        access->SetKnownHostsFileOverride(folder + "/known_hosts");
        access->SetTrustOnFirstUseOverride(true);
        const QString password = m_password;
        access->SetSecretPrompt(
            [password](const CSecretRequest& r, CSecret& out) {
                if (r.kind != SecretKind::LoginPassword)
                    return false;
                out = CSecret::FromQString(password);
                return true;
            },
            false);
    }
    ~CRouterLab()
    {
        m_lab.Stop();
        CBaseline::CloseWorkspace();
    }

    const QStringList& Names() const { return m_names; }
    QString DeviceListFile() const { return m_folder + "/devices.txt"; }

    // The reference: `commands` sent to every device by one `ssh -tt` shell session each,
    // `threads` at a time, the output kept per device in `out`. Seconds taken; checks that
    // every device answered.
    double RunReference(const QStringList& commands, int threads, const QString& out) const
    {
        QDir().mkpath(out);
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("SSHPASS", m_password);
        env.insert("OUT", out);
        env.insert("KH", m_folder + "/ref_known_hosts");
        p.setProcessEnvironment(env);
        p.setStandardInputFile(DeviceListFile());
        const QString input = (QStringList{"terminal length 0"} + commands + QStringList{"exit"}).join("\\n") + "\\n";
        const QString script = QStringLiteral(
            "xargs -P %1 -n 2 sh -c 'printf \"%2\" | "
            "sshpass -e ssh -tt -F /dev/null -o StrictHostKeyChecking=no -o UserKnownHostsFile=\"$KH\" "
            "-o LogLevel=ERROR -p \"$2\" ops@127.0.0.1 > \"$OUT/$1.txt\" 2>&1' sh").arg(threads).arg(input);
        QElapsedTimer t;
        t.start();
        p.start("/bin/sh", {"-c", script});
        if (!p.waitForFinished(600000) || p.exitCode() != 0)
            Die("the reference run failed: " + QString::fromLocal8Bit(p.readAllStandardError()));
        const double seconds = t.elapsed() / 1000.0;
        for (const QString& n : m_names) {
            QFile f(out + "/" + n + ".txt");
            if (!f.open(QIODevice::ReadOnly) || !f.readAll().contains(("hostname " + n).toUtf8()))
                Die("the reference did not retrieve " + n);
        }
        return seconds;
    }

private:
    QString m_folder;
    QString m_password;
    zclab::CLab m_lab;
    QStringList m_names;
};

} // namespace labbench
