/*
 * Registers the timeline's pictures and its three popup menus with the platform's registries
 * exactly once per process, however often it is called. std::call_once makes any concurrent first
 * callers wait until the single registration has finished, so none of them can see half-registered
 * resources.
 */
#include "TimelineResources.h"
#include "Menu.h"
#include "TimelineIds.h"
#include "TimelinePictures.h"
#include <mutex>

namespace timeline {

void RegisterTimelineResources()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // Pictures come first in the same once block, so PictureImage, which calls this function
        // before reading the registry, always finds the picture factories in place.
        RegisterPictures();
        // Each menu is a single popup whose items carry the command numbers the task window
        // handles. The control shows that first submenu for the element type registered with it.
        ui::RegisterMenu(IDR_MENU_TM_REVIEW, {ui::Popup(QStringLiteral("Review"),
                                                        {ui::Cmd(ID_TM_VIEW_REVIEW_TASK, QStringLiteral("Review...")),
                                                         ui::Cmd(ID_TM_DELETE_REVIEW_TASK, QStringLiteral("Delete"))})});
        ui::RegisterMenu(IDR_MENU_TM_EXECUTE,
                         {ui::Popup(QStringLiteral("Execute"),
                                    {ui::Cmd(ID_TM_VIEW_EXECUTION_LOG, QStringLiteral("Review...")),
                                     ui::Cmd(ID_TM_DEL_EXECUTE, QStringLiteral("Delete"))})});
        ui::RegisterMenu(IDR_MENU_TM_BENCHMARK,
                         {ui::Popup(QStringLiteral("Benchmark"),
                                    {ui::Cmd(ID_TM_VIEW_CLI_COMMAND_RESULT, QStringLiteral("Review...")),
                                     ui::Cmd(ID_TM_SET_FIRST_DATAFOLDER, QStringLiteral("Set as First DataFolder")),
                                     ui::Cmd(ID_TM_SET_SECOND_DATAFOLDER, QStringLiteral("Set as Second DataFolder")),
                                     ui::Cmd(ID_TM_DEL_BENCHMARK, QStringLiteral("Delete"))})});
    });
}

} // namespace timeline
