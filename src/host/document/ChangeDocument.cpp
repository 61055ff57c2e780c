/*
 * Builds a task's change document and reports how it went. ProduceChangeDocument checks the
 * options and writes a title block of task fields into one DocxWriter. It then has the template's
 * blocks write in a fixed order through a ChangeDocContext, which shares the writer, the options,
 * the attachment list and the warnings. Last it adds a table of attachments and saves the file.
 * ProduceChangeDocumentForUser wraps it for the UI: it loads the stored template, shows a busy
 * cursor and reports the outcome in a message box.
 */
#include "ChangeDocument.h"

#include "DocxWriter.h"
#include "TemplateManager.h"

#include "CMCommonUtil.h"
#include "Conf.h"
#include "MessageBox.h"
#include "Pathname.h"
#include "WinTypes.h"
#include "ZChange.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>

// Depends only on the output path, which ProduceChangeDocument has already made absolute before
// the context is built. For "/tmp/ChangeDoc.docx", what "Map" and ext "png", the name "ChangeDoc -
// Map" goes through Pathname::transToFileName, gets ".png" added and is placed in "/tmp". The file
// is neither created nor checked here.
QString ChangeDocContext::AttachmentPath(const QString& what, const QString& ext) const
{
    const QFileInfo doc(m_options.outputPath);
    return Pathname::join(doc.absolutePath(),
                          Pathname::transToFileName(doc.completeBaseName() + QStringLiteral(" - ") + what) + '.' + ext);
}

// Kept in call order with no check for duplicates; the list feeds both the closing table and
// result.attachments.
void ChangeDocContext::AddAttachment(const QString& path, const QString& description)
{
    m_attachments.emplace_back(path, description);
}

void ChangeDocContext::Warn(const QString& text)
{
    m_warnings << text;
    // Goes in as an italic paragraph at the writer's current position, so it lands wherever the
    // caller is writing.
    m_doc.Paragraph(text, true);
}

bool ProduceChangeDocument(const CZChange& change, const ChangeDocumentOptions& options, ChangeDocumentResult* result)
{
    ChangeDocumentResult local;
    // A null result is allowed; a local then takes the outcome. Resetting it drops anything left
    // from an earlier call.
    ChangeDocumentResult& r = result ? *result : local;
    r = ChangeDocumentResult();
    auto fail = [&r](const QString& why) {
        r.error = why;
        return false;
    };
    if (!change.IsOpen())
        return fail(QStringLiteral("No change task is open."));
    if (!options.docTemplate)
        return fail(QStringLiteral("No document template was given."));
    if (options.outputPath.isEmpty())
        return fail(QStringLiteral("No file name was given for the document."));
    // The document is OOXML; under a ".doc" name word processors would take it for a Word 97
    // file and refuse it.
    if (QFileInfo(options.outputPath).suffix().compare(QLatin1String("docx"), Qt::CaseInsensitive) != 0)
        return fail(QStringLiteral("The change document is a Word document: its file name must end with \".docx\" (%1).")
                        .arg(options.outputPath));
    if (QFileInfo(options.outputPath).isDir())
        return fail(QStringLiteral("%1 is a folder.").arg(options.outputPath));
    // Stops early when no block has a check set, because such a document would hold only the title
    // fields.
    bool anyBlock = false;
    for (const auto& b : options.docTemplate->GetBlocks())
        anyBlock = anyBlock || b->HasAnyCheck();
    if (!anyBlock)
        return fail(QStringLiteral("The document template chooses nothing to put in the document."));

    // The copy holds the absolute path that attachments and Save use. ctx keeps a reference to it,
    // so it must outlive ctx.
    ChangeDocumentOptions opts = options;
    opts.outputPath = QFileInfo(options.outputPath).absoluteFilePath();
    // Attachments are written before the document, into its folder.
    if (!QDir().mkpath(QFileInfo(opts.outputPath).absolutePath()))
        return fail(QStringLiteral("The folder %1 cannot be made.").arg(QFileInfo(opts.outputPath).absolutePath()));
    DocxWriter doc;
    ChangeDocContext ctx(change, doc, opts);
    // A task with no name is titled by its zip file's base name.
    const QString taskName = change.GetChangeName().isEmpty() ? QFileInfo(change.GetZipFilePath()).completeBaseName()
                                                              : change.GetChangeName();
    doc.SetProperties(QStringLiteral("Change document: %1").arg(taskName), CCMCommonUtil::GetCurrentLoginUser());

    // An empty style file means the writer's built-in styles. A style file that fails does not
    // stop the document: the built-in styles stay, and a warning is written once the fields are
    // in.
    const QString style = options.docTemplate->GetDocTemplateFile();
    QString styleError;
    const bool styleOk = style.isEmpty() || (TemplateManager::CheckStyleFile(style, &styleError) &&
                                              doc.SetStyleFile(style, &styleError));

    doc.Heading(0, QStringLiteral("Change Document: %1").arg(taskName));
    const CChangeInfo info = change.GetChangeInfo();
    doc.Field(QStringLiteral("Task file"), QFileInfo(change.GetZipFilePath()).fileName());
    doc.Field(QStringLiteral("Created by"), info.GetCreatorName());
    doc.Field(QStringLiteral("Created"),
              CCMCommonUtil::TransoformSystimeForUI(CCMCommonUtil::UTCToSystemTime(info.GetCreateTime())));
    QStringList changes;
    for (const QString& id : change.GetConfigChangeList()) {
        const QString alias = change.GetChangeAlias(id);
        changes << (alias.isEmpty() ? id : QStringLiteral("%1 (%2)").arg(alias, id));
    }
    doc.Field(QStringLiteral("Changes"), changes.join(QStringLiteral(", ")));
    doc.Field(QStringLiteral("Devices"), QString::number(change.GetDeviceList().size()));
    doc.Field(QStringLiteral("Document produced"),
              QStringLiteral("%1 by %2").arg(CCMCommonUtil::GetTickCount(), CCMCommonUtil::GetCurrentLoginUser()));
    // Placed after the fields so the warning appears under the title block rather than above it.
    if (!styleOk)
        ctx.Warn(QStringLiteral("The Word style file was not used: %1").arg(styleError));

    // A reader's order: what and where, then what was sent and what it did, then how it went.
    for (int type : {NETWORKDOC_BLOCK_SUMMARY, NETWORKDOC_BLOCK_MAP, NETWORKDOC_BLOCK_CONFIG_CHANGE,
                     NETWORKDOC_BLOCK_HISTORY}) {
        // A type the template lacks yields a null block and is skipped.
        if (auto block = options.docTemplate->GetBlock(type))
            block->Write(ctx);
    }

    // Appears only if some block called AddAttachment. The column widths are in percent of the
    // text width.
    if (!ctx.Attachments().empty()) {
        doc.Heading(1, QStringLiteral("Attachments"));
        doc.Paragraph(QStringLiteral("These files were written beside this document:"));
        std::vector<DocxWriter::Row> rows{{"File", "Content"}};
        for (const auto& [path, description] : ctx.Attachments())
            rows.push_back({QFileInfo(path).fileName(), description});
        doc.Table(rows, {45, 55});
    }

    QString error;
    // Attachments were written earlier and stay on disk when this fails.
    if (!doc.Save(opts.outputPath, &error))
        return fail(error);
    r.documentPath = opts.outputPath;
    for (const auto& a : ctx.Attachments())
        r.attachments << a.first;
    r.warnings = ctx.Warnings();
    return true;
}

// Loads the stored template, produces the document and reports the outcome to the user in a
// message box.
bool ProduceChangeDocumentForUser(const CZChange& change, QWidget* parent, const QString& outputPath,
                                  const QString& dataFolderPath1, const QString& dataFolderPath2)
{
    const QString caption = QStringLiteral("Network Documentation");
    auto tmpl = NetworkDocTemplate::CreateNetworkDocTemplate(QString::fromLatin1(kChangeDocTemplateName));
    QString error;
    if (!tmpl->Load(TemplateManager::Instance()->GetTemplateFileName(QString::fromLatin1(kChangeDocTemplateName)), &error)) {
        ui::MessageBox(parent, error, caption, MB_OK | MB_ICONERROR);
        return false;
    }
    ChangeDocumentOptions options;
    options.docTemplate = tmpl;
    options.outputPath = outputPath;
    options.dataFolderPath1 = dataFolderPath1;
    options.dataFolderPath2 = dataFolderPath2;
    ChangeDocumentResult result;
    // The busy cursor is set and restored only when an application object exists.
    if (qApp)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const bool ok = ProduceChangeDocument(change, options, &result);
    if (qApp)
        QGuiApplication::restoreOverrideCursor();
    if (!ok) {
        ui::MessageBox(parent, QStringLiteral("The change document was not written.\n%1").arg(result.error), caption,
                       MB_OK | MB_ICONERROR);
        return false;
    }
    // The destination folder is remembered only after a successful write.
    CConf* conf = CConf::Instance();
    conf->SetValue(QStringLiteral("Deskline"), QStringLiteral("NetworkDocTemplatesDesPath"),
                   QFileInfo(result.documentPath).absolutePath());
    conf->Save();

    QString text = QStringLiteral("The change document was written to\n%1").arg(QDir::toNativeSeparators(result.documentPath));
    if (!result.attachments.isEmpty())
        text += QStringLiteral("\n\nwith %1 attached files beside it.").arg(result.attachments.size());
    if (!result.warnings.isEmpty())
        text += QStringLiteral("\n\nNot everything could be put in:\n- ") + result.warnings.join(QStringLiteral("\n- "));
    // Any warning turns the information icon into a warning icon.
    ui::MessageBox(parent, text, caption, MB_OK | (result.warnings.isEmpty() ? MB_ICONINFORMATION : MB_ICONWARNING));
    return true;
}
