#include "reports/catalogue/patientlistings.h"

#include "data/base.h"
#include "data/dialect.h"
#include "reports/catalogue/fixedlisting.h"
#include "reports/catalogue/reportrows.h"

namespace catalogue {

QString birthdaysSql(const SqlDialect& dialect, bool withDay) {
    const QString birth = QStringLiteral("PAC_DATANASCIMENTO");
    QString sql =
        QStringLiteral("SELECT PAC_CODPACIENTE, PAC_PACIENTE, PAC_DATANASCIMENTO, PAC_TELEFONE, "
                       "PAC_CODCONVENIO, CON_CODCONVENIO, CON_CONVENIO FROM PACIENTE "
                       "LEFT JOIN CONVENIO ON CON_CODCONVENIO = PAC_CODCONVENIO WHERE ");
    if (withDay)
        sql += dialect.dayOf(birth) + QStringLiteral(" = ? AND ");
    sql += dialect.monthOf(birth) + QStringLiteral(" = ? ");
    // Patients of a deleted plan form one group with no code, first on every engine.
    sql += QStringLiteral("ORDER BY COALESCE(CON_CONVENIO, ''), CON_CODCONVENIO, PAC_PACIENTE, "
                          "PAC_CODPACIENTE");
    return sql;
}

namespace {

FixedListing birthdays(int month) {
    FixedListing l;
    l.reportName = QStringLiteral("RelAniver");
    l.title = QStringLiteral("LISTAGEM DE ANIVERSÁRIANTES DO MÊS");
    l.subtitle = QStringLiteral("Mês..: %1").arg(month);
    l.columns = {column(QStringLiteral("Código / Cliente"), QStringLiteral("PAC_CODPACIENTE"), 6),
                 column({}, QStringLiteral("PAC_PACIENTE"), 40),
                 column(QStringLiteral("Data de Nascimento"), QStringLiteral("PAC_DATANASCIMENTO"),
                        19, QStringLiteral("date")),
                 column(QStringLiteral("Telefone"), QStringLiteral("PAC_TELEFONE"), 20)};
    l.columns[0].captionWidth = 47;
    l.group = ListingGroup{QStringLiteral("CON_CODCONVENIO"),
                           QStringLiteral("Convênio.:"),
                           {QStringLiteral("CON_CODCONVENIO"), QStringLiteral("CON_CONVENIO")},
                           false};
    return l;
}

} // namespace

std::optional<report::ReportEngine> birthdayListing(TDM& dm, std::optional<int> day, int month) {
    auto company = companyRows(dm);
    if (!company)
        return std::nullopt;
    QVariantList params;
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

int listedRows(const report::ReportEngine& engine) {
    const report::DataSource* rows = engine.sources().find(QString::fromLatin1(RowsSource));
    return rows != nullptr ? rows->rowCount() : 0;
}

} // namespace catalogue
