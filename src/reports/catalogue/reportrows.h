#pragma once

#include "reports/engine/sources.h"

#include <QString>
#include <QVariantList>

#include <functional>
#include <memory>
#include <optional>

class TDM;

// Reading the catalogue's rows into the report engine's sources.
namespace catalogue {

// Told the number of rows read so far every RowsPerStep rows; false stops the reading.
using ReadStep = std::function<bool(int rowsRead)>;
inline constexpr int RowsPerStep = 1000;

// The rows of a statement (values bound, never pasted) as a source named `name`, its fields
// named as the columns in upper case. A column declared in the schema reads as its type on
// every engine (dates as QDate, codes without the server's padding); others as the engine
// gives them. nullopt when the statement fails (the data module has reported it) or `step`
// stopped the reading.
std::optional<std::shared_ptr<report::MemorySource>> readRows(TDM& dm, const QString& name,
                                                              const QString& sql,
                                                              const QVariantList& params = {},
                                                              const ReadStep& step = {});

// The clinic's record as the source CompanySource (no row when the register is empty).
std::optional<std::shared_ptr<report::MemorySource>> companyRows(TDM& dm);

} // namespace catalogue
