#pragma once
// Helpers that describe a QTextDocument for comparison in the RTF tests.
#include <QColor>
#include <QStringList>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextDocument>
#include <QTextFragment>
#include <cmath>
#include <ostream>

// Readable QStrings in test failures.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toUtf8().toStdString() << '"';
}

namespace rtftest {

// The text with paragraphs and line breaks as "\n" (toPlainText would also turn non-breaking
// spaces into spaces, which hides reader faults).
inline QString Text(const QTextDocument& doc)
{
    QStringList blocks;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        blocks << b.text().replace(QChar::LineSeparator, u'\n');
    return blocks.join(u'\n');
}

struct Run {
    QString text;
    QString family;
    double points = 0;
    bool bold = false, italic = false, underline = false, strike = false;
    QString colour;     // "#rrggbb", empty when automatic
    QString background; // "#rrggbb", empty when none
    QString href;
};

inline QString ColourName(const QBrush& b, bool has)
{
    return has && b.style() != Qt::NoBrush ? b.color().name() : QString();
}

inline Run Describe(const QTextFragment& f, const QTextDocument& doc)
{
    QTextCharFormat c = f.charFormat();
    Run r;
    r.text = f.text();
    QStringList fams = c.fontFamilies().toStringList();
    r.family = fams.isEmpty() ? doc.defaultFont().family() : fams.front();
    r.points = c.hasProperty(QTextFormat::FontPointSize) ? c.fontPointSize() : doc.defaultFont().pointSizeF();
    r.bold = c.fontWeight() > QFont::Medium;
    r.italic = c.fontItalic();
    r.underline = c.fontUnderline();
    r.strike = c.fontStrikeOut();
    r.colour = ColourName(c.foreground(), c.hasProperty(QTextFormat::ForegroundBrush));
    r.background = ColourName(c.background(), c.hasProperty(QTextFormat::BackgroundBrush));
    r.href = c.isAnchor() ? c.anchorHref() : QString();
    return r;
}

// "text|family|pt|biu s|#colour|bg|href" per fragment, fragments of a paragraph joined by " + ",
// paragraphs by " / ", each paragraph prefixed by its alignment when not left.
inline QString Dump(const QTextDocument& doc)
{
    QStringList blocks;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        QStringList runs;
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            Run r = Describe(it.fragment(), doc);
            QString flags = QString(r.bold ? "b" : "") + (r.italic ? "i" : "") + (r.underline ? "u" : "") +
                            (r.strike ? "s" : "");
            runs << QStringLiteral("%1|%2|%3|%4|%5|%6|%7")
                        .arg(r.text, r.family, QString::number(r.points), flags, r.colour, r.background, r.href);
        }
        Qt::Alignment a = b.blockFormat().alignment() & Qt::AlignHorizontal_Mask;
        QString align = (a & Qt::AlignHCenter) ? "C:" : (a & Qt::AlignRight) ? "R:" : (a & Qt::AlignJustify) ? "J:" : "";
        blocks << align + runs.join(QStringLiteral(" + "));
    }
    return blocks.join(QStringLiteral(" / "));
}

// The run holding `needle` (first match), or a run with empty text when none does.
inline Run FindRun(const QTextDocument& doc, const QString& needle)
{
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            if (it.fragment().text().contains(needle))
                return Describe(it.fragment(), doc);
        }
    }
    return Run();
}

} // namespace rtftest
