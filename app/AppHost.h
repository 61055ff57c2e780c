#pragma once
// Connects the task windows of the module to the host's map centre, GUI services and main
// window.
#include "tasks/TaskHost.h"

class CAppHost : public IZChangeHost {
public:
    // Installs itself as the module's host and wires the host's notifications back to the
    // task windows (a map view closed by the user).
    void Install();

    QWidget* OpenZMap(const QString& zipPath, const QString& unzipPath, const QString& pageName,
                      PageChangedFn onPageChanged) override;
    bool SaveZMap(const QString& zipPath) override;
    void CloseZMap(const QString& zipPath, bool keepChanges) override;
    bool IsZMapModified(const QString& zipPath) override;
    void SetZChangeView(QWidget* view, const QString& taskPathLower) override;
    void ProduceChangeDocument(CZChange* change, QWidget* parent) override;
    QWidget* GetMainWindow() override;
    void PostHelpRequest(DWORD context) override;
};
