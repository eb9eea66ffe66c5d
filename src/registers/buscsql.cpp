/*
 * Turns the browse windows' choices into SQL and supplies their fixed lists and texts. planBusca
 * folds a BuscOptions into a BuscPlan: a table filter, a list filter, an order and a state query.
 * Each is a condition with placeholders, assembled by the local add helpers, which join the
 * non-empty pieces with AND and append their bound values in the same order. The column lists,
 * search fields and column move feed the grid, and the caption helpers format its counts.
 * fetchAbas reads the tab lists on a connection cloned under a unique name, then removes that
 * connection once nothing uses it.
 */
#include "registers/buscsql.h"

#include "data/dialect.h"

#include <QAtomicInt>
#include <QSqlDatabase>
#include <QSqlQuery>

// Exact, case-sensitive match; any other text, empty included, gives Outro.
BuscTipo buscTipo(const QString& tipo) {
    if (tipo == QLatin1String("Cliente"))
        return BuscTipo::Cliente;
    if (tipo == QLatin1String("Cobranca"))
        return BuscTipo::Cobranca;
    return BuscTipo::Outro;
}

namespace {

// An empty piece is skipped together with its values, so placeholders and values stay in step:
// adding "A = ?" {1} and then "B = ?" {2} gives "A = ? AND B = ?" with {1, 2}.
void add(SqlCondition& c, const QString& sql, const QVariantList& params = {}) {
    if (sql.isEmpty())
        return;
    if (!c.sql.isEmpty())
        c.sql += QStringLiteral(" AND ");
    c.sql += sql;
    c.params += params;
}

// The parentheses keep an OR inside the other condition from mixing with the surrounding ANDs.
void add(SqlCondition& c, const SqlCondition& other) {
    if (!other.isEmpty())
        add(c, QStringLiteral("(%1)").arg(other.sql), other.params);
}

// Patients who have an appointment with professional S and belong to plan I.
SqlCondition patientTabConditions(const BuscOptions& o) {
    // Each non-empty tab caption adds one subquery bound to it; with both empty the result is
    // empty.
    SqlCondition c;
    if (!o.S.isEmpty())
        add(c,
            QStringLiteral("PAC_CODPACIENTE IN (SELECT AGE_CODPACIENTE FROM AGENDACONSULTA, "
                           "MEDICO WHERE MED_MEDICO = ? AND AGE_CODMEDICO = MED_CODMEDICO)"),
            {o.S});
    if (!o.I.isEmpty())
        add(c,
            QStringLiteral("PAC_CODCONVENIO IN (SELECT CON_CODCONVENIO FROM CONVENIO WHERE "
                           "CON_CONVENIO = ?)"),
            {o.I});
    return c;
}

// The non-blank test is ANDed after `where`, so an empty `where` gives "SELECT DISTINCT PAC_ESTADO
// FROM PACIENTE WHERE PAC_ESTADO <> '' ORDER BY PAC_ESTADO" with no values.
SqlCondition stateQueryFor(bool charges, const SqlCondition& where) {
    const QString column = charges ? QStringLiteral("EstadoSacado") : QStringLiteral("PAC_ESTADO");
    const QString table = charges ? QStringLiteral("COBRANCAS") : QStringLiteral("PACIENTE");
    SqlCondition c = where;
    add(c, column + QStringLiteral(" <> ''"));
    return {
        QStringLiteral("SELECT DISTINCT %1 FROM %2 WHERE %3 ORDER BY %1").arg(column, table, c.sql),
        c.params};
}

} // namespace

SqlCondition defaultStateQuery(bool charges) {
    return stateQueryFor(charges, {});
}

BuscPlan planBusca(const BuscOptions& o, const SqlDialect& d) {
    BuscPlan plan;
    plan.end = o.end;
    // When the start is after the end, the end becomes the day after the start: start 10 March and
    // end 1 March give 11 March, and that plan.end is the value bound below.
    if (o.dateOn && o.start.isValid() && o.end.isValid() && o.start > o.end)
        plan.end = o.start.addDays(1);
    const bool tabs = !o.S.isEmpty() || !o.I.isEmpty() || !o.D.isEmpty();
    // Any tab, a non-zero order or a non-zero situation sends the list through the query.
    plan.tablePath = !tabs && o.order == 0 && o.situation == 0;

    SqlCondition& w = plan.filter;
    SqlCondition& base = plan.tableFilter;
    // The filter box narrows the table and the list alike.
    add(base, o.userFilter);
    // Built once; used directly by the patient list and, inside a subquery, by the charge list.
    const SqlCondition patientTabs = patientTabConditions(o);
    if (!o.charges) {
        if (o.dateOn)
            add(base, QStringLiteral("PAC_DATANASCIMENTO >= ? AND PAC_DATANASCIMENTO <= ?"),
                {o.start, plan.end});
        // 1 binds "M", 2 binds "F"; any other value adds no sex condition.
        if (o.listagem == 1 || o.listagem == 2)
            add(base, QStringLiteral("PAC_SEXO = ?"),
                {o.listagem == 1 ? QStringLiteral("M") : QStringLiteral("F")});
        add(w, patientTabs);
        // The state tab D is left out here, so the state tab still lists every state of the
        // patients the other tabs keep.
        plan.stateSql = stateQueryFor(false, patientTabs);
        if (!o.D.isEmpty())
            add(w, d.equalsIgnoreCase(QStringLiteral("PAC_ESTADO"), QStringLiteral("?")), {o.D});
        // The table filter is ANDed after the tab and state conditions, so the list filter always
        // contains it and its values come last.
        add(w, base);
        if (o.order == 1)
            plan.orderBy = QStringLiteral("PAC_PACIENTE, PAC_DATANASCIMENTO");
        else if (o.order == 2)
            plan.orderBy = QStringLiteral("PAC_CODPACIENTE, PAC_DATANASCIMENTO");
    } else {
        add(base, o.cobrFilter);
        if (o.dateOn)
            add(base, QStringLiteral("DataVencimento >= ? AND DataVencimento <= ?"),
                {o.start, plan.end});
        // Any listagem other than 1, including 0, keeps only charges without a document date.
        add(base, o.listagem == 1 ? QStringLiteral("DataDoc IS NOT NULL")
                                  : QStringLiteral("DataDoc IS NULL"));
        add(base, o.filtraCobr);
        // A tab ties the charge to its patient.
        SqlCondition chargeTabs;
        // `tabs` also counts the state tab, so with only D set the inner condition is empty and
        // the subquery takes every patient.
        if (tabs) {
            SqlCondition inner = patientTabs;
            add(chargeTabs,
                QStringLiteral("BOL_CODCLIENTE IN (SELECT PAC_CODPACIENTE FROM PACIENTE%1)")
                    .arg(inner.isEmpty() ? QString() : QStringLiteral(" WHERE ") + inner.sql),
                inner.params);
        }
        add(w, chargeTabs);
        plan.stateSql = !o.S.isEmpty() || !o.I.isEmpty() ? stateQueryFor(true, chargeTabs)
                                                         : defaultStateQuery(true);
        if (!o.D.isEmpty())
            add(w, d.equalsIgnoreCase(QStringLiteral("EstadoSacado"), QStringLiteral("?")), {o.D});
        // Any other situation value adds no payment condition.
        if (o.situation == 1)
            add(w, QStringLiteral("DataPagamento IS NULL"));
        else if (o.situation == 2)
            add(w, QStringLiteral("DataPagamento IS NOT NULL"));
        add(w, base);
        if (o.order == 1)
            plan.orderBy = QStringLiteral("NomeSacado ASC, DataVencimento");
        else if (o.order == 2)
            plan.orderBy = QStringLiteral("ChaveBoleto DESC, DataVencimento");
    }
    // With neither professional nor plan tab, on either branch, the state query ends up
    // unfiltered.
    if (o.S.isEmpty() && o.I.isEmpty())
        plan.stateSql = defaultStateQuery(o.charges);
    return plan;
}

QString BuscColumn::line() const {
    // Tab-separated, e.g. {"PAC_CPF", 15, "CPF"} gives "PAC_CPF\t15\tCPF".
    return QStringLiteral("%1\t%2\t%3").arg(field).arg(width).arg(title);
}

QList<BuscColumn> patientColumns(bool selectionMode) {
    // The name comes first; in selection mode the check-box column is second, which moves every
    // later column one place right.
    QList<BuscColumn> c{{QStringLiteral("PAC_PACIENTE"), 40, QStringLiteral("Nome")}};
    if (selectionMode)
        c.append({QStringLiteral("Selected"), 5, QStringLiteral("Selecionar?")});
    c += QList<BuscColumn>{{QStringLiteral("PAC_CODPACIENTE"), 6, QStringLiteral("Código")},
                           {QStringLiteral("PAC_IDENTIDADE"), 20, QStringLiteral("Identidade")},
                           {QStringLiteral("PAC_CPF"), 15, QStringLiteral("CPF")},
                           {QStringLiteral("PAC_SEXO"), 1, QStringLiteral("Sexo")},
                           {QStringLiteral("PAC_ESTADOCIVIL"), 25, QStringLiteral("Estado Civil")},
                           {QStringLiteral("PAC_PROFISSAO"), 30, QStringLiteral("Profissão")},
                           {QStringLiteral("PAC_TELEFONE"), 20, QStringLiteral("Telefone")},
                           {QStringLiteral("PAC_ENDERECO"), 40, QStringLiteral("Endereço")},
                           {QStringLiteral("PAC_BAIRRO"), 20, QStringLiteral("Bairro")},
                           {QStringLiteral("PAC_CIDADE"), 30, QStringLiteral("Cidade")},
                           {QStringLiteral("PAC_CEP"), 10, QStringLiteral("CEP")},
                           {QStringLiteral("PAC_ESTADO"), 10, QStringLiteral("Estado")},
                           {QStringLiteral("PAC_PAI"), 40, QStringLiteral("Pai")},
                           {QStringLiteral("PAC_MAE"), 40, QStringLiteral("Mãe")}};
    return c;
}

QList<BuscColumn> chargeColumns() {
    return {{QStringLiteral("NomeSacado"), 40, QStringLiteral("Nome do Sacado")},
            {QStringLiteral("ChaveBoleto"), 6, QStringLiteral("Número do Registro da Cobrança")},
            {QStringLiteral("DataVencimento"), 10, QStringLiteral("Data do Vencimento")},
            {QStringLiteral("DataPagamento"), 10, QStringLiteral("Data de Pagamento")},
            {QStringLiteral("ValorBoleto"), 13, QStringLiteral("Valor Cobrado")},
            {QStringLiteral("ValorPago"), 13, QStringLiteral("Valor Pago")},
            {QStringLiteral("CNPJCPFSacado"), 19, QStringLiteral("CNPJ ou CPF")},
            {QStringLiteral("EnderecoSacado"), 40, QStringLiteral("Endereço")},
            {QStringLiteral("BairroSacado"), 20, QStringLiteral("Bairro")},
            {QStringLiteral("CidadeSacado"), 30, QStringLiteral("Cidade")},
            {QStringLiteral("CEPSacado"), 10, QStringLiteral("CEP")},
            {QStringLiteral("EstadoSacado"), 10, QStringLiteral("Estado")}};
}

QStringList searchFields(const QList<BuscColumn>& columns, bool charges) {
    // Titles never offered: "Estado" always, plus the check-box and sex columns for patients. A
    // repeated title keeps only its first place.
    QStringList left{QStringLiteral("Estado")};
    if (!charges)
        left << QStringLiteral("Selecionar?") << QStringLiteral("Sexo");
    QStringList out;
    for (const BuscColumn& c : columns)
        if (!left.contains(c.title) && !out.contains(c.title))
            out << c.title;
    return out;
}

bool moveColumnFirst(QList<BuscColumn>& columns, const QString& title) {
    // simplified() trims and collapses inner blanks on both sides, so " Estado  Civil " finds
    // "Estado Civil"; the first match moves, and the rest keep their order.
    const QString wanted = title.simplified();
    for (qsizetype i = 0; i < columns.size(); ++i)
        if (columns[i].title.simplified() == wanted) {
            columns.move(i, 0);
            return true;
        }
    return false;
}

QString recordGoneText() {
    return QStringLiteral("O registro selecionado não foi encontrado na tabela, ele pode ter sido "
                          "excluído por outro usuário na rede! A listagem foi atualizada.");
}

QString listCaption(int rows) {
    return QStringLiteral("Registros na listagem: %1. Selecione o registro desejado.").arg(rows);
}

QString selectionCaption(int rows, int selected) {
    return QStringLiteral("Registros na listagem: %1. Registros selecionados: %2")
        .arg(rows)
        .arg(selected);
}

AbasData fetchAbas(const QString& connectionName, bool charges, const QString& professionalCode,
                   const std::function<bool()>& stop) {
    // Connection names must be unique, and the atomic counter gives each call, on any thread, a
    // new one: "TavorineAbas-1", "TavorineAbas-2" and so on.
    static QAtomicInt serial;
    AbasData out;
    const QString name = QStringLiteral("TavorineAbas-%1").arg(serial.fetchAndAddRelaxed(1) + 1);
    {
        // The clone lives only in this block, because removeDatabase below needs every handle to
        // it gone.
        QSqlDatabase db = QSqlDatabase::cloneDatabase(connectionName, name);
        if (db.open()) {
            // An empty stop function counts as never stopped.
            auto stopped = [&] {
                return stop && stop();
            };
            QSqlQuery q(db);
            q.setForwardOnly(true);
            bool ok = true;
            QString sql = QStringLiteral("SELECT MED_MEDICO, MED_SEXO FROM MEDICO");
            if (!professionalCode.isEmpty())
                sql += QStringLiteral(" WHERE MED_CODMEDICO = ?");
            ok = q.prepare(sql + QStringLiteral(" ORDER BY MED_MEDICO"));
            // The code is bound only when the WHERE placeholder was added, so placeholders and
            // values match.
            if (!professionalCode.isEmpty())
                q.addBindValue(professionalCode);
            ok = ok && q.exec();
            while (ok && q.next())
                out.professionals.append({q.value(0).toString(), q.value(1).toString()});
            // Each later query runs only when the previous one succeeded and no stop was asked; a
            // stop leaves the lists read so far.
            if (ok && !stopped()) {
                ok = q.exec(
                    QStringLiteral("SELECT CON_CONVENIO FROM CONVENIO ORDER BY CON_CONVENIO"));
                while (ok && q.next())
                    out.plans << q.value(0).toString();
            }
            if (ok && !stopped()) {
                const SqlCondition states = defaultStateQuery(charges);
                ok = q.exec(states.sql);
                while (ok && q.next())
                    out.states << q.value(0).toString();
            }
            // ok needs all three queries to succeed and no stop at the end; error is set only when
            // a query failed.
            out.ok = ok && !stopped();
            if (!ok)
                out.error = q.lastError();
            // The query is released before close, so no statement still holds the connection.
            q = QSqlQuery();
            db.close();
        } else {
            out.error = db.lastError();
        }
    }
    // Runs outside the block, after the clone and its query are destroyed, because Qt warns when a
    // connection still in use is removed.
    QSqlDatabase::removeDatabase(name);
    return out;
}
