// The HEVC decoder on every core gives what libheif's own libde265 plugin gives, pixel for pixel,
// and refuses HEVC data whose lengths do not hold together.
#include "picture/heif_decoder.h"
#include "picture/hevc_decoder_plugin.h"

#include "heif_fixtures.h"

#include <QTest>

#include <libheif/heif_plugin.h>

#include <cstring>
#include <map>

Q_DECLARE_METATYPE(HeifFixture)

namespace {

// A picture with edges and gradients in every corner: enough rows of coding blocks for several
// wavefronts, and chroma that differs from luma.
QImage gradients(QSize size) {
    QImage image(size, QImage::Format_ARGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y,
                           qRgba((x * 7) & 255, (y * 5) & 255, ((x ^ y) * 3) & 255,
                                 x < size.width() / 2 ? 255 : (y * 2) & 255));
    return image;
}

// libheif's decode of the file, interleaved as deep as the file, with its alpha if it has one.
QByteArray decodedByLibheif(const QByteArray& file) {
    heif_context* context = heif_context_alloc();
    QByteArray pixels;
    heif_image_handle* handle = nullptr;
    if (heif_context_read_from_memory_without_copy(context, file.constData(),
                                                   std::size_t(file.size()), nullptr)
                .code == heif_error_Ok &&
        heif_context_get_primary_image_handle(context, &handle).code == heif_error_Ok) {
        const bool deep = heif_image_handle_get_luma_bits_per_pixel(handle) > 8;
        const bool alpha = heif_image_handle_has_alpha_channel(handle) != 0;
        const heif_chroma chroma =
            deep ? (alpha ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE)
                 : (alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB);
        heif_image* image = nullptr;
        if (heif_decode_image(handle, &image, heif_colorspace_RGB, chroma, nullptr).code ==
            heif_error_Ok) {
            int stride = 0;
            const std::uint8_t* plane =
                heif_image_get_plane_readonly(image, heif_channel_interleaved, &stride);
            const int height = heif_image_get_height(image, heif_channel_interleaved);
            pixels = QByteArray(reinterpret_cast<const char*>(plane), qsizetype(stride) * height);
            heif_image_release(image);
        }
        heif_image_handle_release(handle);
    }
    heif_context_free(context);
    return pixels;
}

const char* firstHevcDecoder() {
    const heif_decoder_descriptor* first = nullptr;
    return heif_get_decoder_descriptors(heif_compression_HEVC, &first, 1) == 1
               ? heif_decoder_descriptor_get_id_name(first)
               : "";
}

struct PluginDecode {
    heif_error pushed{};
    heif_error decoded{};
};

// The HEVC data through the plugin alone, as libheif hands it over.
PluginDecode throughThePlugin(const QByteArray& data) {
    const heif_decoder_plugin& plugin = hevcDecoderPlugin();
    void* decoder = nullptr;
    PluginDecode result;
    result.pushed = plugin.new_decoder(&decoder);
    if (result.pushed.code != heif_error_Ok)
        return result;
    result.pushed = plugin.push_data(decoder, data.constData(), std::size_t(data.size()));
    heif_image* image = nullptr;
    if (result.pushed.code == heif_error_Ok)
        result.decoded = plugin.decode_image(decoder, &image);
    if (image)
        heif_image_release(image);
    plugin.free_decoder(decoder);
    return result;
}

QByteArray lengthOf(std::uint32_t length) {
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = char(length >> (24 - 8 * i));
    return bytes;
}

} // namespace

class HevcDecoderTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void decodesAsLibheifsOwnPlugin_data();
    void decodesAsLibheifsOwnPlugin();
    void refusesLengthsThatDoNotHold_data();
    void refusesLengthsThatDoNotHold();

private:
    struct Photo {
        QByteArray file;
        QByteArray byLibheifsOwnPlugin;
    };
    std::map<QString, Photo> m_photos;
};

void HevcDecoderTest::decodesAsLibheifsOwnPlugin_data() {
    QTest::addColumn<QString>("name");
    for (const auto& [name, photo] : m_photos)
        QTest::newRow(qPrintable(name)) << name;
}

void HevcDecoderTest::initTestCase() {
    heif_init(nullptr);
    const auto hevc = heif_compression_HEVC;
    const auto normal = heif_orientation_normal;
    const std::map<QString, std::pair<HeifFixture, QSize>> fixtures = {
        {"4:2:0, wavefronts", {HeifFixture{hevc}, QSize(200, 330)}},
        {"4:2:0, one wavefront",
         {HeifFixture{hevc, normal, 8, false, false, false, {{"x265:wpp", "0"}}}, QSize(200, 330)}},
        {"4:4:4",
         {HeifFixture{hevc, normal, 8, false, false, false, {{"chroma", "444"}}}, QSize(96, 130)}},
        {"4:2:2",
         {HeifFixture{hevc, normal, 8, false, false, false, {{"chroma", "422"}}}, QSize(96, 130)}},
        {"10 bits", {HeifFixture{hevc, normal, 10}, QSize(130, 97)}},
        {"12 bits, turned", {HeifFixture{hevc, heif_orientation_rotate_90_cw, 12}, QSize(64, 70)}},
        {"alpha, a plane of its own", {HeifFixture{hevc, normal, 8, true}, QSize(100, 70)}},
        {"odd sides, cropped", {HeifFixture{hevc, normal, 8, false, false, true}, QSize(77, 51)}},
    };
    // Decoded by libheif's own plugin before this program's takes over.
    for (const auto& [name, fixture] : fixtures) {
        Photo photo;
        photo.file = encodedHeif(gradients(fixture.second), fixture.first);
        QVERIFY2(!photo.file.isEmpty(), qPrintable(name));
        photo.byLibheifsOwnPlugin = decodedByLibheif(photo.file);
        QVERIFY2(!photo.byLibheifsOwnPlugin.isEmpty(), qPrintable(name));
        m_photos[name] = photo;
    }
    QVERIFY(std::strcmp(firstHevcDecoder(), hevcDecoderPlugin().id_name) != 0);
    // Reading any file registers the plugin.
    const HeifPicture any(ByteReader::ofBytes(m_photos.begin()->second.file.constData(),
                                              std::size_t(m_photos.begin()->second.file.size())));
    QCOMPARE(firstHevcDecoder(), hevcDecoderPlugin().id_name);
}

void HevcDecoderTest::decodesAsLibheifsOwnPlugin() {
    QFETCH(QString, name);
    const Photo& photo = m_photos.at(name);
    const QByteArray ours = decodedByLibheif(photo.file);
    QCOMPARE(ours.size(), photo.byLibheifsOwnPlugin.size());
    QVERIFY(ours == photo.byLibheifsOwnPlugin);
}

void HevcDecoderTest::refusesLengthsThatDoNotHold_data() {
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("pushed");

    // A NAL unit's header alone: a video parameter set cut short.
    const QByteArray header = QByteArray::fromHex("4001");
    QTest::newRow("nothing") << QByteArray() << true;
    QTest::newRow("a length cut after three bytes") << lengthOf(2).left(3) << false;
    QTest::newRow("a length past the end") << lengthOf(3) + header << false;
    QTest::newRow("a length of four gigabytes") << lengthOf(0xFFFFFFFF) + header << false;
    QTest::newRow("a whole NAL unit, then a cut length")
        << lengthOf(2) + header + lengthOf(9).left(2) << false;
    QTest::newRow("NAL units of no picture") << lengthOf(2) + header + lengthOf(0) << true;
}

void HevcDecoderTest::refusesLengthsThatDoNotHold() {
    QFETCH(QByteArray, data);
    QFETCH(bool, pushed);
    const PluginDecode result = throughThePlugin(data);
    QCOMPARE(result.pushed.code == heif_error_Ok, pushed);
    // Without a picture in it, no data decodes.
    if (pushed)
        QVERIFY(result.decoded.code != heif_error_Ok);
}

QTEST_GUILESS_MAIN(HevcDecoderTest)
#include "hevc_decoder_test.moc"
