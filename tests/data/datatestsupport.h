#pragma once

#include "data/base.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

// A fresh database file path in the test's data folder.
QString freshDatabasePath(const QString& name);

// Runs a file of SQL statements (separated by ";" at line ends) on a new SQLite file.
bool buildDatabaseFromScript(const QString& scriptPath, const QString& databasePath);

// Every row of a query, as lists of values (empty on failure).
QList<QVariantList> rows(TDM& dm, const QString& sql, const QVariantList& params = {});
QVariant scalar(TDM& dm, const QString& sql, const QVariantList& params = {});

// The structure of a database: "TABLE" -> "COLUMN TYPE" lines (sorted), plus "index:NAME".
QMap<QString, QStringList> structure(TDM& dm);
