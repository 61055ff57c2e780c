/*
 * Lets every other event pass with 1. The close-all event also passes when there is no manager or
 * all tasks closed; otherwise it warns and refuses.
 */
#include "ChangeManagementSubscriber.h"
#include "ZChangeManager.h"

#include "MessageBox.h"

int CChangeManagementSubscriber::OnEvent(int event, int subCode, int, int, int)
{
    if (event != kEvent || subCode != kSubCodeCloseAll)
        return 1;
    IZChangeManager* manager = IZChangeManager::Instance();
    if (!manager || manager->CloseAllTasks())
        return 1;
    ui::MessageBox(nullptr, "There are some change management tasks still opened, you should close them first.");
    return 0;
}
