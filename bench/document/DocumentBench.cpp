// Times producing the change document of a large task: 500 devices to be changed, each with a
// configlet, an execution status and a 2,000-line configuration in two data folders that
// differ by a few lines per device. The reference is `diff -r` of the same two folders in the
// same run (what the comparison part of the document has to read at least).
//
//   bench_document [--name NAME] [--devices N] [--lines L] [--runs R]
//
// The last line printed: "NAME: ours <s> s, reference <s> s, ratio <ours/reference>" (medians).
#include "../common/BenchArgs.h"
#include "ZChange.h"
#include "document/ChangeDocument.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Defaults for one run. benchargs::Parse raises each number given on the command line to at least
// 1 and changes the name only when --name is given.
struct Options {
    QString name = QStringLiteral("document");
    int devices = 500;
    int lines = 2000;
    int runs = 3;
};

Options ParseArgs(const QStringList& args)
{
    Options o;
    benchargs::Parse(args, o.name, {{"--devices", &o.devices}, {"--lines", &o.lines}, {"--runs", &o.runs}});
    return o;
}

// True only when the whole buffer was written, so a short write stops main before any timing.
bool Write(const QString& path, const QByteArray& data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

QByteArray Config(const QString& device, int lines, bool after)
{
    QByteArray text = "hostname " + device.toUtf8() + "\n";
    for (int i = 1; i < lines; ++i) {
        if (i % 10 == 0)
            text += "interface GigabitEthernet0/" + QByteArray::number(i / 10) + "\n";
        else
            text += " description link " + QByteArray::number(i) + " of " + device.toUtf8() + "\n";
        if (after && (i == lines / 3 || i == lines / 2))
            text += " ip ospf cost 42\n";
    }
    if (after)
        text += "logging host 10.9.9.9\n";
    return text;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const Options o = ParseArgs(app.arguments());
    QTemporaryDir dir;
    // The temporary folder, removed when dir leaves scope, is given to CZChange before the task is
    // made.
    CZChange::SetTempRoot(dir.path());
    CZChange task;
    if (!task.Create(QString(), QString(), true)) {
        fprintf(stderr, "cannot create a task\n");
        return 1;
    }
    const QString a = dir.filePath("before"), b = dir.filePath("after");
    QDir().mkpath(a);
    QDir().mkpath(b);
    DeviceSet devices;
    for (int d = 0; d < o.devices; ++d) {
        // Zero-padded to four digits: device 0 becomes R0001, so file names sort in numeric order
        // up to R9999.
        const QString name = QStringLiteral("R%1").arg(d + 1, 4, 10, QChar('0'));
        devices.insert(name);
        // Each device is both put in the change and collected in devices, so the single
        // BatchApplyConfigLet call below covers all of them.
        task.AddDeviceToCategory("Change1", DEVICE_ROLE_CHANGE, name);
        if (!Write(a + "/" + name + ".config", Config(name, o.lines, false)) ||
            !Write(b + "/" + name + ".config", Config(name, o.lines, true))) {
            fprintf(stderr, "cannot write the data folders\n");
            return 1;
        }
    }
    task.BatchApplyConfigLet("Change1", devices, "router ospf 1\n passive-interface default\nend\n", 1, 0,
                             CONFIG_TYPE_CONFIGLET, 0);

    auto tmpl = NetworkDocTemplate::CreateNetworkDocTemplate("ZChange");
    auto block = DynCreateClassFactory<NetworkDocBlock>::Instance()->CreateClass(NETWORKDOC_BLOCK_CONFIG_CHANGE);
    // Configlet, execution status and the configuration comparison are switched on. The comparison
    // is the part that reads the two data folders given in options.
    for (int id : {BLOCKPARAM_CONFIGLET, BLOCKPARAM_EXECUTION_STATUS, BLOCKPARAM_COMPARE_CONFIG})
        block->SetCheck(id, true);
    tmpl->AddBlock(block);
    ChangeDocumentOptions options;
    options.docTemplate = tmpl;
    options.outputPath = dir.filePath("out/ChangeDoc.docx");
    options.dataFolderPath1 = a;
    options.dataFolderPath2 = b;

    // Without diff on the PATH, only our document is timed, and the last line leaves out the
    // reference and the ratio.
    const QString diff = QStandardPaths::findExecutable("diff");
    std::vector<double> ours, reference;
    for (int r = 0; r < o.runs; ++r) {
        QElapsedTimer t;
        t.start();
        ChangeDocumentResult result;
        // On failure, result.error is printed and the benchmark ends without its last line.
        if (!ProduceChangeDocument(task, options, &result)) {
            fprintf(stderr, "%s\n", qPrintable(result.error));
            return 1;
        }
        ours.push_back(t.nsecsElapsed() / 1e9);
        if (!diff.isEmpty()) {
            // The same timer is restarted, so the reference time excludes the document.
            t.restart();
            QProcess p;
            p.setStandardOutputFile(QProcess::nullDevice());
            p.start(diff, {"-r", a, b});
            p.waitForFinished(-1);
            reference.push_back(t.nsecsElapsed() / 1e9);
        }
        printf("run %d: document %.3f s (%lld bytes)%s\n", r + 1, ours.back(),
               static_cast<long long>(QFileInfo(result.documentPath).size()),
               reference.empty() ? "" : qPrintable(QStringLiteral(", diff -r %1 s").arg(reference.back(), 0, 'f', 3)));
    }
    // Median of the runs. With runs 3 it is the middle sorted value; with an even count it is the
    // upper of the two middle values.
    const double mine = benchargs::Median(ours);
    if (reference.empty()) {
        printf("%s: ours %.3f s\n", qPrintable(o.name), mine);
    } else {
        const double ref = benchargs::Median(reference);
        // A ratio above 1 means the document took longer than diff -r.
        printf("%s: ours %.3f s, reference %.3f s, ratio %.2f\n", qPrintable(o.name), mine, ref, mine / ref);
    }
    return 0;
}
