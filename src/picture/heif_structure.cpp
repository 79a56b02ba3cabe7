/*
 * Walks the nested boxes of a HEIF file to describe the tile grid of its primary image, to tell
 * whether that image is turned, mirrored or cut, and to recognise the file's kind from its first
 * bytes. boxesIn splits a byte range into boxes, find picks one by type, and Fields reads
 * big-endian numbers inside it. readHeifGrid chains these: the primary item's identifier leads to
 * its type, its tile references, its place in the file and the first tile's properties, and a
 * missing link gives nothing. The kind check stands apart: it compares raw bytes at fixed offsets
 * and needs no box walk.
 */
#include "picture/heif_structure.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <vector>

namespace {

// Boxes looked at in any one container: a file of more is not read as a grid.
constexpr int mostBoxes = 100000;

// Both positions count from the start of the file, not of the container, so a box's payload and
// end can be passed straight back to boxesIn to read its children. The end is exclusive.
struct Box {
    std::uint32_t type = 0;
    std::uint64_t payload = 0; // where its content starts
    std::uint64_t end = 0;
};

// Packs the name as u32be reads it from the file, so types compare as plain numbers: "grid" gives
// 0x67726964. The array of five takes four letters and the closing zero, so a shorter or longer
// literal does not compile.
constexpr std::uint32_t fourCc(const char (&name)[5]) {
    return std::uint32_t(std::uint8_t(name[0])) << 24 | std::uint32_t(std::uint8_t(name[1])) << 16 |
           std::uint32_t(std::uint8_t(name[2])) << 8 | std::uint32_t(std::uint8_t(name[3]));
}

// The boxes of [from, end), in order; those past a box that breaks the structure are left out.
std::vector<Box> boxesIn(const ByteReader& bytes, std::uint64_t from, std::uint64_t end) {
    std::vector<Box> boxes;
    for (std::uint64_t at = from; at + 8 <= end && boxes.size() < mostBoxes;) {
        const auto size32 = bytes.u32be(at), type = bytes.u32be(at + 4);
        if (!size32 || !type)
            break;
        std::uint64_t size = *size32, header = 8;
        // A 32-bit size of 1 means that the real size follows the type in 64 bits, which makes the
        // header 16 bytes long instead of 8.
        if (size == 1) {
            const auto high = bytes.u32be(at + 8), low = bytes.u32be(at + 12);
            if (!high || !low)
                break;
            size = std::uint64_t(*high) << 32 | *low;
            header = 16;
        } else if (size == 0) {
            // A size of 0 means that the box fills the rest of its container, so it is the last
            // one.
            size = end - at;
        }
        // A size below the header's would leave the payload past the box's end, and a size of 0
        // would keep the loop in place. Comparing with end - at, rather than adding size to at,
        // cannot overflow. The walk stops here instead of skipping the box, so the positions of
        // the boxes kept stay true, which propertiesOf relies on.
        if (size < header || size > end - at)
            break;
        boxes.push_back({*type, at + header, at + size});
        at += size;
    }
    return boxes;
}

// The pointer leads into the vector given, so that vector must outlive it and stay unchanged. Of
// several boxes of one type, the first is taken.
const Box* find(const std::vector<Box>& boxes, std::uint32_t type) {
    const auto found = std::find_if(boxes.begin(), boxes.end(),
                                    [type](const Box& box) { return box.type == type; });
    return found == boxes.end() ? nullptr : &*found;
}

// Fields read one after the other; any read past the box sets `failed`.
class Fields {
public:
    Fields(const ByteReader& bytes, std::uint64_t at, std::uint64_t end)
        : m_bytes(bytes), m_at(at), m_end(end) {}

    // Big-endian. A size of 0 reads nothing and gives 0, which is how fields that a box declares
    // absent come out. A failed read leaves the position where it was, so later reads fail too,
    // and callers may read several fields before they look at the flag.
    std::uint64_t number(unsigned size) {
        std::uint64_t value = 0;
        for (unsigned i = 0; i < size; ++i) {
            const auto byte = m_at < m_end ? m_bytes.u8(m_at) : std::nullopt;
            if (!byte) {
                failed = true;
                return 0;
            }
            value = value << 8 | *byte;
            ++m_at;
        }
        return value;
    }
    std::uint32_t u8() { return std::uint32_t(number(1)); }
    std::uint32_t u16() { return std::uint32_t(number(2)); }
    std::uint32_t u32() { return std::uint32_t(number(4)); }
    std::uint64_t at() const { return m_at; }

    bool failed = false;

private:
    // Held by reference: the reader must outlive this object.
    const ByteReader& m_bytes;
    std::uint64_t m_at;
    std::uint64_t m_end;
};

struct Location {
    unsigned method = 0; // 0: in the file, 1: in the idat box
    std::uint64_t firstOffset = 0;
    std::uint64_t length = 0; // of all its extents
};

// Maps each item's identifier to its place. An entry cut short is not stored, while those before
// it are kept; an identifier listed twice keeps its last entry.
std::map<std::uint32_t, Location> locations(const ByteReader& bytes, const Box& iloc) {
    std::map<std::uint32_t, Location> found;
    Fields fields(bytes, iloc.payload, iloc.end);
    // The first four bytes hold the version in the top byte and flags in the other three; the same
    // shift is used for the other versioned boxes below.
    const unsigned version = fields.u32() >> 24;
    const unsigned sizes = fields.u8(), moreSizes = fields.u8();
    // Each half byte is the width in bytes of a field read in the loop: 0x44 means offsets and
    // lengths of 4 bytes each, and a base size of 0 means that no base is stored.
    const unsigned offsetSize = sizes >> 4, lengthSize = sizes & 15, baseSize = moreSizes >> 4;
    const unsigned indexSize = version >= 1 ? moreSizes & 15 : 0;
    const std::uint32_t count = version < 2 ? fields.u16() : fields.u32();
    for (std::uint32_t i = 0; i < count && !fields.failed && found.size() < mostBoxes; ++i) {
        const std::uint32_t id = version < 2 ? fields.u16() : fields.u32();
        Location location;
        if (version >= 1)
            location.method = fields.u16() & 15;
        fields.u16(); // data reference
        const std::uint64_t base = fields.number(baseSize);
        const std::uint32_t extents = fields.u16();
        for (std::uint32_t e = 0; e < extents && !fields.failed; ++e) {
            // Read only to step over it; the width is 0 before version 1, and then nothing is
            // consumed.
            fields.number(indexSize);
            const std::uint64_t offset = fields.number(offsetSize);
            std::uint64_t length = fields.number(lengthSize);
            if (e == 0)
                location.firstOffset = base + offset;
            // A length of 0 runs to the end of the file.
            if (length == 0)
                length = bytes.size() - std::min(bytes.size(), base + offset);
            // Each extent counts for at most the file's size. In a file of 1000 bytes, a length of
            // 0 at offset 700 counts 300, and at offset 1200 it counts 0, since the inner minimum
            // keeps the subtraction from wrapping.
            location.length += std::min(length, bytes.size());
        }
        if (!fields.failed)
            found[id] = location;
    }
    return found;
}

// The properties the item has, in the order its association lists them.
std::vector<Box> propertiesOf(const ByteReader& bytes, const Box& iprp, std::uint32_t item) {
    std::vector<Box> found;
    const auto inProperties = boxesIn(bytes, iprp.payload, iprp.end);
    const Box* ipco = find(inProperties, fourCc("ipco"));
    const Box* ipma = find(inProperties, fourCc("ipma"));
    if (!ipco || !ipma)
        return found;
    const auto properties = boxesIn(bytes, ipco->payload, ipco->end);
    Fields associations(bytes, ipma->payload, ipma->end);
    const std::uint32_t versionAndFlags = associations.u32();
    const unsigned associationVersion = versionAndFlags >> 24;
    const std::uint32_t entries = associations.u32();
    for (std::uint32_t i = 0; i < entries && !associations.failed && i < mostBoxes; ++i) {
        const std::uint32_t id = associationVersion < 1 ? associations.u16() : associations.u32();
        const unsigned count = associations.u8();
        // Entries vary in length, so those of other items must be read through as well to reach
        // the next one.
        for (unsigned a = 0; a < count && !associations.failed; ++a) {
            const std::uint32_t index =
                versionAndFlags & 1 ? associations.u16() & 0x7FFF : associations.u8() & 0x7F;
            // Indices count from 1, and 0 stands for no property. The mask drops the top bit,
            // which marks a property as essential: 0x8003 becomes 3 and picks properties[2].
            if (id == item && index > 0 && index <= properties.size() && !associations.failed)
                found.push_back(properties[index - 1]);
        }
    }
    return found;
}

// The primary item's identifier, from the pitm box of the meta box's boxes.
std::optional<std::uint32_t> primaryItem(const ByteReader& bytes, const std::vector<Box>& inMeta) {
    const Box* pitm = find(inMeta, fourCc("pitm"));
    if (!pitm)
        return std::nullopt;
    Fields fields(bytes, pitm->payload, pitm->end);
    const unsigned version = fields.u32() >> 24;
    const std::uint32_t primary = version == 0 ? fields.u16() : fields.u32();
    if (fields.failed)
        return std::nullopt;
    return primary;
}

} // namespace

std::optional<HeifGridStructure> readHeifGrid(const ByteReader& bytes) {
    const auto top = boxesIn(bytes, 0, bytes.size());
    const Box* meta = find(top, fourCc("meta"));
    if (!meta)
        return std::nullopt;
    // The meta box starts with four bytes of version and flags, and its children come after them.
    // Without the 4, those bytes would be taken for a box's size.
    const auto inMeta = boxesIn(bytes, meta->payload + 4, meta->end);
    const Box* pitm = find(inMeta, fourCc("pitm"));
    const Box* iinf = find(inMeta, fourCc("iinf"));
    const Box* iref = find(inMeta, fourCc("iref"));
    const Box* iprp = find(inMeta, fourCc("iprp"));
    const Box* iloc = find(inMeta, fourCc("iloc"));
    if (!pitm || !iinf || !iref || !iprp || !iloc)
        return std::nullopt;

    const auto primaryId = primaryItem(bytes, inMeta);
    if (!primaryId)
        return std::nullopt;
    const std::uint32_t primary = *primaryId;

    // Item types, from the item information entries.
    std::map<std::uint32_t, std::uint32_t> types;
    Fields info(bytes, iinf->payload, iinf->end);
    const unsigned infoVersion = info.u32() >> 24;
    // The entry count is stepped over, not used: the entries are boxes themselves, and the end of
    // iinf bounds them. This read must come before info.at(), which then points at the first
    // entry.
    info.number(infoVersion == 0 ? 2 : 4);
    if (info.failed)
        return std::nullopt;
    for (const Box& entry : boxesIn(bytes, info.at(), iinf->end)) {
        if (entry.type != fourCc("infe"))
            continue;
        Fields fields(bytes, entry.payload, entry.end);
        const unsigned version = fields.u32() >> 24;
        // Entries before version 2 carry no four-character item type.
        if (version < 2)
            continue;
        const std::uint32_t id = version == 2 ? fields.u16() : fields.u32();
        fields.u16(); // protection
        const std::uint32_t type = fields.u32();
        if (!fields.failed)
            types[id] = type;
    }
    // An item without an entry gets type 0 here, which differs from "grid" and so gives nothing.
    if (types[primary] != fourCc("grid"))
        return std::nullopt;

    // The grid's tiles, in order.
    std::vector<std::uint32_t> tiles;
    Fields references(bytes, iref->payload, iref->end);
    const unsigned referenceVersion = references.u32() >> 24;
    const unsigned idSize = referenceVersion == 0 ? 2 : 4;
    for (const Box& reference : boxesIn(bytes, references.at(), iref->end)) {
        Fields fields(bytes, reference.payload, reference.end);
        const auto from = std::uint32_t(fields.number(idSize));
        const std::uint32_t count = fields.u16();
        // The reference box's own type says what kind of reference it is; dimg lists the images
        // that the item is derived from, here the tiles.
        if (reference.type != fourCc("dimg") || from != primary)
            continue;
        for (std::uint32_t i = 0; i < count && !fields.failed; ++i)
            tiles.push_back(std::uint32_t(fields.number(idSize)));
        // A list cut short is refused whole, so the number of references is never a partial count.
        if (fields.failed)
            return std::nullopt;
        break;
    }
    if (tiles.empty())
        return std::nullopt;

    const auto located = locations(bytes, *iloc);
    const auto gridAt = located.find(primary);
    if (gridAt == located.end())
        return std::nullopt;
    std::uint64_t gridData = gridAt->second.firstOffset;
    if (gridAt->second.method == 1) {
        const Box* idat = find(inMeta, fourCc("idat"));
        if (!idat)
            return std::nullopt;
        // With method 1 the offset counts from the start of the idat content, not of the file.
        gridData += idat->payload;
    } else if (gridAt->second.method != 0) {
        return std::nullopt;
    }
    HeifGridStructure grid;
    Fields gridFields(bytes, gridData, bytes.size());
    gridFields.u8(); // version
    const unsigned flags = gridFields.u8();
    // Rows and columns are stored less one: a byte of 5 means 6 rows, and the range is 1 to 256.
    grid.rows = gridFields.u8() + 1;
    grid.columns = gridFields.u8() + 1;
    const unsigned sideSize = flags & 1 ? 4 : 2;
    grid.width = std::uint32_t(gridFields.number(sideSize));
    grid.height = std::uint32_t(gridFields.number(sideSize));
    if (gridFields.failed)
        return std::nullopt;
    grid.tileReferences = std::uint32_t(tiles.size());
    grid.av1 = types[tiles.front()] == fourCc("av01");
    // For tiles 2, 3, 3 of 100 and 50 bytes, tileReferences is 3 and distinctTileBytes is 150. A
    // tile without a location adds nothing.
    const std::set<std::uint32_t> distinct(tiles.begin(), tiles.end());
    for (const std::uint32_t tile : distinct)
        if (const auto at = located.find(tile); at != located.end())
            grid.distinctTileBytes += at->second.length;

    // The first tile's size, from the properties associated with it.
    for (const Box& property : propertiesOf(bytes, *iprp, tiles.front())) {
        if (property.type != fourCc("ispe"))
            continue;
        // The 4 steps over version and flags; width and height follow. If the tile has several
        // ispe properties, the last one counts.
        Fields size(bytes, property.payload + 4, property.end);
        grid.tileWidth = size.u32();
        grid.tileHeight = size.u32();
        if (size.failed)
            return std::nullopt;
    }
    // Also reached with zeros when the first tile has no ispe property.
    if (grid.tileWidth == 0 || grid.tileHeight == 0)
        return std::nullopt;
    return grid;
}

bool heifPrimaryIsTransformed(const ByteReader& bytes) {
    const auto top = boxesIn(bytes, 0, bytes.size());
    const Box* meta = find(top, fourCc("meta"));
    if (!meta)
        return true;
    const auto inMeta = boxesIn(bytes, meta->payload + 4, meta->end);
    const auto primary = primaryItem(bytes, inMeta);
    const Box* iprp = find(inMeta, fourCc("iprp"));
    if (!primary || !iprp)
        return true;
    const auto properties = propertiesOf(bytes, *iprp, *primary);
    return std::any_of(properties.begin(), properties.end(), [](const Box& property) {
        return property.type == fourCc("irot") || property.type == fourCc("imir") ||
               property.type == fourCc("clap");
    });
}

namespace {

// Compares exactly four bytes, which need no closing zero but must all be readable.
HeifKind kindOfBrand(const unsigned char* brand) {
    const auto is = [brand](const char* name) { return std::memcmp(brand, name, 4) == 0; };
    for (const char* hevc : {"heic", "heix", "heim", "heis", "hevc", "hevx", "hevm", "hevs"})
        if (is(hevc))
            return HeifKind::Heic;
    if (is("avif") || is("avis"))
        return HeifKind::Avif;
    return HeifKind::None;
}

std::uint32_t bigEndian32(const unsigned char* bytes) {
    return std::uint32_t(bytes[0]) << 24 | std::uint32_t(bytes[1]) << 16 |
           std::uint32_t(bytes[2]) << 8 | bytes[3];
}

// The 64 bytes leave room for 12 compatible brands, at offsets 16 to 60; brands further on are not
// looked at. A shorter file is read whole.
HeifKind heifKindOfStart(const ByteReader& bytes) {
    unsigned char start[64] = {};
    const auto count = std::size_t(std::min<std::uint64_t>(sizeof start, bytes.size()));
    return bytes.read(0, start, count) ? heifKindOf(start, count) : HeifKind::None;
}

} // namespace

HeifKind heifKindOf(const unsigned char* bytes, std::size_t size) {
    // The 16 bytes cover the box size, "ftyp", the major brand and the minor version, so the fixed
    // offsets below need no further check.
    if (size < 16 || std::memcmp(bytes + 4, "ftyp", 4) != 0)
        return HeifKind::None;
    if (const HeifKind major = kindOfBrand(bytes + 8); major != HeifKind::None)
        return major;
    // Brands stop at the box's end or at the bytes given, whichever comes first. A box of 28 bytes
    // has brands at 16, 20 and 24; with a major brand of no known kind, the first of these that
    // names one decides.
    const std::size_t boxEnd = std::min<std::size_t>(bigEndian32(bytes), size);
    for (std::size_t brand = 16; brand + 4 <= boxEnd; brand += 4)
        if (const HeifKind compatible = kindOfBrand(bytes + brand); compatible != HeifKind::None)
            return compatible;
    return HeifKind::None;
}

bool looksLikeHeic(const ByteReader& bytes) {
    return heifKindOfStart(bytes) == HeifKind::Heic;
}

bool looksLikeAvif(const ByteReader& bytes) {
    return heifKindOfStart(bytes) == HeifKind::Avif;
}
