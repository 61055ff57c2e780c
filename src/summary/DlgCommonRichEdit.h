#pragma once
// The shared note editor: a rich-text edit under a formatting tool bar. Its content goes in and
// out as RTF, each change is reported through a registered callback, and web addresses in the
// text are shown as links (Ctrl+click opens them).
#include "Menu.h"
#include "WinTypes.h"

#include <QTextEdit>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CSerialEditWrapper;

// The rich-edit control: refuses dropped or pasted files and pictures (a note keeps text only).
class CNoteTextEdit : public QTextEdit {
    Q_OBJECT
public:
    explicit CNoteTextEdit(QWidget* parent = nullptr);

protected:
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;
};

class CDlgCommonRichEdit : public QWidget, public ui::ICommandTarget {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 4485;
    static constexpr int kIdRichEdit = 1523;

    explicit CDlgCommonRichEdit(QWidget* parent = nullptr);
    ~CDlgCommonRichEdit() override;

    // Replaces the content with `rtf` (plain text when it is not RTF). Calls the callback once.
    void LoadRtfString(std::string& rtf);
    // The content as RTF.
    void GetRtfString(std::string& rtf);
    void RegisterCallback(void (*callback)(void*), void* context);
    // Wraps lines at the window width (by default lines are as long as typed).
    void AutoNewLine();

    // Tool bar commands first, then the editor's own (none yet).
    void OnCommand(UINT id) override;

    QTextEdit* GetRichEdit() const { return m_edit; }
    CSerialEditWrapper* GetWrapper() const { return m_wrapper.get(); }

    // Links shown in the text: web addresses found in it and links the note carries.
    struct Link {
        int position = 0;
        int length = 0;
        QUrl url;
    };
    std::vector<Link> Links() const;
    // The link at a document position, if any (invalid URL otherwise).
    QUrl LinkAt(int position) const;
    // What opening a link does (default: the desktop's handler). Only web and mail links open.
    void SetLinkOpener(std::function<void(const QUrl&)> opener);
    static bool IsOpenableLink(const QUrl& url);

    // Laid out areas (client coordinates), as the layout computes them for a client size.
    static QRect ToolBarRect(const QSize& client);
    static QRect EditRect(const QSize& client);

protected:
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    void Layout();
    void OnContentsChanged();
    void UpdateLinks();
    void FireCallback();

    CNoteTextEdit* m_edit = nullptr;
    std::unique_ptr<CSerialEditWrapper> m_wrapper;
    void (*m_callback)(void*) = nullptr;
    void* m_context = nullptr;
    bool m_loading = false;
    std::vector<Link> m_links;
    std::function<void(const QUrl&)> m_opener;
};
