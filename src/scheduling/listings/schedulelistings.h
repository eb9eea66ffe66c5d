#pragma once

#include "reports/engine/layout.h"
#include "reports/engine/reportengine.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTime>
#include <QVariantList>

#include <optional>

class SqlDialect;
class TDM;

// The schedule's listings: the appointments of a period ("Listagem dos Agendamentos") and the
// blocks of a period with the service hours they affect ("Listagem de Horários Bloqueados").
namespace schedulelistings {

// A statement and the values bound to its placeholders, in order.
struct Statement {
    QString sql;
    QVariantList values;
};

// "PrintListHorMarcOPC": by professional, then date and time, or then patient.
enum class AppointmentOrder { DateTime, Patient };
// "StatusConsOPC".
enum class StatusFilter { Marcadas, Atendidas, Canceladas, None };

struct AppointmentQuery {
    QDateTime start;
    QDateTime end;
    QString professional; // empty: every professional
    AppointmentOrder order = AppointmentOrder::DateTime;
    StatusFilter status = StatusFilter::None;
    QString plan;    // empty: every plan
    QString patient; // empty: every patient
};

// The appointments whose slot (its date with the start and end times of AGE_HORARIO) meets
// the period in any way, ends included. Patients, plans and professionals that were deleted
// leave their appointments listed with empty names.
Statement appointmentsStatement(const SqlDialect& dialect, const AppointmentQuery& query);

// "Profissional.:", or the clinic's own title for its professionals + ".:".
QString professionalGroupCaption(const QString& title);

// The appointments listing ("LISTAGEM DOS AGENDAMENTOS", the period title under it) with its
// rows and the clinic's record read; nullopt when a statement failed.
std::optional<report::ReportEngine> appointmentListing(TDM& dm, const AppointmentQuery& query,
                                                       const QString& periodTitle);

// The blocks that meet the period, ends included: by start and end for one professional, by
// professional first for all of them.
Statement blocksStatement(const SqlDialect& dialect, const QDateTime& start, const QDateTime& end,
                          const QString& professional);

// The part of one weekday that a period covers: [from, to], both ends included. A day the
// period covers whole runs from 00:00 to 23:59:59.999.
struct DayPart {
    QString weekday; // as service hours store it: "SEGUNDA" ...
    QTime from;
    QTime to;
};
// The days a period touches, each with the part of it the period covers; a weekday met on
// several days appears once per day. Computed from the dates, never visited minute by minute:
// a period of more than a week gives the seven weekdays whole.
QList<DayPart> periodDays(const QDateTime& start, const QDateTime& end);
// Whether a service hour of `weekday` from `start` to `end` meets one of the days' parts.
bool affects(const QList<DayPart>& days, const QString& weekday, const QTime& start,
             const QTime& end);

// Sources of the blocked-hours report: the blocks and the service hours they affect.
inline constexpr auto BlocksSource = "Bloqueios";
inline constexpr auto HoursSource = "TBExport";

// The blocked-hours report's built-in layout (RBHorBloq): the clinic's header, the title and
// the period ("LBTitHorBloq"), a group per professional, one line per block and, under it, the
// professional's service hours the period affects.
report::Layout blockedHoursLayout();

// The blocks and the affected hours of a period as the report's sources, and the clinic's
// record; nullopt when a statement failed. `blocks` tells how many blocks were found.
std::optional<report::SourceSet> blockedHoursSources(TDM& dm, const QDateTime& start,
                                                     const QDateTime& end,
                                                     const QString& professional, int* blocks);

} // namespace schedulelistings
