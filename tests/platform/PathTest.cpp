/*
 * Checks the path and file helpers: Pathname splits, joins and sanitises names and keeps joined
 * paths inside a root folder, Kv128Guid makes and parses identifiers, StlHelper trims text, and
 * FileHelper reads, writes, lists and removes files. Most tests are tables of cases run through a
 * loop whose failure message names the input, so a failing row shows which input broke. Tests that
 * touch the disk work inside a zctest::ScratchDir, whose path and file helpers also build the
 * expected results. The link cases create symbolic links there to check that no operation reaches
 * outside.
 */
#include "FileHelper.h"
#include "Kv128Guid.h"
#include "Pathname.h"
#include "StlHelper.h"
#include "TestUtil.h"
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <set>

namespace {

TEST(PathnameTest, Decomposition)
{
    // Each row gives a path and what each of the four getters should return for it.
    struct Case {
        const char* path;
        const char* file;
        const char* base;
        const char* ext;
        const char* parent;
    };
    // The extension starts at the last dot, so "c.tar.gz" has base "c.tar"; a leading dot as in
    // ".profile" is no extension; a trailing slash is dropped before the last part is taken;
    // backslashes separate parts too; "/" has no file and an empty parent, while "/c" keeps "/" as
    // parent.
    const Case cases[] = {
        {"/data/ws/task.zchange", "task.zchange", "task", ".zchange", "/data/ws"},
        {"a/b/c.tar.gz", "c.tar.gz", "c.tar", ".gz", "a/b"},
        {"c.txt", "c.txt", "c", ".txt", ""},
        {"/c", "c", "c", "", "/"},
        {"dir/.profile", ".profile", ".profile", "", "dir"},
        {"dir/sub/", "sub", "sub", "", "dir"},
        {"C:\\logs\\R1.log", "R1.log", "R1", ".log", "C:\\logs"},
        {"noext", "noext", "noext", "", ""},
        {"/", "", "", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Pathname::file(c.path), c.file) << c.path;
        EXPECT_EQ(Pathname::fileBase(c.path), c.base) << c.path;
        EXPECT_EQ(Pathname::fileExt(c.path), c.ext) << c.path;
        EXPECT_EQ(Pathname::parent(c.path), c.parent) << c.path;
    }
    // join puts exactly one slash between the parts, whatever slashes they bring, and an empty
    // part leaves the other as it is.
    EXPECT_EQ(Pathname::join("/a/", "/b.txt"), "/a/b.txt");
    EXPECT_EQ(Pathname::join("/", "b"), "/b");
    EXPECT_EQ(Pathname::join("", "b"), "b");
    EXPECT_EQ(Pathname::join("a", ""), "a");
}

TEST(PathnameTest, TransToFileNameMakesAnyTextASafeName)
{
    struct Case {
        QString in;
        QString out;
    };
    const Case cases[] = {
        {"Core Switch 1", "Core Switch 1"},
        {"a/b\\c:d*e?f\"g<h>i|j", "a_b_c_d_e_f_g_h_i_j"},
        {"tab\there\nnewline", "tab_here_newline"},
        {"  .hidden. ", "hidden"},
        {"..", "_"},
        {".", "_"},
        {"", "_"},
        {"   ", "_"},
        {"../../etc/passwd", "_.._etc_passwd"},
        {"CON", "CON_"},
        {"nul.txt", "nul_.txt"},
        {"com1", "com1_"},
        {"COM10", "COM10"},
        {QString::fromUtf8("Gr\xc3\xbc\xc3\x9f" "e"), QString::fromUtf8("Gr\xc3\xbc\xc3\x9f" "e")},
        {"2026-01-15 10:30:00", "2026-01-15 10_30_00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Pathname::transToFileName(c.in), c.out) << c.in.toStdString();

    // Long names are cut to a length every file system accepts, never inside a character.
    const QString emoji = QString::fromUtf8("\xf0\x9f\x98\x80"); // 4 bytes, two UTF-16 units
    // 300 x's plus a dot: the dot is dropped and the name cut to 200 UTF-8 bytes, each x being one
    // byte.
    const QString longName = Pathname::transToFileName(QString(300, QChar('x')) + ".");
    EXPECT_EQ(longName.toUtf8().size(), 200);
    QString many;
    for (int i = 0; i < 100; ++i)
        many += emoji;
    // 100 emoji are 400 bytes; the cut must fall between whole emoji, so the result stays within
    // 200 bytes, has an even number of UTF-16 units and ends on a complete emoji.
    const QString cut = Pathname::transToFileName(many);
    EXPECT_LE(cut.toUtf8().size(), 200);
    EXPECT_EQ(cut.size() % 2, 0);
    EXPECT_TRUE(cut.endsWith(emoji));
}

TEST(PathnameTest, DefaultFileNameDoesNotOverwrite)
{
    zctest::ScratchDir dir;
    // With no file there yet the plain name comes back, and the extension may be given with or
    // without its dot; once ChangeDoc.doc and ChangeDoc(1).doc exist, the next free counter, 2, is
    // used.
    EXPECT_EQ(Pathname::getDefaultFileName(dir.path(), "ChangeDoc", "doc"), dir.file("ChangeDoc.doc"));
    ASSERT_TRUE(zctest::WriteAll(dir.file("ChangeDoc.doc"), "x"));
    ASSERT_TRUE(zctest::WriteAll(dir.file("ChangeDoc(1).doc"), "x"));
    EXPECT_EQ(Pathname::getDefaultFileName(dir.path(), "ChangeDoc", ".doc"), dir.file("ChangeDoc(2).doc"));
    // The base is sanitised as by transToFileName, and an empty extension adds no dot.
    EXPECT_EQ(Pathname::getDefaultFileName(dir.path(), "a/b", ""), dir.file("a_b"));
    // A name holding "%1" keeps it as typed.
    ASSERT_TRUE(zctest::WriteAll(dir.file("LAB%1.doc"), "x"));
    EXPECT_EQ(Pathname::getDefaultFileName(dir.path(), "LAB%1", "doc"), dir.file("LAB%1(1).doc"));
}

TEST(PathnameTest, SafeJoinRefusesNamesThatLeaveTheFolder)
{
    zctest::ScratchDir dir;
    const QString root = dir.file("root");
    ASSERT_TRUE(QDir().mkpath(root + "/sub"));
    ASSERT_TRUE(QDir().mkpath(dir.file("outside")));
    // escape is a link inside root to a folder outside it, for the last row below.
    ASSERT_TRUE(QFile::link(dir.file("outside"), root + "/escape"));

    struct Case {
        QString name;
        bool ok;
    };
    // Accepted names are relative and slash-separated and may name folders not yet there; doubled
    // slashes are collapsed. Empty names, absolute paths, any ".." part, ".", backslashes, control
    // characters and a path through a link that leads out are refused.
    const Case cases[] = {
        {"R1.cfg", true},
        {"sub/R2.cfg", true},
        {"new/deeper/R3.cfg", true}, // not there yet: still inside
        {"sub//R4.cfg", true},
        {"", false},
        {"/etc/passwd", false},
        {"../outside/x", false},
        {"sub/../../outside/x", false},
        {"sub/../R1.cfg", false}, // ".." is refused even when it would stay inside
        {".", false},
        {"a\\b", false},
        {QString("bad") + QChar(1), false},
        {"escape/x", false}, // a link inside the folder that points out of it
    };
    for (const Case& c : cases) {
        // On refusal out must keep its prior value, so it is preset to a marker; on success it is
        // the cleaned join of root and name.
        QString out = "untouched";
        EXPECT_EQ(Pathname::SafeJoin(root, c.name, out), c.ok) << c.name.toStdString();
        if (c.ok)
            EXPECT_EQ(out, QDir::cleanPath(root + "/" + c.name)) << c.name.toStdString();
        else
            EXPECT_EQ(out, "untouched") << c.name.toStdString();
    }
    // IsInside is strict: root itself, a sibling that only shares root as a text prefix, and a
    // ".." path resolving outside are all not inside.
    EXPECT_TRUE(Pathname::IsInside(root, root + "/sub"));
    EXPECT_FALSE(Pathname::IsInside(root, root));
    EXPECT_FALSE(Pathname::IsInside(root, root + "-sibling/x")); // a prefix is not a parent
    EXPECT_FALSE(Pathname::IsInside(root, root + "/sub/../../x"));
}

TEST(GuidTest, GeneratesDistinctIdsWithARoundTrippingTextForm)
{
    std::set<QString> seen;
    // Each generated id is checked for its text form, for parsing back to the same value and for
    // use as a file name unchanged; the set then shows no two of the 200 were equal.
    for (int i = 0; i < 200; ++i) {
        const Kv128Guid g = Kv128Guid::GenerateGuid();
        const QString text = g.ToString();
        // 36 characters: 32 hex digits and four hyphens.
        ASSERT_EQ(text.size(), 36);
        EXPECT_EQ(text[14], QChar('4')); // version 4
        EXPECT_TRUE(QString("89AB").contains(text[19]));
        EXPECT_EQ(Pathname::transToFileName(text), text); // usable as a file name as it is
        Kv128Guid back;
        ASSERT_TRUE(Kv128Guid::FromString(text, back));
        EXPECT_EQ(back, g);
        seen.insert(text);
    }
    EXPECT_EQ(seen.size(), 200u);

    // A default-constructed id is null. Parsing accepts braces and lowercase, and ToString writes
    // uppercase without braces.
    Kv128Guid g;
    EXPECT_TRUE(g.IsNull());
    EXPECT_TRUE(Kv128Guid::FromString("{3f2504e0-4f89-41d3-9a0c-0305e82c3301}", g));
    EXPECT_EQ(g.ToString(), "3F2504E0-4F89-41D3-9A0C-0305E82C3301");
    // Each bad text is one digit short, holds a non-hex character, lacks hyphens, has an unmatched
    // brace, or has a blank or a sign in place of a hex character, and must fail.
    for (const char* bad : {"", "3F2504E0-4F89-41D3-9A0C-0305E82C330", "3F2504E0-4F89-41D3-9A0C-0305E82C33G1",
                            "3F2504E04F8941D39A0C0305E82C3301", "{3F2504E0-4F89-41D3-9A0C-0305E82C3301",
                            "3F2504E0 4F89-41D3-9A0C-0305E82C3301", "+F2504E0-4F89-41D3-9A0C-0305E82C3301"}) {
        // Presetting out to g shows that a failed parse leaves its argument unchanged.
        Kv128Guid out = g;
        EXPECT_FALSE(Kv128Guid::FromString(bad, out)) << bad;
        EXPECT_EQ(out, g);
    }
}

TEST(StlHelperTest, Trims)
{
    // trump removes blanks from both ends, Unicode spaces included; with a second argument it
    // removes those characters instead, and text made only of them becomes empty; trumpLeft and
    // trumpRight cut one end; the std::string overloads follow the same rules.
    EXPECT_EQ(StlHelper::trump(QString("  Before Change \t\r\n")), "Before Change");
    EXPECT_EQ(StlHelper::trump(QString("\u3000wide\u00a0")), "wide"); // Unicode blanks too
    EXPECT_EQ(StlHelper::trump(QString("--x--"), "-"), "x");
    EXPECT_EQ(StlHelper::trump(QString("----"), "-"), "");
    EXPECT_EQ(StlHelper::trumpLeft(QString("  a  ")), "a  ");
    EXPECT_EQ(StlHelper::trumpRight(QString("  a  ")), "  a");
    EXPECT_EQ(StlHelper::trump(std::string(" \t x y \n")), "x y");
    EXPECT_EQ(StlHelper::trump(std::string("   ")), "");
    EXPECT_EQ(StlHelper::trump(std::string("xxaxx"), "x"), "a");
}

TEST(FileHelperTest, ReadsAndWritesWholeFiles)
{
    zctest::ScratchDir dir;
    const QString path = dir.file("template.txt");
    const QString text = QString::fromUtf8("interface $visible_interface\n description \xc3\xa4\xc3\xb6\n");
    // SetFile writes the text and GetFileOnly reads it back unchanged, non-ASCII characters
    // included.
    ASSERT_TRUE(FileHelper::SetFile(path, text));
    QString back;
    ASSERT_TRUE(FileHelper::GetFileOnly(path, back));
    EXPECT_EQ(back, text);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"template.txt"}); // no temp left

    // Encodings: byte-order marks are honoured, and bytes that are not UTF-8 are kept as Latin-1.
    struct Case {
        QByteArray bytes;
        QString text;
    };
    // Rows cover two inputs with byte-order marks whose marks are dropped, bytes that are not
    // UTF-8 read as Latin-1, and an empty file, which must turn the preset "x" into an empty
    // string.
    const Case cases[] = {
        {QByteArray("\xEF\xBB\xBFhost R1"), "host R1"},
        {QByteArray("\xFF\xFEh\0i\0", 6), "hi"},
        {QByteArray("caf\xE9"), QString::fromLatin1("caf\xE9")},
        {QByteArray(), QString()},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(zctest::WriteAll(path, c.bytes));
        QString got = "x";
        ASSERT_TRUE(FileHelper::GetFileOnly(path, got));
        EXPECT_EQ(got, c.text);
    }

    // A failed read, of a missing path or of a folder, leaves the output as it was.
    QString untouched = "keep";
    EXPECT_FALSE(FileHelper::GetFileOnly(dir.file("absent.txt"), untouched));
    EXPECT_FALSE(FileHelper::GetFileOnly(dir.path(), untouched)); // a folder is no file
    EXPECT_EQ(untouched, "keep");
    // SetFile does not create missing folders and fails on a folder path, for text and for bytes.
    EXPECT_FALSE(FileHelper::SetFile(dir.file("no/such/folder/x.txt"), QString("x")));
    EXPECT_FALSE(FileHelper::SetFile(dir.path(), QByteArray("x")));
}

TEST(FileHelperTest, FolderOperationsNeverFollowLinks)
{
    zctest::ScratchDir dir;
    const QString outside = dir.file("outside");
    ASSERT_TRUE(zctest::WriteAll(outside + "/precious.txt", "keep me"));
    const QString folder = dir.file("work");
    // EnsureFolder creates every missing level and returns true when the folder already exists.
    ASSERT_TRUE(FileHelper::EnsureFolder(folder + "/a/b"));
    ASSERT_TRUE(FileHelper::EnsureFolder(folder + "/a/b")); // already there
    ASSERT_TRUE(zctest::WriteAll(folder + "/one.log", "1"));
    ASSERT_TRUE(zctest::WriteAll(folder + "/a/two.log", "2"));
    ASSERT_TRUE(zctest::WriteAll(folder + "/a/b/three.txt", "3"));
    ASSERT_TRUE(zctest::WriteAll(folder + "/.hidden.log", "h"));
    // One link leads to the outside folder and one, named like a log, to a file outside it;
    // neither may be listed, followed or deleted through.
    ASSERT_TRUE(QFile::link(outside, folder + "/link-to-outside"));
    ASSERT_TRUE(QFile::link(outside + "/precious.txt", folder + "/link.log"));

    // A pattern lists only regular files in the folder itself, hidden ones included, in path
    // order; link.log matches but is left out.
    EXPECT_EQ(FileHelper::ListFiles(folder, {"*.log"}), (QStringList{folder + "/.hidden.log", folder + "/one.log"}));
    // Recursive with no pattern: files in subfolders are included, the linked outside folder is
    // not descended into and link.log is still left out.
    EXPECT_EQ(FileHelper::ListFiles(folder, {}, true),
              (QStringList{folder + "/.hidden.log", folder + "/a/b/three.txt", folder + "/a/two.log",
                           folder + "/one.log"}));
    // A missing folder lists as empty.
    EXPECT_TRUE(FileHelper::ListFiles(dir.file("absent")).isEmpty());

    // A link given as the folder is removed itself, not its target's contents.
    const QString linkFolder = dir.file("linked-folder");
    ASSERT_TRUE(QFile::link(outside, linkFolder));
    EXPECT_TRUE(FileHelper::RemoveFolder(linkFolder));
    EXPECT_TRUE(QFile::exists(outside + "/precious.txt"));

    // Removing the folder deletes its links without touching what they point to.
    EXPECT_TRUE(FileHelper::RemoveFolder(folder));
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_EQ(zctest::ReadAll(outside + "/precious.txt"), "keep me");
    EXPECT_TRUE(FileHelper::RemoveFolder(folder)); // already gone
    EXPECT_FALSE(FileHelper::RemoveFolder(outside + "/precious.txt")); // not a folder
    // RemoveFile deletes the file and, like RemoveFolder, reports success when the target is
    // already gone.
    EXPECT_TRUE(FileHelper::RemoveFile(outside + "/precious.txt"));
    EXPECT_FALSE(FileHelper::FileExists(outside + "/precious.txt"));
    EXPECT_TRUE(FileHelper::RemoveFile(outside + "/precious.txt"));
}

} // namespace
