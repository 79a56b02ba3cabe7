#pragma once

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

// libjpeg reports a failure by calling error_exit, which must not return: the decoder jumps back
// to where it set `jump`. Warnings (stray bytes before a marker, data missing at the end of a cut
// file) are not failures and are not printed.
struct JpegErrors {
    jpeg_error_mgr manager;
    std::jmp_buf jump;

    // Makes these the errors of a decompressor, before jpeg_create_decompress.
    jpeg_error_mgr* install() {
        jpeg_std_error(&manager);
        manager.error_exit = jumpBack;
        manager.output_message = [](j_common_ptr) {};
        return &manager;
    }

    [[noreturn]] static void jumpBack(j_common_ptr info) {
        std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1);
    }
};
