#pragma once

#include "billing/boleto/boleto.h"

#include <QJsonObject>

namespace boleto {

// An account and a title read from the keys support staff and the tests use ("banco",
// "agencia", "nosso_numero", "vencimento" dd/mm/aaaa, "valor" "1.234,56"...). Every value must
// be a JSON string; unknown keys are ignored.
struct Request {
    Account account;
    Title title;
};

Result<Request> parseRequest(const QJsonObject& object);

// "dd/mm/aaaa", a real calendar date.
Result<QDate> parseDate(const QString& text);
// "1.234,56" or "1234,56": comma and two decimals required, up to 99.999.999,99.
Result<Money> parseValue(const QString& text);

} // namespace boleto
