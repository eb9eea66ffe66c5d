#pragma once

#include <QString>

class QAction;
class QMenuBar;
class QMainWindow;
class QTableView;
class QWidget;

// What shared windows and the subsystems may ask of the program's main window without
// depending on it: its menu entries, the entries' rights, the scaling switch. The main window
// registers itself while it exists; without one (tests, start-up) every question has a plain
// answer.
class MainWindowFace {
public:
    virtual ~MainWindowFace();

    // The main window of the run, or nullptr.
    static MainWindowFace* current();

    virtual QMainWindow* mainWindow() = 0;
    // A menu entry by object name ("MnConv", "MnCmdHorario", ...), or nullptr.
    virtual QAction* menuEntry(const QString& name) const = 0;
    // Rights on a menu entry: a denied entry is disabled, not hidden.
    virtual void setEntryAllowed(const QString& name, bool allowed) = 0;
    // Mirrors the menu entries' states onto the buttons and actions that follow them.
    virtual void MenuButVisiv() = 0;
    // The board's pages exist (the first show has run).
    virtual bool boardsCreated() const = 0;
    // The scaling switch "Redimensionar telas conforme a resolução do monitor".
    virtual bool scalingOn() const = 0;

protected:
    MainWindowFace();
    MainWindowFace(const MainWindowFace&) = delete;
    MainWindowFace& operator=(const MainWindowFace&) = delete;
};

// The main window as a parent for a new window, or nullptr.
QWidget* mainWindowWidget();
// The main window's width, or 0 without one.
int mainWindowWidth();

// Grows a window by the main window's scaling rule when it is shown.
void CalculaTamanhoJanela(QWidget* window);
// Scales a grid's columns from `firstColumn` on and its title row by the main window's factors.
void AjustaGridScala(QTableView* grid, int firstColumn, double xScale, double yScale);
