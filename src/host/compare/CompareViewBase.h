#pragma once
// What the comparison views share: a tool bar, a list of compared items (devices, or devices and
// commands) with their state, a detail pane and a status bar. A view lives inside another window
// (a tab of the Compare page): CreateDlg makes it a child of its owner, and with notification
// on, a finished comparison sends the owner message 0x274D (wParam 1, lParam the view).
//
// The detail widgets: CSideBySideView shows a whole text diff in two columns, CRecordDiffView
// the added, removed and changed records of a keyed table comparison.
#include "DeviceTables.h"
#include "FolderCompare.h"
#include "TextDiff.h"

#include <QDialog>
#include <QPointer>
#include <QTableWidget>
#include <QTreeWidget>

class QHBoxLayout;
class QLabel;
class QPlainTextEdit;
class QSplitter;
class QStackedWidget;
class QStatusBar;
class QToolBar;

namespace compareview {
// Control ids of the views.
constexpr int kIdItemList = 3001;
constexpr int kIdSideBySide = 3002;
constexpr int kIdRecords = 3003;
constexpr int kIdTextDiff = 3004;
constexpr int kIdNote = 3005;
constexpr int kIdIgnoreVolatile = 3006;
constexpr int kIdTableKind = 3007;
constexpr int kIdToolBar = 3008;
constexpr int kIdStatusBar = 3009;
constexpr int kIdSaveReport = 3010; // tool bar action "Save Report..."
// Sent to the owner when a comparison is done (wParam 1, lParam the view's QWidget*).
constexpr unsigned kMsgViewNotify = 0x274D;

// Colours of added, removed, changed and ignored lines.
QColor AddedColor();
QColor RemovedColor();
QColor ChangedColor();
QColor IgnoredColor();
} // namespace compareview

// A text diff in two columns: line numbers and text of the first and of the second data folder.
class CSideBySideView : public QTableWidget {
public:
    explicit CSideBySideView(QWidget* parent = nullptr);
    void SetTitles(const QString& oldTitle, const QString& newTitle);
    // Shows every line of a whole-text diff (DiffTexts with context < 0).
    void ShowDiff(const textdiff::CTextDiff& diff);
    void Clear();
};

// The records of a keyed comparison: state, key, before, after, the fields that changed.
class CRecordDiffView : public QTreeWidget {
public:
    explicit CRecordDiffView(QWidget* parent = nullptr);
    void ShowDiff(const devtables::CTableDiff& diff);
};

class CCompareBatchBase : public QDialog {
public:
    explicit CCompareBatchBase(QWidget* parent = nullptr);

    // Makes the view a child widget of `owner` (placed by it) and remembers the owner for
    // notifications. False without an owner.
    bool CreateDlg(QWidget* owner);
    void HideToolBarAndStatusBar();
    void SetNotifyPaneWhenCompare(bool notify) { m_notify = notify; }
    bool GetNotifyPaneWhenCompare() const { return m_notify; }
    // Items with a difference in the last comparison (devices, or device and command pairs).
    virtual int GetDifferenceCount() const = 0;
    // The text of the status bar (what the last comparison found).
    QString GetStatusText() const;
    QTreeWidget* GetItemList() const { return m_list; }
    // The last comparison as plain text: a summary line, then what differs per item (unified
    // diffs, or added, removed and changed records).
    virtual QString GetReportText() const = 0;
    // Writes the report; false (nothing half-written) when the file cannot be written.
    bool SaveReport(const QString& path) const;
    // The tool bar's "Save Report...": asks where, writes, says when it cannot.
    void OnSaveReport();

protected:
    // Called when the current item of the list changes (-1: none); the row's data holds the
    // index the subclass gave it.
    virtual void ShowItem(int index) = 0;
    // Adds a list row; `index` comes back in ShowItem.
    QTreeWidgetItem* AddRow(const QStringList& columns, int index, foldercompare::EntryStatus status);
    void SetStatusText(const QString& text);
    void ShowNote(const QString& text); // above the detail; hidden when empty
    void NotifyOwner();
    void SelectFirstRow();
    static QString FolderTitle(const QString& path);
    // A row of options above the list, part of the view itself (the owner may hide the tool
    // bar, the options stay).
    QHBoxLayout* OptionRow();

    // The detail of keyed table comparisons: the record view, or a text diff for a table that
    // could not be read. AddTableDetail makes both; ShowTableCompare shows one device's result.
    void AddTableDetail();
    void ShowTableCompare(const foldercompare::CTableFileCompare* compare);
    // A list row for a table comparison of one device (columns: device, status, added,
    // removed, changed).
    void AddTableRow(const foldercompare::CTableFileCompare& compare, int index);
    // "3 devices with differences, 12 unchanged ..." for table comparisons.
    static QString TableSummary(const std::vector<foldercompare::CTableFileCompare>& list);
    // The report text of file comparisons and of table comparisons.
    static QString FileReport(const QString& title, const std::vector<foldercompare::CFileCompare>& list);
    static QString TableReport(const QString& title, const std::vector<foldercompare::CTableFileCompare>& list);
    CRecordDiffView* m_records = nullptr;
    QPlainTextEdit* m_text = nullptr;

    QToolBar* m_toolBar = nullptr;
    QStatusBar* m_statusBar = nullptr;
    QSplitter* m_splitter = nullptr;
    QTreeWidget* m_list = nullptr;
    QLabel* m_note = nullptr;
    QStackedWidget* m_detail = nullptr;
    QPointer<QWidget> m_owner;
    QHBoxLayout* m_optionRow = nullptr;
    bool m_notify = false;
};
