#include "datatestsupport.h"

#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardPaths>

QString freshDatabasePath(const QString& name) {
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

QList<QVariantList> rows(TDM& dm, const QString& sql, const QVariantList& params) {
    QList<QVariantList> result;
    QSqlQuery q = dm.newQuery();
    if (!dm.ProcessaSQL(q, sql, false, params))
        return result;
    while (q.next()) {
        QVariantList row;
        for (int i = 0; i < q.record().count(); ++i)
            row << (q.value(i).isNull() ? QVariant() : q.value(i));
        result << row;
    }
    return result;
}

QVariant scalar(TDM& dm, const QString& sql, const QVariantList& params) {
    const QList<QVariantList> r = rows(dm, sql, params);
    return r.isEmpty() ? QVariant() : r.first().value(0);
}

QMap<QString, QStringList> structure(TDM& dm) {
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
            lines << QStringLiteral("index:") + i[0].toString();
        lines.sort();
        s.insert(table.toUpper(), lines);
    }
    return s;
}
