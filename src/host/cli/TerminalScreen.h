#pragma once
// The terminal state of a CLI window, apart from any widget: a libvterm screen fed with the
// device's bytes, plus the lines that scrolled off the top. Answers the terminal owes the
// device (cursor position reports, the bytes of pressed keys) collect in an output buffer the
// owner sends on.
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>

#include <vterm.h>

class CTerminalScreen {
public:
    CTerminalScreen(int rows = 24, int cols = 80);
    ~CTerminalScreen();
    CTerminalScreen(const CTerminalScreen&) = delete;
    CTerminalScreen& operator=(const CTerminalScreen&) = delete;

    void Feed(std::string_view bytes);
    void Resize(int rows, int cols);
    int Rows() const { return m_rows; }
    int Cols() const { return m_cols; }

    // Text of a visible row (UTF-8, trailing blanks removed).
    std::string LineText(int row) const;
    // The row the cursor stands on: where a device prompt waits.
    std::string CurrentLine() const;
    int CursorRow() const;
    int CursorCol() const;
    bool CursorVisible() const { return m_cursorVisible; }
    // Rows in use: up to the last non-blank row or the cursor, whichever is lower.
    int UsedRows() const;
    bool GetCell(int row, int col, VTermScreenCell& cell) const;
    // Default colours as RGB.
    void DefaultColours(std::uint32_t& fg, std::uint32_t& bg) const;
    void CellColours(const VTermScreenCell& cell, std::uint32_t& fg, std::uint32_t& bg) const;

    // Lines that scrolled off the top, oldest first (at most kScrollbackLines).
    const std::deque<std::string>& Scrollback() const { return m_scrollback; }
    static constexpr std::size_t kScrollbackLines = 5000;
    // Scrollback and visible rows up to the used ones, one string per line.
    std::string AllText() const;

    // Keys the user typed, encoded as the terminal sends them (into the output buffer).
    void KeyChar(std::uint32_t codepoint, bool ctrl, bool alt);
    enum class Key { Up, Down, Left, Right, Home, End, Tab, Backspace, Delete, Escape, PageUp, PageDown };
    void KeyPress(Key key, bool ctrl, bool shift);
    std::string TakeOutput();

    void Clear();
    // Called after Feed changed what is shown.
    void SetDamageCallback(std::function<void()> cb) { m_onDamage = std::move(cb); }

private:
    static int OnDamage(VTermRect rect, void* user);
    static int OnMoveCursor(VTermPos pos, VTermPos old, int visible, void* user);
    static int OnSetTermProp(VTermProp prop, VTermValue* val, void* user);
    static int OnPushLine(int cols, const VTermScreenCell* cells, void* user);
    static void OnOutput(const char* s, std::size_t len, void* user);

    VTerm* m_vt = nullptr;
    VTermScreen* m_screen = nullptr;
    int m_rows;
    int m_cols;
    bool m_cursorVisible = true;
    std::deque<std::string> m_scrollback;
    std::string m_output;
    std::function<void()> m_onDamage;
};
