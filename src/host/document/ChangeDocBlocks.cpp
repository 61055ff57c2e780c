/*
 * Defines four blocks of a change document (history, summary, map, and configuration change with
 * its result) and registers them in a block factory by id. Each block's Write reads its own check
 * parameters. It writes headings, fields, tables and pictures into ctx.Doc(), then builds any
 * attachments through ctx.AttachmentPath and ctx.AddAttachment. Problems such as a missing map, an
 * unwritable zip or unchosen data folders go to ctx.Warn, and the block carries on. Helpers in the
 * anonymous namespace are shared by the blocks: they format times and titles, read RTF notes as
 * plain text, and pack files into zip attachments.
 */
#include "ChangeDocBlocks.h"

#include "ChangeDocument.h"
#include "DataFolderConfigDiff.h"
#include "DocxWriter.h"

#include "CMCommonUtil.h"
#include "Pathname.h"
#include "RTFCodec.h"
#include "ZChange.h"
#include "datafolder/KvDataFolderManager.h"
#include "map/MapCanvas.h"
#include "map/ZMapDocument.h"
#include "netdata/NetworkData.h"
#include "retrieval/DataFolderLayout.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <optional>
#include <pugixml.hpp>
#include <sstream>
#include <zip.h>

namespace {

// A comparison lists at most this many changed lines per device, and this many in all; the
// rest are counted (the Compare step and the attached data folders hold them all).
constexpr int kMaxDiffLinesPerDevice = 400;
constexpr int kMaxDiffLinesInAll = 20000;

// Converts a UTC time to local time and formats it for display. An invalid time becomes "-", so a
// table cell never shows a meaningless date.
QString LocalTime(const SYSTEMTIME& utc)
{
    if (CCMCommonUtil::IsInvalidSysTime(utc))
        return QStringLiteral("-");
    return CCMCommonUtil::TransoformSystimeForUI(CCMCommonUtil::UTCToSystemTime(utc));
}

// Reads the RTF file at `path` and returns its plain text, trimmed. An empty path or an unreadable
// file gives an empty string, which callers treat as "no note".
QString NoteText(const QString& path)
{
    QString rtfText;
    if (path.isEmpty() || !CCMCommonUtil::GetContentByPath(rtfText, path))
        return QString();
    return CRTFHelper::GetText(rtfText).trimmed();
}

// Shows "alias (id)" when the change has an alias and the bare id otherwise; for example, alias
// "Core upgrade" with id "C1" gives "Core upgrade (C1)".
QString ChangeTitle(const CZChange& change, const QString& id)
{
    const QString alias = change.GetChangeAlias(id);
    return alias.isEmpty() ? id : QStringLiteral("%1 (%2)").arg(alias, id);
}

// Maps a device role to its table label. Any value not listed falls to "Impacted", and
// WriteDevices relies on that by passing 0 for the task's impacted devices.
QString RoleText(int role)
{
    switch (role) {
    case DEVICE_ROLE_CHANGE: return QStringLiteral("To be changed");
    case DEVICE_ROLE_ADD: return QStringLiteral("To be added");
    case DEVICE_ROLE_REMOVE: return QStringLiteral("To be removed");
    case DEVICE_ROLE_UPGRADE: return QStringLiteral("To be upgraded");
    default: return QStringLiteral("Impacted");
    }
}

// Maps a device subtype to the label in the "Type" column; subtypes not listed read "Other".
QString SubTypeText(int subType)
{
    switch (subType) {
    case DeviceSubType::Router: return QStringLiteral("Router");
    case DeviceSubType::Switch: return QStringLiteral("Switch");
    case DeviceSubType::L3Switch: return QStringLiteral("Layer 3 switch");
    case DeviceSubType::Firewall: return QStringLiteral("Firewall");
    default: return QStringLiteral("Other");
    }
}

// Copies a StringList into a QStringList in the same order, for DocxWriter::Code and for joining
// interface names.
QStringList ToQStringList(const StringList& v)
{
    QStringList out;
    for (const QString& s : v)
        out << s;
    return out;
}

// The task's device list as a QStringList; it limits which devices DiffDataFolderConfigs compares.
QStringList TaskDevices(const CZChange& change)
{
    QStringList out;
    for (const QString& d : change.GetDeviceList())
        out << d;
    return out;
}

// Packs files into a zip (entry names given); libzip writes a temporary file and renames it,
// so an existing zip is replaced only by a complete one.
bool ZipFiles(const QString& zipPath, const std::vector<std::pair<QString, QString>>& files, QString* error)
{
    int err = 0;
    // ZIP_TRUNCATE discards whatever an existing archive at this path held, so the zip contains
    // exactly the files given.
    zip_t* zip = zip_open(QFile::encodeName(zipPath).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!zip) {
        *error = QStringLiteral("%1 cannot be written.").arg(zipPath);
        return false;
    }
    // Each pair is (file on disk, entry name inside the zip). With ZIP_FL_OVERWRITE, a later pair
    // with the same entry name replaces the earlier entry.
    for (const auto& [source, entry] : files) {
        zip_source_t* src = zip_source_file(zip, QFile::encodeName(source).constData(), 0, -1);
        // zip_file_add takes ownership of `src` only when it succeeds, so a rejected source is
        // freed here. zip_discard then drops the archive without writing anything.
        if (!src || zip_file_add(zip, entry.toUtf8().constData(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
            if (src)
                zip_source_free(src);
            zip_discard(zip);
            *error = QStringLiteral("%1 cannot be added to %2.").arg(source, zipPath);
            return false;
        }
    }
    // zip_close is where libzip reads the sources and writes the archive, so missing or unreadable
    // sources fail here. The message is read before zip_discard, because zip_discard frees the
    // handle that zip_strerror reads.
    if (zip_close(zip) != 0) {
        *error = QStringLiteral("%1 cannot be written: %2.").arg(zipPath, QString::fromUtf8(zip_strerror(zip)));
        zip_discard(zip);
        return false;
    }
    return true;
}

// Returns nullopt when the file cannot be opened; callers can then tell an unreadable file from an
// empty one.
std::optional<QByteArray> ReadWholeFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    return f.readAll();
}

// Replaces `path` only once the new content is complete.
bool WriteFileReplacing(const QString& path, const std::optional<QByteArray>& data)
{
    // Nothing was read, so the existing file at `path` is left as it is.
    if (!data)
        return false;
    QSaveFile out(path);
    // The && chain stops at the first failure, such as a short write. Without a commit, the
    // QSaveFile destructor discards the temporary file.
    return out.open(QIODevice::WriteOnly) && out.write(*data) == data->size() && out.commit();
}

// The regular files below `folder` as (file, "<prefix>/<relative path>"); links are not followed.
void CollectFiles(const QString& folder, const QString& prefix, std::vector<std::pair<QString, QString>>& out)
{
    // Hidden files are included, links are skipped and subdirectories are walked. A folder that
    // does not exist yields no files, so callers may pass optional folders without checking them
    // first.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    std::vector<std::pair<QString, QString>> found;
    while (it.hasNext()) {
        const QString file = it.next();
        found.emplace_back(file, Pathname::join(prefix, QDir(folder).relativeFilePath(file)));
    }
    // Sorting by entry name keeps the zip's order independent of directory iteration order. Only
    // this folder's files are sorted; entries already in `out` keep their places.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    out.insert(out.end(), found.begin(), found.end());
}

// With nothing to pack, a warning is issued and no zip is made. Otherwise the zip is written at
// the context's attachment path and registered with a file count, e.g. "Configuration files of the
// task's devices (12 files)".
void WriteZipAttachment(ChangeDocContext& ctx, const QString& what, const QString& description,
                        const std::vector<std::pair<QString, QString>>& files)
{
    if (files.empty()) {
        ctx.Warn(QStringLiteral("%1: there is nothing to attach.").arg(description));
        return;
    }
    const QString path = ctx.AttachmentPath(what, QStringLiteral("zip"));
    QString error;
    if (!ZipFiles(path, files, &error)) {
        ctx.Warn(QStringLiteral("%1 was not attached: %2").arg(description, error));
        return;
    }
    ctx.AddAttachment(path, QStringLiteral("%1 (%2 files)").arg(description).arg(files.size()));
}

// ---- 111 history --------------------------------------------------------------------------

class CHistoryBlock : public NetworkDocBlock {
public:
    // Registers the block id, its title and the three options this block reads.
    CHistoryBlock()
        : NetworkDocBlock(NETWORKDOC_BLOCK_HISTORY, QStringLiteral("History"),
                          {BLOCKPARAM_REVIEW_HISTORY, BLOCKPARAM_IMPLEMENTATION_HISTORY,
                           BLOCKPARAM_ATTACH_DATAFOLDER_AND_LOG})
    {
    }

    // Nothing is written unless at least one history is chosen; the attachment option alone
    // produces nothing. The implementation history comes before the review history.
    void Write(ChangeDocContext& ctx) const override
    {
        const bool review = GetCheck(BLOCKPARAM_REVIEW_HISTORY);
        const bool implementation = GetCheck(BLOCKPARAM_IMPLEMENTATION_HISTORY);
        if (!review && !implementation)
            return;
        ctx.Doc().Heading(1, GetTitle());
        if (implementation)
            WriteImplementation(ctx);
        if (review)
            WriteReview(ctx);
        // The zip belongs to the implementation history: the data folders and logs it refers to.
        if (implementation && GetCheck(BLOCKPARAM_ATTACH_DATAFOLDER_AND_LOG))
            AttachDataFoldersAndLogs(ctx);
    }

private:
    // Merges task creation, every loadable benchmark and every loadable execution into one event
    // list. It sorts the list by time and writes a single table, then writes a per-device table
    // for each execution.
    static void WriteImplementation(ChangeDocContext& ctx)
    {
        const CZChange& change = ctx.Change();
        DocxWriter& doc = ctx.Doc();
        doc.Heading(2, QStringLiteral("Implementation History"));
        // The raw time is kept beside the formatted row because sorting needs the SYSTEMTIME, not
        // its display text.
        struct Event {
            SYSTEMTIME time;
            DocxWriter::Row row;
        };
        std::vector<Event> events;
        const CChangeInfo info = change.GetChangeInfo();
        events.push_back({info.GetCreateTime(),
                          {LocalTime(info.GetCreateTime()), QStringLiteral("Task created"), info.GetCreatorName(), ""}});
        for (const SYSTEMTIME& t : change.GetBenchmarkTime()) {
            CBenchmarkInfo b;
            // A benchmark whose details cannot be loaded is left out of the table without a
            // warning.
            if (!change.GetBenchmarkInfo(t, b))
                continue;
            // Counts devices, not commands. A device counts as failed if any of its command
            // results failed; for example, a device with 10 results of which 1 failed adds 1 to
            // `failed` and 0 to `ok`.
            int ok = 0, failed = 0;
            for (const auto& [device, results] : b.GetAllResults()) {
                const bool anyFailed = std::any_of(results.begin(), results.end(), [](const tagCommandResult& r) {
                    return r.status == COMMAND_RESULT_FAILED;
                });
                ++(anyFailed ? failed : ok);
            }
            QString details = QStringLiteral("Data folder \"%1\"; %2 devices complete, %3 with failures")
                                  .arg(b.GetDataFolderName())
                                  .arg(ok)
                                  .arg(failed);
            if (!b.GetSummary().isEmpty())
                details += QStringLiteral("; ") + b.GetSummary();
            events.push_back({t, {LocalTime(t), QStringLiteral("Benchmark"), b.GetExecutor(), details}});
        }
        // Executions are kept in GetExecuteTime order for the detail tables written after the
        // summary table; only the summary rows are sorted.
        std::vector<CExecuteHistory> executions;
        for (const SYSTEMTIME& t : change.GetExecuteTime()) {
            CExecuteHistory e;
            if (!change.GetExecuteNode(t, e))
                continue;
            QString details = QStringLiteral("%1 of %2, ended %3")
                                  .arg(e.GetExecuteType() == CONFIG_TYPE_ROLLBACK ? "Rollback" : "Configlet",
                                       e.GetChangeAlias().isEmpty() ? e.GetChangeId() : e.GetChangeAlias(),
                                       LocalTime(e.GetEndTime()));
            if (!e.GetSummary().isEmpty())
                details += QStringLiteral("; ") + e.GetSummary();
            events.push_back({t, {LocalTime(t), QStringLiteral("Execution"), e.GetExecutor(), details}});
            executions.push_back(e);
        }
        // A stable sort keeps insertion order for equal times, so the creation row stays ahead of
        // a benchmark or execution stamped with the same time.
        std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
            return CCMCommonUtil::SystemEarlier(a.time, b.time);
        });
        std::vector<DocxWriter::Row> rows{{"Time", "Event", "By", "Details"}};
        for (auto& e : events)
            rows.push_back(std::move(e.row));
        // Each width list in this file sums to 100 and has one entry per header cell.
        doc.Table(rows, {22, 15, 12, 51});

        for (const CExecuteHistory& e : executions) {
            doc.Heading(3, QStringLiteral("Execution of %1 at %2")
                               .arg(e.GetChangeAlias().isEmpty() ? e.GetChangeId() : e.GetChangeAlias(),
                                    LocalTime(e.GetStartTime())));
            std::vector<DocxWriter::Row> devs{{"Device", "Status", "Lines sent"}};
            // Rollback executions count each device's rollback lines; every other execution type
            // counts its configlet lines.
            const int dir = e.GetExecuteType() == CONFIG_TYPE_ROLLBACK ? CONFIG_TYPE_ROLLBACK : CONFIG_TYPE_CONFIGLET;
            for (const CExecuteResult& r : e.GetResults()) {
                int lines = 0;
                // Only non-blank lines are counted. "Lines sent" then reads, for example, "7 of 9"
                // when 9 non-blank lines were configured and GetConfigExecCnt reports 7.
                for (const QString& l : r.GetConfig(dir))
                    lines += l.trimmed().isEmpty() ? 0 : 1;
                devs.push_back({r.GetDeviceName(), CConfigChange::GetExecuteStatusText(r.GetExecuteStatus()),
                                QStringLiteral("%1 of %2").arg(r.GetConfigExecCnt(dir)).arg(lines)});
            }
            // A size of 1 means only the header row was added.
            if (devs.size() == 1)
                doc.Paragraph(QStringLiteral("No device results were recorded."), true);
            else
                doc.Table(devs, {34, 40, 26});
        }
        doc.Paragraph(QStringLiteral("Times are local times of the computer that produced this document."), true);
    }

    // Each review task gets its own heading, creator and creation fields, and a table of its
    // status changes. Status notes are stored as RTF and shown as plain text.
    static void WriteReview(ChangeDocContext& ctx)
    {
        DocxWriter& doc = ctx.Doc();
        doc.Heading(2, QStringLiteral("Review History"));
        const CReviewHistory history = ctx.Change().GetReviewSummary();
        if (history.GetTasks().empty()) {
            doc.Paragraph(QStringLiteral("No review tasks."), true);
            return;
        }
        for (const CReviewTask& task : history.GetTasks()) {
            doc.Heading(3, task.GetTaskName());
            doc.Field(QStringLiteral("Created by"), task.GetAuthor());
            doc.Field(QStringLiteral("Created"), LocalTime(task.GetCreateTime()));
            std::vector<DocxWriter::Row> rows{{"Status", "By", "Time", "Note"}};
            for (const CReviewTaskState& s : task.GetStates())
                rows.push_back({s.GetStatusName(), s.GetAuthor(), LocalTime(s.GetTime()), CRTFHelper::GetText(s.GetNote()).trimmed()});
            // As above, only the header row means the task has no recorded states.
            if (rows.size() == 1)
                doc.Paragraph(QStringLiteral("No status given yet."), true);
            else
                doc.Table(rows, {20, 14, 24, 42});
        }
    }

    // Builds the zip layout: "datafolders/..." for the task's data folders, "logs/execute.log",
    // and "logs/benchmarks/..." for benchmark logs. Items that do not exist are left out, and if
    // none exist WriteZipAttachment only warns.
    static void AttachDataFoldersAndLogs(ChangeDocContext& ctx)
    {
        const CZChange& change = ctx.Change();
        std::vector<std::pair<QString, QString>> files;
        CollectFiles(change.GetChangeDataFolderPath(), QStringLiteral("datafolders"), files);
        if (QFileInfo(change.GetExecuteLogPath()).isFile())
            files.emplace_back(change.GetExecuteLogPath(), QStringLiteral("logs/execute.log"));
        CollectFiles(Pathname::join(change.GetWorkingFolder(), QStringLiteral("benchmarklogs")),
                     QStringLiteral("logs/benchmarks"), files);
        WriteZipAttachment(ctx, QStringLiteral("DataFolders and Logs"),
                           QStringLiteral("Benchmark data folders, execution log and benchmark logs"), files);
    }
};

// ---- 112 summary --------------------------------------------------------------------------

class CSummaryBlock : public NetworkDocBlock {
public:
    CSummaryBlock()
        : NetworkDocBlock(NETWORKDOC_BLOCK_SUMMARY, QStringLiteral("Summary"),
                          {BLOCKPARAM_TASK_NOTE, BLOCKPARAM_DEVICE_INFORMATION, BLOCKPARAM_ATTACH_CONFIG_FILE})
    {
    }

    // The configuration attachment depends on the device information option and is never produced
    // without it.
    void Write(ChangeDocContext& ctx) const override
    {
        const bool note = GetCheck(BLOCKPARAM_TASK_NOTE);
        const bool devices = GetCheck(BLOCKPARAM_DEVICE_INFORMATION);
        if (!note && !devices)
            return;
        ctx.Doc().Heading(1, GetTitle());
        if (note)
            WriteNotes(ctx);
        if (devices) {
            WriteDevices(ctx);
            if (GetCheck(BLOCKPARAM_ATTACH_CONFIG_FILE))
                AttachConfigs(ctx);
        }
    }

private:
    // Writes the task note, then each change's notes in the order of kCategories, then the
    // task-wide impacted-devices note. A change's heading is written only once its first non-empty
    // note is found, so changes without notes leave nothing.
    static void WriteNotes(ChangeDocContext& ctx)
    {
        const CZChange& change = ctx.Change();
        DocxWriter& doc = ctx.Doc();
        doc.Heading(2, QStringLiteral("Task Note"));
        const QString taskNote = CRTFHelper::GetText(change.GetTaskNote()).trimmed();
        doc.Paragraph(taskNote.isEmpty() ? QStringLiteral("(no task note)") : taskNote, taskNote.isEmpty());
        // A null label writes the change's own note directly under its heading, with no field
        // label in front.
        static const std::pair<int, const char*> kCategories[] = {
            {NOTE_TYPE_CHANGE, nullptr},
            {NOTE_TYPE_CHANGED_DEVICES, "Devices to be changed"},
            {NOTE_TYPE_ADDED_DEVICES, "Devices to be added"},
            {NOTE_TYPE_REMOVED_DEVICES, "Devices to be removed"},
            {NOTE_TYPE_UPGRADED_DEVICES, "Devices to be upgraded"},
        };
        for (const QString& id : change.GetConfigChangeList()) {
            bool headed = false;
            for (const auto& [type, label] : kCategories) {
                const QString text = NoteText(change.GetNotePathByTypeAndChangeName(type, id));
                if (text.isEmpty())
                    continue;
                if (!headed) {
                    doc.Heading(3, QStringLiteral("Notes of %1").arg(ChangeTitle(change, id)));
                    headed = true;
                }
                if (label)
                    doc.Field(QString::fromUtf8(label), QString());
                doc.Paragraph(text);
            }
        }
        // The impacted-devices note belongs to the task rather than to a change, so it is looked
        // up with an empty change name.
        const QString impacted = NoteText(change.GetNotePathByTypeAndChangeName(NOTE_TYPE_IMPACTED_DEVICES, QString()));
        if (!impacted.isEmpty()) {
            doc.Heading(3, QStringLiteral("Impacted devices"));
            doc.Paragraph(impacted);
        }
    }

    // Writes one row per (change, role, device). A device in two roles or in two changes therefore
    // appears twice. The task's impacted devices follow, marked "(whole task)".
    static void WriteDevices(ChangeDocContext& ctx)
    {
        const CZChange& change = ctx.Change();
        DocxWriter& doc = ctx.Doc();
        doc.Heading(2, QStringLiteral("Device Information"));
        // When no network data is available, every device shows "(not in the inventory)". The
        // lambda always appends exactly two cells, keeping each row aligned with the six header
        // columns.
        const std::shared_ptr<const CNetworkData> gni = GetCurrentGNI();
        auto inventoryCells = [&gni](const QString& device, DocxWriter::Row& row) {
            const TopoDevice dev = gni ? gni->GetDevice(device) : TopoDevice();
            if (!dev.isValid()) {
                row.push_back(QStringLiteral("(not in the inventory)"));
                row.push_back(QString());
                return;
            }
            row.push_back(dev.getManageIpAddr());
            row.push_back(SubTypeText(dev.getSubType()));
        };
        std::vector<DocxWriter::Row> rows{{"Device", "Change", "Role", "Management address", "Type", "Interfaces"}};
        for (const QString& id : change.GetConfigChangeList()) {
            // Tries every integer role from DEVICE_ROLE_CHANGE to DEVICE_ROLE_UPGRADE; a role for
            // which GetDeviceListByDeviceRole returns false is skipped.
            for (int role = DEVICE_ROLE_CHANGE; role <= DEVICE_ROLE_UPGRADE; ++role) {
                DeviceSet devices;
                if (!change.GetDeviceListByDeviceRole(id, role, devices))
                    continue;
                for (const QString& device : devices) {
                    DocxWriter::Row row{DocxWriter::Cell(device, true), ChangeTitle(change, id), RoleText(role)};
                    inventoryCells(device, row);
                    StringList interfaces;
                    // Interfaces are looked up only for devices to be changed; every other role
                    // gets an empty Interfaces cell.
                    if (role == DEVICE_ROLE_CHANGE)
                        change.GetIfName(id, device, interfaces);
                    row.push_back(ToQStringList(interfaces).join(QStringLiteral(", ")));
                    rows.push_back(std::move(row));
                }
            }
        }
        for (const QString& device : change.GetImpactedDevice()) {
            DocxWriter::Row row{DocxWriter::Cell(device, true), QStringLiteral("(whole task)"), RoleText(0)};
            inventoryCells(device, row);
            row.push_back(QString());
            rows.push_back(std::move(row));
        }
        // Only the header row means the task has neither role devices nor impacted devices.
        if (rows.size() == 1)
            doc.Paragraph(QStringLiteral("The task has no devices."), true);
        else
            doc.Table(rows, {16, 18, 14, 17, 12, 23});
    }

    // The devices' configuration files: the baseline of the open workspace and those of each
    // benchmark data folder of the task.
    static void AttachConfigs(ChangeDocContext& ctx)
    {
        const CZChange& change = ctx.Change();
        std::vector<std::pair<QString, QString>> files;
        for (const QString& device : change.GetDeviceList()) {
            // Devices with no baseline path, or whose baseline file is missing, are skipped.
            // Entries use only the file name under "baseline/".
            const QString baseline = CCMCommonUtil::GetCfgPathInCurBaseline(device);
            if (!baseline.isEmpty() && QFileInfo(baseline).isFile())
                files.emplace_back(baseline, QStringLiteral("baseline/") + QFileInfo(baseline).fileName());
        }
        std::vector<KvDataFolder*> folders;
        // Lists the benchmark data folders catalogued under the task's data folder path.
        KvDataFolderManager::Instance()->GetCatalogDataFolder(KvDataFolder::TypeBenchmark, folders,
                                                              change.GetChangeDataFolderPath());
        for (KvDataFolder* folder : folders) {
            for (const QString& device : change.GetDeviceList()) {
                // Each data folder becomes its own directory in the zip, named from the folder's
                // name converted to a usable file name.
                const QString file = DataFolderLayout::RetrievalFile(folder->GetDataFolderPath(), device, RetrieveFlag::Config);
                if (QFileInfo(file).isFile())
                    files.emplace_back(file, Pathname::transToFileName(folder->GetName()) + '/' + QFileInfo(file).fileName());
            }
        }
        WriteZipAttachment(ctx, QStringLiteral("Configurations"),
                           QStringLiteral("Configuration files of the task's devices"), files);
    }
};

// ---- 113 map ------------------------------------------------------------------------------

QImage RenderMapPage(const zmap::MapPage& page)
{
    // Fit mode draws the whole page into the canvas. A page whose bounds are null gives a null
    // image, which CMapBlock reports as an empty page.
    zmap::CMapCanvas canvas(zmap::CMapCanvas::Mode::Fit);
    canvas.SetPage(&page);
    const QRectF bounds = canvas.PageBounds();
    if (bounds.isNull())
        return QImage();
    // At most 2000 pixels wide: the page is scaled down to fit, never up.
    const int margin = 20;
    // Height is capped the same way as width. For example, bounds of 3000 by 800 with the 20-pixel
    // margins give a 2000 by 840 image.
    const int w = std::min(2000, static_cast<int>(bounds.width()) + 2 * margin);
    const int h = std::min(2000, static_cast<int>(bounds.height()) + 2 * margin);
    canvas.resize(w, h);
    QImage image(w, h, QImage::Format_ARGB32);
    // The white fill keeps the picture opaque wherever the canvas draws nothing.
    image.fill(Qt::white);
    canvas.render(&image);
    return image;
}

// A vector drawing of a map page (SVG), for drawing programs.
std::string MapPageSvg(const zmap::MapPage& page)
{
    // Each symbol's rectangle is widened by 40 on each side, 10 above and 30 below to leave room
    // for its label. For example, a symbol at (100,100) of size 40 by 40 adds the rectangle
    // (60,90) of size 120 by 80.
    QRectF bounds;
    for (const zmap::MapDevice& d : page.devices)
        bounds |= zmap::CMapCanvas::SymbolRect(d).adjusted(-40, -10, 40, 30);
    if (bounds.isNull())
        bounds = QRectF(0, 0, 100, 100);
    pugi::xml_document svg;
    pugi::xml_node root = svg.append_child("svg");
    root.append_attribute("xmlns") = "http://www.w3.org/2000/svg";
    root.append_attribute("viewBox") = QStringLiteral("%1 %2 %3 %4")
                                           .arg(bounds.x()).arg(bounds.y()).arg(bounds.width()).arg(bounds.height())
                                           .toUtf8().constData();
    root.append_attribute("width") = static_cast<int>(bounds.width());
    root.append_attribute("height") = static_cast<int>(bounds.height());
    root.append_child("title").text() = DocxWriter::XmlText(page.name).c_str();
    // Links are appended before devices because SVG paints in document order, so the device
    // symbols cover the line ends.
    for (const zmap::MapLink& l : page.links) {
        const zmap::MapDevice* a = page.FindDevice(l.fromDevice);
        const zmap::MapDevice* b = page.FindDevice(l.toDevice);
        // A link whose end device is not on this page is dropped.
        if (!a || !b)
            continue;
        pugi::xml_node line = root.append_child("line");
        line.append_attribute("x1") = a->pos.x();
        line.append_attribute("y1") = a->pos.y();
        line.append_attribute("x2") = b->pos.x();
        line.append_attribute("y2") = b->pos.y();
        line.append_attribute("stroke") = "#404040";
        line.append_attribute("stroke-width") = 1.5;
    }
    for (const zmap::MapDevice& d : page.devices) {
        const QRectF r = zmap::CMapCanvas::SymbolRect(d);
        pugi::xml_node g = root.append_child("g");
        pugi::xml_node rect = g.append_child("rect");
        rect.append_attribute("x") = r.x();
        rect.append_attribute("y") = r.y();
        rect.append_attribute("width") = r.width();
        rect.append_attribute("height") = r.height();
        rect.append_attribute("rx") = 6;
        // Switches get one fill colour and every other device kind gets another.
        rect.append_attribute("fill") = d.kind == zmap::DeviceKind::Switch ? "#dbe9f6" : "#e2f0d9";
        rect.append_attribute("stroke") = "#404040";
        pugi::xml_node text = g.append_child("text");
        text.append_attribute("x") = d.pos.x();
        text.append_attribute("y") = r.bottom() + 14;
        text.append_attribute("text-anchor") = "middle";
        text.append_attribute("font-family") = "sans-serif";
        text.append_attribute("font-size") = 12;
        text.text() = DocxWriter::XmlText(d.name).c_str();
    }
    std::ostringstream out;
    // Saves the drawing indented by two spaces.
    svg.save(out, "  ");
    return out.str();
}

class CMapBlock : public NetworkDocBlock {
public:
    CMapBlock()
        : NetworkDocBlock(NETWORKDOC_BLOCK_MAP, QStringLiteral("Map"),
                          {BLOCKPARAM_MAP_PICTURE, BLOCKPARAM_ATTACH_MAP_FILE, BLOCKPARAM_ATTACH_MAP_DRAWING})
    {
    }

    // The map is loaded once and shared by the picture and the drawings. The heading is written
    // only with the picture option; attaching the file alone adds no heading.
    void Write(ChangeDocContext& ctx) const override
    {
        const bool picture = GetCheck(BLOCKPARAM_MAP_PICTURE);
        const bool file = GetCheck(BLOCKPARAM_ATTACH_MAP_FILE);
        if (!picture && !file)
            return;
        const QString mapPath = ctx.Change().GetZMapInternalPath().zipPath;
        zmap::CZMapDocument map;
        QString error;
        const bool hasMap = !mapPath.isEmpty() && QFileInfo(mapPath).isFile();
        // Loading is tried only when the file exists, and Load fills `error` when it fails.
        const bool loaded = hasMap && map.Load(mapPath, &error);
        if (picture) {
            ctx.Doc().Heading(1, GetTitle());
            if (!hasMap)
                ctx.Doc().Paragraph(QStringLiteral("The task has no map."), true);
            else if (!loaded)
                ctx.Warn(QStringLiteral("The map of the task cannot be read: %1").arg(error));
            else
                for (const zmap::MapPage& page : map.Pages()) {
                    const QImage image = RenderMapPage(page);
                    if (image.isNull())
                        ctx.Doc().Paragraph(QStringLiteral("Map page \"%1\" is empty.").arg(page.name), true);
                    else
                        ctx.Doc().Picture(image, QStringLiteral("Map page \"%1\"").arg(page.name));
                }
        }
        if (!file)
            return;
        // With the picture option on, this warning may follow the "The task has no map." paragraph
        // written above.
        if (!hasMap) {
            ctx.Warn(QStringLiteral("The map file was not attached: the task has no map."));
            return;
        }
        // The copy keeps the map's file suffix, or "zmap" when the file has none.
        const QString copy = ctx.AttachmentPath(QStringLiteral("Map"), QFileInfo(mapPath).suffix().isEmpty()
                                                                          ? QStringLiteral("zmap")
                                                                          : QFileInfo(mapPath).suffix());
        // An unreadable map gives nullopt, so nothing is written and the warning names the target
        // path.
        if (WriteFileReplacing(copy, ReadWholeFile(mapPath)))
            ctx.AddAttachment(copy, QStringLiteral("The task's map file"));
        else
            ctx.Warn(QStringLiteral("The map file could not be copied to %1.").arg(copy));
        // Drawings need both the map file option (Write returns above without it) and a
        // successfully loaded map. Without a loaded map they are skipped without a warning.
        if (GetCheck(BLOCKPARAM_ATTACH_MAP_DRAWING) && loaded) {
            for (const zmap::MapPage& page : map.Pages()) {
                const QString svgPath = ctx.AttachmentPath(QStringLiteral("Map ") + Pathname::transToFileName(page.name),
                                                           QStringLiteral("svg"));
                if (WriteFileReplacing(svgPath, QByteArray::fromStdString(MapPageSvg(page))))
                    ctx.AddAttachment(svgPath, QStringLiteral("Vector drawing of map page \"%1\" (SVG)").arg(page.name));
                else
                    ctx.Warn(QStringLiteral("The drawing of map page \"%1\" could not be written.").arg(page.name));
            }
        }
    }
};

// ---- 114 configuration change and result ----------------------------------------------------

class CConfigChangeBlock : public NetworkDocBlock {
public:
    CConfigChangeBlock()
        : NetworkDocBlock(NETWORKDOC_BLOCK_CONFIG_CHANGE, QStringLiteral("Configuration Change and Result"),
                          {BLOCKPARAM_CONFIGLET, BLOCKPARAM_ROLLBACK, BLOCKPARAM_EXECUTION_STATUS,
                           BLOCKPARAM_DEVICE_NOTE, BLOCKPARAM_COMPARE_CONFIG})
    {
    }

    // The heading is written whenever any option is checked. Per-change sections are written only
    // for the per-device or status options, and the comparison always comes last.
    void Write(ChangeDocContext& ctx) const override
    {
        if (!HasAnyCheck())
            return;
        DocxWriter& doc = ctx.Doc();
        const CZChange& change = ctx.Change();
        doc.Heading(1, GetTitle());
        const bool perDevice = GetCheck(BLOCKPARAM_CONFIGLET) || GetCheck(BLOCKPARAM_ROLLBACK) ||
                               GetCheck(BLOCKPARAM_DEVICE_NOTE);
        if (perDevice || GetCheck(BLOCKPARAM_EXECUTION_STATUS)) {
            for (const QString& id : change.GetConfigChangeList()) {
                doc.Heading(2, ChangeTitle(change, id));
                const StringList devices = change.GetDevListOfExecSetting(id);
                // A change without devices gets only this paragraph, with no status table and no
                // device sections.
                if (devices.empty()) {
                    doc.Paragraph(QStringLiteral("No devices to be changed."), true);
                    continue;
                }
                if (GetCheck(BLOCKPARAM_EXECUTION_STATUS))
                    WriteStatus(ctx, id, devices);
                if (perDevice)
                    for (const QString& device : devices)
                        WriteDevice(ctx, id, device);
            }
        }
        if (GetCheck(BLOCKPARAM_COMPARE_CONFIG))
            WriteComparison(ctx);
    }

private:
    // Shows, for each device, sent-of-total counts for the configlet and for the rollback, e.g. "5
    // of 5" and "0 of 4".
    static void WriteStatus(ChangeDocContext& ctx, const QString& id, const StringList& devices)
    {
        std::vector<DocxWriter::Row> rows{{"Device", "Execution status", "Configlet lines sent", "Rollback lines sent"}};
        for (const QString& device : devices) {
            const CConfigChange c = ctx.Change().GetConfigLet(id, device);
            rows.push_back({DocxWriter::Cell(device, true), CConfigChange::GetExecuteStatusText(c.GetExecuteStatus()),
                            QStringLiteral("%1 of %2").arg(c.GetConfigExecCnt(CONFIG_TYPE_CONFIGLET))
                                .arg(c.GetConfigLineCount(CONFIG_TYPE_CONFIGLET)),
                            QStringLiteral("%1 of %2").arg(c.GetConfigExecCnt(CONFIG_TYPE_ROLLBACK))
                                .arg(c.GetConfigLineCount(CONFIG_TYPE_ROLLBACK))});
        }
        ctx.Doc().Heading(3, QStringLiteral("Execution Status"));
        ctx.Doc().Table(rows, {28, 32, 20, 20});
    }

    // Not static, because it reads this block's options. Each chosen part gets an empty label
    // field followed by its content.
    void WriteDevice(ChangeDocContext& ctx, const QString& id, const QString& device) const
    {
        DocxWriter& doc = ctx.Doc();
        const CConfigChange c = ctx.Change().GetConfigLet(id, device);
        doc.Heading(3, device);
        if (GetCheck(BLOCKPARAM_CONFIGLET)) {
            doc.Field(QStringLiteral("Configlet"), QString());
            doc.Code(ToQStringList(c.GetNonEmptyConfig(CONFIG_TYPE_CONFIGLET)));
        }
        if (GetCheck(BLOCKPARAM_ROLLBACK)) {
            doc.Field(QStringLiteral("Rollback"), QString());
            doc.Code(ToQStringList(c.GetNonEmptyConfig(CONFIG_TYPE_ROLLBACK)));
        }
        if (GetCheck(BLOCKPARAM_DEVICE_NOTE)) {
            const QString note = NoteText(ctx.Change().GetDeviceNotePath(device));
            doc.Field(QStringLiteral("Device note"), QString());
            doc.Paragraph(note.isEmpty() ? QStringLiteral("(no device note)") : note, note.isEmpty());
        }
    }

    // Quotes the folder's catalogue name when the manager knows the path, and shows the raw path
    // otherwise. It appends the benchmark time when the path is one of the task's benchmark data
    // folders.
    static QString FolderText(const CZChange& change, const QString& path)
    {
        KvDataFolder* folder = KvDataFolderManager::Instance()->GetDataFolderByPath(path);
        QString text = folder ? QStringLiteral("\"%1\"").arg(folder->GetName()) : path;
        SYSTEMTIME t;
        if (change.GetBnchmrkTmByDtFldrNm(path, t))
            text += QStringLiteral(", benchmark of %1").arg(LocalTime(t));
        return text;
    }

    // Needs both chosen data folders to be set and to exist as directories. If either check fails,
    // a warning is issued and only the heading is written.
    static void WriteComparison(ChangeDocContext& ctx)
    {
        DocxWriter& doc = ctx.Doc();
        const CZChange& change = ctx.Change();
        const QString first = ctx.Options().dataFolderPath1;
        const QString second = ctx.Options().dataFolderPath2;
        doc.Heading(2, QStringLiteral("Configuration Comparison"));
        if (first.isEmpty() || second.isEmpty()) {
            ctx.Warn(QStringLiteral("The configurations were not compared: two data folders were not chosen."));
            return;
        }
        for (const QString& p : {first, second}) {
            if (!QFileInfo(p).isDir()) {
                ctx.Warn(QStringLiteral("The configurations were not compared: the data folder %1 does not exist.").arg(p));
                return;
            }
        }
        doc.Field(QStringLiteral("Before"), FolderText(change, first));
        doc.Field(QStringLiteral("After"), FolderText(change, second));

        const std::vector<DeviceConfigDiff> diffs = DiffDataFolderConfigs(first, second, TaskDevices(change));
        std::vector<DocxWriter::Row> summary{{"Device", "Result", "Lines added", "Lines removed"}};
        for (const DeviceConfigDiff& d : diffs) {
            QString state;
            QString fill;
            switch (d.state) {
            case DeviceConfigDiff::State::Unchanged: state = QStringLiteral("Unchanged"); break;
            case DeviceConfigDiff::State::Changed: state = QStringLiteral("Changed"); fill = QStringLiteral("FFF2CC"); break;
            case DeviceConfigDiff::State::OnlyFirst: state = QStringLiteral("Only in the first data folder"); break;
            case DeviceConfigDiff::State::OnlySecond: state = QStringLiteral("Only in the second data folder"); break;
            case DeviceConfigDiff::State::Missing: state = QStringLiteral("No configuration in either data folder"); break;
            }
            // Line counts apply only to devices with a configuration in both folders; for the
            // other states these cells stay blank.
            const bool counted = d.state == DeviceConfigDiff::State::Changed || d.state == DeviceConfigDiff::State::Unchanged;
            summary.push_back({DocxWriter::Cell(d.device, true, false, fill), DocxWriter::Cell(state, false, false, fill),
                               DocxWriter::Cell(counted ? QString::number(d.added) : QString(), false, false, fill),
                               DocxWriter::Cell(counted ? QString::number(d.removed) : QString(), false, false, fill)});
        }
        if (summary.size() == 1) {
            doc.Paragraph(QStringLiteral("The task has no devices to compare."), true);
            return;
        }
        doc.Table(summary, {30, 40, 15, 15});
        // `listed` counts changed lines shown across all devices. `notListed` counts changed
        // devices skipped entirely once the overall cap has been reached.
        int listed = 0;
        int notListed = 0;
        for (const DeviceConfigDiff& d : diffs) {
            if (d.state != DeviceConfigDiff::State::Changed)
                continue;
            if (listed >= kMaxDiffLinesInAll) {
                ++notListed;
                continue;
            }
            doc.Heading(3, QStringLiteral("%1: %2 lines added, %3 removed").arg(d.device).arg(d.added).arg(d.removed));
            std::vector<DocxWriter::Row> rows{{"Line", "", "Configuration line"}};
            int shown = 0;
            for (const DeviceConfigDiff::Line& l : d.lines) {
                // A device stops at whichever cap comes first. For example, 1000 changed lines
                // show 400 followed by "600 more". With 19900 lines already listed, a device with
                // 400 lines shows 100 and "300 more".
                if (shown == kMaxDiffLinesPerDevice || listed == kMaxDiffLinesInAll)
                    break;
                ++shown;
                ++listed;
                // Added lines get one fill colour and any other mark gets the other.
                const QString fill = l.mark == '+' ? QStringLiteral("E2EFDA") : QStringLiteral("FBE4E4");
                rows.push_back({DocxWriter::Cell(QString::number(l.lineNumber), false, false, fill),
                                DocxWriter::Cell(QString(QChar(l.mark)), true, true, fill),
                                DocxWriter::Cell(l.text, false, true, fill)});
            }
            doc.Table(rows, {9, 4, 87});
            // The comparison is signed because d.lines.size() is unsigned while `shown` is an int.
            if (static_cast<int>(d.lines.size()) > shown)
                doc.Paragraph(QStringLiteral("... and %1 more changed lines (see the Compare step).")
                                  .arg(d.lines.size() - shown),
                              true);
        }
        if (notListed > 0)
            doc.Paragraph(QStringLiteral("The changed lines of %1 more devices are not listed here (see the Compare "
                                         "step); the table above counts them.")
                              .arg(notListed),
                          true);
        // This closing note is written whenever the summary table was written, even when no device
        // changed.
        doc.Paragraph(QStringLiteral("Line numbers are those of the first data folder for removed lines (-) and of "
                                     "the second for added lines (+). Time stamps and byte counts that change on "
                                     "every read are not compared."),
                      true);
    }
};

} // namespace

// Each id maps to a lambda that creates a new block instance every time the factory is asked for
// that id.
void RegisterChangeDocBlocks(DynCreateClassFactory<NetworkDocBlock>& factory)
{
    factory.Register(NETWORKDOC_BLOCK_HISTORY, [] { return std::make_shared<CHistoryBlock>(); });
    factory.Register(NETWORKDOC_BLOCK_SUMMARY, [] { return std::make_shared<CSummaryBlock>(); });
    factory.Register(NETWORKDOC_BLOCK_MAP, [] { return std::make_shared<CMapBlock>(); });
    factory.Register(NETWORKDOC_BLOCK_CONFIG_CHANGE, [] { return std::make_shared<CConfigChangeBlock>(); });
}
