#pragma once

#include <QDate>

// Period codes of recurring charges: 0 none, 1 weekly, 2 fortnightly, 3 monthly, 4 every two
// months, 5 quarterly, 6 half-yearly, 7 yearly.
//
// The date of installment `Emissoes` (1-based) of a series starting on `Data`. Months keep the
// day of the month, clamped to the last day of a shorter month. Code 0 and unknown codes give
// `Data` itself.
QDate RetornaDataPeriodo(int Periodo, int Emissoes, const QDate& Data);
