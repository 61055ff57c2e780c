// The execute page's controls and commands. The run itself is in ExecuteController.cpp.
#include "DlgZChangeExecute.h"

#include "CLILogHijacker.h"
#include "CMCommonUtil.h"
#include "ControlId.h"
#include "ExecutionLog.h"
#include "MessageBox.h"
#include "Pictures.h"
#include "ZChange.h"
#include "cli/LCView.h"
#include "tasks/DlgChangeManagement.h"

#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTextBlock>
#include <QToolButton>
#include <QVBoxLayout>

using namespace execpage;

namespace {

// Registers the execute step's page factory with the step-page registry during static
// initialisation. The constructor references kRegistered.
const bool kRegistered = RegisterStepPage(steppage::kExecute,
                                          [](CZChange* change, CDlgChangeManagement* window, QWidget* parent) -> QWidget* {
                                              return new CDlgZChangeExecute(change, window, parent);
                                          });

constexpr int kIconSize = 16;

// A transparent, premultiplied 16 x 16 canvas, the size the report and the line lists set as their
// icon size.
QImage Blank()
{
    QImage img(kIconSize, kIconSize, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    return img;
}

// A round badge with a short glyph: the status images.
QImage Badge(QColor fill, const QString& glyph)
{
    // The disc is 14 pixels across with a darker outline of its fill colour; the glyph is centred
    // over the whole 16 x 16 image.
    QImage img = Blank();
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(fill.darker(140));
    p.setBrush(fill);
    p.drawEllipse(QRectF(1, 1, 14, 14));
    QFont f;
    f.setPixelSize(11);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, kIconSize, kIconSize), Qt::AlignCenter, glyph);
    return img;
}

// When right is true the triangle points right and up is ignored. Otherwise up chooses between a
// triangle pointing up and one pointing down.
QImage Triangle(QColor fill, bool right, bool up = false)
{
    QImage img = Blank();
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    QPainterPath path;
    if (right) {
        path.moveTo(4, 2);
        path.lineTo(14, 8);
        path.lineTo(4, 14);
    } else if (up) {
        path.moveTo(2, 12);
        path.lineTo(8, 3);
        path.lineTo(14, 12);
    } else {
        path.moveTo(2, 4);
        path.lineTo(8, 13);
        path.lineTo(14, 4);
    }
    path.closeSubpath();
    p.drawPath(path);
    return img;
}

QImage Large(const std::function<void(QPainter&)>& draw)
{
    // A 32 x 32 canvas for the button pictures, matching the 32 x 32 icon size that BuildControls
    // gives the Execute and Stop buttons.
    QImage img(32, 32, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p);
    return img;
}

void RegisterExecutePictures()
{
    // The static flag limits the registration of picture factories and the report menu to the
    // first page constructed; later pages reuse them.
    static bool done = false;
    if (done)
        return;
    done = true;
    const struct {
        int status;
        QColor colour;
        const char* glyph;
    } badges[] = {
        {1, QColor(0x2e, 0x9d, 0x3a), "\u2713"}, {2, QColor(0x2a, 0x6f, 0xc9), "\u2713"},
        {3, QColor(0xe0, 0x8a, 0x12), "!"},      {4, QColor(0x2a, 0x6f, 0xc9), "\u25B6"},
        {5, QColor(0xe0, 0x8a, 0x12), "!"},      {6, QColor(0xc6, 0x28, 0x28), "\u2715"},
        {7, QColor(0x8a, 0x8a, 0x8a), "-"},      {8, QColor(0x8a, 0x8a, 0x8a), "-"},
    };
    // Each status from 1 to 8 gets a badge at kPicStatusBase plus the status. The colour and glyph
    // are captured by value so the factory can build the picture later.
    for (const auto& b : badges) {
        const QColor c = b.colour;
        const QString g = QString::fromUtf8(b.glyph);
        ui::Pictures::RegisterFactory(kPicStatusBase + b.status, [c, g]() { return Badge(c, g); });
    }
    ui::Pictures::RegisterFactory(kPicLineSent, []() { return Badge(QColor(0x2e, 0x9d, 0x3a), "\u2713"); });
    ui::Pictures::RegisterFactory(kPicLineCurrent, []() { return Triangle(QColor(0x2a, 0x6f, 0xc9), true); });
    ui::Pictures::RegisterFactory(kPicLineAttention, []() { return Badge(QColor(0xc6, 0x28, 0x28), "?"); });
    ui::Pictures::RegisterFactory(kPicMoveUp, []() { return Triangle(QColor(0x40, 0x40, 0x40), false, true); });
    ui::Pictures::RegisterFactory(kPicMoveDown, []() { return Triangle(QColor(0x40, 0x40, 0x40), false, false); });
    ui::Pictures::RegisterFactory(kPicExecute, []() {
        return Large([](QPainter& p) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0x2e, 0x9d, 0x3a));
            QPainterPath path;
            path.moveTo(8, 4);
            path.lineTo(28, 16);
            path.lineTo(8, 28);
            path.closeSubpath();
            p.drawPath(path);
        });
    });
    ui::Pictures::RegisterFactory(kPicPause, []() {
        return Large([](QPainter& p) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0xe0, 0x8a, 0x12));
            p.drawRoundedRect(QRectF(7, 5, 7, 22), 2, 2);
            p.drawRoundedRect(QRectF(18, 5, 7, 22), 2, 2);
        });
    });
    ui::Pictures::RegisterFactory(kPicStop, []() {
        return Large([](QPainter& p) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0xc6, 0x28, 0x28));
            p.drawRoundedRect(QRectF(6, 6, 20, 20), 3, 3);
        });
    });
    ui::RegisterMenu(kMenuReport, {ui::Popup("Report", {ui::Cmd(kCmdClearExecutionStatus, "Clear Execution Status")})});
}

QIcon Icon(UINT id)
{
    // A picture id with no image gives an empty QIcon.
    const QPixmap pm = ui::Pictures::Pixmap(id);
    return pm.isNull() ? QIcon() : QIcon(pm);
}

QStringList NonEmpty(const StringList& lines)
{
    // Drops lines that are empty or hold only whitespace before they are shown.
    QStringList out;
    for (const QString& l : lines)
        if (!l.trimmed().isEmpty())
            out << l;
    return out;
}

} // namespace

// ---- the device report --------------------------------------------------------------------------

CExecuteChangeControl::CExecuteChangeControl(QWidget* parent) : QTreeWidget(parent) {}

void CExecuteChangeControl::keyPressEvent(QKeyEvent* e)
{
    // While m_locked is set, the report ignores keys, clicks and double clicks, so the selection
    // cannot be changed by the user; the context menu request is suppressed as well.
    if (!m_locked)
        QTreeWidget::keyPressEvent(e);
}

void CExecuteChangeControl::mousePressEvent(QMouseEvent* e)
{
    if (!m_locked)
        QTreeWidget::mousePressEvent(e);
}

void CExecuteChangeControl::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (!m_locked)
        QTreeWidget::mouseDoubleClickEvent(e);
}

void CExecuteChangeControl::contextMenuEvent(QContextMenuEvent* e)
{
    if (!m_locked)
        emit ContextMenuAsked(e->globalPos());
}

void CExecuteChangeControl::focusOutEvent(QFocusEvent* e)
{
    // The base handler runs first. FocusLost then lets the page decide whether to hide the move
    // popup.
    QTreeWidget::focusOutEvent(e);
    emit FocusLost();
}

void CCLILogHijacker::HijackLog(const std::string& text)
{
    // After Detach the page pointer is null, and logged text is dropped instead of being
    // forwarded.
    if (m_page)
        m_page->AppendExecuteLog(text);
}

// ---- the page ---------------------------------------------------------------------------------------

CDlgZChangeExecute::CDlgZChangeExecute(CZChange* change, CDlgChangeManagement* window, QWidget* parent)
    : QWidget(parent), m_change(change), m_window(window)
{
    (void)kRegistered;
    // Pictures and the report menu must be registered before BuildControls and LoadMenu look them
    // up.
    RegisterExecutePictures();
    if (m_change)
        m_change->AddObserver(this);
    // The hijacker must exist before BuildControls, which hands its pointer to the CLI view.
    m_hijacker = std::make_unique<CCLILogHijacker>(this);
    BuildControls();
    // All at Once is the default mode. Stop starts disabled.
    m_modes[AllAtOnce]->setChecked(true);
    m_stop->setEnabled(false);
    m_reportMenu.LoadMenu(kMenuReport);
    // The combo is filled first because FillDeviceReport reads the selected change from it.
    FillConfigChangeCombo();
    FillDeviceReport();
    SetExecState(Idle);
    // The worker thread starts only after every control and both reports are built, since its
    // lambda calls ExecuteWorker on this page.
    m_worker = std::thread([this]() { ExecuteWorker(); });
    UpdateControlsFromLock();
    // Runs after SetExecState, so UpdateExecuteLabel below sees the tab actually shown when it
    // picks the Idle label.
    m_tab->setCurrentIndex(CONFIG_TYPE_CONFIGLET);
    UpdateExecuteLabel();
}

void CDlgZChangeExecute::BuildControls()
{
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(7, 7, 7, 7);
    root->setSpacing(6);

    auto* top = new QHBoxLayout;
    m_changeLabel = new QLabel("Select Config Change to Execute:", this);
    ui::SetId(m_changeLabel, kIdChangeLabel);
    m_changeCombo = new QComboBox(this);
    ui::SetId(m_changeCombo, kIdChangeCombo);
    m_changeCombo->setMinimumWidth(220);
    m_changeCombo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // QComboBox::activated fires only on a user's choice, not on setCurrentIndex, so refilling the
    // combo does not reload the report by itself.
    connect(m_changeCombo, qOverload<int>(&QComboBox::activated), this, [this](int) { OnCbnSelchangeConfigChange(); });
    m_historyLabel = new QLabel(this);
    ui::SetId(m_historyLabel, kIdHistoryLabel);
    QFont bold = m_historyLabel->font();
    bold.setBold(true);
    m_historyLabel->setFont(bold);
    // The history label stays hidden until ShowHistory switches the page to a past run.
    m_historyLabel->hide();
    top->addWidget(m_changeLabel);
    top->addWidget(m_changeCombo);
    top->addStretch(1);
    top->addWidget(m_historyLabel);
    root->addLayout(top);

    auto* middle = new QHBoxLayout;
    m_report = new CExecuteChangeControl(this);
    ui::SetId(m_report, kIdDeviceReport);
    m_report->setColumnCount(2);
    m_report->setHeaderLabels({"Device", "Execution Status"});
    m_report->setColumnWidth(0, 100);
    m_report->setColumnWidth(1, 100);
    m_report->setRootIsDecorated(false);
    m_report->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_report->setIconSize(QSize(kIconSize, kIconSize));
    // Grid lines; a style sheet on items must restate the selection colours.
    m_report->setStyleSheet("QTreeView::item { border-right: 1px solid #d8d8d8; border-bottom: 1px solid #d8d8d8; }"
                            "QTreeView::item:selected { background: palette(highlight); color: palette(highlighted-text); }");
    m_report->setMinimumWidth(220);
    // Every selection change goes through OnDeviceSelectionChanged, which refreshes the line
    // lists, the device log and the move popup.
    connect(m_report, &QTreeWidget::itemSelectionChanged, this, &CDlgZChangeExecute::OnDeviceSelectionChanged);
    connect(m_report, &CExecuteChangeControl::ContextMenuAsked, this, &CDlgZChangeExecute::OnReportContextMenu);
    connect(m_report, &CExecuteChangeControl::FocusLost, this, [this]() {
        // A click on the popup itself takes the focus from the report; the popup stays then.
        QWidget* f = QApplication::focusWidget();
        if (!m_movePopup || !f || !m_movePopup->isAncestorOf(f))
            HideMovePopup();
    });
    // Scrolling would leave the popup beside the wrong row, so any scroll of the report hides it.
    connect(m_report->verticalScrollBar(), &QScrollBar::valueChanged, this, [this]() { HideMovePopup(); });
    middle->addWidget(m_report, 2);

    m_tab = new QTabWidget(this);
    ui::SetId(m_tab, kIdTab);
    // Builds two identical lists. Index 0 is the Configlet tab and index 1 the Rollback tab, and
    // SetDirection and GetDirection rely on this tab order.
    for (int d = 0; d < 2; ++d) {
        auto* list = new QTreeWidget(m_tab);
        ui::SetId(list, d == 0 ? kIdConfigletList : kIdRollbackList);
        list->setColumnCount(2);
        list->setHeaderLabels({"Execution Status", "Command Line"});
        list->setColumnWidth(0, 150);
        // The command column is wide so long command lines are not cut; the list scrolls sideways
        // instead.
        list->setColumnWidth(1, 1000);
        list->setRootIsDecorated(false);
        list->setIconSize(QSize(kIconSize, kIconSize));
        list->setSelectionMode(QAbstractItemView::SingleSelection);
        QFont mono = list->font();
        mono.setFamily("monospace");
        mono.setStyleHint(QFont::Monospace);
        list->setFont(mono);
        m_lists[d] = list;
        m_tab->addTab(list, d == 0 ? "Configlet" : "Rollback");
    }
    connect(m_tab, &QTabWidget::currentChanged, this, &CDlgZChangeExecute::OnTabChanged);
    // Stretch factors 2 for the report and 5 for the tabs give the line lists most of the middle
    // row's width.
    middle->addWidget(m_tab, 5);

    auto* controls = new QVBoxLayout;
    auto makeButton = [this](int id, UINT pic) {
        auto* b = new QPushButton(this);
        ui::SetId(b, id);
        b->setIcon(Icon(pic));
        b->setIconSize(QSize(32, 32));
        b->setFixedSize(56, 44);
        return b;
    };
    auto makeLabel = [this](int id, const QString& text) {
        auto* l = new QLabel(text, this);
        ui::SetId(l, id);
        l->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        return l;
    };
    // Execute also serves as Pause and Continue; UpdateExecuteLabel swaps its label and icon by
    // execution state.
    m_execute = makeButton(kIdExecute, kPicExecute);
    m_executeLabel = makeLabel(kIdExecuteLabel, "Execute");
    m_stop = makeButton(kIdStop, kPicStop);
    m_stopLabel = makeLabel(kIdStopLabel, "Stop");
    connect(m_execute, &QPushButton::clicked, this, &CDlgZChangeExecute::OnBnClickedExecute);
    connect(m_stop, &QPushButton::clicked, this, &CDlgZChangeExecute::OnBnClickedStop);
    auto* buttons = new QGridLayout;
    buttons->addWidget(m_execute, 0, 0, Qt::AlignHCenter);
    buttons->addWidget(m_stop, 0, 1, Qt::AlignHCenter);
    buttons->addWidget(m_executeLabel, 1, 0);
    buttons->addWidget(m_stopLabel, 1, 1);
    controls->addLayout(buttons);
    auto* method = new QGroupBox("Execution Method", this);
    ui::SetId(method, kIdMethodGroup);
    auto* methodLayout = new QVBoxLayout(method);
    const char* names[3] = {"All at Once", "Device by Device", "Line by Line"};
    const int ids[3] = {kIdAllAtOnce, kIdDeviceByDevice, kIdLineByLine};
    // The radio buttons are created in ExecMode order, so m_modes is indexed by mode, and GetMode
    // can cast an index back to a mode.
    for (int m = 0; m < 3; ++m) {
        m_modes[m] = new QRadioButton(names[m], method);
        ui::SetId(m_modes[m], ids[m]);
        methodLayout->addWidget(m_modes[m]);
    }
    controls->addWidget(method);
    controls->addStretch(1);
    middle->addLayout(controls);
    root->addLayout(middle, 2);

    auto* bottom = new QHBoxLayout;
    auto* logColumn = new QVBoxLayout;
    auto* logLabel = new QLabel("Execution Log:", this);
    ui::SetId(logLabel, kIdLogLabel);
    m_logBox = new QPlainTextEdit(this);
    ui::SetId(m_logBox, kIdLogBox);
    m_logBox->setReadOnly(true);
    m_logBox->setLineWrapMode(QPlainTextEdit::NoWrap);
    // The log uses the same monospace font as the line lists.
    m_logBox->setFont(m_lists[0]->font());
    logColumn->addWidget(logLabel);
    logColumn->addWidget(m_logBox, 1);
    bottom->addLayout(logColumn, 2);

    auto* cli = new QGroupBox("CLI Window", this);
    ui::SetId(cli, kIdCliWindow);
    auto* cliLayout = new QVBoxLayout(cli);
    cliLayout->setContentsMargins(4, 4, 4, 4);
    m_cliFrame = new QFrame(cli);
    m_cliFrame->setFrameShape(QFrame::StyledPanel);
    auto* frameLayout = new QVBoxLayout(m_cliFrame);
    frameLayout->setContentsMargins(0, 0, 0, 0);
    m_view = new CLCView(m_cliFrame);
    // Auto-reconnect and the toolbar toggle are turned off on the embedded terminal. Its log
    // output reaches AppendExecuteLog through m_hijacker.
    m_view->SetAutoReconnect(false);
    m_view->SetEnableToggleToolbar(false);
    m_view->SetLogHijacker(m_hijacker.get());
    frameLayout->addWidget(m_view);
    cliLayout->addWidget(m_cliFrame);
    bottom->addWidget(cli, 3);
    root->addLayout(bottom, 3);

    // The move popup: a small panel of the page shown beside the selected block of rows.
    m_movePopup = new QFrame(this);
    ui::SetId(m_movePopup, kIdMovePopup);
    m_movePopup->setFrameShape(QFrame::Box);
    m_movePopup->setAutoFillBackground(true);
    auto* popupLayout = new QVBoxLayout(m_movePopup);
    popupLayout->setContentsMargins(2, 2, 2, 2);
    popupLayout->setSpacing(1);
    const struct {
        int id;
        UINT cmd;
        UINT pic;
        const char* text;
    } moves[] = {{kIdMoveUp, kCmdMoveUp, kPicMoveUp, " MOVE UP "}, {kIdMoveDown, kCmdMoveDown, kPicMoveDown, " MOVE DOWN "}};
    for (const auto& m : moves) {
        auto* b = new QToolButton(m_movePopup);
        ui::SetId(b, m.id);
        b->setText(m.text);
        b->setIcon(Icon(m.pic));
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        b->setAutoRaise(true);
        // NoFocus keeps the report focused while a move button is clicked, so the report's
        // FocusLost handler does not hide the popup before the click takes effect.
        b->setFocusPolicy(Qt::NoFocus);
        const UINT cmd = m.cmd;
        // Each button goes through OnCommand, which hides the popup before the move runs.
        connect(b, &QToolButton::clicked, this, [this, cmd]() { OnCommand(cmd); });
        popupLayout->addWidget(b);
    }
    // The popup is sized now so that PlaceMovePopup can clamp it with its real size. It stays
    // hidden until there is a contiguous selection.
    m_movePopup->adjustSize();
    m_movePopup->hide();
}

void CDlgZChangeExecute::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    // The task lock may have changed while the page was hidden, so the Execute button is brought
    // up to date.
    UpdateControlsFromLock();
    // A row selected before the page was first laid out had its popup placed at the report's
    // top: put it beside the row once the layout has run.
    QTimer::singleShot(0, this, [this]() { PlaceMovePopup(); });
}

void CDlgZChangeExecute::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // Keeps the popup beside the selected rows and inside the page when the page changes size.
    PlaceMovePopup();
}

QWidget* CDlgZChangeExecute::GetMovePopup() const
{
    return m_movePopup;
}

SYSTEMTIME CDlgZChangeExecute::GetShownPastTime() const
{
    // Outside history mode this returns the invalid time from CCMCommonUtil.
    return m_historyMode ? m_history.GetStartTime() : CCMCommonUtil::GetInvalidSysTime();
}

// ---- filling ------------------------------------------------------------------------------------------

void CDlgZChangeExecute::FillConfigChangeCombo()
{
    // While m_filling is set, OnDeviceSelectionChanged and OnCbnSelchangeConfigChange ignore the
    // signals raised as the widgets are rebuilt.
    m_filling = true;
    m_changeCombo->clear();
    if (m_change) {
        StringList ids;
        // History mode lists only the recorded change; live mode lists the changes in the
        // execution setting.
        if (m_historyMode)
            ids.push_back(m_history.GetChangeId());
        else
            ids = m_change->GetCfgChgListOfExecSetting();
        for (const QString& id : ids) {
            const QString alias = m_historyMode ? m_history.GetChangeAlias() : m_change->GetChangeAlias(id);
            // The entry text is "id(alias)". The id also goes into the item data for findData,
            // while SelectedChangeId reads it back from the text.
            m_changeCombo->addItem(QString("%1(%2)").arg(id, alias), id);
        }
    }
    // Reselects the previously chosen change if it is still listed, otherwise the first entry. An
    // empty combo gets index -1, so no entry is selected.
    int index = m_prevChangeId.isEmpty() ? -1 : m_changeCombo->findData(m_prevChangeId);
    if (index < 0 && m_changeCombo->count() > 0)
        index = 0;
    m_changeCombo->setCurrentIndex(index);
    // m_prevChangeId is left alone in history mode, so leaving history reselects the change chosen
    // before it.
    if (!m_historyMode && index >= 0)
        m_prevChangeId = m_changeCombo->itemData(index).toString();
    m_filling = false;
}

QString CDlgZChangeExecute::SelectedChangeId() const
{
    // The entry's text up to its first "(": the identifier.
    const QString text = m_changeCombo->currentText();
    const int paren = text.indexOf('(');
    // Example: "CHG1(core)" gives "CHG1", and a text with no "(" is returned whole.
    return paren < 0 ? text : text.left(paren);
}

bool CDlgZChangeExecute::SelectChange(const QString& changeId)
{
    const int index = m_changeCombo->findData(changeId);
    if (index < 0)
        return false;
    m_changeCombo->setCurrentIndex(index);
    // setCurrentIndex does not emit activated, so the reload is called directly.
    OnCbnSelchangeConfigChange();
    return true;
}

void CDlgZChangeExecute::FillDeviceReport()
{
    m_filling = true;
    m_report->clear();
    const QString changeId = SelectedChangeId();
    if (m_historyMode) {
        for (const CExecuteResult& r : m_history.GetResults()) {
            auto* item = new QTreeWidgetItem(m_report, {r.GetDeviceName(), CConfigChange::GetExecuteStatusText(r.GetExecuteStatus())});
            // A status of 0 or below gets its text but no badge.
            if (r.GetExecuteStatus() > 0)
                item->setIcon(1, Icon(kPicStatusBase + r.GetExecuteStatus()));
        }
    } else if (m_change && !changeId.isEmpty()) {
        for (const QString& device : m_change->GetDevListOfExecSetting(changeId)) {
            const int status = m_change->GetConfigLet(changeId, device).GetExecuteStatus();
            auto* item = new QTreeWidgetItem(m_report, {device, CConfigChange::GetExecuteStatusText(status)});
            // Only statuses from 1 to kExecuteStatusCount - 1 get a badge picture.
            if (status > 0 && status < kExecuteStatusCount)
                item->setIcon(1, Icon(kPicStatusBase + status));
        }
    }
    // m_filling is cleared before the first row is selected, so that selection is handled. The
    // explicit call below also runs for an empty report, where no selection signal fires, and then
    // only hides the popup.
    m_filling = false;
    if (m_report->topLevelItemCount() > 0) {
        QTreeWidgetItem* first = m_report->topLevelItem(0);
        m_report->setCurrentItem(first);
        // setCurrentItem may also select the item; clearing the selection and then selecting the
        // first row leaves exactly that row selected.
        m_report->clearSelection();
        first->setSelected(true);
    }
    OnDeviceSelectionChanged();
}

void CDlgZChangeExecute::FillLineList(QTreeWidget* list, const QStringList& lines, int sent)
{
    list->clear();
    QList<QTreeWidgetItem*> items;
    items.reserve(lines.size());
    for (int i = 0; i < lines.size(); ++i) {
        // Column 0 holds the status and column 1 the command. Rows before `sent` are marked
        // "Sent": with sent 2 of 5 lines, rows 0 and 1 get the mark.
        auto* item = new QTreeWidgetItem({QString(), lines[i]});
        if (i < sent) {
            item->setIcon(0, Icon(kPicLineSent));
            item->setText(0, "Sent");
        }
        items << item;
    }
    // All items are built first and added in one call.
    list->addTopLevelItems(items);
}

void CDlgZChangeExecute::FillLineLists(const QString& device)
{
    // d indexes m_lists and is also passed as the configuration type to GetConfig and
    // GetConfigExecCnt. An empty device name clears both lists.
    for (int d = 0; d < 2; ++d) {
        if (device.isEmpty()) {
            m_lists[d]->clear();
            continue;
        }
        if (m_historyMode) {
            CExecuteResult r;
            if (m_history.GetDeviceResultByName(device, r))
                FillLineList(m_lists[d], NonEmpty(r.GetConfig(d)), r.GetConfigExecCnt(d));
            else
                m_lists[d]->clear();
        } else if (m_change) {
            const CConfigChange cfg = m_change->GetConfigLet(SelectedChangeId(), device);
            FillLineList(m_lists[d], NonEmpty(cfg.GetConfig(d)), cfg.GetConfigExecCnt(d));
        }
    }
}

void CDlgZChangeExecute::SetRowStatus(int row, int status)
{
    QTreeWidgetItem* item = m_report->topLevelItem(row);
    if (!item)
        return;
    item->setText(1, CConfigChange::GetExecuteStatusText(status));
    // A status out of the badge range clears the icon, so an earlier badge does not stay on the
    // row.
    item->setIcon(1, status > 0 && status < kExecuteStatusCount ? Icon(kPicStatusBase + status) : QIcon());
    // The report scrolls to the updated row so its status stays in view.
    m_report->scrollToItem(item);
    m_report->viewport()->update();
}

// ---- state of the controls --------------------------------------------------------------------------

void CDlgZChangeExecute::SetExecState(ExecState state)
{
    m_execState = state;
    UpdateExecuteLabel();
}

void CDlgZChangeExecute::UpdateExecuteLabel()
{
    switch (m_execState) {
    case Idle:
        // When idle, the label follows the tab: "Rollback" on the rollback tab, otherwise
        // "Execute".
        m_executeLabel->setText(m_tab->currentIndex() == CONFIG_TYPE_ROLLBACK ? "Rollback" : "Execute");
        m_execute->setIcon(Icon(kPicExecute));
        break;
    case Paused:
        m_executeLabel->setText("Continue");
        m_execute->setIcon(Icon(kPicExecute));
        break;
    case Running:
        m_executeLabel->setText("Pause");
        m_execute->setIcon(Icon(kPicPause));
        break;
    }
}

void CDlgZChangeExecute::UpdateControlsFromLock()
{
    // The task counts as locked when its lock value is non-zero.
    const bool locked = m_change && m_change->GetTaskLock() != 0;
    // History mode always disables Execute. During a run the button stays enabled because it works
    // as Pause and Continue. Otherwise it follows the lock.
    if (m_historyMode)
        m_execute->setEnabled(false);
    else if (m_running)
        m_execute->setEnabled(true);
    else
        m_execute->setEnabled(!locked);
}

void CDlgZChangeExecute::UpdateWhenLockChanged(bool)
{
    UpdateControlsFromLock();
}

void CDlgZChangeExecute::SetDirection(int direction)
{
    // Any direction other than rollback selects the Configlet tab.
    m_tab->setCurrentIndex(direction == CONFIG_TYPE_ROLLBACK ? 1 : 0);
}

int CDlgZChangeExecute::GetDirection() const
{
    return m_tab->currentIndex() == 1 ? CONFIG_TYPE_ROLLBACK : CONFIG_TYPE_CONFIGLET;
}

void CDlgZChangeExecute::SetMode(ExecMode mode)
{
    m_modes[mode]->setChecked(true);
}

CDlgZChangeExecute::ExecMode CDlgZChangeExecute::GetMode() const
{
    // The first checked one in this order wins.
    for (int m = 0; m < 3; ++m)
        if (m_modes[m]->isChecked())
            return static_cast<ExecMode>(m);
    // When no radio button is checked, the mode falls back to AllAtOnce.
    return AllAtOnce;
}

int CDlgZChangeExecute::GetDeviceStatus(const QString& device) const
{
    // Without a change, the status is 0, and GetSentLineCount below gives 0 too.
    return m_change ? m_change->GetConfigLet(SelectedChangeId(), device).GetExecuteStatus() : 0;
}

int CDlgZChangeExecute::GetSentLineCount(const QString& device, int direction) const
{
    return m_change ? m_change->GetConfigLet(SelectedChangeId(), device).GetConfigExecCnt(direction) : 0;
}

QStringList CDlgZChangeExecute::GetReportDevices() const
{
    QStringList out;
    for (int i = 0; i < m_report->topLevelItemCount(); ++i)
        out << m_report->topLevelItem(i)->text(0);
    return out;
}

void CDlgZChangeExecute::SelectRows(const std::vector<int>& rows)
{
    {
        // Signals are blocked while the selection is rebuilt, so OnDeviceSelectionChanged runs
        // once afterwards instead of once per row.
        const QSignalBlocker block(m_report);
        m_report->clearSelection();
        for (int r : rows)
            if (QTreeWidgetItem* item = m_report->topLevelItem(r))
                item->setSelected(true);
        if (!rows.empty())
            m_report->setCurrentItem(m_report->topLevelItem(rows.back()), 0, QItemSelectionModel::NoUpdate);
    }
    OnDeviceSelectionChanged();
}

std::vector<int> CDlgZChangeExecute::GetSelectedRows() const
{
    std::vector<int> rows;
    for (int i = 0; i < m_report->topLevelItemCount(); ++i)
        if (m_report->topLevelItem(i)->isSelected())
            rows.push_back(i);
    return rows;
}

// ---- commands ------------------------------------------------------------------------------------

void CDlgZChangeExecute::OnCommand(UINT id)
{
    // Every command hides the move popup first.
    HideMovePopup();
    switch (id) {
    case kCmdClearExecutionStatus: OnClearExecutionStatus(); break;
    case kCmdMoveUp: OnMove(true); break;
    case kCmdMoveDown: OnMove(false); break;
    default: break;
    }
}

void CDlgZChangeExecute::OnCbnSelchangeConfigChange()
{
    // Ignored while the combo is being refilled or during a run, so the report is not rebuilt
    // while a run is under way.
    if (m_filling || m_running)
        return;
    if (!m_historyMode)
        m_prevChangeId = SelectedChangeId();
    FillDeviceReport();
}

void CDlgZChangeExecute::OnTabChanged(int)
{
    UpdateExecuteLabel();
}

void CDlgZChangeExecute::OnDeviceSelectionChanged()
{
    if (m_filling)
        return;
    const std::vector<int> rows = GetSelectedRows();
    // With exactly one row selected, the page shows that device's log, and also its lines when no
    // run is active. During a run, any other selection clears the log box; outside a run, the box
    // keeps its text.
    if (rows.size() == 1) {
        const QString device = m_report->topLevelItem(rows[0])->text(0);
        if (!m_running)
            FillLineLists(device);
        ShowDeviceLog(device, m_historyMode ? m_history.GetChangeId() : SelectedChangeId());
    } else if (m_running) {
        m_logBox->clear();
    }
    // The popup is re-evaluated on every selection change, which shows, moves or hides it.
    ShowMovePopup();
}

bool CDlgZChangeExecute::IsSelectionContiguous(int& first, int& count) const
{
    const std::vector<int> rows = GetSelectedRows();
    if (rows.empty())
        return false;
    first = rows.front();
    count = static_cast<int>(rows.size());
    // Example: rows 3, 4 and 5 give first 3, count 3 and true. Rows 3 and 5 give count 2 but span
    // 3 rows, so the result is false. first and count are set even when the result is false.
    return rows.back() - rows.front() + 1 == count;
}

void CDlgZChangeExecute::ShowMovePopup()
{
    int first = 0, count = 0;
    // The popup is offered only in live mode, outside a run, for a non-empty contiguous selection.
    if (m_running || m_historyMode || !IsSelectionContiguous(first, count)) {
        HideMovePopup();
        return;
    }
    // The block's last row is scrolled into view before the popup is placed beside it.
    m_report->scrollToItem(m_report->topLevelItem(first + count - 1));
    m_movePopup->show();
    PlaceMovePopup();
    m_movePopup->raise();
}

void CDlgZChangeExecute::PlaceMovePopup()
{
    int first = 0, count = 0;
    if (!m_movePopup || m_movePopup->isHidden() || !IsSelectionContiguous(first, count))
        return;
    QTreeWidgetItem* last = m_report->topLevelItem(first + count - 1);
    const QRect r = m_report->visualItemRect(last);
    m_movePopup->adjustSize();
    // Beside the last selected row, just right of the report, so that no status is covered
    // (before the report is laid out: at its top).
    QPoint at = m_report->viewport()->mapTo(this, QPoint(m_report->viewport()->width(), r.isValid() ? r.top() : 0));
    // Moves the popup past the report's frame, plus a 2-pixel gap.
    at.rx() += m_report->frameWidth() + 2;
    // Clamps the popup into the page, never left of 0. Example: on a page 600 wide, a popup 100
    // wide is capped at x = 500.
    at.setX(std::min(at.x(), std::max(0, width() - m_movePopup->width())));
    at.setY(std::min(at.y(), std::max(0, height() - m_movePopup->height())));
    m_movePopup->move(at);
}

void CDlgZChangeExecute::HideMovePopup()
{
    if (m_movePopup)
        m_movePopup->hide();
}

void CDlgZChangeExecute::OnReportContextMenu(const QPoint& globalPos)
{
    // The menu opens only in live mode, outside a run, with at least one row selected.
    if (m_historyMode || m_running || GetSelectedRows().empty())
        return;
    // Sub-menu 0 is the "Report" popup registered in RegisterExecutePictures; its command comes
    // back through OnCommand.
    m_reportMenu.GetSubMenu(0)->TrackPopupMenu(TPM_RIGHTBUTTON, globalPos, this, this);
}

void CDlgZChangeExecute::OnClearExecutionStatus()
{
    if (m_historyMode || m_running || !m_change)
        return;
    const QString changeId = SelectedChangeId();
    const std::vector<int> rows = GetSelectedRows();
    // Each selected device's status is reset in the task, and its row is shown as
    // EXEC_STATUS_NONE.
    for (int row : rows) {
        m_change->ResetExecuteStatus(changeId, m_report->topLevelItem(row)->text(0));
        SetRowStatus(row, EXEC_STATUS_NONE);
    }
    // The lists show one device only when one row is selected, so they are reloaded only then, to
    // show the reset sent counts.
    if (rows.size() == 1)
        FillLineLists(m_report->topLevelItem(rows[0])->text(0));
}

void CDlgZChangeExecute::OnMove(bool up)
{
    int first = 0, count = 0;
    if (m_historyMode || m_running || !m_change || !IsSelectionContiguous(first, count))
        return;
    const int rows = m_report->topLevelItemCount();
    // The top block cannot move up, and a block touching the bottom cannot move down. Example:
    // with 10 rows, a block at 8 with count 2 gives 8 + 2 >= 10, so it stays.
    if ((up && first == 0) || (!up && first + count >= rows))
        return;
    const QString changeId = SelectedChangeId();
    const bool moved = up ? m_change->MoveDevicesForward(changeId, first, count)
                          : m_change->MoveDevicesBackward(changeId, first, count);
    if (!moved)
        return;
    // The report is rebuilt from the reordered list, and the same devices are reselected one row
    // further on. Example: rows 4 to 6 moved up become rows 3 to 5.
    FillDeviceReport();
    std::vector<int> block;
    for (int i = 0; i < count; ++i)
        block.push_back(first + (up ? -1 : 1) + i);
    SelectRows(block);
}

// ---- history mode -----------------------------------------------------------------------------

void CDlgZChangeExecute::ShowHistory(bool history, const SYSTEMTIME& time)
{
    if (m_running)
        return; // a run owns the page until it ends
    m_logBox->clear();
    if (history) {
        CExecuteHistory record;
        // When the record cannot be found, the page stays in its mode with only the log box
        // cleared.
        if (!m_change || !m_change->GetExecuteNode(time, record)) {
            ui::MessageBox(this, "The execution record cannot be found in this task.");
            return;
        }
        m_history = record;
        m_historyMode = true;
        if (m_window)
            m_window->UnfocusAllButton();
        // The start time is converted to local time for the label.
        const SYSTEMTIME local = CCMCommonUtil::UTCToSystemTime(record.GetStartTime());
        // Zero-padded fields give a fixed-width date and time in the label.
        m_historyLabel->setText(QString::asprintf("History Data: %.4d-%.2d-%.2d %.2d:%.2d:%.2d", local.wYear, local.wMonth,
                                                  local.wDay, local.wHour, local.wMinute, local.wSecond));
        m_historyLabel->show();
        m_execute->setEnabled(false);
        for (QRadioButton* r : m_modes)
            r->setEnabled(false);
        m_changeCombo->setEnabled(false);
        m_lists[0]->clear();
        m_lists[1]->clear();
        // The Rollback or Configlet tab is chosen from the recorded run's type.
        SetDirection(record.GetExecuteType());
    } else {
        const bool wasHistory = m_historyMode;
        m_historyMode = false;
        m_historyLabel->hide();
        for (QRadioButton* r : m_modes)
            r->setEnabled(true);
        m_changeCombo->setEnabled(true);
        // The record is cleared only when the page actually leaves history mode.
        if (wasHistory)
            m_history.Clear();
        UpdateControlsFromLock();
    }
    // The combo is refilled before the report because the report reads the selected change from
    // it.
    FillConfigChangeCombo();
    FillDeviceReport();
}

// ---- execution log ------------------------------------------------------------------------------

void CDlgZChangeExecute::AppendExecuteLog(const std::string& text)
{
    if (text.empty())
        return;
    // Every non-empty text goes to the task's log. While a reply is being collected, the text is
    // also appended to m_reply under m_replyMutex, and every waiter on m_replyCv is woken.
    if (m_change)
        m_change->AppendExecuteLog(QString::fromStdString(text));
    std::lock_guard lock(m_replyMutex);
    if (m_collectReply) {
        m_reply += text;
        m_replyCv.notify_all();
    }
}

QString CDlgZChangeExecute::MakeLogHeader(const QString& device, const QString& changeId) const
{
    int direction = CONFIG_TYPE_CONFIGLET;
    {
        // Only the direction is copied while holding m_runMutex; the lock is released before the
        // header is built.
        std::lock_guard lock(m_runMutex);
        direction = m_run.direction;
    }
    return execlog::MakeLogHeader(device, changeId, direction, CCMCommonUtil::GetCurrentUTCTime());
}

void CDlgZChangeExecute::ShowDeviceLog(const QString& device, const QString& changeId)
{
    // During a run, the log box is cleared instead of loading a log.
    if (m_running) {
        m_logBox->clear();
        return;
    }
    if (!m_change)
        return;
    execlog::CDeviceLog log;
    const SYSTEMTIME end = m_history.GetEndTime();
    // History mode limits the log to the record's end time; live mode passes null.
    if (!execlog::CollectDeviceLog(m_change->GetExecuteLogPath(), device, changeId, m_historyMode ? &end : nullptr, log))
        return; // no log yet: the box stays as it is
    m_logBox->setPlainText(QString::fromStdString(log.text));
    // The last block's header is the first visible line.
    if (log.lastHeaderLine >= 0) {
        QScrollBar* bar = m_logBox->verticalScrollBar();
        // QPlainTextEdit's scroll bar counts lines, so scrolling to the end first and then back to
        // the header line puts that header at the top whenever enough text follows it.
        bar->setValue(bar->maximum());
        bar->setValue(std::min(log.lastHeaderLine, bar->maximum()));
    }
}
