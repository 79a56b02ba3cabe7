/*
 * Reads the first directory of a TIFF in two passes. The first notes, for each tag of interest,
 * the type, count and position of its values without reading them. The second fetches the numbers
 * through numbers(), puts a default where a tag is absent or unusable, and measures the strips or
 * tiles against the size of the file. The byte order found in the first two bytes governs each
 * number read after them.
 */
#include "picture/tiff_structure.h"

#include <algorithm>
#include <vector>

namespace {

struct Field {
    std::uint32_t type = 0;
    std::uint32_t count = 0;
    std::uint64_t valueAt = 0; // where the values are: in the entry, or at its offset
};

// A directory naming more strips than this is not read through.
constexpr std::uint32_t mostStrips = 1000000;

// The values of a field of SHORT or LONG numbers; empty when it has others.
std::vector<std::uint64_t> numbers(const ByteReader& bytes, bool little, const Field& field) {
    std::vector<std::uint64_t> values;
    const unsigned width = field.type == 3 ? 2 : field.type == 4 ? 4 : 0;
    // The count is bounded before anything is reserved, and the product is taken in 64 bits, so a
    // 32-bit count cannot wrap it. An absent field has type 0 and so gives an empty list.
    if (width == 0 || field.count > mostStrips ||
        field.valueAt + std::uint64_t(field.count) * width > bytes.size())
        return values;
    values.reserve(field.count);
    for (std::uint32_t i = 0; i < field.count; ++i) {
        const std::optional<std::uint32_t> value =
            width == 2 ? std::optional<std::uint32_t>(bytes.u16(field.valueAt + 2ull * i, little))
                       : bytes.u32(field.valueAt + 4ull * i, little);
        if (!value)
            return {};
        values.push_back(*value);
    }
    return values;
}

std::uint32_t first(const std::vector<std::uint64_t>& values, std::uint32_t otherwise) {
    return values.empty() ? otherwise : std::uint32_t(values.front());
}

} // namespace

std::optional<TiffStructure> readTiffStructure(const ByteReader& bytes) {
    bool little = true;
    if (bytes.startsWith("MM"))
        little = false;
    else if (!bytes.startsWith("II"))
        return std::nullopt;
    const auto magic = bytes.u16(2, little);
    const auto directory = bytes.u32(4, little);
    // A magic number that could not be read compares unequal to 42, so this covers a file cut
    // short as well.
    if (magic != 42u || !directory)
        return std::nullopt;
    const auto entries = bytes.u16(*directory, little);
    if (!entries)
        return std::nullopt;

    Field width, height, samples, offsets, byteCounts, bits, planar, compression, orientation;
    for (std::uint32_t i = 0; i < *entries; ++i) {
        const std::uint64_t entry = *directory + 2 + 12ull * i;
        const auto tag = bytes.u16(entry, little);
        const auto type = bytes.u16(entry + 2, little);
        const auto count = bytes.u32(entry + 4, little);
        if (!tag || !type || !count)
            return std::nullopt;
        // Types other than SHORT are counted at 4 bytes. For those that are not LONG the position
        // may be wrong, which does not matter since numbers() refuses them.
        const unsigned size = *type == 3 ? 2 : 4;
        Field field{*type, *count, entry + 8};
        // Values of up to 4 bytes sit in the entry itself: two SHORTs do, three take 6 bytes and
        // are found at the offset stored there.
        if (std::uint64_t(*count) * size > 4) {
            const auto at = bytes.u32(entry + 8, little);
            if (!at)
                return std::nullopt;
            field.valueAt = *at;
        }
        switch (*tag) {
        case 256:
            width = field;
            break;
        case 257:
            height = field;
            break;
        case 258:
            bits = field;
            break;
        case 259:
            compression = field;
            break;
        case 274:
            orientation = field;
            break;
        case 277:
            samples = field;
            break;
        // Strips (273, 279) and tiles (324, 325) share the two fields, so the checks below treat
        // them alike.
        case 273:
        case 324:
            offsets = field;
            break;
        case 279:
        case 325:
            byteCounts = field;
            break;
        case 284:
            planar = field;
            break;
        default:
            break;
        }
    }

    TiffStructure structure;
    structure.width = first(numbers(bytes, little, width), 0);
    structure.height = first(numbers(bytes, little, height), 0);
    structure.samplesPerPixel = first(numbers(bytes, little, samples), 1);
    structure.compression = first(numbers(bytes, little, compression), 1);
    const int turn = int(first(numbers(bytes, little, orientation), 1));
    structure.orientation = turn >= 1 && turn <= 8 ? turn : 1;
    const auto bitsPerSample = numbers(bytes, little, bits);
    structure.bitsPerSample = first(bitsPerSample, 1);
    const auto starts = numbers(bytes, little, offsets);
    const auto lengths = numbers(bytes, little, byteCounts);
    structure.whole = !starts.empty() && starts.size() == lengths.size();
    for (std::size_t i = 0; i < std::min(starts.size(), lengths.size()); ++i) {
        const bool within = starts[i] + lengths[i] <= bytes.size();
        structure.whole = structure.whole && within;
        structure.cut = structure.cut || !within;
        // With 1000 bytes in the file, a strip at 900 of length 200 sets cut and counts 100 bytes;
        // one starting at 1000 or later counts none.
        if (starts[i] < bytes.size())
            structure.storedBytes += std::min(lengths[i], bytes.size() - starts[i]);
    }
    // Strips may overlap: they never hold more than the file.
    structure.storedBytes = std::min(structure.storedBytes, bytes.size());
    const auto planes = numbers(bytes, little, planar);
    structure.planarSixteenBits = first(planes, 1) == 2 && structure.bitsPerSample == 16;
    return structure;
}
