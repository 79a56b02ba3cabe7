#pragma once

#include "toolkit/qt/picture_levels.h"
#include "toolkit/toolkit.h"

#include <QAbstractScrollArea>
#include <QImage>
#include <QLineF>
#include <QList>
#include <QTimer>
#include <QVariantAnimation>

#include <functional>
#include <optional>

// The picture area: the picture from its top-left corner inside a sunken 2-pixel border, with
// the lines drawn over it. When made smaller than its picture it scrolls. It zooms inside its
// own size: reduced smoothly, enlarged as sharp squares, every press still giving the picture
// pixel drawn under the pointer. Lines are kept as data, so repaints keep them and clearing never
// touches the picture.
class PictureView final : public QAbstractScrollArea {
    Q_OBJECT

public:
    static constexpr int borderWidth = 2;
    // Zoom steps are powers of the square root of two, from 1/32 to 32.
    static constexpr int smallestZoomStep = -10;
    static constexpr int largestZoomStep = 10;

    explicit PictureView(QWidget* parent = nullptr);

    // Shows the picture at natural size (100 %).
    void setPicture(QImage picture);
    const QImage& picture() const { return m_picture; }
    // The picture plus its border, at natural size.
    QSize naturalSize() const;
    // Clamped to the natural size; scroll bars appear where the picture does not fit.
    void setViewSize(QSize size);

    void clearLines();
    void addLine(QLineF line, QColor colour);
    int lineCount() const { return static_cast<int>(m_lines.size()); }

    // Called with the pixel pressed, and whether the press came from the keyboard cursor.
    void setPressHandler(std::function<void(QPoint, bool)> handler) {
        m_pressHandler = std::move(handler);
    }
    // Where the keyboard cursor's position is told, a moment after it stops moving.
    void setAnnouncer(std::function<void(const QString&)> announce) {
        m_announce = std::move(announce);
    }
    // The picture pixel the keyboard cursor is on.
    QPoint keyboardCursor() const { return m_cursor; }
    // The picture pixel under a point of the viewport, whatever the zoom, scroll and scale.
    QPoint pixelAt(QPointF viewportPosition) const;

    double zoom() const { return m_zoom; }
    // One step in or out around a point of the viewport (its centre when none is given).
    void zoomIn(std::optional<QPointF> around = std::nullopt);
    void zoomOut(std::optional<QPointF> around = std::nullopt);
    void zoomInAtCentre() { zoomIn(); }
    void zoomOutAtCentre() { zoomOut(); }
    void zoomToNaturalSize();
    // The whole picture in the view.
    void zoomToFit();
    void setZoom(double zoom, std::optional<QPointF> around = std::nullopt);
    // What the corner of the view says of the zoom, while it shows ("" once it has faded).
    QString zoomOverlay() const { return m_overlayOpacity > 0 ? m_overlayText : QString(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    // The second of two quick presses comes as a double click; it is a press all the same.
    void mouseDoubleClickEvent(QMouseEvent* event) override { mousePressEvent(event); }
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    struct Line {
        QLineF line;
        QColor colour;
    };

    QPoint scrollOffset() const;
    // The picture as drawn at the present zoom, in logical pixels.
    QSize contentSize() const;
    // Where a picture position (in pixels, fractional) is drawn in the viewport.
    QPointF toViewport(QPointF picturePosition) const;
    QRect viewportRectOf(const QLineF& line) const;
    void updateScrollBars();
    void paintPicture(QPainter& painter, const QRect& exposed);
    void paintEnlarged(QPainter& painter, const QRect& exposed);
    void paintReduced(QPainter& painter, const QRect& exposed);
    void paintOverlay(QPainter& painter);
    void paintKeyboardCursor(QPainter& painter);
    void moveKeyboardCursor(QPoint to);
    QRect keyboardCursorRect() const;
    void showOverlay();
    int zoomStep() const;

    QImage m_picture;
    PictureLevels m_levels;
    QImage m_enlarged; // the buffer enlarged views are drawn into
    double m_zoom = 1;
    QList<Line> m_lines;
    std::function<void(QPoint, bool)> m_pressHandler;
    std::function<void(const QString&)> m_announce;
    QPoint m_cursor;
    QTimer m_cursorPause;
    QString m_overlayText;
    double m_overlayOpacity = 0;
    QTimer m_overlayHold;
    QVariantAnimation m_overlayFade;
};
