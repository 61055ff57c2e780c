#pragma once
// The execution log of a task: one text file, only ever appended to, made of blocks. Each
// block is a header line written by MakeLogHeader, then everything the terminal showed while
// that device was connected, then four line feeds.
//
//   /#/#/#/ <device> <change id> YYYY-MM-DD hh:mm:ss <Configlet|Rollback>     (time in UTC)
//
// The reader maps the file instead of loading it (logs grow to hundreds of megabytes) and
// looks only at lines holding the header marker; the pattern runs on those alone.
#include "SysTime.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace execlog {

inline constexpr std::string_view kMarker = "/#/#/#/";
// What follows a finished device and a failed login.
inline constexpr const char* kSeparator = "\n\n\n\n";

// The header line of a new block (ends with "\n"); `utc` is the block's start.
QString MakeLogHeader(const QString& device, const QString& changeId, int direction, const SYSTEMTIME& utc);

struct CLogHeader {
    std::string device;
    std::string changeId;
    std::string direction;
    SYSTEMTIME time;          // UTC, as written
    std::size_t timeBegin = 0; // where the time text starts and ends within the line
    std::size_t timeEnd = 0;
};

// Recognises a header line (no line end). A device name with a blank, or a change id with a
// character other than letters, digits and "_", is not recognised.
bool ParseHeader(std::string_view line, CLogHeader& out);
// The header line with its UTC time replaced by the local time ("YYYY-MM-DD hh:mm:ss").
std::string LocalHeader(std::string_view line, const CLogHeader& header);

// In history mode a block belongs to the shown execution when its header is no later than one
// second after the execution's end.
bool IsWithinHistory(const SYSTEMTIME& headerUtc, const SYSTEMTIME& executionEndUtc);

struct CDeviceLog {
    std::string text;      // the taken blocks, header times in local time, "\n" line ends
    int lastHeaderLine = -1; // line of the last taken header within `text`; -1 when none
    int blocks = 0;
};

// The blocks of one device and change, in file order. `historyEnd` (may be null) limits them
// to one execution. False when the log cannot be opened.
bool CollectDeviceLog(const QString& logPath, const QString& device, const QString& changeId,
                      const SYSTEMTIME* historyEnd, CDeviceLog& out);

// Copies the log to `target` with every header's time in local time. `progress` (may be
// empty) receives 0 to 100 as the copy proceeds. False, with the reason in `why`, when the log
// cannot be read or the target cannot be written.
bool ExportLog(const QString& logPath, const QString& target, const std::function<void(int)>& progress,
               QString* why = nullptr);

} // namespace execlog
