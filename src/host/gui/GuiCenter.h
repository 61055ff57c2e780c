#pragma once
// The host's services that module windows call without knowing the host's windows: the view of
// a task's map page, which task a map view belongs to, producing the change document, the main
// window and help requests. UI thread only.
//
// The host cannot include module headers, so what needs a module dialog is registered by the
// application at start (SetChangeDocumentProducer, SetMapViewClosedHandler).
#include "WinTypes.h"
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <map>

class QWidget;
class CZChange;

// The toolkit's command-help message, posted to the main window with wParam 1 and the help
// context as lParam.
constexpr UINT WM_COMMANDHELP = 0x0365;

class GuiCenter : public QObject {
    Q_OBJECT
public:
    static GuiCenter* Instance();

    // ---- maps ----------------------------------------------------------------------------
    // A read-only view of a map page (a page file path, CZChange::GetCurSubPagePath()), made a
    // child of `parent`. `flags` is reserved (0). Null when the path is empty.
    QWidget* GetMapPageView(QWidget* parent, const QString& pagePath, int flags = 0);

    // Associates a map view (the window GuiMapCenter::OpenMap returned) with the task file it
    // belongs to; called when the task opens its map and again when the task is saved under
    // another path. A null view does nothing. The map window shows the task's name.
    void SetZChangeMapView(QWidget* view, const QString& taskPath);
    // The task file of a map view ("" when not associated).
    QString GetTaskPathOfMapView(QWidget* view) const;
    // The map view associated with a task file (compared ignoring case), or null.
    QWidget* FindMapViewOfTask(const QString& taskPath) const;

    // Told when an associated map view closes, with the task file it belonged to; the
    // application lets the task window forget the view (ResetSetZChangeView).
    using MapViewClosedFn = std::function<void(QWidget* view, const QString& taskPath)>;
    void SetMapViewClosedHandler(MapViewClosedFn fn);

    // ---- change document -----------------------------------------------------------------
    // Shows the change document dialog for a change and produces the document. The dialog is
    // a module window, so the application registers the producer. Without one the user is told
    // that documents cannot be produced, and the result is false.
    using DocumentProducerFn = std::function<bool(CZChange* change, QWidget* parent)>;
    void SetChangeDocumentProducer(DocumentProducerFn fn);
    bool HasChangeDocumentProducer() const { return static_cast<bool>(m_documentProducer); }
    bool ProduceChangeDocument(CZChange* change, QWidget* parent);

    // ---- main window and help ------------------------------------------------------------
    // The host's main window; held weakly.
    void SetMainWindow(QWidget* window);
    QWidget* GetMainWindow() const;

    // Asks for help on a context: posts WM_COMMANDHELP (wParam 1, lParam the context) to the
    // main window when it receives window messages; otherwise the request is queued for the
    // event loop and then shown by the help handler. False when nothing could be queued.
    bool PostHelpRequest(DWORD context);
    // What answers help requests that do not go through the main window (and what the main
    // window may call): by default ShowHelp with the active window as parent.
    using HelpFn = std::function<void(DWORD context)>;
    void SetHelpHandler(HelpFn fn);
    // Shows the help topic of a context: the file "help/<context>.html" (context as 0x%x, lower
    // case) of the program's resource folder in a help window, or, when there is none, a message
    // saying that no help is installed for it.
    void ShowHelp(DWORD context, QWidget* parent);
    static QString HelpTopicPath(DWORD context);

private:
    GuiCenter();
    void OnMapViewClosed(QWidget* view);

    std::map<QWidget*, QString> m_viewTasks; // map view -> task file path
    MapViewClosedFn m_mapViewClosed;
    DocumentProducerFn m_documentProducer;
    QPointer<QWidget> m_mainWindow;
    HelpFn m_help;
};
