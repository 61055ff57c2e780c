#pragma once
// "History Review" (template 4492): the review tasks of one change task as a vertical stack of
// task panels, with "Add Task" below the last one and a vertical scroll bar. Every change the
// user makes is written into the change task at once and put on (or taken off) the timeline of
// the change's task window; the dialog also keeps the change's copies of the review icons.
#include "Message.h"
#include "ReviewCallbacks.h"
#include "ReviewHistory.h"
#include "ReviewScroll.h"
#include "SysTime.h"

#include <QDialog>
#include <QSet>
#include <memory>
#include <optional>
#include <vector>

class QPushButton;
class QScrollBar;
class CZChange;
class CDlgReviewTask;

class CDlgReviewHistory : public QDialog, public IReviewTaskCallback, public ui::IMessageTarget {
public:
    static constexpr int kTemplate = 4492;
    static constexpr int kIdAddTask = 7173;
    static constexpr int kTop = 5;       // the first panel's top
    static constexpr int kButtonGap = 5; // between the last panel and "Add Task"

    CDlgReviewHistory(CZChange* change, QWidget* parent = nullptr);
    ~CDlgReviewHistory() override;

    // Before showing: the time of a review task or status to bring into view.
    void SetInitTime(const SYSTEMTIME* time);
    // The history as edited: each panel's task with its applied statuses, in panel order.
    CReviewHistory GetReviewHistory() const;
    // Writes the history into the change and marks it modified (nothing without a change).
    void SynchronizeUIWithZChange();

    const std::vector<std::shared_ptr<CDlgReviewTask>>& GetPanels() const { return m_panels; }
    const CReviewScroll& GetScroll() const { return m_scroll; }
    QWidget* GetViewport() const { return m_viewport; }
    QScrollBar* GetScrollBar() const { return m_scrollBar; }
    int GetContentHeight() const { return m_contentHeight; }

    // Handlers.
    void OnBnClickedAddTask();
    // A scroll-bar action (thumb: the thumb's position for a thumb track).
    void OnVScroll(CReviewScroll::Action action, int thumb = 0);
    // Mouse wheel, in notches (positive: up).
    void OnMouseWheel(int notches);
    LRESULT OnAdjustScrollPosition(WPARAM taskPanel, LPARAM statusPanel);
    LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

    // IReviewTaskCallback
    void DidDeleteAll(CDlgReviewTask* panel) override;
    void DidModifyState() override;
    void DidAddState() override;

    // However the dialog ends, icon copies written while it was open that no review task or
    // status of the history uses are removed (a status chosen but never applied leaves none).
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void OnInitDialog();
    void Layout();
    // Content height and scroll bar from the panels and the client height.
    void UpdateScrollRange();
    void SyncScrollBar();
    void RemoveUnusedIconCopies();
    std::shared_ptr<CDlgReviewTask> AddPanel(const CReviewTask& task);

    QPushButton* m_addTask = nullptr;
    int m_addTaskLeft = 10;
    int m_addTaskWidth = 90;
    int m_addTaskHeight = 28;
    std::vector<std::shared_ptr<CDlgReviewTask>> m_panels;
    CZChange* m_change;
    std::optional<SYSTEMTIME> m_initTime;
    int m_contentHeight = 0;
    CReviewScroll m_scroll;
    QWidget* m_viewport = nullptr;
    QScrollBar* m_scrollBar = nullptr;
    QSet<QString> m_iconsAtOpening; // files in the review-history folder when the dialog opened
    bool m_initialised = false;
    int m_wheelRemainder = 0; // eighths of a degree not yet scrolled
};
