#include "data/dialect.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

using schema::ColumnType;

std::unique_ptr<SqlDialect> SqlDialect::forDriver(const QString& driverName) {
    if (driverName == QLatin1String("QSQLITE"))
        return std::make_unique<SqliteDialect>();
    return nullptr;
}

QString SqlDialect::columnDefinition(const schema::Table& table,
                                     const schema::Column& column) const {
    Q_UNUSED(table);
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
    if (!table.primaryKey.isEmpty())
        parts << QStringLiteral("CONSTRAINT %1 PRIMARY KEY (%2)")
                     .arg(table.primaryKeyName, table.primaryKey.join(QStringLiteral(", ")));
    return QStringLiteral("CREATE TABLE %1 (%2)").arg(table.name, parts.join(QStringLiteral(", ")));
}

QStringList SqlDialect::createTableScript(const schema::Table& table) const {
    QStringList script{createTable(table)};
    for (const schema::Index& index : table.indexes)
        script << createIndex(table, index);
    return script;
}

QString SqlDialect::seedInsert(const schema::Table& table) const {
    QStringList names;
    QStringList marks;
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
    for (const QChar ch : prefix) {
        if (ch == QLatin1Char('\\') || ch == QLatin1Char('%') || ch == QLatin1Char('_'))
            escaped += QLatin1Char('\\');
        escaped += ch;
    }
    return escaped + QLatin1Char('%');
}

QVariant SqlDialect::fromDatabase(const QVariant& value, ColumnType type) const {
    if (value.isNull())
        return value;
    switch (type) {
    case ColumnType::Date:
        return QDate::fromString(value.toString().left(10), Qt::ISODate);
    case ColumnType::Time: {
        const QString text = value.toString();
        return QTime::fromString(text.left(text.size() > 5 ? 8 : 5),
                                 text.size() > 5 ? QStringLiteral("HH:mm:ss")
                                                 : QStringLiteral("HH:mm"));
    }
    case ColumnType::DateTime:
        return QDateTime::fromString(
            value.toString().left(19).replace(QLatin1Char(' '), QLatin1Char('T')), Qt::ISODate);
    case ColumnType::Integer:
    case ColumnType::AutoInc:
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
    return value;
}

// ---- SQLite

QString SqliteDialect::columnType(const schema::Column& c) const {
    switch (c.type) {
    case ColumnType::Char:
        return QStringLiteral("CHAR(%1)").arg(c.size);
    case ColumnType::Varchar:
        return QStringLiteral("VARCHAR(%1)").arg(c.size);
    case ColumnType::Integer:
        return QStringLiteral("INTEGER");
    case ColumnType::Float:
        return QStringLiteral("DOUBLE PRECISION");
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
        return QStringLiteral("BLOB");
    case ColumnType::AutoInc:
        return QStringLiteral("INTEGER");
    }
    return {};
}

QString SqliteDialect::createTable(const schema::Table& table) const {
    // Only an INTEGER PRIMARY KEY column can be filled by SQLite, so an auto-increment column
    // carries the key itself.
    QStringList parts;
    bool keyInline = false;
    for (const schema::Column& c : table.columns) {
        if (c.type == ColumnType::AutoInc) {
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
        columns = index.columns.first() + QStringLiteral(" COLLATE NOCASE");
        break;
    case schema::Index::Kind::CodeOrder:
        columns = QStringLiteral("LENGTH(%1), %1").arg(index.columns.first());
        break;
    }
    return QStringLiteral("CREATE INDEX %1 ON %2 (%3)").arg(index.name, table.name, columns);
}

QString SqliteDialect::indexNamesQuery() const {
    return QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index'");
}

QStringList SqliteDialect::addColumns(const schema::Table& table,
                                      const QList<schema::Column>& columns) const {
    // SQLite adds one column per statement.
    QStringList statements;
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
    return QStringLiteral("datetime(%1 || ' ' || %2)").arg(d, t);
}

QString SqliteDialect::equalsIgnoreCase(const QString& a, const QString& b) const {
    return QStringLiteral("%1 = %2 COLLATE NOCASE").arg(a, b);
}

QString SqliteDialect::startsWithIgnoreCase(const QString& a, const QString& pattern) const {
    // LIKE ignores case on SQLite, and uses a NOCASE index for a prefix.
    return QStringLiteral("%1 LIKE %2 ESCAPE '\\'").arg(a, pattern);
}

QVariant SqliteDialect::toDatabase(const QVariant& value) const {
    if (value.isNull())
        return value;
    switch (value.typeId()) {
    case QMetaType::QDate:
        return value.toDate().toString(Qt::ISODate);
    case QMetaType::QTime:
        return value.toTime().toString(QStringLiteral("HH:mm:ss"));
    case QMetaType::QDateTime:
        return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case QMetaType::Bool:
        return value.toBool() ? 1 : 0;
    default:
        return value;
    }
}

bool SqliteDialect::isDamaged(const QSqlError& error) const {
    // SQLITE_CORRUPT (11) and SQLITE_NOTADB (26), with or without extended bits.
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok);
    if (!ok)
        return false;
    const int primary = code & 0xff;
    return primary == 11 || primary == 26;
}

bool SqliteDialect::isUnreadableTable(const QSqlError& error) const {
    if (isDamaged(error))
        return true;
    bool ok = false;
    const int primary = error.nativeErrorCode().toInt(&ok) & 0xff;
    // SQLITE_ERROR with "no such table", SQLITE_IOERR (10), SQLITE_CANTOPEN (14).
    return (ok && (primary == 10 || primary == 14)) ||
           error.databaseText().contains(QLatin1String("no such table"), Qt::CaseInsensitive);
}
