#pragma once

#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QTimer>

#include <optional>

class QKeyEvent;
class QPainter;

// The keyboard cursor of the picture area: the picture pixel that the arrow keys move and Space
// presses. Until it is placed (by a key or a press) it has no position of its own and stands at
// the centre of what the view shows. It tells where it is once it rests, not at every step of a
// held key.
class KeyboardCursor final : public QObject {
    Q_OBJECT

public:
    explicit KeyboardCursor(QObject* parent = nullptr);

    bool isPlaced() const { return m_placed.has_value(); }
    // Where it stands, given the pixel at the centre of the view for when it is not placed.
    QPoint position(QPoint centreOfView) const { return m_placed.value_or(centreOfView); }
    // Placed by a press: no announcement, and a position still to be told is dropped, so that
    // it never comes after what the press says. A press that says its position (told) makes the
    // next report name only what changes from it.
    void place(QPoint pixel, bool told = false) {
        m_placed = pixel;
        m_pause.stop();
        if (told)
            m_told = pixel;
    }
    // Moved by a key: announced once it rests.
    void moveTo(QPoint pixel);
    // A new picture: not placed until it is used.
    void forget();

    // What is said of a position once the cursor rests: only the coordinate that changed since
    // the position last told ("x 533"), both when both did or none was told ("x 533, y 12").
    static QString report(QPoint now, std::optional<QPoint> told);

    // How far the keys move the cursor, in picture pixels: an arrow one device pixel's worth
    // (never less than a picture pixel), Shift+arrow ten times that, Page Up and Down the view's
    // height, Ctrl+Page Up and Down its width.
    struct Steps {
        int arrow = 1;
        QSize page{1, 1};
    };
    // The steps at a zoom and screen scale, for a view of a size in device pixels.
    static Steps stepsFor(double zoom, double scale, QSize viewDevicePixels);

    // Where a key sends a cursor standing at `from` on a picture of `size`, or nothing when the
    // key does not move it. Home and End go to the left and right edges, Ctrl+Home and Ctrl+End
    // to the top and bottom.
    static std::optional<QPoint> target(const QKeyEvent& key, QPoint from, QSize size, Steps steps);

    // Drawn in device pixels around the device pixels of its picture pixel: a cross whose arms
    // stop short of the pixel, white inside black so that it shows on any colour.
    static void paint(QPainter& painter, const QRect& pixelOnDevice, double scale);
    // The device pixels that paint() may touch.
    static QRect paintedRect(const QRect& pixelOnDevice, double scale);

signals:
    void rested(QPoint pixel, QString report);

private:
    std::optional<QPoint> m_placed;
    std::optional<QPoint> m_told;
    QTimer m_pause;
};
