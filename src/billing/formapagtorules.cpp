/*
 * Puts the payment-form rules (table ACADFPGT) on the data module's dataset TBFPagto and asks
 * before deleting a form. install() fetches or creates the dataset, then sets its labels, required
 * fields and code column and hangs hooks on it. BeforePost runs DsTBFPagtoUpdateData; AfterPost
 * logs and calls RedeGravaDados. BeforeDelete builds a log line in m_pendingLog, and AfterDelete
 * writes it and clears it. confirmDelete counts the PAGAMENTOS rows that use the code before
 * asking. m_ds starts null, so install() must run before TBFPagto() is used.
 */
#include "billing/formapagtorules.h"

#include "access/accesscontrol.h"
#include "core/traduz.h"
#include "data/base.h"
#include "data/dataset.h"

#include <QSqlQuery>

#include <cmath>
#include <utility>

namespace {

const QString kTable = QStringLiteral("ACADFPGT");
const QString kCode = QStringLiteral("CODIGO");
const QString kName = QStringLiteral("NOME");

} // namespace

TFormaPagtoRules::TFormaPagtoRules(TDM& dm, AccessControl* access)
    : m_dm(dm)
    , m_access(access) {
}

bool TFormaPagtoRules::userControlActive() const {
    return AccessControl::controlActive(m_access);
}

// Reached only from the hooks' ternaries after userControlActive() returned true, so m_access is
// not null here.
QString TFormaPagtoRules::userSuffix() const {
    const UserRecord& user = *m_access->currentUser();
    return AccessControl::loginAndName(user);
}

// With user control off the line is dropped; the hooks already pass an empty text in that case.
void TFormaPagtoRules::writeLog(const QString& text, int level) {
    if (userControlActive())
        m_access->writeLog(text, level);
}

void TFormaPagtoRules::install() {
    // An existing TBFPagto is reused, so a second install() adds no duplicate dataset; it only
    // sets the labels and hooks again.
    m_ds = m_dm.dataSet(QStringLiteral("TBFPagto"));
    if (m_ds == nullptr)
        m_ds = m_dm.addDataSet(QStringLiteral("TBFPagto"), kTable);
    m_ds->setOrderBy(kCode);
    const QList<std::pair<const char*, const char*>> labels = {
        {"CODIGO", "Código"},
        {"NOME", "Nome"},
        {"INDICE_R", "Percentual de Acréscimo"},
        {"INDICE_M", "Índice de Reajuste"},
        {"ARRED_SN", "Arredondar Valor"},
        {"ARREDOND", "Somar Centavos"},
        {"LOCALECF", "ECF Local"},
    };
    for (const auto& [field, label] : labels)
        m_ds->setDisplayLabel(QString::fromLatin1(field), QString::fromUtf8(label));
    for (const char* field : {"NOME", "ARRED_SN", "ARREDOND"})
        m_ds->setRequired(QString::fromLatin1(field), true);
    // The code is given inside the saving transaction, from the table's high-water mark: a
    // deleted form's code never passes to another form.
    m_ds->setCodeField(kCode);
    // The same rule as the record dialog's updateData, so every writer of the table gets it.
    m_ds->BeforePost = [](TDataSet& ds) {
        DsTBFPagtoUpdateData(ds);
    };
    m_ds->AfterPost = [this](TDataSet& ds) {
        writeLog(userControlActive()
                     ? QStringLiteral("Gravações foram efetuadas no cadastro de \"Formas de "
                                      "Pagamento\" no código de registro: ") +
                           ds.FieldByName(kCode).toString() + QStringLiteral(" pelo usuário: ") +
                           userSuffix()
                     : QString(),
                 1);
        // The hook is optional; an unset RedeGravaDados is skipped.
        if (RedeGravaDados)
            RedeGravaDados();
    };
    // The log line is written once the record is really gone.
    m_ds->BeforeDelete = [this](TDataSet& ds) {
        // The name and code are read here, while the record being deleted is still the current
        // one.
        m_pendingLog =
            userControlActive()
                ? QString::fromUtf8("Foi excluído o cadastro da \"Forma de Pagamento\": ") +
                      ds.FieldByName(kName).toString() +
                      QString::fromUtf8(", referente ao código de registro: ") +
                      ds.FieldByName(kCode).toString() + QString::fromUtf8(" pelo usuário: ") +
                      userSuffix()
                : QString();
    };
    m_ds->AfterDelete = [this](TDataSet&) {
        // std::exchange hands over the text and empties m_pendingLog in one step, so the line is
        // never written twice.
        if (!m_pendingLog.isEmpty())
            writeLog(std::exchange(m_pendingLog, QString()), 1);
        if (RedeGravaDados)
            RedeGravaDados();
    };
}

void TFormaPagtoRules::DsTBFPagtoUpdateData(TDataSet& ds) {
    // Only a record being edited or inserted is changed; in Browse nothing is written.
    if (ds.State() != DataSetState::Edit && ds.State() != DataSetState::Insert)
        return;
    // Example: INDICE_R 5 sets INDICE_M to 0; with INDICE_R 0 or negative, INDICE_M keeps what was
    // typed.
    if (ds.FieldByName(QStringLiteral("INDICE_R")).toDouble() > 0)
        ds.setFieldValue(QStringLiteral("INDICE_M"), 0.0);
}

int TFormaPagtoRules::usageCount(const QString& code) {
    QSqlQuery q = m_dm.newQuery();
    // The code is bound to the ?; a failed query throws DataError with the driver's error instead
    // of counting zero uses.
    if (!m_dm.ProcessaSQL(q, QStringLiteral("SELECT COUNT(*) FROM PAGAMENTOS WHERE CodFPagto = ?"),
                          false, {code}))
        throw DataError(QStringLiteral("Não foi possível consultar os registros de pagamento."),
                        q.lastError());
    // COUNT(*) yields one row; the zero covers a result with no row.
    return q.next() ? q.value(0).toInt() : 0;
}

QString TFormaPagtoRules::inUseQuestion(int count) {
    return QString::fromUtf8("Esta forma de pagamento é usada em %1 registros de pagamento. "
                             "Deseja excluí-la?")
        .arg(count);
}

bool TFormaPagtoRules::confirmDelete(TDataSet& ds) {
    // Example: 3 entries use the form, so the question says "usada em 3 registros"; with 0 the
    // usual confirmation is asked. Only mrYes allows the delete.
    const int count = usageCount(ds.FieldByName(kCode).toString());
    const QString question =
        count > 0 ? inUseQuestion(count) : QString::fromUtf8("Confirma a exclusão deste registro?");
    return ExibeMensagem(question, mtConfirmation, mbYesNo) == mrYes;
}
