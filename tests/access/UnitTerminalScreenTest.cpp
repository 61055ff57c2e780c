// The terminal state behind the CLI window, driven with byte sequences as devices send them.
#include "cli/TerminalScreen.h"

#include <gtest/gtest.h>

namespace {

// One table row: the bytes fed to a fresh 24x80 screen, then the text expected on the cursor's
// line and the zero-based column the cursor should stand at.
struct ScreenCase {
    const char* name;
    std::string bytes;
    std::string currentLine;
    int cursorCol;
};

TEST(TerminalScreen, CurrentLineIsWhereTheCursorStands)
{
    // Worked cases: BS SP BS rubs out the "w", so "R1#sh" plus "ow" reads "R1#show" at column 7;
    // ESC[3D moves back from column 6 to 3 and ESC[K erases the rest, leaving "abc"; a bare LF
    // moves down but keeps column 2, so "cd" lands after two blanks and the cursor ends at 4.
    const ScreenCase cases[] = {
        {"prompt after output", "line one\r\nline two\r\nR1#", "R1#", 3},
        {"device erases with BS SP BS", "R1#shw\b \bow", "R1#show", 7},
        {"more marker overwritten", " --More-- \r          \rR1#", "R1#", 3},
        {"cursor movement", "abcdef\x1b[3D\x1b[K", "abc", 3},
        {"utf-8 text", "Gr\xc3\xbc\xc3\x9f Gott\r\nR1>", "R1>", 3},
        {"line feed without return keeps column", "ab\ncd", "  cd", 4},
    };
    for (const ScreenCase& c : cases) {
        CTerminalScreen s(24, 80);
        s.Feed(c.bytes);
        EXPECT_EQ(s.CurrentLine(), c.currentLine) << c.name;
        EXPECT_EQ(s.CursorCol(), c.cursorCol) << c.name;
    }
}

TEST(TerminalScreen, ScrolledLinesGoToScrollback)
{
    CTerminalScreen s(4, 40);
    for (int i = 0; i < 10; ++i)
        s.Feed("row " + std::to_string(i) + "\r\n");
    s.Feed("R1#");
    // Eleven lines on a four-row screen: rows 0 to 9 plus the prompt line, so the screen keeps row
    // 7, row 8, row 9 and the prompt, and 7 lines (row 0 to row 6) went to scrollback.
    ASSERT_EQ(s.Scrollback().size(), 7u);
    EXPECT_EQ(s.Scrollback().front(), "row 0");
    EXPECT_EQ(s.Scrollback().back(), "row 6");
    EXPECT_EQ(s.LineText(0), "row 7");
    EXPECT_EQ(s.CurrentLine(), "R1#");
    const std::string all = s.AllText();
    EXPECT_NE(all.find("row 0\nrow 1\n"), std::string::npos);
    EXPECT_EQ(all.substr(all.size() - 4), "R1#\n");
}

TEST(TerminalScreen, AnswersDeviceQueries)
{
    CTerminalScreen s(24, 80);
    // ESC[6n asks for the cursor position; after "ab" the cursor is at row 0, column 2, reported
    // one-based as row 1, column 3, and TakeOutput drains the answer so a second call returns
    // nothing.
    s.Feed("ab\x1b[6n");
    EXPECT_EQ(s.TakeOutput(), "\x1b[1;3R");
    EXPECT_EQ(s.TakeOutput(), "");
}

TEST(TerminalScreen, KeysBecomeTerminalBytes)
{
    CTerminalScreen s(24, 80);
    // With the second flag set, 'c' becomes the control byte 0x03; Up becomes ESC[A and Tab stays
    // a tab, all queued in the order of the calls.
    s.KeyChar('x', false, false);
    s.KeyChar('c', true, false);
    s.KeyPress(CTerminalScreen::Key::Up, false, false);
    s.KeyPress(CTerminalScreen::Key::Tab, false, false);
    EXPECT_EQ(s.TakeOutput(), std::string("x\x03\x1b[A\t"));
}

TEST(TerminalScreen, ResizeKeepsTheCursorLine)
{
    CTerminalScreen s(24, 80);
    s.Feed("one\r\ntwo\r\nR1#");
    s.Resize(10, 40);
    EXPECT_EQ(s.Rows(), 10);
    EXPECT_EQ(s.Cols(), 40);
    EXPECT_EQ(s.CurrentLine(), "R1#");
}

} // namespace
