#pragma once
// The "Delete" hyperlinks of the review panels: a flat button drawn as an underlined link.
#include <QPushButton>

namespace review {

QPushButton* MakeLink(const QString& text, int id, QWidget* parent);


} // namespace review
