/*
 * Edits one task's execution timeout and two global execution preferences. The fields are filled
 * on first show from the task and from execopt. accept then checks the timeout, writes it to the
 * task as milliseconds, marks the task modified and stores the preferences. With a null task the
 * timeout is kept only in the dialog.
 */
#include "DlgOptions.h"

#include "ControlId.h"
#include "MessageBox.h"
#include "WinTypes.h"
#include "ZChange.h"
#include "execution/ExecOptions.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr double kMinSeconds = 1.0;
constexpr double kMaxSeconds = 300.0;
}

DlgOptions::DlgOptions(CZChange* change, QWidget* parent) : QDialog(parent), m_pZChange(change)
{
    setWindowTitle("Options");
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel("Execution Timeout:", this));
    m_edit = new QLineEdit(this);
    ui::SetId(m_edit, kIdTimeout);
    row->addWidget(m_edit, 1);
    row->addWidget(new QLabel("Second", this));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    ui::SetId(buttons->button(QDialogButtonBox::Ok), IDOK);
    ui::SetId(buttons->button(QDialogButtonBox::Cancel), IDCANCEL);
    connect(buttons, &QDialogButtonBox::accepted, this, &DlgOptions::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &DlgOptions::reject);

    m_promptPacing = new QCheckBox("Send the next line as soon as the device's prompt returns", this);
    ui::SetId(m_promptPacing, kIdPromptPacing);
    m_pauseOnAttention = new QCheckBox("Pause when a device asks for confirmation or reports an error", this);
    ui::SetId(m_pauseOnAttention, kIdPauseOnAttention);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(m_promptPacing);
    layout->addWidget(m_pauseOnAttention);
    layout->addWidget(buttons);
}

void DlgOptions::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Fields load on the first show only, so showing the dialog again keeps the user's edits.
    if (!m_initialised)
        OnInitDialog();
}

void DlgOptions::OnInitDialog()
{
    m_initialised = true;
    // Milliseconds become seconds, so 2500 becomes 2.5; without a task the 2.0 default stays.
    if (m_pZChange)
        m_fTimeout = static_cast<float>(m_pZChange->GetExecutionTimeoutTime() / 1000.0);
    m_edit->setText(QString::number(m_fTimeout, 'g', 6));
    m_promptPacing->setChecked(execopt::IsPromptPacing());
    m_pauseOnAttention->setChecked(execopt::IsPauseOnAttention());
}

void DlgOptions::accept()
{
    bool ok = false;
    const double value = m_edit->text().trimmed().toDouble(&ok);
    if (!ok) {
        ui::MessageBox(this, "Please enter a number.");
        return;
    }
    // Bounds are inclusive: 300 passes, while 0.5 and 301 are refused and the dialog stays open.
    if (value < kMinSeconds || value > kMaxSeconds) {
        ui::MessageBox(this, "The request timeout must be between 1 and 300");
        return;
    }
    m_fTimeout = static_cast<float>(value);
    if (m_pZChange) {
        // The cast truncates, so an entry of 2.7 is stored as 2000 ms.
        m_pZChange->SetExecutionTimeoutTime(static_cast<int>(value) * 1000);
        m_pZChange->SetModified(true);
    }
    // If the dialog was never shown, the checkboxes were never loaded, and writing them would
    // overwrite the stored preferences with unchecked defaults.
    if (m_initialised) {
        execopt::SetPromptPacing(m_promptPacing->isChecked());
        execopt::SetPauseOnAttention(m_pauseOnAttention->isChecked());
    }
    QDialog::accept();
}
