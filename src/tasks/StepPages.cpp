#include "StepPages.h"

#include <map>

namespace {
std::map<int, StepPageCreator>& Creators()
{
    static std::map<int, StepPageCreator> creators;
    return creators;
}
std::map<unsigned int, TaskCommandHandler>& Commands()
{
    static std::map<unsigned int, TaskCommandHandler> commands;
    return commands;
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
