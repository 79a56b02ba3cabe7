#pragma once

#include "picture/load_control.h"
#include "picture/loaded_picture.h"

#include <QObject>

#include <functional>
#include <memory>

// Runs a picture's decode on a pool of worker threads of its own, a few at once, and hands its
// result back to the thread that started it, through its event loop. One load at a time:
// starting another abandons the one running, whose result is never handed back. The worker
// holds nothing of this object, so an abandoned decode may go on after it is gone.
class PictureLoading final : public QObject {
public:
    using Decode = std::function<LoadedPicture(LoadControl&)>;
    using Done = std::function<void(LoadedPicture)>;

    PictureLoading() = default;
    ~PictureLoading() override;

    // done is called on this object's thread, unless the load is abandoned first.
    void start(Decode decode, Done done);
    void abandon();
    bool running() const { return m_running != nullptr; }
    // How far the running decode has come, in percent; -1 when its decoder does not say.
    int percent() const;

    // Whether the worker of any load, abandoned or not, is still decoding.
    static bool anyWorkerBusy();

private:
    struct Ticket;
    void finish(const std::shared_ptr<Ticket>& ticket, LoadedPicture loaded);

    std::shared_ptr<Ticket> m_running;
    Done m_done;
};
