/*
 * These tests cover CMarkup, a cursor-based XML document. It keeps a main position on one level
 * and a child position under it: IntoElem and OutOfElem move between levels, FindElem and FindData
 * search forward from after the current main, and AddElem inserts after it. The tests write and
 * read back a document, check each cursor rule, check that the typed readers refuse text they
 * cannot convert, check that text survives escaping and encoding, and check that failed loads and
 * saves leave a clear state or the old file.
 */
#include "Markup.h"
#include "TestUtil.h"
#include <QDir>
#include <gtest/gtest.h>

namespace {

// Writes a small timeline-like document the way the strip body does.
void WriteTimeline(CMarkup& xml)
{
    ASSERT_TRUE(xml.AddElem("calyxora"));
    // An attribute is added to the element that AddElem just made current.
    ASSERT_TRUE(xml.AddAttrib("version", 500));
    // IntoElem right after AddElem steps into the new element, so the next AddElem adds its first
    // child.
    ASSERT_TRUE(xml.IntoElem());
    ASSERT_TRUE(xml.AddElem("timeline"));
    ASSERT_TRUE(xml.IntoElem());
    ASSERT_TRUE(xml.AddElem("virtualwidth", 1200));
    ASSERT_TRUE(xml.AddElem("virtualheight", 90));
    ASSERT_TRUE(xml.AddElem("timelinebody"));
    ASSERT_TRUE(xml.IntoElem());
    for (int type : {3, 4, 6}) {
        ASSERT_TRUE(xml.AddElem("element"));
        ASSERT_TRUE(xml.AddAttrib("type", type));
        ASSERT_TRUE(xml.IntoElem());
        ASSERT_TRUE(xml.AddElem("time", QString("2026-01-0%1 10:00:00").arg(type)));
        ASSERT_TRUE(xml.AddElem("areatop", type * 10));
        // A bool is written as the element's text and read back below with the bool overload of
        // FindData.
        ASSERT_TRUE(xml.AddElem("isnewcreate", type == 6));
        if (type == 6) {
            ASSERT_TRUE(xml.AddElem("time", "2026-02-01 08:00:00")); // a second "time" child
        }
        ASSERT_TRUE(xml.OutOfElem());
    }
    ASSERT_TRUE(xml.OutOfElem());
    ASSERT_TRUE(xml.OutOfElem());
    ASSERT_TRUE(xml.OutOfElem());
    // At the top level there is no parent to step out to, so OutOfElem fails.
    EXPECT_FALSE(xml.OutOfElem()); // already at the top
}

TEST(Markup, WrittenDocumentReadsBackThroughTheSameNavigation)
{
    zctest::ScratchDir dir;
    const QString path = dir.file("task.timeline");
    {
        CMarkup xml;
        WriteTimeline(xml);
        ASSERT_TRUE(xml.Save(path));
    }
    CMarkup xml;
    ASSERT_TRUE(xml.Load(path));
    ASSERT_TRUE(xml.FindElem("calyxora"));
    int version = 0;
    EXPECT_TRUE(xml.GetAttrib("version", version));
    EXPECT_EQ(version, 500);
    ASSERT_TRUE(xml.IntoElem());
    ASSERT_TRUE(xml.FindElem("timeline"));
    ASSERT_TRUE(xml.IntoElem());
    int width = 0, height = 0;
    EXPECT_TRUE(xml.FindData("virtualwidth", width));
    EXPECT_TRUE(xml.FindData("virtualheight", height));
    EXPECT_EQ(width, 1200);
    EXPECT_EQ(height, 90);
    ASSERT_TRUE(xml.FindElem("timelinebody"));
    ASSERT_TRUE(xml.IntoElem());
    std::vector<int> types;
    QStringList lastTimes;
    // Each FindElem moves forward to the next sibling of that name, so the loop visits the three
    // elements in document order.
    while (xml.FindElem("element")) {
        int type = -1;
        ASSERT_TRUE(xml.GetAttrib("type", type));
        types.push_back(type);
        ASSERT_TRUE(xml.IntoElem());
        // Each search starts after the field found before.
        QString time, second;
        int top = 0;
        bool isNew = false;
        EXPECT_TRUE(xml.FindData("time", time));
        EXPECT_TRUE(xml.FindData("areatop", top));
        EXPECT_TRUE(xml.FindData("isnewcreate", isNew));
        EXPECT_EQ(top, type * 10);
        EXPECT_EQ(isNew, type == 6);
        // Only type 6 has a second "time" after "isnewcreate", so this search succeeds once.
        if (xml.FindData("time", second))
            lastTimes.append(second);
        ASSERT_TRUE(xml.OutOfElem());
    }
    EXPECT_EQ(types, (std::vector<int>{3, 4, 6}));
    EXPECT_EQ(lastTimes, QStringList{"2026-02-01 08:00:00"});
    // After the last element the level is exhausted, and stepping out returns to the body.
    EXPECT_TRUE(xml.OutOfElem());
    EXPECT_EQ(xml.GetTagName(), "timelinebody");
}

TEST(Markup, CursorRulesOfEveryOperation)
{
    CMarkup xml;
    ASSERT_TRUE(xml.SetDoc("<root><a>1</a><b x='7'>two<c>3</c></b><a>4</a></root>"));
    // Nothing is current until found.
    EXPECT_EQ(xml.GetTagName(), "");
    EXPECT_FALSE(xml.IntoElem());
    // FindChildElem with no main first takes the first element of the level (the root).
    ASSERT_TRUE(xml.FindChildElem("b"));
    EXPECT_EQ(xml.GetTagName(), "root");
    EXPECT_EQ(xml.GetChildTagName(), "b");
    EXPECT_EQ(xml.GetChildAttrib("x"), "7");
    EXPECT_EQ(xml.GetChildData(), "two"); // its own text, not the child element's
    // IntoElem: the child becomes main.
    ASSERT_TRUE(xml.IntoElem());
    EXPECT_EQ(xml.GetTagName(), "b");
    ASSERT_TRUE(xml.FindElem("a")); // searches after main: the second <a>
    EXPECT_EQ(xml.GetData(), "4");
    EXPECT_FALSE(xml.FindElem("a")); // none after it: position unchanged
    EXPECT_EQ(xml.GetData(), "4");
    // ResetMainPos makes the next search at this level start again from the first element.
    xml.ResetMainPos();
    ASSERT_TRUE(xml.FindElem()); // any name, from the first
    EXPECT_EQ(xml.GetTagName(), "a");
    EXPECT_EQ(xml.GetData(), "1");
    // OutOfElem: the parent becomes main, the old main becomes child.
    ASSERT_TRUE(xml.OutOfElem());
    EXPECT_EQ(xml.GetTagName(), "root");
    EXPECT_EQ(xml.GetChildTagName(), "a");
    // The child search continues after the current child, the first <a>, so it finds the second
    // one.
    EXPECT_TRUE(xml.FindChildElem("a")); // continues after that child
    EXPECT_EQ(xml.GetChildData(), "4");
    xml.ResetChildPos();
    EXPECT_TRUE(xml.FindChildElem("a"));
    EXPECT_EQ(xml.GetChildData(), "1");
    // ResetPos goes back to the document level with nothing current.
    xml.ResetPos();
    EXPECT_EQ(xml.GetTagName(), "");
    EXPECT_TRUE(xml.FindElem("root"));
}

TEST(Markup, AddingPlacesElementsAfterTheCurrentOne)
{
    CMarkup xml;
    ASSERT_TRUE(xml.AddElem("root"));
    // A document has one root, so a second top-level element is refused.
    EXPECT_FALSE(xml.AddElem("second-root")); // one root only
    ASSERT_TRUE(xml.IntoElem());
    ASSERT_TRUE(xml.AddElem("a", "1"));
    ASSERT_TRUE(xml.AddElem("c", "3"));
    xml.ResetMainPos();
    ASSERT_TRUE(xml.FindElem("a"));
    ASSERT_TRUE(xml.AddElem("b", "2")); // after <a>, before <c>
    // AddChildElem adds under the current main <b>, and the new element becomes the child position
    // that AddChildAttrib writes to.
    ASSERT_TRUE(xml.AddChildElem("b1", 5));
    ASSERT_TRUE(xml.AddChildAttrib("k", 9));
    ASSERT_TRUE(xml.AddAttrib("k", "old"));
    // Adding an attribute that already exists replaces its value instead of duplicating it.
    ASSERT_TRUE(xml.AddAttrib("k", "new")); // replaces
    EXPECT_FALSE(xml.AddElem("bad name"));
    EXPECT_FALSE(xml.AddElem(""));
    // Names with a space, empty names and names starting with a digit are refused.
    EXPECT_FALSE(xml.AddAttrib("1x", 1));
    xml.ResetMainPos();
    QStringList order;
    while (xml.FindElem())
        order.append(xml.GetTagName() + "=" + xml.GetData());
    EXPECT_EQ(order, (QStringList{"a=1", "b=2", "c=3"}));

    CMarkup back;
    // GetDoc serialises the document, and SetDoc parses the text back, so the order and attributes
    // can be checked on a separate object.
    ASSERT_TRUE(back.SetDoc(xml.GetDoc()));
    ASSERT_TRUE(back.FindElem("root"));
    ASSERT_TRUE(back.IntoElem());
    ASSERT_TRUE(back.FindElem("b"));
    EXPECT_EQ(back.GetAttrib("k"), "new");
    int v = 0;
    EXPECT_TRUE(back.FindChildData("b1", v));
    EXPECT_EQ(v, 5);
    EXPECT_EQ(back.GetChildAttrib("k"), "9");
    // Data of an element with child elements cannot be replaced.
    EXPECT_FALSE(back.SetData("x"));
    // After the removal the preceding sibling becomes main.
    EXPECT_TRUE(back.RemoveElem()); // <a> becomes main
    EXPECT_EQ(back.GetTagName(), "a");
}

TEST(Markup, TypedReadersRefuseWhatTheyCannotRead)
{
    CMarkup xml;
    ASSERT_TRUE(xml.SetDoc("<r><n> 42 </n><neg>-7</neg><junk>12abc</junk><big>99999999999</big>"
                           "<t>true</t><f>0</f><maybe>yes</maybe><empty/></r>"));
    ASSERT_TRUE(xml.FindElem("r"));
    ASSERT_TRUE(xml.IntoElem());
    struct Case {
        const char* name;
        bool ok;
        int value;
    };
    for (const Case& c : {Case{"n", true, 42}, Case{"neg", true, -7}, Case{"junk", false, 0},
                          Case{"big", false, 0}, Case{"empty", false, 0}, Case{"absent", false, 0}}) {
        // Each lookup resets first, because FindData only searches forward from the cursor.
        xml.ResetMainPos();
        int v = 0;
        // " 42 " is trimmed and accepted. "12abc", a number too large for an int, an empty element
        // and a missing element are all refused, and v stays 0 in each of those cases.
        EXPECT_EQ(xml.FindData(c.name, v), c.ok) << c.name;
        EXPECT_EQ(v, c.value) << c.name;
    }
    struct BoolCase {
        const char* name;
        bool ok;
        bool value;
    };
    // "true" and "0" are read as bools and "yes" is refused.
    for (const BoolCase& c : {BoolCase{"t", true, true}, BoolCase{"f", true, false}, BoolCase{"maybe", false, false}}) {
        xml.ResetMainPos();
        bool v = false;
        EXPECT_EQ(xml.FindData(c.name, v), c.ok) << c.name;
        EXPECT_EQ(v, c.value) << c.name;
    }
    // A missing field leaves the value and the cursor alone.
    xml.ResetMainPos();
    ASSERT_TRUE(xml.FindElem("t"));
    QString s = "kept";
    EXPECT_FALSE(xml.FindData("n", s)); // <n> is before the cursor
    EXPECT_EQ(s, "kept");
    EXPECT_EQ(xml.GetTagName(), "t");
    int missing = 3;
    EXPECT_FALSE(xml.GetAttrib("type", missing));
    // A missing attribute leaves the int unchanged.
    EXPECT_EQ(missing, 3);
}

TEST(Markup, TextSurvivesEscapingAndEncoding)
{
    zctest::ScratchDir dir;
    const QString path = dir.file(QString::fromUtf8("Zeitachse-\xc3\xbc.xml")); // non-ASCII file name
    // The texts include non-ASCII characters, markup characters, a CDATA end sequence, blank-only
    // text, CR and LF line ends and control characters. Each must read back exactly as written.
    const QString texts[] = {
        QString::fromUtf8("Gr\xc3\xbc\xc3\x9f" "e aus M\xc3\xbcnchen \xe2\x9c\x93 \xf0\x9f\x98\x80 \xe4\xb8\xad\xe6\x96\x87"),
        "a < b && c > d \"quoted\" 'single'",
        "]]> <!-- not a comment --> &amp;",
        "  leading and trailing blanks  ",
        "   ",
        "line 1\nline 2\n",
        "tab\tseparated",
        "windows\r\nline end and a lone \r",
        QString("bell \x07 and nul-free control \x01"),
    };
    CMarkup xml;
    ASSERT_TRUE(xml.AddElem("root"));
    // The attribute uses the text with quotes and ampersands, so attribute escaping is checked
    // too.
    ASSERT_TRUE(xml.AddAttrib("note", texts[1]));
    ASSERT_TRUE(xml.IntoElem());
    for (const QString& t : texts)
        ASSERT_TRUE(xml.AddElem("t", t));
    ASSERT_TRUE(xml.Save(path));

    CMarkup back;
    ASSERT_TRUE(back.Load(path));
    ASSERT_TRUE(back.FindElem("root"));
    EXPECT_EQ(back.GetAttrib("note"), texts[1]);
    ASSERT_TRUE(back.IntoElem());
    for (const QString& t : texts) {
        QString got;
        // Same-named siblings are read in the order they were written, because each FindData
        // continues after the previous match.
        ASSERT_TRUE(back.FindData("t", got));
        EXPECT_EQ(got, t);
    }
}

TEST(Markup, MalformedAndMissingFilesLoadNothing)
{
    zctest::ScratchDir dir;
    const struct {
        const char* name;
        QByteArray content;
    } cases[] = {
        {"truncated.xml", "<calyxora version=\"500\"><timeline><virtualwidth>12"},
        {"mismatched.xml", "<a><b></a></b>"},
        {"empty.xml", ""},
        {"text.xml", "just some text"},
        {"two-roots.xml", "<a/><b/>"},
    };
    for (const auto& c : cases) {
        const QString path = dir.file(c.name);
        ASSERT_TRUE(zctest::WriteAll(path, c.content));
        CMarkup xml;
        // A document is loaded first so the test can show that a failed Load discards it.
        ASSERT_TRUE(xml.SetDoc("<old/>"));
        EXPECT_FALSE(xml.Load(path)) << c.name;
        EXPECT_FALSE(xml.GetError().isEmpty()) << c.name;
        EXPECT_FALSE(xml.FindElem()) << c.name; // the old document is gone too
        EXPECT_EQ(xml.GetDoc(), "") << c.name;
    }
    // A document type is skipped, never acted on: no outside file is read into the text.
    ASSERT_TRUE(zctest::WriteAll(dir.file("entity.xml"),
                                 "<!DOCTYPE a [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><a>&e;</a>"));
    CMarkup withDtd;
    // The document type is skipped and the load still succeeds.
    ASSERT_TRUE(withDtd.Load(dir.file("entity.xml")));
    ASSERT_TRUE(withDtd.FindElem("a"));
    // The entity reference comes back as literal text and is not expanded.
    EXPECT_EQ(withDtd.GetData(), "&e;");

    CMarkup xml;
    EXPECT_FALSE(xml.Load(dir.file("absent.xml")));
    EXPECT_TRUE(xml.GetError().contains("absent.xml"));
    // Unclosed markup is refused, but an empty document is accepted.
    EXPECT_FALSE(xml.SetDoc("<a>"));
    EXPECT_TRUE(xml.SetDoc("")); // an empty document on purpose
}

TEST(Markup, SaveReplacesTheFileWholeOrNotAtAll)
{
    zctest::ScratchDir dir;
    const QString path = dir.file("t.xml");
    ASSERT_TRUE(zctest::WriteAll(path, "<previous/>"));
    CMarkup empty;
    // A document with nothing in it is not written, and the file that is already there stays
    // unchanged.
    EXPECT_FALSE(empty.Save(path)); // nothing to write: the old file stays
    EXPECT_EQ(zctest::ReadAll(path), "<previous/>");
    CMarkup xml;
    ASSERT_TRUE(xml.AddElem("current", 1));
    // Paths that are a folder, or whose parent folder does not exist, fail to save.
    EXPECT_FALSE(xml.Save(dir.path())); // a folder is in the way
    EXPECT_FALSE(xml.Save(dir.file("missing-folder/t.xml")));
    ASSERT_TRUE(xml.Save(path));
    CMarkup back;
    ASSERT_TRUE(back.Load(path));
    EXPECT_TRUE(back.FindElem("current"));
    // No temporary file is left beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"t.xml"});
}

} // namespace
