#pragma once

#include "core/money.h"

#include <QDate>
#include <QList>
#include <QString>

#include <optional>

class TDM;

// The payments informed to the Receita Saúde: which received payments were declared, and when.
// Kept in a table of our own (RECEITASAUDE), so the payment entries keep their columns.
namespace receitasaude {

// The listing's situations.
enum class Situation {
    ToInform,       // "A informar": received in the period, not informed yet
    Informed,       // "Informados": informed, still received
    InformedUnpaid, // "Informados sem pagamento": informed, then set back to pending
};
QStringList situationNames();

// One payment entry of the listing.
struct Row {
    qint64 key = 0;
    QString patientCode;
    QString patient;
    QString cpf;
    Money paid;
    QDate paidOn;
    QDate informedOn;
    QString professional;
};

// The entries of `situation` whose payment (for InformedUnpaid: whose informing) falls in
// [from, to], by date then patient.
QList<Row> listing(TDM& dm, Situation situation, const QDate& from, const QDate& to);

// An entry as the informing checks need it.
struct Entry {
    qint64 key = 0;
    Money paid;
    QDate paidOn;
};
// The refusal of informing `entries` on `date`, or empty when it may be done: only received
// payments, on a date between the (latest) payment and today.
QString refusal(const QList<Entry>& entries, const std::optional<QDate>& date, const QDate& today);
// The earliest date the entries may be informed on (their latest payment).
QDate earliestDate(const QList<Entry>& entries, const QDate& today);
// The stored entries of `keys` (those that still exist).
QList<Entry> entries(TDM& dm, const QList<qint64>& keys);

// Marks the entries informed on `date` (again: the date is replaced), or unmarks them; one unit.
// Throws DataError when the engine refuses.
void inform(TDM& dm, const QList<qint64>& keys, const QDate& date);
void unmark(TDM& dm, const QList<qint64>& keys);

} // namespace receitasaude
