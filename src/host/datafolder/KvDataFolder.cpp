/*
 * Holds a data folder's identity and reads and writes its datafolder.xml manifest with pugixml.
 * ReadFromFolder builds a new object from the manifest and gives null on a missing file,
 * unparsable XML, no datafolder element, an empty name or a type that is not positive.
 * WriteManifest writes the same attributes back through QSaveFile. The creation time lives as UTC
 * milliseconds and is stored as ISO 8601 text with milliseconds, so it reads back unchanged.
 */
#include "KvDataFolder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <pugixml.hpp>

#include <memory>
#include <sstream>

KvDataFolder::KvDataFolder(QString path, QString name, int type, QString taskName, qint64 createdMsUtc)
    : m_path(std::move(path)), m_name(std::move(name)), m_type(type), m_taskName(std::move(taskName)),
      m_created(createdMsUtc)
{
}

bool KvDataFolder::CheckIsValidName(const QString& name, QString& message)
{
    // A name of blanks only trims to empty and gets this message rather than the blank rule below.
    if (name.trimmed().isEmpty()) {
        message = QStringLiteral("Please enter a name for the DataFolder.");
        return false;
    }
    // Checked before the leading-dot rule so these two get their own message.
    if (name == "." || name == "..") {
        message = QStringLiteral("\"%1\" cannot be used as a DataFolder name.").arg(name);
        return false;
    }
    if (name.startsWith('.') || name.startsWith(' ') || name.endsWith(' ')) {
        message = QStringLiteral("A DataFolder name cannot begin with a dot or begin or end with a blank.");
        return false;
    }
    // QString::size counts UTF-16 code units, so a character outside the Basic Multilingual Plane
    // counts as two.
    if (name.size() > 120) {
        message = QStringLiteral("A DataFolder name can have at most 120 characters.");
        return false;
    }
    for (const QChar c : name) {
        // Codes below 0x20 and 0x7f (DEL) are control characters.
        if (c == '/' || c == '\\' || c.unicode() < 0x20 || c.unicode() == 0x7f) {
            message = QStringLiteral("A DataFolder name cannot contain \"/\", \"\\\" or control characters.");
            return false;
        }
        // The rest of the characters Windows forbids in file names.
        if (QStringLiteral("*?\"<>|").contains(c)) {
            message = QStringLiteral("A DataFolder name cannot contain any of the characters * ? \" < > |.");
            return false;
        }
    }
    // Cleared on success so a caller reusing `message` sees no stale text.
    message.clear();
    return true;
}

std::set<int> KvDataFolder::GetAllTypeExcludeMapConfig()
{
    return {TypeLive, TypeImport, TypeSchedule, TypeBenchmark};
}

std::unique_ptr<KvDataFolder> KvDataFolder::ReadFromFolder(const QString& path)
{
    QFile f(QDir(path).filePath(kManifestName));
    if (!f.open(QIODevice::ReadOnly))
        return nullptr;
    const QByteArray xml = f.readAll();
    pugi::xml_document doc;
    if (!doc.load_buffer(xml.constData(), xml.size()))
        return nullptr;
    const pugi::xml_node n = doc.child("datafolder");
    if (!n)
        return nullptr;
    const QString name = QString::fromUtf8(n.attribute("name").value());
    // as_int(0) gives 0 for a missing or non-numeric attribute, which the next check rejects.
    const int type = n.attribute("type").as_int(0);
    if (name.isEmpty() || type <= 0)
        return nullptr;
    // A missing or unparsable time becomes 0, which sorts such a folder first in the catalogue's
    // oldest-first lists.
    const QDateTime created = QDateTime::fromString(QString::fromUtf8(n.attribute("created").value()), Qt::ISODateWithMs);
    // The path is stored absolute; a manifest without a task attribute gives an empty task name.
    return std::make_unique<KvDataFolder>(QDir(path).absolutePath(), name, type,
                                          QString::fromUtf8(n.attribute("task").value()),
                                          created.isValid() ? created.toMSecsSinceEpoch() : 0);
}

bool KvDataFolder::WriteManifest(QString* error) const
{
    pugi::xml_document doc;
    pugi::xml_node decl = doc.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "UTF-8";
    pugi::xml_node n = doc.append_child("datafolder");
    // A format number for the manifest; ReadFromFolder does not read it.
    n.append_attribute("version") = 1;
    n.append_attribute("name") = m_name.toUtf8().constData();
    n.append_attribute("type") = m_type;
    n.append_attribute("task") = m_taskName.toUtf8().constData();
    // Written in UTC with milliseconds so that ReadFromFolder's ISODateWithMs parse gives back the
    // same millisecond value.
    n.append_attribute("created") =
        QDateTime::fromMSecsSinceEpoch(m_created, Qt::UTC).toString(Qt::ISODateWithMs).toUtf8().constData();
    std::ostringstream out;
    doc.save(out, "  ");
    // QSaveFile writes to a temporary file and replaces the manifest only on commit, so a failed
    // write leaves any old manifest as it was.
    QSaveFile f(QDir(m_path).filePath(kManifestName));
    const std::string text = out.str();
    // The checks short-circuit, so errorString describes whichever step failed first.
    if (!f.open(QIODevice::WriteOnly) || f.write(text.data(), static_cast<qint64>(text.size())) < 0 || !f.commit()) {
        if (error)
            *error = QStringLiteral("Cannot write the DataFolder description in \"%1\": %2").arg(m_path, f.errorString());
        return false;
    }
    return true;
}
