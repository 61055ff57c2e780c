/*
 * Builds a read-only page view and keeps it current. Reload prefers the page held by a map open in
 * a window, falls back to reading the page file, and shows a placeholder text when neither works.
 * The view reloads when the map hub reports a write to this page's file or any map change.
 */
#include "MapPageView.h"

#include "ControlId.h"
#include "GuiMapCenter.h"
#include "MapPath.h"

#include <QLabel>
#include <QVBoxLayout>

CMapPageView::CMapPageView(const QString& pagePath, QWidget* parent) : QWidget(parent), m_pagePath(pagePath)
{
    m_title = new QLabel(this);
    ui::SetId(m_title, kIdTitle);
    m_canvas = new zmap::CMapCanvas(zmap::CMapCanvas::Mode::Fit, this);
    ui::SetId(m_canvas, kIdCanvas);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(2);
    lay->addWidget(m_title);
    lay->addWidget(m_canvas, 1);

    GuiMapCenter* center = GuiMapCenter::Instance();
    // SamePath normalises both sides, so two spellings of the same page file both trigger a
    // reload.
    connect(center, &GuiMapCenter::PageFileWritten, this, [this](const QString& path) {
        if (CMapPath::SamePath(path, m_pagePath))
            Reload();
    });
    // Any map change reloads this view, whichever map it concerns.
    connect(center, &GuiMapCenter::MapChanged, this, [this](const QString&) { Reload(); });
    Reload();
}

void CMapPageView::Reload()
{
    QString name;
    zmap::MapPage page;
    bool ok = false;
    // The open document yields the page name behind the path, and the page is copied. Later edits
    // in the window reach this view only through the two signals above.
    if (const zmap::CZMapDocument* open = GuiMapCenter::Instance()->FindOpenDocumentByPage(m_pagePath, &name)) {
        int index = open->FindPage(name);
        if (index >= 0) {
            page = *open->Page(index);
            ok = true;
        }
    }
    // Falls back to the file when no open map holds the page, or when its name is not found in
    // that map.
    if (!ok)
        ok = zmap::CZMapDocument::LoadPage(m_pagePath, page);
    m_hasPage = ok;
    // The page is kept as a member because the canvas is given a pointer to it. On failure it is
    // reset to an empty page and the canvas gets null.
    m_page = ok ? std::move(page) : zmap::MapPage();
    QString shown = ok ? m_page.name : CMapPath::PageNameFromPath(m_pagePath);
    m_title->setText(tr("Map page: %1").arg(shown));
    m_canvas->SetPlaceholderText(tr("The map page %1 is not available. Open the map to show it.").arg(shown));
    m_canvas->SetPage(ok ? &m_page : nullptr);
}
