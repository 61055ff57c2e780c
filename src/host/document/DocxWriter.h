#pragma once
// Writes a Word document (OOXML, .docx): headings, paragraphs, monospaced blocks, tables and
// pictures, built as WordprocessingML with pugixml and packed with libzip. The styles come from
// a chosen style file (its word/styles.xml) when there is one; the styles this writer refers to
// and the style file lacks are added, so the document looks right with any style file.
//
//   DocxWriter doc;
//   doc.Heading(1, "Configlets");
//   doc.Code({"interface Gi0/1", " description uplink"});
//   doc.Save("/tmp/ChangeDoc.docx", &error);
//
// Text may hold any characters: line breaks and tabs become breaks and tabs, characters XML
// cannot carry (control characters such as a banner's ^C) are shown in caret notation.
#include <QImage>
#include <QString>
#include <QStringList>
#include <memory>
#include <string>
#include <vector>

class DocxWriter {
public:
    struct Cell {
        QString text;
        bool bold = false;
        bool mono = false;
        QString fill; // background "RRGGBB"; empty: none
        Cell() = default;
        Cell(QString t) : text(std::move(t)) {}
        Cell(const char* t) : text(QString::fromUtf8(t)) {}
        Cell(QString t, bool b, bool m = false, QString f = QString())
            : text(std::move(t)), bold(b), mono(m), fill(std::move(f))
        {
        }
    };
    using Row = std::vector<Cell>;

    DocxWriter();
    ~DocxWriter();
    DocxWriter(const DocxWriter&) = delete;
    DocxWriter& operator=(const DocxWriter&) = delete;

    // Title and author written into the document's properties.
    void SetProperties(const QString& title, const QString& author);
    // Takes the styles of a .docx/.dotx style file. False (built-in styles kept) when it cannot
    // be read; `error` says why.
    bool SetStyleFile(const QString& path, QString* error = nullptr);

    // Level 0 is the document title, 1 to 3 headings.
    void Heading(int level, const QString& text);
    void Paragraph(const QString& text, bool italic = false);
    // A label in bold followed by its value, on one line.
    void Field(const QString& label, const QString& value);
    // One monospaced paragraph per line; an empty list writes "(none)".
    void Code(const QStringList& lines);
    // A table; the first row is the header (repeated on each page). `widths` in percent of the
    // text width, one per column (empty: equal).
    void Table(const std::vector<Row>& rows, const std::vector<int>& widths = {});
    // A picture scaled to fit the text width (never enlarged). False for a null image.
    bool Picture(const QImage& image, const QString& description);
    void PageBreak();

    // Writes the document; `path` is replaced only once the new file is complete.
    bool Save(const QString& path, QString* error = nullptr);

    // Text made safe for XML (exposed for tests).
    static std::string XmlText(const QString& text);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
