/*
 * Keeps a list of payment entries and the commands that change them. Free functions work out an
 * entry's status, colour and button states from its charged and paid amounts, and turn a
 * PaymentFilter into a bound SQL condition. TPagamentos binds to the QryPgm dataset in install(),
 * which must run first because every other method dereferences m_ds. Multi-record commands run
 * inside runBatch and a Transaction, then call FiltraPagtos to reload the list on the same key.
 * The selected keys, CodList, consulta and m_filter persist between calls until clearWindowState
 * resets them.
 */
#include "billing/pagamentos.h"

#include "access/accesscontrol.h"
#include "billing/billingsql.h"
#include "billing/receitasaude.h"
#include "billing/recorrente.h"
#include "core/listcomp.h"
#include "core/traduz.h"
#include "data/base.h"
#include "data/periodo.h"

#include <QSqlQuery>

#include <utility>

namespace {

using billingsql::execOrThrow;
using billingsql::isSet;
using billingsql::readAll;

// The table the dataset is created on when the data module has no QryPgm yet.
const QString kTable = QStringLiteral("PAGAMENTOS");
// The entry key field, used by currentKey, by Locate after each reload and in the log lines.
const QString kKey = QStringLiteral("Chave");
using billingsql::KeyBatch;
using billingsql::placeholders;

// The chosen option of a list; nothing when cancelled.
std::optional<int> chooseOption(const QString& list) {
    // A cancelled dialog gives nothing; otherwise the chosen index is read from the controller's
    // GBDItem1, and is 0 when no controller instance exists.
    if (!GroupBoxDialog(list))
        return std::nullopt;
    const TComponentes* c = TComponentes::instance();
    return c != nullptr ? c->GBDItem1 : 0;
}

// A text in single quotes, inner quotes doubled, as the log lines show names.
QString quoted(QString text) {
    // The parameter is taken by value, so replace changes only the copy; for example O'Neil
    // becomes 'O''Neil'.
    return QLatin1Char('\'') + text.replace(QLatin1Char('\''), QStringLiteral("''")) +
           QLatin1Char('\'');
}

} // namespace

// ---- Status, colours, buttons

Money moneyOf(const QVariant& value) {
    // A null amount gives a default-constructed Money, and any other value is read as a count of
    // cents.
    return value.isNull() ? Money() : Money::fromCents(value.toLongLong());
}

// The comparison is charged <= paid, so an entry charging 0 and paying 0 is Paid. Charging 10000
// cents and paying 4000 gives Partial; paying 0 gives Unpaid.
PaymentStatus paymentStatus(Money charged, Money paid) {
    if (charged <= paid)
        return PaymentStatus::Paid;
    return paid.cents() > 0 ? PaymentStatus::Partial : PaymentStatus::Unpaid;
}

// Unpaid breaks out of the switch to the last colour, and so does any value not named in the enum.
QColor statusColor(PaymentStatus status) {
    switch (status) {
    case PaymentStatus::Paid:
        return QColor(192, 220, 192);
    case PaymentStatus::Partial:
        return QColor(255, 255, 179);
    case PaymentStatus::Unpaid:
        break;
    }
    return QColor(227, 201, 185);
}

QColor multiSelectionColor() {
    return QColor(166, 202, 240);
}

// Buttons that change a row need browse state and at least one row, while print needs only a row.
// For charged 100 and paid 0, pago and parc are on and pend is off. For charged 100 and paid 100,
// pago and parc are off and pend is on. parc is also on when nothing is paid, even if nothing is
// charged.
PaymentButtons paymentButtons(DataSetState state, int rows, Money charged, Money paid,
                              bool mayControlPayments, bool mayIssueCharges) {
    PaymentButtons b;
    const bool browsing = state == DataSetState::Browse;
    const bool editing = state == DataSetState::Edit || state == DataSetState::Insert;
    const bool any = rows > 0;
    b.novo = browsing;
    b.pago = b.novo && any && charged > paid;
    b.parc = b.novo && any && (charged > paid || paid.isZero());
    b.pend = b.novo && any && paid.cents() > 0;
    b.gravar = editing;
    b.cancelar = editing;
    b.excluir = any && browsing;
    b.exportar = any && browsing;
    b.recor = any && browsing;
    b.criarRecor = browsing && mayControlPayments;
    b.gcobr = browsing && mayIssueCharges;
    b.print = any;
    return b;
}

// ---- The list's condition

BoundCondition paymentCondition(const PaymentFilter& filter) {
    BoundCondition c;
    // The unpaid condition adds the null check because a comparison with a null ValorPago is never
    // true, so such rows would match neither tab.
    c.condition = filter.paidTab ? QStringLiteral("ValorCobr <= ValorPago")
                                 : QStringLiteral("(ValorCobr > ValorPago Or ValorPago Is Null)");
    // One date's month goes with that date's year: an entry registered in December and due
    // in January is listed under December of one year and January of the next, not under
    // January of the first year.
    QDate from;
    QDate to;
    // A month outside 1..12 selects the whole year. The upper bound is exclusive: month 12 runs
    // from the first of December to the first of January of the next year.
    if (filter.month >= 1 && filter.month <= 12) {
        from = QDate(filter.year, filter.month, 1);
        to = from.addMonths(1);
    } else {
        from = QDate(filter.year, 1, 1);
        to = from.addYears(1);
    }
    c.condition += QStringLiteral(" And ((DataCobr >= ? And DataCobr < ?) Or "
                                  "(DataVenc >= ? And DataVenc < ?))");
    // Four values in the same order as the four placeholders above, from and to for each date
    // column.
    c.params << from << to << from << to;
    if (!filter.professional.isEmpty()) {
        // The tab shows the professional's name trimmed; the comparison does the same.
        c.condition += QStringLiteral(
            " And CodCli In (Select AGE_CODPACIENTE From AGENDACONSULTA, MEDICO, PACIENTE "
            "Where TRIM(MED_MEDICO) = ? And AGE_CODMEDICO = MED_CODMEDICO And "
            "PAC_CODPACIENTE = AGE_CODPACIENTE)");
        // Appended after the dates so the parameter order follows the placeholders as the
        // condition grows.
        c.params << filter.professional.trimmed();
    }
    if (!filter.clientCode.isEmpty()) {
        c.condition += QStringLiteral(" And CodCli = ?");
        c.params << filter.clientCode;
    }
    return c;
}

// ---- Dates and splits

QDate dateInYear(const QDate& today, int year) {
    // Only the 29th of February can be invalid in another year, since every other month has the
    // same length each year, so one day back gives the 28th.
    const QDate d(year, today.month(), today.day());
    return d.isValid() ? d : QDate(year, today.month(), today.day() - 1);
}

// The count of installments is the count of parts splitEvenly returns. Part i falls due at period
// step i+1 counted from firstDue by RetornaDataPeriodo.
QList<Installment> installments(Money total, int n, int period, const QDate& firstDue) {
    QList<Installment> out;
    const QList<Money> parts = splitEvenly(total, n);
    for (int i = 0; i < parts.size(); ++i)
        out.append({parts[i], RetornaDataPeriodo(period, i + 1, firstDue)});
    return out;
}

// ---- The entry dataset

TPagamentos::TPagamentos(TDM& dm, AccessControl* access)
    : m_dm(dm)
    , m_access(access) {
}

// m_access may be null; controlActive receives it as it is.
bool TPagamentos::userControlActive() const {
    return AccessControl::controlActive(m_access);
}

QString TPagamentos::userSuffix() const {
    // currentUser is dereferenced only after the control is known to be active.
    if (!userControlActive())
        return {};
    const UserRecord& user = *m_access->currentUser();
    return AccessControl::loginAndName(user);
}

namespace {

// The patient of the entry in `ds`, for its log line (empty when the list does not hold it).
QString patientOf(const TDataSet& ds) {
    // The field is read only when the dataset has it, so a list without CodCli gives an empty
    // code.
    return ds.fieldIndex(QStringLiteral("CodCli")) >= 0
               ? ds.FieldByName(QStringLiteral("CodCli")).toString()
               : QString();
}

} // namespace

void TPagamentos::writeLog(const QString& text, int level, const QString& patientCode) {
    // With user control off, log lines are dropped, not queued.
    if (userControlActive())
        m_access->writeLog(text, level, patientCode);
}

void TPagamentos::install() {
    // An existing QryPgm is reused, so calling install again re-applies the ordering, labels,
    // filter and handlers to the same dataset.
    m_ds = m_dm.dataSet(QStringLiteral("QryPgm"));
    if (m_ds == nullptr)
        m_ds = m_dm.addDataSet(QStringLiteral("QryPgm"), kTable);
    m_ds->setOrderBy(QStringLiteral("DataVenc, Chave"));
    const QList<std::pair<const char*, const char*>> labels = {
        {"CodCli", "Código do Cliente"},    {"NomeCli", "Nome do Cliente"},
        {"ValorCobr", "Cobrado"},           {"ValorPago", "Pago"},
        {"DataCobr", "Registro"},           {"DataVenc", "Vencimento"},
        {"DataPagto", "Pagamento"},         {"CodRecor", "Codigo de Recorrência"},
        {"ChaveCobr", "Chave da Cobrança"}, {"CodConsulta", "Código da Consulta"},
    };
    for (const auto& [field, label] : labels)
        m_ds->setDisplayLabel(QString::fromLatin1(field), QString::fromUtf8(label));
    // Nothing of an open list until the window filters it.
    m_ds->setFilter(QStringLiteral("1 = 0"));
    // The handlers call back into this object, so it must outlive the dataset's use of them.
    m_ds->OnNewRecord = [this](TDataSet& ds) {
        newRecord(ds);
    };
    m_ds->BeforePost = [this](TDataSet& ds) {
        beforePost(ds);
    };
    m_ds->AfterPost = [this](TDataSet& ds) {
        // The line is built only while user control is active; an empty line also means no patient
        // is looked up.
        const QString line = userControlActive()
                                 ? QStringLiteral("Gravações foram efetuadas no registro '") +
                                       ds.FieldByName(kKey).toString() +
                                       QStringLiteral("' de pagamento do cliente: ") +
                                       ds.FieldByName(QStringLiteral("NomeCli")).toString() +
                                       QString::fromUtf8(" pelo usuário: ") + userSuffix()
                                 : QString();
        const QString patient = line.isEmpty() ? QString() : patientOf(ds);
        // Inside a batch, lines are queued and written by runBatch only after the work succeeds,
        // and the network save notice is deferred too. A failed batch therefore logs nothing.
        if (m_batch) {
            if (!line.isEmpty())
                m_batchLogs.append({line, patient});
            return;
        }
        writeLog(line, 1, patient);
        // RedeGravaDados is optional; it runs after every single post outside a batch.
        if (RedeGravaDados)
            RedeGravaDados();
    };
    // Inside the deleting transaction: the bank charge and the series link go with the entry
    // or not at all. The question about the charge was asked before.
    m_ds->BeforeDelete = [this](TDataSet& ds) {
        const QVariant key = ds.FieldByName(kKey);
        const QVariant charge = ds.FieldByName(QStringLiteral("ChaveCobr"));
        // m_deleteCharge is set by excluir after the question. Any throw from here aborts the
        // whole delete.
        if (m_deleteCharge && isSet(charge))
            execOrThrow(m_dm, QStringLiteral("DELETE FROM COBRANCAS WHERE ChaveBoleto = ?"),
                        {charge},
                        QString::fromUtf8("Não foi possível excluir a cobrança bancária."));
        const QVariant series = ds.FieldByName(QStringLiteral("CodRecor"));
        if (isSet(series)) {
            QSqlQuery q = m_dm.newQuery();
            if (!m_dm.ProcessaSQL(
                    q, QStringLiteral("SELECT COUNT(*) FROM PAGAMENTOS WHERE CodRecor = ?"), false,
                    {series}))
                throw DataError(QStringLiteral("Não foi possível consultar a recorrência."),
                                q.lastError());
            // The count includes the entry being deleted, since this runs before the delete. A
            // count of 2 means one entry would remain, so its series code is cleared. For a series
            // of A, B and C, deleting A leaves B and C untouched.
            if (q.next() && q.value(0).toInt() == 2)
                execOrThrow(
                    m_dm,
                    QStringLiteral("UPDATE PAGAMENTOS SET CodRecor = NULL WHERE CodRecor = ? "
                                   "AND Chave <> ?"),
                    {series, key}, QString::fromUtf8("Não foi possível alterar a recorrência."));
        }
        // The text is captured here because the record's fields are gone after the delete;
        // AfterDelete writes it.
        m_pendingLog = userControlActive()
                           ? QString::fromUtf8("Foi excluído o registro '") + key.toString() +
                                 QStringLiteral("' de pagamento do(a) cliente '") +
                                 ds.FieldByName(QStringLiteral("NomeCli")).toString() +
                                 QString::fromUtf8("' pelo usuário: ") + userSuffix()
                           : QString();
        m_pendingPatient = m_pendingLog.isEmpty() ? QString() : patientOf(ds);
    };
    m_ds->AfterDelete = [this](TDataSet&) {
        // std::exchange empties the pending text and patient, so a later delete cannot repeat this
        // line.
        if (!m_pendingLog.isEmpty())
            writeLog(std::exchange(m_pendingLog, QString()), 1,
                     std::exchange(m_pendingPatient, QString()));
        if (RedeGravaDados)
            RedeGravaDados();
    };
}

void TPagamentos::FiltraPagtos(const PaymentFilter& filter, std::optional<qint64> keepKey) {
    m_filter = filter;
    const BoundCondition c = paymentCondition(filter);
    // The key is read before Close, because currentKey needs the dataset open; -1 means nothing to
    // relocate.
    const qint64 key = keepKey ? *keepKey : currentKey();
    m_ds->Close();
    m_ds->setFilter(c.condition, c.params);
    m_ds->Open();
    // If the key is no longer in the filtered result, Locate leaves the cursor where Open put it.
    if (key >= 0)
        m_ds->Locate(kKey, key);
}

qint64 TPagamentos::currentKey() const {
    // -1 stands for no row, so stored keys are taken as non-negative.
    if (m_ds == nullptr || !m_ds->Active() || m_ds->IsEmpty())
        return -1;
    const QVariant v = m_ds->FieldByName(kKey);
    return v.isNull() ? -1 : v.toLongLong();
}

QString TPagamentos::lookupFormName(const QVariant& code) const {
    // Without a code or a formNames callback the name is empty; an unknown code also gives an
    // empty name through QHash::value.
    if (!isSet(code) || !formNames)
        return {};
    return formNames().value(code.toString());
}

void TPagamentos::paidDateRule(TDataSet& ds) {
    const QString date = QStringLiteral("DataPagto");
    // Paid 0 or less clears the payment date. A positive amount without a date gets today, and an
    // existing date is kept.
    if (moneyOf(ds.FieldByName(QStringLiteral("ValorPago"))).cents() <= 0)
        ds.setFieldValue(date, QVariant());
    else if (ds.FieldByName(date).isNull())
        ds.setFieldValue(date, QDate::currentDate());
}

void TPagamentos::newRecord(TDataSet& ds) {
    const QDate today = QDate::currentDate();
    // A year of 0 or less means the current year; the date keeps today's month and day, moved into
    // that year.
    const QDate registered = dateInYear(today, year > 0 ? year : today.year());
    ds.setFieldValue(QStringLiteral("DataCobr"), registered);
    ds.setFieldValue(QStringLiteral("DataVenc"), registered);
    ds.setFieldValue(QStringLiteral("ValorPago"), qint64(0));
}

void TPagamentos::beforePost(TDataSet& ds) {
    // The date rule runs before the patient check, and Abort stops the post when the entry has no
    // patient.
    paidDateRule(ds);
    // An entry without a patient is never stored.
    if (!isSet(ds.FieldByName(QStringLiteral("CodCli"))))
        throw Abort();
}

void TPagamentos::updateData(TDataSet& ds) {
    // Does nothing outside edit or insert, so a browsed record is never changed here.
    if (ds.State() != DataSetState::Edit && ds.State() != DataSetState::Insert)
        return;
    if (moneyOf(ds.FieldByName(QStringLiteral("ValorPago"))).cents() > 0 &&
        ds.FieldByName(QStringLiteral("DataPagto")).isNull())
        ds.setFieldValue(QStringLiteral("DataPagto"), QDate::currentDate());
    // The form check is skipped without a formNames callback, or when several patients are picked,
    // as during a multi-patient new entry.
    if (!formNames || CodList.size() > 1)
        return;
    const QHash<QString, QString> forms = formNames();
    if (forms.contains(ds.FieldByName(QStringLiteral("CodFPagto")).toString()))
        return;
    // An entry whose CodFPagto is not a known form brings the notice and then the selectForm
    // callback.
    ExibeMensagem(QString::fromUtf8("É necessário selecionar a forma de pagamento!"), mtInformation,
                  mbOK);
    if (selectForm)
        selectForm();
}

// ---- Commands

std::optional<QList<qint64>> TPagamentos::chooseTargetKeys() {
    const qint64 current = currentKey();
    const QList<qint64> keys = targetKeys();
    // With fewer than two keys there is no question. Option 1 keeps all keys; any other option
    // narrows the selection to the current row.
    if (keys.size() < 2)
        return keys;
    const std::optional<int> option = chooseOption(QStringLiteral("SelRegCli"));
    if (!option)
        return std::nullopt;
    if (*option == 1)
        return keys;
    selected = {current};
    return QList<qint64>{current};
}

void TPagamentos::commitOrThrow(Transaction& tr) {
    // A failed commit throws, so runBatch's catch cancels the batch state and refreshes the list.
    if (!tr.commit())
        throw DataError(QString::fromUtf8("A gravação não foi concluída."),
                        m_dm.lastTransactionError());
}

QList<qint64> TPagamentos::targetKeys() {
    const qint64 current = currentKey();
    // With no explicit selection the current row becomes the selection, so selected is changed by
    // this call.
    if (selected.isEmpty() && current >= 0)
        selected.insert(current);
    QList<qint64> keys(selected.begin(), selected.end());
    // Sorted ascending, so batch statements and log lines follow key order.
    std::sort(keys.begin(), keys.end());
    return keys;
}

void TPagamentos::afterFailure() {
    // Clears the queued log lines of the failed batch and cancels any pending edit. The refresh
    // then shows what the database holds after the rollback.
    m_batch = false;
    m_batchLogs.clear();
    if (m_ds->State() != DataSetState::Browse)
        m_ds->Cancel();
    m_ds->Refresh();
}

// m_batch routes AfterPost lines into m_batchLogs until the work returns. Only on normal return
// are they written and the network notice sent; any exception is rethrown after cleanup.
void TPagamentos::runBatch(const std::function<void()>& work) {
    m_batch = true;
    try {
        work();
    } catch (...) {
        afterFailure();
        throw;
    }
    m_batch = false;
    for (const auto& [line, patient] : std::exchange(m_batchLogs, {}))
        writeLog(line, 1, patient);
    if (RedeGravaDados)
        RedeGravaDados();
}

std::optional<QList<PaymentPatient>> TPagamentos::choosePatients(const QString& current) {
    // CodList is cleared up front, so a cancelled choice never leaves an earlier pick behind.
    CodList.clear();
    const std::optional<int> option = chooseOption(QStringLiteral("SelMCli"));
    if (!option)
        return std::nullopt;
    // Option 0 picks a single patient through pickPatient; any other option picks several through
    // pickPatients.
    if (*option == 0) {
        const std::optional<PaymentPatient> one = pickPatient ? pickPatient(current) : std::nullopt;
        if (!one)
            return std::nullopt;
        return QList<PaymentPatient>{*one};
    }
    const std::optional<QStringList> codes = pickPatients ? pickPatients(current) : std::nullopt;
    if (!codes || codes->isEmpty())
        return std::nullopt;
    CodList = *codes;
    // The names of the picked patients that still exist, in the pick's order.
    QHash<QString, QString> names;
    // Codes are looked up KeyBatch at a time to bound the number of placeholders in one statement.
    for (qsizetype i = 0; i < CodList.size(); i += KeyBatch) {
        const QStringList part = CodList.mid(i, KeyBatch);
        QSqlQuery q = m_dm.newQuery();
        if (!m_dm.ProcessaSQL(q,
                              QStringLiteral("SELECT PAC_CODPACIENTE, PAC_PACIENTE FROM "
                                             "PACIENTE WHERE PAC_CODPACIENTE IN (%1)")
                                  .arg(placeholders(part.size())),
                              false, QVariantList(part.begin(), part.end())))
            throw DataError(QStringLiteral("Não foi possível ler os clientes."), q.lastError());
        while (q.next())
            names.insert(q.value(0).toString(), q.value(1).toString());
    }
    QList<PaymentPatient> patients;
    // CodList keeps every picked code, but codes with no PACIENTE row are dropped from the result.
    for (const QString& code : std::as_const(CodList))
        if (names.contains(code))
            patients.append({code, names.value(code)});
    return patients;
}

bool TPagamentos::pickEntryPatient() {
    if (!m_ds->Active() || m_ds->IsEmpty())
        return false;
    const std::optional<QList<PaymentPatient>> picked =
        choosePatients(m_ds->FieldByName(QStringLiteral("CodCli")).toString());
    // An empty name means the patient was not found; the browsed row is refreshed and nothing is
    // written.
    if (!picked || picked->isEmpty() || picked->first().name.isEmpty()) {
        CodList.clear();
        if (m_ds->State() == DataSetState::Browse)
            m_ds->Refresh();
        return false;
    }
    // Puts a browsed row into editing; an entry already in insert or edit is changed in place.
    if (m_ds->State() == DataSetState::Browse)
        m_ds->Edit();
    m_ds->setFieldValue(QStringLiteral("CodCli"), picked->first().code);
    m_ds->setFieldValue(QStringLiteral("NomeCli"), picked->first().name);
    return true;
}

bool TPagamentos::setEntryForm(const QString& code) {
    if (!m_ds->Active() || m_ds->IsEmpty())
        return false;
    if (m_ds->State() == DataSetState::Browse)
        m_ds->Edit();
    // An empty code stores null, so the form check in updateData then asks for a form again.
    m_ds->setFieldValue(QStringLiteral("CodFPagto"), code.isEmpty() ? QVariant() : code);
    updateData(*m_ds);
    return true;
}

bool TPagamentos::novo() {
    if (m_ds->State() != DataSetState::Browse)
        return false;
    // The current row's patient is the starting point of the patient choice.
    const QString current =
        m_ds->IsEmpty() ? QString() : m_ds->FieldByName(QStringLiteral("CodCli")).toString();
    QList<PaymentPatient> copies;
    PaymentPatient first;
    // Without a consultation the user chooses patients: the first gets this entry and the rest
    // become copies. With one, the opening's patient is used and CodList is cleared.
    if (consulta.isEmpty()) {
        const std::optional<QList<PaymentPatient>> picked = choosePatients(current);
        if (!picked || picked->isEmpty()) {
            CodList.clear();
            return false;
        }
        first = picked->first();
        copies = picked->mid(1);
    } else {
        CodList.clear();
        first = consultaPatient;
    }
    // Covers an opening whose patient has no name.
    if (first.name.isEmpty()) {
        CodList.clear();
        return false;
    }
    m_ds->Append();
    m_ds->setFieldValue(QStringLiteral("CodCli"), first.code);
    m_ds->setFieldValue(QStringLiteral("NomeCli"), first.name);
    if (!consulta.isEmpty())
        m_ds->setFieldValue(QStringLiteral("CodConsulta"), consulta.toLongLong());
    // CodList still holds the picks here, so updateData skips the form prompt when several
    // patients were chosen.
    const bool done = editCharge(copies);
    CodList.clear();
    return done;
}

bool TPagamentos::EditaCobranca() {
    // An empty copy list means only the current row is edited and posted.
    return editCharge({});
}

bool TPagamentos::editCharge(const QList<PaymentPatient>& copies) {
    TDataSet& ds = *m_ds;
    // A new appended record counts even though the list was empty before it.
    if (!ds.Active() || (ds.IsEmpty() && ds.State() != DataSetState::Insert)) {
        if (listEmpty)
            listEmpty();
        return false;
    }
    if (ds.State() == DataSetState::Browse)
        ds.Edit();
    // A refused or missing dialog cancels, which also throws away a record just appended by novo.
    if (!showCobranca || !showCobranca(ds)) {
        ds.Cancel();
        return false;
    }
    updateData(ds);
    paidDateRule(ds);
    const Money charged = moneyOf(ds.FieldByName(QStringLiteral("ValorCobr")));
    const Money paid = moneyOf(ds.FieldByName(QStringLiteral("ValorPago")));
    // A paid amount with no charge becomes the charge; for example paid 5000 cents and charged 0
    // gives charged 5000.
    if (charged.isZero() && paid.cents() > 0)
        ds.setFieldValue(QStringLiteral("ValorCobr"), paid.cents());
    // Still nothing to charge: the edit is dropped but true is returned, so callers treat it as
    // handled.
    if (moneyOf(ds.FieldByName(QStringLiteral("ValorCobr"))).cents() <= 0) {
        ds.Cancel();
        return true;
    }
    if (copies.isEmpty()) {
        ds.Post();
        return true;
    }
    // The same charge for every other picked patient: all of them or none.
    QVariantMap values;
    // The fields copied to each other patient; the key, the patient and the other fields are not
    // copied.
    for (const char* f : {"ValorCobr", "DataCobr", "DataVenc", "ValorPago", "DataPagto",
                          "CodFPagto", "CodConsulta"})
        values.insert(QString::fromLatin1(f), ds.FieldByName(QString::fromLatin1(f)));
    qint64 firstKey = -1;
    runBatch([&] {
        {
            // The first entry and all copies share one transaction, so a failure leaves none of
            // them stored.
            Transaction tr(m_dm);
            ds.Post();
            // Read right after the first post, while the cursor is still on that entry.
            firstKey = currentKey();
            for (const PaymentPatient& p : copies) {
                ds.Append();
                for (auto it = values.cbegin(); it != values.cend(); ++it)
                    ds.setFieldValue(it.key(), it.value());
                ds.setFieldValue(QStringLiteral("CodCli"), p.code);
                ds.setFieldValue(QStringLiteral("NomeCli"), p.name);
                ds.Post();
            }
            if (!tr.commit())
                throw DataError(QString::fromUtf8("A gravação das cobranças não foi concluída."),
                                m_dm.lastTransactionError());
        }
    });
    // The list is reloaded and the cursor returns to the first patient's entry.
    ds.Refresh();
    ds.Locate(kKey, firstKey);
    return true;
}

void TPagamentos::gravar() {
    // The form and paid-date checks run before the post.
    updateData(*m_ds);
    m_ds->Post();
}

void TPagamentos::cancelar() {
    // Discards the pending edit or insert.
    m_ds->Cancel();
}

bool TPagamentos::excluir() {
    // Works only on a browsed, non-empty list.
    if (!m_ds->Active() || m_ds->IsEmpty() || m_ds->State() != DataSetState::Browse)
        return false;
    const QList<qint64> keys = targetKeys();
    // A single target key deletes the current row without asking; with several keys, option 0
    // deletes only the current row.
    bool one = keys.size() <= 1;
    if (!one) {
        const std::optional<int> option = chooseOption(QStringLiteral("SelRegCli"));
        if (!option)
            return false;
        one = *option == 0;
    }
    if (one) {
        // The question about the bank charge comes before the deleting transaction.
        m_deleteCharge = false;
        const QVariant charge = m_ds->FieldByName(QStringLiteral("ChaveCobr"));
        // The question is asked only when the linked charge row still exists in COBRANCAS; a
        // failed query leaves the charge in place.
        if (isSet(charge)) {
            QSqlQuery q = m_dm.newQuery();
            if (m_dm.ProcessaSQL(q,
                                 QStringLiteral("SELECT ChaveBoleto FROM COBRANCAS WHERE "
                                                "ChaveBoleto = ?"),
                                 false, {charge}) &&
                q.next())
                m_deleteCharge =
                    ExibeMensagem(QString::fromUtf8("Este registro de pagamento está associado à "
                                                    "uma cobrança bancária deseja excluí-la "
                                                    "também?"),
                                  mtConfirmation, mbYesNo) == mrYes;
        }
        try {
            m_ds->Delete();
        } catch (...) {
            // On failure the pending flag and log line are dropped before the list is refreshed.
            m_deleteCharge = false;
            m_pendingLog.clear();
            afterFailure();
            throw;
        }
        m_deleteCharge = false;
        // The selection is cleared after a single delete, including when other rows had been
        // selected.
        selected.clear();
        return true;
    }
    // One question covers all entries and all of their linked bank charges; there is no separate
    // question per charge.
    if (ExibeMensagem(QString::fromUtf8("Deseja excluir estes registros de pagamento e todas as "
                                        "cobranças bancárias associadas?"),
                      mtConfirmation, mbYesNo) != mrYes)
        return false;
    deleteEntries(keys);
    return true;
}

void TPagamentos::deleteEntries(const QList<qint64>& keys) {
    // The row position is kept, so the cursor can return near the deleted rows after the refresh.
    const int row = m_ds->RecNo();
    QList<std::pair<QString, QString>> logs; // line, patient
    QVariantList charges;
    QVariantList series;
    // Everything from reading the rows to the commit is one transaction; any failure rolls back,
    // refreshes the list and rethrows.
    try {
        Transaction tr(m_dm);
        for (qsizetype i = 0; i < keys.size(); i += KeyBatch) {
            const QList<qint64> part = keys.mid(i, KeyBatch);
            const QVariantList params(part.begin(), part.end());
            QSqlQuery q = m_dm.newQuery();
            // Each batch is read before it is deleted, to collect log lines, charge keys and
            // series codes the deletion would lose.
            if (!m_dm.ProcessaSQL(q,
                                  QStringLiteral("SELECT Chave, NomeCli, ChaveCobr, CodRecor, "
                                                 "CodCli FROM PAGAMENTOS "
                                                 "WHERE Chave IN (%1) ORDER BY Chave")
                                      .arg(placeholders(part.size())),
                                  false, params))
                throw DataError(QStringLiteral("Não foi possível ler os pagamentos."),
                                q.lastError());
            while (q.next()) {
                if (userControlActive())
                    logs.append({QString::fromUtf8("Foi excluído o registro de pagamento ") +
                                     q.value(0).toString() + QStringLiteral(" do cliente ") +
                                     q.value(1).toString() + QString::fromUtf8(" pelo usuário: ") +
                                     userSuffix(),
                                 q.value(4).toString()});
                if (isSet(q.value(2)))
                    charges << q.value(2);
                // Series codes are gathered once each, since the cleanup runs one statement per
                // series.
                if (isSet(q.value(3)) && !series.contains(q.value(3)))
                    series << q.value(3);
            }
            execOrThrow(m_dm,
                        QStringLiteral("DELETE FROM PAGAMENTOS WHERE Chave IN (%1)")
                            .arg(placeholders(part.size())),
                        params, QString::fromUtf8("Não foi possível excluir os pagamentos."));
        }
        // A series left with one entry is no series any more, as after a single delete.
        for (const QVariant& number : std::as_const(series))
            execOrThrow(m_dm,
                        QStringLiteral("UPDATE PAGAMENTOS SET CodRecor = NULL WHERE CodRecor = ? "
                                       "AND (SELECT COUNT(*) FROM PAGAMENTOS WHERE CodRecor = ?) "
                                       "= 1"),
                        {number, number},
                        QString::fromUtf8("Não foi possível alterar a recorrência."));
        for (qsizetype i = 0; i < charges.size(); i += KeyBatch) {
            const QVariantList part = charges.mid(i, KeyBatch);
            execOrThrow(m_dm,
                        QStringLiteral("DELETE FROM COBRANCAS WHERE ChaveBoleto IN (%1)")
                            .arg(placeholders(part.size())),
                        part,
                        QString::fromUtf8("Não foi possível excluir as cobranças bancárias."));
        }
        if (!tr.commit())
            throw DataError(QString::fromUtf8("A exclusão não foi concluída."),
                            m_dm.lastTransactionError());
    } catch (...) {
        afterFailure();
        throw;
    }
    // Logs and the network notice come only after a successful commit.
    for (const auto& [line, patient] : std::as_const(logs))
        writeLog(line, 1, patient);
    if (RedeGravaDados)
        RedeGravaDados();
    selected.clear();
    m_ds->Refresh();
    // The old position is clamped into 0..RecordCount-1, so deleting the last rows moves the
    // cursor to the new last row.
    if (!m_ds->IsEmpty())
        m_ds->MoveTo(qBound(0, row, m_ds->RecordCount() - 1));
}

bool TPagamentos::definirPago() {
    // Sets every chosen entry to paid, after asking for the form.
    return setStatus(true);
}

bool TPagamentos::definirPendente() {
    // Sets every chosen entry back to unpaid.
    return setStatus(false);
}

bool TPagamentos::setStatus(bool paid) {
    if (!m_ds->Active() || m_ds->IsEmpty() || m_ds->State() != DataSetState::Browse)
        return false;
    const qint64 current = currentKey();
    const std::optional<QList<qint64>> chosen = chooseTargetKeys();
    if (!chosen)
        return false;
    const QList<qint64>& keys = *chosen;
    std::optional<QString> form;
    if (paid) {
        // Cancelling the form choice stops everything before any row is changed.
        form = chooseForm ? chooseForm() : std::nullopt;
        if (!form)
            return false;
    }
    runBatch([&] {
        Transaction tr(m_dm);
        for (const qint64 key : std::as_const(keys)) {
            // A key no longer in the list is skipped without error.
            if (!m_ds->Locate(kKey, key))
                continue;
            m_ds->Edit();
            if (paid) {
                m_ds->setFieldValue(QStringLiteral("CodFPagto"),
                                    form->isEmpty() ? QVariant() : QVariant(*form));
                // An empty form code only clears the form; the paid amount stays as it was.
                if (!form->isEmpty())
                    m_ds->setFieldValue(QStringLiteral("ValorPago"),
                                        m_ds->FieldByName(QStringLiteral("ValorCobr")));
            } else {
                m_ds->setFieldValue(QStringLiteral("ValorPago"), qint64(0));
                m_ds->setFieldValue(QStringLiteral("CodFPagto"), QVariant());
            }
            // After the amount is set, the date rule sets today for a paid row and clears the date
            // for a pending one.
            paidDateRule(*m_ds);
            m_ds->Post();
        }
        commitOrThrow(tr);
    });
    // Reloads with the saved filter and returns to the row that was current before the batch.
    FiltraPagtos(m_filter, current);
    return true;
}

bool TPagamentos::tornarRecorrente() {
    // Needs a browsed, non-empty list and the showRecorrente callback.
    if (!m_ds->Active() || m_ds->IsEmpty() || m_ds->State() != DataSetState::Browse ||
        !showRecorrente)
        return false;
    const qint64 current = currentKey();
    const std::optional<QList<qint64>> chosen = chooseTargetKeys();
    if (!chosen)
        return false;
    const QList<qint64>& keys = *chosen;
    const QDate dataCobr = m_ds->FieldByName(QStringLiteral("DataCobr")).toDate();
    // The dialog's defaults come from the current row, even when several keys are chosen.
    const recorrente::SeriesValues defaults = recorrente::makeRecurringDefaults(
        dataCobr, m_ds->FieldByName(QStringLiteral("DataVenc")).toDate(),
        moneyOf(m_ds->FieldByName(QStringLiteral("ValorCobr"))), QDate::currentDate());
    const std::optional<recorrente::SeriesValues> values =
        showRecorrente(defaults, dataCobr.isValid() ? dataCobr : QDate::currentDate());
    if (!values)
        return false;
    runBatch([&] {
        Transaction tr(m_dm);
        // Each entry is read again inside the transaction, so values changed since the list was
        // loaded are used.
        for (const qint64 key : std::as_const(keys)) {
            // The entry as stored now (another workstation may have changed it).
            const QList<QVariantList> rows =
                readAll(m_dm,
                        QStringLiteral("SELECT CodCli, NomeCli, CodRecor, ChaveCobr FROM "
                                       "PAGAMENTOS WHERE Chave = ?"),
                        {key}, 4);
            if (rows.isEmpty())
                continue;
            const QVariantList& r = rows.first();
            const PaymentPatient patient{r.at(0).toString(), r.at(1).toString()};
            const bool inSeries = isSet(r.at(2));
            // An entry already in a series starts a new one; a single entry lends its key
            // (while no series uses that number) and its bank-charge link.
            const qint64 series = inSeries ? recorrente::newSeriesNumber(m_dm)
                                           : recorrente::seriesNumberFor(m_dm, key);
            const QVariant link = inSeries ? QVariant() : r.at(3);
            recorrente::insertSeries(m_dm, patient, *values, series, link);
            // Only a single entry is tied to the new series; an entry already in a series keeps
            // its old code.
            if (!inSeries) {
                QSqlQuery q = m_dm.newQuery();
                if (!m_dm.ProcessaSQL(
                        q, QStringLiteral("UPDATE PAGAMENTOS SET CodRecor = ? WHERE Chave = ?"),
                        true, {series, key}))
                    throw DataError(
                        QString::fromUtf8("Não foi possível gravar a cobrança recorrente."),
                        q.lastError());
            }
        }
        commitOrThrow(tr);
    });
    FiltraPagtos(m_filter, current);
    return true;
}

bool TPagamentos::criarRecorrente() {
    // Unlike the other commands, this one works on an empty list, because a series needs no
    // existing entry.
    if (!m_ds->Active() || m_ds->State() != DataSetState::Browse || !showRecorrente)
        return false;
    const qint64 current = currentKey();
    const QString currentPatient =
        m_ds->IsEmpty() ? QString() : m_ds->FieldByName(QStringLiteral("CodCli")).toString();
    const std::optional<QList<PaymentPatient>> patients = choosePatients(currentPatient);
    // An unknown first patient or a cancelled choice stops before the series dialog opens.
    if (!patients || patients->isEmpty() || patients->first().name.isEmpty()) {
        CodList.clear();
        return false;
    }
    // A change of period counts from today: a new series has no entry of its own.
    const QDate today = QDate::currentDate();
    const std::optional<recorrente::SeriesValues> values =
        showRecorrente(recorrente::createDefaults(today), today);
    CodList.clear();
    if (!values)
        return false;
    runBatch([&] {
        Transaction tr(m_dm);
        // One series per patient.
        for (const PaymentPatient& p : *patients)
            recorrente::insertSeries(m_dm, p, *values, recorrente::newSeriesNumber(m_dm), {});
        commitOrThrow(tr);
    });
    FiltraPagtos(m_filter, current);
    return true;
}

bool TPagamentos::informarReceitaSaude() {
    // Needs a browsed, non-empty list and the chooseInformDate callback.
    if (!m_ds->Active() || m_ds->IsEmpty() || m_ds->State() != DataSetState::Browse ||
        !chooseInformDate)
        return false;
    const qint64 current = currentKey();
    const QList<qint64> keys = targetKeys();
    const QList<receitasaude::Entry> entries = receitasaude::entries(m_dm, keys);
    const QDate today = QDate::currentDate();
    // Checked twice, first with no date and then with the chosen date. A refusal at either step
    // shows its message and returns false; cancelling the date returns false without a message.
    QString refused = receitasaude::refusal(entries, std::nullopt, today);
    if (refused.isEmpty()) {
        const std::optional<QDate> date =
            chooseInformDate(receitasaude::earliestDate(entries, today));
        if (!date)
            return false;
        refused = receitasaude::refusal(entries, date, today);
        if (refused.isEmpty()) {
            QList<qint64> stored;
            // The keys stored are those entries returned, not the raw selection.
            for (const receitasaude::Entry& e : entries)
                stored << e.key;
            runBatch([&] { receitasaude::inform(m_dm, stored, *date); });
            FiltraPagtos(m_filter, current);
            return true;
        }
    }
    ExibeMensagem(refused, mtInformation, mbOK);
    return false;
}

bool TPagamentos::desmarcarReceitaSaude() {
    if (!m_ds->Active() || m_ds->IsEmpty() || m_ds->State() != DataSetState::Browse)
        return false;
    const qint64 current = currentKey();
    const QList<qint64> keys = targetKeys();
    // No question is asked: all target keys are unmarked in one batch.
    runBatch([&] { receitasaude::unmark(m_dm, keys); });
    FiltraPagtos(m_filter, current);
    return true;
}

std::optional<PaymentPrint> TPagamentos::imprimir() {
    if (!m_ds->Active() || m_ds->IsEmpty())
        return std::nullopt;
    const qint64 key = currentKey();
    // An unsaved insert has no stored key to print.
    if (m_ds->State() == DataSetState::Insert || key < 0) {
        ExibeMensagem(QStringLiteral("Grave o registro antes de imprimir!"), mtInformation, mbOK);
        return std::nullopt;
    }
    const QVariant charge = m_ds->FieldByName(QStringLiteral("ChaveCobr"));
    const bool withCharge =
        isSet(charge) &&
        !readAll(m_dm, QStringLiteral("SELECT ChaveBoleto FROM COBRANCAS WHERE ChaveBoleto = ?"),
                 {charge.toLongLong()}, 1)
             .isEmpty();
    // The list with a charge has one extra leading option for the bank slip.
    const std::optional<int> option = chooseOption(withCharge ? QStringLiteral("PrintOPCPagtoCobr")
                                                              : QStringLiteral("PrintOPCPagto"));
    if (!option)
        return std::nullopt;
    PaymentPrint r;
    r.key = key;
    int o = *option;
    if (withCharge) {
        if (o == 0) {
            r.kind = PaymentPrint::Kind::Boleto;
            r.chargeKey = charge.toLongLong();
            return r;
        }
        // After the shift, options 0 and 1 are receipts and 2 and 3 are carnês, the odd ones
        // editable. With a charge, option 3 becomes 2, a carnê that is not editable.
        --o;
    }
    r.kind = o < 2 ? PaymentPrint::Kind::Receipt : PaymentPrint::Kind::Carne;
    r.editable = o % 2 == 1;
    return r;
}

bool TPagamentos::pagoParcial() {
    // Edits the current entry's amounts, then reloads the list on that row whatever the dialog's
    // outcome.
    if (!m_ds->Active() || m_ds->IsEmpty() || m_ds->State() != DataSetState::Browse)
        return false;
    const qint64 current = currentKey();
    const bool done = EditaCobranca();
    FiltraPagtos(m_filter, current);
    return done;
}

// ---- Opening

bool TPagamentos::userMayControl() {
    // A failed TestLogoff refuses silently. Without access control or callback the right check
    // passes.
    if (m_access != nullptr && !m_access->TestLogoff())
        return false;
    if (!controlAllowed()) {
        if (m_access != nullptr)
            m_access->UserNotAut();
        else
            ExibeMensagem(QString::fromUtf8("Usuário não autorizado, acesso negado!"),
                          mtInformation, mbOK);
        return false;
    }
    return true;
}

bool TPagamentos::receitaSaudeAllowed() {
    if (!userMayControl())
        return false;
    // Logged only after the right check passes.
    if (userControlActive())
        writeLog(QString::fromUtf8("Acessou o ítem \"Recibos do Receita Saúde\" no menu "
                                   "\"Movimentação/Cobranças\" o usuário: ") +
                     userSuffix(),
                 0);
    return true;
}

bool TPagamentos::controlAllowed() const {
    // A mayControlPayments callback replaces the CtrlPag item check, and no access control allows
    // everything.
    if (mayControlPayments)
        return mayControlPayments();
    return m_access == nullptr || m_access->itemAllowed(QStringLiteral("CtrlPag"));
}

bool TPagamentos::chargesAllowed() const {
    // A mayIssueCharges callback replaces the EmitCobrAgend item check, the same way as
    // controlAllowed.
    if (mayIssueCharges)
        return mayIssueCharges();
    return m_access == nullptr || m_access->itemAllowed(QStringLiteral("EmitCobrAgend"));
}

QString openingLogLine(const PaymentsOpening& opening) {
    QString line;
    // Only the Board case names the patient, date and professional, each quoted through quoted().
    switch (opening.from) {
    case PaymentsOpening::From::Menu:
        line = QString::fromUtf8("Acessou o ítem \"Controle de Pagamentos\" no menu "
                                 "\"Secretaria/Cobranças\"");
        break;
    case PaymentsOpening::From::Booking:
        line = QString::fromUtf8("Acessou o botão \"Emitir Boleto, Carnê ou Recibo\" no "
                                 "\"Agendamento\"");
        break;
    case PaymentsOpening::From::Board:
        line = QString::fromUtf8("Acessou o botão \"Emitir Boleto, Carnê ou Recibo\" para o "
                                 "agendamento registrado para ") +
               quoted(opening.patient.name) + QStringLiteral(" programado para o dia ") +
               quoted(opening.date) + QStringLiteral(" com o(a) profissional ") +
               quoted(opening.professional);
        break;
    case PaymentsOpening::From::EmptyBoard:
        line = QString::fromUtf8("Acessou o ítem \"Controle de Pagamentos\" no menu "
                                 "\"Movimentação\"");
        break;
    }
    return line;
}

bool TPagamentos::abrePagamentos(const PaymentsOpening& opening) {
    // One row tells whether any patient is registered.
    QSqlQuery q = m_dm.newQuery();
    // LIMIT 1 keeps this to one row.
    if (!m_dm.ProcessaSQL(q, QStringLiteral("SELECT PAC_CODPACIENTE FROM PACIENTE LIMIT 1"), false))
        throw DataError(QStringLiteral("Não foi possível ler os clientes."), q.lastError());
    const bool anyPatient = q.next();
    // The statement must not stay open while the window is shown: on a shared file its read
    // lock would keep every other workstation from saving.
    q.finish();
    if (!anyPatient) {
        // A user without the right to register clients gets listEmpty; otherwise they are offered
        // registration. Either way the window does not open.
        if (clientesAllowed && !clientesAllowed()) {
            if (listEmpty)
                listEmpty();
        } else if (ExibeMensagem(QString::fromUtf8("É necessário cadastrar clientes antes de "
                                                   "começar a controlar pagamentos! Deseja "
                                                   "cadastrar clientes agora?"),
                                 mtConfirmation, mbYesNo) == mrYes &&
                   registerPatients) {
            registerPatients();
        }
        return false;
    }
    if (!userMayControl())
        return false;
    // The access is logged before the EmptyBoard case returns, so that case is logged too.
    if (userControlActive()) {
        const QString user = QString::fromUtf8(" o usuário: ") + userSuffix();
        const QString line = openingLogLine(opening);
        writeLog(line + user, 0);
    }
    if (opening.from == PaymentsOpening::From::EmptyBoard) {
        if (emptyBoard)
            emptyBoard();
        return false;
    }
    // A menu opening ignores any consultation, so novo then asks for patients.
    consulta = opening.from == PaymentsOpening::From::Menu ? QString() : opening.consulta;
    consultaPatient = consulta.isEmpty() ? PaymentPatient{} : opening.patient;
    if (showWindow)
        showWindow(consulta);
    return true;
}

bool TPagamentos::bankChargeAllowed() {
    // The same right check as userMayControl, but a refusal without access control shows no
    // message.
    if (m_access != nullptr && !m_access->TestLogoff())
        return false;
    if (!chargesAllowed()) {
        if (m_access != nullptr)
            m_access->UserNotAut();
        return false;
    }
    if (userControlActive())
        writeLog(QString::fromUtf8("Acessou o botão \"Co&brança Bancária\" no controle de "
                                   "pagamentos o usuário: ") +
                     userSuffix(),
                 0);
    return true;
}

// ---- Reading for the window

QStringList TPagamentos::professionalTabs() {
    QStringList out;
    // Names are trimmed and empty ones skipped, matching the trimmed comparison in
    // paymentCondition.
    for (const QVariantList& r :
         readAll(m_dm,
                 QStringLiteral("SELECT DISTINCT TRIM(MED_MEDICO) AS Descricao FROM MEDICO "
                                "ORDER BY 1"),
                 {}, 1))
        if (!r.at(0).toString().isEmpty())
            out << r.at(0).toString();
    return out;
}

QList<std::pair<QString, QString>> TPagamentos::paymentForms() {
    QList<std::pair<QString, QString>> out;
    // Code and name pairs, ordered by name.
    for (const QVariantList& r :
         readAll(m_dm, QStringLiteral("SELECT CODIGO, NOME FROM ACADFPGT ORDER BY NOME"), {}, 2))
        out.append({r.at(0).toString(), r.at(1).toString()});
    return out;
}

QString TPagamentos::patientName(const QString& code) {
    const QList<QVariantList> r =
        readAll(m_dm, QStringLiteral("SELECT PAC_PACIENTE FROM PACIENTE WHERE PAC_CODPACIENTE = ?"),
                {code}, 1);
    // An unknown code gives an empty name.
    return r.isEmpty() ? QString() : r.first().at(0).toString();
}

QString TPagamentos::professionalName(const QString& code) {
    const QList<QVariantList> r = readAll(
        m_dm, QStringLiteral("SELECT MED_MEDICO FROM MEDICO WHERE MED_CODMEDICO = ?"), {code}, 1);
    // Trimmed like the professional tabs.
    return r.isEmpty() ? QString() : r.first().at(0).toString().trimmed();
}

void TPagamentos::clearWindowState() {
    // m_ds is null until install runs; Cancel before Close discards any pending edit.
    if (m_ds != nullptr) {
        m_ds->Cancel();
        m_ds->Close();
    }
    consulta.clear();
    consultaPatient = {};
    selected.clear();
    CodList.clear();
    // Resets the filter, so the next FiltraPagtos must be given a new one.
    m_filter = {};
}
