#include "toolkit/qt/clipboard_reader.h"

#include "toolkit/qt/wayland_offer.h"
#include "toolkit/qt/wayland_window.h"
#include "toolkit/qt/x11_selection.h"

#include <QClipboard>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>
#include <QtConcurrent>

#include <atomic>

namespace {

// Within this program, or on a platform without a reader of its own: through Qt, which answers
// at once.
ClipboardContent readThroughQt(const std::vector<std::string>& types) {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data)
        return {};
    for (const std::string& type : types) {
        ClipboardContent content;
        content.kind = ClipboardContent::Kind::Bytes;
        content.mimeType = type;
        if (type == clipboardText) {
            if (!data->hasText())
                continue;
            content.bytes = data->text().toStdString();
            return content;
        }
        const QString format = QString::fromStdString(type);
        if (!data->hasFormat(format))
            continue;
        content.bytes = data->data(format).toStdString();
        return content;
    }
    if (data->hasImage()) {
        ClipboardContent content;
        content.kind = ClipboardContent::Kind::Picture;
        content.picture = qvariant_cast<QImage>(data->imageData());
        return content;
    }
    return {};
}

// Holds the worker's result until this thread takes it; the worker looks at `abandoned`.
class PendingRead final : public PendingTransfer {
public:
    PendingRead() : m_watcher(new QFutureWatcher<ClipboardContent>) {}
    ~PendingRead() override {
        m_abandoned->store(true);
        // Deleted once back in the event loop, in case this is destroyed from its own `done`.
        m_watcher->disconnect();
        m_watcher->deleteLater();
    }
    PendingRead(const PendingRead&) = delete;
    PendingRead& operator=(const PendingRead&) = delete;

    template <typename Work> void start(Work work, TransferDone done) {
        QObject::connect(m_watcher, &QFutureWatcherBase::finished, m_watcher,
                         [watcher = m_watcher, abandoned = m_abandoned, done = std::move(done)] {
                             if (abandoned->load())
                                 return;
                             // A copy: `done` may destroy this read, and its watcher with it.
                             const TransferDone then = done;
                             then(watcher->result());
                         });
        m_watcher->setFuture(QtConcurrent::run(
            [work = std::move(work), abandoned = m_abandoned] { return work(*abandoned); }));
    }

    // Already known: given on the next turn of the event loop, as any read's result is.
    void give(ClipboardContent content, TransferDone done) {
        QMetaObject::invokeMethod(
            m_watcher,
            [content = std::move(content), abandoned = m_abandoned, done = std::move(done)] {
                if (abandoned->load())
                    return;
                const TransferDone then = done;
                then(content);
            },
            Qt::QueuedConnection);
    }

private:
    QFutureWatcher<ClipboardContent>* m_watcher;
    std::shared_ptr<std::atomic<bool>> m_abandoned = std::make_shared<std::atomic<bool>>(false);
};

bool onX11() {
    return QGuiApplication::platformName() == "xcb";
}

// A Wayland session's compositor hands its clipboard to the X programs of its XWayland, so that
// it can be read there with a bound of the reader's own, which Qt's Wayland clipboard has not.
bool clipboardOnX11() {
    return onX11() || (QGuiApplication::platformName().startsWith(QLatin1String("wayland")) &&
                       !qEnvironmentVariableIsEmpty("DISPLAY"));
}

// Another program's data as a Wayland client holds it, asked for; nothing elsewhere, as for
// this program's own.
std::shared_ptr<const WaylandTransfer> fromWaylandOffer(const QMimeData* data,
                                                        const std::vector<std::string>& types) {
    if (!data || !onNativeWayland())
        return nullptr;
    auto transfer = receiveWaylandOffer(*data, types);
    return transfer ? std::make_shared<const WaylandTransfer>(std::move(*transfer)) : nullptr;
}

} // namespace

std::unique_ptr<PendingTransfer> readClipboard(std::vector<std::string> types, TransferDone done) {
    auto read = std::make_unique<PendingRead>();
    const QClipboard& clipboard = *QGuiApplication::clipboard();
    if (clipboard.ownsClipboard()) {
        read->give(readThroughQt(types), std::move(done));
    } else if (clipboardOnX11()) {
        read->start(
            [types = std::move(types)](const std::atomic<bool>& abandoned) {
                return readXSelection("CLIPBOARD", 0, types, true, abandoned);
            },
            std::move(done));
    } else if (auto transfer = fromWaylandOffer(clipboard.mimeData(), types)) {
        read->start([transfer = std::move(transfer)](
                        const std::atomic<bool>& abandoned) { return transfer->read(abandoned); },
                    std::move(done));
    } else {
        read->give(readThroughQt(types), std::move(done));
    }
    return read;
}

std::unique_ptr<PendingTransfer> readDropSelection(std::vector<std::string> types,
                                                   TransferDone done) {
    auto read = std::make_unique<PendingRead>();
    read->start(
        [types = std::move(types), time = lastDropTime()](const std::atomic<bool>& abandoned) {
            return readXSelection("XdndSelection", time, types, false, abandoned);
        },
        std::move(done));
    return read;
}

bool dropsReadAsSelection() {
    return onX11();
}

std::unique_ptr<PendingTransfer>
readWaylandDrop(const QMimeData& data, std::vector<std::string> types, TransferDone done) {
    auto transfer = fromWaylandOffer(&data, types);
    if (!transfer)
        return nullptr;
    auto read = std::make_unique<PendingRead>();
    read->start([transfer = std::move(transfer)](
                    const std::atomic<bool>& abandoned) { return transfer->read(abandoned); },
                std::move(done));
    return read;
}
