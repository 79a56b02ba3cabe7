#pragma once

// HEIC files as phones write them: a grid of tiles coded one by one, turned by an irot box,
// cropped by the grid's own size or a clean aperture, with an EXIF item; AVIF files likewise.
// libheif's encoder writes no grid, so each tile is coded by it as a picture of its own and the
// grid's boxes are written here.

#include "heif_fixtures.h"

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QSize>

#include <cstdint>
#include <optional>
#include <vector>

// Big-endian fields and ISO boxes, as HEIF stores them.
class BoxWriter {
public:
    BoxWriter& u8(unsigned value) {
        m_bytes.append(char(value & 0xFF));
        return *this;
    }
    BoxWriter& u16(unsigned value) { return u8(value >> 8).u8(value); }
    BoxWriter& u32(std::uint32_t value) { return u16(value >> 16).u16(value & 0xFFFF); }
    BoxWriter& bytes(const QByteArray& more) {
        m_bytes.append(more);
        return *this;
    }
    // A box of this type around what the writer holds.
    QByteArray box(const char* type) const {
        return BoxWriter()
            .u32(std::uint32_t(8 + m_bytes.size()))
            .bytes(type)
            .bytes(m_bytes)
            .m_bytes;
    }
    // A full box: its version and flags, then what the writer holds.
    QByteArray fullBox(const char* type, unsigned version, std::uint32_t flags = 0) const {
        return BoxWriter().u32(version << 24 | flags).bytes(m_bytes).box(type);
    }
    const QByteArray& written() const { return m_bytes; }

private:
    QByteArray m_bytes;
};

// Where a box's payload lies in a file: its first byte and its end.
struct BoxPayload {
    qsizetype begin = 0;
    qsizetype end = 0;
};

// The payload of the first box of this type found by descending through the named containers
// from [begin, end): meta's version and flags are skipped.
inline std::optional<BoxPayload> findBox(const QByteArray& file, const QByteArrayList& path,
                                         qsizetype begin = 0, qsizetype end = -1) {
    if (end < 0)
        end = file.size();
    for (qsizetype at = begin; at + 8 <= end;) {
        const auto* start = reinterpret_cast<const uchar*>(file.constData() + at);
        const qsizetype size =
            qsizetype(std::uint32_t(start[0]) << 24 | std::uint32_t(start[1]) << 16 |
                      std::uint32_t(start[2]) << 8 | start[3]);
        if (size < 8 || at + size > end)
            return std::nullopt;
        if (file.mid(at + 4, 4) == path.front()) {
            const qsizetype payload = at + 8 + (path.front() == "meta" ? 4 : 0);
            if (path.size() == 1)
                return BoxPayload{payload, at + size};
            return findBox(file, path.mid(1), payload, at + size);
        }
        at += size;
    }
    return std::nullopt;
}

struct HeifGrid {
    QSize tile{512, 512};
    int bitDepth = 8;
    // How the grid is turned to be shown (irot, anticlockwise quarter turns).
    int anticlockwiseQuarterTurns = 0;
    // A clean aperture on the grid: the part shown, before the turn; empty for the whole grid.
    QRect cleanAperture = {};
    // An EXIF item whose orientation tag says the picture is turned, as phones write it beside
    // their irot box: it must not turn the picture a second time.
    bool exifOrientation = true;
    // For files built to exhaust memory and time: the grid's and its tiles' sizes as the boxes
    // claim them (empty: as coded), and how many coded tiles its cells name in turn (0: each
    // cell its own).
    QSize claimedGrid = {};
    QSize claimedTile = {};
    int distinctTiles = 0;
    // HEVC tiles in a HEIC file, or AV1 tiles in an AVIF file.
    heif_compression_format format = heif_compression_HEVC;
};

namespace heif_grid_detail {

// EXIF as a phone writes it: the offset of its TIFF header, then that header and one directory
// holding the orientation tag (6: turned a quarter clockwise).
inline QByteArray exif() {
    BoxWriter tiff;
    tiff.u32(0).bytes("MM").u16(42).u32(8).u16(1).u16(0x0112).u16(3).u32(1).u16(6).u16(0).u32(0);
    return tiff.written();
}

} // namespace heif_grid_detail

// The picture cut into tiles from its top-left corner, each coded by libheif's encoder;
// the grid's size is the picture's, so the last column and row of tiles may be cut by it.
// Empty when a tile cannot be coded.
inline QByteArray encodedHeifGrid(const QImage& picture, const HeifGrid& how) {
    const int columns = (picture.width() + how.tile.width() - 1) / how.tile.width();
    const int rows = (picture.height() + how.tile.height() - 1) / how.tile.height();
    const bool av1 = how.format == heif_compression_AV1;
    QByteArray parameterSets;
    std::vector<QByteArray> tiles;
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column) {
            // Beyond the picture a tile repeats nothing: it is black, as a phone's often is.
            QImage tile(how.tile, QImage::Format_ARGB32);
            tile.fill(Qt::black);
            const QImage part = picture.copy(
                QRect(QPoint(column * how.tile.width(), row * how.tile.height()), how.tile));
            for (int y = 0; y < tile.height(); ++y)
                for (int x = 0; x < tile.width(); ++x)
                    if (column * how.tile.width() + x < picture.width() &&
                        row * how.tile.height() + y < picture.height())
                        tile.setPixel(x, y, part.pixel(x, y));
            const QByteArray coded =
                encodedHeif(tile, HeifFixture{how.format, heif_orientation_normal, how.bitDepth});
            const auto configuration =
                findBox(coded, {"meta", "iprp", "ipco", av1 ? "av1C" : "hvcC"});
            const auto data = findBox(coded, {"mdat"});
            if (!configuration || !data)
                return {};
            // One encoder with one setting writes the same parameter sets for every tile.
            const QByteArray sets =
                coded.mid(configuration->begin - 8, configuration->end - configuration->begin + 8);
            if (!parameterSets.isEmpty() && sets != parameterSets)
                return {};
            parameterSets = sets;
            tiles.push_back(coded.mid(data->begin, data->end - data->begin));
        }

    if (how.distinctTiles > 0)
        tiles.resize(std::size_t(how.distinctTiles));
    const int tileCount = int(tiles.size()), cells = rows * columns;
    const QSize gridSize = how.claimedGrid.isEmpty() ? picture.size() : how.claimedGrid;
    const QSize tileSize = how.claimedTile.isEmpty() ? how.tile : how.claimedTile;
    const unsigned gridId = unsigned(tileCount) + 1, exifId = gridId + 1;
    QByteArray gridData = BoxWriter()
                              .u8(0)
                              .u8(0)
                              .u8(unsigned(rows - 1))
                              .u8(unsigned(columns - 1))
                              .u16(unsigned(gridSize.width()))
                              .u16(unsigned(gridSize.height()))
                              .written();
    std::vector<QByteArray> data = tiles;
    data.push_back(gridData);
    if (how.exifOrientation)
        data.push_back(heif_grid_detail::exif());

    // Properties, numbered from 1: parameter sets, tile size, grid size, then the crop and the
    // turn, in the order they apply.
    QByteArray properties = parameterSets;
    properties += BoxWriter()
                      .u32(std::uint32_t(tileSize.width()))
                      .u32(std::uint32_t(tileSize.height()))
                      .fullBox("ispe", 0);
    properties += BoxWriter()
                      .u32(std::uint32_t(gridSize.width()))
                      .u32(std::uint32_t(gridSize.height()))
                      .fullBox("ispe", 0);
    std::vector<unsigned> gridProperties = {3};
    unsigned next = 4;
    if (!how.cleanAperture.isEmpty()) {
        // Width, height and the centre's offset from the picture's centre, as fractions.
        const QRect kept = how.cleanAperture;
        properties += BoxWriter()
                          .u32(std::uint32_t(kept.width()))
                          .u32(1)
                          .u32(std::uint32_t(kept.height()))
                          .u32(1)
                          .u32(std::uint32_t(2 * kept.left() + kept.width() - picture.width()))
                          .u32(2)
                          .u32(std::uint32_t(2 * kept.top() + kept.height() - picture.height()))
                          .u32(2)
                          .box("clap");
        gridProperties.push_back(0x80 | next++);
    }

    if (how.anticlockwiseQuarterTurns) {
        properties += BoxWriter().u8(unsigned(how.anticlockwiseQuarterTurns & 3)).box("irot");
        gridProperties.push_back(0x80 | next++);
    }
    const auto meta = [&](std::uint32_t dataStart) {
        BoxWriter items;
        items.u16(unsigned(data.size()));
        for (int t = 0; t < tileCount; ++t)
            items.bytes(BoxWriter()
                            .u16(unsigned(t + 1))
                            .u16(0)
                            .bytes(av1 ? "av01" : "hvc1")
                            .u8(0)
                            .fullBox("infe", 2, 1));
        items.bytes(BoxWriter().u16(gridId).u16(0).bytes("grid").u8(0).fullBox("infe", 2));
        if (how.exifOrientation)
            items.bytes(BoxWriter().u16(exifId).u16(0).bytes("Exif").u8(0).fullBox("infe", 2));

        BoxWriter tilesOfGrid;
        tilesOfGrid.u16(gridId).u16(unsigned(cells));
        for (int cell = 0; cell < cells; ++cell)
            tilesOfGrid.u16(unsigned(cell % tileCount + 1));
        BoxWriter references;
        references.bytes(tilesOfGrid.box("dimg"));
        if (how.exifOrientation)
            references.bytes(BoxWriter().u16(exifId).u16(1).u16(gridId).box("cdsc"));

        BoxWriter associations;
        associations.u32(std::uint32_t(tileCount + 1));
        for (int t = 0; t < tileCount; ++t)
            associations.u16(unsigned(t + 1)).u8(2).u8(0x80 | 1).u8(2);
        associations.u16(gridId).u8(unsigned(gridProperties.size()));
        for (const unsigned property : gridProperties)
            associations.u8(property);

        BoxWriter locations;
        locations.u8(0x44).u8(0).u16(unsigned(data.size()));
        std::uint32_t offset = dataStart;
        for (std::size_t i = 0; i < data.size(); ++i) {
            locations.u16(unsigned(i + 1))
                .u16(0)
                .u16(1)
                .u32(offset)
                .u32(std::uint32_t(data[i].size()));
            offset += std::uint32_t(data[i].size());
        }

        return BoxWriter()
            .bytes(BoxWriter().u32(0).bytes("pict").u32(0).u32(0).u32(0).u8(0).fullBox("hdlr", 0))
            .bytes(BoxWriter().u16(gridId).fullBox("pitm", 0))
            .bytes(items.fullBox("iinf", 0))
            .bytes(references.fullBox("iref", 0))
            .bytes(BoxWriter()
                       .bytes(BoxWriter().bytes(properties).box("ipco"))
                       .bytes(associations.fullBox("ipma", 0))
                       .box("iprp"))
            .bytes(locations.fullBox("iloc", 0))
            .fullBox("meta", 0);
    };
    const char* brand = av1 ? "avif" : "heic";
    const QByteArray fileType =
        BoxWriter().bytes(brand).u32(0).bytes("mif1").bytes(brand).box("ftyp");
    const std::uint32_t dataStart = std::uint32_t(fileType.size() + meta(0).size() + 8);
    BoxWriter media;
    for (const QByteArray& part : data)
        media.bytes(part);
    return fileType + meta(dataStart) + media.box("mdat");
}
