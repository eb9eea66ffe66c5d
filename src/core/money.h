#pragma once

#include <QString>
#include <QtGlobal>

#include <QList>

#include <compare>
#include <optional>

// An amount of Brazilian reais held as whole cents, so that sums never gain or lose a cent.
class Money {
public:
    constexpr Money() = default;
    static constexpr Money fromCents(qint64 cents) { return Money(cents); }
    // Rounds half away from zero to the nearest cent.
    static Money fromReais(double reais);
    // Reads "1.234,56", "R$ 1.234,56", "-10,5", "1234" (Brazilian separators); nothing else.
    static std::optional<Money> parse(const QString& text);

    constexpr qint64 cents() const { return m_cents; }
    double toReais() const { return static_cast<double>(m_cents) / 100.0; }
    constexpr bool isZero() const { return m_cents == 0; }

    // "1.234,56" (no currency symbol).
    QString toString() const;

    constexpr Money operator+(Money o) const { return Money(m_cents + o.m_cents); }
    constexpr Money operator-(Money o) const { return Money(m_cents - o.m_cents); }
    constexpr Money operator-() const { return Money(-m_cents); }
    constexpr Money operator*(qint64 factor) const { return Money(m_cents * factor); }
    Money& operator+=(Money o) {
        m_cents += o.m_cents;
        return *this;
    }
    Money& operator-=(Money o) {
        m_cents -= o.m_cents;
        return *this;
    }
    constexpr auto operator<=>(const Money&) const = default;

private:
    constexpr explicit Money(qint64 cents)
        : m_cents(cents) {}
    qint64 m_cents = 0;
};

// `total` split into `parts` amounts that add up to it exactly: equal shares, the leftover
// cents one each to the first parts. Empty when `parts` < 1.
QList<Money> splitEvenly(Money total, int parts);
// A paid amount laid over `due` amounts in order: each part gets what it owes until the paid
// amount runs out; what exceeds the whole goes to the last part, so the parts add up to `paid`.
QList<Money> fillInOrder(Money paid, const QList<Money>& due);

// The amount in words, as written on receipts: "um real", "cem reais", "mil e cem reais",
// "um milhão de reais", "dois mil e cinco reais e um centavo"; "zero reais" for nothing; empty
// for a negative amount.
QString valorPorExtenso(Money value);
