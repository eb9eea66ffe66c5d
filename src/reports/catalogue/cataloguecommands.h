#pragma once

#include "reports/catalogue/birthdaydialog.h"
#include "reports/catalogue/patientlistings.h"
#include "reports/catalogue/registerlistings.h"

#include <QString>

#include <functional>
#include <optional>

class QTableView;
class QWidget;
class TComponentes;
class TDM;

namespace report {
struct ReportDoc;
}

// The "Relatórios" menu's commands: each checks the user's right and logs the access, reads
// its rows and prints through the report engine.
namespace catalogue {

class ReportCatalogue {
public:
    explicit ReportCatalogue(TDM& dm);

    // The window the reports' windows open over (none: the screen).
    std::function<QWidget*()> mainWindow;
    // Shows a fixed report: the engine's preview window unless replaced (tests keep the
    // laid-out report instead).
    std::function<bool(const report::ReportEngine&)> preview;

    // The four register listings, previewed. False when the user may not run the command or
    // a statement failed.
    bool RelEspec();
    bool RelConv();
    bool RelProfiss();
    bool RelProfissEspec();

    // "Aniversariantes": the choice between a day and a month ("PrintListAniverOPC"), then
    // birthdays().
    bool PrintListAniverOPC();
    // The birthday dialog (day and month, or month only), then the listing of that day or
    // month, previewed; "Dados não encontrados para o relatório!" when nobody has a birthday
    // then. False when cancelled or nothing was printed.
    bool birthdays(bool withDay);
    // Asks the birthday dialog: the dialog over the main window unless replaced.
    std::function<std::optional<BirthdayChoice>(bool withDay)> askBirthday;
    static QString birthdaysNotFoundMessage();

    // "Listagem Resumida", "Listagem Completa" and "Listagem de Clientes por Convênio": the
    // patient listing window of that kind (the last two the full listing).
    bool RelCliResumida();
    bool RelCliCompleta();
    bool RelCliConv();
    // Opens the patient listing window: modally over the main window unless replaced.
    std::function<void(PatientListingKind)> openPatientList;

    // "Etiquetas para Mala Direta": the patients' browse window, whose report button
    // ("Et&iquetas") offers the labels among its options.
    bool MenuRelatEtiq();
    // Opens the patients' browse window with that report button caption (NewBuscWin unless
    // replaced).
    std::function<void(const QString& reportCaption)> openPatientBrowse;

    // The labels of the grid in front: "PrintListEtiqCliOPC", "ProssegExportOPC", then one
    // label per selected patient (all rows when chosen), printed or in the layout designer.
    // "Dados não encontrados para o relatório." when no patient has a label.
    bool MenuRelatEtiqCli();
    // The grid the labels come from: the grid in front unless replaced.
    std::function<QTableView*()> labelGrid;
    // Runs an editable report through the document controller (designer or print) unless
    // replaced.
    std::function<bool(report::ReportDoc&, bool designer)> loadDoc;

    // The browse window's report options ("PrintCliOPC"), for `tipo` "Cliente" only, over the
    // patient the browse window has positioned the patient table on.
    bool RelatOPC(const QString& tipo);
    // Whether the consultations window is open (its browse window then closes with OK to show
    // the patient there).
    std::function<bool()> consultationsOpen;

    // The medical record's print and text editor (routes of RelatOPC); the print's data says
    // whether the layout designer opens.
    static QString medicalRecordPrintAction() { return QStringLiteral("ImprimeProntuario"); }
    static QString medicalRecordEditorAction() { return QStringLiteral("EditorProntuario"); }

private:
    bool runRegisterListing(RegisterListing listing, const QString& entry, const QString& item,
                            const QString& menu);
    bool userCheck(const QString& entry, const QString& item, const QString& menu);

    TDM& m_dm;
};

// The menu paths the access log names.
QString reportsMenu();
QString professionalsMenu();
QString clientsMenu();

// Connects the controller's report actions to the catalogue.
void registerCatalogue(TComponentes& controller, ReportCatalogue& catalogue);

} // namespace catalogue
