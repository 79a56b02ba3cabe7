#pragma once

#include <QImage>

#include <vector>

// A picture and its reduced copies (a half, a quarter, ...), each made the first time it is
// needed by averaging the four pixels of the copy above it, so that a picture shown smaller is
// smooth and no paint ever reduces the whole picture.
class PictureLevels {
public:
    void setPicture(const QImage* picture);
    // The copy reduced by 2 to the power level (0 is the picture), at most to one pixel.
    const QImage& level(int level);
    // The deepest level whose pixels are still no smaller than the scale asks (scale <= 1).
    static int levelFor(double scale);

private:
    const QImage* m_picture = nullptr;
    std::vector<QImage> m_reduced; // level 1, 2, ...
};
