#pragma once

#include "billing/boleto/cnab.h"
#include "billing/pagamentos.h"
#include "core/money.h"
#include "data/dataset.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <optional>

class AccessControl;
class TDM;

// Bank charge accounts (CONTACOBR) and bank charges (COBRANCAS): the accounts' padding and
// checks, the nosso-número ranges, and the mirroring of every charge into payment entries.
namespace cobrancas {

// ---- The account's bank and carteira

// The carteira editor of a bank of the account dialog's list.
struct CarteiraEditor {
    enum class Kind { FreeText, ListOrText, ListOnly };
    Kind kind = Kind::FreeText;
    QStringList values;
    int maxLength = 0; // 0: no limit
};
// The editor of the bank at `bcIndex` (BCIndex); free text without a limit for an unknown one.
CarteiraEditor carteiraEditor(int bcIndex);
// The bank number and the charge-type name of the bank at `bcIndex`; 0 and "cobNenhum" for an
// unknown index.
int bankNumber(int bcIndex);
QString chargeType(int bcIndex);

// A non-empty value left-padded with zeros to `width` (RetZero); an empty one stays empty.
QString padded(const QVariant& value, int width);

// The message for an invalid CPF (person) or CNPJ (company); nothing when it is valid.
std::optional<QString> documentMessage(bool person, const QString& number);

// ---- Nosso número

// The message of a typed number outside start..end; nothing inside (or without a range).
std::optional<QString> rangeMessage(const QString& number, const QString& start,
                                    const QString& end);
// The messages of an exhausted range and of a number used by another charge.
QString rangeEndMessage();
QString duplicateMessage();

// ---- Lists

// The accounts offered for issuing: those with a boleto engine.
BoundCondition accountCondition();
// The charge list: of an appointment (`consulta`, AGE_CONTROLE), of a patient (`patientCode`)
// or every charge with a document date.
BoundCondition chargeCondition(const QString& consulta, const QString& patientCode);

// The period code of a charge's Periodo ("3", or an older "Mensal"); 0 when unknown.
int periodCode(const QVariant& periodo);
// `paid` spread over installments of `values` in order: each part up to its installment.
QList<Money> paidParts(Money paid, const QList<Money>& values);

// The engine's account of a CONTACOBR row (columns by name): agency and account carry their
// check digit as their last character.
boleto::Account engineAccount(const QVariantMap& row);
// The nosso número of installment `installment` (1-based) of a charge whose NossoNumero is
// `first`: each installment is a title of its own, numbered from the charge's number on. A
// number that is not one (an older charge's) is shared by its installments.
QString installmentNumber(const QString& first, int installment);
// The CONTACOBR row of `account`, its columns named as the schema spells them (empty values
// when there is no such account, or a column the database lacks). Throws DataError when the
// reading fails.
QVariantMap accountRow(TDM& dm, qint64 account);

// What applying a return file did.
struct ReturnOutcome {
    int applied = 0;          // titles whose charge changed
    int unchanged = 0;        // titles already applied (the same file read again)
    QStringList unknown;      // "linha N: nosso número X" of titles matching no charge
    QStringList otherAccount; // ... matching a charge of another account
    QString error;            // a file that could not be read: nothing was applied
};
// The closing notice of a return file.
QString returnSummary(const ReturnOutcome& outcome);

} // namespace cobrancas

// The registers of bank charge accounts and charges on the data module's datasets TBContCobr
// and TBCobr: their rules hang on the datasets' hooks, so every window that writes them gets
// them. Questions go through the interaction service.
class TCobrancas {
public:
    // `access` may be null: user control is then off (no log lines).
    TCobrancas(TDM& dm, AccessControl* access);
    TCobrancas(const TCobrancas&) = delete;
    TCobrancas& operator=(const TCobrancas&) = delete;

    // Creates TBContCobr (once) and sets both datasets' labels and hooks.
    void install();
    TDataSet& accounts() const { return *m_accounts; }
    TDataSet& charges() const { return *m_charges; }

    // ---- Hooks
    // The payment entry the charge is issued from (the payments window's current entry);
    // nothing when the charge is not issued from the payments window.
    std::function<std::optional<qint64>()> currentPaymentEntry;
    // The appointment (AGE_CONTROLE) a new charge belongs to; empty for none.
    std::function<QString()> currentConsultation;
    // Commit and notify the other workstations (after a save or a delete).
    std::function<void()> RedeGravaDados;

    // Takes the next nosso número of `account` and advances its ProximoNossoNumero in one
    // transaction (two workstations never get the same number). Nothing, after the range-end
    // message, when the account's range is used up.
    // Each installment is a title of its own with a number of its own: a charge of `count`
    // installments takes `count` consecutive numbers (the first is the charge's NossoNumero).
    std::optional<QString> takeNossoNumero(qint64 account, int count = 1);
    // The number the next takeNossoNumero of `account` would give, shown in the charge dialog
    // when its account is chosen; nothing when the range is used up. Nothing is reserved: a
    // charge saved with the number shown takes its number then, so two workstations showing
    // the same number still store different ones.
    std::optional<QString> previewNossoNumero(qint64 account);

    // Deletes the current charge after its questions: the patient question (No abandons) and,
    // when payment entries carry it, whether they go too (No keeps them, unlinked). False when
    // nothing was deleted.
    bool excluir();

    // The payer of the charge being edited becomes patient `code`: code, name, address,
    // CPF and e-mail from the patient register. False when there is no such patient.
    bool fillPayer(TDataSet& ds, const QString& code);
    // The charge dialog's checks when it writes its values: the payer must be a registered
    // patient ("Por favor, insira o nome do cliente.", then `pickPayer`) and an account must
    // be chosen ("Por favor, selecione uma conta corrente.", then `pickAccount`). False when a
    // pick was cancelled (the dialog stays open).
    bool chargeUpdateData(TDataSet& ds);
    // SelCliCobr and SelContCobr: a patient's code, an account's key; nothing when cancelled.
    std::function<std::optional<QString>(const QString& current)> pickPayer;
    std::function<std::optional<qint64>()> pickAccount;

    // "Pago" / "Pendente" of the charge popup on the current charge: the paid value becomes
    // the charge's value or 0, the payment date follows, and the charge is saved (its entries
    // with it). False on an empty list ("Lista Vazia" shown).
    bool definirStatus(bool paid);

    // "Pago parcialmente" and the browse window's charge values: the "Cobrança" dialog
    // (`dialog`, on the charge put into editing) and on OK the paid-date rule and the save
    // (its entries with it); Cancel drops the edit. False when cancelled or the list is empty.
    bool EditaCobranca(const std::function<bool(TDataSet&)>& dialog);

    // ---- Bank files
    // The remittance of the charges `keys` of `account` (one title per installment) written to
    // `path`; the file and batch numbers come from CNABSEQUENCIA in the same transaction, so a
    // failed write gives them back. Nothing when written; else the message.
    std::optional<QString> gerarRemessa(qint64 account, const QList<qint64>& keys,
                                        boleto::CnabLayout layout, const QString& path);
    // Applies the paid titles of the return file `path` to the charges of `account`: one
    // transaction per title (the charge and its payment entries). A malformed file applies
    // nothing; titles of unknown numbers or of other accounts are only listed.
    cobrancas::ReturnOutcome carregarRetorno(qint64 account, const QString& path);

    // ---- Rules of the datasets (also called by the hooks)
    void accountBeforePost(TDataSet& ds);
    void chargeNewRecord(TDataSet& ds);
    void chargeBeforePost(TDataSet& ds);
    // Inside the charge's saving transaction: its payment entries.
    void mirror(TDataSet& ds, qint64 identity);

private:
    QString userSuffix() const;
    void writeLog(const QString& text, int level);
    // The nosso-número checks of a charge that names an account.
    void checkNossoNumero(TDataSet& ds);

    TDM& m_dm;
    AccessControl* m_access;
    TDataSet* m_accounts = nullptr;
    TDataSet* m_charges = nullptr;
    // The delete under way: whether the charge's payment entries go with it, and its log line.
    bool m_deleteEntries = false;
    QString m_pendingLog;
    QString m_pendingAccountLog;
    // The number previewNossoNumero last showed (taken for real when the charge is saved).
    QString m_previewed;
};
