// Document templates: blocks and parameters by number, the stored file, where templates and
// style files are kept.
#include "DocTestUtil.h"

#include "document/DocxWriter.h"
#include "document/NetworkDocTemplate.h"
#include "document/TemplateManager.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace doctest;

TEST(TemplateTest, BlocksCarryTheirParametersByNumber)
{
    // The factory creates blocks from their type numbers.
    auto* factory = DynCreateClassFactory<NetworkDocBlock>::Instance();
    // Four block types, each with its check parameter ids in the order GetCheckIds must return
    // them, since vectors compare element by element.
    const std::map<int, std::vector<int>> expected = {
        {111, {1400, 1401, 1402}}, {112, {1500, 1501, 1502}}, {113, {1600, 1601, 1602}},
        {114, {1700, 1701, 1702, 1703, 1704}}};
    for (const auto& [type, ids] : expected) {
        auto block = factory->CreateClass(type);
        ASSERT_TRUE(block) << type;
        EXPECT_EQ(block->GetType(), type);
        EXPECT_EQ(block->GetCheckIds(), ids);
        for (int id : ids) {
            auto* p = dynamic_cast<BlockParam_Check*>(block->GetParamRoot()->GetItemFromID(id));
            ASSERT_TRUE(p) << id;
            // Every check parameter of a freshly created block starts switched off.
            EXPECT_FALSE(p->GetValue());
        }
        // An id the block does not have gives nullptr rather than some other item.
        EXPECT_EQ(block->GetParamRoot()->GetItemFromID(9999), nullptr);
    }
    // 115 is not a registered block type, so the factory returns nullptr.
    EXPECT_EQ(factory->CreateClass(115), nullptr);
}

TEST(TemplateTest, SavedTemplateReadsBackAndKeepsEachBlockOnce)
{
    Sandbox box;
    auto t = NetworkDocTemplate::CreateNetworkDocTemplate("ZChange");
    t->SetDocTemplateFile("/styles/Corp.docx");
    auto b114 = DynCreateClassFactory<NetworkDocBlock>::Instance()->CreateClass(114);
    b114->SetCheck(1702, true);
    b114->SetCheck(1704, true);
    auto b112 = DynCreateClassFactory<NetworkDocBlock>::Instance()->CreateClass(112);
    b112->SetCheck(1500, true);
    // A block of the same type replaces the one already added. The template ends with two blocks,
    // and its 114 is b114 with 1702 and 1704 set.
    t->AddBlock(DynCreateClassFactory<NetworkDocBlock>::Instance()->CreateClass(114)); // replaced below
    t->AddBlock(b114);
    t->AddBlock(b112);
    ASSERT_EQ(t->GetBlocks().size(), 2u);
    // The template's file path comes from TemplateManager, by template name.
    const QString file = TemplateManager::Instance()->GetTemplateFileName("ZChange");
    ASSERT_TRUE(t->Save(file));

    // Loading replaces the placeholder name "x" with the name stored in the file.
    auto back = NetworkDocTemplate::CreateNetworkDocTemplate("x");
    ASSERT_TRUE(back->Load(file));
    EXPECT_EQ(back->GetName(), "ZChange");
    EXPECT_EQ(back->GetDocTemplateFile(), "/styles/Corp.docx");
    ASSERT_TRUE(back->GetBlock(114));
    EXPECT_TRUE(back->GetBlock(114)->GetCheck(1702));
    EXPECT_TRUE(back->GetBlock(114)->GetCheck(1704));
    EXPECT_FALSE(back->GetBlock(114)->GetCheck(1700));
    EXPECT_TRUE(back->GetBlock(112)->GetCheck(1500));
    // Block 111 was never added, so the loaded template has none.
    EXPECT_EQ(back->GetBlock(111), nullptr);
}

TEST(TemplateTest, ForeignOrBrokenFilesAreNotTemplates)
{
    Sandbox box;
    struct Case {
        const char* name;
        const char* content;
        bool ok;
    } cases[] = {
        {"missing", nullptr, false},
        {"not xml", "<<<", false},
        {"other root", "<zmap version=\"1\"/>", false},
        {"newer", "<networkdoctemplate version=\"2\" name=\"ZChange\"/>", false},
        {"unknown block and param skipped",
         "<networkdoctemplate version=\"1\" name=\"ZChange\"><block type=\"999\"/>"
         "<block type=\"111\"><param id=\"1400\" value=\"1\"/><param id=\"77\" value=\"1\"/></block></networkdoctemplate>",
         true},
    };
    for (const Case& c : cases) {
        const QString path = box.file(QString("%1.xml").arg(c.name));
        if (c.content) {
            ASSERT_TRUE(zctest::WriteAll(path, c.content));
        }
        auto t = NetworkDocTemplate::CreateNetworkDocTemplate("kept");
        QString error;
        // Load must return the case's expected result.
        EXPECT_EQ(t->Load(path, &error), c.ok) << c.name;
        if (!c.ok) {
            // A failed load sets an error and leaves the template as it was, still named "kept".
            EXPECT_FALSE(error.isEmpty()) << c.name;
            EXPECT_EQ(t->GetName(), "kept") << c.name;
        } else {
            // The unknown block type 999 and the unknown param 77 are skipped without failing the
            // load, leaving only block 111 with 1400 set.
            ASSERT_EQ(t->GetBlocks().size(), 1u);
            EXPECT_TRUE(t->GetBlock(111)->GetCheck(1400));
        }
    }
}

TEST(TemplateTest, StyleNamesStayInTheStyleFolder)
{
    Sandbox box;
    TemplateManager* m = TemplateManager::Instance();
    // A plain file name is joined to the style folder. A name that is empty, "..", contains a
    // slash or backslash, or is absolute yields an empty path.
    EXPECT_EQ(m->GetDocTemplateFileName("Corp.docx"), QDir(m->GetStyleFolder()).filePath("Corp.docx"));
    for (const char* bad : {"", "..", "../x.docx", "a/b.docx", "a\\b.docx", "/etc/passwd"})
        EXPECT_TRUE(m->GetDocTemplateFileName(bad).isEmpty()) << bad;
    // Template names follow the same rule: a name that climbs out of its folder gives an empty
    // path.
    EXPECT_TRUE(m->GetTemplateFileName("../ZChange").isEmpty());

    ASSERT_TRUE(zctest::WriteAll(m->GetStyleFolder() + "/b.docx", "x"));
    ASSERT_TRUE(zctest::WriteAll(m->GetStyleFolder() + "/A.docx", "x"));
    ASSERT_TRUE(zctest::WriteAll(m->GetStyleFolder() + "/.c.docx.Xy12", "x")); // a copy being written
    // The hidden copy beginning with a dot is not listed; the two real style files come back in
    // this order.
    EXPECT_EQ(m->GetAllDocTemplate(), QStringList({"A.docx", "b.docx"}));
    EXPECT_TRUE(m->IsExistDocName("A.docx"));
    EXPECT_FALSE(m->IsExistDocName("z.docx"));

    QString ext, filter;
    // Even with a .doc name, the extension and the open filter offered are for .docx.
    m->GetOpenFileFilter("ZChange Word Style.doc", ext, filter);
    EXPECT_EQ(ext, "docx");
    EXPECT_EQ(filter, "Word Document(*.docx)|*.docx||");
}

TEST(TemplateTest, OnlyWordDocumentsWithStylesServeAsStyleFiles)
{
    Sandbox box;
    DocxWriter w;
    w.Paragraph("x");
    ASSERT_TRUE(w.Save(box.file("good.docx")));
    // A file with a .doc name and a short binary header; the error for it mentions Word 97-2003.
    ASSERT_TRUE(zctest::WriteAll(box.file("old.doc"), "\xD0\xCF\x11\xE0"));
    ASSERT_TRUE(zctest::WriteAll(box.file("fake.docx"), "not a zip"));
    ASSERT_TRUE(zctest::WriteAll(box.file("notes.txt"), "x"));
    QString error;
    EXPECT_TRUE(TemplateManager::CheckStyleFile(box.file("good.docx"), &error));
    EXPECT_FALSE(TemplateManager::CheckStyleFile(box.file("old.doc"), &error));
    EXPECT_TRUE(error.contains("Word 97-2003")) << error.toStdString();
    // A .docx name with non-zip content, and a text file, are refused as well.
    EXPECT_FALSE(TemplateManager::CheckStyleFile(box.file("fake.docx"), &error));
    EXPECT_FALSE(TemplateManager::CheckStyleFile(box.file("notes.txt"), &error));
}
