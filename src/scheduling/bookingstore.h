#pragma once

#include <QDate>
#include <QString>

#include <optional>

class TDM;

// The writes of the booking window: an appointment booked into a slot, its type set, or the
// appointment deleted with or without its payment and bank-charge records. Each write is one
// transaction: it is done whole or not at all. Nothing here asks the user anything.
namespace bookingstore {

// What AGE_CONSULTADO starts as (a new appointment is "Marcada").
inline constexpr const char* NotConsulted = "NAO";

struct NewAppointment {
    QString patient;      // AGE_CODPACIENTE
    QString professional; // AGE_CODMEDICO
    QDate date;           // AGE_DATACONSULTA
    QString slot;         // AGE_HORARIO, the slot text
    QString type;         // AGE_CODTIPO; empty for none
};

// Books the appointment under a fresh key (never given before). The key, or nothing when the
// engine refused (nothing was written).
std::optional<qint64> include(TDM& dm, const NewAppointment& appointment);

// Sets the appointment's type (empty clears it). False when the engine refused or the
// appointment is no longer there.
bool setType(TDM& dm, qint64 key, const QString& type);

// The payment entries and bank charges that point at the appointment.
struct Dependants {
    int payments = 0;
    int charges = 0;
};
// Nothing when they cannot be counted.
std::optional<Dependants> dependants(TDM& dm, qint64 key);

// Deletes the appointment and, with `withDependants`, its payment entries and bank charges,
// all in one transaction. False when any statement failed (everything was rolled back) or the
// appointment was no longer there.
bool remove(TDM& dm, qint64 key, bool withDependants);

} // namespace bookingstore
