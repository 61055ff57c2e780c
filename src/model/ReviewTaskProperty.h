#pragma once
// The workspace's review catalogue: review task types, the statuses each type can take, and
// the icon file of every type and status (see docs/task-file.md, "Review catalogue").
//
// It lives in the open workspace's review folder (KvFileSystem::GetReviewTaskPropertyFolder);
// in a shared workspace the program works on the user's local copy
// (KvFileSystem::GetLocalReviewTaskPropertyFolder), which DownloadToLocal refreshes from the
// shared server's folder and UploadToRv publishes. Without an open workspace every lookup is
// empty and Load, Save, DownloadToLocal and UploadToRv fail.
//
// Task types keep the order in which they were added; so do the statuses of a type. Names are
// compared exactly. Only the UI thread uses the catalogue.
#include "ModelTypes.h"
#include <QString>
#include <memory>

class CReviewTaskProperty {
public:
    static CReviewTaskProperty* Instance();

    // Reads the catalogue file of the current folder (an absent file is an empty catalogue;
    // the root and default icons are written when missing). False, with the catalogue left
    // as it was, when no workspace is open or the file cannot be parsed.
    bool Load();
    // Forgets what is loaded and loads again.
    bool Reload();
    bool IsLoaded() const;
    // Writes the catalogue file (atomically). False when nothing is loaded or writing fails.
    bool Save();

    // Copies the shared server's catalogue folder over the local copy (shared workspace only).
    static bool DownloadToLocal();
    // Copies the local copy to the shared server's folder (shared workspace, online only).
    static bool UploadToRv();

    // The folder the catalogue is read from now (empty when no workspace is open).
    QString GetFolderPath() const;
    // The icon folder, with a trailing "/" so that a file name can be appended directly.
    QString GetIconFolderPath() const;
    QString GetRootIconFullPath() const;
    QString GetDefaultIconPath() const;

    void GetAllTaskNames(StringList& names) const;
    void GetAllStatusNames(StringList& names, const QString& task) const;
    int GetTaskCount() const;
    QString GetTaskNameByIndex(int index) const; // empty when out of range

    bool IsTaskIn(const QString& task) const;
    bool IsStatusIn(const QString& task, const QString& status) const;

    // Icon file names as recorded, and their full paths (empty when unknown).
    QString GetTaskIconName(const QString& task) const;
    QString GetStatusIconName(const QString& task, const QString& status) const;
    QString GetTaskIconFullPath(const QString& task) const;
    QString GetStatusIconFullPath(const QString& task, const QString& status) const;

    // Adds a task type, or sets the icon of an existing one. False for an empty name or an
    // icon name that is not a plain file name.
    bool UpdateTaskIconName(const QString& task, const QString& iconFileName);
    // Adds a status to a task type, or sets the icon of an existing status; false when the
    // task type is unknown.
    bool UpdateTaskStatus(const QString& task, const QString& status, const QString& iconFileName);
    // Renames a task type (keeping its place and statuses) and sets its icon; false when the
    // old one is unknown or the new name belongs to another type.
    bool ModifyTask(const QString& oldTask, const QString& newTask, const QString& iconFileName);
    bool ModifyStatus(const QString& task, const QString& oldStatus, const QString& newStatus,
                      const QString& iconFileName);
    bool DeleteTask(const QString& task);
    bool DeleteStatus(const QString& task, const QString& status);

    // The workspace's approval rule: statuses marked as approving, and whether a change task may
    // only be executed once each of its review tasks stands at an approving status. A status
    // keeps its mark when renamed; both are saved with the catalogue (off when not loaded).
    bool IsApprovingStatus(const QString& task, const QString& status) const;
    // False when the status is unknown.
    bool SetApprovingStatus(const QString& task, const QString& status, bool approves);
    bool IsApprovalRequired() const;
    // False (nothing changed) when nothing is loaded.
    bool SetApprovalRequired(bool required);

    // Name of the catalogue file inside its folder, and of the icon subfolder.
    static constexpr const char* kCatalogueFile = "ReviewTaskProperty.xml";
    static constexpr const char* kIconFolder = "icons";
    static constexpr const char* kRootIconFile = "root.bmp";
    static constexpr const char* kDefaultIconFile = "default.bmp";

    ~CReviewTaskProperty();

private:
    CReviewTaskProperty();
    struct Data;
    std::unique_ptr<Data> m_d;
};
