#pragma once

#include "utilities/mail/mimemessage.h"

#include <QUrl>

#include <functional>
#include <optional>

class QTableView;
class TDM;

// E-mail to patients through the system's mail program: the addresses of the chosen
// patients in a "mailto:" address opened through the interaction service.
namespace mail {

struct PatientRecipients {
    QList<Address> recipients; // in the order of the codes, each patient once
    int skipped = 0;           // chosen patients without a usable address
};

// The addresses of the patients of `codes`, looked up by code (bound, in batches): two
// patients of one name keep their own. A blank or invalid address (a line break, a missing
// domain) is skipped and counted. `progress(done, total)` after each batch; nothing when
// reading fails.
std::optional<PatientRecipients>
patientRecipients(TDM& dm, const QStringList& codes,
                  const std::function<void(int done, int total)>& progress = {});

// "mailto:": one recipient as the addressee; several as blind copies, so that no patient
// sees another's address.
QUrl mailtoUrl(const QList<Address>& recipients);

// EnviaEmailPacientes: with `patient`, that one; otherwise the rows chosen in `grid` (the grid
// in front when null), after "ProssegExportOPC". False when nothing was handed over.
bool EnviaEmailPacientes(TDM& dm, const std::optional<Address>& patient = std::nullopt,
                         QTableView* grid = nullptr);

} // namespace mail
