// Builds a timeline strip of many events and times what users wait for:
//   - adding all events to the control (layout, scroll bar, glide start per event);
//   - saving the timeline file and loading it again, beside `xmllint --noout` parsing the same
//     file in the same run (the reference; ours should stay within 2x of it);
//   - one paint of the control at 1000 x 60 pixels at positions all along the strip, for this
//     strip and for a strip of 100 events (the time should not grow with the strip: < 2 ms).
//
//   bench_timeline [--name NAME] [--events N] [--runs R]
//
// The last line printed: "NAME: ours <s> s, reference <s> s, ratio <ours/reference>", where
// ours is loading the timeline file and reference is xmllint parsing it (medians over the runs).
#include "../common/BenchArgs.h"
#include "PicElementFactory.h"
#include "PicElements.h"
#include "TimelineCtrl.h"
#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

namespace {

struct Options {
    QString name = QStringLiteral("timeline");
    int events = 10000;
    int runs = 5;
};

Options ParseArgs(const QStringList& args)
{
    Options o;
    benchargs::Parse(args, o.name, {{"--events", &o.events}, {"--runs", &o.runs}});
    return o;
}

SYSTEMTIME At(qint64 minutes)
{
    const QDateTime t = QDateTime(QDate(2023, 1, 2), QTime(8, 0), Qt::UTC).addSecs(minutes * 60);
    return systime::FromDateTime(t);
}

// Events as a long-running task collects them: benchmarks, executions and review statuses
// minutes to days apart, with executors, notes and change identifiers.
CPictureElement* MakeEvent(int i, qint64& minutes, std::mt19937& rng)
{
    minutes += std::uniform_int_distribution<int>(3, 3000)(rng);
    const int kinds[] = {TM_TYPE_BENCHMARK, TM_TYPE_EXECUTE, TM_TYPE_BENCHMARK, TM_TYPE_REVIEW};
    const int type = i == 0 ? TM_TYPE_CREATE : kinds[i % 4];
    CPictureElement* e = GetPicElementFactory()->CreateElement(type, nullptr, nullptr);
    e->SetTime(At(minutes));
    const QString who = QStringLiteral("engineer%1").arg(i % 17);
    switch (type) {
    case TM_TYPE_CREATE: static_cast<CCreatePicElement*>(e)->SetCreator(who); break;
    case TM_TYPE_BENCHMARK: {
        auto* b = static_cast<CBenchmarkPicElement*>(e);
        b->SetExecutor(who);
        b->SetBenchmarkType(i % 3);
        b->SetBenchmarkNote(QStringLiteral("Benchmark %1 of the core and distribution layer before window %2").arg(i).arg(i / 4));
        break;
    }
    case TM_TYPE_EXECUTE: {
        auto* x = static_cast<CExecutePicElement*>(e);
        x->SetExecutor(who);
        x->SetExecuteType(i % 2);
        x->SetExecuteNote(QStringLiteral("Configlet pushed to 48 devices, 3 retries"));
        x->SetChangeId(QStringLiteral("Change%1").arg(1 + i % 9));
        break;
    }
    default: {
        auto* r = static_cast<CReviewPicElement*>(e);
        r->SetCreator(who);
        r->SetNewCreate(i % 8 == 3);
        r->SetTaskName(QStringLiteral("Peer review"));
        r->SetStatusName(QStringLiteral("Approved"));
        r->SetNote(QStringLiteral("Checked against the change window & rollback plan <ok>"));
        break;
    }
    }
    return e;
}

// Median time of one paint of the control at positions spread along the whole strip; *p95 gets
// the 95th percentile (single slow paints come from other work on the machine).
double PaintMs(CTimelineCtrl& ctrl, int paints, double* p95)
{
    QImage canvas(ctrl.size(), QImage::Format_ARGB32_Premultiplied);
    ctrl.render(&canvas); // the first paint draws the pictures and fills the font caches
    int min = 0, max = 0;
    ctrl.GetScrollRange(min, max);
    std::vector<double> ms;
    for (int i = 0; i < paints; ++i) {
        ctrl.SetHScrollPos(max <= 0 ? 0 : static_cast<int>(static_cast<qint64>(max) * i / std::max(1, paints - 1)));
        QElapsedTimer t;
        t.start();
        ctrl.render(&canvas);
        ms.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
    }
    if (p95) {
        std::vector<double> sorted = ms;
        std::sort(sorted.begin(), sorted.end());
        *p95 = sorted[sorted.size() * 95 / 100];
    }
    return benchargs::Median(ms);
}

struct Strip {
    std::unique_ptr<QWidget> parent = std::make_unique<QWidget>();
    std::unique_ptr<CTimelineCtrl> ctrl = std::make_unique<CTimelineCtrl>();
};

// A control 1000 x 60 over an empty timeline file, with `events` events added; the time spent
// adding them goes to *addSeconds.
bool BuildStrip(Strip& s, const QString& emptyFile, int events, double* addSeconds)
{
    s.parent->resize(1000, 60);
    if (!s.ctrl->Create(CTimelineCtrl::kStyleChild | CTimelineCtrl::kStyleVisible, CRect(0, 0, 1000, 60),
                        s.parent.get(), emptyFile, GetPicElementFactory(), nullptr))
        return false;
    s.parent->show();
    std::mt19937 rng(42);
    qint64 minutes = 0;
    std::vector<CPictureElement*> made;
    made.reserve(static_cast<size_t>(events));
    for (int i = 0; i < events; ++i)
        made.push_back(MakeEvent(i, minutes, rng));
    QElapsedTimer t;
    t.start();
    for (CPictureElement* e : made)
        s.ctrl->AddElement(e);
    if (addSeconds)
        *addSeconds = static_cast<double>(t.nsecsElapsed()) / 1e9;
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const Options opt = ParseArgs(app.arguments());
    // Line by line, so that the result line stays the last one next to anything on stderr.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    const QString xmllint = QStandardPaths::findExecutable(QStringLiteral("xmllint"));
    if (xmllint.isEmpty()) {
        std::fprintf(stderr, "bench_timeline: xmllint is needed as the reference (package libxml2-utils)\n");
        return 1;
    }
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    const QString empty = dir.filePath(QStringLiteral("empty.xml"));
    {
        QFile f(empty);
        if (!f.open(QIODevice::WriteOnly))
            return 1;
    }

    std::vector<double> adds;
    for (int r = 0; r < opt.runs; ++r) {
        Strip s;
        double add = 0;
        if (!BuildStrip(s, empty, opt.events, &add))
            return 1;
        adds.push_back(add);
    }
    Strip big;
    if (!BuildStrip(big, empty, opt.events, nullptr))
        return 1;
    std::printf("add %d events: %.3f s\n", opt.events, benchargs::Median(adds));

    const QString file = dir.filePath(QStringLiteral("timeline.xml"));
    std::vector<double> saves, loads, refs;
    int loadedCount = 0;
    for (int r = 0; r < opt.runs; ++r) {
        QElapsedTimer t;
        t.start();
        if (!big.ctrl->SaveTimeline(file)) {
            std::fprintf(stderr, "bench_timeline: saving failed\n");
            return 1;
        }
        saves.push_back(static_cast<double>(t.nsecsElapsed()) / 1e9);

        CTimelineBody body(GetPicElementFactory(), nullptr);
        t.restart();
        const bool loaded = body.LoadTimeline(file);
        loads.push_back(static_cast<double>(t.nsecsElapsed()) / 1e9);
        loadedCount = body.GetElementCount();
        if (!loaded || loadedCount != big.ctrl->GetBody()->GetElementCount()) {
            std::fprintf(stderr, "bench_timeline: loading gave %d of %d elements\n", loadedCount,
                         big.ctrl->GetBody()->GetElementCount());
            return 1;
        }

        QProcess lint;
        t.restart();
        lint.start(xmllint, {QStringLiteral("--noout"), file});
        if (!lint.waitForFinished(120000) || lint.exitCode() != 0) {
            std::fprintf(stderr, "bench_timeline: xmllint failed on the file\n");
            return 1;
        }
        refs.push_back(static_cast<double>(t.nsecsElapsed()) / 1e9);
    }
    std::printf("timeline file: %.1f MB, %d elements\n", static_cast<double>(QFileInfo(file).size()) / 1e6, loadedCount);
    std::printf("save: %.3f s, load: %.3f s, xmllint --noout: %.3f s\n", benchargs::Median(saves), benchargs::Median(loads), benchargs::Median(refs));

    double p95Big = 0, p95Small = 0;
    const double paintBig = PaintMs(*big.ctrl, 400, &p95Big);
    Strip small;
    if (!BuildStrip(small, empty, 100, nullptr))
        return 1;
    const double paintSmall = PaintMs(*small.ctrl, 400, &p95Small);
    std::printf("paint 1000 x 60: %d events median %.3f ms (95%% %.3f), 100 events median %.3f ms (95%% %.3f)\n",
                opt.events, paintBig, p95Big, paintSmall, p95Small);
    std::printf("paint under 2 ms: %s; load within 2x of xmllint: %s\n", paintBig < 2.0 ? "yes" : "NO",
                benchargs::Median(loads) <= 2.0 * benchargs::Median(refs) ? "yes" : "NO");

    const double ours = benchargs::Median(loads);
    const double ref = benchargs::Median(refs);
    std::printf("%s: ours %.3f s, reference %.3f s, ratio %.2f\n", qPrintable(opt.name), ours, ref,
                ref > 0 ? ours / ref : 0.0);
    return 0;
}
