#pragma once

#include "toolkit/qt/picture_levels.h"
#include "toolkit/qt/picture_mapping.h"

#include <QImage>
#include <QRect>

class QPainter;

// Draws a picture's device pixels as the mapping shows them: a plain copy at natural size, sharp
// squares enlarged, smoothly reduced from the reduced copy nearest above the zoom, or, while zoom
// steps follow each other, quickly reduced from the copy just below it.
class PicturePainter {
public:
    // The picture is held by the caller and outlives its use here.
    void setPicture(const QImage* picture);
    // While zoom steps follow each other a reduced picture is drawn without smoothing, which
    // costs what an enlarged one does.
    void setQuick(bool quick) { m_quick = quick; }
    bool quick() const { return m_quick; }
    // The reduced copy a quick paint reads below natural size: the one nearest below the zoom,
    // which read without smoothing costs what an enlarged view does, as it has no more pixels
    // than the view shows.
    static int quickLevel(double zoom);
    // The picture's part of an exposed device rectangle, the painter in device pixels.
    void paint(QPainter& painter, const PictureMapping& mapping, const QRect& exposed);

private:
    void paintNatural(QPainter& painter, const QRect& device, const QRect& source);
    void paintNearest(QPainter& painter, const PictureMapping& mapping, const QRect& device,
                      const QImage& source);
    void paintReduced(QPainter& painter, const PictureMapping& mapping, const QRect& device);

    const QImage* m_picture = nullptr;
    PictureLevels m_levels;
    // Where enlarged (and quickly reduced) views are filled when the window's own buffer cannot be.
    QImage m_enlarged;
    bool m_quick = false;
};
