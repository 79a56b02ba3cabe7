#include "picture/qt_decoder.h"

#include "picture/picture_memory.h"

#include <QIODevice>
#include <QImageReader>

#include <algorithm>
#include <cstring>
#include <optional>

namespace {

// The bytes as a device the image plugins read. The plugins tell no progress; an abandoned load
// makes their next read find the end, which stops them.
//
// No read ever fails to a plugin: one that fails (the file shrank under it, or the load was
// abandoned) is told as the end of the bytes, and remembered. libtiff takes a failed read's -1
// as a count of bytes and clears memory before its buffer with it.
class ByteReaderDevice final : public QIODevice {
public:
    ByteReaderDevice(const ByteReader& bytes, LoadControl* control)
        : m_bytes(bytes), m_control(control) {
        open(QIODevice::ReadOnly);
    }
    bool isSequential() const override { return false; }
    qint64 size() const override { return qint64(m_bytes.size()); }
    // A read failed, or the load was abandoned.
    bool failed() const { return m_failed; }

protected:
    qint64 readData(char* into, qint64 most) override {
        const std::uint64_t at = std::uint64_t(pos());
        if (m_control && m_control->abandoned)
            m_failed = true;
        if (m_failed || at >= m_bytes.size())
            return 0;
        const auto count =
            std::size_t(std::min<std::uint64_t>(std::uint64_t(most), m_bytes.size() - at));
        if (m_bytes.read(at, into, count))
            return qint64(count);
        m_failed = true;
        return 0;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    const ByteReader& m_bytes;
    LoadControl* m_control;
    bool m_failed = false;
};

// A palette picture is filled with the last index before it is decoded; unless its palette
// uses that index, the pixels the decoder leaves there are shown black.
constexpr uint undefinedIndex = 255;

void blackenUndefinedIndex(QImage& picture) {
    if (picture.format() != QImage::Format_Indexed8 || picture.colorCount() > int(undefinedIndex))
        return;
    QList<QRgb> colours = picture.colorTable();
    colours.resize(undefinedIndex + 1, qRgb(0, 0, 0));
    picture.setColorTable(colours);
}

// Whether every pixel is still the one the picture was filled with before decoding.
bool stillAsFilled(const QImage& picture) {
    const auto rowBytes = std::size_t(picture.width()) * std::size_t(picture.depth() / 8);
    const uchar* first = picture.constScanLine(0);
    for (std::size_t i = 1; i < rowBytes; ++i)
        if (first[i] != first[i % std::size_t(std::max(1, picture.depth() / 8))])
            return false;
    for (int y = 1; y < picture.height(); ++y)
        if (std::memcmp(picture.constScanLine(y), first, rowBytes) != 0)
            return false;
    return true;
}

DecodedPicture failed(DecodedPicture::Failure failure) {
    return {QImage(), failure};
}

} // namespace

DecodedPicture decodeWithImagePlugin(const ByteReader& bytes, const PictureFormat& format,
                                     const PictureHeader& header, LoadControl* control) {
    using Failure = DecodedPicture::Failure;
    if (control && control->report(0, 0))
        return failed(Failure::Abandoned);
    ByteReaderDevice device(bytes, control);
    QImageReader reader(&device, QByteArray(format.name.data(), qsizetype(format.name.size())));
    reader.setAutoDetectImageFormat(false);
    reader.setAutoTransform(false);
    // Whatever the plugin made of it, the bytes it read ended where the load was abandoned or a
    // read failed.
    const auto interrupted = [&]() -> std::optional<Failure> {
        if (control && control->abandoned)
            return Failure::Abandoned;
        if (device.failed())
            return Failure::Unreadable;
        return std::nullopt;
    };
    if (!reader.canRead())
        return failed(
            interrupted().value_or(header.whole ? Failure::Unsupported : Failure::Damaged));

    // Memory was checked for the size the header says; the plugin must not find a larger one.
    const QSize size = reader.size();
    if (size.isValid() &&
        std::uint64_t(size.width()) * std::uint64_t(size.height()) > header.width * header.height)
        return failed(Failure::Damaged);

    QImage picture;
    if (size.isValid() && reader.imageFormat() != QImage::Format_Invalid) {
        picture = newPicture(size.width(), size.height(), reader.imageFormat());
        if (picture.isNull())
            return failed(Failure::OutOfMemory);
        if (picture.format() == QImage::Format_Indexed8)
            picture.fill(undefinedIndex);
        else
            picture.fill(picture.hasAlphaChannel() ? Qt::transparent : Qt::black);
    }
    const bool decoded = reader.read(&picture);
    if (const std::optional<Failure> failure = interrupted())
        return failed(*failure);
    // A reader that stops where a cut file stops may have written the rows before into the
    // picture: they are shown, the rest left as filled above. The TIFF reader leaves them as
    // libtiff gives them, red in the low byte.
    const bool rowsWritten = header.cut && !decoded && !picture.isNull() && !stillAsFilled(picture);
    if (rowsWritten && format.name == "tiff" && picture.depth() == 32)
        picture = std::move(picture).rgbSwapped();
    if (!decoded && !rowsWritten) {
        switch (reader.error()) {
        case QImageReader::UnsupportedFormatError:
            return failed(Failure::Unsupported);
        default:
            // A file whose every part is there is of a kind the decoder does not handle.
            return failed(header.whole ? Failure::Unsupported : Failure::Damaged);
        }
    }
    if (std::uint64_t(picture.width()) * std::uint64_t(picture.height()) >
        header.width * header.height)
        return failed(Failure::Damaged);
    blackenUndefinedIndex(picture);
    return {std::move(picture), Failure::None, header.cut};
}
