/*
 * Records one EMAILENVIO row per recipient of a send, all inside one transaction. execOrThrow
 * throws when an insert fails. The exception is caught before commit, so the result is false. The
 * result is also false when the database is not connected.
 */
#include "utilities/mail/mailresults.h"

#include "billing/billingsql.h"
#include "data/base.h"
#include "data/dataset.h"
#include "data/dialect.h"

namespace mail {

bool logResults(TDM& dm, const QString& subject, const SendResult& result) {
    if (!dm.Connected())
        return false;
    // Recipients count as accepted only when the send as a whole was Sent or Partial.
    const bool taken = result.outcome == SendResult::Outcome::Sent ||
                       result.outcome == SendResult::Outcome::Partial;
    try {
        Transaction tr(dm);
        // Every row of one call gets the same timestamp.
        const QVariant when = dm.dialect().toDatabase(QDateTime::currentDateTime());
        for (const RecipientReply& r : result.recipients) {
            QString state;
            QString reply = r.text;
            if (taken && r.accepted()) {
                state = QStringLiteral("Aceito");
            } else if (r.code >= 400) {
                state = QStringLiteral("Recusado");
            } else {
                state = result.outcome == SendResult::Outcome::Cancelled
                            ? QStringLiteral("Cancelado")
                            : QStringLiteral("Falha");
                reply = result.error;
            }
            // Texts are cut to 200, 254 and 250 characters. A code of 0 is written as a null
            // integer.
            billingsql::execOrThrow(
                dm,
                QStringLiteral("INSERT INTO EMAILENVIO (EE_DATAHORA, EE_ASSUNTO, "
                               "EE_DESTINATARIO, EE_SITUACAO, EE_CODIGO, EE_RESPOSTA) VALUES "
                               "(?, ?, ?, ?, ?, ?)"),
                {when, subject.left(200), r.address.left(254), state,
                 r.code != 0 ? QVariant(r.code) : QVariant(QMetaType::fromType<int>()),
                 reply.left(250)},
                QStringLiteral("Não foi possível registrar o envio do e-mail."));
        }
        return tr.commit();
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace mail
