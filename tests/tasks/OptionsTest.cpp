/*
 * Tests the options dialog's timeout field and the legal-disclaimer dialog by driving each real
 * dialog through its controls, found by id, and checking the stored CZChange values or the dialog
 * result. Before every Options test the fixture creates a fresh change file in the scratch
 * directory, so each test begins from the default timeout and an unmodified change. The
 * LegalDisclaimer test needs none of that and uses a plain test.
 */
#include "TaskFixture.h"

#include "tasks/DlgLegalDisclaimer.h"
#include "tasks/DlgOptions.h"

#include "ZChange.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

using namespace tasktest;

namespace {

class Options : public TaskTest {
protected:
    void SetUp() override
    {
        TaskTest::SetUp();
        // Every dialog below reads from this change, so a failed Create stops the test here
        // instead of failing later checks for an unclear reason.
        ASSERT_TRUE(m_change.Create(m_dir.file("opt.zchange"), QString(), false));
    }
    CZChange m_change;
};

TEST_F(Options, OpensWithTheStoredTimeoutInSeconds)
{
    // Each pair holds a stored timeout in milliseconds and the text the field shows for it: 45500
    // ms shows as "45.5", and whole seconds show with no decimals.
    const std::pair<int, const char*> cases[] = {{45500, "45.5"}, {2000, "2"}, {300000, "300"}, {1000, "1"}};
    for (const auto& [ms, shown] : cases) {
        m_change.SetExecutionTimeoutTime(ms);
        DlgOptions dlg(&m_change);
        // Before show() the dialog reports 2 seconds even though 45500 ms is stored in the first
        // case, so the field is filled from the change only when the dialog opens.
        EXPECT_FLOAT_EQ(dlg.GetTimeoutSeconds(), 2.0f); // until it opens
        dlg.show();
        EXPECT_EQ(dlg.windowTitle(), "Options");
        EXPECT_EQ(ui::Item<QLineEdit>(&dlg, DlgOptions::kIdTimeout)->text(), shown);
    }
    // With no change to read, the field falls back to the same 2 seconds.
    DlgOptions none(nullptr);
    none.show();
    EXPECT_EQ(ui::Item<QLineEdit>(&none, DlgOptions::kIdTimeout)->text(), "2");
}

TEST_F(Options, OkAcceptsOneToThreeHundredSecondsAndStoresWholeSeconds)
{
    struct Case {
        const char* text;
        bool accepted;
        int storedMs;
    };
    // Accepted text is truncated to whole seconds, so "2.9" stores 2000 and "45.5" stores 45000.
    // The range is checked on the typed value, which is why "300.5" is rejected even though it
    // would truncate to 300.
    const Case cases[] = {{"1", true, 1000},       {"300", true, 300000}, {"2.9", true, 2000},
                          {"45.5", true, 45000},   {"0.5", false, 0},     {"300.5", false, 0},
                          {"0", false, 0},         {"-3", false, 0},      {"abc", false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A known value and a cleared modified flag let a rejected case show that nothing was
        // written.
        m_change.SetExecutionTimeoutTime(7000);
        m_change.SetModified(false);
        DlgOptions dlg(&m_change);
        dlg.show();
        ui::Item<QLineEdit>(&dlg, DlgOptions::kIdTimeout)->setText(c.text);
        // A rejected entry raises a message box, and the scripted answerer must be told to press
        // OK or it fails the test.
        if (!c.accepted)
            Answers().AnswerMessageBox(IDOK);
        ui::Item<QPushButton>(&dlg, IDOK)->click();
        if (c.accepted) {
            EXPECT_EQ(dlg.result(), QDialog::Accepted);
            EXPECT_EQ(m_change.GetExecutionTimeoutTime(), c.storedMs);
            EXPECT_TRUE(m_change.IsModified());
        } else {
            EXPECT_TRUE(dlg.isVisible());
            EXPECT_EQ(m_change.GetExecutionTimeoutTime(), 7000);
            EXPECT_FALSE(m_change.IsModified());
            // Text that is not a number gets its own message instead of the range message.
            EXPECT_EQ(Texts().back(), QString(c.text) == "abc" ? "Please enter a number."
                                                               : "The request timeout must be between 1 and 300");
        }
    }
}

TEST_F(Options, StoredValueShowsTruncatedNextTime)
{
    DlgOptions first(&m_change);
    first.show();
    // 2.9 seconds is stored as 2000 ms, so the reopened dialog shows "2" and not "2.9".
    ui::Item<QLineEdit>(&first, DlgOptions::kIdTimeout)->setText("2.9");
    ui::Item<QPushButton>(&first, IDOK)->click();
    DlgOptions second(&m_change);
    second.show();
    EXPECT_EQ(ui::Item<QLineEdit>(&second, DlgOptions::kIdTimeout)->text(), "2");
}

TEST_F(Options, CancelStoresNothing)
{
    m_change.SetModified(false);
    DlgOptions dlg(&m_change);
    dlg.show();
    ui::Item<QLineEdit>(&dlg, DlgOptions::kIdTimeout)->setText("9");
    ui::Item<QPushButton>(&dlg, IDCANCEL)->click();
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    // A freshly created change still holds the default, which proves Cancel wrote nothing.
    EXPECT_EQ(m_change.GetExecutionTimeoutTime(), CZChange::kDefaultExecutionTimeout);
    EXPECT_FALSE(m_change.IsModified());
}

TEST(LegalDisclaimer, ResultFollowsTheCheckBoxAtOk)
{
    struct Case {
        bool tick;
        int button;
        int result;
        bool doNotShow;
    };
    // The check box counts only when OK closes the dialog; a ticked box with Cancel still reports
    // false.
    const Case cases[] = {{true, IDOK, QDialog::Accepted, true},
                          {false, IDOK, QDialog::Accepted, false},
                          {true, IDCANCEL, QDialog::Rejected, false}};
    for (const Case& c : cases) {
        CDlgLegalDisclaimer dlg;
        dlg.show();
        EXPECT_EQ(dlg.windowTitle(), "WARNING");
        auto* text = ui::Item<QPlainTextEdit>(&dlg, CDlgLegalDisclaimer::kIdText);
        ASSERT_NE(text, nullptr);
        EXPECT_TRUE(text->isReadOnly());
        EXPECT_TRUE(text->toPlainText().endsWith("\n\nDo you want to continue?"));
        auto* box = ui::Item<QCheckBox>(&dlg, CDlgLegalDisclaimer::kIdDoNotShow);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), "Do not show this text next time");
        box->setChecked(c.tick);
        ui::Item<QPushButton>(&dlg, c.button)->click();
        EXPECT_EQ(dlg.result(), c.result);
        EXPECT_EQ(dlg.IsDoNotShowAgain(), c.doNotShow);
    }
}

} // namespace
