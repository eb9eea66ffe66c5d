#pragma once

#include "core/interaction.h"

#include <QString>
#include <QVariant>

#include <optional>

class TDM;

// What the catalogue's reports say when they find nothing to print, and the option lists they
// ask with their own captions.
namespace catalogue {

// "Dados não encontrados para o relatório." in an information box (appointments, blocked hours,
// labels).
QString notFoundMessage();
void MsgNotRelat();

// The user check of a report command: false when the user's rights deny the menu entry
// `entry`; otherwise the access is logged ("item" in "menu") and true.
bool reportUserCheck(TDM& dm, const QString& entry, const QString& item, const QString& menu);

// The reports' own option lists: "PrintListHorMarcOPC", "StatusConsOPC", "ConvConsOPC",
// "PrintListHorBloqOPC" and "PrintListEtiqCliOPC" (an unknown name has no options).
ChoiceRequest reportOptions(const QString& name);
// The option the user picks in one of those lists (also left in GBDItem1), or nothing when
// the list was cancelled.
std::optional<int> chooseReportOption(const QString& name);

// Runs the controller's action `name` for a report option that leads to another part of the
// program (the medical record, prescriptions, e-mail, charges), `data` telling it what to do;
// while that part is not in the program (no handler) the user is told the option is not
// available yet. Does nothing when the user's rights disable the action.
void runRoute(const QString& name, const QVariant& data = {});
QString routeUnavailableMessage();

} // namespace catalogue
