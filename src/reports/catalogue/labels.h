#pragma once

#include "reports/engine/layout.h"
#include "reports/engine/sources.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class TDM;

// Mailing labels: 66.7 x 25.4 mm, 10 rows of 3 on an A4 sheet, one per patient.
namespace catalogue {

// The labels' source and its fields: Nome, Endereco, Bairro, Cidade, Estado, CEP.
inline constexpr auto LabelSource = "Etiq";

// The built-in layout RBEtiqCli ("Impressão de Etiquetas").
report::Layout labelLayout();

// The label rows of the patients with these codes, in the order given (a code met twice gives
// two labels; a code no longer registered, none). Read in batches, a statement per batch.
// `progress` hears the rows done and the total between batches; nullopt when a statement
// failed or `cancelled` said so.
std::optional<std::shared_ptr<report::MemorySource>>
labelRows(TDM& dm, const QStringList& codes,
          const std::function<void(int done, int total)>& progress = {},
          const std::function<bool()>& cancelled = {});

} // namespace catalogue
