#include "fuzzcheck.h"

#include "utilities/cep/cepaddress.h"
#include "utilities/cep/cepfill.h"

#include <QRegularExpression>

// parseCepAnswer on any bytes: a found address is always the code asked for, with a city and a
// two-letter state; an oversized answer is never parsed; the fill of every form stays within
// its columns.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray body(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString code = QStringLiteral("01001000");
    const CepAnswer a = parseCepAnswer(body, code);
    if (body.size() > MaxCepAnswerBytes)
        FUZZ_CHECK(a.kind == CepAnswer::Kind::Invalid, "oversized answers are not read");
    if (a.kind != CepAnswer::Kind::Found)
        return 0;
    FUZZ_CHECK(a.address.code == code, "the code asked for");
    FUZZ_CHECK(!a.address.city.isEmpty(), "a city");
    static const QRegularExpression state(QStringLiteral("^[A-Z]{2}$"));
    FUZZ_CHECK(state.match(a.address.state).hasMatch(), "a two-letter state");
    FUZZ_CHECK(normalizeCep(parseCepAnswer(body, QStringLiteral("99999999")).address.code) !=
                   std::optional<QString>(code),
               "another code is not filled with this answer");
    for (const CepForm& form : cepForms()) {
        const auto empty = [](const QString&) {
            return QString();
        };
        const CepFieldValues values = cepFieldValues(form, a.address, empty, true);
        FUZZ_CHECK(values.size() <= 4, "four fields at most");
        for (const auto& [field, value] : values)
            FUZZ_CHECK(!value.trimmed().isEmpty() && value.size() <= 100, "a value that fits");
    }
    return 0;
}
