#pragma once

#include <QSize>
#include <QString>

class TComponentes;

// One command of the main window's menus and buttons.
struct MainActionDef {
    const char* name;     // the action's object name
    const char* caption;  // its caption
    const char* category; // the menu it belongs to
};

// Every command of the main window, in menu order.
const QList<MainActionDef>& mainActionDefs();
// The hint of a command (status tip and tool tip); empty for commands without one.
QString mainActionHint(const QString& name);
// Creates every command on the controller (disabled until a subsystem attaches a handler).
void registerMainActions(TComponentes& controller);

// Captions that follow the clinic's own titles (EMP_TIPOPROFISS and EMP_PROCEDATEND).
struct ClinicCaptions {
    QString profissionais;
    QString marcaConsulta;
    QString consultasMarcadas;
};
ClinicCaptions clinicCaptions(const QString& tipoProfiss, const QString& procedAtend);
// Puts those captions on the controller's actions.
void AlterarMenu(TComponentes& controller, const QString& tipoProfiss, const QString& procedAtend);

// Window scaling: the percentage by which other windows grow for a main window of this width
// (0 below 800 pixels), and a window's size grown by it.
double windowGrowthPercent(int mainWindowWidth);
QSize scaledWindowSize(const QSize& designSize, int mainWindowWidth);
