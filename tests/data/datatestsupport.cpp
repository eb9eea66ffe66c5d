/*
 * Supports data tests that run each case on SQLite and, when a test server is named, on
 * PostgreSQL. Row tags made by addEngineRows or engineRow start with the engine name.
 * useEngineOfRow reads that prefix into the file-level flag g_onServer. freshDatabasePath consults
 * the flag to make either an empty SQLite file or a new server database, and records server
 * databases for dropTestDatabases. A test therefore selects its engine before asking for a
 * database and drops the databases in cleanup. Server work goes through one cached administrative
 * connection built from TAVORINE_TEST_PG. rows and structure report results and schemas in the
 * same words on both engines, so one set of expectations serves both.
 */
#include "datatestsupport.h"

#include "core/serveraddress.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardPaths>

namespace {

// These names are also the row tag prefixes; useEngineOfRow matches Postgres against the start of
// the current tag.
const QString Sqlite = QStringLiteral("SQLite");
const QString Postgres = QStringLiteral("PostgreSQL");
// g_onServer is reset by useEngineOfRow for each row. g_serverDatabases lists the server databases
// made since the last dropTestDatabases.
bool g_onServer = false;
QStringList g_serverDatabases;

// The administrative connection to the test server.
QSqlDatabase adminConnection() {
    // The connection is added once under a fixed name and reused by every later call. When the
    // address does not parse, none of its settings are applied.
    const QString name = QStringLiteral("test-server-admin");
    if (QSqlDatabase::contains(name))
        return QSqlDatabase::database(name);
    const std::optional<ServerAddress> a = ServerAddress::parse(testServerAddress());
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
    if (a) {
        db.setHostName(a->host);
        db.setPort(a->port);
        db.setUserName(a->user);
        db.setDatabaseName(a->database);
    }
    // A failed open only warns; the closed connection is still returned, and useEngineOfRow turns
    // it into a reason to skip.
    if (!db.open())
        qWarning("test server: %s", qPrintable(db.lastError().text()));
    return db;
}

// Gives both engines' values one form so test comparisons hold everywhere. A null becomes an
// invalid QVariant, a date becomes ISO text such as "1980-05-17", and a true boolean becomes 1.
// Timestamps drop milliseconds and zone through the fixed format.
QVariant sameOnEveryEngine(const QVariant& v) {
    if (v.isNull())
        return {};
    switch (v.typeId()) {
    case QMetaType::QDate:
        return v.toDate().toString(Qt::ISODate);
    case QMetaType::QTime:
        return v.toTime().toString(QStringLiteral("HH:mm:ss"));
    case QMetaType::QDateTime:
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case QMetaType::Bool:
        return v.toBool() ? 1 : 0;
    default:
        return v;
    }
}

} // namespace

QStringList testEngines() {
    return {Sqlite, Postgres};
}

// The single data column is named "engine" and each row's tag is the bare engine name.
void addEngineRows() {
    QTest::addColumn<QString>("engine");
    for (const QString& engine : testEngines())
        QTest::newRow(qPrintable(engine)) << engine;
}

QTestData& engineRow(const QString& engine, const QString& name) {
    return QTest::newRow(qPrintable(engine + QStringLiteral(": ") + name));
}

QString testServerAddress() {
    return qEnvironmentVariable("TAVORINE_TEST_PG");
}

bool serverRequired() {
    // Any non-empty value makes a missing server a failure.
    return !qEnvironmentVariableIsEmpty("TAVORINE_REQUIRE_PG");
}

QString useEngineOfRow() {
    // Rows without a tag, or whose tag does not start with "PostgreSQL", run on SQLite, and the
    // empty result lets them run. A server row also needs an address that ServerAddress::isServer
    // accepts and an administrative connection that opens; otherwise the text returned says which
    // is missing.
    const char* tag = QTest::currentDataTag();
    g_onServer = tag != nullptr && QString::fromUtf8(tag).startsWith(Postgres);
    if (!g_onServer)
        return {};
    if (!ServerAddress::isServer(testServerAddress()))
        return QStringLiteral("PostgreSQL: TAVORINE_TEST_PG não indica um servidor de teste "
                              "(scripts/pgtest.sh inicia um)");
    if (!adminConnection().isOpen())
        return QStringLiteral("PostgreSQL: o servidor de TAVORINE_TEST_PG não responde");
    return {};
}

// The whole test program runs on the server (its second run, see tavorine_add_test's
// ON_SERVER_TOO): every database it makes is a server database.
static bool wholeRunOnServer() {
    return qEnvironmentVariable("TAVORINE_TEST_ENGINE") == QLatin1String("PostgreSQL");
}

bool onServer() {
    // True either for a PostgreSQL row or for a whole run the environment puts on the server.
    return g_onServer || wholeRunOnServer();
}

QString freshDatabasePath(const QString& name) {
    // On the server, each call creates a database named from the process id and a counter. For
    // example, process 4321's second call makes tavorine_test_4321_2. It returns the test address
    // with its database replaced by that name.
    if (onServer()) {
        static int serial = 0;
        // A generated identifier: nothing of the caller reaches the statement.
        const QString database = QStringLiteral("tavorine_test_%1_%2")
                                     .arg(QCoreApplication::applicationPid())
                                     .arg(++serial);
        QSqlQuery q(adminConnection());
        // An empty path would open the local default database and let a server row pass
        // without the server: stop the test program instead.
        if (!q.exec(QStringLiteral("CREATE DATABASE ") + database))
            qFatal("test server: cannot create a database: %s", qPrintable(q.lastError().text()));
        g_serverDatabases << database;
        std::optional<ServerAddress> a = ServerAddress::parse(testServerAddress());
        a->database = database;
        return a->toString();
    }
    // Locally the folder is created if needed and any file left from an earlier run is removed, so
    // the path names an empty database.
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(dir);
    const QString path = QDir(dir).filePath(name);
    QFile::remove(path);
    return path;
}

bool buildDatabaseFromScript(const QString& scriptPath, const QString& databasePath) {
    QFile file(scriptPath);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QStringList lines;
    // Lines starting with "--" are dropped whole before the script is split.
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n')))
        if (!line.startsWith(QStringLiteral("--")))
            lines << line;
    const QString script = lines.join(QLatin1Char('\n'));
    const QString connection = QStringLiteral("fixture-builder");
    bool ok = true;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(databasePath);
        ok = db.open();
        QSqlQuery q(db);
        // Statements are split at ";" followed by a line end, so a statement may span lines. After
        // one statement fails, or when the open failed, the remaining statements are skipped.
        for (QString statement : script.split(QStringLiteral(";\n"))) {
            statement = statement.trimmed();
            if (statement.isEmpty())
                continue;
            if (ok && !q.exec(statement)) {
                qWarning("fixture: %s: %s", qPrintable(statement),
                         qPrintable(q.lastError().text()));
                ok = false;
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    return ok;
}

void dropTestDatabases() {
    // With no server database made since the last call, no administrative connection is opened.
    if (g_serverDatabases.isEmpty())
        return;
    QSqlQuery q(adminConnection());
    for (const QString& database : std::as_const(g_serverDatabases))
        if (!q.exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(database)))
            qWarning("test server: %s", qPrintable(q.lastError().text()));
    g_serverDatabases.clear();
}

QList<QVariantList> rows(TDM& dm, const QString& sql, const QVariantList& params) {
    QList<QVariantList> result;
    QSqlQuery q = dm.newQuery();
    // A failed statement gives an empty list, the same as a query with no rows.
    if (!dm.ProcessaSQL(q, sql, false, params))
        return result;
    while (q.next()) {
        QVariantList row;
        for (int i = 0; i < q.record().count(); ++i)
            row << sameOnEveryEngine(q.value(i));
        result << row;
    }
    return result;
}

QVariant scalar(TDM& dm, const QString& sql, const QVariantList& params) {
    const QList<QVariantList> r = rows(dm, sql, params);
    // The first column of the first row, or an invalid QVariant when there is no row.
    return r.isEmpty() ? QVariant() : r.first().value(0);
}

namespace {

// The declared spelling of a server's type.
QString typeName(const QString& type, const QVariant& length) {
    // Maps information_schema data_type names to the spelling a SQLite table declares, so both
    // engines' structure lines match. Character types take their length, so "character varying"
    // with 40 gives "VARCHAR(40)". Unmapped names pass through unchanged.
    static const QMap<QString, QString> names = {{"integer", "INTEGER"},
                                                 {"bigint", "BIGINT"},
                                                 {"double precision", "DOUBLE PRECISION"},
                                                 {"date", "DATE"},
                                                 {"time without time zone", "TIME"},
                                                 {"timestamp without time zone", "TIMESTAMP"},
                                                 {"boolean", "BOOLEAN"},
                                                 {"text", "TEXT"},
                                                 {"bytea", "BLOB"}};
    if (type == QLatin1String("character"))
        return QStringLiteral("CHAR(%1)").arg(length.toInt());
    if (type == QLatin1String("character varying"))
        return QStringLiteral("VARCHAR(%1)").arg(length.toInt());
    return names.value(type, type);
}

QMap<QString, QStringList> serverStructure(TDM& dm) {
    QMap<QString, QStringList> s;
    // The dialect's row identity column is skipped, since SQLite keeps its row identity hidden.
    const QString rowid = dm.dialect().rowIdentity();
    for (
        const QVariantList& c : rows(
            dm,
            QStringLiteral(
                "SELECT c.table_name, c.column_name, c.data_type, c.character_maximum_length, "
                "CASE WHEN c.is_nullable = 'NO' THEN 1 ELSE 0 END, COALESCE(k.ordinal_position, 0) "
                "FROM information_schema.columns c LEFT JOIN information_schema.table_constraints "
                "t "
                "ON t.table_schema = c.table_schema AND t.table_name = c.table_name AND "
                "t.constraint_type = 'PRIMARY KEY' LEFT JOIN information_schema.key_column_usage k "
                "ON k.constraint_name = t.constraint_name AND k.table_schema = t.table_schema AND "
                "k.column_name = c.column_name WHERE c.table_schema = current_schema()"))) {
        // Each column row gives table, column, type, length, 1 or 0 for NOT NULL, and the position
        // in the primary key (0 outside it). For example, "PAC_CEP VARCHAR(10) 0 0".
        if (c[1].toString() == rowid)
            continue;
        s[c[0].toString().toUpper()]
            << QStringLiteral("%1 %2 %3 %4")
                   .arg(c[1].toString().toUpper(), typeName(c[2].toString(), c[3]), c[4].toString(),
                        c[5].toString());
    }
    // Indexes that share a constraint's name are left out, so primary-key indexes do not appear.
    // This matches the SQLite query, where automatic indexes have a null sql.
    for (const QVariantList& i :
         rows(dm, QStringLiteral("SELECT i.tablename, i.indexname FROM pg_indexes i WHERE "
                                 "i.schemaname = current_schema() AND NOT EXISTS (SELECT 1 FROM "
                                 "pg_constraint k WHERE k.conname = i.indexname)")))
        s[i[0].toString().toUpper()] << QStringLiteral("index:") + i[1].toString().toUpper();
    for (QStringList& lines : s)
        lines.sort();
    return s;
}

} // namespace

QMap<QString, QStringList> structure(TDM& dm) {
    if (dm.dialect().isServer())
        return serverStructure(dm);
    QMap<QString, QStringList> s;
    for (const QVariantList& t : rows(dm, QStringLiteral("SELECT name FROM sqlite_master WHERE "
                                                         "type = 'table' AND name NOT LIKE "
                                                         "'sqlite%'"))) {
        const QString table = t[0].toString();
        QStringList lines;
        for (const QVariantList& c : rows(
                 dm, QStringLiteral("SELECT name, type, \"notnull\", pk FROM pragma_table_info(?)"),
                 {table}))
            lines << QStringLiteral("%1 %2 %3 %4")
                         .arg(c[0].toString().toUpper(), c[1].toString(), c[2].toString(),
                              c[3].toString());
        for (const QVariantList& i :
             rows(dm,
                  QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND "
                                 "tbl_name = ? AND sql IS NOT NULL"),
                  {table}))
            lines << QStringLiteral("index:") + i[0].toString().toUpper();
        lines.sort();
        s.insert(table.toUpper(), lines);
    }
    return s;
}
