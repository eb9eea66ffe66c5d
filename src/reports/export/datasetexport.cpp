/*
 * Turns dataset column types into export cell types and streams a dataset's rows for export.
 * cellTypeOf and exportColumnOf describe one column. dataSetRows returns a callable that reads
 * rows in blocks of 500 through readRows and types each value with exportTyped, so money cents
 * become Money. The callable keeps its read position in shared state, one row per call, and
 * returns false once a read brings no rows.
 */
#include "reports/export/datasetexport.h"

#include "core/money.h"
#include "data/dataset.h"

#include <memory>

using schema::ColumnType;

CellType cellTypeOf(ColumnType type) {
    switch (type) {
    case ColumnType::Char:
        return CellType::Code;
    case ColumnType::Integer:
    case ColumnType::AutoInc:
    case ColumnType::Float:
        return CellType::Number;
    case ColumnType::Money:
        return CellType::Money;
    case ColumnType::Date:
    case ColumnType::DateTime:
        return CellType::Date;
    case ColumnType::Logical:
        return CellType::Boolean;
    default:
        return CellType::Text;
    }
}

ExportColumn exportColumnOf(const TDataSet& dataSet, const QString& field, const QString& title) {
    ExportColumn column;
    column.title = title;
    const ColumnType type = dataSet.fieldType(field);
    column.type = cellTypeOf(type);
    // Only Float columns get two decimals; Money, Integer and every other type get zero.
    column.decimals = type == ColumnType::Float ? 2 : 0;
    return column;
}

QVariant exportTyped(const QVariant& value, ColumnType type) {
    if (type == ColumnType::Money && !value.isNull())
        return QVariant::fromValue(Money::fromCents(value.toLongLong()));
    return value;
}

ExportRowSource dataSetRows(const TDataSet& dataSet, const QStringList& fields) {
    QList<int> columns;
    QList<ColumnType> types;
    for (const QString& f : fields) {
        columns << dataSet.fieldIndex(f);
        types << dataSet.fieldType(f);
    }
    // Blocks of rows read past the dataset's cache: a whole list never sits in memory.
    struct State {
        int next = 0;
        qsizetype inBlock = 0;
        QList<QVariantList> block;
    };
    auto state = std::make_shared<State>();
    // The dataset is captured by reference, so it must outlive every call of the returned source.
    // The state is held by shared_ptr, so copies of the callable share one read position.
    return [&dataSet, columns, types, state](QVariantList& row) {
        // Example: the first call reads rows 0 to 499 and returns row 0. The next 499 calls take
        // rows 1 to 499 from that block. The 501st call reads a new block starting at row 500.
        if (state->inBlock >= state->block.size()) {
            constexpr int kBlock = 500;
            state->block = dataSet.readRows(state->next, kBlock, columns);
            state->next += kBlock;
            state->inBlock = 0;
            if (state->block.isEmpty())
                return false;
        }
        row = std::move(state->block[state->inBlock++]);
        // Values are typed column by column in the order of `fields`, so position i of the row
        // matches fields[i].
        for (int i = 0; i < types.size(); ++i)
            row[i] = exportTyped(row[i], types[i]);
        return true;
    };
}
