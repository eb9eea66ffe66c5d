/*
 * Helpers that turn account and title fields into the fixed-width digit strings bank records need.
 * Fields collects these conversions for one operation: each num() or text() call either passes the
 * value through, zero-padded where numeric, or records a Portuguese refusal. Only the first
 * refusal is kept, and every later call returns a harmless placeholder, so a caller can read all
 * its fields and then check ok() once.
 */
#include "billing/boleto/fields.h"

namespace boleto {

bool isDigits(const QString& text) {
    if (text.isEmpty())
        return false;
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

// Digits are collected lowest first, and the do-while writes at least one, so zero gives "0"
// before padding. Twenty slots hold any qint64. For example, zeroPadded(42, 5) collects "24",
// fills "00000" and writes from the right to give "00042".
QString zeroPadded(qint64 value, int width) {
    char16_t buffer[20];
    int n = 0;
    do {
        buffer[n++] = static_cast<char16_t>(u'0' + value % 10);
        value /= 10;
    } while (value > 0 && n < 20);
    QString out(qMax(width, n), QLatin1Char('0'));
    for (int i = 0; i < n; ++i)
        out[out.size() - 1 - i] = QChar(buffer[i]);
    return out;
}

// "1" parses to 1 and pads to "001"; a three-digit string such as "001" is returned as it is
// without parsing.
QString bankCode(const QString& number) {
    if (number.size() == 3 && isDigits(number))
        return number;
    bool ok = false;
    const int n = number.toInt(&ok);
    if (!ok || n < 0 || n > 999)
        return {};
    return zeroPadded(n, 3);
}

namespace {
bool isZeros(const QString& text) {
    for (const QChar c : text)
        if (c != QLatin1Char('0'))
            return false;
    return true;
}
} // namespace

QString Fields::num(const QString& value, int width, const QString& label) {
    // After an earlier refusal, the value is not checked, so the first message stays and the
    // caller still gets a string of the right width.
    if (!ok())
        return QString(width, QLatin1Char('0'));
    if (value.isEmpty())
        refuse(QStringLiteral("O campo %1 está vazio.").arg(label));
    else if (!isDigits(value))
        refuse(QStringLiteral("O campo %1 aceita só dígitos.").arg(label));
    else if (value.size() > width && !isZeros(value.left(value.size() - width)))
        refuse(QStringLiteral("O campo %1 aceita no máximo %2 dígitos.").arg(label).arg(width));
    if (!ok())
        return QString(width, QLatin1Char('0'));
    // The registers pad numbers to their own widths ("00403005" for a 7-digit account):
    // zeros beyond the bank's width carry nothing.
    if (value.size() > width)
        return value.right(width);
    if (value.size() == width)
        return value;
    // "123" at width 5 becomes "00123".
    return QString(width - value.size(), QLatin1Char('0')) + value;
}

QString Fields::text(const QString& value, const QString& label) {
    // The value comes back even when refused; callers must check ok() before using it.
    if (ok() && value.isEmpty())
        refuse(QStringLiteral("O campo %1 está vazio.").arg(label));
    return value;
}

void Fields::refuse(const QString& message) {
    if (ok())
        m_error = message;
}

} // namespace boleto
