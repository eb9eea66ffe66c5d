#pragma once

#include "utilities/mail/smtptransport.h"

class TDM;

namespace mail {

// Writes what became of each recipient of one try to EMAILENVIO, in one transaction:
// "Aceito", "Recusado" (with the server's code and reply), "Falha" or "Cancelado" (with the
// reason). False when the database is closed or refused the rows.
bool logResults(TDM& dm, const QString& subject, const SendResult& result);

} // namespace mail
