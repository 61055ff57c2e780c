// The timeline file: structure, round trips, partial files and failed saves.
#include "CMCommonUtil.h"
#include "Markup.h"
#include "TestUtil.h"
#include "TimelineIds.h"
#include "TimelineTestUtil.h"
#include <QFile>
#include <QDir>
#include <gtest/gtest.h>

using tltest::NewEvent;
using tltest::Utc;

namespace {

// gtest builds a new fixture for every test, so each test gets its own m_dir; Path, Write and Read
// all name files inside it and default to timeline.xml, which lets a test compare a second save
// with the first by file name alone.
class FileFixture : public ::testing::Test {
protected:
    QString Path(const QString& name = "timeline.xml") const { return m_dir.file(name); }
    bool Write(const QString& text, const QString& name = "timeline.xml") const
    {
        // Text is written as UTF-8 and Read decodes it the same way, so a read, edit and write
        // cycle (as in VersionReadIsWrittenBack) keeps characters such as the ü in the benchmark
        // note intact.
        return zctest::WriteAll(Path(name), text.toUtf8());
    }
    QString Read(const QString& name = "timeline.xml") const { return QString::fromUtf8(zctest::ReadAll(Path(name))); }

    zctest::ScratchDir m_dir;
};

// A body holding one event of every kind with all fields set, laid out at height 50.
void Fill(CTimelineBody& body)
{
    // Only the height is pinned here; tests using Fill compare the loaded width with the saved
    // body's width rather than with a fixed number.
    body.SetVirtualSize(0, 50);
    // The 125 milliseconds let the round trip check that event times keep sub-second precision
    // through the file.
    auto* create = static_cast<CCreatePicElement*>(NewEvent(TM_TYPE_CREATE, Utc(2024, 6, 1, 8, 0, 0, 125)));
    // The creator holds <, >, & and a double quote, each of which XML text must escape, so a
    // matching round trip shows the writer escapes them and the reader restores them.
    create->SetCreator(QString::fromUtf8("ann <lead> & \"co\""));
    body.AddElement(create);
    auto* bench = static_cast<CBenchmarkPicElement*>(NewEvent(TM_TYPE_BENCHMARK, Utc(2024, 6, 1, 9)));
    bench->SetExecutor("bob");
    bench->SetBenchmarkType(3);
    bench->SetBenchmarkNote(QString::fromUtf8("before: Zürich core"));
    body.AddElement(bench);
    auto* exec = static_cast<CExecutePicElement*>(NewEvent(TM_TYPE_EXECUTE, Utc(2024, 6, 2, 10)));
    exec->SetExecutor("cy");
    exec->SetExecuteType(1);
    exec->SetExecuteNote("rollback");
    exec->SetChangeId("Change2");
    body.AddElement(exec);
    auto* review = static_cast<CReviewPicElement*>(NewEvent(TM_TYPE_REVIEW, Utc(2024, 6, 3, 11, 30)));
    review->SetCreator("dee");
    review->SetNewCreate(false);
    review->SetTaskName("Peer review");
    review->SetStatusName("Approved");
    // A tab is a character XML may carry as it is; TextThatXmlCannotCarryStillReloads covers the
    // characters it may not.
    review->SetNote("ok\twith tab");
    body.AddElement(review);
}

} // namespace

TEST_F(FileFixture, NeverLoadedStripWritesVersion500AndTheWholeStructure)
{
    // No LoadTimeline call comes before this save, so the version written, 500, is the body's own
    // value rather than one read from a file.
    CTimelineBody body(GetPicElementFactory(), nullptr);
    body.SetVirtualSize(640, 50);
    ASSERT_TRUE(body.SaveTimeline(Path()));

    CMarkup xml;
    ASSERT_TRUE(xml.Load(Path()));
    ASSERT_TRUE(xml.FindElem("calyxora"));
    EXPECT_EQ(xml.GetAttrib("version"), "500");
    ASSERT_TRUE(xml.IntoElem());
    ASSERT_TRUE(xml.FindElem("timeline"));
    ASSERT_TRUE(xml.IntoElem());
    int w = 0, h = 0;
    EXPECT_TRUE(xml.FindData("virtualwidth", w));
    EXPECT_TRUE(xml.FindData("virtualheight", h));
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 50);
    // The type stands on the start wrapper itself, on the inner element for the other two.
    ASSERT_TRUE(xml.FindElem("starttimeelem"));
    EXPECT_EQ(xml.GetAttrib("type"), "1");
    // FindChildElem searches inside the current element without entering it, so the position stays
    // on the wrapper and the next FindElem goes on among the wrapper's siblings.
    ASSERT_TRUE(xml.FindChildElem("element"));
    EXPECT_TRUE(xml.GetChildAttrib("type").isEmpty());
    ASSERT_TRUE(xml.FindElem("endtime"));
    ASSERT_TRUE(xml.FindChildElem("element"));
    EXPECT_EQ(xml.GetChildAttrib("type"), "1");
    ASSERT_TRUE(xml.FindElem("ElapseTimeElem"));
    ASSERT_TRUE(xml.FindChildElem("element"));
    EXPECT_EQ(xml.GetChildAttrib("type"), "0");
    ASSERT_TRUE(xml.FindElem("timelinebody"));
    EXPECT_FALSE(xml.FindChildElem("element")); // empty
    // FindElem with no name matches any next sibling, so false here means timelinebody is the last
    // child of timeline.
    EXPECT_FALSE(xml.FindElem());               // nothing after it
}

TEST_F(FileFixture, FieldsAreWrittenInOrder)
{
    CTimelineBody body(GetPicElementFactory(), nullptr);
    Fill(body);
    ASSERT_TRUE(body.SaveTimeline(Path()));
    CMarkup xml;
    ASSERT_TRUE(xml.Load(Path()));
    ASSERT_TRUE(xml.FindElem("calyxora") && xml.IntoElem() && xml.FindElem("timeline") && xml.IntoElem());
    ASSERT_TRUE(xml.FindElem("timelinebody") && xml.IntoElem());
    const QStringList base{"time", "areatop", "areabottom", "arealeft", "arearight"};
    // Fill adds four events, yet seven elements are expected: an element of type "2" holding
    // begintime and endtime sits between each pair of neighbouring events, so the list alternates
    // event, link, event. Every element starts with the same five fields, and the review element
    // lists "time" a second time after isnewcreate.
    const std::vector<std::pair<QString, QStringList>> expected = {
        {"3", base + QStringList{"creator", "createtime"}},
        {"2", base + QStringList{"begintime", "endtime"}},
        {"4", base + QStringList{"executor", "benchmarktype", "benchmarktime", "benchmarknote"}},
        {"2", base + QStringList{"begintime", "endtime"}},
        {"5", base + QStringList{"executor", "executetype", "executetime", "executenote", "changeid"}},
        {"2", base + QStringList{"begintime", "endtime"}},
        {"6", base + QStringList{"creator", "isnewcreate", "time", "taskname", "statusname", "note"}},
    };
    // For each element the loop steps inside, collects every child tag in document order, then
    // steps back out so the next FindElem("element") carries on among the body's children.
    for (const auto& [type, fields] : expected) {
        ASSERT_TRUE(xml.FindElem("element"));
        EXPECT_EQ(xml.GetAttrib("type"), type);
        ASSERT_TRUE(xml.IntoElem());
        QStringList names;
        while (xml.FindElem())
            names << xml.GetTagName();
        EXPECT_EQ(names, fields) << "type " << type.toStdString();
        xml.OutOfElem();
    }
    // No eighth element: links are written only between events, never before the first or after
    // the last.
    EXPECT_FALSE(xml.FindElem("element"));
}

TEST_F(FileFixture, RoundTripKeepsEveryFieldOrderAndArea)
{
    CTimelineBody saved(GetPicElementFactory(), nullptr);
    Fill(saved);
    // Areas as saved, even when they are not what a layout would give.
    CRect odd = saved.GetElements()[2]->GetArea();
    odd.OffsetRect(5, -3);
    saved.GetElements()[2]->SetArea(odd);
    ASSERT_TRUE(saved.SaveTimeline(Path()));

    CTimelineBody loaded(GetPicElementFactory(), nullptr);
    ASSERT_TRUE(loaded.LoadTimeline(Path()));
    // 500 is what a body that never loaded a file writes, as
    // NeverLoadedStripWritesVersion500AndTheWholeStructure checks.
    EXPECT_EQ(loaded.GetVersion(), 500);
    EXPECT_EQ(loaded.GetVirtualWidth(), saved.GetVirtualWidth());
    EXPECT_EQ(loaded.GetVirtualHeight(), 50);
    ASSERT_EQ(loaded.GetElementCount(), saved.GetElementCount());
    for (int i = 0; i < saved.GetElementCount(); ++i) {
        const CPictureElement* a = saved.GetElements()[static_cast<size_t>(i)];
        const CPictureElement* b = loaded.GetElements()[static_cast<size_t>(i)];
        EXPECT_EQ(a->GetType(), b->GetType()) << i;
        EXPECT_EQ(a->GetArea(), b->GetArea()) << i;
        EXPECT_EQ(a->GetTime(), b->GetTime()) << i;
        // Each loaded element must point back to the body that loaded it, not to the one that
        // saved the file.
        EXPECT_EQ(b->GetOwner(), &loaded);
    }
    const auto& e = loaded.GetElements();
    auto* create = static_cast<CCreatePicElement*>(e[0]);
    EXPECT_EQ(create->GetCreator(), QString::fromUtf8("ann <lead> & \"co\""));
    EXPECT_EQ(create->GetTime(), Utc(2024, 6, 1, 8, 0, 0, 125)); // to the millisecond
    // The link's begin and end times are its neighbours' times: the create event at 08:00:00.125
    // and the benchmark at 09:00.
    auto* link = static_cast<CLinkLnPicElement*>(e[1]);
    EXPECT_EQ(link->GetBeginTime(), Utc(2024, 6, 1, 8, 0, 0, 125));
    EXPECT_EQ(link->GetEndTime(), Utc(2024, 6, 1, 9));
    auto* bench = static_cast<CBenchmarkPicElement*>(e[2]);
    EXPECT_EQ(bench->GetExecutor(), "bob");
    EXPECT_EQ(bench->GetBenchmarkType(), 3);
    EXPECT_EQ(bench->GetBenchmarkNote(), QString::fromUtf8("before: Zürich core"));
    auto* exec = static_cast<CExecutePicElement*>(e[4]);
    EXPECT_EQ(exec->GetExecutor(), "cy");
    EXPECT_EQ(exec->GetExecuteType(), 1);
    EXPECT_EQ(exec->GetExecuteNote(), "rollback");
    EXPECT_EQ(exec->GetChangeId(), "Change2");
    auto* review = static_cast<CReviewPicElement*>(e[6]);
    EXPECT_EQ(review->GetCreator(), "dee");
    EXPECT_FALSE(review->IsNewCreate());
    EXPECT_EQ(review->GetTaskName(), "Peer review");
    EXPECT_EQ(review->GetStatusName(), "Approved");
    EXPECT_EQ(review->GetNote(), "ok\twith tab");
    EXPECT_EQ(review->GetTime(), Utc(2024, 6, 3, 11, 30));

    // The structural elements come back too.
    EXPECT_EQ(loaded.GetStartTimeElement()->GetTime(), saved.GetStartTimeElement()->GetTime());
    EXPECT_EQ(loaded.GetStartTimeElement()->GetArea(), saved.GetStartTimeElement()->GetArea());
    EXPECT_EQ(loaded.GetEndTimeElement()->GetTime(), saved.GetEndTimeElement()->GetTime());
    EXPECT_EQ(loaded.GetEndTimeElement()->GetArea(), saved.GetEndTimeElement()->GetArea());
    // From the create event at 08:00:00.125 on the first day to the review at 11:30 two days later
    // is 2 days, 3 hours and about 29 minutes; the expected 2 and 3 keep the whole days and hours
    // and leave out the rest.
    EXPECT_EQ(loaded.GetElapsedTimeElement()->GetElapsedDays(), 2);
    EXPECT_EQ(loaded.GetElapsedTimeElement()->GetElapsedHours(), 3);

    // Saving what was loaded gives the same file.
    ASSERT_TRUE(loaded.SaveTimeline(Path("again.xml")));
    // Comparing the full texts checks that a load followed by a save changes nothing, including
    // version, areas, field order and escaping.
    EXPECT_EQ(Read("again.xml"), Read());
}

TEST_F(FileFixture, ReviewElementKeepsBothTimeChildren)
{
    CTimelineBody body(GetPicElementFactory(), nullptr);
    body.SetVirtualSize(0, 50);
    // The last millisecond of a leap day checks that neither a day rollover nor millisecond
    // rounding enters the written time.
    body.AddElement(NewEvent(TM_TYPE_REVIEW, Utc(2024, 2, 29, 23, 59, 59, 999)));
    ASSERT_TRUE(body.SaveTimeline(Path()));
    CMarkup xml;
    ASSERT_TRUE(xml.Load(Path()));
    ASSERT_TRUE(xml.FindElem("calyxora") && xml.IntoElem() && xml.FindElem("timeline") && xml.IntoElem() &&
                xml.FindElem("timelinebody") && xml.IntoElem() && xml.FindElem("element") && xml.IntoElem());
    QString first, second;
    // Each FindData call moves forward from the last match, so the second call finds the second
    // "time" child rather than the first one again.
    ASSERT_TRUE(xml.FindData("time", first));
    ASSERT_TRUE(xml.FindData("time", second));
    EXPECT_EQ(first, second);
    // Both children hold exactly the string TransformSystimeToString gives for the event time.
    EXPECT_EQ(first, CCMCommonUtil::TransformSystimeToString(Utc(2024, 2, 29, 23, 59, 59, 999)));

    CTimelineBody loaded(GetPicElementFactory(), nullptr);
    ASSERT_TRUE(loaded.LoadTimeline(Path()));
    ASSERT_EQ(loaded.GetElementCount(), 1);
    EXPECT_EQ(loaded.GetElements()[0]->GetTime(), Utc(2024, 2, 29, 23, 59, 59, 999));
}

TEST_F(FileFixture, VersionReadIsWrittenBack)
{
    CTimelineBody body(GetPicElementFactory(), nullptr);
    Fill(body);
    ASSERT_TRUE(body.SaveTimeline(Path()));
    QString text = Read();
    // Editing the text sets the version attribute to 612, a value the body would not write by
    // itself, so finding it again after a reload and a save shows the version read from a file is
    // kept and written back.
    text.replace("version=\"500\"", "version=\"612\"");
    ASSERT_TRUE(Write(text));
    CTimelineBody loaded(GetPicElementFactory(), nullptr);
    ASSERT_TRUE(loaded.LoadTimeline(Path()));
    EXPECT_EQ(loaded.GetVersion(), 612);
    ASSERT_TRUE(loaded.SaveTimeline(Path("again.xml")));
    EXPECT_TRUE(Read("again.xml").contains("version=\"612\""));
}

namespace {
// A file in the saved form with the body's "element" entries given as text.
QString FileWith(const QString& bodyElements, const QString& sizePart = "<virtualwidth>500</virtualwidth><virtualheight>60</virtualheight>")
{
    // The start label's area is written as arealeft 2, areatop 21, arearight 72, areabottom 39,
    // which PartialFilesKeepWhatWasReadBefore recognises as CRect(2, 21, 72, 39); passing another
    // sizePart lets a case drop one of the size fields.
    return "<?xml version=\"1.0\"?><calyxora version=\"500\"><timeline>" + sizePart +
           "<starttimeelem type=\"1\"><element><time>2024-01-01_08-00-00.000</time><areatop>21</areatop>"
           "<areabottom>39</areabottom><arealeft>2</arealeft><arearight>72</arearight>"
           "<endtime>2024-01-01_08-00-00.000</endtime></element></starttimeelem>"
           "<endtime><element type=\"1\"><time>2024-01-02_08-00-00.000</time></element></endtime>"
           "<ElapseTimeElem><element type=\"0\"><time>0000-00-00_00-00-00.000</time></element></ElapseTimeElem>"
           "<timelinebody>" + bodyElements + "</timelinebody></timeline></calyxora>";
}
// Builds one body element at the given hour of the first day. A null typeAttr writes
// type="<type>"; any non-null string, even an empty one, replaces the whole attribute text, so ""
// yields an element with no type. Example: Event(4, 3) gives type="4", time 03-00-00.000, arealeft
// 300 and arearight 318.
QString Event(int type, int hour, const QString& typeAttr = QString())
{
    // QString() is null while "" is empty but not null; isNull tells them apart, where isEmpty
    // would treat both alike and lose the no-type case.
    const QString attr = typeAttr.isNull() ? QStringLiteral(" type=\"%1\"").arg(type) : typeAttr;
    return QStringLiteral("<element%1><time>2024-01-01_%2-00-00.000</time><areatop>1</areatop><areabottom>2</areabottom>"
                          "<arealeft>%3</arealeft><arearight>%4</arearight></element>")
        .arg(attr)
        .arg(hour, 2, 10, QLatin1Char('0'))
        .arg(hour * 100)
        .arg(hour * 100 + 18);
}
} // namespace

TEST_F(FileFixture, PartialFilesKeepWhatWasReadBefore)
{
    // One row per file shape, checked against a body that was given a size before loading.
    struct Case {
        const char* name;
        QString text;
        int count;          // elements read
        int width;          // virtual width afterwards (the body starts at 999 x 99)
        bool startLoaded;   // the start label took the file's area
        bool complete;      // LoadTimeline's result
    };
    // Traced: "third element has no type" stops at the typeless element, so the fourth (type 6) is
    // never read, giving 2 and false; "unknown types are skipped" drops 9 and -1 but reads on,
    // giving 2 and true; "virtual height missing" keeps width 999 although virtualwidth is in the
    // file, so the size is applied only once both values are read, and nothing after it loads.
    const Case cases[] = {
        {"complete", FileWith(Event(4, 1) + Event(2, 2) + Event(5, 3)), 3, 500, true, true},
        {"third element has no type", FileWith(Event(4, 1) + Event(2, 2) + Event(5, 3, "") + Event(6, 4)), 2, 500, true, false},
        {"unknown types are skipped", FileWith(Event(9, 1) + Event(4, 2) + Event(-1, 3) + Event(6, 4)), 2, 500, true, true},
        {"type is not a number", FileWith(Event(4, 1) + Event(0, 2, " type=\"x\"")), 1, 500, true, false},
        {"virtual height missing", FileWith(Event(4, 1), "<virtualwidth>500</virtualwidth>"), 0, 999, false, false},
        {"no timeline", "<calyxora version=\"500\"><other/></calyxora>", 0, 999, false, false},
        {"not XML", "<calyxora><timeline>", 0, 999, false, false},
        {"empty file", "", 0, 999, false, false},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(Write(c.text));
        CTimelineBody body(GetPicElementFactory(), nullptr);
        // 999 x 99 appears in no case file, so a width still at 999 afterwards shows the file's
        // size was not taken.
        body.SetVirtualSize(999, 99);
        EXPECT_EQ(body.LoadTimeline(Path()), c.complete) << c.name;
        EXPECT_EQ(body.GetElementCount(), c.count) << c.name;
        EXPECT_EQ(body.GetVirtualWidth(), c.width) << c.name;
        // The start label's area is compared with the one FileWith writes; a match means loading
        // got as far as the start label.
        EXPECT_EQ(body.GetStartTimeElement()->GetArea() == CRect(2, 21, 72, 39), c.startLoaded) << c.name;
    }
}

TEST_F(FileFixture, ElementWithAMissingFieldKeepsTheFieldsBeforeIt)
{
    // The benchmark lacks "benchmarktype": executor is read, the rest keeps its defaults; the
    // reading of the strip goes on with the next element.
    const QString bench =
        "<element type=\"4\"><time>2024-01-01_05-00-00.000</time><areatop>1</areatop><areabottom>2</areabottom>"
        "<arealeft>3</arealeft><arearight>4</arearight><executor>eve</executor>"
        "<benchmarktime>2024-01-01_06-00-00.000</benchmarktime><benchmarknote>n</benchmarknote></element>";
    ASSERT_TRUE(Write(FileWith(bench + Event(5, 7))));
    CTimelineBody body(GetPicElementFactory(), nullptr);
    EXPECT_TRUE(body.LoadTimeline(Path()));
    // Two elements come back although the benchmark's read stopped early: a missing field ends
    // only that element, unlike a missing type, which ends the whole body.
    ASSERT_EQ(body.GetElementCount(), 2);
    auto* b = static_cast<CBenchmarkPicElement*>(body.GetElements()[0]);
    EXPECT_EQ(b->GetExecutor(), "eve");
    EXPECT_EQ(b->GetTime(), Utc(2024, 1, 1, 5));
    // benchmarknote is in the file but comes after the missing field, so it keeps its empty
    // default.
    EXPECT_TRUE(b->GetBenchmarkNote().isEmpty());
    // CRect takes left, top, right, bottom, so the file's arealeft 3, areatop 1, arearight 4 and
    // areabottom 2 give (3, 1, 4, 2).
    EXPECT_EQ(b->GetArea(), CRect(3, 1, 4, 2));
}

TEST_F(FileFixture, FailedSaveKeepsThePreviousFile)
{
    CTimelineBody body(GetPicElementFactory(), nullptr);
    Fill(body);
    ASSERT_TRUE(body.SaveTimeline(Path()));
    // The text after a good save is kept so the failed saves and the factory-less body below can
    // be checked against it.
    const QString before = Read();

    // A folder in the way of the file, and a folder that does not exist.
    ASSERT_TRUE(QDir(m_dir.path()).mkpath("taken.xml"));
    // mkpath made a directory named taken.xml; the save must return false and leave that directory
    // in place.
    EXPECT_FALSE(body.SaveTimeline(Path("taken.xml")));
    EXPECT_TRUE(QFileInfo(Path("taken.xml")).isDir());
    // Parent folders are not created: saving into a path whose folders do not exist returns false.
    EXPECT_FALSE(body.SaveTimeline(Path("missing/dir/timeline.xml")));

    // A body without a factory writes nothing.
    CTimelineBody empty(nullptr, nullptr);
    EXPECT_FALSE(empty.SaveTimeline(Path()));
    EXPECT_FALSE(empty.LoadTimeline(Path()));
    // Neither the factory-less save nor the failed saves touched timeline.xml: its text still
    // equals the first save.
    EXPECT_EQ(Read(), before);
}

TEST_F(FileFixture, TextThatXmlCannotCarryStillReloads)
{
    // Notes come from users and devices: control characters and line breaks must not make the
    // file unreadable.
    CTimelineBody body(GetPicElementFactory(), nullptr);
    body.SetVirtualSize(0, 50);
    auto* bench = static_cast<CBenchmarkPicElement*>(NewEvent(TM_TYPE_BENCHMARK, Utc(2024, 1, 1)));
    // \x01 and the escape character \x1b are control characters XML 1.0 does not allow in text,
    // and XML line-end handling may turn \r\n into \n on reading, so the checks below look only at
    // the start, a middle part and the end of the note.
    bench->SetBenchmarkNote(QString("line one\r\nline two\x01\x1b[0m end"));
    body.AddElement(bench);
    body.AddElement(NewEvent(TM_TYPE_EXECUTE, Utc(2024, 1, 2)));
    ASSERT_TRUE(body.SaveTimeline(Path()));

    CTimelineBody loaded(GetPicElementFactory(), nullptr);
    ASSERT_TRUE(loaded.LoadTimeline(Path()));
    // Three elements: the two events plus the link written between them.
    ASSERT_EQ(loaded.GetElementCount(), 3);
    const QString note = static_cast<CBenchmarkPicElement*>(loaded.GetElements()[0])->GetBenchmarkNote();
    EXPECT_TRUE(note.startsWith("line one")) << note.toStdString();
    EXPECT_TRUE(note.contains("line two")) << note.toStdString();
    EXPECT_TRUE(note.endsWith("end")) << note.toStdString();
}
