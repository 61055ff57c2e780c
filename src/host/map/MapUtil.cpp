/*
 * Builds a map from device name to visible interface names, either for one page or across all
 * pages of a map. Both Get functions clear the result first, read from a map open in a window when
 * there is one (through GuiMapCenter), and otherwise load from disk. The Collect functions merge
 * into an existing result and do not clear it.
 */
#include "MapUtil.h"

#include "GuiMapCenter.h"
#include "MapPath.h"
#include "ZMapDocument.h"

#include <QFileInfo>
#include <algorithm>

void MapUtil::CollectFromPage(const zmap::MapPage& page, MapDeviceInterfaces& result)
{
    for (const zmap::MapDevice& d : page.devices) {
        // operator[] creates the entry even when the device has no visible interfaces, so every
        // device appears in the result.
        std::vector<QString>& ifs = result[d.name];
        for (const QString& n : page.VisibleInterfaces(d.name)) {
            // Duplicates are dropped by exact comparison, keeping the first-seen order across
            // pages.
            if (std::find(ifs.begin(), ifs.end(), n) == ifs.end())
                ifs.push_back(n);
        }
    }
}

void MapUtil::CollectFromMap(const zmap::CZMapDocument& map, MapDeviceInterfaces& result)
{
    for (const zmap::MapPage& p : map.Pages())
        CollectFromPage(p, result);
}

bool MapUtil::GetDevicesAndInterfaceFromPage(const QString& pagePath, MapDeviceInterfaces& result)
{
    result.clear();
    if (pagePath.isEmpty())
        return false;
    QString pageName;
    if (const zmap::CZMapDocument* open = GuiMapCenter::Instance()->FindOpenDocumentByPage(pagePath, &pageName)) {
        int index = open->FindPage(pageName);
        // If the page's map is open but holds no page of that name, the result is false and empty;
        // the page file is not tried.
        if (index < 0)
            return false;
        CollectFromPage(*open->Page(index), result);
        return true;
    }
    zmap::MapPage page;
    if (!zmap::CZMapDocument::LoadPage(pagePath, page))
        return false;
    CollectFromPage(page, result);
    return true;
}

bool MapUtil::GetDevicesAndInterfaceFromMap(const QString& zipPath, MapDeviceInterfaces& result)
{
    result.clear();
    if (zipPath.isEmpty())
        return false;
    if (const zmap::CZMapDocument* open = GuiMapCenter::Instance()->FindOpenDocument(zipPath)) {
        CollectFromMap(*open, result);
        return true;
    }
    // A map file that does not exist counts as an empty map: the result is true and empty.
    if (!QFileInfo::exists(zipPath))
        return true;
    zmap::CZMapDocument doc;
    if (!doc.Load(zipPath))
        return false;
    CollectFromMap(doc, result);
    return true;
}
