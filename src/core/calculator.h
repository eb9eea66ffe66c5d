#pragma once

#include <QString>

#include <optional>

// The calculator of the "Calculadora" window and of the number boxes' calculator buttons,
// without a window: keys in, the display out, in Brazilian notation ("1.234,56").
//
// It works as a desk calculator: operations are done in the order typed ("2 + 3 × 4 =" is
// 20), "=" repeated repeats the last operation ("5 + 3 = =" is 11), "%" turns the entry into
// a share of the first operand for + and − ("200 + 10 % =" is 220) and into hundredths for ×
// and ÷. An error ("Não é possível dividir por zero", "Entrada inválida", "Estouro") shows
// until the next key, which starts afresh.
class Calculator {
public:
    enum class Op { None, Add, Subtract, Multiply, Divide };

    // Keys.
    void digit(int d);
    void comma();
    void backspace();      // ←
    void clearEntry();     // CE
    void clear();          // C
    void negate();         // ±
    void squareRoot();     // √
    void percent();        // %
    void operation(Op op); // + − × ÷
    void equals();         // =
    // Memory: MC, MR, MS, M+, M−.
    void memoryClear();
    void memoryRecall();
    void memoryStore();
    void memoryAdd();
    void memorySubtract();
    bool hasMemory() const { return m_memory.has_value(); }

    // A number as pasted ("1.234,56", "R$ 10,00", "-3"): it becomes the entry. False (and
    // "Entrada inválida" shown) for anything that is not one number.
    bool paste(const QString& text);
    // A key typed: digits, ",", "." (the keypad's decimal key), + - * / x, "=", Enter, "%",
    // Backspace, Esc (C), Delete (CE). False for a key it does not take.
    bool key(QChar c);

    // What the display shows: the entry or the result, or the error.
    QString display() const;
    // The operation pending above the display ("200 +"), empty when none.
    QString pending() const;
    bool hasError() const { return !m_error.isEmpty(); }
    // The value shown (nothing while an error shows).
    std::optional<double> value() const;
    // Starts with a value (the number box's), as if typed.
    void setValue(double v);

    static QString format(double v);
    static std::optional<double> parse(const QString& text);

    // The largest magnitude shown; beyond it "Estouro".
    static constexpr double Limit = 1e15;
    // The most digits an entry takes.
    static constexpr int MaxDigits = 15;

private:
    double entryValue() const;
    // Starts a new entry after a result or an error.
    void beginEntry();
    // The entry kept as shown; the next digit starts another.
    void endEntry(double v);
    // `a op b`; false after an error.
    bool apply(double a, Op op, double b, double& out);
    bool setResult(double v);
    void fail(const QString& message);

    QString m_entry = QStringLiteral("0"); // digits typed, with '.' as the decimal point
    bool m_typing = false;                 // the entry is being typed (else it shows a result)
    double m_shown = 0;                    // the result shown when not typing
    double m_accumulator = 0;
    Op m_op = Op::None;
    // The last operation and operand, for "=" repeated.
    Op m_lastOp = Op::None;
    double m_lastOperand = 0;
    bool m_afterEquals = false;
    // A value was given since the last operator (typed, pasted, recalled or worked out by √,
    // % or ±); an operator right after another only replaces it.
    bool m_operandGiven = true;
    std::optional<double> m_memory;
    QString m_error;
};
