#pragma once
// The tooltip window of the timeline: a top-most popup that never takes activation, shown under
// the hovered event. Clicking it (a press and release less than 4 pixels apart) hides it and
// lets the control tell the task window which event's tip was clicked.
#include "Rect.h"
#include "WinTypes.h"
#include <QFont>
#include <QString>
#include <QWidget>

class CTimelineCtrl;

class CTimeLineTipCtrl : public QWidget {
    Q_OBJECT
public:
    explicit CTimeLineTipCtrl(CTimelineCtrl* owner);

    CTimelineCtrl* GetOwner() const { return m_owner; }
    // The text shown ("\r\n" breaks lines) and the font it is drawn with.
    void SetTipText(const QString& text);
    QString GetTipText() const { return m_text; }
    void SetTipFont(const QFont& font);

    virtual void OnLButtonDown(UINT flags, CPoint point);
    virtual void OnLButtonUp(UINT flags, CPoint point);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    CPoint m_buttonDown;
    CTimelineCtrl* m_owner = nullptr;
    QString m_text;
    QFont m_font;
};
