#include "toolkit/qt/measurements_window.h"

#include "toolkit/qt/wayland_title_bar.h"
#include "toolkit/qt/wayland_window.h"
#include "toolkit/qt/window_activation.h"
#include "toolkit/qt/window_frame.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScreen>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// The table's own keys, taken before the view's defaults: Ctrl+C would copy one cell.
class MeasurementsTableView final : public QTableView {
public:
    explicit MeasurementsTableView(MeasurementsWindow& window)
        : QTableView(&window), m_window(window) {}

protected:
    // Hidden, it tells assistive technology nothing of its current row and selection, which
    // change as measurements come: the view would say that the new row has the focus, and a
    // screen reader would read this table while the focus is in the main window.
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override {
        if (isVisible())
            QTableView::currentChanged(current, previous);
        else
            QAbstractItemView::currentChanged(current, previous);
    }
    void selectionChanged(const QItemSelection& selected,
                          const QItemSelection& deselected) override {
        if (isVisible())
            QTableView::selectionChanged(selected, deselected);
        else
            QAbstractItemView::selectionChanged(selected, deselected);
    }

    void keyPressEvent(QKeyEvent* event) override {
        if (event->matches(QKeySequence::SelectAll))
            m_window.selectAllRows();
        else if (event->matches(QKeySequence::Copy))
            m_window.copySelectedRows();
        else if (event->matches(QKeySequence::Delete))
            m_window.removeSelectedRows();
        else if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier)
            m_window.toggle();
        else
            QTableView::keyPressEvent(event);
    }

private:
    MeasurementsWindow& m_window;
};

QString linesText(qsizetype count, const char* one, const char* many) {
    return count == 1 ? QString::fromUtf8(one) : QString::fromUtf8(many).arg(count);
}

constexpr int widestColumn = 240;
constexpr int gapToMainWindow = 8;
constexpr QSize preferredSize(900, 260);
constexpr QSize smallestSize(420, 140);

QMargins frameOf(const QWidget& window) {
    const QRect outer = window.frameGeometry();
    const QRect client = window.geometry();
    return {client.left() - outer.left(), client.top() - outer.top(),
            outer.right() - client.right(), outer.bottom() - client.bottom()};
}

// The frame this window gets, which need not be the main window's: a window that can be resized
// may have a grip along its bottom. As the window manager tells it, in device pixels, each side
// rounded up to logical pixels; else as it last told it, since a busy window manager may answer
// late, and openbox clears the frame Qt knows of as it lets the window go; else as Qt knows it
// from an earlier show; else the main window's.
QMargins frameToExpect(QWidget& window, const QWidget& mainWindow, std::optional<QMargins>& told) {
    if (const QMargins device = frameToBeAdded(window); !device.isNull())
        told = logicalCovering(device, window.devicePixelRatioF());
    if (told)
        return *told;
    return frameOf(window.frameGeometry() != window.geometry() ? window : mainWindow);
}

// The screen's free area, less what rounding may have added: at a fractional scale its logical
// size is rounded, and so is its logical place where it does not start at the screen's corner.
QRect surelyFree(const QScreen* screen, const QRect& fallback) {
    if (!screen)
        return fallback;
    const QRect free = screen->availableGeometry();
    const QRect whole = screen->geometry();
    const double scale = screen->devicePixelRatio();
    if (scale == std::floor(scale))
        return free;
    return free.adjusted(free.left() > whole.left() ? 1 : 0, free.top() > whole.top() ? 1 : 0, -1,
                         -1);
}

} // namespace

MeasurementsWindow::MeasurementsWindow(MeasurementsModel& model, QWidget& mainWindow)
    : QWidget(&mainWindow, Qt::Tool), m_model(model), m_mainWindow(mainWindow),
      m_table(new MeasurementsTableView(*this)), m_announcer(*this) {
    setObjectName(QStringLiteral("Mesures"));
    setWindowTitle(QStringLiteral("Mesures"));
    m_table->setObjectName(QStringLiteral("MesuresTable"));
    m_table->setAccessibleName(QStringLiteral("Mesures"));
    m_table->setAccessibleDescription(
        QStringLiteral("Ctrl+A puis Ctrl+C copie les lignes, Suppr les retire, Échap ferme."));
    m_table->setModel(&m_model);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setTabKeyNavigation(false);
    m_table->setWordWrap(false);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setHighlightSections(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_table);
    resize(preferredSize);
    // Qt's own title bar on Wayland offers to maximise whatever the hints say.
    if (drawsOwnTitleBar())
        WaylandTitleBar::addTo(*this);

    connect(&m_model, &MeasurementsModel::appended, this, &MeasurementsWindow::showNewest);
    if (m_model.rowCount() > 0)
        showNewest(m_model.rowCount() - 1);
}

void MeasurementsWindow::toggle() {
    if (isVisible()) {
        closeToMainWindow();
        return;
    }
    placeBesideMainWindow();
    show();
    raise();
    activateWindow();
    m_table->setFocus(Qt::ShortcutFocusReason);
}

void MeasurementsWindow::closeToMainWindow() {
    hide();
    activateAgain(m_mainWindow);
}

void MeasurementsWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    fitColumns();
}

void MeasurementsWindow::showNewest(int row) {
    m_table->selectRow(row);
    m_table->scrollTo(m_model.index(row, 0));
    if (isVisible())
        widenColumnsFor(row);
}

void MeasurementsWindow::widenColumnsFor(int row) {
    for (int column = 0; column < m_model.columnCount(); ++column) {
        const int wanted =
            std::min(widestColumn, m_table->sizeHintForIndex(m_model.index(row, column)).width());
        if (wanted > m_table->columnWidth(column))
            m_table->setColumnWidth(column, wanted);
    }
}

void MeasurementsWindow::fitColumns() {
    m_table->resizeColumnsToContents();
    for (int column = 0; column < m_model.columnCount(); ++column)
        if (m_table->columnWidth(column) > widestColumn)
            m_table->setColumnWidth(column, widestColumn);
}

QList<int> MeasurementsWindow::selectedRows() const {
    QList<int> rows;
    for (const QModelIndex& index : m_table->selectionModel()->selectedRows())
        rows << index.row();
    return rows;
}

void MeasurementsWindow::selectAllRows() {
    m_table->selectAll();
    const QList<int> rows = selectedRows();
    m_announcer.announce(
        rows.isEmpty() ? QStringLiteral("Aucune ligne sélectionnée")
                       : linesText(rows.size(), "1 ligne sélectionnée", "%1 lignes sélectionnées"));
}

void MeasurementsWindow::copySelectedRows() {
    const QList<int> rows = selectedRows();
    if (rows.isEmpty()) {
        m_announcer.announce(QStringLiteral("Aucune ligne sélectionnée"));
        return;
    }
    QGuiApplication::clipboard()->setText(m_model.tabSeparated(rows));
    m_announcer.announce(linesText(rows.size(), "1 ligne copiée", "%1 lignes copiées"));
}

void MeasurementsWindow::removeSelectedRows() {
    const QList<int> rows = selectedRows();
    if (rows.isEmpty())
        return;
    const int first = *std::min_element(rows.begin(), rows.end());
    m_model.removeRowsAt(rows);
    if (m_model.rowCount() > 0)
        m_table->selectRow(std::min(first, m_model.rowCount() - 1));
    m_announcer.announce(linesText(rows.size(), "1 ligne supprimée", "%1 lignes supprimées"));
}

void MeasurementsWindow::placeBesideMainWindow() {
    const QRect main = m_mainWindow.frameGeometry();
    const QRect free = surelyFree(m_mainWindow.screen(), main);
    const QMargins margins = frameToExpect(*this, m_mainWindow, m_toldFrame);
    const QSize frame(margins.left() + margins.right(), margins.top() + margins.bottom());
    // Never larger than the screen's free area, however large the scale makes it: the table
    // scrolls.
    const QSize outer = (preferredSize + frame).boundedTo(free.size());
    const int right = free.right() - main.right() - gapToMainWindow;
    const int left = main.left() - free.left() - gapToMainWindow;
    const int below = free.bottom() - main.bottom() - gapToMainWindow;
    const int above = main.top() - free.top() - gapToMainWindow;
    // Along the main window's edge, moved in where it would pass the screen's edge.
    const int besideLeft = std::clamp(main.left(), free.left(), free.right() + 1 - outer.width());
    const int besideTop = std::clamp(main.top(), free.top(), free.bottom() + 1 - outer.height());

    // Right of the main window, else left of it, else below or above it, as large as the room
    // there allows; where there is too little room, at the screen's corner over the main window.
    QRect at;
    if (right >= smallestSize.width() + frame.width())
        at = QRect(main.right() + 1 + gapToMainWindow, besideTop, std::min(outer.width(), right),
                   outer.height());
    else if (left >= smallestSize.width() + frame.width())
        at = QRect(main.left() - gapToMainWindow - std::min(outer.width(), left), besideTop,
                   std::min(outer.width(), left), outer.height());
    else if (below >= smallestSize.height() + frame.height())
        at = QRect(besideLeft, main.bottom() + 1 + gapToMainWindow, outer.width(),
                   std::min(outer.height(), below));
    else if (above >= smallestSize.height() + frame.height())
        at = QRect(besideLeft, main.top() - gapToMainWindow - std::min(outer.height(), above),
                   outer.width(), std::min(outer.height(), above));
    else
        at = QRect(free.right() + 1 - outer.width(), free.bottom() + 1 - outer.height(),
                   outer.width(), outer.height());
    // The client area inside that frame: a move would place the frame only while Qt knows the
    // window's frame, which it does not once the window exists and before it has been shown.
    setGeometry(at.marginsRemoved(margins));
}
