/*
 * Reads and writes the Receita Saúde markings of payment entries, one RECEITASAUDE row per
 * informed payment, keyed by its Chave. listing joins each payment to its marking, patient and
 * consultation professional, filtered by situation and period. entries, earliestDate and refusal
 * check a selection before inform stores it. inform clears any earlier marking through unmark and
 * then inserts new rows. Key lists are sent KeyBatch placeholders at a time, and every engine
 * refusal surfaces as a DataError.
 */
#include "billing/receitasaude.h"

#include "billing/billingsql.h"
#include "data/base.h"
#include "data/dataset.h"
#include "data/dialect.h"

#include <QSqlQuery>

namespace receitasaude {

namespace {

using billingsql::KeyBatch;
using billingsql::placeholders;

QString failure() {
    return QString::fromUtf8("Não foi possível gravar as informações do Receita Saúde.");
}

} // namespace

QStringList situationNames() {
    return {QStringLiteral("A informar"), QStringLiteral("Informados"),
            QStringLiteral("Informados sem pagamento")};
}

// The situation picks the WHERE clause. An entry counts as informed when a RECEITASAUDE row
// matches it, and as received when ValorPago is above zero. Both bounds are inclusive and bound in
// from, to order.
QList<Row> listing(TDM& dm, Situation situation, const QDate& from, const QDate& to) {
    // The professional is the one of the consultation the entry charges for, when it has one.
    QString sql =
        QStringLiteral("SELECT P.Chave, P.CodCli, P.NomeCli, C.PAC_CPF, P.ValorPago, P.DataPagto, "
                       "R.RS_DATAINFORMADA, M.MED_MEDICO FROM PAGAMENTOS P "
                       "LEFT JOIN RECEITASAUDE R ON R.RS_CHAVEPAGTO = P.Chave "
                       "LEFT JOIN PACIENTE C ON C.PAC_CODPACIENTE = P.CodCli "
                       "LEFT JOIN AGENDACONSULTA A ON A.AGE_CONTROLE = P.CodConsulta "
                       "LEFT JOIN MEDICO M ON M.MED_CODMEDICO = A.AGE_CODMEDICO WHERE ");
    switch (situation) {
    case Situation::ToInform:
        sql += QStringLiteral("R.RS_CHAVEPAGTO IS NULL AND P.ValorPago > 0 AND P.DataPagto >= ? "
                              "AND P.DataPagto <= ? ORDER BY P.DataPagto, P.NomeCli, P.Chave");
        break;
    case Situation::Informed:
        sql += QStringLiteral("R.RS_CHAVEPAGTO IS NOT NULL AND P.ValorPago > 0 AND P.DataPagto >= "
                              "? AND P.DataPagto <= ? ORDER BY P.DataPagto, P.NomeCli, P.Chave");
        break;
    case Situation::InformedUnpaid:
        // Entries set back to pending may have no payment date, so this situation filters and
        // sorts on the informing date instead.
        sql += QStringLiteral(
            "R.RS_CHAVEPAGTO IS NOT NULL AND (P.ValorPago IS NULL OR P.ValorPago <= 0) AND "
            "R.RS_DATAINFORMADA >= ? AND R.RS_DATAINFORMADA <= ? ORDER BY R.RS_DATAINFORMADA, "
            "P.NomeCli, P.Chave");
        break;
    }
    const SqlDialect& d = dm.dialect();
    QSqlQuery q = dm.newQuery();
    q.setForwardOnly(true);
    if (!dm.ProcessaSQL(q, sql, false, {d.toDatabase(from), d.toDatabase(to)}))
        throw DataError(QString::fromUtf8("Não foi possível ler os pagamentos."), q.lastError());
    const auto dateOf = [&d](const QVariant& v) {
        return d.fromDatabase(v, schema::ColumnType::Date).toDate();
    };
    QList<Row> out;
    while (q.next()) {
        Row r;
        r.key = q.value(0).toLongLong();
        r.patientCode = q.value(1).toString().trimmed();
        r.patient = q.value(2).toString();
        r.cpf = q.value(3).toString();
        // A null ValorPago reads as 0 cents, so in the InformedUnpaid listing paid is zero or
        // negative.
        r.paid = Money::fromCents(q.value(4).toLongLong());
        r.paidOn = dateOf(q.value(5));
        // Through the LEFT JOIN, entries with no marking (every ToInform row) get an invalid
        // informedOn.
        r.informedOn = dateOf(q.value(6));
        r.professional = q.value(7).toString().trimmed();
        out.append(r);
    }
    return out;
}

// Returns the latest valid paidOn, the first day every entry may be informed on. For payments on 3
// and 10 March the result is 10 March. Entries with no payment date are skipped, and the result is
// today when none has one.
QDate earliestDate(const QList<Entry>& entries, const QDate& today) {
    QDate earliest;
    for (const Entry& e : entries)
        if (e.paidOn.isValid() && (!earliest.isValid() || e.paidOn > earliest))
            earliest = e.paidOn;
    return earliest.isValid() ? earliest : today;
}

// The received check comes before the empty check, but both give the same message. The date is
// only checked when one is given. With today the 20th and the latest payment on the 10th, dates
// from the 10th to the 20th pass, while the 9th or the 21st are refused.
QString refusal(const QList<Entry>& entries, const std::optional<QDate>& date, const QDate& today) {
    for (const Entry& e : entries)
        if (e.paid.cents() <= 0)
            return QStringLiteral("Somente pagamentos recebidos podem ser informados!");
    if (entries.isEmpty())
        return QStringLiteral("Somente pagamentos recebidos podem ser informados!");
    if (date && (!date->isValid() || *date > today || *date < earliestDate(entries, today)))
        return QStringLiteral("A data deve estar entre o pagamento e hoje!");
    return {};
}

// Keys that no longer exist give no row, so the result can be shorter than keys. Rows are ordered
// by Chave within each batch only.
QList<Entry> entries(TDM& dm, const QList<qint64>& keys) {
    QList<Entry> out;
    for (qsizetype i = 0; i < keys.size(); i += KeyBatch) {
        const QList<qint64> part = keys.mid(i, KeyBatch);
        QVariantList params;
        for (const qint64 k : part)
            params << k;
        QSqlQuery q = dm.newQuery();
        if (!dm.ProcessaSQL(q,
                            QStringLiteral("SELECT Chave, ValorPago, DataPagto FROM PAGAMENTOS "
                                           "WHERE Chave IN (%1) ORDER BY Chave")
                                .arg(placeholders(part.size())),
                            false, params))
            throw DataError(QString::fromUtf8("Não foi possível ler os pagamentos."),
                            q.lastError());
        while (q.next()) {
            Entry e;
            e.key = q.value(0).toLongLong();
            e.paid = Money::fromCents(q.value(1).toLongLong());
            e.paidOn = dm.dialect().fromDatabase(q.value(2), schema::ColumnType::Date).toDate();
            out.append(e);
        }
    }
    return out;
}

// Calling unmark first means that informing an already informed entry replaces its date rather
// than keeping the old row. The insert is prepared once and run per key with the same date.
void inform(TDM& dm, const QList<qint64>& keys, const QDate& date) {
    Transaction tr(dm);
    unmark(dm, keys);
    QSqlQuery q = dm.newQuery();
    if (!q.prepare(QStringLiteral(
            "INSERT INTO RECEITASAUDE (RS_CHAVEPAGTO, RS_DATAINFORMADA) VALUES (?, ?)")))
        throw DataError(failure(), q.lastError());
    const QVariant when = dm.dialect().toDatabase(date);
    for (const qint64 key : keys) {
        q.addBindValue(key);
        q.addBindValue(when);
        if (!q.exec())
            throw DataError(failure(), q.lastError());
    }
    if (!tr.commit())
        throw DataError(failure(), dm.lastTransactionError());
}

// Deletes in KeyBatch chunks, and keys with no marking delete nothing.
void unmark(TDM& dm, const QList<qint64>& keys) {
    Transaction tr(dm);
    for (qsizetype i = 0; i < keys.size(); i += KeyBatch) {
        const QList<qint64> part = keys.mid(i, KeyBatch);
        QVariantList params;
        for (const qint64 k : part)
            params << k;
        QSqlQuery q = dm.newQuery();
        if (!dm.ProcessaSQL(q,
                            QStringLiteral("DELETE FROM RECEITASAUDE WHERE RS_CHAVEPAGTO IN (%1)")
                                .arg(placeholders(part.size())),
                            true, params))
            throw DataError(failure(), q.lastError());
    }
    if (!tr.commit())
        throw DataError(failure(), dm.lastTransactionError());
}

} // namespace receitasaude
