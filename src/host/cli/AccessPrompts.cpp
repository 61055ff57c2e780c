/*
 * Builds the application's answers to device access questions: a password dialog and a Yes/No host
 * key message box, both handed to the device access singleton as callbacks. The secret callback
 * runs one modal dialog, takes the typed text out of it, and passes it on for keyring storage when
 * the user asked and storage is possible. Whether the remember box can be used depends on what
 * device access reports it can store.
 */
#include "AccessPrompts.h"

#include "ControlId.h"
#include "MessageBox.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

CSecretDialog::CSecretDialog(const CSecretRequest& request, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(ui::AppTitle());
    auto* layout = new QVBoxLayout(this);
    m_text = new QLabel(Question(request), this);
    m_text->setWordWrap(true);
    ui::SetId(m_text, 1001);
    m_edit = new QLineEdit(this);
    m_edit->setEchoMode(QLineEdit::Password);
    m_edit->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhNoPredictiveText | Qt::ImhSensitiveData);
    ui::SetId(m_edit, 1002);
    m_remember = new QCheckBox(QStringLiteral("Remember in the system keyring"), this);
    ui::SetId(m_remember, kIdRemember);
    auto* why = new QLabel(this);
    ui::SetId(why, kIdRememberWhy);
    why->setWordWrap(true);
    QString reason;
    // When the keyring can be used, the explanation line is hidden. Otherwise the box is disabled
    // and the line shows the reason, so Remember() stays false whatever the box shows.
    if (CDeviceAccess::Instance()->CanRememberSecrets(&reason)) {
        why->hide();
    } else {
        m_remember->setEnabled(false);
        why->setText(QStringLiteral("Not available: %1.").arg(reason));
        why->setEnabled(false);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    ui::SetId(buttons->button(QDialogButtonBox::Ok), IDOK);
    ui::SetId(buttons->button(QDialogButtonBox::Cancel), IDCANCEL);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(m_text);
    layout->addWidget(m_edit);
    layout->addWidget(m_remember);
    layout->addWidget(why);
    layout->addWidget(buttons);
    m_edit->setFocus();
}

// Clearing here keeps the typed text from staying in the widget when the dialog is closed without
// TakeSecret being called.
CSecretDialog::~CSecretDialog() { m_edit->clear(); }

bool CSecretDialog::Remember() const { return m_remember->isEnabled() && m_remember->isChecked(); }

CSecret CSecretDialog::TakeSecret()
{
    // Reading and emptying the edit in one step means a second call builds its secret from an
    // empty edit.
    CSecret s = CSecret::FromQString(m_edit->text());
    m_edit->clear();
    return s;
}

QString CSecretDialog::Question(const CSecretRequest& r)
{
    QString q;
    switch (r.kind) {
    case SecretKind::LoginPassword:
        // An empty user name reads as "the login", e.g. "Password of the login on r1:".
        q = QStringLiteral("Password of %1 on %2:").arg(r.username.isEmpty() ? QStringLiteral("the login") : r.username, r.device);
        break;
    case SecretKind::EnableSecret:
        q = QStringLiteral("Enable secret of %1:").arg(r.device);
        break;
    case SecretKind::KeyPassphrase:
        q = QStringLiteral("Passphrase of the SSH key %1 (for %2):").arg(r.keyFile, r.device);
        break;
    }
    // The retry notice goes on its own line before the question; the credential note goes after
    // it.
    if (r.retry)
        q.prepend(QStringLiteral("The device refused the last answer.\n"));
    if (!r.credentialRef.isEmpty())
        q += QStringLiteral("\n(Kept in memory for every device using the credential \"%1\" until ZChange ends.)")
                 .arg(r.credentialRef);
    return q;
}

QString HostKeyQuestionText(const CHostKeyQuestion& q)
{
    return QStringLiteral("The host key of %1 (%2 port %3) is not known yet.\n\n"
                          "Key type: %4\nFingerprint: %5\n\n"
                          "Compare the fingerprint with the one the device reports on its console. Do you trust "
                          "this key and want to connect? It is then remembered in %6.")
        // One multi-arg call: a "%1" in a device name must show as typed.
        .arg(q.device, q.host, QString::number(q.port), q.keyType, q.fingerprint, q.knownHostsFile);
}

void InstallInteractiveAccessPrompts(QWidget* parent)
{
    // The QPointer turns null if the parent widget is destroyed, so later prompts open without a
    // parent rather than with a dangling one.
    QPointer<QWidget> owner(parent);
    CDeviceAccess::Instance()->SetSecretPrompt(
        [owner](const CSecretRequest& r, CSecret& out) {
            CSecretDialog dlg(r, owner);
            if (dlg.exec() != QDialog::Accepted)
                return false;
            out = dlg.TakeSecret();
            // An accepted dialog with an empty edit counts as no answer, the same as Cancel.
            if (out.IsEmpty())
                return false;
            QString error;
            // Storing is tried only when the user asked. If it fails, the secret is still returned
            // for this run and the user only gets a warning.
            if (dlg.Remember() && !CDeviceAccess::Instance()->RememberSecret(r, out, &error))
                ui::MessageBox(owner, QStringLiteral("The secret is kept for this run only: %1.").arg(error), QString(),
                               MB_OK | MB_ICONWARNING);
            return true;
        },
        true);
    CDeviceAccess::Instance()->SetHostKeyPrompt(
        [owner](const CHostKeyQuestion& q) {
            // MB_DEFBUTTON2 makes No the default, so pressing Enter declines the unknown key; only
            // an explicit Yes trusts it.
            return ui::MessageBox(owner, HostKeyQuestionText(q), QString(), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) ==
                   IDYES;
        },
        true);
}
