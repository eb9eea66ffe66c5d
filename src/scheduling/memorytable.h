#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <QVariant>

#include <algorithm>
#include <functional>
#include <vector>

// An in-memory table: rows of a C++ struct behind a grid model. The filter is a C++ predicate
// over the rows; the rows themselves never change when it does.
template <typename Row>
class MemoryTable : public QAbstractTableModel {
public:
    struct Column {
        QString name;
        std::function<QVariant(const Row&)> value;
    };
    using Predicate = std::function<bool(const Row&)>;

    explicit MemoryTable(std::vector<Column> columns, QObject* parent = nullptr)
        : QAbstractTableModel(parent)
        , m_columns(std::move(columns)) {}

    void setRows(std::vector<Row> rows) {
        beginResetModel();
        m_rows = std::move(rows);
        rebuild();
        endResetModel();
    }
    const std::vector<Row>& rows() const { return m_rows; }
    // Replaces the row at `i` (of rows()) where it stands; its views repaint that row only,
    // unless the filter now judges it otherwise.
    void replaceRow(size_t i, Row row) {
        const bool wasShown = shownIndexOf(i) >= 0;
        m_rows[i] = std::move(row);
        if (wasShown != (!m_filter || m_filter(m_rows[i]))) {
            beginResetModel();
            rebuild();
            endResetModel();
            return;
        }
        if (const int shownRow = shownIndexOf(i); shownRow >= 0)
            emit dataChanged(index(shownRow, 0), index(shownRow, columnCount() - 1));
    }
    // Appends rows after the last one: one insertion for the views.
    void appendRows(std::vector<Row> rows) {
        if (rows.empty())
            return;
        int added = 0;
        for (const Row& r : rows)
            if (!m_filter || m_filter(r))
                ++added;
        if (added > 0)
            beginInsertRows({}, shownCount(), shownCount() + added - 1);
        for (Row& r : rows) {
            if (!m_filter || m_filter(r))
                m_shown.push_back(m_rows.size());
            m_rows.push_back(std::move(r));
        }
        if (added > 0)
            endInsertRows();
    }
    // Removes the rows `which` picks, the others keeping their order: one change for the
    // views. The number of rows removed.
    size_t removeRowsIf(const Predicate& which) {
        const auto gone = std::count_if(m_rows.begin(), m_rows.end(), which);
        if (gone == 0)
            return 0;
        beginResetModel();
        m_rows.erase(std::remove_if(m_rows.begin(), m_rows.end(), which), m_rows.end());
        rebuild();
        endResetModel();
        return static_cast<size_t>(gone);
    }
    // The shown position of the row at `i` of rows(); -1 when the filter hides it.
    int shownIndexOf(size_t i) const {
        const auto it = std::lower_bound(m_shown.begin(), m_shown.end(), i);
        return it != m_shown.end() && *it == i ? static_cast<int>(it - m_shown.begin()) : -1;
    }
    // No predicate shows every row.
    void setFilter(Predicate predicate) {
        beginResetModel();
        m_filter = std::move(predicate);
        rebuild();
        endResetModel();
    }
    // The shown row at `row` (after the filter).
    const Row& shown(int row) const { return m_rows[m_shown[static_cast<size_t>(row)]]; }
    int shownCount() const { return static_cast<int>(m_shown.size()); }

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : shownCount();
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
    }
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override {
        if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
            return {};
        return m_columns[static_cast<size_t>(index.column())].value(shown(index.row()));
    }
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
            section < columnCount())
            return m_columns[static_cast<size_t>(section)].name;
        return QAbstractTableModel::headerData(section, orientation, role);
    }

private:
    void rebuild() {
        m_shown.clear();
        for (size_t i = 0; i < m_rows.size(); ++i)
            if (!m_filter || m_filter(m_rows[i]))
                m_shown.push_back(i);
    }

    std::vector<Column> m_columns;
    std::vector<Row> m_rows;
    std::vector<size_t> m_shown;
    Predicate m_filter;
};
