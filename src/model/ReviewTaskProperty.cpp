/*
 * Keeps the workspace review catalogue as one process-wide instance whose private Data holds the
 * task types, their statuses with icon and approval flag, the approval switch, and the folder they
 * were read from. Load parses the catalogue XML from GetFolderPath into a fresh Data and moves it
 * in only when parsing succeeds, also writing the two built-in icons when they are absent. Every
 * lookup and edit first runs ZC_ENSURE_LOADED, which loads on demand, and loads again whenever the
 * current folder differs from the loaded one. Edits change memory only; Save writes the whole
 * catalogue back, and DownloadToLocal and UploadToRv copy the folder between the local copy and
 * the shared server.
 */
#include "ReviewTaskProperty.h"
#include "CMCommonUtil.h"
#include "KvEnvironment.h"
#include "KvFileSystem.h"
#include "ModelFiles.h"
#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <pugixml.hpp>
#include <sstream>

namespace {

// Highest version Load accepts and the version Save writes; a version attribute of 2 makes Load
// fail, while a missing one reads as 0 and loads.
constexpr int kCatalogueVersion = 1;

// A 16 x 16, 24-bit bitmap file (the format of the catalogue's icons) of one colour with a
// one-pixel frame of another.
QByteArray MakeIcon(quint32 fill, quint32 frame)
{
    // A row is 16 pixels of 3 bytes, 48 bytes, already a multiple of 4, so rows need no padding;
    // the pixel data is 16 * 48 = 768 bytes.
    const int w = 16, h = 16, rowBytes = w * 3;
    QByteArray out;
    // BMP fields are little-endian, so both writers emit the low byte first.
    auto put16 = [&out](int v) { out.append(char(v & 0xff)).append(char((v >> 8) & 0xff)); };
    auto put32 = [&out](quint32 v) {
        for (int i = 0; i < 4; ++i)
            out.append(char((v >> (8 * i)) & 0xff));
    };
    out.append("BM");
    // File size: the 14-byte file header plus the 40-byte info header make 54, and 54 + 768 = 822.
    put32(54 + rowBytes * h);
    put16(0);
    put16(0);
    // Offset of the pixel data, directly after both headers.
    put32(54);
    // The info header starts with its own size, then width and height; a positive height stores
    // rows bottom-up, which this symmetric frame does not depend on.
    put32(40);
    put32(w);
    put32(h);
    // One colour plane, 24 bits per pixel.
    put16(1);
    put16(24);
    // Compression, image size, both resolutions and both colour-table counts, all zero.
    for (int i = 0; i < 6; ++i)
        put32(0);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // A pixel in the outer row or column, such as (0, 5) or (15, 15), gets the frame
            // colour; (1, 1) to (14, 14) get the fill.
            const quint32 c = (x == 0 || y == 0 || x == w - 1 || y == h - 1) ? frame : fill;
            out.append(char(c & 0xff)).append(char((c >> 8) & 0xff)).append(char((c >> 16) & 0xff)); // B, G, R
        }
    }
    return out;
}

QString Q(const char* s) { return QString::fromUtf8(s); }

} // namespace

// All catalogue state lives here, so Load can build a complete replacement and move it in at once.
struct CReviewTaskProperty::Data {
    struct Status {
        QString name;
        QString icon;
        bool approves = false;
    };
    struct Task {
        QString name;
        QString icon;
        std::vector<Status> statuses;
    };
    bool loaded = false;
    bool approvalRequired = false;
    QString folder; // the folder the loaded catalogue came from
    std::vector<Task> tasks;

    // The pointers these finders return point into the vectors and become invalid once anything is
    // pushed into or erased from them.
    Task* FindTask(const QString& name)
    {
        auto it = std::find_if(tasks.begin(), tasks.end(), [&](const Task& t) { return t.name == name; });
        return it == tasks.end() ? nullptr : &*it;
    }
    static Status* FindStatus(Task& t, const QString& name)
    {
        auto it = std::find_if(t.statuses.begin(), t.statuses.end(), [&](const Status& s) { return s.name == name; });
        return it == t.statuses.end() ? nullptr : &*it;
    }
};

CReviewTaskProperty::CReviewTaskProperty() : m_d(std::make_unique<Data>()) {}
CReviewTaskProperty::~CReviewTaskProperty() = default;

// Constructed on the first call; the constructor is private, so this is the only instance.
CReviewTaskProperty* CReviewTaskProperty::Instance()
{
    static CReviewTaskProperty instance;
    return &instance;
}

QString CReviewTaskProperty::GetFolderPath() const
{
    KvFileSystem* fs = KvFileSystem::GetCurrBaselineFileSystem();
    if (!fs)
        return {};
    // A shared workspace reads the local copy, but an open baseline file system is still required.
    if (KvEnvironment::Instance()->IsShareWorkspace())
        return KvFileSystem::GetLocalReviewTaskPropertyFolder();
    return fs->GetReviewTaskPropertyFolder();
}

QString CReviewTaskProperty::GetIconFolderPath() const
{
    const QString f = GetFolderPath();
    return f.isEmpty() ? QString() : f + QLatin1Char('/') + QLatin1String(kIconFolder) + QLatin1Char('/');
}

QString CReviewTaskProperty::GetRootIconFullPath() const
{
    const QString f = GetIconFolderPath();
    return f.isEmpty() ? QString() : f + QLatin1String(kRootIconFile);
}

QString CReviewTaskProperty::GetDefaultIconPath() const
{
    const QString f = GetIconFolderPath();
    return f.isEmpty() ? QString() : f + QLatin1String(kDefaultIconFile);
}

bool CReviewTaskProperty::Load()
{
    const QString folder = GetFolderPath();
    if (folder.isEmpty())
        return false;
    const QString file = folder + QLatin1Char('/') + QLatin1String(kCatalogueFile);
    // Parsing goes into a separate Data, so each failing return leaves the current catalogue
    // untouched.
    Data next;
    next.folder = folder;
    next.loaded = true;
    if (QFileInfo::exists(file)) {
        QByteArray bytes;
        if (!zcmodel::ReadFile(file, bytes))
            return false;
        pugi::xml_document doc;
        if (!doc.load_buffer(bytes.constData(), static_cast<size_t>(bytes.size()), pugi::parse_default, pugi::encoding_utf8))
            return false;
        pugi::xml_node root = doc.child("reviewcatalogue");
        // A missing root element or a newer version fails the whole load rather than reading part
        // of it.
        if (!root || root.attribute("version").as_int(0) > kCatalogueVersion)
            return false;
        next.approvalRequired = root.attribute("requireapproval").as_bool(false);
        for (pugi::xml_node xt : root.children("task")) {
            Data::Task t{Q(xt.attribute("name").value()), Q(xt.attribute("icon").value()), {}};
            // A type with an empty or missing name is skipped, and a repeated name keeps only its
            // first entry, so names stay unique.
            if (t.name.isEmpty() || next.FindTask(t.name))
                continue;
            // An unsafe icon name is dropped instead of failing the load; the type then has no
            // icon.
            if (!CCMCommonUtil::IsSafeFileName(t.icon))
                t.icon.clear();
            for (pugi::xml_node xs : xt.children("status")) {
                Data::Status s{Q(xs.attribute("name").value()), Q(xs.attribute("icon").value()),
                               xs.attribute("approves").as_bool(false)};
                // Statuses follow the same rules as types, but only within their own type, so two
                // types may share a status name.
                if (s.name.isEmpty() || Data::FindStatus(t, s.name))
                    continue;
                if (!CCMCommonUtil::IsSafeFileName(s.icon))
                    s.icon.clear();
                t.statuses.push_back(s);
            }
            next.tasks.push_back(std::move(t));
        }
    }
    // The two icons the editor always shows; written once so that a fresh workspace has them.
    const QString icons = folder + QLatin1Char('/') + QLatin1String(kIconFolder);
    // Failing to create the folder or to write an icon does not make Load fail.
    if (QDir().mkpath(icons)) {
        const QString root = icons + QLatin1Char('/') + QLatin1String(kRootIconFile);
        const QString def = icons + QLatin1Char('/') + QLatin1String(kDefaultIconFile);
        if (!QFileInfo::exists(root))
            zcmodel::WriteFileAtomic(root, MakeIcon(0x3c78d8, 0x1c3c78));
        if (!QFileInfo::exists(def))
            zcmodel::WriteFileAtomic(def, MakeIcon(0xc8c8c8, 0x606060));
    }
    *m_d = std::move(next);
    return true;
}

bool CReviewTaskProperty::Reload()
{
    // Unlike a failed Load, a failed reload leaves the catalogue empty and reported as not loaded.
    m_d->loaded = false;
    m_d->tasks.clear();
    return Load();
}

bool CReviewTaskProperty::IsLoaded() const
{
    // Comparing with the current folder makes a workspace switch or a change of share mode count
    // as not loaded, so the next lookup loads the new folder and replaces any unsaved edits.
    return m_d->loaded && m_d->folder == GetFolderPath() && !m_d->folder.isEmpty();
}

bool CReviewTaskProperty::Save()
{
    if (!IsLoaded())
        return false;
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("reviewcatalogue");
    root.append_attribute("version").set_value(kCatalogueVersion);
    // Flags are written only when true; Load reads their absence as false, so saving and loading
    // keep both.
    if (m_d->approvalRequired)
        root.append_attribute("requireapproval").set_value(1);
    for (const Data::Task& t : m_d->tasks) {
        pugi::xml_node xt = root.append_child("task");
        // toStdString yields UTF-8, the encoding Save declares and Load parses with.
        xt.append_attribute("name").set_value(t.name.toStdString().c_str());
        xt.append_attribute("icon").set_value(t.icon.toStdString().c_str());
        for (const Data::Status& s : t.statuses) {
            pugi::xml_node xs = xt.append_child("status");
            xs.append_attribute("name").set_value(s.name.toStdString().c_str());
            xs.append_attribute("icon").set_value(s.icon.toStdString().c_str());
            if (s.approves)
                xs.append_attribute("approves").set_value(1);
        }
    }
    std::ostringstream os;
    doc.save(os, "  ", pugi::format_default, pugi::encoding_utf8);
    const std::string text = os.str();
    // Writes to the folder the catalogue came from, which IsLoaded has just confirmed equals the
    // current folder.
    return zcmodel::WriteFileAtomic(m_d->folder + QLatin1Char('/') + QLatin1String(kCatalogueFile),
                                    QByteArray(text.data(), static_cast<qsizetype>(text.size())));
}

namespace {

QString ServerCatalogueFolder()
{
    const QString server = KvEnvironment::Instance()->GetSharedServerFolder();
    return server.isEmpty() ? QString() : server + QStringLiteral("/review");
}

} // namespace

bool CReviewTaskProperty::DownloadToLocal()
{
    KvEnvironment* env = KvEnvironment::Instance();
    // Both copies need an open baseline file system, a shared workspace and online mode.
    if (!KvFileSystem::GetCurrBaselineFileSystem() || !env->IsShareWorkspace() || env->IsOffline())
        return false;
    const QString server = ServerCatalogueFolder();
    if (server.isEmpty() || !QFileInfo(server).isDir())
        return false;
    // This checks that the server folder exists; UploadToRv instead checks the local folder and
    // passes the same two folders in swapped positions.
    return CopyFolder(KvFileSystem::GetLocalReviewTaskPropertyFolder(), server, nullptr, 1);
}

bool CReviewTaskProperty::UploadToRv()
{
    KvEnvironment* env = KvEnvironment::Instance();
    if (!KvFileSystem::GetCurrBaselineFileSystem() || !env->IsShareWorkspace() || env->IsOffline())
        return false;
    const QString server = ServerCatalogueFolder();
    const QString local = KvFileSystem::GetLocalReviewTaskPropertyFolder();
    if (server.isEmpty() || !QFileInfo(local).isDir())
        return false;
    return CopyFolder(server, local, nullptr, 1);
}

// Lookups load the catalogue on first use, so that a caller never sees an empty catalogue
// only because nobody loaded it yet.
#define ZC_ENSURE_LOADED(fail)                                                      \
    do {                                                                            \
        if (!IsLoaded() && !const_cast<CReviewTaskProperty*>(this)->Load())          \
            return fail;                                                            \
    } while (0)

void CReviewTaskProperty::GetAllTaskNames(StringList& names) const
{
    names.clear();
    // With an empty argument the macro returns nothing, so names stays cleared when loading fails.
    ZC_ENSURE_LOADED();
    for (const auto& t : m_d->tasks)
        names.push_back(t.name);
}

void CReviewTaskProperty::GetAllStatusNames(StringList& names, const QString& task) const
{
    names.clear();
    ZC_ENSURE_LOADED();
    // An unknown task type leaves the list empty.
    if (const Data::Task* t = m_d->FindTask(task))
        for (const auto& s : t->statuses)
            names.push_back(s.name);
}

int CReviewTaskProperty::GetTaskCount() const
{
    ZC_ENSURE_LOADED(0);
    return static_cast<int>(m_d->tasks.size());
}

QString CReviewTaskProperty::GetTaskNameByIndex(int index) const
{
    ZC_ENSURE_LOADED(QString());
    // Out-of-range indexes, negative ones included, give an empty name instead of touching the
    // vector.
    if (index < 0 || index >= static_cast<int>(m_d->tasks.size()))
        return {};
    return m_d->tasks[static_cast<size_t>(index)].name;
}

bool CReviewTaskProperty::IsTaskIn(const QString& task) const
{
    ZC_ENSURE_LOADED(false);
    return m_d->FindTask(task) != nullptr;
}

bool CReviewTaskProperty::IsStatusIn(const QString& task, const QString& status) const
{
    ZC_ENSURE_LOADED(false);
    Data::Task* t = m_d->FindTask(task);
    return t && Data::FindStatus(*t, status);
}

QString CReviewTaskProperty::GetTaskIconName(const QString& task) const
{
    ZC_ENSURE_LOADED(QString());
    const Data::Task* t = m_d->FindTask(task);
    return t ? t->icon : QString();
}

QString CReviewTaskProperty::GetStatusIconName(const QString& task, const QString& status) const
{
    ZC_ENSURE_LOADED(QString());
    Data::Task* t = m_d->FindTask(task);
    if (!t)
        return {};
    const Data::Status* s = Data::FindStatus(*t, status);
    return s ? s->icon : QString();
}

QString CReviewTaskProperty::GetTaskIconFullPath(const QString& task) const
{
    const QString icon = GetTaskIconName(task);
    // GetIconFolderPath ends with a slash, so the stored name is appended directly; without a
    // workspace the lookup fails and the result is empty.
    return icon.isEmpty() ? QString() : GetIconFolderPath() + icon;
}

QString CReviewTaskProperty::GetStatusIconFullPath(const QString& task, const QString& status) const
{
    const QString icon = GetStatusIconName(task, status);
    return icon.isEmpty() ? QString() : GetIconFolderPath() + icon;
}

namespace {
// An empty name passes: UpdateTaskIconName and UpdateTaskStatus then clear the icon, while
// ModifyTask and ModifyStatus keep the current one.
bool IconNameOk(const QString& icon) { return icon.isEmpty() || CCMCommonUtil::IsSafeFileName(icon); }
} // namespace

bool CReviewTaskProperty::UpdateTaskIconName(const QString& task, const QString& iconFileName)
{
    ZC_ENSURE_LOADED(false);
    if (task.isEmpty() || !IconNameOk(iconFileName))
        return false;
    // An unknown name appends a new type at the end with no statuses.
    if (Data::Task* t = m_d->FindTask(task))
        t->icon = iconFileName;
    else
        m_d->tasks.push_back({task, iconFileName, {}});
    return true;
}

bool CReviewTaskProperty::UpdateTaskStatus(const QString& task, const QString& status, const QString& iconFileName)
{
    ZC_ENSURE_LOADED(false);
    Data::Task* t = m_d->FindTask(task);
    if (!t || status.isEmpty() || !IconNameOk(iconFileName))
        return false;
    // A new status goes to the end of its type's list, not marked as approving.
    if (Data::Status* s = Data::FindStatus(*t, status))
        s->icon = iconFileName;
    else
        t->statuses.push_back({status, iconFileName, false});
    return true;
}

bool CReviewTaskProperty::ModifyTask(const QString& oldTask, const QString& newTask, const QString& iconFileName)
{
    ZC_ENSURE_LOADED(false);
    Data::Task* t = m_d->FindTask(oldTask);
    if (!t || newTask.isEmpty() || !IconNameOk(iconFileName))
        return false;
    // Renaming to the same name only changes the icon; renaming onto another existing type fails,
    // keeping names unique.
    if (newTask != oldTask && m_d->FindTask(newTask))
        return false;
    t->name = newTask;
    if (!iconFileName.isEmpty())
        t->icon = iconFileName;
    return true;
}

bool CReviewTaskProperty::ModifyStatus(const QString& task, const QString& oldStatus, const QString& newStatus,
                                       const QString& iconFileName)
{
    ZC_ENSURE_LOADED(false);
    Data::Task* t = m_d->FindTask(task);
    if (!t || newStatus.isEmpty() || !IconNameOk(iconFileName))
        return false;
    Data::Status* s = Data::FindStatus(*t, oldStatus);
    // Fails when the old status is unknown or the new name is taken by another status of the same
    // type.
    if (!s || (newStatus != oldStatus && Data::FindStatus(*t, newStatus)))
        return false;
    s->name = newStatus;
    if (!iconFileName.isEmpty())
        s->icon = iconFileName;
    return true;
}

bool CReviewTaskProperty::DeleteTask(const QString& task)
{
    ZC_ENSURE_LOADED(false);
    const auto before = m_d->tasks.size();
    // Names are unique, so at most one type is removed; comparing sizes tells whether one was.
    std::erase_if(m_d->tasks, [&](const Data::Task& t) { return t.name == task; });
    return m_d->tasks.size() != before;
}

bool CReviewTaskProperty::DeleteStatus(const QString& task, const QString& status)
{
    ZC_ENSURE_LOADED(false);
    Data::Task* t = m_d->FindTask(task);
    if (!t)
        return false;
    const auto before = t->statuses.size();
    std::erase_if(t->statuses, [&](const Data::Status& s) { return s.name == status; });
    return t->statuses.size() != before;
}

bool CReviewTaskProperty::IsApprovingStatus(const QString& task, const QString& status) const
{
    ZC_ENSURE_LOADED(false);
    Data::Task* t = m_d->FindTask(task);
    // An unknown type or status counts as not approving.
    const Data::Status* s = t ? Data::FindStatus(*t, status) : nullptr;
    return s && s->approves;
}

bool CReviewTaskProperty::SetApprovingStatus(const QString& task, const QString& status, bool approves)
{
    ZC_ENSURE_LOADED(false);
    Data::Task* t = m_d->FindTask(task);
    Data::Status* s = t ? Data::FindStatus(*t, status) : nullptr;
    if (!s)
        return false;
    // The flag sits on the status entry, so ModifyStatus keeps it across a rename.
    s->approves = approves;
    return true;
}

bool CReviewTaskProperty::IsApprovalRequired() const
{
    ZC_ENSURE_LOADED(false);
    return m_d->approvalRequired;
}

bool CReviewTaskProperty::SetApprovalRequired(bool required)
{
    ZC_ENSURE_LOADED(false);
    // Changes memory only; Save must run to persist it.
    m_d->approvalRequired = required;
    return true;
}
