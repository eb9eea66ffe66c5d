#pragma once

#include <QString>

namespace boleto {

// True when `text` is not empty and holds ASCII digits only.
bool isDigits(const QString& text);
// `value` (>= 0) as `width` digits, zeros on the left; a wider value keeps all its digits.
QString zeroPadded(qint64 value, int width);
// The three-digit bank code of "1" or "001"; empty when it is not a number of 0..999.
QString bankCode(const QString& number);

// Reads the numeric fields of an account or title for one operation, keeping the first
// refusal: a caller reads all it needs, then checks ok() once.
class Fields {
public:
    // `value` zero-padded on the left to `width`; refused when empty, not all digits or longer.
    QString num(const QString& value, int width, const QString& label);
    // `value` as it is; refused when empty.
    QString text(const QString& value, const QString& label);
    void refuse(const QString& message);

    bool ok() const { return m_error.isEmpty(); }
    const QString& error() const { return m_error; }

private:
    QString m_error;
};

} // namespace boleto
