#pragma once

#include "reports/catalogue/reportrows.h"
#include "reports/engine/reportengine.h"

#include <QString>

#include <optional>

class SqlDialect;
class TDM;

// The listings of patients: what each reads, in which order, and the report that prints it.
namespace catalogue {

// The birthdays of a month, or of one day of it: patients with their plan, by plan name and
// patient name. Patients whose plan was deleted are listed too, first, under an empty plan.
// The day and the month are bound (first the day when there is one).
QString birthdaysSql(const SqlDialect& dialect, bool withDay);

// The birthday listing ("LISTAGEM DE ANIVERSÁRIANTES DO MÊS", "Mês..: " + month) with its
// rows read; nullopt when a statement failed.
std::optional<report::ReportEngine> birthdayListing(TDM& dm, std::optional<int> day, int month);

// "Selecione a Ordem" of the patient listing window: "Código" or "Cliente".
enum class PatientOrder { Codigo, Cliente };
// The patient-listing kind the main program holds: "RESUMIDA" or "COMPLETA".
enum class PatientListingKind { Resumida, Completa };

// The patients with their plan (of one plan when `withPlan`, its code bound), by plan name,
// then code or name. Patients whose plan was deleted are listed too, first, under an empty
// plan.
QString patientsSql(bool withPlan, PatientOrder order);

// The short ("LISTAGEM RESUMIDA DE CLIENTES") or full ("LISTAGEM COMPLETA DE CLIENTES") patient
// listing with its rows read; `planCode` empty lists every plan. nullopt when a statement
// failed.
// `step` hears the rows read (see readRows) and may stop the reading.
std::optional<report::ReportEngine> patientListing(TDM& dm, PatientListingKind kind,
                                                   const QString& planCode, PatientOrder order,
                                                   const ReadStep& step = {});
// The number of patients the listing of `planCode` (empty: every plan) reads; -1 on an error.
int patientCount(TDM& dm, const QString& planCode);

// The number of rows a catalogue report lists (its RowsSource).
int listedRows(const report::ReportEngine& engine);

} // namespace catalogue
