#pragma once

#include <csetjmp>
#include <cstdio>

#include <jerror.h>
#include <jpeglib.h>

// libjpeg reports a failure by calling error_exit, which must not return: the decoder jumps back
// to where it set `jump`. Warnings (stray bytes before a marker, data missing at the end of a cut
// file) are not failures and are not printed.
struct JpegErrors {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    // The first picture row of the row of blocks where the coded data reached the end of the
    // image before the last row, or -1. libjpeg gives every block from there mid-grey.
    int codedDataEndsAtRow = -1;

    // Makes these the errors of a decompressor, before jpeg_create_decompress.
    jpeg_error_mgr* install() {
        jpeg_std_error(&manager);
        manager.error_exit = jumpBack;
        manager.emit_message = noteWarning;
        manager.output_message = [](j_common_ptr) {};
        return &manager;
    }

    [[noreturn]] static void jumpBack(j_common_ptr info) {
        std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1);
    }

    // The end of image is the marker a cut file ends on, as the sources give it.
    static void noteWarning(j_common_ptr info, int level) {
        auto& errors = *reinterpret_cast<JpegErrors*>(info->err);
        if (level < 0)
            ++errors.manager.num_warnings;
        if (level != -1 || !info->is_decompressor || errors.manager.msg_code != JWRN_HIT_MARKER ||
            errors.codedDataEndsAtRow >= 0)
            return;
        const auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
        if (decompress->unread_marker == JPEG_EOI)
            errors.codedDataEndsAtRow = int(decompress->input_iMCU_row) *
                                        decompress->max_v_samp_factor *
                                        decompress->min_DCT_scaled_size;
    }
};
