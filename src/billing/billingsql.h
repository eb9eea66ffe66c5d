#pragma once

#include <QList>
#include <QString>
#include <QVariant>

class TDM;

// The statements of the billing rules: values bound, an engine's refusal as a DataError.
namespace billingsql {

// Keys bound into one IN list (a server refuses very long lists of parameters).
inline constexpr int KeyBatch = 500;
// "?, ?, ?": `n` marks for an IN list.
QString placeholders(qsizetype n);

// A column holds something (not null, not blank).
bool isSet(const QVariant& v);
// Every row of a statement, `columns` values each; `what` is the message when it fails.
QList<QVariantList>
readAll(TDM& dm, const QString& sql, const QVariantList& params, int columns,
        const QString& what = QString::fromUtf8("Não foi possível ler os dados."));
void execOrThrow(TDM& dm, const QString& sql, const QVariantList& params, const QString& what);

} // namespace billingsql
