/*
 * Builds three patient listings (short, full and birthdays of a month) as fixed listings grouped
 * by health plan, together with the SQL that feeds them. Each entry point first reads the clinic's
 * record and then reads the rows into the "Registros" source. If either read fails it returns
 * nullopt; otherwise it returns an engine holding the layout and both sources. Each ORDER BY must
 * keep a plan's patients contiguous, because the group starts a new header whenever
 * CON_CODCONVENIO changes. patientCount counts the patients before reading, and listedRows counts
 * the rows an engine holds.
 */
#include "reports/catalogue/patientlistings.h"

#include "data/base.h"
#include "data/dialect.h"
#include "reports/catalogue/fixedlisting.h"
#include "reports/catalogue/reportrows.h"

#include <QSqlQuery>

namespace catalogue {

QString birthdaysSql(const SqlDialect& dialect, bool withDay) {
    const QString birth = QStringLiteral("PAC_DATANASCIMENTO");
    QString sql =
        QStringLiteral("SELECT PAC_CODPACIENTE, PAC_PACIENTE, PAC_DATANASCIMENTO, PAC_TELEFONE, "
                       "PAC_CODCONVENIO, CON_CODCONVENIO, CON_CONVENIO FROM PACIENTE "
                       "LEFT JOIN CONVENIO ON CON_CODCONVENIO = PAC_CODCONVENIO WHERE ");
    // When used, the day test comes before the month test, so the day must be bound first, as
    // birthdayListing does. dayOf and monthOf supply the database engine's own expression for each
    // date part.
    if (withDay)
        sql += dialect.dayOf(birth) + QStringLiteral(" = ? AND ");
    // The month test is always present. The ORDER BY then uses COALESCE to turn a missing plan
    // name into '', so those rows sort ahead of any named plan. Ordering by the plan code next
    // keeps two plans of one name in separate runs.
    sql += dialect.monthOf(birth) + QStringLiteral(" = ? ");
    // Patients of a deleted plan form one group with no code, first on every engine.
    sql += QStringLiteral("ORDER BY COALESCE(CON_CONVENIO, ''), CON_CODCONVENIO, PAC_PACIENTE, "
                          "PAC_CODPACIENTE");
    return sql;
}

QString patientsSql(bool withPlan, PatientOrder order) {
    QString sql = QStringLiteral(
        "SELECT PAC_CODPACIENTE, PAC_PACIENTE, PAC_DATACADASTRO, PAC_ENDERECO, PAC_BAIRRO, "
        "PAC_CIDADE, PAC_ESTADO, PAC_CEP, PAC_SEXO, PAC_DATANASCIMENTO, PAC_IDENTIDADE, PAC_CPF, "
        "PAC_TELEFONE, PAC_HOBBY, PAC_EMAIL, PAC_OBSERVACAO, PAC_CODCONVENIO, CON_CODCONVENIO, "
        "CON_CONVENIO FROM PACIENTE LEFT JOIN CONVENIO ON CON_CODCONVENIO = PAC_CODCONVENIO ");
    if (withPlan)
        sql += QStringLiteral("WHERE PAC_CODCONVENIO = ? ");
    sql += QStringLiteral("ORDER BY COALESCE(CON_CONVENIO, ''), CON_CODCONVENIO, ");
    // Rows are ordered by code, or by name with the code breaking ties between patients of one
    // name.
    sql += order == PatientOrder::Codigo ? QStringLiteral("PAC_CODPACIENTE")
                                         : QStringLiteral("PAC_PACIENTE, PAC_CODPACIENTE");
    return sql;
}

namespace {

ListingGroup byPlan() {
    // The group is keyed on the plan code. Its header prints the code and then the plan's name,
    // and captions stay in the page header.
    return ListingGroup{QStringLiteral("CON_CODCONVENIO"),
                        QStringLiteral("Convênio.:"),
                        {QStringLiteral("CON_CODCONVENIO"), QStringLiteral("CON_CONVENIO")},
                        false};
}

// One line per patient: code and name, birth date, telephone.
QList<ListingColumn> patientLine() {
    QList<ListingColumn> line{
        column(QStringLiteral("Código / Cliente"), QStringLiteral("PAC_CODPACIENTE"), 6),
        column({}, QStringLiteral("PAC_PACIENTE"), 40),
        column(QStringLiteral("Data de Nascimento"), QStringLiteral("PAC_DATANASCIMENTO"), 19,
               QStringLiteral("date")),
        column(QStringLiteral("Telefone"), QStringLiteral("PAC_TELEFONE"), 20)};
    // The first caption spans the code (6), the blank and the name (40): 6 + 1 + 40 = 47
    // characters.
    line[0].captionWidth = 47;
    return line;
}

FixedListing shortListing() {
    FixedListing l;
    l.reportName = QStringLiteral("RelCliResumida");
    l.title = QStringLiteral("LISTAGEM RESUMIDA DE CLIENTES");
    l.columns = patientLine();
    l.group = byPlan();
    return l;
}

// A block per patient; the labels are padded to one width so the values line up.
FixedListing fullListing() {
    // A label column is exactly as wide as its text, e.g. "Código / Cliente...:" takes 20
    // characters. The left labels are all 20 characters, so their values start at one place.
    const auto label = [](const QString& text) {
        return fixedText(text, static_cast<int>(text.size()));
    };
    FixedListing l;
    l.reportName = QStringLiteral("RelCliCompleta");
    l.title = QStringLiteral("LISTAGEM COMPLETA DE CLIENTES");
    l.columns = {label(QStringLiteral("Código / Cliente...:")),
                 column({}, QStringLiteral("PAC_CODPACIENTE"), 6),
                 column({}, QStringLiteral("PAC_PACIENTE"), 34),
                 label(QStringLiteral("Data Cadastro:")),
                 column({}, QStringLiteral("PAC_DATACADASTRO"), 10, QStringLiteral("date"))};
    ListingColumn observation = column({}, QStringLiteral("PAC_OBSERVACAO"), 68);
    // The observation wraps, which makes the detail band stretchable, so a long note makes its
    // record taller.
    observation.wrap = true;
    l.moreLines = {
        {label(QStringLiteral("Endereço...........:")),
         column({}, QStringLiteral("PAC_ENDERECO"), 40)},
        {label(QStringLiteral("Bairro.............:")),
         column({}, QStringLiteral("PAC_BAIRRO"), 30)},
        {label(QStringLiteral("Cidade.............:")),
         column({}, QStringLiteral("PAC_CIDADE"), 30), label(QStringLiteral("Estado:")),
         column({}, QStringLiteral("PAC_ESTADO"), 10), label(QStringLiteral("Cep.:")),
         column({}, QStringLiteral("PAC_CEP"), 10)},
        {label(QStringLiteral("Sexo...............:")), column({}, QStringLiteral("PAC_SEXO"), 3)},
        {label(QStringLiteral("Data de Nascimento.:")),
         column({}, QStringLiteral("PAC_DATANASCIMENTO"), 10, QStringLiteral("date")),
         label(QStringLiteral("Nº de Identidade.:")),
         column({}, QStringLiteral("PAC_IDENTIDADE"), 11), label(QStringLiteral("Nº do CPF.:")),
         column({}, QStringLiteral("PAC_CPF"), 14)},
        {label(QStringLiteral("Telefone...........:")),
         column({}, QStringLiteral("PAC_TELEFONE"), 20)},
        {label(QStringLiteral("Hobby..............:")),
         column({}, QStringLiteral("PAC_HOBBY"), 30)},
        {label(QStringLiteral("E-Mail.............:")),
         column({}, QStringLiteral("PAC_EMAIL"), 30)},
        {label(QStringLiteral("Observação.........:")), observation}};
    l.group = byPlan();
    return l;
}

FixedListing birthdays(int month) {
    FixedListing l;
    l.reportName = QStringLiteral("RelAniver");
    l.title = QStringLiteral("LISTAGEM DE ANIVERSÁRIANTES DO MÊS");
    // For example, month 3 gives the subtitle "Mês..: 3".
    l.subtitle = QStringLiteral("Mês..: %1").arg(month);
    l.columns = patientLine();
    l.group = byPlan();
    return l;
}

} // namespace

std::optional<report::ReportEngine> birthdayListing(TDM& dm, std::optional<int> day, int month) {
    auto company = companyRows(dm);
    if (!company)
        return std::nullopt;
    QVariantList params;
    // Parameters are bound day first and then month, matching the placeholder order in
    // birthdaysSql.
    if (day)
        params.append(*day);
    params.append(month);
    auto rows = readRows(dm, QString::fromLatin1(RowsSource),
                         birthdaysSql(dm.dialect(), day.has_value()), params);
    if (!rows)
        return std::nullopt;
    report::ReportEngine engine(fixedListingLayout(birthdays(month)));
    engine.addSource(*company);
    engine.addSource(*rows);
    return engine;
}

std::optional<report::ReportEngine> patientListing(TDM& dm, PatientListingKind kind,
                                                   const QString& planCode, PatientOrder order,
                                                   const ReadStep& step) {
    auto company = companyRows(dm);
    if (!company)
        return std::nullopt;
    QVariantList params;
    // An empty plan code lists every patient, with no WHERE clause and no parameter.
    if (!planCode.isEmpty())
        params.append(planCode);
    auto rows = readRows(dm, QString::fromLatin1(RowsSource),
                         patientsSql(!planCode.isEmpty(), order), params, step);
    if (!rows)
        return std::nullopt;
    // Any kind other than Completa gives the short listing.
    report::ReportEngine engine(
        fixedListingLayout(kind == PatientListingKind::Completa ? fullListing() : shortListing()));
    engine.addSource(*company);
    engine.addSource(*rows);
    return engine;
}

int patientCount(TDM& dm, const QString& planCode) {
    QSqlQuery q = dm.newQuery();
    QVariantList params;
    QString sql = QStringLiteral("SELECT COUNT(*) FROM PACIENTE");
    if (!planCode.isEmpty()) {
        sql += QStringLiteral(" WHERE PAC_CODCONVENIO = ?");
        // The plan code is converted by the dialect before it is bound.
        params << dm.dialect().toDatabase(planCode);
    }
    // Returns -1 when the statement fails or yields no row.
    if (!dm.ProcessaSQL(q, sql, false, params) || !q.next())
        return -1;
    return q.value(0).toInt();
}

int listedRows(const report::ReportEngine& engine) {
    const report::DataSource* rows = engine.sources().find(QString::fromLatin1(RowsSource));
    // Returns 0 when the engine has no source named RowsSource.
    return rows != nullptr ? rows->rowCount() : 0;
}

} // namespace catalogue
