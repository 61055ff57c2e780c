#pragma once
// What a retrieval reports, device by device. The assistant calls these on its own threads,
// one call at a time (never two at once on one shower), and OnAllFinished exactly once per run,
// after a stop as well. A shower that touches widgets carries the report to the UI thread.
#include <QString>

class CResultShower {
public:
    virtual ~CResultShower() = default;
    // A CLI command of the device ran (true) or failed (false).
    virtual void ShowCliCommandResult(const QString& device, const QString& command, bool success) {}
    // A file was written for the device: status 1 saved, -1 not applicable, 0 failed.
    virtual void ShowSavedFileResult(const QString& device, const QString& filePath, int status) {}
    // One retrieval (a RetrieveFlag bit) of the device at `deviceIndex` succeeded or failed.
    virtual void ShowRetrievalResult(int deviceIndex, unsigned flag, bool success) {}
    // Text for the device's log: the session's dialogue and the assistant's notes.
    virtual void AppendDeviceLog(const QString& device, const QString& text) {}
    // The run has ended; nothing more is reported for it.
    virtual void OnAllFinished() {}
    // The kind of task shown (a benchmark is 4).
    virtual int GetTaskType() { return 0; }
    // Progress: a device started, a device ended (whether all its retrievals succeeded).
    virtual void OnDeviceStarted(int deviceIndex, const QString& device) {}
    virtual void OnDeviceFinished(int deviceIndex, const QString& device, bool success) {}
};
