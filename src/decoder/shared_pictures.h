#pragma once

#include <QImage>

// Pictures whose pixels lie in a memfd, which the decoder hands to the program: the program
// maps it and shows the pixels where the decoder wrote them.

// A picture in a memfd of its own (a null picture when there is no memory for it).
QImage sharedPicture(int width, int height, QImage::Format format);

// The memfd holding the picture's pixels, its size sealed so that the program that maps it can
// never find it shorter; the picture is replaced by a copy in a new one when its pixels lie
// elsewhere. Kept until the process ends: letting a large mapping go takes milliseconds.
// -1 when there is no memory for the copy.
int sealedMemoryOf(QImage& picture);
