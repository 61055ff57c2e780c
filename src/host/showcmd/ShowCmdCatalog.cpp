/*
 * Reads and writes the workspace's XML catalogues of named CLI command sets, one file per Kind
 * under the current baseline file system's root, and serves command procedures to retrieval
 * planning. No catalogue is held in memory. Put, Remove and Find each Load the whole file and
 * search or change the vector, and Put and Remove then Save it back whole. Load skips unnamed sets
 * and empty commands, and Save writes trimmed names and cleaned commands, so a round trip keeps
 * only what passes that cleaning. CObjectGroupManager is a single process-wide instance that reads
 * the Procedures catalogue again on every call.
 */
#include "ShowCmdCatalog.h"

#include "KvFileSystem.h"
#include "netdata/NetworkData.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <pugixml.hpp>
#include <sstream>

namespace {

const char* RootName(CShowCmdCatalog::Kind kind)
{
    return kind == CShowCmdCatalog::Procedures ? "procedures" : "templates";
}

const char* ItemName(CShowCmdCatalog::Kind kind)
{
    return kind == CShowCmdCatalog::Procedures ? "procedure" : "template";
}

QString Text(const pugi::xml_node& n, const char* attr)
{
    return QString::fromUtf8(n.attribute(attr).as_string());
}

QStringList Clean(const QStringList& commands)
{
    QStringList out;
    for (const QString& c : commands) {
        const QString t = c.trimmed();
        if (!t.isEmpty())
            out << t;
    }
    return out;
}

bool Fail(QString* error, const QString& why)
{
    if (error)
        *error = why;
    return false;
}

} // namespace

QString CShowCmdCatalog::FilePath() const
{
    const KvFileSystem* fs = KvFileSystem::GetCurrBaselineFileSystem();
    if (!fs)
        return {};
    return QDir(fs->GetRootFolder()).filePath(QStringLiteral("showcmd/%1.xml").arg(QLatin1String(RootName(m_kind))));
}

bool CShowCmdCatalog::Load(std::vector<CShowCmdSet>& sets, QString* error) const
{
    sets.clear();
    const QString path = FilePath();
    // A workspace with no catalogue yet is not an error: the caller gets an empty list and true.
    if (path.isEmpty() || !QFileInfo::exists(path))
        return true;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return Fail(error, QStringLiteral("Cannot read %1: %2").arg(path, f.errorString()));
    const QByteArray data = f.readAll();
    pugi::xml_document doc;
    const pugi::xml_parse_result r = doc.load_buffer(data.constData(), data.size());
    if (!r)
        return Fail(error, QStringLiteral("%1 is not a valid catalogue: %2").arg(path, QString::fromUtf8(r.description())));
    // The root element must match this catalogue's Kind, so a file with another root fails here
    // instead of loading as an empty list.
    const pugi::xml_node root = doc.child(RootName(m_kind));
    if (!root)
        return Fail(error, QStringLiteral("%1 is not a catalogue of %2.").arg(path, QLatin1String(RootName(m_kind))));
    for (pugi::xml_node n : root.children(ItemName(m_kind))) {
        CShowCmdSet s;
        s.name = Text(n, "name").trimmed();
        s.description = QString::fromUtf8(n.child("description").text().as_string());
        for (pugi::xml_node c : n.children("command"))
            s.commands << QString::fromUtf8(c.text().as_string());
        s.commands = Clean(s.commands);
        // Items without a name are skipped, so they are not written back by the next Save.
        if (!s.name.isEmpty())
            sets.push_back(std::move(s));
    }
    return true;
}

bool CShowCmdCatalog::Save(const std::vector<CShowCmdSet>& sets, QString* error) const
{
    const QString path = FilePath();
    if (path.isEmpty())
        return Fail(error, QStringLiteral("No workspace is open."));
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child(RootName(m_kind));
    root.append_attribute("version") = 1;
    for (const CShowCmdSet& s : sets) {
        pugi::xml_node n = root.append_child(ItemName(m_kind));
        n.append_attribute("name") = s.name.trimmed().toUtf8().constData();
        if (!s.description.isEmpty())
            n.append_child("description").text() = s.description.toUtf8().constData();
        for (const QString& c : Clean(s.commands))
            n.append_child("command").text() = c.toUtf8().constData();
    }
    std::ostringstream out;
    doc.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return Fail(error, QStringLiteral("Cannot create the folder of %1.").arg(path));
    // QSaveFile writes to a temporary file and replaces the catalogue only on commit, so a failed
    // write leaves the old file in place.
    QSaveFile f(path);
    const QByteArray bytes = QByteArray::fromStdString(out.str());
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
        return Fail(error, QStringLiteral("Cannot write %1: %2").arg(path, f.errorString()));
    return true;
}

bool CShowCmdCatalog::Put(const CShowCmdSet& set, const QString& oldName, QString* error) const
{
    CShowCmdSet clean = set;
    clean.name = set.name.trimmed();
    clean.commands = Clean(set.commands);
    if (clean.name.isEmpty())
        return Fail(error, QStringLiteral("Please enter a name."));
    std::vector<CShowCmdSet> sets;
    if (!Load(sets, error))
        return false;
    // A new set (no old name) may not take a used name; an edited one may keep its own.
    const QString replaced = oldName.trimmed();
    int at = -1;
    for (int i = 0; i < static_cast<int>(sets.size()); ++i) {
        // Example with sets "Arp" and "Mac": a Put of "mac" with oldName "Arp" fails, because
        // "Mac" is another set. A Put of "ARP" with oldName "arp" replaces index 0, because the
        // old entry is exempt from the clash check.
        const bool isOld = !replaced.isEmpty() && sets[i].name.compare(replaced, Qt::CaseInsensitive) == 0;
        if (isOld)
            at = i;
        else if (sets[i].name.compare(clean.name, Qt::CaseInsensitive) == 0)
            return Fail(error, QStringLiteral("The name \"%1\" is used already.").arg(clean.name));
    }
    // If oldName is not found in the file, at stays -1 and the set is appended as a new one.
    if (at >= 0)
        sets[at] = clean;
    else
        sets.push_back(clean);
    return Save(sets, error);
}

bool CShowCmdCatalog::Remove(const QString& name, QString* error) const
{
    std::vector<CShowCmdSet> sets;
    if (!Load(sets, error))
        return false;
    const auto before = sets.size();
    std::erase_if(sets, [&](const CShowCmdSet& s) { return s.name.compare(name.trimmed(), Qt::CaseInsensitive) == 0; });
    // When nothing matched, the file is left untouched, and removing a missing name still counts
    // as success.
    if (sets.size() == before)
        return true;
    return Save(sets, error);
}

bool CShowCmdCatalog::Find(const QString& name, CShowCmdSet& out) const
{
    std::vector<CShowCmdSet> sets;
    // A load failure returns false just like a missing name; otherwise the first match, ignoring
    // case, is copied out.
    if (!Load(sets))
        return false;
    for (const CShowCmdSet& s : sets)
        if (s.name.compare(name.trimmed(), Qt::CaseInsensitive) == 0) {
            out = s;
            return true;
        }
    return false;
}

CObjectGroupManager* CObjectGroupManager::Instance()
{
    static CObjectGroupManager instance;
    return &instance;
}

bool CObjectGroupManager::GetNCTEntryByAlias(const QString& alias, const TopoDevice& device, CNCTEntry& entry) const
{
    // Procedures are the same for every device; a device the network data does not know is
    // still given the entry, and its login failure says the rest.
    (void)device;
    CShowCmdSet set;
    // The name is matched ignoring case, so an alias "BGP" finds a procedure saved as "bgp", but
    // the entry keeps the caller's "BGP".
    if (!CShowCmdCatalog(CShowCmdCatalog::Procedures).Find(alias, set))
        return false;
    entry.alias = alias; // the plan's own text: results are matched against it
    entry.commands = set.commands;
    return true;
}

QStringList CObjectGroupManager::GetProcedureNames() const
{
    std::vector<CShowCmdSet> sets;
    // A load error is not reported here; Load has already cleared the vector, so the result is an
    // empty list.
    CShowCmdCatalog(CShowCmdCatalog::Procedures).Load(sets);
    QStringList names;
    for (const CShowCmdSet& s : sets)
        names << s.name;
    return names;
}
