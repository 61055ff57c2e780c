/*
 * Shows a CTimelineBody strip as a Qt widget with a horizontal scroll bar, drag panning, a flick
 * animation that ends in a small bounce, hover tooltips, per-type context menus, and messages or
 * commands sent up to the hosting window. Create replaces the body, loads the file, sizes and
 * parents the widget and starts the three timers; AddElement also works before Create by making a
 * body on demand. Qt mouse events are turned into OnXxx handlers that share m_dragState,
 * m_lastPoint and m_downPoint. m_scrollPos is the single scroll position: the bar is updated from
 * it under a signal blocker, and painting translates by it so elements draw in virtual
 * coordinates.
 */
#include "TimelineCtrl.h"
#include "CMCommonUtil.h"
#include "Message.h"
#include "PicElementFactory.h"
#include "TimelineResources.h"
#include "TimelineTiming.h"
#include <QCursor>
#include <QFileInfo>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <cstdlib>

namespace {
// The window the strip reports to: its parent, or the nearest ancestor within the same window
// that takes messages / commands (a window may keep its controls in a client-area widget).
ui::IMessageTarget* MessageTargetOf(QWidget* w)
{
    // The widget that is the top-level window is still asked before the walk stops, so a message
    // never goes past the window that contains the strip.
    for (; w; w = w->parentWidget()) {
        if (ui::IMessageTarget* t = ui::GetMessageTarget(w))
            return t;
        if (w->isWindow())
            break;
    }
    return nullptr;
}

// Same walk as MessageTargetOf, but a widget counts only when it is itself a command target.
ui::ICommandTarget* CommandTargetOf(QWidget* w)
{
    for (; w; w = w->parentWidget()) {
        if (auto* t = dynamic_cast<ui::ICommandTarget*>(w))
            return t;
        if (w->isWindow())
            break;
    }
    return nullptr;
}

// A left-button drag longer than this ends with a flick.
constexpr int kFlickDistance = 60;
// The bounce swings this far around the animation's target.
constexpr int kBounceAmplitude = 4;
} // namespace

// Everything here is inert until Create: the bar has an empty range and the timers are connected
// but not started.
CTimelineCtrl::CTimelineCtrl()
{
    timeline::RegisterTimelineResources();
    // Arial has no face of weight 100, so such labels render in its regular face; asking for
    // the regular face keeps them from turning faint where a substitute font has a thin one.
    m_font = QFont(QStringLiteral("Arial"));
    m_font.setPixelSize(11);
    m_font.setWeight(QFont::Normal);
    m_font.setStyleStrategy(QFont::PreferAntialias);
    setFont(m_font);

    setAttribute(Qt::WA_OpaquePaintEvent); // every pixel is painted: no background erase
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);

    // The bar stays hidden until UpdateScrollBar finds the strip wider than the widget;
    // LayoutScrollBar places it along the bottom edge.
    m_hbar = new QScrollBar(Qt::Horizontal, this);
    m_hbar->setRange(0, 0);
    m_hbar->setSingleStep(1);
    m_hbar->hide();
    // The filter lets eventFilter swallow wheel events on the bar.
    m_hbar->installEventFilter(this);
    connect(m_hbar, &QScrollBar::actionTriggered, this, &CTimelineCtrl::OnScrollBarAction);
    // Picks up bar changes that are not made under a QSignalBlocker; the comparison avoids a
    // repaint when the value already matches.
    connect(m_hbar, &QScrollBar::valueChanged, this, [this](int value) {
        if (value != m_scrollPos) {
            m_scrollPos = value;
            update();
        }
    });

    // The scroll and bounce ticks drive visible motion and use precise timers; the tip check keeps
    // the default type.
    m_timerScroll.setTimerType(Qt::PreciseTimer);
    m_timerBounce.setTimerType(Qt::PreciseTimer);
    connect(&m_timerScroll, &QTimer::timeout, this, [this] { OnTimer(kTimerScroll); });
    connect(&m_timerBounce, &QTimer::timeout, this, [this] { OnTimer(kTimerBounce); });
    connect(&m_timerTip, &QTimer::timeout, this, [this] { OnTimer(kTimerTip); });
    SetNormalCursor();
}

// The timers stop first so no timeout reaches OnTimer while the tip and the body are being
// deleted.
CTimelineCtrl::~CTimelineCtrl()
{
    m_timerScroll.stop();
    m_timerBounce.stop();
    m_timerTip.stop();
    delete m_tip;
    m_tip = nullptr;
    m_body.reset();
}

// Each call drops the old body and makes a new one. With an empty path or a path that is not a
// file, it returns false before parenting; m_created then stays false, so UpdateScrollBar does
// nothing.
bool CTimelineCtrl::Create(DWORD style, const CRect& rect, QWidget* parent, const QString& path,
                           IPicElementFactory* factory, CZChange* change)
{
    HideTip();
    m_body = std::make_unique<CTimelineBody>(factory, this);
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return false;
    m_body->SetChange(change);
    // The load result is not checked: a partly read file still yields a created control with what
    // was read.
    LoadTimeline(path);

    setParent(parent);
    setGeometry(rect.ToQRect());
    m_created = true;
    // A file that gave no size takes the widget's: a rect of 800 by 120 makes the strip 800 by
    // 120.
    if (m_body->GetVirtualWidth() == 0 && m_body->GetVirtualHeight() == 0)
        SetVirtualSize(rect.Width(), rect.Height());
    UpdateScrollBar();

    if (!m_tip) {
        m_tip = new CTimeLineTipCtrl(this);
        m_tip->SetTipFont(m_font);
        m_tip->setCursor(Qt::OpenHandCursor); // the strip's normal cursor
    }

    // The timers run for the control's whole life; each tick returns at once unless its animation
    // or tooltip is active.
    const CTimelineTiming timing = CTimelineTiming::Current();
    m_timerScroll.start(timing.scrollTickMs);
    m_timerBounce.start(timing.bounceTickMs);
    m_timerTip.start(timing.tipCheckMs);

    setVisible((style & kStyleVisible) != 0);
    return true;
}

// ---- element operations ---------------------------------------------------------------------

void CTimelineCtrl::SetElementMenu(int type, const CTimelineElementMenu& record)
{
    // The stored copy's type always matches its key, whatever the caller's record held.
    CTimelineElementMenu r = record;
    r.type = type;
    m_elementMenus[type] = r;
}

const CTimelineElementMenu* CTimelineCtrl::GetElementMenu(int type) const
{
    const auto it = m_elementMenus.find(type);
    // Null when no menu record was registered for that type.
    return it == m_elementMenus.end() ? nullptr : &it->second;
}

void CTimelineCtrl::AddElement(CPictureElement* e)
{
    if (!e)
        return;
    // Before Create this makes a body from the global factory with no change object.
    if (!m_body)
        m_body = std::make_unique<CTimelineBody>(GetPicElementFactory(), this);
    m_body->AddElement(e);
    UpdateScrollBar();
    update();
    // Scrolls toward the new element's right edge. Example: virtual width 1000 in a 400-pixel
    // widget gives target 930, but each step is clamped to MaxScrollPos 601, so the view settles
    // on the last page.
    StartScrollAnimation(e->GetArea().right);
}

bool CTimelineCtrl::DeleteElementByTime(const SYSTEMTIME& time)
{
    if (!m_body)
        return false;
    // The tip is hidden only when the removal also left no element hovered.
    const bool removed = m_body->DeleteElementByTime(time);
    // The tooltip may belong to the element that went away.
    if (removed && !m_body->GetHoveredElement())
        HideTip();
    UpdateScrollBar();
    update();
    return removed;
}

CPictureElement* CTimelineCtrl::GetSelectedElement() const
{
    return m_body ? m_body->GetSelectedElement() : nullptr;
}

CPictureElement* CTimelineCtrl::FindElementByTime(const SYSTEMTIME& time) const
{
    return m_body ? m_body->FindElementByTime(time) : nullptr;
}

void CTimelineCtrl::SelectElementByTime(const SYSTEMTIME& time)
{
    if (m_body && m_body->SelectElementByTime(time))
        update();
}

void CTimelineCtrl::GetDataFolderTime(SYSTEMTIME& out, int which) const
{
    out = m_body ? m_body->GetDataFolderTime(which) : CCMCommonUtil::GetInvalidSysTime();
}

void CTimelineCtrl::ClearDataFolderMark(bool first)
{
    if (m_body)
        m_body->ClearDataFolderMark(first);
    update();
}

bool CTimelineCtrl::LoadTimeline(const QString& path)
{
    if (!m_body)
        return false;
    const bool ok = m_body->LoadTimeline(path);
    UpdateScrollBar();
    update();
    return ok;
}

bool CTimelineCtrl::SaveTimeline(const QString& path) { return m_body && m_body->SaveTimeline(path); }

void CTimelineCtrl::SetVirtualSize(int width, int height)
{
    if (!m_body)
        return;
    // Only a real change resizes the body and rebuilds the bar.
    if (m_body->GetVirtualWidth() != width || m_body->GetVirtualHeight() != height) {
        m_body->SetVirtualSize(width, height);
        UpdateScrollBar();
        update();
    }
}

LRESULT CTimelineCtrl::SendToParent(UINT msg, WPARAM wParam, LPARAM lParam)
{
    // The search starts at the parent, so the strip never treats itself as its own target; 0 when
    // no target is found.
    ui::IMessageTarget* target = MessageTargetOf(parentWidget());
    return target ? ui::SendMessage(target, msg, wParam, lParam) : 0;
}

// ---- scrolling ------------------------------------------------------------------------------

CRect CTimelineCtrl::GetClientRect() const
{
    // While the bar is shown, the area it covers is not part of the client rect.
    const int barHeight = m_scrollBarShown ? m_hbar->sizeHint().height() : 0;
    return CRect(0, 0, width(), std::max(0, height() - barHeight));
}

// Example: virtual width 1000 and page 400 give 601, so the view covers columns 601 to 1000 and
// the last column shows.
int CTimelineCtrl::MaxScrollPos() const
{
    // The last position shows the strip's last column (the strip spans 0 to the virtual width).
    return m_scrollBarShown ? std::max(0, m_scrollMax - m_scrollPage + 1) : 0;
}

// max is the virtual width, not MaxScrollPos; animation targets and line and page steps are
// clamped to it, and SetHScrollPos then applies the tighter MaxScrollPos.
void CTimelineCtrl::GetScrollRange(int& min, int& max) const
{
    min = 0;
    max = m_scrollMax;
}

void CTimelineCtrl::LayoutScrollBar()
{
    const int h = m_hbar->sizeHint().height();
    m_hbar->setGeometry(0, std::max(0, height() - h), width(), h);
}

// The bar is shown only when the widget's full width is less than the virtual width.
void CTimelineCtrl::UpdateScrollBar()
{
    if (!m_created || !m_body)
        return;
    const int w = width();
    const int virtualWidth = m_body->GetVirtualWidth();
    const bool show = w < virtualWidth;
    const bool changed = show != m_scrollBarShown;
    m_scrollBarShown = show;
    m_scrollMax = show ? virtualWidth : 0;
    m_scrollPage = show ? w : 0;
    // Keeps the position valid after the strip shrinks or the widget grows; when the bar is
    // hidden, the maximum is 0 and the position returns to 0.
    m_scrollPos = std::clamp(m_scrollPos, 0, MaxScrollPos());
    {
        // The blocker stops these updates from reaching the valueChanged lambda and
        // actionTriggered handlers.
        const QSignalBlocker block(m_hbar);
        m_hbar->setRange(0, MaxScrollPos());
        m_hbar->setPageStep(std::max(1, m_scrollPage));
        m_hbar->setValue(m_scrollPos);
    }
    // Bar layout and visibility change only when the shown state flips.
    if (changed) {
        LayoutScrollBar();
        m_hbar->setVisible(show);
        update(); // the client area changed with the bar
    }
}

// A negative x goes to 0 and a large one to MaxScrollPos. The bar's signals are blocked, so
// callers repaint themselves.
void CTimelineCtrl::SetHScrollPos(int x)
{
    m_scrollPos = std::clamp(x < 0 ? 0 : x, 0, MaxScrollPos());
    const QSignalBlocker block(m_hbar);
    m_hbar->setValue(m_scrollPos);
}

// Returns the distance actually moved. Example: position 595, dx 20, maximum 601 gives position
// 601 and returns 6. It returns 0 when the strip fits the client area.
int CTimelineCtrl::ScrollBy(int dx)
{
    if (!m_created || !m_body || GetClientRect().Width() >= m_body->GetVirtualWidth())
        return 0;
    const int old = m_scrollPos;
    SetHScrollPos(old + dx);
    if (m_scrollPos != old)
        update();
    return m_scrollPos - old;
}

void CTimelineCtrl::StartScrollAnimation(int target)
{
    int min = 0;
    int max = 0;
    GetScrollRange(min, max);
    m_animTarget = std::clamp(target, min, std::max(min, max));
    m_animCurrent = m_scrollPos;
    // A tenth of the distance, truncated toward zero: 0 to 250 gives a step of 25. A distance
    // under 10 gives step 0, and the first tick jumps straight to the target.
    m_animStep = (m_animTarget - m_animCurrent) / 10;
    m_animActive = true;
}

void CTimelineCtrl::StartBounce(int target)
{
    int min = 0;
    int max = 0;
    GetScrollRange(min, max);
    // The bounce is skipped when a 4-pixel swing on either side of the target would leave 0 to
    // m_scrollMax.
    if (target + kBounceAmplitude > max || target - kBounceAmplitude < min)
        return;
    m_bouncePos = target - kBounceAmplitude;
    m_bounceTarget = target;
    m_bounceActive = true;
}

void CTimelineCtrl::OnTimer(UINT id)
{
    switch (id) {
    case kTimerScroll:
        if (!m_animActive)
            return;
        // With 0 to 250 in steps of 25, tick 9 reaches 225; the remaining 25 is not more than a
        // step, so that tick snaps to 250 and starts the bounce.
        m_animCurrent += m_animStep;
        if (std::abs(m_animTarget - m_animCurrent) > std::abs(m_animStep) && m_animStep != 0) {
            SetHScrollPos(m_animCurrent);
        } else {
            SetHScrollPos(m_animTarget);
            m_animActive = false;
            StartBounce(m_animTarget);
        }
        update();
        break;
    case kTimerBounce: {
        if (!m_bounceActive)
            return;
        // From target 100 the positions run 96, 104, 97, 103, 98, 102, 99, 101, 100; then d is 0
        // and the bounce stops.
        const int d = m_bounceTarget - m_bouncePos;
        if (std::abs(d) < 1) {
            SetHScrollPos(m_bounceTarget);
            m_bounceActive = false;
        } else {
            // Swing to the other side of the target, one pixel closer each time it comes back.
            m_bouncePos = d < 0 ? m_bounceTarget - std::abs(d) + 1 : m_bounceTarget + std::abs(d);
            SetHScrollPos(m_bouncePos);
        }
        update();
        break;
    }
    case kTimerTip: {
        if (!m_tip || !m_tip->isVisible() || !m_body)
            return;
        // Hides the tip once the cursor is over no element, even when the cursor left the widget
        // without a move event.
        const QPoint c = mapFromGlobal(QCursor::pos());
        if (!m_body->HitTest(ToVirtual(CPoint(c.x(), c.y()))))
            HideTip();
        break;
    }
    default:
        break;
    }
}

void CTimelineCtrl::OnScrollBarAction(int action)
{
    // Actions without a case here return without scrolling.
    UINT code = SB_ENDSCROLL;
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub: code = SB_LINELEFT; break;
    case QAbstractSlider::SliderSingleStepAdd: code = SB_LINERIGHT; break;
    case QAbstractSlider::SliderPageStepSub: code = SB_PAGELEFT; break;
    case QAbstractSlider::SliderPageStepAdd: code = SB_PAGERIGHT; break;
    case QAbstractSlider::SliderToMinimum: code = SB_LEFT; break;
    case QAbstractSlider::SliderToMaximum: code = SB_RIGHT; break;
    case QAbstractSlider::SliderMove: code = SB_THUMBTRACK; break;
    default: return;
    }
    OnHScroll(code, m_hbar->sliderPosition());
    // The bar applies its slider position after this signal: make it ours.
    m_hbar->setSliderPosition(m_scrollPos);
}

// Line and page steps move 1 pixel or one client width and stay within 0 to m_scrollMax; the thumb
// cases take the bar's position as given.
void CTimelineCtrl::OnHScroll(UINT sbCode, int thumbPos)
{
    int min = 0;
    int max = 0;
    GetScrollRange(min, max);
    const int page = m_scrollPage;
    int pos = m_scrollPos;
    switch (sbCode) {
    case SB_LINELEFT: pos = std::max(min, pos - 1); break;
    case SB_LINERIGHT: pos = std::min(max, pos + 1); break;
    case SB_PAGELEFT: pos = std::max(min, pos - page); break;
    case SB_PAGERIGHT: pos = std::min(max, pos + page); break;
    case SB_LEFT: pos = min; break;
    case SB_RIGHT: pos = max; break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: pos = thumbPos; break;
    default: break;
    }
    // Any scrolling by the user cancels a running flick and bounce.
    m_animActive = false;
    m_bounceActive = false;
    SetHScrollPos(pos);
    update();
}

void CTimelineCtrl::OnVScroll(UINT, int) {}

// ---- mouse ----------------------------------------------------------------------------------

void CTimelineCtrl::SetNormalCursor() { setCursor(Qt::OpenHandCursor); }

void CTimelineCtrl::SetPanningCursor() { setCursor(Qt::ClosedHandCursor); }

bool CTimelineCtrl::OnSetCursor() { return true; }

void CTimelineCtrl::OnLButtonDown(UINT, CPoint point)
{
    setFocus(Qt::MouseFocusReason);
    // Drag state 1 means panning. m_downPoint keeps the press point, which the release uses to
    // measure a flick.
    m_dragState = 1;
    SetPanningCursor();
    m_lastPoint = point;
    m_downPoint = point;
    update();
}

void CTimelineCtrl::OnMouseMove(UINT, CPoint point)
{
    if (m_dragState == 1) {
        SetPanningCursor();
        HideTip();
        // Content follows the mouse: moving right by 10 pixels scrolls left by 10.
        ScrollBy(m_lastPoint.x - point.x);
    } else if (m_dragState == 0 && m_body) {
        if (CPictureElement* e = m_body->HitTest(ToVirtual(point))) {
            setCursor(Qt::ArrowCursor);
            // The tip is built only when the element is not hovered yet, so moving within one
            // element does not rebuild it.
            if (!e->IsHovered())
                ShowTip(e);
        } else {
            SetNormalCursor();
        }
    }
    update();
    // Updated on every move, so each drag step scrolls by the change since the previous move.
    m_lastPoint = point;
}

void CTimelineCtrl::OnLButtonUp(UINT, CPoint point)
{
    if (m_body) {
        CPictureElement* hit = m_body->HitTest(ToVirtual(point));
        // Selection follows every left release, drags included; a release over empty space clears
        // it.
        m_body->DeselectAll();
        if (hit)
            hit->SetSelected(true);
        else
            HideTip();
    }
    update();
    if (m_dragState == 1 && std::abs(point.x - m_downPoint.x) > kFlickDistance)
        StartScrollAnimation(m_scrollPos - (point.x - m_downPoint.x) / 3);
    m_dragState = 0;
    SetNormalCursor();
}

void CTimelineCtrl::OnLButtonDblClk(UINT, CPoint)
{
    // The selection comes from the button-up that came before the double-click.
    CPictureElement* e = GetSelectedElement();
    if (!e)
        return;
    UINT command = 0;
    // Only benchmark and execute events have a command; any other selected type does nothing.
    if (e->GetType() == TM_TYPE_BENCHMARK)
        command = ID_TM_VIEW_CLI_COMMAND_RESULT;
    else if (e->GetType() == TM_TYPE_EXECUTE)
        command = ID_TM_VIEW_EXECUTION_LOG;
    if (command == 0)
        return;
    if (ui::ICommandTarget* target = CommandTargetOf(parentWidget()))
        target->OnCommand(command);
}

void CTimelineCtrl::OnRButtonDown(UINT, CPoint point)
{
    setFocus(Qt::MouseFocusReason);
    m_dragState = 0;
    // Shows the panning cursor while the button is down, but drag state 0 means a move does not
    // scroll.
    SetPanningCursor();
    if (!m_body)
        return;
    CPictureElement* hit = m_body->HitTest(ToVirtual(point));
    m_body->DeselectAll();
    if (hit)
        hit->SetSelected(true);
}

void CTimelineCtrl::OnRButtonUp(UINT, CPoint point)
{
    HideTip();
    m_dragState = 0;
    SetNormalCursor();
    CPictureElement* selected = GetSelectedElement();
    if (selected) {
        const auto it = m_elementMenus.find(selected->GetType());
        if (it != m_elementMenus.end() && it->second.menu) {
            // The record's first submenu is preferred as the popup; it is shown at the release
            // point with the record's command target.
            ui::CMenu* popup = it->second.menu->GetSubMenu(0);
            if (!popup)
                popup = it->second.menu; // a popup registered directly
            popup->TrackPopupMenu(TPM_RIGHTBUTTON, mapToGlobal(point.ToQPoint()), this, it->second.target);
        }
    }
    update();
}

void CTimelineCtrl::OnKeyDown(UINT, UINT, UINT) {}

void CTimelineCtrl::OnKillFocus(QWidget*) {}

bool CTimelineCtrl::OnMouseWheel(UINT, short, CPoint) { return true; }

void CTimelineCtrl::OnMButtonDown(UINT, CPoint) {}

void CTimelineCtrl::OnSize(UINT, int, int) { UpdateScrollBar(); }

// ---- tooltip --------------------------------------------------------------------------------

void CTimelineCtrl::ShowTip(CPictureElement* e)
{
    if (!e || !m_tip)
        return;
    // Moves the element's area from virtual to widget columns, so the tip opens under its
    // bottom-left corner.
    CRect area = e->GetArea();
    area.left -= m_scrollPos;
    area.right -= m_scrollPos;
    const QPoint at = mapToGlobal(QPoint(area.left, area.bottom));
    e->BuildTipText();
    const CSize size = e->GetTipSize(QFontMetrics(m_font));
    // Clears the hover flag on every element first, so only this element is marked hovered.
    HideTip();
    e->SetHovered(true);
    m_tip->SetTipText(e->GetTipText());
    // The window gets at least 1 by 1 pixels even when the element reports an empty tip size.
    m_tip->setGeometry(at.x(), at.y(), std::max(size.cx, 1), std::max(size.cy, 1));
    // An element without a tooltip text (a link line) is hovered but shows no window.
    if (size.cy > 0 && !e->GetTipText().isEmpty())
        m_tip->show();
}

void CTimelineCtrl::HideTip()
{
    // Hover flags are cleared even when there is no tip window.
    if (m_body)
        m_body->ClearHover();
    if (m_tip)
        m_tip->hide();
}

void CTimelineCtrl::OnTipClicked()
{
    if (!m_body)
        return;
    CPictureElement* hovered = m_body->GetHoveredElement();
    // The hovered element's pointer travels as wParam; nothing is sent from a strip without a
    // parent widget.
    if (hovered && parentWidget())
        SendToParent(WM_TM_TIP_CLICKED, reinterpret_cast<WPARAM>(hovered), 0);
}

// ---- painting -------------------------------------------------------------------------------

void CTimelineCtrl::DrawBackground(QPainter& dc, const CRect& client)
{
    dc.fillRect(client.ToQRect(), m_backgroundColor);
}

void CTimelineCtrl::DrawContentBackground(QPainter& dc, const CRect& virtualRect)
{
    dc.fillRect(virtualRect.ToQRect(), m_contentColor);
}

void CTimelineCtrl::DrawElements(QPainter& dc, const CRect& visible)
{
    if (!m_body)
        return;
    CTimelineBody& body = *m_body;
    // The labels and elapsed time are drawn on every paint, whichever columns are visible.
    if (body.HasStructuralElements()) {
        body.GetStartTimeElement()->Draw(dc);
        body.GetEndTimeElement()->Draw(dc);
        body.GetElapsedTimeElement()->Draw(dc);
    }
    // Other elements are drawn only when they can reach the visible columns.
    body.ForEachElementIn(visible.left, visible.right, [&dc](CPictureElement* e) { e->Draw(dc); });
}

void CTimelineCtrl::DrawContent(QPainter& dc, const CRect& visible)
{
    if (!m_body)
        return;
    // Only the visible part of the strip is filled and drawn.
    const CRect strip(0, 0, m_body->GetVirtualWidth() + 1, m_body->GetVirtualHeight() + 1);
    // The strip is one pixel wider and taller than its virtual size, so its last column and row
    // are filled too. Example: width 1000 fills columns 0 to 1000.
    const CRect fill = strip & visible;
    if (!fill.IsRectEmpty())
        DrawContentBackground(dc, fill);
    DrawElements(dc, visible);
}

void CTimelineCtrl::paintEvent(QPaintEvent*)
{
    QPainter dc(this);
    const CRect client = GetClientRect();
    // Clipping to the client rect keeps the content off the scroll bar.
    dc.setClipRect(client.ToQRect());
    dc.setFont(m_font);
    dc.setPen(Qt::black);
    dc.setBackground(Qt::white);
    dc.setBackgroundMode(Qt::TransparentMode);
    dc.setRenderHint(QPainter::TextAntialiasing);
    DrawBackground(dc, client);
    // After this translation, elements draw at their virtual coordinates, and the visible columns
    // are m_scrollPos up to m_scrollPos plus the client width.
    dc.translate(-m_scrollPos, 0);
    DrawContent(dc, CRect(m_scrollPos, 0, m_scrollPos + client.Width(), client.Height()));
    // A visible tip with a hovered element is repainted along with the strip.
    if (m_tip && m_tip->isVisible() && m_body && m_body->GetHoveredElement())
        m_tip->update();
}

// ---- Qt events ------------------------------------------------------------------------------

void CTimelineCtrl::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The bar is placed again for the new size before OnSize rebuilds its range.
    LayoutScrollBar();
    OnSize(0, width(), height());
}

void CTimelineCtrl::mousePressEvent(QMouseEvent* event)
{
    const CPoint p = CPoint::FromQPoint(event->position().toPoint());
    if (event->button() == Qt::LeftButton)
        OnLButtonDown(0, p);
    else if (event->button() == Qt::RightButton)
        OnRButtonDown(0, p);
    else if (event->button() == Qt::MiddleButton)
        OnMButtonDown(0, p);
    event->accept();
}

void CTimelineCtrl::mouseReleaseEvent(QMouseEvent* event)
{
    const CPoint p = CPoint::FromQPoint(event->position().toPoint());
    if (event->button() == Qt::LeftButton)
        OnLButtonUp(0, p);
    else if (event->button() == Qt::RightButton)
        OnRButtonUp(0, p);
    event->accept();
}

void CTimelineCtrl::mouseDoubleClickEvent(QMouseEvent* event)
{
    const CPoint p = CPoint::FromQPoint(event->position().toPoint());
    // The second press of a right double-click is handled as one more right button down.
    if (event->button() == Qt::LeftButton)
        OnLButtonDblClk(0, p);
    else if (event->button() == Qt::RightButton)
        OnRButtonDown(0, p);
    event->accept();
}

void CTimelineCtrl::mouseMoveEvent(QMouseEvent* event)
{
    OnMouseMove(0, CPoint::FromQPoint(event->position().toPoint()));
    event->accept();
}

void CTimelineCtrl::wheelEvent(QWheelEvent* event)
{
    // OnMouseWheel does nothing, and the event is accepted so it does not reach the parent.
    OnMouseWheel(0, static_cast<short>(event->angleDelta().y()), CPoint::FromQPoint(event->position().toPoint()));
    event->accept();
}

void CTimelineCtrl::keyPressEvent(QKeyEvent* event)
{
    OnKeyDown(0, 0, 0);
    event->accept();
}

void CTimelineCtrl::focusOutEvent(QFocusEvent* event)
{
    OnKillFocus(nullptr);
    QWidget::focusOutEvent(event);
}

bool CTimelineCtrl::eventFilter(QObject* watched, QEvent* event)
{
    // The wheel does nothing on the strip, its scroll bar included.
    if (watched == m_hbar && event->type() == QEvent::Wheel)
        return true;
    return QWidget::eventFilter(watched, event);
}
