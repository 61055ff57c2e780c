/*
 * Keeps a template's blocks, at most one per type, and reads and writes them as XML. Load creates
 * each block through the block factory and sets its checks from the param elements. Save writes
 * every check id a block lists, with its value as 1 or 0, which Load reads back.
 */
#include "NetworkDocTemplate.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <pugixml.hpp>
#include <sstream>

std::shared_ptr<NetworkDocTemplate> NetworkDocTemplate::CreateNetworkDocTemplate(const QString& name)
{
    return std::shared_ptr<NetworkDocTemplate>(new NetworkDocTemplate(name));
}

bool NetworkDocTemplate::AddBlock(std::shared_ptr<NetworkDocBlock> block)
{
    if (!block)
        return false;
    // Replacing in place keeps the earlier block's position, so in a file with two blocks of type
    // 114, the second one takes the place where the first stood.
    for (auto& b : m_blocks) {
        if (b->GetType() == block->GetType()) {
            b = std::move(block);
            return true;
        }
    }
    m_blocks.push_back(std::move(block));
    return true;
}

std::shared_ptr<NetworkDocBlock> NetworkDocTemplate::GetBlock(int type) const
{
    for (const auto& b : m_blocks) {
        if (b->GetType() == type)
            return b;
    }
    return nullptr;
}

void NetworkDocTemplate::Clear()
{
    m_blocks.clear();
    m_styleFile.clear();
}

bool NetworkDocTemplate::Load(const QString& path, QString* error)
{
    auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    // A missing path or a folder is refused before pugixml is asked to read it.
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return fail(QStringLiteral("The document template %1 does not exist.").arg(path));
    pugi::xml_document xml;
    const pugi::xml_parse_result parsed = xml.load_file(QFile::encodeName(path).constData());
    if (!parsed)
        return fail(QStringLiteral("The document template %1 cannot be read: %2.").arg(path, parsed.description()));
    pugi::xml_node root = xml.child("networkdoctemplate");
    if (!root)
        return fail(QStringLiteral("%1 is not a document template.").arg(path));
    // A missing version attribute reads as 0 and is accepted; only versions above kFormatVersion
    // are refused.
    if (root.attribute("version").as_int(0) > kFormatVersion)
        return fail(QStringLiteral("The document template %1 was written by a newer version.").arg(path));

    // Blocks are gathered in a local list, and the members are assigned only after parsing has
    // succeeded, so a refused file leaves the template as it was.
    std::vector<std::shared_ptr<NetworkDocBlock>> blocks;
    for (pugi::xml_node b : root.children("block")) {
        // A missing type reads as -1, and CreateClass returns null for it or for any unregistered
        // number, so that block is skipped.
        auto block = DynCreateClassFactory<NetworkDocBlock>::Instance()->CreateClass(b.attribute("type").as_int(-1));
        if (!block)
            continue;
        for (pugi::xml_node p : b.children("param"))
            block->SetCheck(p.attribute("id").as_int(-1), p.attribute("value").as_int(0) == 1);
        blocks.push_back(block);
    }
    // The name stored in the file replaces the name the template was created with.
    m_name = QString::fromUtf8(root.attribute("name").as_string());
    m_styleFile = QString::fromUtf8(root.attribute("style").as_string());
    m_blocks.clear();
    for (auto& b : blocks)
        AddBlock(b);
    return true;
}

bool NetworkDocTemplate::Save(const QString& path, QString* error) const
{
    pugi::xml_document xml;
    pugi::xml_node decl = xml.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "UTF-8";
    pugi::xml_node root = xml.append_child("networkdoctemplate");
    root.append_attribute("version") = kFormatVersion;
    root.append_attribute("name") = m_name.toUtf8().constData();
    root.append_attribute("style") = m_styleFile.toUtf8().constData();
    for (const auto& b : m_blocks) {
        pugi::xml_node bn = root.append_child("block");
        bn.append_attribute("type") = b->GetType();
        for (int id : b->GetCheckIds()) {
            pugi::xml_node pn = bn.append_child("param");
            pn.append_attribute("id") = id;
            pn.append_attribute("value") = b->GetCheck(id) ? 1 : 0;
        }
    }
    std::ostringstream out;
    xml.save(out, "  ");
    const std::string text = out.str();

    QDir().mkpath(QFileInfo(path).absolutePath());
    // QSaveFile writes to a temporary file and renames it over the path only on commit; on any
    // failure before that, the earlier file stays as it was.
    QSaveFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::WriteOnly) ||
        file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size()) ||
        !file.commit()) {
        if (error)
            *error = QStringLiteral("The document template cannot be written to %1.").arg(path);
        return false;
    }
    return true;
}
