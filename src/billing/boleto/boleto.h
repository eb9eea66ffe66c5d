#pragma once

#include "billing/boleto/result.h"
#include "core/money.h"

#include <QDate>
#include <QList>
#include <QString>

// The boleto engine: check digits, free field, barcode and linha digitável of every bank the
// program issues for. Pure functions over plain structs; no widgets, no database.
namespace boleto {

// The charge account (the beneficiary's bank account). Numeric fields are digit texts; a
// shorter text is zero-padded to the bank's width, a longer one refused. Which fields a bank
// needs is in the comment of each one.
struct Account {
    QString bank;            // "001", "237"...
    QString layout;          // 104: "sigcb" | "sicob"; 399: "cnr" | "csb"; unused elsewhere
    QString agency;          // agência
    QString agencyDv;        // its check digit (Safra; CNAB)
    QString account;         // conta, without its check digit
    QString accountDv;       // conta's check digit (Banestes, BNB, Safra, Ailos; CNAB)
    QString convenio;        // BB (4, 6, 7 or 8 digits: picks the layout), Ailos
    QString beneficiaryCode; // código do beneficiário (Santander, Caixa, Mercantil, Sicredi,
                             // Sicoob, Banrisul, HSBC CNR)
    QString carteira;        // wallet as the bank numbers it
    QString variacao;        // Banestes: charge-type digit
    QString cooperativa;     // Sicredi, Sicoob
    QString posto;           // Sicredi
    QString modalidade;      // Sicoob ("01" simple)
    QString sicrediType;     // Sicredi "tipo": 1 registered, 3 unregistered
    QString clientCode;      // Itaú carteiras with a client code: código do cliente
    // The holder, for CNAB headers.
    QString holderName;
    QString holderDocument; // CPF or CNPJ
};

// One title (a boleto). `nossoNumero` is given without its check digit.
struct Title {
    QString nossoNumero;
    QDate due; // null: no due date (factor 0000, "contra-apresentação")
    Money value;
    QString documentNumber; // seu número (Itaú client-code carteiras: 7 digits of the CL)
    QString year;           // Sicredi: year the number was generated (2 digits)
    QString generationByte; // Sicredi: 1 cooperative, 2-9 beneficiary
    QString instalment;     // Sicoob parcela; "001" when empty
    QDate issued;
    QString documentKind = QStringLiteral("02"); // CNAB document kind (02 duplicata mercantil)
    Money interestPerDay;
    QDate discountDate;
    Money discount;
    Money rebate;
    int movement = 1; // CNAB remittance movement: 1 entry, 2 write-off, 6 change due date
    // The payer.
    QString payerName;
    QString payerDocument; // CPF or CNPJ
    QString payerAddress;
    QString payerDistrict;
    QString payerCep;
    QString payerCity;
    QString payerState;
};

// One entry of the bank list of the charge accounts.
struct BankEntry {
    int index;
    QString name;
    int number;
    QString chargeType;
};

// The banks the charge accounts are kept for, in the account dialog's order.
const QList<BankEntry>& bankList();
// The name of bank `number` ("001" or "1"), the first entry of the list with it; empty when
// unknown.
QString bankName(const QString& number);
// True when the engine builds boletos for bank `number`.
bool isSupportedBank(const QString& number);

// Due-date factor (1000..9999, restarting every 9000 days; 0 for a null date). Refuses a date
// before 03/07/2000.
Result<int> dueFactor(const QDate& due);
// The due date of `factor` seen from `reference` (today): the one inside the window in which
// banks accept a boleto (reference - 3000 days .. reference + 5500 days). A null date for 0.
Result<QDate> dateFromFactor(int factor, const QDate& reference);

// The 25 digits of barcode positions 20-44.
Result<QString> freeField(const Account& account, const Title& title);
// The 44-digit barcode.
Result<QString> barcode(const Account& account, const Title& title);
// The check digit of the nosso número as printed in the box "Nosso Número" and sent in CNAB
// ("P" and "X" occur; two digits for Banrisul and Banestes; empty where the bank has none).
Result<QString> nossoNumeroDigit(const Account& account, const Title& title);

// The 47-digit linha digitável of a 44-digit barcode (which must be all digits).
QString linhaDigitavel(const QString& barcode);
// The printed 54-character form of a 47-digit linha:
// "AAAAA.AAAAA BBBBB.BBBBBB CCCCC.CCCCCC D EEEEEEEEEEEEEE".
QString printedLinha(const QString& linha47);
// The barcode of a typed linha (47 digits, dots and spaces ignored) after checking the field
// digits and the general digit.
Result<QString> barcodeFromLinha(const QString& text);

} // namespace boleto
