#include "decoder/decoder_process.h"

#include "decoder/decoder.h"
#include "decoder/decoder_channel.h"
#include "picture/load_failures.h"
#include "picture/picture_bounds.h"

#include <QImage>
#include <QThreadPool>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include <climits>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// A killed process stuck in the file system (a share that never answers) dies only once the
// file system lets it go. It is waited for a second at most, about what a decoder holding much
// memory takes to give it back on a loaded machine; then it is reaped when a later decoder starts
// or ends, so that no load and no place among the decodes stays held by it.
std::mutex unreapedMutex;
std::vector<pid_t> unreaped;

void reapEnded() {
    const std::lock_guard lock(unreapedMutex);
    std::erase_if(unreaped, [](pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) != 0; });
}

int reapKilled(pid_t pid) {
    int status = 0;
    for (int tries = 0; tries < 1000; ++tries) {
        const pid_t reaped = ::waitpid(pid, &status, WNOHANG);
        if (reaped == pid || (reaped < 0 && errno != EINTR))
            return status;
        if (reaped == 0)
            ::usleep(1000);
    }
    const std::lock_guard lock(unreapedMutex);
    unreaped.push_back(pid);
    return status;
}

using Clock = std::chrono::steady_clock;

const char* const damaged = "l'image est endommagée : son décodeur s'est arrêté sur elle.";
const char* const notAnswering = "le fichier ou son décodage ne répond pas.";
const char* const noDecoder = "le décodeur d'images ne peut pas être lancé.";
const char* const notAsked = "le décodeur d'images n'a pas pu recevoir la demande.";

// Beyond its budget, what a decoder process holds of its own: the libraries, Qt, its stacks.
constexpr std::uint64_t residentAllowance = 256ull << 20;
constexpr auto watchInterval = std::chrono::milliseconds(10);

std::mutex settingsMutex;
std::string decoderProgram;
std::chrono::milliseconds timeLimit{30000};

std::string programBesideThisOne() {
    std::error_code failure;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", failure);
    return (failure ? std::filesystem::path() : self.parent_path()) / "tiravel-decoder";
}

std::string programToStart() {
    const std::lock_guard lock(settingsMutex);
    if (decoderProgram.empty())
        decoderProgram = programBesideThisOne();
    return decoderProgram;
}

// The environment without what leads to the display or the session's bus.
std::vector<std::string> decoderEnvironment() {
    static const std::array<std::string_view, 6> withheld = {
        "DISPLAY=",    "WAYLAND_DISPLAY=",          "WAYLAND_SOCKET=",
        "XAUTHORITY=", "DBUS_SESSION_BUS_ADDRESS=", "XDG_RUNTIME_DIR="};
    std::vector<std::string> kept;
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string_view variable(*entry);
        bool withhold = false;
        for (const std::string_view name : withheld)
            withhold = withhold || variable.substr(0, name.size()) == name;
        if (!withhold)
            kept.emplace_back(variable);
    }
    return kept;
}

class DecoderProcess {
public:
    // With requestAtOnce, its request follows at once: see decoder.h.
    static std::optional<DecoderProcess> start(bool requestAtOnce = false) {
        reapEnded();
        const std::string program = programToStart();
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0)
            return std::nullopt;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pair[1], decoderChannel);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addclosefrom_np(&actions, decoderChannel + 1);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t none, all;
        sigemptyset(&none);
        sigfillset(&all);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setsigdefault(&attributes, &all);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        std::vector<std::string> environment = decoderEnvironment();
        std::vector<char*> variables;
        for (std::string& variable : environment)
            variables.push_back(variable.data());
        variables.push_back(nullptr);
        std::string name = program, atOnce = requestAtOnceArgument;
        char* arguments[] = {name.data(), requestAtOnce ? atOnce.data() : nullptr, nullptr};
        pid_t pid = -1;
        const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, &attributes, arguments,
                                          variables.data());
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        ::close(pair[1]);
        if (spawned != 0) {
            ::close(pair[0]);
            return std::nullopt;
        }
        return DecoderProcess(pid, pair[0]);
    }

    DecoderProcess(DecoderProcess&& other) noexcept
        : m_pid(std::exchange(other.m_pid, -1)), m_channel(std::exchange(other.m_channel, -1)) {}
    DecoderProcess& operator=(DecoderProcess&& other) noexcept {
        std::swap(m_pid, other.m_pid);
        std::swap(m_channel, other.m_channel);
        return *this;
    }
    ~DecoderProcess() { end(); }

    int channel() const { return m_channel; }
    bool alive() const { return m_pid > 0 && ::waitpid(m_pid, nullptr, WNOHANG) == 0; }

    std::uint64_t residentBytes() const {
        std::ifstream statm("/proc/" + std::to_string(m_pid) + "/statm");
        std::uint64_t size = 0, resident = 0;
        statm >> size >> resident;
        return resident * std::uint64_t(::sysconf(_SC_PAGESIZE));
    }

    // Killed, if it is not yet, and reaped: how it ended.
    int end() {
        int status = 0;
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            status = reapKilled(m_pid);
            m_pid = -1;
            reapEnded();
        }
        if (m_channel >= 0)
            ::close(std::exchange(m_channel, -1));
        return status;
    }

    // How it ended on its own, within `grace`; nothing when it had not, and then it is ended.
    // Never waited for longer: a process that closed its channel, or said what is not a
    // message, may still be running.
    std::optional<int> endedWithin(std::chrono::milliseconds grace) {
        const Clock::time_point until = Clock::now() + grace;
        while (m_pid > 0) {
            int status = 0;
            const pid_t reaped = ::waitpid(m_pid, &status, WNOHANG);
            if (reaped == m_pid) {
                m_pid = -1;
                end();
                return status;
            }
            if ((reaped < 0 && errno != EINTR) || Clock::now() >= until)
                break;
            if (reaped == 0)
                ::usleep(1000);
        }
        end();
        return std::nullopt;
    }

private:
    DecoderProcess(pid_t pid, int channel) : m_pid(pid), m_channel(channel) {}

    pid_t m_pid = -1;
    int m_channel = -1;
};

std::mutex warmMutex;
std::optional<DecoderProcess> warm;

void startWarm() {
    {
        const std::lock_guard lock(warmMutex);
        if (warm)
            return;
    }
    std::optional<DecoderProcess> started = DecoderProcess::start();
    const std::lock_guard lock(warmMutex);
    if (!warm)
        warm = std::move(started);
}

// The process of the next load starts on Qt's pool once this load has its result, off the way
// of the result and of the decode.
struct NextDecoderStarter {
    ~NextDecoderStarter() { QThreadPool::globalInstance()->start(startWarm); }
};

std::optional<DecoderProcess> takeDecoder() {
    std::optional<DecoderProcess> taken;
    {
        const std::lock_guard lock(warmMutex);
        taken = std::exchange(warm, std::nullopt);
    }
    if (!taken || !taken->alive())
        taken = DecoderProcess::start();
    return taken;
}

void endInTheBackground(DecoderProcess process) {
    auto ending = std::make_shared<DecoderProcess>(std::move(process));
    QThreadPool::globalInstance()->start([ending] { ending->end(); });
}

// A decode started before its load, with what it was asked.
struct EarlyDecode {
    std::string path;
    std::uint64_t budget;
    DecoderProcess process;
};

std::mutex earlyMutex;
std::optional<EarlyDecode> early;

// The decode started early for this request, if there is one; any other is ended.
std::optional<EarlyDecode> takeEarly(const DecodeRequest& request) {
    std::optional<EarlyDecode> taken;
    {
        const std::lock_guard lock(earlyMutex);
        taken = std::exchange(early, std::nullopt);
    }
    // Not asked whether it is alive: one that has already sent its picture has ended.
    if (taken && (request.source != DecodeRequest::Source::File || taken->path != request.path)) {
        endInTheBackground(std::move(taken->process));
        taken.reset();
    }
    return taken;
}

LoadedPicture failed(std::string reason) {
    return {QImage(), std::move(reason)};
}

struct SharedPixels {
    void* address;
    std::size_t size;
};

void unmap(void* info) {
    auto* pixels = static_cast<SharedPixels*>(info);
    ::munmap(pixels->address, pixels->size);
    delete pixels;
}

// The picture the decoder wrote, mapped as it lies; nothing is taken on trust: the size, the
// layout and the format must be those of a picture the window draws, and the memory sealed at
// a size that holds it, so that it can never shrink under the window.
LoadedPicture pictureOf(const DecoderReport& report) {
    const auto format = QImage::Format(report.format);
    const int depth = format == QImage::Format_Grayscale8                                 ? 1
                      : format == QImage::Format_RGB32 || format == QImage::Format_ARGB32 ? 4
                                                                                          : 0;
    if (depth == 0 || report.width <= 0 || report.height <= 0 ||
        report.width > largestPictureSide || report.height > largestPictureSide ||
        report.bytesPerLine < std::int64_t(report.width) * depth ||
        report.bytesPerLine > std::int64_t(report.width) * depth + 64 || report.pixels < 0)
        return failed(damaged);
    const auto size = std::size_t(report.bytesPerLine) * std::size_t(report.height);
    struct stat status {};
    const int seals = ::fcntl(report.pixels, F_GET_SEALS);
    if (seals < 0 || !(seals & F_SEAL_SHRINK) || ::fstat(report.pixels, &status) != 0 ||
        std::uint64_t(status.st_size) < size)
        return failed(damaged);
    void* address = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, report.pixels, 0);
    if (address == MAP_FAILED)
        return failed(loadFailure::tooLargeForMemory);
    return {QImage(static_cast<const uchar*>(address), report.width, report.height,
                   qsizetype(report.bytesPerLine), format, unmap, new SharedPixels{address, size}),
            {}};
}

// Why a process ended without a picture, when it said nothing.
std::string reasonOfEnd(int status) {
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGXCPU)
        return notAnswering;
    // Killed by the system, which does that to the largest process when memory runs out.
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        return loadFailure::tooLargeForMemory;
    return damaged;
}

// A decoder that did not get its request would wait for it for ever: it is ended at once, and
// the reason is its end only if it had already ended.
std::string reasonNotAsked(DecoderProcess& decoder) {
    const std::optional<int> status = decoder.endedWithin(std::chrono::milliseconds(0));
    return status ? reasonOfEnd(*status) : notAsked;
}

// A decoder whose channel says nothing more has ended or is ending, unless it sent what is not
// a message; either way it says nothing more.
std::string reasonOfSilence(DecoderProcess& decoder) {
    const std::optional<int> status = decoder.endedWithin(std::chrono::seconds(1));
    return status ? reasonOfEnd(*status) : damaged;
}

LoadedPicture decodeInDecoder(DecodeRequest request, LoadControl& control) {
    if (control.abandoned)
        return failed(loadFailure::abandoned);
    // Not after the decode started early: the window, which then first paints with its picture,
    // starts the next once it has painted.
    std::optional<NextDecoderStarter> next;
    std::optional<DecoderProcess> decoder;
    std::uint64_t budget = 0;
    if (std::optional<EarlyDecode> started = takeEarly(request)) {
        budget = started->budget;
        decoder = std::move(started->process);
    } else {
        next.emplace();
        decoder = takeDecoder();
        if (!decoder)
            return failed(noDecoder);
        budget = memoryLeftForPictures().value_or(~0ull >> 1);
        request.budget = budget;
        if (!sendRequest(decoder->channel(), request))
            return failed(reasonNotAsked(*decoder));
    }

    std::chrono::milliseconds limit;
    {
        const std::lock_guard lock(settingsMutex);
        limit = timeLimit;
    }
    // The time runs from the decoder's first word, once it has the request: a process still
    // starting (on a loaded machine) has as long again to get there.
    Clock::time_point deadline = Clock::now() + limit;
    bool heard = false;
    pollfd channel{decoder->channel(), POLLIN, 0};
    for (;;) {
        if (control.abandoned) {
            decoder->end();
            return failed(loadFailure::abandoned);
        }
        if (Clock::now() > deadline) {
            decoder->end();
            return failed(notAnswering);
        }
        if (decoder->residentBytes() > budget + residentAllowance) {
            decoder->end();
            return failed(loadFailure::tooLargeForMemory);
        }
        const int ready = ::poll(&channel, 1, int(watchInterval.count()));
        if (ready <= 0)
            continue;
        std::optional<DecoderReport> report = receiveReport(decoder->channel());
        if (!report)
            return failed(reasonOfSilence(*decoder));
        if (!std::exchange(heard, true))
            deadline = Clock::now() + limit;
        switch (report->kind) {
        case DecoderReport::Kind::Progress:
            if (report->percent >= 0 && report->percent <= 100)
                control.report(report->percent, 100);
            if (report->pixels >= 0)
                ::close(report->pixels);
            continue;
        case DecoderReport::Kind::Failure:
            decoder->end();
            if (report->pixels >= 0)
                ::close(report->pixels);
            return failed(report->failure.empty() ? std::string(damaged) : report->failure);
        case DecoderReport::Kind::Picture: {
            LoadedPicture loaded = pictureOf(*report);
            // Its memory goes as it ends, which takes milliseconds for a large picture.
            endInTheBackground(std::move(*decoder));
            loaded.incomplete = report->incomplete && !loaded.picture.isNull();
            ::close(report->pixels);
            return loaded;
        }
        }
    }
}

} // namespace

LoadedPicture decodeFileInDecoder(const std::string& path, LoadControl& control) {
    // As the system would refuse it, without handing the decoder a request it cannot take.
    if (path.size() >= PATH_MAX)
        return failed("le fichier ne peut pas être lu.");
    DecodeRequest request;
    request.source = DecodeRequest::Source::File;
    request.path = path;
    return decodeInDecoder(std::move(request), control);
}

LoadedPicture decodeBytesInDecoder(std::string_view bytes, std::string_view mimeType,
                                   LoadControl& control) {
    DecodeRequest request;
    request.source = DecodeRequest::Source::Bytes;
    request.mimeType = mimeType;
    const int memory = ::memfd_create("pasted", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (memory < 0)
        return failed(loadFailure::tooLargeForMemory);
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t count = ::write(memory, bytes.data() + written, bytes.size() - written);
        if (count <= 0) {
            ::close(memory);
            return failed(loadFailure::tooLargeForMemory);
        }
        written += std::size_t(count);
    }
    ::fcntl(memory, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL);
    request.bytes = memory;
    LoadedPicture loaded = decodeInDecoder(std::move(request), control);
    ::close(memory);
    return loaded;
}

void startDecodingFile(const std::string& path) {
    std::optional<DecoderProcess> decoder = DecoderProcess::start(true);
    if (!decoder)
        return;
    DecodeRequest request;
    request.source = DecodeRequest::Source::File;
    request.path = path;
    request.budget = memoryLeftForPictures().value_or(~0ull >> 1);
    if (!sendRequest(decoder->channel(), request))
        return;
    const std::lock_guard lock(earlyMutex);
    early = EarlyDecode{path, request.budget, std::move(*decoder)};
}

void warmUpDecoder() {
    const std::lock_guard lock(warmMutex);
    if (!warm)
        warm = DecoderProcess::start();
}

void setDecoderProgram(std::string path) {
    {
        const std::lock_guard lock(settingsMutex);
        decoderProgram = std::move(path);
    }
    // The one waiting is of the other program.
    const std::lock_guard lock(warmMutex);
    warm.reset();
}

void setDecoderTimeLimit(std::chrono::milliseconds limit) {
    const std::lock_guard lock(settingsMutex);
    timeLimit = limit;
}
