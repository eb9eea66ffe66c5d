/*
 * Reads and saves the patients' shared record, a column of PACIENTE, and their private records,
 * PRONTUARIO rows keyed by patient and professional. It also builds the texts that the record
 * windows show and write to the log. save works inside one transaction: it locks the table it will
 * write, rereads the record through read, compares it with what the caller loaded, writes with
 * run, and then replaces the PRONTUARIODATA date row of the same patient and owner before it
 * commits. Both professional lookups go through readProfessional, and the rights checks and audit
 * lines depend only on their arguments.
 */
#include "scheduling/medicalrecord.h"

#include "access/accesscontrol.h"

#include "data/base.h"
#include "data/dataset.h"
#include "data/dialect.h"
#include "data/schema.h"

#include <QSqlQuery>

namespace medicalrecord {

namespace {

// The professional column of the shared record's date row.
const QString SharedRecordOwner = QStringLiteral("-");

// Chooses the statement by key: the private row by patient and professional, or the patient's
// PAC_PRONTUARIO column, and reads only the first row. A missing private row gives a record with
// exists false and empty text, which save takes as the cue to insert. A missing patient gives
// nullopt, and so does a failed statement.
std::optional<StoredRecord> read(TDM& dm, const RecordKey& key) {
    QSqlQuery q = dm.newQuery();
    q.setForwardOnly(true);
    const SqlDialect& d = dm.dialect();
    const bool ok =
        key.isPrivate()
            ? dm.ProcessaSQL(q,
                             QStringLiteral("SELECT PRONT FROM PRONTUARIO WHERE CODPAC = ? AND "
                                            "CODMED = ?"),
                             false, {d.toDatabase(key.patient), d.toDatabase(key.professional)})
            : dm.ProcessaSQL(q,
                             QStringLiteral("SELECT PAC_PRONTUARIO FROM PACIENTE WHERE "
                                            "PAC_CODPACIENTE = ?"),
                             false, {d.toDatabase(key.patient)});
    if (!ok)
        return std::nullopt;
    StoredRecord record;
    if (q.next()) {
        record.exists = true;
        record.text = q.value(0).toString();
    } else if (!key.isPrivate()) {
        return std::nullopt; // no such patient
    }
    return record;
}

// Runs one statement; the number of rows it changed, or nothing when the engine refused.
std::optional<int> run(TDM& dm, const QString& sql, const QVariantList& values) {
    QSqlQuery q = dm.newQuery();
    QVariantList bound;
    for (const QVariant& v : values)
        bound << dm.dialect().toDatabase(v);
    if (!dm.ProcessaSQL(q, sql, false, bound))
        return std::nullopt;
    // The count is read before finish releases the query. save counts zero rows as a failure for
    // its record write, but for the PRONTUARIODATA DELETE only nullopt counts, because that DELETE
    // may match no row.
    const int rows = q.numRowsAffected();
    q.finish();
    return rows;
}

} // namespace

// This is the same read that save repeats under its lock, so a record loaded here compares equal
// to save's reread when nobody has changed it in between.
std::optional<StoredRecord> load(TDM& dm, const RecordKey& key) {
    return read(dm, key);
}

SaveResult save(TDM& dm, const RecordKey& key, const StoredRecord& loaded, const QString& text) {
    SaveResult result = SaveResult::Failed;
    try {
        // From here on, every early return calls rollback first. A DataError or Abort thrown by
        // any step leaves through the catch clauses below.
        Transaction t(dm);
        // Other workstations' writes of the records wait until this one ends (on SQLite the
        // transaction itself is a write transaction already).
        if (!dm.LockTableForWrite(key.isPrivate() ? QStringLiteral("PRONTUARIO")
                                                  : QStringLiteral("PACIENTE"))) {
            t.rollback();
            return SaveResult::Failed;
        }
        // The reread comes after the lock, so the comparisons below see the record as it stands
        // while the lock is held.
        const std::optional<StoredRecord> now = read(dm, key);
        if (!now) {
            t.rollback();
            return SaveResult::Failed;
        }
        if (now->exists && now->text == text) {
            // Already stored as it is (saved twice, or by another workstation alike).
            t.rollback();
            return SaveResult::Saved;
        }
        // The comparison covers both exists and text. Example: loaded {false, ""} for a private
        // record that another workstation has since inserted with "abc" gives Conflict when saving
        // "xyz"; had it already stored "xyz", the check above would have returned Saved.
        if (*now != loaded) {
            t.rollback();
            return SaveResult::Conflict;
        }
        // The shared record always updates the patient row, which read has just found. A private
        // record is updated when its row exists and inserted otherwise, so this path adds at most
        // one row per patient and professional.
        std::optional<int> rows;
        if (!key.isPrivate())
            rows = run(dm,
                       QStringLiteral("UPDATE PACIENTE SET PAC_PRONTUARIO = ? WHERE "
                                      "PAC_CODPACIENTE = ?"),
                       {text, key.patient});
        else if (now->exists)
            rows = run(dm,
                       QStringLiteral("UPDATE PRONTUARIO SET PRONT = ? WHERE CODPAC = ? AND "
                                      "CODMED = ?"),
                       {text, key.patient, key.professional});
        else
            rows = run(dm,
                       QStringLiteral("INSERT INTO PRONTUARIO (CODPAC, CODMED, PRONT) VALUES "
                                      "(?, ?, ?)"),
                       {key.patient, key.professional, text});
        // A write that reached no row fails just as a refused statement does, and nothing is
        // committed.
        if (!rows || *rows < 1) {
            t.rollback();
            return SaveResult::Failed;
        }
        // The date of this entry, for the records' keeping time.
        const QString owner = key.isPrivate() ? key.professional : SharedRecordOwner;
        // The date row is keyed by patient and owner, with "-" standing for the shared record. It
        // is deleted and inserted again rather than updated, so the first save, whose DELETE
        // matches nothing, still works.
        const QVariantList dateKey{key.patient, owner};
        if (!run(dm,
                 QStringLiteral("DELETE FROM PRONTUARIODATA WHERE PD_CODPAC = ? AND "
                                "PD_CODMED = ?"),
                 dateKey) ||
            !run(dm,
                 QStringLiteral("INSERT INTO PRONTUARIODATA (PD_CODPAC, PD_CODMED, PD_DATA) "
                                "VALUES (?, ?, ?)"),
                 {key.patient, owner, QDate::currentDate()})) {
            t.rollback();
            return SaveResult::Failed;
        }
        // The result is Saved only when the commit itself succeeds; a failed commit reports Failed
        // like any other refused step.
        result = t.commit() ? SaveResult::Saved : SaveResult::Failed;
    } catch (const DataError&) {
        // A data-layer exception from any step inside the try ends the save as Failed.
        return SaveResult::Failed;
    } catch (const Abort&) {
        return SaveResult::Failed;
    }
    return result;
}

QString savedMessage() {
    return QStringLiteral("As informações foram gravadas com sucesso!");
}

QString conflictMessage() {
    return QStringLiteral(
        "O registro que você está tentando editar foi alterado por outro usuário na rede.");
}

// This message is shown for every Failed result, whatever refused the save.
QString failedMessage() {
    return QStringLiteral("Tabela em uso exclusivo no momento!");
}

// Subtracts the years, then takes one off when today's month and day fall before the birth's.
// Example: born 2000-02-29, on 2023-02-28 gives 23 - 1 = 22; on 2023-03-01 the month 3 is past 2,
// so 23.
std::optional<int> ageInYears(const QDate& birth, const QDate& today) {
    if (!birth.isValid() || !today.isValid() || birth > today)
        return std::nullopt;
    int years = today.year() - birth.year();
    // Not yet this year's birthday (29 February counts as past on 1 March).
    if (today.month() < birth.month() ||
        (today.month() == birth.month() && today.day() < birth.day()))
        --years;
    return years;
}

std::optional<PatientCard> patientCard(TDM& dm, const QString& code) {
    QSqlQuery q = dm.newQuery();
    q.setForwardOnly(true);
    // A patient whose plan was removed is still the patient: no join with the plans.
    if (!dm.ProcessaSQL(q,
                        QStringLiteral("SELECT PAC_CODPACIENTE, PAC_PACIENTE, PAC_SEXO, "
                                       "PAC_ENDERECO, PAC_BAIRRO, PAC_CIDADE, PAC_ESTADO, PAC_CEP, "
                                       "PAC_TELEFONE, PAC_DATANASCIMENTO FROM PACIENTE WHERE "
                                       "PAC_CODPACIENTE = ?"),
                        false, {dm.dialect().toDatabase(code)}) ||
        !q.next())
        return std::nullopt;
    // Every text column is trimmed of the blanks around it.
    const auto text = [&q](int column) {
        return q.value(column).toString().trimmed();
    };
    // The aggregate's order follows PatientCard's fields and the SELECT's columns 0 to 8. The
    // birth date, column 9, goes through the dialect as a Date so that each engine's stored form
    // maps to a QDate.
    PatientCard card{text(0), text(1), text(2), text(3), text(4),
                     text(5), text(6), text(7), text(8), {}};
    card.birth = dm.dialect().fromDatabase(q.value(9), schema::ColumnType::Date).toDate();
    return card;
}

QString notFoundMessage() {
    return QStringLiteral("O Código não foi encontrado.");
}

namespace {

// Both lookups use this function: `where` is appended to a fixed SELECT and holds one placeholder,
// bound to `value`. Only the first matching row is taken. A NULL MED_IDUSER becomes 0, which means
// the professional has no private user.
std::optional<Professional> readProfessional(TDM& dm, const QString& where, const QVariant& value) {
    QSqlQuery q = dm.newQuery();
    q.setForwardOnly(true);
    if (!dm.ProcessaSQL(q,
                        QStringLiteral("SELECT MED_CODMEDICO, MED_MEDICO, MED_IDUSER FROM MEDICO "
                                       "WHERE ") +
                            where,
                        false, {value}) ||
        !q.next())
        return std::nullopt;
    return Professional{q.value(0).toString().trimmed(), q.value(1).toString().trimmed(),
                        q.value(2).isNull() ? 0 : q.value(2).toInt()};
}

QString quoted(const QString& text) {
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

QString recordName(bool isPrivate) {
    return isPrivate ? QStringLiteral("\"Prontuário Particular\"")
                     : QStringLiteral("\"Prontuário Compartilhado\"");
}

QString byUser(const UserRecord& user) {
    return QStringLiteral(" pelo usuário: ") + AccessControl::loginAndName(user);
}

} // namespace

std::optional<Professional> professional(TDM& dm, const QString& code) {
    return readProfessional(dm, QStringLiteral("MED_CODMEDICO = ?"), dm.dialect().toDatabase(code));
}

std::optional<Professional> professionalNamed(TDM& dm, const QString& name) {
    // Trims both the stored name (in SQL) and the given one, so blanks around either side do not
    // prevent a match.
    return readProfessional(dm, QStringLiteral("TRIM(MED_MEDICO) = ?"), name.trimmed());
}

// User 1 counts as privileged even without the flag. Example: with privateUserId 7, user 7 or any
// privileged user may tick the box; with 0, only privileged users may.
bool windowMayUsePrivate(const UserRecord& user, const Professional& owner) {
    const bool privileged = user.privileged || user.id == 1;
    if (owner.privateUserId == 0)
        return privileged;
    return user.id == owner.privateUserId || privileged;
}

// Stricter than windowMayUsePrivate: the privileged flag does not count here, only user 1 or the
// owner's private user. The != 0 test keeps an account with id 0 from matching a professional that
// has no private user.
bool confirmedMayUsePrivate(const UserRecord& user, const Professional& owner) {
    return user.id == 1 || (owner.privateUserId != 0 && user.id == owner.privateUserId);
}

QString windowOption() {
    return QStringLiteral("Prontuário Médico");
}

QString printOption() {
    return QStringLiteral("Imprimir Prontuário");
}

QString editorOption() {
    return QStringLiteral("Prontuário em Editor de Texto");
}

// Produces, for instance, Visualizou o "Prontuário Particular" do paciente 'P' de 'M' através da
// opção "Prontuário Médico" pelo usuário: followed by the login and name; the shared record drops
// the " de 'M'" part.
QString viewedLine(const RecordKey& key, const QString& patientName,
                   const QString& professionalName, const QString& option, const UserRecord& user) {
    QString line = QStringLiteral("Visualizou o ") + recordName(key.isPrivate()) +
                   QStringLiteral(" do paciente ") + quoted(patientName);
    if (key.isPrivate())
        line += QStringLiteral(" de ") + quoted(professionalName);
    return line + QStringLiteral(" através da opção \"") + option + QLatin1Char('"') + byUser(user);
}

// Always names the private record, because only private saves made in the editor are logged.
QString savedInEditorLine(const QString& patientName, const QString& professionalName,
                          const UserRecord& user) {
    return QStringLiteral("Gravações foram efetuadas no ") + recordName(true) +
           QStringLiteral(" do paciente ") + quoted(patientName) + QStringLiteral(" de ") +
           quoted(professionalName) + QStringLiteral(" através da opção \"") + editorOption() +
           QLatin1Char('"') + byUser(user);
}

QString printPrivateQuestion(const QString& patientName, const QString& professionalName) {
    return QStringLiteral("Você está tentando visualizar a impressão de informações particulares "
                          "do paciente ") +
           quoted(patientName) + QStringLiteral(" de ") + quoted(professionalName) +
           QStringLiteral(", é necessário que confirme os seus dados de acesso para concluir esta "
                          "operação. Deseja continuar?");
}

QString editPrivateQuestion(const QString& patientName, const QString& professionalName) {
    return QStringLiteral("Você está tentando editar o prontuário do paciente ") +
           quoted(patientName) + QStringLiteral(" de ") + quoted(professionalName) +
           QStringLiteral(", é necessário que confirme os seus dados de acesso para concluir esta "
                          "operação. Deseja continuar?");
}

} // namespace medicalrecord
