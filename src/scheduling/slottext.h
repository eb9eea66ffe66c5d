#pragma once

#include <QString>
#include <QTime>

// A service-hour slot's text: start and end "hh:mm" joined by " a " ("08:00 a 12:00").
// Appointments carry the same text and are matched to their slot by professional and text,
// never by times; the times are cut back out of the text at fixed positions.
namespace slottext {

// The text of a slot; empty when either time is missing.
QString make(const QTime& start, const QTime& end);
// The start (characters 1-5) and end (characters 9-13) of a slot text; invalid when the text
// is not a slot text.
QTime start(const QString& text);
QTime end(const QString& text);

} // namespace slottext

// An appointment's status: stored "Marcada", "Atendida", "Cancelada"; shown "Agendado",
// "Concluído", "Cancelado". Any other value is shown (or stored) as it is.
namespace appointmentstatus {

inline const QString Marcada = QStringLiteral("Marcada");
inline const QString Atendida = QStringLiteral("Atendida");
inline const QString Cancelada = QStringLiteral("Cancelada");

QString shown(const QString& stored);
QString stored(const QString& shown);

} // namespace appointmentstatus
