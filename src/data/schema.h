#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

// The database layout, declared once. The DDL of every engine is generated from these
// declarations (see dialect.h) and the structure upgrade reads them.
//
// Money columns hold whole cents in a 64-bit integer column (the Money class of core/),
// never a floating-point or engine-specific decimal: SQLite has no exact decimal type, and
// integer cents behave the same on every engine.
namespace schema {

enum class ColumnType {
    Char,     // fixed-width text (register codes)
    Varchar,  // text of at most `size` characters
    Integer,  // 32-bit integer
    Float,    // double precision (percentages, indices)
    Money,    // whole cents, 64-bit integer
    Date,     // bound as QDate
    Time,     // bound as QTime
    DateTime, // bound as QDateTime
    Logical,  // boolean
    Text,     // long text (memo)
    Binary,   // pictures and other bytes
    AutoInc,  // integer filled by the engine on insert
};

// Layout generations: the first layout and the columns and tables added after it.
constexpr int FirstLayout = 1;
constexpr int LaterLayout = 2;

struct Column {
    QString name;
    ColumnType type = ColumnType::Varchar;
    int size = 0;
    bool notNull = false;
    int since = FirstLayout;
    // The column holds the search key (SqlDialect::searchKey) of this column of its table;
    // a dataset writes it with the record.
    QString keyOf = {};
};

struct Index {
    enum class Kind {
        Plain,           // the columns as they are
        CaseInsensitive, // text compared without case (one column)
        CodeOrder,       // a numeric-text code ordered by length then text (one column)
        SearchKey,       // a search-key column, compared bytewise (one column)
    };
    QString name;
    QStringList columns;
    Kind kind = Kind::Plain;
};

struct Table {
    QString name;
    QList<Column> columns;
    QString primaryKeyName;
    QStringList primaryKey;
    QList<Index> indexes;
    QList<QVariantList> seedRows; // values in column order, for every column
    int since = FirstLayout;

    const Column* column(const QString& columnName) const;
    // The columns that identify a row: the primary key, else the auto-increment column.
    QStringList keyColumns() const;
};

// The title of the program that owns a database (the VERSAO seed row).
QString programTitle();

// Every stored table, in creation order.
const QList<Table>& tables();
// The table of that name (case-insensitive), or nullptr.
const Table* table(const QString& name);

// The tables the structure upgrade creates when they are missing, in that order.
QStringList upgradeTableOrder();

// One column check of the structure upgrade: when `table` lacks `testedColumn`, the columns
// of `added` (those still missing) are added. `keyColumn` is the column the empty read uses
// (empty: read the whole table).
struct ColumnCheck {
    QString table;
    QString keyColumn;
    QString testedColumn;
    QStringList added;
};
const QList<ColumnCheck>& columnChecks();
// The search-key columns of a table (those with keyOf).
QList<const Column*> searchKeyColumns(const Table& table);
// The search-key column of `column` in `table`, or nullptr.
const Column* searchKeyColumn(const QString& table, const QString& column);

// The stored version of the first layout that keeps user pictures as binary columns.
constexpr int UserImageBinaryVersion = 2124;

} // namespace schema
