// Retrieves the running configuration, route table and ARP table of 200 devices of an
// in-process lab with the retrieval assistant on 8 threads, and the same three tables with the
// system OpenSSH client fanned out by `xargs -P 8` (one shell session per device, like ours),
// against the same lab in the same run.
//
//   bench_retrieval [--name NAME] [--devices N] [--threads T] [--runs R] [--base-port P]
//
// The last line printed: "NAME: ours <s> s, reference <s> s, ratio <ours/reference>" (medians
// over the runs). The lab's password is made up per run and handed to both clients in memory
// (ours through the credential prompt, sshpass through its environment).
#include "../common/LabBench.h"

#include "datafolder/KvDataFolderManager.h"
#include "retrieval/DataFolderLayout.h"
#include "retrieval/SeedRouterAssistant.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <atomic>

namespace {

class CountingShower : public CResultShower {
public:
    void ShowRetrievalResult(int, unsigned, bool ok) override { (ok ? good : bad)++; }
    void OnAllFinished() override { ++finished; }
    std::atomic<int> good{0}, bad{0}, finished{0};
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("bench_retrieval");
    using namespace labbench;
    const Options o = ParseArgs(app.arguments(), QStringLiteral("retrieval"), 0);
    QTemporaryDir tmp;
    if (!tmp.isValid())
        Die("cannot make a temporary folder");
    CRouterLab lab(tmp.path(), o);

    const unsigned flags = RetrieveFlag::Config | RetrieveFlag::Route | RetrieveFlag::Arp;
    const QStringList& names = lab.Names();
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
        reference.push_back(lab.RunReference({"show running-config", "show ip route", "show arp"}, o.threads,
                                             tmp.filePath(QStringLiteral("ref%1").arg(run))));
        std::printf("run %d: ours %.2f s, reference %.2f s\n", run + 1, ours.back(), reference.back());
        std::fflush(stdout);
    }
    const double a = Median(ours), b = Median(reference);
    std::printf("%s: ours %.2f s, reference %.2f s, ratio %.2f\n", o.name.toUtf8().constData(), a, b, a / b);
    return 0;
}
