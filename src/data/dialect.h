#pragma once

#include "core/errorrules.h"
#include "data/schema.h"

#include <QSqlError>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

// An engine error reduced to the condition the error rules react to, with the table and column
// it names (as declared in the schema) when it names them.
struct EngineError {
    EngineCondition condition = EngineCondition::None;
    QString table;
    QString column;
};

// What differs between database engines: the DDL generated from the schema declarations, the
// few expressions whose spelling differs, how values are bound, and what the engine's errors
// mean. Identifiers are never quoted, so every name works on each engine as declared.
class SqlDialect {
public:
    virtual ~SqlDialect() = default;

    // The dialect of a Qt SQL driver name ("QSQLITE"); nullptr when the engine is unknown.
    static std::unique_ptr<SqlDialect> forDriver(const QString& driverName);

    virtual QString name() const = 0;
    // A database server (several workstations, no file of its own) rather than a file.
    virtual bool isServer() const = 0;
    // Statements run on every new connection; the first reads the catalogue, so that a
    // damaged or foreign database shows at once.
    virtual QStringList sessionSetup() const = 0;

    // How the engine's catalogue spells an unquoted identifier (the server folds it to lower
    // case), for the driver's catalogue look-ups.
    virtual QString catalogName(const QString& identifier) const { return identifier; }

    // DDL
    // The column's type: the same words on every engine but for binary and auto-increment.
    QString columnType(const schema::Column& column) const;
    virtual QString binaryType() const = 0;
    virtual QString autoIncType() const = 0;
    QString columnDefinition(const schema::Table& table, const schema::Column& column) const;
    virtual QString createTable(const schema::Table& table) const;
    virtual QString createIndex(const schema::Table& table, const schema::Index& index) const = 0;
    // A query whose first column lists the names of the indexes of the database.
    virtual QString indexNamesQuery() const = 0;
    // The statements adding `columns` to an existing table.
    virtual QStringList addColumns(const schema::Table& table,
                                   const QList<schema::Column>& columns) const = 0;
    // The statements turning an existing column into a binary column (none where the engine
    // stores any value in any column).
    virtual QStringList makeBinaryColumn(const QString& table, const QString& column) const = 0;
    // Every statement that creates `table` with its indexes and seed rows (seed values are
    // bound: see seedInsert).
    QStringList createTableScript(const schema::Table& table) const;
    // "INSERT INTO T (c1, …) VALUES (?, …)" for the table's seed rows.
    QString seedInsert(const schema::Table& table) const;

    // Expressions. Arguments are SQL expressions (columns or placeholders).
    virtual QString yearOf(const QString& dateExpr) const = 0;
    virtual QString monthOf(const QString& dateExpr) const = 0;
    virtual QString dayOf(const QString& dateExpr) const = 0;
    // The calendar day of a date or timestamp.
    virtual QString dateOf(const QString& expr) const = 0;
    // A date and a time as one timestamp.
    virtual QString timestampOf(const QString& dateExpr, const QString& timeExpr) const = 0;
    // A timestamp cut to the minute (seconds dropped), comparable with another so cut.
    virtual QString toMinute(const QString& timestampExpr) const = 0;
    // Case-insensitive equality, and case-insensitive prefix match against a pattern made by
    // likePrefixPattern().
    virtual QString equalsIgnoreCase(const QString& a, const QString& b) const = 0;
    virtual QString startsWithIgnoreCase(const QString& a, const QString& pattern) const = 0;
    // The hidden column that identifies a stored row; never one of a table's declared columns.
    QString rowIdentity() const { return QStringLiteral("rowid"); }
    // Appended to an INSERT so that it returns the new row's identity (empty: the driver's
    // last insert id gives it).
    virtual QString returningRowIdentity() const { return {}; }

    // The statement that begins a transaction that will write.
    virtual QString beginWriteTransaction() const { return QStringLiteral("BEGIN"); }
    // Inside a transaction: the statement that keeps other connections' writes of `table` out
    // until the transaction ends (reads go on); empty where the write transaction does so
    // already. `table` is one of the program's own table names.
    virtual QString lockTableForWrite(const QString& table) const {
        Q_UNUSED(table);
        return {};
    }
    // `column` holds the value bound at `placeholder`, NULL matching NULL.
    virtual QString nullSafeEquals(const QString& column, const QString& placeholder,
                                   schema::ColumnType type) const = 0;

    // `prefix` with the LIKE wildcards escaped (escape character '\'), followed by '%'.
    static QString likePrefixPattern(const QString& prefix);

    // Search keys: a text without accents and in upper case ("Ângela" and "angela" both give
    // "ANGELA"). The one folding of texts for searches and the duplicate-name check; a table
    // keeps the key of a searched column in a column of its own (schema::Column::keyOf),
    // written with the record.
    static QString searchKey(const QString& text);
    // A stored key column as compared (and indexed: schema::Index::Kind::SearchKey).
    virtual QString searchKeyOf(const QString& keyColumn) const = 0;
    // The key column starts with a prefix, bound as the two values searchKeyPrefixBounds()
    // gives: a key range, which the key column's index serves.
    QString searchKeyStartsWith(const QString& keyColumn) const;
    static QVariantList searchKeyPrefixBounds(const QString& prefix);

    // The value as the engine stores it (dates and times as ISO text on SQLite).
    virtual QVariant toDatabase(const QVariant& value) const = 0;
    // A stored value read back as the column's type.
    virtual QVariant fromDatabase(const QVariant& value, schema::ColumnType type) const;

    // What an engine error means for the error rules: every engine's codes are read here.
    virtual EngineError engineError(const QSqlError& error) const = 0;
    // The engine reports the database as damaged (corrupt, not a database).
    bool isDamaged(const QSqlError& error) const;
    // The connection to the server is gone.
    bool isConnectionLost(const QSqlError& error) const;
    // The engine could not read a table (missing, damaged or unreachable).
    virtual bool isUnreadableTable(const QSqlError& error) const = 0;
    // The server refused the user or the password: not a damaged database.
    bool isRefusedLogin(const QSqlError& error) const;
};

// SQLite: the single-file engine of a clinic's own computer.
class SqliteDialect : public SqlDialect {
public:
    QString name() const override { return QStringLiteral("SQLite"); }
    bool isServer() const override { return false; }
    QStringList sessionSetup() const override;
    QString binaryType() const override;
    QString autoIncType() const override;
    QString createTable(const schema::Table& table) const override;
    QString createIndex(const schema::Table& table, const schema::Index& index) const override;
    QString indexNamesQuery() const override;
    QStringList addColumns(const schema::Table& table,
                           const QList<schema::Column>& columns) const override;
    QStringList makeBinaryColumn(const QString& table, const QString& column) const override;
    QString yearOf(const QString& dateExpr) const override;
    QString monthOf(const QString& dateExpr) const override;
    QString dayOf(const QString& dateExpr) const override;
    QString dateOf(const QString& expr) const override;
    QString timestampOf(const QString& dateExpr, const QString& timeExpr) const override;
    QString toMinute(const QString& timestampExpr) const override;
    QString equalsIgnoreCase(const QString& a, const QString& b) const override;
    QString startsWithIgnoreCase(const QString& a, const QString& pattern) const override;
    QString searchKeyOf(const QString& keyColumn) const override;
    QVariant toDatabase(const QVariant& value) const override;
    EngineError engineError(const QSqlError& error) const override;
    bool isUnreadableTable(const QSqlError& error) const override;
    // Takes the write lock at once, so a unit that reads and then writes waits (busy
    // timeout) for another workstation instead of failing halfway.
    QString beginWriteTransaction() const override { return QStringLiteral("BEGIN IMMEDIATE"); }
    QString nullSafeEquals(const QString& column, const QString& placeholder,
                           schema::ColumnType type) const override;
};

// PostgreSQL: the database server of a clinic with several workstations. Every table gets a
// hidden identity column (rowIdentity) after its declared columns, since the server has no
// stable row id of its own; an auto-increment column is an identity column.
class PostgresDialect : public SqlDialect {
public:
    QString name() const override { return QStringLiteral("PostgreSQL"); }
    bool isServer() const override { return true; }
    QStringList sessionSetup() const override;
    QString catalogName(const QString& identifier) const override { return identifier.toLower(); }
    QString binaryType() const override;
    QString autoIncType() const override;
    QString createTable(const schema::Table& table) const override;
    QString createIndex(const schema::Table& table, const schema::Index& index) const override;
    QString indexNamesQuery() const override;
    QStringList addColumns(const schema::Table& table,
                           const QList<schema::Column>& columns) const override;
    QStringList makeBinaryColumn(const QString& table, const QString& column) const override;
    QString yearOf(const QString& dateExpr) const override;
    QString monthOf(const QString& dateExpr) const override;
    QString dayOf(const QString& dateExpr) const override;
    QString dateOf(const QString& expr) const override;
    QString timestampOf(const QString& dateExpr, const QString& timeExpr) const override;
    QString toMinute(const QString& timestampExpr) const override;
    QString equalsIgnoreCase(const QString& a, const QString& b) const override;
    QString startsWithIgnoreCase(const QString& a, const QString& pattern) const override;
    QString searchKeyOf(const QString& keyColumn) const override;
    QString returningRowIdentity() const override;
    QString lockTableForWrite(const QString& table) const override;
    QString nullSafeEquals(const QString& column, const QString& placeholder,
                           schema::ColumnType type) const override;
    QVariant toDatabase(const QVariant& value) const override;
    QVariant fromDatabase(const QVariant& value, schema::ColumnType type) const override;
    EngineError engineError(const QSqlError& error) const override;
    bool isUnreadableTable(const QSqlError& error) const override;
};
