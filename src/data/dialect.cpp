/*
 * Turns the schema declarations into engine-specific SQL text, and carries values and errors
 * between the program and SQLite or PostgreSQL. forDriver picks the subclass from the Qt driver
 * name. The base class builds the DDL and the search-key and LIKE helpers that both engines share.
 * Each subclass supplies its own column types, index expressions, date functions and value
 * conversions, and reads its own error codes. engineError is the one place that reads error codes;
 * isDamaged, isConnectionLost and isUnreadableTable all work from it, and callers react only to
 * the EngineCondition it returns.
 */
#include "data/dialect.h"

#include "core/plaintext.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <QTime>

using schema::ColumnType;

namespace {

// The declared spelling of a table, and of a column of it (any table when `table` is
// unknown); the name as given when the schema does not know it.
QString declaredTable(const QString& name) {
    const schema::Table* t = schema::table(name);
    return t != nullptr ? t->name : name;
}

QString declaredColumn(const QString& table, const QString& name) {
    if (const schema::Table* t = schema::table(table))
        if (const schema::Column* c = t->column(name))
            return c->name;
    // When the table is unknown, including an empty name from an unmatched error message, the
    // column is looked up in every table, and the first table in schema::tables() order that
    // declares it gives the spelling.
    for (const schema::Table& t : schema::tables())
        if (const schema::Column* c = t.column(name))
            return c->name;
    return name;
}

// The column is spelled only when one was found, so a table-only error keeps an empty column
// rather than a searched one.
EngineError named(EngineCondition condition, const QString& table, const QString& column) {
    const QString t = declaredTable(table);
    return {condition, t, column.isEmpty() ? QString() : declaredColumn(t, column)};
}

} // namespace

// Any other driver name gives nullptr, so callers must check the result before using it.
std::unique_ptr<SqlDialect> SqlDialect::forDriver(const QString& driverName) {
    if (driverName == QLatin1String("QSQLITE"))
        return std::make_unique<SqliteDialect>();
    if (driverName == QLatin1String("QPSQL"))
        return std::make_unique<PostgresDialect>();
    return nullptr;
}

// Both checks go through engineError, so each engine's code table is read in one place only.
bool SqlDialect::isDamaged(const QSqlError& error) const {
    return engineError(error).condition == EngineCondition::Damaged;
}

bool SqlDialect::isConnectionLost(const QSqlError& error) const {
    return engineError(error).condition == EngineCondition::ConnectionLost;
}

QString SqlDialect::columnType(const schema::Column& c) const {
    // Char and Varchar take their length from the column's size, so a size of 10 gives
    // "VARCHAR(10)". Only the binary and auto-increment types are left to the subclass.
    switch (c.type) {
    case ColumnType::Char:
        return QStringLiteral("CHAR(%1)").arg(c.size);
    case ColumnType::Varchar:
        return QStringLiteral("VARCHAR(%1)").arg(c.size);
    case ColumnType::Integer:
        return QStringLiteral("INTEGER");
    case ColumnType::Float:
        return QStringLiteral("DOUBLE PRECISION");
    // Stored as a 64-bit integer, and read back with toLongLong in fromDatabase.
    case ColumnType::Money:
        return QStringLiteral("BIGINT");
    case ColumnType::Date:
        return QStringLiteral("DATE");
    case ColumnType::Time:
        return QStringLiteral("TIME");
    case ColumnType::DateTime:
        return QStringLiteral("TIMESTAMP");
    case ColumnType::Logical:
        return QStringLiteral("BOOLEAN");
    case ColumnType::Text:
        return QStringLiteral("TEXT");
    case ColumnType::Binary:
        return binaryType();
    case ColumnType::AutoInc:
        return autoIncType();
    }
    // Reached only for a type value outside the enumeration; it yields an empty type.
    return {};
}

QString SqlDialect::columnDefinition(const schema::Table& table,
                                     const schema::Column& column) const {
    Q_UNUSED(table);
    // The name goes in unquoted, so the engine folds or keeps its case as it does for every other
    // unquoted identifier.
    QString def = column.name + QLatin1Char(' ') + columnType(column);
    // SQLite lets a key column hold NULL unless told otherwise.
    if (column.notNull)
        def += QStringLiteral(" NOT NULL");
    return def;
}

QString SqlDialect::createTable(const schema::Table& table) const {
    QStringList parts;
    for (const schema::Column& c : table.columns)
        parts << columnDefinition(table, c);
    // A table with no declared key gets no constraint clause at all.
    if (!table.primaryKey.isEmpty())
        parts << QStringLiteral("CONSTRAINT %1 PRIMARY KEY (%2)")
                     .arg(table.primaryKeyName, table.primaryKey.join(QStringLiteral(", ")));
    return QStringLiteral("CREATE TABLE %1 (%2)").arg(table.name, parts.join(QStringLiteral(", ")));
}

QStringList SqlDialect::createTableScript(const schema::Table& table) const {
    // The CREATE TABLE comes first, because each index statement needs the table to exist.
    QStringList script{createTable(table)};
    for (const schema::Index& index : table.indexes)
        script << createIndex(table, index);
    return script;
}

QString SqlDialect::seedInsert(const schema::Table& table) const {
    QStringList names;
    QStringList marks;
    // One "?" per declared column, in declaration order, so seed values must be bound in that same
    // order.
    for (const schema::Column& c : table.columns) {
        names << c.name;
        marks << QStringLiteral("?");
    }
    return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
        .arg(table.name, names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
}

QString SqlDialect::likePrefixPattern(const QString& prefix) {
    QString escaped;
    escaped.reserve(prefix.size() + 1);
    // Backslash is escaped too, since it is the ESCAPE character: "50%_a" becomes "50\%\_a%",
    // which matches only texts that start with those literal characters.
    for (const QChar ch : prefix) {
        if (ch == QLatin1Char('\\') || ch == QLatin1Char('%') || ch == QLatin1Char('_'))
            escaped += QLatin1Char('\\');
        escaped += ch;
    }
    return escaped + QLatin1Char('%');
}

QString SqlDialect::searchKey(const QString& text) {
    return withoutAccents(text).toUpper();
}

QString SqlDialect::searchKeyStartsWith(const QString& keyColumn) const {
    // Both bounds compare against the same expression the SearchKey index is built on. On
    // PostgreSQL that includes the COLLATE "C", so the index serves the range.
    return QStringLiteral("%1 >= ? AND %1 < ?").arg(searchKeyOf(keyColumn));
}

QVariantList SqlDialect::searchKeyPrefixBounds(const QString& prefix) {
    // Every key that starts with the prefix lies between it and the prefix with its last
    // character raised by one, in code-point order (the engines compare keys bytewise).
    QString low = searchKey(prefix);
    // Trailing surrogates and the code units at U+FFFE and above are cut, so raising the last
    // character by one still gives a single valid code unit.
    while (!low.isEmpty() && (low.back().isSurrogate() || low.back().unicode() >= 0xFFFE))
        low.chop(1);
    // An empty prefix, or one made only of cut characters, gives the widest range that stays below
    // the surrogate block.
    if (low.isEmpty())
        return {QString(), QString(QChar(0xD7FF))};
    QString high = low;
    // Example: prefix "ana" gives the key "ANA" and the high bound "ANB", so "ANA" and "ANALIA"
    // fall in [ANA, ANB) and "ANB" does not.
    high.back() = QChar(static_cast<char16_t>(high.back().unicode() + 1));
    return {low, high};
}

QVariant SqlDialect::fromDatabase(const QVariant& value, ColumnType type) const {
    // NULL stays NULL whatever the column type.
    if (value.isNull())
        return value;
    switch (type) {
    case ColumnType::Date:
        // The first ten characters are the "yyyy-MM-dd" part, so a stored timestamp text also
        // reads as its day.
        return QDate::fromString(value.toString().left(10), Qt::ISODate);
    case ColumnType::Time: {
        const QString text = value.toString();
        // Text longer than five characters is read as seconds-precise: "10:30:15.123" keeps
        // "10:30:15". A five-character text such as "10:30" is read as hours and minutes.
        return QTime::fromString(text.left(text.size() > 5 ? 8 : 5),
                                 text.size() > 5 ? QStringLiteral("HH:mm:ss")
                                                 : QStringLiteral("HH:mm"));
    }
    case ColumnType::DateTime:
        // The first 19 characters drop any milliseconds, and the space becomes ISO's 'T', so
        // "yyyy-MM-dd HH:mm:ss.zzz" reads as "yyyy-MM-ddTHH:mm:ss".
        return QDateTime::fromString(
            value.toString().left(19).replace(QLatin1Char(' '), QLatin1Char('T')), Qt::ISODate);
    case ColumnType::Integer:
    case ColumnType::AutoInc:
        // An auto-increment value is read as an int, the same as a plain integer.
        return value.toInt();
    case ColumnType::Money:
        return value.toLongLong();
    case ColumnType::Float:
        return value.toDouble();
    case ColumnType::Logical:
        return value.toBool();
    case ColumnType::Binary:
        return value.toByteArray();
    case ColumnType::Char:
    case ColumnType::Varchar:
    case ColumnType::Text:
        return value.toString();
    }
    // Reached only for a type value outside the enumeration; the value comes back unchanged.
    return value;
}

// ---- SQLite

QString SqliteDialect::nullSafeEquals(const QString& column, const QString& placeholder,
                                      schema::ColumnType) const {
    // Values read are bound back as the engine gave them, so plain comparison is exact.
    return column + QStringLiteral(" IS ") + placeholder;
}

// The catalogue read comes first, so a file that is not a database fails on the first statement of
// the session.
QStringList SqliteDialect::sessionSetup() const {
    return {QStringLiteral("SELECT count(*) FROM sqlite_master"),
            QStringLiteral("PRAGMA foreign_keys = OFF")};
}

QString SqliteDialect::binaryType() const {
    return QStringLiteral("BLOB");
}

QString SqliteDialect::autoIncType() const {
    return QStringLiteral("INTEGER");
}

QString SqliteDialect::createTable(const schema::Table& table) const {
    // Only an INTEGER PRIMARY KEY column can be filled by SQLite, so an auto-increment column
    // carries the key itself.
    QStringList parts;
    // Set once an auto-increment column has carried the key inline. The table-level key clause is
    // then left out, since a table takes only one primary key.
    bool keyInline = false;
    for (const schema::Column& c : table.columns) {
        if (c.type == ColumnType::AutoInc) {
            // The constraint name is optional in SQLite, so an empty primaryKeyName gives a bare
            // inline key.
            const QString constraint = table.primaryKeyName.isEmpty()
                                           ? QString()
                                           : QStringLiteral(" CONSTRAINT ") + table.primaryKeyName;
            parts << c.name + QStringLiteral(" INTEGER") + constraint +
                         QStringLiteral(" PRIMARY KEY AUTOINCREMENT");
            keyInline = true;
        } else {
            parts << columnDefinition(table, c);
        }
    }
    // Same clause as the base createTable, used when no column took the key inline.
    if (!keyInline && !table.primaryKey.isEmpty())
        parts << QStringLiteral("CONSTRAINT %1 PRIMARY KEY (%2)")
                     .arg(table.primaryKeyName, table.primaryKey.join(QStringLiteral(", ")));
    return QStringLiteral("CREATE TABLE %1 (%2)").arg(table.name, parts.join(QStringLiteral(", ")));
}

QString SqliteDialect::createIndex(const schema::Table& table, const schema::Index& index) const {
    QString columns;
    switch (index.kind) {
    case schema::Index::Kind::Plain:
        columns = index.columns.join(QStringLiteral(", "));
        break;
    case schema::Index::Kind::CaseInsensitive:
        // Only the first column is indexed, and NOCASE matches the collation used by
        // equalsIgnoreCase.
        columns = index.columns.first() + QStringLiteral(" COLLATE NOCASE");
        break;
    case schema::Index::Kind::CodeOrder:
        // Length comes first, so shorter codes sort before longer ones: "9" before "10", which
        // plain text order would reverse.
        columns = QStringLiteral("LENGTH(%1), %1").arg(index.columns.first());
        break;
    case schema::Index::Kind::SearchKey:
        // SQLite's default binary collation already compares keys by code point, so the bare
        // column serves searchKeyStartsWith.
        columns = index.columns.first();
        break;
    }
    return QStringLiteral("CREATE INDEX %1 ON %2 (%3)").arg(index.name, table.name, columns);
}

// Lists every index in the file, including those of tables the program does not declare.
QString SqliteDialect::indexNamesQuery() const {
    return QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index'");
}

QStringList SqliteDialect::addColumns(const schema::Table& table,
                                      const QList<schema::Column>& columns) const {
    // SQLite adds one column per statement.
    QStringList statements;
    // Each column becomes its own ALTER TABLE statement, run in list order.
    for (const schema::Column& c : columns)
        statements << QStringLiteral("ALTER TABLE %1 ADD COLUMN %2")
                          .arg(table.name, columnDefinition(table, c));
    return statements;
}

QStringList SqliteDialect::makeBinaryColumn(const QString&, const QString&) const {
    // SQLite keeps a binary value as it is whatever the column's declared type.
    return {};
}

QString SqliteDialect::yearOf(const QString& e) const {
    // strftime returns text ("03" for March), so the cast turns it into the number 3.
    return QStringLiteral("CAST(strftime('%Y', %1) AS INTEGER)").arg(e);
}

QString SqliteDialect::monthOf(const QString& e) const {
    return QStringLiteral("CAST(strftime('%m', %1) AS INTEGER)").arg(e);
}

QString SqliteDialect::dayOf(const QString& e) const {
    return QStringLiteral("CAST(strftime('%d', %1) AS INTEGER)").arg(e);
}

QString SqliteDialect::dateOf(const QString& e) const {
    return QStringLiteral("date(%1)").arg(e);
}

QString SqliteDialect::timestampOf(const QString& d, const QString& t) const {
    // The date text and the time text are joined with a space, and datetime() parses the result
    // into a "yyyy-MM-dd HH:mm:ss" text.
    return QStringLiteral("datetime(%1 || ' ' || %2)").arg(d, t);
}

QString SqliteDialect::toMinute(const QString& e) const {
    // The result is text cut at the minute, so two such values compare equal or ordered as
    // strings.
    return QStringLiteral("strftime('%Y-%m-%d %H:%M', %1)").arg(e);
}

QString SqliteDialect::equalsIgnoreCase(const QString& a, const QString& b) const {
    // NOCASE folds only ASCII letters, so accented letters still compare by case here; searches
    // that ignore accents use the search keys.
    return QStringLiteral("%1 = %2 COLLATE NOCASE").arg(a, b);
}

QString SqliteDialect::startsWithIgnoreCase(const QString& a, const QString& pattern) const {
    // LIKE ignores case on SQLite, and uses a NOCASE index for a prefix.
    return QStringLiteral("%1 LIKE %2 ESCAPE '\\'").arg(a, pattern);
}

QString SqliteDialect::searchKeyOf(const QString& keyColumn) const {
    // Returns the bare column, the same expression SqliteDialect::createIndex indexes for
    // SearchKey.
    return keyColumn;
}

QVariant SqliteDialect::toDatabase(const QVariant& value) const {
    if (value.isNull())
        return value;
    // Dates and times become the ISO texts that fromDatabase parses back; the date-time drops
    // milliseconds, keeping "yyyy-MM-dd HH:mm:ss".
    switch (value.typeId()) {
    case QMetaType::QDate:
        return value.toDate().toString(Qt::ISODate);
    case QMetaType::QTime:
        return value.toTime().toString(QStringLiteral("HH:mm:ss"));
    case QMetaType::QDateTime:
        return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case QMetaType::Bool:
        // A logical value is stored as 1 or 0.
        return value.toBool() ? 1 : 0;
    default:
        return value;
    }
}

EngineError SqliteDialect::engineError(const QSqlError& error) const {
    bool ok = false;
    // A code that is not a number, such as an empty one, maps to no condition.
    const int code = error.nativeErrorCode().toInt(&ok);
    if (!ok)
        return {};
    const QString text = error.databaseText();
    // "UNIQUE constraint failed: TABLE.COLUMN[, TABLE.COLUMN]"
    static const QRegularExpression failed(
        QStringLiteral("(UNIQUE|NOT NULL) constraint failed: ([A-Za-z0-9_$]+)\\.([A-Za-z0-9_$]+)"));
    // The low byte is the primary result code; extended codes carry more detail in the bits above
    // it.
    switch (code & 0xff) {
    case 5: // SQLITE_BUSY
    case 6: // SQLITE_LOCKED
        return {EngineCondition::TableLocked, {}, {}};
    case 3:  // SQLITE_PERM
    case 8:  // SQLITE_READONLY
    case 14: // SQLITE_CANTOPEN: the file or its folder cannot be opened for writing
    case 23: // SQLITE_AUTH
        return {EngineCondition::ReadOnly, {}, {}};
    case 11: // SQLITE_CORRUPT
    case 26: // SQLITE_NOTADB
        return {EngineCondition::Damaged, {}, {}};
    case 19: { // SQLITE_CONSTRAINT
        // The message names table and column only for UNIQUE and NOT NULL failures; for other
        // constraint texts the captures stay empty.
        const QRegularExpressionMatch m = failed.match(text);
        const int extended = code >> 8;
        const bool unique = extended == 8 || extended == 6 ||
                            (m.hasMatch() && m.captured(1) == QLatin1String("UNIQUE"));
        const bool notNull =
            extended == 5 || (m.hasMatch() && m.captured(1) != QLatin1String("UNIQUE"));
        // Any other constraint failure maps to no condition.
        if (!unique && !notNull)
            return {};
        // Example: "UNIQUE constraint failed: T.NAME" gives table "T" and column "NAME", which
        // named() turns into the schema's spelling. Only the first pair of a composite key is
        // read.
        return named(unique ? EngineCondition::UniqueViolation : EngineCondition::NotNullViolation,
                     m.captured(2), m.captured(3));
    }
    default:
        return {};
    }
}

bool SqliteDialect::isUnreadableTable(const QSqlError& error) const {
    // A damaged file counts as an unreadable table as well.
    if (isDamaged(error))
        return true;
    bool ok = false;
    const int primary = error.nativeErrorCode().toInt(&ok) & 0xff;
    // SQLITE_ERROR with "no such table", SQLITE_IOERR (10), SQLITE_CANTOPEN (14).
    return (ok && (primary == 10 || primary == 14)) ||
           error.databaseText().contains(QLatin1String("no such table"), Qt::CaseInsensitive);
}

// ---- PostgreSQL

QString PostgresDialect::nullSafeEquals(const QString& column, const QString& placeholder,
                                        schema::ColumnType type) const {
    // The driver reads times to the millisecond; the server may keep microseconds.
    QString stored = column;
    // Only DateTime and Time columns are truncated; other types compare as stored.
    if (type == schema::ColumnType::DateTime)
        stored = QStringLiteral("date_trunc('milliseconds', %1)").arg(column);
    else if (type == schema::ColumnType::Time)
        stored = QStringLiteral("date_trunc('milliseconds', %1::interval)::time").arg(column);
    // IS NOT DISTINCT FROM treats two NULLs as equal, as SQLite's IS does.
    return stored + QStringLiteral(" IS NOT DISTINCT FROM ") + placeholder;
}

// lock_timeout is in milliseconds, so a lock wait ends with an error after ten seconds.
QStringList PostgresDialect::sessionSetup() const {
    // A lock held by another workstation is waited for as long as on SQLite, then reported.
    // Every statement is planned for its own values, so a prefix search uses its index.
    return {QStringLiteral("SELECT count(*) FROM pg_catalog.pg_tables"),
            QStringLiteral("SET lock_timeout = 10000"),
            QStringLiteral("SET plan_cache_mode = force_custom_plan")};
}

QString PostgresDialect::binaryType() const {
    return QStringLiteral("BYTEA");
}

QString PostgresDialect::autoIncType() const {
    return QStringLiteral("INTEGER GENERATED BY DEFAULT AS IDENTITY");
}

QString PostgresDialect::createTable(const schema::Table& table) const {
    QStringList parts;
    for (const schema::Column& c : table.columns)
        parts << columnDefinition(table, c);
    // Added after every declared column. GENERATED ALWAYS keeps inserts from setting it, and
    // UNIQUE gives the constraint whose name engineError recognises.
    parts << rowIdentity() + QStringLiteral(" BIGINT GENERATED ALWAYS AS IDENTITY UNIQUE");
    // Constraint names share one namespace with tables and indexes on the server, so the key
    // is named after its table; an auto-increment column is the key when none is declared,
    // as on SQLite.
    const QStringList key = table.keyColumns();
    // keyColumns() is the declared key, or the auto-increment column when none is declared; a
    // table with neither gets no key clause.
    if (!key.isEmpty())
        parts << QStringLiteral("CONSTRAINT %1_PK PRIMARY KEY (%2)")
                     .arg(table.name, key.join(QStringLiteral(", ")));
    return QStringLiteral("CREATE TABLE %1 (%2)").arg(table.name, parts.join(QStringLiteral(", ")));
}

QString PostgresDialect::createIndex(const schema::Table& table, const schema::Index& index) const {
    QString columns;
    switch (index.kind) {
    case schema::Index::Kind::Plain:
        columns = index.columns.join(QStringLiteral(", "));
        break;
    case schema::Index::Kind::CaseInsensitive:
        // Serves equality and prefix searches on the lower-cased text.
        columns = QStringLiteral("LOWER(%1) text_pattern_ops").arg(index.columns.first());
        break;
    // Same length-then-text order as on SQLite.
    case schema::Index::Kind::CodeOrder:
        columns = QStringLiteral("LENGTH(%1), %1").arg(index.columns.first());
        break;
    case schema::Index::Kind::SearchKey:
        // Indexes the same COLLATE "C" expression that searchKeyStartsWith compares, which the
        // planner needs in order to use the index.
        columns = searchKeyOf(index.columns.first());
        break;
    }
    return QStringLiteral("CREATE INDEX %1 ON %2 (%3)").arg(index.name, table.name, columns);
}

// Only the current schema's indexes are listed; the server returns their names in lower case, as
// catalogName spells them.
QString PostgresDialect::indexNamesQuery() const {
    return QStringLiteral("SELECT indexname FROM pg_catalog.pg_indexes "
                          "WHERE schemaname = current_schema()");
}

QStringList PostgresDialect::addColumns(const schema::Table& table,
                                        const QList<schema::Column>& columns) const {
    QStringList statements;
    for (const schema::Column& c : columns)
        statements << QStringLiteral("ALTER TABLE %1 ADD COLUMN %2")
                          .arg(table.name, columnDefinition(table, c));
    return statements;
}

// convert_to encodes the column's existing text as UTF-8 bytes, so the stored contents survive the
// change of type.
QStringList PostgresDialect::makeBinaryColumn(const QString& table, const QString& column) const {
    return {QStringLiteral("ALTER TABLE %1 ALTER COLUMN %2 TYPE BYTEA USING convert_to(%2, 'UTF8')")
                .arg(table, column)};
}

QString PostgresDialect::yearOf(const QString& e) const {
    // The cast to DATE accepts both date and timestamp input; EXTRACT returns a numeric, which the
    // outer cast turns into an integer.
    return QStringLiteral("CAST(EXTRACT(YEAR FROM CAST(%1 AS DATE)) AS INTEGER)").arg(e);
}

QString PostgresDialect::monthOf(const QString& e) const {
    return QStringLiteral("CAST(EXTRACT(MONTH FROM CAST(%1 AS DATE)) AS INTEGER)").arg(e);
}

QString PostgresDialect::dayOf(const QString& e) const {
    return QStringLiteral("CAST(EXTRACT(DAY FROM CAST(%1 AS DATE)) AS INTEGER)").arg(e);
}

QString PostgresDialect::dateOf(const QString& e) const {
    return QStringLiteral("CAST(%1 AS DATE)").arg(e);
}

QString PostgresDialect::timestampOf(const QString& d, const QString& t) const {
    // Adding a time to a date gives a timestamp on the server.
    return QStringLiteral("(CAST(%1 AS DATE) + CAST(%2 AS TIME))").arg(d, t);
}

QString PostgresDialect::lockTableForWrite(const QString& table) const {
    // Conflicts with itself and with every write, not with plain reads.
    return QStringLiteral("LOCK TABLE %1 IN SHARE ROW EXCLUSIVE MODE").arg(table);
}

QString PostgresDialect::toMinute(const QString& e) const {
    // date_trunc keeps a timestamp, so the result compares as one rather than as text.
    return QStringLiteral("date_trunc('minute', %1)").arg(e);
}

QString PostgresDialect::equalsIgnoreCase(const QString& a, const QString& b) const {
    // Both sides are lower-cased, the same expression the CaseInsensitive index is built on.
    return QStringLiteral("LOWER(%1) = LOWER(%2)").arg(a, b);
}

QString PostgresDialect::startsWithIgnoreCase(const QString& a, const QString& pattern) const {
    // Lower-casing the pattern leaves its escapes intact, since backslash, '%' and '_' have no
    // case.
    return QStringLiteral("LOWER(%1) LIKE LOWER(%2) ESCAPE '\\'").arg(a, pattern);
}

QString PostgresDialect::searchKeyOf(const QString& keyColumn) const {
    // Keys compare bytewise, as on SQLite: under a language's collation a prefix is no key
    // range (spaces and punctuation are weighed last).
    return QStringLiteral("%1 COLLATE \"C\"").arg(keyColumn);
}

QString PostgresDialect::returningRowIdentity() const {
    // The leading space lets it be appended straight after the VALUES list.
    return QStringLiteral(" RETURNING ") + rowIdentity();
}

QVariant PostgresDialect::toDatabase(const QVariant& value) const {
    // The driver sends a timestamp as UTC with a time zone, which a column without one would
    // shift by the server's zone: the clinic's local time goes as text instead.
    if (!value.isNull() && value.typeId() == QMetaType::QDateTime)
        return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    // Every other value, including bools, dates and times, is bound as given; the millisecond text
    // above matches the precision nullSafeEquals compares at.
    return value;
}

QVariant PostgresDialect::fromDatabase(const QVariant& value, ColumnType type) const {
    // CHAR columns come back padded with spaces; SQLite gives the text as stored.
    if (type == ColumnType::Char && !value.isNull()) {
        // Example: "AB  " read from a CHAR(4) column comes back as "AB".
        QString text = value.toString();
        while (text.endsWith(QLatin1Char(' ')))
            text.chop(1);
        return text;
    }
    return SqlDialect::fromDatabase(value, type);
}

EngineError PostgresDialect::engineError(const QSqlError& error) const {
    const QString state = error.nativeErrorCode();
    const QString text = error.databaseText();
    // A unique violation: the constraint name gives the table, and the Key detail gives the first
    // column of the key.
    if (state == QLatin1String("23505")) {
        // The key's constraint is TABLE_PK; the detail names the column.
        static const QRegularExpression constraint(
            QStringLiteral("constraint \"([a-z0-9_$]+?)_(pk|rowid_key)\""));
        // Stops at ',' or ')', so a composite key reports only its first column.
        static const QRegularExpression key(QStringLiteral("Key \\(([A-Za-z0-9_$]+)[,)]"));
        // When the constraint is neither a key nor a rowid constraint, the table capture is empty
        // and named() looks for the column in every table.
        return named(EngineCondition::UniqueViolation, constraint.match(text).captured(1),
                     key.match(text).captured(1));
    }
    if (state == QLatin1String("23502")) {
        static const QRegularExpression column(
            QStringLiteral("column \"([A-Za-z0-9_$]+)\"(?: of relation \"([A-Za-z0-9_$]+)\")?"));
        const QRegularExpressionMatch m = column.match(text);
        // The relation part is optional; without it the table is empty and the column is looked up
        // across all tables.
        return named(EngineCondition::NotNullViolation, m.captured(2), m.captured(1));
    }
    // Lock waits that time out and deadlocks are both reported as a locked table.
    if (state == QLatin1String("55P03") || state == QLatin1String("40P01"))
        return {EngineCondition::TableLocked, {}, {}};
    // A transaction that must be retried is reported as a changed edit.
    if (state == QLatin1String("40001"))
        return {EngineCondition::EditChanged, {}, {}};
    // A read-only transaction, or a user without the privilege.
    if (state == QLatin1String("25006") || state == QLatin1String("42501"))
        return {EngineCondition::ReadOnly, {}, {}};
    // The server has no free connection slots.
    if (state == QLatin1String("53300"))
        return {EngineCondition::ConnectionLimit, {}, {}};
    if (state == QLatin1String("XX001") || state == QLatin1String("XX002"))
        return {EngineCondition::Damaged, {}, {}};
    // A state in class 08, or one of the three server shutdown or startup states, means the
    // connection has gone.
    if (state.startsWith(QLatin1String("08")) || state == QLatin1String("57P01") ||
        state == QLatin1String("57P02") || state == QLatin1String("57P03"))
        return {EngineCondition::ConnectionLost, {}, {}};
    // A connection that broke mid-statement leaves libpq without a state code.
    if (state.isEmpty() && error.type() != QSqlError::NoError) {
        static const QRegularExpression broken(
            QStringLiteral("server closed the connection|no connection to the server|connection "
                           "to server .* failed|terminating connection|could not receive data|"
                           "could not send data"),
            QRegularExpression::CaseInsensitiveOption);
        // A connection error type is enough on its own; otherwise the combined database and driver
        // texts must contain one of the broken-link phrases.
        if (error.type() == QSqlError::ConnectionError ||
            broken.match(error.databaseText() + QLatin1Char(' ') + error.driverText()).hasMatch())
            return {EngineCondition::ConnectionLost, {}, {}};
    }
    return {};
}

bool PostgresDialect::isUnreadableTable(const QSqlError& error) const {
    // A lost connection also counts, since no table can be read without it.
    const EngineCondition c = engineError(error).condition;
    return c == EngineCondition::Damaged || c == EngineCondition::ConnectionLost ||
           error.nativeErrorCode() == QLatin1String("42P01"); // undefined_table
}

bool SqlDialect::isRefusedLogin(const QSqlError& error) const {
    // The server's codes when it has them; libpq's words when the connection never started.
    const QString state = error.nativeErrorCode();
    // These two server states are taken as a refused login on either engine.
    if (state == QLatin1String("28P01") || state == QLatin1String("28000"))
        return true;
    static const QRegularExpression refused(
        QStringLiteral("password authentication failed|no password supplied|"
                       "authentication failed for user|role \\S+ does not exist"),
        QRegularExpression::CaseInsensitiveOption);
    // The message check applies only to a server dialect, so a SQLite error text is never read as
    // a refused login.
    return isServer() &&
           refused.match(error.databaseText() + QLatin1Char(' ') + error.driverText()).hasMatch();
}
