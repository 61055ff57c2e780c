/*
 * Sets up and tears down each review test around a scratch workspace and a fresh task window, with
 * helpers that build and check pictures and read back what a test produced. SetUp redirects the
 * user-data and temporary folders, opens the workspace, reloads the catalogue, installs scripted
 * answers and keeps the new window's change task and timeline. TearDown closes every task,
 * delivers pending deletions, checks that all scripted answers were used and closes the workspace.
 */
#include "ReviewFixture.h"

#include "Baseline.h"
#include "Bitmap24.h"
#include "CMCommonUtil.h"
#include "KvEnvironment.h"
#include "KvFileSystem.h"
#include "ReviewTaskProperty.h"
#include "timeline/TimelineIds.h"
#include "ZChange.h"
#include "tasks/DlgChangeManagement.h"
#include "tasks/ZChangeManager.h"
#include "timeline/PicElements.h"
#include "timeline/TimelineCtrl.h"

#include <QCoreApplication>
#include <QDir>
#include <QPainter>

namespace reviewtest {

SYSTEMTIME Utc(int y, int mo, int d, int h, int mi, int s, int ms)
{
    return systime::FromDateTime(QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC));
}

// Reads a little-endian unsigned field of `size` bytes (at most four) by shifting in bytes from
// the last down to the first; bytes 36 00 00 00 at offset 10 give 54.
static quint32 Field(const QByteArray& b, int offset, int size)
{
    quint32 v = 0;
    for (int i = size - 1; i >= 0; --i)
        v = (v << 8) | static_cast<quint8>(b[offset + i]);
    return v;
}

// Every header field of the icon file, byte by byte.
void ExpectIconHeader(const QByteArray& b)
{
    // 822 is the 54 header bytes plus 16 rows of 16 three-byte pixels (48 bytes, already a
    // multiple of four); as a fatal assertion, a wrong size returns before Field can read past the
    // end.
    ASSERT_EQ(b.size(), 822);
    // Each entry gives the offset, the width in bytes, the expected value and a label that is
    // streamed into the failure message.
    const struct {
        int offset, size;
        quint32 value;
        const char* field;
    } fields[] = {{0, 1, 'B', "type B"},  {1, 1, 'M', "type M"},      {2, 4, 822, "file size"},
                  {6, 2, 0, "reserved"},  {8, 2, 0, "reserved"},      {10, 4, 54, "pixel offset"},
                  {14, 4, 40, "header"},  {18, 4, 16, "width"},       {22, 4, 16, "height"},
                  {26, 2, 1, "planes"},   {28, 2, 24, "bits"},        {30, 4, 0, "compression"},
                  {34, 4, 0, "image size"}, {38, 4, 0, "x resolution"}, {42, 4, 0, "y resolution"},
                  {46, 4, 0, "colours used"}, {50, 4, 0, "colours important"}};
    for (const auto& f : fields)
        EXPECT_EQ(Field(b, f.offset, f.size), f.value) << f.field;
}


QImage Solid(int w, int h, QColor fill, QColor corner)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(fill);
    if (corner.isValid())
        img.setPixelColor(0, 0, corner);
    return img;
}

void ReviewTest::SetUp()
{
    KvFileSystem::SetUserDataFolder(m_user.path());
    CZChange::SetTempRoot(m_temp.path());
    KvEnvironment::Instance()->Reset();
    ASSERT_TRUE(CBaseline::OpenWorkspace(m_dir.file("ws"), true));
    ASSERT_TRUE(Cat()->Reload());
    // Any question the script does not cover is reported as a non-fatal failure carrying its text.
    m_answers = std::make_unique<ui::ScriptedAnswerer>([](const QString& why) { ADD_FAILURE() << why.toStdString(); });
    m_window = IZChangeManager::Instance()->NewTask();
    ASSERT_NE(m_window, nullptr);
    ASSERT_TRUE(m_window->Create());
    m_task = m_window->GetZChange();
    m_tl = m_window->GetTimelineCtrl();
    ASSERT_NE(m_tl, nullptr);
}

void ReviewTest::TearDown()
{
    if (IZChangeManager* manager = IZChangeManager::Instance()) {
        // Clearing the modified flag first keeps closing from finding unsaved changes in any open
        // task.
        for (const auto& [path, window] : manager->GetAllTasks()) {
            if (window->GetZChange())
                window->GetZChange()->SetModified(false);
        }
        EXPECT_TRUE(manager->CloseAllTasks());
    }
    // Delivers the deleteLater events of closed windows before the answerer is checked and
    // destroyed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(m_answers->PendingAnswers(), 0);
    m_answers.reset();
    CBaseline::CloseWorkspace();
    KvEnvironment::Instance()->Reset();
}

CReviewTaskProperty* ReviewTest::Cat()
{
    return CReviewTaskProperty::Instance();
}

QString ReviewTest::Picture(const QString& name, const QImage& image, const char* format)
{
    const QString path = m_dir.file(name);
    EXPECT_TRUE(image.save(path, format)) << name.toStdString();
    return path;
}

void ReviewTest::FillCatalogue()
{
    const QString icons = Cat()->GetIconFolderPath();
    auto icon = [&](const QString& file, QColor c) {
        // The white corner gives every icon a top-left background colour distinct from its fill;
        // the lambda returns the bare file name that the catalogue stores.
        EXPECT_TRUE(ui::WriteBmp24(icons + file, Solid(16, 16, c, Qt::white)));
        return file;
    };
    ASSERT_TRUE(Cat()->UpdateTaskIconName("Peer review", icon("peer.bmp", Qt::blue)));
    ASSERT_TRUE(Cat()->UpdateTaskIconName("Security", icon("sec.bmp", Qt::red)));
    ASSERT_TRUE(Cat()->UpdateTaskStatus("Peer review", "Reviewing", icon("reviewing.bmp", Qt::yellow)));
    ASSERT_TRUE(Cat()->UpdateTaskStatus("Peer review", "Approved", icon("approved.bmp", Qt::green)));
    ASSERT_TRUE(Cat()->UpdateTaskStatus("Peer review", "Rejected", icon("rejected.bmp", Qt::darkRed)));
    ASSERT_TRUE(Cat()->UpdateTaskStatus("Security", "Approved", icon("sec-approved.bmp", Qt::darkGreen)));
    ASSERT_TRUE(Cat()->Save());
}

QStringList ReviewTest::ReviewNodes() const
{
    QStringList out;
    for (CPictureElement* e : m_tl->GetBody()->GetElements()) {
        if (e->GetType() != TM_TYPE_REVIEW)
            continue;
        // The type check above is what makes this cast valid; a newly created node prints without
        // its /status part, as in "Peer review@time".
        auto* r = static_cast<CReviewPicElement*>(e);
        out << r->GetTaskName() + (r->IsNewCreate() ? QString() : "/" + r->GetStatusName()) + "@" +
                   CCMCommonUtil::SYSTEMTIME2STRING(r->GetTime());
    }
    return out;
}

QStringList ReviewTest::ReviewFolderFiles() const
{
    QStringList files = QDir(m_task->GetReviewHistoryFolderPath()).entryList(QDir::Files);
    // Sorted so the result does not depend on the order the directory listing returns.
    files.sort();
    return files;
}

} // namespace reviewtest
