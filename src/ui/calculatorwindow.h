#pragma once

#include "core/calculator.h"

#include <QDialog>

class QLabel;
class QPushButton;

// "Calculadora": the calculator's keys and display in a small window that stays open beside
// the others. The keyboard types as the keys do (the keypad's decimal key gives ","); Ctrl+C
// copies the display and Ctrl+V reads a number ("1.234,56", "R$ 10,00").
class CalculatorWindow : public QDialog {
    Q_OBJECT

public:
    explicit CalculatorWindow(QWidget* parent = nullptr);

    const Calculator& calculator() const { return m_calc; }
    QLabel* displayLabel() const { return m_display; }
    // A key by its caption ("7", "+", "MR", "√", ...).
    QPushButton* keyButton(const QString& caption) const;

    void copy() const;
    void paste();

    // The calculator of a number box: modal, starting at `start`, with "&OK" (takes the value
    // shown, a pending operation finished first) and "&Cancelar". Nothing when cancelled or
    // when an error shows.
    static std::optional<double> askValue(std::optional<double> start, QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Adds "&OK" and "&Cancelar" under the keys (the number boxes' calculator).
    void addAnswerButtons();
    void press(const QString& caption);
    void refresh();

    Calculator m_calc;
    QLabel* m_pending = nullptr;
    QLabel* m_display = nullptr;
    QLabel* m_memory = nullptr;
};
