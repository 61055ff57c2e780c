/*
 * Builds the flat, link-styled push buttons of the review panels.
 */
#include "ReviewLink.h"

#include "ControlId.h"

namespace review {

QPushButton* MakeLink(const QString& text, int id, QWidget* parent)
{
    auto* link = new QPushButton(text, parent);
    ui::SetId(link, id);
    link->setFlat(true);
    // Not auto-default, so the link does not become the dialog's default button when it takes
    // focus.
    link->setAutoDefault(false);
    link->setCursor(Qt::PointingHandCursor);
    link->setFocusPolicy(Qt::TabFocus);
    link->setStyleSheet("QPushButton { color: #0645ad; text-decoration: underline; border: none; padding: 0px; "
                        "background: transparent; }");
    return link;
}

} // namespace review
