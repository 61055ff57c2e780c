#pragma once
// `zchange run`: carries a prepared change task through Benchmark Before, Execute, Benchmark
// After, Compare and Document without a person at the screen. It opens the task in a real task
// window (offscreen) and presses the same buttons an engineer would; questions are answered
// from the flags, and anything that needs a person (an unknown host key, a missing password, a
// device reply held by the guard, a question no flag answers) stops the run instead of waiting.
// docs/headless.md describes the flags, the output and the exit codes.
#include <QString>
#include <QStringList>

namespace headless {

// Exit codes (docs/headless.md). When several apply, the first of 6, 7, 3, 4, 2, 1, 5 wins.
enum ExitCode {
    kExitOk = 0,             // every device of the change reached the done status of the direction
    kExitDevicesNotDone = 1, // the run went through, some device did not finish (login failed, ...)
    kExitUsage = 2,          // wrong command line, task or workspace cannot be opened, secret file refused
    kExitNeedsPerson = 3,    // stopped: unknown host key, missing secret, held reply, unanswered question
    kExitRefused = 4,        // Execute refused to start (review approval, offline shared workspace)
    kExitStepFailed = 5,     // devices done, but a benchmark, the compare or the document failed
    kExitSaveFailed = 6,     // the task file could not be saved: the new records are not on disk
    kExitInterrupted = 7,    // SIGINT or SIGTERM: the run was stopped, the records saved
};

struct RunOptions {
    QString taskPath;
    QString workspace;
    QString change;       // identifier or alias; empty: the task's only change
    bool rollback = false;
    int mode = 0;         // 0 all at once, 1 device by device, 2 line by line
    bool benchmark = true;
    QString documentPath; // empty: no document
    bool yes = false;
    int pace = -1;        // -1 the engineer's setting, 0 time-out, 1 prompt
    QString passwordFile;
    QString enableSecretFile;
    QString keyPassphraseFile;
};

// Parses the arguments after "run"; false with the message (usage included) in `error`.
bool ParseRunArguments(const QStringList& args, RunOptions& options, QString& error);

// True when argv names the headless runner ("zchange run ...").
bool IsRunCommand(int argc, char** argv);
// The whole command: makes its own offscreen application. Returns the exit code.
int RunHeadless(int argc, char** argv);

// Reads a secret file: it must be a regular file owned by the user, readable by nobody else
// (mode 0600 or stricter). The first line, without its line end, is the secret. False with
// the reason in `error`.
bool ReadSecretFile(const QString& path, std::string& secret, QString& error);

} // namespace headless
