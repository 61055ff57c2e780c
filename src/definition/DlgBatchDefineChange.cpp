/*
 * Provides the define-change page's template panel, where the user types a configuration template,
 * previews it against each device to be changed, and applies it to those devices of one change.
 * Refresh fills the change and device combo boxes from the change-task object and remembers the
 * chosen change and device. Template edits, device or change choices and the Configlet/Rollback
 * buttons all end in RefreshPreview, which rebuilds the coloured preview. While the combo boxes
 * are being filled, m_filling blocks that rebuild. Apply checks its inputs, can warn about
 * unresolved template variables, hands the work to BatchApplyConfigLet and then tells the page by
 * message. A help tip that closes on an outside click or Escape, and a checkbox device chooser,
 * complete the panel.
 */
#include "DlgBatchDefineChange.h"

#include "CMCommonUtil.h"
#include "ControlId.h"
#include "DefinitionUi.h"
#include "DlgZChangeDefineChange.h"
#include "FileDialog.h"
#include "FileHelper.h"
#include "KvFileSystem.h"
#include "Message.h"
#include "MessageBox.h"
#include "RTFCodec.h"
#include "TemplateParser.h"
#include "ZChange.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFontDatabase>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTextCursor>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The filter string that both the open and the save file dialog receive, written in the
// description|pattern|| form those dialogs are given.
const char* const kFilter = "Config Template (*.txt)|*.txt||";
// The preview's colours: the header line of each change, lines already stored in a configlet, and
// the template being edited; the last two match the legend swatches.
const QColor kHeaderColor(181, 0, 200);
const QColor kExistingColor(0, 0, 255);
const QColor kEditingColor(255, 0, 0);

// Builds a legend swatch: a 12x12 label filled with the colour and outlined in black. The parent
// widget owns it, as Qt children are owned.
QLabel* ColourBox(QWidget* parent, const QColor& c)
{
    auto* box = new QLabel(parent);
    box->setFixedSize(12, 12);
    box->setStyleSheet(QStringLiteral("background-color: %1; border: 1px solid black;").arg(c.name()));
    return box;
}

// The help text shipped with the module, used when the resource folder holds none.
QString HelpFile()
{
    // A copy in the system resource folder is preferred; the path starting with ':' names the copy
    // compiled into the Qt resource system.
    QString installed = QDir(KvFileSystem::GetSystemResourceFolder()).filePath(QStringLiteral("Question mark.rtf"));
    if (QFileInfo::exists(installed))
        return installed;
    return QStringLiteral(":/definition/Question mark.rtf");
}

} // namespace

// ---- help tip ------------------------------------------------------------------------------

CDlgTemplateHelpTip::CDlgTemplateHelpTip(QWidget* parent) : QFrame(parent)
{
    // A boxed frame whose read-only text view fills it with 1-pixel margins. The 460x360 default
    // matches the size OnClickedQuestionMark asks for.
    setFrameShape(QFrame::Box);
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    m_text = new QTextEdit(this);
    m_text->setReadOnly(true);
    ui::SetId(m_text, kIdText);
    layout->addWidget(m_text);
    resize(460, 360);
}

// Returns false, leaving the view empty, when the file cannot be opened or has no bytes. Otherwise
// the raw bytes go to the RTF reader, which fills the view's document.
bool CDlgTemplateHelpTip::Load()
{
    QFile f(HelpFile());
    if (!f.open(QIODevice::ReadOnly))
        return false;
    std::string rtf = f.readAll().toStdString();
    if (rtf.empty())
        return false;
    rtf::ReadIntoDocument(rtf, *m_text->document());
    return true;
}

void CDlgTemplateHelpTip::showEvent(QShowEvent* e)
{
    QFrame::showEvent(e);
    // The filter is installed application-wide only while the tip is visible, so that clicks
    // anywhere in the program can close it.
    qApp->installEventFilter(this);
}

void CDlgTemplateHelpTip::hideEvent(QHideEvent* e)
{
    // Removed before the base hide handling, so a hidden tip no longer sees every event of the
    // application.
    qApp->removeEventFilter(this);
    QFrame::hideEvent(e);
}

// A mouse press on any widget other than the tip or its children hides the tip; Escape hides it
// from anywhere. Objects that are not widgets are ignored. The event is then passed on through the
// base filter, so the click that closes the tip still reaches the widget it was aimed at.
bool CDlgTemplateHelpTip::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::MouseButtonPress) {
        auto* w = qobject_cast<QWidget*>(watched);
        if (w && w != this && !isAncestorOf(w))
            hide();
    } else if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape) {
        hide();
    }
    return QFrame::eventFilter(watched, e);
}

// ---- device chooser -----------------------------------------------------------------------

CDlgSelectDevices::CDlgSelectDevices(QWidget* parent) : QDialog(parent)
{
    // A modal list of checkable device names with OK and Cancel. The OK button gets the control id
    // 1.
    setWindowTitle(QStringLiteral("Select Devices"));
    auto* layout = new QVBoxLayout(this);
    m_list = new QListWidget(this);
    ui::SetId(m_list, kIdList);
    layout->addWidget(m_list);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    ui::SetId(buttons->button(QDialogButtonBox::Ok), 1);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// Replaces the whole list with one checkable row per name, in the set's sorted order. A row starts
// ticked when its name is in checked; names found only in checked are ignored.
void CDlgSelectDevices::SetDeviceSetFilter(const std::set<QString>& names, const std::set<QString>& checked)
{
    m_list->clear();
    for (const QString& n : names) {
        auto* item = new QListWidgetItem(n, m_list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(checked.count(n) ? Qt::Checked : Qt::Unchecked);
    }
}

// Collects the texts of the ticked rows. The result is empty when nothing is ticked.
std::set<QString> CDlgSelectDevices::GetSelected() const
{
    std::set<QString> out;
    for (int i = 0; i < m_list->count(); ++i)
        if (m_list->item(i)->checkState() == Qt::Checked)
            out.insert(m_list->item(i)->text());
    return out;
}

// ---- panel ------------------------------------------------------------------------------------

QString CDlgBatchDefineChange::SamplePrompt()
{
    // Shown only as placeholder text while the editor is empty. It never becomes template text,
    // because m_template is read from toPlainText.
    return QStringLiteral("configure terminal\n"
                          "snmp-server community public RO\n"
                          "snmp-server community private RW\n"
                          "snmp-server enable traps tty\n"
                          "snmp-server enable traps cluster\n"
                          "snmp-server enable traps entity\n"
                          "snmp-server enable traps cpu threshold\n"
                          "snmp-server enable traps vtp\n"
                          "snmp-server enable traps vlancreate\n"
                          "snmp-server enable traps vlandelete\n"
                          "snmp-server enable traps flash insertion removal\n"
                          "end");
}

// Creates every control as a direct child of the panel; Layout sets their positions later, on each
// resize. The panel takes strong focus so that keyPressEvent can step through devices with the
// arrow keys.
CDlgBatchDefineChange::CDlgBatchDefineChange(CZChange* change, CDlgZChangeDefineChange* page, QWidget* parent)
    : QWidget(parent), m_pZChange(change), m_page(page)
{
    ui::SetId(this, kTemplateId);
    setFocusPolicy(Qt::StrongFocus);
    m_defineGroup = new QGroupBox(QStringLiteral("Define Config Template"), this);
    m_previewGroup = new QGroupBox(QStringLiteral("Preview"), this);
    m_edit = new QPlainTextEdit(this);
    m_edit->setPlaceholderText(SamplePrompt());
    m_edit->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Configuration lines are read in a fixed-width font, here and in the preview.
    m_edit->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    ui::SetId(m_edit, kIdTemplate);
    m_save = new QPushButton(QStringLiteral("Save"), this);
    ui::SetId(m_save, kIdSave);
    m_open = new QPushButton(QStringLiteral("Open"), this);
    ui::SetId(m_open, kIdOpen);
    m_enterLabel = new QLabel(QStringLiteral("Enter template:"), this);
    ui::SetId(m_enterLabel, kIdEnterLabel);
    m_enterLabel->hide();
    m_question = new QToolButton(this);
    m_question->setText(QStringLiteral("?"));
    m_question->setAutoRaise(true);
    ui::SetId(m_question, kIdQuestion);
    m_prev = new QPushButton(QStringLiteral("<"), this);
    ui::SetId(m_prev, kIdPrev);
    m_next = new QPushButton(QStringLiteral(">"), this);
    ui::SetId(m_next, kIdNext);
    m_devices = new QComboBox(this);
    ui::SetId(m_devices, kIdDevices);
    m_choose = new QPushButton(QStringLiteral("..."), this);
    ui::SetId(m_choose, kIdChoose);
    m_preview = new QTextEdit(this);
    m_preview->setReadOnly(true);
    m_preview->setLineWrapMode(QTextEdit::NoWrap);
    m_preview->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    ui::SetId(m_preview, kIdPreview);
    m_blueBox = ColourBox(this, kExistingColor);
    ui::SetId(m_blueBox, kIdBlueBox);
    m_blueLabel = new QLabel(QStringLiteral("Existing Configlet"), this);
    m_blueLabel->setStyleSheet(QStringLiteral("color: blue;"));
    ui::SetId(m_blueLabel, kIdBlueLabel);
    m_redBox = ColourBox(this, kEditingColor);
    ui::SetId(m_redBox, kIdRedBox);
    m_redLabel = new QLabel(QStringLiteral("Editing Configlet"), this);
    m_redLabel->setStyleSheet(QStringLiteral("color: red;"));
    ui::SetId(m_redLabel, kIdRedLabel);
    m_overwriteBox = new QCheckBox(QStringLiteral("Overwrite Existing Configlet"), this);
    ui::SetId(m_overwriteBox, kIdOverwrite);
    m_apply = new QPushButton(QStringLiteral("Apply"), this);
    m_apply->setDefault(true);
    ui::SetId(m_apply, kIdApply);
    m_changes = new QComboBox(this);
    ui::SetId(m_changes, kIdChanges);
    m_configlet = new QRadioButton(QStringLiteral("Configlet"), this);
    ui::SetId(m_configlet, kIdConfiglet);
    m_rollback = new QRadioButton(QStringLiteral("Rollback"), this);
    ui::SetId(m_rollback, kIdRollback);

    connect(m_edit, &QPlainTextEdit::textChanged, this, &CDlgBatchDefineChange::OnEnChangeTemplate);
    // activated fires only on a user's choice, so the setCurrentIndex calls in Refresh and
    // SelectDevice do not come back through these handlers.
    connect(m_devices, &QComboBox::activated, this, [this](int) { OnCbnSelchangeDevice(); });
    connect(m_changes, &QComboBox::activated, this, [this](int) { OnCbnSelchangeChange(); });
    connect(m_prev, &QPushButton::clicked, this, &CDlgBatchDefineChange::OnBnClickedPrev);
    connect(m_next, &QPushButton::clicked, this, &CDlgBatchDefineChange::OnBnClickedNext);
    connect(m_choose, &QPushButton::clicked, this, &CDlgBatchDefineChange::OnBnClickedChoose);
    connect(m_configlet, &QRadioButton::clicked, this, &CDlgBatchDefineChange::OnBnClickedConfiglet);
    connect(m_rollback, &QRadioButton::clicked, this, &CDlgBatchDefineChange::OnBnClickedRollback);
    connect(m_open, &QPushButton::clicked, this, &CDlgBatchDefineChange::OnBnClickedOpen);
    connect(m_save, &QPushButton::clicked, this, &CDlgBatchDefineChange::OnBnClickedSave);
    connect(m_apply, &QPushButton::clicked, this, &CDlgBatchDefineChange::OnBnClickedApply);
    connect(m_question, &QToolButton::clicked, this, &CDlgBatchDefineChange::OnClickedQuestionMark);
    // The checkbox state is kept as 1 or 0 in m_overwrite, which Apply hands to
    // BatchApplyConfigLet.
    connect(m_overwriteBox, &QCheckBox::toggled, this, [this](bool on) { m_overwrite = on ? 1 : 0; });

    m_helpTip = new CDlgTemplateHelpTip(this);
    m_helpTip->hide();
    // A missing help file is reported once; the panel still works and the tip shows an empty view.
    if (!m_helpTip->Load())
        ui::MessageBox(this, QStringLiteral("Failed to read help file!"), QString(), MB_OK);
    resize(560, 420);
}

CDlgBatchDefineChange::~CDlgBatchDefineChange() = default;

void CDlgBatchDefineChange::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    Layout();
}

void CDlgBatchDefineChange::Layout()
{
    const int m = kMargin;
    const int w = width();
    const int h = height();
    // Rows are at least 26 px tall, or the Apply button's own hint if that is taller.
    const int rowH = std::max(26, m_apply->sizeHint().height());
    // The bottom row's controls at their natural widths; when the panel is too narrow for one
    // row, the change and the direction move to a second row instead of being cut off.
    QWidget* first[] = {m_overwriteBox, m_apply};
    QWidget* second[] = {m_changes, m_configlet, m_rollback};
    auto rowWidth = [m](QWidget* const* ws, int n) {
        int total = 0;
        for (int i = 0; i < n; ++i)
            total += ws[i]->sizeHint().width() + m;
        return total;
    };
    // Sums natural widths plus one margin per control. For example, with m = 8 and width 600,
    // hints adding up to 560 give 8 + 560 + 5 * 8 = 608 > 600, so the bottom takes two rows of
    // height 2 * rowH + 4.
    const bool twoRows = m + rowWidth(first, 2) + rowWidth(second, 3) > w;
    const int bottomH = twoRows ? 2 * rowH + 4 : rowH;
    // Both groups end above the bottom rows but keep at least 80 px of height, even when the panel
    // is tiny, at the cost of overlapping the bottom rows.
    const int groupBottom = std::max(m + 80, h - m - bottomH - m);
    // Each group gets half the width left after three margins, but at least 120 px. For example,
    // width 560 with m = 8 gives (560 - 24) / 2 = 268.
    const int half = std::max(120, (w - 3 * m) / 2);
    // Define group (left).
    m_defineGroup->setGeometry(m, m, half, groupBottom - m);
    const int in = m + m;
    const int buttonH = std::max(24, m_save->sizeHint().height());
    // The editor starts 20 px below the group's top, clearing its title, and stops one margin
    // above the Save/Open row.
    m_edit->setGeometry(in, m + 20, half - 2 * m, std::max(20, groupBottom - m - 20 - buttonH - 2 * m));
    // The question mark sits in the editor's top-right corner; raise keeps it drawn over the
    // editor, which covers the same spot.
    m_question->setGeometry(in + half - 2 * m - 20, m + 22, 18, 18);
    m_question->raise();
    int by = groupBottom - m - buttonH;
    const int saveW = std::max(70, m_save->sizeHint().width());
    const int openW = std::max(70, m_open->sizeHint().width());
    m_save->setGeometry(in, by, saveW, buttonH);
    m_open->setGeometry(in + saveW + m, by, openW, buttonH);
    // Preview group (right).
    const int px = m + half + m;
    const int pw = std::max(120, w - px - m);
    m_previewGroup->setGeometry(px, m, pw, groupBottom - m);
    m_prev->setGeometry(px + m, m + 20, 24, buttonH);
    // The device combo takes the width left after the prev button (24 + 4 gap), the next button
    // and the chooser (36 px reserved at the right).
    m_devices->setGeometry(px + m + 28, m + 20, std::max(40, pw - 2 * m - 28 - 28 - 36), buttonH);
    m_next->setGeometry(px + pw - m - 24 - 36, m + 20, 24, buttonH);
    m_choose->setGeometry(px + pw - m - 32, m + 20, 32, buttonH);
    const int legendH = std::max(18, m_blueLabel->sizeHint().height());
    m_preview->setGeometry(px + m, m + 20 + buttonH + 4, pw - 2 * m,
                           std::max(20, groupBottom - m - legendH - 4 - (m + 20 + buttonH + 4)));
    int ly = groupBottom - m - legendH;
    int lx = px + m;
    // The two legend pairs are laid left to right. Each label is clipped to the room left in the
    // preview group, so on a narrow panel the red label shrinks, down to zero width, instead of
    // spilling out.
    for (auto [box, label] : {std::pair<QLabel*, QLabel*>{m_blueBox, m_blueLabel}, {m_redBox, m_redLabel}}) {
        box->move(lx, ly + (legendH - box->height()) / 2);
        const int lw = std::min(label->sizeHint().width(), std::max(0, px + pw - m - (lx + 16)));
        label->setGeometry(lx + 16, ly, lw, legendH);
        lx += 16 + lw + m;
    }
    // Bottom row(s).
    int y = h - m - bottomH;
    int x = m;
    auto place = [&](QWidget* const* ws, int n) {
        for (int i = 0; i < n; ++i) {
            // The change combo is given at least 110 px, since its size hint can be tiny while it
            // holds few or short entries.
            const int cw = ws[i] == m_changes ? std::max(110, ws[i]->sizeHint().width()) : ws[i]->sizeHint().width();
            ws[i]->setGeometry(x, y, cw, rowH);
            x += cw + m;
        }
    };
    place(first, 2);
    if (twoRows) {
        x = m;
        y += rowH + 4;
    }
    place(second, 3);
}

// Refills both combo boxes from the task. The previously chosen change and device stay selected
// when they are still listed; otherwise the first entry is chosen. For example, with changes {A,
// B, C} and m_curChange "B", select becomes 1. With no changes, the device list stays empty and
// the preview is not rebuilt.
void CDlgBatchDefineChange::Refresh()
{
    if (!m_pZChange)
        return;
    m_filling = true;
    m_changes->clear();
    m_devices->clear();
    StringList changes = m_pZChange->GetConfigChangeList();
    int select = 0;
    for (std::size_t i = 0; i < changes.size(); ++i) {
        m_changes->addItem(changes[i]);
        if (changes[i] == m_curChange)
            select = static_cast<int>(i);
    }
    if (!changes.empty()) {
        m_changes->setCurrentIndex(select);
        m_curChange = changes[select];
        DeviceSet devices;
        m_pZChange->GetDeviceListByDeviceRole(m_curChange, DEVICE_ROLE_CHANGE, devices);
        int dev = 0, i = 0;
        for (const QString& d : devices) {
            m_devices->addItem(d);
            if (d == m_curDevice)
                dev = i;
            ++i;
        }
        // Filling is over before the device is selected, so the RefreshPreview call below is not
        // blocked.
        m_filling = false;
        if (m_devices->count() > 0) {
            m_devices->setCurrentIndex(dev);
            m_curDevice = m_devices->currentText();
        }
        RefreshPreview();
    }
    m_filling = false;
    // When neither radio button is checked yet, Configlet becomes the default.
    if (!m_configlet->isChecked() && !m_rollback->isChecked()) {
        m_configlet->setChecked(true);
        m_rollback->setChecked(false);
    }
    SetType(m_configlet->isChecked() ? CONFIG_TYPE_CONFIGLET : CONFIG_TYPE_ROLLBACK);
}

// Records the direction used by the preview and by Apply, and relabels the overwrite checkbox to
// match. It does not refresh the preview; its callers do.
void CDlgBatchDefineChange::SetType(int type)
{
    m_configType = type;
    m_overwriteBox->setText(type == CONFIG_TYPE_CONFIGLET ? QStringLiteral("Overwrite Existing Configlet")
                                                          : QStringLiteral("Overwrite Existing Rollback"));
}

// Does nothing while the combos are being filled, with no device chosen, or without a task. With
// m_parse set, the template is expanded for the current device and change before display;
// otherwise it is shown as typed.
void CDlgBatchDefineChange::RefreshPreview()
{
    if (m_filling || m_devices->currentIndex() < 0 || !m_pZChange)
        return;
    // Repainting is held off while the many formatted inserts are made, then turned back on once.
    m_preview->setUpdatesEnabled(false);
    QString device = m_devices->currentText();
    QString text = m_template;
    if (m_parse) {
        QString parsed;
        CCMCommonUtil::ParseExp(parsed, m_template, device, m_pZChange, m_curChange);
        text = parsed;
    }
    m_preview->clear();
    QTextCursor cursor(m_preview->document());
    QTextCharFormat format;
    format.setFontPointSize(9);
    format.setFontWeight(QFont::Normal);
    format.setFontUnderline(false);
    auto append = [&](const QString& s, const QColor& c) {
        format.setForeground(c);
        cursor.insertText(s, format);
    };
    const QString typeText = m_configType == CONFIG_TYPE_CONFIGLET ? QStringLiteral("Configlet") : QStringLiteral("Rollback");
    // For every change of the task: a magenta header, the device's existing lines of that change
    // in the chosen direction in blue, and the template in red only under the current change, then
    // a blank line. Lines end with CR LF.
    for (const QString& change : m_pZChange->GetConfigChangeList()) {
        append(QStringLiteral("============================= %1 - %2 =============================\r\n").arg(change, typeText),
               kHeaderColor);
        QString lines;
        for (const QString& line : m_pZChange->GetConfigLet(change, device).GetConfig(m_configType))
            lines += line + QStringLiteral("\r\n");
        if (!lines.isEmpty())
            append(lines, kExistingColor);
        if (change == m_curChange && !text.isEmpty())
            append(text, kEditingColor);
        append(QStringLiteral("\r\n"), kExistingColor);
    }
    m_preview->setUpdatesEnabled(true);
    m_preview->update();
}

void CDlgBatchDefineChange::OnEnChangeTemplate()
{
    // The template mirrors the editor on every keystroke, and each edit rebuilds the preview.
    m_template = m_edit->toPlainText();
    RefreshPreview();
}

void CDlgBatchDefineChange::OnCbnSelchangeDevice()
{
    m_curDevice = m_devices->currentText();
    RefreshPreview();
}

// Choosing a change reloads the device combo with every device to be changed of that change, which
// drops any narrowing made with the chooser. The first device is then selected.
void CDlgBatchDefineChange::OnCbnSelchangeChange()
{
    if (!m_pZChange || m_changes->currentIndex() < 0)
        return;
    m_curChange = m_changes->currentText();
    m_devices->clear();
    DeviceSet devices;
    m_pZChange->GetDeviceListByDeviceRole(m_curChange, DEVICE_ROLE_CHANGE, devices);
    for (const QString& d : devices)
        m_devices->addItem(d);
    if (m_devices->count() > 0)
        SelectDevice(0);
}

// Keeps the combo, m_curDevice and the preview in step; the stepping and chooser handlers go
// through here.
void CDlgBatchDefineChange::SelectDevice(int index)
{
    m_devices->setCurrentIndex(index);
    m_curDevice = m_devices->currentText();
    RefreshPreview();
}

void CDlgBatchDefineChange::OnBnClickedPrev()
{
    int n = m_devices->count();
    // Wraps around: with 5 devices, index 0 gives (0 + 5 - 1) % 5 = 4.
    if (n > 0)
        SelectDevice((m_devices->currentIndex() + n - 1) % n);
}

void CDlgBatchDefineChange::OnBnClickedNext()
{
    int n = m_devices->count();
    // Wraps around: with 5 devices, index 4 gives (4 + 1) % 5 = 0.
    if (n > 0)
        SelectDevice((m_devices->currentIndex() + 1) % n);
}

void CDlgBatchDefineChange::keyPressEvent(QKeyEvent* e)
{
    // Left and Right step through devices only when focus is outside the controls that use the
    // arrow keys themselves (combos, editor, preview, radio buttons). Otherwise the key gets its
    // default handling.
    QWidget* focus = QApplication::focusWidget();
    bool excluded = false;
    for (QWidget* w : std::initializer_list<QWidget*>{m_devices, m_changes, m_edit, m_preview, m_configlet, m_rollback})
        if (focus && (focus == w || w->isAncestorOf(focus)))
            excluded = true;
    if (!excluded && e->key() == Qt::Key_Left) {
        OnBnClickedPrev();
        return;
    }
    if (!excluded && e->key() == Qt::Key_Right) {
        OnBnClickedNext();
        return;
    }
    QWidget::keyPressEvent(e);
}

// The chooser lists every device to be changed of the current change, with those now in the combo
// ticked. An accepted choice replaces the combo's list; an empty choice leaves it empty, and Apply
// then refuses to run.
void CDlgBatchDefineChange::OnBnClickedChoose()
{
    if (!m_pZChange)
        return;
    DeviceSet devices;
    m_pZChange->GetDeviceListByDeviceRole(m_curChange, DEVICE_ROLE_CHANGE, devices);
    std::set<QString> listed;
    for (int i = 0; i < m_devices->count(); ++i)
        listed.insert(m_devices->itemText(i));
    CDlgSelectDevices dlg(this);
    dlg.SetDeviceSetFilter(devices, listed);
    if (defui::RunDialog(dlg) != QDialog::Accepted)
        return;
    m_devices->clear();
    for (const QString& d : dlg.GetSelected())
        m_devices->addItem(d);
    if (m_devices->count() > 0)
        SelectDevice(0);
}

// Checking the button again keeps it checked even when the click arrived on an already checked
// button; the direction is then set and the preview rebuilt.
void CDlgBatchDefineChange::OnBnClickedConfiglet()
{
    m_configlet->setChecked(true);
    SetType(CONFIG_TYPE_CONFIGLET);
    RefreshPreview();
}

void CDlgBatchDefineChange::OnBnClickedRollback()
{
    m_rollback->setChecked(true);
    SetType(CONFIG_TYPE_ROLLBACK);
    RefreshPreview();
}

void CDlgBatchDefineChange::OnBnClickedOpen()
{
    // The chosen file must exist. Its whole content replaces the editor's text; a read failure is
    // reported and the editor is left as it was.
    CFileDialogEx dlg(true, QStringLiteral(".txt"), QString(), OFN_HIDEREADONLY | OFN_FILEMUSTEXIST,
                      QString::fromLatin1(kFilter), this);
    if (dlg.DoModal() != IDOK)
        return;
    QString path = dlg.GetPathName();
    QString text;
    if (!FileHelper::GetFileOnly(path, text)) {
        ui::MessageBox(this, QStringLiteral("Open Config Template File Failed!"), QString(), MB_OK);
        return;
    }
    m_edit->setPlainText(text); // refreshes the preview through the change notification
}

void CDlgBatchDefineChange::OnBnClickedSave()
{
    // Overwriting an existing file is confirmed by the dialog first. The editor's current text is
    // written; a write failure is only reported.
    CFileDialogEx dlg(false, QStringLiteral(".txt"), QString(), OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY,
                      QString::fromLatin1(kFilter), this);
    if (dlg.DoModal() != IDOK)
        return;
    QString path = dlg.GetPathName();
    if (!FileHelper::SetFile(path, m_edit->toPlainText()))
        ui::MessageBox(this, QStringLiteral("Save Config Template Failed!"), QString(), MB_OK);
}

// Lists template variables the parser could not fill, one line per name, as "  ${name} on dev1,
// dev2". Names come out sorted by the map, and devices in set order. A device whose Parse call
// returns true is skipped. For example, if R1 and R2 both leave <?loopback?> in their output and
// the template itself holds no such marker, the result is "  ${loopback} on R1, R2\n".
QString CDlgBatchDefineChange::DescribeMissingValues(const std::set<QString>& devices) const
{
    // Non-greedy, and '.' does not cross a line break, so each <?name?> on one line is matched
    // separately.
    static const QRegularExpression marker(QStringLiteral("<\\?(.*?)\\?>"));
    auto markers = [](const QString& text) {
        std::set<QString> names;
        for (auto it = marker.globalMatch(text); it.hasNext();)
            names.insert(it.next().captured(1));
        return names;
    };
    // Markers the template holds as text of its own are not missing values.
    const std::set<QString> literal = markers(m_template);
    std::map<QString, QStringList> where; // variable -> devices
    for (const QString& device : devices) {
        QString parsed;
        if (CTemplateParser::Parse(parsed, m_template, device, m_pZChange, m_curChange))
            continue;
        for (const QString& name : markers(parsed))
            if (!literal.count(name))
                where[name] << device;
    }
    QString text;
    for (const auto& [name, list] : where)
        text += QStringLiteral("  ${%1} on %2\n").arg(name, list.join(QStringLiteral(", ")));
    return text;
}

// Applies the template only to the devices now in the combo, which may be fewer than all devices
// of the change after the chooser was used. It refuses an empty device list or an empty template.
void CDlgBatchDefineChange::OnBnClickedApply()
{
    if (!m_pZChange)
        return;
    if (m_devices->count() == 0) {
        ui::MessageBox(this, QStringLiteral("No Devices are selected to be applied configlet template to"), QString(),
                       MB_OK | MB_ICONINFORMATION);
        return;
    }
    if (m_template.isEmpty()) {
        ui::MessageBox(this, QStringLiteral("The Config Template can not be empty."), QString(),
                       MB_OK | MB_ICONINFORMATION);
        return;
    }
    DeviceSet devices;
    for (int i = 0; i < m_devices->count(); ++i)
        devices.insert(m_devices->itemText(i));
    if (m_parse) {
        // A variable without a value would leave its marker in the devices' configlets: the
        // user sees which ones, on which devices, and decides.
        const QString missing = DescribeMissingValues(devices);
        if (!missing.isEmpty() &&
            ui::MessageBox(this,
                           QStringLiteral("These template variables have no value:\n%1\nApply the template anyway? "
                                          "The devices' lines would keep the markers shown.")
                               .arg(missing),
                           ui::AppTitle(), MB_YESNO | MB_ICONWARNING) != IDYES)
            return;
    }
    // Apply is disabled for the duration of the call, so a second click cannot start another
    // batch.
    m_apply->setEnabled(false);
    const bool applied =
        m_pZChange->BatchApplyConfigLet(m_curChange, devices, m_template, m_overwrite, 0, m_configType, m_parse);
    m_apply->setEnabled(true);
    if (!applied) {
        // The template stays in the editor so that nothing typed is lost.
        ui::MessageBox(this,
                       QStringLiteral("The template could not be applied to every device: a device is no longer "
                                      "a device to be changed of %1.")
                           .arg(m_curChange),
                       ui::AppTitle(), MB_OK | MB_ICONERROR);
        RefreshPreview();
        if (m_page) {
            QString changeId = m_curChange;
            // The address of a local copy of the change identifier is sent as WPARAM, both on
            // failure and on success, so the page gets the same notification either way.
            ui::SendMessage(m_page, defui::kMsgTemplateApplied, reinterpret_cast<WPARAM>(&changeId), 0);
        }
        return;
    }
    // Clearing the editor also empties m_template through the change notification, so the next
    // template starts from nothing.
    m_edit->clear();
    m_template.clear();
    RefreshPreview();
    // When the task has no benchmark yet, its to-do location moves to the benchmark-before step.
    if (!m_pZChange->HasBenchmarkExisted())
        m_pZChange->SetToDoLocation(TODO_BENCHMARK_BEFORE);
    if (m_page) {
        QString changeId = m_curChange;
        ui::SendMessage(m_page, defui::kMsgTemplateApplied, reinterpret_cast<WPARAM>(&changeId), 0);
    }
    ui::MessageBox(this, QStringLiteral("The current configlet template has been applied to the devices successfully."),
                   QString(), MB_OK | MB_ICONINFORMATION);
}

void CDlgBatchDefineChange::OnClickedQuestionMark()
{
    // Its top-left corner at the question mark's centre, kept inside the panel.
    const QSize size = QSize(460, 360).boundedTo(this->size());
    m_helpTip->resize(size);
    QPoint at = m_question->geometry().center();
    // For example, on a 560x420 panel with the question mark centred at (540, 30), x is clamped to
    // 560 - 460 = 100, and y stays at 30 because it is below 420 - 360 = 60.
    at.setX(std::clamp(at.x(), 0, std::max(0, width() - size.width())));
    at.setY(std::clamp(at.y(), 0, std::max(0, height() - size.height())));
    m_helpTip->move(at);
    m_helpTip->show();
    m_helpTip->raise();
}
