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
    column.decimals = type == ColumnType::Float ? 2 : 0;
    return column;
}

QVariant exportValue(const TDataSet& dataSet, int row, int column, ColumnType type) {
    if (column < 0)
        return {};
    const QVariant v = dataSet.value(row, column);
    if (type == ColumnType::Money && !v.isNull())
        return QVariant::fromValue(Money::fromCents(v.toLongLong()));
    return v;
}

ExportRowSource dataSetRows(const TDataSet& dataSet, const QStringList& fields) {
    QList<int> columns;
    QList<ColumnType> types;
    for (const QString& f : fields) {
        columns << dataSet.fieldIndex(f);
        types << dataSet.fieldType(f);
    }
    auto next = std::make_shared<int>(0);
    return [&dataSet, columns, types, next](QVariantList& row) {
        if (*next >= dataSet.RecordCount())
            return false;
        const int r = (*next)++;
        row.clear();
        for (int i = 0; i < columns.size(); ++i)
            row << exportValue(dataSet, r, columns[i], types[i]);
        return true;
    };
}
