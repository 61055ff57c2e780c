/*
 * Registers itself as the Summary step page and shows the task note beside a view of the task's
 * current map page. The constructor loads the note into the shared editor, then registers a static
 * trampoline, so only later edits reach RichEditChange and mark the task modified.
 * RefreshMapPageView asks the host for the page view at construction and on each show, replacing
 * the old view when the page path changed. Layout places the editor over the left placeholder and
 * the map view over the right one. The destructor unregisters the callback and detaches the editor
 * from the page.
 */
#include "DlgZChangeSummary.h"

#include "ControlId.h"
#include "DlgCommonRichEdit.h"
#include "ZChange.h"
#include "gui/GuiCenter.h"
#include "map/GuiMapCenter.h"

#include <QFileInfo>

namespace {

// Template 4430, in pixels: the note placeholder keeps its width, the map placeholder stretches.
constexpr int kTemplateWidth = 720;
constexpr int kTemplateHeight = 400;
constexpr int kMargin = 7;
constexpr int kLeftWidth = 380;
constexpr int kGap = 7;

// Runs at static initialisation; the factory builds a page for the task and ignores the management
// dialog argument.
const bool kRegistered = RegisterStepPage(steppage::kSummary,
                                          [](CZChange* change, CDlgChangeManagement*, QWidget* parent) -> QWidget* {
                                              return new CDlgZChangeSummary(change, parent);
                                          });

} // namespace

QSize CDlgZChangeSummary::TemplateSize()
{
    return QSize(kTemplateWidth, kTemplateHeight);
}

CRect CDlgZChangeSummary::LeftPlaceholderRect(const QSize& client)
{
    // At 720x400 the left rect spans x 7 to 387 and y 7 to 393; std::max stops the bottom from
    // rising above the top when the height is under 14.
    return CRect(kMargin, kMargin, kMargin + kLeftWidth, std::max(kMargin, client.height() - kMargin));
}

CRect CDlgZChangeSummary::RightPlaceholderRect(const QSize& client)
{
    // At width 720 the right rect spans x 394 to 713; if the client is narrower, its right edge is
    // clamped to its left.
    int left = kMargin + kLeftWidth + kGap;
    return CRect(left, kMargin, std::max(left, client.width() - kMargin), std::max(kMargin, client.height() - kMargin));
}

CDlgZChangeSummary::CDlgZChangeSummary(CZChange* change, QWidget* parent) : QWidget(parent), m_change(change)
{
    (void)kRegistered;
    m_left = new QWidget(this);
    ui::SetId(m_left, kIdLeftPlaceholder);
    m_left->hide();
    m_right = new QWidget(this);
    ui::SetId(m_right, kIdRightPlaceholder);
    resize(TemplateSize());

    // The note editor, loaded before the callback is registered: loading is not an edit.
    m_editor = std::make_shared<CDlgCommonRichEdit>(this);
    std::string note = m_change ? m_change->GetTaskNote().toStdString() : std::string();
    m_editor->LoadRtfString(note);
    m_editor->RegisterCallback(&CDlgZChangeSummary::OnRichEditChange, this);
    m_editor->show();

    RefreshMapPageView();
    Layout();
}

void CDlgZChangeSummary::RefreshMapPageView()
{
    if (!m_change)
        return;
    QString page = m_change->GetCurSubPagePath();
    // Skips the work for the same page when a view exists. An empty page is asked for once, while
    // a non-empty page that got no view is asked for again on every call.
    if (m_mapViewAsked && page == m_mapViewPage && (m_mapView || page.isEmpty()))
        return;
    m_mapViewAsked = true;
    // A task opened from its file has its map packed: unpack it so that its page can be shown.
    ZMapInternalPath map = m_change->GetZMapInternalPath();
    if (!page.isEmpty() && !QFileInfo::exists(page) && !GuiMapCenter::Instance()->IsMapOpen(map.zipPath))
        GuiMapCenter::UnpackMap(map.zipPath, map.unzipPath);
    // QPointer reads null if the host's view was already deleted, so this deletes only a live
    // view.
    delete m_mapView.data();
    m_mapViewPage = page;
    m_mapView = GuiCenter::Instance()->GetMapPageView(this, page, 0);
    if (m_mapView) {
        // Placed here as well, because Layout runs again only on a resize.
        m_mapView->setGeometry(RightPlaceholderRect(size()).ToQRect());
        m_mapView->show();
    }
}

void CDlgZChangeSummary::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    RefreshMapPageView();
}

CDlgZChangeSummary::~CDlgZChangeSummary()
{
    // The editor can outlive the page through a shared pointer, so it must stop calling back into
    // the page.
    m_editor->RegisterCallback(nullptr, nullptr);
    // Shared ownership must not keep a child window past its parent.
    m_editor->setParent(nullptr);
}

std::string CDlgZChangeSummary::GetTaskNoteRtfString()
{
    std::string rtf;
    m_editor->GetRtfString(rtf);
    return rtf;
}

void CDlgZChangeSummary::SetTaskNoteRtfString(std::string& rtf)
{
    m_editor->LoadRtfString(rtf);
}

void CDlgZChangeSummary::RichEditChange()
{
    // A page made without a task ignores edits.
    if (m_change)
        m_change->SetModified(true);
}

void CDlgZChangeSummary::OnRichEditChange(void* context)
{
    // context is the `this` that the constructor registered.
    static_cast<CDlgZChangeSummary*>(context)->RichEditChange();
}

void CDlgZChangeSummary::Layout()
{
    CRect left = LeftPlaceholderRect(size());
    CRect right = RightPlaceholderRect(size());
    m_left->setGeometry(left.ToQRect());
    m_right->setGeometry(right.ToQRect());
    m_editor->setGeometry(left.ToQRect());
    if (m_mapView)
        m_mapView->setGeometry(right.ToQRect());
}

void CDlgZChangeSummary::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    Layout();
}
