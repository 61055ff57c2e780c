/*
 * Shows one device session in a terminal the user can type into. CTerminalDisplay paints
 * scrollback lines and the live screen cells and turns its pixel size into rows and columns;
 * CLCView owns the screen, the session and an inbox they share. The session's callbacks only push
 * events, each tagged with the view's connection generation, into that inbox. A 15 ms timer on the
 * UI thread drains them into OnText (fed to the screen) and OnState (toolbar state, notes,
 * automatic reconnect). Keys pass through the screen, whose encoded output is sent raw. The
 * session pointer is guarded by a mutex so the queries can run on other threads.
 */
#include "LCView.h"
#include "Tick.h"

#include "../cmlog/ILogHijack.h"
#include "../netdata/NetworkData.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

// ---------------------------------------------------------------------------------------------
// CTerminalDisplay

CTerminalDisplay::CTerminalDisplay(CLCView* view) : QAbstractScrollArea(view), m_view(view)
{
    // A fixed-width font gives every character the same advance, which the column arithmetic in
    // CellSize, resizeEvent and paintEvent relies on.
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setStyleHint(QFont::Monospace);
    setFont(f);
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    viewport()->setAutoFillBackground(false);
    // paintEvent takes its first line from the scroll bar's value, so every scroll has to repaint.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, viewport(), qOverload<>(&QWidget::update));
}

// The advance of 'M' serves as the cell width; the minimum of 1 keeps the divisions in resizeEvent
// and paintEvent from dividing by zero.
QSize CTerminalDisplay::CellSize() const
{
    const QFontMetrics fm(font());
    return QSize(std::max(1, fm.horizontalAdvance(QLatin1Char('M'))), std::max(1, fm.height()));
}

// The range runs from 0 to the number of scrollback lines, and the value is the first line drawn,
// so at the maximum the live screen's top row sits at the top. For example, with 100 lines and
// value 100, five more lines make the range 105 and the value follows to 105. A user who has
// scrolled back stays where they are.
void CTerminalDisplay::UpdateScrollRange(bool keepAtEnd)
{
    QScrollBar* sb = verticalScrollBar();
    // This is read before the range changes, because setRange would otherwise decide it from the
    // new maximum.
    const bool atEnd = sb->value() >= sb->maximum();
    const int lines = static_cast<int>(m_view->m_screen.Scrollback().size());
    sb->setRange(0, lines);
    sb->setPageStep(m_view->m_screen.Rows());
    if (keepAtEnd && atEnd)
        sb->setValue(sb->maximum());
}

// The grid is at least 20 by 4 cells; an 800 by 400 pixel viewport with 8 by 16 cells gives 100
// columns and 25 rows. The session is told as well, so the device wraps lines the way the screen
// does.
void CTerminalDisplay::resizeEvent(QResizeEvent* e)
{
    QAbstractScrollArea::resizeEvent(e);
    const QSize cell = CellSize();
    const int cols = std::max(20, viewport()->width() / cell.width());
    const int rows = std::max(4, viewport()->height() / cell.height());
    m_view->m_screen.Resize(rows, cols);
    if (auto s = m_view->GetSession())
        s->SetTerminalSize(cols, rows);
    UpdateScrollRange(true);
}

// Each line index below the scrollback size is drawn as plain text in the default colour. Later
// indexes map to screen rows, drawn cell by cell with their colours and attributes.
void CTerminalDisplay::paintEvent(QPaintEvent*)
{
    QPainter p(viewport());
    const CTerminalScreen& scr = m_view->m_screen;
    // These are the fallback colours, used when DefaultColours leaves them unchanged.
    std::uint32_t dfg = 0xd0d0d0, dbg = 0x000000;
    scr.DefaultColours(dfg, dbg);
    p.fillRect(viewport()->rect(), QColor::fromRgb(dbg));
    p.setFont(font());
    const QSize cell = CellSize();
    const int ascent = QFontMetrics(font()).ascent();
    const auto& sb = scr.Scrollback();
    const int first = verticalScrollBar()->value();
    // The extra line fills a partly visible row at the bottom.
    const int visible = viewport()->height() / cell.height() + 1;
    for (int i = 0; i < visible; ++i) {
        const int line = first + i;
        const int y = i * cell.height();
        if (line < static_cast<int>(sb.size())) {
            p.setPen(QColor::fromRgb(dfg));
            p.drawText(0, y + ascent, QString::fromStdString(sb[static_cast<std::size_t>(line)]));
            continue;
        }
        const int row = line - static_cast<int>(sb.size());
        if (row >= scr.Rows())
            break;
        for (int col = 0; col < scr.Cols(); ++col) {
            VTermScreenCell c;
            // Once a cell cannot be read, the rest of the row is skipped.
            if (!scr.GetCell(row, col, c))
                break;
            // A zero width marks the second half of a wide character, which the cell before it has
            // already covered.
            if (c.width == 0)
                continue;
            std::uint32_t fg = dfg, bg = dbg;
            scr.CellColours(c, fg, bg);
            const QRect r(col * cell.width(), y, cell.width() * std::max<int>(1, c.width), cell.height());
            const bool cursor = scr.CursorVisible() && row == scr.CursorRow() && col == scr.CursorCol() && hasFocus();
            // With focus, the cursor is drawn as an inverted cell; without it, an outline is drawn
            // after the row.
            if (cursor)
                std::swap(fg, bg);
            // The viewport already has the default background, so only other backgrounds and the
            // cursor cell are filled.
            if (bg != dbg || cursor)
                p.fillRect(r, QColor::fromRgb(bg));
            if (c.chars[0] && c.chars[0] != ' ') {
                QString text;
                // Combining characters stored in the same cell are joined to its base character.
                for (int k = 0; k < VTERM_MAX_CHARS_PER_CELL && c.chars[k]; ++k)
                    text += QString::fromUcs4(reinterpret_cast<const char32_t*>(&c.chars[k]), 1);
                QFont f = font();
                f.setBold(c.attrs.bold);
                f.setUnderline(c.attrs.underline != 0);
                p.setFont(f);
                p.setPen(QColor::fromRgb(fg));
                p.drawText(r.left(), y + ascent, text);
                // The plain font is restored so the bold or underline of this cell does not carry
                // over to the next text drawn.
                p.setFont(font());
            }
        }
        if (!hasFocus() && row == scr.CursorRow() && scr.CursorVisible()) {
            p.setPen(QColor::fromRgb(dfg));
            p.drawRect(scr.CursorCol() * cell.width(), y, cell.width() - 1, cell.height() - 1);
        }
    }
}

void CTerminalDisplay::keyPressEvent(QKeyEvent* e) { m_view->KeyPressed(e); }

void CTerminalDisplay::contextMenuEvent(QContextMenuEvent* e) { m_view->ShowContextMenu(e->globalPos()); }

// ---------------------------------------------------------------------------------------------
// CLCView

CLCView::CLCView(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_toolbar = new QToolBar(this);
    // A manual connect zeroes the automatic attempt count, so the full number of reconnects is
    // available again.
    m_actReconnect = m_toolbar->addAction(tr("Connect"), this, [this]() {
        m_reconnects = 0;
        Reconnect();
    });
    m_actDisconnect = m_toolbar->addAction(tr("Disconnect"), this, [this]() { DisconnectDevice(); });
    m_toolbar->addSeparator();
    m_toolbar->addAction(tr("Copy All"), this, [this]() { CopyAll(); });
    m_toolbar->addAction(tr("Paste"), this, [this]() { PasteClipboard(); });
    m_toolbar->addAction(tr("Clear"), this, [this]() {
        m_screen.Clear();
        m_display->UpdateScrollRange(true);
        m_display->viewport()->update();
    });
    // Both stay disabled until a connection attempt or its end enables them.
    m_actReconnect->setEnabled(false);
    m_actDisconnect->setEnabled(false);
    layout->addWidget(m_toolbar);
    m_display = new CTerminalDisplay(this);
    layout->addWidget(m_display, 1);
    m_toggleToolbar = new QAction(tr("Show Tool Bar"), this);
    m_toggleToolbar->setCheckable(true);
    m_toggleToolbar->setChecked(true);
    connect(m_toggleToolbar, &QAction::toggled, m_toolbar, &QWidget::setVisible);
    // Focus given to the view goes to the display, which receives the keys.
    setFocusProxy(m_display);
    // Any change to the screen, whether from output, Clear or a resize, schedules a repaint.
    m_screen.SetDamageCallback([this]() { m_display->viewport()->update(); });
    // Output is shown within a screen refresh or so of its arrival.
    m_pump.setInterval(15);
    connect(&m_pump, &QTimer::timeout, this, &CLCView::DrainInbox);
    m_lastTick = zc::TickCount();
}

// The session is taken out under the lock so the thread-safe queries see null from then on.
CLCView::~CLCView()
{
    std::shared_ptr<CKvAsyTelBase> s;
    {
        std::lock_guard lock(m_sessionMutex);
        s.swap(m_session);
    }
    if (s)
        s->DetachCallbacks(); // no more queued calls to this view; the session ends by itself
    // The damage callback captures this, so it must be dropped before the view goes away.
    m_screen.SetDamageCallback({});
}

void CLCView::SetEnableToggleToolbar(bool enable)
{
    m_toolbarEnabled = enable;
    m_toolbar->setVisible(enable && m_toggleToolbar->isChecked());
}

// The order matters: the old session is detached and stopped, then the generation is bumped so its
// events still in the inbox are dropped. If the device lookup fails, m_session stays null, so
// IsConnectionFinished reports true at once.
bool CLCView::ConnectDevice(const QString& device, const QString& address, int subType, int mode)
{
    m_userDisconnect = false;
    m_reachedReady = false;
    m_device = device;
    m_address = address;
    m_subType = subType;
    m_mode = mode;
    std::shared_ptr<CKvAsyTelBase> old;
    {
        std::lock_guard lock(m_sessionMutex);
        old.swap(m_session);
    }
    if (old) {
        old->DetachCallbacks();
        old->Stop();
    }
    ++m_generation;
    DeviceSetting setting;
    if (!LIVEUTIL::GetDeviceSettingFromHostname(device, setting)) {
        ShowNote(tr("Cannot connect to %1: the device is not in the inventory of this workspace.").arg(device));
        m_actReconnect->setEnabled(false);
        return false;
    }
    if (subType != 0)
        setting.setSubType(subType);
    // An empty address means the inventory's management address is used.
    const QString target = address.isEmpty() ? setting.getManageIpAddr() : address;
    auto session = std::make_shared<CKvAsyTelBase>(setting, target, mode);
    // The callbacks capture the inbox and this generation, never the view, so they remain valid
    // after the view is destroyed.
    const quint64 gen = m_generation;
    CKvAsyTelBase::Callbacks cb;
    // Called on the session thread; they only fill the inbox, which outlives them.
    std::shared_ptr<Inbox> inbox = m_inbox;
    cb.onText = [inbox, gen](const std::string& text) {
        std::lock_guard lock(inbox->mutex);
        inbox->events.push_back(Inbox::Event{gen, false, text, 0, {}});
    };
    cb.onState = [inbox, gen](int state, const QString& note) {
        std::lock_guard lock(inbox->mutex);
        inbox->events.push_back(Inbox::Event{gen, true, {}, state, note});
    };
    session->SetCallbacks(std::move(cb));
    session->SetTerminalSize(m_screen.Cols(), m_screen.Rows());
    ShowNote(tr("Connecting to %1 (%2 port %3, %4)...")
                 .arg(device, target)
                 .arg(setting.getEffectivePort())
                 .arg(setting.getProtocol() == AccessProtocol::Telnet ? QStringLiteral("telnet") : QStringLiteral("ssh")));
    {
        std::lock_guard lock(m_sessionMutex);
        // The session is published and the pump started before Start, so the first events are
        // drained as soon as they arrive.
        m_session = session;
    }
    m_lastTick = zc::TickCount();
    m_actReconnect->setEnabled(false);
    m_actDisconnect->setEnabled(true);
    m_pump.start();
    return session->Start();
}

// With no session there is nothing to wait for, so the answer is true.
bool CLCView::IsConnectionFinished() const
{
    std::lock_guard lock(m_sessionMutex);
    return !m_session || m_session->IsConnectionFinished();
}

int CLCView::GetConStatus() const
{
    std::lock_guard lock(m_sessionMutex);
    return m_session && m_session->IsConnected() ? 1 : 0;
}

std::shared_ptr<CKvAsyTelBase> CLCView::GetSession() const
{
    std::lock_guard lock(m_sessionMutex);
    return m_session;
}

// The result is the later of the session's last receipt and the view's own tick, which is set when
// an attempt starts and whenever text is shown.
std::int64_t CLCView::GetRetrieveLastTick() const
{
    std::lock_guard lock(m_sessionMutex);
    return m_session ? std::max<std::int64_t>(m_session->GetLastRecvTick(), m_lastTick.load()) : m_lastTick.load();
}

// The view scrolls to the end first, so the device's reply is in view.
bool CLCView::SendSingleCommand(const QString& line)
{
    auto s = GetSession();
    if (!s || !s->IsConnected())
        return false;
    ScrollToEnd();
    return s->SendLine(line.toStdString());
}

QString CLCView::GetCurLine() const
{
    // Show what has arrived first: the caller asks about the screen as it is now.
    const_cast<CLCView*>(this)->DrainInbox();
    return QString::fromStdString(m_screen.CurrentLine());
}

// The events are swapped out under the lock and handled without holding it, so the session thread
// can keep pushing while the screen is updated.
void CLCView::DrainInbox()
{
    std::deque<Inbox::Event> events;
    {
        std::lock_guard lock(m_inbox->mutex);
        events.swap(m_inbox->events);
    }
    for (Inbox::Event& e : events) {
        if (e.isState)
            OnState(e.generation, e.state, e.note);
        else
            OnText(e.generation, e.text);
    }
    // The pump rests while no session runs and nothing waits.
    auto s = GetSession();
    // State >= StateClosed covers both Closed and Failed. The inbox is checked again under its
    // lock, so an event that arrived during the drain keeps the pump running.
    if (!s || (!s->IsConnected() && s->IsConnectionFinished() && s->GetState() >= CKvAsyTelBase::StateClosed)) {
        std::lock_guard lock(m_inbox->mutex);
        if (m_inbox->events.empty())
            m_pump.stop();
    }
}

void CLCView::DisconnectDevice()
{
    // This flag stops OnState from reconnecting after a disconnect the user asked for.
    m_userDisconnect = true;
    if (auto s = GetSession())
        s->Stop();
    m_actDisconnect->setEnabled(false);
}

void CLCView::ScrollToEnd()
{
    // The range is refreshed without moving, then set to its maximum.
    m_display->UpdateScrollRange(false);
    m_display->verticalScrollBar()->setValue(m_display->verticalScrollBar()->maximum());
}

// The screen is fed first. Answers it owes the device are sent next, and the view stays at the
// bottom only if it was there already. The hijacker receives the text exactly as fed to the
// screen.
void CLCView::Show(const std::string& text)
{
    if (text.empty())
        return;
    m_screen.Feed(text);
    FlushScreenOutput();
    m_display->UpdateScrollRange(true);
    if (m_hijacker)
        m_hijacker->HijackLog(text);
}

void CLCView::ShowNote(const QString& note)
{
    // Start notes on a line of their own.
    std::string text;
    // A note starts on a new line unless the cursor is already at column 0, and its trailing CRLF
    // leaves the cursor at column 0 again.
    if (m_screen.CursorCol() != 0)
        text = "\r\n";
    text.append("[").append(note.toStdString()).append("]\r\n");
    Show(text);
}

void CLCView::FlushScreenOutput()
{
    // Answers the screen owes the device (e.g. a cursor position report).
    const std::string out = m_screen.TakeOutput();
    if (out.empty())
        return;
    if (auto s = GetSession())
        s->SendRaw(out);
}

// Text from a replaced session (an older generation) is dropped.
void CLCView::OnText(quint64 generation, const std::string& text)
{
    if (generation != m_generation)
        return;
    m_lastTick = zc::TickCount();
    Show(text);
}

// Reaching Ready resets the attempt count. When the session ends, it reconnects after the
// configured delay, but only if auto-reconnect is on, the user did not disconnect, this attempt
// reached Ready and the count is below the limit. With a limit of 3, counts 0, 1 and 2 each allow
// one more try. Because ConnectDevice clears m_reachedReady, a reconnect that fails before Ready
// does not retry.
void CLCView::OnState(quint64 generation, int state, const QString& note)
{
    if (generation != m_generation)
        return;
    switch (state) {
    case CKvAsyTelBase::StateReady:
        m_reachedReady = true;
        m_reconnects = 0;
        break;
    case CKvAsyTelBase::StateFailed:
        ShowNote(tr("Connection to %1 failed: %2").arg(m_device, note));
        break;
    case CKvAsyTelBase::StateClosed:
        ShowNote(note.isEmpty() ? tr("Disconnected from %1.").arg(m_device) : note);
        break;
    default:
        break;
    }
    const bool ended = state == CKvAsyTelBase::StateFailed || state == CKvAsyTelBase::StateClosed;
    if (ended) {
        m_actDisconnect->setEnabled(false);
        m_actReconnect->setEnabled(!m_device.isEmpty());
        const int attempts = CDeviceAccess::Instance()->Timing().reconnectAttempts;
        if (m_autoReconnect && !m_userDisconnect && m_reachedReady && m_reconnects < attempts) {
            ++m_reconnects;
            const quint64 gen = m_generation;
            QTimer::singleShot(CDeviceAccess::Instance()->Timing().reconnectDelayMs, this, [this, gen]() {
                // A newer connection or a user disconnect during the delay cancels this reconnect.
                if (gen == m_generation && !m_userDisconnect)
                    Reconnect();
            });
        }
    }
    emit ConnectionStateChanged(state, note);
}

void CLCView::Reconnect()
{
    if (m_device.isEmpty())
        return;
    // The count is kept across ConnectDevice, so the limit in OnState applies to consecutive
    // automatic attempts.
    const int reconnects = m_reconnects;
    ConnectDevice(m_device, m_address, m_subType, m_mode);
    m_reconnects = reconnects;
}

bool CLCView::SendUserInput(const std::string& bytes)
{
    if (m_busy || bytes.empty())
        return false;
    auto s = GetSession();
    return s && s->SendRaw(bytes);
}

// Ctrl+Shift+C and V are handled before the busy check, so copying works during a run; paste still
// goes through SendUserInput, which refuses while busy. Enter sends the protocol's newline
// directly. Shift with PageUp or PageDown scrolls the view locally. Other keys are encoded by the
// screen, and its output is sent.
void CLCView::KeyPressed(QKeyEvent* e)
{
    if ((e->modifiers() & Qt::ControlModifier) && (e->modifiers() & Qt::ShiftModifier)) {
        if (e->key() == Qt::Key_C) {
            CopyAll();
            return;
        }
        if (e->key() == Qt::Key_V) {
            PasteClipboard();
            return;
        }
    }
    if (m_busy)
        return;
    auto s = GetSession();
    if (!s || !s->IsConnected())
        return;
    const bool ctrl = e->modifiers() & Qt::ControlModifier;
    const bool shift = e->modifiers() & Qt::ShiftModifier;
    using K = CTerminalScreen::Key;
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        s->SendEnter();
        ScrollToEnd();
        return;
    case Qt::Key_Up: m_screen.KeyPress(K::Up, ctrl, shift); break;
    case Qt::Key_Down: m_screen.KeyPress(K::Down, ctrl, shift); break;
    case Qt::Key_Left: m_screen.KeyPress(K::Left, ctrl, shift); break;
    case Qt::Key_Right: m_screen.KeyPress(K::Right, ctrl, shift); break;
    case Qt::Key_Home: m_screen.KeyPress(K::Home, ctrl, shift); break;
    case Qt::Key_End: m_screen.KeyPress(K::End, ctrl, shift); break;
    case Qt::Key_Tab: m_screen.KeyPress(K::Tab, ctrl, shift); break;
    case Qt::Key_Backspace: m_screen.KeyPress(K::Backspace, ctrl, shift); break;
    case Qt::Key_Delete: m_screen.KeyPress(K::Delete, ctrl, shift); break;
    case Qt::Key_Escape: m_screen.KeyPress(K::Escape, ctrl, shift); break;
    case Qt::Key_PageUp:
        if (shift) {
            auto* sb = m_display->verticalScrollBar();
            sb->setValue(sb->value() - sb->pageStep());
            return;
        }
        m_screen.KeyPress(K::PageUp, ctrl, shift);
        break;
    case Qt::Key_PageDown:
        if (shift) {
            auto* sb = m_display->verticalScrollBar();
            sb->setValue(sb->value() + sb->pageStep());
            return;
        }
        m_screen.KeyPress(K::PageDown, ctrl, shift);
        break;
    default:
        // Ctrl with a letter passes the lower-case letter with the control flag, so Ctrl+C becomes
        // 'c' with ctrl set.
        if (ctrl && e->key() >= Qt::Key_A && e->key() <= Qt::Key_Z) {
            m_screen.KeyChar(static_cast<std::uint32_t>('a' + (e->key() - Qt::Key_A)), true, false);
        } else {
            const QString text = e->text();
            // Control characters are dropped here, because those keys either have a case above or
            // come as Ctrl with a letter.
            for (const char32_t c : text.toUcs4())
                if (c >= 0x20 && c != 0x7f)
                    m_screen.KeyChar(c, false, e->modifiers() & Qt::AltModifier);
        }
        break;
    }
    const std::string out = m_screen.TakeOutput();
    if (!out.empty()) {
        s->SendRaw(out);
        ScrollToEnd();
    }
}

// CRLF becomes LF, then the lines are joined with the session's newline. "a\nb" is sent as a,
// newline, b with no newline at the end, while a trailing LF leaves an empty last line, so one
// newline is sent at the end.
void CLCView::PasteClipboard()
{
    QString text = QApplication::clipboard()->text();
    if (text.isEmpty())
        return;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    auto s = GetSession();
    if (!s)
        return;
    std::string bytes;
    for (const QString& line : text.split('\n')) {
        if (!bytes.empty())
            bytes += s->Newline();
        bytes += line.toStdString();
    }
    SendUserInput(bytes);
}

void CLCView::CopyAll()
{
    QApplication::clipboard()->setText(QString::fromStdString(m_screen.AllText()));
}

void CLCView::ShowContextMenu(const QPoint& globalPos)
{
    QMenu menu(this);
    menu.addAction(tr("Copy All"), this, [this]() { CopyAll(); });
    // Paste is offered only while connected and not busy, the same conditions SendUserInput
    // checks.
    menu.addAction(tr("Paste"), this, [this]() { PasteClipboard(); })->setEnabled(GetConStatus() != 0 && !m_busy);
    if (m_toolbarEnabled) {
        menu.addSeparator();
        menu.addAction(m_toggleToolbar);
    }
    menu.exec(globalPos);
}
