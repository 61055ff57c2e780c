#pragma once
// The large picture buttons of the task window's seven steps. A button shows one of four
// pictures (normal, selected, hover, disabled); the three operational steps also have a to-do
// set that carries a TODO ribbon. A click selects the button and hands its command (its control
// id) to the window, which runs the step.
#include <QAbstractButton>
#include <QString>

class CZChangeBigButton : public QAbstractButton {
public:
    explicit CZChangeBigButton(QWidget* parent = nullptr);

    // Fields in the order the step logic reads them.
    bool IsHover() const { return m_bHover; }
    bool IsSelected() const { return m_bSelected; }
    int GetNormalPicture() const { return m_normalPic; }
    int GetSelectedPicture() const { return m_selectedPic; }
    int GetHoverPicture() const { return m_hoverPic; }
    int GetDisabledPicture() const { return m_disabledPic; }
    QString GetName() const { return m_name; }

    // The picture drawn now as the face, and the one drawn while disabled.
    int GetFacePicture() const { return m_facePic; }
    int GetFaceDisabledPicture() const { return m_faceDisabledPic; }
    // What is on screen now: the disabled picture while disabled, else the face.
    int GetShownPicture() const { return isEnabled() ? m_facePic : m_faceDisabledPic; }

    // Shows the selected (true) or normal (false) picture and sets the selected flag.
    void SetSelected(bool selected);
    void ShowNormal() { LoadPictures(m_normalPic); }
    void ShowSelected() { LoadPictures(m_selectedPic); }
    void ShowHover() { LoadPictures(m_hoverPic); }

    // Whether this button has a to-do set, and switching to it (or back); both reload the
    // button as its normal face.
    bool HasTodoSet() const { return m_todoNormalPic != 0; }
    void UseTodoSet(bool todo);
    bool IsUsingTodoSet() const { return m_usingTodo; }

    QSize sizeHint() const override;

protected:
    void SetPictures(int normal, int selected, int hover, int disabled);
    void SetTodoPictures(int normal, int hover, int disabled);
    void SetName(const QString& name) { m_name = name; }

    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The shown picture as the face, the disabled picture for the disabled state.
    void LoadPictures(int face);
    void OnClicked();

    bool m_bHover = false;
    bool m_bSelected = false;
    int m_normalPic = 0;
    int m_selectedPic = 0;
    int m_hoverPic = 0;
    int m_disabledPic = 0;
    QString m_name = "Unknown Button";

    int m_plainNormalPic = 0, m_plainHoverPic = 0, m_plainDisabledPic = 0;
    int m_todoNormalPic = 0, m_todoHoverPic = 0, m_todoDisabledPic = 0;
    bool m_usingTodo = false;
    int m_facePic = 0;
    int m_faceDisabledPic = 0;
};

class CButtonSummary : public CZChangeBigButton {
public:
    explicit CButtonSummary(QWidget* parent = nullptr);
};
class CButtonDefineChange : public CZChangeBigButton {
public:
    explicit CButtonDefineChange(QWidget* parent = nullptr);
};
class CButtonBenchmarkBefore : public CZChangeBigButton {
public:
    explicit CButtonBenchmarkBefore(QWidget* parent = nullptr);
};
class CButtonExecute : public CZChangeBigButton {
public:
    explicit CButtonExecute(QWidget* parent = nullptr);
};
class CButtonBenchmarkAfter : public CZChangeBigButton {
public:
    explicit CButtonBenchmarkAfter(QWidget* parent = nullptr);
};
class CButtonCompare : public CZChangeBigButton {
public:
    explicit CButtonCompare(QWidget* parent = nullptr);
};
class CButtonDocument : public CZChangeBigButton {
public:
    explicit CButtonDocument(QWidget* parent = nullptr);
};
