#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

// The interval record of the schedule listings (MDateTime, one row): a start and an end, each
// a date and a time, and the professional they are for.
struct MDateTime {
    QDate DataInicial;
    QTime HoraInicial;
    QDate DataFinal;
    QTime HoraFinal;
    QString Codigo;
    QString Nome;
};

namespace interval {

// The record as the dialog opens: today from now (cut to the minute) to 23:59.
MDateTime openDefaults(const QDateTime& now);
// What the dialog's start takes from the window it was called from: the professional and
// date of the booked-consultations window, else of the board's current appointment (which
// also starts the day at 00:00).
enum class StartSource { None, Consultations, Board };
void applyStart(MDateTime& record, StartSource source, const QString& code, const QDate& date);
// After an editor wrote a value: an end earlier than the start (both cut to the minute) is
// put back to the start. True when it was (the write is taken back).
bool restoreInvertedEnd(MDateTime& record);
// The fill-ins before the record is posted: empty values from today, now and the start; an
// end not after the start on the same day becomes the start + 1 minute, on the next day when
// the start is 23:59.
void beforePost(MDateTime& record, const QDateTime& now);
// The same fill-ins on a period's four values (the blocks' rule too).
void fillPeriod(QDate& startDate, QTime& startTime, QDate& endDate, QTime& endTime,
                const QDateTime& now);
// A time without its seconds; an invalid time stays invalid.
QTime toMinute(const QTime& t);

} // namespace interval

// The listings' period title: "Período de " + start + " até " + end, each on a 12-hour clock
// ("Período de 08:00 AM de 24/12/2020 até 02:00 PM de 24/12/2020").
QString PreencherTitulo(const MDateTime& record);

class TComponentes;

// What the listings share with the interval dialog: the interval last confirmed and the period
// title they print.
struct ListingPeriod {
    MDateTime interval;
    QString titulo;
};

// Attaches PreencherTitulo: the period title of `period.interval` into `period.titulo`.
void registerPeriodTitle(TComponentes& controller, ListingPeriod& period);
