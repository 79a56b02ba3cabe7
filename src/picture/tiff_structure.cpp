#include "picture/tiff_structure.h"

#include <vector>

#include <unistd.h>

namespace {

class Reader {
public:
    Reader(int file, std::uint64_t size) : m_file(file), m_size(size) {}
    bool little = true;

    std::optional<std::uint32_t> u16(std::uint64_t at) const {
        unsigned char b[2];
        if (!read(at, b, 2))
            return std::nullopt;
        return little ? std::uint32_t(b[0] | b[1] << 8) : std::uint32_t(b[0] << 8 | b[1]);
    }
    std::optional<std::uint32_t> u32(std::uint64_t at) const {
        unsigned char b[4];
        if (!read(at, b, 4))
            return std::nullopt;
        return little ? std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 |
                            std::uint32_t(b[3]) << 24
                      : std::uint32_t(b[3]) | std::uint32_t(b[2]) << 8 | std::uint32_t(b[1]) << 16 |
                            std::uint32_t(b[0]) << 24;
    }
    bool read(std::uint64_t at, unsigned char* into, std::size_t count) const {
        return at + count <= m_size &&
               ::pread(m_file, into, count, static_cast<off_t>(at)) == ssize_t(count);
    }

private:
    int m_file;
    std::uint64_t m_size;
};

struct Field {
    std::uint32_t type = 0;
    std::uint32_t count = 0;
    std::uint64_t valueAt = 0; // where the values are: in the entry, or at its offset
};

// The values of a field of SHORT or LONG numbers; empty when it has others.
std::vector<std::uint64_t> numbers(const Reader& reader, const Field& field) {
    std::vector<std::uint64_t> values;
    const unsigned width = field.type == 3 ? 2 : field.type == 4 ? 4 : 0;
    if (width == 0 || field.count > 1000000)
        return values;
    for (std::uint32_t i = 0; i < field.count; ++i) {
        const auto value = width == 2 ? reader.u16(field.valueAt + 2ull * i)
                                      : reader.u32(field.valueAt + 4ull * i);
        if (!value)
            return {};
        values.push_back(*value);
    }
    return values;
}

} // namespace

std::optional<TiffStructure> readTiffStructure(int file, std::uint64_t fileSize) {
    Reader reader(file, fileSize);
    unsigned char order[2];
    if (!reader.read(0, order, 2))
        return std::nullopt;
    if (order[0] == 'M' && order[1] == 'M')
        reader.little = false;
    else if (order[0] != 'I' || order[1] != 'I')
        return std::nullopt;
    const auto magic = reader.u16(2);
    const auto directory = reader.u32(4);
    const auto entries = directory ? reader.u16(*directory) : std::nullopt;
    if (magic != 42u || !entries)
        return std::nullopt;

    Field offsets, byteCounts, bits, planar;
    for (std::uint32_t i = 0; i < *entries; ++i) {
        const std::uint64_t entry = *directory + 2 + 12ull * i;
        const auto tag = reader.u16(entry);
        const auto type = reader.u16(entry + 2);
        const auto count = reader.u32(entry + 4);
        if (!tag || !type || !count)
            return std::nullopt;
        const unsigned width = *type == 3 ? 2 : 4;
        Field field{*type, *count, entry + 8};
        if (std::uint64_t(*count) * width > 4) {
            const auto at = reader.u32(entry + 8);
            if (!at)
                return std::nullopt;
            field.valueAt = *at;
        }
        switch (*tag) {
        case 258:
            bits = field;
            break;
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
    const auto starts = numbers(reader, offsets);
    const auto lengths = numbers(reader, byteCounts);
    structure.whole = !starts.empty() && starts.size() == lengths.size();
    for (std::size_t i = 0; structure.whole && i < starts.size(); ++i)
        structure.whole = starts[i] + lengths[i] <= fileSize;
    const auto bitsPerSample = numbers(reader, bits);
    const auto planes = numbers(reader, planar);
    structure.planarSixteenBits =
        !planes.empty() && planes[0] == 2 && !bitsPerSample.empty() && bitsPerSample[0] == 16;
    return structure;
}
