#pragma once
// The horizontal timeline strip above the workflow pages of the task window: every event of the
// task as a small icon, joined by link lines labelled with the time between neighbours, a date
// label at each end and the elapsed time in the upper left corner.
//
// The strip is wider than the window in general. The user pans it by dragging with the left
// button (a fast drag of more than 60 pixels flicks it on by a third of the drag) or with the
// scroll bar; it glides to each new event (35 ms ticks, a tenth of the way per tick) and ends with
// a small bounce (90 ms ticks). Hovering an event shows its tooltip window; the tooltip hides
// once the pointer has left every event (checked every 2 s) and a click on it tells the task
// window (WM_USER+1). Selecting an execution marks its two benchmarks and tells the task window
// (WM_USER+2); double-clicking a benchmark or an execution sends command 34902 / 34907; a right
// click opens the popup menu registered for the element's type.
//
// Coordinates: element areas are virtual (x from the left end of the strip); client x + scroll
// position = virtual x. The data lives in CTimelineBody; this widget only shows it and forwards.
// Only the visible part of the strip is painted (Qt's backing store is the off-screen buffer).
#include "Menu.h"
#include "Rect.h"
#include "SysTime.h"
#include "TimeLineTipCtrl.h"
#include "TimelineBody.h"
#include "WinTypes.h"
#include <QColor>
#include <QFont>
#include <QTimer>
#include <QWidget>
#include <map>
#include <memory>

class IPicElementFactory;
class CZChange;
class QScrollBar;

// Scroll bar request codes (OnHScroll), with their customary numbers.
constexpr UINT SB_LINELEFT = 0;
constexpr UINT SB_LINERIGHT = 1;
constexpr UINT SB_PAGELEFT = 2;
constexpr UINT SB_PAGERIGHT = 3;
constexpr UINT SB_THUMBPOSITION = 4;
constexpr UINT SB_THUMBTRACK = 5;
constexpr UINT SB_LEFT = 6;
constexpr UINT SB_RIGHT = 7;
constexpr UINT SB_ENDSCROLL = 8;

// The popup menu of one element type and where its commands go.
struct CTimelineElementMenu {
    int type = -1;
    ui::CMenu* menu = nullptr;              // not owned; its first submenu is shown
    ui::ICommandTarget* target = nullptr;   // not owned
};

class CTimelineCtrl : public QWidget, public ITimelineBodyHost {
    Q_OBJECT
public:
    // Window style bits understood by Create.
    static constexpr DWORD kStyleChild = 0x40000000;
    static constexpr DWORD kStyleVisible = 0x10000000;
    // Timer ids.
    static constexpr UINT kTimerScroll = 1;
    static constexpr UINT kTimerBounce = 2;
    static constexpr UINT kTimerTip = 3;

    CTimelineCtrl();
    ~CTimelineCtrl() override;

    // Builds a new strip body with the factory, loads the timeline file and creates the window
    // as a child of `parent` at `rect` (visible with kStyleVisible). False, with no window, when
    // there is no file at `path`; the body then still takes elements.
    virtual bool Create(DWORD style, const CRect& rect, QWidget* parent, const QString& path,
                        IPicElementFactory* factory, CZChange* change);
    bool IsCreated() const { return m_created; }

    // ---- message handlers (the Qt events forward to them; tests may call them) -------------
    virtual void OnSize(UINT type, int cx, int cy);
    virtual void OnHScroll(UINT sbCode, int thumbPos);
    virtual void OnVScroll(UINT sbCode, int thumbPos);
    virtual bool OnSetCursor();
    virtual void OnLButtonDblClk(UINT flags, CPoint point);
    virtual void OnLButtonDown(UINT flags, CPoint point);
    virtual void OnLButtonUp(UINT flags, CPoint point);
    virtual void OnRButtonUp(UINT flags, CPoint point);
    virtual void OnRButtonDown(UINT flags, CPoint point);
    virtual void OnMouseMove(UINT flags, CPoint point);
    virtual void OnKeyDown(UINT key, UINT repeat, UINT flags);
    virtual void OnKillFocus(QWidget* newFocus);
    virtual bool OnMouseWheel(UINT flags, short delta, CPoint point);
    virtual void OnMButtonDown(UINT flags, CPoint point);
    virtual void SetHScrollPos(int x);
    virtual void DrawBackground(QPainter& dc, const CRect& client);
    virtual void DrawContentBackground(QPainter& dc, const CRect& virtualRect);
    virtual void DrawElements(QPainter& dc, const CRect& visible);
    virtual void DrawContent(QPainter& dc, const CRect& visible);
    // Timer ticks: 1 scroll animation, 2 bounce, 3 tooltip check.
    void OnTimer(UINT id);

    // ---- used by the task window -----------------------------------------------------------
    void SetElementMenu(int type, const CTimelineElementMenu& record);
    const CTimelineElementMenu* GetElementMenu(int type) const;
    // Appends an event (the strip owns it), then glides to it.
    void AddElement(CPictureElement* e);
    bool DeleteElementByTime(const SYSTEMTIME& time);
    CPictureElement* GetSelectedElement() const;
    CPictureElement* FindElementByTime(const SYSTEMTIME& time) const;
    void SelectElementByTime(const SYSTEMTIME& time);
    void GetDataFolderTime(SYSTEMTIME& out, int which) const;
    void ClearDataFolderMark(bool first);
    bool LoadTimeline(const QString& path);
    // False when nothing could be written (the previous file is then kept).
    bool SaveTimeline(const QString& path);
    void UpdateScrollBar();

    // ---- strip state -----------------------------------------------------------------------
    CTimelineBody* GetBody() const { return m_body.get(); }
    // Stores the virtual size when it differs, then refreshes the scroll bar and repaints.
    void SetVirtualSize(int width, int height);
    int GetScrollPos() const { return m_scrollPos; }
    // (min, max) of the scroll range: (0, virtual width) while the bar is shown, else (0, 0).
    void GetScrollRange(int& min, int& max) const;
    int GetScrollPage() const { return m_scrollPage; }
    bool IsScrollBarShown() const { return m_scrollBarShown; }
    // The client area: the widget less the scroll bar while it is shown.
    CRect GetClientRect() const;
    // Scrolls by dx pixels when the strip is wider than the window; returns the actual change.
    int ScrollBy(int dx);
    void StartScrollAnimation(int target);
    bool IsScrollAnimating() const { return m_animActive; }
    bool IsBouncing() const { return m_bounceActive; }
    int GetDragState() const { return m_dragState; }
    const QFont& GetStripFont() const { return m_font; }
    QColor GetBackgroundColor() const { return m_backgroundColor; }
    QColor GetContentColor() const { return m_contentColor; }

    // ---- tooltip ---------------------------------------------------------------------------
    CTimeLineTipCtrl* GetTipCtrl() const { return m_tip; }
    void ShowTip(CPictureElement* e);
    void HideTip();
    // The tooltip window was clicked: tell the task window which element it belonged to.
    void OnTipClicked();

    // ITimelineBodyHost: messages go to the parent window (the task window): the parent, or
    // the nearest ancestor in the same window that takes messages.
    LRESULT SendToParent(UINT msg, WPARAM wParam, LPARAM lParam) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void StartBounce(int target);
    void LayoutScrollBar();
    int MaxScrollPos() const;
    void SetNormalCursor();
    void SetPanningCursor();
    void OnScrollBarAction(int action);
    CPoint ToVirtual(const CPoint& client) const { return CPoint(client.x + m_scrollPos, client.y); }

    std::unique_ptr<CTimelineBody> m_body;
    int m_dragState = 0;
    CPoint m_lastPoint;
    CPoint m_downPoint;
    QColor m_backgroundColor{0xFF, 0xFF, 0xFF};
    QColor m_contentColor{0xFF, 0xFF, 0xFF};
    std::map<int, CTimelineElementMenu> m_elementMenus;
    CTimeLineTipCtrl* m_tip = nullptr; // a window of its own, owned here
    QFont m_font;
    // Scroll animation.
    bool m_animActive = false;
    int m_animCurrent = 0;
    int m_animStep = 0;
    int m_animTarget = 0;
    // Bounce.
    bool m_bounceActive = false;
    int m_bouncePos = 0;
    int m_bounceTarget = 0;

    bool m_created = false;
    QScrollBar* m_hbar = nullptr;
    bool m_scrollBarShown = false;
    int m_scrollMax = 0;  // range maximum: the virtual width while the bar is shown
    int m_scrollPage = 0;
    int m_scrollPos = 0;
    QTimer m_timerScroll;
    QTimer m_timerBounce;
    QTimer m_timerTip;
};
