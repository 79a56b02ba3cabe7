// Decodes the built-in graph paper with the program's own JPEG decoder when the program is
// built, into the pixels the window shows: decode_graph_paper PAPER.jpg OUTPUT.pgm. The window
// then shows the very pixels a decode at start-up gave, with no JPEG library in its process.
#include "picture/picture_loader.h"

#include <QFile>
#include <QImageWriter>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: decode_graph_paper PAPER.jpg OUTPUT.pgm\n");
        return 2;
    }
    QFile jpeg(QString::fromLocal8Bit(argv[1]));
    if (!jpeg.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    const QByteArray bytes = jpeg.readAll();
    const LoadedPicture paper = loadPictureBytes({bytes.constData(), std::size_t(bytes.size())});
    if (paper.picture.format() != QImage::Format_Grayscale8) {
        std::fprintf(stderr, "%s is not a grey-scale picture: %s\n", argv[1],
                     paper.failure.c_str());
        return 1;
    }
    QImageWriter pgm(QString::fromLocal8Bit(argv[2]), "pgm");
    if (!pgm.write(paper.picture)) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
