#pragma once

#include "toolkit/qt/measurements_model.h"
#include "toolkit/qt/qt_announcer.h"

#include <QWidget>

#include <optional>

class QTableView;

// The « Mesures » tool window beside the main window: the table of measurements, one row
// each, newest last and selected. Ctrl+A selects every row, Ctrl+C copies the selected ones as
// tab-separated text, Delete removes them; Escape or Ctrl+H closes it, keeping its rows.
class MeasurementsWindow final : public QWidget {
    Q_OBJECT

public:
    // Belongs to the main window, which it stays beside and above; the model outlives it.
    MeasurementsWindow(MeasurementsModel& model, QWidget& mainWindow);

    // Opens it beside the main window with the keyboard in the table, or closes it.
    void toggle();
    QTableView& table() { return *m_table; }

    // Each says what it did, as a screen reader does not for a selection of many rows.
    void selectAllRows();
    void copySelectedRows();
    void removeSelectedRows();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QList<int> selectedRows() const;
    void showNewest(int row);
    void placeBesideMainWindow();
    // Each column as wide as its texts, up to a limit: all of them as the window opens, then
    // only wider for a new row, which costs a new row's texts rather than the whole table's.
    void fitColumns();
    void widenColumnsFor(int row);
    void closeToMainWindow();

    MeasurementsModel& m_model;
    QWidget& m_mainWindow;
    QTableView* m_table;
    QtAnnouncer m_announcer;
    std::optional<QMargins> m_toldFrame;
};
