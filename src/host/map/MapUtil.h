#pragma once
// Reading devices and their visible interfaces from a map page or from a whole map, as the
// change definition imports them.
#include <QString>
#include <map>
#include <vector>

namespace zmap {
class CZMapDocument;
struct MapPage;
}

// Device name -> its visible interfaces (possibly none), devices in ascending name order.
using MapDeviceInterfaces = std::map<QString, std::vector<QString>>;

class MapUtil {
public:
    // The devices of one page. `pagePath` is a page file (CMapPath); when the page belongs to a
    // map that is open in a map window, the window's current contents are read, unsaved edits
    // included. False (result empty) when the page cannot be read.
    static bool GetDevicesAndInterfaceFromPage(const QString& pagePath, MapDeviceInterfaces& result);
    // The devices of every page of the map file `zipPath` (an open map is read from its window).
    // A device on several pages appears once, with the union of its interfaces in first-seen
    // order. False (result empty) when the map cannot be read; a missing map file is an empty
    // map and gives true with an empty result.
    static bool GetDevicesAndInterfaceFromMap(const QString& zipPath, MapDeviceInterfaces& result);

    // The same over documents already in memory.
    static void CollectFromPage(const zmap::MapPage& page, MapDeviceInterfaces& result);
    static void CollectFromMap(const zmap::CZMapDocument& map, MapDeviceInterfaces& result);
};
