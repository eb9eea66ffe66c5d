#pragma once

#include "reports/engine/layout.h"
#include "reports/engine/sources.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

class TDM;

// Receipts and carnês of payment entries: the built-in layouts and the rows they print.
namespace recibos {

// The report pipeline's source of the entries ("DBPagto").
inline constexpr auto PaymentsSource = "DBPagto";

// The receipt (RBPagtoRecibo) and the carnê (RBPagtoCarne, A4, three coupons a page).
report::Layout receiptLayout();
report::Layout carneLayout();

// The name on a coupon: the first two words of the patient's name joined by one blank; a
// one-word name is followed by one blank.
QString couponName(const QString& name);
// "CPF: " for eleven digits, else "CNPJ: ", before the clinic's number.
QString companyNumberLine(const QString& number);

// The entries printed: the entry `key` alone, or with `carne` the entry and the rest of its
// series (same CodRecor and patient), by due date then key. Each row carries the installment
// line ("3/12"), the carnê's total (summed in cents), the coupon's name and the payment form's
// name. nullopt when the reading fails (the data module has reported it).
std::optional<std::shared_ptr<report::MemorySource>> paymentRows(TDM& dm, qint64 key, bool carne);

// The clinic's logo; empty without one.
QByteArray companyLogo(TDM& dm);

} // namespace recibos
