#pragma once
// "Options" (template 4742): the execution time-out of one change task, edited in seconds
// (whole or fractional) and stored in the task in whole seconds as milliseconds.
#include <QDialog>

class CZChange;
class QLineEdit;
class QCheckBox;

class DlgOptions : public QDialog {
public:
    static constexpr int kTemplate = 4742;
    static constexpr int kIdTimeout = 5283;
    // The engineer's execution preferences (execution/ExecOptions.h).
    static constexpr int kIdPromptPacing = 5284;
    static constexpr int kIdPauseOnAttention = 5285;

    explicit DlgOptions(CZChange* change, QWidget* parent = nullptr);

    // The time-out in seconds as shown (2.0 until the dialog opens).
    float GetTimeoutSeconds() const { return m_fTimeout; }

    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void OnInitDialog();

    CZChange* m_pZChange = nullptr;
    float m_fTimeout = 2.0f;
    QLineEdit* m_edit = nullptr;
    QCheckBox* m_promptPacing = nullptr;
    QCheckBox* m_pauseOnAttention = nullptr;
    bool m_initialised = false;
};
