#pragma once

#include <QImage>

// The picture turned as its EXIF orientation (2 to 8) says it is shown, made where decoders put
// their pictures (newPicture), in bands on the machine's cores: in the decoder process, the
// window then takes it without a copy. A picture of 32 or 8 bits a pixel is turned here; one of
// another depth by Qt's transformations. Null when there is no memory for the turned copy.
QImage turnedAsShown(QImage picture, int orientation);
