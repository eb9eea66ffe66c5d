/*
 * Runs the desk calculator as a small state machine: each key method updates the typed entry
 * (m_entry, with '.' as the point), the shown result (m_shown), the pending operator with its left
 * operand (m_op, m_accumulator) and the last operation kept for a repeated "=". display() and
 * pending() turn that state into Brazilian text through format() and grouped(), and value() gives
 * the number a key acts on. Errors go through fail(), which drops pending work but keeps memory;
 * digits, comma, ←, CE, =, MR and a paste clear an error first, while √, %, ±, the operators, MS,
 * M+ and M− do nothing while it shows.
 */
#include "core/calculator.h"

#include "core/brformat.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace {

// The operator's sign for pending(); Op::None gives an empty string.
QString symbol(Calculator::Op op) {
    switch (op) {
    case Calculator::Op::Add:
        return QStringLiteral("+");
    case Calculator::Op::Subtract:
        return QStringLiteral("−");
    case Calculator::Op::Multiply:
        return QStringLiteral("×");
    case Calculator::Op::Divide:
        return QStringLiteral("÷");
    case Calculator::Op::None:
        break;
    }
    return {};
}

// "1234.5" (a plain number, '.' as the decimal point) in Brazilian notation: "1.234,5".
QString grouped(const QString& plain) {
    QString sign;
    QString digits = plain;
    // The sign is set aside so it is not grouped with the digits: without this, "-123" would
    // become "-.123".
    if (digits.startsWith(QLatin1Char('-'))) {
        sign = QStringLiteral("-");
        digits.remove(0, 1);
    }
    const qsizetype point = digits.indexOf(QLatin1Char('.'));
    QString whole = point < 0 ? digits : digits.left(point);
    const QString fraction = point < 0 ? QString() : digits.mid(point + 1);
    // Separators go in from the right so earlier positions don't move: "1234567" gets one at 4 and
    // then at 1, giving "1.234.567". Stopping at i > 0 keeps one from leading the number, and the
    // fraction is never grouped.
    for (qsizetype i = whole.size() - 3; i > 0; i -= 3)
        whole.insert(i, BrFormat::ThousandSeparator);
    return sign + whole + (point < 0 ? QString() : QString(BrFormat::DecimalSeparator) + fraction);
}

} // namespace

QString Calculator::format(double v) {
    if (v == 0 || !std::isfinite(v))
        return QStringLiteral("0");
    // Fifteen significant digits: what a double holds for sure ("0,1 + 0,2" is "0,3").
    const int whole = static_cast<int>(std::floor(std::log10(std::fabs(v)))) + 1;
    // whole counts the digits before the point (4 for 1234.5, -1 for 0.05), so the decimals are 15
    // minus it, clamped to 0..20: 1234.5 prints as "1234.50000000000", and the chopping below
    // leaves "1234.5", shown as "1.234,5".
    QString plain = QString::number(v, 'f', std::clamp(MaxDigits - whole, 0, 20));
    // Zeros are chopped only after a point, so a whole number such as "100" keeps its own.
    if (plain.contains(QLatin1Char('.'))) {
        while (plain.endsWith(QLatin1Char('0')))
            plain.chop(1);
        if (plain.endsWith(QLatin1Char('.')))
            plain.chop(1);
    }
    // A tiny negative value rounded to no digits prints as "-0"; it shows as plain "0".
    if (plain == QLatin1String("-0"))
        plain = QStringLiteral("0");
    return grouped(plain);
}

// "R$" and no-break spaces are dropped wherever they are; a minus may stand before or after "R$",
// with spaces, and what is left must be one number for BrFormat::parseNumber.
std::optional<double> Calculator::parse(const QString& text) {
    QString t = text.trimmed();
    t.remove(QStringLiteral("R$"));
    t.remove(QChar(0x00A0));
    t = t.trimmed();
    // "- 3" and "-R$ 3" as well as "-3".
    bool negative = false;
    if (t.startsWith(QLatin1Char('-'))) {
        negative = true;
        t = t.mid(1).trimmed();
        t.remove(QStringLiteral("R$"));
        t = t.trimmed();
    }
    const std::optional<double> v = BrFormat::parseNumber(t);
    // A second minus left after the first, as in "--3", is refused.
    if (!v || t.startsWith(QLatin1Char('-')))
        return std::nullopt;
    return negative ? -*v : *v;
}

double Calculator::entryValue() const {
    return m_entry.toDouble();
}

std::optional<double> Calculator::value() const {
    if (hasError())
        return std::nullopt;
    return m_typing ? entryValue() : m_shown;
}

QString Calculator::display() const {
    if (hasError())
        return m_error;
    // A typed entry is grouped as it stands, so a trailing point stays visible ("12." shows "12,")
    // and typed zeros are kept; only results go through format's rounding.
    return m_typing ? grouped(m_entry) : format(m_shown);
}

QString Calculator::pending() const {
    if (hasError() || m_op == Op::None)
        return {};
    return format(m_accumulator) + QLatin1Char(' ') + symbol(m_op);
}

void Calculator::fail(const QString& message) {
    // Memory, m_entry and the flags are left as they were; hasError() stays true until clear().
    m_error = message;
    m_op = Op::None;
    m_lastOp = Op::None;
    m_typing = false;
    m_shown = 0;
    m_accumulator = 0;
}

bool Calculator::setResult(double v) {
    // Non-finite results, or those at or beyond Limit (1e15), become "Estouro"; false tells the
    // caller no result was set.
    if (!std::isfinite(v) || std::fabs(v) >= Limit) {
        fail(QStringLiteral("Estouro"));
        return false;
    }
    m_shown = v;
    m_typing = false;
    return true;
}

bool Calculator::apply(double a, Op op, double b, double& out) {
    switch (op) {
    case Op::Add:
        out = a + b;
        break;
    case Op::Subtract:
        out = a - b;
        break;
    case Op::Multiply:
        out = a * b;
        break;
    case Op::Divide:
        // Division by zero fails before dividing, so no infinity or NaN reaches the display.
        if (b == 0) {
            fail(QStringLiteral("Não é possível dividir por zero"));
            return false;
        }
        out = a / b;
        break;
    case Op::None:
        out = b;
        break;
    }
    if (!std::isfinite(out) || std::fabs(out) >= Limit) {
        fail(QStringLiteral("Estouro"));
        return false;
    }
    return true;
}

void Calculator::beginEntry() {
    if (hasError())
        clear();
    // After a result the next digit or comma starts a fresh "0" entry instead of appending to the
    // old text.
    if (!m_typing) {
        m_entry = QStringLiteral("0");
        m_typing = true;
    }
}

void Calculator::digit(int d) {
    if (d < 0 || d > 9)
        return;
    beginEntry();
    m_afterEquals = false;
    m_operandGiven = true;
    // Only digits count, so '-' and '.' don't use up the 15-digit allowance: "-1.5" counts 2.
    qsizetype typed = 0;
    for (QChar c : std::as_const(m_entry))
        typed += c.isDigit() ? 1 : 0;
    // A lone zero, signed or not, is replaced rather than followed: 0 then 7 gives "7", "-0" then
    // 5 gives "-5". This runs before the limit check because it doesn't lengthen the entry.
    if (m_entry == QLatin1String("0") || m_entry == QLatin1String("-0")) {
        m_entry.chop(1);
        m_entry += QChar(u'0' + d);
        return;
    }
    if (typed >= MaxDigits)
        return;
    m_entry += QChar(u'0' + d);
}

void Calculator::comma() {
    beginEntry();
    m_afterEquals = false;
    m_operandGiven = true;
    // One point per entry; a second comma does nothing.
    if (!m_entry.contains(QLatin1Char('.')))
        m_entry += QLatin1Char('.');
}

void Calculator::backspace() {
    if (hasError()) {
        clear();
        return;
    }
    // A shown result can't be edited; ← only shortens a typed entry.
    if (!m_typing)
        return;
    m_entry.chop(1);
    // Removing the digit of "-5" leaves "-", which falls back to "0" without the sign.
    if (m_entry.isEmpty() || m_entry == QLatin1String("-"))
        m_entry = QStringLiteral("0");
}

void Calculator::clearEntry() {
    if (hasError()) {
        clear();
        return;
    }
    // Only the entry goes; the pending operator and accumulator stay, so "200 + 5 CE 7 =" gives
    // 207.
    m_entry = QStringLiteral("0");
    m_typing = true;
}

void Calculator::clear() {
    // Every field is rebuilt from its default by assigning a fresh Calculator, then the memory is
    // put back, since C never clears it.
    const std::optional<double> memory = m_memory;
    *this = Calculator();
    m_memory = memory;
}

void Calculator::negate() {
    if (hasError())
        return;
    m_operandGiven = true;
    if (m_typing) {
        // A bare "0" is left unsigned when toggled.
        if (m_entry.startsWith(QLatin1Char('-')))
            m_entry.remove(0, 1);
        else if (m_entry != QLatin1String("0"))
            m_entry.prepend(QLatin1Char('-'));
        return;
    }
    // A shown result is negated in place, and since m_operandGiven was set above, a following
    // operator takes it as the right operand.
    m_shown = -m_shown;
}

void Calculator::squareRoot() {
    const std::optional<double> v = value();
    if (!v)
        return;
    if (*v < 0) {
        fail(QStringLiteral("Entrada inválida"));
        return;
    }
    m_operandGiven = setResult(std::sqrt(*v));
}

void Calculator::percent() {
    const std::optional<double> v = value();
    if (!v)
        return;
    // With + or − pending, the value becomes that share of the left operand: "200 + 10 %" gives
    // 200 × 10 / 100 = 20, then "=" gives 220. Otherwise it becomes hundredths: "50 × 10 %" gives
    // 0,1 and "=" gives 5.
    const bool share = m_op == Op::Add || m_op == Op::Subtract;
    m_operandGiven = setResult(share ? m_accumulator * *v / 100 : *v / 100);
}

void Calculator::operation(Op op) {
    if (hasError() || op == Op::None)
        return;
    const double v = m_typing ? entryValue() : m_shown;
    // A second operator in a row only replaces the first.
    if (m_op != Op::None && m_operandGiven) {
        // A pending operator with a new operand is worked out first, giving left-to-right
        // chaining: "2 + 3 ×" leaves 5 in the accumulator, and "4 =" then gives 20.
        double out = 0;
        if (!apply(m_accumulator, m_op, v, out))
            return;
        m_accumulator = out;
    } else if (m_op == Op::None) {
        m_accumulator = v;
    }
    m_op = op;
    // With the accumulator shown and m_operandGiven cleared, the next digit starts the right
    // operand, and another operator key only swaps m_op.
    m_shown = m_accumulator;
    m_typing = false;
    m_afterEquals = false;
    m_operandGiven = false;
}

void Calculator::equals() {
    if (hasError()) {
        clear();
        return;
    }
    // value() can't be empty here, since the error case has already returned.
    const double v = *value();
    double out = 0;
    if (m_op != Op::None) {
        if (!apply(m_accumulator, m_op, v, out))
            return;
        m_lastOp = m_op;
        m_lastOperand = v;
        m_op = Op::None;
    } else if (m_lastOp != Op::None) {
        // A repeated "=" puts the shown value on the left and the kept operand on the right: "5 +
        // 3 =" shows 8, and a second "=" gives 8 + 3 = 11.
        if (!apply(v, m_lastOp, m_lastOperand, out))
            return;
    } else {
        out = v;
    }
    m_accumulator = out;
    if (setResult(out))
        m_afterEquals = true;
}

void Calculator::memoryClear() {
    m_memory.reset();
}

void Calculator::memoryRecall() {
    if (!m_memory)
        return;
    if (hasError())
        clear();
    m_shown = *m_memory;
    m_typing = false;
    m_afterEquals = false;
    m_operandGiven = true;
}

void Calculator::memoryStore() {
    if (const std::optional<double> v = value()) {
        m_memory = *v;
        endEntry(*v);
    }
}

void Calculator::memoryAdd() {
    if (const std::optional<double> v = value()) {
        // value_or(0) lets M+ and M− start an empty memory: M− on 5 with nothing stored gives −5.
        m_memory = m_memory.value_or(0) + *v;
        endEntry(*v);
    }
}

void Calculator::memorySubtract() {
    if (const std::optional<double> v = value()) {
        m_memory = m_memory.value_or(0) - *v;
        endEntry(*v);
    }
}

void Calculator::endEntry(double v) {
    // The next digit starts another number.
    m_shown = v;
    m_typing = false;
}

bool Calculator::paste(const QString& text) {
    const std::optional<double> v = parse(text);
    // An invalid paste replaces the whole state with an error, even with an operation pending.
    if (!v || std::fabs(*v) >= Limit) {
        fail(QStringLiteral("Entrada inválida"));
        return false;
    }
    if (hasError())
        clear();
    m_shown = *v;
    m_typing = false;
    m_afterEquals = false;
    m_operandGiven = true;
    return true;
}

void Calculator::setValue(double v) {
    clear();
    // A non-finite or out-of-range value leaves the cleared calculator at 0.
    if (std::isfinite(v) && std::fabs(v) < Limit)
        m_shown = v;
}

bool Calculator::key(QChar c) {
    if (c.isDigit()) {
        digit(c.digitValue());
        return true;
    }
    // '-' is always subtraction, never ±. The Unicode minus, multiplication and division signs map
    // to the same operators as their ASCII keys, Esc (0x1B) to C and Delete (0x7F) to CE.
    switch (c.unicode()) {
    case ',':
    case '.':
        comma();
        return true;
    case '+':
        operation(Op::Add);
        return true;
    case '-':
    case 0x2212:
        operation(Op::Subtract);
        return true;
    case '*':
    case 'x':
    case 'X':
    case 0x00D7:
        operation(Op::Multiply);
        return true;
    case '/':
    case 0x00F7:
        operation(Op::Divide);
        return true;
    case '=':
    case '\r':
    case '\n':
        equals();
        return true;
    case '%':
        percent();
        return true;
    case '\b':
        backspace();
        return true;
    case 0x1B:
        clear();
        return true;
    case 0x7F:
        clearEntry();
        return true;
    default:
        return false;
    }
}
