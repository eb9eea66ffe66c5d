#include "reports/catalogue/cataloguecommands.h"

#include "core/listcomp.h"
#include "core/traduz.h"
#include "data/base.h"
#include "reports/catalogue/patientlistings.h"
#include "reports/catalogue/patientlistwindow.h"
#include "reports/ui/reportoutput.h"

namespace catalogue {

QString reportsMenu() {
    return QStringLiteral("Relatórios");
}

QString professionalsMenu() {
    return QStringLiteral("Relatórios/Profissionais da Clínica");
}

QString clientsMenu() {
    return QStringLiteral("Relatórios/Clientes");
}

ReportCatalogue::ReportCatalogue(TDM& dm)
    : m_dm(dm) {
    preview = [this](const report::ReportEngine& engine) {
        return report::printReport(engine, report::Destination::Screen, {},
                                   mainWindow ? mainWindow() : nullptr);
    };
    openPatientList = [this](PatientListingKind kind) {
        PatientListWindow window(m_dm, kind, mainWindow ? mainWindow() : nullptr);
        window.exec();
    };
    askBirthday = [this](bool withDay) {
        BirthdayDialog dialog(withDay, QDate::currentDate(), mainWindow ? mainWindow() : nullptr);
        return dialog.run();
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

QString ReportCatalogue::birthdaysNotFoundMessage() {
    return QStringLiteral("Dados não encontrados para o relatório!");
}

bool ReportCatalogue::PrintListAniverOPC() {
    if (!userCheck(QStringLiteral("MnRelAniver"), QStringLiteral("Aniversariantes"), clientsMenu()))
        return false;
    if (!GroupBoxDialog(QStringLiteral("PrintListAniverOPC")))
        return false;
    const TComponentes* controller = TComponentes::instance();
    return controller != nullptr && birthdays(controller->GBDItem1 == 0);
}

bool ReportCatalogue::birthdays(bool withDay) {
    const std::optional<BirthdayChoice> choice = askBirthday ? askBirthday(withDay) : std::nullopt;
    if (!choice)
        return false;
    std::optional<report::ReportEngine> engine =
        birthdayListing(m_dm, withDay ? choice->day : std::nullopt, choice->month);
    if (!engine)
        return false;
    if (listedRows(*engine) == 0) {
        ExibeMensagem(birthdaysNotFoundMessage(), mtInformation, mbOK);
        return false;
    }
    return preview && preview(*engine);
}

bool ReportCatalogue::RelCliResumida() {
    if (!userCheck(QStringLiteral("MnRelCliResumida"), QStringLiteral("Listagem Resumida"),
                   clientsMenu()))
        return false;
    if (openPatientList)
        openPatientList(PatientListingKind::Resumida);
    return true;
}

bool ReportCatalogue::RelCliCompleta() {
    if (!userCheck(QStringLiteral("MnRelCliCompleta"), QStringLiteral("Listagem Completa"),
                   clientsMenu()))
        return false;
    if (openPatientList)
        openPatientList(PatientListingKind::Completa);
    return true;
}

bool ReportCatalogue::RelCliConv() {
    if (!userCheck(QStringLiteral("MnRelCliConv"),
                   QStringLiteral("Listagem de Clientes por Convênio"), clientsMenu()))
        return false;
    if (openPatientList)
        openPatientList(PatientListingKind::Completa);
    return true;
}

void registerCatalogue(TComponentes& controller, ReportCatalogue& catalogue) {
    controller.setHandler(QStringLiteral("RelEspec"), [&catalogue] { catalogue.RelEspec(); });
    controller.setHandler(QStringLiteral("RelConv"), [&catalogue] { catalogue.RelConv(); });
    controller.setHandler(QStringLiteral("RelProfiss"), [&catalogue] { catalogue.RelProfiss(); });
    controller.setHandler(QStringLiteral("RelProfissEspec"),
                          [&catalogue] { catalogue.RelProfissEspec(); });
    controller.setHandler(QStringLiteral("RelCliResumida"),
                          [&catalogue] { catalogue.RelCliResumida(); });
    controller.setHandler(QStringLiteral("RelCliCompleta"),
                          [&catalogue] { catalogue.RelCliCompleta(); });
    controller.setHandler(QStringLiteral("RelCliConv"), [&catalogue] { catalogue.RelCliConv(); });
    controller.setHandler(QStringLiteral("PrintListAniverOPC"),
                          [&catalogue] { catalogue.PrintListAniverOPC(); });
}

} // namespace catalogue
