#pragma once

#include "registers/recorddialog.h"

#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

class QDateEdit;
class QLabel;

// How a number editor shows its value: ",0.00 %" is grouped with two decimals and the suffix
// " %"; "##0.0000" plain with four. Up to `maxDecimals` typed decimals are kept. Money goes
// through the same editor with the prefix "R$ " and `toField` writing whole cents.
struct NumberFormat {
    int decimals = 2;
    bool grouped = false;
    QString prefix;
    QString suffix;
    int maxDecimals = 15;
    // The field's value of a typed number; a double by default.
    std::function<QVariant(double)> toField;
    // The number a field's value shows; nothing for an empty field.
    std::function<std::optional<double>(const QVariant&)> fromField;

    QString format(double value) const;
    // Reads what was typed (with or without the prefix, suffix and grouping); nothing for
    // text that is no number. `ok` is false then; an empty text is a valid empty value.
    std::optional<double> parse(const QString& text, bool* ok) const;
    // The value rounded to the decimals kept.
    double keep(double value) const;

    // ",0.00 %": a percentage.
    static NumberFormat percent();
    // "##0.0000": an index.
    static NumberFormat index();
    // "R$ 1.234,56" over a Money column (whole cents).
    static NumberFormat money();
};

// A date box of the billing dialogs: "dd/MM/yyyy" with its calendar.
QDateEdit* newDateBox(const QString& name, const QDate& date, QWidget* parent);
// The hint of the calculator button of number editors.
QString calculatorHint();
// The calculator of number editors: the "Calculadora" keys over the box's value (`start`, or
// the number in the box's `text`); nothing when cancelled.
std::optional<double> askCalculation(std::optional<double> start, const QString& text);
// A number editor with a calculator button: the box shows the value in `format`; typing
// another number or pressing the button (an expression worked out) changes it. A value the
// user did not touch is written back as read, with all its decimals.
FieldEditor numberEditor(TRecordDialog& dialog, const RecordField& field, NumberFormat format);

// Whether the payments window is open (its bank-charge dialog hides the navigator then); set
// by the payments window.
std::function<bool()>& paymentsWindowOpenHook();

// The initialisation of every billing record dialog: postal-code buttons, 21 pixels higher,
// the navigator's 85 x 53 buttons with captions and images (the form widened to fit them, at
// most 790 pixels), the bank-charge dialog's navigator hidden beside the payments window, the
// push buttons' font, cursors and hints.
void EditRegEntrCobrCBXDLLInitDialog(TRecordDialog& dialog);
// A label of a record dialog as it is created: Arial 10, sized to its text.
void EditRegEntrCobrCBXDLLAfterCreateControl(QLabel& label);
