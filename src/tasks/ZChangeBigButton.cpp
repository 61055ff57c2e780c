/*
 * Draws and drives the step buttons of the task window. Each button holds picture ids rather than
 * pixmaps: SetPictures and SetTodoPictures fill the plain and to-do sets, UseTodoSet copies one of
 * them into the current normal, hover and disabled ids, and LoadPictures records which id is the
 * face. Mouse, focus and key events only swap the face between normal, hover and selected, and
 * paintEvent draws it. A click, from the mouse, the Space key or Enter, marks the button selected
 * and sends its control id to its window as a command.
 */
#include "ZChangeBigButton.h"
#include "ControlId.h"
#include "Menu.h"
#include "resources/ZChangePictures.h"

#include <QKeyEvent>
#include <QPainter>

using namespace zcres;

CZChangeBigButton::CZChangeBigButton(QWidget* parent) : QAbstractButton(parent)
{
    // Strong focus lets Tab and clicks give the button focus, which keyPressEvent needs to see
    // Enter and which focusInEvent uses to show the hover picture.
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    // Every way of clicking, including click() from keyPressEvent, arrives here, so OnClicked is
    // the one place that selects the button and sends the command.
    connect(this, &QAbstractButton::clicked, this, &CZChangeBigButton::OnClicked);
}

QSize CZChangeBigButton::sizeHint() const
{
    return QSize(kStepPictureWidth, kStepPictureHeight);
}

void CZChangeBigButton::SetPictures(int normal, int selected, int hover, int disabled)
{
    // The plain set is kept beside the current ids so that UseTodoSet(false) can restore it after
    // the to-do set was shown.
    m_normalPic = m_plainNormalPic = normal;
    m_selectedPic = selected;
    m_hoverPic = m_plainHoverPic = hover;
    m_disabledPic = m_plainDisabledPic = disabled;
    LoadPictures(normal);
}

void CZChangeBigButton::SetTodoPictures(int normal, int hover, int disabled)
{
    m_todoNormalPic = normal;
    m_todoHoverPic = hover;
    m_todoDisabledPic = disabled;
}

void CZChangeBigButton::UseTodoSet(bool todo)
{
    // A button without a to-do set stays on its plain set: UseTodoSet(true) on the Summary button
    // leaves m_usingTodo false and reloads the plain normal face. The selected picture has no
    // to-do variant and is never swapped.
    m_usingTodo = todo && HasTodoSet();
    m_normalPic = m_usingTodo ? m_todoNormalPic : m_plainNormalPic;
    m_hoverPic = m_usingTodo ? m_todoHoverPic : m_plainHoverPic;
    m_disabledPic = m_usingTodo ? m_todoDisabledPic : m_plainDisabledPic;
    LoadPictures(m_normalPic);
}

void CZChangeBigButton::SetSelected(bool selected)
{
    m_bSelected = selected;
    LoadPictures(selected ? m_selectedPic : m_normalPic);
}

void CZChangeBigButton::LoadPictures(int face)
{
    m_facePic = face;
    // The disabled face is taken from the current set at this moment, so after UseTodoSet the
    // disabled look follows the to-do set too.
    m_faceDisabledPic = m_disabledPic;
    update();
}

void CZChangeBigButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // A null pixmap, as for an id that GetPicture cannot resolve, leaves the button unpainted.
    const QPixmap pm = GetPicture(GetShownPicture());
    if (pm.isNull())
        return;
    // The picture keeps its proportions; it is only shrunk, never blown up.
    QSize s = pm.deviceIndependentSize().toSize();
    // Example: a 200x100 picture in a 150x150 button scales to 150x75 and is drawn at (0,37); an
    // 80x60 picture keeps its size and is drawn at (35,45).
    if (s.width() > width() || s.height() > height())
        s.scale(size(), Qt::KeepAspectRatio);
    const QRect target(QPoint((width() - s.width()) / 2, (height() - s.height()) / 2), s);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawPixmap(target, pm);
}

void CZChangeBigButton::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    // A selected button keeps its selected picture under the mouse; m_bHover stays false then, so
    // leaving does nothing.
    if (!m_bHover && !m_bSelected) {
        m_bHover = true;
        LoadPictures(m_hoverPic);
    }
}

void CZChangeBigButton::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    if (m_bHover) {
        m_bHover = false;
        LoadPictures(m_bSelected ? m_selectedPic : m_normalPic);
    }
}

void CZChangeBigButton::focusInEvent(QFocusEvent* event)
{
    QAbstractButton::focusInEvent(event);
    // Focus shows the hover picture without setting m_bHover, and focusOutEvent restores the face
    // whether or not the mouse is still over the button.
    if (!m_bSelected)
        LoadPictures(m_hoverPic);
}

void CZChangeBigButton::focusOutEvent(QFocusEvent* event)
{
    QAbstractButton::focusOutEvent(event);
    LoadPictures(m_bSelected ? m_selectedPic : m_normalPic);
}

void CZChangeBigButton::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (isEnabled())
            click();
        // Enter is accepted even while the button is disabled, so the key does not travel on to
        // the parent widget.
        event->accept();
        return;
    }
    // Other keys, Space among them, keep the base button's behaviour, which clicks on Space
    // release.
    QAbstractButton::keyPressEvent(event);
}

void CZChangeBigButton::OnClicked()
{
    if (!m_bSelected) {
        // The selected face is loaded before the command runs, so it is already in place while the
        // window carries out the step. A click on a button that is already selected still sends
        // the command.
        LoadPictures(m_selectedPic);
        m_bSelected = true;
    }
    // The window runs the step; it is the command target of its controls.
    if (auto* target = dynamic_cast<ui::ICommandTarget*>(window()))
        target->OnCommand(static_cast<UINT>(ui::GetId(this)));
    // Cleared after the click so that the following leaveEvent does not replace the selected face.
    m_bHover = false;
}

// ---------------------------------------------------------------------------------------------

#define ZC_STEP_BUTTON(Class, step, name, todo)                                                        \
    Class::Class(QWidget* parent) : CZChangeBigButton(parent)                                          \
    {                                                                                                 \
        SetPictures(StepPicture(step, kPicNormal), StepPicture(step, kPicSelected),                    \
                    StepPicture(step, kPicHover), StepPicture(step, kPicDisabled));                    \
        if (todo)                                                                                      \
            SetTodoPictures(StepPicture(step, kPicTodoNormal), StepPicture(step, kPicTodoHover),       \
                            StepPicture(step, kPicTodoDisabled));                                      \
        SetName(name);                                                                                 \
    }

// Step numbers 0 to 6 pick each button's pictures through StepPicture; only Benchmark Before,
// Execute and Benchmark After pass true and get a to-do set, so HasTodoSet is false for the other
// four.
ZC_STEP_BUTTON(CButtonSummary, 0, "Summary Button", false)
ZC_STEP_BUTTON(CButtonDefineChange, 1, "Define Change Button", false)
ZC_STEP_BUTTON(CButtonBenchmarkBefore, 2, "Benchmark Before Button", true)
ZC_STEP_BUTTON(CButtonExecute, 3, "Execute Button", true)
ZC_STEP_BUTTON(CButtonBenchmarkAfter, 4, "Benchmark After Button", true)
ZC_STEP_BUTTON(CButtonCompare, 5, "Compare Button", false)
ZC_STEP_BUTTON(CButtonDocument, 6, "Document Button", false)
