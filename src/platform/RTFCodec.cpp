#include "RTFCodec.h"

#include <QColor>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

namespace rtf {

namespace {

// ---------------------------------------------------------------------------------------------
// Code pages

// Windows code page of a font character set (\fcharset), 0 when the document's code page applies.
int CodePageOfCharset(int charset)
{
    // Charsets 0 and 1, and any value not listed, return 0, so the caller falls back to the
    // document's code page.
    switch (charset) {
    case 0: return 0;     // ANSI: the document's
    case 1: return 0;     // default
    case 2: return 1252;  // symbol fonts: their glyphs sit on the Latin-1 bytes
    case 77: return 10000;
    case 128: return 932;
    case 129: return 949;
    case 130: return 1361;
    case 134: return 936;
    case 136: return 950;
    case 161: return 1253;
    case 162: return 1254;
    case 163: return 1258;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 204: return 1251;
    case 222: return 874;
    case 238: return 1250;
    case 254: return 437;
    case 255: return 850;
    default: return 0;
    }
}

// Names for QStringDecoder. Any number not listed becomes "windows-N", which the decoder may not
// know; Decoders falls back for such names.
QByteArray CodecName(int cp)
{
    switch (cp) {
    case 437: return "IBM437";
    case 850: return "IBM850";
    case 932: return "Shift_JIS";
    case 936: return "GBK";
    case 949: return "windows-949";
    case 950: return "Big5";
    case 1361: return "johab";
    case 10000: return "macintosh";
    case 20127: return "US-ASCII";
    case 28591: return "ISO-8859-1";
    case 65001: return "UTF-8";
    default: return "windows-" + QByteArray::number(cp);
    }
}

// Code page 1252 for 0x80..0x9F (0 where the code page has no character).
const char16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// Bytes below 0x80 and from 0xA0 up map to the same code point. Bytes from 0x80 to 0x9F go through
// the table, and an empty slot gives U+FFFD.
QString DecodeCp1252(const QByteArray& bytes)
{
    QString out;
    out.reserve(bytes.size());
    for (char c : bytes) {
        auto b = static_cast<unsigned char>(c);
        if (b >= 0x80 && b < 0xA0)
            out += kCp1252High[b - 0x80] ? QChar(kCp1252High[b - 0x80]) : QChar(0xFFFD);
        else
            out += QChar(b);
    }
    return out;
}

// The code page 1252 byte of a character, 0 when it has none.
unsigned char EncodeCp1252(char16_t c)
{
    // Characters below 0x80 and from 0xA0 to 0xFF are their own byte. Others are found by a linear
    // search of the 32 high slots.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return static_cast<unsigned char>(c);
    for (int i = 0; i < 32; ++i) {
        if (kCp1252High[i] == c && c != 0)
            return static_cast<unsigned char>(0x80 + i);
    }
    return 0;
}

// Caches one QStringDecoder per code page. A code page whose name the decoder rejects is cached as
// null, so it is not retried. Code page 1252 and non-positive numbers skip the cache and use the
// table.
class Decoders {
public:
    QString Decode(int cp, const QByteArray& bytes)
    {
        if (cp == 1252 || cp <= 0)
            return DecodeCp1252(bytes);
        auto it = m_decoders.find(cp);
        if (it == m_decoders.end()) {
            auto dec = std::make_unique<QStringDecoder>(CodecName(cp).constData());
            if (!dec->isValid())
                dec.reset();
            it = m_decoders.emplace(cp, std::move(dec)).first;
        }
        // An unknown code page is read with the 1252 table rather than lost.
        if (!it->second)
            return DecodeCp1252(bytes);
        // Each call decodes its bytes on its own, so a partial sequence left by an earlier run
        // does not carry over.
        it->second->resetState();
        QString s = (*it->second)(bytes);
        // A trailing lead byte of a truncated double-byte character is not an error to keep.
        return s;
    }

private:
    std::map<int, std::unique_ptr<QStringDecoder>> m_decoders;
};

// ---------------------------------------------------------------------------------------------
// What the reader produces

struct RunFormat {
    QString family;       // empty: the document's default
    int halfPoints = 24;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    QColor colour;        // invalid: automatic
    QColor background;    // invalid: none
    QString href;         // link target, empty when none
};

// For each run the reader calls Text. It calls LineBreak for each line break and Paragraph for
// each mark that is followed by more content. End is called once, last.
class Sink {
public:
    virtual ~Sink() = default;
    virtual void Text(const QString& text, const RunFormat& f) = 0;
    virtual void LineBreak(const RunFormat& f) = 0;
    // Ends the current paragraph; `align` is its alignment.
    virtual void Paragraph(Qt::Alignment align, const RunFormat& markFormat) = 0;
    // The end of the document; `align` applies to the last paragraph.
    virtual void End(Qt::Alignment align) = 0;
};

// ---------------------------------------------------------------------------------------------
// The reader

enum class Dest {
    Text,       // shown text
    Skip,       // ignored with everything inside
    FontTable,
    ColorTable,
    FieldInst,  // a field's instruction (HYPERLINK "...")
    Upr,        // \upr: the ANSI twin of a \ud group; only its \ud is read
};

// Copied on every group open, so whatever a group changes is dropped when it closes.
struct State {
    Dest dest = Dest::Text;
    int font = -1;          // font number, -1 none
    int halfPoints = 24;
    bool bold = false, italic = false, underline = false, strike = false, hidden = false;
    int colour = 0;         // colour table index, 0 auto
    int background = 0;     // colour table index, 0 none
    int uc = 1;             // bytes to skip after \uN
    Qt::Alignment align = Qt::AlignLeft;
    int field = -1;         // index of the field this group belongs to
    QString href;           // link of a field result
    Dest beforeUpr = Dest::Text; // what an \ud group inside \upr reads as
};

struct FontEntry {
    QString name;
    int charset = 0;
    int codePage = 0; // \cpg, 0 none
};

// Destinations whose content is not text. Groups starting with them are skipped; so is any
// group starting with \* and a destination we do not read.
const char* const kSkippedDestinations[] = {
    "annotation", "atnauthor", "atndate", "atnicn", "atnid", "atnparent", "atnref", "atntime",
    "atrfend", "atrfstart", "author", "background", "bkmkend", "bkmkstart", "blipuid", "buptim",
    "category", "colorschememapping", "comment", "company", "creatim", "datafield", "datastore",
    "defchp", "defpap", "do", "doccomm", "docvar", "dptxbxtext", "ebcend", "ebcstart", "factoidname",
    "falt", "fchars", "ffdeftext", "ffentrymcr", "ffexitmcr", "ffformat", "ffhelptext", "ffl",
    "ffname", "ffstattext", "filetbl", "fldtype", "fname", "fontemb", "fontfile", "footer",
    "footerf", "footerl", "footerr", "footnote", "formfield", "ftncn", "ftnsep", "ftnsepc",
    "g", "generator", "gridtbl", "header", "headerf", "headerl", "headerr", "hl", "hlfr",
    "hlinkbase", "hlloc", "hlsrc", "hsv", "info", "keycode", "keywords", "latentstyles",
    "lchars", "levelnumbers", "leveltext", "lfolevel", "linkval", "list", "listlevel",
    "listname", "listoverride", "listoverridetable", "listpicture", "liststylename", "listtable",
    "listtext", "lsdlockedexcept", "macc", "maccPr", "mailmerge", "manager", "mathPr", "mbar",
    "mbarPr", "mbaseJc", "mbegChr", "mborderBox", "mborderBoxPr", "mbox", "mboxPr", "mchr",
    "mcount", "mctrlPr", "md", "mdeg", "mdegHide", "mden", "mdiff", "mdPr", "me", "mendChr",
    "meqArr", "meqArrPr", "mf", "mfName", "mfPr", "mfunc", "mfuncPr", "mgroupChr",
    "mgroupChrPr", "mgrow", "mhideBot", "mhideLeft", "mhideRight", "mhideTop", "mhtmltag",
    "mlim", "mlimloc", "mlimlow", "mlimlowPr", "mlimupp", "mlimuppPr", "mm", "mmaddfieldname",
    "mmath", "mmathPict", "mmathPr", "mmaxdist", "mmc", "mmcJc", "mmconnectstr",
    "mmconnectstrdata", "mmcPr", "mmcs", "mmdatasource", "mmheadersource", "mmmailsubject",
    "mmodso", "mmodsofilter", "mmodsofldmpdata", "mmodsomappedname", "mmodsoname",
    "mmodsorecipdata", "mmodsosort", "mmodsosrc", "mmodsotable", "mmodsoudl",
    "mmodsoudldata", "mmodsouniquetag", "mmPr", "mmquery", "mmr", "mnary", "mnaryPr",
    "mnoBreak", "mnum", "mobjDist", "moMath", "moMathPara", "moMathParaPr", "mopEmu",
    "mphant", "mphantPr", "mplcHide", "mpos", "mr", "mrad", "mradPr", "mrPr", "msepChr",
    "mshow", "mshp", "msPre", "msPrePr", "msSub", "msSubPr", "msSubSup", "msSubSupPr", "msSup",
    "msSupPr", "mstrikeBLTR", "mstrikeH", "mstrikeTLBR", "mstrikeV", "msub", "msubHide",
    "msup", "msupHide", "mtransp", "mtype", "mvertJc", "mvfmf", "mvfml", "mvtof", "mvtol",
    "mzeroAsc", "mzeroDesc", "mzeroWid", "nesttableprops", "nextfile", "nonesttables",
    "nonshppict", "objalias", "objclass", "object", "objdata", "objname", "objsect", "objtime",
    "oldcprops", "oldpprops", "oldsprops", "oldtprops", "oleclsid", "operator", "panose",
    "password", "passwordhash", "pgp", "pgptbl", "picprop", "pict", "pn", "pnseclvl", "pntext",
    "pntxta", "pntxtb", "printim", "private", "propname", "protend", "protstart", "protusertbl",
    "pxe", "revtbl", "revtim", "rsidtbl", "rxe", "shp", "shpgrp", "shpinst", "shppict", "shprslt",
    "shptxt", "sn", "sp", "staticval", "stylesheet", "subject", "sv", "svb", "tc", "template",
    "themedata", "title", "txe", "ud_never", "userprops", "wgrffmtfilter", "windowcaption",
    "writereservation", "writereservhash", "xe", "xform", "xmlattrname", "xmlattrvalue",
    "xmlclose", "xmlname", "xmlnstbl", "xmlopen",
};

// Sorted once on first use, then searched by binary search. The match is case-sensitive, as RTF
// control words are.
bool IsSkippedDestination(const std::string& word)
{
    static const std::vector<std::string> sorted = [] {
        std::vector<std::string> v(std::begin(kSkippedDestinations), std::end(kSkippedDestinations));
        std::sort(v.begin(), v.end());
        return v;
    }();
    return std::binary_search(sorted.begin(), sorted.end(), word);
}

bool IsHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Only called after IsHex has accepted the character.
int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return c - 'A' + 10;
}

bool IsLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// A link target as a field argument can hold it: a quote would end the argument and a
// backslash start a switch, so they become "%22" and "/"; control characters are dropped.
QString NormalizeHref(const QString& href)
{
    // Example: a"b\c becomes a%22b/c.
    QString out;
    out.reserve(href.size());
    for (QChar c : href) {
        if (c == u'"')
            out += QLatin1String("%22");
        else if (c == u'\\')
            out += u'/';
        else if (c.category() != QChar::Other_Control && c != QChar::LineSeparator && c != QChar::ParagraphSeparator)
            out += c;
    }
    return out.trimmed();
}

// The target of a HYPERLINK field instruction, empty for anything else (other fields, links to
// a bookmark of the document).
QString HyperlinkTarget(const QString& instruction)
{
    // Example: HYPERLINK "page.html" \o "tip" gives page.html, and HYPERLINK page.html \o gives
    // page.html as well. A missing closing quote takes the rest of the text.
    QString s = instruction.trimmed();
    if (!s.startsWith(QLatin1String("HYPERLINK"), Qt::CaseInsensitive))
        return QString();
    // 9 is the length of "HYPERLINK".
    s = s.mid(9);
    if (!s.isEmpty() && !s.front().isSpace() && s.front() != u'"')
        return QString(); // another word that merely starts alike
    s = s.trimmed();
    // The \l switch means a bookmark inside the document, so there is no target.
    if (s.startsWith(QLatin1String("\\l")))
        return QString();
    if (s.startsWith(u'"')) {
        int end = s.indexOf(u'"', 1);
        return NormalizeHref(end < 0 ? s.mid(1) : s.mid(1, end - 1));
    }
    int space = s.indexOf(u' ');
    return NormalizeHref(space < 0 ? s : s.left(space));
}

class Reader {
public:
    // m_p and m_end point into `text`, so the string must outlive the Reader.
    Reader(const std::string& text, Sink& sink) : m_p(text.data()), m_end(text.data() + text.size()), m_sink(sink) {}

    void Run()
    {
        m_states.reserve(32);
        m_states.push_back(State());
        // The outermost group is the document; reading stops when it closes.
        bool started = false;
        while (m_p < m_end) {
            char c = *m_p;
            // Bytes before the first "{" are ignored.
            if (!started && c != '{') {
                ++m_p;
                continue;
            }
            if (c == '{') {
                ++m_p;
                if (!started) {
                    started = true;
                    continue; // the document group uses the base state
                }
                OpenGroup();
            } else if (c == '}') {
                ++m_p;
                // A brace of a group beyond the depth limit only lowers the count and pops no
                // state.
                if (m_overflow > 0) {
                    --m_overflow;
                    continue;
                }
                // Closing the document group ends reading, and the rest of the input is ignored.
                if (m_states.size() <= 1)
                    break;
                CloseGroup();
            } else if (c == '\\') {
                ++m_p;
                ControlSequence();
            } else if (c == '\r' || c == '\n') {
                ++m_p;
            } else {
                ++m_p;
                if (m_overflow > 0)
                    continue;
                TextByte(static_cast<unsigned char>(c));
            }
        }
        // Text still collected goes out before End. A mark still pending is never emitted as a
        // Paragraph: it closes the last paragraph, whose alignment it carries.
        Flush();
        m_sink.End(m_pendingParagraph ? m_pendingAlign : m_paraAlign);
    }

private:
    State& Cur() { return m_states.back(); }

    bool Skipping() const { return m_overflow > 0 || m_states.back().dest == Dest::Skip || m_states.back().dest == Dest::Upr; }

    void OpenGroup()
    {
        Flush();
        // Past the depth limit, groups are only counted in m_overflow and no state is pushed.
        // Everything inside them is ignored until the matching braces.
        if (m_overflow > 0 || static_cast<int>(m_states.size()) >= kMaxGroupDepth) {
            ++m_overflow;
            return;
        }
        // The new group starts as a copy of its parent's state. m_groupStart lets its first word
        // claim a destination.
        m_states.push_back(Cur());
        m_groupStart = true;
        m_starred = false;
        m_skipBytes = 0;
    }

    void CloseGroup()
    {
        Flush();
        // Copied before the pop so that its destination can still be checked.
        State closed = m_states.back();
        m_states.pop_back();
        if (closed.dest == Dest::FontTable)
            FinishFontEntry(); // an entry ends with its group even without ";"
        // An entry of the colour table that was not ended by ";" is dropped when the table's group
        // closes.
        if (closed.dest == Dest::ColorTable && Cur().dest != Dest::ColorTable)
            m_colourPending = false;
        m_groupStart = false;
        m_starred = false;
        m_skipBytes = 0;
    }

    // ---- text ------------------------------------------------------------------------------

    int CodePage()
    {
        // Order of precedence: inside the font table, the entry being read (its \cpg, then its
        // charset). In text, the current font's \cpg, then its charset. Last comes the document's
        // code page from \ansicpg, which defaults to 1252.
        const State& s = Cur();
        if (s.dest == Dest::FontTable && m_fontEntry >= 0) {
            const FontEntry& f = m_fonts[m_fontEntry];
            if (f.codePage > 0)
                return f.codePage;
            int cp = CodePageOfCharset(f.charset);
            return cp > 0 ? cp : m_codePage;
        }
        if (s.font >= 0) {
            auto it = m_fonts.find(s.font);
            if (it != m_fonts.end()) {
                if (it->second.codePage > 0)
                    return it->second.codePage;
                int cp = CodePageOfCharset(it->second.charset);
                if (cp > 0)
                    return cp;
            }
        }
        return m_codePage;
    }

    // A byte of text (a raw byte or a \'hh escape).
    void TextByte(unsigned char b)
    {
        // Any text ends the group start, so a later word cannot become a destination.
        m_groupStart = false;
        if (m_skipBytes > 0) {
            --m_skipBytes;
            return;
        }
        if (Skipping())
            return;
        // Raw control bytes are dropped; tabs are kept.
        if (b < 0x20 && b != '\t')
            return;
        FlushSurrogate();
        int cp = CodePage();
        // Bytes of different code pages are decoded apart. A double-byte character needs its bytes
        // kept together in one decode.
        if (!m_bytes.isEmpty() && cp != m_bytesCodePage)
            FlushBytes();
        m_bytesCodePage = cp;
        m_bytes.append(static_cast<char>(b));
    }

    void FlushBytes()
    {
        if (m_bytes.isEmpty())
            return;
        // A lone ASCII byte skips the decoder.
        QString s = (m_bytes.size() == 1 && static_cast<unsigned char>(m_bytes[0]) < 0x80)
                        ? QString(QChar(m_bytes[0]))
                        : m_decoders.Decode(m_bytesCodePage, m_bytes);
        m_bytes.clear();
        AppendText(s);
    }

    void FlushSurrogate()
    {
        // A high surrogate that no low surrogate followed becomes U+FFFD.
        if (m_highSurrogate) {
            m_highSurrogate = 0;
            AppendText(QString(QChar(0xFFFD)));
        }
    }

    // Everything decoded so far goes where the current destination wants it.
    void Flush()
    {
        // Bytes go out first, then a dangling surrogate, then the run, so text leaves in the order
        // it was read.
        FlushBytes();
        FlushSurrogate();
        FlushText();
    }

    void AppendText(const QString& s)
    {
        if (s.isEmpty())
            return;
        switch (Cur().dest) {
        case Dest::Text: {
            if (Cur().hidden)
                return;
            // Decoded text may hold what only control words should make: separators become the
            // breaks they stand for, control characters (an escape's or a decoder's) are dropped.
            qsizetype start = 0;
            for (qsizetype i = 0; i < s.size(); ++i) {
                QChar c = s[i];
                bool separator = c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
                bool control = c.category() == QChar::Other_Control && c != u'\t';
                if (!separator && !control)
                    continue;
                // Example: "ab", U+2028, "cd" sends "ab", then a line break, then "cd" through the
                // last call below.
                AddShownText(s.mid(start, i - start));
                start = i + 1;
                if (c == QChar::LineSeparator)
                    LineBreakNow();
                else if (c == QChar::ParagraphSeparator)
                    ParagraphBreak();
            }
            AddShownText(start == 0 ? s : s.mid(start));
            break;
        }
        case Dest::FontTable:
            FontTableText(s);
            break;
        case Dest::ColorTable:
            for (QChar c : s) {
                if (c == u';')
                    FinishColour();
            }
            break;
        case Dest::FieldInst:
            // One field's instruction is capped at 4096 characters.
            if (Cur().field >= 0 && m_fields[Cur().field].size() < 4096)
                m_fields[Cur().field] += s;
            break;
        case Dest::Skip:
        case Dest::Upr:
            break;
        }
    }

    void AddShownText(const QString& s)
    {
        if (s.isEmpty())
            return;
        // A held paragraph mark goes out only now that more text has arrived.
        if (m_pendingParagraph)
            EmitPendingParagraph();
        // Every format change hands over the text before it, so the format of a run's first
        // character is the run's.
        if (m_text.isEmpty())
            m_textFormat = Format();
        // Tracks the alignment of the last text read. End uses it when no mark is pending.
        m_paraAlign = Cur().align;
        m_text += s;
    }

    void LineBreakNow()
    {
        Flush();
        if (m_pendingParagraph)
            EmitPendingParagraph();
        m_sink.LineBreak(Format());
    }

    RunFormat Format() const
    {
        const State& s = m_states.back();
        RunFormat f;
        // An unknown font falls back to the \deff font. The family stays empty, meaning the
        // document default, if neither font is known.
        auto font = m_fonts.find(s.font);
        if (font == m_fonts.end())
            font = m_fonts.find(m_defaultFont);
        if (font != m_fonts.end())
            f.family = font->second.name;
        f.halfPoints = s.halfPoints;
        f.bold = s.bold;
        f.italic = s.italic;
        f.underline = s.underline;
        f.strike = s.strike;
        // The table's first entry comes from its leading ";" and is invalid, so index 0 and
        // out-of-range indexes leave the colour automatic.
        if (s.colour > 0 && s.colour < static_cast<int>(m_colours.size()))
            f.colour = m_colours[s.colour];
        if (s.background > 0 && s.background < static_cast<int>(m_colours.size()))
            f.background = m_colours[s.background];
        f.href = s.href;
        return f;
    }

    // Text is handed over in runs: whenever the format may change, what came before goes out.
    void FlushText()
    {
        if (m_text.isEmpty())
            return;
        m_sink.Text(m_text, m_textFormat);
        m_text.clear();
    }

    // Called before anything that may change the format of the text that follows.
    void BeforeFormatChange()
    {
        FlushBytes();
        FlushSurrogate();
        FlushText();
    }

    void EmitPendingParagraph()
    {
        m_pendingParagraph = false;
        m_sink.Paragraph(m_pendingAlign, m_pendingMark);
    }

    void AppendChar(char16_t c)
    {
        FlushBytes();
        FlushSurrogate();
        AppendText(QString(QChar(c)));
    }

    void Unicode(long value)
    {
        FlushBytes();
        if (value < 0)
            value += 65536;
        // Values still outside 0..0xFFFF, such as 70000, become U+FFFD.
        if (value < 0 || value > 0xFFFF)
            value = 0xFFFD;
        auto unit = static_cast<char16_t>(value);
        if (QChar::isHighSurrogate(unit)) {
            FlushSurrogate();
            // Held until its low surrogate arrives. Any other text or flush turns it into U+FFFD.
            m_highSurrogate = unit;
        } else if (QChar::isLowSurrogate(unit)) {
            if (m_highSurrogate) {
                QString pair;
                pair += QChar(m_highSurrogate);
                pair += QChar(unit);
                m_highSurrogate = 0;
                AppendText(pair);
            } else {
                AppendText(QString(QChar(0xFFFD)));
            }
        } else {
            FlushSurrogate();
            if (unit != 0)
                AppendText(QString(QChar(unit)));
        }
        // The next `uc` text bytes, escapes, control symbols or words are the fallback and are
        // skipped.
        m_skipBytes = std::max(0, Cur().uc);
    }

    // ---- tables ------------------------------------------------------------------------------

    void FontTableText(const QString& s)
    {
        // A ";" ends the entry. Name characters are kept only while an entry is open, up to 256.
        for (QChar c : s) {
            if (c == u';') {
                FinishFontEntry();
                continue;
            }
            if (m_fontEntry >= 0 && m_fontName.size() < 256 && c.category() != QChar::Other_Control &&
                c != QChar::LineSeparator && c != QChar::ParagraphSeparator)
                m_fontName += c;
        }
    }

    void StartFontEntry(int number)
    {
        FinishFontEntry();
        // At most 4096 fonts, though an existing number may be redefined. Past the cap the word is
        // ignored and, with no entry open, the name is discarded.
        if (m_fonts.size() >= 4096 && m_fonts.find(number) == m_fonts.end())
            return;
        m_fontEntry = number;
        // Redefining a font number starts its entry afresh.
        m_fonts[number] = FontEntry();
        m_fontName.clear();
    }

    void FinishFontEntry()
    {
        // Bytes still undecoded belong to the name and must reach m_fontName before it is stored.
        FlushBytes();
        if (m_fontEntry >= 0) {
            QString name = m_fontName.trimmed();
            if (name.size() > 128)
                name.truncate(128);
            m_fonts[m_fontEntry].name = name;
        }
        m_fontEntry = -1;
        m_fontName.clear();
    }

    void FinishColour()
    {
        // An entry with no \red, \green or \blue is an invalid colour, meaning automatic. The
        // table is capped at 4096 entries.
        if (m_colours.size() < 4096)
            m_colours.push_back(m_colourPending ? QColor(m_red, m_green, m_blue) : QColor());
        m_colourPending = false;
        m_red = m_green = m_blue = 0;
    }

    // ---- control words ---------------------------------------------------------------------

    void ControlSequence()
    {
        if (m_p >= m_end)
            return; // a backslash at the very end: truncated input
        char c = *m_p;
        if (IsLetter(c)) {
            ControlWord();
            return;
        }
        ++m_p;
        // A control symbol ends the group start, except \*, which keeps it so that the word after
        // it still counts as the group's first.
        bool groupStart = m_groupStart;
        m_groupStart = false;
        if (m_overflow > 0) {
            return;
        }
        switch (c) {
        case '\'': {
            // A broken escape is dropped; what follows it is read as usual.
            if (m_p + 1 < m_end && IsHex(m_p[0]) && IsHex(m_p[1])) {
                int v = HexValue(m_p[0]) * 16 + HexValue(m_p[1]);
                m_p += 2;
                TextByte(static_cast<unsigned char>(v));
            }
            return;
        }
        case '*':
            if (groupStart)
                m_starred = true;
            m_groupStart = groupStart; // the destination word follows
            return;
        default:
            break;
        }
        if (m_skipBytes > 0) {
            --m_skipBytes;
            return;
        }
        if (Skipping())
            return;
        switch (c) {
        case '\\': AppendChar(u'\\'); break;
        case '{': AppendChar(u'{'); break;
        case '}': AppendChar(u'}'); break;
        case '~': AppendChar(0x00A0); break;
        case '_': AppendChar(0x2011); break;
        case '-': break; // optional hyphen: shown only at a line end
        case '\r':
        // A backslash before a raw line end is a paragraph mark.
        case '\n': ParagraphBreak(); break;
        case '\t': AppendChar(u'\t'); break;
        case ':': break; // index sub-entry
        case '|': break; // formula
        default: break;
        }
    }

    void ControlWord()
    {
        // Only the first 32 letters are kept; the rest of a longer word is consumed.
        char word[33];
        int len = 0;
        while (m_p < m_end && IsLetter(*m_p)) {
            if (len < 32)
                word[len++] = *m_p;
            ++m_p;
        }
        word[len] = 0;
        bool hasParam = false;
        bool negative = false;
        long long param = 0;
        // A "-" is a sign only when a digit follows it.
        if (m_p < m_end && *m_p == '-' && m_p + 1 < m_end && IsDigit(m_p[1])) {
            negative = true;
            ++m_p;
        }
        while (m_p < m_end && IsDigit(*m_p)) {
            hasParam = true;
            // Digits stop adding once the value reaches 1e9 but are still consumed. "99999999999"
            // stops at 9999999999, and the clamp below makes it 2147483647.
            if (param < 1000000000LL)
                param = param * 10 + (*m_p - '0');
            ++m_p;
        }
        if (negative)
            param = -param;
        // A single space ends the word and is not text.
        if (m_p < m_end && *m_p == ' ')
            ++m_p;
        param = std::clamp<long long>(param, -2147483647LL, 2147483647LL);

        bool groupStart = m_groupStart;
        bool starred = m_starred;
        m_groupStart = false;
        m_starred = false;
        std::string w(word, static_cast<size_t>(len));

        if (w == "bin") {
            // Binary data: skipped wherever it appears, never read as text or control words.
            long long n = hasParam ? std::max<long long>(0, param) : 0;
            n = std::min<long long>(n, m_end - m_p);
            m_p += n;
            return;
        }
        if (m_overflow > 0)
            return;

        // Destinations: decided by the first word of a group.
        if (groupStart && Destination(w, starred, hasParam ? static_cast<int>(param) : 0))
            return;

        if (m_skipBytes > 0) {
            --m_skipBytes;
            return;
        }
        if (Cur().dest == Dest::Skip)
            return;
        if (Cur().dest == Dest::Upr) {
            return;
        }
        Word(w, hasParam, static_cast<int>(param));
    }

    // True when the word began a destination and was handled.
    bool Destination(const std::string& w, bool starred, int param)
    {
        // Returning true consumes the word. False lets Word read it as an ordinary control word.
        State& s = Cur();
        if (s.dest == Dest::Skip)
            return true;
        if (s.dest == Dest::Upr) {
            // Inside \upr only the Unicode twin is read, as what the \upr group stood in.
            BeforeFormatChange();
            s.dest = (w == "ud") ? s.beforeUpr : Dest::Skip;
            return true;
        }
        if (w == "fonttbl") {
            BeforeFormatChange();
            s.dest = Dest::FontTable;
            m_fontEntry = -1;
            return true;
        }
        if (w == "colortbl") {
            BeforeFormatChange();
            s.dest = Dest::ColorTable;
            m_colourPending = false;
            m_red = m_green = m_blue = 0;
            return true;
        }
        if (w == "field") {
            BeforeFormatChange();
            // Field slots are capped at 100000. Past the cap, the group keeps whatever field index
            // it inherited.
            if (m_fields.size() < 100000) {
                m_fields.push_back(QString());
                s.field = static_cast<int>(m_fields.size()) - 1;
            }
            return true;
        }
        if (w == "fldinst") {
            BeforeFormatChange();
            // An instruction outside any field is skipped.
            s.dest = s.field >= 0 ? Dest::FieldInst : Dest::Skip;
            return true;
        }
        if (w == "fldrslt") {
            BeforeFormatChange();
            if (s.dest == Dest::FieldInst || s.dest == Dest::Skip || s.dest == Dest::Upr)
                return true; // a result nested inside something not shown stays hidden
            if (s.field >= 0) {
                // The link applies to the whole result group and the groups nested in it, since
                // they copy this state.
                QString target = HyperlinkTarget(m_fields[s.field]);
                if (!target.isEmpty())
                    s.href = target;
            }
            s.dest = Dest::Text;
            return true;
        }
        if (w == "upr") {
            BeforeFormatChange();
            s.beforeUpr = s.dest;
            s.dest = Dest::Upr;
            return true;
        }
        if (w == "ud")
            return true; // outside \upr: its content is read as it stands
        // Falling through to Word, which has no meaning for "result", so the group's content is
        // read in the current destination.
        if (w == "result") {
            // The last result of an embedded object is its shown text; the object itself is skipped.
            return false;
        }
        // A starred word that no branch above recognises, or a listed destination, hides its whole
        // group.
        if (starred || IsSkippedDestination(w)) {
            BeforeFormatChange();
            s.dest = Dest::Skip;
            return true;
        }
        (void)param;
        return false;
    }

    void ParagraphBreak()
    {
        // Marks in tables, field instructions and hidden text are ignored.
        if (Cur().dest != Dest::Text || Cur().hidden)
            return;
        Flush();
        // An earlier held mark goes out first, so only the latest one is held. "a\par\par" gives a
        // paragraph "a" and one empty paragraph, not three.
        if (m_pendingParagraph)
            EmitPendingParagraph();
        // The last paragraph mark of a document closes its last paragraph; only a mark that is
        // followed by more content starts a new one.
        m_pendingParagraph = true;
        // Alignment and mark format are captured now, since a later \pard or format word would
        // change them.
        m_pendingAlign = Cur().align;
        m_pendingMark = Format();
    }

    void Word(const std::string& w, bool hasParam, int param)
    {
        // Text bytes before a word belong before it (";" in the tables ends an entry).
        FlushBytes();
        State& s = Cur();
        // \b turns bold on and \b0 turns it off.
        bool on = !hasParam || param != 0;

        // Tables first: their words mean something else there.
        if (s.dest == Dest::FontTable) {
            if (w == "f") {
                // In the font table, \f starts a new entry instead of choosing a font.
                StartFontEntry(param);
            } else if (w == "fcharset") {
                if (m_fontEntry >= 0) {
                    FlushBytes();
                    m_fonts[m_fontEntry].charset = param;
                }
            } else if (w == "cpg") {
                if (m_fontEntry >= 0 && param > 0) {
                    FlushBytes();
                    m_fonts[m_fontEntry].codePage = param;
                }
            } else if (w == "u") {
                Unicode(param);
            }
            return;
        }
        if (s.dest == Dest::ColorTable) {
            if (w == "red") {
                m_red = std::clamp(param, 0, 255);
                m_colourPending = true;
            } else if (w == "green") {
                m_green = std::clamp(param, 0, 255);
                m_colourPending = true;
            } else if (w == "blue") {
                m_blue = std::clamp(param, 0, 255);
                m_colourPending = true;
            }
            return;
        }

        // Document settings.
        if (w == "ansicpg") {
            if (param > 0)
                m_codePage = param;
            return;
        }
        if (w == "mac") {
            m_codePage = 10000;
            return;
        }
        if (w == "pc") {
            m_codePage = 437;
            return;
        }
        if (w == "pca") {
            m_codePage = 850;
            return;
        }
        if (w == "deff") {
            m_defaultFont = param;
            return;
        }
        if (w == "uc") {
            s.uc = std::clamp(param, 0, 16);
            return;
        }
        if (w == "u") {
            Unicode(param);
            return;
        }

        // Text and breaks.
        struct Special {
            const char* word;
            char16_t ch;
        };
        static const Special specials[] = {
            {"tab", u'\t'},     {"emdash", 0x2014},  {"endash", 0x2013},    {"emspace", 0x2003},
            {"enspace", 0x2002}, {"qmspace", 0x2005}, {"bullet", 0x2022},   {"lquote", 0x2018},
            {"rquote", 0x2019}, {"ldblquote", 0x201C}, {"rdblquote", 0x201D}, {"zwj", 0x200D},
            {"zwnj", 0x200C},   {"zwbo", 0x200B},    {"ltrmark", 0x200E},   {"rtlmark", 0x200F},
            {"cell", u'\t'},    {"nestcell", u'\t'},
        };
        for (const Special& sp : specials) {
            if (w == sp.word) {
                // Outside shown text and field instructions these words produce nothing. Table
                // cells become tabs.
                if (s.dest == Dest::Text || s.dest == Dest::FieldInst)
                    AppendChar(sp.ch);
                return;
            }
        }
        // Rows, sections and pages all become paragraph breaks.
        if (w == "par" || w == "row" || w == "nestrow" || w == "sect" || w == "page") {
            ParagraphBreak();
            return;
        }
        if (w == "line") {
            if (s.dest == Dest::Text && !s.hidden)
                LineBreakNow();
            return;
        }

        // Character formatting: text read so far keeps its format.
        auto change = [this]() { BeforeFormatChange(); };
        if (w == "plain") {
            change();
            // Resets character formatting to the \deff font at 12 points, with no colours.
            // Alignment is a paragraph property and is kept.
            s.font = m_defaultFont;
            s.halfPoints = 24;
            s.bold = s.italic = s.underline = s.strike = s.hidden = false;
            s.colour = s.background = 0;
        } else if (w == "b") {
            change();
            s.bold = on;
        } else if (w == "i") {
            change();
            s.italic = on;
        } else if (w == "ulnone") {
            change();
            s.underline = false;
        } else if (w.size() >= 2 && w.compare(0, 2, "ul") == 0 && w != "ulc") {
            change();
            s.underline = on;
        } else if (w == "strike" || w == "striked") {
            change();
            s.strike = on;
        } else if (w == "v") {
            change();
            s.hidden = on;
        } else if (w == "fs") {
            change();
            // \fs with no number goes back to 24 half-points.
            s.halfPoints = hasParam ? std::clamp(param, 2, 3276) : 24;
        } else if (w == "f") {
            change();
            s.font = param;
        } else if (w == "cf") {
            change();
            s.colour = std::max(0, param);
        } else if (w == "cb" || w == "highlight" || w == "chcbpat") {
            change();
            s.background = std::max(0, param);
        } else if (w == "pard") {
            // Alignment is not part of a run's format, so nothing is flushed here.
            s.align = Qt::AlignLeft;
        } else if (w == "ql") {
            s.align = Qt::AlignLeft;
        } else if (w == "qc") {
            s.align = Qt::AlignHCenter;
        } else if (w == "qr") {
            s.align = Qt::AlignRight;
        } else if (w == "qj") {
            s.align = Qt::AlignJustify;
        }
    }

    const char* m_p;
    const char* m_end;
    Sink& m_sink;
    std::vector<State> m_states;
    int m_overflow = 0;     // groups opened beyond the depth limit and not yet closed
    // True from a "{" until the group's first text or word.
    bool m_groupStart = false;
    // Set by \* at a group start, for the destination word that follows.
    bool m_starred = false;
    int m_skipBytes = 0;    // fallback characters after \uN still to skip

    int m_codePage = 1252;
    // -1 until \deff sets it.
    int m_defaultFont = -1;
    std::map<int, FontEntry> m_fonts;
    // Number of the font entry being read, -1 when none is open.
    int m_fontEntry = -1;
    QString m_fontName;
    std::vector<QColor> m_colours;
    bool m_colourPending = false;
    int m_red = 0, m_green = 0, m_blue = 0;
    // Instruction text of each field, indexed by State::field.
    std::vector<QString> m_fields;

    // Undecoded bytes, all in code page m_bytesCodePage.
    QByteArray m_bytes;
    int m_bytesCodePage = 1252;
    // 0 when no high surrogate is waiting.
    char16_t m_highSurrogate = 0;
    QString m_text;
    RunFormat m_textFormat;
    // A paragraph mark read but held until more content follows.
    bool m_pendingParagraph = false;
    Qt::Alignment m_pendingAlign = Qt::AlignLeft;
    Qt::Alignment m_paraAlign = Qt::AlignLeft; // of the paragraph being read
    RunFormat m_pendingMark;
    Decoders m_decoders;
};

// ---------------------------------------------------------------------------------------------
// Sinks

QTextCharFormat ToCharFormat(const RunFormat& f)
{
    // Sizes are halved: 24 half-points become 12.0 points. An empty family leaves the document's
    // own font.
    QTextCharFormat c;
    if (!f.family.isEmpty())
        c.setFontFamilies(QStringList{f.family});
    c.setFontPointSize(f.halfPoints / 2.0);
    c.setFontWeight(f.bold ? QFont::Bold : QFont::Normal);
    c.setFontItalic(f.italic);
    c.setFontUnderline(f.underline);
    c.setFontStrikeOut(f.strike);
    if (f.colour.isValid())
        c.setForeground(f.colour);
    if (f.background.isValid())
        c.setBackground(f.background);
    if (!f.href.isEmpty()) {
        c.setAnchor(true);
        c.setAnchorHref(f.href);
    }
    return c;
}

class DocumentSink : public Sink {
public:
    explicit DocumentSink(QTextDocument& doc) : m_doc(doc), m_cursor(&doc)
    {
        m_cursor.movePosition(QTextCursor::Start);
    }

    void Text(const QString& text, const RunFormat& f) override
    {
        // QTextCursor::insertText turns "\n" and "\r" into paragraphs; the reader never gives them.
        m_cursor.insertText(text, ToCharFormat(f));
        m_any = true;
    }
    void LineBreak(const RunFormat& f) override
    {
        m_cursor.insertText(QString(QChar::LineSeparator), ToCharFormat(f));
        m_any = true;
    }
    void Paragraph(Qt::Alignment align, const RunFormat& mark) override
    {
        // The alignment goes onto the block being closed before the new block is inserted. The
        // mark's format becomes the character format of both blocks.
        QTextBlockFormat bf = m_cursor.blockFormat();
        bf.setAlignment(align);
        m_cursor.setBlockFormat(bf);
        m_cursor.setBlockCharFormat(ToCharFormat(mark));
        m_cursor.insertBlock(QTextBlockFormat(), ToCharFormat(mark));
        m_any = true;
    }
    void End(Qt::Alignment align) override
    {
        // Only the last block's alignment is set; End adds no block.
        QTextBlockFormat bf = m_cursor.blockFormat();
        bf.setAlignment(align);
        m_cursor.setBlockFormat(bf);
    }

private:
    QTextDocument& m_doc;
    QTextCursor m_cursor;
    bool m_any = false;
};

class TextSink : public Sink {
public:
    // Both line breaks and paragraph marks become "\n". End adds nothing, so the last paragraph
    // gets no trailing newline.
    void Text(const QString& text, const RunFormat&) override { m_text += text; }
    void LineBreak(const RunFormat&) override { m_text += u'\n'; }
    void Paragraph(Qt::Alignment, const RunFormat&) override { m_text += u'\n'; }
    void End(Qt::Alignment) override {}
    QString m_text;
};

// ---------------------------------------------------------------------------------------------
// The writer

struct OutFormat {
    // -1 means not yet written, so the first Switch writes every attribute.
    int font = -1;
    int halfPoints = -1;
    int bold = -1, italic = -1, underline = -1, strike = -1;
    int colour = -1, background = -1;
};

class Writer {
public:
    explicit Writer(const QTextDocument& doc) : m_doc(doc)
    {
        QFont def = doc.defaultFont();
        // Falls back to Arial, and to 16 half-points when the default font has no point size.
        m_defaultFamily = def.family().isEmpty() ? QStringLiteral("Arial") : def.family();
        double pt = def.pointSizeF();
        m_defaultHalfPoints = pt > 0 ? static_cast<int>(std::lround(pt * 2)) : 16;
        // The default family is registered first, so it becomes \f0, which the header names as
        // \deff0.
        FontIndex(m_defaultFamily);
    }

    std::string Write()
    {
        // Tables first need every font and colour: one pass to collect, one to write.
        for (QTextBlock b = m_doc.begin(); b.isValid(); b = b.next()) {
            Collect(b.charFormat());
            for (auto it = b.begin(); !it.atEnd(); ++it)
                Collect(it.fragment().charFormat());
        }
        std::string body;
        OutFormat state;
        for (QTextBlock b = m_doc.begin(); b.isValid(); b = b.next())
            WriteBlock(b, state, body);

        // Every font is declared with \fnil\fcharset0 under its index in m_fonts, in the order it
        // was first met.
        std::string out = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\nouicompat{\\fonttbl";
        for (size_t i = 0; i < m_fonts.size(); ++i) {
            out += "{\\f" + std::to_string(i) + "\\fnil\\fcharset0 ";
            AppendEscaped(m_fonts[i], out, Escape::FontName);
            out += ";}";
        }
        out += "}\r\n";
        if (!m_colours.empty()) {
            // The table begins with ";", so entry 0 is automatic and the indexes from ColourIndex
            // start at 1.
            out += "{\\colortbl ;";
            for (const QColor& c : m_colours) {
                out += "\\red" + std::to_string(c.red()) + "\\green" + std::to_string(c.green()) + "\\blue" +
                       std::to_string(c.blue()) + ";";
            }
            out += "}\r\n";
        }
        out += "\\viewkind4\\uc1 \r\n";
        out += body;
        out += "}\r\n";
        return out;
    }

private:
    QString Family(const QTextCharFormat& f) const
    {
        QStringList fams = f.fontFamilies().toStringList();
        if (!fams.isEmpty() && !fams.front().isEmpty())
            return fams.front();
        return m_defaultFamily;
    }

    int HalfPoints(const QTextCharFormat& f) const
    {
        // Only a size that is set explicitly is used; everything else gets the document default.
        if (f.hasProperty(QTextFormat::FontPointSize)) {
            double pt = f.fontPointSize();
            if (pt > 0)
                return std::clamp(static_cast<int>(std::lround(pt * 2)), 2, 3276);
        }
        return m_defaultHalfPoints;
    }

    static QColor Foreground(const QTextCharFormat& f)
    {
        if (!f.hasProperty(QTextFormat::ForegroundBrush))
            return QColor();
        QBrush b = f.foreground();
        return b.style() == Qt::NoBrush ? QColor() : b.color();
    }

    static QColor Background(const QTextCharFormat& f)
    {
        if (!f.hasProperty(QTextFormat::BackgroundBrush))
            return QColor();
        QBrush b = f.background();
        return b.style() == Qt::NoBrush ? QColor() : b.color();
    }

    int FontIndex(const QString& family)
    {
        for (size_t i = 0; i < m_fonts.size(); ++i) {
            if (m_fonts[i] == family)
                return static_cast<int>(i);
        }
        m_fonts.push_back(family);
        return static_cast<int>(m_fonts.size()) - 1;
    }

    // 1-based index in the colour table (0 is "automatic").
    int ColourIndex(const QColor& c)
    {
        if (!c.isValid())
            return 0;
        // Alpha is dropped, so colours are stored and compared as opaque RGB.
        QColor rgb = QColor(c.red(), c.green(), c.blue());
        for (size_t i = 0; i < m_colours.size(); ++i) {
            if (m_colours[i] == rgb)
                return static_cast<int>(i) + 1;
        }
        m_colours.push_back(rgb);
        return static_cast<int>(m_colours.size());
    }

    void Collect(const QTextCharFormat& f)
    {
        FontIndex(Family(f));
        ColourIndex(Foreground(f));
        ColourIndex(Background(f));
    }

    OutFormat Wanted(const QTextCharFormat& f)
    {
        OutFormat o;
        o.font = FontIndex(Family(f));
        o.halfPoints = HalfPoints(f);
        // Weights heavier than Medium are written as bold.
        o.bold = f.fontWeight() > QFont::Medium ? 1 : 0;
        o.italic = f.fontItalic() ? 1 : 0;
        o.underline = (f.fontUnderline() || f.underlineStyle() != QTextCharFormat::NoUnderline) ? 1 : 0;
        o.strike = f.fontStrikeOut() ? 1 : 0;
        o.colour = ColourIndex(Foreground(f));
        o.background = ColourIndex(Background(f));
        return o;
    }

    // Control words taking `state` to `want`; `state` becomes `want`.
    static void Switch(OutFormat& state, const OutFormat& want, std::string& out)
    {
        std::string w;
        if (state.font != want.font)
            w += "\\f" + std::to_string(want.font);
        if (state.halfPoints != want.halfPoints)
            w += "\\fs" + std::to_string(want.halfPoints);
        if (state.bold != want.bold)
            w += want.bold ? "\\b" : "\\b0";
        if (state.italic != want.italic)
            w += want.italic ? "\\i" : "\\i0";
        if (state.underline != want.underline)
            w += want.underline ? "\\ul" : "\\ulnone";
        if (state.strike != want.strike)
            w += want.strike ? "\\strike" : "\\strike0";
        if (state.colour != want.colour)
            w += "\\cf" + std::to_string(want.colour);
        if (state.background != want.background)
            w += "\\highlight" + std::to_string(want.background);
        // A trailing space ends the last word so that the text after it is not read as its
        // parameter. Example: going from bold off to bold on with all else equal writes "\b ".
        if (!w.empty())
            out += w + " ";
        state = want;
    }

    static void AppendHex(unsigned char b, std::string& out)
    {
        static const char hex[] = "0123456789abcdef";
        out += "\\'";
        out += hex[b >> 4];
        out += hex[b & 15];
    }

    enum class Escape { Text, FontName, Href };
    // Text as RTF. In a font name ";" would end the entry; there and in a link target, breaks
    // and tabs have no meaning and are dropped.
    static void AppendEscaped(const QString& text, std::string& out, Escape mode = Escape::Text)
    {
        for (QChar qc : text) {
            char16_t c = qc.unicode();
            if (c == u'\\' || c == u'{' || c == u'}') {
                out += '\\';
                out += static_cast<char>(c);
            } else if (mode != Escape::Text && (c < 0x20 || c == QChar::LineSeparator || c == QChar::ParagraphSeparator ||
                                                 (mode == Escape::FontName && c == u';'))) {
                continue;
            } else if (c == u'\t') {
                out += "\\tab ";
            } else if (c == QChar::LineSeparator) {
                out += "\\line ";
            } else if (c == QChar::ParagraphSeparator) {
                out += "\\par ";
            } else if (c == 0x00A0) {
                out += "\\~";
            } else if (c < 0x20) {
                continue;
            } else if (c < 0x7F) {
                out += static_cast<char>(c);
            } else {
                // The unit is written as a signed 16-bit number, so units from 0x8000 up come out
                // negative, as the reader expects. Each half of a surrogate pair is written on its
                // own. The fallback is the 1252 byte when one exists, otherwise "?".
                out += "\\u" + std::to_string(static_cast<int16_t>(c));
                unsigned char fb = EncodeCp1252(c);
                if (fb >= 0x80)
                    AppendHex(fb, out);
                else
                    out += '?';
            }
        }
    }

    static std::string HrefForField(const QString& href)
    {
        std::string out;
        AppendEscaped(NormalizeHref(href), out, Escape::Href);
        return out;
    }

    void WriteBlock(const QTextBlock& block, OutFormat& state, std::string& out)
    {
        // Each block restarts paragraph formatting with \pard; left alignment needs no word.
        out += "\\pard";
        Qt::Alignment a = block.blockFormat().alignment() & Qt::AlignHorizontal_Mask;
        if (a & Qt::AlignHCenter)
            out += "\\qc";
        else if (a & Qt::AlignRight)
            out += "\\qr";
        else if (a & Qt::AlignJustify)
            out += "\\qj";
        out += " ";
        // QTextDocument splits a link into several fragments when formats inside it differ;
        // consecutive fragments with one target are one field.
        std::vector<QTextFragment> frags;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (it.fragment().isValid())
                frags.push_back(it.fragment());
        }
        for (size_t i = 0; i < frags.size();) {
            QTextCharFormat f = frags[i].charFormat();
            QString href = f.isAnchor() ? f.anchorHref() : QString();
            if (href.isEmpty()) {
                Switch(state, Wanted(f), out);
                AppendEscaped(frags[i].text(), out);
                ++i;
                continue;
            }
            // Consecutive fragments with one target become one field. Words inside it change a
            // copy of the state, because the field's groups undo them when they close, so the
            // outer state stays true.
            out += "{\\field{\\*\\fldinst{HYPERLINK \"" + HrefForField(href) + "\"}}{\\fldrslt{";
            OutFormat inner = state;
            for (; i < frags.size(); ++i) {
                QTextCharFormat g = frags[i].charFormat();
                if (!g.isAnchor() || g.anchorHref() != href)
                    break;
                Switch(inner, Wanted(g), out);
                AppendEscaped(frags[i].text(), out);
            }
            out += "}}}";
        }
        // The paragraph mark carries the format of an empty paragraph (its height).
        if (frags.empty())
            Switch(state, Wanted(block.charFormat()), out);
        // Every block ends with \par, the last one too. The reader holds the last mark back, so
        // reading the output back adds no empty paragraph.
        out += "\\par\r\n";
    }

    const QTextDocument& m_doc;
    QString m_defaultFamily;
    int m_defaultHalfPoints = 16;
    std::vector<QString> m_fonts;
    std::vector<QColor> m_colours;
};

} // namespace

// Text that is not RTF, as the lines it holds: CR LF and CR become line feeds, other control
// characters (except tabs) are dropped.
QString PlainFromBytes(const std::string& text)
{
    // Decoded as UTF-8. Example: "a\r\nb\rc" gives "a\nb\nc".
    QString in = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    QString out;
    out.reserve(in.size());
    for (qsizetype i = 0; i < in.size(); ++i) {
        QChar c = in[i];
        if (c == u'\r') {
            out += u'\n';
            if (i + 1 < in.size() && in[i + 1] == u'\n')
                ++i;
        } else if (c == u'\n' || c == u'\t' || c.category() != QChar::Other_Control) {
            out += c;
        }
    }
    return out;
}

bool LooksLikeRtf(const std::string& text)
{
    // A byte order mark and leading blanks or line ends are skipped before the "{\rtf" test.
    size_t i = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0; // a byte order mark some editors add
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n'))
        ++i;
    return text.compare(i, 5, "{\\rtf") == 0;
}

void ReadIntoDocument(const std::string& text, QTextDocument& doc)
{
    // The document is cleared even for empty input.
    doc.clear();
    if (text.empty())
        return;
    if (!LooksLikeRtf(text)) {
        QTextCursor c(&doc);
        c.insertText(PlainFromBytes(text));
        return;
    }
    DocumentSink sink(doc);
    // The text outlives the temporary Reader, which only lives for this statement.
    Reader(text, sink).Run();
}

QString PlainText(const std::string& text)
{
    if (!LooksLikeRtf(text))
        return PlainFromBytes(text);
    TextSink sink;
    Reader(text, sink).Run();
    return sink.m_text;
}

std::string WriteDocument(const QTextDocument& doc)
{
    return Writer(doc).Write();
}

} // namespace rtf

// kLoad reads the buffer into the document, and kSave replaces the buffer with the document's RTF.
// Any other direction changes neither and returns false.
bool CRichEditRTFSerializeBuffer::Serialize(QTextDocument& doc)
{
    if (m_direction == kLoad) {
        rtf::ReadIntoDocument(m_buffer, doc);
        return true;
    }
    if (m_direction == kSave) {
        m_buffer = rtf::WriteDocument(doc);
        return true;
    }
    return false;
}

QString CRTFHelper::GetText(const std::string& rtf)
{
    return rtf::PlainText(rtf);
}
