#pragma once
// Device symbols by inventory sub-type: one 16 x 16 picture per kind of device (router,
// switch, layer-3 switch, firewall, unknown), shared by the device tree and the pickers.
#include <QImage>
#include <vector>

class CSymbolManager {
public:
    static CSymbolManager* Instance();

    // The device symbols in image-list order; index 0 is the unknown device.
    std::vector<QImage> GetImageListForDevice() const;
    // The index of a sub-type's symbol in GetImageListForDevice (0 for an unknown sub-type).
    int GetImageListIndex(int subType) const;

private:
    CSymbolManager() = default;
};
