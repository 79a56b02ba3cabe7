#include "toolkit/qt/qt_controls.h"

#include "decoder/decoder_process.h"
#include "picture/background_work.h"
#include "picture/load_failures.h"
#include "picture/loaded_picture.h"
#include "picture/picture_bounds.h"
#include "toolkit/qt/accessible_kinds.h"
#include "toolkit/qt/after_first_paint.h"
#include "toolkit/qt/annotated_picture.h"
#include "toolkit/qt/focus_arrival.h"
#include "toolkit/qt/picture_view.h"
#include "toolkit/qt/wayland_title_bar.h"
#include "toolkit/qt/wayland_window.h"
#include "toolkit/qt/window_frame.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QClipboard>
#include <QComboBox>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <QtMath>
#include <qpa/qplatformscreen.h>

#include <algorithm>

#include <malloc.h>
#include <utility>

namespace {

// Tab into an editable combo box selects its text, and a screen reader then reads the text a
// second time, as a selection. The focus arrives as from anywhere else instead: nothing selected.
// A shortcut to the chooser does the same. The arrival is noted, so that it is told briefly.
class FocusWithoutSelecting final : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress)
            noteKeyPressed(static_cast<QWidget&>(*watched), static_cast<QKeyEvent&>(*event));
        if (event->type() != QEvent::FocusIn)
            return false;
        noteFocusArrival(static_cast<QWidget&>(*watched));
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::TabFocusReason && reason != Qt::BacktabFocusReason &&
            reason != Qt::ShortcutFocusReason)
            return false;
        QFocusEvent arrival(QEvent::FocusIn, Qt::OtherFocusReason);
        QCoreApplication::sendEvent(watched, &arrival);
        return true;
    }
};

// Tells when a chooser's list is shown and hidden.
class ListOpening final : public QObject {
    Q_OBJECT

public:
    explicit ListOpening(QObject& parent) : QObject(&parent) {}
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Show)
            emit opened();
        if (event->type() == QEvent::Hide)
            emit closed();
        return false;
    }

signals:
    void opened();
    void closed();
};

// Ctrl+V in a chooser's text part is left to the window, which reads the clipboard without
// waiting for its owner (Qt's own clipboard waits seconds for one that is silent), and pastes
// its text in the text part, or else opens the picture it holds, as from any other control.
class PasteTextOnly final : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::ShortcutOverride)
            return false;
        if (!static_cast<QKeyEvent*>(event)->matches(QKeySequence::Paste))
            return false;
        event->ignore();
        return true;
    }
};

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace

void moveLeft(QWidget& widget, Twips left) {
    widget.move(toPixels(left), widget.y());
}

// Window

namespace {

// The longest a load's new picture waits for the window system to give the window its new size
// and place.
constexpr int newSizeWaitMs = 500;
// What a window manager that places windows itself takes, on a loaded machine, to move a window
// it has just shown, in a corner, to the place it chose. A move later than that is the user's,
// which the window leaves alone.
constexpr int placingMs = 1500;

bool onX11(const QWidget& window) {
    return clientOnScreen(window).has_value();
}

} // namespace

QtWindow::QtWindow(QWidget& window)
    : m_window(window), m_answers(window), m_hold(window, newSizeWaitMs) {
    QObject::connect(&m_answers, &WindowManagerAnswers::answered, [this] { m_hold.release(); });
}

void QtWindow::setPosition(Twips left, Twips top) {
    if (onNativeWayland()) {
        // The compositor places the window, wherever it is asked to be.
        if (m_window.isVisible() && m_window.size() != m_sizeShown)
            placeAfresh(m_window);
        m_sizeShown = m_window.size();
        return;
    }
    QPoint position(toPixels(left), toPixels(top));
    // Until the window has its frame Qt places the client area past the frame it knows of, none
    // or the one answered to the request before showing: the rest of the frame is added.
    if (!frameKnown()) {
        const QMargins around = frame();
        position +=
            QPoint(around.left(), around.top()) - (m_window.geometry().topLeft() - m_window.pos());
    }
    position = keptInside(position);
    const QPoint before = m_window.geometry().topLeft();
    m_window.move(position);
    // A window not yet shown has no old place to show first: its first paint is not held.
    if (m_window.geometry().topLeft() != before && !m_answers.placesItself() &&
        m_window.isVisible() && onX11(m_window))
        m_hold.hold();
    m_answers.askedPlace(m_window.geometry().topLeft());
}

// At a fractional scale the client area stands on a whole logical pixel, a fraction of a device
// pixel away from where the position asked for would put it, while the frame is a whole number
// of device pixels around it: the frame may then stand a device pixel past the free area's edge.
// The window then goes a logical pixel further in, without its top or left leaving the area.
QPoint QtWindow::keptInside(QPoint position) const {
    const std::optional<QMargins> frameSides = deviceFrameAround(m_window);
    const QPlatformScreen* screen = m_window.screen()->handle();
    if (!frameSides || !screen)
        return position;
    const QRect area = screen->availableGeometry();
    const double scale = m_window.devicePixelRatioF();
    // For a window whose frame Qt knows, the position is the frame's.
    const QPoint toClient = frameKnown()
                                ? m_window.geometry().topLeft() - m_window.frameGeometry().topLeft()
                                : QPoint();
    const auto along = [scale](int at, int offset, int first, int last) {
        const auto device = [&](int logical) { return qRound((logical + offset) * scale); };
        for (int step = 0; step < 2 && device(at) < first; ++step)
            ++at;
        for (int step = 0; step < 2 && device(at) > last && device(at - 1) >= first; ++step)
            --at;
        return at;
    };
    const QSize size = m_window.size() * scale;
    return {along(position.x(), toClient.x(), area.left() + frameSides->left(),
                  area.right() + 1 - frameSides->right() - size.width()),
            along(position.y(), toClient.y(), area.top() + frameSides->top(),
                  area.bottom() + 1 - frameSides->bottom() - size.height())};
}

namespace {

// The frame the window's layout counts on: the outer size asked for holds up to this much of a
// frame on each side. What a window manager's frame has beyond it (a shadow, an invisible resize
// border, a taller title) goes around the layout, never into it.
constexpr QMargins countedFrame(3, 31, 3, 3);

QMargins counted(const QMargins& frame) {
    return {std::min(frame.left(), countedFrame.left()), std::min(frame.top(), countedFrame.top()),
            std::min(frame.right(), countedFrame.right()),
            std::min(frame.bottom(), countedFrame.bottom())};
}

} // namespace

int QtWindow::ownTitleBar() const {
    return drawsOwnTitleBar() ? WaylandTitleBar::barHeight : 0;
}

void QtWindow::setSize(Twips width, Twips height) {
    m_width.set(width);
    m_height.set(height);
    const QMargins around = counted(frame());
    const QSize client(toPixels(width) - around.left() - around.right(),
                       toPixels(height) - around.top() - around.bottom() + ownTitleBar());
    if (client != m_window.size() && m_window.isVisible() && !onNativeWayland() &&
        onX11(m_window))
        m_hold.hold();
    m_window.setFixedSize(client);
    // Before the window first shows, the widget can stand at its first size again under the fixed
    // size it already has (seen as a picture named on the command line loads): Qt, seeing no new
    // bounds, would leave it so.
    if (m_window.size() != client)
        m_window.resize(client);
}

Twips QtWindow::width() const {
    const QMargins around = frame();
    return m_width.read(m_window.width() + around.left() + around.right());
}

Twips QtWindow::height() const {
    const QMargins around = frame();
    return m_height.read(m_window.height() - ownTitleBar() + around.top() + around.bottom());
}

Twips QtWindow::frameHeight() const {
    const QMargins around = counted(frame());
    return toTwips(around.top() + around.bottom());
}

// Just shown, the window may not have its frame yet: the one it will get is asked for then.
bool QtWindow::frameKnown() const {
    return m_window.isVisible() && m_window.frameGeometry() != m_window.geometry();
}

QMargins QtWindow::frame() const {
    // The window's own title bar is its frame.
    if (const int titleBar = ownTitleBar())
        return {0, titleBar, 0, 0};
    if (m_frameShown)
        return *m_frameShown;
    // Read while the window manager is not between resizing the frame and the client, when the
    // two sides agree; a window manager's frame then stays as it is.
    if (const std::optional<QMargins> around = frameAround(m_window);
        around && around->left() == around->right() && around->left() >= 0 && around->top() >= 0 &&
        around->bottom() >= 0) {
        m_frameShown = around;
        return *around;
    }
    if (frameKnown()) {
        const QRect outer = m_window.frameGeometry();
        const QRect client = m_window.geometry();
        return {client.left() - outer.left(), client.top() - outer.top(),
                outer.right() - client.right(), outer.bottom() - client.bottom()};
    }
    // The window manager tells it in device pixels.
    if (!m_frameBeforeShow)
        m_frameBeforeShow = logicalCovering(frameToBeAdded(m_window), m_window.devicePixelRatioF());
    return *m_frameBeforeShow;
}

Twips QtWindow::screenWidth() const {
    return toTwips(m_window.screen()->size().width());
}

Twips QtWindow::screenHeight() const {
    return toTwips(m_window.screen()->size().height());
}

namespace {

// The logical pixels wholly inside the screen's free area: at a fractional scale Qt rounds the
// area's device pixels to the nearest logical ones, which may hold a device pixel more.
QRect wholeLogicalPixels(const QScreen& screen) {
    const QRect device = screen.handle()->availableGeometry();
    const double scale = screen.devicePixelRatio();
    const QPoint first(qCeil(device.left() / scale), qCeil(device.top() / scale));
    const QPoint end(qFloor((device.right() + 1) / scale), qFloor((device.bottom() + 1) / scale));
    return {first, end - QPoint(1, 1)};
}

} // namespace

TwipsRect QtWindow::availableArea() const {
    QRect area = wholeLogicalPixels(*m_window.screen());
    // Qt takes a Wayland output as free whole; the compositor tells what its panels keep.
    if (const std::optional<QRect> free = waylandFreeArea(*m_window.screen()))
        return {toTwips(free->left()), toTwips(free->top()), toTwips(free->width()),
                toTwips(free->height())};
    // A window the window manager places itself grows from where it stands.
    if (m_answers.placesItself()) {
        const QPoint client = clientOnScreen(m_window).value_or(m_window.pos());
        const QMargins around = frame();
        area.setLeft(std::max(area.left(), client.x() - around.left()));
        area.setTop(std::max(area.top(), client.y() - around.top()));
    }
    return {toTwips(area.left()), toTwips(area.top()), toTwips(area.width()),
            toTwips(area.height())};
}

void QtWindow::onPlaced(Handler handler) {
    QObject::connect(&m_answers, &WindowManagerAnswers::placeChanged,
                     [this, handler = std::move(handler)] {
                         // A window manager that told the frame before the window showed has
                         // framed and placed it as the layout counted on.
                         if (m_frameBeforeShow && !m_frameBeforeShow->isNull())
                             return;
                         if (!m_sinceFirstPlaced.isValid())
                             m_sinceFirstPlaced.start();
                         else if (m_sinceFirstPlaced.elapsed() > placingMs)
                             return;
                         handler();
                     });
}

// Picture area

namespace {

// What a pasted picture is called, in what is told of its load.
const QString clipboardName = QStringLiteral("presse-papiers");

} // namespace

QtPictureArea::QtPictureArea(PictureView& view)
    : m_view(view), m_progress(
                        view.overlay(), [this] { return m_loading.percent(); },
                        [this](const QString& text) {
                            if (m_announcer)
                                m_announcer->announce(text.toStdString());
                        }) {
    // The decoder that waits for the first load starts once the window has appeared: its start
    // would otherwise compete with the window's own.
    new AfterFirstPaint(*m_view.viewport(), [] { warmUpDecoder(); });
    QObject::connect(&m_view, &PictureView::pressed, [this](QPoint pixel, PressSource source) {
        if (m_press)
            m_press({static_cast<double>(pixel.x()), static_cast<double>(pixel.y())}, source);
    });
    QObject::connect(&m_view, &PictureView::takeBackPressed, [this] {
        if (m_takeBack)
            m_takeBack();
    });
}

QtPictureArea::~QtPictureArea() {
    setBusy(false);
}

void QtPictureArea::load(const std::string& path, LoadEnded ended) {
    const std::string name = path.substr(path.find_last_of('/') + 1);
    startLoading([path](LoadControl& control) { return decodeFileInDecoder(path, control); },
                 QString::fromUtf8(name.data(), qsizetype(name.size())), std::move(ended));
}

void QtPictureArea::loadClipboardPicture(std::shared_ptr<const ClipboardContent> content,
                                         LoadEnded ended) {
    // The bytes, read from the clipboard on this thread, are decoded on the worker.
    startLoading(
        [pasted = std::move(content)](LoadControl& control) -> LoadedPicture {
            using Kind = ClipboardContent::Kind;
            switch (pasted->kind) {
            case Kind::Bytes:
                return decodeBytesInDecoder(pasted->bytes, pasted->mimeType, control);
            case Kind::Picture:
                if (pasted->picture.width() > largestPictureSide ||
                    pasted->picture.height() > largestPictureSide)
                    return {QImage(), loadFailure::tooLarge};
                return {pasted->picture, {}};
            case Kind::Silent:
                return {QImage(), loadFailure::clipboardSilent};
            case Kind::TooLarge:
                return {QImage(), loadFailure::tooLargeForMemory};
            case Kind::Nothing:
                break;
            }
            return {QImage(), loadFailure::clipboardWithoutPicture};
        },
        clipboardName, std::move(ended), true);
}

void QtPictureArea::holdClipboardRead(std::unique_ptr<PendingTransfer> read) {
    m_clipboardRead = std::move(read);
    m_answeringRead = false;
    showProgress(clipboardName);
}

std::unique_ptr<PendingTransfer> QtPictureArea::endClipboardRead() {
    m_answeringRead = true;
    // From the event loop, once the answer has been used, or as soon as a message it shows is
    // up.
    QTimer::singleShot(0, &m_progress, [this] {
        if (std::exchange(m_answeringRead, false) && !loading())
            endProgress();
    });
    return std::move(m_clipboardRead);
}

void QtPictureArea::startLoading(PictureLoading::Decode decode, QString name, LoadEnded ended,
                                 bool afterRead) {
    m_clipboardRead.reset();
    // A clipboard load, its read and its decode, is told as one load from its start.
    const bool goesOnFromRead = afterRead && m_answeringRead;
    m_answeringRead = false;
    if (!goesOnFromRead)
        showProgress(name);
    m_loading.start(std::move(decode), [this, ended = std::move(ended)](LoadedPicture loaded) {
        // A read of the clipboard started meanwhile shows its own progress on.
        if (!m_clipboardRead)
            endProgress();
        if (loaded.picture.isNull()) {
            ended(loaded.failure);
            return;
        }
        // Unmapping a large picture takes milliseconds: the one replaced is let go elsewhere.
        runInBackground([replaced = m_view.picture()]() mutable {
            replaced = QImage();
            // The decoders' heaps too: what they no longer hold goes back to the system.
            ::malloc_trim(0);
        });
        m_view.setPicture(std::move(loaded.picture));
        m_view.setIncomplete(loaded.incomplete);
        ended(std::nullopt);
    });
}

void QtPictureArea::showProgress(const QString& name) {
    setBusy(true);
    m_progress.start(name);
    m_view.setLoadingName(name);
}

void QtPictureArea::endProgress() {
    m_progress.stop();
    m_view.setLoadingName({});
    setBusy(false);
}

// The pointer says that the program is working, and that the window still answers.
void QtPictureArea::setBusy(bool busy) {
    if (busy == m_busy)
        return;
    m_busy = busy;
    if (busy)
        QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    else
        QGuiApplication::restoreOverrideCursor();
}

Twips QtPictureArea::width() const {
    return toTwips(m_view.width());
}

Twips QtPictureArea::height() const {
    return toTwips(m_view.height());
}

void QtPictureArea::setViewSize(Twips width, Twips height) {
    // Whole pixels that stay within the size asked for, so the window stays within the screen.
    m_view.fitWithin({width / twipsPerPixel, height / twipsPerPixel});
}

void QtPictureArea::clearDrawing() {
    m_view.clearLines();
}

void QtPictureArea::drawLine(PicturePoint from, PicturePoint to, Rgb colour) {
    m_view.addLine({from.x, from.y, to.x, to.y}, QColor(colour.red, colour.green, colour.blue));
}

void QtPictureArea::onTakeBack(Handler handler) {
    m_takeBack = std::move(handler);
}

void QtPictureArea::onPress(std::function<void(PicturePoint, PressSource)> handler) {
    m_press = std::move(handler);
}

PixelSize QtPictureArea::pictureSize() const {
    return {m_view.picture().width(), m_view.picture().height()};
}

bool QtPictureArea::pictureIncomplete() const {
    return m_view.isIncomplete();
}

void QtPictureArea::setSpokenCycle(std::function<std::string()> cycle) {
    m_view.setSpokenCycle([cycle = std::move(cycle)] { return QString::fromStdString(cycle()); });
}

bool QtPictureArea::replacing() const {
    return !m_view.loadingName().isEmpty();
}

bool QtPictureArea::focusYetToBeRead() const {
    return focusArrivalUnread(m_view);
}

void QtPictureArea::setPictureName(const std::string& name) {
    // A name that is not UTF-8 is said with replacement characters, as the file list shows it.
    m_view.setPictureName(QString::fromUtf8(name.data(), qsizetype(name.size())));
}

std::optional<std::string> QtPictureArea::copyWithDrawing(const std::string& label) {
    const QList<PictureView::Line>& lines = m_view.lines();
    const QImage& picture = m_view.picture();
    if (lines.isEmpty() || picture.isNull())
        return "Rien à copier : aucune mesure n'est tracée sur l'image.";
    // The memory check of loading: the copy is one picture in 32 bits a pixel.
    const auto room = roomForPicture();
    const std::uint64_t bytes =
        std::uint64_t(picture.width()) * std::uint64_t(picture.height()) * 4;
    const std::string size =
        std::to_string(picture.width()) + " × " + std::to_string(picture.height()) + " pixels";
    const std::string refused = "L'image mesurée ne peut pas être copiée : elle ne tient pas dans "
                                "la mémoire disponible (" +
                                size + ").";
    if (room && bytes > *room)
        return refused;
    const QImage copy =
        annotatedPicture(picture, lines, QString::fromUtf8(label.data(), qsizetype(label.size())),
                         lines.front().line.p2());
    if (copy.isNull())
        return refused;
    QGuiApplication::clipboard()->setImage(copy);
    return std::nullopt;
}

// Combo box

QtComboBox::QtComboBox(QComboBox& combo) : m_combo(combo) {
    static FocusWithoutSelecting focusWithoutSelecting;
    m_combo.installEventFilter(&focusWithoutSelecting);
    // On the text part, which has the keys, and on the chooser, which hands the keys its text
    // part leaves to it back to the text part.
    static PasteTextOnly pasteTextOnly;
    m_combo.installEventFilter(&pasteTextOnly);
    if (m_combo.lineEdit())
        m_combo.lineEdit()->installEventFilter(&pasteTextOnly);
    QObject::connect(&m_combo, &QComboBox::activated, [this] {
        if (m_click)
            m_click();
    });
    // The entry the keys bring, even the one the text part already showed. Within the open
    // list, and as it closes on an entry, the screen reader follows the list itself.
    QObject::connect(&m_combo, &QComboBox::currentIndexChanged, [this](int index) {
        if (index >= 0 && m_combo.hasFocus() && !m_listOpen)
            tell(m_combo.itemText(index));
    });
    auto* opening = new ListOpening(m_combo);
    m_combo.view()->installEventFilter(opening);
    QObject::connect(opening, &ListOpening::opened, [this] {
        m_listOpen = true;
        const QModelIndex current = m_combo.view()->currentIndex();
        tell(QStringLiteral("Liste ouverte") +
             (current.isValid() ? QStringLiteral(", ") + current.data().toString() : QString()));
    });
    // After the entry picked, if any, has become the chooser's.
    QObject::connect(opening, &ListOpening::closed, [this] {
        QMetaObject::invokeMethod(
            &m_combo, [this] { m_listOpen = false; }, Qt::QueuedConnection);
    });
}

void QtComboBox::tell(const QString& text) {
    if (m_announcer)
        m_announcer->announce(text.toStdString());
}

void QtComboBox::append(const std::string& text) {
    // Adding to an empty list would select the new entry and replace the text part.
    const int selected = m_combo.currentIndex();
    const QString shown = m_combo.currentText();
    m_combo.addItem(qs(text));
    if (selected < 0) {
        m_combo.setCurrentIndex(-1);
        m_combo.setEditText(shown);
    }
}

std::string QtComboBox::text(int index) const {
    if (index < 0 || index >= m_combo.count())
        return {};
    return m_combo.itemText(index).toStdString();
}

int QtComboBox::selectedIndex() const {
    const int index = m_combo.currentIndex();
    if (index < 0 || m_combo.currentText() != m_combo.itemText(index))
        return -1;
    return index;
}

void QtComboBox::select(int index) {
    m_combo.setCurrentIndex(index);
}

void QtComboBox::setLeft(Twips left) {
    moveLeft(m_combo, left);
}

void QtComboBox::onClick(Handler handler) {
    m_click = std::move(handler);
}

// Labels and result fields

void QtTextField::setText(const std::string& text) {
    m_text = text;
    m_label.setText(qs(text));
}

void QtTextField::setSpokenText(const std::string& text) {
    // Each new text is told to assistive technologies; the same one again would be noise.
    const QString spoken = qs(text);
    const QString before = m_label.property(spokenTextProperty).toString();
    if (spoken == before)
        return;
    m_label.setProperty(spokenTextProperty, spoken);
    QAccessibleTextUpdateEvent changed(&m_label, 0, before, spoken);
    QAccessible::updateAccessibility(&changed);
}

void QtTextField::setLeft(Twips left) {
    moveLeft(m_label, left);
}

// Push button

QtPushButton::QtPushButton(QPushButton& button) : m_button(button) {
    QObject::connect(&m_button, &QPushButton::clicked, [this] {
        if (m_click)
            m_click();
    });
}

void QtPushButton::setLeft(Twips left) {
    moveLeft(m_button, left);
}

// Messages

void QtMessages::showInformation(const std::string& title, const std::string& text) {
    QMessageBox box(QMessageBox::Information, qs(title), qs(text), QMessageBox::Ok, &m_parent);
    // Texts quote file names, which may hold anything: never read as markup.
    box.setTextFormat(Qt::PlainText);
    if (drawsOwnTitleBar())
        WaylandTitleBar::addTo(box);
    box.exec();
}

#include "qt_controls.moc"
