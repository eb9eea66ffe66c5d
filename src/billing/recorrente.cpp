/*
 * Computes the starting values and due dates of a recurring charge series and writes the series
 * into PAGAMENTOS. The dialog helpers derive the registration and first due dates through
 * RetornaDataPeriodo. dueDates expands them into one date per installment, and insertSeries writes
 * one row per date under a shared CodRecor. Series numbers are read only after lockPayments has
 * run inside the caller's transaction.
 */
#include "billing/recorrente.h"

#include "data/base.h"
#include "data/dataset.h"
#include "data/dialect.h"
#include "data/periodo.h"

#include <QSqlQuery>

namespace recorrente {

const QStringList& periodNames() {
    static const QStringList names = {QStringLiteral("Inexistente"), QStringLiteral("Semanal"),
                                      QStringLiteral("Quinzenal"),   QStringLiteral("Mensal"),
                                      QStringLiteral("Bimestral"),   QStringLiteral("Trimestral"),
                                      QStringLiteral("Semestral"),   QStringLiteral("Anual")};
    return names;
}

SeriesValues makeRecurringDefaults(const QDate& dataCobr, const QDate& dataVenc, Money value,
                                   const QDate& today) {
    SeriesValues v;
    v.period = 3;
    v.count = 1;
    v.value = value;
    // Code 3 is "Mensal" in periodNames, and step 2 is the step dueDates uses for the second
    // installment. The first due date keeps dataVenc only when it is valid and not before the
    // registration; otherwise it is the registration plus two days.
    v.registration = RetornaDataPeriodo(3, 2, dataCobr.isValid() ? dataCobr : today);
    v.firstDue =
        dataVenc.isValid() && v.registration <= dataVenc ? dataVenc : v.registration.addDays(2);
    return v;
}

SeriesValues createDefaults(const QDate& today) {
    SeriesValues v;
    v.registration = today;
    v.firstDue = today.addDays(2);
    return v;
}

void periodChanged(SeriesValues& values, const QDate& base) {
    // Period 0 ("Inexistente") keeps base as the registration. In every case the due date is reset
    // to two days after the registration, and the previous one is dropped.
    values.registration = values.period == 0 ? base : RetornaDataPeriodo(values.period, 2, base);
    values.firstDue = values.registration.addDays(2);
}

QList<QDate> dueDates(int period, int count, const QDate& firstDue) {
    QList<QDate> out;
    // Fewer than two installments, including a count of zero or less, still give the single first
    // due date.
    if (count < 2)
        return {firstDue};
    out.reserve(count);
    for (int k = 1; k <= count; ++k)
        out.append(period != 0 ? RetornaDataPeriodo(period, k, firstDue) : firstDue);
    return out;
}

void insertSeries(TDM& dm, const PaymentPatient& patient, const SeriesValues& values, qint64 series,
                  const QVariant& chargeLink) {
    const SqlDialect& dialect = dm.dialect();
    QSqlQuery q = dm.newQuery();
    if (!q.prepare(QStringLiteral("INSERT INTO PAGAMENTOS (CodCli, NomeCli, DataCobr, ValorCobr, "
                                  "DataVenc, ValorPago, CodRecor, ChaveCobr) VALUES "
                                  "(?, ?, ?, ?, ?, 0, ?, ?)")))
        throw DataError(QString::fromUtf8("Não foi possível gravar a cobrança recorrente."),
                        q.lastError());
    const QVariant registration = dialect.toDatabase(values.registration);
    const QVariant link = chargeLink.isNull() ? QVariant() : chargeLink;
    for (const QDate& due : dueDates(values.period, values.count, values.firstDue)) {
        q.addBindValue(patient.code);
        q.addBindValue(patient.name);
        q.addBindValue(registration);
        // The amount is stored in whole cents and ValorPago is fixed at 0 in the statement. Every
        // row shares the registration date, the series and the link.
        q.addBindValue(values.value.cents());
        q.addBindValue(dialect.toDatabase(due));
        q.addBindValue(series);
        q.addBindValue(link);
        if (!q.exec())
            throw DataError(QString::fromUtf8("Não foi possível gravar a cobrança recorrente."),
                            q.lastError());
    }
}

namespace {

QVariant scalarOf(TDM& dm, const QString& sql, const QVariantList& params) {
    QSqlQuery q = dm.newQuery();
    if (!dm.ProcessaSQL(q, sql, false, params))
        throw DataError(QString::fromUtf8("Não foi possível ler as cobranças recorrentes."),
                        q.lastError());
    return q.next() ? q.value(0) : QVariant();
}

void lockPayments(TDM& dm) {
    if (!dm.LockTableForWrite(QStringLiteral("PAGAMENTOS")))
        throw DataError(QString::fromUtf8("Não foi possível gravar a cobrança recorrente."),
                        dm.lastStatementError());
}

} // namespace

qint64 newSeriesNumber(TDM& dm) {
    // Other workstations' series wait until this transaction ends (SQLite's write transaction
    // does this by itself).
    lockPayments(dm);
    // MAX over rows with no non-null CodRecor is null, which reads as 0, so the first series is 1.
    return scalarOf(dm, QStringLiteral("SELECT MAX(CodRecor) FROM PAGAMENTOS"), {}).toLongLong() +
           1;
}

qint64 seriesNumberFor(TDM& dm, qint64 key) {
    lockPayments(dm);
    const bool used =
        scalarOf(dm, QStringLiteral("SELECT COUNT(*) FROM PAGAMENTOS WHERE CodRecor = ?"), {key})
            .toLongLong() > 0;
    // An unused key becomes the series number: entry 57 gets 57 when no row has CodRecor 57.
    // Otherwise a new MAX + 1 number is taken.
    return used ? newSeriesNumber(dm) : key;
}

} // namespace recorrente
