// The HEVC decoder on every core gives what libheif's own libde265 plugin gives, pixel for pixel,
// and refuses HEVC data whose lengths do not hold together; the picture shown is what libheif's
// own decode to 8 bits gives, pixel for pixel.
#include "picture/heif_decoder.h"
#include "picture/hevc_decoder_plugin.h"

#include "heif_fixtures.h"
#include "heif_grid.h"

#include <QTest>

#include <libheif/heif_plugin.h>

#include <cstring>
#include <map>

// These tests judge the program's HEVC plugin against libheif's built-in decoder on the same
// files. The order is the heart of it: initTestCase encodes the fixtures and stores libheif's own
// results in m_photos while the built-in decoder still comes first, and only then registers the
// plugin. From there on the same decodedByLibheif call goes through the plugin, so a plain
// comparison with the stored bytes tests it. A second comparison checks the 8-bit picture from
// HeifPicture, and the malformed data goes straight to the plugin's functions, without a file
// around it.
Q_DECLARE_METATYPE(HeifFixture)

namespace {

// libheif's decode of the file, interleaved as deep as the file, with its alpha if it has one.
QByteArray decodedByLibheif(const QByteArray& file) {
    // Failure at any step leaves the result empty, which callers take as "not decoded". Each
    // object is released only within the branch that obtained it, while the context is freed on
    // every path.
    heif_context* context = heif_context_alloc();
    QByteArray pixels;
    heif_image_handle* handle = nullptr;
    // The context reads straight from the caller's bytes, so the file must stay alive and
    // unchanged until heif_context_free.
    if (heif_context_read_from_memory_without_copy(context, file.constData(),
                                                   std::size_t(file.size()), nullptr)
                .code == heif_error_Ok &&
        heif_context_get_primary_image_handle(context, &handle).code == heif_error_Ok) {
        // Above 8 bits the samples are kept as two little-endian bytes each, so a 10-bit or 12-bit
        // decode is compared at full depth instead of after rounding to 8 bits.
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
            // A deep copy, needed because the plane belongs to the image released next. It takes
            // whole strides, so the size is stride times height and not width times bytes per
            // pixel.
            pixels = QByteArray(reinterpret_cast<const char*>(plane), qsizetype(stride) * height);
            heif_image_release(image);
        }
        heif_image_handle_release(handle);
    }
    heif_context_free(context);
    return pixels;
}

// libheif's decode of the file to 8 bits a channel, interleaved, as a picture the window shows.
QImage shownByLibheif(const QByteArray& file) {
    // Differs from decodedByLibheif in that deep files are brought down to 8 bits, and the result
    // has a width, a height and a pixel format. A null picture means that some step failed.
    heif_context* context = heif_context_alloc();
    QImage shown;
    heif_image_handle* handle = nullptr;
    if (heif_context_read_from_memory_without_copy(context, file.constData(),
                                                   std::size_t(file.size()), nullptr)
                .code == heif_error_Ok &&
        heif_context_get_primary_image_handle(context, &handle).code == heif_error_Ok) {
        const bool alpha = heif_image_handle_has_alpha_channel(handle) != 0;
        heif_decoding_options* options = heif_decoding_options_alloc();
        // The reading below counts on one byte per channel, for 10-bit and 12-bit files too.
        options->convert_hdr_to_8bit = 1;
        heif_image* image = nullptr;
        if (heif_decode_image(handle, &image, heif_colorspace_RGB,
                              alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB,
                              options)
                .code == heif_error_Ok) {
            int stride = 0;
            const std::uint8_t* plane =
                heif_image_get_plane_readonly(image, heif_channel_interleaved, &stride);
            // The format records whether the file has alpha, which the test compares before the
            // pixels.
            shown = QImage(heif_image_get_width(image, heif_channel_interleaved),
                           heif_image_get_height(image, heif_channel_interleaved),
                           alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
            for (int y = 0; y < shown.height(); ++y)
                for (int x = 0; x < shown.width(); ++x) {
                    // Rows are found by the stride, which may exceed the width times 3 or 4. With
                    // a stride of 320, for example, pixel (2, 1) of an RGB plane begins at byte
                    // 320 + 6 = 326.
                    const std::uint8_t* pixel = plane + y * stride + x * (alpha ? 4 : 3);
                    shown.setPixel(x, y,
                                   qRgba(pixel[0], pixel[1], pixel[2], alpha ? pixel[3] : 255));
                }
            heif_image_release(image);
        }
        heif_decoding_options_free(options);
        heif_image_handle_release(handle);
    }
    heif_context_free(context);
    return shown;
}

// Asks for one descriptor at most, so the name is that of the decoder libheif lists first for
// HEVC. initTestCase calls it before and after the registration to see the change.
const char* firstHevcDecoder() {
    const heif_decoder_descriptor* first = nullptr;
    return heif_get_decoder_descriptors(heif_compression_HEVC, &first, 1) == 1
               ? heif_decoder_descriptor_get_id_name(first)
               : "";
}

// The two stages of a plugin decode. If pushed is an error, decoded was never set and keeps its
// zero code, which reads as heif_error_Ok, so look at pushed first.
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
    // No decoder was made, so there is nothing to free.
    if (result.pushed.code != heif_error_Ok)
        return result;
    result.pushed = plugin.push_data(decoder, data.constData(), std::size_t(data.size()));
    heif_image* image = nullptr;
    // Decoding is tried only on data the plugin accepted; image stays null otherwise.
    if (result.pushed.code == heif_error_Ok)
        result.decoded = plugin.decode_image(decoder, &image);
    if (image)
        heif_image_release(image);
    // Reached whether the push or the decode failed, so a refusal does not leak the decoder.
    plugin.free_decoder(decoder);
    return result;
}

// The four-byte big-endian length that precedes each NAL unit in HEIF. The shifts run 24, 16, 8,
// 0, so 9 gives the bytes 0, 0, 0, 9.
QByteArray lengthOf(std::uint32_t length) {
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = char(length >> (24 - 8 * i));
    return bytes;
}

} // namespace

// Qt Test runs initTestCase before the other slots and before their _data functions, which is why
// those can build their rows from m_photos.
class HevcDecoderTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void decodesAsLibheifsOwnPlugin_data();
    void decodesAsLibheifsOwnPlugin();
    void showsWhatLibheifsOwnDecodeShows_data();
    void showsWhatLibheifsOwnDecodeShows();
    void refusesLengthsThatDoNotHold_data();
    void refusesLengthsThatDoNotHold();

private:
    // One encoded file with what libheif made of it before the plugin was registered. These
    // references cannot be made again later in the same run through the same calls.
    struct Photo {
        QByteArray file;
        // Empty for the files that are not HEVC.
        QByteArray byLibheifsOwnPlugin;
        QImage shownByLibheifsOwnPlugin;
    };
    // Keyed by the row's name: the _data functions pass only the name, and the tests look the
    // photo up with it.
    std::map<QString, Photo> m_photos;
};

// The AV1 file has no reference bytes and is left out, since its decode would not reach the HEVC
// plugin.
void HevcDecoderTest::decodesAsLibheifsOwnPlugin_data() {
    QTest::addColumn<QString>("name");
    for (const auto& [name, photo] : m_photos)
        if (!photo.byLibheifsOwnPlugin.isEmpty())
            QTest::newRow(qPrintable(name)) << name;
}

void HevcDecoderTest::initTestCase() {
    heif_init(nullptr);
    const auto hevc = heif_compression_HEVC;
    const auto normal = heif_orientation_normal;
    // Each key becomes the name of a test row, and the size is that of the gradient picture to
    // encode.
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
        {"turned a half turn", {HeifFixture{hevc, heif_orientation_rotate_180}, QSize(90, 66)}},
        {"mirrored", {HeifFixture{hevc, heif_orientation_flip_vertically}, QSize(90, 66)}},
        {"alpha, a plane of its own", {HeifFixture{hevc, normal, 8, true}, QSize(100, 70)}},
        {"odd sides, cropped", {HeifFixture{hevc, normal, 8, false, false, true}, QSize(77, 51)}},
        {"odd sides, cropped, turned",
         {HeifFixture{hevc, heif_orientation_rotate_90_cw_then_flip_horizontally, 8, false, false,
                      true},
          QSize(77, 51)}},
        {"grey", {HeifFixture{hevc, normal, 8, false, false, false, {}, true}, QSize(70, 40)}},
        {"grey, 10 bits",
         {HeifFixture{hevc, normal, 10, false, false, false, {}, true}, QSize(70, 40)}},
        {"10 bits, alpha", {HeifFixture{hevc, normal, 10, true}, QSize(66, 40)}},
        {"BT.709, limited range",
         {HeifFixture{hevc, normal, 8, false, false, false, {}, false, 1, false}, QSize(90, 66)}},
        {"BT.709, described by the coded picture alone",
         {HeifFixture{hevc, normal, 8, false, false, false, {}, false, 1, true, false},
          QSize(90, 66)}},
        {"BT.2020, limited range, 10 bits, described by the coded picture alone",
         {HeifFixture{hevc, normal, 10, false, false, false, {}, false, 9, false, false},
          QSize(90, 66)}},
        {"4:4:4 without a matrix (GBR)",
         {HeifFixture{hevc, normal, 8, false, false, false, {{"chroma", "444"}}, false, 0},
          QSize(90, 66)}},
    };
    // Decoded by libheif's own plugin before this program's takes over.
    for (const auto& [name, fixture] : fixtures) {
        Photo photo;
        photo.file = encodedHeif(gradients(fixture.second), fixture.first);
        // An empty file or an empty decode stops the whole run here, so no later test can pass by
        // comparing nothing with nothing.
        QVERIFY2(!photo.file.isEmpty(), qPrintable(name));
        photo.byLibheifsOwnPlugin = decodedByLibheif(photo.file);
        QVERIFY2(!photo.byLibheifsOwnPlugin.isEmpty(), qPrintable(name));
        m_photos[name] = photo;
    }
    // A picture that libheif makes of several coded pictures, whose file describes no colours:
    // the coded pictures' own description counts.
    Photo& grid = m_photos["grid of 10-bit tiles, cut, turned"];
    // Tiles of 128 over 320 by 240 make 3 columns and 2 rows, the last ones only partly covered by
    // the picture. The aperture keeps 300 by 200 from the top left, then two quarter turns put it
    // upside down.
    grid.file =
        encodedHeifGrid(gradients({320, 240}), HeifGrid{{128, 128}, 10, 2, QRect(0, 0, 300, 200)});
    grid.byLibheifsOwnPlugin = decodedByLibheif(grid.file);
    // And one that another decoder makes.
    m_photos["AV1"].file =
        encodedHeif(gradients({90, 60}), HeifFixture{heif_compression_AV1, normal, 8, true});
    // Must come before the HeifPicture below, or the expected pictures would be made by the plugin
    // under test. It also catches a grid or AV1 file that could not be encoded, as its picture is
    // then null.
    for (auto& [name, photo] : m_photos) {
        photo.shownByLibheifsOwnPlugin = shownByLibheif(photo.file);
        QVERIFY2(!photo.shownByLibheifsOwnPlugin.isNull(), qPrintable(name));
    }
    // Shows that the references above did not come from the plugin.
    QVERIFY(std::strcmp(firstHevcDecoder(), hevcDecoderPlugin().id_name) != 0);
    // Reading any file registers the plugin.
    const HeifPicture any(ByteReader::ofBytes(m_photos.begin()->second.file.constData(),
                                              std::size_t(m_photos.begin()->second.file.size())));
    // Without this the comparisons could pass with libheif's own decoder on both sides.
    QCOMPARE(firstHevcDecoder(), hevcDecoderPlugin().id_name);
}

void HevcDecoderTest::decodesAsLibheifsOwnPlugin() {
    QFETCH(QString, name);
    const Photo& photo = m_photos.at(name);
    // The same call that made the reference, now served by the plugin.
    const QByteArray ours = decodedByLibheif(photo.file);
    QCOMPARE(ours.size(), photo.byLibheifsOwnPlugin.size());
    QVERIFY(ours == photo.byLibheifsOwnPlugin);
}

// Takes every photo, the AV1 one included, because HeifPicture shows those files too.
void HevcDecoderTest::showsWhatLibheifsOwnDecodeShows_data() {
    QTest::addColumn<QString>("name");
    for (const auto& [name, photo] : m_photos)
        QTest::newRow(qPrintable(name)) << name;
}

void HevcDecoderTest::showsWhatLibheifsOwnDecodeShows() {
    QFETCH(QString, name);
    const Photo& photo = m_photos.at(name);
    HeifPicture heif(ByteReader::ofBytes(photo.file.constData(), std::size_t(photo.file.size())));
    QImage shown;
    QCOMPARE(heif.decode(nullptr, shown), HeifOutcome::Decoded);
    const QImage& expected = photo.shownByLibheifsOwnPlugin;
    QCOMPARE(shown.size(), expected.size());
    QCOMPARE(shown.hasAlphaChannel(), expected.hasAlphaChannel());
    // QImage::pixel gives unpremultiplied ARGB whatever the storage format, so the two pictures
    // may be stored differently and still match. The first differing pixel ends the test.
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            if (shown.pixel(x, y) != expected.pixel(x, y))
                QFAIL(qPrintable(QString("at %1, %2: %3 where libheif shows %4")
                                     .arg(x)
                                     .arg(y)
                                     .arg(shown.pixel(x, y), 8, 16)
                                     .arg(expected.pixel(x, y), 8, 16)));
}

void HevcDecoderTest::refusesLengthsThatDoNotHold_data() {
    QTest::addColumn<QByteArray>("data");
    // Whether push_data is expected to accept the bytes. Accepted data must still fail to decode,
    // as no row holds a picture.
    QTest::addColumn<bool>("pushed");

    // A NAL unit's header alone: a video parameter set cut short.
    const QByteArray header = QByteArray::fromHex("4001");
    QTest::newRow("nothing") << QByteArray() << true;
    QTest::newRow("a length cut after three bytes") << lengthOf(2).left(3) << false;
    // Announces three bytes where only the header's two follow.
    QTest::newRow("a length past the end") << lengthOf(3) + header << false;
    // Added to the four bytes of the length itself, this would wrap to 3 in 32 bits and seem to
    // fit in the six bytes given.
    QTest::newRow("a length of four gigabytes") << lengthOf(0xFFFFFFFF) + header << false;
    // The first unit is complete, so the refusal has to come from checking the lengths all the way
    // to the end.
    QTest::newRow("a whole NAL unit, then a cut length")
        << lengthOf(2) + header + lengthOf(9).left(2) << false;
    // Ten bytes whose lengths add up exactly: 4 + 2, then a unit of length zero, which is accepted
    // as well.
    QTest::newRow("NAL units of no picture") << lengthOf(2) + header + lengthOf(0) << true;
}

void HevcDecoderTest::refusesLengthsThatDoNotHold() {
    QFETCH(QByteArray, data);
    QFETCH(bool, pushed);
    const PluginDecode result = throughThePlugin(data);
    // Compares success with expectation both ways: a refusal of well-formed lengths fails the test
    // just as an acceptance of broken ones does.
    QCOMPARE(result.pushed.code == heif_error_Ok, pushed);
    // Without a picture in it, no data decodes.
    if (pushed)
        QVERIFY(result.decoded.code != heif_error_Ok);
}

QTEST_GUILESS_MAIN(HevcDecoderTest)
#include "hevc_decoder_test.moc"
