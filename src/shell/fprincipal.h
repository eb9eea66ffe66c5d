#pragma once

#include "ui/mainwindowface.h"

#include <QMainWindow>
#include <QPointer>

#include <functional>

class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QSessionManager;
class QStackedWidget;
class QTimer;
class TComponentes;

// What the main window asks of the other subsystems during its show and close sequences.
// Each is optional: an empty function is skipped.
struct MainWindowHooks {
    std::function<bool()> isConnected;      // the database is open
    std::function<void()> ensureMachineId;  // compute this machine's identifier
    std::function<void()> inicialConfig;    // the configuration pass
    std::function<void()> startNotices;     // network notices on
    std::function<void()> stopNotices;      // notices off, receiver and worker stopped
    std::function<bool()> receivingNotice;  // a notice is being received right now
    std::function<void()> sendCloseAll;     // ask every workstation to close
    std::function<void()> clearLastConnect; // leave the workstation table's last connection
    std::function<void()> deletePendingNotices;
    std::function<void()> closeDatabase; // leave the workstation table and close
    // The automatic weekday backup, with its progress window; false when no archive was
    // written. The close waits for it: the close timers do not run meanwhile.
    std::function<bool()> saveBackup;
    std::function<void()> checkPageSize; // verify and repair when the page size is off
    std::function<void()> terminate;     // end the process (default: leave the event loop)
    // TimerTerminate's last resort (default: end the process at once).
    std::function<void()> endProcessNow;
};

// The program's main window: menus, the two button panels, the board's page and the status
// bar. Menu entries and buttons run the controller's actions.
class TClinicaJanelaMenuPrincipal : public QMainWindow, public MainWindowFace {
    Q_OBJECT

public:
    TClinicaJanelaMenuPrincipal(TComponentes& controller, MainWindowHooks hooks,
                                QWidget* parent = nullptr);
    ~TClinicaJanelaMenuPrincipal() override;

    // The main window of the run, or nullptr.
    static TClinicaJanelaMenuPrincipal* instance();

    QMainWindow* mainWindow() override { return this; }
    // A menu entry by object name ("MnConv", "MnCmdHorario", ...).
    QAction* menuEntry(const QString& name) const override;
    QList<QAction*> menuEntries() const { return m_entries; }
    // Rights on a menu entry: a denied entry is disabled, not hidden.
    void setEntryAllowed(const QString& name, bool allowed) override;
    QPushButton* button(const QString& name) const;
    QStackedWidget* pages() const { return m_pages; }

    // Mirrors the menu entries' states onto the buttons and actions that follow them.
    void MenuButVisiv() override;
    bool boardsCreated() const override { return QuadrosCreate; }

    // Close without asking (set by shutdown paths and network requests; never cleared).
    bool FecharAgora = false;
    bool AjustaTela = false;
    bool QuadrosCreate = false;
    double AppXScale = 1.0;
    double AppYScale = 1.0;

    // The private message from another copy of the program: 0 closes now, 1 asks every
    // workstation to close.
    void privateMessage(int parameter);
    // The scaling switch "Redimensionar telas conforme a resolução do monitor".
    bool scalingOn() const override;
    void toggleScaling();

    QTimer* timerFecharAgora() const { return m_timerFecharAgora; }
    QTimer* timerClose() const { return m_timerClose; }
    QTimer* timerTerminate() const { return m_timerTerminate; }

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAction* addEntry(QMenu* menu, const QString& entryName, const QString& actionName,
                      const QString& caption = {});
    void buildMenus();
    void buildPanels();
    void buildStatusBar();
    void updateEntry(QAction* entry);
    void updateClock();
    void updateLockPanels();
    void finalStep();
    void exitBackup();
    void commitData(QSessionManager& manager);
    void showAbout();

    TComponentes& m_controller;
    MainWindowHooks m_hooks;
    QList<QAction*> m_entries;
    QList<QPushButton*> m_buttons;
    QStackedWidget* m_pages = nullptr;
    QAction* m_resizeForms = nullptr;
    QLabel* m_hintPanel = nullptr;
    QLabel* m_clockPanel = nullptr;
    QList<QLabel*> m_lockPanels;
    QTimer* m_timerFecharAgora = nullptr;
    QTimer* m_timerClose = nullptr;
    QTimer* m_timerTerminate = nullptr;
    QTimer* m_clock = nullptr;
    bool m_shown = false;
    bool m_closing = false;
    bool m_backingUp = false;
    bool m_finalStepDone = false;
    bool m_numLock = false;
    bool m_capsLock = false;
    bool m_insert = true;
    bool m_scrollLock = false;
};
