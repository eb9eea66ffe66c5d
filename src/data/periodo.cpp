/*
 * Turns a period code and an installment number into that installment's date by stepping from the
 * start date.
 */
#include "data/periodo.h"

QDate RetornaDataPeriodo(int Periodo, int Emissoes, const QDate& Data) {
    // Installment 1 falls on Data itself; for example, code 2 with installment 3 gives n = 2, so
    // Data plus 30 days.
    const int n = Emissoes - 1;
    switch (Periodo) {
    case 1:
        return Data.addDays(7LL * n);
    case 2:
        return Data.addDays(15LL * n);
    case 3:
        return Data.addMonths(n);
    case 4:
        return Data.addMonths(2 * n);
    case 5:
        return Data.addMonths(3 * n);
    case 6:
        return Data.addMonths(6 * n);
    case 7:
        return Data.addMonths(12 * n);
    default:
        return Data;
    }
}
