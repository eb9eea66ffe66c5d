#pragma once

#include "billing/boleto/result.h"
#include "core/money.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace boleto {

// A static Pix charge ("copia e cola" BR Code): the EMV merchant-presented payload.
struct PixCharge {
    QString key;                 // CPF/CNPJ digits, e-mail, +55... phone or random key
    std::optional<Money> amount; // none: the payer types it
    QString merchantName;        // up to 25 characters after accents are dropped
    QString merchantCity;        // up to 15
    QString txid;                // up to 25 letters or digits; "***" when empty
};

// CRC16-CCITT-FALSE (polynomial 0x1021, initial 0xFFFF, no reflection, no final XOR).
quint16 crc16CcittFalse(const QByteArray& bytes);

// The payload text, its CRC included. Refuses an empty or too long key, a zero or negative
// amount, an empty name or city and a txid with other characters than letters and digits.
Result<QString> pixPayload(const PixCharge& charge);

} // namespace boleto
