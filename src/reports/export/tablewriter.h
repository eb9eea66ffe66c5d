#pragma once

#include <QList>
#include <QString>
#include <QVariant>

#include <functional>

// The kinds of file a grid is exported to.
enum class ExportFormat { Html, Sylk, Txt, Xml, Csv, Xlsx };

// How a column's values are read and written.
enum class CellType {
    Text,
    Code,    // digits kept as text ("000123")
    Number,  // a double or an integer
    Money,   // a Money, or reais as a double
    Date,    // a QDate (a QDateTime keeps its date)
    Boolean, // "true" / "false"
};

struct ExportColumn {
    QString title;
    CellType type = CellType::Text;
    int decimals = 2; // numbers
};

struct ExportTableInfo {
    QString title; // the table's name (HTML title, sheet name); may be empty
    QList<ExportColumn> columns;
    bool titleRow = true; // the column titles as the first row
};

// Hands the next row (one value per column) and returns true; false when there are no more.
// Rows are pulled one at a time so a large table never sits in memory whole.
using ExportRowSource = std::function<bool(QVariantList& row)>;

struct ExportResult {
    bool ok = false;
    qint64 rows = 0;
    // Why it failed, in the form the error rules know ("Cannot create file <path>").
    QString error;
};

// Writes the table to `path` through a temporary beside it and a rename: on failure the old
// file is left as it was and no temporary stays behind. An exception from `rows` (a cancelled
// export) ends the write the same way and goes on to the caller.
ExportResult writeTable(ExportFormat format, const QString& path, const ExportTableInfo& table,
                        const ExportRowSource& rows);

// A value as the text formats show it: numbers "1.234,56", dates dd/MM/yyyy, Booleans
// "true"/"false", empty for null.
QString exportCellText(const QVariant& value, const ExportColumn& column);

// The file name extension of a format ("html", "slk", "txt", "xml", "csv", "xlsx").
QString exportExtension(ExportFormat format);

// Text in Windows-1252; characters it lacks become '?'.
QByteArray toWindows1252(const QString& text);
