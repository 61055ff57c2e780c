#pragma once
// Draws one map page: devices as symbols with their names and visible interfaces, links as
// lines with the interface names at their ends. In the map window it is editable (select,
// drag devices); in page views it is read-only and scaled to fit.
#include "ZMapDocument.h"

#include <QWidget>

namespace zmap {

class CMapCanvas : public QWidget {
    Q_OBJECT
public:
    enum class Mode {
        Edit, // page coordinates are widget pixels plus a margin; selection and dragging
        Fit   // the page is scaled down (never up) and centred to fit the widget; read-only
    };

    explicit CMapCanvas(Mode mode, QWidget* parent = nullptr);

    // The page drawn (not owned; null draws only the placeholder text). Call Refresh after the
    // page changed.
    void SetPage(const MapPage* page);
    const MapPage* GetPage() const { return m_page; }
    // After the page changed: `page` is where it lives now (edits of the map may move it), the
    // selection stays where it still fits.
    void Refresh(const MapPage* page);
    void Refresh() { Refresh(m_page); }
    // Text drawn when there is no page.
    void SetPlaceholderText(const QString& text);

    // Selection (Edit mode): one device or one link, or nothing.
    QString SelectedDevice() const { return m_selDevice; }
    int SelectedLink() const { return m_selLink; }
    void SelectDevice(const QString& name);
    void SelectLink(int index);
    void ClearSelection();

    // Geometry, in page coordinates.
    static QRectF SymbolRect(const MapDevice& d);
    // The area a device takes with its labels.
    QRectF DeviceBounds(const MapDevice& d) const;
    // Bounds of everything on the page (empty page: a null rectangle).
    QRectF PageBounds() const;
    // The device under a page point, topmost first; empty when none.
    QString DeviceAt(const QPointF& pagePoint) const;
    // The link within a few pixels of a page point; -1 when none.
    int LinkAt(const QPointF& pagePoint) const;

    // The transformation from page to widget coordinates as used for drawing now.
    QTransform PageToWidget() const;
    QPointF ToPage(const QPointF& widgetPoint) const;

    QSize sizeHint() const override;

    static constexpr double kSymbolWidth = 56;
    static constexpr double kSymbolHeight = 36;
    static constexpr double kMargin = 40;

signals:
    void selectionChanged();
    // A drag ended; the page is not changed by the canvas, the owner applies the move.
    void deviceDragged(const QString& name, const QPointF& newPos);
    // Double click on a device or link.
    void deviceActivated(const QString& name);
    void linkActivated(int index);

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    void UpdateMinimumSize();
    QPointF DevicePos(const MapDevice& d) const; // position, drag offset applied

    Mode m_mode;
    const MapPage* m_page = nullptr;
    QString m_placeholder;
    QString m_selDevice;
    int m_selLink = -1;
    // Dragging
    QString m_dragDevice;
    QPointF m_dragStartPage;
    QPointF m_dragOffset;
    bool m_dragging = false;
};

} // namespace zmap
