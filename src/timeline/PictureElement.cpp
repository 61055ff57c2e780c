/*
 * Gives every timeline element its shared behaviour: area and selection state, drawing of the
 * selection handles, reading and writing of the base XML fields, and sizing of the tooltip.
 * Derived elements override the virtual hooks (BuildTipText, OnSelected, Load, Save, Draw).
 * GetTipSize is the one place that chains them: it builds the text, shortens it, then measures it.
 * SetArea and LoadBase tell the owning strip that its painting index may be out of date.
 */
#include "PictureElement.h"
#include "TimelineBody.h"
#include "TimelineXml.h"
#include <QFontMetrics>
#include <QPainter>

namespace {
// Tooltip limits shared by ShortenTipText and GetTipSize.
constexpr int kTipMaxChars = 240;
constexpr int kTipBoxWidth = 400;
constexpr int kTipBoxHeight = 100;
constexpr int kTipHorizontalPadding = 12; // 6 on each side, where the tip window draws the text
} // namespace

CPictureElement::CPictureElement(int type, CTimelineBody* owner) : m_type(type), m_owner(owner) {}

// The copy is always a plain CPictureElement, whatever the dynamic type of this. Derived fields
// and overrides therefore do not carry over.
CPictureElement* CPictureElement::Clone() const
{
    auto* copy = new CPictureElement(m_type, m_owner);
    copy->CopyFrom(*this);
    return copy;
}

void CPictureElement::CopyFrom(const CPictureElement& other)
{
    // Copying an element onto itself changes nothing.
    if (&other == this)
        return;
    m_area = other.m_area;
    m_type = other.m_type;
    m_selected = other.m_selected;
    m_owner = other.m_owner;
}

CRect CPictureElement::GetArea() const { return m_area; }

void CPictureElement::SetArea(const CRect& area)
{
    m_area = area;
    // The strip keeps an index of where elements stand for painting only the visible part.
    if (m_owner)
        m_owner->OnElementMoved(this);
}

void CPictureElement::SetSelected(bool selected)
{
    // The hooks run even when the value does not change, so selecting an already selected element
    // runs OnSelected again. SelectElementByTime and DeselectAll check IsSelected first to avoid
    // this.
    m_selected = selected;
    if (selected)
        OnSelected();
    else
        OnDeselected();
}

bool CPictureElement::IsSelected() const { return m_selected; }

bool CPictureElement::Load(CMarkup& xml) { return LoadBase(xml); }

bool CPictureElement::Save(CMarkup& xml) { return SaveBase(xml); }

void CPictureElement::Draw(QPainter& dc)
{
    if (m_selected)
        DrawHandles(dc);
}

void CPictureElement::Reset()
{
    m_tipText.clear();
    // A type of -1 matches no element type, and the area becomes empty. Icon, shown, hovered and
    // owner keep their values.
    m_type = -1;
    m_area.SetRectEmpty();
    m_time = SYSTEMTIME{};
    m_selected = false;
}

void CPictureElement::BuildTipText() { m_tipText.clear(); }

void CPictureElement::LoadIcon() {}

void CPictureElement::OnSelected() {}

void CPictureElement::OnDeselected() {}

QString CPictureElement::ShortenTipText(const QString& text)
{
    // Search starts at character 240, so the kept part is at least 240 characters before the
    // walk-back. Example: a 300-character text with a space at 245 and a "\r\n" at 260 gives pos
    // 245.
    if (text.size() <= kTipMaxChars)
        return text;
    const int lineBreak = text.indexOf(QStringLiteral("\r\n"), kTipMaxChars);
    const int blank = text.indexOf(QLatin1Char(' '), kTipMaxChars);
    // A position that is not found counts as -1 and therefore wins: the text then stays whole.
    int pos = std::min(lineBreak, blank);
    if (pos < 0)
        return text;
    // Steps back over trailing punctuation or blanks. Example: "...word," with the comma at 244 is
    // cut to end at "word", and "..." is appended.
    while (pos > 0 && !text.at(pos - 1).isLetterOrNumber())
        --pos;
    return text.left(pos) + QStringLiteral("...");
}

QString CPictureElement::DisplayText(const QString& text)
{
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return t;
}

CSize CPictureElement::GetTipSize(const QFontMetrics& fm)
{
    // BuildTipText must run first. The shortened text is stored back, so GetTipText afterwards
    // returns the shortened form.
    BuildTipText();
    m_tipText = ShortenTipText(m_tipText);
    // Word-wrapped into a box 400 wide; the box grows downwards when the text needs it.
    const QRect r = fm.boundingRect(QRect(0, 0, kTipBoxWidth, kTipBoxHeight),
                                    Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, DisplayText(m_tipText));
    // The 12 matches the 6-pixel inset on each side that the tip window uses when it draws the
    // text.
    return CSize(r.width() + kTipHorizontalPadding, std::max(r.height(), 0));
}

void CPictureElement::DrawHandles(QPainter& dc) const
{
    const int hw = m_handleWidth;
    const int hh = m_handleHeight;
    // Integer division. Example: area (72,66,90,156) gives centre (81,111). With 4 x 4 handles,
    // the top-left square is (70,64,74,68).
    const int cx = (m_area.left + m_area.right) / 2;
    const int cy = (m_area.top + m_area.bottom) / 2;
    const CPoint points[8] = {
        {m_area.left, m_area.top},    {cx, m_area.top},    {m_area.right, m_area.top},
        {m_area.left, cy},                                 {m_area.right, cy},
        {m_area.left, m_area.bottom}, {cx, m_area.bottom}, {m_area.right, m_area.bottom},
    };
    for (const CPoint& p : points) {
        const CRect square(p.x - hw / 2, p.y - hh / 2, p.x + hw / 2, p.y + hh / 2);
        dc.fillRect(square.ToQRect(), Qt::black);
    }
}

bool CPictureElement::LoadBase(CMarkup& xml)
{
    // The area may change below; the strip re-indexes positions lazily.
    if (m_owner)
        m_owner->OnElementMoved(this);
    int v = 0;
    // Fields are read in the order they are written, and the area comes entirely from the file.
    if (!tmxml::ReadTime(xml, "time", m_time))
        return false;
    if (!tmxml::ReadInt(xml, "areatop", v))
        return false;
    m_area.top = v;
    if (!tmxml::ReadInt(xml, "areabottom", v))
        return false;
    m_area.bottom = v;
    if (!tmxml::ReadInt(xml, "arealeft", v))
        return false;
    m_area.left = v;
    if (!tmxml::ReadInt(xml, "arearight", v))
        return false;
    m_area.right = v;
    return true;
}

bool CPictureElement::SaveBase(CMarkup& xml)
{
    // Stops at the first field that cannot be written, so the later fields are left out.
    return tmxml::WriteTime(xml, "time", m_time) && tmxml::WriteInt(xml, "areatop", m_area.top) &&
           tmxml::WriteInt(xml, "areabottom", m_area.bottom) && tmxml::WriteInt(xml, "arealeft", m_area.left) &&
           tmxml::WriteInt(xml, "arearight", m_area.right);
}
