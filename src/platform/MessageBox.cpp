/*
 * Shows a Windows-style message box with Qt or, while a ScriptedAnswerer is current, passes the
 * prompt to it and shows nothing. The MB_ flag bits are read three ways. ButtonsOf turns the type
 * bits into the ordered list of answer ids, IconOf turns the icon bits into a Qt icon, and the
 * default-button bits index into that same list. EscapeAnswerOf picks what closing the box
 * returns. MessageBox pairs each Qt button with its id so that the clicked button maps back to an
 * answer.
 */
#include "MessageBox.h"
#include "ScriptedAnswerer.h"
#include <QMessageBox>
#include <QPushButton>

namespace ui {

QString AppTitle() { return QStringLiteral("ZChange"); }

// Masking with MB_TYPEMASK keeps icon and default-button bits from changing the choice. Any type
// not listed, MB_OK included, gives the single IDOK.
std::vector<int> ButtonsOf(UINT flags)
{
    switch (flags & MB_TYPEMASK) {
    case MB_OKCANCEL: return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE: return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO: return {IDYES, IDNO};
    case MB_RETRYCANCEL: return {IDRETRY, IDCANCEL};
    default: return {IDOK};
    }
}

// Cancel wins whenever the box has it. Otherwise Yes/No closes as No, Abort/Retry/Ignore as Abort,
// and anything else as OK. Example: MB_YESNOCANCEL gives IDCANCEL, while MB_YESNO gives IDNO.
int EscapeAnswerOf(UINT flags)
{
    const std::vector<int> buttons = ButtonsOf(flags);
    for (int id : buttons) {
        if (id == IDCANCEL)
            return IDCANCEL;
    }
    switch (flags & MB_TYPEMASK) {
    case MB_YESNO: return IDNO;
    case MB_ABORTRETRYIGNORE: return IDABORT;
    default: return IDOK;
    }
}

namespace {

// An id with no Qt counterpart becomes NoButton.
QMessageBox::StandardButton ToQt(int id)
{
    switch (id) {
    case IDOK: return QMessageBox::Ok;
    case IDCANCEL: return QMessageBox::Cancel;
    case IDABORT: return QMessageBox::Abort;
    case IDRETRY: return QMessageBox::Retry;
    case IDIGNORE: return QMessageBox::Ignore;
    case IDYES: return QMessageBox::Yes;
    case IDNO: return QMessageBox::No;
    default: return QMessageBox::NoButton;
    }
}

QMessageBox::Icon IconOf(UINT flags)
{
    switch (flags & MB_ICONMASK) {
    case MB_ICONERROR: return QMessageBox::Critical;
    case MB_ICONQUESTION: return QMessageBox::Question;
    case MB_ICONWARNING: return QMessageBox::Warning;
    case MB_ICONINFORMATION: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
    }
}

} // namespace

int MessageBox(QWidget* parent, const QString& text, const QString& caption, UINT flags)
{
    // The empty caption is resolved before either branch, so a scripted answerer sees the caption
    // a user would see.
    const QString shownCaption = caption.isEmpty() ? AppTitle() : caption;
    if (ScriptedAnswerer* answerer = ScriptedAnswerer::Current()) {
        Prompt p;
        p.kind = Prompt::Kind::MessageBox;
        p.text = text;
        p.caption = shownCaption;
        p.flags = flags;
        // The scripted answer is returned as it is, and no window is created.
        return answerer->AskMessageBox(p);
    }

    const std::vector<int> ids = ButtonsOf(flags);
    QMessageBox box(IconOf(flags), shownCaption, text, QMessageBox::NoButton, parent);
    std::vector<std::pair<QAbstractButton*, int>> buttons;
    for (int id : ids)
        buttons.emplace_back(box.addButton(ToQt(id)), id);
    // The default-button bits, shifted down by 8, are a zero-based index into the button list. An
    // index past the last button leaves Qt's own default in place.
    const size_t def = (flags & MB_DEFMASK) >> 8;
    if (def < buttons.size())
        box.setDefaultButton(qobject_cast<QPushButton*>(buttons[def].first));
    // The escape answer is always one of the box's own ids, so this loop marks exactly one button.
    const int escape = EscapeAnswerOf(flags);
    for (const auto& [button, id] : buttons) {
        if (id == escape)
            box.setEscapeButton(button);
    }
    box.exec();
    QAbstractButton* clicked = box.clickedButton();
    for (const auto& [button, id] : buttons) {
        if (button == clicked)
            return id;
    }
    // Reached when the box closed without any of its buttons being clicked.
    return escape;
}

} // namespace ui
