#pragma once

#include "toolkit/toolkit.h"

#include <QAbstractTableModel>
#include <QList>
#include <QStringList>

#include <array>
#include <deque>

// The rows of the « Mesures » table: texts only, as they were handed over, newest last. It
// lives as long as the program and leaves it only through the clipboard.
class MeasurementsModel final : public QAbstractTableModel, public MeasurementTable {
    Q_OBJECT

public:
    // The oldest rows go past this many.
    static constexpr int capacity = 10000;
    // The cells of a row past this many are not kept.
    static constexpr int mostColumns = 11;

    explicit MeasurementsModel(QStringList headers, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool removeRows(int row, int count, const QModelIndex& parent = {}) override;

    void append(std::vector<std::string> row) override;
    // The header line, then the rows given in the table's order, their cells separated by tabs
    // and ended by a line break; a tab or a line break inside a cell becomes a space, so that a
    // spreadsheet pastes each cell in its own column.
    QString tabSeparated(QList<int> rows) const;
    // Removes the rows given, in any order.
    void removeRowsAt(QList<int> rows);

signals:
    void appended(int row);

private:
    // A row is its texts one after the other, and where each starts: one string a row.
    struct Row {
        QString texts;
        std::array<quint32, mostColumns + 1> starts{};
        QString cell(int column) const;
        QStringList cells() const;
    };

    QStringList m_headers;
    std::deque<Row> m_rows;
};
