#pragma once
// The one entry point for message boxes. Interactive by default (a QMessageBox); while a
// ui::ScriptedAnswerer is installed it answers instead and records what was asked.
//
//   if (ui::MessageBox(this, "The task has been modified,do you want to save it?", QString(),
//                      MB_YESNOCANCEL | MB_ICONQUESTION) == IDYES) ...
#include "WinTypes.h"
#include <QString>
#include <vector>

class QWidget;

namespace ui {

// The application title, the caption of a box whose caption is empty: "ZChange".
QString AppTitle();

// Buttons from the MB_ type bits (MB_OK, MB_OKCANCEL, MB_YESNO, MB_YESNOCANCEL, MB_RETRYCANCEL,
// MB_ABORTRETRYIGNORE), icon from the MB_ICON bits, default button from MB_DEFBUTTONn.
// Returns IDOK, IDCANCEL, IDYES, IDNO, IDABORT, IDRETRY or IDIGNORE. Closing the box counts as
// Cancel where there is one, as No for Yes/No and as OK for OK alone.
int MessageBox(QWidget* parent, const QString& text, const QString& caption = QString(), UINT flags = MB_OK);

// The answers a box with these flags can give, in button order (IDOK for MB_OK, ...).
std::vector<int> ButtonsOf(UINT flags);
// What closing the box without pressing a button returns.
int EscapeAnswerOf(UINT flags);

} // namespace ui
