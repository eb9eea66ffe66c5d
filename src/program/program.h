#pragma once

#include "core/databasefile.h"
#include "core/databaselocator.h"
#include "core/listcomp.h"
#include "data/base.h"
#include "data/multiuser.h"
#include "scheduling/agendaconsulta.h"
#include "scheduling/interval.h"
#include "scheduling/medicalrecordwindow.h"
#include "scheduling/prescriptionwindow.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

struct PaymentsOpening;

class CalculatorWindow;

class QAction;
class RegisterRules;
class SchedulingRules;
class SingleInstance;
class TBackUp;
class TBooking;
class TBoard;
class TCobrancas;
class TCobrancasWindows;
class TClinicaJanelaMenuPrincipal;
class TConsultasMarcadas;
class TFormaPagtoRules;
class TFormasPagto;
class TPagamentos;
class TRegisters;
class TScheduleListings;
class TScheduleRegisters;
namespace report {
class DocController;
}
namespace catalogue {
class ReportCatalogue;
}

// The program's long-lived objects and the wiring between its subsystems: the controller, the
// data module, the database file's locating and choosing, the main window, the error handler.
class Program : public QObject {
    Q_OBJECT

public:
    explicit Program(QObject* parent = nullptr);
    ~Program() override;
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // Locates, creates when needed, opens and brings the database up to date. True when
    // connected.
    bool openDatabase();
    // The main window, created once the database is connected.
    TClinicaJanelaMenuPrincipal* createMainWindow();
    TClinicaJanelaMenuPrincipal* mainWindow() const { return m_window.get(); }

    // The configuration pass run when the main window shows and after the database changes.
    void InicialConfig();

    // Listens to later starts of the program (from before the database opens): each brings
    // this copy to the front; close requests reach the main window once it exists.
    void attachSingleInstance(SingleInstance& guard);
    // Restores and raises the main window, and raises the dialog in front of it, or the
    // dialog shown before it exists (the login, a question at start). A main window that is
    // closing without questions ends the program instead.
    void bringToFront();

    // Whether something asked the program to end (before or during the event loop).
    bool endRequested() const { return m_endRequested; }
    // Ends the program; tests replace it.
    std::function<void()> terminate;

    TComponentes& controller() { return m_controller; }
    TDM& dm() { return *m_dm; }
    DatabaseLocator& locator() { return m_locator; }
    DatabaseFile& databaseFile() { return *m_file; }
    MultiUser& multiUser() { return *m_multiUser; }
    // The appointment board of the main window (nullptr before the window exists).
    TBoard* board() const { return m_board.get(); }
    // Runs the editable reports (LoadDoc); the windows that print them reach it here.
    report::DocController& docs() { return *m_docs; }

    // The running version, major.minor.release.build (the build's unless set).
    QString runningVersion;
    // Compares two versions part by part: negative, zero or positive.
    static int compareVersions(const QString& a, const QString& b);
    // The two warnings of a database that this copy of the program must not use.
    static QString foreignDatabaseNotice(const QString& path, const QString& owner);
    static QString newerDatabaseNotice(const QString& path, const QString& version,
                                       const QString& running);

private:
    void wireDataModule();
    void wireErrorHandler();
    void wireRegisters();
    void wireBooking();
    // What the main window's "Cobranças" button runs (billing, from the booking and
    // consultations windows); nothing without the main window.
    QAction* billingAction() const;
    // The patient browse window positioned on `current`: the chosen patient, or nothing.
    std::optional<ChosenPatient> browsePatient(const QString& current);
    // The booked-consultations command and its window's refresh after notices.
    void wireConsultations();
    // The patient dialog over a patient; false when the patient is not registered.
    bool editPatient(const QString& code);
    // The payment forms' register: the dataset's rules and the "Formas de Pagamento" command.
    void wireBilling();
    // The payments window's commands (CtrlPag, EmitPag, "Emissão de Cobranças") and hooks.
    void wirePayments();
    // The bank charge registers (CONTACOBR, COBRANCAS): their rules, EmissCobr and the charge
    // list's choices.
    void wireCharges();
    PaymentsOpening currentOpening() const;
    // The board on the main window's page "Quadros": its commands, hooks and refreshes.
    void wireBoard();
    // The editable reports over the main window and the print configuration command.
    void wireReports();
    // The "Relatórios" menu's listings over the main window.
    void wireCatalogue();
    // The export and filter commands over the grid in front.
    void wireExport();
    void endProgram();
    // Logs the current user off (the disconnection line, the logon row removed) while the
    // database that holds them is still open.
    void logoffUser();
    bool openAt(const QString& path);
    // False when no archive was written.
    bool saveBackupWithProgress(const QString& path, const QString& connectionName);
    void alterarMenu();
    // Checks that this copy may use the database; false when the program is to end.
    bool checkOwnership(const QString& notice);
    QString clinicValue(const QString& field);

    TComponentes m_controller;
    std::unique_ptr<TDM> m_dm;
    DatabaseLocator m_locator;
    std::unique_ptr<DatabaseFile> m_file;
    std::unique_ptr<MultiUser> m_multiUser;
    std::unique_ptr<TClinicaJanelaMenuPrincipal> m_window;
    std::unique_ptr<RegisterRules> m_rules;
    std::unique_ptr<TRegisters> m_registers;
    std::unique_ptr<SchedulingRules> m_schedulingRules;
    std::unique_ptr<TScheduleRegisters> m_scheduleRegisters;
    std::unique_ptr<TFormaPagtoRules> m_formaPagtoRules;
    std::unique_ptr<TFormasPagto> m_formasPagto;
    std::unique_ptr<TPagamentos> m_pagamentos;
    std::unique_ptr<TCobrancas> m_cobrancas;
    std::unique_ptr<TCobrancasWindows> m_cobrancasWindows;
    std::unique_ptr<TBooking> m_booking;
    std::unique_ptr<TConsultasMarcadas> m_consultas;
    std::unique_ptr<TBoard> m_board;
    std::unique_ptr<report::DocController> m_docs;
    std::unique_ptr<catalogue::ReportCatalogue> m_catalogue;
    std::unique_ptr<TScheduleListings> m_scheduleListings;
    PrescriptionHooks m_prescriptionHooks;
    MedicalRecordHooks m_recordHooks;
    QPointer<CalculatorWindow> m_calculator;
    std::unique_ptr<TBackUp> m_backUp;
    // The listings' period: the interval dialog's values and the title PreencherTitulo makes.
    ListingPeriod m_listingPeriod;
    bool m_endRequested = false;
};
