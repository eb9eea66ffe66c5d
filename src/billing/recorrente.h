#pragma once

#include "billing/pagamentos.h"
#include "core/money.h"

#include <QDate>
#include <QList>
#include <QVariant>

class TDM;

// Recurring charges: a series of payment entries sharing one number (CodRecor), their due
// dates one period apart.
namespace recorrente {

// The period names of the "Período" list, by code (0 "Inexistente" .. 7 "Anual").
const QStringList& periodNames();

// The dialog's starting values for making the entry recurring: one month after its
// registration, its value, its due date while that is not before the new registration.
SeriesValues makeRecurringDefaults(const QDate& dataCobr, const QDate& dataVenc, Money value,
                                   const QDate& today);
// The dialog's starting values for a new series.
SeriesValues createDefaults(const QDate& today);
// The period changed in the dialog: the registration date counts from `base` (the current
// entry's registration, today on an empty list); the due date is two days later.
void periodChanged(SeriesValues& values, const QDate& base);

// The due dates of the installments: one when count < 2; the same date for period 0; else each
// counted from the first due date (31 Jan monthly: 28/29 Feb, 31 Mar ...).
QList<QDate> dueDates(int period, int count, const QDate& firstDue);

// The rows of one patient's series, inserted in the caller's transaction with one prepared
// statement. Throws DataError when the engine refuses a row.
void insertSeries(TDM& dm, const PaymentPatient& patient, const SeriesValues& values, qint64 series,
                  const QVariant& chargeLink);

// A series number no entry carries, taken in the caller's transaction (two workstations never
// get the same one).
qint64 newSeriesNumber(TDM& dm);
// The series number of an entry made recurring: its own key when no series uses it yet.
qint64 seriesNumberFor(TDM& dm, qint64 key);

} // namespace recorrente
