/*
 * Keeps measurement rows as compact text, serves them to Qt's item views and turns chosen rows
 * into tab-separated text. append() packs a row's cells into one string with their offsets, and
 * data() cuts a single cell back out when a view asks for it. Both the trimming in append() and
 * removeRowsAt() go through removeRows(), which tells the views. Removing rows shifts the numbers
 * of those after them, so a row number must not be kept across a removal.
 */
#include "toolkit/qt/measurements_model.h"

#include <algorithm>

namespace {

QString tabSeparatedLine(const QStringList& cells) {
    QStringList plain;
    plain.reserve(cells.size());
    // Taken by value, since replace() edits the string in place and the caller's list is const.
    for (QString cell : cells)
        plain << cell.replace(QLatin1Char('\t'), QLatin1Char(' '))
                     .replace(QLatin1Char('\n'), QLatin1Char(' '))
                     .replace(QLatin1Char('\r'), QLatin1Char(' '));
    return plain.join(QLatin1Char('\t')) + QLatin1Char('\n');
}

} // namespace

QString MeasurementsModel::Row::cell(int column) const {
    // A cell ends where the next one starts, so the last entry of starts is only an end. For "ab"
    // and "c", texts is "abc", starts is 0, 2, 3, 3…, and cell(1) is one character from 2.
    if (column < 0 || column + 1 >= int(starts.size()))
        return {};
    const auto at = std::size_t(column);
    return texts.mid(qsizetype(starts[at]), qsizetype(starts[at + 1] - starts[at]));
}

QStringList MeasurementsModel::Row::cells() const {
    QStringList all;
    for (int column = 0; column + 1 < int(starts.size()); ++column)
        all << cell(column);
    return all;
}

MeasurementsModel::MeasurementsModel(QStringList headers, QObject* parent)
    : QAbstractTableModel(parent), m_headers(std::move(headers)) {}

int MeasurementsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int MeasurementsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_headers.size());
}

QVariant MeasurementsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount())
        return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return m_rows[static_cast<std::size_t>(index.row())].cell(index.column());
    return {};
}

QVariant MeasurementsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && section >= 0 && section < m_headers.size() &&
        (role == Qt::DisplayRole || role == Qt::AccessibleTextRole))
        return m_headers[section];
    return QAbstractTableModel::headerData(section, orientation, role);
}

bool MeasurementsModel::removeRows(int row, int count, const QModelIndex& parent) {
    if (parent.isValid() || row < 0 || count <= 0 || row + count > rowCount())
        return false;
    // Qt wants the last row itself, not one past it: three rows from 2 are 2 to 4.
    beginRemoveRows({}, row, row + count - 1);
    const auto first = m_rows.begin() + row;
    m_rows.erase(first, first + count);
    endRemoveRows();
    return true;
}

void MeasurementsModel::append(std::vector<std::string> row) {
    // Room is made before the insertion: at 10000 rows the oldest goes, and the new one lands at
    // 9999, the number appended() reports.
    if (rowCount() >= capacity)
        removeRows(0, rowCount() - capacity + 1);
    Row kept;
    // A name that is not UTF-8 shows with replacement characters, as the file list shows it.
    for (std::size_t column = 0; column < row.size() && column + 1 < kept.starts.size(); ++column) {
        kept.texts += QString::fromUtf8(row[column].data(), qsizetype(row[column].size()));
        kept.starts[column + 1] = quint32(kept.texts.size());
    }
    // Columns the row did not bring start and end at the same offset, which cell() reads as empty.
    for (std::size_t column = row.size() + 1; column < kept.starts.size(); ++column)
        kept.starts[column] = kept.starts[column - 1];
    kept.texts.squeeze();
    const int at = rowCount();
    beginInsertRows({}, at, at);
    m_rows.push_back(std::move(kept));
    endInsertRows();
    emit appended(at);
}

QString MeasurementsModel::tabSeparated(QList<int> rows) const {
    std::sort(rows.begin(), rows.end());
    QString text = tabSeparatedLine(m_headers);
    for (const int row : rows)
        if (row >= 0 && row < rowCount())
            text += tabSeparatedLine(m_rows[static_cast<std::size_t>(row)].cells());
    return text;
}

void MeasurementsModel::removeRowsAt(QList<int> rows) {
    std::sort(rows.begin(), rows.end());
    // A number given twice would remove a second row, the one that moved into the freed place.
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    // From the last, in runs of neighbours, so that the rows still to go keep their places.
    while (!rows.isEmpty()) {
        // Rows 3, 4 and 7 become removeRows(7, 1), then removeRows(3, 2).
        int first = rows.takeLast();
        int count = 1;
        while (!rows.isEmpty() && rows.last() == first - 1) {
            first = rows.takeLast();
            ++count;
        }
        removeRows(first, count);
    }
}
