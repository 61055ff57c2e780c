#pragma once
// A map: named pages, each holding devices (with their interfaces and a position) and links
// between device interfaces. The file format is described in docs/map-file.md.
//
// Plain data with checked edits; no widget. The map window and the page views draw it, the
// map utilities read devices and interfaces from it.
#include <QPointF>
#include <QString>
#include <vector>

namespace zmap {

// Kinds of device the map draws with its own symbol. Unknown kinds read from a file become Other.
enum class DeviceKind { Router, Switch, Firewall, Server, Other };
QString DeviceKindName(DeviceKind kind);          // "router", "switch", ...
DeviceKind DeviceKindFromName(const QString& name); // Other for anything unknown

struct MapInterface {
    QString name;
    // A visible interface is drawn next to its device and counts as an interface of the device
    // for the map utilities. Interfaces that links use are always shown.
    bool visible = true;
};

struct MapDevice {
    QString name;                         // host name; unique on its page (case-insensitive)
    DeviceKind kind = DeviceKind::Router;
    QPointF pos;                          // centre, in page coordinates
    std::vector<MapInterface> interfaces; // in the order added; names unique per device
};

struct MapLink {
    QString fromDevice;
    QString fromInterface; // may be empty: a link drawn between devices without interfaces
    QString toDevice;
    QString toInterface;
};

struct MapPage {
    QString name; // unique in the map (case-insensitive)
    std::vector<MapDevice> devices;
    std::vector<MapLink> links;

    MapDevice* FindDevice(const QString& name);
    const MapDevice* FindDevice(const QString& name) const;
    // Interfaces of a device that the map shows: those marked visible plus those that links
    // use, in the device's order, then link interfaces the device does not list, in link order.
    std::vector<QString> VisibleInterfaces(const QString& device) const;
};

// Limits that keep a hostile or broken file from exhausting memory or drawing.
constexpr int kMaxPages = 1000;
constexpr int kMaxDevicesPerPage = 10000;
constexpr int kMaxLinksPerPage = 50000;
constexpr int kMaxInterfacesPerDevice = 2000;
constexpr int kMaxNameLength = 200;
constexpr double kMaxCoordinate = 1.0e6;
// Largest map or page file read; far above a map at the limits above in practice.
constexpr qint64 kMaxMapFileBytes = qint64(64) << 20;

// True when `name` can name a page, a device or an interface: not empty after trimming, at most
// kMaxNameLength characters, no control characters.
bool IsValidName(const QString& name);

class CZMapDocument {
public:
    static constexpr int kFormatVersion = 1;

    CZMapDocument() = default;

    // ---- files ---------------------------------------------------------------------------
    // Reads a map file. False (and the document unchanged) when the file is missing, not a map,
    // of a newer format version, or malformed XML; `error` says why. Elements that are wrong
    // on their own (a device without a name, a duplicate, a link to a device not on its page)
    // are left out and counted in `skipped`.
    bool Load(const QString& path, QString* error = nullptr, int* skipped = nullptr);
    bool LoadFromData(const QByteArray& xml, QString* error = nullptr, int* skipped = nullptr);
    // Writes the map through a temporary file renamed over `path` (the folder is created).
    bool Save(const QString& path, QString* error = nullptr) const;
    QByteArray ToData() const;

    // A page file holds one page in the same format (one <page> element).
    static bool LoadPage(const QString& path, MapPage& page, QString* error = nullptr);
    static bool SavePage(const QString& path, const MapPage& page, QString* error = nullptr);

    // ---- pages ---------------------------------------------------------------------------
    const std::vector<MapPage>& Pages() const { return m_pages; }
    int PageCount() const { return static_cast<int>(m_pages.size()); }
    // Index of a page by name (case-insensitive), -1 when none.
    int FindPage(const QString& name) const;
    MapPage* Page(int index);
    const MapPage* Page(int index) const;
    // Appends a page; false for an invalid or taken name. Returns its index through `index`.
    bool AddPage(const QString& name, int* index = nullptr);
    bool RenamePage(int index, const QString& newName);
    bool RemovePage(int index);
    // A page name not yet used: "Page1", "Page2", ...
    QString NewPageName() const;

    // ---- devices and links on one page ---------------------------------------------------
    // False for a bad page index, an invalid or taken name, bad interface names or a position
    // outside the coordinate limits.
    bool AddDevice(int page, const MapDevice& device);
    // Replaces the device called `name` by `updated` (name, kind, interfaces; the position is
    // kept). Links follow a rename. A link that uses an interface no longer listed keeps it:
    // it is still shown because the link uses it.
    bool UpdateDevice(int page, const QString& name, const MapDevice& updated);
    bool MoveDevice(int page, const QString& name, const QPointF& pos);
    // Removes the device and every link that touches it.
    bool RemoveDevice(int page, const QString& name);
    // Both devices must be on the page and differ; the same link (either direction) twice is
    // refused. Interfaces not yet listed by a device are added to it (visible).
    bool AddLink(int page, const MapLink& link);
    bool RemoveLink(int page, int linkIndex);

    bool IsEmpty() const { return m_pages.empty(); }
    void Clear() { m_pages.clear(); }

private:
    std::vector<MapPage> m_pages;
};

} // namespace zmap
