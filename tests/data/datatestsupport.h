#pragma once

#include "data/base.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QVariant>

// Data tests run on every engine: SQLite always, PostgreSQL on the server that
// TAVORINE_TEST_PG names (postgresql://user@host:port/dbname of a database to administer from).
// A row's tag starts with its engine's name.
QStringList testEngines();
// One row per engine, for a test without data of its own.
void addEngineRows();
// A row of `engine` named `name` ("PostgreSQL: name").
QTestData& engineRow(const QString& engine, const QString& name);
// Selects the engine of the current row (SQLite for rows of no engine). Empty when the test can
// run; otherwise why it cannot (no server named).
QString useEngineOfRow();
// Whether a missing server fails the test instead of skipping it (TAVORINE_REQUIRE_PG, set by
// the test command).
bool serverRequired();
// The server test of a row that needs a server: skipped, saying why, or failed where the
// server is required.
#define TAVORINE_USE_ENGINE_OF_ROW()                                                               \
    do {                                                                                           \
        const QString whyNot = useEngineOfRow();                                                   \
        if (!whyNot.isEmpty()) {                                                                   \
            if (serverRequired())                                                                  \
                QFAIL(qPrintable(whyNot));                                                         \
            QSKIP(qPrintable(whyNot));                                                             \
        }                                                                                          \
    } while (false)
// The selected engine is the server.
bool onServer();
// The test server's address for the administrative connection.
QString testServerAddress();

// A fresh database of the selected engine: a file path in the test's data folder, or the
// address of a new database on the test server (dropped by dropTestDatabases).
QString freshDatabasePath(const QString& name);
// Drops the server databases made so far; their connections must be closed.
void dropTestDatabases();

// Runs a file of SQL statements (separated by ";" at line ends) on a new SQLite file.
bool buildDatabaseFromScript(const QString& scriptPath, const QString& databasePath);

// Every row of a query, as lists of values (empty on failure). Dates, times and timestamps
// come as ISO text and booleans as 0 or 1, whatever the engine.
QList<QVariantList> rows(TDM& dm, const QString& sql, const QVariantList& params = {});
QVariant scalar(TDM& dm, const QString& sql, const QVariantList& params = {});

// The structure of a database: "TABLE" -> "COLUMN TYPE NOTNULL KEYPOS" lines (sorted), plus
// "index:NAME", in the same words on every engine (hidden row identities left out).
QMap<QString, QStringList> structure(TDM& dm);
