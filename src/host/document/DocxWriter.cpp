/*
 * Builds a Word (.docx) document in memory and writes it as an OOXML zip package. Calls to
 * Heading, Paragraph, Field, Code, Table, Picture and PageBreak append to the pugixml body held in
 * Impl, in call order; pictures also keep their PNG bytes for the package. SetStyleFile can swap
 * in another file's styles before Save. Save copies the body, closes it with page settings and
 * builds the relationships, core properties and content types. It then zips these together with
 * the media through libzip.
 */
#include "DocxWriter.h"

#include <QBuffer>
#include <algorithm>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QDir>
#include <pugixml.hpp>
#include <sstream>
#include <zip.h>

namespace {

// The WordprocessingML namespace, bound to the "w" prefix that every element name in this writer
// carries.
constexpr const char* kW = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
// A4 with 2 cm margins; twentieths of a point.
constexpr int kPageWidth = 11906;
// 11906 by 16838 twips is A4 portrait.
constexpr int kPageHeight = 16838;
// 1134 twips is 2 cm; it is used for all four margins.
constexpr int kMargin = 1134;
// 11906 - 2 * 1134 = 9638 twips, the width that tables and pictures are fitted to.
constexpr int kTextWidth = kPageWidth - 2 * kMargin;
// 914400 EMU per inch divided by 1440 twips per inch gives 635.
constexpr long long kEmuPerTwip = 635;

// The styles this writer uses, added to a style file that lacks them.
constexpr const char* kBuiltinStyles = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<w:styles xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">
  <w:docDefaults>
    <w:rPrDefault><w:rPr><w:rFonts w:ascii="Calibri" w:hAnsi="Calibri" w:eastAsia="Calibri" w:cs="Calibri"/><w:sz w:val="21"/><w:szCs w:val="21"/><w:lang w:val="en-US"/></w:rPr></w:rPrDefault>
    <w:pPrDefault><w:pPr><w:spacing w:after="120" w:line="259" w:lineRule="auto"/></w:pPr></w:pPrDefault>
  </w:docDefaults>
  <w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/><w:qFormat/></w:style>
  <w:style w:type="paragraph" w:styleId="Title"><w:name w:val="Title"/><w:basedOn w:val="Normal"/><w:next w:val="Normal"/><w:qFormat/>
    <w:pPr><w:spacing w:after="240"/></w:pPr><w:rPr><w:b/><w:color w:val="1F3864"/><w:sz w:val="44"/><w:szCs w:val="44"/></w:rPr></w:style>
  <w:style w:type="paragraph" w:styleId="Heading1"><w:name w:val="heading 1"/><w:basedOn w:val="Normal"/><w:next w:val="Normal"/><w:qFormat/>
    <w:pPr><w:keepNext/><w:spacing w:before="360" w:after="120"/><w:outlineLvl w:val="0"/></w:pPr><w:rPr><w:b/><w:color w:val="2F5496"/><w:sz w:val="32"/><w:szCs w:val="32"/></w:rPr></w:style>
  <w:style w:type="paragraph" w:styleId="Heading2"><w:name w:val="heading 2"/><w:basedOn w:val="Normal"/><w:next w:val="Normal"/><w:qFormat/>
    <w:pPr><w:keepNext/><w:spacing w:before="240" w:after="80"/><w:outlineLvl w:val="1"/></w:pPr><w:rPr><w:b/><w:color w:val="2F5496"/><w:sz w:val="26"/><w:szCs w:val="26"/></w:rPr></w:style>
  <w:style w:type="paragraph" w:styleId="Heading3"><w:name w:val="heading 3"/><w:basedOn w:val="Normal"/><w:next w:val="Normal"/><w:qFormat/>
    <w:pPr><w:keepNext/><w:spacing w:before="160" w:after="60"/><w:outlineLvl w:val="2"/></w:pPr><w:rPr><w:b/><w:sz w:val="22"/><w:szCs w:val="22"/></w:rPr></w:style>
  <w:style w:type="paragraph" w:customStyle="1" w:styleId="ZCCode"><w:name w:val="ZChange Code"/><w:basedOn w:val="Normal"/><w:qFormat/>
    <w:pPr><w:spacing w:after="0" w:line="240" w:lineRule="auto"/><w:ind w:left="284"/></w:pPr><w:rPr><w:rFonts w:ascii="Courier New" w:hAnsi="Courier New" w:cs="Courier New"/><w:sz w:val="17"/><w:szCs w:val="17"/></w:rPr></w:style>
  <w:style w:type="paragraph" w:customStyle="1" w:styleId="ZCTableText"><w:name w:val="ZChange Table Text"/><w:basedOn w:val="Normal"/><w:qFormat/>
    <w:pPr><w:spacing w:after="0" w:line="240" w:lineRule="auto"/></w:pPr><w:rPr><w:sz w:val="18"/><w:szCs w:val="18"/></w:rPr></w:style>
</w:styles>
)";

// Splits text into <w:t>, <w:br> and <w:tab> children of one run. '\r' is dropped, so "\r\n"
// yields a single break. Empty text adds nothing.
void AppendText(pugi::xml_node run, const QString& text)
{
    // Breaks and tabs are elements of their own; everything between is one <w:t>.
    QString chunk;
    auto flush = [&] {
        if (chunk.isEmpty())
            return;
        pugi::xml_node t = run.append_child("w:t");
        // Without xml:space="preserve", Word would drop leading and trailing spaces, such as the
        // indentation of code lines.
        t.append_attribute("xml:space") = "preserve";
        // Each chunk still goes through XmlText to replace characters XML cannot hold; the chunk
        // never holds '\n', '\t' or '\r'.
        t.text() = DocxWriter::XmlText(chunk).c_str();
        chunk.clear();
    };
    for (QChar c : text) {
        if (c == '\n') {
            flush();
            run.append_child("w:br");
        } else if (c == '\t') {
            flush();
            run.append_child("w:tab");
        } else if (c != '\r') {
            chunk += c;
        }
    }
    flush();
}

// Adds a run with optional bold, italic and Courier New. A <w:rPr> is written only when one of
// them is set.
pugi::xml_node AddRun(pugi::xml_node p, const QString& text, bool bold = false, bool italic = false, bool mono = false)
{
    pugi::xml_node r = p.append_child("w:r");
    if (bold || italic || mono) {
        pugi::xml_node rpr = r.append_child("w:rPr");
        if (mono) {
            pugi::xml_node f = rpr.append_child("w:rFonts");
            f.append_attribute("w:ascii") = "Courier New";
            f.append_attribute("w:hAnsi") = "Courier New";
            f.append_attribute("w:cs") = "Courier New";
        }
        if (bold)
            rpr.append_child("w:b");
        if (italic)
            rpr.append_child("w:i");
    }
    AppendText(r, text);
    return r;
}

// A null or empty style leaves the paragraph on the default style; otherwise the style id goes
// into <w:pPr><w:pStyle>.
pugi::xml_node AddParagraph(pugi::xml_node parent, const char* style)
{
    pugi::xml_node p = parent.append_child("w:p");
    if (style && *style)
        p.append_child("w:pPr").append_child("w:pStyle").append_attribute("w:val") = style;
    return p;
}

std::string ToString(const pugi::xml_document& doc)
{
    std::ostringstream out;
    // Raw output with no declaration; Save puts one declaration in front of every part itself.
    doc.save(out, "", pugi::format_raw | pugi::format_no_declaration);
    return out.str();
}

} // namespace

// Per-writer state: the document tree, the body node that appends go to, the styles tree, the
// pictures' PNG bytes with their part names, and the title and author for the core properties.
struct DocxWriter::Impl {
    pugi::xml_document document;
    // A node inside document, set once by the constructor; every write method appends to it.
    pugi::xml_node body;
    pugi::xml_document styles;
    std::vector<std::pair<std::string, QByteArray>> media; // part name -> PNG bytes
    // Starts at 1 and rises once per picture. Save relies on this to number the image
    // relationships rIdImg1, rIdImg2, … in the order of media.
    int nextPictureId = 1;
    QString title;
    QString author;
};

DocxWriter::DocxWriter() : d(std::make_unique<Impl>())
{
    // pugixml writes names as they are given, so each prefix used in the body and drawings is
    // declared on the root.
    pugi::xml_node root = d->document.append_child("w:document");
    root.append_attribute("xmlns:w") = kW;
    root.append_attribute("xmlns:r") = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    root.append_attribute("xmlns:wp") = "http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing";
    root.append_attribute("xmlns:a") = "http://schemas.openxmlformats.org/drawingml/2006/main";
    root.append_attribute("xmlns:pic") = "http://schemas.openxmlformats.org/drawingml/2006/picture";
    d->body = root.append_child("w:body");
    // The built-in styles are in place from the start; SetStyleFile may replace them.
    d->styles.load_string(kBuiltinStyles);
}

DocxWriter::~DocxWriter() = default;

void DocxWriter::SetProperties(const QString& title, const QString& author)
{
    d->title = title;
    d->author = author;
}

// Takes word/styles.xml out of a Word file and merges in the built-in styles it lacks. On any
// failure the styles in use stay as they were and the reason goes to error, if given.
bool DocxWriter::SetStyleFile(const QString& path, QString* error)
{
    auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    int err = 0;
    zip_t* zip = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &err);
    if (!zip)
        return fail(QStringLiteral("The Word style file %1 cannot be opened.").arg(path));
    std::string xml;
    zip_stat_t st;
    zip_stat_init(&st);
    // The part must exist, have a known size and be under 64 MiB before a buffer of that size is
    // allocated.
    bool ok = zip_stat(zip, "word/styles.xml", 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE) &&
              st.size < 64u * 1024 * 1024;
    if (ok) {
        zip_file_t* f = zip_fopen(zip, "word/styles.xml", 0);
        ok = f != nullptr;
        if (f) {
            xml.resize(st.size);
            // A short read counts as a failure.
            ok = zip_fread(f, xml.data(), st.size) == static_cast<zip_int64_t>(st.size);
            zip_fclose(f);
        }
    }
    // The archive was opened read-only, so discarding it just closes it.
    zip_discard(zip);
    if (!ok)
        return fail(QStringLiteral("The Word style file %1 holds no readable styles.").arg(path));
    pugi::xml_document chosen;
    // The XML must parse and have a <w:styles> root, or the merge below would have nothing to add
    // to.
    if (!chosen.load_buffer(xml.data(), xml.size()) || !chosen.child("w:styles"))
        return fail(QStringLiteral("The styles of the Word style file %1 cannot be read.").arg(path));

    // Keep the file's styles; add ours where it has none of that id.
    pugi::xml_node into = chosen.child("w:styles");
    for (pugi::xml_node s : d->styles.child("w:styles").children("w:style")) {
        const char* id = s.attribute("w:styleId").value();
        // A style the file already defines with the same id is left as the file has it. For
        // example, a file with its own "Heading1" keeps that one, while "ZCCode" and "ZCTableText"
        // are added when it lacks them.
        if (!into.find_child_by_attribute("w:style", "w:styleId", id))
            into.append_copy(s);
    }
    // reset copies chosen into the writer's styles tree, so the local can go.
    d->styles.reset(chosen);
    return true;
}

// Makes text fit for XML 1.0. Valid surrogate pairs pass through; lone surrogates, U+FFFE and
// U+FFFF become U+FFFD. Control characters other than tab, newline and carriage return are shown
// in caret form, e.g. 0x01 + 0x40 gives "^A", and 0x7F becomes "^?".
std::string DocxWriter::XmlText(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const ushort u = c.unicode();
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            out += c;
            out += text.at(++i);
        } else if (c.isSurrogate() || u == 0xFFFE || u == 0xFFFF) {
            out += QChar(0xFFFD);
        } else if (u < 0x20 && u != '\t' && u != '\n' && u != '\r') {
            out += '^';
            out += QChar(u + 0x40);
        } else if (u == 0x7F) {
            out += QStringLiteral("^?");
        } else {
            out += c;
        }
    }
    return out.toStdString();
}

void DocxWriter::Heading(int level, const QString& text)
{
    // Level 0 is the document title and levels 1 to 3 are the headings.
    static const char* styles[] = {"Title", "Heading1", "Heading2", "Heading3"};
    // Out-of-range levels are clamped: -1 gives "Title" and 5 gives "Heading3".
    level = std::clamp(level, 0, 3);
    AddRun(AddParagraph(d->body, styles[level]), text);
}

void DocxWriter::Paragraph(const QString& text, bool italic)
{
    AddRun(AddParagraph(d->body, nullptr), text, false, italic);
}

// Writes "label: value" as one paragraph with a bold label. Its 40-twip space after keeps
// consecutive fields close together.
void DocxWriter::Field(const QString& label, const QString& value)
{
    pugi::xml_node p = AddParagraph(d->body, nullptr);
    pugi::xml_node spacing = p.append_child("w:pPr").append_child("w:spacing");
    spacing.append_attribute("w:after") = "40";
    AddRun(p, label + QStringLiteral(": "), true);
    AddRun(p, value);
}

// One "ZCCode" paragraph per line, or an italic "(none)" when there are no lines.
void DocxWriter::Code(const QStringList& lines)
{
    if (lines.isEmpty()) {
        Paragraph(QStringLiteral("(none)"), true);
        return;
    }
    for (const QString& line : lines)
        AddRun(AddParagraph(d->body, "ZCCode"), line.isEmpty() ? QStringLiteral(" ") : line);
    // A little room after the block.
    pugi::xml_node p = AddParagraph(d->body, nullptr);
    p.append_child("w:pPr").append_child("w:spacing").append_attribute("w:after") = "0";
}

// The first row is always the header: it is shaded, bold and repeated at the top of each page.
// Rows with fewer cells than the widest row are padded with empty cells. Nothing is written when
// there are no rows or every row is empty.
void DocxWriter::Table(const std::vector<Row>& rows, const std::vector<int>& widths)
{
    if (rows.empty())
        return;
    std::size_t cols = 0;
    for (const Row& r : rows)
        cols = std::max(cols, r.size());
    if (cols == 0)
        return;
    // Without usable widths the columns share the text width equally: 3 columns get 9638 / 3 =
    // 3212 twips each.
    std::vector<int> tw(cols, kTextWidth / static_cast<int>(cols));
    // Widths count only when there is one per column. They are percentages of the text width, each
    // at least 1: {45, 55} gives 9638 * 45 / 100 = 4337 and 9638 * 55 / 100 = 5300 twips.
    if (widths.size() == cols) {
        for (std::size_t i = 0; i < cols; ++i)
            tw[i] = kTextWidth * std::max(1, widths[i]) / 100;
    }

    pugi::xml_node tbl = d->body.append_child("w:tbl");
    pugi::xml_node pr = tbl.append_child("w:tblPr");
    pugi::xml_node w = pr.append_child("w:tblW");
    w.append_attribute("w:w") = kTextWidth;
    w.append_attribute("w:type") = "dxa";
    pugi::xml_node borders = pr.append_child("w:tblBorders");
    for (const char* side : {"w:top", "w:left", "w:bottom", "w:right", "w:insideH", "w:insideV"}) {
        pugi::xml_node b = borders.append_child(side);
        b.append_attribute("w:val") = "single";
        b.append_attribute("w:sz") = "4";
        b.append_attribute("w:space") = "0";
        b.append_attribute("w:color") = "A6A6A6";
    }
    pugi::xml_node layout = pr.append_child("w:tblLayout");
    // A fixed layout makes Word use the grid widths as given instead of fitting columns to their
    // content.
    layout.append_attribute("w:type") = "fixed";
    pugi::xml_node cellMar = pr.append_child("w:tblCellMar");
    for (const char* side : {"w:left", "w:right"}) {
        pugi::xml_node m = cellMar.append_child(side);
        m.append_attribute("w:w") = "85";
        m.append_attribute("w:type") = "dxa";
    }
    pugi::xml_node grid = tbl.append_child("w:tblGrid");
    for (int width : tw)
        grid.append_child("w:gridCol").append_attribute("w:w") = width;

    bool header = true;
    for (const Row& row : rows) {
        pugi::xml_node tr = tbl.append_child("w:tr");
        pugi::xml_node trPr = tr.append_child("w:trPr");
        // Keeps each row on one page.
        trPr.append_child("w:cantSplit");
        if (header)
            trPr.append_child("w:tblHeader");
        for (std::size_t c = 0; c < cols; ++c) {
            const Cell cell = c < row.size() ? row[c] : Cell();
            pugi::xml_node tc = tr.append_child("w:tc");
            pugi::xml_node tcPr = tc.append_child("w:tcPr");
            pugi::xml_node tcW = tcPr.append_child("w:tcW");
            tcW.append_attribute("w:w") = tw[c];
            tcW.append_attribute("w:type") = "dxa";
            // The header shading replaces any fill the header cells carry; other cells are shaded
            // only when their fill is set, as a hex RGB string.
            const QString fill = header ? QStringLiteral("D9E2F3") : cell.fill;
            if (!fill.isEmpty()) {
                pugi::xml_node shd = tcPr.append_child("w:shd");
                shd.append_attribute("w:val") = "clear";
                shd.append_attribute("w:color") = "auto";
                shd.append_attribute("w:fill") = fill.toLatin1().constData();
            }
            AddRun(AddParagraph(tc, "ZCTableText"), cell.text, header || cell.bold, false, cell.mono);
        }
        header = false;
    }
    // Word needs a paragraph between two tables, and it gives room below the table.
    AddParagraph(d->body, nullptr);
}

// Embeds the image as a PNG in its own paragraph, with an italic caption when a description is
// given. Returns false, adding nothing, for a null image or one that cannot be encoded.
bool DocxWriter::Picture(const QImage& image, const QString& description)
{
    if (image.isNull())
        return false;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        return false;
    const int id = d->nextPictureId++;
    // The id is shared by the relationship id, the media part name and the drawing ids, so Save's
    // numbering must stay in step.
    const std::string rid = "rIdImg" + std::to_string(id);
    d->media.emplace_back("word/media/image" + std::to_string(id) + ".png", png);

    // Shown at 96 dpi, shrunk to the text width.
    long long cx = static_cast<long long>(image.width()) * 9525;
    // 9525 EMU per pixel is 914400 / 96. A 2000 by 1000 px image gives 19,050,000 by 9,525,000
    // EMU.
    long long cy = static_cast<long long>(image.height()) * 9525;
    const long long maxCx = kTextWidth * kEmuPerTwip;
    if (cx > maxCx) {
        // The height is scaled before cx changes, keeping the aspect ratio. With maxCx = 9638 *
        // 635 = 6,120,130, the 2000 by 1000 px example ends at 6,120,130 by 3,060,065 EMU.
        cy = cy * maxCx / cx;
        cx = maxCx;
    }
    pugi::xml_node p = AddParagraph(d->body, nullptr);
    pugi::xml_node inl = p.append_child("w:r").append_child("w:drawing").append_child("wp:inline");
    for (const char* a : {"distT", "distB", "distL", "distR"})
        inl.append_attribute(a) = "0";
    pugi::xml_node ext = inl.append_child("wp:extent");
    ext.append_attribute("cx") = cx;
    ext.append_attribute("cy") = cy;
    pugi::xml_node docPr = inl.append_child("wp:docPr");
    docPr.append_attribute("id") = id;
    docPr.append_attribute("name") = ("Picture " + std::to_string(id)).c_str();
    // The description also goes into the alternative text of the drawing.
    docPr.append_attribute("descr") = XmlText(description).c_str();
    pugi::xml_node gd = inl.append_child("a:graphic").append_child("a:graphicData");
    gd.append_attribute("uri") = "http://schemas.openxmlformats.org/drawingml/2006/picture";
    pugi::xml_node pic = gd.append_child("pic:pic");
    pugi::xml_node nv = pic.append_child("pic:nvPicPr");
    pugi::xml_node cNvPr = nv.append_child("pic:cNvPr");
    cNvPr.append_attribute("id") = id;
    cNvPr.append_attribute("name") = ("image" + std::to_string(id) + ".png").c_str();
    nv.append_child("pic:cNvPicPr");
    pugi::xml_node fill = pic.append_child("pic:blipFill");
    // Points the picture at the image part through the relationship Save writes under the same id.
    fill.append_child("a:blip").append_attribute("r:embed") = rid.c_str();
    fill.append_child("a:stretch").append_child("a:fillRect");
    pugi::xml_node sp = pic.append_child("pic:spPr");
    pugi::xml_node xfrm = sp.append_child("a:xfrm");
    pugi::xml_node off = xfrm.append_child("a:off");
    off.append_attribute("x") = 0;
    off.append_attribute("y") = 0;
    pugi::xml_node aext = xfrm.append_child("a:ext");
    aext.append_attribute("cx") = cx;
    aext.append_attribute("cy") = cy;
    pugi::xml_node geom = sp.append_child("a:prstGeom");
    geom.append_attribute("prst") = "rect";
    geom.append_child("a:avLst");
    if (!description.isEmpty()) {
        pugi::xml_node cap = AddParagraph(d->body, nullptr);
        AddRun(cap, description, false, true);
    }
    return true;
}

// A paragraph holding one run with a page-type break.
void DocxWriter::PageBreak()
{
    pugi::xml_node br = d->body.append_child("w:p").append_child("w:r").append_child("w:br");
    br.append_attribute("w:type") = "page";
}

// Writes the package to path and returns false with a reason in error if that fails. The body
// built so far is left untouched, so more content and another Save can follow.
bool DocxWriter::Save(const QString& path, QString* error)
{
    auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };

    // The section properties close the body; added to a copy so Save can be called again.
    pugi::xml_document document;
    // reset copies the tree; the sectPr goes only into the copy, so the stored body stays open for
    // appends.
    document.reset(d->document);
    pugi::xml_node sect = document.child("w:document").child("w:body").append_child("w:sectPr");
    pugi::xml_node pgSz = sect.append_child("w:pgSz");
    pgSz.append_attribute("w:w") = kPageWidth;
    pgSz.append_attribute("w:h") = kPageHeight;
    pugi::xml_node pgMar = sect.append_child("w:pgMar");
    for (const char* side : {"w:top", "w:right", "w:bottom", "w:left"})
        pgMar.append_attribute(side) = kMargin;
    // Header and footer distances are 567 twips, which is 1 cm.
    pgMar.append_attribute("w:header") = 567;
    pgMar.append_attribute("w:footer") = 567;
    pgMar.append_attribute("w:gutter") = 0;

    pugi::xml_document rels;
    pugi::xml_node rr = rels.append_child("Relationships");
    rr.append_attribute("xmlns") = "http://schemas.openxmlformats.org/package/2006/relationships";
    auto addRel = [&rr](const std::string& id, const char* type, const std::string& target) {
        pugi::xml_node r = rr.append_child("Relationship");
        r.append_attribute("Id") = id.c_str();
        r.append_attribute("Type") = type;
        r.append_attribute("Target") = target.c_str();
    };
    addRel("rIdStyles", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles", "styles.xml");
    for (std::size_t i = 0; i < d->media.size(); ++i)
        addRel("rIdImg" + std::to_string(i + 1),
               "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image",
               d->media[i].first.substr(5)); // relative to word/

    pugi::xml_document core;
    pugi::xml_node cp = core.append_child("cp:coreProperties");
    cp.append_attribute("xmlns:cp") = "http://schemas.openxmlformats.org/package/2006/metadata/core-properties";
    cp.append_attribute("xmlns:dc") = "http://purl.org/dc/elements/1.1/";
    cp.append_attribute("xmlns:dcterms") = "http://purl.org/dc/terms/";
    cp.append_attribute("xmlns:xsi") = "http://www.w3.org/2001/XMLSchema-instance";
    cp.append_child("dc:title").text() = XmlText(d->title).c_str();
    cp.append_child("dc:creator").text() = XmlText(d->author).c_str();
    pugi::xml_node created = cp.append_child("dcterms:created");
    created.append_attribute("xsi:type") = "dcterms:W3CDTF";
    // The creation time is the moment of saving, in UTC ISO form.
    created.text() = QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toStdString().c_str();

    std::vector<std::pair<std::string, std::string>> parts;
    parts.emplace_back("[Content_Types].xml",
                       std::string(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
                               R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
                               R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
                               R"(<Default Extension="xml" ContentType="application/xml"/>)"
                               R"(<Default Extension="png" ContentType="image/png"/>)"
                               R"(<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>)"
                               R"(<Override PartName="/word/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml"/>)"
                               R"(<Override PartName="/docProps/core.xml" ContentType="application/vnd.openxmlformats-package.core-properties+xml"/>)"
                               R"(</Types>)"));
    parts.emplace_back("_rels/.rels",
                       std::string(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
                               R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
                               R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/>)"
                               R"(<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties" Target="docProps/core.xml"/>)"
                               R"(</Relationships>)"));
    const std::string decl = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)";
    parts.emplace_back("word/document.xml", decl + ToString(document));
    pugi::xml_document styles;
    // A copy, so removing the declaration does not change the stored styles for later saves.
    styles.reset(d->styles);
    // The declaration is written once, by us.
    for (pugi::xml_node n = styles.first_child(); n;) {
        pugi::xml_node next = n.next_sibling();
        // A style file loaded by SetStyleFile can keep its own declaration, and one before decl
        // would make the part invalid.
        if (n.type() == pugi::node_declaration)
            styles.remove_child(n);
        n = next;
    }
    parts.emplace_back("word/styles.xml", decl + ToString(styles));
    parts.emplace_back("word/_rels/document.xml.rels", decl + ToString(rels));
    parts.emplace_back("docProps/core.xml", decl + ToString(core));

    // All parts are built before the path is checked, so an empty path still costs the
    // serialization.
    if (path.isEmpty())
        return fail(QStringLiteral("No file name was given for the document."));
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return fail(QStringLiteral("The folder of %1 cannot be made.").arg(path));
    int err = 0;
    // libzip writes a temporary file beside `path` and renames it at zip_close.
    zip_t* zip = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!zip)
        return fail(QStringLiteral("The document %1 cannot be written.").arg(path));
    auto add = [zip](const std::string& name, const char* data, std::size_t size) {
        // With freep 0 libzip does not copy or free the bytes; it reads them at zip_close, so
        // parts and d->media must stay alive until then, which they do. An empty part is passed as
        // nullptr.
        zip_source_t* src = zip_source_buffer(zip, size ? data : nullptr, size, 0);
        if (!src)
            return false;
        if (zip_file_add(zip, name.c_str(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
            // On a failed add the source is not owned by the archive, so it is freed here.
            zip_source_free(src);
            return false;
        }
        return true;
    };
    bool ok = true;
    for (const auto& [name, data] : parts)
        ok = ok && add(name, data.data(), data.size());
    for (const auto& [name, data] : d->media)
        ok = ok && add(name, data.constData(), static_cast<std::size_t>(data.size()));
    if (!ok) {
        zip_discard(zip);
        return fail(QStringLiteral("The document %1 cannot be written.").arg(path));
    }
    // The bytes are actually written here, so write errors surface at close. The message is read
    // before zip_discard frees the archive.
    if (zip_close(zip) != 0) {
        const QString why = QString::fromUtf8(zip_strerror(zip));
        zip_discard(zip);
        return fail(QStringLiteral("The document %1 cannot be written: %2.").arg(path, why));
    }
    return true;
}
