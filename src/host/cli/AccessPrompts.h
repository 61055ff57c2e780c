#pragma once
// The questions device access asks the user, as the application shows them: a password dialog
// (the text is never shown and is wiped from the dialog once read) and a Yes/No question for an
// unknown SSH host key that shows its fingerprint. Both run on the UI thread; sessions on
// other threads wait for the answer (and give up when they are stopped).
#include "DeviceAccess.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;

// Asks for one secret. Control ids: the text 1001, the edit 1002, the "Remember in the system
// keyring" box 1003 and the line that says why it is disabled 1004 (tests find them by these).
class CSecretDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kIdRemember = 1003;
    static constexpr int kIdRememberWhy = 1004;

    CSecretDialog(const CSecretRequest& request, QWidget* parent = nullptr);
    ~CSecretDialog() override;
    // The typed secret; the edit is emptied.
    CSecret TakeSecret();
    // The user asked to keep the secret in the system keyring.
    bool Remember() const;
    static QString Question(const CSecretRequest& request);

private:
    QLabel* m_text = nullptr;
    QLineEdit* m_edit = nullptr;
    QCheckBox* m_remember = nullptr;
};

// The text of the host key question.
QString HostKeyQuestionText(const CHostKeyQuestion& q);

// Installs both questions for the whole program; `parent` (may be null) owns the dialogs.
void InstallInteractiveAccessPrompts(QWidget* parent);
