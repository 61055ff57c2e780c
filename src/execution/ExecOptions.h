#pragma once
// The engineer's two execution preferences (per user, "execution.ini" in the per-user folder),
// both off unless turned on in the Options dialog:
//  - prompt-driven pacing: the next line goes as soon as the device's prompt is back; the
//    task's execution time-out is then the longest wait instead of a fixed wait per line;
//  - pause on attention: a reply asking for confirmation or reporting an error holds the run at
//    that line until the engineer continues or stops.
#include <optional>

namespace execopt {
// The stored preferences unless a run of this process overrides them (the headless runner
// chooses from its flags without rewriting the engineer's settings); nullopt clears it.
void SetPromptPacingOverride(std::optional<bool> on);
void SetPauseOnAttentionOverride(std::optional<bool> on);
bool IsPromptPacing();
bool SetPromptPacing(bool on);
bool IsPauseOnAttention();
bool SetPauseOnAttention(bool on);
} // namespace execopt
