#include "decoder/decoder.h"

#include "decoder/confinement.h"
#include "decoder/decoder_channel.h"
#include "decoder/shared_pictures.h"
#include "picture/byte_reader.h"
#include "picture/format_decoders.h"
#include "picture/heif_decoder.h"
#include "picture/jpeg_structure.h"
#include "picture/load_failures.h"
#include "picture/picture_bounds.h"
#include "picture/picture_formats.h"
#include "picture/picture_loader.h"
#include "picture/picture_memory.h"
#include "picture/qt_decoder.h"

#include <QBuffer>
#include <QImageReader>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include <libheif/heif.h>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Whether the open file goes to an image plugin: a JPEG does only when it is CMYK, as
// decodeJpeg decides.
bool decodedByImagePlugin(const PictureFormat& format, int file) {
    if (decoderOf(format)->decode == decodeWithImagePlugin)
        return true;
    struct stat status {};
    if (format.name != "jpeg" || ::fstat(file, &status) != 0)
        return false;
    const auto structure =
        readJpegStructure(ByteReader::ofFile(file, std::uint64_t(status.st_size)), false);
    return structure && structure->cmyk;
}

// What decodes load (the image plugins, libheif's decoders), loaded before the filter forbids
// opening files: for every format, or for the one of the open file alone, whose image plugin is
// loaded only if the file goes to it (loading it loads every image plugin).
void loadDecoders(const PictureFormat* only = nullptr, int file = -1) {
    setUpPictureReading();
    if (!only || decoderOf(*only)->decode == decodeHeif)
        heif_init(nullptr);
    if (only && !decodedByImagePlugin(*only, file))
        return;
    for (const PictureFormat& format : pictureFormats()) {
        // The JPEG decoder leaves a CMYK JPEG to the image plugin.
        if ((only && &format != only) ||
            (decoderOf(format)->decode != decodeWithImagePlugin && format.name != "jpeg"))
            continue;
        QBuffer nothing;
        nothing.open(QIODevice::ReadOnly);
        QImageReader(&nothing, QByteArray(format.name.data(), qsizetype(format.name.size())))
            .canRead();
    }
}

[[noreturn]] void end() {
    // No exit handlers: nothing of the decode is worth the time, nor the sanitizers' leak check,
    // which the filter would not let run.
    ::_exit(0);
}

void fail(const std::string& why) {
    DecoderReport report;
    report.kind = DecoderReport::Kind::Failure;
    report.failure = why;
    sendReport(decoderChannel, report);
}

LoadedPicture decode(const DecodeRequest& request, int file, LoadControl& control) {
    if (request.source == DecodeRequest::Source::File)
        return loadOpenPictureFile(file, request.path, &control);
    struct stat status {};
    if (::fstat(file, &status) != 0 || status.st_size <= 0)
        return {QImage(), loadFailure::clipboardWithoutPicture};
    const auto size = std::size_t(status.st_size);
    void* bytes = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, file, 0);
    if (bytes == MAP_FAILED)
        return {QImage(), "la mémoire manque pour décoder l'image."};
    LoadedPicture loaded =
        loadPictureBytes({static_cast<const char*>(bytes), size}, request.mimeType, &control);
    ::munmap(bytes, size);
    return loaded;
}

// Tells the program how far the decode has come, while it runs, and ends the decode when the
// program is gone. (The parent a process dies with is the thread that started it, which ends
// with its load: the program's end is told by the parent changing instead.) A process that
// cannot start its thread decodes all the same, and tells nothing until the end.
class ProgressReporter {
public:
    explicit ProgressReporter(const LoadControl& control) {
        try {
            m_thread = std::thread([this, &control, program = ::getppid()] {
                int told = -1;
                std::unique_lock lock(m_mutex);
                while (!m_done) {
                    if (::getppid() != program)
                        ::_exit(0);
                    const int percent = control.percent.load(std::memory_order_relaxed);
                    if (percent != told) {
                        told = percent;
                        DecoderReport report;
                        report.percent = percent;
                        sendReport(decoderChannel, report);
                    }
                    m_stop.wait_for(lock, std::chrono::milliseconds(20));
                }
            });
        } catch (const std::system_error&) {
        }
    }
    ~ProgressReporter() {
        {
            const std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_stop.notify_one();
        if (m_thread.joinable())
            m_thread.join();
    }
    ProgressReporter(const ProgressReporter&) = delete;
    ProgressReporter& operator=(const ProgressReporter&) = delete;

private:
    std::mutex m_mutex;
    std::condition_variable m_stop;
    bool m_done = false;
    std::thread m_thread;
};

} // namespace

int runDecoder(int argc, char** argv, BeforeDecoding beforeDecoding) {
    keepOnlyTheChannel();
    // Each arena of the allocator reserves 64 MB of address space, one for each thread by
    // default: under the address-space limit, a few shared arenas.
    ::mallopt(M_ARENA_MAX, 8);
    // Loading every decoder is about a fifth of the process's start: a picture named on the
    // command line does not wait for those its format does not need.
    const bool requestAtOnce = argc > 1 && std::strcmp(argv[1], requestAtOnceArgument) == 0;
    if (!requestAtOnce)
        loadDecoders();
    setPictureAllocator(sharedPicture);

    const auto request = receiveRequest(decoderChannel);
    if (!request)
        end();
    // The program's time limit runs from here.
    sendReport(decoderChannel, DecoderReport{});
    setPictureBudget(request->budget);
    limitResources(request->budget);

    int file = request->bytes;
    if (request->source == DecodeRequest::Source::File) {
        OpenedPictureFile opened = openPictureFile(request->path);
        if (opened.file < 0) {
            fail(opened.failure.failure);
            end();
        }
        file = opened.file;
    }
    if (requestAtOnce) {
        if (request->source != DecodeRequest::Source::File)
            loadDecoders();
        else if (const PictureFormat* format = formatOfOpenFile(file, request->path))
            loadDecoders(format, file);
    }
    if (file < 0 || !allowOnlyDecoding()) {
        fail("le décodeur d'images n'a pas pu être mis à l'abri.");
        end();
    }

    LoadControl control;
    LoadedPicture loaded;
    try {
        const ProgressReporter reporter(control);
        if (beforeDecoding)
            beforeDecoding(request->path);
        loaded = decode(*request, file, control);
    } catch (const std::bad_alloc&) {
        loaded = {QImage(), loadFailure::tooLargeForMemory};
    } catch (...) {
        loaded = {QImage(), "l'image est endommagée : son décodage a échoué."};
    }
    if (loaded.picture.isNull()) {
        fail(loaded.failure);
        end();
    }
    DecoderReport report;
    report.kind = DecoderReport::Kind::Picture;
    report.width = loaded.picture.width();
    report.height = loaded.picture.height();
    report.bytesPerLine = loaded.picture.bytesPerLine();
    report.format = int(loaded.picture.format());
    report.incomplete = loaded.incomplete;
    report.pixels = sealedMemoryOf(loaded.picture);
    if (report.pixels < 0) {
        fail(loadFailure::tooLargeForMemory);
        end();
    }
    // Ending would let the pixels' mapping go while the program maps them, and make it wait:
    // the program ends this process once it has them.
    if (sendReport(decoderChannel, report)) {
        char nothing;
        while (::read(decoderChannel, &nothing, 1) > 0) {
        }
    }
    end();
}
