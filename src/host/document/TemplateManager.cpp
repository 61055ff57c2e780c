/*
 * Resolves the folders and files of templates and style files below the user's data folder, lists
 * the stored style files, and checks whether a chosen file can give styles. Names are joined
 * through Pathname::SafeJoin and come back as an empty path when that fails or the name holds a
 * slash, so callers must test for an empty result.
 */
#include "TemplateManager.h"

#include "KvFileSystem.h"
#include "Pathname.h"

#include <QDir>
#include <algorithm>
#include <QFileInfo>
#include <zip.h>

TemplateManager* TemplateManager::Instance()
{
    // Created on the first call and kept until the program exits.
    static TemplateManager manager;
    return &manager;
}

QString TemplateManager::GetTemplateFolder() const
{
    return Pathname::join(KvFileSystem::GetUserDataFolder(), QStringLiteral("document/templates"));
}

QString TemplateManager::GetStyleFolder() const
{
    return Pathname::join(KvFileSystem::GetUserDataFolder(), QStringLiteral("document/styles"));
}

QString TemplateManager::GetTemplateFileName(const QString& name) const
{
    QString out;
    if (!Pathname::SafeJoin(GetTemplateFolder(), name + QStringLiteral(".xml"), out) || name.contains('/'))
        return QString();
    return out;
}

QString TemplateManager::GetDocTemplateFileName(const QString& styleName) const
{
    QString out;
    if (styleName.isEmpty() || styleName.contains('/') || !Pathname::SafeJoin(GetStyleFolder(), styleName, out))
        return QString();
    return out;
}

QStringList TemplateManager::GetAllDocTemplate() const
{
    QStringList names = QDir(GetStyleFolder()).entryList(QDir::Files | QDir::NoDotAndDotDot);
    // A copy being written (".<name>.XXXXXX" of QSaveFile) is not a style yet.
    names.erase(std::remove_if(names.begin(), names.end(), [](const QString& n) { return n.startsWith('.'); }),
                names.end());
    // Case-insensitive order puts "beta.docx" after "Alpha.docx", where a plain comparison would
    // place every capitalised name first.
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return names;
}

bool TemplateManager::IsExistDocName(const QString& styleName) const
{
    const QString path = GetDocTemplateFileName(styleName);
    // A path that exists but is a folder does not count as a stored style.
    return !path.isEmpty() && QFileInfo(path).isFile();
}

void TemplateManager::GetOpenFileFilter(const QString& /*name*/, QString& defaultExtension, QString& filter) const
{
    // Whatever the name ends with, what is written is an OOXML document; offering ".doc" would
    // give a Word 97 name to a file that is not one.
    defaultExtension = QStringLiteral("docx");
    filter = QStringLiteral("Word Document(*.docx)|*.docx||");
}

bool TemplateManager::CheckStyleFile(const QString& path, QString* error)
{
    auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    // Only the last suffix counts, lowercased: "Corporate.DOCX" passes and "Corporate.docx.bak"
    // does not.
    const QString ext = QFileInfo(path).suffix().toLower();
    if (ext == QLatin1String("doc") || ext == QLatin1String("dot"))
        return fail(QStringLiteral("\"%1\" is a Word 97-2003 file, whose styles cannot be read. Save it as a Word "
                                   "document (.docx) and select that file.")
                        .arg(QFileInfo(path).fileName()));
    if (ext != QLatin1String("docx") && ext != QLatin1String("dotx"))
        return fail(QStringLiteral("\"%1\" is not a Word document (.docx).").arg(QFileInfo(path).fileName()));
    int err = 0;
    zip_t* zip = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &err);
    if (!zip)
        return fail(QStringLiteral("\"%1\" cannot be read as a Word document.").arg(QFileInfo(path).fileName()));
    // A zip without word/styles.xml, such as a plain archive renamed to .docx, opens fine but has
    // no styles to take.
    const bool hasStyles = zip_name_locate(zip, "word/styles.xml", 0) >= 0;
    // The zip was opened read-only, and zip_discard closes it without writing anything back.
    zip_discard(zip);
    if (!hasStyles)
        return fail(QStringLiteral("\"%1\" holds no styles.").arg(QFileInfo(path).fileName()));
    return true;
}
