/*
 * Builds the static Pix "copia e cola" text as EMV tag-length-value fields and seals it with a
 * CRC16. pixPayload checks the key, name, city, txid and amount first and returns a Portuguese
 * failure at the first bad one. It then nests the tlv() fields in a fixed order and appends the
 * CRC of everything before it.
 */
#include "billing/boleto/pix.h"

#include "core/plaintext.h"

namespace boleto {

namespace {

// ID + two-digit length + value.
QString tlv(const char* id, const QString& value) {
    // The length is the QString size written as two digits, so tlv("58", "BR") gives "5802BR".
    return QLatin1String(id) + QStringLiteral("%1").arg(value.size(), 2, 10, QLatin1Char('0')) +
           value;
}

// Printable ASCII without accents, cut to `width`.
QString plainAscii(const QString& text, int width) {
    // simplified() folds runs of whitespace into one space. Characters outside printable ASCII
    // then become spaces, and the cut to `width` happens before trimming, so the result can be
    // shorter than `width`.
    const QString plain = withoutAccents(text).simplified();
    QString out;
    for (const QChar c : plain) {
        if (out.size() == width)
            break;
        out += (c.unicode() >= 0x20 && c.unicode() < 0x7F) ? c : QLatin1Char(' ');
    }
    return out.trimmed();
}

bool isAlnumAscii(const QString& text) {
    for (const QChar c : text)
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
              (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
              (c >= QLatin1Char('a') && c <= QLatin1Char('z'))))
            return false;
    return true;
}

// Template 26 spends 22 characters on "0014br.gov.bcb.pix" plus "01" and the key's two-digit
// length, which leaves 99 - 22 = 77 for the key.
constexpr int maxKey = 77; // the account template (ID 26) holds at most 99 characters
constexpr int maxName = 25;
constexpr int maxCity = 15;
constexpr int maxTxid = 25;

} // namespace

quint16 crc16CcittFalse(const QByteArray& bytes) {
    quint16 crc = 0xFFFF;
    for (const char byte : bytes) {
        // Each byte is folded into the high half, then eight shifts apply the polynomial whenever
        // the top bit falls out.
        crc ^= static_cast<quint16>(static_cast<quint8>(byte) << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? static_cast<quint16>((crc << 1) ^ 0x1021)
                                 : static_cast<quint16>(crc << 1);
    }
    return crc;
}

Result<QString> pixPayload(const PixCharge& charge) {
    const QString key = charge.key.trimmed();
    if (key.isEmpty())
        return fail(QStringLiteral("Informe a chave Pix."));
    // A UTF-8 size equal to the character count means every character is one byte, so the key is
    // plain ASCII.
    if (key.size() > maxKey || key.toUtf8().size() != key.size())
        return fail(QStringLiteral("Chave Pix inválida."));
    const QString name = plainAscii(charge.merchantName, maxName);
    const QString city = plainAscii(charge.merchantCity, maxCity);
    if (name.isEmpty())
        return fail(QStringLiteral("Informe o nome do recebedor do Pix."));
    if (city.isEmpty())
        return fail(QStringLiteral("Informe a cidade do recebedor do Pix."));
    // An empty txid becomes "***" and skips the character check; only a txid that was supplied
    // must be alphanumeric.
    const QString txid = charge.txid.isEmpty() ? QStringLiteral("***") : charge.txid;
    if (!charge.txid.isEmpty() && (txid.size() > maxTxid || !isAlnumAscii(txid)))
        return fail(QStringLiteral("Identificador do Pix (txid) aceita até 25 letras ou dígitos."));

    QString payload = tlv("00", QStringLiteral("01"));
    payload += tlv("26", tlv("00", QStringLiteral("br.gov.bcb.pix")) + tlv("01", key));
    payload += tlv("52", QStringLiteral("0000"));
    payload += tlv("53", QStringLiteral("986"));
    if (charge.amount) {
        const qint64 cents = charge.amount->cents();
        if (cents <= 0)
            return fail(QStringLiteral("O valor do Pix deve ser maior que zero."));
        if (cents > 9'999'999'999LL)
            return fail(QStringLiteral("Valor do Pix acima de 99.999.999,99."));
        payload +=
            tlv("54",
                QStringLiteral("%1.%2").arg(cents / 100).arg(cents % 100, 2, 10, QLatin1Char('0')));
    }
    payload += tlv("58", QStringLiteral("BR"));
    payload += tlv("59", name);
    payload += tlv("60", city);
    payload += tlv("62", tlv("05", txid));
    // The CRC field's ID and length "6304" are appended before computing, because the checksum
    // must cover them too.
    payload += QStringLiteral("6304");
    const quint16 crc = crc16CcittFalse(payload.toUtf8());
    // The result is always four uppercase hex digits, zero-padded on the left.
    payload += QStringLiteral("%1").arg(crc, 4, 16, QLatin1Char('0')).toUpper();
    return payload;
}

} // namespace boleto
