#pragma once
// The template panel of the define-change page (dialog 4454): one configuration template
// applied as configlet or rollback to many devices to be changed of one change, with a preview
// per device of what every change already holds and what the template adds.
#include <QDialog>
#include <QFrame>
#include <QString>
#include <QWidget>
#include <set>

class CZChange;
class CDlgZChangeDefineChange;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTextEdit;
class QToolButton;

// The help tip (dialog 4486): the rich text of "Question mark.rtf", laid over the template
// panel as a child of it and hidden by a click anywhere outside it (or Escape).
class CDlgTemplateHelpTip : public QFrame {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 4486;
    static constexpr int kIdText = 1670;
    explicit CDlgTemplateHelpTip(QWidget* parent = nullptr);
    // Loads the help file; false when it cannot be read.
    bool Load();
    QTextEdit* GetText() const { return m_text; }

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    QTextEdit* m_text;
};

// The device chooser: a check list limited to a set of names.
class CDlgSelectDevices : public QDialog {
    Q_OBJECT
public:
    static constexpr int kIdList = 1025;
    explicit CDlgSelectDevices(QWidget* parent = nullptr);
    void SetDeviceSetFilter(const std::set<QString>& names, const std::set<QString>& checked);
    std::set<QString> GetSelected() const;
    class QListWidget* GetList() const { return m_list; }

private:
    class QListWidget* m_list;
};

class CDlgBatchDefineChange : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 4454;
    static constexpr int kIdTemplate = 1668;
    static constexpr int kIdSave = 1318;
    static constexpr int kIdOpen = 7105;
    static constexpr int kIdEnterLabel = 7250;
    static constexpr int kIdQuestion = 6377;
    static constexpr int kIdPrev = 7249;
    static constexpr int kIdNext = 1317;
    static constexpr int kIdDevices = 2626;
    static constexpr int kIdChoose = 7107;
    static constexpr int kIdPreview = 1669;
    static constexpr int kIdBlueBox = 7246;
    static constexpr int kIdRedBox = 7247;
    static constexpr int kIdBlueLabel = 7251;
    static constexpr int kIdRedLabel = 7252;
    static constexpr int kIdOverwrite = 2634;
    static constexpr int kIdApply = 7106;
    static constexpr int kIdChanges = 7248;
    static constexpr int kIdConfiglet = 571;
    static constexpr int kIdRollback = 139;
    static constexpr int kMargin = 8;

    // The sample configlet shown in the empty template edit.
    static QString SamplePrompt();

    CDlgBatchDefineChange(CZChange* change, CDlgZChangeDefineChange* page, QWidget* parent = nullptr);
    ~CDlgBatchDefineChange() override;

    void Refresh();
    void RefreshPreview();

    void OnEnChangeTemplate();
    void OnCbnSelchangeDevice();
    void OnCbnSelchangeChange();
    void OnBnClickedPrev();
    void OnBnClickedNext();
    void OnBnClickedChoose();
    void OnBnClickedConfiglet();
    void OnBnClickedRollback();
    void OnBnClickedOpen();
    void OnBnClickedSave();
    void OnBnClickedApply();
    void OnClickedQuestionMark();

    QString GetCurrentChange() const { return m_curChange; }
    QString GetCurrentDevice() const { return m_curDevice; }
    int GetConfigType() const { return m_configType; }
    CDlgTemplateHelpTip* GetHelpTip() const { return m_helpTip; }

protected:
    void resizeEvent(QResizeEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void SetType(int type);
    void SelectDevice(int index);
    // "  ${name} on R1, R2" lines for the variables that have no value on some device; empty
    // when every variable has one.
    QString DescribeMissingValues(const std::set<QString>& devices) const;
    void Layout();

    CZChange* m_pZChange;
    CDlgZChangeDefineChange* m_page;
    QString m_curChange;
    QString m_curDevice;
    QString m_template;
    int m_overwrite = 0;
    int m_configType = 0;
    int m_parse = 1;

    QGroupBox* m_defineGroup;
    QGroupBox* m_previewGroup;
    QPlainTextEdit* m_edit;
    QPushButton* m_save;
    QPushButton* m_open;
    QLabel* m_enterLabel;
    QToolButton* m_question;
    QPushButton* m_prev;
    QPushButton* m_next;
    QComboBox* m_devices;
    QPushButton* m_choose;
    QTextEdit* m_preview;
    QLabel* m_blueBox;
    QLabel* m_blueLabel;
    QLabel* m_redBox;
    QLabel* m_redLabel;
    QCheckBox* m_overwriteBox;
    QPushButton* m_apply;
    QComboBox* m_changes;
    QRadioButton* m_configlet;
    QRadioButton* m_rollback;
    CDlgTemplateHelpTip* m_helpTip = nullptr;
    bool m_filling = false;
};
