#pragma once
// The workspace's catalogues of CLI command sets, kept as XML in <workspace>/showcmd/
// (docs/workspace.md):
//   procedures.xml  command procedures: a name (alias) and the commands run for it, whose
//                   outputs are saved together in one file of a data folder;
//   templates.xml   command templates: a name and a list of CLI commands added to a plan at once.
// Both are read on each use and written through a temporary file renamed over the old one.
// Names are unique without regard to case and are trimmed; commands are trimmed, empty ones
// dropped.
#include "retrieval/SeedRouterAssistant.h"

#include <QString>
#include <QStringList>
#include <vector>

class TopoDevice;

struct CShowCmdSet {
    QString name;
    QString description;
    QStringList commands;
};

class CShowCmdCatalog {
public:
    enum Kind { Procedures, Templates };
    explicit CShowCmdCatalog(Kind kind) : m_kind(kind) {}

    // The catalogue file of the open workspace (empty while none is open).
    QString FilePath() const;
    // Everything in the file, in its order; empty when there is no file. False (with `error`)
    // when the file exists but cannot be read.
    bool Load(std::vector<CShowCmdSet>& sets, QString* error = nullptr) const;
    bool Save(const std::vector<CShowCmdSet>& sets, QString* error = nullptr) const;
    // Adds or replaces (by name, ignoring case; `oldName` renames) one set. False with a
    // message for the user for an empty name, a name used by another set, or a write failure.
    bool Put(const CShowCmdSet& set, const QString& oldName, QString* error = nullptr) const;
    bool Remove(const QString& name, QString* error = nullptr) const;
    bool Find(const QString& name, CShowCmdSet& out) const;

private:
    Kind m_kind;
};

class CObjectGroupManager {
public:
    static CObjectGroupManager* Instance();
    // The command procedure called `alias` as a table entry of the retrieval for `device`;
    // false when the workspace has no such procedure.
    bool GetNCTEntryByAlias(const QString& alias, const TopoDevice& device, CNCTEntry& entry) const;
    // The names of every command procedure of the workspace.
    QStringList GetProcedureNames() const;
};
