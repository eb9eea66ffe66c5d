/*
 * Builds the register listings. Each RegisterListing value maps to one SELECT through statementOf
 * and to one fixed layout through listingOf. registerListing reads the clinic record first, then
 * the listing rows, and binds both to a report engine. The clinic's professional title from that
 * record becomes the caption of the professional-name column. The first failed statement ends the
 * build with nullopt.
 */
#include "reports/catalogue/registerlistings.h"

#include "data/base.h"
#include "reports/catalogue/fixedlisting.h"
#include "reports/catalogue/reportrows.h"

namespace catalogue {

// Both branches use the trimmed title: " Dentista " gives "Dentista.:", and a blank title gives
// the fixed caption.
QString professionalCaption(const QString& title) {
    return title.trimmed().isEmpty() ? QStringLiteral("Médico/Terapêuta")
                                     : title.trimmed() + QStringLiteral(".:");
}

QString especialidadesSql() {
    return QStringLiteral("SELECT ESP_CODESPECIALIDADE, ESP_ESPECIALIDADE FROM ESPECIALIDADE "
                          "ORDER BY ESP_ESPECIALIDADE, ESP_CODESPECIALIDADE");
}

QString conveniosSql() {
    return QStringLiteral("SELECT CON_CODCONVENIO, CON_CONVENIO FROM CONVENIO "
                          "ORDER BY CON_CONVENIO, CON_CODCONVENIO");
}

namespace {

// A professional whose speciality was deleted still prints: the join keeps him, with no
// speciality.
const QString kProfessionals =
    QStringLiteral("SELECT MED_CODMEDICO, MED_MEDICO, MED_CRM, MED_CODESPECIALIDADE, "
                   "ESP_CODESPECIALIDADE, ESP_ESPECIALIDADE FROM MEDICO "
                   "LEFT JOIN ESPECIALIDADE ON ESP_CODESPECIALIDADE = MED_CODESPECIALIDADE ");

} // namespace

QString profissionaisSql() {
    // kProfessionals ends in a space, so the ORDER BY is appended directly; names that tie fall
    // back to the code, which keeps the order fixed.
    return kProfessionals + QStringLiteral("ORDER BY MED_MEDICO, MED_CODMEDICO");
}

QString profissionaisPorEspecialidadeSql() {
    // Those without a speciality form one group with an empty code, first on every engine.
    return kProfessionals + QStringLiteral("ORDER BY COALESCE(ESP_CODESPECIALIDADE, ''), "
                                           "MED_MEDICO, MED_CODMEDICO");
}

namespace {

// Each case sets a report name, a title and columns; every column names a field of the statement
// that statementOf pairs with the same listing, and professional is used only by the two
// professional listings.
FixedListing listingOf(RegisterListing listing, const QString& professional) {
    FixedListing l;
    switch (listing) {
    case RegisterListing::Especialidades:
        l.reportName = QStringLiteral("RelEspec");
        l.title = QStringLiteral("LISTAGEM DE ESPECIALIZAÇÃO");
        l.columns = {
            column(QStringLiteral("Cód. Espec."), QStringLiteral("ESP_CODESPECIALIDADE"), 12),
            column(QStringLiteral("Especialidade"), QStringLiteral("ESP_ESPECIALIDADE"), 40)};
        break;
    case RegisterListing::Convenios:
        l.reportName = QStringLiteral("RelConv");
        l.title = QStringLiteral("LISTAGEM DE CONVENIOS");
        l.columns = {column(QStringLiteral("Cód. Convênio"), QStringLiteral("CON_CODCONVENIO"), 14),
                     column(QStringLiteral("Convênio"), QStringLiteral("CON_CONVENIO"), 30)};
        break;
    case RegisterListing::Profissionais:
        l.reportName = QStringLiteral("RelProfiss");
        l.title = QStringLiteral("LISTAGEM DE PROFISSIONAIS");
        l.columns = {
            column(QStringLiteral("Código"), QStringLiteral("MED_CODMEDICO"), 7),
            column(professional, QStringLiteral("MED_MEDICO"), 36),
            column(QStringLiteral("Especialização"), QStringLiteral("ESP_ESPECIALIDADE"), 26),
            column(QStringLiteral("CRM"), QStringLiteral("MED_CRM"), 16)};
        break;
    case RegisterListing::ProfissionaisPorEspecialidade:
        l.reportName = QStringLiteral("RelProfissEspec");
        l.title = QStringLiteral("LISTAGEM DE PROFISSIONAIS POR ESPECIALIZAÇÃO");
        // The leading one-wide "-" is fixed text printed on each row, not a field.
        l.columns = {fixedText(QStringLiteral("-"), 1),
                     column(QStringLiteral("Código"), QStringLiteral("MED_CODMEDICO"), 7),
                     column(professional, QStringLiteral("MED_MEDICO"), 40),
                     column(QStringLiteral("CRM"), QStringLiteral("MED_CRM"), 20)};
        // The grouping is on ESP_CODESPECIALIDADE, the statement's first sort key, so each
        // speciality's professionals arrive together; the caption, the two fields and the flag are
        // passed to the group as given.
        l.group = ListingGroup{
            QStringLiteral("ESP_CODESPECIALIDADE"),
            QStringLiteral("Especialidade.:"),
            {QStringLiteral("ESP_CODESPECIALIDADE"), QStringLiteral("ESP_ESPECIALIDADE")},
            true};
        break;
    }
    return l;
}

QString statementOf(RegisterListing listing) {
    switch (listing) {
    case RegisterListing::Especialidades:
        return especialidadesSql();
    case RegisterListing::Convenios:
        return conveniosSql();
    case RegisterListing::Profissionais:
        return profissionaisSql();
    case RegisterListing::ProfissionaisPorEspecialidade:
        return profissionaisPorEspecialidadeSql();
    }
    // Not reached for the four declared values; any other value gives an empty statement.
    return {};
}

} // namespace

std::optional<report::ReportEngine> registerListing(TDM& dm, RegisterListing listing) {
    // The clinic record is read first; if that read fails, the listing's statement is never run.
    auto company = companyRows(dm);
    if (!company)
        return std::nullopt;
    auto rows = readRows(dm, QString::fromLatin1(RowsSource), statementOf(listing));
    if (!rows)
        return std::nullopt;
    QString title;
    // Only the first company row supplies the title; with no row the caption falls back to the
    // fixed one.
    if ((*company)->rowCount() > 0)
        title = (*company)->value(0, QStringLiteral("EMP_TIPOPROFISS")).toString();
    report::ReportEngine engine(fixedListingLayout(listingOf(listing, professionalCaption(title))));
    // Both sources go to the engine, the company before the rows.
    engine.addSource(*company);
    engine.addSource(*rows);
    return engine;
}

} // namespace catalogue
