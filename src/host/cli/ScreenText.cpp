/*
 * Emulates a single terminal line. Feed walks the bytes through a small state machine: plain text,
 * after ESC, inside a CSI sequence, or after CR. PutChar overwrites at the cursor, and EndLine
 * trims the finished line, strips pager prompts and appends it. Completed lines carry a running
 * index that DropLines and Clear never rewind, so callers keep a position from CompletedCount and
 * later read what follows with LinesSince.
 */
#include "ScreenText.h"

#include <algorithm>

namespace {
std::string RTrim(std::string s)
{
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.pop_back();
    return s;
}
} // namespace

std::string CScreenText::StripMore(std::string line) { return CCliPatterns::Defaults().StripPager(std::move(line)); }

void CScreenText::Feed(std::string_view bytes)
{
    for (char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        if (m_esc == Esc::Esc) {
            // After ESC only '[' opens a parameter sequence; any other byte is taken as the second
            // byte of a two-byte escape and swallowed.
            m_esc = u == '[' ? Esc::Csi : Esc::None;
            m_csiParams.clear();
            continue;
        }
        if (m_esc == Esc::Csi) {
            if (u >= 0x40 && u <= 0x7e) {
                m_esc = Esc::None;
                // Parameters are read with atoi, so 'ESC[D' and 'ESC[0D' both move by 1, and
                // 'ESC[5G' puts the cursor at index 4. Final bytes not handled below, such as
                // colour 'm', are simply dropped.
                const int n = std::max(1, std::atoi(m_csiParams.c_str()));
                if (u == 'K' || u == 'J') {
                    // Erase in line, or in display: on one line the same (pagers erase
                    // their prompt with either).
                    const int mode = std::atoi(m_csiParams.c_str());
                    // Mode 0, which an empty parameter also gives, cuts the line at the cursor; 1
                    // blanks it up to the cursor; any other mode empties it.
                    if (mode == 0)
                        m_line.resize(std::min(m_cursor, m_line.size()));
                    else if (mode == 1)
                        std::fill_n(m_line.begin(), std::min(m_cursor, m_line.size()), ' ');
                    else
                        m_line.clear();
                } else if (u == 'D') {
                    m_cursor = m_cursor > std::size_t(n) ? m_cursor - n : 0;
                } else if (u == 'C') {
                    m_cursor += n;
                } else if (u == 'G') {
                    m_cursor = n - 1;
                } else if (u == 'P') {
                    // Delete characters: the rest of the line moves left.
                    if (m_cursor < m_line.size())
                        m_line.erase(m_cursor, std::min<std::size_t>(n, m_line.size() - m_cursor));
                } else if (u == 'X') {
                    // Erase characters: blanks in their place, the cursor stays.
                    if (m_cursor < m_line.size())
                        std::fill_n(m_line.begin() + static_cast<std::ptrdiff_t>(m_cursor),
                                    std::min<std::size_t>(n, m_line.size() - m_cursor), ' ');
                }
            } else if (m_csiParams.size() < 32) {
                // Parameter bytes beyond 32 are discarded, which bounds the buffer.
                m_csiParams.push_back(c);
            }
            continue;
        }
        if (m_pendingCr) {
            m_pendingCr = false;
            if (u == '\n') {
                EndLine();
                continue;
            }
            if (u == 0) // CR NUL is a line end on telnet
            {
                EndLine();
                continue;
            }
            // A CR followed by other text returns to column 0, so 'abc\rX' shows 'Xbc'.
            m_cursor = 0;
        }
        switch (u) {
        case '\r':
            m_pendingCr = true;
            break;
        case '\n':
            EndLine();
            break;
        case '\b':
            // Backspace only moves the cursor; a BS SP BS erase writes a blank that RTrim removes
            // later, so 'abc\b \b' ends as 'ab'.
            if (m_cursor > 0)
                --m_cursor;
            break;
        case 0x1b:
            m_esc = Esc::Esc;
            break;
        case '\t':
            // At least one blank, then more up to the next multiple of 8: from column 3 the cursor
            // lands on 8.
            PutChar(' ');
            while (m_cursor % 8)
                PutChar(' ');
            break;
        default:
            if (u >= 0x20 && u != 0x7f)
                PutChar(c);
            break;
        }
    }
}

void CScreenText::PutChar(char c)
{
    if (m_cursor < m_line.size())
        m_line[m_cursor] = c;
    else {
        // A cursor moved past the end, by 'ESC[C' for example, leaves a gap that is filled with
        // blanks.
        m_line.resize(m_cursor, ' ');
        m_line.push_back(c);
    }
    ++m_cursor;
}

void CScreenText::EndLine()
{
    const CCliPatterns& patterns = m_patterns ? *m_patterns : CCliPatterns::Defaults();
    std::string line = RTrim(std::move(m_line));
    const bool hadText = !line.empty();
    line = patterns.StripPager(std::move(line));
    // Counted all the same: callers answer a pager once per completed-line count.
    m_dropped.push_back(hadText && line.find_first_not_of(" \t") == std::string::npos);
    m_lines.push_back(std::move(line));
    m_line.clear();
    m_cursor = 0;
    ++m_completed;
}

std::string CScreenText::CurrentLine() const
{
    // A CR that is not yet followed by anything still shows the line.
    return RTrim(m_line);
}

std::vector<std::string> CScreenText::LinesSince(std::uint64_t from) const
{
    std::vector<std::string> out;
    // Indices below m_firstHeld are no longer held and are skipped; m_lines[0] holds index
    // m_firstHeld.
    for (std::uint64_t i = std::max(from, m_firstHeld); i < m_completed; ++i)
        if (!m_dropped[static_cast<std::size_t>(i - m_firstHeld)])
            out.push_back(m_lines[static_cast<std::size_t>(i - m_firstHeld)]);
    return out;
}

void CScreenText::DropLines()
{
    m_firstHeld = m_completed;
    m_lines.clear();
    m_dropped.clear();
}

void CScreenText::Clear()
{
    DropLines();
    m_line.clear();
    m_cursor = 0;
    m_pendingCr = false;
    m_esc = Esc::None;
}
