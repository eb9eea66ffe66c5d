#pragma once

#include "reports/engine/reportengine.h"

#include <QString>
#include <QStringList>

#include <optional>

class TDM;

// The document form (TF_R1, report "Relatorio1"): the clinic's header block with a title
// ("Titulo1"), the document's lines one under the other, each wrapped to its width, and the
// professional's name and registration centred under them. The documents and prescriptions
// print through it.
namespace catalogue {

struct DocumentForm {
    QString title = QStringLiteral("RECEITA MÉDICA");
    QStringList lines;
    // The professional's name and registration (MED_MEDICO, MED_CRM); the boxes can be
    // switched off.
    QString professional;
    QString registration;
    bool showProfessional = true;
};

// The form's layout (A4 portrait, Courier New 10).
report::Layout documentFormLayout();

// The form filled with `form` and the clinic's record read; nullopt when the clinic's record
// could not be read.
std::optional<report::ReportEngine> documentReport(TDM& dm, const DocumentForm& form);

} // namespace catalogue
