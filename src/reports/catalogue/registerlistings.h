#pragma once

#include "reports/engine/reportengine.h"

#include <QString>

#include <optional>

class TDM;

// The listings of the registers (specialities, health plans, professionals, professionals by
// speciality): what each reads, in which order, and the report that prints it.
namespace catalogue {

// The professionals' column caption: the clinic's title + ".:", or "Médico/Terapêuta".
QString professionalCaption(const QString& title);

// The statements, each in its own query.
QString especialidadesSql();
QString conveniosSql();
QString profissionaisSql();
QString profissionaisPorEspecialidadeSql();

enum class RegisterListing {
    Especialidades,
    Convenios,
    Profissionais,
    ProfissionaisPorEspecialidade
};

// The report of a listing with its rows and the clinic's record read; nullopt when a statement
// failed. An empty result is an empty report.
std::optional<report::ReportEngine> registerListing(TDM& dm, RegisterListing listing);

} // namespace catalogue
