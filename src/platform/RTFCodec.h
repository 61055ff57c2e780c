#pragma once
// Our RTF reader and writer, between RTF text and a QTextDocument (notes are stored as RTF).
//
// Reading understands what common word processors write: the font and colour tables, character
// formatting (\b \i \ul... \strike \fs \f \cf \highlight \cb \plain), paragraphs and alignment
// (\par \pard \ql \qc \qr \qj), \line \tab and the named special characters, \'hh escapes and
// raw 8-bit text in the document's code page (\ansicpg, or a font's \fcharset / \cpg), \uN with
// \ucN fallback skipping, groups, HYPERLINK fields (their result text becomes a link), and the
// destinations it does not show (\* ignorable ones, \pict, \info, \stylesheet, headers...) are
// skipped with \bin data. Malformed input never fails the read: nesting deeper than
// kMaxGroupDepth is skipped, bad escapes are dropped, and truncated input yields the text read
// up to its end. Input that is not RTF at all is taken as plain text.
//
// Writing produces plain ASCII RTF: a font table, a colour table, one \par per paragraph,
// explicit character formatting, \uN with a code page 1252 fallback for non-ASCII text, and
// links as HYPERLINK fields, which word processors read back with the same meaning.
//
//   std::string rtf = ...;
//   CRichEditRTFSerializeBuffer(rtf, CRichEditRTFSerializeBuffer::kLoad).Serialize(doc);  // rtf -> doc
//   CRichEditRTFSerializeBuffer(rtf, CRichEditRTFSerializeBuffer::kSave).Serialize(doc);  // doc -> rtf
//   QString plain = CRTFHelper::GetText(rtf);
#include <QString>
#include <string>

class QTextDocument;

namespace rtf {

// Groups nested deeper than this are skipped (with all their content).
constexpr int kMaxGroupDepth = 200;

// Replaces the document's content with the RTF text (plain text when `text` is not RTF).
// The document's default font is left alone; runs carry explicit formats.
void ReadIntoDocument(const std::string& text, QTextDocument& doc);
// The document as RTF.
std::string WriteDocument(const QTextDocument& doc);
// The text of an RTF document: paragraphs and line breaks become "\n", tabs "\t"; hidden text,
// pictures and skipped destinations leave nothing. Not RTF: the text itself (as UTF-8).
QString PlainText(const std::string& text);
// True when the text starts (after white space) with "{\rtf".
bool LooksLikeRtf(const std::string& text);

} // namespace rtf

// A stream buffer between an RTF string and a document, in one direction.
class CRichEditRTFSerializeBuffer {
public:
    static constexpr int kSave = 0; // document -> buffer
    static constexpr int kLoad = 1; // buffer -> document

    CRichEditRTFSerializeBuffer(std::string& buffer, int direction) : m_buffer(buffer), m_direction(direction) {}

    // Moves the content in the buffer's direction. Loading replaces the document's content,
    // saving replaces the buffer. Always succeeds for kLoad and kSave; false for another direction.
    bool Serialize(QTextDocument& doc);
    int GetDirection() const { return m_direction; }

private:
    std::string& m_buffer;
    int m_direction;
};

class CRTFHelper {
public:
    // Plain text of an RTF note (see rtf::PlainText).
    static QString GetText(const std::string& rtf);
    static QString GetText(const QString& rtf) { return GetText(rtf.toStdString()); }
};
