// A Benchmark Before of 200 devices of an in-process lab, started through the benchmark page's
// own "Run CLI Commands" path with 8 retrieval threads: the configuration file and the route,
// ARP, MAC, CDP and STP tables of every device. Beside it, in the same run, the system OpenSSH
// client fanned out by `xargs -P 8` fetches the same six outputs (one shell session per device).
//
//   bench_benchmark [--name NAME] [--devices N] [--threads T] [--runs R] [--base-port P]
//
// The lab listens on P .. P+2N-1 (default 22400). The last line printed:
// "NAME: ours <s> s, reference <s> s, ratio <ours/reference>" (medians over the runs). Our time
// runs from the click to the page's finish report on the UI thread, so it includes carrying
// every result to the report and storing the record.
#include "../common/LabBench.h"

#include "MessageBox.h"
#include "ScriptedAnswerer.h"
#include "ZChange.h"
#include "benchmark/DlgBenchmarkBefore.h"
#include "retrieval/DataFolderLayout.h"
#include "retrieval/DiscoverSetting.h"

#include <QApplication>
#include <QFileInfo>
#include <QTemporaryDir>

#include <memory>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("bench_benchmark");
    using namespace labbench;
    const Options o = ParseArgs(app.arguments(), QStringLiteral("benchmark"), 22400);
    QTemporaryDir tmp;
    if (!tmp.isValid())
        Die("cannot make a temporary folder");
    CRouterLab lab(tmp.path(), o);
    CZChange::SetTempRoot(tmp.filePath("tasks"));
    QDir().mkpath(tmp.filePath("tasks"));
    CDiscoverSetting::Instance()->SetThreadCount(o.threads);

    // The task: every lab device impacted, the five tables added to the plan as "Add..." does.
    auto change = std::make_unique<CZChange>();
    if (!change->Create(tmp.filePath("bench.zchange"), "Benchmark bench", false))
        Die("cannot create the task: " + change->GetLastError());
    const QStringList& names = lab.Names();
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
        QString firstBad;
        for (const auto& [device, rows] : page->GetResults())
            for (const auto& row : rows) {
                const bool ok = row.result == QLatin1String(benchpage::kSucceeded);
                (ok ? good : bad)++;
                if (!ok && firstBad.isEmpty())
                    firstBad = QStringLiteral("%1 %2: \"%3\"").arg(device, row.text, row.result);
            }
        if (bad != 0 || good != 6 * names.size())
            Die(QStringLiteral("our benchmark failed: %1 succeeded, %2 not (first: %3)").arg(good).arg(bad).arg(firstBad));
        const QString folder = page->GetRunDataFolderPath();
        for (const QString& n : names)
            if (QFileInfo(DataFolderLayout::RetrievalFile(folder, n, RetrieveFlag::Stp)).size() == 0)
                Die("an STP table is missing: " + n);

        reference.push_back(lab.RunReference({"show running-config", "show ip route", "show arp",
                                              "show mac address-table", "show cdp neighbors detail",
                                              "show spanning-tree"},
                                             o.threads, tmp.filePath(QStringLiteral("ref%1").arg(run))));
        std::printf("run %d: ours %.2f s, reference %.2f s\n", run + 1, ours.back(), reference.back());
        std::fflush(stdout);
    }
    page.reset();
    change.reset();
    const double a = Median(ours), b = Median(reference);
    std::printf("%s: ours %.2f s, reference %.2f s, ratio %.2f\n", o.name.toUtf8().constData(), a, b, a / b);
    return 0;
}
