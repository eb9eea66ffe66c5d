#pragma once

#include <QString>

namespace boleto {

// True when `text` is not empty and holds ASCII digits only.
bool isDigits(const QString& text);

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
