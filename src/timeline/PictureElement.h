#pragma once
// One element of the timeline strip: an event (task creation, benchmark, execution, review) or a
// structural part the strip manages itself (elapsed-time text, date label, link line).
//
// Areas are in the strip's virtual coordinates (x from the left end of the whole strip), as
// CRect with exclusive right and bottom. Times are UTC; tooltips and labels show local time.
// An element is owned by the strip body once added; `owner` is a plain back pointer.
#include "Rect.h"
#include "SysTime.h"
#include <QImage>
#include <QString>

class CMarkup;
class CTimelineBody;
class QPainter;
class QFontMetrics;

class CPictureElement {
public:
    CPictureElement(int type, CTimelineBody* owner);
    virtual ~CPictureElement() = default;
    CPictureElement(const CPictureElement&) = delete;
    CPictureElement& operator=(const CPictureElement&) = delete;

    // --- virtual operations, in this order ----------------------------------------------
    // A base-class copy (CopyFrom applied) with the same owner. The caller owns it.
    virtual CPictureElement* Clone() const;
    // Copies area, type, selected and owner; not the time, the tooltip or class fields.
    virtual void CopyFrom(const CPictureElement& other);
    virtual CRect GetArea() const;
    virtual void SetArea(const CRect& area);
    // Sets `selected`, then OnSelected / OnDeselected.
    virtual void SetSelected(bool selected);
    virtual bool IsSelected() const;
    // Field children of the current file element: read in order, stopping at the first one
    // missing (what was read keeps its new value). False when a field was missing.
    virtual bool Load(CMarkup& xml);
    // Writes the field children; false when one could not be added.
    virtual bool Save(CMarkup& xml);
    // Paints into a painter whose origin is the strip's virtual origin and whose font is the
    // strip's. The base draws the selection handles only.
    virtual void Draw(QPainter& dc);
    virtual void Reset();
    virtual void BuildTipText();
    virtual void LoadIcon();
    virtual void OnSelected();
    virtual void OnDeselected();

    // --- non-virtual --------------------------------------------------------------------
    // Size of the tooltip window for this element with the tooltip font: rebuilds the text,
    // shortens a text over 240 characters at a word end (with "..."), and measures it
    // word-wrapped in a 400 x 100 box; (measured width + 12, measured height).
    CSize GetTipSize(const QFontMetrics& fm);

    int GetType() const { return m_type; }
    QString GetTipText() const { return m_tipText; }
    void SetTipText(const QString& text) { m_tipText = text; }
    // The tooltip text as drawn: "\r\n" line ends become single breaks.
    static QString DisplayText(const QString& text);
    const QImage& GetIcon() const { return m_icon; }
    bool IsShown() const { return m_shown; }
    void SetShown(bool shown) { m_shown = shown; }
    SYSTEMTIME GetTime() const { return m_time; }
    void SetTime(const SYSTEMTIME& time) { m_time = time; }
    bool IsHovered() const { return m_hovered; }
    void SetHovered(bool hovered) { m_hovered = hovered; }
    int GetHandleWidth() const { return m_handleWidth; }
    int GetHandleHeight() const { return m_handleHeight; }
    CTimelineBody* GetOwner() const { return m_owner; }
    void SetOwner(CTimelineBody* owner) { m_owner = owner; }

    // Shortens a tooltip text the way GetTipSize does (exposed for the tip window and tests).
    static QString ShortenTipText(const QString& text);

protected:
    // The eight 4 x 4 handles on the corners and edge midpoints of the area.
    void DrawHandles(QPainter& dc) const;
    // Base fields: "time", "areatop", "areabottom", "arealeft", "arearight".
    bool LoadBase(CMarkup& xml);
    bool SaveBase(CMarkup& xml);

    QString m_tipText;
    QImage m_icon;
    CRect m_area{0, 0, 32, 32};
    int m_type = -1;
    bool m_selected = false;
    bool m_shown = true;
    SYSTEMTIME m_time;
    bool m_hovered = false;
    int m_handleWidth = 4;
    int m_handleHeight = 4;
    CTimelineBody* m_owner = nullptr;
};
