#pragma once

#include "scheduling/datetimedialog.h"
#include "scheduling/interval.h"
#include "scheduling/listings/schedulelistings.h"

#include <QString>

#include <functional>
#include <optional>

class QWidget;
class TComponentes;
class TDM;

namespace report {
struct ReportDoc;
}

// The schedule's report commands: "Listagem dos Agendamentos" (RelHorMarq), "Listagem de
// Horários Bloqueados" (RelHorBloq) and the board's "Relatórios do Agendamento"
// (MenuRelatGeralAgendOPC).
class TScheduleListings {
public:
    explicit TScheduleListings(TDM& dm);

    // The window the dialogs and previews open over (none: the screen).
    std::function<QWidget*()> mainWindow;
    // Where the interval dialog starts: the consultations window or the board.
    IntervalStartHooks intervalStart;
    // The interval dialog: DateTimeDialog over the main window unless replaced.
    std::function<std::optional<MDateTime>()> askInterval;
    // Shows a fixed report: the engine's preview unless replaced.
    std::function<bool(const report::ReportEngine&)> preview;
    // Runs an editable report through the document controller (designer or print) unless
    // replaced.
    std::function<bool(report::ReportDoc&, bool designer)> loadDoc;
    // The plan picker (BuscConv unless replaced): the chosen code, or nothing.
    std::function<std::optional<QString>()> pickPlan;
    // The patient browse window positioned on `current`: the chosen code, or nothing.
    std::function<std::optional<QString>(const QString& current)> pickPatient;
    // The consultations window: whether it is open, its current patient, and reading its
    // list again.
    std::function<bool()> consultationsOpen;
    std::function<QString()> consultationsPatient;
    std::function<void()> consultationsReload;
    // The patient of the board's current appointment (empty without one).
    std::function<QString()> boardPatient;
    // The period the listings share with the interval dialog and its title.
    ListingPeriod* period = nullptr;

    // "Listagem dos Agendamentos": the interval dialog, the order, status and plan lists, the
    // patient (`patient` when the browse window's report options gave one, else asked), then
    // the listing previewed; "Dados não encontrados para o relatório." when it is empty. True
    // when a report was shown.
    bool RelHorMarq(const QString& patient = {});
    // "Listagem de Horários Bloqueados": the interval dialog and "PrintListHorBloqOPC", then
    // the blocks with the service hours they affect, printed or in the layout designer.
    bool RelHorBloq();
    // "Relatórios do Agendamento": the choice "PrintAgendOPC" and the command it names.
    bool MenuRelatGeralAgendOPC();

    static QString patientQuestion();

private:
    std::optional<MDateTime> interval();

    TDM& m_dm;
};

// Connects the controller's actions RelHorMarq (an action's data may carry the browse
// window's patient), RelHorBloq and MenuRelatGeralAgendOPC.
void registerScheduleListings(TComponentes& controller, TScheduleListings& listings);
