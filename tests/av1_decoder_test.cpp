// The AV1 decoder on every core shows what libheif's own dav1d plugin shows, sample for sample,
// whether it hands libheif the picture in RGB or leaves the colours to it, and refuses AV1 data
// that holds no picture.
#include "picture/av1_decoder_plugin.h"
#include "picture/heif_decoder.h"
#include "picture/rgb_request.h"

#include "heif_fixtures.h"
#include "heif_grid.h"

#include <QTest>

#include <libheif/heif_plugin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <vector>

namespace {

// libheif's own decode of the file, interleaved at 8 bits, with its alpha if it has one.
QImage decodedByLibheif(const QByteArray& file) {
    heif_context* context = heif_context_alloc();
    QImage picture;
    heif_image_handle* handle = nullptr;
    if (heif_context_read_from_memory_without_copy(context, file.constData(),
                                                   std::size_t(file.size()), nullptr)
                .code == heif_error_Ok &&
        heif_context_get_primary_image_handle(context, &handle).code == heif_error_Ok) {
        const bool alpha = heif_image_handle_has_alpha_channel(handle) != 0;
        heif_image* image = nullptr;
        if (heif_decode_image(handle, &image, heif_colorspace_RGB,
                              alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB,
                              nullptr)
                .code == heif_error_Ok) {
            int stride = 0;
            const std::uint8_t* plane =
                heif_image_get_plane_readonly(image, heif_channel_interleaved, &stride);
            picture = QImage(plane, heif_image_get_width(image, heif_channel_interleaved),
                             heif_image_get_height(image, heif_channel_interleaved), stride,
                             alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888)
                          .convertToFormat(QImage::Format_ARGB32);
            heif_image_release(image);
        }
        heif_image_handle_release(handle);
    }
    heif_context_free(context);
    return picture;
}

QImage decodedByThisProgram(const QByteArray& file) {
    HeifPicture heif(ByteReader::ofBytes(file.constData(), std::size_t(file.size())));
    QImage picture;
    if (heif.decode(nullptr, picture) != HeifOutcome::Decoded)
        return {};
    return picture.convertToFormat(QImage::Format_ARGB32);
}

// Samples of two pictures of one size that differ.
long differing(const QImage& a, const QImage& b) {
    long found = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            found += a.pixel(x, y) != b.pixel(x, y);
    return found;
}

const char* firstAv1Decoder() {
    const heif_decoder_descriptor* first = nullptr;
    return heif_get_decoder_descriptors(heif_compression_AV1, &first, 1) == 1
               ? heif_decoder_descriptor_get_id_name(first)
               : "";
}

// The AV1 data libheif hands its decoder for a file of one picture: the OBUs of its av1C box,
// then the picture's data.
QByteArray av1DataOf(const QByteArray& file) {
    const auto configuration = findBox(file, {"meta", "iprp", "ipco", "av1C"});
    const auto data = findBox(file, {"mdat"});
    if (!configuration || !data)
        return {};
    return file.mid(configuration->begin + 4, configuration->end - configuration->begin - 4) +
           file.mid(data->begin, data->end - data->begin);
}

struct PluginDecode {
    heif_error pushed{};
    heif_error decoded{};
    heif_colorspace colorspace = heif_colorspace_undefined;
};

// The AV1 data through the plugin alone, as libheif hands it over.
PluginDecode throughThePlugin(const QByteArray& data) {
    const heif_decoder_plugin& plugin = av1DecoderPlugin();
    void* decoder = nullptr;
    PluginDecode result;
    result.pushed = plugin.new_decoder(&decoder);
    if (result.pushed.code != heif_error_Ok)
        return result;
    result.pushed = plugin.push_data(decoder, data.constData(), std::size_t(data.size()));
    heif_image* image = nullptr;
    if (result.pushed.code == heif_error_Ok)
        result.decoded = plugin.decode_image(decoder, &image);
    if (image) {
        result.colorspace = heif_image_get_colorspace(image);
        heif_image_release(image);
    }
    plugin.free_decoder(decoder);
    return result;
}

} // namespace

class Av1DecoderTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void showsWhatLibheifsOwnPluginShows_data();
    void showsWhatLibheifsOwnPluginShows();
    void handsRgbOnlyWhenAsked();
    void refusesDataWithoutAPicture_data();
    void refusesDataWithoutAPicture();

private:
    struct Photo {
        QByteArray file;
        QImage byLibheifsOwnPlugin;
    };
    std::map<QString, Photo> m_photos;
};

void Av1DecoderTest::initTestCase() {
    heif_init(nullptr);
    const auto av1 = heif_compression_AV1;
    const auto normal = heif_orientation_normal;
    const auto chroma = [](const char* layout) {
        return std::vector<std::pair<std::string, std::string>>{{"chroma", layout}};
    };
    const std::map<QString, std::pair<HeifFixture, QSize>> fixtures = {
        {"4:2:0", {HeifFixture{av1}, QSize(200, 330)}},
        {"4:2:2",
         {HeifFixture{av1, normal, 8, false, false, false, chroma("422")}, QSize(96, 130)}},
        {"4:4:4",
         {HeifFixture{av1, normal, 8, false, false, false, chroma("444")}, QSize(96, 130)}},
        {"limited range",
         {HeifFixture{av1, normal, 8, false, false, false, {}, false, 6, false}, QSize(130, 97)}},
        {"BT.709, limited range",
         {HeifFixture{av1, normal, 8, false, false, false, {}, false, 1, false}, QSize(130, 97)}},
        {"BT.2020",
         {HeifFixture{av1, normal, 8, false, false, false, {}, false, 9}, QSize(130, 97)}},
        {"unspecified matrix",
         {HeifFixture{av1, normal, 8, false, false, false, {}, false, 2}, QSize(130, 97)}},
        {"YCgCo, left to libheif",
         {HeifFixture{av1, normal, 8, false, false, false, {}, false, 8}, QSize(64, 70)}},
        {"identity matrix, left to libheif",
         {HeifFixture{av1, normal, 8, false, false, false, chroma("444"), false, 0},
          QSize(64, 70)}},
        {"colours described by the coded picture alone",
         {HeifFixture{av1, normal, 8, false, false, false, {}, false, 1, false, false},
          QSize(130, 97)}},
        {"grey", {HeifFixture{av1, normal, 8, false, false, false, {}, true}, QSize(70, 40)}},
        {"turned", {HeifFixture{av1, heif_orientation_rotate_90_cw}, QSize(64, 70)}},
        {"odd sides, cropped", {HeifFixture{av1, normal, 8, false, false, true}, QSize(77, 51)}},
        {"alpha, a plane of its own", {HeifFixture{av1, normal, 8, true}, QSize(100, 70)}},
        // Larger than the tiles of a phone's grid: its decoder is let go only at the next decode.
        {"larger than a tile", {HeifFixture{av1}, QSize(640, 480)}},
    };
    // Decoded by libheif's own plugin before this program's takes over.
    for (const auto& [name, fixture] : fixtures) {
        Photo photo;
        photo.file = encodedHeif(gradients(fixture.second), fixture.first);
        QVERIFY2(!photo.file.isEmpty(), qPrintable(name));
        m_photos[name] = photo;
    }
    // Tiles decoded in parallel share the cores.
    HeifGrid grid{{64, 64}};
    grid.exifOrientation = false;
    grid.format = av1;
    m_photos["grid of 64 x 64 tiles, cut"].file = encodedHeifGrid(gradients({300, 200}), grid);
    for (auto& [name, photo] : m_photos) {
        photo.byLibheifsOwnPlugin = decodedByLibheif(photo.file);
        QVERIFY2(!photo.byLibheifsOwnPlugin.isNull(), qPrintable(name));
    }
    QVERIFY(std::strcmp(firstAv1Decoder(), av1DecoderPlugin().id_name) != 0);
    // Reading any file registers the plugin.
    const HeifPicture any(ByteReader::ofBytes(m_photos.begin()->second.file.constData(),
                                              std::size_t(m_photos.begin()->second.file.size())));
    QCOMPARE(firstAv1Decoder(), av1DecoderPlugin().id_name);
}

void Av1DecoderTest::showsWhatLibheifsOwnPluginShows_data() {
    QTest::addColumn<QString>("name");
    for (const auto& [name, photo] : m_photos)
        QTest::newRow(qPrintable(name)) << name;
}

void Av1DecoderTest::showsWhatLibheifsOwnPluginShows() {
    QFETCH(QString, name);
    const Photo& photo = m_photos.at(name);
    const QImage ours = decodedByThisProgram(photo.file);
    QCOMPARE(ours.size(), photo.byLibheifsOwnPlugin.size());
    const long found = differing(ours, photo.byLibheifsOwnPlugin);
    QVERIFY2(found == 0, qPrintable(QString("%1 pixels differ").arg(found)));
    // Decoded again, once what the first decode left is let go.
    QVERIFY(decodedByThisProgram(photo.file) == ours);
}

void Av1DecoderTest::handsRgbOnlyWhenAsked() {
    const QByteArray data = av1DataOf(m_photos.at("4:2:0").file);
    QVERIFY(!data.isEmpty());
    QCOMPARE(throughThePlugin(data).colorspace, heif_colorspace_YCbCr);
    {
        const RgbRequest request(200, 330, 8, std::nullopt);
        QCOMPARE(throughThePlugin(data).colorspace, heif_colorspace_RGB);
        // Only the next picture: an alpha plane decoded after it stays as it is coded.
        QCOMPARE(throughThePlugin(data).colorspace, heif_colorspace_YCbCr);
    }
    {
        // Of another size than asked, as a turned picture whose size box is turned, into an RGB
        // picture of its own.
        const RgbRequest request(330, 200, 8, std::nullopt);
        QCOMPARE(throughThePlugin(data).colorspace, heif_colorspace_RGB);
    }
    // Colours libheif has rules of its own for stay YCbCr.
    const RgbRequest identity(200, 330, 8, ColourDescription{1, 0, true});
    QCOMPARE(throughThePlugin(data).colorspace, heif_colorspace_YCbCr);
}

void Av1DecoderTest::refusesDataWithoutAPicture_data() {
    QTest::addColumn<QByteArray>("data");

    const QByteArray whole = av1DataOf(m_photos.at("4:2:0").file);
    const auto configuration = findBox(m_photos.at("4:2:0").file, {"meta", "iprp", "ipco", "av1C"});
    QVERIFY(configuration);
    QTest::newRow("nothing") << QByteArray();
    QTest::newRow("bytes of no OBU") << QByteArray(64, '\xFF');
    QTest::newRow("its sequence header only")
        << whole.left(configuration->end - configuration->begin - 4);
    QTest::newRow("cut in its picture") << whole.left(whole.size() / 2);
}

void Av1DecoderTest::refusesDataWithoutAPicture() {
    QFETCH(QByteArray, data);
    const PluginDecode result = throughThePlugin(data);
    QVERIFY(result.pushed.code == heif_error_Ok);
    QVERIFY(result.decoded.code != heif_error_Ok);
}

QTEST_GUILESS_MAIN(Av1DecoderTest)
#include "av1_decoder_test.moc"
