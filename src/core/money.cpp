/*
 * Converts, parses, formats, splits and spells out amounts held as whole cents. fromReais and
 * parse bring in floating values and typed text, and toString hands the cents to BrFormat with two
 * decimals. splitEvenly and fillInOrder spread one amount over several parts and keep the sum
 * exact. valorPorExtenso builds receipt wording: wholeInWords joins the groups of three digits,
 * and hundredsInWords spells out each group.
 */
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

// "R$" is stripped before the minus sign, so "R$ -5" is read but "-R$ 5" is rejected.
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
    // A comma needs one or two digits after it: "10," and "10,567" are rejected.
    if (fraction.size() > 2 || (comma >= 0 && fraction.isEmpty()))
        return std::nullopt;
    for (QChar c : fraction)
        if (!isAsciiDigit(c))
            return std::nullopt;

    const QString digits = groups.join(QString());
    // Fifteen digits at most keeps digits * 100 well inside qint64. The digits are never empty,
    // because the first group must be non-empty.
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
    // Integer division truncates toward zero, so the leftover has the total's sign. 100 into 3
    // parts gives a share of 33 and a leftover of 1, so the parts are 34, 33, 33. -100 gives -34,
    // -33, -33.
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
        // A negative due counts as zero, and once nothing is left every later part gets zero. For
        // paid 100 and due [60, 60], the parts are 60 and 40.
        const Money given = left > Money() ? std::min(left, std::max(part, Money())) : Money();
        out.append(given);
        left -= given;
    }
    // Any excess lands on the last part: paid 150 over [60, 60] gives 60 and 90. A negative
    // payment gives nothing to the earlier parts and all of it to the last. With no due parts the
    // result is empty and the payment is dropped.
    if (!out.isEmpty() && !left.isZero())
        out.last() += left;
    return out;
}

namespace {

// 1 to 999 in words.
QString hundredsInWords(int n) {
    static const char* const units[] = {"",       "um",        "dois",      "três",    "quatro",
                                        "cinco",  "seis",      "sete",      "oito",    "nove",
                                        "dez",    "onze",      "doze",      "treze",   "quatorze",
                                        "quinze", "dezesseis", "dezessete", "dezoito", "dezenove"};
    static const char* const tens[] = {"",          "",         "vinte",   "trinta",  "quarenta",
                                       "cinquenta", "sessenta", "setenta", "oitenta", "noventa"};
    static const char* const hundreds[] = {
        "",           "cento",      "duzentos",   "trezentos",  "quatrocentos",
        "quinhentos", "seiscentos", "setecentos", "oitocentos", "novecentos"};
    // Only exactly 100 is "cem"; 101 becomes "cento e um".
    if (n == 100)
        return QStringLiteral("cem");
    QStringList parts;
    if (n >= 100)
        parts << QString::fromUtf8(hundreds[n / 100]);
    const int rest = n % 100;
    if (rest >= 20) {
        parts << QString::fromUtf8(tens[rest / 10]);
        if (rest % 10 != 0)
            parts << QString::fromUtf8(units[rest % 10]);
    } else if (rest > 0) {
        parts << QString::fromUtf8(units[rest]);
    }
    // Every piece is joined by " e ": 345 becomes "trezentos e quarenta e cinco".
    return parts.join(QStringLiteral(" e "));
}

// A whole number in words, groups of thousands joined as Brazilians write them.
QString wholeInWords(qint64 n) {
    struct Scale {
        const char* one;
        const char* many;
    };
    static const Scale scales[] = {{"", ""},
                                   {"mil", "mil"},
                                   {"milhão", "milhões"},
                                   {"bilhão", "bilhões"},
                                   {"trilhão", "trilhões"},
                                   {"quatrilhão", "quatrilhões"},
                                   {"quintilhão", "quintilhões"}};
    // For 0 there are no groups and the result is empty; valorPorExtenso answers zero before it
    // gets here.
    QList<int> groups; // lowest first
    for (qint64 rest = n; rest > 0; rest /= 1000)
        groups << static_cast<int>(rest % 1000);
    // lowest is the index of the last nonzero group written, which is the only one that can take
    // the joining " e ".
    int lowest = 0;
    while (lowest < groups.size() && groups[lowest] == 0)
        ++lowest;
    QString out;
    int previous = -1;
    for (int k = static_cast<int>(groups.size()) - 1; k >= 0; --k) {
        const int g = groups[k];
        if (g == 0)
            continue;
        QString words;
        // k indexes scales, so the group at index 2 takes "milhão" or "milhões" depending on
        // whether it is 1.
        if (k == 1 && g == 1)
            words = QStringLiteral("mil"); // never "um mil"
        else if (k == 0)
            words = hundredsInWords(g);
        else
            words = hundredsInWords(g) + QLatin1Char(' ') +
                    QString::fromUtf8(g == 1 ? scales[k].one : scales[k].many);
        if (previous >= 0) {
            // The last nonzero group is joined with " e " when it is under 100 or whole hundreds.
            // So 2005 gives "dois mil e cinco" and 1100 gives "mil e cem", while 1250 gives "mil
            // duzentos e cinquenta". After millions or above, a comma is used instead of a space:
            // 2001234 gives "dois milhões, mil duzentos e trinta e quatro".
            if (k == lowest && (g < 100 || g % 100 == 0))
                out += QStringLiteral(" e ");
            else
                out += previous >= 2 ? QStringLiteral(", ") : QStringLiteral(" ");
        }
        out += words;
        previous = k;
    }
    return out;
}

} // namespace

// The reais and centavos wordings are joined by " e ". For 1,01 that is "um real e um centavo";
// 0,50 gives only "cinquenta centavos".
QString valorPorExtenso(Money value) {
    const qint64 cents = value.cents();
    if (cents < 0)
        return {};
    if (cents == 0)
        return QStringLiteral("zero reais");
    const qint64 reais = cents / 100;
    const int rest = static_cast<int>(cents % 100);
    QString out;
    if (reais == 1) {
        out = QStringLiteral("um real");
    } else if (reais > 0) {
        // Whole millions (and above) take "de reais".
        out = wholeInWords(reais) +
              (reais % 1000000 == 0 ? QStringLiteral(" de reais") : QStringLiteral(" reais"));
    }
    if (rest > 0) {
        if (!out.isEmpty())
            out += QStringLiteral(" e ");
        out += rest == 1 ? QStringLiteral("um centavo")
                         : hundredsInWords(rest) + QStringLiteral(" centavos");
    }
    return out;
}
