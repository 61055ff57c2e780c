/*
 * Exercises the platform settings and support pieces. CConf reads and writes a sectioned key=value
 * file, matches section and key names in any letter case, and keeps hand-written lines; its shared
 * instance follows whichever workspace file system is current. CGlobalSet keeps per-user choices
 * in the user data folder. EventDispatcher asks each subscriber of an event in turn, lets any one
 * refuse, and tells those already asked whether the round was cancelled or done. ui::Pictures maps
 * numeric ids to images, drawing factory-registered ones on first use. The singletons are shared
 * across tests, so tests that change them put them back.
 */
#include "Conf.h"
#include "EventDispatcher.h"
#include "GlobalSet.h"
#include "KvFileSystem.h"
#include "Pictures.h"
#include "TestUtil.h"
#include <QDir>
#include <QPainter>
#include <gtest/gtest.h>
#include <memory>

namespace {

TEST(ConfTest, SettingsRoundTripThroughTheFile)
{
    zctest::ScratchDir dir;
    const QString file = dir.file("workspace.ini");
    // Each value carries something a key=value line could corrupt: spaces at the ends, a leading
    // quote, line breaks, a tab, a backslash, separator and comment characters, and an empty
    // string.
    const QString tricky[] = {
        "/home/me/My Documents/templates",
        "  padded  ",
        "\"starts with a quote",
        "two\nlines\r\nand a tab\t and a \\backslash",
        "a=b;c#d [e]",
        "",
    };
    {
        // The writing object lives in its own block and is gone before the file is read by a
        // second object, so every value checked later can only have come from disk.
        CConf conf(file);
        EXPECT_TRUE(conf.SetValue("Deskline", "NetworkDocTemplatesDesPath", tricky[0]));
        // tricky[1] to tricky[5] go to keys v1 to v5 under Values; tricky[0] is checked separately
        // under Deskline.
        for (int i = 1; i < 6; ++i)
            EXPECT_TRUE(conf.SetValue("Values", QString("v%1").arg(i), tricky[i]));
        EXPECT_TRUE(conf.SetIntValue("Numbers", "timeout", -45));
        EXPECT_TRUE(conf.SetBoolValue("Numbers", "flag", true));
        // Setting a value marks the object modified, and a successful Save clears the mark.
        EXPECT_TRUE(conf.IsModified());
        ASSERT_TRUE(conf.Save());
        EXPECT_FALSE(conf.IsModified());
    }
    CConf back(file);
    EXPECT_EQ(back.GetValue("deskline", "networkdoctemplatesdespath"), tricky[0]); // any letter case
    for (int i = 1; i < 6; ++i)
        EXPECT_EQ(back.GetValue("Values", QString("v%1").arg(i), "missing"), tricky[i]) << i;
    EXPECT_EQ(back.GetIntValue("Numbers", "timeout"), -45);
    EXPECT_TRUE(back.GetBoolValue("Numbers", "flag"));
    EXPECT_EQ(back.GetValue("Deskline", "absent", "fallback"), "fallback");
    EXPECT_EQ(back.GetIntValue("Values", "v1", 7), 7); // not a number: the default
    // Sections are listed in the order they were first written, not sorted, so Numbers comes last.
    EXPECT_EQ(back.GetSections(), (QStringList{"Deskline", "Values", "Numbers"}));

    // Keys and sections that the format cannot hold are refused, not mangled.
    for (const char* key : {"", "a=b", " lead", "trail ", ";comment", "#x", "[x", "two\nlines"})
        EXPECT_FALSE(back.SetValue("S", key, "v")) << key;
    // A closing bracket would end a section header early, so such a section name is refused as
    // well.
    EXPECT_FALSE(back.SetValue("a]b", "k", "v"));
    // Removal matches names in any letter case: "values"/"V2" removes what was written as
    // Values/v2.
    EXPECT_TRUE(back.RemoveValue("values", "V2"));
    EXPECT_FALSE(back.HasValue("Values", "v2"));
    EXPECT_FALSE(CConf().Save()); // no file bound
}

TEST(ConfTest, HandWrittenFilesKeepTheirComments)
{
    zctest::ScratchDir dir;
    const QString file = dir.file("settings.ini");
    // The file has CRLF line ends, a key before any header, a value with a trailing space,
    // comments of both kinds, a line with no equals sign, and a second header for the same section
    // in other letter case.
    ASSERT_TRUE(zctest::WriteAll(file, "; written by hand\r\n"
                                       "top = level\r\n"
                                       "[Deskline]\r\n"
                                       "# the document folder\r\n"
                                       "NetworkDocTemplatesDesPath = /srv/docs \r\n"
                                       "odd line without equals\r\n"
                                       "[Other]\r\n"
                                       "k=1\r\n"
                                       "[deskline]\r\n"
                                       "k2=2\r\n"));
    CConf conf(file);
    // A key before the first header belongs to the section with the empty name.
    EXPECT_EQ(conf.GetValue("", "top"), "level");
    // Spaces around the value are trimmed: "/srv/docs " reads back as "/srv/docs".
    EXPECT_EQ(conf.GetValue("Deskline", "NetworkDocTemplatesDesPath"), "/srv/docs");
    EXPECT_EQ(conf.GetValue("Deskline", "k2"), "2"); // a repeated header continues the section
    ASSERT_TRUE(conf.SetValue("Deskline", "NetworkDocTemplatesDesPath", "/srv/new"));
    // Save rewrites the hand-written file; the checks below show that comments and unrecognised
    // lines survive it.
    ASSERT_TRUE(conf.Save());
    const QString text = QString::fromUtf8(zctest::ReadAll(file));
    EXPECT_TRUE(text.contains("; written by hand"));
    EXPECT_TRUE(text.contains("# the document folder"));
    EXPECT_TRUE(text.contains("odd line without equals"));
    // Reading the saved file afresh proves the changed value reached disk and the untouched
    // section Other is intact.
    CConf again(file);
    EXPECT_EQ(again.GetValue("Deskline", "NetworkDocTemplatesDesPath"), "/srv/new");
    EXPECT_EQ(again.GetValue("Other", "k"), "1");
}

TEST(ConfTest, InstanceFollowsTheOpenWorkspace)
{
    zctest::ScratchDir dir;
    // Each workspace's file system has its own settings file, returned by GetSettingsFile.
    auto first = std::make_shared<KvFileSystem>(dir.file("ws1"));
    auto second = std::make_shared<KvFileSystem>(dir.file("ws2"));
    ASSERT_TRUE(first->CreateFolders());
    ASSERT_TRUE(second->CreateFolders());

    // CConf::Instance() is bound to the settings file of the current workspace, so switching
    // workspace rebinds it.
    KvFileSystem::SetCurrBaselineFileSystem(first);
    CConf::Instance()->SetValue("Deskline", "NetworkDocTemplatesDesPath", "/one");
    // Opening another workspace saves what was pending for the first.
    KvFileSystem::SetCurrBaselineFileSystem(second);
    EXPECT_EQ(CConf::Instance()->GetFilePath(), second->GetSettingsFile());
    // The second workspace starts empty: the value set under the first does not leak into it.
    EXPECT_EQ(CConf::Instance()->GetValue("Deskline", "NetworkDocTemplatesDesPath"), "");
    KvFileSystem::SetCurrBaselineFileSystem(first);
    // Switching back reads "/one" from the first workspace's file, which was written when the
    // first switch happened.
    EXPECT_EQ(CConf::Instance()->GetValue("Deskline", "NetworkDocTemplatesDesPath"), "/one");

    // With no workspace open the shared instance has no file, so Save fails.
    KvFileSystem::SetCurrBaselineFileSystem(nullptr);
    EXPECT_EQ(CConf::Instance()->GetFilePath(), "");
    EXPECT_FALSE(CConf::Instance()->Save());
}

TEST(GlobalSetTest, LegalWarningIsOnByDefaultAndPersistsPerUser)
{
    zctest::ScratchDir dir;
    // The user data folder is process-wide, so the previous folder is kept here and restored at
    // the end for later tests.
    const QString before = KvFileSystem::GetUserDataFolder();
    KvFileSystem::SetUserDataFolder(dir.file("user-a"));
    // A user who has never chosen gets the warning on.
    EXPECT_TRUE(CGlobalSet::Instance()->GetCMLegalWarning());
    EXPECT_TRUE(CGlobalSet::Instance()->SetCMLegalWarning(false));
    EXPECT_FALSE(CGlobalSet::Instance()->GetCMLegalWarning());

    // Another user starts with the default; the first one's choice is read back from disk.
    KvFileSystem::SetUserDataFolder(dir.file("user-b"));
    EXPECT_TRUE(CGlobalSet::Instance()->GetCMLegalWarning());
    KvFileSystem::SetUserDataFolder(dir.file("user-a"));
    EXPECT_FALSE(CGlobalSet::Instance()->GetCMLegalWarning());
    // The choice lives in the user's settings file under ChangeManagement/LegalWarning; reading it
    // with a default of true shows that a real false was written.
    CConf onDisk(CGlobalSet::Instance()->GetSettingsFile());
    EXPECT_FALSE(onDisk.GetBoolValue("ChangeManagement", "LegalWarning", true));

    // A folder that cannot be created: the choice still holds for this run.
    ASSERT_TRUE(zctest::WriteAll(dir.file("blocker"), "a file where a folder should be"));
    // blocker is a plain file, so no folder can be created beneath it and the write fails.
    KvFileSystem::SetUserDataFolder(dir.file("blocker/user"));
    // SetCMLegalWarning reports the failed write, yet the value is still held in memory and reads
    // back as false.
    EXPECT_FALSE(CGlobalSet::Instance()->SetCMLegalWarning(false));
    EXPECT_FALSE(CGlobalSet::Instance()->GetCMLegalWarning());
    KvFileSystem::SetUserDataFolder(before);
}

// Records every callback it receives in a shared log as "name:what" and answers each event with a
// fixed value; as the dispatcher tests show, 1 agrees and 0 refuses the round.
class Subscriber : public EventSubscriber {
public:
    Subscriber(std::vector<QString>* log, QString name, int answer) : m_log(log), m_name(std::move(name)), m_answer(answer) {}
    // Logs the event and sub-code first, then runs the optional hook before answering, so a hook
    // can add or remove subscribers in the middle of a round.
    int OnEvent(int event, int subCode, int p1, int p2, int p3) override
    {
        m_log->push_back(QString("%1:event %2/%3").arg(m_name).arg(event).arg(subCode));
        if (onEvent)
            onEvent();
        return m_answer;
    }
    // Cancel and done notices are logged by name only, so the log shows which subscribers heard
    // how the round ended.
    int OnEventCancelled(int event, int subCode, int, int, int) override
    {
        m_log->push_back(m_name + ":cancelled");
        return 1;
    }
    int OnEventDone(int, int, int, int, int) override
    {
        m_log->push_back(m_name + ":done");
        return 1;
    }
    // Optional hook called from OnEvent; it is empty unless a test sets it.
    std::function<void()> onEvent;

private:
    // Not owned: the log belongs to the test and must outlive the subscriber.
    std::vector<QString>* m_log;
    QString m_name;
    // The value every OnEvent call returns.
    int m_answer;
};

TEST(EventDispatcherTest, OneRefusalRefusesTheRound)
{
    // The dispatcher is a process-wide singleton, so every registration made here is removed at
    // the end to keep other tests independent.
    EventDispatcher* d = EventDispatcher::Instance();
    std::vector<QString> log;
    // b and other answer 0; a and c answer 1.
    Subscriber a(&log, "a", 1), b(&log, "b", 0), c(&log, "c", 1), other(&log, "other", 0);
    EXPECT_TRUE(d->Register(266, &a));
    // Registering the same pair again still returns true but does not add a second entry: the log
    // below shows a asked only once.
    EXPECT_TRUE(d->Register(266, &a)); // once only
    EXPECT_TRUE(d->Register(266, &b));
    EXPECT_TRUE(d->Register(266, &c));
    EXPECT_TRUE(d->Register(300, &other));
    EXPECT_FALSE(d->Register(266, nullptr));

    // Fire asks in registration order and returns 0 as soon as one subscriber refuses.
    EXPECT_EQ(d->Fire(266, 163), 0);
    // b refused: c is not asked, a hears that the round was cancelled.
    EXPECT_EQ(log, (std::vector<QString>{"a:event 266/163", "b:event 266/163", "a:cancelled"}));

    log.clear();
    EXPECT_TRUE(d->Unregister(266, &b));
    // Unregistering a pair that is no longer present returns false.
    EXPECT_FALSE(d->Unregister(266, &b));
    // Dispatch only asks; the done notices are sent separately by NotifyDone, in registration
    // order.
    EXPECT_EQ(d->Dispatch(266, 163), 1);
    d->NotifyDone(266, 163);
    EXPECT_EQ(log, (std::vector<QString>{"a:event 266/163", "c:event 266/163", "a:done", "c:done"}));

    EXPECT_EQ(d->Fire(999), 1); // nobody listens: nobody refuses
    // UnregisterAll removes a subscriber from every event it was registered for.
    d->UnregisterAll(&a);
    d->UnregisterAll(&c);
    d->UnregisterAll(&other);
}

TEST(EventDispatcherTest, SubscribersGoingAwayAreNeverCalled)
{
    EventDispatcher* d = EventDispatcher::Instance();
    std::vector<QString> log;
    {
        // Destroyed without unregistering, as the task manager's destructor does it.
        auto* gone = new Subscriber(&log, "gone", 1);
        // gone is deleted while still registered; the log checked after the next Fire has no entry
        // for it.
        d->Register(266, gone);
        delete gone;
    }
    auto* first = new Subscriber(&log, "first", 1);
    auto* second = new Subscriber(&log, "second", 1);
    auto* third = new Subscriber(&log, "third", 1);
    d->Register(266, first);
    d->Register(266, second);
    d->Register(266, third);
    // The first handler deletes a later subscriber and asks for its own destruction.
    first->onEvent = [&] {
        delete third;
        first->PostDestroy();
    };
    // third is skipped because it is gone, while first stays alive to the end of the round because
    // PostDestroy made inside a round is deferred.
    EXPECT_EQ(d->Fire(266, 1), 1);
    EXPECT_EQ(log, (std::vector<QString>{"first:event 266/1", "second:event 266/1"}));
    EXPECT_FALSE(d->IsRegistered(266, first)); // deleted after the round
    log.clear();
    // Only second is left to answer.
    EXPECT_EQ(d->Fire(266, 2), 1);
    EXPECT_EQ(log, (std::vector<QString>{"second:event 266/2"}));
    second->PostDestroy(); // outside a round: at once
    // After all three are deleted nobody listens to 266, so Fire returns 1.
    EXPECT_EQ(d->Fire(266, 3), 1);
}

TEST(PicturesTest, LookupByIdAndDrawingOnFirstUse)
{
    // Nothing is registered under 64521 yet, so both lookups return null pictures.
    EXPECT_TRUE(ui::Pictures::Image(64521).isNull());
    EXPECT_TRUE(ui::Pictures::Pixmap(64521).isNull());
    QImage arrow(20, 22, QImage::Format_ARGB32);
    arrow.fill(Qt::gray);
    ui::Pictures::Register(64521, arrow);
    EXPECT_TRUE(ui::Pictures::Has(64521));
    EXPECT_EQ(ui::Pictures::Image(64521).size(), QSize(20, 22));
    // The pixmap is made from the registered image and keeps its 20 by 22 size.
    EXPECT_EQ(ui::Pictures::Pixmap(64521).size(), QSize(20, 22));

    int draws = 0;
    // A factory registers a drawing function instead of an image; it is not run on registration,
    // only on the first lookup.
    ui::Pictures::RegisterFactory(64522, [&] {
        ++draws;
        QImage img(16, 16, QImage::Format_RGB32);
        img.fill(Qt::white);
        QPainter p(&img);
        p.fillRect(4, 4, 8, 8, Qt::red);
        return img;
    });
    EXPECT_EQ(draws, 0);
    // The red square covers pixels 4 to 11 on both axes, so (8, 8) is red.
    EXPECT_EQ(ui::Pictures::Image(64522).pixelColor(8, 8), QColor(Qt::red));
    ui::Pictures::Image(64522);
    EXPECT_EQ(draws, 1); // drawn once, kept afterwards

    ui::Pictures::Unregister(64521);
    // Registering a null image removes an entry the same way Unregister does, here the
    // factory-drawn one.
    ui::Pictures::Register(64522, QImage());
    EXPECT_FALSE(ui::Pictures::Has(64521));
    EXPECT_FALSE(ui::Pictures::Has(64522));
}

} // namespace
