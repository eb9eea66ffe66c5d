#pragma once

#include "reports/engine/layout.h"
#include "reports/engine/reportengine.h"
#include "reports/engine/sources.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class TDM;

// Printed boletos of bank charges: the built-in layouts of "EmitCobrOPC" ("Boleto", "Carnê",
// "Fatura", "Entrega"), the rows they print (one per installment) and the PDF of one charge.
// Every layout shares the bank slip (ficha de compensação) drawn the same way: bank logo or
// name, bank code, linha digitável, the slip's boxes and the Interleaved 2 of 5 barcode at the
// banks' 103 × 13 mm.
namespace boletoprint {

// The source the layouts read ("Boleto").
inline constexpr auto BoletoSource = "Boleto";

// The layouts, in the order of the option list "EmitCobrOPC".
enum class Kind { Boleto = 0, Carne = 1, Fatura = 2, Entrega = 3 };

// The report name of a layout ("RBBoleto", "RBBoletoCarne", "RBBoletoFatura",
// "RBBoletoEntrega"): the key of its standard file and of its designer.
QString reportName(Kind kind);
report::Layout layout(Kind kind);

// The size every boleto's barcode is printed at, in mm.
inline constexpr double BarcodeWidth = 103.0;
inline constexpr double BarcodeHeight = 13.0;

// The fields of the source "Boleto", in order.
QStringList fieldNames();

// The bank's code as printed beside its logo: "237-2"; the number alone for a bank whose
// digit is not known.
QString bankCodeWithDigit(const QString& bank);

// The folder of the banks' logos: the data folder + "CobrIMGs".
QString logoFolder();
// The logo of bank `bank` ("237"): "<bank>.png", ".jpg" or ".bmp" in `folder`; empty when
// there is none (the bank's number and name print instead).
QByteArray bankLogo(const QString& folder, const QString& bank);
// A plain logo of our own drawing for bank `code` (PNG): its number in a box, its name.
QByteArray plainLogo(const QString& code, const QString& name);
// Writes the plain logo of every bank that issues boletos into `folder` where the folder has
// no logo of that bank yet (the clinic's own logos stay). The number written.
int installPlainLogos(const QString& folder);

// The rows of charges `keys`: one per installment, in the order given. A charge that cannot be
// printed (no account, a bank the engine does not serve, a value the barcode refuses) is left
// out and named in `refused`; so is a Pix key the payload refuses (that boleto prints without
// its QR code).
struct Rows {
    std::shared_ptr<report::MemorySource> rows;
    QStringList refused; // "Cobrança N: reason"
};
// Throws DataError when the reading fails.
Rows boletoRows(TDM& dm, const QList<qint64>& keys, const QString& logos = logoFolder());

// Gives `engine` the rows (one boleto per row).
void fill(report::ReportEngine& engine, const std::shared_ptr<report::MemorySource>& rows);

// The PDF of charge `key` with the standard "Boleto" layout, written to `path` through a
// temporary file (owner only). False with `error` (Portuguese) set when the charge cannot be
// printed (or read) or the file cannot be written; nothing is written then. The e-mail option
// sends what this writes.
bool writeBoletoPdf(TDM& dm, qint64 key, const QString& path, QString* error = nullptr);

} // namespace boletoprint
