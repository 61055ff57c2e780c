/*
 * Draws the timeline tooltip as a frameless popup that never takes focus. It paints a
 * tooltip-coloured background, a one-pixel frame and the word-wrapped text. Left press and release
 * are tracked so that a click, unlike a drag, closes the tip and notifies the timeline control.
 */
#include "TimeLineTipCtrl.h"
#include "PictureElement.h"
#include "TimelineCtrl.h"
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <cstdlib>

CTimeLineTipCtrl::CTimeLineTipCtrl(CTimelineCtrl* owner)
    : QWidget(owner, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus), m_owner(owner)
{
    // Together with the window flags, this lets the tip show without taking focus from the strip.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setAutoFillBackground(false);
    // The window starts empty and hidden, and its size is set from GetTipSize by the control.
    resize(0, 0);
    hide();
}

void CTimeLineTipCtrl::SetTipText(const QString& text)
{
    m_text = text;
    setWindowTitle(text);
    update();
}

void CTimeLineTipCtrl::SetTipFont(const QFont& font)
{
    m_font = font;
    update();
}

void CTimeLineTipCtrl::paintEvent(QPaintEvent*)
{
    QPainter dc(this);
    const CRect client(0, 0, width(), height());
    dc.fillRect(client.ToQRect(), QToolTip::palette().color(QPalette::ToolTipBase));
    dc.setPen(Qt::black);
    dc.setBrush(Qt::NoBrush);
    dc.drawRect(QRect(0, 0, width() - 1, height() - 1)); // one-pixel frame inside the window
    dc.setFont(m_font);
    dc.setRenderHint(QPainter::TextAntialiasing);
    CRect text = client;
    // This 6-pixel inset on each side is what the 12 added by CPictureElement::GetTipSize pays
    // for.
    text.DeflateRect(6, 0, 6, 0);
    dc.drawText(text.ToQRect(), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                CPictureElement::DisplayText(m_text));
}

void CTimeLineTipCtrl::OnLButtonDown(UINT, CPoint point) { m_buttonDown = point; }

void CTimeLineTipCtrl::OnLButtonUp(UINT, CPoint point)
{
    // A click, not a drag: the pointer moved less than 4 pixels each way.
    if (std::abs(point.x - m_buttonDown.x) < 4 && std::abs(point.y - m_buttonDown.y) < 4 && m_owner) {
        // The tip hides before the control is notified, so the control's handler finds it already
        // gone.
        hide();
        m_owner->OnTipClicked();
    }
}

void CTimeLineTipCtrl::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        OnLButtonDown(0, CPoint::FromQPoint(event->position().toPoint()));
    // Accepted so the press does not reach the parent control.
    event->accept();
}

void CTimeLineTipCtrl::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        OnLButtonUp(0, CPoint::FromQPoint(event->position().toPoint()));
    event->accept();
}
