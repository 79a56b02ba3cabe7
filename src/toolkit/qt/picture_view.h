#pragma once

#include "toolkit/toolkit.h"

#include <QAbstractScrollArea>
#include <QImage>
#include <QLineF>
#include <QList>

#include <functional>

// The picture area: the picture at natural size from its top-left corner inside a sunken
// 2-pixel border, with the lines drawn over it. When made smaller than its picture it
// scrolls. Lines are kept as data, so repaints keep them and clearing never touches the picture.
class PictureView final : public QAbstractScrollArea {
    Q_OBJECT

public:
    static constexpr int borderWidth = 2;

    explicit PictureView(QWidget* parent = nullptr);

    void setPicture(QImage picture);
    const QImage& picture() const { return m_picture; }
    // The picture plus its border.
    QSize naturalSize() const;
    // Clamped to the natural size; scroll bars appear where the picture does not fit.
    void setViewSize(QSize size);

    void clearLines();
    void addLine(QLineF line, QColor colour);
    int lineCount() const { return static_cast<int>(m_lines.size()); }

    void setPressHandler(std::function<void(QPoint)> handler) {
        m_pressHandler = std::move(handler);
    }
    // The picture pixel under a point of the viewport, whatever the scroll position and scale.
    QPoint pixelAt(QPointF viewportPosition) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    // The second of two quick presses comes as a double click; it is a press all the same.
    void mouseDoubleClickEvent(QMouseEvent* event) override { mousePressEvent(event); }
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    struct Line {
        QLineF line;
        QColor colour;
    };

    QPoint scrollOffset() const;
    QRect viewportRectOf(const QLineF& line) const;
    void updateScrollBars();

    QImage m_picture;
    QList<Line> m_lines;
    std::function<void(QPoint)> m_pressHandler;
};
