/*
 * Wraps the data module's Consultas query for the booked-consultations window. The constructor
 * registers the query and its column labels. open() rebinds it to one professional and date and
 * remembers both, so the same list can be read again, and current() reads the appointment at the
 * query's cursor. professionalName runs a one-off lookup through a fresh query. setStatus writes
 * one appointment's status inside a transaction, tells Changed from Gone by the number of rows
 * written, and only after a commit calls the optional network notifier.
 */
#include "scheduling/consultas.h"

#include "data/dataset.h"

#include <QSqlQuery>

ConsultasData::ConsultasData(TDM& dm)
    : m_dm(dm) {
    // Every later member reads the list through this pointer, so Consultas() depends on the
    // constructor having stored it.
    m_consultas = m_dm.addDataSet(QStringLiteral("Consultas"));
    // Keys are the field names the list query selects; TipoCons is the alias that query gives the
    // type's name. Field names are read as Latin-1 and labels as UTF-8 because the labels carry
    // accented letters.
    const QList<std::pair<const char*, const char*>> labels = {{"AGE_HORARIO", "Horário"},
                                                               {"PAC_PACIENTE", "Paciente/Cliente"},
                                                               {"PAC_DATANASCIMENTO", "Data/Nasc."},
                                                               {"AGE_STATUS", "Status da Consulta"},
                                                               {"TipoCons", "Tipo"}};
    for (const auto& [field, label] : labels)
        m_consultas->setDisplayLabel(QString::fromLatin1(field), QString::fromUtf8(label));
}

// The professional binds to the first placeholder and the date to the second. The COALESCE calls
// turn gaps from the two LEFT JOINs into empty strings. The ordering lists two patients booked in
// the same slot alphabetically.
SqlStatement ConsultasData::listQuery(const QString& professional, const QDate& date) {
    return {QStringLiteral(
                "SELECT AGE_HORARIO, AGE_CODPACIENTE, PAC_PACIENTE, PAC_DATANASCIMENTO, "
                "AGE_CONSULTADO, AGE_STATUS, MED_MEDICO, MED_CRM, AGE_DATACONSULTA, AGE_CONTROLE, "
                "AGE_CODTIPO, AGE_CODMEDICO, COALESCE(CON_CODCONVENIO, '') AS CON_CODCONVENIO, "
                "COALESCE(CON_CONVENIO, '') AS CON_CONVENIO, COALESCE(TIP_TIPO, '') AS TipoCons "
                "FROM AGENDACONSULTA "
                "INNER JOIN MEDICO ON AGE_CODMEDICO = MED_CODMEDICO "
                "INNER JOIN PACIENTE ON AGE_CODPACIENTE = PAC_CODPACIENTE "
                "LEFT JOIN CONVENIO ON PAC_CODCONVENIO = CON_CODCONVENIO "
                "LEFT JOIN TIPOCONSULTA ON AGE_CODTIPO = TIP_CODTIPCONS "
                "WHERE AGE_CODMEDICO = ? AND AGE_DATACONSULTA = ? "
                "ORDER BY AGE_HORARIO, PAC_PACIENTE"),
            {professional, date}};
}

SqlStatement ConsultasData::professionalQuery(const QString& professional) {
    return {QStringLiteral("SELECT MED_MEDICO FROM MEDICO "
                           "LEFT JOIN ESPECIALIDADE ON MED_CODESPECIALIDADE = ESP_CODESPECIALIDADE "
                           "WHERE MED_CODMEDICO = ?"),
            {professional}};
}

// A failed execution throws DataError carrying the query's error, while a lookup that finds no row
// yields nullopt. Callers can therefore tell an unknown code from a failed query; only the first
// column of the first row is read.
std::optional<QString> ConsultasData::professionalName(const QString& professional) const {
    const SqlStatement st = professionalQuery(professional);
    QSqlQuery q = m_dm.newQuery();
    if (!m_dm.ProcessaSQL(q, st.sql, false, st.params))
        throw DataError(QStringLiteral("Não foi possível consultar o profissional."),
                        q.lastError());
    if (!q.next())
        return std::nullopt;
    return q.value(0).toString();
}

// The statement is built before any member changes. Professional and date are stored so that a
// later reload can rebuild the same list without the window's controls.
void ConsultasData::open(const QString& professional, const QDate& date) {
    const SqlStatement st = listQuery(professional, date);
    m_professional = professional;
    m_date = date;
    m_consultas->Close();
    m_consultas->setSql(st.sql, st.params);
    m_consultas->Open();
}

// The result follows whatever row the query is positioned on, so the grid must have moved the
// cursor to the selected row first.
std::optional<AppointmentRef> ConsultasData::current() const {
    if (!m_consultas->Active() || m_consultas->IsEmpty())
        return std::nullopt;
    AppointmentRef a;
    a.patient = m_consultas->FieldByName(QStringLiteral("AGE_CODPACIENTE")).toString();
    a.professional = m_consultas->FieldByName(QStringLiteral("AGE_CODMEDICO")).toString();
    a.key = m_consultas->FieldByName(QStringLiteral("AGE_CONTROLE")).toLongLong();
    return a;
}

// The inner block ends the transaction and query before the notifier runs. For example, a key
// whose appointment another workstation deleted writes 0 rows, is rolled back and returns Gone
// without notifying anyone.
ConsultasData::StatusChange ConsultasData::setStatus(qint64 key, const QString& status) {
    {
        Transaction transaction(m_dm);
        QSqlQuery q = m_dm.newQuery();
        // Opened, not executed: the count of rows written is read from the statement.
        if (!m_dm.ProcessaSQL(
                q,
                QStringLiteral("UPDATE AGENDACONSULTA SET AGE_STATUS = ? WHERE AGE_CONTROLE = ?"),
                false, {status, key}))
            throw DataError(QStringLiteral("O status do agendamento não foi alterado."),
                            q.lastError());
        // The count is taken before finish() releases the statement.
        const int written = q.numRowsAffected();
        q.finish();
        if (written == 0) {
            transaction.rollback();
            return StatusChange::Gone;
        }
        // A failed commit throws with the transaction's error, so the notifier below is reached
        // only after a successful write.
        if (!transaction.commit())
            throw DataError(QStringLiteral("A gravação no banco de dados não foi concluída."),
                            m_dm.lastTransactionError());
    }
    if (RedeGravaDados)
        RedeGravaDados();
    return StatusChange::Changed;
}
