#pragma once

#include "utilities/mail/smtptransport.h"

// The transport run on a worker thread while the progress window (through the interaction
// service) shows the exchange: its captions ("Conexão concluída!", "Bytes enviados = n",
// "Desconexão efetuada!"), "Status da conexão = …" and each refused recipient in the label,
// the bytes sent on the bar. "&Cancelar", when offered, stops the exchange.
//
// Call from the interface thread; it returns when the worker has ended.
namespace mail {

QList<SendResult> sendWithProgress(const ServerAccount& account, const QList<Outgoing>& batch,
                                   bool cancellable = true);
SendResult checkWithProgress(const ServerAccount& account);

} // namespace mail
