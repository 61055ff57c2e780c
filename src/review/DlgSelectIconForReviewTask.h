#pragma once
// The name-and-icon dialog of the review catalogue editor (template 548): asks for the name of a
// new or modified task type or status and its icon picture. On OK it validates the name, writes
// the icon as a 16 x 16, 24-bit bitmap under a new GUID name in the catalogue's icon folder and
// updates the catalogue.
#include <QDialog>
#include <QImage>
#include <QString>

class QLabel;
class QLineEdit;
class CReviewTaskProperty;

class CDlgSelectIconForReviewTask : public QDialog {
public:
    static constexpr int kTemplate = 548;
    static constexpr int kIdNameLabel = 7153;
    static constexpr int kIdPreview = 7154;
    static constexpr int kIdIcon = 7155;
    static constexpr int kIdName = 1435;
    static constexpr int kMaxNameLength = 50;
    static constexpr const char* kPictureFilter = "Pic Files (*.bmp;*.jpg;*.gif)|*.bmp;*.jpg;*.gif|All Files (*.*)|*.*||";

    CDlgSelectIconForReviewTask(bool isAdd, bool isTask, QWidget* parent = nullptr);

    void SetSrcTaskName(const QString& task);
    void SetSrcStatusName(const QString& task, const QString& status);

    // After OK.
    QString GetInputName() const { return m_name; }
    QString GetSelIconPath() const { return m_iconPath; }
    QString GetNewIconPath() const { return m_newIconPath; }
    bool IsPicModified() const { return m_picModified; }
    bool IsNameModified() const;
    // True when OK wrote an icon and changed the catalogue (false for an unchanged modification).
    bool IsWritten() const { return m_written; }

    // The "Icon" button: asks for a picture file and shows it.
    void OnBnClickedButtonIcon();
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void OnInitDialog();
    void LoadPreview();
    bool Validate();
    // The picture at iconPath, scaled and written under a new name; false after "error!".
    bool WriteIcon(QString& fileName);

    bool m_isAdd;
    bool m_isTask;
    QLabel* m_label = nullptr;
    QLabel* m_preview = nullptr;
    QLineEdit* m_edit = nullptr;
    QString m_name;
    QImage m_previewImage;
    QString m_iconPath;
    QString m_previousIconPath;
    QString m_newIconPath;
    QString m_srcTaskName;
    QString m_srcStatusName;
    QString m_openedName;
    QString m_openedIconPath; // the entry's icon when the dialog opened (modify)
    bool m_picModified = false;
    bool m_written = false;
    bool m_initialised = false;
    CReviewTaskProperty* m_catalogue;
};
