#pragma once

#include "data/schema.h"
#include "reports/export/tablewriter.h"

class TDataSet;

// How a dataset's field is exported: the cell type of its column type, and its values typed
// (money as Money, dates as QDate).
CellType cellTypeOf(schema::ColumnType type);
ExportColumn exportColumnOf(const TDataSet& dataSet, const QString& field, const QString& title);
// A value as the dataset gives it, typed for export (money cents become Money).
QVariant exportTyped(const QVariant& value, schema::ColumnType type);

// Every row of the dataset, in its order, for the given fields (-1 columns give nothing).
ExportRowSource dataSetRows(const TDataSet& dataSet, const QStringList& fields);
