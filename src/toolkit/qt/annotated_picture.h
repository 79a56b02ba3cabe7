#pragma once

#include "toolkit/qt/picture_view.h"

#include <QImage>
#include <QList>
#include <QPointF>
#include <QString>

// The picture at its full size, to paste into a report: the lines drawn over it as the picture
// area draws them, through the centres of the pixels they join and at least 2 pixels wide on a
// picture wider than 1000, and the label in a light box beside the vertex, on the side away
// from the two arms. The copy is one picture in 32 bits a pixel; a null image when there is no
// memory for it.
QImage annotatedPicture(const QImage& picture, const QList<PictureView::Line>& lines,
                        const QString& label, QPointF vertex);

// The width of the lines on a copy of a picture this wide.
int annotationLineWidth(int pictureWidth);
