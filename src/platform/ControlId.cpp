/*
 * Stores a numeric control id on any widget as a dynamic Qt property and finds descendants by it.
 */
#include "ControlId.h"
#include <QVariant>

namespace ui {

namespace {
constexpr char kIdProperty[] = "zc_control_id";
}

void SetId(QWidget* w, int id)
{
    if (!w)
        return;
    // An invalid QVariant removes the dynamic property, so id 0 is the same as never having had
    // one.
    w->setProperty(kIdProperty, id == 0 ? QVariant() : QVariant(id));
}

int GetId(const QWidget* w)
{
    if (!w)
        return 0;
    const QVariant v = w->property(kIdProperty);
    return v.isValid() ? v.toInt() : 0;
}

QList<QWidget*> FindItems(QWidget* parent, int id)
{
    QList<QWidget*> found;
    if (!parent || id == 0)
        return found;
    // Breadth first, so a dialog's own control wins over a same-numbered one inside a child page.
    QList<QWidget*> level{parent};
    // Searches every child widget, whether or not it has an id.
    while (!level.isEmpty()) {
        QList<QWidget*> next;
        for (QWidget* w : level) {
            for (QObject* o : w->children()) {
                auto* child = qobject_cast<QWidget*>(o);
                if (!child)
                    continue;
                if (GetId(child) == id)
                    found.append(child);
                next.append(child);
            }
        }
        level.swap(next);
    }
    return found;
}

} // namespace ui
