// The headless runner's rules that need no device: its command line, the secret files it
// accepts, and the demo task's inventory and lines.
#include "DemoTask.h"
#include "HeadlessRun.h"
#include "ModelTypes.h"
#include "TestUtil.h"

#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// One row of the refusal table: the arguments passed to the parser, the expected result, and a
// fragment the error text must contain.
struct ArgCase {
    const char* name;
    QStringList args;
    bool ok;
    const char* errorPart; // expected in the message when refused
};

// Each test gets a scratch folder with a real task file, because a task path that does not exist
// is refused ("no task file").
class RunArgumentsTest : public ::testing::Test {
protected:
    zctest::ScratchDir dir;
    QString task;
    void SetUp() override
    {
        task = dir.file("t.zchange");
        ASSERT_TRUE(zctest::WriteAll(task, "x"));
    }
};

TEST_F(RunArgumentsTest, RefusalsNameTheirReason)
{
    // Every row is a refusal. The password is refused in both its spaced form and its inline form,
    // and "--yes=1" shows that a flag takes no value.
    const ArgCase cases[] = {
        {"no task", {}, false, "name the task file"},
        {"missing task file", {dir.file("none.zchange")}, false, "no task file"},
        {"two task files", {task, task}, false, "one task file only"},
        {"unknown option", {task, "--fast"}, false, "unknown option --fast"},
        {"password argument", {task, "--password", "x"}, false, "never taken from the command line"},
        {"password inline", {task, "--password=x"}, false, "never taken from the command line"},
        {"bad mode", {task, "--mode", "fast"}, false, "--mode is all, device or line"},
        {"bad pace", {task, "--pace", "slow"}, false, "--pace is prompt or timeout"},
        {"document not docx", {task, "--document", "out.doc"}, false, "Word document"},
        {"document without value", {task, "--document"}, false, "--document needs"},
        {"flag with value", {task, "--yes=1"}, false, "unknown option"},
    };
    for (const ArgCase& c : cases) {
        headless::RunOptions o;
        QString error;
        EXPECT_EQ(headless::ParseRunArguments(c.args, o, error), c.ok) << c.name;
        // The fragment is checked whatever the result, and the case name and the full message are
        // printed on failure.
        EXPECT_TRUE(error.contains(QString::fromLatin1(c.errorPart))) << c.name << ": " << error.toStdString();
        // Every refusal must also carry the usage line.
        if (!c.ok)
            EXPECT_TRUE(error.contains("usage: zchange run")) << c.name;
    }
}

TEST_F(RunArgumentsTest, FlagsSetTheirOptions)
{
    headless::RunOptions o;
    QString error;
    // Options can stand before or after the task path, and both "--opt value" and "--opt=value"
    // are accepted, as --workspace= and --pace= show.
    ASSERT_TRUE(headless::ParseRunArguments({"--workspace=" + dir.path(), task, "--change", "Guest VLAN 30", "--rollback",
                                             "--mode", "line", "--no-benchmark", "--document", dir.file("d.DOCX"),
                                             "--yes", "--pace=prompt", "--password-file", dir.file("pw")},
                                            o, error))
        << error.toStdString();
    EXPECT_EQ(o.taskPath, task);
    EXPECT_EQ(o.workspace, dir.path());
    EXPECT_EQ(o.change, "Guest VLAN 30");
    EXPECT_TRUE(o.rollback);
    EXPECT_EQ(o.mode, 2);
    EXPECT_FALSE(o.benchmark);
    // The extension check ignores letter case: d.DOCX is accepted, while out.doc was refused
    // above.
    EXPECT_EQ(o.documentPath, dir.file("d.DOCX"));
    EXPECT_TRUE(o.yes);
    EXPECT_EQ(o.pace, 1);
    EXPECT_EQ(o.passwordFile, dir.file("pw"));

    // A fresh RunOptions parsed from the task path alone shows the defaults: benchmark on,
    // rollback and yes off, and no document.
    headless::RunOptions defaults;
    ASSERT_TRUE(headless::ParseRunArguments({task}, defaults, error));
    EXPECT_FALSE(defaults.rollback);
    EXPECT_EQ(defaults.mode, 0);
    EXPECT_TRUE(defaults.benchmark);
    EXPECT_FALSE(defaults.yes);
    EXPECT_EQ(defaults.pace, -1) << "without --pace the engineer's own setting applies";
    EXPECT_TRUE(defaults.documentPath.isEmpty());
}

// ReadSecretFile accepts only a regular file, not a link or a folder, whose mode grants nothing to
// group or others. The secret is the file's first line without its line end.
TEST(SecretFileTest, OnlyAPrivateFileOfTheUserIsRead)
{
    zctest::ScratchDir dir;
    struct Case {
        const char* name;
        QByteArray content;
        mode_t mode;
        bool ok;
        const char* secretOrError;
    };
    // The accepted rows strip LF or CR LF, ignore later lines and keep blanks at the ends. The
    // refusals name the mode (0640) or give a chmod hint (0604), and a first line that is empty is
    // refused.
    const Case cases[] = {
        {"0600 with a line end", "s3cret\n", 0600, true, "s3cret"},
        {"0400, CR LF, second line ignored", "s3cret\r\nother\n", 0400, true, "s3cret"},
        {"blanks are part of it", " pass word \n", 0600, true, " pass word "},
        {"group readable", "s3cret\n", 0640, false, "mode 0640"},
        {"world readable", "s3cret\n", 0604, false, "chmod 600"},
        {"empty", "\n", 0600, false, "is empty"},
    };
    // n gives each case its own file; secret0 is the good 0600 file that the link check below
    // reuses.
    int n = 0;
    for (const Case& c : cases) {
        const QString path = dir.file(QString("secret%1").arg(n++));
        ASSERT_TRUE(zctest::WriteAll(path, c.content));
        // chmod runs after the write, so the mode under test is exactly c.mode, whatever the umask
        // gave the new file.
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), c.mode), 0);
        std::string secret;
        QString error;
        EXPECT_EQ(headless::ReadSecretFile(path, secret, error), c.ok) << c.name << ": " << error.toStdString();
        if (c.ok)
            EXPECT_EQ(secret, c.secretOrError) << c.name;
        else
            EXPECT_TRUE(error.contains(QString::fromLatin1(c.secretOrError))) << c.name << ": " << error.toStdString();
    }
    std::string secret;
    QString error;
    EXPECT_FALSE(headless::ReadSecretFile(dir.file("missing"), secret, error));
    // A missing path and a folder are refused too.
    EXPECT_FALSE(headless::ReadSecretFile(dir.path(), secret, error)) << "a folder is no secret file";
    // A link is refused even when it points at a good file: the check must be of the file read.
    const QString good = dir.file("secret0");
    const QString link = dir.file("link");
    // QFile::link makes a symbolic link, so the refusal comes from the link itself and not from
    // its target.
    ASSERT_TRUE(QFile::link(good, link));
    EXPECT_FALSE(headless::ReadSecretFile(link, secret, error));
}

// Every port="N" attribute is pulled out of the inventory in document order, once for the standard
// base and once for a moved base.
TEST(DemoTaskTest, InventoryPortsFollowTheLabsBasePort)
{
    QString error;
    const QByteArray standard = demotask::DemoInventory(20100, &error);
    ASSERT_FALSE(standard.isEmpty()) << error.toStdString();
    // error is shared by both calls; the moved inventory is only checked through the matching
    // count below.
    const QByteArray moved = demotask::DemoInventory(25000, &error);
    static const QRegularExpression port("port=\"(\\d+)\"");
    QList<int> before, after;
    for (auto it = port.globalMatch(QString::fromUtf8(standard)); it.hasNext();)
        before << it.next().captured(1).toInt();
    for (auto it = port.globalMatch(QString::fromUtf8(moved)); it.hasNext();)
        after << it.next().captured(1).toInt();
    // With ten devices, the ports run 20100, 20102 … 20118 and 25000, 25002 … 25018.
    ASSERT_EQ(before.size(), 10) << "one SSH port per demo device";
    ASSERT_EQ(after.size(), before.size());
    for (int i = 0; i < before.size(); ++i) {
        EXPECT_EQ(before[i], 20100 + 2 * i) << "device " << i << ": the lab listens on base + 2i";
        EXPECT_EQ(after[i], 25000 + 2 * i);
    }
    // Only the ports differ.
    QString a = QString::fromUtf8(standard), b = QString::fromUtf8(moved);
    // Blanking every port value in both texts and then comparing them shows that the base moves
    // nothing else.
    a.replace(port, "port=\"\"");
    b.replace(port, "port=\"\"");
    EXPECT_EQ(a, b);
}

TEST(DemoTaskTest, RollbackUndoesEachConfigletLine)
{
    // Exactly three demo devices, in this order; the loop below checks each of them.
    ASSERT_EQ(demotask::DemoDevices(), (QStringList{"HQ-DIST1", "HQ-DIST2", "HQ-ACC1"}));
    for (const QString& device : demotask::DemoDevices()) {
        const QStringList on = demotask::DemoLines(device, CONFIG_TYPE_CONFIGLET);
        const QStringList off = demotask::DemoLines(device, CONFIG_TYPE_ROLLBACK);
        ASSERT_FALSE(on.isEmpty()) << device.toStdString();
        EXPECT_EQ(on.front(), "configure terminal");
        EXPECT_EQ(off.front(), "configure terminal");
        EXPECT_EQ(on.back(), "end");
        EXPECT_EQ(off.back(), "end");
        // VLAN 30 is added by the configlet and removed by the rollback.
        EXPECT_TRUE(on.contains("vlan 30") && off.contains("no vlan 30")) << device.toStdString();
        // The port described is the port whose description the rollback removes.
        const int i = on.indexOf(" description Guest wireless AP");
        ASSERT_GT(i, 0);
        ASSERT_TRUE(on[i - 1].startsWith("interface "));
        EXPECT_TRUE(off.contains(on[i - 1]));
        // In the rollback, the same interface line is followed directly by the removal of the
        // description.
        EXPECT_EQ(off[off.indexOf(on[i - 1]) + 1], " no description");
    }
    // A device outside DemoDevices gets no configlet lines.
    EXPECT_TRUE(demotask::DemoLines("BR-RTR1", CONFIG_TYPE_CONFIGLET).isEmpty());
}

} // namespace
