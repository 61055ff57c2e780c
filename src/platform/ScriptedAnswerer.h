#pragma once
// Answers the program's modal questions in tests. While an answerer is installed, every
// ui::MessageBox, file or folder dialog and popup menu goes to it instead of the screen: it
// records what was asked and returns the answers queued by the test, in order.
//
//   ui::ScriptedAnswerer answers([](const QString& why) { ADD_FAILURE() << why.toStdString(); });
//   answers.AnswerMessageBox(IDYES);
//   answers.AnswerFile("/tmp/x/task.zchange");
//   window.OnCommand(34821);                       // Save As...
//   EXPECT_EQ(answers.Prompts().at(0).kind, ui::Prompt::Kind::SaveFile);
//
// Faults are loud, never a silent default: a question with no answer queued, an answer of the
// wrong kind, or an answer the box cannot give (IDYES for MB_OK) calls the failure handler and
// the question is then treated as cancelled; answers still queued when the answerer is destroyed
// are reported too. Without a handler the process-wide default handler is used, and without
// one either the process stops with the message (qFatal).
// Answerers nest: the one installed last answers. UI thread only.
#include "Menu.h"
#include "WinTypes.h"
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <vector>

namespace ui {

struct Prompt {
    enum class Kind { MessageBox, OpenFile, SaveFile, Folder, PopupMenu };
    Kind kind = Kind::MessageBox;
    // Message boxes.
    QString text;
    QString caption; // as shown, so "ZChange" when the caller passed none
    UINT flags = 0;  // message-box flags, or OFN_ flags for file dialogs
    // File and folder dialogs.
    QString title;
    QString filter;      // as the caller wrote it
    QString defaultExt;
    QString defaultName;
    QString initialDir;
    // Popup menus: the items as they were shown (after OnInitMenuPopup).
    CMenu menu;
};

class ScriptedAnswerer {
public:
    using FailureHandler = std::function<void(const QString& why)>;

    explicit ScriptedAnswerer(FailureHandler onFailure = FailureHandler());
    ~ScriptedAnswerer();
    ScriptedAnswerer(const ScriptedAnswerer&) = delete;
    ScriptedAnswerer& operator=(const ScriptedAnswerer&) = delete;

    // Queue answers. Each is used by the next question of its kind in order; a question of
    // another kind coming first is a fault.
    void AnswerMessageBox(int id);                    // IDOK, IDYES, IDNO, IDCANCEL, ...
    void AnswerFile(const QString& path);             // open or save dialog
    void AnswerFiles(const QStringList& paths);       // multi-select open dialog
    void CancelFile();
    void AnswerFolder(const QString& folder);
    void CancelFolder();
    void AnswerMenu(UINT commandId);                  // 0: the popup is dismissed

    // Answers message boxes by their content while no answer is queued (the headless runner
    // decides each question from its flags). The responder returns the button, or 0 to leave
    // the question unanswered: then it is a fault like any other unanswered question.
    using Responder = std::function<int(const Prompt& p)>;
    void SetResponder(Responder responder) { m_responder = std::move(responder); }

    const std::vector<Prompt>& Prompts() const { return m_prompts; }
    // Texts of the message boxes asked so far, in order.
    QStringList MessageTexts() const;
    int PendingAnswers() const { return static_cast<int>(m_answers.size()); }
    int Faults() const { return m_faults; }

    // Used by answerers created without a handler (a test main may route it to the test
    // framework). Returns the previous one.
    static FailureHandler SetDefaultFailureHandler(FailureHandler handler);

    // --- called by the platform's dialogs ---------------------------------------------------
    static ScriptedAnswerer* Current();
    int AskMessageBox(const Prompt& p);
    // False when cancelled; `paths` receives the answer.
    bool AskFile(const Prompt& p, QStringList* paths);
    bool AskFolder(const Prompt& p, QString* folder);
    UINT AskMenu(const Prompt& p);

private:
    struct Answer {
        explicit Answer(Prompt::Kind k) : kind(k) {}
        Prompt::Kind kind; // MessageBox, OpenFile (any file dialog), Folder or PopupMenu
        int id = 0;
        QStringList paths;
        bool cancel = false;
    };
    bool Take(Prompt::Kind kind, const Prompt& p, Answer* out);
    void Fault(const QString& why);

    FailureHandler m_onFailure;
    Responder m_responder;
    std::deque<Answer> m_answers;
    std::vector<Prompt> m_prompts;
    int m_faults = 0;
    ScriptedAnswerer* m_previous = nullptr;
};

} // namespace ui
