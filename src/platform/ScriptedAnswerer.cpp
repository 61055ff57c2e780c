/*
 * Implements the test answerer. Each instance becomes the head of a process-wide chain (g_current,
 * linked through m_previous) when it is built, and leaves the chain when it is destroyed, so the
 * newest one answers. Tests queue Answer entries. The platform's dialogs call the Ask methods,
 * which go through Take to record the prompt and pop the front answer after checking its kind.
 * Every mismatch or impossible answer goes through Fault, which counts it and reports it. The
 * caller then gets a cancelling result: the box's escape answer, false, or 0.
 */
#include "ScriptedAnswerer.h"
#include "FileDialog.h"
#include "MessageBox.h"
#include <QtGlobal>
#include <algorithm>

namespace ui {

namespace {

// Head of the chain of installed answerers. Only the UI thread touches it, so it has no locking.
ScriptedAnswerer* g_current = nullptr;
ScriptedAnswerer::FailureHandler g_defaultHandler;

QString KindName(Prompt::Kind k)
{
    switch (k) {
    case Prompt::Kind::MessageBox: return QStringLiteral("message box");
    case Prompt::Kind::OpenFile: return QStringLiteral("open-file dialog");
    case Prompt::Kind::SaveFile: return QStringLiteral("save-file dialog");
    case Prompt::Kind::Folder: return QStringLiteral("folder chooser");
    case Prompt::Kind::PopupMenu: return QStringLiteral("popup menu");
    }
    return QString();
}

// Answers for any file dialog are stored with Kind::OpenFile, so reports about queued answers call
// them "file dialog" instead of "open-file dialog".
QString AnswerKindName(Prompt::Kind k)
{
    return k == Prompt::Kind::OpenFile ? QStringLiteral("file dialog") : KindName(k);
}

// Renders the whole prompt into fault messages; a popup menu lists every command id with its item
// text, as the menu was shown.
QString Describe(const Prompt& p)
{
    switch (p.kind) {
    case Prompt::Kind::MessageBox:
        return QStringLiteral("message box \"%1\" (caption \"%2\", flags 0x%3)")
            .arg(p.text, p.caption, QString::number(p.flags, 16));
    case Prompt::Kind::OpenFile:
    case Prompt::Kind::SaveFile:
    case Prompt::Kind::Folder:
        return QStringLiteral("%1 (title \"%2\", default name \"%3\", filter \"%4\")")
            .arg(KindName(p.kind), p.title, p.defaultName, p.filter);
    case Prompt::Kind::PopupMenu: {
        QStringList items;
        for (UINT id : p.menu.GetCommandIds())
            items.append(QStringLiteral("%1 \"%2\"").arg(id).arg(p.menu.GetMenuString(id)));
        return QStringLiteral("popup menu [%1]").arg(items.join(QStringLiteral(", ")));
    }
    }
    return QString();
}

// File answers serve open and save dialogs alike.
bool Matches(Prompt::Kind answer, Prompt::Kind asked)
{
    if (answer == Prompt::Kind::OpenFile)
        return asked == Prompt::Kind::OpenFile || asked == Prompt::Kind::SaveFile;
    return answer == asked;
}

} // namespace

ScriptedAnswerer::ScriptedAnswerer(FailureHandler onFailure)
    : m_onFailure(std::move(onFailure))
    , m_previous(g_current)
{
    g_current = this;
}

ScriptedAnswerer::~ScriptedAnswerer()
{
    // When an inner answerer outlives this one, this is not the head. The loop finds the answerer
    // whose m_previous is this and points it past this, so Current() can never reach a destroyed
    // object.
    if (g_current == this) {
        g_current = m_previous;
    } else {
        // Destroyed out of order: unlink from the chain.
        for (ScriptedAnswerer* a = g_current; a; a = a->m_previous) {
            if (a->m_previous == this) {
                a->m_previous = m_previous;
                break;
            }
        }
    }
    // Leftover answers are reported through Fault like any other fault. With no handler at all,
    // this means qFatal runs from the destructor.
    if (!m_answers.empty()) {
        QStringList left;
        for (const Answer& a : m_answers)
            left.append(AnswerKindName(a.kind));
        Fault(QStringLiteral("%1 queued answer(s) never used: %2")
                  .arg(m_answers.size())
                  .arg(left.join(QStringLiteral(", "))));
    }
}

ScriptedAnswerer* ScriptedAnswerer::Current() { return g_current; }

ScriptedAnswerer::FailureHandler ScriptedAnswerer::SetDefaultFailureHandler(FailureHandler handler)
{
    FailureHandler previous = std::move(g_defaultHandler);
    g_defaultHandler = std::move(handler);
    return previous;
}

void ScriptedAnswerer::AnswerMessageBox(int id)
{
    Answer a{Prompt::Kind::MessageBox};
    a.id = id;
    m_answers.push_back(a);
}

void ScriptedAnswerer::AnswerFile(const QString& path) { AnswerFiles(QStringList{path}); }

void ScriptedAnswerer::AnswerFiles(const QStringList& paths)
{
    // File answers are stored as OpenFile so that Matches lets them serve save dialogs as well.
    Answer a{Prompt::Kind::OpenFile};
    a.paths = paths;
    m_answers.push_back(a);
}

void ScriptedAnswerer::CancelFile()
{
    Answer a{Prompt::Kind::OpenFile};
    a.cancel = true;
    m_answers.push_back(a);
}

void ScriptedAnswerer::AnswerFolder(const QString& folder)
{
    Answer a{Prompt::Kind::Folder};
    a.paths = QStringList{folder};
    m_answers.push_back(a);
}

void ScriptedAnswerer::CancelFolder()
{
    Answer a{Prompt::Kind::Folder};
    a.cancel = true;
    m_answers.push_back(a);
}

void ScriptedAnswerer::AnswerMenu(UINT commandId)
{
    Answer a{Prompt::Kind::PopupMenu};
    // Stored as int and cast back in AskMenu; 0 stays 0, which means the popup is dismissed.
    a.id = static_cast<int>(commandId);
    m_answers.push_back(a);
}

QStringList ScriptedAnswerer::MessageTexts() const
{
    QStringList texts;
    for (const Prompt& p : m_prompts) {
        if (p.kind == Prompt::Kind::MessageBox)
            texts.append(p.text);
    }
    return texts;
}

void ScriptedAnswerer::Fault(const QString& why)
{
    ++m_faults;
    const QString message = QStringLiteral("Scripted answerer: ") + why;
    // The handler is chosen in this order: the instance's own, then the process-wide default, then
    // qFatal, which stops the process.
    if (m_onFailure)
        m_onFailure(message);
    else if (g_defaultHandler)
        g_defaultHandler(message);
    else
        qFatal("%s", qPrintable(message));
}

bool ScriptedAnswerer::Take(Prompt::Kind kind, const Prompt& p, Answer* out)
{
    // Recorded before any check, so Prompts() also lists questions that faulted.
    m_prompts.push_back(p);
    if (m_answers.empty()) {
        Fault(QStringLiteral("no answer queued for %1").arg(Describe(p)));
        return false;
    }
    // Only the front answer is considered, and a mismatched one is neither skipped nor consumed.
    // For example, with [MessageBox, File] queued, a file dialog asked first faults and both
    // answers stay queued.
    if (!Matches(m_answers.front().kind, kind)) {
        Fault(QStringLiteral("the next queued answer is for a %1, but the program asked a %2")
                  .arg(AnswerKindName(m_answers.front().kind), Describe(p)));
        return false;
    }
    *out = m_answers.front();
    m_answers.pop_front();
    return true;
}

int ScriptedAnswerer::AskMessageBox(const Prompt& p)
{
    Answer a{Prompt::Kind::MessageBox};
    // The responder is consulted only while the queue is empty. A nonzero button is recorded and
    // used as the answer. A 0 falls through to Take, which faults because nothing is queued.
    if (m_answers.empty() && m_responder) {
        if (const int id = m_responder(p)) {
            m_prompts.push_back(p);
            a.id = id;
        } else if (!Take(Prompt::Kind::MessageBox, p, &a)) {
            return EscapeAnswerOf(p.flags);
        }
    } else if (!Take(Prompt::Kind::MessageBox, p, &a))
        return EscapeAnswerOf(p.flags);
    // The answer must be one of the buttons the flags produce. For example, IDYES against MB_OK
    // faults and returns EscapeAnswerOf(p.flags) instead.
    const std::vector<int> buttons = ButtonsOf(p.flags);
    if (std::find(buttons.begin(), buttons.end(), a.id) == buttons.end()) {
        Fault(QStringLiteral("answer %1 is not a button of %2").arg(a.id).arg(Describe(p)));
        return EscapeAnswerOf(p.flags);
    }
    return a.id;
}

bool ScriptedAnswerer::AskFile(const Prompt& p, QStringList* paths)
{
    Answer a{Prompt::Kind::OpenFile};
    // Take is given p.kind, so an OpenFile answer matches both open and save dialogs. A cancel
    // answer returns false without a fault.
    if (!Take(p.kind, p, &a) || a.cancel)
        return false;
    // Several paths are allowed only for an open dialog with OFN_ALLOWMULTISELECT. For example,
    // AnswerFiles({a, b}) for a save dialog faults with "2 path(s)", and an empty list faults for
    // any dialog.
    const bool multi = p.kind == Prompt::Kind::OpenFile && (p.flags & OFN_ALLOWMULTISELECT);
    if (a.paths.isEmpty() || (a.paths.size() > 1 && !multi)) {
        Fault(QStringLiteral("%1 path(s) answered for %2").arg(a.paths.size()).arg(Describe(p)));
        return false;
    }
    if (paths)
        *paths = a.paths;
    return true;
}

bool ScriptedAnswerer::AskFolder(const Prompt& p, QString* folder)
{
    Answer a{Prompt::Kind::Folder};
    if (!Take(Prompt::Kind::Folder, p, &a) || a.cancel)
        return false;
    if (folder)
        *folder = a.paths.value(0);
    return true;
}

UINT ScriptedAnswerer::AskMenu(const Prompt& p)
{
    Answer a{Prompt::Kind::PopupMenu};
    if (!Take(Prompt::Kind::PopupMenu, p, &a))
        return 0;
    const UINT id = static_cast<UINT>(a.id);
    // Dismissal returns at once, without looking at the menu.
    if (id == 0)
        return 0;
    const UINT state = p.menu.GetMenuState(id, MF_BYCOMMAND);
    // The command must be on the shown menu and be neither greyed nor disabled; otherwise this is
    // a fault and the popup counts as dismissed.
    if (state == kMenuNotFound || (state & (MF_GRAYED | MF_DISABLED))) {
        Fault(QStringLiteral("command %1 cannot be chosen in %2 (%3)")
                  .arg(id)
                  .arg(Describe(p), state == kMenuNotFound ? QStringLiteral("not on it") : QStringLiteral("greyed")));
        return 0;
    }
    return id;
}

} // namespace ui
