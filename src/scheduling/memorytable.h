#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <QVariant>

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
