/*
 * Gathers a JPEG's size, coding process, EXIF orientation and scan count by stepping a
 * JpegMarkerWalk from segment to segment, without decoding a pixel. Each segment is handled by its
 * marker code, and after a scan header the coded data has to be crossed with skipScanData before
 * next() is asked again. The findings sit in one JpegStructure, returned once the answer is
 * settled or the bytes run out.
 */
#include "picture/jpeg_structure.h"

#include "picture/jpeg_markers.h"
#include "picture/picture_orientation.h"

namespace {

// Frame headers take C0 to CF, less three codes in that range with other uses: C4 (Huffman
// tables), C8 (reserved) and CC (arithmetic conditioning).
bool isFrame(unsigned char code) {
    return code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC;
}

} // namespace

bool startsLikeJpeg(const ByteReader& bytes) {
    return bytes.startsWith("\xFF\xD8\xFF");
}

std::optional<JpegStructure> readJpegStructure(const ByteReader& bytes, bool throughScans) {
    if (!startsLikeJpeg(bytes))
        return std::nullopt;
    JpegMarkerWalk walk(bytes);
    JpegStructure jpeg;
    bool framed = false;
    bool oneScanHoldsAll = false;
    for (;;) {
        const auto header = walk.next();
        // Cut short after its first scan, a JPEG is shown as far as it goes.
        if (!header)
            return jpeg.scans > 0 ? std::optional(jpeg) : std::nullopt;
        jpeg.strayBytes += header->strayBefore;
        const unsigned char code = header->marker.code;
        const ByteReader& segment = header->body;
        if (code == 0xD9)
            return jpeg.scans > 0 ? std::optional(jpeg) : std::nullopt;
        if (code == 0xD8)
            return std::nullopt;

        if (code == 0xDA) {
            if (!framed)
                return std::nullopt;
            ++jpeg.scans;
            if (jpeg.scans == 1) {
                const auto inScan = segment.u8(0);
                // A sequential first scan that names 3 components of 3 leaves nothing for later
                // scans, so the count stops at 1 and the coded data is not read through.
                oneScanHoldsAll = !jpeg.progressive && inScan && *inScan >= jpeg.components;
            }
            if (!throughScans || oneScanHoldsAll || jpeg.scans > mostJpegScans)
                return jpeg;
            if (!walk.skipScanData())
                return jpeg;
        } else if (isFrame(code) && !framed) {
            const auto precision = segment.u8(0);
            const auto height = segment.u16be(1);
            const auto width = segment.u16be(3);
            const auto components = segment.u8(5);
            if (!precision || !height || !width || !components)
                return std::nullopt;
            framed = true;
            jpeg.precision = *precision;
            jpeg.height = *height;
            jpeg.width = *width;
            jpeg.components = *components;
            // C9 and above are the arithmetic codes. C3, C5 to C7, CB and CD to CF end up with
            // supportedProcess false.
            jpeg.arithmetic = code >= 0xC9;
            jpeg.progressive = code == 0xC2 || code == 0xCA;
            jpeg.supportedProcess = code <= 0xC2 || code == 0xC9 || code == 0xCA;
            jpeg.cmyk = jpeg.components == 4;
        } else if (code == 0xE1 && jpeg.orientation == 1 && segment.startsWith({"Exif\0\0", 6})) {
            // Once an orientation other than 1 is found, later Exif segments are not looked at.
            jpeg.orientation = exifOrientation(segment);
        }
    }
}
