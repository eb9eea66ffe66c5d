/*
 * Runs the schedule's report commands. Each asks for an interval, then the options it needs, reads
 * its rows and shows or loads the report. The dialogs, preview, document loading and plan picker
 * are std::function members that the constructor sets to defaults and that callers may replace.
 * The hooks to the consultations window, the board and the patient picker start empty, and each
 * call checks a hook before using it. interval() writes the confirmed interval and its title into
 * the shared period when one is attached, and registerScheduleListings ties the controller's
 * actions to these methods.
 */
#include "scheduling/listings/listingcommands.h"

#include "core/listcomp.h"
#include "core/traduz.h"
#include "data/base.h"
#include "registers/pickdialogs.h"
#include "reports/catalogue/cataloguecommands.h"
#include "reports/catalogue/reportmessages.h"
#include "reports/ui/loaddoc.h"
#include "reports/ui/reportoutput.h"

#include <QAction>

TScheduleListings::TScheduleListings(TDM& dm)
    : m_dm(dm) {
    // mainWindow is read at each call, not at construction, so a window set later is still used.
    const auto parent = [this]() -> QWidget* {
        return mainWindow ? mainWindow() : nullptr;
    };
    // intervalStart is read when the dialog opens, so hooks set after construction take effect.
    askInterval = [this, parent]() -> std::optional<MDateTime> {
        DateTimeDialog dialog(m_dm, intervalStart, {}, parent());
        return dialog.run();
    };
    preview = [parent](const report::ReportEngine& engine) {
        return report::printReport(engine, report::Destination::Screen, {}, parent());
    };
    loadDoc = [](report::ReportDoc& doc, bool designer) {
        report::DocController* docs = report::DocController::instance();
        // With no document controller the load gives false instead of dereferencing null.
        return docs != nullptr && docs->LoadDoc(doc, designer);
    };
    pickPlan = [this]() {
        return BuscConv(m_dm);
    };
}

QString TScheduleListings::patientQuestion() {
    return QStringLiteral("Deseja filtrar os resultados por um cliente específico?");
}

std::optional<MDateTime> TScheduleListings::interval() {
    std::optional<MDateTime> chosen = askInterval ? askInterval() : std::nullopt;
    // A cancelled dialog leaves the shared period and its title as they were.
    if (chosen && period != nullptr) {
        period->interval = *chosen;
        period->titulo = PreencherTitulo(*chosen);
    }
    return chosen;
}

namespace {

QDateTime startOf(const MDateTime& m) {
    return QDateTime(m.DataInicial, interval::toMinute(m.HoraInicial));
}

QDateTime endOf(const MDateTime& m) {
    return QDateTime(m.DataFinal, interval::toMinute(m.HoraFinal));
}

} // namespace

bool TScheduleListings::RelHorMarq(const QString& patient) {
    if (!catalogue::reportUserCheck(m_dm, QStringLiteral("MnRelHorMarq"),
                                    QStringLiteral("Listagem dos Agendamentos"),
                                    catalogue::professionalsMenu()))
        return false;
    const std::optional<MDateTime> chosen = interval();
    if (!chosen)
        return false;
    // Each option list may be cancelled, and any cancel ends the command with false before a query
    // runs.
    const std::optional<int> order =
        catalogue::chooseReportOption(QStringLiteral("PrintListHorMarcOPC"));
    if (!order)
        return false;
    const std::optional<int> status =
        catalogue::chooseReportOption(QStringLiteral("StatusConsOPC"));
    if (!status)
        return false;
    const std::optional<int> byPlan = catalogue::chooseReportOption(QStringLiteral("ConvConsOPC"));
    if (!byPlan)
        return false;

    schedulelistings::AppointmentQuery query;
    query.start = startOf(*chosen);
    query.end = endOf(*chosen);
    query.professional = chosen->Codigo.trimmed();
    // Index 1 orders by patient; any other index orders by date and time.
    query.order = *order == 1 ? schedulelistings::AppointmentOrder::Patient
                              : schedulelistings::AppointmentOrder::DateTime;
    // Indexes 0 to 2 are cast straight to StatusFilter; any other index gives StatusFilter::None,
    // which adds no status condition.
    query.status = *status >= 0 && *status < 3
                       ? static_cast<schedulelistings::StatusFilter>(*status)
                       : schedulelistings::StatusFilter::None;
    // Index 0 limits the listing to one plan, and cancelling the picker cancels the whole report.
    if (*byPlan == 0) {
        const std::optional<QString> plan = pickPlan ? pickPlan() : std::nullopt;
        if (!plan)
            return false;
        query.plan = *plan;
    }
    if (!patient.isEmpty()) {
        // The browse window's report options name their patient.
        query.patient = patient;
    } else if (ExibeMensagem(patientQuestion(), mtConfirmation, mbYesNo) == mrYes) {
        // The picker starts on the consultations window's patient when that window is open, else
        // on the patient of the board's current appointment, else on an empty code.
        QString current;
        if (consultationsOpen && consultationsOpen() && consultationsPatient)
            current = consultationsPatient();
        else if (boardPatient)
            current = boardPatient();
        const std::optional<QString> picked = pickPatient ? pickPatient(current) : std::nullopt;
        if (!picked)
            return false;
        query.patient = *picked;
    }

    const std::optional<report::ReportEngine> engine =
        schedulelistings::appointmentListing(m_dm, query, PreencherTitulo(*chosen));
    // A failed query and an empty listing both return false; only the empty one shows the no-data
    // message.
    bool shown = false;
    if (engine) {
        if (catalogue::listedRows(*engine) == 0)
            catalogue::MsgNotRelat();
        else
            shown = preview && preview(*engine);
    }
    // The consultations window shows its own list again.
    if (consultationsOpen && consultationsOpen() && consultationsReload)
        consultationsReload();
    return shown;
}

bool TScheduleListings::RelHorBloq() {
    if (!catalogue::reportUserCheck(m_dm, QStringLiteral("MnRelHorBloq"),
                                    QStringLiteral("Listagem de Horários Bloqueados"),
                                    catalogue::professionalsMenu()))
        return false;
    const std::optional<MDateTime> chosen = interval();
    if (!chosen)
        return false;
    const std::optional<int> kind =
        catalogue::chooseReportOption(QStringLiteral("PrintListHorBloqOPC"));
    if (!kind)
        return false;
    // Set by blockedHoursSources to the number of blocks read.
    int blocks = 0;
    std::optional<report::SourceSet> sources = schedulelistings::blockedHoursSources(
        m_dm, startOf(*chosen), endOf(*chosen), chosen->Codigo.trimmed(), &blocks);
    if (!sources)
        return false;
    // With no blocks, the report is neither printed nor opened in the designer.
    if (blocks == 0) {
        catalogue::MsgNotRelat();
        return false;
    }
    const QString title = PreencherTitulo(*chosen);
    report::ReportDoc doc =
        report::editableReport(QStringLiteral("RBHorBloq"), schedulelistings::blockedHoursLayout(),
                               [sources = *sources, title](report::ReportEngine& engine) {
                                   engine.setSources(sources);
                                   engine.setText(QStringLiteral("LBTitHorBloq"), title);
                               });
    // Index 1 opens the layout designer; any other index prints.
    return loadDoc && loadDoc(doc, *kind == 1);
}

bool TScheduleListings::MenuRelatGeralAgendOPC() {
    if (!GroupBoxDialog(QStringLiteral("PrintAgendOPC")))
        return false;
    const TComponentes* c = TComponentes::instance();
    // With no controller instance the index is -1, which falls to the default and returns false.
    switch (c != nullptr ? c->GBDItem1 : -1) {
    case 0:
        return RelHorMarq();
    case 1:
        return RelHorBloq();
    case 2:
        // Cases 2 to 5 hand over to other routes and return true whatever the route does.
        catalogue::runRoute(QStringLiteral("SelProntCli"));
        return true;
    case 3:
        catalogue::runRoute(QStringLiteral("ReceitaCli"), QStringLiteral("1"));
        return true;
    case 4:
        catalogue::runRoute(QStringLiteral("EnviaEmailPacientes"));
        return true;
    case 5:
        catalogue::runRoute(QStringLiteral("EmitCobrAgend"));
        return true;
    default:
        return false;
    }
}

void registerScheduleListings(TComponentes& controller, TScheduleListings& listings) {
    controller.setHandler(QStringLiteral("RelHorMarq"), [&controller, &listings] {
        // The browse window's report options pass their patient's code.
        QAction* a = controller.action(QStringLiteral("RelHorMarq"));
        // The data is read and then cleared, so a later trigger from the menu, which carries no
        // patient, does not reuse this one.
        const QString patient = a != nullptr ? a->data().toString() : QString();
        if (a != nullptr)
            a->setData({});
        listings.RelHorMarq(patient);
    });
    controller.setHandler(QStringLiteral("RelHorBloq"), [&listings] { listings.RelHorBloq(); });
    controller.setHandler(QStringLiteral("MenuRelatGeralAgendOPC"),
                          [&listings] { listings.MenuRelatGeralAgendOPC(); });
}
