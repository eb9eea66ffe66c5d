#include "reports/catalogue/cataloguecommands.h"

#include "core/listcomp.h"
#include "data/base.h"
#include "reports/ui/reportoutput.h"

namespace catalogue {

QString reportsMenu() {
    return QStringLiteral("Relatórios");
}

QString professionalsMenu() {
    return QStringLiteral("Relatórios/Profissionais da Clínica");
}

ReportCatalogue::ReportCatalogue(TDM& dm)
    : m_dm(dm) {
    preview = [this](const report::ReportEngine& engine) {
        return report::printReport(engine, report::Destination::Screen, {},
                                   mainWindow ? mainWindow() : nullptr);
    };
}

bool ReportCatalogue::userCheck(const QString& entry, const QString& item, const QString& menu) {
    if (m_dm.UserMayRun && !m_dm.UserMayRun(entry))
        return false;
    if (m_dm.LogAccess)
        m_dm.LogAccess(item, menu);
    return true;
}

bool ReportCatalogue::runRegisterListing(RegisterListing listing, const QString& entry,
                                         const QString& item, const QString& menu) {
    if (!userCheck(entry, item, menu))
        return false;
    std::optional<report::ReportEngine> engine = registerListing(m_dm, listing);
    if (!engine)
        return false;
    return preview && preview(*engine);
}

bool ReportCatalogue::RelEspec() {
    return runRegisterListing(RegisterListing::Especialidades, QStringLiteral("MnRelEspec"),
                              QStringLiteral("Listagem de Especializações"), reportsMenu());
}

bool ReportCatalogue::RelConv() {
    return runRegisterListing(RegisterListing::Convenios, QStringLiteral("MnRelConv"),
                              QStringLiteral("Listagem de Convênios"), reportsMenu());
}

bool ReportCatalogue::RelProfiss() {
    return runRegisterListing(RegisterListing::Profissionais, QStringLiteral("MnRelProfiss"),
                              QStringLiteral("Listagem de Profissionais"), professionalsMenu());
}

bool ReportCatalogue::RelProfissEspec() {
    return runRegisterListing(
        RegisterListing::ProfissionaisPorEspecialidade, QStringLiteral("MnRelProfissEspec"),
        QStringLiteral("Listagem de Profissionais por Especialização"), professionalsMenu());
}

void registerCatalogue(TComponentes& controller, ReportCatalogue& catalogue) {
    controller.setHandler(QStringLiteral("RelEspec"), [&catalogue] { catalogue.RelEspec(); });
    controller.setHandler(QStringLiteral("RelConv"), [&catalogue] { catalogue.RelConv(); });
    controller.setHandler(QStringLiteral("RelProfiss"), [&catalogue] { catalogue.RelProfiss(); });
    controller.setHandler(QStringLiteral("RelProfissEspec"),
                          [&catalogue] { catalogue.RelProfissEspec(); });
}

} // namespace catalogue
