/*
 * Keeps a libvterm terminal in memory for a CLI session. The constructor registers static
 * callbacks that get this object as their user pointer. Feed passes device bytes to libvterm and
 * flushes damage, which calls the damage callback. Lines that scroll off the top become plain text
 * in a deque of at most kScrollbackLines entries. Key presses and terminal replies come back
 * through the output callback into m_output, which TakeOutput drains for the owner to send.
 */
#include "TerminalScreen.h"

#include <vterm.h>

#include <algorithm>

namespace {

// Encodes one code point as 1 to 4 UTF-8 bytes. For example, U+00E9 gives 0xC3 0xA9:
// 0xC0|(0xE9>>6) and then 0x80|(0xE9&0x3F).
void AppendUtf8(std::string& out, std::uint32_t c)
{
    if (c < 0x80)
        out.push_back(static_cast<char>(c));
    else if (c < 0x800) {
        out.push_back(static_cast<char>(0xc0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3f)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xe0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3f)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3f)));
    } else {
        out.push_back(static_cast<char>(0xf0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3f)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3f)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3f)));
    }
}

// Turns one row of cells into text. An empty cell becomes a space, combining characters follow
// their base character, and trailing spaces are dropped.
std::string CellsText(int cols, const VTermScreenCell* cells)
{
    std::string s;
    for (int i = 0; i < cols; ++i) {
        const VTermScreenCell& c = cells[i];
        // A wide character takes two cells, and the second cell has width 0, so the character is
        // emitted only once.
        if (c.width == 0 && i > 0) // right half of a wide character
            continue;
        if (c.chars[0] == 0)
            s.push_back(' ');
        for (int k = 0; k < VTERM_MAX_CHARS_PER_CELL && c.chars[k]; ++k)
            AppendUtf8(s, c.chars[k]);
    }
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

std::uint32_t Rgb(const VTermColor& c)
{
    // Packs the colour as 0xRRGGBB; red 255, green 128, blue 0 gives 0xFF8000. The colour must
    // already be converted to RGB, or the rgb fields are meaningless.
    return (std::uint32_t(c.rgb.red) << 16) | (std::uint32_t(c.rgb.green) << 8) | c.rgb.blue;
}

} // namespace

int CTerminalScreen::OnDamage(VTermRect, void* user)
{
    auto* self = static_cast<CTerminalScreen*>(user);
    if (self->m_onDamage)
        self->m_onDamage();
    // Returning 1 tells libvterm the callback handled the event.
    return 1;
}

int CTerminalScreen::OnMoveCursor(VTermPos, VTermPos, int visible, void* user)
{
    static_cast<CTerminalScreen*>(user)->m_cursorVisible = visible != 0;
    return 1;
}

int CTerminalScreen::OnSetTermProp(VTermProp prop, VTermValue* val, void* user)
{
    if (prop == VTERM_PROP_CURSORVISIBLE)
        static_cast<CTerminalScreen*>(user)->m_cursorVisible = val->boolean != 0;
    return 1;
}

int CTerminalScreen::OnPushLine(int cols, const VTermScreenCell* cells, void* user)
{
    auto* self = static_cast<CTerminalScreen*>(user);
    self->m_scrollback.push_back(CellsText(cols, cells));
    // Keeps at most kScrollbackLines (5000) lines; the 5001st line pushes out the oldest.
    while (self->m_scrollback.size() > kScrollbackLines)
        self->m_scrollback.pop_front();
    return 1;
}

void CTerminalScreen::OnOutput(const char* s, std::size_t len, void* user)
{
    static_cast<CTerminalScreen*>(user)->m_output.append(s, len);
}

// Sizes are clamped to at least 2 rows and 10 columns; CTerminalScreen(0, 0) gives 2 by 10.
CTerminalScreen::CTerminalScreen(int rows, int cols) : m_rows(std::max(2, rows)), m_cols(std::max(10, cols))
{
    m_vt = vterm_new(m_rows, m_cols);
    vterm_set_utf8(m_vt, 1);
    vterm_output_set_callback(m_vt, &CTerminalScreen::OnOutput, this);
    m_screen = vterm_obtain_screen(m_vt);
    // The table is shared by every instance. The user pointer passed below tells the instances
    // apart.
    static const VTermScreenCallbacks callbacks = {
        &CTerminalScreen::OnDamage,
        nullptr,
        &CTerminalScreen::OnMoveCursor,
        &CTerminalScreen::OnSetTermProp,
        nullptr,
        nullptr,
        &CTerminalScreen::OnPushLine,
        nullptr,
    };
    vterm_screen_set_callbacks(m_screen, &callbacks, this);
    // Scroll damage is merged, so one Feed with many lines of output triggers few damage
    // callbacks.
    vterm_screen_set_damage_merge(m_screen, VTERM_DAMAGE_SCROLL);
    vterm_screen_reset(m_screen, 1);
}

CTerminalScreen::~CTerminalScreen() { vterm_free(m_vt); }

void CTerminalScreen::Feed(std::string_view bytes)
{
    if (bytes.empty())
        return;
    vterm_input_write(m_vt, bytes.data(), bytes.size());
    // Flushing right after the write lets the damage callback run once per Feed, while the new
    // content is in place.
    vterm_screen_flush_damage(m_screen);
}

void CTerminalScreen::Resize(int rows, int cols)
{
    rows = std::max(2, rows);
    cols = std::max(10, cols);
    // Sizes are compared after clamping, so Resize(1, 5) on a 2-by-10 screen does nothing.
    if (rows == m_rows && cols == m_cols)
        return;
    m_rows = rows;
    m_cols = cols;
    vterm_set_size(m_vt, rows, cols);
    vterm_screen_flush_damage(m_screen);
}

// Uses the same cell rules as CellsText, but reads the live screen. A row outside the screen gives
// an empty string.
std::string CTerminalScreen::LineText(int row) const
{
    if (row < 0 || row >= m_rows)
        return {};
    std::string s;
    for (int col = 0; col < m_cols; ++col) {
        VTermScreenCell c;
        if (!vterm_screen_get_cell(m_screen, VTermPos{row, col}, &c))
            break;
        if (c.width == 0 && col > 0)
            continue;
        if (c.chars[0] == 0)
            s.push_back(' ');
        for (int k = 0; k < VTERM_MAX_CHARS_PER_CELL && c.chars[k]; ++k)
            AppendUtf8(s, c.chars[k]);
    }
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

int CTerminalScreen::CursorRow() const
{
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(m_vt), &pos);
    return pos.row;
}

int CTerminalScreen::CursorCol() const
{
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(m_vt), &pos);
    return pos.col;
}

std::string CTerminalScreen::CurrentLine() const { return LineText(CursorRow()); }

// Scans upward from the bottom row to just below the cursor. On 24 rows with the cursor on row 3
// and row 10 the last non-blank row, it returns 11; with nothing below the cursor, it returns 4.
int CTerminalScreen::UsedRows() const
{
    int last = CursorRow();
    for (int r = m_rows - 1; r > last; --r)
        if (!LineText(r).empty()) {
            last = r;
            break;
        }
    return last + 1;
}

bool CTerminalScreen::GetCell(int row, int col, VTermScreenCell& cell) const
{
    return vterm_screen_get_cell(m_screen, VTermPos{row, col}, &cell) != 0;
}

void CTerminalScreen::DefaultColours(std::uint32_t& fg, std::uint32_t& bg) const
{
    VTermColor f, b;
    vterm_state_get_default_colors(vterm_obtain_state(m_vt), &f, &b);
    vterm_screen_convert_color_to_rgb(m_screen, &f);
    vterm_screen_convert_color_to_rgb(m_screen, &b);
    fg = Rgb(f);
    bg = Rgb(b);
}

void CTerminalScreen::CellColours(const VTermScreenCell& cell, std::uint32_t& fg, std::uint32_t& bg) const
{
    VTermColor f = cell.fg, b = cell.bg;
    vterm_screen_convert_color_to_rgb(m_screen, &f);
    vterm_screen_convert_color_to_rgb(m_screen, &b);
    fg = Rgb(f);
    bg = Rgb(b);
    // Reverse video is applied here, so callers can paint fg and bg as returned.
    if (cell.attrs.reverse)
        std::swap(fg, bg);
}

std::string CTerminalScreen::AllText() const
{
    std::string out;
    for (const std::string& l : m_scrollback) {
        out += l;
        out += '\n';
    }
    // Blank rows below the cursor and the last text are left out, so a fresh screen adds just the
    // cursor's row.
    const int used = UsedRows();
    for (int r = 0; r < used; ++r) {
        out += LineText(r);
        out += '\n';
    }
    return out;
}

void CTerminalScreen::KeyChar(std::uint32_t codepoint, bool ctrl, bool alt)
{
    int mod = VTERM_MOD_NONE;
    if (ctrl)
        mod |= VTERM_MOD_CTRL;
    if (alt)
        mod |= VTERM_MOD_ALT;
    // libvterm writes the encoded bytes through OnOutput into m_output; nothing goes to the device
    // until TakeOutput.
    vterm_keyboard_unichar(m_vt, codepoint, static_cast<VTermModifier>(mod));
}

void CTerminalScreen::KeyPress(Key key, bool ctrl, bool shift)
{
    VTermKey k = VTERM_KEY_NONE;
    switch (key) {
    case Key::Up: k = VTERM_KEY_UP; break;
    case Key::Down: k = VTERM_KEY_DOWN; break;
    case Key::Left: k = VTERM_KEY_LEFT; break;
    case Key::Right: k = VTERM_KEY_RIGHT; break;
    case Key::Home: k = VTERM_KEY_HOME; break;
    case Key::End: k = VTERM_KEY_END; break;
    case Key::Tab: k = VTERM_KEY_TAB; break;
    case Key::Backspace: k = VTERM_KEY_BACKSPACE; break;
    case Key::Delete: k = VTERM_KEY_DEL; break;
    case Key::Escape: k = VTERM_KEY_ESCAPE; break;
    case Key::PageUp: k = VTERM_KEY_PAGEUP; break;
    case Key::PageDown: k = VTERM_KEY_PAGEDOWN; break;
    }
    int mod = VTERM_MOD_NONE;
    if (ctrl)
        mod |= VTERM_MOD_CTRL;
    if (shift)
        mod |= VTERM_MOD_SHIFT;
    vterm_keyboard_key(m_vt, k, static_cast<VTermModifier>(mod));
}

std::string CTerminalScreen::TakeOutput()
{
    std::string out;
    // Swapping hands back the pending bytes and leaves the buffer empty.
    out.swap(m_output);
    return out;
}

void CTerminalScreen::Clear()
{
    // Also discards pending output, so replies to the old screen content are not sent after a
    // clear.
    m_scrollback.clear();
    vterm_screen_reset(m_screen, 1);
    vterm_screen_flush_damage(m_screen);
    m_output.clear();
}
