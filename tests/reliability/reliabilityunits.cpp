/*
 * Gives test output readable names for engine conditions, and looks for partly written units of
 * work in the database. halfDoneUnits runs a fixed list of SQL checks in order, each one pulling
 * the keys of the rows it flags through firstColumn, and returns one line per finding made of the
 * check's label and the key. The checks cover records and payments of missing patients, patients
 * lacking exactly one matching record or the expected number of their own charges, and
 * consultation charges and appointments that lack their counterpart. patientsByCode gives a sorted
 * list of patients so two database states can be compared.
 */
#include "reliabilityunits.h"

#include "data/base.h"

#include <QSqlQuery>

#include <stdexcept>

QString conditionName(EngineCondition condition) {
    switch (condition) {
    case EngineCondition::None:
        return QStringLiteral("None");
    case EngineCondition::UniqueViolation:
        return QStringLiteral("UniqueViolation");
    case EngineCondition::NotNullViolation:
        return QStringLiteral("NotNullViolation");
    case EngineCondition::TableLocked:
        return QStringLiteral("TableLocked");
    case EngineCondition::RecordInEdit:
        return QStringLiteral("RecordInEdit");
    case EngineCondition::DeleteChanged:
        return QStringLiteral("DeleteChanged");
    case EngineCondition::DeleteDeleted:
        return QStringLiteral("DeleteDeleted");
    case EngineCondition::EditChanged:
        return QStringLiteral("EditChanged");
    case EngineCondition::EditDeleted:
        return QStringLiteral("EditDeleted");
    case EngineCondition::ReadOnly:
        return QStringLiteral("ReadOnly");
    case EngineCondition::Damaged:
        return QStringLiteral("Damaged");
    case EngineCondition::ConnectionLimit:
        return QStringLiteral("ConnectionLimit");
    case EngineCondition::ConnectionLost:
        return QStringLiteral("ConnectionLost");
    case EngineCondition::StructureInUse:
        return QStringLiteral("StructureInUse");
    }
    // Reached for any value outside the listed enumerators.
    return QStringLiteral("Unknown");
}

namespace {

// Throws when the query fails, so a check that cannot run is never read as one that found nothing.
QStringList firstColumn(TDM& dm, const QString& sql, const QVariantList& params = {}) {
    QSqlQuery q = dm.newQuery();
    if (!dm.ProcessaSQL(q, sql, false, params))
        throw std::runtime_error(("check failed: " + sql).toStdString());
    QStringList values;
    while (q.next())
        values << q.value(0).toString();
    return values;
}

} // namespace

QStringList halfDoneUnits(TDM& dm) {
    // Each check lists the units it finds broken, by a text that names them.
    const QList<std::pair<QString, QString>> checks = {
        {QStringLiteral("medical record of a missing patient "),
         QStringLiteral("SELECT CODPAC FROM PRONTUARIO WHERE CODPAC NOT IN "
                        "(SELECT PAC_CODPACIENTE FROM PACIENTE)")},
        {QStringLiteral("charge of a missing patient "),
         QStringLiteral("SELECT CodCli FROM PAGAMENTOS WHERE CodCli NOT IN "
                        "(SELECT PAC_CODPACIENTE FROM PACIENTE)")},
        {QStringLiteral("patient without exactly its medical record "),
         QStringLiteral("SELECT p.PAC_CODPACIENTE FROM PACIENTE p WHERE (SELECT COUNT(*) FROM "
                        "PRONTUARIO r WHERE r.CODPAC = p.PAC_CODPACIENTE AND r.PRONT = "
                        "p.PAC_PACIENTE) <> 1")},
        {QStringLiteral("patient without exactly its charges "),
         QStringLiteral("SELECT p.PAC_CODPACIENTE FROM PACIENTE p WHERE (SELECT COUNT(*) FROM "
                        "PAGAMENTOS g WHERE g.CodCli = p.PAC_CODPACIENTE AND g.NomeCli = "
                        "p.PAC_PACIENTE AND g.CodConsulta IS NULL) <> ?")},
        {QStringLiteral("consultation charge without its appointment "),
         QStringLiteral("SELECT g.Chave FROM PAGAMENTOS g WHERE g.CodConsulta IS NOT NULL AND "
                        "NOT EXISTS (SELECT 1 FROM AGENDACONSULTA a WHERE a.AGE_CONTROLE = "
                        "g.CodConsulta AND a.AGE_CODPACIENTE = g.CodCli)")},
        // Also what a reused code leaves: a deleted patient's appointment (whose charge went
        // with the patient) passed on to the next patient given that code.
        {QStringLiteral("appointment of a present patient without its charge "),
         QStringLiteral("SELECT a.AGE_CONTROLE FROM AGENDACONSULTA a WHERE a.AGE_CODPACIENTE IN "
                        "(SELECT PAC_CODPACIENTE FROM PACIENTE) AND (SELECT COUNT(*) FROM "
                        "PAGAMENTOS g WHERE g.CodConsulta = a.AGE_CONTROLE) <> 1")},
    };
    QStringList found;
    for (const auto& [what, sql] : checks) {
        // Only a query ending in '?' gets a parameter, unitCharges, which is the expected charge
        // count per patient. Any new check ending that way would receive the same value.
        const QVariantList params =
            sql.endsWith(QLatin1Char('?')) ? QVariantList{unitCharges} : QVariantList{};
        for (const QString& key : firstColumn(dm, sql, params))
            found << what + key;
    }
    return found;
}

// Each entry is the code and the name joined by a tab, in code order, so equal patient sets give
// equal lists.
QStringList patientsByCode(TDM& dm) {
    return firstColumn(dm, QStringLiteral("SELECT PAC_CODPACIENTE || '\t' || PAC_PACIENTE FROM "
                                          "PACIENTE ORDER BY PAC_CODPACIENTE"));
}
