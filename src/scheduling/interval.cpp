/*
 * Fills in and checks the start and end of the schedule listings' interval record. It covers the
 * defaults when the dialog opens, the start taken from the calling window, and taking back an end
 * written before the start. It also covers the fill-ins before posting, which fillPeriod shares
 * with the blocks. Every comparison drops seconds through toMinute, and moments are built in UTC
 * so no local clock shift moves the one-minute step. PreencherTitulo and its registered handler
 * turn the record into the listings' period title.
 */
#include "scheduling/interval.h"

#include "core/brformat.h"
#include "core/listcomp.h"

namespace interval {

QTime toMinute(const QTime& t) {
    return t.isValid() ? QTime(t.hour(), t.minute()) : t;
}

MDateTime openDefaults(const QDateTime& now) {
    MDateTime r;
    r.DataInicial = now.date();
    r.HoraInicial = toMinute(now.time());
    r.DataFinal = r.DataInicial;
    r.HoraFinal = QTime(23, 59);
    return r;
}

void applyStart(MDateTime& record, StartSource source, const QString& code, const QDate& date) {
    switch (source) {
    case StartSource::None:
        return;
    case StartSource::Consultations:
        record.Codigo = code;
        record.DataInicial = date;
        return;
    case StartSource::Board:
        record.Codigo = code;
        record.DataInicial = date;
        record.HoraInicial = QTime(0, 0);
        record.DataFinal = date;
        return;
    }
}

bool restoreInvertedEnd(MDateTime& record) {
    if (!record.DataInicial.isValid() || !record.HoraInicial.isValid() ||
        !record.DataFinal.isValid() || !record.HoraFinal.isValid())
        return false;
    // Seconds are dropped first, so a start of 10:00:30 with an end of 10:00:10 counts as equal
    // and is not inverted.
    const QDateTime start(record.DataInicial, toMinute(record.HoraInicial), Qt::UTC);
    const QDateTime end(record.DataFinal, toMinute(record.HoraFinal), Qt::UTC);
    if (end >= start)
        return false;
    // The end is put back to the start, date and time both, so the record stays ordered.
    record.DataFinal = record.DataInicial;
    record.HoraFinal = record.HoraInicial;
    return true;
}

void beforePost(MDateTime& record, const QDateTime& now) {
    fillPeriod(record.DataInicial, record.HoraInicial, record.DataFinal, record.HoraFinal, now);
}

void fillPeriod(QDate& startDate, QTime& startTime, QDate& endDate, QTime& endTime,
                const QDateTime& now) {
    // Only an empty value is empty: midnight is a time like any other.
    if (!startDate.isValid())
        startDate = now.date();
    if (!startTime.isValid())
        startTime = toMinute(now.time());
    if (!endTime.isValid())
        endTime = startTime;
    if (!endDate.isValid() || endDate < startDate)
        endDate = startDate;
    // Example: start 08:00 and end 07:30 on one day gives 08:01. Start 23:59 with end 23:59 gives
    // the next day's 00:00.
    if (endDate == startDate && toMinute(endTime) <= toMinute(startTime)) {
        // A minute past 23:59 is the next day's 00:00, not the same day's.
        const QDateTime end = QDateTime(startDate, toMinute(startTime), Qt::UTC).addSecs(60);
        endDate = end.date();
        endTime = end.time();
    }
}

} // namespace interval

QString PreencherTitulo(const MDateTime& record) {
    return QStringLiteral("Período de ") +
           BrFormat::dateTime12(QDateTime(record.DataInicial, record.HoraInicial)) +
           QStringLiteral(" até ") +
           BrFormat::dateTime12(QDateTime(record.DataFinal, record.HoraFinal));
}

void registerPeriodTitle(TComponentes& controller, ListingPeriod& period) {
    // The handler keeps a reference to `period`, so the period must outlive the controller's
    // handler.
    controller.setHandler(QStringLiteral("PreencherTitulo"),
                          [&period] { period.titulo = PreencherTitulo(period.interval); });
}
