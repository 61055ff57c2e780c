#pragma once
// One change task: a `.zchange` file (a zip archive, see docs/task-file.md) and, while it is
// open, a working folder in the process's temporary area that holds the unpacked task: its
// description (task.xml), timeline file, execution log, notes, review-history folder (icon
// copies), benchmark logs, data folders and map.
//
// Thread safety: every operation may be called from any thread (the execution worker writes
// statuses and sent-line counts while the user-interface thread reads); observers are only
// called on the thread that created the object (see CZChangeObservable).
//
// Names that come from callers (change identifiers, device names, note names, data-folder
// names, time texts) never choose a path outside the working folder: an operation given a
// name that is empty where a name is needed, is "." or "..", contains "/", "\" or a control
// character, or is longer than 200 bytes returns false or an empty path and changes nothing.
#include "BenchmarkCommand.h"
#include "BenchmarkInfo.h"
#include "ChangeInfo.h"
#include "ConfigChange.h"
#include "DeviceInfo.h"
#include "ExecuteHistory.h"
#include "ModelTypes.h"
#include "ReviewHistory.h"
#include "SysTime.h"
#include "ZChangeObserver.h"
#include <QString>
#include <cstdint>
#include <memory>
#include <mutex>

// The two paths of the task's map: the map file inside the task (saved with it) and a scratch
// folder (not saved) where the map service may unpack it while it is open.
struct ZMapInternalPath {
    QString zipPath;
    QString unzipPath;
};

class CZChange : public CZChangeObservable {
public:
    // The file extension of task files, dot included.
    static constexpr const char* kFileExtension = ".zchange";
    // Default execution time-out, milliseconds.
    static constexpr int kDefaultExecutionTimeout = 2000;
    // The identifier of the first change of every task.
    static constexpr const char* kFirstChangeId = "Change1";

    CZChange();
    ~CZChange() override; // discards the working folder without saving
    CZChange(const CZChange&) = delete;
    CZChange& operator=(const CZChange&) = delete;

    // ---- Life cycle -------------------------------------------------------------------
    // Starts a new task with a fresh working folder, the creator (the login user) and the
    // creation time (now, UTC), the first change "Change1" (empty alias) and an empty timeline
    // file.
    //   untitled true: `filePath` and `changeName` are ignored; the task gets a placeholder
    //     path "NewChangeTask<n>.zchange" in the process's temporary area (unique per process)
    //     and stays new (IsNew) until it is saved under a path the user chose.
    //   untitled false: `filePath` is where the task will be saved (".zchange" is appended
    //     when it has another extension); it must be non-empty and must not name an existing
    //     file (open that with Open). The task is not new: Save writes to that path.
    //   `changeName`, when empty, becomes the file's base name.
    // The task is not modified afterwards. False (and nothing changed) on failure; a task
    // that was open in this object is closed first only when the new one could be made.
    bool Create(const QString& filePath, const QString& changeName, bool untitled);
    // Opens a stored task. The archive is unpacked into a fresh folder and checked there; only
    // when everything is sound does it replace what this object held. False, with nothing
    // changed, for a missing, empty, truncated or corrupt file, a hostile entry (empty name,
    // "\", absolute, "..", a link or other special file, a name leaving the folder), an archive
    // larger than GetMaxExtractSize() unpacked, or a task description that is missing, unreadable
    // or of a newer format version. The task is neither new nor modified afterwards.
    bool Open(const QString& path);
    // Writes the task description and packs the working folder into a new archive beside the
    // task file, then renames it over the task file: the old file stays intact until the new
    // one is complete. On success the task is neither new nor modified (observers are told).
    // False when nothing is open or the archive cannot be written (GetLastError says why).
    bool Save();
    // Saves first when `save` is true; then removes the working folder. The object holds no
    // task afterwards (every operation then returns false / empty). Returns false only when the
    // requested save failed (the folder is still removed).
    bool Close(bool save);
    // True between a successful Create/Open and Close.
    bool IsOpen() const;

    // Where Save writes. Does not touch the disk.
    void SetFilePath(const QString& path);
    QString GetZipFilePath() const;
    // The working folder of the open task (empty when none).
    QString GetWorkingFolder() const;
    // The reason of the last failed Create, Open or Save.
    QString GetLastError() const;

    // The task name (the name the user gives in the task window).
    void SetChangeName(const QString& name);
    QString GetChangeName() const;
    CChangeInfo GetChangeInfo() const;

    // ---- State ------------------------------------------------------------------------
    // New and never saved under a chosen path.
    bool IsNew() const;
    void SetNewCreate(bool isNew);
    // Modified since the last save. Every operation that changes the task's data marks it
    // modified; SetModified notifies the observers with the value given.
    bool IsModified() const;
    void SetModified(bool modified);
    // Task lock, 0 or 1 (any non-zero value is stored as 1); observers get UpdateWhenLockChanged.
    int GetTaskLock() const;
    void SetTaskLock(int lock);
    // enumToDoLocation; values outside 0 to 3 are stored as given. Not a data change: does not
    // mark the task modified (it is saved with the task all the same).
    int GetToDoLocation() const;
    void SetToDoLocation(int location);
    // Milliseconds to wait between two lines of an execution (default 2000).
    int GetExecutionTimeoutTime() const;
    void SetExecutionTimeoutTime(int milliseconds);
    // Progress of a long operation in percent, 0 to 100; read directly by progress displays.
    // Reset to 0 by Create and Open.
    double m_progress = 0.0;
    // Adds `step` percent to m_progress (kept within 0 to 100).
    void UpdateProgress(double step);

    // ---- Files of the task --------------------------------------------------------------
    QString GetTimeLinePath() const;            // timeline XML file
    QString GetExecuteLogPath() const;          // execution log (appended only)
    // Appends the text (UTF-8) to the execution log; false when it cannot be written.
    bool AppendExecuteLog(const QString& text);
    QString GetReviewHistoryFolderPath() const; // icon copies of the review history (exists)
    QString GetChangeDataFolderPath() const;    // the task's data folders (exists)
    // The file of a note: type 1 to 5 with a change identifier, type 6 with an empty name (any
    // name given is ignored). Empty for another type or an unsafe name. The file may not exist.
    QString GetNotePathByTypeAndChangeName(int type, const QString& name) const;
    // The file of a device's note (empty for an unsafe name); it may not exist.
    QString GetDeviceNotePath(const QString& device) const;
    // Writes a device's note (RTF); false for an unsafe name or a write failure.
    bool SetDeviceNote(const QString& device, const QString& rtf);
    // The task note (RTF, empty when none).
    QString GetTaskNote() const;
    void AddTaskNote(const QString& rtf);

    // ---- Map of the task ----------------------------------------------------------------
    // The map file lives in the task's "map" folder, named after the task file's base name
    // (an existing map file of another name is used as it is until TryRenameMap).
    ZMapInternalPath GetZMapInternalPath() const;
    // Renames an existing map file to the name that follows the task file's current base
    // name; true when the map now has that name or there is no map file yet.
    bool TryRenameMap();
    // The current page of the map (absolute path inside the map's unpack folder; empty when
    // none), set by the map service. A page outside that folder (set, or read from a task
    // file) is refused and ignored.
    QString GetCurSubPagePath() const;
    void SetCurSubPagePath(const QString& path);
    // The file-name part of GetCurSubPagePath.
    QString GetCurSubPageName() const;

    // ---- Changes and their devices --------------------------------------------------------
    // Change identifiers in creation order; "Change1" is always first.
    StringList GetConfigChangeList() const;
    bool IsConfigChangeIn(const QString& changeId) const;
    // Adds a change and returns its identifier ("Change<n>", n never reused within the task).
    QString AddNewConfigChange(const QString& alias);
    // Removes a change with its devices, configlets and notes; false for "Change1" or an
    // unknown change.
    bool DeleteConfigChange(const QString& changeId);
    QString GetChangeAlias(const QString& changeId) const;  // empty for an unknown change
    bool SetChangeAlias(const QString& changeId, const QString& alias);

    // Devices of one role (enumDeviceRole 1 to 4) of a change; false for an unknown change or role.
    bool GetDeviceListByDeviceRole(const QString& changeId, int role, DeviceSet& devices) const;
    // Adds a device to a role of a change; true when it is there afterwards (already being
    // there is success and changes nothing).
    bool AddDeviceToCategory(const QString& changeId, int role, const QString& device);
    // Removes a device from a role; for role 1 its interfaces and configlet go with it.
    bool DelDeviceFromCategory(const QString& changeId, int role, const QString& device);
    DeviceSet GetImpactedDevice() const;
    bool AddImpactedDevice(const QString& device);
    bool DelImpactedDevice(const QString& device);
    // Every device of the task: all roles of all changes and the impacted devices.
    DeviceSet GetDeviceList() const;

    // Interfaces of a device to be changed (role 1), in the order added.
    bool GetIfName(const QString& changeId, const QString& device, StringList& interfaces) const;
    // Adds the names not yet present; the device must be a device to be changed of the change.
    bool AddInterfaceToDevice(const QString& changeId, const QString& device, const StringList& interfaces);
    bool RemoveInterfaceFromDevice(const QString& changeId, const QString& device, const StringList& interfaces);
    // The device of a change (any role; role 1 carries the interfaces); an invalid record when
    // the device is not in the change.
    CDeviceInfo GetDeviceInfo(const QString& changeId, const QString& device) const;

    // ---- Configlets -----------------------------------------------------------------------
    // The configlet of a device to be changed (an empty record named after the device when it
    // has none yet; an invalid record when the device is not a device to be changed).
    CConfigChange GetConfigLet(const QString& changeId, const QString& device) const;
    // Stores a configlet for a device to be changed of the change.
    bool SetConfigLet(const CConfigChange& config, const QString& changeId, const QString& device);
    // Number of non-empty configlet lines of the device (0 when none).
    int GetConfigLetCnt(const QString& changeId, const QString& device) const;
    // Writes a text to the configlets of several devices to be changed of a change.
    //   devices: the devices (each must be a device to be changed of the change; others are
    //     skipped and make the result false);
    //   templateText: the text; with `parse` non-zero it is first turned into each device's
    //     text by CCMCommonUtil::ParseExp for this change (unchanged when no parser is
    //     installed);
    //   overwrite: non-zero replaces the stored lines, zero appends to them (an empty text
    //     then changes nothing);
    //   bothTypes: non-zero writes both directions, zero only `configType`;
    //   configType: enumConfigType.
    // A direction whose lines change has its sent-line count reset to 0. The execution status
    // is left to the caller.
    bool BatchApplyConfigLet(const QString& changeId, const DeviceSet& devices, const QString& templateText,
                             int overwrite, int bothTypes, int configType, int parse);

    // ---- Execution --------------------------------------------------------------------------
    // Changes offered for execution (all changes, in list order).
    StringList GetCfgChgListOfExecSetting() const;
    // The devices to be changed of a change in execution order: the order set by
    // MoveDevicesForward/Backward, devices added later at the end in name order.
    StringList GetDevListOfExecSetting(const QString& changeId) const;
    // Moves the block of `count` devices starting at `firstIndex` of the execution order one
    // place up (Forward) or down (Backward); false (nothing moved) at the edge or out of range.
    bool MoveDevicesForward(const QString& changeId, int firstIndex, int count);
    bool MoveDevicesBackward(const QString& changeId, int firstIndex, int count);
    // Sets the device's status to 0 before a run. A direction whose lines were all sent is a
    // finished pass and starts over (its count goes back to 0); a partly sent direction keeps
    // its count, so that an interrupted run resumes after the last line sent.
    bool ResetExecuteStatus(const QString& changeId, const QString& device);
    bool SetCfgChgExecStatus(int status, const QString& changeId, const QString& device);
    // Sets the sent-line count of a direction; sending lines in one direction voids the
    // progress of the other, whose count goes back to 0.
    bool SetConfigExecCount(int count, const QString& changeId, const QString& device, int direction);

    // Execution records, identified by their start time (a record with the same start time
    // is replaced).
    bool AddNewExecuteNode(const CExecuteHistory& record);
    bool GetExecuteNode(const SYSTEMTIME& time, CExecuteHistory& record) const;
    bool DelExecuteNode(const SYSTEMTIME& time);
    // Start times of all executions, oldest first.
    std::vector<SYSTEMTIME> GetExecuteTime() const;
    // The first execution that started after `time`; false when none.
    bool GetNextExecuteTime(const SYSTEMTIME& time, SYSTEMTIME& next) const;
    // Whether a benchmark started strictly between the two times.
    bool IsBenchmarkBetween(const SYSTEMTIME& from, const SYSTEMTIME& to) const;
    // The benchmarks that belong to an execution: `before` the latest benchmark before it,
    // `after` the latest benchmark after it (bounded by the next execution when a benchmark
    // lies between the two); an invalid time where there is none. True when both were found.
    bool GetCmpBnchmrkByExecTm(const SYSTEMTIME& executionTime, SYSTEMTIME& before, SYSTEMTIME& after) const;

    // ---- Benchmarks --------------------------------------------------------------------------
    bool HasBenchmarkExisted() const;
    // Devices of the benchmark plan: every device of the task (GetDeviceList).
    DeviceSet GetBenchmarkDeviceList() const;
    // The plan of a device; every device's plan holds "Retrieve Configuration File" (kind 2).
    CBenchmarkCommand GetBenchmarkCommand(const QString& device) const;
    // Adds entries of one kind (skipping those present, ignoring case) to the plan of a device
    // of the task; true when the plan holds them all afterwards.
    bool AddBenchmarkCommand(const StringList& entries, const QString& device, int kind);
    // Removes entries of one kind; "Retrieve Configuration File" is never removed.
    bool DelBenchmarkCommand(const StringList& entries, const QString& device, int kind);
    bool DelBenchmarkCommand(const QString& entry, const QString& device, int kind);

    // Stores a benchmark record under its start time (the record's own start time is set to
    // it) and copies the regular files of `logFolder` (the per-device log files of the run;
    // may be empty or missing) into the task's log folder of that benchmark.
    bool AddBenchmarkInfo(const CBenchmarkInfo& record, const SYSTEMTIME& startTimeUtc, const QString& logFolder);
    bool GetBenchmarkInfo(const SYSTEMTIME& time, CBenchmarkInfo& record) const;
    // Start times of all benchmarks, oldest first.
    std::vector<SYSTEMTIME> GetBenchmarkTime() const;
    // Removes the record and its log files (its data folder stays: other benchmarks may share it).
    bool DeleteBenchmarkInfo(const SYSTEMTIME& time);
    // The log file of a device in a stored benchmark: `timeText` is the benchmark's start
    // time as CCMCommonUtil::TransformSystimeToString gives it, `hostName` the file-name-safe
    // device name. Empty for unsafe names.
    QString GetBenchmarkInfoLogFilePath(const QString& timeText, const QString& hostName) const;
    // The start time of the latest benchmark that wrote into that data folder (given by its
    // path, or by its name); false when none did.
    bool GetBnchmrkTmByDtFldrNm(const QString& dataFolder, SYSTEMTIME& time) const;
    // Path of the data folder of the benchmark with that time (empty when none).
    QString GetSpecificDataFolderPathByTm(const SYSTEMTIME& time) const;
    // Path of the task's data folder of that name (empty for an unsafe name); it may not exist.
    QString GetSpecificDataFolderPathByName(const QString& name) const;

    // ---- Review history ------------------------------------------------------------------------
    CReviewHistory GetReviewSummary() const;
    // Replaces the review history; marks the task modified only when it differs.
    void SetReviewSummary(const CReviewHistory& history);
    // Removes the review task created at `time` or else the review status with that time.
    bool DelTaskOrState(const SYSTEMTIME& time);
    // Icon file of a review task type as kept in the review-history folder (the catalogue's
    // icon file name); empty when neither the history nor the catalogue knows the type.
    QString GetReviewTaskIconPath(const QString& taskName) const;
    QString GetReviewStatusIcon(const QString& taskName, const QString& statusName) const;

    // ---- Settings ------------------------------------------------------------------------------
    // Largest total unpacked size Open accepts (a guard against archive bombs); default 16 GiB.
    // Open also refuses a task larger than the free space of the temporary folder, and an
    // entry that unpacks to more than 200 times its packed size past its first 8 MiB.
    static void SetMaxExtractSize(std::int64_t bytes);
    static std::int64_t GetMaxExtractSize();
    // Largest number of archive entries Open accepts; default 1,000,000.
    static void SetMaxEntryCount(std::int64_t count);
    static std::int64_t GetMaxEntryCount();
    // Deflate level used by Save, 1 (fast) to 9 (small); default 6.
    static void SetCompressionLevel(int level);
    static int GetCompressionLevel();
    // Where working folders are made (default: the system's temporary folder).
    static void SetTempRoot(const QString& folder);
    static QString GetTempRoot();

private:
    struct Data;
    // Marks the task modified and tells the observers when they have not been told yet.
    void MarkModified();
    void NotifyState();

    mutable std::recursive_mutex m_mutex;
    std::unique_ptr<Data> m_d;
    bool m_modified = false;
    bool m_toldModified = false; // the value the observers were last told
};
