#pragma once
// The Summary step's page: the task note in the shared editor on the left, a view of the task's
// current map page on the right (given by the host; with none the right half stays empty).
#include "Rect.h"
#include "tasks/StepPages.h"

#include <QPointer>
#include <QWidget>
#include <memory>
#include <string>

class CZChange;
class CDlgCommonRichEdit;

class CDlgZChangeSummary : public QWidget, public ISummaryPage {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 4430;
    static constexpr int kIdLeftPlaceholder = 7223;
    static constexpr int kIdRightPlaceholder = 7224;

    CDlgZChangeSummary(CZChange* change, QWidget* parent = nullptr);
    ~CDlgZChangeSummary() override;

    // ISummaryPage: the editor's RTF text; the task window stores it with AddTaskNote.
    std::string GetTaskNoteRtfString() override;
    void SetTaskNoteRtfString(std::string& rtf);
    // The editor's change callback: an edit marks the task modified.
    void RichEditChange();

    std::shared_ptr<CDlgCommonRichEdit> GetEditor() const { return m_editor; }
    // The host's view of the map page, or null.
    QWidget* GetMapPageView() const { return m_mapView.data(); }

    // The two placeholder areas for a client size: the left keeps its width and follows the
    // height, the right takes the rest.
    static CRect LeftPlaceholderRect(const QSize& client);
    static CRect RightPlaceholderRect(const QSize& client);
    // The page's size as the template gives it.
    static QSize TemplateSize();

    // Asks the host again for the view of the task's current map page when that page changed
    // (the map was opened, or another page chosen) since the view was made. Done when shown.
    void RefreshMapPageView();

protected:
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    static void OnRichEditChange(void* context);
    void Layout();

    CZChange* m_change;
    std::shared_ptr<CDlgCommonRichEdit> m_editor;
    QPointer<QWidget> m_mapView;
    QString m_mapViewPage; // the page path the view was made for
    bool m_mapViewAsked = false;
    QWidget* m_left = nullptr;
    QWidget* m_right = nullptr;
};
