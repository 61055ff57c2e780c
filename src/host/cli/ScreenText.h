#pragma once
// Turns a device's raw output into the lines a screen would show: carriage returns and
// backspaces move the cursor, erase sequences and the "--More--" marker of paging disappear,
// colour and cursor escapes are dropped. The login dialogue and command capture read devices
// through it, never the raw bytes (devices erase with BS SP BS).
#include "CliPatterns.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CScreenText {
public:
    void Feed(std::string_view bytes);
    // The line under construction (no line end seen yet), trailing blanks removed.
    std::string CurrentLine() const;
    // Lines completed so far, counting from the start (or the last Clear).
    std::uint64_t CompletedCount() const { return m_completed; }
    // Completed lines with an index of `from` or higher that are still held.
    std::vector<std::string> LinesSince(std::uint64_t from) const;
    // Forget the completed lines held (the counter keeps running).
    void DropLines();
    void Clear();

    // The pager prompts to take out of completed lines (default: the default list).
    void SetPatterns(std::shared_ptr<const CCliPatterns> patterns) { m_patterns = std::move(patterns); }

    // Removes default pager prompts left in a line by a device that did not erase them.
    static std::string StripMore(std::string line);

private:
    void PutChar(char c);
    void EndLine();
    enum class Esc { None, Esc, Csi };
    Esc m_esc = Esc::None;
    std::string m_csiParams;
    std::string m_line;
    std::size_t m_cursor = 0;
    bool m_pendingCr = false;
    std::shared_ptr<const CCliPatterns> m_patterns;
    std::vector<std::string> m_lines;
    std::vector<bool> m_dropped; // a line that held nothing but a pager prompt
    std::uint64_t m_firstHeld = 0; // index of m_lines[0]
    std::uint64_t m_completed = 0;
};
