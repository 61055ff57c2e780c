#pragma once
// One status of a review task (child panel, template 4452): a bold label with the status's time,
// name and author, its rich-text note, and "Apply" while the status is new (chosen in this
// session, not yet part of the history) or a "Delete" link once applied.
#include "ReviewCallbacks.h"
#include "ReviewHistory.h"

#include <QFrame>
#include <QImage>
#include <QString>

class QLabel;
class QPushButton;
class CDlgCommonRichEdit;

class CDlgReviewTaskSate : public QFrame {
public:
    static constexpr int kTemplate = 4452;
    static constexpr int kIdLabel = 7082;
    static constexpr int kIdNote = 1523;
    static constexpr int kIdApply = 7081;
    static constexpr int kIdDelete = 1;
    static constexpr int kHeight = 124;

    CDlgReviewTaskSate(const QString& taskName, const CReviewTaskState& state, bool isNew,
                       IReviewTaskSateCallback* owner, QWidget* parent);
    ~CDlgReviewTaskSate() override;

    // The status with its note (as edited once the user changed it).
    CReviewTaskState GetState() const;
    bool IsNew() const { return m_isNew; }
    QString GetTaskName() const { return m_taskName; }
    CDlgCommonRichEdit* GetEditor() const { return m_editor; }
    // The status's icon, shown before the label (the task panel knows where the change keeps it).
    void SetStatusIcon(const QImage& icon);
    // "Time: <local time>    Status: <name>    Author: <author>"
    static QString LabelText(const CReviewTaskState& state);

    void OnBnClickedApply();
    void OnDeleteLink();

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    static void OnNoteChanged(void* context);
    void Layout();

    bool m_isNew;
    QLabel* m_icon = nullptr;
    QLabel* m_label = nullptr;
    CDlgCommonRichEdit* m_editor = nullptr;
    QPushButton* m_apply = nullptr;
    QPushButton* m_delete = nullptr;
    QString m_taskName;
    CReviewTaskState m_state;
    bool m_noteEdited = false;
    IReviewTaskSateCallback* m_owner;
};
