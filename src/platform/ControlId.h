#pragma once
// Control ids: every control of a dialog carries its resource id, and code and tests find
// controls by it.
//
//   ui::SetId(edit, 1436);
//   auto* name = ui::Item<QLineEdit>(dialog, 1436);   // null when there is none
#include <QWidget>
#include <QList>

namespace ui {

// Gives the widget its control id; 0 removes it.
void SetId(QWidget* w, int id);
// The widget's control id; 0 when it has none (or w is null).
int GetId(const QWidget* w);

// Descendants of `parent` (not parent itself) that carry `id`, nearest first: children before
// grandchildren, each level in child order. Empty for id 0 or a null parent.
QList<QWidget*> FindItems(QWidget* parent, int id);

// The nearest descendant with `id` that is a T (dynamic_cast, so any widget class works, with
// or without Q_OBJECT); null when none.
template <class T>
T* Item(QWidget* parent, int id)
{
    for (QWidget* w : FindItems(parent, id)) {
        if (T* t = dynamic_cast<T*>(w))
            return t;
    }
    return nullptr;
}

} // namespace ui
