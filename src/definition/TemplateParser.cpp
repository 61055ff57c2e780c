/*
 * Expands configuration templates for one device by substituting ${...} variables line by line.
 * Parse first gathers a Context: the device name, the change identifier (looked up when not
 * given), its alias, the device's interfaces in that change and its inventory record. It then
 * splits the text after each line end. A line that names an interface variable goes through Expand
 * once per interface; any other line goes through once. Expand writes unknown or empty values as
 * markers and clears the shared ok flag, so the whole text is still produced. Install runs during
 * static initialisation through kInstalled, so CCMCommonUtil's parse hook points here as soon as
 * this module is loaded.
 */
#include "TemplateParser.h"

#include "CMCommonUtil.h"
#include "ZChange.h"
#include "netdata/NetworkData.h"

#include <QRegularExpression>

namespace {

// The comma expression makes Install run when this translation unit is initialised; the bool only
// gives the call a place to run.
const bool kInstalled = (CTemplateParser::Install(), true);

struct Context {
    QString device;
    QString changeId;
    QString alias;
    TopoDevice topo;
    bool haveTopo = false;
    StringList interfaces;
};

bool IsInterfaceVariable(const QString& name)
{
    return name == QLatin1String("interface") || name.startsWith(QLatin1String("interface."));
}

// Substitutes the variables of one line; `ifName` is the interface of this copy of the line.
QString Expand(const QString& line, const Context& c, const QString& ifName, bool& ok)
{
    QString out;
    out.reserve(line.size());
    int i = 0;
    const int n = line.size();
    while (i < n) {
        QChar ch = line.at(i);
        // Any character other than "$" is copied as is, and so is a "$" that ends the line.
        if (ch != QLatin1Char('$') || i + 1 >= n) {
            out += ch;
            ++i;
            continue;
        }
        if (line.at(i + 1) == QLatin1Char('$')) {
            out += QLatin1Char('$');
            i += 2;
            continue;
        }
        // Only "${" opens a variable. A "$" not followed by "{", or a "${" with no later "}", is
        // copied literally, and scanning resumes at the next character. Example: "cost $5" stays
        // "cost $5".
        int close = line.at(i + 1) == QLatin1Char('{') ? line.indexOf(QLatin1Char('}'), i + 2) : -1;
        if (close < 0) {
            out += ch;
            ++i;
            continue;
        }
        QString name = line.mid(i + 2, close - i - 2).trimmed();
        QString value;
        bool known = true;
        if (name == QLatin1String("hostname")) {
            value = c.device;
        } else if (name == QLatin1String("mgmt_ip")) {
            // mgmt_ip counts as unknown when the device has no inventory record or its address is
            // empty; the output then gets "<?mgmt_ip?>".
            value = c.haveTopo ? c.topo.getManageIpAddr() : QString();
            known = !value.isEmpty();
        } else if (name == QLatin1String("change")) {
            value = c.changeId;
        } else if (name == QLatin1String("alias")) {
            value = c.alias;
        } else if (name == QLatin1String("interface")) {
            value = ifName;
        } else if (name == QLatin1String("interface.address") || name == QLatin1String("interface.description")) {
            known = false;
            if (c.haveTopo) {
                for (const TopoInterface& t : c.topo.getTopoInterfaces()) {
                    // Interface names are matched case-insensitively. An empty address counts as
                    // unknown, but an empty description is accepted as empty text. When no
                    // interface matches, both variables stay unknown.
                    if (t.name.compare(ifName, Qt::CaseInsensitive) == 0) {
                        value = name.endsWith(QLatin1String("address")) ? t.address : t.description;
                        known = !value.isEmpty() || name.endsWith(QLatin1String("description"));
                        break;
                    }
                }
            }
        } else {
            known = false;
        }
        // Expand only ever clears ok and never sets it, so one unknown variable anywhere in the
        // template makes Parse return false.
        if (known) {
            out += value;
        } else {
            out += CTemplateParser::UnknownMarker(name);
            ok = false;
        }
        // Resume just after the "}" so the variable's own text is not copied.
        i = close + 1;
    }
    return out;
}

bool UsesInterface(const QString& line)
{
    // Matches ${interface} and ${interface.name} with optional spaces inside the braces. Expand
    // also trims these names, so both functions agree on what counts as an interface variable.
    static const QRegularExpression re(QStringLiteral("\\$\\{\\s*interface(\\.[a-z_]+)?\\s*\\}"));
    // "$${interface}" is a literal "$" followed by text; count only real variables.
    QString stripped = line;
    // Swapping each "$$" for a control character first means "$${interface}" no longer has a "$"
    // directly before "{", so it does not match.
    stripped.replace(QStringLiteral("$$"), QStringLiteral("\x01"));
    return re.match(stripped).hasMatch();
}

} // namespace

void CTemplateParser::Install()
{
    CCMCommonUtil::SetParseExpHook([](QString& result, const QString& text, const QString& device, CZChange* change,
                                      const QString& changeId) {
        return CTemplateParser::Parse(result, text, device, change, changeId);
    });
}

bool CTemplateParser::Parse(QString& result, const QString& templateText, const QString& device, CZChange* change,
                            const QString& changeId)
{
    Context c;
    c.device = device;
    c.changeId = changeId;
    if (change) {
        // With no change identifier given, Parse uses the first change in GetConfigChangeList
        // whose change-role device set holds this device. If no change holds it, changeId stays
        // empty and no alias or interfaces are read.
        if (c.changeId.isEmpty()) {
            for (const QString& id : change->GetConfigChangeList()) {
                DeviceSet set;
                if (change->GetDeviceListByDeviceRole(id, DEVICE_ROLE_CHANGE, set) && set.count(device)) {
                    c.changeId = id;
                    break;
                }
            }
        }
        if (!c.changeId.isEmpty()) {
            c.alias = change->GetChangeAlias(c.changeId);
            change->GetIfName(c.changeId, device, c.interfaces);
        }
    }
    // The inventory lookup does not depend on the change. A device that is not in the current
    // inventory leaves haveTopo false.
    if (auto gni = GetCurrentGNI(false)) {
        c.topo = gni->GetDevice(device);
        c.haveTopo = c.topo.isValid();
    }

    bool ok = true;
    result.clear();
    // Keep the template's own line ends: split after each "\n" and expand line by line.
    int start = 0;
    const int n = templateText.size();
    while (start < n) {
        int nl = templateText.indexOf(QLatin1Char('\n'), start);
        // end includes the "\n", so each line carries its own line end and the output keeps the
        // template's line endings; a "\r\n" stays whole because the "\r" comes before the "\n".
        int end = nl < 0 ? n : nl + 1;
        QString line = templateText.mid(start, end - start);
        // When the device has no interfaces in the change, a line that uses an interface variable
        // produces no output at all.
        if (UsesInterface(line)) {
            // A last line without a line end still gets one copy per line.
            for (std::size_t k = 0; k < c.interfaces.size(); ++k) {
                result += Expand(line, c, c.interfaces[k], ok);
                // Only the text's last line can lack a "\n", so its copies are joined with one,
                // and none is added after the last copy. Example: a final line "int ${interface}"
                // with interfaces a and b gives "int a\nint b".
                if (nl < 0 && k + 1 < c.interfaces.size())
                    result += QLatin1Char('\n');
            }
        } else {
            result += Expand(line, c, QString(), ok);
        }
        start = end;
    }
    return ok;
}
