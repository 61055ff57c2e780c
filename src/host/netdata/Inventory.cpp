/*
 * Converts between inventory XML and a CNetworkData. Parse walks the <inventory> element in a
 * fixed order: credentials, then <kinds>, then devices. Each element becomes a credential, a
 * kind's reply patterns, or a device with its interfaces and switch ports, and a bad entry is
 * skipped with a warning instead of failing the whole read. Serialize writes the same structure
 * back but leaves out attributes that hold a default, which Parse fills in again when it reads the
 * result. Load and Save wrap these two with file access. Save and InstallDemoInventory write
 * through QSaveFile, so a failed write leaves the old file in place.
 */
#include "Inventory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <pugixml.hpp>

#include <functional>

#include <sstream>

namespace {

// Pairs a retrieval flag with the <retrieval> attribute that holds its command. kRetrievalAttrs
// drives both reading and writing, so a flag that is not in the table is neither read nor written.
struct FlagName {
    unsigned flag;
    const char* attr;
};
constexpr FlagName kRetrievalAttrs[] = {
    {RetrieveFlag::Config, "config"}, {RetrieveFlag::Route, "route"}, {RetrieveFlag::Arp, "arp"},
    {RetrieveFlag::Mac, "mac"},       {RetrieveFlag::Cdp, "cdp"},     {RetrieveFlag::Stp, "stp"},
};

// Returns `def` only when the attribute is absent; an attribute that is present but empty gives an
// empty string, not `def`.
QString Attr(const pugi::xml_node& n, const char* name, const QString& def = {})
{
    const pugi::xml_attribute a = n.attribute(name);
    return a ? QString::fromUtf8(a.value()) : def;
}

// Compares case-insensitively after trimming, so " Yes " gives true and "0" gives false. Any other
// text, including empty, gives `def`, so "on" with a default of false stays false.
bool ParseBool(const QString& text, bool def)
{
    const QString t = text.trimmed().toLower();
    if (t == "true" || t == "yes" || t == "1")
        return true;
    if (t == "false" || t == "no" || t == "0")
        return false;
    return def;
}

// Expands a leading "~/" to the home folder; mid(1) keeps the slash, so "~/keys/id" becomes home +
// "/keys/id". A relative path is anchored at `root`, so "keys/id" with root "/ws" gives
// "/ws/keys/id". Empty paths, absolute paths and relative paths without a root come back
// unchanged.
QString ResolveKeyPath(const QString& path, const QString& root)
{
    if (path.isEmpty())
        return path;
    if (path.startsWith("~/"))
        return QDir::homePath() + path.mid(1);
    if (QDir::isRelativePath(path) && !root.isEmpty())
        return QDir(root).absoluteFilePath(path);
    return path;
}

// Always appends a new attribute, so each call site writes a given name only once per element.
void SetAttr(pugi::xml_node& n, const char* name, const QString& v)
{
    n.append_attribute(name).set_value(v.toUtf8().constData());
}

// The reply lists' element names inside a <device> or a <kind>.
struct ReplyList {
    const char* element;
    // Member pointer to one of the three vectors in ReplyPatterns, so one loop can read, merge or
    // write each list through `out.*list`.
    std::vector<ReplyPattern> ReplyPatterns::*list;
};
// The table order is also the order in which the lists are written: errors, then confirms, then
// pagers.
constexpr ReplyList kReplyLists[] = {
    {"error", &ReplyPatterns::errors}, {"confirm", &ReplyPatterns::confirms}, {"pager", &ReplyPatterns::pagers}};

// Reads the <error>, <confirm> and <pager> children of `n`; a pattern without text and
// expression, or with an expression that does not compile, is left out and reported.
ReplyPatterns ReadReplyPatterns(const pugi::xml_node& n, const QString& owner,
                                const std::function<void(const QString&)>& warn)
{
    ReplyPatterns out;
    for (const ReplyList& l : kReplyLists) {
        for (pugi::xml_node p : n.children(l.element)) {
            // Both attributes are kept when present; a pattern may have only text, only an
            // expression, or both.
            ReplyPattern rp{Attr(p, "text"), Attr(p, "regex")};
            if (rp.text.isEmpty() && rp.regex.isEmpty()) {
                warn(QStringLiteral("%1: a <%2> without text or regex was left out.").arg(owner, QString::fromUtf8(l.element)));
                continue;
            }
            // The expression is compiled here only to check it, so a broken one is dropped now,
            // with the compiler's error text in the warning.
            if (!rp.regex.isEmpty()) {
                const QRegularExpression re(rp.regex);
                if (!re.isValid()) {
                    warn(QStringLiteral("%1: the <%2> expression \"%3\" is not valid (%4); left out.")
                             .arg(owner, QString::fromUtf8(l.element), rp.regex, re.errorString()));
                    continue;
                }
            }
            (out.*l.list).push_back(rp);
        }
    }
    return out;
}

// Writes one element per pattern in list order and leaves empty attributes off, which Attr reads
// back as empty text.
void WriteReplyPatterns(pugi::xml_node& n, const ReplyPatterns& patterns)
{
    for (const ReplyList& l : kReplyLists)
        for (const ReplyPattern& rp : patterns.*l.list) {
            pugi::xml_node p = n.append_child(l.element);
            if (!rp.text.isEmpty())
                SetAttr(p, "text", rp.text);
            if (!rp.regex.isEmpty())
                SetAttr(p, "regex", rp.regex);
        }
}

} // namespace

// Any protocol other than Telnet is written as "ssh".
QString CInventory::ProtocolName(AccessProtocol p)
{
    return p == AccessProtocol::Telnet ? QStringLiteral("telnet") : QStringLiteral("ssh");
}

// Reads the whole file and hands it to Parse; only an unreadable file is reported here, and
// everything else is reported by Parse.
std::shared_ptr<CNetworkData> CInventory::Load(const QString& path, const QString& workspaceRoot,
                                               QString* error, QStringList* warnings)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("Cannot read the inventory \"%1\": %2").arg(path, f.errorString());
        return nullptr;
    }
    return Parse(f.readAll(), workspaceRoot, error, warnings);
}

std::shared_ptr<CNetworkData> CInventory::Parse(const QByteArray& xml, const QString& workspaceRoot,
                                                QString* error, QStringList* warnings)
{
    pugi::xml_document doc;
    // The buffer is passed with its explicit size, so it need not be null-terminated. On failure
    // the error names pugixml's description and the byte offset.
    const pugi::xml_parse_result res = doc.load_buffer(xml.constData(), xml.size());
    if (!res) {
        if (error)
            *error = QStringLiteral("The inventory is not valid XML (%1 at byte %2).")
                         .arg(QString::fromUtf8(res.description()))
                         .arg(res.offset);
        return nullptr;
    }
    const pugi::xml_node root = doc.child("inventory");
    if (!root) {
        if (error)
            *error = QStringLiteral("The file is not an inventory (no <inventory> element).");
        return nullptr;
    }
    // Warnings are collected only when the caller passed a list; every later skip reports through
    // this lambda.
    auto warn = [warnings](const QString& w) {
        if (warnings)
            warnings->append(w);
    };

    auto data = std::make_shared<CNetworkData>();
    // A missing <credentials> element is pugixml's null node, whose child range is empty, so no
    // check is needed; the same holds for <kinds> and <devices>.
    for (pugi::xml_node c : root.child("credentials").children("credential")) {
        CredentialEntry e;
        e.id = Attr(c, "id");
        e.username = Attr(c, "username");
        // The key path is resolved at read time, so the stored entry, and any later Serialize,
        // holds the resolved path rather than the text from the file.
        e.identityFile = ResolveKeyPath(Attr(c, "identity"), workspaceRoot);
        if (e.id.isEmpty()) {
            warn(QStringLiteral("A credential without an id was left out."));
            continue;
        }
        // A password attribute only triggers a warning: its value is never copied, and the
        // credential is still added.
        if (c.attribute("password"))
            warn(QStringLiteral("Credential \"%1\": passwords are never read from the inventory; "
                                "the attribute was ignored.").arg(e.id));
        // AddCredential replaces an entry with the same id in place, so for a repeated id the last
        // entry's fields win while the first entry's position is kept.
        data->AddCredential(e);
    }

    // Kinds are read before any device because AddDevice copies the reply patterns for a device's
    // subtype at the moment the device is added.
    std::map<int, ReplyPatterns> kinds;
    for (pugi::xml_node k : root.child("kinds").children("kind")) {
        bool ok = false;
        const QString subText = Attr(k, "subtype");
        const int subType = subText.toInt(&ok);
        if (!ok) {
            warn(QStringLiteral("A kind without a valid subtype (\"%1\") was left out.").arg(subText));
            continue;
        }
        ReplyPatterns add = ReadReplyPatterns(k, QStringLiteral("Kind %1").arg(subType), warn);
        // Several <kind> elements with the same subtype are merged by appending. For example, two
        // kinds for one subtype with one error pattern each give that subtype two error patterns.
        ReplyPatterns& into = kinds[subType];
        for (const ReplyList& l : kReplyLists)
            (into.*l.list).insert((into.*l.list).end(), (add.*l.list).begin(), (add.*l.list).end());
    }
    data->SetKindReplyPatterns(std::move(kinds));

    for (pugi::xml_node d : root.child("devices").children("device")) {
        DeviceSetting s;
        // Taken as written: a trimmed name would come back as another device.
        const QString name = Attr(d, "name");
        if (name.trimmed().isEmpty()) {
            warn(QStringLiteral("A device without a name was left out."));
            continue;
        }
        // This name check is repeated inside AddDevice. Doing it here gives this case its own
        // warning instead of the "listed twice" warning at the end.
        if (!CNetworkData::IsValidDeviceName(name)) {
            warn(QStringLiteral("Device \"%1\": a device name can not begin or end with a blank; left out.").arg(name));
            continue;
        }
        s.setHostname(name);
        s.setManageIpAddr(Attr(d, "address").trimmed());
        bool ok = true;
        // A missing port reads as "0", which getEffectivePort turns into the protocol's default
        // port. Text that is not a number, or a value outside 0..65535, drops the whole device.
        const QString portText = Attr(d, "port", "0");
        const int port = portText.toInt(&ok);
        if (!ok || port < 0 || port > 65535) {
            warn(QStringLiteral("Device \"%1\": port \"%2\" is not a port number; left out.").arg(name, portText));
            continue;
        }
        s.setPort(port);
        // The protocol is matched after trimming and lowercasing, so "SSH" is accepted; a missing
        // attribute means ssh.
        const QString proto = Attr(d, "protocol", "ssh").trimmed().toLower();
        if (proto == "ssh")
            s.setProtocol(AccessProtocol::Ssh);
        else if (proto == "telnet")
            s.setProtocol(AccessProtocol::Telnet);
        else {
            warn(QStringLiteral("Device \"%1\": unknown protocol \"%2\"; left out.").arg(name, proto));
            continue;
        }
        // A missing subtype means Router. Text that does not parse as a number gives Unknown
        // rather than skipping the device.
        const int subType = Attr(d, "subtype", QString::number(DeviceSubType::Router)).toInt(&ok);
        s.setSubType(ok ? subType : DeviceSubType::Unknown);
        s.setCredentialRef(Attr(d, "credential"));
        // Optional commands and prompts are set only when their attribute is present; otherwise
        // the DeviceSetting default stays, which Serialize also omits. Prompts are taken
        // untrimmed, commands trimmed.
        if (d.attribute("enable"))
            s.setEnableCmd(Attr(d, "enable").trimmed());
        // An absent or unrecognised value means true; only false, no or 0 turns the enable secret
        // off.
        s.setEnableNeedsSecret(ParseBool(Attr(d, "enable-secret", "true"), true));
        if (d.attribute("ready-prompt"))
            s.setReadyPrompt(false, Attr(d, "ready-prompt"));
        if (d.attribute("enable-ready-prompt"))
            s.setReadyPrompt(true, Attr(d, "enable-ready-prompt"));
        if (d.attribute("paging"))
            s.setPagingCmd(Attr(d, "paging").trimmed());
        s.setAllowLegacyAlgorithms(ParseBool(Attr(d, "legacy-algorithms"), false));
        if (d.attribute("password"))
            warn(QStringLiteral("Device \"%1\": passwords are never read from the inventory; the "
                                "attribute was ignored.").arg(name));
        // Only commands named in <retrieval> are stored. The other flags keep the subtype's
        // default from DefaultRetrievalCommand.
        if (const pugi::xml_node r = d.child("retrieval")) {
            for (const FlagName& fn : kRetrievalAttrs)
                if (r.attribute(fn.attr))
                    s.setRetrievalCommand(fn.flag, Attr(r, fn.attr).trimmed());
        }
        s.setReplyPatterns(ReadReplyPatterns(d, QStringLiteral("Device \"%1\"").arg(name), warn));
        // Interfaces and switch ports with a blank name are dropped without a warning. A vlan that
        // is missing or not a number becomes 0 through toInt.
        std::vector<TopoInterface> ifs;
        for (pugi::xml_node i : d.children("interface")) {
            TopoInterface ti{Attr(i, "name").trimmed(), Attr(i, "address").trimmed(), Attr(i, "description")};
            if (!ti.name.isEmpty())
                ifs.push_back(ti);
        }
        std::vector<SwitchPort> ports;
        for (pugi::xml_node p : d.children("switchport")) {
            SwitchPort sp{Attr(p, "name").trimmed(), Attr(p, "vlan", "0").toInt()};
            if (!sp.name.isEmpty())
                ports.push_back(sp);
        }
        // The name was already checked, so a failure here can only mean the name is already taken,
        // compared case-insensitively. The first entry stays.
        if (!data->AddDevice(s, std::move(ifs), std::move(ports)))
            warn(QStringLiteral("Device \"%1\" is listed twice; the second entry was left out.").arg(name));
    }
    // On success the error text is emptied, while `warnings` may still hold entries.
    if (error)
        error->clear();
    return data;
}

// Each optional device attribute is compared with a default-constructed DeviceSetting and written
// only when it differs. Parse fills the omitted attributes with the same defaults.
QByteArray CInventory::Serialize(const CNetworkData& data)
{
    pugi::xml_document doc;
    pugi::xml_node decl = doc.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "UTF-8";
    pugi::xml_node root = doc.append_child("inventory");
    root.append_attribute("version") = 1;
    pugi::xml_node creds = root.append_child("credentials");
    for (const CredentialEntry& c : data.Credentials()) {
        pugi::xml_node n = creds.append_child("credential");
        SetAttr(n, "id", c.id);
        SetAttr(n, "username", c.username);
        if (!c.identityFile.isEmpty())
            SetAttr(n, "identity", c.identityFile);
    }
    // The <kinds> element is written only when at least one subtype has patterns.
    if (!data.KindReplyPatterns().empty()) {
        pugi::xml_node kinds = root.append_child("kinds");
        for (const auto& [subType, patterns] : data.KindReplyPatterns()) {
            pugi::xml_node k = kinds.append_child("kind");
            k.append_attribute("subtype") = subType;
            WriteReplyPatterns(k, patterns);
        }
    }
    pugi::xml_node devs = root.append_child("devices");
    const DeviceSetting defaults;
    for (const TopoDevice& d : data.Devices()) {
        const DeviceSetting& s = d.getSetting();
        pugi::xml_node n = devs.append_child("device");
        SetAttr(n, "name", s.getHostname());
        SetAttr(n, "address", s.getManageIpAddr());
        if (s.getPort() != 0)
            n.append_attribute("port") = s.getPort();
        SetAttr(n, "protocol", ProtocolName(s.getProtocol()));
        n.append_attribute("subtype") = s.getSubType();
        if (!s.getCredentialRef().isEmpty())
            SetAttr(n, "credential", s.getCredentialRef());
        if (s.getEnableCmd() != defaults.getEnableCmd())
            SetAttr(n, "enable", s.getEnableCmd());
        // Only false is written, since Parse treats an absent enable-secret as true.
        if (!s.getEnableNeedsSecret())
            SetAttr(n, "enable-secret", "false");
        if (s.getReadyPrompt(false) != defaults.getReadyPrompt(false))
            SetAttr(n, "ready-prompt", s.getReadyPrompt(false));
        if (s.getReadyPrompt(true) != defaults.getReadyPrompt(true))
            SetAttr(n, "enable-ready-prompt", s.getReadyPrompt(true));
        if (s.getPagingCmd() != defaults.getPagingCmd())
            SetAttr(n, "paging", s.getPagingCmd());
        if (s.allowLegacyAlgorithms())
            SetAttr(n, "legacy-algorithms", "true");
        // The <retrieval> element is created on the first command that differs from the subtype's
        // default, and left out when none differs. For example, a switch whose route command is
        // still empty writes no route attribute.
        pugi::xml_node r;
        for (const FlagName& fn : kRetrievalAttrs) {
            const QString cmd = s.getRetrievalCommand(fn.flag);
            if (cmd != DeviceSetting::DefaultRetrievalCommand(fn.flag, s.getSubType())) {
                if (!r)
                    r = n.append_child("retrieval");
                SetAttr(r, fn.attr, cmd);
            }
        }
        WriteReplyPatterns(n, s.getReplyPatterns());
        for (const TopoInterface& i : d.getTopoInterfaces()) {
            pugi::xml_node in = n.append_child("interface");
            SetAttr(in, "name", i.name);
            if (!i.address.isEmpty())
                SetAttr(in, "address", i.address);
            if (!i.description.isEmpty())
                SetAttr(in, "description", i.description);
        }
        for (const SwitchPort& p : d.getSwitchPorts()) {
            pugi::xml_node pn = n.append_child("switchport");
            SetAttr(pn, "name", p.name);
            // A vlan of 0 is left off, because Parse reads a missing vlan as 0.
            if (p.vlan)
                pn.append_attribute("vlan") = p.vlan;
        }
    }
    std::ostringstream out;
    // Each nesting level is indented by two spaces.
    doc.save(out, "  ");
    return QByteArray::fromStdString(out.str());
}

bool CInventory::Save(const QString& path, const CNetworkData& data, QString* error)
{
    // QSaveFile writes to a temporary file, and commit() renames it over `path`. If open, write or
    // commit fails, the old file stays and errorString() gives the reason. Unlike
    // InstallDemoInventory, this does not create the folder.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(Serialize(data)) < 0 || !f.commit()) {
        if (error)
            *error = QStringLiteral("Cannot write the inventory \"%1\": %2").arg(path, f.errorString());
        return false;
    }
    return true;
}

bool CInventory::InstallDemoInventory(const QString& root, QString* error)
{
    // An existing inventory.xml in `root` returns false before anything is read, so a workspace's
    // inventory is never overwritten.
    const QString target = QDir(root).filePath("inventory.xml");
    if (QFileInfo::exists(target)) {
        if (error)
            *error = QStringLiteral("The workspace \"%1\" has an inventory already.").arg(root);
        return false;
    }
    // The demo is a Qt resource built into the program and is copied byte for byte.
    QFile demo(QStringLiteral(":/zchange/host/demo-inventory.xml"));
    if (!demo.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("The demo inventory is missing from this build.");
        return false;
    }
    // mkpath's result is not checked; a folder that could not be created shows up as an open
    // failure of the save file.
    QDir().mkpath(root);
    QSaveFile f(target);
    if (!f.open(QIODevice::WriteOnly) || f.write(demo.readAll()) < 0 || !f.commit()) {
        if (error)
            *error = QStringLiteral("Cannot write \"%1\": %2").arg(target, f.errorString());
        return false;
    }
    return true;
}
