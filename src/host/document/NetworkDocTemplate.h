#pragma once
// A document template: which blocks a document holds, with their parameters, and the Word style
// file whose styles format it. Stored as a small XML file (docs/document.md):
//
//   <networkdoctemplate version="1" name="ZChange" style="/home/me/.../styles/Corporate.docx">
//     <block type="114"><param id="1700" value="1"/>...</block>
//   </networkdoctemplate>
#include "NetworkDocBlock.h"
#include <QString>
#include <memory>
#include <vector>

class NetworkDocTemplate {
public:
    static constexpr int kFormatVersion = 1;

    // An empty template of that name.
    static std::shared_ptr<NetworkDocTemplate> CreateNetworkDocTemplate(const QString& name);

    QString GetName() const { return m_name; }
    // The Word style file (a .docx whose styles the document takes); empty: built-in styles.
    void SetDocTemplateFile(const QString& path) { m_styleFile = path; }
    QString GetDocTemplateFile() const { return m_styleFile; }

    // Adds a block; a block of the same type replaces the earlier one (a template holds each
    // block once). False for a null block.
    bool AddBlock(std::shared_ptr<NetworkDocBlock> block);
    // The block of that type, or null.
    std::shared_ptr<NetworkDocBlock> GetBlock(int type) const;
    const std::vector<std::shared_ptr<NetworkDocBlock>>& GetBlocks() const { return m_blocks; }
    void Clear();

    // Reads a template file; false (template unchanged) when it is missing or not a template
    // (`error` says why). Blocks of unknown types and unknown parameters are skipped.
    bool Load(const QString& path, QString* error = nullptr);
    // Writes the template through a temporary file renamed over `path` (folder created).
    bool Save(const QString& path, QString* error = nullptr) const;

private:
    explicit NetworkDocTemplate(QString name) : m_name(std::move(name)) {}
    QString m_name;
    QString m_styleFile;
    std::vector<std::shared_ptr<NetworkDocBlock>> m_blocks;
};
