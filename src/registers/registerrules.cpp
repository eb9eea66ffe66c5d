/*
 * Wires the database rules of the clinic's register tables (specialties, health plans,
 * professionals, patients, document texts, consultation types and the clinic's own data) into the
 * TDataSet event slots, and answers the checks the register dialogs ask before a save. install()
 * assigns each data set its code field and its post and delete handlers. BeforeDelete builds a log
 * line into m_pendingLog and m_pendingPatient, which AfterDelete writes and clears, so those two
 * members carry state from one event to the next. The UpdateData checks make a record's convenio
 * or specialty code point at an existing row, using the pick callbacks when it does not. For
 * professionals they also guard a change of the private user.
 */
#include "registers/registerrules.h"

#include "access/accesscontrol.h"
#include "core/brformat.h"
#include "core/traduz.h"
#include "data/base.h"
#include "data/dataset.h"
#include "data/dialect.h"
#include "data/schema.h"

#include <QDate>
#include <QSqlQuery>

namespace {

// The most recently constructed RegisterRules. Only that instance's own destructor clears it, so
// destroying an older instance leaves a newer one in place.
RegisterRules* g_instance = nullptr;

// Null and whitespace-only values count as blank: "  " is blank, "0" is not.
bool isBlank(const QVariant& v) {
    return v.isNull() || v.toString().trimmed().isEmpty();
}

} // namespace

RegisterRules::RegisterRules(TDM& dm, AccessControl* access)
    : m_dm(dm)
    , m_access(access) {
    // Each construction replaces what instance() returns.
    g_instance = this;
}

RegisterRules::~RegisterRules() {
    if (g_instance == this)
        g_instance = nullptr;
}

RegisterRules* RegisterRules::instance() {
    return g_instance;
}

bool RegisterRules::userControlActive() const {
    return AccessControl::controlActive(m_access);
}

// Both the SQL parameter and every fetched name in nameExists go through this key, so the two
// sides are always normalised the same way.
QString RegisterRules::nameKey(const QString& name) {
    return SqlDialect::searchKey(name);
}

QString RegisterRules::duplicateNameQuestion(const QString& name) {
    return QStringLiteral("Já existe um cadastro no sistema com o nome '") + name +
           QStringLiteral("', você deseja criar um novo cadastro com este mesmo nome?");
}

QString RegisterRules::privateUserQuestion(const QString& professional) {
    return QStringLiteral("O nome do usuário que acessa as informações particulares de '") +
           professional +
           QStringLiteral("', está para ser alterado, é necessário que confirme os seus dados de "
                          "acesso para concluir esta operação. Deseja continuar?");
}

// Handlers are assigned, not added, so calling install again replaces the earlier ones. Data sets
// that are still null are skipped.
void RegisterRules::install() {
    struct Register {
        TDataSet* ds;
        QString codeField;
        QString table;
        QString logPrefix;
        QString nameField;
    };
    const QList<Register> registers = {
        {m_dm.TBEspec, QStringLiteral("ESP_CODESPECIALIDADE"), QStringLiteral("ESPECIALIDADE"),
         QStringLiteral("Foi excluído o cadastro da Especialidade: "),
         QStringLiteral("ESP_ESPECIALIDADE")},
        {m_dm.TBConv, QStringLiteral("CON_CODCONVENIO"), QStringLiteral("CONVENIO"),
         QStringLiteral("Foi excluído o cadastro do Convênio: "), QStringLiteral("CON_CONVENIO")},
        {m_dm.TBProfiss, QStringLiteral("MED_CODMEDICO"), QStringLiteral("MEDICO"),
         QStringLiteral("Foi excluído o cadastro do(a) Profissional: "),
         QStringLiteral("MED_MEDICO")},
        {m_dm.TBPacient, QStringLiteral("PAC_CODPACIENTE"), QStringLiteral("PACIENTE"),
         QStringLiteral("Foi excluído o cadastro do(a) Cliente/Paciente: "),
         QStringLiteral("PAC_PACIENTE")},
        {m_dm.TBRelat, QStringLiteral("REL_CODRELATORIO"), QStringLiteral("RELATORIO"),
         QStringLiteral("Foi excluído o relatório: "), QStringLiteral("REL_TITULO")},
        {m_dm.TBTipCons, QStringLiteral("TIP_CODTIPCONS"), QStringLiteral("TIPOCONSULTA"),
         QStringLiteral("Foi excluído o cadastro de Tipos de Consultas: "),
         QStringLiteral("TIP_TIPO")},
    };
    for (const Register& r : registers) {
        if (r.ds == nullptr)
            continue;
        // The code is given inside the saving transaction (see TDataSet::setCodeField).
        r.ds->setCodeField(r.codeField);
        // Only patients get a pre-save rule and a delete confirmation. The other registers have
        // both slots cleared, so a repeated install leaves no older handler on them.
        if (r.ds == m_dm.TBPacient) {
            r.ds->BeforePost = [this](TDataSet& ds) {
                patientBeforePost(ds);
            };
            r.ds->ConfirmDelete = [this](TDataSet& ds) {
                return patientConfirmDelete(ds);
            };
        } else {
            r.ds->BeforePost = nullptr;
            r.ds->ConfirmDelete = nullptr;
        }
        // The log line is written once the record is really gone.
        r.ds->BeforeDelete = [this, r](TDataSet& ds) {
            // The patient's dependent rows are removed first. The log line is then read from the
            // still-current row, and only a patient delete keeps a patient code for the log.
            if (&ds == m_dm.TBPacient)
                patientBeforeDelete(ds);
            m_pendingLog = deleteLogLine(ds, r.logPrefix, r.nameField, r.codeField);
            m_pendingPatient =
                &ds == m_dm.TBPacient ? ds.FieldByName(r.codeField).toString() : QString();
        };
        r.ds->AfterPost = [this](TDataSet&) {
            commonAfterSave();
        };
        r.ds->AfterDelete = [this](TDataSet&) {
            // std::exchange hands over and empties both pending values in one step, so a later
            // delete cannot log this line again. The line is empty when user control is off.
            if (!m_pendingLog.isEmpty())
                writeLog(std::exchange(m_pendingLog, QString()), 1,
                         std::exchange(m_pendingPatient, QString()));
            afterDelete();
        };
    }
    // The clinic's own data sets get no code field and no delete log line; their save logs the
    // change and rebuilds the menu instead.
    for (TDataSet* ds : {m_dm.CadEmp, m_dm.CadVers}) {
        if (ds == nullptr)
            continue;
        ds->AfterPost = [this](TDataSet&) {
            clinicAfterSave();
        };
        ds->AfterDelete = [this](TDataSet&) {
            afterDelete();
        };
    }
    // The names the required-field message shows.
    const QList<std::pair<TDataSet*, std::pair<const char*, const char*>>> labels = {
        {m_dm.TBPacient, {"PAC_PACIENTE", "Nome"}},
        {m_dm.TBPacient, {"PAC_CODCONVENIO", "Código do Covênio"}},
        {m_dm.TBProfiss, {"MED_MEDICO", "Nome do Profissional"}},
        {m_dm.TBProfiss, {"MED_CODESPECIALIDADE", "Especialidade"}},
        {m_dm.TBEspec, {"ESP_ESPECIALIDADE", "Especialidade"}},
        {m_dm.TBConv, {"CON_CONVENIO", "Nome do Convênio"}},
        {m_dm.TBTipCons, {"TIP_TIPO", "Tipo"}},
    };
    // Labels for data sets that are not yet created are skipped.
    for (const auto& [ds, fieldLabel] : labels)
        if (ds != nullptr)
            ds->setDisplayLabel(QString::fromLatin1(fieldLabel.first),
                                QString::fromUtf8(fieldLabel.second));
}

// A failed query throws DataError. Rows without a stored key come back through the IS NULL branch
// and are matched in C++ by recomputing nameKey, so a name inserted by plain SQL still counts as a
// duplicate.
bool RegisterRules::nameExists(const QString& name) {
    // The search-key index answers, ignoring case and accents; a row written without its key
    // (by plain SQL) is compared here.
    QSqlQuery q = m_dm.newQuery();
    const QString key = m_dm.dialect().searchKeyOf(QStringLiteral("PAC_NOMEBUSCA"));
    const QString sql = QStringLiteral("SELECT PAC_PACIENTE FROM PACIENTE WHERE %1 = ? OR "
                                       "PAC_NOMEBUSCA IS NULL")
                            .arg(key);
    if (!m_dm.ProcessaSQL(q, sql, false, {nameKey(name)}))
        throw DataError(QStringLiteral("Não foi possível consultar os nomes dos pacientes."),
                        q.lastError());
    const QString wanted = nameKey(name);
    while (q.next())
        if (nameKey(q.value(0).toString()) == wanted)
            return true;
    return false;
}

void RegisterRules::patientBeforePost(TDataSet& ds) {
    const QVariant name = ds.FieldByName(QStringLiteral("PAC_PACIENTE"));
    // Only new patients are checked. Answering anything but Yes empties PAC_PACIENTE rather than
    // stopping the save in this handler.
    if (ds.State() == DataSetState::Insert && !isBlank(name) && nameExists(name.toString())) {
        if (ExibeMensagem(duplicateNameQuestion(name.toString()), mtConfirmation, mbYesNo) != mrYes)
            ds.setFieldValue(QStringLiteral("PAC_PACIENTE"), QVariant());
    }
    const QDate registered = ds.FieldByName(QStringLiteral("PAC_DATACADASTRO")).toDate();
    // A missing date, or one on or before 30 Dec 1899, is treated as unset and replaced by today.
    if (!registered.isValid() || registered <= QDate(1899, 12, 30))
        ds.setFieldValue(QStringLiteral("PAC_DATACADASTRO"), QDate::currentDate());
}

void RegisterRules::patientBeforeDelete(TDataSet& ds) {
    // Runs inside the deleting transaction: the patient's charges, payments and records go
    // with the patient's row, or nothing goes.
    const QString code = ds.FieldByName(QStringLiteral("PAC_CODPACIENTE")).toString();
    // All four statements take the same patient code as their only parameter.
    const QStringList statements = {
        QStringLiteral("DELETE FROM COBRANCAS WHERE BOL_CODCLIENTE = ?"),
        QStringLiteral("DELETE FROM PAGAMENTOS WHERE CodCli = ?"),
        QStringLiteral("DELETE FROM PRONTUARIO WHERE CODPAC = ?"),
        QStringLiteral("DELETE FROM PRONTUARIODATA WHERE PD_CODPAC = ?"),
    };
    QList<SqlStatement> script;
    for (const QString& sql : statements)
        script.append({sql, {code}});
    // ProcessaScript reports failure only as a bool, so the DataError carries an empty QSqlError.
    if (!m_dm.ProcessaScript(script))
        throw DataError(QStringLiteral("Não foi possível excluir as cobranças, os pagamentos e o "
                                       "prontuário do paciente."),
                        QSqlError());
}

// Returns true, allowing the delete without asking, when the patient has no record text or when
// the last dated entry is older than RecordKeepingYears. For example, with N keeping years, an
// entry N years and a day old passes silently, while one a day short of N years triggers the
// warning.
bool RegisterRules::patientConfirmDelete(TDataSet& ds) {
    const QString code = ds.FieldByName(QStringLiteral("PAC_CODPACIENTE")).toString();
    const QString name = ds.FieldByName(QStringLiteral("PAC_PACIENTE")).toString();
    const SqlDialect& d = m_dm.dialect();
    QSqlQuery q = m_dm.newQuery();
    q.setForwardOnly(true);
    // A record with some text in it, shared or private.
    bool hasRecord =
        !ds.FieldByName(QStringLiteral("PAC_PRONTUARIO")).toString().trimmed().isEmpty();
    // The shared PRONTUARIO table is read only when the patient's own PAC_PRONTUARIO is blank, and
    // the loop stops at the first row with text.
    if (!hasRecord) {
        if (!m_dm.ProcessaSQL(q, QStringLiteral("SELECT PRONT FROM PRONTUARIO WHERE CODPAC = ?"),
                              false, {d.toDatabase(code)}))
            throw DataError(QStringLiteral("Não foi possível consultar o prontuário do paciente."),
                            q.lastError());
        while (!hasRecord && q.next())
            hasRecord = !q.value(0).toString().trimmed().isEmpty();
        q.finish();
    }
    if (!hasRecord)
        return true;
    if (!m_dm.ProcessaSQL(q,
                          QStringLiteral("SELECT MAX(PD_DATA) FROM PRONTUARIODATA WHERE "
                                         "PD_CODPAC = ?"),
                          false, {d.toDatabase(code)}))
        throw DataError(QStringLiteral("Não foi possível consultar o prontuário do paciente."),
                        q.lastError());
    // No row or a NULL maximum gives an invalid date. An invalid date never passes the age test,
    // so the question is asked with the "unknown date" wording.
    const QDate last =
        q.next() ? d.fromDatabase(q.value(0), schema::ColumnType::Date).toDate() : QDate();
    q.finish();
    // Records written before their dates were kept count as recent.
    if (last.isValid() && last.addYears(RecordKeepingYears) < QDate::currentDate())
        return true;
    // The user's answer is logged whether it is yes or no, but only under user control.
    const bool confirmed = ExibeMensagem(recordKeepingQuestion(last), mtWarning, mbYesNo) == mrYes;
    if (userControlActive())
        writeLog(QStringLiteral("Exclusão do paciente ") + name +
                     QStringLiteral(", referente ao código de registro: ") + code +
                     QStringLiteral(", com prontuário dentro do prazo de guarda de %1 anos ")
                         .arg(RecordKeepingYears) +
                     (confirmed ? QStringLiteral("confirmada") : QStringLiteral("recusada")) +
                     QStringLiteral(" pelo usuário: ") + userSuffix(),
                 1, code);
    return confirmed;
}

// The first sentence depends on whether the last entry's date is known. The legal period is always
// taken from RecordKeepingYears.
QString RegisterRules::recordKeepingQuestion(const QDate& lastEntry) {
    const QString when =
        lastEntry.isValid()
            ? QStringLiteral("O último registro do prontuário deste paciente é de %1. ")
                  .arg(BrFormat::date(lastEntry))
            : QStringLiteral("O prontuário deste paciente tem registros de data desconhecida. ");
    return when + QStringLiteral("A Lei nº 13.787/2018 determina que o prontuário seja guardado "
                                 "por no mínimo %1 anos a partir do último registro. Deseja "
                                 "realmente excluir o paciente e o seu prontuário?")
                      .arg(RecordKeepingYears);
}

// Callers reach this only after userControlActive() has returned true.
QString RegisterRules::userSuffix() const {
    const UserRecord& user = *m_access->currentUser();
    return AccessControl::loginAndName(user);
}

// Does nothing when user control is off, so callers need not check that first.
void RegisterRules::writeLog(const QString& text, int level, const QString& patientCode) {
    if (userControlActive())
        m_access->writeLog(text, level, patientCode);
}

// An empty result means "nothing to log"; AfterDelete skips writing it.
QString RegisterRules::deleteLogLine(const TDataSet& ds, const QString& prefix,
                                     const QString& nameField, const QString& codeField) const {
    if (!userControlActive())
        return {};
    return prefix + ds.FieldByName(nameField).toString() +
           QStringLiteral(", referente ao código de registro: ") +
           ds.FieldByName(codeField).toString() + QStringLiteral(" pelo usuário: ") + userSuffix();
}

// Each callback is optional. The network save hook runs before the two screen refreshes.
void RegisterRules::commonAfterSave() {
    if (RedeGravaDados)
        RedeGravaDados();
    if (refreshConsultations)
        refreshConsultations();
    if (refreshBooking)
        refreshBooking();
}

void RegisterRules::clinicAfterSave() {
    if (userControlActive())
        writeLog(QStringLiteral("Gravações foram efetuadas no ítem \"Empresa\" no menu "
                                "\"Cadastros\" pelo usuário: ") +
                     userSuffix(),
                 1);
    if (m_dm.AlterarMenu)
        m_dm.AlterarMenu();
    if (RedeGravaDados)
        RedeGravaDados();
}

void RegisterRules::afterDelete() {
    if (RedeGravaDados)
        RedeGravaDados();
}

// A blank code returns false without querying, so a blank link field always fails requireLink.
bool RegisterRules::exists(const QString& table, const QString& field, const QVariant& code) {
    if (isBlank(code))
        return false;
    QSqlQuery q = m_dm.newQuery();
    if (!m_dm.ProcessaSQL(q,
                          QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = ?").arg(table, field),
                          false, {code}))
        throw DataError(QStringLiteral("Não foi possível consultar a tabela %1.").arg(table),
                        q.lastError());
    return q.next() && q.value(0).toInt() > 0;
}

// The edit is started here only from Browse state. A missing pick callback behaves like a
// cancelled pick.
bool RegisterRules::pickInto(TDataSet& ds, const QString& field,
                             const std::function<std::optional<QString>()>& pick) {
    const bool started = ds.State() == DataSetState::Browse;
    if (started)
        ds.Edit();
    const std::optional<QString> code = pick ? pick() : std::nullopt;
    if (!code) {
        // Only the edit the pick itself started goes; whatever was typed before stays.
        if (started)
            ds.Cancel();
        return false;
    }
    ds.setFieldValue(field, *code);
    return true;
}

bool RegisterRules::SelConvPac(TDataSet& ds) {
    return pickInto(ds, QStringLiteral("PAC_CODCONVENIO"), pickConvenio);
}

bool RegisterRules::SelEspecProfiss(TDataSet& ds) {
    return pickInto(ds, QStringLiteral("MED_CODESPECIALIDADE"), pickEspecialidade);
}

// When the stored code already exists the save goes on silently. A code chosen through the pick is
// written without checking again that it exists.
void RegisterRules::requireLink(TDataSet& ds, const QString& field, const QString& table,
                                const QString& tableKey, const QString& message,
                                const std::function<bool(TDataSet&)>& select) {
    if (exists(table, tableKey, ds.FieldByName(field)))
        return;
    ExibeMensagem(message, mtInformation, mbOK);
    // A cancelled pick stops the save only: the record stays as typed, and the message names
    // the field still to be filled.
    if (!select(ds))
        throw RequiredFieldError(field, ds.displayLabel(field));
}

// Checks run only while the patient record is being edited or inserted.
void RegisterRules::DsTBPacientUpdateData(TDataSet& ds) {
    if (ds.State() != DataSetState::Edit && ds.State() != DataSetState::Insert)
        return;
    requireLink(ds, QStringLiteral("PAC_CODCONVENIO"), QStringLiteral("CONVENIO"),
                QStringLiteral("CON_CODCONVENIO"),
                QStringLiteral("Por favor selecione um convênio"),
                [this](TDataSet& d) { return SelConvPac(d); });
}

void RegisterRules::DsTBProfissUpdateData(TDataSet& ds) {
    if (ds.State() != DataSetState::Edit && ds.State() != DataSetState::Insert)
        return;
    requireLink(ds, QStringLiteral("MED_CODESPECIALIDADE"), QStringLiteral("ESPECIALIDADE"),
                QStringLiteral("ESP_CODESPECIALIDADE"),
                QStringLiteral("Por favor selecione uma especialidade"),
                [this](TDataSet& d) { return SelEspecProfiss(d); });
    // The private-user guard runs only under user control, and only after the specialty link has
    // been satisfied.
    if (userControlActive())
        checkPrivateUser(ds);
}

// Compares the MED_IDUSER stored in the database with the value being saved; NULL is taken as 0,
// so NULL against 0 is no change. A professional with no stored row yet returns without checking.
// A change needs a Yes answer and a successful login by user 1 or by the stored private user: with
// stored 5 and saving 7, current user 5 passes and user 3 is refused. Any refusal throws Abort.
void RegisterRules::checkPrivateUser(TDataSet& ds) {
    QSqlQuery q = m_dm.newQuery();
    if (!m_dm.ProcessaSQL(q,
                          QStringLiteral("SELECT MED_IDUSER FROM MEDICO WHERE MED_CODMEDICO = ?"),
                          false, {ds.FieldByName(QStringLiteral("MED_CODMEDICO"))}))
        throw DataError(QStringLiteral("Não foi possível consultar o profissional."),
                        q.lastError());
    if (!q.next())
        return;
    const QVariant stored = q.value(0);
    const QVariant saving = ds.FieldByName(QStringLiteral("MED_IDUSER"));
    const auto idOf = [](const QVariant& v) {
        return v.isNull() ? 0 : v.toInt();
    };
    if (idOf(stored) == idOf(saving))
        return;
    if (ExibeMensagem(privateUserQuestion(ds.FieldByName(QStringLiteral("MED_MEDICO")).toString()),
                      mtConfirmation, mbYesNo) != mrYes)
        throw Abort();
    const int current = m_access->currentUser()->id;
    if (!m_access->ValidaLogin() || (current != 1 && current != idOf(stored))) {
        m_access->UserNotPermiss();
        throw Abort();
    }
    if (privateUserState)
        privateUserState(false);
}
