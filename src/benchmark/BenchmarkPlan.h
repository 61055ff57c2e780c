#pragma once
// The benchmark plan without widgets: which retrieval a row stands for, how a CLI command
// becomes the commands a device is sent, which entries a device still lacks, where a run
// writes its data and its device logs.
#include "ModelTypes.h"

#include <QString>
#include <QStringList>

class CBenchmarkCommand;
class CNetworkData;
class CZChange;
class KvDataFolder;

namespace benchplan {

// The retrievals a plan row can name, with their RetrieveFlag bits, in the order the
// retrievals are offered and added.
struct Retrieval {
    const char* text;
    unsigned bit;
};
const std::vector<Retrieval>& Retrievals();
// The bit of a retrieval row's text (ignoring case); 0 for any other text.
unsigned RetrievalBit(const QString& text);
// The text of a bit; empty for a bit that is not a retrieval of the plan.
QString RetrievalText(unsigned bit);
// The retrievals an option value adds or removes: the bits 0x02, 0x08, 0x10, 0x40, 0x80 that
// are set (the configuration file is in every plan already), as row texts in table order.
StringList RetrievalTextsOfOption(unsigned optValue);

// The variables a CLI command may hold; each turns the command into one command per value.
constexpr const char* kVarVisibleInterface = "$visible_interface";
constexpr const char* kVarSourceIp = "$source_IP";
constexpr const char* kVarDestinationIp = "$destination_IP";

// The values of a variable for a device:
//   $visible_interface  the interfaces the task's changes name for the device, else its
//                       interfaces in the inventory;
//   $source_IP          the addresses (without prefix length) of those interfaces, else the
//                       device's management address;
//   $destination_IP     the management addresses of the task's other devices.
// Each value once, in that order. `change` and `data` may be null (fewer values then).
QStringList VariableValues(const QString& variable, const QString& device, const CZChange* change,
                           const CNetworkData* data);
// The commands one CLI command stands for on a device: variables expanded (every combination
// when there are several), else wildcards (CShowCommandConfig), then the port-channel rule.
// Empty when a variable has no value for the device. Duplicates (ignoring case) are dropped.
QStringList ExpandCommand(const QString& command, const QString& device, const CZChange* change,
                          const CNetworkData* data);
// Switches (sub-types 2001 and 2999) call bundles "port-channel": a command written with
// "p-channel" gets its first such "p" spelled "port". Other devices get the command as is.
QString ApplyPortChannelRule(const QString& command, int subType);

// Of `candidates`, those the device's plan has under no kind (ignoring case), each once.
StringList MissingEntries(const CBenchmarkCommand& plan, const StringList& candidates);

// The data folder a run writes into. `text` is the destination box's text; `listed` the
// task's folder the box names, if any. A listed folder is used as it is; a new name is
// trimmed, checked and created as a benchmark folder (type 7) of the task. False with the
// message for the user: the checker's message for an invalid name, "Create DataFolder
// failed!" when it cannot be made.
bool ResolveDataFolder(const QString& text, KvDataFolder* listed, const QString& taskDataFolderPath,
                       const QString& taskName, KvDataFolder*& folder, QString& message);

// The per-device log file of a run in `logFolder`.
QString DeviceLogFile(const QString& logFolder, const QString& device);
// The file-name-safe form of a device name used for its log files.
QString LogName(const QString& device);

} // namespace benchplan
