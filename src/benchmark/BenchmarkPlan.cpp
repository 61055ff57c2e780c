/*
 * Maps benchmark retrieval rows to their RetrieveFlag bits through one static table, and turns a
 * CLI command into the commands a device is sent. ExpandCommand finds the variables in the
 * command, asks VariableValues for each one's values from the task's changes and the inventory,
 * and builds every combination; a command without variables goes to CShowCommandConfig's wildcard
 * expansion instead. Each result then passes ApplyPortChannelRule and is kept once, ignoring case.
 * MissingEntries compares candidates with a CBenchmarkCommand plan, ResolveDataFolder picks or
 * creates the run's data folder through KvDataFolderManager, and the log helpers name per-device
 * log files.
 */
#include "BenchmarkPlan.h"

#include "BenchmarkCommand.h"
#include "StlHelper.h"
#include "ZChange.h"
#include "datafolder/KvDataFolderManager.h"
#include "netdata/NetworkData.h"
#include "retrieval/DataFolderLayout.h"
#include "showcmd/ShowCommand.h"

#include <QDir>
#include <algorithm>
#include <set>

namespace benchplan {

// Built on first use; its order is the order in which RetrievalTextsOfOption returns texts.
const std::vector<Retrieval>& Retrievals()
{
    static const std::vector<Retrieval> table = {
        {"Retrieve Configuration File", RetrieveFlag::Config}, {"Retrieve Route Table", RetrieveFlag::Route},
        {"Retrieve Arp Table", RetrieveFlag::Arp},             {"Retrieve Mac Table", RetrieveFlag::Mac},
        {"Retrieve CDP Table", RetrieveFlag::Cdp},             {"Retrieve STP Table", RetrieveFlag::Stp},
    };
    return table;
}

// Linear search ignoring case, e.g. "retrieve arp table" gives RetrieveFlag::Arp; unknown text
// gives 0.
unsigned RetrievalBit(const QString& text)
{
    for (const Retrieval& r : Retrievals())
        if (text.compare(QLatin1String(r.text), Qt::CaseInsensitive) == 0)
            return r.bit;
    return 0;
}

// Returns the first matching entry's text; 0 or any bit not in the table gives an empty string.
QString RetrievalText(unsigned bit)
{
    for (const Retrieval& r : Retrievals())
        if (r.bit == bit)
            return QString::fromLatin1(r.text);
    return {};
}

// Config is skipped even when set, e.g. an option with the Config, Arp and Mac bits gives
// "Retrieve Arp Table", "Retrieve Mac Table".
StringList RetrievalTextsOfOption(unsigned optValue)
{
    StringList texts;
    for (const Retrieval& r : Retrievals())
        if (r.bit != RetrieveFlag::Config && (optValue & r.bit))
            texts.push_back(QString::fromLatin1(r.text));
    return texts;
}

namespace {

// Keeps the first spelling and drops later values that differ only in case; empty values are never
// added. The scan is linear per call.
void AddOnce(QStringList& list, const QString& value)
{
    if (value.isEmpty())
        return;
    for (const QString& v : list)
        if (v.compare(value, Qt::CaseInsensitive) == 0)
            return;
    list << value;
}

// The interface names that GetIfName returns for the device, gathered across every config change
// id, each once ignoring case. Empty without a change.
QStringList ChangedInterfaces(const QString& device, const CZChange* change)
{
    QStringList names;
    if (!change)
        return names;
    for (const QString& id : change->GetConfigChangeList()) {
        StringList ifs;
        if (change->GetIfName(id, device, ifs))
            for (const QString& i : ifs)
                AddOnce(names, i);
    }
    return names;
}

QString AddressOnly(const QString& address)
{
    return address.section(QLatin1Char('/'), 0, 0).trimmed();
}

} // namespace

QStringList VariableValues(const QString& variable, const QString& device, const CZChange* change,
                           const CNetworkData* data)
{
    QStringList values;
    const TopoDevice d = data ? data->GetDevice(device) : TopoDevice();
    if (variable == QLatin1String(kVarVisibleInterface) || variable == QLatin1String(kVarSourceIp)) {
        QStringList ifs = ChangedInterfaces(device, change);
        // Inventory interfaces are the fallback only when the changes name none for the device.
        if (ifs.isEmpty() && d.isValid())
            for (const TopoInterface& i : d.getTopoInterfaces())
                AddOnce(ifs, i.name);
        if (variable == QLatin1String(kVarVisibleInterface))
            return ifs;
        // Source addresses come from those interfaces. AddOnce drops empty addresses, so when none
        // of the interfaces has one, the management address is used.
        if (d.isValid()) {
            for (const QString& name : ifs) {
                TopoInterface i;
                if (data->GetInterface(device, name, i))
                    AddOnce(values, AddressOnly(i.address));
            }
            if (values.isEmpty())
                AddOnce(values, AddressOnly(d.getManageIpAddr()));
        }
        return values;
    }
    if (variable == QLatin1String(kVarDestinationIp)) {
        if (!change || !data)
            return values;
        // The management addresses of the other benchmark devices, skipping this device (by name,
        // ignoring case) and any device the inventory does not know.
        for (const QString& other : change->GetBenchmarkDeviceList()) {
            if (other.compare(device, Qt::CaseInsensitive) == 0)
                continue;
            const TopoDevice o = data->GetDevice(other);
            if (o.isValid())
                AddOnce(values, AddressOnly(o.getManageIpAddr()));
        }
    }
    // Any other variable name gives an empty list.
    return values;
}

// On a switch, "show p-channel summary" becomes "show port-channel summary". Only the "p" at the
// first match is replaced; later matches stay as they are.
QString ApplyPortChannelRule(const QString& command, int subType)
{
    if (subType != DeviceSubType::Switch && subType != DeviceSubType::L3Switch)
        return command;
    const int at = command.indexOf(QLatin1String("p-channel"));
    if (at < 0)
        return command;
    QString out = command;
    out.replace(at, 1, QStringLiteral("port"));
    return out;
}

QStringList ExpandCommand(const QString& command, const QString& device, const CZChange* change,
                          const CNetworkData* data)
{
    const QString cmd = command.trimmed();
    QStringList expanded;
    if (cmd.isEmpty())
        return expanded;
    // Variables in the order they stand in the command: the first one varies slowest.
    std::vector<std::pair<int, QString>> used;
    // Each variable is located by its first position, case-sensitively. Sorting by position makes
    // the earliest one the outer loop: "ping $destination_IP source $source_IP" with destinations
    // A, B and sources S1, S2 gives A S1, A S2, B S1, B S2.
    for (const char* v : {kVarVisibleInterface, kVarSourceIp, kVarDestinationIp}) {
        const int at = cmd.indexOf(QLatin1String(v));
        if (at >= 0)
            used.emplace_back(at, QLatin1String(v));
    }
    std::sort(used.begin(), used.end());
    if (!used.empty()) {
        QStringList work{cmd};
        for (const auto& [at, var] : used) {
            const QStringList values = VariableValues(var, device, change, data);
            QStringList next;
            for (const QString& w : work)
                for (const QString& value : values)
                    next << QString(w).replace(var, value);
            work = next;
        }
        expanded = work;
    } else {
        // Commands without variables get the wildcard expansion, which fills `expanded`.
        CShowCommandConfig::Instance()->extendWildcardShowCommand(cmd, device, data, expanded);
    }
    const TopoDevice d = data ? data->GetDevice(device) : TopoDevice();
    // A device the inventory does not know gets DeviceSubType::Unknown, so the port-channel rule
    // leaves its commands unchanged.
    const int subType = d.isValid() ? d.getSubType() : DeviceSubType::Unknown;
    QStringList out;
    for (const QString& e : expanded)
        AddOnce(out, ApplyPortChannelRule(e, subType));
    return out;
}

StringList MissingEntries(const CBenchmarkCommand& plan, const StringList& candidates)
{
    StringList out;
    std::set<QString> seen;
    // Every entry of every kind, lowercased. Candidates are trimmed and lowercased before the
    // test, and inserting them as well drops repeats within the candidates; results keep their
    // trimmed original case.
    for (int kind = 0; kind < kBenchmarkKindCount; ++kind)
        for (const QString& e : plan.GetCommandList(kind))
            seen.insert(e.toLower());
    for (const QString& c : candidates) {
        const QString t = c.trimmed();
        if (!t.isEmpty() && seen.insert(t.toLower()).second)
            out.push_back(t);
    }
    return out;
}

bool ResolveDataFolder(const QString& text, KvDataFolder* listed, const QString& taskDataFolderPath,
                       const QString& taskName, KvDataFolder*& folder, QString& message)
{
    // Reset first, so `folder` stays null when the name check fails; a listed folder wins and
    // `text` is then ignored.
    folder = nullptr;
    if (listed) {
        folder = listed;
        return true;
    }
    const QString name = StlHelper::trump(text);
    if (!KvDataFolder::CheckIsValidName(name, message))
        return false;
    QString why;
    if (!KvDataFolderManager::Instance()->AddCatalogDataFolder(KvDataFolder::TypeBenchmark, taskDataFolderPath,
                                                               taskName, name, folder, &why) ||
        !folder) {
        // A reason reported by the manager goes on a second line after the fixed message.
        message = QStringLiteral("Create DataFolder failed!");
        if (!why.isEmpty())
            message += QStringLiteral("\n") + why;
        return false;
    }
    return true;
}

QString LogName(const QString& device)
{
    return DataFolderLayout::SafeName(device);
}

QString DeviceLogFile(const QString& logFolder, const QString& device)
{
    // Gives <logFolder>/<LogName(device)>.log, joined by QDir.
    return QDir(logFolder).filePath(LogName(device) + QStringLiteral(".log"));
}

} // namespace benchplan
