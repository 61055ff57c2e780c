/*
 * Shared parts of the comparison views. CSideBySideView lays a line diff out as two numbered
 * columns, and CRecordDiffView lists keyed table record changes. CCompareBatchBase builds the
 * dialog frame: a tool bar with Save Report, an optional option row, an item list on the left, a
 * note and a stacked detail on the right, and a status bar. Derived views fill the list through
 * AddRow, whose item keeps the result index in Qt::UserRole; a change of current item calls their
 * ShowItem with that index, or -1. SelectFirstRow starts that path, NotifyOwner tells an owner set
 * by CreateDlg, and FileReport and TableReport build the text SaveReport writes.
 */
#include "CompareViewBase.h"

#include "ControlId.h"
#include "datafolder/KvDataFolderManager.h"
#include "FileDialog.h"
#include "Message.h"
#include "MessageBox.h"

#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSaveFile>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

namespace compareview {
// These four backgrounds are shared by list rows, side-by-side cells and record rows. AddRow maps
// Changed to ChangedColor, OnlyOld to RemovedColor, OnlyNew to AddedColor and Missing to
// IgnoredColor.
QColor AddedColor() { return QColor(0xd8, 0xf5, 0xd8); }
QColor RemovedColor() { return QColor(0xfa, 0xd6, 0xd6); }
QColor ChangedColor() { return QColor(0xfb, 0xee, 0xc8); }
QColor IgnoredColor() { return QColor(0xea, 0xea, 0xea); }
} // namespace compareview

using namespace compareview;

// ---- CSideBySideView --------------------------------------------------------------------------

CSideBySideView::CSideBySideView(QWidget* parent) : QTableWidget(parent)
{
    ui::SetId(this, kIdSideBySide);
    // Columns 0 and 2 hold the line numbers of the first and second text, and columns 1 and 3 hold
    // their lines; SetTitles replaces only the two text headers.
    setColumnCount(4);
    setHorizontalHeaderLabels({"#", "First DataFolder", "#", "Second DataFolder"});
    verticalHeader()->hide();
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setWordWrap(false);
    setShowGrid(false);
    QFont mono("Monospace");
    mono.setStyleHint(QFont::TypeWriter);
    setFont(mono);
    // With word wrap off, each row is one font line plus two pixels high, which keeps long outputs
    // compact.
    verticalHeader()->setDefaultSectionSize(QFontMetrics(mono).height() + 2);
    horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    horizontalHeader()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    horizontalHeader()->setSectionResizeMode(3, QHeaderView::Stretch);
}

void CSideBySideView::SetTitles(const QString& oldTitle, const QString& newTitle)
{
    setHorizontalHeaderLabels({"#", oldTitle, "#", newTitle});
}

void CSideBySideView::Clear()
{
    // Drops every row but keeps the column titles.
    setRowCount(0);
}

void CSideBySideView::ShowDiff(const textdiff::CTextDiff& diff)
{
    // Removed and added lines of one change stand side by side, as far as they pair up.
    struct Row {
        const textdiff::CDiffLine* left = nullptr;
        const textdiff::CDiffLine* right = nullptr;
    };
    std::vector<Row> rows;
    // For a hunk of ' ', '-', '-', '+', ' ', the rows become: common, (first '-', '+'), (second
    // '-', empty), common.
    for (const textdiff::CDiffHunk& h : diff.hunks) {
        std::size_t i = 0;
        while (i < h.lines.size()) {
            // A context line is one object used for both sides; that shared pointer is what later
            // marks the row as common.
            if (h.lines[i].op == ' ') {
                rows.push_back({&h.lines[i], &h.lines[i]});
                ++i;
                continue;
            }
            std::vector<const textdiff::CDiffLine*> minus, plus;
            // Gathers the whole run of changed lines, keeping the order of the removed lines and
            // of the added lines separately.
            while (i < h.lines.size() && h.lines[i].op != ' ') {
                (h.lines[i].op == '-' ? minus : plus).push_back(&h.lines[i]);
                ++i;
            }
            // The k-th removed line pairs with the k-th added line; the longer list fills its
            // remaining rows against an empty side.
            for (std::size_t k = 0; k < std::max(minus.size(), plus.size()); ++k)
                rows.push_back({k < minus.size() ? minus[k] : nullptr, k < plus.size() ? plus[k] : nullptr});
        }
    }
    setUpdatesEnabled(false);
    // Emptying the table first deletes the previous diff's items before it is sized for the new
    // rows.
    setRowCount(0);
    setRowCount(int(rows.size()));
    for (int r = 0; r < int(rows.size()); ++r) {
        const Row& row = rows[std::size_t(r)];
        const bool common = row.left && row.left == row.right;
        QColor leftColor, rightColor;
        // Ignored common lines are grey on both sides. Plain common lines keep an invalid QColor,
        // so cell() sets no background for them.
        if (common && row.left->ignored)
            leftColor = rightColor = IgnoredColor();
        if (!common) {
            // A line with a partner on the other side is marked changed, and one without a partner
            // is marked removed or added; ignored lines stay grey either way.
            if (row.left)
                leftColor = row.left->ignored ? IgnoredColor() : row.right ? ChangedColor() : RemovedColor();
            if (row.right)
                rightColor = row.right->ignored ? IgnoredColor() : row.left ? ChangedColor() : AddedColor();
        }
        auto cell = [&](int col, const QString& text, const QColor& color) {
            auto* item = new QTableWidgetItem(text);
            if (color.isValid())
                item->setBackground(color);
            setItem(r, col, item);
        };
        cell(0, row.left ? QString::number(row.left->oldNo) : QString(), leftColor);
        cell(1, row.left ? QString::fromStdString(row.left->oldText) : QString(), leftColor);
        cell(2, row.right ? QString::number(row.right->newNo) : QString(), rightColor);
        cell(3, row.right ? QString::fromStdString(row.right->newText) : QString(), rightColor);
    }
    setUpdatesEnabled(true);
    // Start a little above the first difference that counts.
    for (int r = 0; r < int(rows.size()); ++r) {
        const Row& row = rows[std::size_t(r)];
        // Context lines and ignored lines do not count, so the view does not jump to a line that
        // only differs in a volatile part.
        const bool counts = (row.left && !row.left->ignored && row.left->op != ' ') ||
                            (row.right && !row.right->ignored && row.right->op != ' ');
        if (counts) {
            // Backs up three rows, e.g. a first difference at row 10 scrolls row 7 to the top and
            // one at row 1 scrolls to row 0. The break ends the loop after r has been changed.
            r = std::max(0, r - 3);
            // Once laid out: a view not shown yet has no viewport height to scroll with.
            QTimer::singleShot(0, this, [this, r] {
                // A later ShowDiff or Clear before the timer fires may leave fewer rows, so the
                // row is checked again.
                if (r < rowCount())
                    scrollToItem(item(r, 1), QAbstractItemView::PositionAtTop);
            });
            break;
        }
    }
}

// ---- CRecordDiffView --------------------------------------------------------------------------

CRecordDiffView::CRecordDiffView(QWidget* parent) : QTreeWidget(parent)
{
    ui::SetId(this, kIdRecords);
    setRootIsDecorated(false);
    setColumnCount(5);
    setHeaderLabels({"Change", "Entry", "First DataFolder", "Second DataFolder", "Changed fields"});
    setAlternatingRowColors(false);
    header()->setSectionResizeMode(QHeaderView::Interactive);
    header()->resizeSection(0, 80);
    header()->resizeSection(1, 200);
    header()->resizeSection(2, 320);
    header()->resizeSection(3, 320);
}

void CRecordDiffView::ShowDiff(const devtables::CTableDiff& diff)
{
    // Clears the view, then lists changed records first, then removed, then added.
    clear();
    auto add = [&](const QString& change, const std::string& key, const std::string& before, const std::string& after,
                   const QString& fields, const QColor& color) {
        auto* item = new QTreeWidgetItem(this, {change, QString::fromStdString(key), QString::fromStdString(before),
                                                QString::fromStdString(after), fields});
        // Every column is coloured, and each cell's tooltip carries its full text, since
        // descriptions can be wider than the fixed column widths.
        for (int c = 0; c < 5; ++c) {
            item->setBackground(c, color);
            item->setToolTip(c, item->text(c));
        }
    };
    for (const devtables::CRecordChange& c : diff.changed) {
        QStringList names;
        for (const std::string& f : c.fields)
            names << QString::fromStdString(f);
        // The key comes from the before record; the changed fields are joined into one column.
        add("Changed", c.before.keyText, c.before.Describe(), c.after.Describe(), names.join(", "), ChangedColor());
    }
    for (const devtables::CKeyedRecord& r : diff.removed)
        add("Removed", r.keyText, r.Describe(), {}, {}, RemovedColor());
    for (const devtables::CKeyedRecord& r : diff.added)
        add("Added", r.keyText, {}, r.Describe(), {}, AddedColor());
}

// ---- CCompareBatchBase ------------------------------------------------------------------------

CCompareBatchBase::CCompareBatchBase(QWidget* parent) : QDialog(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    m_toolBar = new QToolBar(this);
    ui::SetId(m_toolBar, kIdToolBar);
    QAction* save = m_toolBar->addAction("Save Report...");
    save->setObjectName(QStringLiteral("SaveReport"));
    save->setToolTip("Save what this comparison found as a text file.");
    connect(save, &QAction::triggered, this, [this] { OnSaveReport(); });
    layout->addWidget(m_toolBar);
    m_splitter = new QSplitter(Qt::Horizontal, this);
    // The list sits on the left of the splitter; on the right, the note sits above the stacked
    // detail, which the derived views fill.
    m_list = new QTreeWidget(m_splitter);
    ui::SetId(m_list, kIdItemList);
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    auto* right = new QWidget(m_splitter);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    m_note = new QLabel(right);
    ui::SetId(m_note, kIdNote);
    m_note->setWordWrap(true);
    // The note stays hidden until ShowNote gets a non-empty text.
    m_note->hide();
    rightLayout->addWidget(m_note);
    m_detail = new QStackedWidget(right);
    rightLayout->addWidget(m_detail, 1);
    m_splitter->setStretchFactor(0, 1);
    m_splitter->setStretchFactor(1, 2);
    // Gives the detail twice the list's share, both at the start and when the splitter is resized.
    m_splitter->setSizes({360, 720});
    layout->addWidget(m_splitter, 1);
    m_statusBar = new QStatusBar(this);
    ui::SetId(m_statusBar, kIdStatusBar);
    m_statusBar->setSizeGripEnabled(false);
    layout->addWidget(m_statusBar);
    // A null current item, as after clearing the list, passes -1 so the detail is cleared too.
    connect(m_list, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* current, QTreeWidgetItem*) {
        ShowItem(current ? current->data(0, Qt::UserRole).toInt() : -1);
    });
}

bool CCompareBatchBase::CreateDlg(QWidget* owner)
{
    // A null owner leaves the dialog unchanged and not embedded.
    if (!owner)
        return false;
    m_owner = owner;
    // The Qt::Widget flag makes the dialog a child widget drawn inside the owner instead of a
    // separate window.
    setParent(owner, Qt::Widget);
    return true;
}

void CCompareBatchBase::HideToolBarAndStatusBar()
{
    m_toolBar->hide();
    m_statusBar->hide();
}

QString CCompareBatchBase::GetStatusText() const
{
    // Reports use this as their title. showMessage without a time-out keeps the text until it is
    // replaced, even while the bar is hidden.
    return m_statusBar->currentMessage();
}

QTreeWidgetItem* CCompareBatchBase::AddRow(const QStringList& columns, int index, foldercompare::EntryStatus status)
{
    auto* item = new QTreeWidgetItem(m_list, columns);
    // The index into the derived view's result vector, which the current-item handler passes to
    // ShowItem.
    item->setData(0, Qt::UserRole, index);
    QColor color;
    switch (status) {
    case foldercompare::EntryStatus::Changed: color = ChangedColor(); break;
    case foldercompare::EntryStatus::OnlyOld: color = RemovedColor(); break;
    case foldercompare::EntryStatus::OnlyNew: color = AddedColor(); break;
    case foldercompare::EntryStatus::Missing: color = IgnoredColor(); break;
    case foldercompare::EntryStatus::Unchanged: break;
    }
    // Unchanged rows keep an invalid colour and so get no background.
    if (color.isValid())
        for (int c = 0; c < columns.size(); ++c)
            item->setBackground(c, color);
    return item;
}

void CCompareBatchBase::SetStatusText(const QString& text)
{
    m_statusBar->showMessage(text);
    // The list tooltip repeats the status, which keeps the summary visible when
    // HideToolBarAndStatusBar has hidden the bar.
    m_list->setToolTip(text);
}

void CCompareBatchBase::ShowNote(const QString& text)
{
    m_note->setText(text);
    m_note->setVisible(!text.isEmpty());
}

void CCompareBatchBase::NotifyOwner()
{
    // Sends only when notification is on and the owner is still set; wParam is 1 and lParam
    // carries this widget.
    if (m_notify && m_owner)
        ui::SendMessage(m_owner.data(), kMsgViewNotify, 1, reinterpret_cast<LPARAM>(static_cast<QWidget*>(this)));
}

void CCompareBatchBase::SelectFirstRow()
{
    // Columns are fitted to the rows just added.
    for (int c = 0; c < m_list->columnCount(); ++c)
        m_list->resizeColumnToContents(c);
    // Setting the first item emits currentItemChanged, which shows its detail. An empty list emits
    // nothing, so ShowItem(-1) is called directly.
    if (m_list->topLevelItemCount() > 0)
        m_list->setCurrentItem(m_list->topLevelItem(0));
    else
        ShowItem(-1);
}

QHBoxLayout* CCompareBatchBase::OptionRow()
{
    // Created on first use, so views that add no options never get the row.
    if (!m_optionRow) {
        auto* row = new QWidget(this);
        m_optionRow = new QHBoxLayout(row);
        m_optionRow->setContentsMargins(4, 2, 4, 0);
        // The stretch is added first, so widgets inserted at index 0, 1 and so on stay left of it,
        // aligned to the left.
        m_optionRow->addStretch(1);
        // Index 1 places the row below the tool bar and above the splitter.
        static_cast<QVBoxLayout*>(layout())->insertWidget(1, row);
    }
    return m_optionRow;
}

QString CCompareBatchBase::FolderTitle(const QString& path)
{
    if (KvDataFolder* folder = KvDataFolderManager::Instance()->GetDataFolderByPath(path))
        return folder->GetName();
    // Falls back to the last path part when the folder manager does not know the path; cleanPath
    // strips a trailing slash, so "/data/run1/" gives "run1" rather than an empty name.
    return QFileInfo(QDir::cleanPath(path)).fileName();
}

void CCompareBatchBase::AddTableDetail()
{
    // Must run before ShowTableCompare, which uses m_records and m_text; the records view is the
    // default page.
    m_records = new CRecordDiffView(m_detail);
    m_detail->addWidget(m_records);
    m_text = new QPlainTextEdit(m_detail);
    ui::SetId(m_text, kIdTextDiff);
    m_text->setReadOnly(true);
    m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont mono("Monospace");
    mono.setStyleHint(QFont::TypeWriter);
    m_text->setFont(mono);
    m_detail->addWidget(m_text);
}

void CCompareBatchBase::ShowTableCompare(const foldercompare::CTableFileCompare* c)
{
    // Both detail pages are emptied, and the records page is shown unless the text fallback below
    // switches pages.
    m_records->clear();
    m_text->clear();
    m_detail->setCurrentWidget(m_records);
    if (!c) {
        ShowNote({});
        return;
    }
    const QString table = QString::fromLatin1(devtables::TableTitle(c->diff.kind));
    // The checks run in order: an error hides everything else, then a missing table, then the text
    // fallback, and only then the record diff.
    if (!c->error.isEmpty()) {
        ShowNote(c->error);
        return;
    }
    if (c->status == foldercompare::EntryStatus::Missing) {
        ShowNote(QStringLiteral("%1: no %2 in either data folder.").arg(c->device, table.toLower()));
        return;
    }
    if (c->diff.textFallback) {
        // Neither side parsed gives "either data folder"; otherwise it names the side that failed,
        // and the first data folder is checked first.
        const QString side = !c->diff.parsedBefore && !c->diff.parsedAfter ? QStringLiteral("either data folder")
                             : !c->diff.parsedBefore                        ? QStringLiteral("the first data folder")
                                                                            : QStringLiteral("the second data folder");
        ShowNote(QStringLiteral("The %1 of %2 in %3 could not be read as a table; it is compared as text.")
                     .arg(table.toLower(), c->device, side));
        // An empty unified text means the fallback found no difference, which is said explicitly
        // rather than leaving a blank page.
        const std::string unified = textdiff::FormatUnified(c->diff.text, "first", "second");
        m_text->setPlainText(unified.empty() ? QStringLiteral("(no difference)") : QString::fromStdString(unified));
        m_detail->setCurrentWidget(m_text);
        return;
    }
    m_records->ShowDiff(c->diff);
    QString note;
    // A one-sided table gets its own sentence before the counts.
    if (c->status == foldercompare::EntryStatus::OnlyOld)
        note = QStringLiteral("%1 has a %2 only in the first data folder. ").arg(c->device, table.toLower());
    else if (c->status == foldercompare::EntryStatus::OnlyNew)
        note = QStringLiteral("%1 has a %2 only in the second data folder. ").arg(c->device, table.toLower());
    note += QStringLiteral("%1 added, %2 removed, %3 changed, %4 unchanged.")
                .arg(c->diff.added.size())
                .arg(c->diff.removed.size())
                .arg(c->diff.changed.size())
                .arg(c->diff.unchanged);
    // Lines the table parser skipped on either side are counted, so the user knows the record
    // counts leave them out.
    const std::size_t unread = c->diff.unreadBefore.size() + c->diff.unreadAfter.size();
    if (unread)
        note += QStringLiteral(" %1 lines could not be read and are left out.").arg(unread);
    ShowNote(note);
}

void CCompareBatchBase::AddTableRow(const foldercompare::CTableFileCompare& c, int index)
{
    // Counts are blank for missing tables and text fallbacks, since neither has a record
    // comparison to count.
    const bool counts = c.status != foldercompare::EntryStatus::Missing && !c.diff.textFallback;
    QString status = c.error.isEmpty() ? foldercompare::StatusText(c.status) : c.error;
    if (c.diff.textFallback)
        status += QStringLiteral(" (compared as text)");
    AddRow({c.device, status, counts ? QString::number(c.diff.added.size()) : QString(),
            counts ? QString::number(c.diff.removed.size()) : QString(),
            counts ? QString::number(c.diff.changed.size()) : QString()},
           index, c.status);
}

QString CCompareBatchBase::TableSummary(const std::vector<foldercompare::CTableFileCompare>& list)
{
    // Every status other than Missing and Unchanged counts as a difference, including tables
    // present on one side only.
    int changed = 0, unchanged = 0, missing = 0, asText = 0;
    for (const auto& c : list) {
        if (c.status == foldercompare::EntryStatus::Missing)
            ++missing;
        else if (c.status == foldercompare::EntryStatus::Unchanged)
            ++unchanged;
        else
            ++changed;
        // The text fallback is counted apart from the status buckets, so a device can appear both
        // as changed and as compared as text.
        asText += c.diff.textFallback;
    }
    QString s = QStringLiteral("%1 devices with differences, %2 unchanged, %3 without this table").arg(changed).arg(unchanged).arg(missing);
    if (asText)
        s += QStringLiteral(", %1 compared as text").arg(asText);
    return s;
}

bool CCompareBatchBase::SaveReport(const QString& path) const
{
    // QSaveFile writes to a temporary file and only replaces the target on commit, so a failed
    // write leaves any old report in place.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    const QByteArray text = GetReportText().toUtf8();
    // Fails on a short write or a failed commit.
    return f.write(text) == text.size() && f.commit();
}

void CCompareBatchBase::OnSaveReport()
{
    CFileDialogEx dlg(false, "txt", "compare-report.txt", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                      "Text Files (*.txt)|*.txt|All Files (*.*)|*.*||", this);
    if (dlg.DoModal() != IDOK)
        return;
    // A cancelled dialog returns silently; only a failed write is reported to the user.
    if (!SaveReport(dlg.GetPathName()))
        ui::MessageBox(this, QStringLiteral("The report cannot be written to %1.").arg(dlg.GetPathName()));
}

QString CCompareBatchBase::FileReport(const QString& title, const std::vector<foldercompare::CFileCompare>& list)
{
    QString out = title + "\n";
    for (const foldercompare::CFileCompare& c : list) {
        // Entries with no item show the device alone; otherwise the command is quoted after the
        // device.
        const QString name = c.item.isEmpty() ? c.device : c.device + ", \"" + c.item + "\"";
        out += QStringLiteral("\n== %1: %2").arg(name, c.error.isEmpty() ? foldercompare::StatusText(c.status) : c.error);
        // Unchanged and missing entries get only their heading line, with no counts or diff.
        if (c.status == foldercompare::EntryStatus::Unchanged || c.status == foldercompare::EntryStatus::Missing) {
            out += "\n";
            continue;
        }
        out += QStringLiteral(" (%1 added, %2 removed)\n").arg(c.diff.added).arg(c.diff.removed);
        // An absent side is labelled /dev/null in the unified diff headers.
        out += QString::fromStdString(textdiff::FormatUnified(c.diff, c.oldPath.isEmpty() ? "/dev/null" : c.oldPath.toStdString(),
                                                              c.newPath.isEmpty() ? "/dev/null" : c.newPath.toStdString()));
    }
    return out;
}

QString CCompareBatchBase::TableReport(const QString& title, const std::vector<foldercompare::CTableFileCompare>& list)
{
    QString out = title + "\n";
    for (const foldercompare::CTableFileCompare& c : list) {
        out += QStringLiteral("\n== %1 (%2): %3").arg(c.device, QString::fromLatin1(devtables::TableTitle(c.diff.kind)).toLower(),
                                                       c.error.isEmpty() ? foldercompare::StatusText(c.status) : c.error);
        // A text fallback is reported as a unified diff between "first" and "second" instead of
        // record lines.
        if (c.diff.textFallback) {
            out += " (compared as text)\n";
            out += QString::fromStdString(textdiff::FormatUnified(c.diff.text, "first", "second"));
            continue;
        }
        out += "\n";
        // Removed records are prefixed with "-", added records with "+" and changed records with
        // "~".
        for (const devtables::CKeyedRecord& r : c.diff.removed)
            out += QStringLiteral("- %1: %2\n").arg(QString::fromStdString(r.keyText), QString::fromStdString(r.Describe()));
        for (const devtables::CKeyedRecord& r : c.diff.added)
            out += QStringLiteral("+ %1: %2\n").arg(QString::fromStdString(r.keyText), QString::fromStdString(r.Describe()));
        for (const devtables::CRecordChange& ch : c.diff.changed) {
            out += QStringLiteral("~ %1:").arg(QString::fromStdString(ch.before.keyText));
            // Each changed field is written as "name before -> after;", all on the record's one
            // line.
            for (const std::string& f : ch.fields)
                out += QStringLiteral(" %1 %2 -> %3;")
                           .arg(QString::fromStdString(f), QString::fromStdString(ch.before.Value(f)),
                                QString::fromStdString(ch.after.Value(f)));
            out += "\n";
        }
    }
    return out;
}
