/*
 * Implements the module's host interface by forwarding each call to one of two application
 * singletons. Map calls (open, save, close, modified) go to GuiMapCenter, keyed by the zip path.
 * View, document, main-window and help calls go to GuiCenter. Install must run before the module
 * needs a host: it registers this object and sets two GuiCenter callbacks that route events back
 * into the module's task windows.
 */
#include "AppHost.h"

#include "compare/DlgZChangeOutputDocument.h"
#include "document/ChangeDocument.h"
#include "gui/GuiCenter.h"
#include "map/GuiMapCenter.h"
#include "tasks/DlgChangeManagement.h"
#include "tasks/ZChangeManager.h"

void CAppHost::Install()
{
    zchost::SetHost(this);
    // When the user closes a map view, the owning task window is looked up by its task path and
    // told to drop that view. If there is no manager or no such task, nothing happens.
    GuiCenter::Instance()->SetMapViewClosedHandler([](QWidget* view, const QString& taskPath) {
        IZChangeManager* manager = IZChangeManager::Instance();
        if (CDlgChangeManagement* window = manager ? manager->FindTask(taskPath.toStdString()) : nullptr)
            window->ResetSetZChangeView(view);
    });
    // The Document step: the module's dialog chooses, the host's producer writes.
    GuiCenter::Instance()->SetChangeDocumentProducer([](CZChange* change, QWidget* parent) {
        // The dialog runs modally here. Cancelling it returns false before anything is written;
        // accepting it hands the chosen output path and both data folders to the producer.
        CDlgZChangeOutputDocument dlg(change, parent);
        if (dlg.exec() != QDialog::Accepted)
            return false;
        return ProduceChangeDocumentForUser(*change, parent, QString::fromStdString(dlg.GetOutputPath()),
                                            QString::fromStdString(dlg.GetDataFolderPath1()),
                                            QString::fromStdString(dlg.GetDataFolderPath2()));
    });
}

// The page-change callback is moved through to the map centre, which becomes its only holder here.
QWidget* CAppHost::OpenZMap(const QString& zipPath, const QString& unzipPath, const QString& pageName,
                            PageChangedFn onPageChanged)
{
    return GuiMapCenter::Instance()->OpenMap(zipPath, unzipPath, pageName, std::move(onPageChanged));
}

bool CAppHost::SaveZMap(const QString& zipPath)
{
    return GuiMapCenter::Instance()->SaveMap(zipPath);
}

void CAppHost::CloseZMap(const QString& zipPath, bool keepChanges)
{
    GuiMapCenter::Instance()->CloseMap(zipPath, keepChanges);
}

bool CAppHost::IsZMapModified(const QString& zipPath)
{
    return GuiMapCenter::Instance()->IsMapModified(zipPath);
}

void CAppHost::SetZChangeView(QWidget* view, const QString& taskPathLower)
{
    GuiCenter::Instance()->SetZChangeMapView(view, taskPathLower);
}

void CAppHost::ProduceChangeDocument(CZChange* change, QWidget* parent)
{
    GuiCenter::Instance()->ProduceChangeDocument(change, parent);
}

QWidget* CAppHost::GetMainWindow()
{
    return GuiCenter::Instance()->GetMainWindow();
}

void CAppHost::PostHelpRequest(DWORD context)
{
    GuiCenter::Instance()->PostHelpRequest(context);
}
