#pragma once
// "Add Device Note": a note for a device with its author and time, written in the shared editor.
#include <QDialog>
#include <memory>
#include <string>

class CDlgCommonRichEdit;
class QLabel;
class QPushButton;

class CDlgEditDeviceNote : public QDialog {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 550;
    static constexpr int kIdAuthor = 7161;
    static constexpr int kIdTime = 7162;
    static constexpr int kIdPlaceholder = 7163;

    CDlgEditDeviceNote(const std::string& author, const std::string& time, QWidget* parent = nullptr);
    ~CDlgEditDeviceNote() override;

    // The note as RTF, taken from the editor when "Add" was pressed (empty before).
    std::string GetRtfContent() const { return m_rtf; }
    std::shared_ptr<CDlgCommonRichEdit> GetEditor() const { return m_editor; }

    void accept() override; // "Add"

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void Layout();

    std::string m_author;
    std::string m_time;
    std::string m_rtf;
    QLabel* m_authorLabel = nullptr;
    QLabel* m_timeLabel = nullptr;
    QWidget* m_placeholder = nullptr;
    QPushButton* m_add = nullptr;
    QPushButton* m_cancel = nullptr;
    std::shared_ptr<CDlgCommonRichEdit> m_editor;
};
