#pragma once
// The note panel of the Define Change page: the note of the selected change, device category or
// the impacted devices, each kept in its own file and written on every edit.
#include "Rect.h"

#include <QString>
#include <QWidget>
#include <memory>

class CZChange;
class CDlgCommonRichEdit;
class QGroupBox;

class CDlgChildSummaryNote : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 4476;
    static constexpr int kIdGroupBox = 7121;

    CDlgChildSummaryNote(CZChange* change, QWidget* parent = nullptr);
    ~CDlgChildSummaryNote() override;

    // Attaches the panel to another object's note: the current note is written first, then the
    // new one is read (an absent or unreadable file shows an empty note) and shown.
    void SetNoteTarget(int type, const QString& name);
    // Writes the current note to its file (nothing while no note is attached, type 0). False
    // when the file cannot be written or the store gives no file for the target.
    bool SaveNote();

    int GetNoteType() const { return m_noteType; }
    QString GetNoteName() const { return m_noteName; }

    // Whether an edit marks the task modified (true at first). The Define Change page clears it
    // while it switches the panel to another object.
    void SetMarkModified(bool mark) { m_markModified = mark; }
    bool IsMarkModified() const { return m_markModified; }

    std::shared_ptr<CDlgCommonRichEdit> GetEditor() const { return m_editor; }

    // The editor's area for a client size: inside the group box, 3 pixels from its sides and
    // bottom and 15 from its top.
    static CRect EditorRect(const QSize& client);

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    static void OnRichEditChange(void* context);
    void RichEditChange();
    void Layout();

    CZChange* m_change;
    std::shared_ptr<CDlgCommonRichEdit> m_editor;
    QGroupBox* m_group = nullptr;
    int m_noteType = 0;
    QString m_noteName;
    bool m_markModified = true;
    bool m_loading = false;
    bool m_unreadable = false; // the note file exists but could not be read
    bool m_edited = false;     // edited since it was shown
};
