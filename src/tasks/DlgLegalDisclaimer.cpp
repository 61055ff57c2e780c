/*
 * Builds the modal disclaimer dialog: a bold title, the read-only notice text, a "do not show"
 * checkbox, and OK and Cancel buttons. OK runs the overridden accept, which records the checkbox
 * before closing, so IsDoNotShowAgain has meaning only after the dialog was accepted.
 */
#include "DlgLegalDisclaimer.h"

#include "ControlId.h"
#include "WinTypes.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

CDlgLegalDisclaimer::CDlgLegalDisclaimer(QWidget* parent) : QDialog(parent)
{
    setWindowTitle("WARNING");
    auto* title = new QLabel("*** Legal Notices And Disclaimer***", this);
    title->setAlignment(Qt::AlignCenter);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);

    auto* text = new QPlainTextEdit(this);
    // Control ids let lookups and tests find each widget by the numbers declared in the header.
    ui::SetId(text, kIdText);
    text->setReadOnly(true);
    text->setPlainText(DisclaimerText());
    text->setMinimumSize(420, 180);

    // Kept as a member because accept reads it after construction.
    m_doNotShow = new QCheckBox("Do not show this text next time", this);
    ui::SetId(m_doNotShow, kIdDoNotShow);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    ui::SetId(buttons->button(QDialogButtonBox::Ok), IDOK);
    ui::SetId(buttons->button(QDialogButtonBox::Cancel), IDCANCEL);
    connect(buttons, &QDialogButtonBox::accepted, this, &CDlgLegalDisclaimer::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CDlgLegalDisclaimer::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title);
    // Stretch factor 1 gives any extra height to the text box only.
    layout->addWidget(text, 1);
    layout->addWidget(m_doNotShow);
    layout->addWidget(buttons);
}

QString CDlgLegalDisclaimer::DisclaimerText()
{
    return "The console that executes changes can make substantial changes to the configuration of the "
           "network devices it reaches.\n\n"
           "These changes may harm your network, including service interruption, downtime or loss of "
           "data. The maker of this program makes its best effort to execute changes correctly, but is "
           "not responsible for any such harm.\n\n"
           "If you have any question, stop the console now and contact the maker's support.\n\n"
           "Do you want to continue?";
}

void CDlgLegalDisclaimer::accept()
{
    // Read only on OK; Cancel or closing the window leaves the flag false, so a rejected dialog
    // never suppresses the next showing.
    m_bDoNotShowAgain = m_doNotShow->isChecked();
    QDialog::accept();
}
