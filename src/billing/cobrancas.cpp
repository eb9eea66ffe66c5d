/*
 * Keeps the bank-charge accounts (CONTACOBR) and charges (COBRANCAS): install() labels their
 * datasets and hooks handlers that pad and check fields before a post, hand out nosso números and
 * mirror each charge into its payment entries (PAGAMENTOS) inside the post. A charge of N
 * installments holds N consecutive nosso números, and the range, duplicate, remittance and return
 * code all reckon with that block. Members carry state between calls: previewNossoNumero leaves
 * m_previewed for checkNossoNumero to take; excluir leaves m_deleteEntries and m_pendingLog for
 * the delete handlers, which reset them. The bank-file half builds CNAB remittances from stored
 * charges under a numbered sequence and applies a return file's paid titles one transaction per
 * title.
 */
#include "billing/cobrancas.h"

#include "access/accesscontrol.h"
#include "billing/billingsql.h"
#include "billing/boleto/boleto.h"
#include "billing/boleto/checkdigits.h"
#include "billing/recorrente.h"
#include "core/traduz.h"
#include "data/base.h"
#include "data/periodo.h"

#include <QRegularExpression>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <utility>

namespace {

using billingsql::execOrThrow;
using billingsql::isSet;

// Every read in this file goes through here, so a failed read reports the same Portuguese text
// about charges; the column count is passed on unchanged.
QList<QVariantList> readAll(TDM& dm, const QString& sql, const QVariantList& params, int columns) {
    return billingsql::readAll(dm, sql, params, columns,
                               QString::fromUtf8("Não foi possível ler as cobranças."));
}

// Table and column names shared by the SQL text and the dataset field lookups below.
const QString kAccounts = QStringLiteral("CONTACOBR");
const QString kCharges = QStringLiteral("COBRANCAS");
const QString kChargeKey = QStringLiteral("ChaveBoleto");
const QString kAccountKey = QStringLiteral("ChaveContaCorrente");
const QString kNumber = QStringLiteral("NossoNumero");
// The width RetZero gives every nosso número this file writes, both the taken ones and the typed
// ones that pass the checks.
constexpr int NumberWidth = 5;

// Wraps text in single quotes and doubles any quote inside, so O'Neil becomes 'O''Neil'; used only
// to show the range bounds in rangeMessage.
QString quoted(QString text) {
    return QLatin1Char('\'') + text.replace(QLatin1Char('\''), QStringLiteral("''")) +
           QLatin1Char('\'');
}

// A digit text as a number; -1 when it is not one.
qlonglong numberOf(const QVariant& v) {
    // The text is trimmed first, so " 00042 " gives 42, while "12A" or an empty value gives -1. A
    // negative text such as "-5" gives -5, which callers treat like a non-number because they only
    // test for >= 0.
    bool ok = false;
    const qlonglong n = v.toString().trimmed().toLongLong(&ok);
    return ok ? n : -1;
}

// The other workstations' writes of `table` wait until this transaction ends (SQLite's write
// transaction does this by itself).
void lockForWrite(TDM& dm, const QString& table) {
    // Callers open a Transaction before this; a failed lock raises DataError carrying the
    // statement's error instead of going on without it.
    if (!dm.LockTableForWrite(table))
        throw DataError(QStringLiteral("Não foi possível reservar a tabela %1.").arg(table),
                        dm.lastStatementError());
}

// The numbers the charges of `account` hold: each installment is a title of its own, so a
// charge of N installments holds N consecutive numbers from its NossoNumero.
struct NumberBlock {
    // ChaveBoleto of the charge that holds the block.
    qint64 key;
    QString number;  // as stored
    qlonglong first; // -1 when the stored number is not a number
    // At least 1: a NumRegCobr that is null or zero still counts as one installment.
    int count;
    // Meaningful only when first >= 0; first 100 with count 3 gives 102.
    qlonglong last() const { return first + count - 1; }
};
// One block per charge of the account, whatever its state or date; a stored number that is not
// digits keeps its text but gets first -1.
QList<NumberBlock> numberBlocks(TDM& dm, const QVariant& account) {
    QList<NumberBlock> blocks;
    for (const QVariantList& row :
         readAll(dm,
                 QStringLiteral("SELECT ChaveBoleto, NossoNumero, NumRegCobr FROM COBRANCAS WHERE "
                                "ChaveContaCorrente = ?"),
                 {account}, 3))
        blocks << NumberBlock{row[0].toLongLong(), row[1].toString().trimmed(), numberOf(row[1]),
                              std::max(1, row[2].toInt())};
    return blocks;
}

// The highest nosso número stored for `account`, the installments' included (numbers are
// compared as numbers: a number typed longer than five digits must not hide behind "99999").
qlonglong highestNumber(TDM& dm, const QVariant& account) {
    // Starts at 0, so an account with no numeric number yet lets nextNumber begin at 1 or at the
    // range's start; blocks with a non-numeric number are skipped.
    qlonglong highest = 0;
    for (const NumberBlock& b : numberBlocks(dm, account))
        if (b.first >= 0)
            highest = std::max(highest, b.last());
    return highest;
}

// The entries of charge `key`, in order, take its installments and their paid parts.
void updateEntries(TDM& dm, const QVariant& key, const QList<Installment>& parts,
                   const QList<Money>& paid, const QVariant& paidDate) {
    // Entries are paired with installments by ascending Chave: the k-th entry gets the k-th
    // installment. Entries beyond the installment count, or installments beyond the entry count,
    // are left as they are. Each entry gets the paid date only when its own paid part is above
    // zero; otherwise the date is cleared.
    const QList<QVariantList> entries = readAll(
        dm, QStringLiteral("SELECT Chave FROM PAGAMENTOS WHERE ChaveCobr = ? ORDER BY Chave"),
        {key}, 1);
    for (qsizetype k = 0; k < entries.size() && k < parts.size(); ++k)
        execOrThrow(dm,
                    QStringLiteral("UPDATE PAGAMENTOS SET ValorCobr = ?, ValorPago = ?, "
                                   "DataPagto = ?, DataVenc = ? WHERE ChaveCobr = ? AND Chave = ?"),
                    {parts[k].value.cents(), paid[k].cents(),
                     paid[k].cents() > 0 ? paidDate : QVariant(), parts[k].due, key, entries[k][0]},
                    QString::fromUtf8("Não foi possível gravar os registros de pagamento."));
}

// The values alone, in installment order, as paidParts takes them.
QList<Money> valuesOf(const QList<Installment>& parts) {
    QList<Money> values;
    for (const Installment& part : parts)
        values << part.value;
    return values;
}

} // namespace

namespace cobrancas {

// The bank index picks how the carteira is entered: a fixed list, a list that also accepts typed
// text, or free text, each with the last value set per index. Any index not listed, negative ones
// included, falls back to free text with 0.
CarteiraEditor carteiraEditor(int bcIndex) {
    using K = CarteiraEditor::Kind;
    auto list = [](const char* values) {
        return QString::fromLatin1(values).split(QLatin1Char(' '));
    };
    switch (bcIndex) {
    case 1:
        return {K::ListOrText, list("11 12 15 31 51"), 2};
    case 2:
        return {K::ListOnly, list("101 102 201"), 3};
    case 3:
        return {K::ListOnly, list("RG SR"), 2};
    case 4:
        return {K::ListOnly, list("CS CR SR DE"), 2};
    case 5:
    case 7:
    case 13:
    case 15:
    case 16:
    case 18:
        return {K::FreeText, {}, 2};
    case 6:
        return {K::ListOrText, list("102 103 107 172 173 196"), 3};
    case 8:
        return {K::ListOrText, list("A"), 0};
    case 9:
    case 10:
    case 11:
    case 17:
        return {K::FreeText, {}, 1};
    case 12:
        return {K::ListOnly, list("CSB CNR"), 3};
    case 14:
        return {K::FreeText, {}, 3};
    case 19:
        return {K::ListOnly, list("11 17"), 2};
    default:
        return {K::FreeText, {}, 0};
    }
}

// An index outside the bank list gives 0, which accountBeforePost still writes into Banco through
// RetZero.
int bankNumber(int bcIndex) {
    const QList<boleto::BankEntry>& banks = boleto::bankList();
    return bcIndex >= 0 && bcIndex < banks.size() ? banks.at(bcIndex).number : 0;
}

// An index outside the list falls back to the first bank entry's charge type instead of failing.
QString chargeType(int bcIndex) {
    const QList<boleto::BankEntry>& banks = boleto::bankList();
    return bcIndex >= 0 && bcIndex < banks.size() ? banks.at(bcIndex).chargeType
                                                  : banks.at(0).chargeType;
}

// An empty value stays empty, so clearing a field is not turned into a row of zeros.
QString padded(const QVariant& value, int width) {
    const QString text = value.toString().trimmed();
    return text.isEmpty() ? text : RetZero(text, width);
}

// No message when the document is valid; `person` chooses the CPF check, otherwise the CNPJ check.
std::optional<QString> documentMessage(bool person, const QString& number) {
    if (person)
        return boleto::isValidCpf(number)
                   ? std::nullopt
                   : std::optional<QString>(QString::fromUtf8("O CPF digitado é inválido!"));
    return boleto::isValidCnpj(number)
               ? std::nullopt
               : std::optional<QString>(QString::fromUtf8("O CNPJ digitado é inválido!"));
}

// A bound that is not a number puts no limit; once a bound is a number, a typed value that is not
// a number breaks it. With start "00010" and end "00050", "00060" is above and gives the message,
// "00030" passes, and "ABC" counts as below.
std::optional<QString> rangeMessage(const QString& number, const QString& start,
                                    const QString& end) {
    const qlonglong n = numberOf(number);
    const qlonglong first = numberOf(start);
    const qlonglong last = numberOf(end);
    const bool below = first >= 0 && (n < 0 || n < first);
    const bool above = last >= 0 && (n < 0 || n > last);
    if (!below && !above)
        return std::nullopt;
    return QString::fromUtf8(
               "O número inserido no campo \"Nosso Número\" não pode ser menor que ") +
           quoted(start) + QStringLiteral(", nem maior que ") + quoted(end) + QStringLiteral("!");
}

QString rangeEndMessage() {
    return QString::fromUtf8("O limite de emissão de boletos definido no campo \"Final da "
                             "Numeração\" dessa conta foi alcançado!");
}

QString duplicateMessage() {
    return QString::fromUtf8("O número inserido no campo \"Nosso Número\" está registrado em outra "
                             "cobrança!");
}

// Only accounts that have an Emissor set are offered.
BoundCondition accountCondition() {
    return {QStringLiteral("Emissor IS NOT NULL"), {}};
}

// A consultation wins over a patient code: its text is turned into a number, while the patient
// code is bound as text. Every branch keeps only charges with a DataDoc.
BoundCondition chargeCondition(const QString& consulta, const QString& patientCode) {
    if (!consulta.isEmpty())
        return {QStringLiteral("BOL_CODCLIENTE IS NOT NULL AND BOL_CODCONSULTA = ? AND DataDoc IS "
                               "NOT NULL"),
                {consulta.toLongLong()}};
    if (!patientCode.isEmpty())
        return {QStringLiteral("BOL_CODCLIENTE = ? AND DataDoc IS NOT NULL"), {patientCode}};
    return {QStringLiteral("DataDoc IS NOT NULL"), {}};
}

// A numeric text is used as it stands ("3" gives 3); otherwise the position of the name in
// recorrente::periodNames(), and 0 when the name is not there.
int periodCode(const QVariant& periodo) {
    const QString text = periodo.toString().trimmed();
    bool ok = false;
    const int code = text.toInt(&ok);
    if (ok)
        return code;
    const qsizetype named = recorrente::periodNames().indexOf(text, 0);
    return named < 0 ? 0 : int(named);
}

// Spreads the paid value over the installments in order, each taking at most its own value. With
// 250.00 paid on 100.00 × 3 the parts are 100, 100 and 50; with 350.00 they are 100, 100 and 150.
// A negative paid value counts as zero, and no installments give an empty list.
QList<Money> paidParts(Money paid, const QList<Money>& values) {
    QList<Money> out;
    qint64 left = std::max<qint64>(paid.cents(), 0);
    for (qsizetype i = 0; i < values.size(); ++i) {
        const bool last = i + 1 == values.size();
        // What is paid beyond the whole charge stays on the last installment.
        const qint64 part = last ? left : std::min(left, std::max<qint64>(values[i].cents(), 0));
        out << Money::fromCents(part);
        left -= part;
    }
    return out;
}

} // namespace cobrancas

using namespace cobrancas;

// m_access goes through AccessControl::controlActive before every use; that check decides whether
// logs are written and user names shown.
TCobrancas::TCobrancas(TDM& dm, AccessControl* access)
    : m_dm(dm)
    , m_access(access) {
}

// Empty when access control is not active, so log texts end with nothing after "pelo usuário: ".
QString TCobrancas::userSuffix() const {
    if (!AccessControl::controlActive(m_access))
        return {};
    return AccessControl::loginAndName(*m_access->currentUser());
}

// Empty text is skipped, so a delete made while access control was off logs nothing, because its
// pending text was built empty.
void TCobrancas::writeLog(const QString& text, int level) {
    if (AccessControl::controlActive(m_access) && !text.isEmpty())
        m_access->writeLog(text, level);
}

// Must run before the datasets are used: it creates the account dataset, reuses TDM's TBCobr when
// one exists, and hooks every handler. The handlers capture this object, so it has to outlive any
// use of those datasets.
void TCobrancas::install() {
    m_accounts = m_dm.addDataSet(QStringLiteral("TBContCobr"), kAccounts);
    m_charges =
        m_dm.TBCobr != nullptr ? m_dm.TBCobr : m_dm.addDataSet(QStringLiteral("TBCobr"), kCharges);

    // The Portuguese labels shown for each account column.
    const QList<std::pair<const char*, const char*>> accountLabels = {
        {"ChaveContaCorrente", "Número do Registro"},
        {"BCIndex", "Banco"},
        {"Banco", "Número do Banco"},
        {"AgenciaCedente", "Agência"},
        {"ContaCorrenteCedente", "Conta Corrente"},
        {"CodigoCedente", "Cedente"},
        {"NomeCedente", "Nome"},
        {"TipoInscricaoF", "Tipo de Inscrição"},
        {"CNPJCPFCedente", "CNPJ ou CPF"},
        {"IdentificacaoCedenteBolet", "Identificação do Emissor"},
        {"InicioNossoNumero", "Início da Numeração"},
        {"FimNossoNumero", "Final da Numeração"},
        {"ProximoNossoNumero", "Último Número Gerado"},
        {"EnderecoCedente", "Endereço"},
        {"NumResCedente", "Número"},
        {"CidadeCedente", "Cidade"},
        {"BairroCedente", "Bairro"},
        {"UFCedente", "UF"},
        {"CEPCedente", "CEP"},
        {"Emissor", "Emissor"},
        {"TipoCarteiraS", "Tipo de Carteira"},
        {"Carteira", "Carteira"},
        {"Convenio", "Convênio"},
        {"ChavePix", "Chave Pix"},
    };
    // Field names are Latin-1, labels UTF-8 for their accents.
    for (const auto& [field, label] : accountLabels)
        m_accounts->setDisplayLabel(QString::fromLatin1(field), QString::fromUtf8(label));
    // The Portuguese labels shown for each charge column.
    const QList<std::pair<const char*, const char*>> chargeLabels = {
        {"ChaveBoleto", "Número do Registro da Cobrança"},
        {"NossoNumero", "Nosso Número"},
        {"NomeSacado", "Nome do Sacado"},
        {"EnderecoSacado", "Endereço"},
        {"EndNum", "Número"},
        {"BairroSacado", "Bairro"},
        {"CidadeSacado", "Cidade"},
        {"EstadoSacado", "Estado"},
        {"CEPSacado", "CEP"},
        {"CNPJCPFSacado", "CNPJ ou CPF"},
        {"EnderecoEmailSacado", "E-Mail"},
        {"Banco", "Banco para Débito Automático"},
        {"AgenciaSacado", "Agência"},
        {"ContaCorrenteSacado", "Conta Corrente"},
        {"DataDoc", "Data do Documento"},
        {"DataVencimento", "Vencimento"},
        {"DataPagamento", "Pagamento"},
        {"DataProc", "Data do Processamento"},
        {"DataProt", "Data de Protesto"},
        {"DataAbat", "Data da Abatimento"},
        {"DataDesc", "Data de Desconto"},
        {"DataMJ", "Data de Juros de Mora"},
        {"ValorBoleto", "Valor Total"},
        {"ValorPago", "Valor Pago"},
        {"PercentualJuros", "Juros %"},
        {"PercentualMulta", "Multa %"},
        {"PercentualDesconto", "Desconto %"},
        {"ValorOutrosAcrescimos", "Acréscimos"},
        {"ValorAbat", "Valor do Abatimento"},
        {"ValorDes", "Valor de Desconto"},
        {"ValorMJ", "Valor dos Juros de Mora"},
        {"Periodo", "Período"},
        {"NumRegCobr", "Emissões"},
        {"Instrucao1", "Instrução Linha 1"},
        {"Instrucao2", "Instrução Linha 2"},
        {"InstrucoesCaixa", "Instruções para o Caixa"},
        {"EspecieDoc", "Espécie do Documento"},
    };
    for (const auto& [field, label] : chargeLabels)
        m_charges->setDisplayLabel(QString::fromLatin1(field), QString::fromUtf8(label));

    // Pads the typed numbers, derives Banco and the charge type, and checks the holder's document
    // before each account post.
    m_accounts->BeforePost = [this](TDataSet& ds) {
        accountBeforePost(ds);
    };
    // After a post: logs the account's key, then lets RedeGravaDados react to the write when it is
    // set.
    m_accounts->AfterPost = [this](TDataSet& ds) {
        writeLog(QString::fromUtf8("Gravações foram efetuadas em \"Conta Emissora de Cobrança\" no "
                                   "código de registro: ") +
                     ds.FieldByName(kAccountKey).toString() + QString::fromUtf8(" pelo usuário: ") +
                     userSuffix(),
                 1);
        if (RedeGravaDados)
            RedeGravaDados();
    };
    // The log text is built here while the deleted record's fields can still be read; AfterDelete
    // writes it.
    m_accounts->BeforeDelete = [this](TDataSet& ds) {
        m_pendingAccountLog =
            AccessControl::controlActive(m_access)
                ? QString::fromUtf8("Foi excluído o cadastro da \"Conta Emissora de Cobrança\": ") +
                      ds.FieldByName(QStringLiteral("ContaCorrenteCedente")).toString() +
                      QStringLiteral(" Banco: ") +
                      ds.FieldByName(QStringLiteral("Banco")).toString() +
                      QString::fromUtf8(" Agência: ") +
                      ds.FieldByName(QStringLiteral("AgenciaCedente")).toString() +
                      QString::fromUtf8(", pertencente à: ") +
                      ds.FieldByName(QStringLiteral("NomeCedente")).toString() +
                      QString::fromUtf8(" pelo usuário: ") + userSuffix()
                : QString();
    };
    // std::exchange empties the pending text, so a later delete cannot repeat it.
    m_accounts->AfterDelete = [this](TDataSet&) {
        writeLog(std::exchange(m_pendingAccountLog, QString()), 1);
        if (RedeGravaDados)
            RedeGravaDados();
    };

    // A new charge starts with today's document date, period "0", one installment and nothing
    // paid.
    m_charges->OnNewRecord = [this](TDataSet& ds) {
        chargeNewRecord(ds);
    };
    m_charges->BeforePost = [this](TDataSet& ds) {
        chargeBeforePost(ds);
    };
    // Runs inside the post with the identity of the row just written, so the payment entries are
    // written in the same transaction.
    m_charges->WithinPost = [this](TDataSet& ds, qint64 identity) {
        mirror(ds, identity);
    };
    m_charges->AfterPost = [this](TDataSet&) {
        writeLog(
            QString::fromUtf8("Gravações foram efetuadas no ítem \"Controle de Pagamentos\" no "
                              "menu \"Movimentação\" pelo usuário: ") +
                userSuffix(),
            1);
        if (RedeGravaDados)
            RedeGravaDados();
    };
    // Inside the deleting transaction: the payment entries go with the charge, or lose their
    // link to it, or nothing changes. The questions were asked before (see excluir); a delete
    // made without them keeps the entries.
    m_charges->BeforeDelete = [this](TDataSet& ds) {
        const QVariant key = ds.FieldByName(kChargeKey);
        // std::exchange sets the flag back to false, so only the delete that excluir prepared can
        // remove entries; any other delete unlinks them.
        if (std::exchange(m_deleteEntries, false))
            execOrThrow(m_dm, QStringLiteral("DELETE FROM PAGAMENTOS WHERE ChaveCobr = ?"), {key},
                        QString::fromUtf8("Não foi possível excluir os registros de pagamento."));
        else
            execOrThrow(
                m_dm, QStringLiteral("UPDATE PAGAMENTOS SET ChaveCobr = NULL WHERE ChaveCobr = ?"),
                {key}, QString::fromUtf8("Não foi possível alterar os registros de pagamento."));
    };
    // Writes the text excluir prepared and empties it for the next delete.
    m_charges->AfterDelete = [this](TDataSet&) {
        writeLog(std::exchange(m_pendingLog, QString()), 1);
        if (RedeGravaDados)
            RedeGravaDados();
    };
}

// ---- Accounts

void TCobrancas::accountBeforePost(TDataSet& ds) {
    // Each typed value is brought to its width; a value that is empty or not set is left alone.
    const QList<std::pair<const char*, int>> widths = {
        {"ContaCorrenteCedente", 9}, {"AgenciaCedente", 5}, {"CodigoCedente", 6},
        {"InicioNossoNumero", 5},    {"FimNossoNumero", 5}, {"ProximoNossoNumero", 5},
    };
    for (const auto& [field, width] : widths) {
        const QString name = QString::fromLatin1(field);
        const QVariant value = ds.FieldByName(name);
        if (isSet(value))
            ds.setFieldValue(name, padded(value, width));
    }
    // Banco always follows the bank index when one is chosen, overriding whatever was typed.
    const QVariant index = ds.FieldByName(QStringLiteral("BCIndex"));
    if (!index.isNull()) {
        const int number = bankNumber(index.toInt());
        ds.setFieldValue(QStringLiteral("Banco"), RetZero(QString::number(number), 3));
    }
    const bool engine = isSet(ds.FieldByName(QStringLiteral("Emissor")));
    // With BCIndex null, index.toInt() is 0, so the first bank's charge type is used.
    if (engine && isSet(ds.FieldByName(QStringLiteral("Banco"))))
        ds.setFieldValue(QStringLiteral("TipoCobranca"), chargeType(index.toInt()));
    const QString person = QStringLiteral("TipoInscricaoF");
    // An account with an Emissor and no inscription type is taken as a person (CPF).
    if (engine && ds.FieldByName(person).isNull())
        ds.setFieldValue(person, true);
    const QString document = QStringLiteral("CNPJCPFCedente");
    const QString number = ds.FieldByName(document).toString().trimmed();
    if (!number.isEmpty()) {
        // An invalid CPF or CNPJ is shown and then cleared, and the post still goes on.
        if (const auto message = documentMessage(ds.FieldByName(person).toBool(), number)) {
            ExibeMensagem(*message, mtInformation, mbOK);
            ds.setFieldValue(document, QVariant());
        }
    }
}

namespace {

// The account's next free number and the end of its range (negative: no end); nothing when
// the account is not there. Never below a number already given, nor below the range's start.
struct NextNumber {
    // The next free number and the range end; -1 for the end means no end.
    qlonglong next = 0;
    qlonglong last = -1;
};
// next = max(max(stored ProximoNossoNumero, highest block end) + 1, start). With range
// 00100–00199, stored 00120 and a charge block ending at 00125, next is 126. A stored value that
// is not a number counts as -1, and so does a start that is not a number, which leaves only
// highest + 1.
std::optional<NextNumber> nextNumber(TDM& dm, qint64 account) {
    const QList<QVariantList> rows =
        readAll(dm,
                QStringLiteral("SELECT InicioNossoNumero, FimNossoNumero, ProximoNossoNumero "
                               "FROM CONTACOBR WHERE ChaveContaCorrente = ?"),
                {account}, 3);
    if (rows.isEmpty())
        return std::nullopt;
    NextNumber n;
    n.last = numberOf(rows[0][1]);
    n.next = std::max(std::max(numberOf(rows[0][2]), highestNumber(dm, account)) + 1,
                      numberOf(rows[0][0]));
    return n;
}

} // namespace

std::optional<QString> TCobrancas::takeNossoNumero(qint64 account, int count) {
    // A count below 1 is taken as one installment.
    count = std::max(1, count);
    std::optional<QString> taken;
    {
        // The whole read-and-update runs with CONTACOBR locked, so two workstations cannot take
        // the same numbers.
        Transaction tr(m_dm);
        lockForWrite(m_dm, kAccounts);
        const std::optional<NextNumber> n = nextNumber(m_dm, account);
        // An unknown account returns nothing and shows no message.
        if (!n)
            return std::nullopt;
        const qlonglong next = n->next;
        const qlonglong last = n->last;
        // The whole block has to fit: next 198 with count 3 and end 199 needs 200, so nothing is
        // taken. ProximoNossoNumero stores the last number reserved (next 126, count 3 stores
        // "00128").
        if (last < 0 || next + count - 1 <= last) {
            taken = RetZero(QString::number(next), NumberWidth);
            execOrThrow(m_dm,
                        QStringLiteral("UPDATE CONTACOBR SET ProximoNossoNumero = ? WHERE "
                                       "ChaveContaCorrente = ?"),
                        {RetZero(QString::number(next + count - 1), NumberWidth), account},
                        QString::fromUtf8("Não foi possível reservar o nosso número."));
        }
        // Commits even when nothing was taken; a failed commit raises DataError.
        if (!tr.commit())
            throw DataError(QString::fromUtf8("Não foi possível reservar o nosso número."),
                            m_dm.lastTransactionError());
    }
    // Shown after the block, once the transaction has already ended.
    if (!taken)
        ExibeMensagem(rangeEndMessage(), mtInformation, mbOK);
    // The first number of the block, padded; nothing when the range is used up or the account is
    // unknown.
    return taken;
}

// A read without lock or reservation, for showing a number when an account is picked. Only the
// first number is checked against the end. The text is kept in m_previewed, so checkNossoNumero
// can recognise it at post time and take it in a transaction.
std::optional<QString> TCobrancas::previewNossoNumero(qint64 account) {
    const std::optional<NextNumber> n = nextNumber(m_dm, account);
    if (!n || (n->last >= 0 && n->next > n->last))
        return std::nullopt;
    m_previewed = RetZero(QString::number(n->next), NumberWidth);
    return m_previewed;
}

// ---- Charges

void TCobrancas::chargeNewRecord(TDataSet& ds) {
    // Defaults that chargeBeforePost checks again in case they were cleared.
    ds.setFieldValue(QStringLiteral("DataDoc"), QDate::currentDate());
    ds.setFieldValue(QStringLiteral("Periodo"), QStringLiteral("0"));
    ds.setFieldValue(QStringLiteral("NumRegCobr"), 1);
    ds.setFieldValue(QStringLiteral("ValorPago"), 0);
}

void TCobrancas::chargeBeforePost(TDataSet& ds) {
    const QDate today = QDate::currentDate();
    // A date equal to 1899-12-30, like a missing or invalid date, is treated as unset and becomes
    // today.
    const QDate zeroDate(1899, 12, 30);
    for (const char* field : {"DataDoc", "DataVencimento"}) {
        const QString name = QString::fromLatin1(field);
        const QDate date = ds.FieldByName(name).toDate();
        if (!date.isValid() || date == zeroDate)
            ds.setFieldValue(name, today);
    }
    if (!isSet(ds.FieldByName(QStringLiteral("Periodo"))))
        ds.setFieldValue(QStringLiteral("Periodo"), QStringLiteral("0"));
    // Fewer than one installment becomes one, so the number checks and mirror always have at least
    // one part.
    if (ds.FieldByName(QStringLiteral("NumRegCobr")).toInt() < 1)
        ds.setFieldValue(QStringLiteral("NumRegCobr"), 1);
    if (ds.FieldByName(QStringLiteral("ValorPago")).isNull())
        ds.setFieldValue(QStringLiteral("ValorPago"), 0);
    // A value of zero or below is stored as NULL instead of as zero.
    if (moneyOf(ds.FieldByName(QStringLiteral("ValorBoleto"))).cents() <= 0)
        ds.setFieldValue(QStringLiteral("ValorBoleto"), QVariant());
    // The nosso número is checked, taken or cleared only when the charge names an account.
    if (isSet(ds.FieldByName(kAccountKey)))
        checkNossoNumero(ds);
    // Only a new charge takes the current consultation, and only when the callback is set, the
    // field is empty and the callback returns text.
    if (ds.State() == DataSetState::Insert && currentConsultation &&
        !isSet(ds.FieldByName(QStringLiteral("BOL_CODCONSULTA")))) {
        const QString consulta = currentConsultation();
        if (!consulta.isEmpty())
            ds.setFieldValue(QStringLiteral("BOL_CODCONSULTA"), consulta.toLongLong());
    }
}

// Settles NossoNumero before a post. A previewed number is taken for real; a typed one must keep
// the whole installment block inside the range; an empty one on insert takes the next free block;
// an empty one on edit stays empty. The result must not meet another charge's block, or it is
// cleared after a message. An account that cannot be found leaves the field untouched.
void TCobrancas::checkNossoNumero(TDataSet& ds) {
    const QVariant account = ds.FieldByName(kAccountKey);
    const QList<QVariantList> rows =
        readAll(m_dm,
                QStringLiteral("SELECT InicioNossoNumero, FimNossoNumero FROM CONTACOBR WHERE "
                               "ChaveContaCorrente = ?"),
                {account}, 2);
    if (rows.isEmpty())
        return;
    const int count = std::max(1, ds.FieldByName(QStringLiteral("NumRegCobr")).toInt());
    QString number = ds.FieldByName(kNumber).toString().trimmed();
    // The number shown when the account was chosen is taken now, in its transaction.
    const bool previewed = !number.isEmpty() && number == m_previewed;
    // Cleared on every check, so a previewed number is used at most once.
    m_previewed.clear();
    const bool inserting = ds.State() == DataSetState::Insert;
    if (previewed) {
        // If the range has run out, the value becomes empty and NossoNumero is stored as NULL.
        number = takeNossoNumero(account.toLongLong(), count).value_or(QString());
    } else if (!number.isEmpty()) {
        // Every installment's number must lie within the range: the first and the last.
        const QString start = rows[0][0].toString().trimmed();
        const QString end = rows[0][1].toString().trimmed();
        std::optional<QString> message = rangeMessage(number, start, end);
        // The last installment is checked too: "00198" with 3 installments needs 200 and fails
        // against an end of 00199.
        if (!message && count > 1 && numberOf(number) >= 0)
            message = rangeMessage(QString::number(numberOf(number) + count - 1), start, end);
        if (message) {
            ExibeMensagem(*message, mtInformation, mbOK);
            number.clear();
        } else {
            // Only a number that passes the range check is padded to five digits.
            number = padded(number, NumberWidth);
        }
    } else if (inserting) {
        number = takeNossoNumero(account.toLongLong(), count).value_or(QString());
    }
    if (!number.isEmpty()) {
        // On insert the charge has no key yet; on edit its own block is skipped so it does not
        // clash with itself.
        const QVariant own = inserting ? QVariant() : ds.FieldByName(kChargeKey);
        const qlonglong first = numberOf(number);
        bool used = false;
        for (const NumberBlock& b : numberBlocks(m_dm, account)) {
            if (own.isValid() && b.key == own.toLongLong())
                continue;
            // The same text, or numbers shared by the installments of both charges.
            if (b.number == number ||
                (first >= 0 && b.first >= 0 && first <= b.last() && b.first <= first + count - 1))
                used = true;
        }
        if (used) {
            ExibeMensagem(duplicateMessage(), mtInformation, mbOK);
            number.clear();
        }
    }
    // An empty result is stored as NULL.
    ds.setFieldValue(kNumber, number.isEmpty() ? QVariant() : QVariant(number));
}

// Writes the charge's installments into PAGAMENTOS. On edit, existing entries take the recomputed
// values and paid parts. On insert, either the current payment entry becomes the first installment
// and heads the series, or, when the charge has a patient, new entries are added.
void TCobrancas::mirror(TDataSet& ds, qint64 identity) {
    const bool inserting = ds.State() == DataSetState::Insert;
    QVariant key = ds.FieldByName(kChargeKey);
    if (inserting) {
        // The key is assigned by the database, so the new row is found through the dialect's row
        // identity and the identity the post passed in.
        const QList<QVariantList> rows =
            readAll(m_dm,
                    QStringLiteral("SELECT ChaveBoleto FROM COBRANCAS WHERE %1 = ?")
                        .arg(m_dm.dialect().rowIdentity()),
                    {identity}, 1);
        // Raising here abandons the post instead of leaving entries without their charge.
        if (rows.isEmpty())
            throw DataError(QString::fromUtf8("A cobrança gravada não foi encontrada."),
                            QSqlError());
        key = rows[0][0];
    }
    const int count = std::max(1, ds.FieldByName(QStringLiteral("NumRegCobr")).toInt());
    const Money total = moneyOf(ds.FieldByName(QStringLiteral("ValorBoleto")));
    QDate firstDue = ds.FieldByName(QStringLiteral("DataVencimento")).toDate();
    // A missing due date starts the installments today.
    if (!firstDue.isValid())
        firstDue = QDate::currentDate();
    const QList<Installment> parts =
        installments(total, count, periodCode(ds.FieldByName(QStringLiteral("Periodo"))), firstDue);
    const QList<Money> paid =
        paidParts(moneyOf(ds.FieldByName(QStringLiteral("ValorPago"))), valuesOf(parts));
    const QVariant paidDate = ds.FieldByName(QStringLiteral("DataPagamento"));
    const QVariant registered = ds.FieldByName(QStringLiteral("DataDoc"));
    const QString failed = QString::fromUtf8("Não foi possível gravar os registros de pagamento.");
    // An installment gets the paid date only when its paid part is above zero.
    auto paidDateOf = [&](qsizetype k) {
        return paid[k].cents() > 0 ? paidDate : QVariant();
    };

    if (!inserting) {
        updateEntries(m_dm, key, parts, paid, paidDate);
        return;
    }

    const QVariant patient = ds.FieldByName(QStringLiteral("BOL_CODCLIENTE"));
    const QVariant name = ds.FieldByName(QStringLiteral("NomeSacado"));
    // Inserts installment k with the charge's patient, name and document date, bound to `series`
    // as CodRecor.
    auto insertEntry = [&](qsizetype k, const QVariant& series) {
        execOrThrow(m_dm,
                    QStringLiteral("INSERT INTO PAGAMENTOS (CodCli, NomeCli, ValorCobr, ValorPago, "
                                   "DataCobr, DataPagto, DataVenc, ChaveCobr, CodRecor) VALUES (?, "
                                   "?, ?, ?, ?, ?, ?, ?, ?)"),
                    {patient, name, parts[k].value.cents(), paid[k].cents(), registered,
                     paidDateOf(k), parts[k].due, key, series},
                    failed);
    };
    const std::optional<qint64> entry =
        currentPaymentEntry ? currentPaymentEntry() : std::optional<qint64>();
    // The series head's key is its own CodRecor, and the other installments are inserted pointing
    // at it.
    if (entry) {
        // The entry the charge is issued from is its first installment and heads the series.
        execOrThrow(
            m_dm,
            QStringLiteral("UPDATE PAGAMENTOS SET ValorCobr = ?, ValorPago = ?, DataPagto = "
                           "?, DataVenc = ?, ChaveCobr = ? WHERE Chave = ?"),
            {parts[0].value.cents(), paid[0].cents(), paidDateOf(0), parts[0].due, key, *entry},
            failed);
        // A single installment leaves the entry's CodRecor as it was.
        if (parts.size() > 1)
            execOrThrow(m_dm, QStringLiteral("UPDATE PAGAMENTOS SET CodRecor = ? WHERE Chave = ?"),
                        {*entry, *entry}, failed);
        for (qsizetype k = 1; k < parts.size(); ++k)
            insertEntry(k, *entry);
        return;
    }
    // A payment entry always names its patient: a charge without one has no entries (as an
    // entry without a patient is never stored).
    if (!isSet(patient))
        return;
    // Only a charge of several installments opens a new series; a single entry gets NULL.
    const QVariant series =
        parts.size() > 1 ? QVariant(recorrente::newSeriesNumber(m_dm)) : QVariant();
    for (qsizetype k = 0; k < parts.size(); ++k)
        insertEntry(k, series);
}

// Copies a patient's name, address, CPF and e-mail into the payer fields, by position in the
// select. An unknown code returns false and changes nothing.
bool TCobrancas::fillPayer(TDataSet& ds, const QString& code) {
    const QList<QVariantList> found =
        readAll(m_dm,
                QStringLiteral("SELECT PAC_PACIENTE, PAC_ENDERECO, PAC_BAIRRO, PAC_CIDADE, "
                               "PAC_ESTADO, PAC_CEP, PAC_CPF, PAC_EMAIL FROM PACIENTE WHERE "
                               "PAC_CODPACIENTE = ?"),
                {code}, 8);
    if (found.isEmpty())
        return false;
    const QVariantList& p = found[0];
    ds.setFieldValue(QStringLiteral("BOL_CODCLIENTE"), code);
    // Same order as the columns selected above.
    const QStringList fields = {"NomeSacado",    "EnderecoSacado",     "BairroSacado",
                                "CidadeSacado",  "EstadoSacado",       "CEPSacado",
                                "CNPJCPFSacado", "EnderecoEmailSacado"};
    for (qsizetype i = 0; i < fields.size(); ++i) {
        QString value = p[i].toString().trimmed();
        // The state keeps only two letters, in upper case.
        if (fields[i] == QLatin1String("EstadoSacado"))
            value = value.left(2).toUpper();
        ds.setFieldValue(fields[i], value.isEmpty() ? QVariant() : QVariant(value));
    }
    return true;
}

// Before a charge is saved, the payer name has to match a patient name exactly and the account has
// to exist; otherwise the pick callbacks are offered. Returns false when the user cancels or picks
// nothing usable. Nothing is posted here.
bool TCobrancas::chargeUpdateData(TDataSet& ds) {
    const QString name = ds.FieldByName(QStringLiteral("NomeSacado")).toString().trimmed();
    if (readAll(m_dm, QStringLiteral("SELECT PAC_CODPACIENTE FROM PACIENTE WHERE PAC_PACIENTE = ?"),
                {name}, 1)
            .isEmpty()) {
        ExibeMensagem(QStringLiteral("Por favor, insira o nome do cliente."), mtInformation, mbOK);
        const std::optional<QString> code =
            pickPayer ? pickPayer(ds.FieldByName(QStringLiteral("BOL_CODCLIENTE")).toString())
                      : std::nullopt;
        if (!code || !fillPayer(ds, *code))
            return false;
    }
    if (!isSet(ds.FieldByName(kAccountKey)) ||
        readAll(m_dm, QStringLiteral("SELECT 1 FROM CONTACOBR WHERE ChaveContaCorrente = ?"),
                {ds.FieldByName(kAccountKey)}, 1)
            .isEmpty()) {
        ExibeMensagem(QStringLiteral("Por favor, selecione uma conta corrente."), mtInformation,
                      mbOK);
        const std::optional<qint64> account = pickAccount ? pickAccount() : std::nullopt;
        if (!account)
            return false;
        ds.setFieldValue(kAccountKey, *account);
    }
    return true;
}

// Marks the current charge as fully paid (ValorPago = ValorBoleto) or unpaid (0), with the payment
// date cleared at zero or set to today when missing. The post goes through chargeBeforePost and
// mirror, which spread the paid value over the entries. A failed post cancels the edit and
// rethrows.
bool TCobrancas::definirStatus(bool paid) {
    TDataSet& ds = *m_charges;
    if (!ds.Active() || ds.IsEmpty()) {
        ExibeMensagem(QStringLiteral("A lista esta vazia!"), mtInformation, mbOK);
        return false;
    }
    if (ds.State() == DataSetState::Browse)
        ds.Edit();
    // A charge with no ValorBoleto ends at zero even when marked paid, which clears the date.
    const Money value = paid ? moneyOf(ds.FieldByName(QStringLiteral("ValorBoleto"))) : Money();
    ds.setFieldValue(QStringLiteral("ValorPago"), value.cents());
    const QString date = QStringLiteral("DataPagamento");
    if (value.cents() <= 0)
        ds.setFieldValue(date, QVariant());
    else if (ds.FieldByName(date).isNull())
        ds.setFieldValue(date, QDate::currentDate());
    try {
        ds.Post();
    } catch (...) {
        ds.Cancel();
        throw;
    }
    return true;
}

// `dialog` edits the record in place; returning false cancels the edit. The paid date follows
// ValorPago as in definirStatus, and a failed post cancels and rethrows.
bool TCobrancas::EditaCobranca(const std::function<bool(TDataSet&)>& dialog) {
    TDataSet& ds = *m_charges;
    if (!ds.Active() || ds.IsEmpty()) {
        ExibeMensagem(QStringLiteral("A lista esta vazia!"), mtInformation, mbOK);
        return false;
    }
    if (ds.State() == DataSetState::Browse)
        ds.Edit();
    if (!dialog(ds)) {
        ds.Cancel();
        return false;
    }
    const QString date = QStringLiteral("DataPagamento");
    if (moneyOf(ds.FieldByName(QStringLiteral("ValorPago"))).cents() <= 0)
        ds.setFieldValue(date, QVariant());
    else if (ds.FieldByName(date).isNull())
        ds.setFieldValue(date, QDate::currentDate());
    try {
        ds.Post();
    } catch (...) {
        ds.Cancel();
        throw;
    }
    return true;
}

// Asks the questions before the delete and leaves the answers for the delete handlers. An empty
// list or a declined question returns false with no message.
bool TCobrancas::excluir() {
    TDataSet& ds = *m_charges;
    if (!ds.Active() || ds.IsEmpty())
        return false;
    // Drops any pending edit, so the fields read below are the stored ones.
    ds.Cancel();
    if (isSet(ds.FieldByName(QStringLiteral("BOL_CODCLIENTE"))) &&
        ExibeMensagem(QString::fromUtf8("Esta cobrança está associada à um(a) cliente! Tem certeza "
                                        "que deseja excluí-la?"),
                      mtConfirmation, mbYesNo) != mrYes)
        return false;
    const QVariant key = ds.FieldByName(kChargeKey);
    const QList<QVariantList> entries = readAll(
        m_dm, QStringLiteral("SELECT COUNT(*) FROM PAGAMENTOS WHERE ChaveCobr = ?"), {key}, 1);
    // No row from the count is taken as no entries.
    const qlonglong count = entries.isEmpty() ? 0 : entries[0][0].toLongLong();
    bool withEntries = false;
    if (count > 0)
        withEntries = ExibeMensagem(QString::fromUtf8("Esta cobrança bancária está associada à ") +
                                        QString::number(count) +
                                        QString::fromUtf8(" registro(s) do controle de pagamentos, "
                                                          "deseja excluí-lo(s) também?"),
                                    mtConfirmation, mbYesNo) == mrYes;
    m_pendingLog = AccessControl::controlActive(m_access)
                       ? QString::fromUtf8("Foi excluído o cadastro da \"Emissão de Cobrança\": ") +
                             key.toString() + QStringLiteral(" no valor de: ") +
                             moneyOf(ds.FieldByName(QStringLiteral("ValorBoleto"))).toString() +
                             QStringLiteral(" com vencimento em: ") +
                             ds.FieldByName(QStringLiteral("DataVencimento"))
                                 .toDate()
                                 .toString(QStringLiteral("dd/MM/yyyy")) +
                             QString::fromUtf8(", pertencente à: ") +
                             ds.FieldByName(QStringLiteral("NomeSacado")).toString() +
                             QString::fromUtf8(" pelo usuário: ") + userSuffix()
                       : QString();
    // Read and reset by BeforeDelete; both fields are reset if the delete throws, so nothing
    // carries over.
    m_deleteEntries = withEntries;
    try {
        ds.Delete();
    } catch (...) {
        m_deleteEntries = false;
        m_pendingLog.clear();
        throw;
    }
    return true;
}

// ---- Bank files

namespace cobrancas {

// Builds the bank engine's account from a CONTACOBR row read by accountRow. Agency and account
// keep digits only, and their last digit is read as the check digit: "1234-5" gives agency 1234
// with digit 5.
boleto::Account engineAccount(const QVariantMap& row) {
    auto text = [&row](const char* column) {
        return row.value(QString::fromLatin1(column)).toString().trimmed();
    };
    boleto::Account a;
    // The bank number is always three wide.
    a.bank = RetZero(text("Banco"), 3);
    // "56789-0" as typed is the account 56789 with check digit 0.
    const auto digits = [&text](const char* column) {
        return text(column).remove(QRegularExpression(QStringLiteral("\\D")));
    };
    const QString agency = padded(digits("AgenciaCedente"), 5);
    const QString account = padded(digits("ContaCorrenteCedente"), 9);
    a.agency = agency.left(4);
    a.agencyDv = agency.mid(4, 1);
    a.account = account.left(8);
    a.accountDv = account.mid(8, 1);
    a.convenio = text("Convenio");
    a.beneficiaryCode = text("CodigoCedente");
    a.carteira = text("Carteira");
    a.holderName = text("NomeCedente");
    // The holder's CPF or CNPJ goes as digits only.
    a.holderDocument = boleto::documentDigits(text("CNPJCPFCedente"));
    return a;
}

// The number of installment `installment` (1-based) of a charge starting at `first`: installment 3
// of "00126" is "00128". A longer typed number keeps its width, so "0000126" gives "0000128". The
// first installment, or a non-numeric number, returns the trimmed text as it is.
QString installmentNumber(const QString& first, int installment) {
    const QString number = first.trimmed();
    const qlonglong n = numberOf(number);
    if (installment <= 1 || n < 0)
        return number;
    return RetZero(QString::number(n + installment - 1), std::max<int>(NumberWidth, number.size()));
}

// An error wins over everything else; otherwise the counts, then the numbers that matched no
// charge and the ones that belong to other accounts, one per line.
QString returnSummary(const ReturnOutcome& outcome) {
    if (!outcome.error.isEmpty())
        return outcome.error;
    QString text = QString::fromUtf8("Arquivo de retorno processado: %1 cobrança(s) atualizada(s)")
                       .arg(outcome.applied);
    if (outcome.unchanged > 0)
        text += QString::fromUtf8(", %1 já registrada(s) antes").arg(outcome.unchanged);
    text += QLatin1Char('.');
    if (!outcome.unknown.isEmpty())
        text += QString::fromUtf8("\nTítulos sem cobrança correspondente (nada alterado):\n") +
                outcome.unknown.join(QLatin1Char('\n'));
    if (!outcome.otherAccount.isEmpty())
        text += QString::fromUtf8("\nTítulos de cobranças de outra conta (nada alterado):\n") +
                outcome.otherAccount.join(QLatin1Char('\n'));
    return text;
}

} // namespace cobrancas

namespace cobrancas {

// Column names come lowered from the query and are then mapped to the schema's spelling. A missing
// account still yields every schema column, each invalid, so callers test ChaveContaCorrente for
// null.
QVariantMap accountRow(TDM& dm, qint64 account) {
    QSqlQuery q = dm.newQuery();
    if (!dm.ProcessaSQL(q, QStringLiteral("SELECT * FROM CONTACOBR WHERE ChaveContaCorrente = ?"),
                        false, {account}))
        throw DataError(QString::fromUtf8("Não foi possível ler a conta emissora."), q.lastError());
    QVariantMap row;
    if (q.next()) {
        const QSqlRecord r = q.record();
        for (int i = 0; i < r.count(); ++i)
            row.insert(r.fieldName(i).toLower(), q.value(i));
    }
    // Column names as the program spells them, whatever case the engine gives back.
    QVariantMap named;
    if (const schema::Table* t = schema::table(kAccounts))
        for (const schema::Column& c : t->columns)
            named.insert(c.name, row.value(c.name.toLower()));
    return named;
}

} // namespace cobrancas

namespace {

// The installments of a stored charge (its columns as read).
QList<Installment> storedParts(const QVariantList& charge, int first) {
    // Reads four columns starting at `first`: count, value, period and first due date. A due date
    // stored as text is parsed from its first ten ISO characters.
    const int count = std::max(1, charge.value(first).toInt());
    QDate due = charge.value(first + 3).toDate();
    if (!due.isValid())
        due = QDate::fromString(charge.value(first + 3).toString().left(10), Qt::ISODate);
    return installments(moneyOf(charge.value(first + 1)), count,
                        cobrancas::periodCode(charge.value(first + 2)), due);
}

} // namespace

// Writes a CNAB remittance of the chosen charges; returns an error text, or nothing on success.
// Keys that do not belong to the account are skipped. Each installment becomes a title with its
// own nosso número, and ChaveBoleto is the document number.
std::optional<QString> TCobrancas::gerarRemessa(qint64 account, const QList<qint64>& keys,
                                                boleto::CnabLayout layout, const QString& path) {
    const QVariantMap row = cobrancas::accountRow(m_dm, account);
    if (row.value(QStringLiteral("ChaveContaCorrente")).isNull())
        return QString::fromUtf8("A conta emissora não foi encontrada.");
    const boleto::Account bankAccount = engineAccount(row);
    // Rejected before any file or sequence is touched.
    if (!boleto::hasCnabLayout(bankAccount, layout))
        return QString::fromUtf8("O banco desta conta não aceita o layout escolhido.");
    QList<boleto::Title> titles;
    for (const qint64 key : keys) {
        const QList<QVariantList> charges = readAll(
            m_dm,
            QStringLiteral("SELECT NumRegCobr, ValorBoleto, Periodo, DataVencimento, NossoNumero, "
                           "DataDoc, NomeSacado, CNPJCPFSacado, EnderecoSacado, EndNum, "
                           "BairroSacado, CEPSacado, CidadeSacado, EstadoSacado, ChaveBoleto "
                           "FROM COBRANCAS WHERE ChaveBoleto = ? AND ChaveContaCorrente = ?"),
            {key, account}, 15);
        if (charges.isEmpty())
            continue;
        const QVariantList& c = charges[0];
        const QList<Installment> parts = storedParts(c, 0);
        for (qsizetype k = 0; k < parts.size(); ++k) {
            boleto::Title t;
            t.nossoNumero = cobrancas::installmentNumber(c[4].toString(), int(k) + 1);
            t.due = parts[k].due;
            t.value = parts[k].value;
            t.documentNumber = c[14].toString();
            // The installment is numbered from 1, three wide.
            t.instalment = RetZero(QString::number(k + 1), 3);
            t.issued = c[5].toDate();
            t.payerName = c[6].toString();
            t.payerDocument = boleto::documentDigits(c[7].toString());
            // Street and house number joined by a space.
            t.payerAddress = c[8].toString().trimmed() + QStringLiteral(" ") + c[9].toString();
            t.payerDistrict = c[10].toString();
            // The CEP keeps digits only.
            t.payerCep = c[11].toString().remove(QRegularExpression(QStringLiteral("\\D")));
            t.payerCity = c[12].toString();
            t.payerState = c[13].toString();
            titles << t;
        }
    }
    if (titles.isEmpty())
        return QString::fromUtf8("Nenhuma cobrança desta conta foi selecionada.");

    // The numbers are taken and the file written in one transaction: a refused or failed
    // write gives the numbers back.
    Transaction tr(m_dm);
    lockForWrite(m_dm, QStringLiteral("CNABSEQUENCIA"));
    const QList<QVariantList> seq = readAll(
        m_dm,
        QStringLiteral("SELECT CS_ARQUIVO, CS_LOTE FROM CNABSEQUENCIA WHERE CS_CHAVECONTA = ?"),
        {account}, 2);
    boleto::RemittanceInfo info;
    // One past the stored file and batch numbers, or 1 for an account's first remittance: stored 7
    // and 3 give 8 and 4.
    info.fileSequence = seq.isEmpty() ? 1 : seq[0][0].toInt() + 1;
    info.batchSequence = seq.isEmpty() ? 1 : seq[0][1].toInt() + 1;
    execOrThrow(
        m_dm,
        seq.isEmpty()
            ? QStringLiteral("INSERT INTO CNABSEQUENCIA (CS_ARQUIVO, CS_LOTE, CS_CHAVECONTA) "
                             "VALUES (?, ?, ?)")
            : QStringLiteral("UPDATE CNABSEQUENCIA SET CS_ARQUIVO = ?, CS_LOTE = ? WHERE "
                             "CS_CHAVECONTA = ?"),
        {info.fileSequence, info.batchSequence, account},
        QString::fromUtf8("Não foi possível numerar o arquivo de remessa."));
    const boleto::Result<boleto::Done> written =
        boleto::writeRemittance(path, layout, bankAccount, titles, info);
    if (!written) {
        // A failed write rolls back, so the sequence numbers are not used up.
        tr.rollback();
        return written.error();
    }
    if (!tr.commit())
        throw DataError(QString::fromUtf8("Não foi possível numerar o arquivo de remessa."),
                        m_dm.lastTransactionError());
    return std::nullopt;
}

// Applies a CNAB return file to this account's charges. A read failure or a remittance file
// applies nothing and reports its error. Each paid title that matches a charge of this account is
// applied in its own transaction; the others are listed as unknown or as another account's.
cobrancas::ReturnOutcome TCobrancas::carregarRetorno(qint64 account, const QString& path) {
    cobrancas::ReturnOutcome outcome;
    const QVariantMap row = cobrancas::accountRow(m_dm, account);
    if (row.value(QStringLiteral("ChaveContaCorrente")).isNull()) {
        outcome.error = QString::fromUtf8("A conta emissora não foi encontrada.");
        return outcome;
    }
    const boleto::Account bankAccount = engineAccount(row);
    // Every title first: a malformed file applies nothing.
    QList<boleto::ReturnedTitle> titles;
    // The callback only collects titles, so the whole file is read before anything is applied.
    const boleto::Result<boleto::ReturnSummary> read = boleto::readReturnFile(
        path,
        [&titles](const boleto::ReturnedTitle& t) {
            titles << t;
            return true;
        },
        bankAccount.bank);
    if (!read) {
        outcome.error = read.error();
        return outcome;
    }
    if (read->remittance) {
        outcome.error = QString::fromUtf8("O arquivo escolhido é um arquivo de remessa, não de "
                                          "retorno.");
        return outcome;
    }
    // The charges by the number the bank's records carry for them: this account's, and the
    // other accounts' of the same bank (only to name them in the summary).
    // Every installment of a charge is a title with its own number.
    struct Known {
        qint64 key;
        qint64 account;
        QString number;
        int installment; // 0-based
    };
    QList<Known> known;
    // Reads every charge of any account with the same bank number, so numbers of sibling accounts
    // can be told apart from unknown ones.
    for (const QVariantList& c :
         readAll(m_dm,
                 QStringLiteral("SELECT ChaveBoleto, ChaveContaCorrente, NossoNumero, NumRegCobr "
                                "FROM COBRANCAS WHERE ChaveContaCorrente IN (SELECT "
                                "ChaveContaCorrente FROM CONTACOBR WHERE Banco = ?)"),
                 {row.value(QStringLiteral("Banco"))}, 4)) {
        const qint64 owner = c[1].toLongLong();
        const boleto::Account a =
            owner == account ? bankAccount : engineAccount(accountRow(m_dm, owner));
        const int count = std::max(1, c[3].toInt());
        for (int k = 0; k < count; ++k) {
            boleto::Title t;
            t.nossoNumero = installmentNumber(c[2].toString(), k + 1);
            // Stored numbers are put into the bank's format with their own account's data; if that
            // fails, the plain number is compared.
            const boleto::Result<QString> number = boleto::cnabNossoNumero(a, t);
            known << Known{c[0].toLongLong(), owner, number ? *number : t.nossoNumero, k};
            // An older charge whose number is not one shares it among its installments.
            if (numberOf(c[2]) < 0)
                break;
        }
    }
    for (const boleto::ReturnedTitle& title : std::as_const(titles)) {
        // Titles that are not paid are skipped and appear in no count.
        if (!title.paid)
            continue;
        const Known* own = nullptr;
        const Known* other = nullptr;
        // The first match of this account and the first of another account are kept; later matches
        // are ignored.
        for (const Known& k : std::as_const(known))
            if (boleto::sameNossoNumero(k.number, title.nossoNumero)) {
                if (k.account == account && own == nullptr)
                    own = &k;
                else if (k.account != account && other == nullptr)
                    other = &k;
            }
        const QString where =
            QString::fromUtf8("linha %1: nosso número %2").arg(title.line).arg(title.nossoNumero);
        if (own == nullptr) {
            (other != nullptr ? outcome.otherAccount : outcome.unknown) << where;
            continue;
        }
        // The credit date is preferred over the occurrence date.
        const QDate paidOn = title.creditDate.isValid() ? title.creditDate : title.occurrenceDate;
        bool changed = false;
        {
            Transaction tr(m_dm);
            const QList<QVariantList> charge =
                readAll(m_dm,
                        QStringLiteral("SELECT NumRegCobr, ValorBoleto, Periodo, DataVencimento, "
                                       "ValorPago, DataPagamento FROM COBRANCAS WHERE ChaveBoleto "
                                       "= ?"),
                        {own->key}, 6);
            if (charge.isEmpty()) {
                outcome.unknown << where;
                // A charge gone since the list was read is reported as unknown.
                continue;
            }
            const auto dateOf = [](const QVariant& v) {
                const QDate d = v.toDate();
                return d.isValid() ? d : QDate::fromString(v.toString().left(10), Qt::ISODate);
            };
            const QList<Installment> parts = storedParts(charge[0], 0);
            // What each installment has received: its payment entry's, or the charge's paid
            // value spread in order when it has no entries.
            const QList<QVariantList> entries =
                readAll(m_dm,
                        QStringLiteral("SELECT Chave, ValorPago, DataPagto FROM PAGAMENTOS WHERE "
                                       "ChaveCobr = ? ORDER BY Chave"),
                        {own->key}, 3);
            // Entries are used only when there is exactly one per installment; otherwise the
            // charge's paid value is spread with paidParts.
            const bool withEntries = entries.size() == parts.size();
            QList<Money> paid = paidParts(moneyOf(charge[0][4]), valuesOf(parts));
            if (withEntries)
                for (qsizetype k = 0; k < entries.size(); ++k)
                    paid[k] = moneyOf(entries[k][1]);
            // The installment is capped at the last one, in case the charge now has fewer
            // installments than when its number was matched.
            const int k = std::min<int>(own->installment, int(parts.size()) - 1);
            const QDate stored = withEntries ? dateOf(entries[k][2]) : dateOf(charge[0][5]);
            // A title already applied with the same value and date is left alone and counted as
            // unchanged.
            changed = paid[k] != title.paidValue || stored != paidOn;
            if (changed) {
                paid[k] = title.paidValue;
                // The charge's ValorPago becomes the sum of all installments' paid parts, with
                // this title's value in place k.
                Money total;
                for (const Money& part : std::as_const(paid))
                    total += part;
                execOrThrow(m_dm,
                            QStringLiteral("UPDATE COBRANCAS SET ValorPago = ?, DataPagamento = ? "
                                           "WHERE ChaveBoleto = ?"),
                            {total.cents(), paidOn, own->key},
                            QString::fromUtf8("Não foi possível gravar o retorno."));
                if (withEntries)
                    execOrThrow(m_dm,
                                QStringLiteral("UPDATE PAGAMENTOS SET ValorPago = ?, DataPagto = "
                                               "? WHERE ChaveCobr = ? AND Chave = ?"),
                                {title.paidValue.cents(),
                                 title.paidValue.cents() > 0 ? QVariant(paidOn) : QVariant(),
                                 own->key, entries[k][0]},
                                QString::fromUtf8("Não foi possível gravar o retorno."));
            }
            if (!tr.commit())
                throw DataError(QString::fromUtf8("Não foi possível gravar o retorno."),
                                m_dm.lastTransactionError());
        }
        ++(changed ? outcome.applied : outcome.unchanged);
    }
    // RedeGravaDados runs once for the whole file, and only when something changed.
    if (outcome.applied > 0 && RedeGravaDados)
        RedeGravaDados();
    return outcome;
}
