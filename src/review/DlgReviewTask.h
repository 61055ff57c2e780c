#pragma once
// One review task inside the review history dialog (child panel, template 4439): a group box
// named after the task, the "Set Task Status:" combo box with the statuses of its type, a
// "Delete" link, and one status panel per status, stacked below the combo box. Choosing a status
// adds a new status panel; applying it puts the status into the history and on the timeline.
#include "ReviewCallbacks.h"
#include "ReviewHistory.h"

#include <QWidget>
#include <memory>
#include <vector>

class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class CZChange;

class CDlgReviewTask : public QWidget, public IReviewTaskSateCallback {
public:
    static constexpr int kTemplate = 4439;
    static constexpr int kIdGroup = 7078;
    static constexpr int kIdStatusLabel = 7077;
    static constexpr int kIdStatusCombo = 2626;
    static constexpr int kIdDelete = 1;
    static constexpr const char* kSelectStatus = "Select a status";
    // Where the first status panel stands, the gap between status panels, and the margin
    // below the last one.
    static constexpr int kStatusTop = 56;
    static constexpr int kStatusGap = 4;
    static constexpr int kBottomMargin = 10;

    CDlgReviewTask(CZChange* change, const CReviewTask& task, IReviewTaskCallback* owner, QWidget* parent);
    ~CDlgReviewTask() override;

    // The task with its applied statuses (new ones are left out), in panel order.
    void GetReviewTask(CReviewTask& out) const;
    // The first status panel whose status time, as text, equals `time` as text; null if none.
    CDlgReviewTaskSate* GetReviewTaskStateDlg(const SYSTEMTIME& time) const;
    // Removes the status panel with that time (nothing else); true when one was removed.
    bool DelState(const SYSTEMTIME& time);

    const std::vector<std::shared_ptr<CDlgReviewTaskSate>>& GetStatePanels() const { return m_states; }
    const CReviewTask& GetTask() const { return m_task; }
    QComboBox* GetCombo() const { return m_combo; }
    // The height that holds the group box, the combo box and every status panel.
    int PanelHeight() const;

    // Handlers.
    void OnCbnSelchangeStatus(int index);
    void OnDeleteLink();

    // IReviewTaskSateCallback
    void DidApplyState(CDlgReviewTaskSate* panel) override;
    void DidDeleteState(CDlgReviewTaskSate* panel) override;
    void DidModifyState(CDlgReviewTaskSate* panel) override;

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void FillCombo();
    void Layout();
    std::shared_ptr<CDlgReviewTaskSate> AddStatePanel(const CReviewTaskState& state, bool isNew);
    // Asks the history dialog to bring this panel (and `state`, if given) into view.
    void BringIntoView(CDlgReviewTaskSate* state);
    bool HasNewState() const;

    QGroupBox* m_group = nullptr;
    QLabel* m_icon = nullptr;
    QLabel* m_label = nullptr;
    QComboBox* m_combo = nullptr;
    QPushButton* m_delete = nullptr;
    std::vector<std::shared_ptr<CDlgReviewTaskSate>> m_states;
    CReviewTask m_task;
    CZChange* m_change;
    IReviewTaskCallback* m_owner;
    bool m_filling = false;
};
