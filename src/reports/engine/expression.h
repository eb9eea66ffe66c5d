#pragma once

#include "reports/engine/layout.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

namespace report {

// What an expression may read while it is evaluated.
class ExpressionContext {
public:
    virtual ~ExpressionContext() = default;
    // A field: "Source.Field" or a bare "Field" (the band's source first, then every source).
    // nullopt for an unknown name.
    virtual std::optional<QVariant> field(const QString& name) const = 0;
    // System values by name, any case: "Page", "PageCount", "Date", "Time", "Line" (the row
    // number in its band, from 1), "Count" (the rows printed so far); nullopt when unknown.
    virtual std::optional<QVariant> system(const QString& name) const = 0;
};

// A parsed expression. The language is small and has no side effects:
//   literals: 12, 1,5 is not a number (use 1.5), 'text' or "text", True, False, Null
//   names: Field, Source.Field, [Field with spaces], system values (Page, PageCount, Date ...)
//   operators: + - * / (numbers, money in cents kept exact; + joins texts), = <> < <= > >=,
//              And Or Not, parentheses
//   functions (any case): If(c, a, b), Upper, Lower, Trim, Left(s, n), Right(s, n),
//              Copy/Mid(s, start, n), Length, Replace(s, a, b), Str(x), Format(x, "format"),
//              FormatDate(d, "dd/MM/yyyy"), Year, Month, Day, DayOfWeek, Age(d),
//              Today(), Now(), IsEmpty(x), Coalesce(a, b, ...), Money(x), Round(x, n)
// A name is a field first, then a system value ("Now" too). Null meets Null as equal and
// nothing else; an order with Null is Null (false). A text joined by + stays a text ('a' + 1
// is "a1", also when the text holds digits); -, *, / read texts written as SQL numbers
// ("10.50"). A date plus or minus whole days is a date; a date minus a date, the days between.
// If evaluates only the branch it takes. Nesting is limited to 200 levels.
// There is no way to reach SQL, files, the network or a command.
class Expression {
public:
    Expression();
    ~Expression();
    Expression(const Expression&);
    Expression& operator=(const Expression&);

    // Parses `text`; on a syntax error returns an expression that is not valid() and sets
    // `error` to a Portuguese message naming the position.
    static Expression parse(const QString& text, QString* error = nullptr);

    bool valid() const;
    QString text() const { return m_text; }
    // The value; an invalid expression, an unknown name or a type error gives an invalid
    // QVariant (printed as an empty text), never an exception.
    QVariant evaluate(const ExpressionContext& context) const;
    // The names the expression reads (fields and system values), as written, each once.
    QStringList names() const;

public:
    struct Node; // the syntax tree, private to the parser

private:
    QString m_text;
    std::shared_ptr<const Node> m_root;
    QStringList m_names;
};

// Numbers: whole numbers stay qint64; a double (a numeric column holding reais) is taken as an
// exact decimal of up to 6 places; Money travels as QVariant::fromValue(Money) (cents) and
// comes from Money(x) or from arithmetic on Money. Sums of these are exact: summing 0.1 ten
// times gives exactly 1, and money sums never gain or lose a cent.

// Totals of values over rows (the Sum, Count, Average, Minimum, Maximum of an element).
class Accumulator {
public:
    void reset();
    // Null values count for nothing (as SQL's aggregates); texts count but do not add up.
    void add(const QVariant& value);
    qint64 count() const { return m_count; }
    QVariant sum() const;
    QVariant average() const;
    QVariant minimum() const { return m_min; }
    QVariant maximum() const { return m_max; }
    QVariant result(Aggregate aggregate) const;

private:
    qint64 m_count = 0;
    QVariant m_sum;
    QVariant m_min;
    QVariant m_max;
    bool m_addsUp = true;
};

// The exact sum and comparison used by expressions and totals (invalid for values that do
// not add up, such as texts).
QVariant addValues(const QVariant& a, const QVariant& b);
// <0, 0, >0; nullopt when the values do not compare.
std::optional<int> compareValues(const QVariant& a, const QVariant& b);

// A value as printed with an element's format (see Element::format): BrFormat for dates,
// times, numbers and Money; documents (CPF, CNPJ, CEP, telephone) with their masks.
QString formatValue(const QVariant& value, const QString& format);

} // namespace report
