#include "scheduling/medicalrecord.h"

#include "data/base.h"
#include "data/dataset.h"
#include "data/dialect.h"

#include <QSqlQuery>

namespace medicalrecord {

namespace {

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
    const int rows = q.numRowsAffected();
    q.finish();
    return rows;
}

} // namespace

std::optional<StoredRecord> load(TDM& dm, const RecordKey& key) {
    return read(dm, key);
}

SaveResult save(TDM& dm, const RecordKey& key, const StoredRecord& loaded, const QString& text) {
    SaveResult result = SaveResult::Failed;
    try {
        Transaction t(dm);
        // Other workstations' writes of the records wait until this one ends (on SQLite the
        // transaction itself is a write transaction already).
        const QString lock = dm.dialect().lockTableForWrite(
            key.isPrivate() ? QStringLiteral("PRONTUARIO") : QStringLiteral("PACIENTE"));
        if (!lock.isEmpty() && !run(dm, lock, {})) {
            t.rollback();
            return SaveResult::Failed;
        }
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
        if (*now != loaded) {
            t.rollback();
            return SaveResult::Conflict;
        }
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
        if (!rows || *rows < 1) {
            t.rollback();
            return SaveResult::Failed;
        }
        result = t.commit() ? SaveResult::Saved : SaveResult::Failed;
    } catch (const DataError&) {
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

QString failedMessage() {
    return QStringLiteral("Tabela em uso exclusivo no momento!");
}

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

} // namespace medicalrecord
