#include "fuzzcheck.h"

#include "core/brformat.h"
#include "core/money.h"

// Money::parse: whatever it accepts formats and reads back to the same amount, with and
// without the currency symbol; what it refuses stays refused.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = fuzzText(data, size);
    const std::optional<Money> parsed = Money::parse(text);
    if (!parsed)
        return 0;
    const Money m = *parsed;
    // Fifteen digits at most: far from the 64-bit limit.
    FUZZ_CHECK(m.cents() > -100'000'000'000'000'000LL && m.cents() < 100'000'000'000'000'000LL,
               "amount within fifteen digits");
    const std::optional<Money> again = Money::parse(m.toString());
    FUZZ_CHECK(again.has_value(), "formatted amount parses");
    FUZZ_CHECK(*again == m, "formatted amount parses to itself");
    const std::optional<Money> withSymbol = Money::parse(BrFormat::money(m));
    FUZZ_CHECK(withSymbol.has_value() && *withSymbol == m, "R$ amount parses to itself");
    // Only digits carry value: an accepted text holds at least one ASCII digit, and an amount
    // other than zero needs a digit other than '0'.
    bool digit = false;
    bool nonZeroDigit = false;
    for (const QChar c : text) {
        digit = digit || (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
        nonZeroDigit = nonZeroDigit || (c >= QLatin1Char('1') && c <= QLatin1Char('9'));
    }
    FUZZ_CHECK(digit, "an accepted amount has an ASCII digit");
    FUZZ_CHECK(m.isZero() || nonZeroDigit, "a non-zero amount has a non-zero digit");
    return 0;
}
