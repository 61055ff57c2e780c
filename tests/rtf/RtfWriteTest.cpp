// Writing RTF and reading it back: what a document says survives the trip.
#include "RTFCodec.h"
#include "RtfSamples.h"
#include "RtfTestUtil.h"

#include <QTextCursor>
#include <QTextDocument>
#include <gtest/gtest.h>

using rtftest::Dump;

namespace {

// Writes doc as RTF through the serializer in save direction and returns what it wrote. A failed
// Serialize is recorded as a non-fatal failure, and the test then goes on with whatever rtf holds.
std::string Save(QTextDocument& doc)
{
    std::string rtf;
    EXPECT_TRUE(CRichEditRTFSerializeBuffer(rtf, CRichEditRTFSerializeBuffer::kSave).Serialize(doc));
    return rtf;
}

// Reads rtf into doc in load direction, working on a local copy so the caller's string stays as it
// was. Give doc its defaults first, because Dump fills in an unset family and size from the
// document's default font.
void Load(const std::string& rtf, QTextDocument& doc)
{
    std::string buffer = rtf;
    EXPECT_TRUE(CRichEditRTFSerializeBuffer(buffer, CRichEditRTFSerializeBuffer::kLoad).Serialize(doc));
}

// A document whose default font is the editor's (Arial 8), as notes are typed.
void InitNoteDocument(QTextDocument& doc)
{
    QFont f(QStringLiteral("Arial"));
    f.setPointSizeF(8);
    // Both documents in a round trip get this default because Dump reports it for any fragment
    // without its own family or size; if the defaults differed, the Dumps would differ in ways the
    // RTF never carried.
    doc.setDefaultFont(f);
}

// An empty family, a size of 0 or less, or an invalid colour leaves that property unset, and a
// non-empty href also marks the text as an anchor. Weight, italic, underline and strike-out are
// always set, true or false.
QTextCharFormat Fmt(const QString& family = QString(), double pt = 0, bool b = false, bool i = false, bool u = false,
                    bool s = false, QColor colour = QColor(), QColor bg = QColor(), QString href = QString())
{
    QTextCharFormat f;
    if (!family.isEmpty())
        f.setFontFamilies({family});
    if (pt > 0)
        f.setFontPointSize(pt);
    f.setFontWeight(b ? QFont::Bold : QFont::Normal);
    f.setFontItalic(i);
    f.setFontUnderline(u);
    f.setFontStrikeOut(s);
    if (colour.isValid())
        f.setForeground(colour);
    if (bg.isValid())
        f.setBackground(bg);
    if (!href.isEmpty()) {
        f.setAnchor(true);
        f.setAnchorHref(href);
    }
    return f;
}

struct Piece {
    QString text; // "\n" starts a new paragraph
    QTextCharFormat format;
};

struct StyledCase {
    const char* name;
    std::vector<Piece> pieces;
    std::vector<Qt::Alignment> alignments; // per paragraph, when given
};

// Inserts the pieces in order at one cursor that moves past each insertion, so consecutive pieces
// share a block. A piece that is exactly "\n" opens a new block with no format. Then the first
// alignments.size() blocks get those alignments in order; later blocks keep the default and
// surplus alignments are ignored.
void Build(QTextDocument& doc, const StyledCase& c)
{
    InitNoteDocument(doc);
    QTextCursor cur(&doc);
    for (const Piece& p : c.pieces) {
        if (p.text == QLatin1String("\n"))
            cur.insertBlock();
        else
            cur.insertText(p.text, p.format);
    }
    int i = 0;
    // Example: "paragraphs with alignment" builds the blocks centre, empty, right and justified
    // text, and its four alignments land on them one to one, so the empty block is left-aligned.
    for (QTextBlock b = doc.begin(); b.isValid() && i < static_cast<int>(c.alignments.size()); b = b.next(), ++i) {
        QTextCursor bc(b);
        QTextBlockFormat bf = b.blockFormat();
        bf.setAlignment(c.alignments[static_cast<size_t>(i)]);
        bc.setBlockFormat(bf);
    }
}

std::vector<StyledCase> StyledCases()
{
    return {
        {"plain typed text", {{"note text", QTextCharFormat()}}, {}},
        {"every character format",
         {{"bold ", Fmt("Arial", 8, true)},
          {"italic ", Fmt("Arial", 8, false, true)},
          {"under ", Fmt("Arial", 8, false, false, true)},
          {"strike ", Fmt("Arial", 8, false, false, false, true)},
          {"all", Fmt("Arial", 8, true, true, true, true)}},
         {}},
        {"fonts, sizes and colours",
         {{"courier ", Fmt("Courier New", 10.5)},
          {"big red ", Fmt("Times New Roman", 24, false, false, false, false, QColor(200, 0, 0))},
          {"marked", Fmt("Arial", 8, false, false, false, false, QColor(), QColor(255, 255, 0))},
          {" blue on grey", Fmt("Arial", 9, false, false, false, false, QColor(0, 0, 255), QColor(200, 200, 200))}},
         {}},
        {"paragraphs with alignment and an empty one",
         {{"centre", Fmt("Arial", 8)}, {"\n", {}}, {"\n", {}}, {"right", Fmt("Arial", 14, true)}, {"\n", {}},
          {"justified text", Fmt("Arial", 8)}},
         {Qt::AlignHCenter, Qt::AlignLeft, Qt::AlignRight, Qt::AlignJustify}},
        {"trailing empty paragraph", {{"last line", Fmt("Arial", 8)}, {"\n", {}}}, {}},
        {"characters that need escapes",
         {{QStringLiteral("braces {} back\\slash tab\there caf\u00E9 \u20AC \u4E2D\u6587 \U0001F600 nb\u00A0sp "
                          "line\u2028break"),
           Fmt("Arial", 8)}},
         {}},
        {"links",
         {{"see ", Fmt("Arial", 8)},
          {"the plan", Fmt("Arial", 8, false, false, true, false, QColor(0, 0, 255), QColor(),
                           "https://example.com/a;b?q=\"x\"")},
          {" and ", Fmt("Arial", 8)},
          {"bold part", Fmt("Arial", 8, true, false, true, false, QColor(), QColor(), "https://example.com/two")},
          {" of a link", Fmt("Arial", 8, false, false, true, false, QColor(), QColor(), "https://example.com/two")}},
         {}},
        {"non-ASCII font name", {{"text", Fmt(QStringLiteral("\u5B8B\u4F53"), 12)}}, {}},
    };
}

} // namespace

// Per case: build, save, load the RTF into a second document with the same defaults, and compare
// the Dumps; on failure the RTF is printed so the faulty output can be seen.
TEST(RtfWrite, StyledDocumentsSurviveARoundTrip)
{
    for (const StyledCase& c : StyledCases()) {
        SCOPED_TRACE(c.name);
        QTextDocument original;
        Build(original, c);
        std::string rtf = Save(original);

        QTextDocument back;
        InitNoteDocument(back);
        Load(rtf, back);
        QString expected = Dump(original);
        // A quote in a link target is written percent-encoded: that is the same address.
        expected.replace(QStringLiteral("\"x\""), QStringLiteral("%22x%22"));
        EXPECT_EQ(Dump(back), expected) << rtf;

        // Writing what was read gives the same RTF again.
        EXPECT_EQ(Save(back), rtf);
    }
}

// The first ASSERT that fails ends this whole test, not just the current case, so later cases
// don't run after a non-ASCII byte or an unbalanced brace.
TEST(RtfWrite, OutputIsPlainAsciiRtf)
{
    for (const StyledCase& c : StyledCases()) {
        SCOPED_TRACE(c.name);
        QTextDocument doc;
        Build(doc, c);
        std::string rtf = Save(doc);
        EXPECT_TRUE(rtf::LooksLikeRtf(rtf));
        for (unsigned char ch : rtf)
            ASSERT_LT(ch, 0x80) << rtf;
        int depth = 0;
        bool escaped = false;
        for (char ch : rtf) {
            if (escaped) {
                escaped = false;
                continue;
            }
            if (ch == '\\')
                escaped = true;
            else if (ch == '{')
                ++depth;
            else if (ch == '}')
                --depth;
            ASSERT_GE(depth, 0);
        }
        EXPECT_EQ(depth, 0) << "groups balanced";
    }
}

// The reading document gets no note defaults, so this check rests on what the RTF itself says. \fs
// counts half-points, so 8 points is written as \fs16.
TEST(RtfWrite, TypedTextIsArialEight)
{
    QTextDocument doc;
    InitNoteDocument(doc);
    QTextCursor(&doc).insertText(QStringLiteral("typed"));
    std::string rtf = Save(doc);
    EXPECT_NE(rtf.find("{\\f0\\fnil\\fcharset0 Arial;}"), std::string::npos) << rtf;
    EXPECT_NE(rtf.find("\\f0\\fs16"), std::string::npos) << rtf;

    // Read by a reader that knows nothing of our defaults (a fresh document): still Arial 8.
    QTextDocument other;
    Load(rtf, other);
    rtftest::Run r = rtftest::FindRun(other, QStringLiteral("typed"));
    EXPECT_EQ(r.family, QStringLiteral("Arial"));
    EXPECT_DOUBLE_EQ(r.points, 8);
}

TEST(RtfWrite, EmptyDocumentReadsBackEmpty)
{
    QTextDocument doc;
    InitNoteDocument(doc);
    std::string rtf = Save(doc);
    QTextDocument back;
    Load(rtf, back);
    EXPECT_TRUE(back.isEmpty());
    EXPECT_EQ(CRTFHelper::GetText(rtf), QString());
}

TEST(RtfWrite, NonAsciiHasAByteFallbackForOlderReaders)
{
    QTextDocument doc;
    InitNoteDocument(doc);
    QTextCursor(&doc).insertText(QStringLiteral("\u00E9\u20AC\u4E2D"));
    std::string rtf = Save(doc);
    // \uN for readers that know Unicode, then one code page 1252 byte (or "?") for those that do not.
    EXPECT_NE(rtf.find("\\u233\\'e9\\u8364\\'80\\u20013?"), std::string::npos) << rtf;
}

// Each sample is compared with its own first rewrite rather than with the sample text, since the
// writer need not reproduce every input construct. The second load and save must then agree with
// the first.
TEST(RtfWrite, SamplesRewriteStably)
{
    // What we read from other programs, written and read again, says the same.
    for (const rtfsamples::Sample& s : rtfsamples::All()) {
        SCOPED_TRACE(s.name);
        QTextDocument first;
        InitNoteDocument(first);
        Load(s.rtf, first);
        std::string once = Save(first);
        QTextDocument second;
        InitNoteDocument(second);
        Load(once, second);
        EXPECT_EQ(Dump(second), Dump(first));
        EXPECT_EQ(Save(second), once);
    }
}

// A direction that is neither kSave nor kLoad makes Serialize return false and leaves the buffer
// untouched.
TEST(RtfWrite, UnknownDirectionRefused)
{
    std::string buffer = "x";
    QTextDocument doc;
    EXPECT_FALSE(CRichEditRTFSerializeBuffer(buffer, 7).Serialize(doc));
    EXPECT_EQ(buffer, "x");
}
