#include "core/money.h"

#include "core/brformat.h"

#include <algorithm>
#include <cmath>

Money Money::fromReais(double reais) {
    // Round to micro-reais first, so that 2.675 (held as 2.67499999...) rounds up as written.
    const double cents = std::round(reais * 1e6) / 1e4;
    return Money(static_cast<qint64>(std::llround(cents)));
}

namespace {

// Only ASCII digits: QChar::isDigit() also takes other scripts' digits, which toLongLong()
// cannot read and would turn into zero.
bool isAsciiDigit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

} // namespace

std::optional<Money> Money::parse(const QString& text) {
    QString s = text.trimmed();
    if (s.startsWith(QLatin1String("R$")))
        s = s.mid(2).trimmed();
    bool negative = false;
    if (s.startsWith(QLatin1Char('-'))) {
        negative = true;
        s = s.mid(1).trimmed();
    }
    if (s.isEmpty())
        return std::nullopt;

    QString whole = s;
    QString fraction;
    const qsizetype comma = s.indexOf(QLatin1Char(','));
    if (comma >= 0) {
        whole = s.left(comma);
        fraction = s.mid(comma + 1);
    }
    // Thousands separators must stand between groups of three digits.
    const QStringList groups = whole.split(QLatin1Char('.'));
    for (qsizetype i = 0; i < groups.size(); ++i) {
        const QString& g = groups[i];
        const bool sizeOk =
            i == 0 ? (!g.isEmpty() && (groups.size() == 1 || g.size() <= 3)) : g.size() == 3;
        if (!sizeOk)
            return std::nullopt;
        for (QChar c : g)
            if (!isAsciiDigit(c))
                return std::nullopt;
    }
    if (fraction.size() > 2 || (comma >= 0 && fraction.isEmpty()))
        return std::nullopt;
    for (QChar c : fraction)
        if (!isAsciiDigit(c))
            return std::nullopt;

    const QString digits = groups.join(QString());
    if (digits.size() > 15)
        return std::nullopt;
    qint64 cents = digits.toLongLong() * 100;
    if (!fraction.isEmpty())
        cents += fraction.leftJustified(2, QLatin1Char('0')).toLongLong();
    return Money(negative ? -cents : cents);
}

QString Money::toString() const {
    return BrFormat::scaled(m_cents, 2);
}

QList<Money> splitEvenly(Money total, int parts) {
    QList<Money> out;
    if (parts < 1)
        return out;
    const qint64 share = total.cents() / parts;
    qint64 leftover = total.cents() - share * parts; // same sign as the total
    const qint64 step = leftover < 0 ? -1 : 1;
    out.reserve(parts);
    for (int i = 0; i < parts; ++i) {
        qint64 cents = share;
        if (leftover != 0) {
            cents += step;
            leftover -= step;
        }
        out.append(Money::fromCents(cents));
    }
    return out;
}

QList<Money> fillInOrder(Money paid, const QList<Money>& due) {
    QList<Money> out;
    out.reserve(due.size());
    Money left = paid;
    for (const Money& part : due) {
        const Money given = left > Money() ? std::min(left, std::max(part, Money())) : Money();
        out.append(given);
        left -= given;
    }
    if (!out.isEmpty() && !left.isZero())
        out.last() += left;
    return out;
}
