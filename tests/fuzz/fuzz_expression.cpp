#include "fuzzcheck.h"

#include "reports/engine/expression.h"

#include <QString>

namespace {

// A row with one field of each kind an expression meets in a report.
class FuzzContext : public report::ExpressionContext {
public:
    std::optional<QVariant> field(const QString& name) const override {
        const QString n = name.toLower();
        if (n == QLatin1String("nome"))
            return QVariant(QStringLiteral("Maria"));
        if (n == QLatin1String("valor"))
            return QVariant(12.5);
        if (n == QLatin1String("qtd"))
            return QVariant(qint64(3));
        if (n == QLatin1String("data"))
            return QVariant(QDate(2026, 12, 14));
        return std::nullopt;
    }
    std::optional<QVariant> system(const QString& name) const override {
        if (name.compare(QLatin1String("page"), Qt::CaseInsensitive) == 0)
            return QVariant(1);
        return std::nullopt;
    }
};

} // namespace

// Expressions come from layout files the user may have been given: parsing and evaluating any
// text ends, without a crash, with either a value or a message.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QString error;
    const report::Expression e = report::Expression::parse(text, &error);
    if (!e.valid()) {
        FUZZ_CHECK(!error.isEmpty(), "a refused expression has a message");
        return 0;
    }
    const QVariant value = e.evaluate(FuzzContext());
    // Printing never fails, whatever the value and the format.
    (void)report::formatValue(value, QStringLiteral("money"));
    (void)report::formatValue(value, QStringLiteral("dd/MM/yyyy"));
    // A parsed expression parses again to the same names.
    const report::Expression again = report::Expression::parse(e.text());
    FUZZ_CHECK(again.valid() && again.names() == e.names(), "parsing is stable");
    return 0;
}
