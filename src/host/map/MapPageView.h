#pragma once
// A read-only view of one map page, as the Summary page shows it: the page name above the page
// drawn to fit. It shows the live page while its map is open in a map window, else the page file,
// and refreshes when either changes.
#include "MapCanvas.h"

#include <QWidget>

class QLabel;

class CMapPageView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kIdTitle = 36301;
    static constexpr int kIdCanvas = 36302;

    CMapPageView(const QString& pagePath, QWidget* parent = nullptr);

    QString GetPagePath() const { return m_pagePath; }
    // Whether a page is shown (false: the page could not be read; a placeholder text is shown).
    bool HasPage() const { return m_hasPage; }
    const zmap::MapPage& Page() const { return m_page; }
    zmap::CMapCanvas* Canvas() const { return m_canvas; }
    // Reads the page again.
    void Reload();

private:
    QString m_pagePath;
    zmap::MapPage m_page;
    bool m_hasPage = false;
    QLabel* m_title = nullptr;
    zmap::CMapCanvas* m_canvas = nullptr;
};
