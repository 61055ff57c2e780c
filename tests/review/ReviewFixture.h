#pragma once
// Shared fixture of the review tests: a scratch workspace with a review catalogue of two task
// types, a task window with its change task and timeline, scripted answers that fail the test
// on any unexpected question, and a way to act on a modal dialog while it runs.
#include "ScriptedAnswerer.h"
#include "SysTime.h"
#include "TestUtil.h"

#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QString>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

class CDlgChangeManagement;
class CZChange;
class CReviewTaskProperty;
class CTimelineCtrl;

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace reviewtest {

SYSTEMTIME Utc(int y, int mo, int d, int h, int mi = 0, int s = 0, int ms = 0);
// Every header field of a 16 x 16 icon file (822 bytes), byte by byte, as test expectations.
void ExpectIconHeader(const QByteArray& bytes);
// A picture of one colour (with a different top-left pixel when `corner` is valid).
QImage Solid(int w, int h, QColor fill, QColor corner = QColor());

// Runs `act` on the next modal dialog of type T once it is running, then makes sure it ends
// (rejecting it if `act` left it open), so a test can never hang on it.
template <class T>
void WhenModal(std::function<void(T&)> act)
{
    QTimer::singleShot(0, [act] {
        auto* dlg = dynamic_cast<T*>(QApplication::activeModalWidget());
        if (!dlg) {
            ADD_FAILURE() << "no modal dialog of the expected type";
            if (auto* other = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                other->reject();
            return;
        }
        act(*dlg);
        if (dlg->isVisible())
            dlg->reject();
    });
}

class ReviewTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    static CReviewTaskProperty* Cat();
    // Writes a picture file and returns its path.
    QString Picture(const QString& name, const QImage& image, const char* format);
    // Catalogue: "Peer review" (statuses "Reviewing", "Approved", "Rejected") and "Security"
    // ("Approved"), each with its own icon file.
    void FillCatalogue();
    // The review nodes on the timeline, as "task/status@time" texts in strip order.
    QStringList ReviewNodes() const;
    QStringList ReviewFolderFiles() const;
    QStringList Texts() const { return m_answers->MessageTexts(); }

    zctest::ScratchDir m_user;
    zctest::ScratchDir m_temp;
    zctest::ScratchDir m_dir;
    std::unique_ptr<ui::ScriptedAnswerer> m_answers;
    CDlgChangeManagement* m_window = nullptr;
    CZChange* m_task = nullptr;
    CTimelineCtrl* m_tl = nullptr;
};

} // namespace reviewtest
