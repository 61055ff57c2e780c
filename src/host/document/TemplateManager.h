#pragma once
// Where document templates and Word style files are kept: below the user's data folder,
// "document/templates/<name>.xml" and "document/styles/<style file name>". Style names are file
// names ("Corporate.docx"); a name that is not one safe file name gets an empty path, so no
// style name can reach a file outside the styles folder. UI thread only.
#include <QString>
#include <QStringList>

class TemplateManager {
public:
    static TemplateManager* Instance();

    QString GetTemplateFolder() const;
    QString GetStyleFolder() const;
    // The file of the template `name` (empty for an unsafe name).
    QString GetTemplateFileName(const QString& name) const;
    // The file of the style `styleName` (empty for an empty or unsafe name). It may not exist.
    QString GetDocTemplateFileName(const QString& styleName) const;
    // Names of the stored style files, sorted without regard to case.
    QStringList GetAllDocTemplate() const;
    bool IsExistDocName(const QString& styleName) const;
    // The default extension (without the dot) and the classic filter string for saving a
    // document named like `name`. Documents are written as .docx whatever the name says.
    void GetOpenFileFilter(const QString& name, QString& defaultExtension, QString& filter) const;

    // True when a file can serve as a style file: a .docx/.dotx (by its name) that is a zip
    // holding word/styles.xml. `error` says why not (a .doc file is refused with its reason).
    static bool CheckStyleFile(const QString& path, QString* error = nullptr);

private:
    TemplateManager() = default;
};
