#pragma once

#include "billing/boleto/boleto.h"

#include <QByteArray>
#include <QDateTime>
#include <QIODevice>

#include <functional>

// CNAB 240 and 400 bank files: the remittance that registers titles with the bank, and the
// return file in which the bank reports what happened to them.
namespace boleto {

enum class CnabLayout { Cnab240, Cnab400 };

// What the caller keeps per account and hands to each remittance.
struct RemittanceInfo {
    int fileSequence = 1;  // NSA: never repeated for an account
    int batchSequence = 1; // remittance number of the batch header (CNAB 240)
    QDateTime generatedAt; // the file's date and time; now when null
    QString message1;      // batch header messages (CNAB 240)
    QString message2;
};

// True when the engine writes and reads `layout` for the account's bank.
bool hasCnabLayout(const Account& account, CnabLayout layout);

// The nosso número as the bank's CNAB records carry it (with the convênio for BB, with its
// check digit where the bank sends one); what the return reader gives back for the title.
Result<QString> cnabNossoNumero(const Account& account, const Title& title);
// Two CNAB nosso-número texts name the same title (leading zeros and spaces ignored).
bool sameNossoNumero(const QString& a, const QString& b);

// The text of a remittance: CRLF lines, upper-case ASCII without accents. Refuses an account
// or title the bank's records cannot hold, naming the title.
Result<QByteArray> remittance(CnabLayout layout, const Account& account, const QList<Title>& titles,
                              const RemittanceInfo& info);
// The same written to `path` through a temporary file renamed over it, readable by the owner
// only; the old file stays untouched when anything fails.
Result<Done> writeRemittance(const QString& path, CnabLayout layout, const Account& account,
                             const QList<Title>& titles, const RemittanceInfo& info);

// One title of a return file.
struct ReturnedTitle {
    int line = 0;        // the line of its (first) record, from 1
    QString nossoNumero; // as in the file, spaces trimmed; compare with sameNossoNumero
    QString occurrence;  // the bank's two-character occurrence code
    Money faceValue;
    Money paidValue;
    QDate due; // null dates: zeros or blanks in the file
    QDate occurrenceDate;
    QDate creditDate;
    bool paid = false; // a paid occurrence of the bank with a paid value above zero
};

struct ReturnSummary {
    QString bank; // "237"
    CnabLayout layout = CnabLayout::Cnab240;
    int titles = 0;
    int lines = 0;
    bool remittance = false; // a remittance read back: movement as occurrence, nothing paid
};

// Reads a return file line by line (memory stays flat), handing each title to `onTitle`;
// `onTitle` returning false stops the reading. The layout follows from the first line's
// length; `expectedBank` (empty: any) must match the file's bank. A malformed file (short or
// long line, letters in a number, an impossible date, another bank, a missing segment) gives a
// Portuguese message naming the line; titles before it were already handed over, so a caller
// that applies them collects first and applies only on success. A remittance file reads the
// same way (nosso número, movement code, value, due date), so a written file can be checked.
Result<ReturnSummary> readReturn(QIODevice& in,
                                 const std::function<bool(const ReturnedTitle&)>& onTitle,
                                 const QString& expectedBank = {});
Result<ReturnSummary> readReturnFile(const QString& path,
                                     const std::function<bool(const ReturnedTitle&)>& onTitle,
                                     const QString& expectedBank = {});

// Text as banks take it: upper case, ASCII, no accents; other characters become spaces.
QByteArray cnabText(const QString& text);

} // namespace boleto
