// Reading RTF: the text and the formats that word processors' documents carry.
#include "RTFCodec.h"
#include "RtfSamples.h"
#include "RtfTestUtil.h"

#include <QTextDocument>
#include <gtest/gtest.h>

using rtftest::FindRun;
using rtftest::Text;

namespace {

// Loads rtf into doc through a local copy, since the serializer takes a modifiable string, and
// returns the document's plain text for comparison.
QString Read(const std::string& rtf, QTextDocument& doc)
{
    std::string buffer = rtf;
    // Every input, even an empty or malformed one, must make Serialize report success.
    EXPECT_TRUE(CRichEditRTFSerializeBuffer(buffer, CRichEditRTFSerializeBuffer::kLoad).Serialize(doc));
    return Text(doc);
}

// One reading case: a label for the trace, the input bytes and the expected plain text with
// paragraphs joined by newlines.
struct TextCase {
    const char* name;
    std::string rtf;
    QString text;
};

std::string Sample(const char* name)
{
    return rtfsamples::ByName(name).rtf;
}

std::vector<TextCase> TextCases()
{
    return {
        {"rich-edit document", Sample("richedit"), QStringLiteral("Plain bold italic under red\nArial eight \u20AC")},
        {"word processor document", Sample("wordprocessor"), QStringLiteral("Caf\u00E9 change see the plan")},
        {"office suite document", Sample("officesuite"),
         QStringLiteral("Gr\u00FC\u00DF Router\tR1\n\u4E2D\u6587 done")},
        {"code page from the font's character set", Sample("cyrillic"),
         QStringLiteral("\u041F\u0440\u0438\u0432\u0435\u0442")},
        {"double-byte characters from two escapes", Sample("shiftjis"), QStringLiteral("\u3042\u3044")},
        {"surrogate pair from two \\u", Sample("surrogates"), QStringLiteral("a\U0001F600b")},
        {"binary data skipped", Sample("binary"), QStringLiteral("ab")},
        {"pictures skipped", Sample("picture"), QStringLiteral("xyz")},
        {"special characters", Sample("specials"),
         QStringLiteral("a\tb\nc\u2014d\u00A0e{}\\\u2018q\u2019\u2022")},
        {"hidden text left out", Sample("hidden"), QStringLiteral("abc")},
        {"unicode twin of \\upr", Sample("upr"), QStringLiteral("\u65E5")},
        {"table cells and rows", Sample("table"), QStringLiteral("one\ttwo\t\nlast")},
        {"field results", Sample("field"), QStringLiteral("go ops 7 here")},
        {"empty input", "", QString()},
        {"empty document", "{\\rtf1}", QString()},
        {"last paragraph mark closes the last paragraph", "{\\rtf1 A\\par}", QStringLiteral("A")},
        {"two marks leave an empty last paragraph", "{\\rtf1 A\\par\\par}", QStringLiteral("A\n")},
        {"text after the mark", "{\\rtf1 A\\par B}", QStringLiteral("A\nB")},
        {"escaped line end is a paragraph", "{\\rtf1 A\\\nB}", QStringLiteral("A\nB")},
        {"line ends in the file are not text", "{\\rtf1 A\r\nB\nC}", QStringLiteral("ABC")},
        {"one space ends a control word, the next is text", "{\\rtf1 \\b  x}", QStringLiteral(" x")},
        {"digits end a control word's parameter", "{\\rtf1 \\fs20x}", QStringLiteral("x")},
        {"\\uc0 skips nothing", "{\\rtf1 \\uc0\\u233 x}", QStringLiteral("\u00E9x")},
        {"\\uc2 skips two escapes", "{\\rtf1 \\uc2\\u233\\'65\\'65x}", QStringLiteral("\u00E9x")},
        {"\\uc is scoped by groups", "{\\rtf1 {\\uc2\\u233 ab}\\u233 cd}", QStringLiteral("\u00E9\u00E9d")},
        {"skipping stops at a group end", "{\\rtf1 {\\uc3\\u233 a}b}", QStringLiteral("\u00E9b")},
        {"unknown ignorable destination skipped", "{\\rtf1 a{\\*\\unknowndest secret}b}", QStringLiteral("ab")},
        {"unknown plain control word ignored", "{\\rtf1 a\\unknownword b}", QStringLiteral("ab")},
        {"unknown group keeps its text", "{\\rtf1 {\\unknowngroup text}}", QStringLiteral("text")},
        {"text after the document group ignored", "{\\rtf1 in}out", QStringLiteral("in")},
        {"raw 8-bit text in the document code page", "{\\rtf1\\ansi\\ansicpg1252 caf\xE9 \x80}",
         QStringLiteral("caf\u00E9 \u20AC")},
        {"mac code page", "{\\rtf1\\mac \\'8e}", QStringLiteral("\u00E9")},
        {"not RTF: plain text", "plain words\nsecond", QStringLiteral("plain words\nsecond")},
        {"leading white space before the header", "  \r\n{\\rtf1 x}", QStringLiteral("x")},
        {"byte order mark before the header", "\xEF\xBB\xBF{\\rtf1 x}", QStringLiteral("x")},
        // Malformed input: what could be read is kept.
        {"truncated in text", "{\\rtf1 Hello \\b wor", QStringLiteral("Hello wor")},
        {"truncated in a control word", "{\\rtf1 Hello\\pa", QStringLiteral("Hello")},
        {"truncated after a backslash", "{\\rtf1 Hello\\", QStringLiteral("Hello")},
        {"truncated escape", "{\\rtf1 a\\'4", QStringLiteral("a4")},
        {"bad hex escape", "{\\rtf1 a\\'zzb}", QStringLiteral("azzb")},
        {"truncated in the font table", "{\\rtf1{\\fonttbl{\\f0 Ari", QString()},
        {"unbalanced closing braces", "{\\rtf1 a}}}b", QStringLiteral("a")},
        {"lone low surrogate", "{\\rtf1 \\u-8704?x}", QStringLiteral("\uFFFDx")},
        {"lone high surrogate", "{\\rtf1 \\u-10179?x}", QStringLiteral("\uFFFDx")},
        {"huge parameters clamped", "{\\rtf1 \\fs99999999999999 a\\u99999999 b}", QStringLiteral("a\uFFFD")},
        {"\\bin longer than the input", "{\\rtf1 a\\bin999999 xyz", QStringLiteral("a")},
        {"negative \\bin", "{\\rtf1 a\\bin-5 b}", QStringLiteral("ab")},
        {"null bytes ignored", std::string("{\\rtf1 a\0b}", 11), QStringLiteral("ab")},
        {"overlong control word", "{\\rtf1 \\" + std::string(100, 'x') + " y}", QStringLiteral("y")},
    };
}

} // namespace

TEST(RtfRead, TextOfSamplesAndEdgeCases)
{
    // SCOPED_TRACE puts the case label into every failure message from this iteration.
    for (const TextCase& c : TextCases()) {
        SCOPED_TRACE(c.name);
        QTextDocument doc;
        // Read also expects success, so a case fails both on wrong text and on a failed load.
        EXPECT_EQ(Read(c.rtf, doc), c.text);
        // GetText works on the string alone and must give the same text as the document reader.
        EXPECT_EQ(CRTFHelper::GetText(c.rtf), c.text);
    }
}

// Group depth is bounded by rtf::kMaxGroupDepth; the three strings probe far past it, just under
// it, and past it without ever closing.
TEST(RtfRead, DeepNestingIsSkippedWithoutCrash)
{
    // Far deeper than any document: groups beyond the limit are skipped, what follows is read.
    std::string deep = "{\\rtf1 start";
    // Every group opened past the limit is skipped, so "lost" is dropped; the 100000 closing
    // braces bring the reader back to the document group, where " end" is read after "start".
    deep += std::string(100000, '{') + "lost" + std::string(100000, '}') + " end}";
    QTextDocument doc;
    EXPECT_EQ(Read(deep, doc), QStringLiteral("start end"));

    // Nesting just inside the limit is read.
    std::string inside = "{\\rtf1 " + std::string(rtf::kMaxGroupDepth - 2, '{') + "kept" +
                         std::string(rtf::kMaxGroupDepth - 2, '}') + "}";
    // Counting the document group, the word sits kMaxGroupDepth - 1 levels deep.
    EXPECT_EQ(CRTFHelper::GetText(inside), QStringLiteral("kept"));

    // An unclosed deep document still yields its text.
    std::string open = "{\\rtf1 a" + std::string(50000, '{') + "b";
    // "b" sits 50000 groups deep, past the limit, so only "a" is read even though no group is ever
    // closed.
    EXPECT_EQ(CRTFHelper::GetText(open), QStringLiteral("a"));
}

// Reading into a used document must leave no trace of what it held before.
TEST(RtfRead, LoadingReplacesTheContent)
{
    QTextDocument doc;
    Read("{\\rtf1 first\\par second}", doc);
    // A second load replaces the two paragraphs instead of appending to them.
    EXPECT_EQ(Read("{\\rtf1 only}", doc), QStringLiteral("only"));
    EXPECT_EQ(Read("", doc), QString());
    // Empty input clears the document, which in Qt still holds one empty block.
    EXPECT_EQ(doc.blockCount(), 1);
}

// One format case: the sample to read, a piece of text to find in it and the run format expected
// where it is found.
struct FormatCase {
    const char* name;
    const char* sample;
    QString needle;
    rtftest::Run expected; // text is ignored
};

TEST(RtfRead, CharacterFormats)
{
    // Builds the expected Run from positional arguments; background and link default to empty
    // strings, and the run's text stays empty because it is not compared.
    auto run = [](QString family, double pt, bool b, bool i, bool u, bool s, QString colour, QString bg = QString(),
                  QString href = QString()) {
        rtftest::Run r;
        r.family = std::move(family);
        r.points = pt;
        r.bold = b;
        r.italic = i;
        r.underline = u;
        r.strike = s;
        r.colour = std::move(colour);
        r.background = std::move(bg);
        r.href = std::move(href);
        return r;
    };
    // Each case reads its sample afresh; sizes are compared in points, which is half the RTF \fs
    // value.
    const FormatCase cases[] = {
        {"plain run", "richedit", "Plain", run("Calibri", 11, false, false, false, false, "")},
        {"bold", "richedit", "bold", run("Calibri", 11, true, false, false, false, "")},
        {"italic", "richedit", "italic", run("Calibri", 11, false, true, false, false, "")},
        {"underline", "richedit", "under", run("Calibri", 11, false, false, true, false, "")},
        {"colour from the table", "richedit", "red", run("Calibri", 11, false, false, false, false, "#ff0000")},
        {"font and size change", "richedit", "Arial eight", run("Arial", 8, false, false, false, false, "")},
        {"group-scoped bold", "wordprocessor", "change", run("Calibri", 11, true, false, false, false, "")},
        {"group scope ends", "wordprocessor", "see", run("Calibri", 11, false, false, false, false, "")},
        {"hyperlink result", "wordprocessor", "the plan",
         run("Calibri", 11, false, false, true, false, "#0000ff", "", "https://example.com/plan")},
        {"bold colour in an office suite", "officesuite", "Gr",
         run("Liberation Sans", 12, true, false, false, false, "#c9211e")},
        {"character set font", "officesuite", "done", run("Liberation Sans", 12, false, false, false, false, "")},
        {"size in half points", "formats", "big", run("Courier New", 20, true, false, false, false, "")},
        {"\\plain resets to the default font", "formats", "plain", run("Arial", 12, false, false, false, false, "")},
        {"nested bold italic", "formats", "both", run("Arial", 12, true, true, false, false, "")},
        {"after the group", "formats", "after", run("Arial", 12, false, false, false, false, "")},
        {"dotted underline is underline", "formats", "dotted", run("Arial", 12, false, false, true, false, "")},
        {"\\ul0 ends underline", "formats", "off", run("Arial", 12, false, false, false, false, "")},
        {"strike", "formats", "gone", run("Arial", 12, false, false, false, true, "")},
        {"highlight", "formats", "marked", run("Arial", 12, false, false, false, false, "", "#ffff00")},
        {"colour 1", "formats", "red", run("Arial", 12, false, false, false, false, "#ff0000")},
        {"mail link", "field", "ops", run(QString(), 12, false, false, false, false, "", "", "mailto:ops@example.com")},
        {"other fields are plain", "field", "7", run(QString(), 12, false, false, false, false, "")},
        {"bookmark links are plain", "field", "here", run(QString(), 12, false, false, false, false, "")},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.name);
        QTextDocument doc;
        Read(rtfsamples::ByName(c.sample).rtf, doc);
        rtftest::Run r = FindRun(doc, c.needle);
        // An ASSERT inside the loop returns from the whole test, so a missing needle skips all
        // remaining cases.
        ASSERT_FALSE(r.text.isEmpty()) << "no run holds " << c.needle.toStdString();
        // An empty expected family stands for the document's default font family, whatever the
        // platform supplies.
        QString family = c.expected.family.isEmpty() ? doc.defaultFont().family() : c.expected.family;
        EXPECT_EQ(r.family, family);
        // EXPECT_DOUBLE_EQ allows a few units of rounding in the last place of the point size.
        EXPECT_DOUBLE_EQ(r.points, c.expected.points);
        EXPECT_EQ(r.bold, c.expected.bold);
        EXPECT_EQ(r.italic, c.expected.italic);
        EXPECT_EQ(r.underline, c.expected.underline);
        EXPECT_EQ(r.strike, c.expected.strike);
        EXPECT_EQ(r.colour, c.expected.colour);
        EXPECT_EQ(r.background, c.expected.background);
        EXPECT_EQ(r.href, c.expected.href);
    }
}

TEST(RtfRead, ParagraphAlignment)
{
    QTextDocument doc;
    Read(rtfsamples::ByName("alignment").rtf, doc);
    // The alignment sample must read as exactly four paragraphs before any block is indexed.
    ASSERT_EQ(doc.blockCount(), 4);
    // Masking keeps only the horizontal alignment flags, so vertical or other bits in the block
    // format do not affect the comparison.
    auto align = [&doc](int i) { return doc.findBlockByNumber(i).blockFormat().alignment() & Qt::AlignHorizontal_Mask; };
    EXPECT_EQ(align(0), Qt::AlignHCenter);
    EXPECT_EQ(align(1), Qt::AlignRight);
    EXPECT_EQ(align(2), Qt::AlignJustify);
    // Paragraph properties carry over until \pard: the last paragraph keeps "justify".
    EXPECT_EQ(align(3), Qt::AlignJustify);
    // The second block holding "right" confirms that the blocks are in document order.
    EXPECT_EQ(doc.findBlockByNumber(1).text(), QStringLiteral("right"));
}
