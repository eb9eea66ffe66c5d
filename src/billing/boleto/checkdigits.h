#pragma once

#include <QString>
#include <QStringView>

// The check-digit families of boletos and of CPF/CNPJ numbers. Every function takes a text of
// ASCII digits (the callers check that) and returns the digit(s) as text.
namespace boleto {

// Barcode general digit: mod 11 with weights 2..9 from the right, 0, 10 and 11 become 1.
QChar barcodeDigit(QStringView digits43);
// Mod 10 with weights 2,1,2,1... from the right, products summed digit by digit.
QChar mod10(QStringView digits);
// The remainder of the mod 11 sum with weights 2..maxWeight from the right.
int mod11Remainder(QStringView digits, int maxWeight = 9);
// Mod 11 "standard": 11 - r, 0 when r is 0 or 1.
QChar mod11(QStringView digits, int maxWeight = 9);
// The double digit of Banrisul, Banestes and BRB ("dígito duplo"): two digits.
QString doubleDigit(QStringView digits);

// CPF (11 digits) and CNPJ (14 characters; letters allowed in the 12 base positions). Dots,
// slashes and dashes are ignored; eleven (fourteen) equal digits are refused.
bool isValidCpf(const QString& text);
bool isValidCnpj(const QString& text);
// CPF when it has 11 digits, CNPJ when 14 characters.
bool isValidCpfCnpj(const QString& text);
// The text without its punctuation: what isValidCpf/isValidCnpj look at.
QString documentDigits(const QString& text);

} // namespace boleto
