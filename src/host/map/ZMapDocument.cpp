/*
 * Reads and writes network maps as XML through pugixml: a "zmap" root with a format version,
 * holding "page" elements of devices (with interfaces and positions) and links between them.
 * Loading is lenient below the root: a bad page, device, interface or link is dropped and counted,
 * while an unreadable file, a wrong root or a bad version rejects the whole load. The document's
 * edit methods run the same checks as the reader (IsValidName, ValidPos, LinkFits) and return
 * false without changing anything. Page files use the same root and version with a single page.
 * All writes go through QSaveFile.
 */
#include "ZMapDocument.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <cmath>
#include <pugixml.hpp>
#include <sstream>

namespace zmap {

namespace {

// Root element of both the map file and a page file; LoadPage requires it too.
const char* const kRootName = "zmap";
const char* const kPageName = "page";

struct KindName {
    DeviceKind kind;
    const char* name;
};
// Both DeviceKindName and DeviceKindFromName scan this one table, so a kind written by the writer
// always reads back as the same kind.
const KindName kKinds[] = {
    {DeviceKind::Router, "router"},   {DeviceKind::Switch, "switch"}, {DeviceKind::Firewall, "firewall"},
    {DeviceKind::Server, "server"},   {DeviceKind::Other, "other"},
};

QString Text(const pugi::char_t* s) { return QString::fromUtf8(s); }
std::string Utf8(const QString& s) { return s.toUtf8().toStdString(); }

// Page and device names compare case-insensitively, but interface names compare exactly everywhere
// in this file: "R1" and "r1" are one device, while "Gi0/1" and "gi0/1" are two interfaces.
bool SameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// Rejects NaN, infinities and any axis beyond kMaxCoordinate in either sign; the reader resets
// such a position to the origin, while AddDevice and MoveDevice refuse it.
bool ValidPos(const QPointF& p)
{
    return std::isfinite(p.x()) && std::isfinite(p.y()) && std::fabs(p.x()) <= kMaxCoordinate &&
           std::fabs(p.y()) <= kMaxCoordinate;
}

// Checks the count before the pairwise duplicate scan, so the quadratic loop is bounded by
// kMaxInterfacesPerDevice.
bool ValidInterfaces(const std::vector<MapInterface>& ifs)
{
    if (ifs.size() > static_cast<size_t>(kMaxInterfacesPerDevice))
        return false;
    for (size_t i = 0; i < ifs.size(); ++i) {
        if (!IsValidName(ifs[i].name))
            return false;
        for (size_t j = 0; j < i; ++j) {
            if (ifs[j].name == ifs[i].name)
                return false;
        }
    }
    return true;
}

bool HasInterface(const MapDevice& d, const QString& name)
{
    for (const MapInterface& i : d.interfaces) {
        if (i.name == name)
            return true;
    }
    return false;
}

// Direction does not matter: R1:a to R2:b equals R2:b to R1:a, so a reversed copy of an existing
// link counts as a duplicate.
bool SameLink(const MapLink& a, const MapLink& b)
{
    auto same = [](const QString& d1, const QString& i1, const QString& d2, const QString& i2) {
        return SameName(d1, d2) && i1 == i2;
    };
    return (same(a.fromDevice, a.fromInterface, b.fromDevice, b.fromInterface) &&
            same(a.toDevice, a.toInterface, b.toDevice, b.toInterface)) ||
           (same(a.fromDevice, a.fromInterface, b.toDevice, b.toInterface) &&
            same(a.toDevice, a.toInterface, b.fromDevice, b.fromInterface));
}

// Link checks shared by AddLink and the reader.
bool LinkFits(const MapPage& page, const MapLink& link)
{
    // A link joins two different devices; either interface may be empty (a plain device-to-device
    // link), but a non-empty one must be a valid name.
    if (!IsValidName(link.fromDevice) || !IsValidName(link.toDevice) || SameName(link.fromDevice, link.toDevice))
        return false;
    if ((!link.fromInterface.isEmpty() && !IsValidName(link.fromInterface)) ||
        (!link.toInterface.isEmpty() && !IsValidName(link.toInterface)))
        return false;
    if (!page.FindDevice(link.fromDevice) || !page.FindDevice(link.toDevice))
        return false;
    if (page.links.size() >= static_cast<size_t>(kMaxLinksPerPage))
        return false;
    for (const MapLink& l : page.links) {
        if (SameLink(l, link))
            return false;
    }
    return true;
}

// Each non-empty interface a link names is added to its device as visible if missing. At the
// per-device cap it is not added, but the link is still kept, and VisibleInterfaces still reports
// the name from the link.
void AddLinkInterfaces(MapPage& page, const MapLink& link)
{
    auto add = [&page](const QString& device, const QString& ifName) {
        MapDevice* d = page.FindDevice(device);
        if (d && !ifName.isEmpty() && !HasInterface(*d, ifName) &&
            d->interfaces.size() < static_cast<size_t>(kMaxInterfacesPerDevice))
            d->interfaces.push_back(MapInterface{ifName, true});
    };
    add(link.fromDevice, link.fromInterface);
    add(link.toDevice, link.toInterface);
}

// Reads one <page> element; elements wrong on their own are skipped and counted.
bool ReadPage(const pugi::xml_node& node, MapPage& page, int& skipped, QString* error)
{
    // Reset first so nothing from the caller's page survives; a page whose trimmed name is invalid
    // fails as a whole, and LoadFromData counts it once.
    page = MapPage();
    page.name = Text(node.attribute("name").value()).trimmed();
    if (!IsValidName(page.name)) {
        if (error)
            *error = QStringLiteral("A page has no valid name.");
        return false;
    }
    for (pugi::xml_node dn : node.children("device")) {
        MapDevice d;
        d.name = Text(dn.attribute("name").value()).trimmed();
        d.kind = DeviceKindFromName(Text(dn.attribute("kind").value()));
        d.pos = QPointF(dn.attribute("x").as_double(0.0), dn.attribute("y").as_double(0.0));
        // A skipped device adds one to `skipped`; its interface children are never read, so they
        // are not counted.
        if (!IsValidName(d.name) || page.FindDevice(d.name) ||
            page.devices.size() >= static_cast<size_t>(kMaxDevicesPerPage)) {
            ++skipped;
            continue;
        }
        // An out-of-range or non-numeric position keeps the device and moves it to the origin
        // instead of dropping it.
        if (!ValidPos(d.pos))
            d.pos = QPointF(0, 0);
        for (pugi::xml_node in : dn.children("interface")) {
            MapInterface i;
            i.name = Text(in.attribute("name").value()).trimmed();
            // An interface without a "visible" attribute is shown.
            i.visible = in.attribute("visible").as_bool(true);
            if (!IsValidName(i.name) || HasInterface(d, i.name) ||
                d.interfaces.size() >= static_cast<size_t>(kMaxInterfacesPerDevice)) {
                ++skipped;
                continue;
            }
            d.interfaces.push_back(i);
        }
        page.devices.push_back(std::move(d));
    }
    // Links are read after every device of the page, so a link may come before the devices it
    // names in the file.
    for (pugi::xml_node ln : node.children("link")) {
        MapLink l;
        l.fromDevice = Text(ln.attribute("from").value()).trimmed();
        l.fromInterface = Text(ln.attribute("fromInterface").value()).trimmed();
        l.toDevice = Text(ln.attribute("to").value()).trimmed();
        l.toInterface = Text(ln.attribute("toInterface").value()).trimmed();
        if (!LinkFits(page, l)) {
            ++skipped;
            continue;
        }
        // Use the devices' own spelling so that later comparisons are exact.
        l.fromDevice = page.FindDevice(l.fromDevice)->name;
        l.toDevice = page.FindDevice(l.toDevice)->name;
        AddLinkInterfaces(page, l);
        page.links.push_back(l);
    }
    return true;
}

// Writes every attribute, even empty interface names; ReadPage trims them back to empty, which
// LinkFits accepts as "no interface".
void WritePage(pugi::xml_node parent, const MapPage& page)
{
    pugi::xml_node pn = parent.append_child(kPageName);
    pn.append_attribute("name").set_value(Utf8(page.name).c_str());
    for (const MapDevice& d : page.devices) {
        pugi::xml_node dn = pn.append_child("device");
        dn.append_attribute("name").set_value(Utf8(d.name).c_str());
        dn.append_attribute("kind").set_value(Utf8(DeviceKindName(d.kind)).c_str());
        dn.append_attribute("x").set_value(d.pos.x());
        dn.append_attribute("y").set_value(d.pos.y());
        for (const MapInterface& i : d.interfaces) {
            pugi::xml_node in = dn.append_child("interface");
            in.append_attribute("name").set_value(Utf8(i.name).c_str());
            in.append_attribute("visible").set_value(i.visible ? "true" : "false");
        }
    }
    for (const MapLink& l : page.links) {
        pugi::xml_node ln = pn.append_child("link");
        ln.append_attribute("from").set_value(Utf8(l.fromDevice).c_str());
        ln.append_attribute("fromInterface").set_value(Utf8(l.fromInterface).c_str());
        ln.append_attribute("to").set_value(Utf8(l.toDevice).c_str());
        ln.append_attribute("toInterface").set_value(Utf8(l.toInterface).c_str());
    }
}

QByteArray Serialize(const pugi::xml_document& doc)
{
    std::ostringstream out;
    // Two-space indentation, UTF-8 output.
    doc.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
    return QByteArray::fromStdString(out.str());
}

// Creates the parent folder first. QSaveFile writes to a temporary file and replaces the target
// only on commit, so a failed open, short write or commit leaves any existing file as it was.
bool WriteAtomic(const QString& path, const QByteArray& data, QString* error)
{
    QFileInfo fi(path);
    if (!QDir().mkpath(fi.absolutePath())) {
        if (error)
            *error = QStringLiteral("Cannot create the folder %1.").arg(QDir::toNativeSeparators(fi.absolutePath()));
        return false;
    }
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size() || !f.commit()) {
        if (error)
            *error = QStringLiteral("Cannot write %1: %2").arg(QDir::toNativeSeparators(path), f.errorString());
        return false;
    }
    return true;
}

bool ReadFile(const QString& path, QByteArray& data, QString* error)
{
    // Only a regular file of a sane size: a device or a pipe named as a page never ends.
    const QFileInfo fi(path);
    if (!fi.isFile()) {
        if (error)
            *error = fi.exists() ? QStringLiteral("%1 is not a regular file.").arg(QDir::toNativeSeparators(path))
                                 : QStringLiteral("%1 does not exist.").arg(QDir::toNativeSeparators(path));
        return false;
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("Cannot read %1: %2").arg(QDir::toNativeSeparators(path), f.errorString());
        return false;
    }
    // Read one byte past the limit: a file that grew after the check is caught as well.
    QByteArray read = f.read(kMaxMapFileBytes + 1);
    if (read.size() > kMaxMapFileBytes) {
        if (error)
            *error = QStringLiteral("%1 is larger than a map file can be (%2 MiB).")
                         .arg(QDir::toNativeSeparators(path), QString::number(kMaxMapFileBytes >> 20));
        return false;
    }
    data = std::move(read);
    return true;
}

bool ParseXml(const QByteArray& xml, pugi::xml_document& doc, QString* error)
{
    // encoding_auto lets pugixml detect the encoding from a byte order mark or the declaration; on
    // failure the message gives the parser's description and byte offset.
    pugi::xml_parse_result r = doc.load_buffer(xml.constData(), static_cast<size_t>(xml.size()),
                                               pugi::parse_default, pugi::encoding_auto);
    if (!r) {
        if (error)
            *error = QStringLiteral("The map file is not valid XML (%1 at byte %2).")
                         .arg(QString::fromUtf8(r.description()))
                         .arg(r.offset);
        return false;
    }
    return true;
}

bool CheckVersion(const pugi::xml_node& root, QString* error)
{
    // A missing or non-numeric version reads as 0 and is refused. Versions above kFormatVersion
    // are refused too, rather than half-read; 1 up to kFormatVersion pass.
    int version = root.attribute("version").as_int(0);
    if (version < 1) {
        if (error)
            *error = QStringLiteral("The map file has no valid format version.");
        return false;
    }
    if (version > CZMapDocument::kFormatVersion) {
        if (error)
            *error = QStringLiteral("The map file was written by a newer version (format %1).").arg(version);
        return false;
    }
    return true;
}

} // namespace

QString DeviceKindName(DeviceKind kind)
{
    for (const KindName& k : kKinds) {
        if (k.kind == kind)
            return QString::fromLatin1(k.name);
    }
    // Reached only for a kind value not in kKinds.
    return QStringLiteral("other");
}

// Case-insensitive, so "Router" reads as a router; empty or unknown text becomes Other.
DeviceKind DeviceKindFromName(const QString& name)
{
    for (const KindName& k : kKinds) {
        if (name.compare(QLatin1String(k.name), Qt::CaseInsensitive) == 0)
            return k.kind;
    }
    return DeviceKind::Other;
}

// The length limit counts the string as given, surrounding spaces included, which is why callers
// trim first. Control characters such as tabs and newlines are refused.
bool IsValidName(const QString& name)
{
    if (name.trimmed().isEmpty() || name.size() > kMaxNameLength)
        return false;
    for (QChar c : name) {
        if (c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

// Returns the first case-insensitive match as a pointer into `devices`; any push_back or erase on
// that vector can invalidate it.
MapDevice* MapPage::FindDevice(const QString& name)
{
    for (MapDevice& d : devices) {
        if (SameName(d.name, name))
            return &d;
    }
    return nullptr;
}

// Reuses the non-const lookup; it does not modify the page.
const MapDevice* MapPage::FindDevice(const QString& name) const
{
    return const_cast<MapPage*>(this)->FindDevice(name);
}

// Result order: declared interfaces that are visible or used by a link, in device order, then link
// ends not declared on the device, without empties or repeats. Example: declared a (visible), b
// (hidden, unused), c (hidden, linked), plus a link end d not declared, gives a, c, d.
std::vector<QString> MapPage::VisibleInterfaces(const QString& device) const
{
    std::vector<QString> result;
    const MapDevice* d = FindDevice(device);
    if (!d)
        return result;
    auto used = [this, d](const QString& ifName) {
        for (const MapLink& l : links) {
            if ((SameName(l.fromDevice, d->name) && l.fromInterface == ifName) ||
                (SameName(l.toDevice, d->name) && l.toInterface == ifName))
                return true;
        }
        return false;
    };
    auto add = [&result](const QString& n) {
        if (!n.isEmpty() && std::find(result.begin(), result.end(), n) == result.end())
            result.push_back(n);
    };
    for (const MapInterface& i : d->interfaces) {
        if (i.visible || used(i.name))
            add(i.name);
    }
    for (const MapLink& l : links) {
        if (SameName(l.fromDevice, d->name))
            add(l.fromInterface);
        if (SameName(l.toDevice, d->name))
            add(l.toInterface);
    }
    return result;
}

bool CZMapDocument::Load(const QString& path, QString* error, int* skipped)
{
    QByteArray data;
    if (!ReadFile(path, data, error))
        return false;
    return LoadFromData(data, error, skipped);
}

// Pages collect in a local vector and replace m_pages only at the end, so any failure before that
// leaves the document unchanged.
bool CZMapDocument::LoadFromData(const QByteArray& xml, QString* error, int* skipped)
{
    pugi::xml_document doc;
    if (!ParseXml(xml, doc, error))
        return false;
    pugi::xml_node root = doc.child(kRootName);
    if (!root) {
        if (error)
            *error = QStringLiteral("The file is not a map file.");
        return false;
    }
    if (!CheckVersion(root, error))
        return false;
    std::vector<MapPage> pages;
    int bad = 0;
    for (pugi::xml_node pn : root.children(kPageName)) {
        MapPage page;
        QString why;
        // Pages past kMaxPages count one each without being read, so elements inside them are not
        // counted; the reason in `why` is dropped.
        if (pages.size() >= static_cast<size_t>(kMaxPages) || !ReadPage(pn, page, bad, &why)) {
            ++bad;
            continue;
        }
        // The first page with a name wins. A later duplicate counts one more, and the elements
        // skipped inside it have already been added to `bad`.
        bool taken = false;
        for (const MapPage& p : pages)
            taken = taken || SameName(p.name, page.name);
        if (taken) {
            ++bad;
            continue;
        }
        pages.push_back(std::move(page));
    }
    m_pages = std::move(pages);
    // `skipped` is written only on success.
    if (skipped)
        *skipped = bad;
    return true;
}

// Pages are written in their current order, under a root carrying kFormatVersion.
QByteArray CZMapDocument::ToData() const
{
    pugi::xml_document doc;
    pugi::xml_node decl = doc.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "UTF-8";
    pugi::xml_node root = doc.append_child(kRootName);
    root.append_attribute("version").set_value(kFormatVersion);
    for (const MapPage& p : m_pages)
        WritePage(root, p);
    return Serialize(doc);
}

bool CZMapDocument::Save(const QString& path, QString* error) const
{
    return WriteAtomic(path, ToData(), error);
}

// Only the first page element is read; further pages are ignored, and the count of skipped
// elements is not returned.
bool CZMapDocument::LoadPage(const QString& path, MapPage& page, QString* error)
{
    QByteArray data;
    if (!ReadFile(path, data, error))
        return false;
    pugi::xml_document doc;
    if (!ParseXml(data, doc, error))
        return false;
    pugi::xml_node root = doc.child(kRootName);
    if (!root || !CheckVersion(root, error)) {
        if (error && error->isEmpty())
            *error = QStringLiteral("The file is not a map page file.");
        return false;
    }
    pugi::xml_node pn = root.child(kPageName);
    if (!pn) {
        if (error)
            *error = QStringLiteral("The page file holds no page.");
        return false;
    }
    int skipped = 0;
    MapPage read;
    if (!ReadPage(pn, read, skipped, error))
        return false;
    page = std::move(read);
    return true;
}

// Produces the same layout as a map file holding one page, so LoadPage reads it back.
bool CZMapDocument::SavePage(const QString& path, const MapPage& page, QString* error)
{
    pugi::xml_document doc;
    pugi::xml_node decl = doc.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "UTF-8";
    pugi::xml_node root = doc.append_child(kRootName);
    root.append_attribute("version").set_value(kFormatVersion);
    WritePage(root, page);
    return WriteAtomic(path, Serialize(doc), error);
}

// Only the query is trimmed; stored names are already trimmed by AddPage, RenamePage and ReadPage.
int CZMapDocument::FindPage(const QString& name) const
{
    for (size_t i = 0; i < m_pages.size(); ++i) {
        if (SameName(m_pages[i].name, name.trimmed()))
            return static_cast<int>(i);
    }
    return -1;
}

// Bounds-checked; the pointer is into m_pages and is invalid after AddPage or RemovePage.
MapPage* CZMapDocument::Page(int index)
{
    if (index < 0 || index >= PageCount())
        return nullptr;
    return &m_pages[static_cast<size_t>(index)];
}

const MapPage* CZMapDocument::Page(int index) const
{
    return const_cast<CZMapDocument*>(this)->Page(index);
}

// `index` receives the new last position only when the page is added.
bool CZMapDocument::AddPage(const QString& name, int* index)
{
    QString n = name.trimmed();
    if (!IsValidName(n) || FindPage(n) >= 0 || PageCount() >= kMaxPages)
        return false;
    MapPage p;
    p.name = n;
    m_pages.push_back(std::move(p));
    if (index)
        *index = PageCount() - 1;
    return true;
}

bool CZMapDocument::RenamePage(int index, const QString& newName)
{
    MapPage* p = Page(index);
    QString n = newName.trimmed();
    if (!p || !IsValidName(n))
        return false;
    // Finding the page itself is allowed, so "page1" can be renamed to "Page1".
    int other = FindPage(n);
    if (other >= 0 && other != index)
        return false;
    p->name = n;
    return true;
}

// Pages after `index` shift down by one.
bool CZMapDocument::RemovePage(int index)
{
    if (!Page(index))
        return false;
    m_pages.erase(m_pages.begin() + index);
    return true;
}

// Returns the first free "PageN" counting from 1: with Page1 and Page3 present it returns Page2.
// The loop ends because only finitely many pages exist.
QString CZMapDocument::NewPageName() const
{
    for (int n = 1;; ++n) {
        QString name = QStringLiteral("Page%1").arg(n);
        if (FindPage(name) < 0)
            return name;
    }
}

bool CZMapDocument::AddDevice(int page, const MapDevice& device)
{
    MapPage* p = Page(page);
    // Works on a copy so the trimmed name is stored; interface names are checked as given, not
    // trimmed.
    MapDevice d = device;
    d.name = d.name.trimmed();
    if (!p || !IsValidName(d.name) || p->FindDevice(d.name) || !ValidInterfaces(d.interfaces) || !ValidPos(d.pos) ||
        p->devices.size() >= static_cast<size_t>(kMaxDevicesPerPage))
        return false;
    p->devices.push_back(std::move(d));
    return true;
}

// Position is kept. Links naming the old name, in any case, are renamed. Links keep their
// interface names even if the new interface list drops them.
bool CZMapDocument::UpdateDevice(int page, const QString& name, const MapDevice& updated)
{
    MapPage* p = Page(page);
    if (!p)
        return false;
    MapDevice* d = p->FindDevice(name);
    QString newName = updated.name.trimmed();
    if (!d || !IsValidName(newName) || !ValidInterfaces(updated.interfaces))
        return false;
    const MapDevice* clash = p->FindDevice(newName);
    if (clash && clash != d)
        return false;
    // The old spelling is copied before `d->name` is overwritten, because links are matched
    // against it.
    QString oldName = d->name;
    d->name = newName;
    d->kind = updated.kind;
    d->interfaces = updated.interfaces;
    for (MapLink& l : p->links) {
        if (SameName(l.fromDevice, oldName))
            l.fromDevice = newName;
        if (SameName(l.toDevice, oldName))
            l.toDevice = newName;
    }
    return true;
}

bool CZMapDocument::MoveDevice(int page, const QString& name, const QPointF& pos)
{
    MapPage* p = Page(page);
    MapDevice* d = p ? p->FindDevice(name) : nullptr;
    if (!d || !ValidPos(pos))
        return false;
    d->pos = pos;
    return true;
}

// Removes the first case-insensitive match and every link touching it.
bool CZMapDocument::RemoveDevice(int page, const QString& name)
{
    MapPage* p = Page(page);
    if (!p)
        return false;
    for (auto it = p->devices.begin(); it != p->devices.end(); ++it) {
        if (SameName(it->name, name)) {
            // Copied before erase, which invalidates `it`.
            QString n = it->name;
            p->devices.erase(it);
            std::erase_if(p->links, [&n](const MapLink& l) {
                return SameName(l.fromDevice, n) || SameName(l.toDevice, n);
            });
            return true;
        }
    }
    return false;
}

bool CZMapDocument::AddLink(int page, const MapLink& link)
{
    MapPage* p = Page(page);
    MapLink l = link;
    // Trimmed before LinkFits, so " R1 " matches device R1; the stored link then takes the
    // devices' own spelling.
    l.fromDevice = l.fromDevice.trimmed();
    l.toDevice = l.toDevice.trimmed();
    l.fromInterface = l.fromInterface.trimmed();
    l.toInterface = l.toInterface.trimmed();
    if (!p || !LinkFits(*p, l))
        return false;
    l.fromDevice = p->FindDevice(l.fromDevice)->name;
    l.toDevice = p->FindDevice(l.toDevice)->name;
    AddLinkInterfaces(*p, l);
    p->links.push_back(l);
    return true;
}

// Links are addressed by their position in `links`; later links shift down by one after removal.
bool CZMapDocument::RemoveLink(int page, int linkIndex)
{
    MapPage* p = Page(page);
    if (!p || linkIndex < 0 || linkIndex >= static_cast<int>(p->links.size()))
        return false;
    p->links.erase(p->links.begin() + linkIndex);
    return true;
}

} // namespace zmap
