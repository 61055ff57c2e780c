/*
 * Keeps three process-wide registries, keyed by template id, command id and gate name, each a
 * std::map built on first use. Registering an existing key replaces its callback, and lookups on
 * an absent key return null or false.
 */
#include "StepPages.h"

#include <map>

namespace {
std::map<int, StepPageCreator>& Creators()
{
    // A function-local static exists from its first use on, so registrations from other files'
    // static initialisers work whatever order those initialisers run in.
    static std::map<int, StepPageCreator> creators;
    return creators;
}
std::map<unsigned int, TaskCommandHandler>& Commands()
{
    static std::map<unsigned int, TaskCommandHandler> commands;
    return commands;
}
std::map<std::string, ExecuteGate>& Gates()
{
    static std::map<std::string, ExecuteGate> gates;
    return gates;
}
} // namespace

bool RegisterStepPage(int templateId, StepPageCreator creator)
{
    if (!creator)
        return false;
    Creators()[templateId] = std::move(creator);
    return true;
}

void UnregisterStepPage(int templateId)
{
    Creators().erase(templateId);
}

bool IsStepPageRegistered(int templateId)
{
    return Creators().count(templateId) != 0;
}

QWidget* CreateStepPage(int templateId, CZChange* change, CDlgChangeManagement* window, QWidget* parent)
{
    auto it = Creators().find(templateId);
    // An unknown template yields null, the same result as a creator that made nothing.
    return it == Creators().end() ? nullptr : it->second(change, window, parent);
}

bool RegisterTaskCommand(unsigned int commandId, TaskCommandHandler handler)
{
    if (!handler)
        return false;
    Commands()[commandId] = std::move(handler);
    return true;
}

void UnregisterTaskCommand(unsigned int commandId)
{
    Commands().erase(commandId);
}

bool RunTaskCommand(unsigned int commandId, CDlgChangeManagement& window)
{
    auto it = Commands().find(commandId);
    if (it == Commands().end())
        return false;
    // A copy: the handler may register or unregister commands while it runs.
    TaskCommandHandler handler = it->second;
    handler(window);
    return true;
}

bool RegisterExecuteGate(const std::string& name, ExecuteGate gate)
{
    if (!gate)
        return false;
    Gates()[name] = std::move(gate);
    return true;
}

void UnregisterExecuteGate(const std::string& name)
{
    Gates().erase(name);
}

bool CheckExecuteGates(CZChange& change, const std::string& changeId, int direction, QString& refusal)
{
    // Copies: a gate may register or unregister gates while it runs.
    const auto gates = Gates();
    // std::map iterates in name order, so when several gates refuse, the gate whose name sorts
    // first supplies the refusal.
    for (const auto& [name, gate] : gates) {
        QString text;
        if (!gate(change, changeId, direction, text)) {
            refusal = text;
            return false;
        }
    }
    // Cleared on success so that a stale message from an earlier check does not remain.
    refusal.clear();
    return true;
}
