// Times what a user waits for on the Define Network Change step of a large task:
//   - RefreshTree of a task with 20 changes holding 5,000 devices to be changed in all, each
//     with two interfaces, every device known to the inventory (target: under one second);
//   - the template preview of a 2,000-line template that uses variables, for one device.
//
//   bench_device_tree [--name NAME] [--changes N] [--devices N] [--lines N] [--runs R]
//
// The last line printed: "NAME: ours <s> s" (the median refresh); the preview time is printed on
// the line before it.
#include "../common/BenchArgs.h"
#include "ZChange.h"
#include "definition/DeviceTreeAccessor.h"
#include "definition/DlgBatchDefineChange.h"
#include "netdata/NetworkData.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include "ControlId.h"
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

struct Options {
    QString name = QStringLiteral("device-tree");
    int changes = 20;
    int devices = 5000;
    int lines = 2000;
    int runs = 5;
};

Options ParseArgs(const QStringList& args)
{
    Options o;
    benchargs::Parse(args, o.name, {{"--changes", &o.changes}, {"--devices", &o.devices}, {"--lines", &o.lines}, {"--runs", &o.runs}});
    return o;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const Options o = ParseArgs(app.arguments());

    CZChange change;
    if (!change.Create(QString(), QString(), true)) {
        std::fprintf(stderr, "cannot create a task\n");
        return 1;
    }
    auto data = std::make_shared<CNetworkData>();
    StringList changes = {QString(CZChange::kFirstChangeId)};
    for (int c = 1; c < o.changes; ++c)
        changes.push_back(change.AddNewConfigChange(QStringLiteral("alias%1").arg(c)));
    for (int d = 0; d < o.devices; ++d) {
        const QString name = QStringLiteral("DEV%1").arg(d, 5, 10, QLatin1Char('0'));
        const QString& changeId = changes[d % changes.size()];
        DeviceSetting s;
        s.setHostname(name);
        s.setManageIpAddr(QStringLiteral("10.%1.%2.1").arg(d / 250).arg(d % 250));
        s.setSubType(d % 3 == 0 ? DeviceSubType::Switch : DeviceSubType::Router);
        data->AddDevice(s, {{"Gi0/1", "", ""}, {"Gi0/2", "", ""}});
        change.AddDeviceToCategory(changeId, 1, name);
        change.AddInterfaceToDevice(changeId, name, {"Gi0/1", "Gi0/2"});
    }
    SetCurrentGNI(data);

    CDeviceTreeAccessor tree;
    tree.SetZChange(&change);
    tree.InitImageList();
    std::vector<double> refresh;
    for (int r = 0; r < o.runs; ++r) {
        change.m_progress = 0;
        QElapsedTimer t;
        t.start();
        tree.RefreshTree();
        refresh.push_back(t.nsecsElapsed() / 1e9);
    }

    // The preview of one device of the first change.
    CDlgBatchDefineChange panel(&change, nullptr);
    panel.Refresh();
    QString text;
    for (int i = 0; i < o.lines; ++i)
        text += (i % 4 == 0) ? QStringLiteral("interface ${interface}\n")
                             : QStringLiteral("description ${hostname} at ${mgmt_ip} line %1\n").arg(i);
    auto* edit = ui::Item<QPlainTextEdit>(&panel, CDlgBatchDefineChange::kIdTemplate);
    std::vector<double> preview;
    for (int r = 0; r < o.runs; ++r) {
        QElapsedTimer t;
        t.start();
        edit->setPlainText(r % 2 ? text : text + QStringLiteral("!\n")); // each run a real change
        preview.push_back(t.nsecsElapsed() / 1e9);
    }

    std::printf("tree items: %d top-level, devices %d, changes %d\n", tree.topLevelItemCount(), o.devices, o.changes);
    std::printf("%s preview of %d template lines: %.4f s (median of %d)\n", qPrintable(o.name), o.lines,
                benchargs::Median(preview), o.runs);
    std::printf("%s: ours %.4f s\n", qPrintable(o.name), benchargs::Median(refresh));
    std::fflush(stdout);
    change.Close(false);
    return 0;
}
