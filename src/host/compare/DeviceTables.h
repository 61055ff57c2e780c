#pragma once
// Parsers of the device tables a benchmark keeps (route, ARP, MAC, CDP, spanning tree) and their
// comparison by key. Plain C++ without widgets: the comparison views, the change document and
// the `zchange parse` / `zchange diff` commands all use them.
//
// Each parser reads the text a device prints (IOS style, in the layouts real devices use) into
// typed records, and each record becomes a CKeyedRecord: a key that identifies it across two
// reads, named fields (some compared, some only shown because they change on every read: ages,
// hold times), and a JSON object. Two tables are compared by key, never by line position.
// The JSON field names are listed in docs/compare.md.
#include "TextDiff.h"

#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace devtables {

enum class TableKind { Route, Arp, Mac, Cdp, Stp };

// "route", "arp", "mac", "cdp", "stp": the command-line names and the data-folder extensions.
const char* TableName(TableKind kind);
// A readable title ("Route table", ...).
const char* TableTitle(TableKind kind);
bool TableKindFromName(std::string_view name, TableKind& kind);
// Every kind, in the order above.
const std::vector<TableKind>& AllTables();

// ---- typed records --------------------------------------------------------------------------

struct CRouteNextHop {
    std::string address;   // empty for "is directly connected" and summaries
    std::string interface; // empty when the device names none
    bool operator<(const CRouteNextHop& o) const
    {
        return address != o.address ? address < o.address : interface < o.interface;
    }
    bool operator==(const CRouteNextHop& o) const = default;
};

struct CRouteRecord {
    std::string vrf;      // empty for the global table
    std::string prefix;   // "10.1.0.0/16"
    std::string protocol; // route code without markers: "C", "L", "S", "O E2", "D EX", "i L2"
    bool candidateDefault = false; // the "*" of the code
    int distance = -1;             // -1 when the device prints none (connected, local)
    long long metric = -1;
    std::vector<CRouteNextHop> nextHops; // in the order printed
    std::string age;                     // of the first next hop; shown, never compared
};

struct CArpRecord {
    std::string address;   // IPv4
    std::string mac;       // "0011.2233.4455", or "Incomplete"
    std::string interface; // may be empty (incomplete entries)
    std::string type;      // "ARPA", ... (may be empty)
    std::string age;       // minutes or "-" (own address); shown, never compared
};

struct CMacRecord {
    std::string vlan;  // "10", "All"
    std::string mac;   // "0011.2233.4455"
    std::string type;  // lower case: "dynamic", "static", ...
    std::string ports; // as printed: "Gi1/0/1", "CPU", "Gi1/0/1,Gi1/0/2"
    std::string age;   // where the layout has one; shown, never compared
};

struct CCdpRecord {
    std::string deviceId;
    std::string localInterface;
    std::string portId;
    std::string platform;
    std::string capabilities;
    std::vector<std::string> addresses; // entry addresses
    std::string nativeVlan;
    std::string version; // the first line of the neighbour's version text
    std::string holdtime; // shown, never compared
};

// One port of a VLAN (or MST instance); a record without an interface is the VLAN's root
// bridge ("priority address") with this switch's root cost in `cost`.
struct CStpRecord {
    std::string vlan;      // "1", or "MST0" for an MST instance
    std::string interface; // as printed: "Gi0/1"; empty for the root bridge record
    std::string role;      // "Root", "Desg", "Altn", "Back", ...
    std::string state;     // "FWD", "BLK", "LRN", ...
    std::string cost;
    std::string portId; // "128.1"
    std::string type;   // "P2p", "Shr", "P2p Edge"...; shown, never compared
    std::string rootBridge; // root bridge record only: "24577 0200.5a00.0300"
};

// ---- keyed records --------------------------------------------------------------------------

struct CField {
    std::string_view name; // JSON field name (a literal)
    std::string value; // text form (lists joined with "; ")
    bool compared = true;
};

struct CKeyedRecord {
    std::string key;     // identity across two reads
    std::string keyText; // the key as the user reads it ("10.1.0.0/16", "vrf RED 10.1.0.0/16")
    std::vector<CField> fields;
    // The record as parsed; its JSON object is made when asked for.
    std::variant<std::monostate, CRouteRecord, CArpRecord, CMacRecord, CCdpRecord, CStpRecord> source;
    std::string Json() const;
    // The value of a field ("" when the record has none of that name).
    const std::string& Value(std::string_view name) const;
    // "name value, name value" of every field (ignored ones too).
    std::string Describe() const;
};

struct CTableParse {
    TableKind kind = TableKind::Route;
    // False when the text is not a table of this kind (nothing in it was understood): the
    // comparison then falls back to a text diff.
    bool parsed = false;
    std::vector<CKeyedRecord> records;
    // Lines that looked like entries but could not be read (kept so the view can say so).
    std::vector<std::string> unreadLines;
};

// The typed parsers. Each returns false when nothing of the text was understood.
bool ParseRouteTable(std::string_view text, std::vector<CRouteRecord>& out, std::vector<std::string>* unread = nullptr);
bool ParseArpTable(std::string_view text, std::vector<CArpRecord>& out, std::vector<std::string>* unread = nullptr);
bool ParseMacTable(std::string_view text, std::vector<CMacRecord>& out, std::vector<std::string>* unread = nullptr);
bool ParseCdpNeighbors(std::string_view text, std::vector<CCdpRecord>& out, std::vector<std::string>* unread = nullptr);
bool ParseSpanningTree(std::string_view text, std::vector<CStpRecord>& out, std::vector<std::string>* unread = nullptr);

CKeyedRecord ToKeyed(const CRouteRecord& r);
CKeyedRecord ToKeyed(const CArpRecord& r);
CKeyedRecord ToKeyed(const CMacRecord& r);
CKeyedRecord ToKeyed(const CCdpRecord& r);
CKeyedRecord ToKeyed(const CStpRecord& r);
std::string ToJson(const CRouteRecord& r);
std::string ToJson(const CArpRecord& r);
std::string ToJson(const CMacRecord& r);
std::string ToJson(const CCdpRecord& r);
std::string ToJson(const CStpRecord& r);

// Parses `text` as a table of `kind` into keyed records.
CTableParse ParseTable(TableKind kind, std::string_view text);

// ---- comparison -----------------------------------------------------------------------------

struct CRecordChange {
    CKeyedRecord before;
    CKeyedRecord after;
    std::vector<std::string> fields; // names of the compared fields that differ
};

struct CTableCompareOptions {
    // Compared fields left out (by JSON name), e.g. {"metric"}.
    std::set<std::string, std::less<>> ignoreFields;
};

struct CTableDiff {
    TableKind kind = TableKind::Route;
    bool parsedBefore = false;
    bool parsedAfter = false;
    // When either side could not be parsed the tables are compared as text instead.
    bool textFallback = false;
    textdiff::CTextDiff text;
    std::vector<CKeyedRecord> added;   // in the after table only, in its order
    std::vector<CKeyedRecord> removed; // in the before table only, in its order
    std::vector<CRecordChange> changed;
    std::size_t unchanged = 0;
    std::vector<std::string> unreadBefore, unreadAfter;

    bool HasDifference() const
    {
        return textFallback ? !text.Identical() : !(added.empty() && removed.empty() && changed.empty());
    }
    std::size_t DifferenceCount() const
    {
        return textFallback ? std::size_t(text.added + text.removed) : added.size() + removed.size() + changed.size();
    }
};

// Compares two parsed tables by key.
CTableDiff CompareRecords(const CTableParse& before, const CTableParse& after, const CTableCompareOptions& options = {});
// Parses both texts and compares them; falls back to a text diff when either cannot be parsed.
CTableDiff CompareTables(TableKind kind, std::string_view before, std::string_view after,
                         const CTableCompareOptions& options = {});

// ---- JSON -----------------------------------------------------------------------------------

// A JSON string literal (quotes included) of UTF-8 text.
std::string JsonString(std::string_view text);
// "[\n{...},\n{...}\n]\n": one record per line.
std::string RecordsToJson(const std::vector<CKeyedRecord>& records);
// {"table":..., "added":[...], "removed":[...], "changed":[{"key","fields","before","after"}]}
// or, for a text fallback, {"table":..., "parsed":false, "text_diff":"..."}.
std::string DiffToJson(const CTableDiff& diff);

// ---- helpers the parsers share (exposed for the tests) --------------------------------------

bool IsIpv4(std::string_view s);
// "0011.2233.4455", "00:11:22:33:44:55" or "00-11-22-33-44-55" as "0011.2233.4455"; false for
// anything else.
bool NormalizeMac(std::string_view s, std::string& out);
// "00:12:34", "1d02h", "2w0d", "5y2w": an age as devices print it.
bool IsAge(std::string_view s);

} // namespace devtables
