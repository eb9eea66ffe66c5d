/*
 * Parses the reports' expression language into an immutable, shared syntax tree and evaluates it
 * against an ExpressionContext that supplies field values and system values. Numbers are kept
 * exact as whole numbers, millionths or cents, and fall back to doubles only for division or very
 * large values. Accumulator builds report totals from the same arithmetic, and formatValue turns
 * any value into display text. Expression::parse runs Parser: next() tokenizes, and the parse
 * methods descend from Or down to primaries, collecting the names used. The Parser throws its
 * errors as QString and catches them in parse(). Evaluation never throws; every failure yields a
 * null QVariant.
 */
#include "reports/engine/expression.h"

#include "core/brformat.h"
#include "core/money.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <QTime>

#include <cmath>
#include <limits>
#include <vector>

namespace report {

// ---------------------------------------------------------------------------------------------
// Numbers kept exact: whole numbers, decimals in millionths, money in cents; only division and
// values too large for millionths fall back to doubles.
namespace {

// One unit of a Dec value is a millionth, so 1.5 is stored as 1500000.
constexpr qint64 DecScale = 1000000; // millionths
// 9e12 times 1e6 is 9e18, still under the qint64 maximum of about 9.22e18, so llround of x *
// DecScale cannot overflow.
constexpr double DecLimit = 9.0e12;  // |x| below this fits in millionths

// 128-bit intermediates keep products and rescalings of 64-bit amounts exact.
__extension__ typedef __int128 Wide;

// The enum order Int < Dec < Cents < Real matters: commonKind takes std::max of two kinds when
// neither is Cents. The members `i` and `d` are read according to `kind`.
struct Num {
    enum Kind { Int, Dec, Cents, Real } kind = Int;
    qint64 i = 0; // Int: the value; Dec: millionths; Cents: cents
    double d = 0; // Real
};

// Divides and rounds half away from zero. The divisor's sign is moved onto the numerator first:
// 5/2 gives (5+1)/2 = 3, and -5/2 gives (-5-1)/2 = -3.
qint64 roundDiv(Wide n, Wide d) {
    if (d < 0) {
        n = -n;
        d = -d;
    }
    const Wide q = (n >= 0 ? n + d / 2 : n - d / 2) / d;
    return static_cast<qint64>(q);
}

// Results of 128-bit arithmetic must pass this check before becoming a Num; makeUnits turns a
// failure into nullopt.
bool fitsInt64(Wide v) {
    return v >= std::numeric_limits<qint64>::min() && v <= std::numeric_limits<qint64>::max();
}

// A number written as SQL writes it ("-12", "10.50"): some drivers hand decimals as text.
std::optional<Num> sqlNumber(const QString& text) {
    // Accepts an optional minus, 1 to 15 integer digits and optionally a dot with 1 to 15 digits,
    // with blanks around. There is no plus sign, exponent or thousands separator, so "1.234,56" is
    // not a number here.
    static const QRegularExpression pattern(
        QStringLiteral("^\\s*(-?)(\\d{1,15})(?:\\.(\\d{1,15}))?\\s*$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const QString fraction = match.captured(3);
    bool ok = false;
    if (fraction.isEmpty()) {
        // Without a fraction the text is an Int, so "-12" gives -12.
        const qint64 whole = (match.captured(1) + match.captured(2)).toLongLong(&ok);
        return ok ? std::optional<Num>(Num{Num::Int, whole, 0}) : std::nullopt;
    }
    // More than 6 decimals cannot be held in millionths, and more than 12 integer digits plus 6
    // decimal digits could exceed 18 digits. Such texts become doubles.
    if (fraction.size() > 6 || match.captured(2).size() > 12)
        return Num{Num::Real, 0, text.trimmed().toDouble()};
    // The fraction is padded to six digits and joined to the whole part: "10.5" becomes "10" +
    // "500000" = 10500000 millionths.
    const qint64 units =
        (match.captured(2) + fraction.leftJustified(6, QLatin1Char('0'))).toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    // The sign is applied afterwards: "-10.50" gives -10500000.
    return Num{Num::Dec, match.captured(1).isEmpty() ? units : -units, 0};
}

// `v` as a number; texts only when `textNumbers` (sums, arithmetic, number formats), never in
// comparisons, where "10" and "9" are texts.
std::optional<Num> toNum(const QVariant& v, bool textNumbers = false) {
    // Null and invalid values are never numbers, so sums and arithmetic on them give null.
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    // Texts are read only in SQL form. With textNumbers false, as in comparisons and truth tests,
    // "10" stays a text.
    if (textNumbers && v.typeId() == QMetaType::QString)
        return sqlNumber(v.toString());
    // Money is a custom type, so it is checked before the switch on built-in type ids.
    if (v.metaType() == QMetaType::fromType<Money>())
        return Num{Num::Cents, v.value<Money>().cents(), 0};
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Long:
        return Num{Num::Int, v.toLongLong(), 0};
    case QMetaType::ULongLong:
    case QMetaType::ULong:
        // An unsigned value above the qint64 maximum would wrap, so it becomes a double instead.
        if (v.toULongLong() > static_cast<qulonglong>(std::numeric_limits<qint64>::max()))
            return Num{Num::Real, 0, v.toDouble()};
        return Num{Num::Int, v.toLongLong(), 0};
    case QMetaType::Double:
    case QMetaType::Float: {
        // Infinities and NaN are not numbers.
        const double x = v.toDouble();
        if (!std::isfinite(x))
            return std::nullopt;
        // Doubles are rounded to millionths, which absorbs binary error: 0.1 becomes exactly
        // 100000 millionths.
        if (std::fabs(x) < DecLimit)
            return Num{Num::Dec, std::llround(x * DecScale), 0};
        return Num{Num::Real, 0, x};
    }
    default:
        return std::nullopt;
    }
}

// Converts to a double for the Real paths and for zero tests. Exactness is lost here.
double toDouble(const Num& n) {
    switch (n.kind) {
    case Num::Int:
        return static_cast<double>(n.i);
    case Num::Dec:
        return static_cast<double>(n.i) / DecScale;
    case Num::Cents:
        return static_cast<double>(n.i) / 100.0;
    case Num::Real:
        return n.d;
    }
    return 0;
}

// Dec goes back out as a double and is re-rounded to millionths when read by toNum again. Cents go
// out as Money, and a non-finite Real gives null.
QVariant fromNum(const Num& n) {
    switch (n.kind) {
    case Num::Int:
        return QVariant::fromValue<qlonglong>(n.i);
    case Num::Dec:
        return QVariant(static_cast<double>(n.i) / DecScale);
    case Num::Cents:
        return QVariant::fromValue(Money::fromCents(n.i));
    case Num::Real:
        return std::isfinite(n.d) ? QVariant(n.d) : QVariant();
    }
    return {};
}

// `n` in the units of `kind` (Int only from Int).
Wide unitsAs(const Num& n, Num::Kind kind) {
    if (kind == Num::Dec)
        return n.kind == Num::Int ? static_cast<Wide>(n.i) * DecScale : n.i;
    if (kind == Num::Cents) {
        if (n.kind == Num::Int)
            return static_cast<Wide>(n.i) * 100;
        if (n.kind == Num::Dec)
            return roundDiv(n.i, DecScale / 100);
        return n.i;
    }
    return n.i;
}

// Money mixed with a double gives Real; money mixed with Int or Dec stays in cents. Otherwise the
// wider kind wins: Int with Dec gives Dec, and anything with Real gives Real.
Num::Kind commonKind(const Num& a, const Num& b) {
    if (a.kind == Num::Cents || b.kind == Num::Cents) {
        if (a.kind == Num::Real || b.kind == Num::Real)
            return Num::Real;
        return Num::Cents;
    }
    return std::max(a.kind, b.kind);
}

// Rounding a double to cents is left to Money::fromReais.
Num realToCents(double reais) {
    return Num{Num::Cents, Money::fromReais(reais).cents(), 0};
}

// A result outside qint64 becomes nullopt, which evaluation shows as a null value.
std::optional<Num> makeUnits(Num::Kind kind, Wide v) {
    if (!fitsInt64(v))
        return std::nullopt;
    return Num{kind, static_cast<qint64>(v), 0};
}

// Adds or subtracts in the common kind: 10.50 in money plus 0.005 as a decimal gives 1050 +
// roundDiv(5000, 10000) = 1050 + 1 = 1051 cents.
std::optional<Num> addNum(const Num& a, const Num& b, bool subtract) {
    const Num::Kind kind = commonKind(a, b);
    if (kind == Num::Real) {
        const double x = toDouble(a);
        const double y = toDouble(b);
        return Num{Num::Real, 0, subtract ? x - y : x + y};
    }
    const Wide x = unitsAs(a, kind);
    const Wide y = unitsAs(b, kind);
    return makeUnits(kind, subtract ? x - y : x + y);
}

// Money times money and anything involving a double go to doubles. Money times a decimal is
// rounded to cents: 1000 cents × 0.155 (155000) / 1e6 = 155 cents. Two decimals keep millionths:
// 1.5 × 2.5 = 1500000 × 2500000 / 1e6 = 3750000, that is 3.75.
std::optional<Num> mulNum(const Num& a, const Num& b) {
    if (a.kind == Num::Real || b.kind == Num::Real ||
        (a.kind == Num::Cents && b.kind == Num::Cents))
        return Num{Num::Real, 0, toDouble(a) * toDouble(b)};
    if (a.kind == Num::Cents || b.kind == Num::Cents) {
        const Num& money = a.kind == Num::Cents ? a : b;
        const Num& factor = a.kind == Num::Cents ? b : a;
        if (factor.kind == Num::Int)
            return makeUnits(Num::Cents, static_cast<Wide>(money.i) * factor.i);
        return makeUnits(Num::Cents, roundDiv(static_cast<Wide>(money.i) * factor.i, DecScale));
    }
    if (a.kind == Num::Int && b.kind == Num::Int)
        return makeUnits(Num::Int, static_cast<Wide>(a.i) * b.i);
    const Wide x = unitsAs(a, Num::Dec);
    const Wide y = unitsAs(b, Num::Dec);
    // Both in millionths: the product has twice the scale; overflow of the 128-bit product
    // cannot happen for values that fit in 64 bits each.
    return makeUnits(Num::Dec, roundDiv(x * y, DecScale));
}

// A zero divisor gives null. Money divided by a whole or decimal number stays money: 1000 cents ×
// 1e6 / 3000000 = 333.33, which rounds to 333 cents.
std::optional<Num> divNum(const Num& a, const Num& b) {
    if (toDouble(b) == 0.0)
        return std::nullopt;
    if (a.kind == Num::Cents && b.kind != Num::Cents && b.kind != Num::Real) {
        const Wide divisor = unitsAs(b, Num::Dec);
        return makeUnits(Num::Cents, roundDiv(static_cast<Wide>(a.i) * DecScale, divisor));
    }
    // Whole numbers stay whole only when the division is exact: 6/3 gives 2, while 7/2 goes to the
    // double 3.5. Dividing by -1 also takes the double path, so the smallest qint64 cannot
    // overflow.
    if (a.kind == Num::Int && b.kind == Num::Int && b.i != -1 && a.i % b.i == 0)
        return Num{Num::Int, a.i / b.i, 0};
    return Num{Num::Real, 0, toDouble(a) / toDouble(b)};
}

// Returns -1, 0 or 1. Doubles decide only when either side is Real.
std::optional<int> compareNum(const Num& a, const Num& b) {
    const Num::Kind kind = commonKind(a, b);
    if (kind == Num::Real) {
        const double x = toDouble(a);
        const double y = toDouble(b);
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    // Money against a decimal: compare in millionths so that 1.005 is not equal to 1.01.
    const Num::Kind exact =
        kind == Num::Cents && (a.kind == Num::Dec || b.kind == Num::Dec) ? Num::Dec : kind;
    // Cents are scaled to millionths by ×10000, so 1.01 in money is 1010000 against 1005000.
    auto units = [&](const Num& n) -> Wide {
        if (exact == Num::Dec && n.kind == Num::Cents)
            return static_cast<Wide>(n.i) * (DecScale / 100);
        return unitsAs(n, exact);
    };
    const Wide x = units(a);
    const Wide y = units(b);
    return x < y ? -1 : (x > y ? 1 : 0);
}

// Formats at the given scale, drops thousands separators, then trailing zeros and a bare
// separator: 1500000 at scale 6 loses five zeros, and 2000000 loses the separator too, leaving 2.
QString trimmedDecimal(qint64 units, int scale) {
    QString text = BrFormat::scaled(units, scale);
    text.remove(BrFormat::ThousandSeparator);
    if (text.contains(BrFormat::DecimalSeparator)) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(BrFormat::DecimalSeparator))
            text.chop(1);
    }
    return text;
}

// QChar counts as text too, so it joins and compares like a string.
bool isText(const QVariant& v) {
    return v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QChar;
}

bool isNull(const QVariant& v) {
    return !v.isValid() || v.isNull();
}

// In text, an ISO prefix is tried first, so a timestamp text gives its date part; otherwise
// BrFormat::parseDate decides. Any other type gives an invalid date.
QDate toDate(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::QDate:
        return v.toDate();
    case QMetaType::QDateTime:
        return v.toDateTime().date();
    case QMetaType::QString: {
        const QString text = v.toString().trimmed();
        QDate date = QDate::fromString(text.left(10), Qt::ISODate);
        if (!date.isValid())
            date = BrFormat::parseDate(text);
        return date;
    }
    default:
        return {};
    }
}

// An ISO text gives a time only when it is longer than 10 characters, so a bare ISO date does not
// read as midnight.
QTime toTime(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::QTime:
        return v.toTime();
    case QMetaType::QDateTime:
        return v.toDateTime().time();
    case QMetaType::QString: {
        const QString text = v.toString().trimmed();
        QDateTime iso = QDateTime::fromString(text, Qt::ISODate);
        if (iso.isValid() && text.size() > 10)
            return iso.time();
        return BrFormat::parseTime(text);
    }
    default:
        return {};
    }
}

// A date alone, or a text holding only a date, becomes that day at midnight.
QDateTime toDateTime(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::QDateTime:
        return v.toDateTime();
    case QMetaType::QDate:
        return QDateTime(v.toDate(), QTime(0, 0));
    case QMetaType::QString: {
        const QString text = v.toString().trimmed();
        const QDateTime iso = QDateTime::fromString(text, Qt::ISODate);
        if (iso.isValid())
            return iso;
        const QDate date = toDate(v);
        return date.isValid() ? QDateTime(date, QTime(0, 0)) : QDateTime();
    }
    default:
        return {};
    }
}

QString digitsOf(const QString& text) {
    QString digits;
    for (QChar c : text)
        if (c.isDigit())
            digits.append(c);
    return digits;
}

// Lays `digits` into `mask` ('#' takes a digit); the text as it was when the count differs.
QString applyMask(const QString& text, const QString& mask) {
    const QString digits = digitsOf(text);
    if (digits.size() != mask.count(QLatin1Char('#')))
        return text;
    QString result;
    int next = 0;
    for (QChar c : mask)
        result.append(c == QLatin1Char('#') ? digits[next++] : c);
    return result;
}

// Uses the default display form of formatValue: numbers shown exactly, booleans as words, dates in
// BrFormat's form.
QString asText(const QVariant& v) {
    return formatValue(v, QString());
}

} // namespace

// Texts in SQL form count as numbers. Any other operand, or an overflow, makes the sum null.
QVariant addValues(const QVariant& a, const QVariant& b) {
    const auto x = toNum(a, true);
    const auto y = toNum(b, true);
    if (!x || !y)
        return {};
    const auto sum = addNum(*x, *y, false);
    return sum ? fromNum(*sum) : QVariant();
}

// Numbers are compared exactly, but only non-text values count as numbers. Two texts compare by
// QString::compare, which is case-sensitive, so "10" sorts before "9". Booleans order false before
// true. Dates and times compare among themselves. Anything else gives nullopt.
std::optional<int> compareValues(const QVariant& a, const QVariant& b) {
    if (isNull(a) || isNull(b))
        return std::nullopt;
    const auto x = toNum(a);
    const auto y = toNum(b);
    if (x && y)
        return compareNum(*x, *y);
    if (isText(a) && isText(b)) {
        const int c = a.toString().compare(b.toString());
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    const int ta = a.typeId();
    const int tb = b.typeId();
    if (ta == QMetaType::Bool && tb == QMetaType::Bool)
        return int(a.toBool()) - int(b.toBool());
    auto order = [](auto p, auto q) {
        return p < q ? -1 : (q < p ? 1 : 0);
    };
    const bool dateA = ta == QMetaType::QDate || ta == QMetaType::QDateTime;
    const bool dateB = tb == QMetaType::QDate || tb == QMetaType::QDateTime;
    if (dateA && dateB) {
        // When either side is a plain QDate, only the days are compared, and a date-time's hour is
        // ignored.
        if (ta == QMetaType::QDate || tb == QMetaType::QDate)
            return order(toDate(a), toDate(b));
        return order(a.toDateTime(), b.toDateTime());
    }
    // A date against its text (a field read as ISO text).
    if ((dateA && isText(b)) || (isText(a) && dateB)) {
        const QDate p = toDate(a);
        const QDate q = toDate(b);
        if (p.isValid() && q.isValid())
            return order(p, q);
        return std::nullopt;
    }
    if (ta == QMetaType::QTime && tb == QMetaType::QTime)
        return order(a.toTime(), b.toTime());
    return std::nullopt;
}

// ---------------------------------------------------------------------------------------------
// Totals.

void Accumulator::reset() {
    *this = Accumulator();
}

// Nulls are skipped and not counted.
void Accumulator::add(const QVariant& value) {
    if (isNull(value))
        return;
    ++m_count;
    if (m_addsUp) {
        // The first value is stored in its numeric form (a SQL-form text "10.50" becomes the
        // double 10.5); later ones are added with addValues. One value that is not a number turns
        // m_addsUp off for good, and sum and average then stay null.
        m_sum = m_count == 1 ? (toNum(value, true) ? fromNum(*toNum(value, true)) : QVariant())
                             : addValues(m_sum, value);
        if (!m_sum.isValid())
            m_addsUp = false;
    }
    // A value that does not compare with the current minimum or maximum leaves it unchanged,
    // because value_or(0) is neither below nor above.
    if (!m_min.isValid() || compareValues(value, m_min).value_or(0) < 0)
        m_min = value;
    if (!m_max.isValid() || compareValues(value, m_max).value_or(0) > 0)
        m_max = value;
}

QVariant Accumulator::sum() const {
    // With no rows the sum is 0 rather than null, while average, minimum and maximum stay null.
    if (m_count == 0)
        return QVariant::fromValue<qlonglong>(0);
    return m_addsUp ? m_sum : QVariant();
}

QVariant Accumulator::average() const {
    if (m_count == 0 || !m_addsUp)
        return {};
    // m_sum always comes from fromNum, so it is never text, and this reads it without textNumbers.
    const auto total = toNum(m_sum);
    if (!total)
        return {};
    switch (total->kind) {
    case Num::Cents:
        // Money averages round to cents: 1000 cents over 3 rows gives 333.
        return QVariant::fromValue(Money::fromCents(roundDiv(total->i, m_count)));
    case Num::Int:
        // Whole sums stay whole only when the division is exact; otherwise they fall to
        // millionths: 7 over 2 gives 3500000, that is 3.5.
        if (total->i % m_count == 0)
            return QVariant::fromValue<qlonglong>(total->i / m_count);
        [[fallthrough]];
    case Num::Dec:
        return fromNum(Num{Num::Dec, roundDiv(unitsAs(*total, Num::Dec), m_count), 0});
    case Num::Real:
        return QVariant(total->d / static_cast<double>(m_count));
    }
    return {};
}

// The aggregate None has no result and gives null.
QVariant Accumulator::result(Aggregate aggregate) const {
    switch (aggregate) {
    case Aggregate::None:
        return {};
    case Aggregate::Sum:
        return sum();
    case Aggregate::Count:
        return QVariant::fromValue<qlonglong>(m_count);
    case Aggregate::Average:
        return average();
    case Aggregate::Minimum:
        return m_min;
    case Aggregate::Maximum:
        return m_max;
    }
    return {};
}

// ---------------------------------------------------------------------------------------------
// The syntax tree.

namespace {

// Eq through Ge must stay contiguous and in this order, because evaluateNode picks comparisons by
// the range Eq..Ge.
enum class Op { Add, Sub, Mul, Div, Eq, Ne, Lt, Le, Gt, Ge, And, Or, Not, Neg };

enum class Fn {
    If,
    Upper,
    Lower,
    Trim,
    Left,
    Right,
    Copy,
    Length,
    Replace,
    Str,
    Format,
    FormatDate,
    Year,
    Month,
    Day,
    DayOfWeek,
    Age,
    Today,
    Now,
    IsEmpty,
    Coalesce,
    Money,
    Round,
    InWords
};

// maxArgs of -1 allows any number of arguments from minArgs on.
struct FnInfo {
    const char* name;
    Fn fn;
    int minArgs;
    int maxArgs; // -1: any number
};

// Names are matched case-insensitively. Mid maps to Copy but may omit the count, and
// ValorPorExtenso is the name that calls InWords.
constexpr FnInfo Functions[] = {
    {"If", Fn::If, 3, 3},
    {"Upper", Fn::Upper, 1, 1},
    {"Lower", Fn::Lower, 1, 1},
    {"Trim", Fn::Trim, 1, 1},
    {"Left", Fn::Left, 2, 2},
    {"Right", Fn::Right, 2, 2},
    {"Copy", Fn::Copy, 3, 3},
    {"Mid", Fn::Copy, 2, 3},
    {"Length", Fn::Length, 1, 1},
    {"Replace", Fn::Replace, 3, 3},
    {"Str", Fn::Str, 1, 1},
    {"Format", Fn::Format, 2, 2},
    {"FormatDate", Fn::FormatDate, 2, 2},
    {"Year", Fn::Year, 1, 1},
    {"Month", Fn::Month, 1, 1},
    {"Day", Fn::Day, 1, 1},
    {"DayOfWeek", Fn::DayOfWeek, 1, 1},
    {"Age", Fn::Age, 1, 1},
    {"Today", Fn::Today, 0, 0},
    {"Now", Fn::Now, 0, 0},
    {"IsEmpty", Fn::IsEmpty, 1, 1},
    {"Coalesce", Fn::Coalesce, 1, -1},
    {"Money", Fn::Money, 1, 1},
    {"Round", Fn::Round, 1, 2},
    {"ValorPorExtenso", Fn::InWords, 1, 1},
};

} // namespace

// Nodes are built only by the Parser and then shared as const, so a tree is never changed after
// parse.
struct Expression::Node {
    enum Kind { Literal, Name, Unary, Binary, Call } kind = Literal;
    QVariant value; // Literal
    QString name;   // Name
    Op op = Op::Add;
    Fn fn = Fn::If;
    std::vector<std::shared_ptr<const Node>> args;
};

namespace {

using NodePtr = std::shared_ptr<const Expression::Node>;

// `pos` is where the token starts, used in error messages. `value` holds the literal of Number and
// String tokens.
struct Token {
    enum Kind { End, Number, String, Ident, Bracket, Symbol } kind = End;
    QString text;
    QVariant value;
    int pos = 0; // 0-based
};

// A recursive-descent parser with one token of lookahead in m_token. Each error is thrown as the
// QString built by fail and caught only in parse().
class Parser {
public:
    explicit Parser(const QString& text)
        : m_text(text) {}

    // The first next() primes the lookahead. Tokens left after a full Or expression are an error.
    NodePtr parse(QString* error) {
        try {
            next();
            if (m_token.kind == Token::End)
                fail(m_token.pos, QStringLiteral("expressão vazia"));
            NodePtr root = parseOr();
            if (m_token.kind != Token::End)
                fail(m_token.pos, QStringLiteral("\"%1\" inesperado").arg(m_token.text));
            return root;
        } catch (const QString& message) {
            if (error != nullptr)
                *error = message;
            return nullptr;
        }
    }

    // Every field name used, in first-seen spelling and order, with no case-insensitive
    // duplicates.
    QStringList names;

private:
    // Positions are reported counting from 1.
    [[noreturn]] void fail(int pos, const QString& what) {
        throw QStringLiteral("Erro na expressão \"%1\" na posição %2: %3.")
            .arg(m_text)
            .arg(pos + 1)
            .arg(what);
    }

    static bool identStart(QChar c) { return c.isLetter() || c == QLatin1Char('_'); }
    static bool identPart(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); }

    // Reads one token starting after blanks into m_token and advances m_pos. At the end of the
    // text it leaves an End token.
    void next() {
        const int n = static_cast<int>(m_text.size());
        while (m_pos < n && m_text[m_pos].isSpace())
            ++m_pos;
        m_token = Token();
        m_token.pos = m_pos;
        if (m_pos >= n)
            return;
        const QChar c = m_text[m_pos];
        // "12" becomes a qlonglong and "1.5" a double. A dot must be followed by a digit to count,
        // so "1." leaves the "." to fail as an unexpected character.
        if (c.isDigit()) {
            int end = m_pos;
            while (end < n && m_text[end].isDigit())
                ++end;
            bool decimal = false;
            if (end + 1 < n && m_text[end] == QLatin1Char('.') && m_text[end + 1].isDigit()) {
                decimal = true;
                ++end;
                while (end < n && m_text[end].isDigit())
                    ++end;
            }
            m_token.kind = Token::Number;
            m_token.text = m_text.mid(m_pos, end - m_pos);
            bool ok = false;
            if (decimal) {
                const double v = m_token.text.toDouble(&ok);
                m_token.value = v;
            } else {
                const qlonglong v = m_token.text.toLongLong(&ok);
                m_token.value = QVariant::fromValue<qlonglong>(v);
            }
            // toLongLong fails above the qint64 range, and that becomes a parse error rather than
            // a wrong number.
            if (!ok)
                fail(m_pos, QStringLiteral("número grande demais"));
            m_pos = end;
            // A letter right after a number, as in "12a", is rejected instead of being read as two
            // tokens.
            if (m_pos < n && identStart(m_text[m_pos]))
                fail(m_pos, QStringLiteral("número mal formado"));
            return;
        }
        // Either quote opens a text that only the same quote closes. A doubled quote inside stands
        // for one: 'it''s' gives it's.
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            QString value;
            int i = m_pos + 1;
            for (;;) {
                if (i >= n)
                    fail(m_pos, QStringLiteral("texto sem aspas de fechamento"));
                if (m_text[i] == c) {
                    if (i + 1 < n && m_text[i + 1] == c) { // a doubled quote is one quote
                        value.append(c);
                        i += 2;
                        continue;
                    }
                    break;
                }
                value.append(m_text[i++]);
            }
            m_token.kind = Token::String;
            m_token.value = value;
            m_token.text = m_text.mid(m_pos, i + 1 - m_pos);
            m_pos = i + 1;
            return;
        }
        // A bracketed name runs to the first "]" and may hold spaces, as in [Total Due]. Blanks
        // around it are trimmed.
        if (c == QLatin1Char('[')) {
            const int close = static_cast<int>(m_text.indexOf(QLatin1Char(']'), m_pos + 1));
            if (close < 0)
                fail(m_pos, QStringLiteral("falta \"]\""));
            m_token.kind = Token::Bracket;
            m_token.text = m_text.mid(m_pos + 1, close - m_pos - 1).trimmed();
            if (m_token.text.isEmpty())
                fail(m_pos, QStringLiteral("nome vazio entre colchetes"));
            m_pos = close + 1;
            return;
        }
        // Letters, digits and "_" form one identifier, and a dot followed by a letter continues
        // it, so "Orders.Total" is a single name.
        if (identStart(c)) {
            int end = m_pos + 1;
            for (;;) {
                while (end < n && identPart(m_text[end]))
                    ++end;
                // Source.Field
                if (end + 1 < n && m_text[end] == QLatin1Char('.') && identStart(m_text[end + 1])) {
                    end += 2;
                    continue;
                }
                break;
            }
            m_token.kind = Token::Ident;
            m_token.text = m_text.mid(m_pos, end - m_pos);
            m_pos = end;
            return;
        }
        // The two-character operators are tried first, so "<=" is not read as "<" followed by "=".
        static const QString twoChar[] = {QStringLiteral("<>"), QStringLiteral("<="),
                                          QStringLiteral(">=")};
        for (const QString& op : twoChar)
            if (QStringView(m_text).mid(m_pos, 2) == op) {
                m_token.kind = Token::Symbol;
                m_token.text = op;
                m_pos += 2;
                return;
            }
        if (QStringLiteral("+-*/=<>(),").contains(c)) {
            m_token.kind = Token::Symbol;
            m_token.text = c;
            ++m_pos;
            return;
        }
        fail(m_pos, QStringLiteral("caractere \"%1\" inesperado").arg(c));
    }

    bool isSymbol(const char* s) const {
        return m_token.kind == Token::Symbol && m_token.text == QLatin1String(s);
    }
    // Keywords match in any case: "and", "AND" and "And" all work.
    bool isWord(const char* s) const {
        return m_token.kind == Token::Ident &&
               m_token.text.compare(QLatin1String(s), Qt::CaseInsensitive) == 0;
    }

    // Every node is made here, counted: a tree of bounded size is evaluated and freed without
    // deep recursion.
    std::shared_ptr<Expression::Node> newNode() {
        // Every node counts against MaxNodes, including the one parsePrimary makes before finding
        // a parenthesis.
        if (++m_nodes > MaxNodes)
            fail(m_token.pos, QStringLiteral("expressão longa demais"));
        return std::make_shared<Expression::Node>();
    }

    NodePtr binary(Op op, NodePtr a, NodePtr b) {
        auto node = newNode();
        node->kind = Expression::Node::Binary;
        node->op = op;
        node->args = {std::move(a), std::move(b)};
        return node;
    }
    NodePtr unary(Op op, NodePtr a) {
        auto node = newNode();
        node->kind = Expression::Node::Unary;
        node->op = op;
        node->args = {std::move(a)};
        return node;
    }

    // Nesting is limited so that a damaged layout cannot exhaust the stack.
    struct Depth {
        Parser& parser;
        // Counts the depth on entry. The destructor undoes the count even when fail throws, so the
        // count stays right.
        explicit Depth(Parser& p)
            : parser(p) {
            if (++parser.m_depth > MaxDepth)
                parser.fail(parser.m_token.pos, QStringLiteral("expressão aninhada demais"));
        }
        ~Depth() { --parser.m_depth; }
    };
    // Only parseOr, parseNot and parseUnary take a Depth. Every cycle of recursion passes through
    // one of them: parentheses and call arguments through parseOr, Not chains through parseNot and
    // minus chains through parseUnary.
    static constexpr int MaxDepth = 200;
    static constexpr int MaxNodes = 2000;

    // Precedence from loosest to tightest is Or, And, Not, comparison, + and -, * and /, unary
    // sign, primary. So "1 + 2 * 3 = 7 And Not x" parses as ((1 + (2 * 3)) = 7) And (Not x).
    NodePtr parseOr() {
        const Depth depth(*this);
        NodePtr left = parseAnd();
        while (isWord("Or")) {
            next();
            left = binary(Op::Or, left, parseAnd());
        }
        return left;
    }
    NodePtr parseAnd() {
        NodePtr left = parseNot();
        while (isWord("And")) {
            next();
            left = binary(Op::And, left, parseNot());
        }
        return left;
    }
    NodePtr parseNot() {
        const Depth depth(*this);
        if (isWord("Not")) {
            next();
            return unary(Op::Not, parseNot());
        }
        return parseComparison();
    }
    // At most one comparison is taken. In "a < b < c" the second "<" is left over and parse()
    // reports it as unexpected. "<=" arrives as a single token, so testing "<" first does not
    // catch it.
    NodePtr parseComparison() {
        NodePtr left = parseAdditive();
        static const std::pair<const char*, Op> ops[] = {{"=", Op::Eq}, {"<>", Op::Ne},
                                                         {"<", Op::Lt}, {"<=", Op::Le},
                                                         {">", Op::Gt}, {">=", Op::Ge}};
        for (const auto& [symbol, op] : ops)
            if (isSymbol(symbol)) {
                next();
                return binary(op, left, parseAdditive());
            }
        return left;
    }
    // The loop makes the operators left-associative: 10 - 3 - 2 is (10 - 3) - 2 = 5.
    NodePtr parseAdditive() {
        NodePtr left = parseMultiplicative();
        while (isSymbol("+") || isSymbol("-")) {
            const Op op = isSymbol("+") ? Op::Add : Op::Sub;
            next();
            left = binary(op, left, parseMultiplicative());
        }
        return left;
    }
    NodePtr parseMultiplicative() {
        NodePtr left = parseUnary();
        while (isSymbol("*") || isSymbol("/")) {
            const Op op = isSymbol("*") ? Op::Mul : Op::Div;
            next();
            left = binary(op, left, parseUnary());
        }
        return left;
    }
    // A leading "+" is skipped, and each "-" wraps one Neg node: "--1" gives 1.
    NodePtr parseUnary() {
        const Depth depth(*this);
        if (isSymbol("-")) {
            next();
            return unary(Op::Neg, parseUnary());
        }
        if (isSymbol("+")) {
            next();
            return parseUnary();
        }
        return parsePrimary();
    }
    // The node is made before the token is examined. A parenthesised expression returns the inner
    // tree instead, and that node is dropped.
    NodePtr parsePrimary() {
        auto node = newNode();
        const Token token = m_token;
        switch (token.kind) {
        case Token::End:
            fail(token.pos, QStringLiteral("a expressão termina antes do fim"));
        case Token::Number:
        case Token::String:
            node->kind = Expression::Node::Literal;
            node->value = token.value;
            next();
            return node;
        case Token::Bracket:
            node->kind = Expression::Node::Name;
            node->name = token.text;
            addName(token.text);
            next();
            return node;
        case Token::Symbol:
            if (isSymbol("(")) {
                next();
                NodePtr inner = parseOr();
                expect(")", token.pos);
                return inner;
            }
            fail(token.pos, QStringLiteral("\"%1\" inesperado").arg(token.text));
        case Token::Ident:
            break;
        }
        // After an identifier, a following "(" makes it a call. Otherwise True, False and Null
        // become literals, where Null is a literal with an invalid value. And, Or and Not are
        // refused as operands, and anything else is a field name.
        next();
        if (isSymbol("("))
            return parseCall(token);
        if (token.text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) {
            node->value = true;
            return node;
        }
        if (token.text.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) {
            node->value = false;
            return node;
        }
        if (token.text.compare(QLatin1String("Null"), Qt::CaseInsensitive) == 0)
            return node;
        static const char* const reserved[] = {"And", "Or", "Not"};
        for (const char* word : reserved)
            if (token.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0)
                fail(token.pos, QStringLiteral("\"%1\" inesperado").arg(token.text));
        node->kind = Expression::Node::Name;
        node->name = token.text;
        addName(token.text);
        return node;
    }
    // The function is looked up before its arguments are read. The argument count is checked only
    // after ")" is found.
    NodePtr parseCall(const Token& name) {
        const FnInfo* info = nullptr;
        for (const FnInfo& candidate : Functions)
            if (name.text.compare(QLatin1String(candidate.name), Qt::CaseInsensitive) == 0)
                info = &candidate;
        if (info == nullptr)
            fail(name.pos, QStringLiteral("função \"%1\" desconhecida").arg(name.text));
        next(); // (
        auto node = newNode();
        node->kind = Expression::Node::Call;
        node->fn = info->fn;
        if (!isSymbol(")")) {
            for (;;) {
                node->args.push_back(parseOr());
                if (!isSymbol(","))
                    break;
                next();
            }
        }
        expect(")", name.pos);
        const int count = static_cast<int>(node->args.size());
        if (count < info->minArgs || (info->maxArgs >= 0 && count > info->maxArgs))
            fail(name.pos,
                 QStringLiteral("número errado de argumentos para \"%1\"").arg(name.text));
        return node;
    }
    // When the text ends early, the error points at where the call or parenthesis was opened
    // rather than at the end.
    void expect(const char* symbol, int openedAt) {
        if (!isSymbol(symbol))
            fail(m_token.kind == Token::End ? openedAt : m_token.pos,
                 QStringLiteral("falta \"%1\"").arg(QLatin1String(symbol)));
        next();
    }
    void addName(const QString& name) {
        for (const QString& known : names)
            if (known.compare(name, Qt::CaseInsensitive) == 0)
                return;
        names.append(name);
    }

    QString m_text;
    // The index of the next character not yet read by next().
    int m_pos = 0;
    Token m_token;
    int m_depth = 0;
    int m_nodes = 0;
};

// ---------------------------------------------------------------------------------------------
// Evaluation: every failure is a null value.

// Texts made by expressions stay below a size no report needs, so that a damaged layout cannot
// fill the memory by joining or replacing texts over and over.
constexpr qsizetype MaxText = 1 << 20;

// A join that would pass MaxText characters gives null instead of the text.
QVariant joined(const QString& a, const QString& b) {
    if (a.size() + b.size() > MaxText)
        return {};
    return a + b;
}

// A null is false, and a boolean is itself. A number is true when not zero. A text is true when
// not empty, so the text "0" is true because texts are not read as numbers here. Any other value,
// such as a date, is true.
bool truth(const QVariant& v) {
    if (isNull(v))
        return false;
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    if (const auto n = toNum(v))
        return toDouble(*n) != 0.0;
    if (isText(v))
        return !v.toString().isEmpty();
    return true;
}

QVariant evaluateNode(const Expression::Node& node, const ExpressionContext& context);

// + with a text on either side joins the texts, with a null side read as empty: "A" + 1 gives "A1"
// and "A" + Null gives "A". Otherwise any null operand gives null.
QVariant arithmetic(Op op, const QVariant& a, const QVariant& b) {
    if (op == Op::Add && (isText(a) || isText(b))) {
        if (isNull(a) && isNull(b))
            return {};
        return joined(asText(a), asText(b));
    }
    if (isNull(a) || isNull(b))
        return {};
    // Dates move by whole days; two dates give the days between them.
    const bool dateA = a.typeId() == QMetaType::QDate;
    // Subtracting two dates gives the days from b to a. A date plus or minus a whole number moves
    // by days. A fractional or text number of days gives null.
    if (dateA && (op == Op::Add || op == Op::Sub)) {
        if (b.typeId() == QMetaType::QDate && op == Op::Sub)
            return QVariant::fromValue<qlonglong>(b.toDate().daysTo(a.toDate()));
        const auto days = toNum(b);
        if (days && days->kind == Num::Int)
            return a.toDate().addDays(op == Op::Add ? days->i : -days->i);
        return {};
    }
    // Other operands are read with textNumbers, so "10" * "2" gives 20.
    const auto x = toNum(a, true);
    const auto y = toNum(b, true);
    if (!x || !y)
        return {};
    std::optional<Num> result;
    switch (op) {
    case Op::Add:
        result = addNum(*x, *y, false);
        break;
    case Op::Sub:
        result = addNum(*x, *y, true);
        break;
    case Op::Mul:
        result = mulNum(*x, *y);
        break;
    case Op::Div:
        result = divNum(*x, *y);
        break;
    default:
        break;
    }
    return result ? fromNum(*result) : QVariant();
}

// Null = Null is true and Null <> value is true. Ordering tests with a null give null.
QVariant compare(Op op, const QVariant& a, const QVariant& b) {
    if (isNull(a) || isNull(b)) {
        if (op == Op::Eq)
            return isNull(a) && isNull(b);
        if (op == Op::Ne)
            return !(isNull(a) && isNull(b));
        return {};
    }
    const auto c = compareValues(a, b);
    if (!c) {
        // Values of kinds that do not compare are simply different.
        if (op == Op::Eq)
            return false;
        if (op == Op::Ne)
            return true;
        return {};
    }
    switch (op) {
    case Op::Eq:
        return *c == 0;
    case Op::Ne:
        return *c != 0;
    case Op::Lt:
        return *c < 0;
    case Op::Le:
        return *c <= 0;
    case Op::Gt:
        return *c > 0;
    case Op::Ge:
        return *c >= 0;
    default:
        return {};
    }
}

// Rounds to the nearest whole number, so "2.5" gives 3. Magnitudes above 1e15 are refused.
std::optional<qint64> wholeNumber(const QVariant& v) {
    const auto n = toNum(v, true);
    if (!n)
        return std::nullopt;
    const double d = toDouble(*n);
    if (std::fabs(d) > 1e15)
        return std::nullopt;
    return static_cast<qint64>(std::llround(d));
}

// A "Date" system value from the context takes the place of the clock, so Today and Age can be
// pinned.
QDate today(const ExpressionContext& context) {
    const auto date = context.system(QStringLiteral("Date"));
    return date ? toDate(*date) : QDate::currentDate();
}

QVariant roundValue(const QVariant& value, qint64 decimals) {
    const auto n = toNum(value, true);
    if (!n)
        return {};
    decimals = std::clamp<qint64>(decimals, 0, 6);
    qint64 unit = 1;
    for (qint64 i = decimals; i < 6; ++i)
        unit *= 10;
    switch (n->kind) {
    case Num::Int:
        return fromNum(*n);
    case Num::Dec:
        return fromNum(Num{Num::Dec, roundDiv(n->i, unit) * unit, 0});
    case Num::Cents: {
        // Money already has 2 decimals. For fewer, the cents round to steps of 10 or 100: with 0
        // decimals, 1250 cents becomes 1300.
        if (decimals >= 2)
            return fromNum(*n);
        const qint64 step = decimals == 1 ? 10 : 100;
        return fromNum(Num{Num::Cents, roundDiv(n->i, step) * step, 0});
    }
    case Num::Real: {
        const double scale = std::pow(10.0, static_cast<double>(decimals));
        return std::round(n->d * scale) / scale;
    }
    }
    return {};
}

// A text not in SQL form is left to Money::parse. Whole and decimal numbers round half away from
// zero to cents, and an overflow gives null. Money is returned as it is.
QVariant toMoney(const QVariant& v) {
    if (isText(v) && !sqlNumber(v.toString())) {
        const auto money = Money::parse(v.toString());
        return money ? QVariant::fromValue(*money) : QVariant();
    }
    const auto n = toNum(v, true);
    if (!n)
        return {};
    switch (n->kind) {
    case Num::Cents:
        return v;
    case Num::Int:
    case Num::Dec: {
        const auto cents = makeUnits(Num::Cents, unitsAs(*n, Num::Cents));
        return cents ? fromNum(*cents) : QVariant();
    }
    case Num::Real:
        return fromNum(realToCents(n->d));
    }
    return {};
}

// If, Coalesce, Today and Now evaluate their arguments only as needed, so If computes only the
// branch it returns. Coalesce skips nulls and empty texts, but a blank text counts as a value.
QVariant callFunction(const Expression::Node& node, const ExpressionContext& context) {
    auto arg = [&](size_t i) {
        return evaluateNode(*node.args[i], context);
    };
    switch (node.fn) {
    case Fn::If:
        return truth(arg(0)) ? arg(1) : arg(2);
    case Fn::Coalesce:
        for (size_t i = 0; i < node.args.size(); ++i) {
            const QVariant v = arg(i);
            if (!isNull(v) && !(isText(v) && v.toString().isEmpty()))
                return v;
        }
        return {};
    case Fn::Today:
        return today(context);
    case Fn::Now: {
        const auto now = context.system(QStringLiteral("Now"));
        return now ? *now : QVariant(QDateTime::currentDateTime());
    }
    default:
        break;
    }
    // Every remaining function takes at least one argument, so argument 0 exists.
    const QVariant a = arg(0);
    switch (node.fn) {
    case Fn::Upper:
        return isNull(a) ? QVariant() : asText(a).toUpper();
    case Fn::Lower:
        return isNull(a) ? QVariant() : asText(a).toLower();
    case Fn::Trim:
        return isNull(a) ? QVariant() : asText(a).trimmed();
    case Fn::Length:
        // The length of a null is 0, because asText gives an empty text for it.
        return QVariant::fromValue<qlonglong>(asText(a).size());
    case Fn::Str:
        return asText(a);
    case Fn::IsEmpty:
        // A text of blanks only counts as empty.
        return isNull(a) || asText(a).trimmed().isEmpty();
    case Fn::Money:
        return toMoney(a);
    case Fn::InWords: {
        const QVariant money = toMoney(a);
        return money.isValid() ? valorPorExtenso(money.value<Money>()) : QVariant();
    }
    case Fn::Left:
    case Fn::Right: {
        const auto n = wholeNumber(arg(1));
        if (isNull(a) || !n)
            return {};
        // A negative count takes nothing, and a count beyond the text takes all of it: Left('abc',
        // 5) gives "abc".
        const qsizetype count = std::max<qint64>(0, *n);
        return node.fn == Fn::Left ? asText(a).left(count) : asText(a).right(count);
    }
    case Fn::Copy: {
        // Copy(s, start, n): `start` counts from 1; without `n` to the end.
        const auto start = wholeNumber(arg(1));
        if (isNull(a) || !start)
            return {};
        std::optional<qint64> count = qint64(-1);
        if (node.args.size() > 2)
            count = wholeNumber(arg(2));
        if (!count)
            return {};
        const QString text = asText(a);
        // A start of 1 or less begins at the first character. Copy('abcdef', 2, 3) gives "bcd", a
        // start past the end gives an empty text, and a negative count, given or left out as in
        // Mid, takes the rest.
        const qint64 from = std::max<qint64>(0, *start - 1);
        if (from >= text.size())
            return QString();
        return *count < 0 ? text.mid(from) : text.mid(from, std::max<qint64>(0, *count));
    }
    case Fn::Replace: {
        if (isNull(a))
            return {};
        const QString from = asText(arg(1));
        // An empty search text would match everywhere, so the text is returned unchanged.
        if (from.isEmpty())
            return asText(a);
        QString text = asText(a);
        const QString to = asText(arg(2));
        // Estimates the result's size before replacing, as the old size plus the growth at each
        // occurrence. Past MaxText the result is null.
        if (text.size() + text.count(from) * std::max<qsizetype>(0, to.size() - from.size()) >
            MaxText)
            return {};
        return text.replace(from, to);
    }
    case Fn::Format:
        return formatValue(a, asText(arg(1)));
    case Fn::FormatDate: {
        const QString pattern = asText(arg(1));
        // A time alone is formatted as a time. Anything else must read as a date-time, or the
        // result is null.
        if (a.typeId() == QMetaType::QTime)
            return BrFormat::format(a.toTime(), pattern);
        const QDateTime moment = toDateTime(a);
        return moment.isValid() ? BrFormat::format(moment, pattern) : QVariant();
    }
    case Fn::Year:
    case Fn::Month:
    case Fn::Day:
    case Fn::DayOfWeek: {
        const QDate date = toDate(a);
        if (!date.isValid())
            return {};
        // DayOfWeek comes from BrFormat::sundayFirst. All parts of an unreadable date give null.
        const int part = node.fn == Fn::Year    ? date.year()
                         : node.fn == Fn::Month ? date.month()
                         : node.fn == Fn::Day   ? date.day()
                                                : BrFormat::sundayFirst(date);
        return QVariant::fromValue<qlonglong>(part);
    }
    case Fn::Age: {
        const QDate born = toDate(a);
        const QDate now = today(context);
        if (!born.isValid() || !now.isValid())
            return {};
        // Whole years, one less while this year's birthday is still ahead: born on the 15th of a
        // month and checked on the 14th of that month 30 years later gives 29.
        int years = now.year() - born.year();
        if (now.month() < born.month() || (now.month() == born.month() && now.day() < born.day()))
            --years;
        return QVariant::fromValue<qlonglong>(years);
    }
    case Fn::Round: {
        // Without a second argument the value rounds to 0 decimals. A second argument that is not
        // a number gives null.
        const auto decimals = node.args.size() > 1 ? wholeNumber(arg(1)) : qint64(0);
        return decimals ? roundValue(a, *decimals) : QVariant();
    }
    default:
        return {};
    }
}

QVariant evaluateNode(const Expression::Node& node, const ExpressionContext& context) {
    switch (node.kind) {
    case Expression::Node::Literal:
        return node.value;
    case Expression::Node::Name: {
        // A field of the context wins over a system value of the same name. A name that neither
        // knows gives null.
        if (auto value = context.field(node.name))
            return *value;
        if (auto value = context.system(node.name))
            return *value;
        return {};
    }
    case Expression::Node::Unary: {
        const QVariant a = evaluateNode(*node.args[0], context);
        // Not of a null stays null; any other value is negated through truth.
        if (node.op == Op::Not)
            return isNull(a) ? QVariant() : QVariant(!truth(a));
        const auto n = toNum(a, true);
        if (!n)
            return {};
        if (n->kind == Num::Real)
            return QVariant(-n->d);
        // The smallest qint64 has no positive counterpart, so its negation gives null.
        if (n->i == std::numeric_limits<qint64>::min())
            return {};
        return fromNum(Num{n->kind, -n->i, 0});
    }
    case Expression::Node::Binary: {
        // And and Or skip the right side when the left decides, and they always give a boolean:
        // Null And x is false.
        if (node.op == Op::And) {
            if (!truth(evaluateNode(*node.args[0], context)))
                return false;
            return truth(evaluateNode(*node.args[1], context));
        }
        if (node.op == Op::Or) {
            if (truth(evaluateNode(*node.args[0], context)))
                return true;
            return truth(evaluateNode(*node.args[1], context));
        }
        const QVariant a = evaluateNode(*node.args[0], context);
        const QVariant b = evaluateNode(*node.args[1], context);
        // Relies on the order of Op: Eq through Ge are the comparisons, and the rest are
        // arithmetic.
        if (node.op >= Op::Eq && node.op <= Op::Ge)
            return compare(node.op, a, b);
        return arithmetic(node.op, a, b);
    }
    case Expression::Node::Call:
        return callFunction(node, context);
    }
    return {};
}

} // namespace

// ---------------------------------------------------------------------------------------------

Expression::Expression() = default;
Expression::~Expression() = default;
Expression::Expression(const Expression&) = default;
Expression& Expression::operator=(const Expression&) = default;

// The text is always kept. When parsing fails the root stays null, the names stay empty and
// `error` gets the message.
Expression Expression::parse(const QString& text, QString* error) {
    Expression result;
    result.m_text = text;
    Parser parser(text);
    result.m_root = parser.parse(error);
    if (result.m_root)
        result.m_names = parser.names;
    return result;
}

bool Expression::valid() const {
    return m_root != nullptr;
}

// An expression that failed to parse always evaluates to null.
QVariant Expression::evaluate(const ExpressionContext& context) const {
    if (!m_root)
        return {};
    return evaluateNode(*m_root, context);
}

QStringList Expression::names() const {
    return m_names;
}

// ---------------------------------------------------------------------------------------------

QString formatValue(const QVariant& value, const QString& format) {
    if (isNull(value))
        return {};
    // Keywords match in any case after trimming. A non-empty text that is not a keyword is used as
    // a date-time pattern further down.
    const QString f = format.trimmed();
    const QString lower = f.toLower();
    const auto number = toNum(value, true);

    // Numbers go to money through toMoney. Other texts are tried with Money::parse and shown
    // unchanged when that fails.
    if (lower == QLatin1String("money")) {
        if (number) {
            const QVariant money = toMoney(value);
            return money.isValid() ? BrFormat::money(money.value<Money>()) : QString();
        }
        if (isText(value)) {
            const auto money = Money::parse(value.toString());
            return money ? BrFormat::money(*money) : value.toString();
        }
        return asText(value);
    }
    if (lower.startsWith(QLatin1String("number:")) || lower == QLatin1String("integer")) {
        bool ok = true;
        // "integer" means 0 decimals and "number:N" clamps N to 0..6. When N does not read as a
        // number, `ok` fails and the value is shown unchanged.
        const int decimals =
            lower == QLatin1String("integer") ? 0 : std::clamp(lower.mid(7).toInt(&ok), 0, 6);
        std::optional<Num> n = number;
        // A text not in SQL form gets a second chance through BrFormat::parseNumber.
        if (!n && isText(value))
            if (const auto parsed = BrFormat::parseNumber(value.toString()))
                n = toNum(*parsed);
        if (!n || !ok)
            return asText(value);
        if (n->kind == Num::Real)
            return BrFormat::number(n->d, decimals);
        // Exact: to millionths, rounded half away from zero to the decimals asked for.
        const Wide millionths = n->kind == Num::Cents ? static_cast<Wide>(n->i) * (DecScale / 100)
                                                      : unitsAs(*n, Num::Dec);
        // The value is rounded from millionths in steps of 10^(6 - decimals): 2.345 with
        // "number:2" gives 2345000 / 10000 = 234.5, which rounds to 235 and is shown scaled to 2
        // decimals.
        qint64 step = 1;
        for (int i = decimals; i < 6; ++i)
            step *= 10;
        return BrFormat::scaled(roundDiv(millionths, step), decimals);
    }
    // Unreadable dates, times and date-times are shown as plain text.
    if (lower == QLatin1String("date")) {
        const QDate date = toDate(value);
        return date.isValid() ? BrFormat::date(date) : asText(value);
    }
    if (lower == QLatin1String("time")) {
        const QTime time = toTime(value);
        return time.isValid() ? BrFormat::time(time) : asText(value);
    }
    if (lower == QLatin1String("datetime")) {
        const QDateTime moment = toDateTime(value);
        return moment.isValid() ? BrFormat::dateTime(moment) : asText(value);
    }
    // Each mask needs exactly as many digits as it has '#' (11, 14 and 8 here). Otherwise the text
    // is shown unchanged.
    if (lower == QLatin1String("cpf"))
        return applyMask(asText(value), QStringLiteral("###.###.###-##"));
    if (lower == QLatin1String("cnpj"))
        return applyMask(asText(value), QStringLiteral("##.###.###/####-##"));
    if (lower == QLatin1String("cep"))
        return applyMask(asText(value), QStringLiteral("#####-###"));
    if (lower == QLatin1String("phone")) {
        const QString text = asText(value);
        // The mask is chosen by the number of digits: 10 digits get "(##) ####-####". Any other
        // count shows the text unchanged.
        switch (digitsOf(text).size()) {
        case 8:
            return applyMask(text, QStringLiteral("####-####"));
        case 9:
            return applyMask(text, QStringLiteral("#####-####"));
        case 10:
            return applyMask(text, QStringLiteral("(##) ####-####"));
        case 11:
            return applyMask(text, QStringLiteral("(##) #####-####"));
        default:
            return text;
        }
    }
    // Values that are not dates or times ignore the pattern and take the default form. The
    // recursion passes an empty format, so it ends at once.
    if (!f.isEmpty()) {
        // A date-time pattern.
        switch (value.typeId()) {
        case QMetaType::QDate:
            return BrFormat::format(value.toDate(), f);
        case QMetaType::QTime:
            return BrFormat::format(value.toTime(), f);
        case QMetaType::QDateTime:
            return BrFormat::format(value.toDateTime(), f);
        case QMetaType::QString: {
            const QDateTime moment = toDateTime(value);
            return moment.isValid() ? BrFormat::format(moment, f) : value.toString();
        }
        default:
            return formatValue(value, QString());
        }
    }

    // As it is.
    if (number && !isText(value)) { // a text prints as it is written
        // Decimals are shown with trailing zeros trimmed, money in BrFormat's money form, and
        // doubles with up to 15 significant digits and BrFormat's decimal separator.
        switch (number->kind) {
        case Num::Int:
            return QString::number(number->i);
        case Num::Dec:
            return trimmedDecimal(number->i, 6);
        case Num::Cents:
            return BrFormat::money(Money::fromCents(number->i));
        case Num::Real: {
            QString text = QString::number(number->d, 'g', 15);
            return text.replace(QLatin1Char('.'), BrFormat::DecimalSeparator);
        }
        }
    }
    // Booleans are shown as "Sim" or "Não". Bytes and images have no text, and other types use
    // QVariant's own conversion to text.
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("Sim") : QStringLiteral("Não");
    case QMetaType::QDate:
        return BrFormat::date(value.toDate());
    case QMetaType::QTime:
        return BrFormat::time(value.toTime());
    case QMetaType::QDateTime:
        return BrFormat::dateTime(value.toDateTime());
    case QMetaType::QByteArray:
    case QMetaType::QImage:
        return {};
    default:
        return value.toString();
    }
}

} // namespace report
