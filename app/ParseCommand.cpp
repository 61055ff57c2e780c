/*
 * Implements the parse and diff commands for scripts. It checks the argument count, maps the table
 * name to a kind, reads each input whole, and hands the text to the devtables parser or comparer,
 * writing the JSON to stdout. Warnings and errors go to stderr, so stdout carries only JSON.
 * RunTableCommand reads argv[1] without checking argc, so IsTableCommand must accept argv first.
 */
#include "ParseCommand.h"

#include "compare/DeviceTables.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>

namespace {

constexpr const char* kUsage = "usage: zchange parse route|arp|mac|cdp|stp FILE\n"
                               "       zchange diff route|arp|mac|cdp|stp BEFORE AFTER\n"
                               "FILE \"-\" reads standard input. Field names: docs/compare.md.\n";

// "-" takes all of standard input. A file is opened in binary mode, so its bytes reach the parser
// with no newline translation.
bool ReadInput(const std::string& path, std::string& text)
{
    if (path == "-") {
        text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
        return true;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream s;
    s << in.rdbuf();
    text = s.str();
    // Only a hard read error counts as failure: an empty file gives empty text and true.
    return !in.bad();
}

// Prints nothing when every line was read; otherwise one stderr line with the count and only the
// first unread line.
void ReportUnread(const std::string& path, const std::vector<std::string>& lines)
{
    if (lines.empty())
        return;
    std::fprintf(stderr, "%s: %zu line(s) could not be read and are left out, the first: %s\n", path.c_str(),
                 lines.size(), lines.front().c_str());
}

} // namespace

bool IsTableCommand(int argc, char** argv)
{
    // The argc check keeps argv[1] from being read past the end.
    return argc >= 2 && (std::strcmp(argv[1], "parse") == 0 || std::strcmp(argv[1], "diff") == 0);
}

int RunTableCommand(int argc, char** argv)
{
    const bool parse = std::strcmp(argv[1], "parse") == 0;
    // parse needs program, verb, table and FILE, so 4 arguments; diff needs 5. For example,
    // "zchange diff route a" has argc 4 and gets the usage text with status 2.
    if (argc != (parse ? 4 : 5)) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    devtables::TableKind kind;
    if (!devtables::TableKindFromName(argv[2], kind)) {
        std::fprintf(stderr, "zchange %s: unknown table \"%s\"\n%s", argv[1], argv[2], kUsage);
        return 2;
    }
    const char* name = devtables::TableName(kind);
    if (parse) {
        std::string text;
        if (!ReadInput(argv[3], text)) {
            std::fprintf(stderr, "zchange parse: cannot read %s\n", argv[3]);
            return 2;
        }
        const devtables::CTableParse p = devtables::ParseTable(kind, text);
        // A file in which no line was understood is an error, not an empty record list.
        if (!p.parsed) {
            std::fprintf(stderr, "zchange parse: %s is not a %s table (no line of it was understood)\n", argv[3], name);
            return 2;
        }
        ReportUnread(argv[3], p.unreadLines);
        const std::string json = devtables::RecordsToJson(p.records);
        std::fwrite(json.data(), 1, json.size(), stdout);
        return 0;
    }
    std::string before, after;
    // Both inputs are read before comparing; if BEFORE cannot be read, AFTER is never opened.
    for (int i : {3, 4}) {
        if (!ReadInput(argv[i], i == 3 ? before : after)) {
            std::fprintf(stderr, "zchange diff: cannot read %s\n", argv[i]);
            return 2;
        }
    }
    const devtables::CTableDiff d = devtables::CompareTables(kind, before, after);
    // When both sides failed to parse, only BEFORE is named. Unread-line reports come only when
    // both were read as tables.
    if (d.textFallback) {
        std::fprintf(stderr, "zchange diff: %s could not be read as a %s table; compared as text\n",
                     !d.parsedBefore ? argv[3] : argv[4], name);
    } else {
        ReportUnread(argv[3], d.unreadBefore);
        ReportUnread(argv[4], d.unreadAfter);
    }
    const std::string json = devtables::DiffToJson(d);
    std::fwrite(json.data(), 1, json.size(), stdout);
    // A text-fallback comparison that finds differences also exits with 1.
    return d.HasDifference() ? 1 : 0;
}
