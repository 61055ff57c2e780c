// The produced document is a real Word document: LibreOffice opens it and turns it into a PDF
// whose text holds what the document was made to say.
#include "DocTestUtil.h"

#include "document/ChangeDocument.h"
#include "map/ZMapDocument.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>
#include <gtest/gtest.h>

using namespace doctest;

namespace {

void AddMap(CZChange& task)
{
    zmap::CZMapDocument map;
    int page = -1;
    ASSERT_TRUE(map.AddPage("Core", &page));
    zmap::MapDevice r1;
    r1.name = "R1";
    r1.pos = QPointF(80, 60);
    zmap::MapDevice sw1;
    sw1.name = "SW1";
    sw1.kind = zmap::DeviceKind::Switch;
    sw1.pos = QPointF(320, 60);
    ASSERT_TRUE(map.AddDevice(page, r1));
    ASSERT_TRUE(map.AddDevice(page, sw1));
    ASSERT_TRUE(map.AddLink(page, {"R1", "Gi0/1", "SW1", "Gi1/0/1"}));
    ASSERT_TRUE(map.Save(task.GetZMapInternalPath().zipPath));
}

// soffice in a profile of its own, so parallel conversions never share one.
bool ConvertToPdf(const QString& docx, const QString& outDir, const QString& profile, QString* log)
{
    QProcess p;
    p.start(QStandardPaths::findExecutable("soffice"),
            {"-env:UserInstallation=" + QUrl::fromLocalFile(profile).toString(), "--headless", "--norestore",
             "--convert-to", "pdf", "--outdir", outDir, docx});
    const bool finished = p.waitForFinished(240000);
    *log = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
    if (!finished)
        p.kill();
    return finished && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace

TEST(LibreOfficeTest, ProducedDocumentConvertsToPdfWithItsContent)
{
    if (QStandardPaths::findExecutable("soffice").isEmpty())
        GTEST_SKIP() << "soffice is not installed (package libreoffice-writer-nogui): the document cannot be "
                        "converted here";
    const QString pdftotext = QStandardPaths::findExecutable("pdftotext");
    ASSERT_FALSE(pdftotext.isEmpty()) << "pdftotext (package poppler-utils) is needed to read the PDF";

    Sandbox box;
    QString before, after;
    auto task = MakeTask(&before, &after);
    AddMap(*task);
    ChangeDocumentOptions o;
    o.docTemplate = TemplateWith(AllChecks());
    o.outputPath = box.file("doc/ChangeDoc.docx");
    o.dataFolderPath1 = before;
    o.dataFolderPath2 = after;
    ChangeDocumentResult r;
    ASSERT_TRUE(ProduceChangeDocument(*task, o, &r)) << r.error.toStdString();
    EXPECT_TRUE(r.warnings.isEmpty()) << r.warnings.join("; ").toStdString();
    EXPECT_EQ(r.attachments.size(), 4); // data folders and logs, configurations, map file, map drawing

    QString log;
    ASSERT_TRUE(ConvertToPdf(r.documentPath, box.file("pdf"), box.file("lo-profile"), &log)) << log.toStdString();
    const QString pdf = box.file("pdf/ChangeDoc.pdf");
    ASSERT_TRUE(QFileInfo(pdf).isFile()) << log.toStdString();

    QProcess text;
    text.start(pdftotext, {"-layout", pdf, "-"});
    ASSERT_TRUE(text.waitForFinished(60000));
    const QString content = QString::fromUtf8(text.readAllStandardOutput());
    for (const char* expected : {"Change Document: Core upgrade", "R1", "SW1", "R2",
                                 "interface Loopback7",                  // a configlet line
                                 "ip address 10.7.7.7 255.255.255.255", // the changed configuration line
                                 "Configlet Executed", "Peer review", "Map page \"Core\""})
        EXPECT_TRUE(content.contains(QString::fromUtf8(expected))) << expected;
    // The map picture made it in: pdfimages lists at least one image when available.
    const QString pdfimages = QStandardPaths::findExecutable("pdfimages");
    if (!pdfimages.isEmpty()) {
        QProcess images;
        images.start(pdfimages, {"-list", pdf});
        ASSERT_TRUE(images.waitForFinished(60000));
        EXPECT_GE(QString::fromUtf8(images.readAllStandardOutput()).count(" image "), 1);
    }
}
