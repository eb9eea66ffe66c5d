#include "reports/catalogue/registerlistings.h"

#include "data/base.h"
#include "data/dialect.h"
#include "reports/catalogue/fixedlisting.h"

#include <QSqlQuery>
#include <QSqlRecord>

namespace catalogue {

std::optional<std::shared_ptr<report::MemorySource>>
readRows(TDM& dm, const QString& name, const QString& sql, const QVariantList& params) {
    QSqlQuery q = dm.newQuery();
    q.setForwardOnly(true);
    if (!dm.ProcessaSQL(q, sql, false, params))
        return std::nullopt;
    const QSqlRecord record = q.record();
    QStringList fields;
    for (int i = 0; i < record.count(); ++i)
        fields.append(record.fieldName(i).toUpper());
    auto source = std::make_shared<report::MemorySource>(name, fields);
    while (q.next()) {
        QVariantList values;
        values.reserve(fields.size());
        for (int i = 0; i < fields.size(); ++i)
            values.append(q.value(i));
        source->appendRow(std::move(values));
    }
    return source;
}

std::optional<std::shared_ptr<report::MemorySource>> companyRows(TDM& dm) {
    return readRows(dm, QString::fromLatin1(CompanySource),
                    QStringLiteral("SELECT EMP_EMPRESA, EMP_ENDERECO, EMP_BAIRRO, EMP_TELEFONE, "
                                   "EMP_CGC, EMP_CIDADE, EMP_ESTADO, EMP_CEP, EMP_INSCRICAO, "
                                   "EMP_TIPOPROFISS FROM EMPRESA"));
}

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
    return kProfessionals + QStringLiteral("ORDER BY MED_MEDICO, MED_CODMEDICO");
}

QString profissionaisPorEspecialidadeSql() {
    // Those without a speciality form one group with an empty code, first on every engine.
    return kProfessionals + QStringLiteral("ORDER BY COALESCE(ESP_CODESPECIALIDADE, ''), "
                                           "MED_MEDICO, MED_CODMEDICO");
}

namespace {

FixedListing listingOf(RegisterListing listing, const QString& professional) {
    switch (listing) {
    case RegisterListing::Especialidades:
        return {QStringLiteral("RelEspec"),
                QStringLiteral("LISTAGEM DE ESPECIALIZAÇÃO"),
                {column(QStringLiteral("Cód. Espec."), QStringLiteral("ESP_CODESPECIALIDADE"), 12),
                 column(QStringLiteral("Especialidade"), QStringLiteral("ESP_ESPECIALIDADE"), 40)},
                std::nullopt};
    case RegisterListing::Convenios:
        return {QStringLiteral("RelConv"),
                QStringLiteral("LISTAGEM DE CONVENIOS"),
                {column(QStringLiteral("Cód. Convênio"), QStringLiteral("CON_CODCONVENIO"), 14),
                 column(QStringLiteral("Convênio"), QStringLiteral("CON_CONVENIO"), 30)},
                std::nullopt};
    case RegisterListing::Profissionais:
        return {QStringLiteral("RelProfiss"),
                QStringLiteral("LISTAGEM DE PROFISSIONAIS"),
                {column(QStringLiteral("Código"), QStringLiteral("MED_CODMEDICO"), 7),
                 column(professional, QStringLiteral("MED_MEDICO"), 36),
                 column(QStringLiteral("Especialização"), QStringLiteral("ESP_ESPECIALIDADE"), 26),
                 column(QStringLiteral("CRM"), QStringLiteral("MED_CRM"), 16)},
                std::nullopt};
    case RegisterListing::ProfissionaisPorEspecialidade:
        return {QStringLiteral("RelProfissEspec"),
                QStringLiteral("LISTAGEM DE PROFISSIONAIS POR ESPECIALIZAÇÃO"),
                {fixedText(QStringLiteral("-"), 1),
                 column(QStringLiteral("Código"), QStringLiteral("MED_CODMEDICO"), 7),
                 column(professional, QStringLiteral("MED_MEDICO"), 40),
                 column(QStringLiteral("CRM"), QStringLiteral("MED_CRM"), 20)},
                ListingGroup{
                    QStringLiteral("ESP_CODESPECIALIDADE"),
                    QStringLiteral("Especialidade.:"),
                    {QStringLiteral("ESP_CODESPECIALIDADE"), QStringLiteral("ESP_ESPECIALIDADE")},
                    true}};
    }
    return {};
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
    return {};
}

} // namespace

std::optional<report::ReportEngine> registerListing(TDM& dm, RegisterListing listing) {
    auto company = companyRows(dm);
    if (!company)
        return std::nullopt;
    auto rows = readRows(dm, QString::fromLatin1(RowsSource), statementOf(listing));
    if (!rows)
        return std::nullopt;
    QString title;
    if ((*company)->rowCount() > 0)
        title = (*company)->value(0, QStringLiteral("EMP_TIPOPROFISS")).toString();
    report::ReportEngine engine(fixedListingLayout(listingOf(listing, professionalCaption(title))));
    engine.addSource(*company);
    engine.addSource(*rows);
    return engine;
}

} // namespace catalogue
