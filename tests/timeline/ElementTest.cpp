// Timeline elements: tooltip texts and their shortening, link labels, data-folder marks,
// selection rules and drawing.
#include "CMCommonUtil.h"
#include "TimelineIds.h"
#include "TimelinePictures.h"
#include "TimelineTestUtil.h"
#include "ZChange.h"
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

using tltest::NewEvent;
using tltest::Utc;

namespace {

// A real task, so that aliases and benchmark lookups come from the store.
class TaskFixture : public ::testing::Test {
protected:
    // A fresh task for every test, closed again in TearDown; the test stops at setup if it cannot
    // be created.
    void SetUp() override { ASSERT_TRUE(m_task.Create(QString(), QString(), true)); }
    void TearDown() override { m_task.Close(false); }
    CZChange m_task;
};

template <class T>
std::unique_ptr<T> Make(int type, const SYSTEMTIME& time, CZChange* change = nullptr)
{
    // NewEvent returns a base pointer; the cast relies on type matching T, and the unique_ptr
    // deletes the element when the test ends.
    return std::unique_ptr<T>(static_cast<T*>(NewEvent(type, time, change)));
}

} // namespace

// ---- tooltip texts ---------------------------------------------------------------------------

TEST(TimelineTipText, CreateAndBenchmarkShowLocalTime)
{
    // 10:20:30 UTC in January is 11:20:30 in Berlin; in July it is two hours ahead.
    auto create = Make<CCreatePicElement>(TM_TYPE_CREATE, Utc(2024, 1, 15, 10, 20, 30));
    create->SetCreator("ann");
    create->BuildTipText();
    // The creation tip is "Created by <creator> at " followed by the local time as yyyy/MM/dd
    // HH:mm:ss.
    EXPECT_EQ(create->GetTipText(), "Created by ann at 2024/01/15 11:20:30");

    auto bench = Make<CBenchmarkPicElement>(TM_TYPE_BENCHMARK, Utc(2024, 7, 1, 23, 5, 9));
    bench->SetExecutor("bob");
    bench->SetBenchmarkNote("before the change");
    bench->BuildTipText();
    // The benchmark note follows the first line after a CRLF; 23:05 UTC on 1 July is already 2
    // July in local time.
    EXPECT_EQ(bench->GetTipText(), "Execute Benchmark by bob at 2024/07/02 01:05:09\r\nbefore the change");
}

TEST_F(TaskFixture, ExecuteTipCarriesTheChangeAlias)
{
    // The alias is stored in the task, and the element looks it up through the change it was
    // given.
    ASSERT_TRUE(m_task.SetChangeAlias("Change1", "core upgrade"));
    auto exec = Make<CExecutePicElement>(TM_TYPE_EXECUTE, Utc(2024, 1, 15, 10, 0, 0), &m_task);
    exec->SetChangeId("Change1");
    exec->SetExecutor("cy");
    exec->SetExecuteNote("all devices");
    exec->BuildTipText();
    // The execution tip puts the alias in parentheses after the change id, and two spaces end its
    // first line before the CRLF.
    EXPECT_EQ(exec->GetTipText(), "Execute Change1(core upgrade) by cy at 2024/01/15 11:00:00  \r\nall devices");
    EXPECT_EQ(exec->GetChangeAlias(), "core upgrade");
}

TEST(TimelineTipText, ReviewTaskAndStatus)
{
    struct Case {
        bool isNewCreate;
        const char* expected;
    };
    // A new review reads "Do <task>"; otherwise the status name takes its place.
    const Case cases[] = {
        {true, "[T] Do T by ann at 2024/03/01 13:00:00\r\nlooks fine"},
        {false, "[T] Done by ann at 2024/03/01 13:00:00\r\nlooks fine"},
    };
    for (const Case& c : cases) {
        auto review = Make<CReviewPicElement>(TM_TYPE_REVIEW, Utc(2024, 3, 1, 12, 0, 0));
        review->SetNewCreate(c.isNewCreate);
        review->SetTaskName("T");
        review->SetStatusName("Done");
        review->SetCreator("ann");
        review->SetNote("looks fine");
        review->BuildTipText();
        EXPECT_EQ(review->GetTipText(), c.expected) << "isNewCreate " << c.isNewCreate;
    }
}

TEST(TimelineTipText, NonAsciiFieldsSurviveFormatting)
{
    auto create = Make<CCreatePicElement>(TM_TYPE_CREATE, Utc(2024, 1, 15, 10, 20, 30));
    // Non-ASCII letters in the creator must come out unchanged in the tip.
    create->SetCreator(QString::fromUtf8("Jürgen Müller"));
    create->BuildTipText();
    EXPECT_TRUE(create->GetTipText().startsWith(QString::fromUtf8("Created by Jürgen Müller at")));
}

TEST(TimelineTipText, StructuralElementsHaveNone)
{
    // For these types BuildTipText clears even text that was set before.
    for (int type : {TM_TYPE_ELAPSED, TM_TYPE_ENDTIME, TM_TYPE_LINK}) {
        std::unique_ptr<CPictureElement> e(GetPicElementFactory()->CreateElement(type, nullptr, nullptr));
        e->SetTipText("stale");
        e->BuildTipText();
        EXPECT_TRUE(e->GetTipText().isEmpty()) << type;
    }
}

// ---- the 240-character rule -----------------------------------------------------------------

TEST(TimelineTipText, ShorteningTable)
{
    const QString a240(240, QLatin1Char('a'));
    struct Case {
        const char* name;
        QString text;
        QString expected;
    };
    // In "blank before break" the blank sits at 244 and the break later, so the cut is at 244;
    // stepping back over the comma leaves "xyz" before the "...". In "break before blank" the
    // break at 242 wins, and the ")" is dropped.
    const Case cases[] = {
        {"240 characters stay", a240, a240},
        // Blank at 250 but no line break after 240: the missing break counts as -1 and wins.
        {"blank only", a240 + "bbbbbbbbbb cccc" + QString(300 - 255, 'd'), a240 + "bbbbbbbbbb cccc" + QString(45, 'd')},
        {"line break only", a240 + "xx\r\nmoretext", a240 + "xx\r\nmoretext"},
        // Both found: the earlier one wins, and the cut steps back over what is not a letter
        // or digit before it.
        {"blank before break", a240 + "xyz, next\r\nline", a240 + "xyz..."},
        {"break before blank", a240 + "q)\r\nnext one", a240 + "q..."},
        {"break right at 240", a240 + "\r\nnext one", a240 + "..."},
        {"neither", QString(300, 'z'), QString(300, 'z')},
    };
    // Text of 240 characters or fewer, and text with no blank and no line break after 240, is
    // returned unchanged.
    for (const Case& c : cases)
        EXPECT_EQ(CPictureElement::ShortenTipText(c.text), c.expected) << c.name;
}

TEST(TimelineTipText, TipSizeMeasuresTheShortenedText)
{
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(11);
    const QFontMetrics fm(font);

    auto bench = Make<CBenchmarkPicElement>(TM_TYPE_BENCHMARK, Utc(2024, 1, 15, 10, 0, 0));
    bench->SetExecutor("bob");
    // A long note of words with a second paragraph: the tip text is shortened and wraps
    // within 400 pixels.
    QString note;
    // Sixty words of about seven characters each are well over 240 characters, so the tip text is
    // shortened.
    for (int i = 0; i < 60; ++i)
        note += QStringLiteral("word%1 ").arg(i);
    note += QStringLiteral("\r\nsecond paragraph");
    bench->SetBenchmarkNote(note);
    const CSize size = bench->GetTipSize(fm);
    EXPECT_TRUE(bench->GetTipText().endsWith("..."));
    EXPECT_LE(bench->GetTipText().size(), 250);
    // The width is capped at the 400-pixel wrap width plus 12 pixels of padding.
    EXPECT_LE(size.cx, 400 + 12);
    EXPECT_GT(size.cx, 12);
    // More than two lines: the first line, then the wrapped note.
    EXPECT_GT(size.cy, 2 * fm.lineSpacing());

    auto create = Make<CCreatePicElement>(TM_TYPE_CREATE, Utc(2024, 1, 15, 10, 0, 0));
    create->SetCreator("ann");
    const CSize small = create->GetTipSize(fm);
    const QRect one = fm.boundingRect(QRect(0, 0, 400, 100), Qt::TextWordWrap, create->GetTipText());
    // For a short tip the size is exactly the word-wrapped bounding box, 12 pixels wider and no
    // taller.
    EXPECT_EQ(small.cx, one.width() + 12);
    EXPECT_EQ(small.cy, one.height());
}

// ---- link labels ----------------------------------------------------------------------------

TEST(TimelineLinkLabel, Table)
{
    const SYSTEMTIME begin = Utc(2024, 5, 1, 8, 0, 0);
    struct Case {
        const char* name;
        SYSTEMTIME end;
        const char* expected;
    };
    // Under one hour the label is "< 1 h"; otherwise it gives whole days and the hours left over,
    // cut down, so 24 h 59 min is "1 d 0 h". An end before the beginning, or a zero time, gives no
    // label.
    const Case cases[] = {
        {"same time", begin, "< 1 h"},
        {"59 minutes 59 seconds", Utc(2024, 5, 1, 8, 59, 59), "< 1 h"},
        {"one hour", Utc(2024, 5, 1, 9, 0, 0), "0 d 1 h"},
        {"25 hours", Utc(2024, 5, 2, 9, 0, 0), "1 d 1 h"},
        {"a day and 59 minutes", Utc(2024, 5, 2, 8, 59, 0), "1 d 0 h"},
        {"40 days", Utc(2024, 6, 10, 8, 0, 0), "40 d 0 h"},
        {"right event earlier", Utc(2024, 5, 1, 7, 0, 0), ""},
        {"no time", SYSTEMTIME{}, ""},
    };
    for (const Case& c : cases) {
        CLinkLnPicElement link(nullptr);
        link.SetBeginTime(begin);
        link.SetEndTime(c.end);
        EXPECT_EQ(link.GetLabel(), QString::fromLatin1(c.expected)) << c.name;
    }
}

TEST(TimelineLabels, DateAndElapsedTexts)
{
    CEndTimeElement label(nullptr);
    // 23:30 UTC on 31 December is already 1 January in local time.
    label.SetTime(Utc(2023, 12, 31, 23, 30, 0)); // already 2024 in Berlin
    EXPECT_EQ(label.GetText(), "2024/01/01");
    CElapsedTimeElement elapsed(nullptr);
    elapsed.SetElapsed(3, 7);
    EXPECT_EQ(elapsed.GetText(), "Elapsed time: 3 days 7 hours");
}

// ---- selection ------------------------------------------------------------------------------

TEST(TimelineSelection, StructuralElementsAreNeverSelected)
{
    // Asking to select these types is ignored.
    for (int type : {TM_TYPE_ELAPSED, TM_TYPE_ENDTIME, TM_TYPE_LINK}) {
        std::unique_ptr<CPictureElement> e(GetPicElementFactory()->CreateElement(type, nullptr, nullptr));
        e->SetSelected(true);
        EXPECT_FALSE(e->IsSelected()) << type;
    }
    for (int type : {TM_TYPE_CREATE, TM_TYPE_BENCHMARK, TM_TYPE_EXECUTE, TM_TYPE_REVIEW}) {
        std::unique_ptr<CPictureElement> e(NewEvent(type, Utc(2024, 1, 1)));
        e->SetSelected(true);
        EXPECT_TRUE(e->IsSelected()) << type;
        e->SetSelected(false);
        EXPECT_FALSE(e->IsSelected()) << type;
    }
}

TEST(TimelineElement, CopyResetAndClone)
{
    auto bench = Make<CBenchmarkPicElement>(TM_TYPE_BENCHMARK, Utc(2024, 1, 1, 1));
    bench->SetArea(CRect(10, 20, 28, 38));
    bench->SetSelected(true);
    CCreatePicElement other(nullptr, nullptr);
    other.SetTime(Utc(2020, 2, 2));
    // CopyFrom takes the area, type and selection but keeps the target's own time.
    other.CopyFrom(*bench);
    EXPECT_EQ(other.GetArea(), CRect(10, 20, 28, 38));
    EXPECT_EQ(other.GetType(), TM_TYPE_BENCHMARK);
    EXPECT_TRUE(other.IsSelected());
    EXPECT_EQ(other.GetTime(), Utc(2020, 2, 2)); // the time is not copied

    // A clone keeps the area and type of its source.
    std::unique_ptr<CPictureElement> clone(bench->Clone());
    EXPECT_EQ(clone->GetArea(), bench->GetArea());
    EXPECT_EQ(clone->GetType(), TM_TYPE_BENCHMARK);

    // The text is built first, so the test can see that Reset clears it.
    bench->BuildTipText();
    bench->Reset();
    // After a reset the type is -1, the area is null, and the text, selection and time are empty.
    EXPECT_EQ(bench->GetType(), -1);
    EXPECT_TRUE(bench->GetArea().IsRectNull());
    EXPECT_TRUE(bench->GetTipText().isEmpty());
    EXPECT_FALSE(bench->IsSelected());
    EXPECT_EQ(bench->GetTime(), SYSTEMTIME{});
}

// ---- data-folder marks ----------------------------------------------------------------------

namespace {
// The marks of the benchmarks in body order; other element types are skipped.
std::vector<int> Marks(const CTimelineBody& body)
{
    std::vector<int> marks;
    for (CPictureElement* e : body.GetElements()) {
        if (e->GetType() == TM_TYPE_BENCHMARK)
            marks.push_back(static_cast<CBenchmarkPicElement*>(e)->GetDataFolderMark());
    }
    return marks;
}

// index counts benchmarks only. The post-increment compares before counting up, so index 0 is the
// first benchmark. Returns null when there are fewer benchmarks.
CBenchmarkPicElement* BenchAt(const CTimelineBody& body, int index)
{
    int seen = 0;
    for (CPictureElement* e : body.GetElements()) {
        if (e->GetType() == TM_TYPE_BENCHMARK && seen++ == index)
            return static_cast<CBenchmarkPicElement*>(e);
    }
    return nullptr;
}
} // namespace

TEST(TimelineDataFolderMark, EachMarkStaysOnOneBenchmark)
{
    CTimelineBody body(GetPicElementFactory(), nullptr);
    body.SetVirtualSize(400, 50);
    for (int h = 1; h <= 3; ++h)
        body.AddElement(NewEvent(TM_TYPE_BENCHMARK, Utc(2024, 1, 1, h)));
    BenchAt(body, 0)->SetDataFolderMark(1);
    BenchAt(body, 2)->SetDataFolderMark(2);
    EXPECT_EQ(Marks(body), (std::vector<int>{1, 0, 2}));
    // Taking mark 1 clears it from the element that carried it.
    BenchAt(body, 1)->SetDataFolderMark(1);
    EXPECT_EQ(Marks(body), (std::vector<int>{0, 1, 2}));
    // Mark 2 on the same element: no element carries 1 any more, 2 moved.
    BenchAt(body, 1)->SetDataFolderMark(2);
    EXPECT_EQ(Marks(body), (std::vector<int>{0, 2, 0}));
    // Mark 1 is on no element, so its time is zero; mark 2 gives the 2:00 benchmark's time; 3 is
    // not a mark and gives zero.
    EXPECT_EQ(body.GetDataFolderTime(1), SYSTEMTIME{});
    EXPECT_EQ(body.GetDataFolderTime(2), Utc(2024, 1, 1, 2));
    EXPECT_EQ(body.GetDataFolderTime(3), SYSTEMTIME{});
    body.ClearDataFolderMark(false);
    EXPECT_EQ(Marks(body), (std::vector<int>{0, 0, 0}));
}

TEST_F(TaskFixture, SelectingAnExecutionMarksItsBenchmarksAndTellsTheWindow)
{
    // Benchmarks at 1:00 and 2:00, execution at 3:00, benchmarks at 4:00 and 5:00, next
    // execution at 6:00: the execution's pair is (2:00, 5:00).
    for (int h : {1, 2, 4, 5}) {
        CBenchmarkInfo b;
        b.SetDataFolderName(QStringLiteral("bm%1").arg(h));
        ASSERT_TRUE(m_task.AddBenchmarkInfo(b, Utc(2024, 2, 1, h), QString()));
    }
    for (int h : {3, 6}) {
        CExecuteHistory e;
        e.SetStartTime(Utc(2024, 2, 1, h));
        ASSERT_TRUE(m_task.AddNewExecuteNode(e));
    }
    SYSTEMTIME before, after;
    // The task's own answer for the execution at 3:00, used below as the expected pair.
    ASSERT_TRUE(m_task.GetCmpBnchmrkByExecTm(Utc(2024, 2, 1, 3), before, after));

    tltest::RecordingHost host;
    CTimelineBody body(GetPicElementFactory(), &host);
    body.SetVirtualSize(600, 50);
    body.SetChange(&m_task);
    for (int h = 1; h <= 6; ++h)
        body.AddElement(NewEvent(h == 3 || h == 6 ? TM_TYPE_EXECUTE : TM_TYPE_BENCHMARK, Utc(2024, 2, 1, h), &m_task));
    BenchAt(body, 0)->SetDataFolderMark(1); // an old mark goes away
    BenchAt(body, 2)->SetDataFolderMark(2);

    // Selecting the 3:00 execution puts mark 1 on the 2:00 benchmark and mark 2 on the 5:00 one;
    // over the benchmarks at 1, 2, 4 and 5 that reads {0, 1, 0, 2}.
    body.FindElementByTime(Utc(2024, 2, 1, 3))->SetSelected(true);
    EXPECT_EQ(Marks(body), (std::vector<int>{0, 1, 0, 2}));
    ASSERT_EQ(host.sent.size(), 1u);
    EXPECT_EQ(host.sent[0].msg, WM_USER + 2);
    EXPECT_EQ(host.sent[0].first, before);
    EXPECT_EQ(host.sent[0].second, after);
    EXPECT_EQ(before, Utc(2024, 2, 1, 2));
    EXPECT_EQ(after, Utc(2024, 2, 1, 5));

    // Without an owner the element does nothing.
    auto lone = Make<CExecutePicElement>(TM_TYPE_EXECUTE, Utc(2024, 2, 1, 3), &m_task);
    lone->SetSelected(true);
    EXPECT_EQ(host.sent.size(), 1u);
}

// ---- drawing --------------------------------------------------------------------------------

namespace {
QImage Canvas(const QColor& fill)
{
    // A fixed ARGB format, so pixelColor compares exact colours.
    QImage img(120, 80, QImage::Format_ARGB32);
    img.fill(fill);
    return img;
}
bool IsColour(const QImage& img, int x, int y, const QColor& c) { return img.pixelColor(x, y) == c; }
} // namespace

TEST(TimelineDraw, PicturesKeepTheBackgroundAndBadgesSitAboveTheRightHalf)
{
    for (UINT id : {IDB_TM_CREATE, IDB_TM_EXECUTE, IDB_TM_FIRST_DATAFOLDER, IDB_TM_SECOND_DATAFOLDER, IDB_TM_BENCHMARK}) {
        const QImage img = timeline::PictureImage(id);
        // Every picture is 16 x 16 with a transparent top-right corner.
        ASSERT_EQ(img.size(), QSize(16, 16)) << id;
        EXPECT_EQ(qAlpha(img.pixel(15, 0)), 0) << id << ": corner should be transparent";
    }

    auto bench = Make<CBenchmarkPicElement>(TM_TYPE_BENCHMARK, Utc(2024, 1, 1));
    bench->SetArea(CRect(40, 40, 58, 58));
    QImage img = Canvas(Qt::red);
    {
        QPainter dc(&img);
        bench->Draw(dc);
    }
    // The icon is drawn at the top-left of the area without scaling, so its corner pixel (15, 0)
    // lands on (55, 40), and the red ground stays there.
    EXPECT_TRUE(IsColour(img, 40 + 15, 40, Qt::red)); // transparent corner of the icon
    EXPECT_FALSE(IsColour(img, 40 + 8, 40 + 15, Qt::red)); // the bars
    EXPECT_TRUE(IsColour(img, 49 + 5, 31 + 5, Qt::red)); // no badge without a mark

    bench->SetDataFolderMark(1);
    img = Canvas(Qt::red);
    {
        QPainter dc(&img);
        bench->Draw(dc);
    }
    // The badge's upper left corner is (left + width / 2, top - height / 2) = (49, 31).
    EXPECT_FALSE(IsColour(img, 49 + 5, 31 + 5, Qt::red));
}

TEST(TimelineDraw, SelectionHandlesOnCornersAndMidpoints)
{
    auto create = Make<CCreatePicElement>(TM_TYPE_CREATE, Utc(2024, 1, 1));
    create->SetArea(CRect(40, 20, 60, 40));
    create->SetSelected(true);
    QImage img = Canvas(Qt::white);
    {
        QPainter dc(&img);
        create->Draw(dc);
    }
    const QColor black(Qt::black);
    // Each 4 x 4 square spans the point minus 2 to the point plus 2.
    for (const QPoint& p : {QPoint(40, 20), QPoint(50, 20), QPoint(60, 20), QPoint(40, 30), QPoint(60, 30),
                            QPoint(40, 40), QPoint(50, 40), QPoint(60, 40)}) {
        EXPECT_TRUE(IsColour(img, p.x() - 2, p.y() - 2, black)) << p.x() << "," << p.y();
        EXPECT_TRUE(IsColour(img, p.x() + 1, p.y() + 1, black)) << p.x() << "," << p.y();
        // Three pixels above the handle's point is outside its square.
        EXPECT_FALSE(IsColour(img, p.x() + 2, p.y() - 3, black)) << p.x() << "," << p.y();
    }
    create->SetSelected(false);
    img = Canvas(Qt::white);
    {
        QPainter dc(&img);
        create->Draw(dc);
    }
    // Once deselected, the corner handle at (60, 40) is no longer drawn.
    EXPECT_TRUE(IsColour(img, 60, 40, Qt::white));
}

TEST(TimelineDraw, ReviewIconFileDrawsWithoutItsBackground)
{
    // A 24-bit icon file as the review catalogue writes it: white ground, a blue square.
    QTemporaryDir dir;
    // A format without alpha, so any transparency has to come from the loader.
    QImage icon(16, 16, QImage::Format_RGB888);
    icon.fill(Qt::white);
    for (int y = 4; y < 12; ++y)
        for (int x = 4; x < 12; ++x)
            icon.setPixelColor(x, y, Qt::blue);
    const QString path = dir.filePath("icon.bmp");
    ASSERT_TRUE(icon.save(path, "BMP"));
    // The loader makes the white ground transparent and keeps the blue square opaque; a missing
    // file gives a null image.
    const QImage loaded = timeline::LoadTransparentIcon(path);
    ASSERT_EQ(loaded.size(), QSize(16, 16));
    EXPECT_EQ(qAlpha(loaded.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(loaded.pixel(8, 8)), 255);
    EXPECT_TRUE(timeline::LoadTransparentIcon(dir.filePath("missing.bmp")).isNull());

    // A review element whose icon cannot be found draws nothing and keeps no icon.
    auto review = Make<CReviewPicElement>(TM_TYPE_REVIEW, Utc(2024, 1, 1));
    review->SetArea(CRect(10, 10, 28, 28));
    QImage img = Canvas(Qt::red);
    {
        QPainter dc(&img);
        review->Draw(dc);
    }
    EXPECT_TRUE(review->GetIcon().isNull());
    // The middle of the area keeps the red ground.
    EXPECT_TRUE(IsColour(img, 18, 18, Qt::red));
}

TEST(TimelineDraw, LinkLineAlwaysDrawnLabelOnlyWhenComputable)
{
    CLinkLnPicElement link(nullptr);
    // The line runs at the middle height, 40, of the area from 30 to 50.
    link.SetArea(CRect(10, 30, 70, 50));
    link.SetBeginTime(Utc(2024, 1, 1, 10));
    link.SetEndTime(Utc(2024, 1, 1, 9)); // earlier: no label
    QImage img = Canvas(Qt::white);
    {
        QPainter dc(&img);
        link.Draw(dc);
    }
    EXPECT_TRUE(IsColour(img, 40, 40, Qt::black)); // the line at the middle height
    bool anyLabel = false;
    // Rows 22 to 37 above the line must stay white when the end is earlier than the beginning.
    for (int y = 22; y < 38; ++y)
        for (int x = 10; x < 70; ++x)
            anyLabel |= !IsColour(img, x, y, Qt::white);
    EXPECT_FALSE(anyLabel);

    // From 10:00 on 1 January to 11:00 on 3 January is 49 hours, which the label rule gives as "2
    // d 1 h".
    link.SetEndTime(Utc(2024, 1, 3, 11));
    img = Canvas(Qt::white);
    {
        QPainter dc(&img);
        // The painter is given a font before drawing the label text.
        QFont f("Arial");
        f.setPixelSize(11);
        dc.setFont(f);
        link.Draw(dc);
    }
    for (int y = 22; y < 38; ++y)
        for (int x = 10; x < 70; ++x)
            anyLabel |= !IsColour(img, x, y, Qt::white);
    EXPECT_TRUE(anyLabel);
}
