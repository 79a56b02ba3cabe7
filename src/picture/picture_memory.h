#pragma once

#include <QImage>

// Where decoders put the pixels of the picture they make. In the program's own process it is
// ordinary memory; the decoder process puts them in memory it shares with the window, so that
// the window shows them without a copy.
QImage newPicture(int width, int height, QImage::Format format);

// What newPicture() makes from now on, for every thread.
using PictureAllocator = QImage (*)(int width, int height, QImage::Format format);
void setPictureAllocator(PictureAllocator allocator);

// Sets what the image plugins may allocate, once, before any picture is read: the memory that
// is really available is checked for each picture instead.
void setUpPictureReading();
