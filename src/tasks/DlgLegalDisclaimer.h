#pragma once
// "WARNING" (template 4735): the legal disclaimer shown before an execution while the warning
// setting is on. After OK, IsDoNotShowAgain() tells whether the user ticked "Do not show this
// text next time".
#include <QDialog>

class QCheckBox;

class CDlgLegalDisclaimer : public QDialog {
public:
    static constexpr int kTemplate = 4735;
    static constexpr int kIdText = 1671;
    static constexpr int kIdDoNotShow = 1670;

    explicit CDlgLegalDisclaimer(QWidget* parent = nullptr);

    bool IsDoNotShowAgain() const { return m_bDoNotShowAgain; }
    static QString DisclaimerText();

    void accept() override;

private:
    QCheckBox* m_doNotShow = nullptr;
    bool m_bDoNotShowAgain = false;
};
