#pragma once
// Produces the change document of a task: a Word document (.docx) with the blocks a document
// template chooses, and the attachments those blocks ask for, written beside the document
// ("<document base name> - <what>.<ext>") and listed at its end.
//
// The one way documents are made: the Document step (after the Export Document dialog) and
// the headless runner both call ProduceChangeDocument.
//
//   ChangeDocumentOptions options;
//   options.docTemplate = tmpl;             // blocks, parameters and style file
//   options.outputPath = "/tmp/ChangeDoc.docx";
//   options.dataFolderPath1 = before;       // configuration comparison (block 114, 1704)
//   options.dataFolderPath2 = after;
//   ChangeDocumentResult result;
//   if (!ProduceChangeDocument(*change, options, &result)) show(result.error);
#include "NetworkDocTemplate.h"
#include <QString>
#include <QStringList>
#include <memory>

class CZChange;
class DocxWriter;
class QWidget;

struct ChangeDocumentOptions {
    std::shared_ptr<const NetworkDocTemplate> docTemplate;
    QString outputPath;      // must end with ".docx"
    QString dataFolderPath1; // compared: first (before) ...
    QString dataFolderPath2; // ... and second (after)
};

struct ChangeDocumentResult {
    QString documentPath;
    QStringList attachments; // files written beside the document
    QStringList warnings;    // parts that could not be put in (the document was still written)
    QString error;           // why nothing was written
};

// False, with the reason in `result->error`, when the document could not be written (no task,
// no template, a name that is not .docx, a file that cannot be written). A block part that
// cannot be filled (a style file that cannot be read, a data folder that is missing, a map that
// cannot be read) is said in the document and listed in `result->warnings`.
bool ProduceChangeDocument(const CZChange& change, const ChangeDocumentOptions& options, ChangeDocumentResult* result);

// The name of the template the Export Document dialog saves.
constexpr const char* kChangeDocTemplateName = "ZChange";

// The Document step on the user's side: loads the stored "ZChange" template, produces the
// document with a busy cursor, tells the user where it went (or why not), and remembers the
// destination folder (section "Deskline", key "NetworkDocTemplatesDesPath"). UI thread only.
bool ProduceChangeDocumentForUser(const CZChange& change, QWidget* parent, const QString& outputPath,
                                  const QString& dataFolderPath1, const QString& dataFolderPath2);

// What a block writes into and where it leaves attachments.
class ChangeDocContext {
public:
    ChangeDocContext(const CZChange& change, DocxWriter& doc, const ChangeDocumentOptions& options)
        : m_change(change), m_doc(doc), m_options(options)
    {
    }
    const CZChange& Change() const { return m_change; }
    DocxWriter& Doc() { return m_doc; }
    const ChangeDocumentOptions& Options() const { return m_options; }

    // "<folder of the document>/<base name> - <what>.<ext>"
    QString AttachmentPath(const QString& what, const QString& ext) const;
    void AddAttachment(const QString& path, const QString& description);
    const std::vector<std::pair<QString, QString>>& Attachments() const { return m_attachments; }
    // A part that could not be put in: said in the document and reported to the caller.
    void Warn(const QString& text);
    const QStringList& Warnings() const { return m_warnings; }

private:
    const CZChange& m_change;
    DocxWriter& m_doc;
    const ChangeDocumentOptions& m_options;
    std::vector<std::pair<QString, QString>> m_attachments;
    QStringList m_warnings;
};
