#pragma once
// Static helpers of the change-task store: time stamps (UTC inside, local for display), their
// text forms, file helpers, the login user, and the hooks through which upper layers plug in
// the template parser and two device dialogs.
//
// Text forms of a time stamp (see docs/task-file.md):
//   TransformSystimeToString  "YYYY-MM-DD_hh-mm-ss.mmm"  stored form; file-name safe; exact to the ms
//   SYSTEMTIME2STRING         "YYYY-MM-DD hh:mm:ss.mmm"  identity text; exact to the ms
//   TransoformSystimeForUI    "YYYY-MM-DD hh:mm:ss"      display; formats the stamp as given
//                                                        (convert with UTCToSystemTime first)
// The invalid stamp (all fields 0) is "0000-00-00_00-00-00.000" / "0000-00-00 00:00:00.000" /
// "" and reads back as the invalid stamp.
#include "ModelTypes.h"
#include "SysTime.h"
#include <QString>
#include <cstdint>
#include <functional>

class CZChange;

class CCMCommonUtil {
public:
    // ---- Time stamps ---------------------------------------------------------------
    static SYSTEMTIME GetCurrentUTCTime();
    // UTC to local time (the process time zone); the invalid stamp stays invalid.
    static SYSTEMTIME UTCToSystemTime(const SYSTEMTIME& utc);
    static bool UTCToSystemTime(const SYSTEMTIME& utc, SYSTEMTIME& local);
    static SYSTEMTIME GetInvalidSysTime();
    // True for a stamp that is not a real calendar time (the all-zero stamp among them).
    static bool IsInvalidSysTime(const SYSTEMTIME& time);
    // Field-wise equality to the millisecond (the day of week is ignored).
    static bool IsTimeEqual(const SYSTEMTIME& a, const SYSTEMTIME& b);
    // True when `a` is strictly earlier than `b`.
    static bool SystemEarlier(const SYSTEMTIME& a, const SYSTEMTIME& b);
    // Whole seconds between `from` and `to` (truncated, never negative, in either order) into
    // `diff`; true only when both are valid and `from` is not later than `to`. `diff` is 0 when
    // either is invalid.
    static bool CalcTimeDiff(const SYSTEMTIME& from, const SYSTEMTIME& to, std::int64_t& diff);
    static bool CalcTimeDiff(const SYSTEMTIME& from, const SYSTEMTIME& to, int& diff);

    static QString TransformSystimeToString(const SYSTEMTIME& time);
    // Reads the stored form back; also accepts the identity and display forms, "T" or a blank
    // between date and time, and missing milliseconds. False (and the invalid stamp) for any
    // other text or an impossible date.
    static bool TransformStringToSystime(const QString& text, SYSTEMTIME& time);
    static SYSTEMTIME TransformStringToSystime(const QString& text);
    static QString SYSTEMTIME2STRING(const SYSTEMTIME& time);
    static QString TransoformSystimeForUI(const SYSTEMTIME& time);
    // The current local time as display text ("YYYY-MM-DD hh:mm:ss").
    static QString GetTickCount();

    // ---- Environment ----------------------------------------------------------------
    // The operating-system user running the program.
    static QString GetCurrentLoginUser();
    // A new, empty, private folder under the process's temporary area (empty on failure).
    // The caller removes it (DeleteByPath) when done.
    static QString GetTempDirectory();

    // ---- Files ------------------------------------------------------------------------
    // Reads a whole file as UTF-8 text; false (text emptied) when it cannot be read.
    static bool GetContentByPath(QString& text, const QString& path);
    // Writes text (UTF-8) to a file, replacing it atomically; creates its folder.
    static bool CopyContentTo(const QString& text, const QString& path);
    // Copies a regular file, replacing `dest`; creates dest's folder. False when the source is
    // not a regular file or the copy fails.
    static bool CopyTo(const QString& source, const QString& dest);
    // Removes a file, or a folder with its contents (links are removed, not followed). True
    // when nothing is left at `path`.
    static bool DeleteByPath(const QString& path);

    // ---- Workspace ----------------------------------------------------------------------
    // The baseline configuration file of a device in the open workspace:
    // <config root>/<device>.config, the name a retrieval gives it too. Empty when no workspace is open or the name is unsafe.
    static QString GetCfgPathInCurBaseline(const QString& device);
    // Copies the baseline configuration files of the devices into `folder`, then removes them
    // from the baseline (and the reverse). Missing files are skipped; false when nothing could
    // be moved, a name is unsafe, no workspace is open or a copy fails.
    static bool MoveDeviceFromCurrentBaselineToPortable(const StringList& devices, const QString& folder);
    static bool MoveDeviceFromPortableToCurrentBaseline(const StringList& devices, const QString& folder);

    // ---- Hooks for upper layers --------------------------------------------------------
    // Template parser: turns a configuration template into the text for one device of the
    // change `changeId` (empty: the parser picks the first change that holds the device).
    using ParseExpHook = std::function<bool(QString& result, const QString& templateText, const QString& device,
                                            CZChange* change, const QString& changeId)>;
    static void SetParseExpHook(ParseExpHook hook);
    // With no parser installed the template goes through unchanged and the result is true.
    static bool ParseExp(QString& result, const QString& templateText, const QString& device, CZChange* change,
                         const QString& changeId = QString());

    // Device-and-interface picker: fills the chosen pairs; true when confirmed.
    using SelectDeviceAndInterfaceHook = std::function<bool(std::set<LinkEntry>& chosen)>;
    static void SetSelectDeviceAndInterfaceHook(SelectDeviceAndInterfaceHook hook);
    // False (nothing chosen) when no picker is installed.
    static bool ShowSelectDeviceAndInterface(std::set<LinkEntry>& chosen);

    // Configuration-file import dialog: fills the imported device names; true when confirmed.
    using ImportDlgHook = std::function<bool(StringList& devices)>;
    static void SetImportDlgHook(ImportDlgHook hook);
    // False (nothing imported) when no dialog is installed.
    static bool ShowImportDlg(StringList& devices);

    // True for a name that may be used as one file or folder name inside a folder: not empty,
    // not "." or "..", no "/", "\" or control character, at most 200 bytes in UTF-8.
    static bool IsSafeFileName(const QString& name);
};
