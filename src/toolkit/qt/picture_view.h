#pragma once

#include "toolkit/qt/corner_overlay.h"
#include "toolkit/qt/keyboard_cursor.h"
#include "toolkit/qt/picture_mapping.h"
#include "toolkit/qt/picture_painter.h"
#include "toolkit/qt/picture_viewport.h"
#include "toolkit/toolkit.h"

#include <QAbstractScrollArea>
#include <QImage>
#include <QLineF>
#include <QList>
#include <QTimer>

#include <functional>
#include <optional>

// The picture area: the picture inside a sunken 2-pixel border, with the lines drawn over it.
// When made smaller than its picture it scrolls; a picture shown smaller than the area is
// centred in it. It zooms inside its own size: reduced smoothly, enlarged as sharp squares, every
// press still giving the picture pixel drawn under the pointer (PictureMapping). The zoom and
// scroll rules are PictureViewport's and the drawing PicturePainter's; the view turns events into
// calls on them. Lines are kept as data, so repaints keep them and clearing never touches the
// picture.
class PictureView final : public QAbstractScrollArea {
    Q_OBJECT

public:
    static constexpr int borderWidth = 2;
    static constexpr int smallestZoomStep = PictureViewport::smallestZoomStep;
    static constexpr int largestZoomStep = PictureViewport::largestZoomStep;
    // How the zoom last changed: by a step, to fit the view, or back to the natural size.
    enum class ZoomChange { Step, Fit, NaturalSize };

    explicit PictureView(QWidget* parent = nullptr);

    // Shows the picture at natural size (100 %), from its top-left corner.
    void setPicture(QImage picture);
    const QImage& picture() const { return m_picture; }
    // What assistive technologies call the picture shown: its file's name, say.
    void setPictureName(QString name) { m_pictureName = std::move(name); }
    const QString& pictureName() const { return m_pictureName; }
    // Marks the picture shown as stopping before its end, with a note in the view's corner
    // until the next picture.
    void setIncomplete(bool incomplete);
    bool isIncomplete() const { return m_incomplete; }
    // The note's text, "" when the picture is whole.
    QString incompleteNote() const { return m_note.text(); }
    // The name of the picture being loaded, "" when no load runs.
    void setLoadingName(QString name) { m_loadingName = std::move(name); }
    const QString& loadingName() const { return m_loadingName; }
    // What the measurement under way is, as assistive technologies say it when asked.
    void setSpokenCycle(std::function<QString()> cycle) { m_spokenCycle = std::move(cycle); }
    QString spokenCycle() const { return m_spokenCycle ? m_spokenCycle() : QString(); }
    // Whether the focus had come to the area before it last came.
    bool focusedBefore() const { return m_focusCount > 1; }
    // The picture plus its border, at natural size.
    QSize naturalSize() const;
    // Clamped to the natural size; scroll bars appear where the picture does not fit.
    void setViewSize(QSize size);
    // As large as the picture needs within bound: where one side does not fit, the other takes
    // the room of the scroll bar that comes with it, so that no second bar is needed.
    void fitWithin(QSize bound);

    struct Line {
        QLineF line;
        QColor colour;
    };
    void clearLines();
    void addLine(QLineF line, QColor colour);
    int lineCount() const { return static_cast<int>(m_lines.size()); }
    const QList<Line>& lines() const { return m_lines; }

    // The picture pixel the keyboard cursor is on.
    QPoint keyboardCursor() const;
    // Whether a key or a press has put the keyboard cursor on a pixel since the picture came.
    bool keyboardCursorPlaced() const { return m_cursor.isPlaced(); }
    // The picture pixel under a point of the viewport (logical, exact), whatever the zoom,
    // scroll and scale.
    QPoint pixelAt(QPointF viewportPosition) const;
    // How the viewport's device pixels show the picture now, on the screen.
    PictureMapping mapping() const;

    double zoom() const { return m_viewport.zoom(); }
    // One step in or out around a point of the viewport (its centre when none is given).
    void zoomIn(std::optional<QPointF> around = std::nullopt);
    void zoomOut(std::optional<QPointF> around = std::nullopt);
    void zoomInAtCentre() { zoomIn(); }
    void zoomOutAtCentre() { zoomOut(); }
    void zoomToNaturalSize();
    // The whole picture in the view.
    void zoomToFit();
    void setZoom(double zoom, std::optional<QPointF> around = std::nullopt);
    // The zoom as a percentage: "283 %", and below 10 % with one decimal ("3,1 %" in French).
    QString zoomPercent() const;
    // What the corner of the view says, while it shows ("" once it has faded).
    QString zoomOverlay() const { return m_overlay.text(); }
    CornerOverlay& overlay() { return m_overlay; }

signals:
    // A press on a picture pixel, by the mouse or by the keyboard cursor.
    void pressed(QPoint pixel, PressSource source);
    // Backspace: the last point placed is to be taken back.
    void takeBackPressed();
    // The keyboard cursor has stopped on a pixel; report is what to say of it.
    void cursorRested(QPoint pixel, QString report);
    // The zoom has stopped changing, a moment after its last change.
    void zoomRested(PictureView::ZoomChange how);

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
    // Presses on the scroll bars and the border, on the device pixels the picture shows on.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateFrame();
    // Where the viewport's top-left corner falls among the window's device pixels.
    QPointF deviceOrigin() const;
    QPointF deviceCentre() const;
    // A press on a device pixel of the window: a press on the picture when the viewport shows
    // a picture pixel there.
    bool pressAt(QPoint device);
    // The viewport's rules at the widget's present scale and sizes.
    PictureViewport viewportNow() const;
    // Gives the viewport the widget's present scale and sizes; nothing moves.
    void takeViewGeometry();
    // Sets the scroll bars to what the viewport's rules give.
    void updateScrollBars();
    void zoomAbout(double zoom, QPointF device, ZoomChange how = ZoomChange::Step);
    void showZoom(ZoomChange how);
    // The logical rectangle of the viewport that covers a device rectangle.
    QRect logicalRect(const QRectF& device) const;
    QRect lineRect(const QLineF& line) const;
    QRect keyboardCursorRect() const;
    void updateKeyboardCursor();
    void moveKeyboardCursor(QPoint to);
    void bringIntoView(const QRect& device);

    QImage m_picture;
    QString m_pictureName;
    PictureViewport m_viewport;
    PicturePainter m_painter;
    bool m_settingScrollBars = false;
    QList<Line> m_lines;
    KeyboardCursor m_cursor;
    CornerOverlay m_overlay;
    CornerOverlay m_note;
    bool m_incomplete = false;
    QString m_loadingName;
    std::function<QString()> m_spokenCycle;
    int m_focusCount = 0;
    // The zoom is told once the keys rest, not at every step of a run.
    QTimer m_zoomPause;
    QTimer m_smoothing;
    ZoomChange m_zoomChange = ZoomChange::Step;
};
