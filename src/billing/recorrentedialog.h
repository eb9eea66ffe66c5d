#pragma once

#include "billing/pagamentos.h"

#include <QDialog>

class QComboBox;
class QDateEdit;
class QLineEdit;
class QSpinBox;

// "Cobrança Recorrente": the period, the number of installments, the value and the first
// dates of a series. A value of zero or less cannot be confirmed.
class TWinReCobr : public QDialog {
    Q_OBJECT

public:
    // `base`: the date a change of period counts from.
    TWinReCobr(const recorrente::SeriesValues& defaults, const QDate& base,
               QWidget* parent = nullptr);

    recorrente::SeriesValues values() const;
    void accept() override;

    QComboBox* WinReCobrCBTipoPeriod = nullptr;
    QSpinBox* WinReCobrSpinEmiss = nullptr;
    QLineEdit* WinReCobrValCobr = nullptr;
    QDateEdit* WinReCobrDataReg = nullptr;
    QDateEdit* WinReCobrDataVenc = nullptr;

private:
    // The value typed; nothing for text that is no amount.
    std::optional<Money> typedValue() const;
    QDate m_base;
};

// Shows the dialog; the confirmed values, nothing when cancelled.
std::optional<recorrente::SeriesValues>
showRecorrenteDialog(const recorrente::SeriesValues& defaults, const QDate& base,
                     QWidget* parent = nullptr);
