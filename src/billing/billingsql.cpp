/*
 * Helpers for the billing statements: placeholder marks for IN lists, a test for a column that
 * holds content, and two runners that pass statements through TDM. Any failure of the engine comes
 * back as a DataError that carries the caller's message.
 */
#include "billing/billingsql.h"

#include "data/base.h"
#include "data/dataset.h"

#include <QSqlQuery>
#include <QStringList>

namespace billingsql {

// Example: 3 gives "?, ?, ?" and 0 gives an empty string.
QString placeholders(qsizetype n) {
    QStringList marks;
    for (qsizetype i = 0; i < n; ++i)
        marks << QStringLiteral("?");
    return marks.join(QStringLiteral(", "));
}

bool isSet(const QVariant& v) {
    // Null, empty and whitespace-only values all count as unset.
    return !v.isNull() && !v.toString().trimmed().isEmpty();
}

QList<QVariantList> readAll(TDM& dm, const QString& sql, const QVariantList& params, int columns,
                            const QString& what) {
    QSqlQuery q = dm.newQuery();
    if (!dm.ProcessaSQL(q, sql, false, params))
        throw DataError(what, q.lastError());
    QList<QVariantList> out;
    while (q.next()) {
        // Each row is read by position, columns 0 to columns - 1.
        QVariantList row;
        for (int i = 0; i < columns; ++i)
            row << q.value(i);
        out << row;
    }
    return out;
}

void execOrThrow(TDM& dm, const QString& sql, const QVariantList& params, const QString& what) {
    QSqlQuery q = dm.newQuery();
    if (!dm.ProcessaSQL(q, sql, true, params))
        throw DataError(what, q.lastError());
}

} // namespace billingsql
