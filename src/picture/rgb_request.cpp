/*
 * Holds one process-wide slot for the request of the moment: a constructor fills it if empty,
 * take() reads it from a decoder, and the destructor clears it if it is its own.
 */
#include "picture/rgb_request.h"

#include <mutex>
#include <utility>

namespace {

std::mutex& requestMutex() {
    static std::mutex shared;
    return shared;
}

RgbRequest*& currentRequest() {
    static RgbRequest* request = nullptr;
    return request;
}

} // namespace

RgbRequest::RgbRequest(int width, int height, int depth,
                       std::optional<ColourDescription> fileColours, ShownPicture shown)
    : m_asked{width, height, depth, fileColours, std::move(shown), &m_wroteShown} {
    const std::lock_guard lock(requestMutex());
    // A request that finds the slot taken is left unregistered: m_pending stays false and its
    // destructor leaves the slot alone.
    if (!currentRequest()) {
        currentRequest() = this;
        m_pending = true;
    }
}

RgbRequest::~RgbRequest() {
    const std::lock_guard lock(requestMutex());
    if (currentRequest() == this)
        currentRequest() = nullptr;
}

std::optional<RgbRequest::Asked> RgbRequest::take() {
    const std::lock_guard lock(requestMutex());
    RgbRequest* request = currentRequest();
    if (!request || !request->m_pending)
        return std::nullopt;
    request->m_pending = false;
    return request->m_asked;
}
