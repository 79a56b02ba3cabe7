#pragma once

#include "picture/byte_reader.h"
#include "picture/decoded_picture.h"
#include "picture/heif_structure.h"
#include "picture/load_control.h"
#include "picture/picture_format.h"
#include "picture/picture_header.h"

#include <QImage>

#include <cstddef>
#include <cstdint>

#include <memory>
#include <optional>

struct heif_context;
struct heif_image_handle;
struct HeifFileSource;

enum class HeifOutcome {
    Decoded,
    Damaged,     // its structure or its coded picture cannot be read
    Unsupported, // a kind of HEIF that the decoders do not handle
    TooLarge,    // a side over what the decoder accepts
    OutOfMemory, // no room for the picture
    Abandoned,   // given up at the caller's request
};

// A HEIF or AVIF file whose structure has been read: the primary image's size as shown, before
// any pixel is decoded. Auxiliary images (depth, alpha planes of their own) and thumbnails are
// never decoded for themselves.
class HeifPicture {
public:
    // What a decode holds at once, per pixel of the picture: the decoder's planes (up to 16 bits
    // a sample), its 8-bit interleaved copy and the picture handed back.
    static constexpr int bytesAPixelWhileDecoding = 14;

    // Reads the boxes of the file a part at a time: the file is never read whole.
    explicit HeifPicture(const ByteReader& bytes);
    ~HeifPicture();
    HeifPicture(const HeifPicture&) = delete;
    HeifPicture& operator=(const HeifPicture&) = delete;

    // Decoded when the structure was read and a decoder exists for it.
    HeifOutcome status() const { return m_status; }
    // As shown: after the rotation, mirror and clean aperture of the file.
    int width() const;
    int height() const;

    // The primary image with its transformations applied, at 8 bits a channel (10 and 12 bits
    // are reduced), 32-bit colour with the alpha when it has one. Reports progress to control,
    // and stops before and after the coded picture's decode when control abandons it.
    HeifOutcome decode(LoadControl* control, QImage& picture);

private:
    std::unique_ptr<HeifFileSource> m_source;
    heif_context* m_context = nullptr;
    heif_image_handle* m_primary = nullptr;
    HeifOutcome m_status = HeifOutcome::Damaged;
};

// How the decoder reads HEIC (and HEIF) and AVIF. The picture is turned, mirrored and cropped as
// the file says.
std::optional<PictureHeader> heifHeader(const ByteReader& bytes);
DecodedPicture decodeHeif(const ByteReader& bytes, const PictureFormat& format,
                          const PictureHeader& header, LoadControl* control);
