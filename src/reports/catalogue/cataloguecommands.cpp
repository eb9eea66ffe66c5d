/*
 * Runs the report menu commands of ReportCatalogue. Each command first passes reportUserCheck with
 * its menu entry, item text and menu path. It then builds a report engine and hands it to the
 * preview hook, or opens a window through one of the std::function hooks. The constructor fills
 * those hooks with defaults that callers may replace. Choices made in option dialogs are read back
 * from TComponentes::instance()->GBDItem1 after GroupBoxDialog returns. registerCatalogue binds
 * the controller's action names to these methods, capturing the catalogue and the controller by
 * reference, so both must outlive the handlers.
 */
#include "reports/catalogue/cataloguecommands.h"

#include "core/listcomp.h"
#include "core/traduz.h"
#include "data/base.h"
#include "data/dataset.h"
#include "registers/nbuscwin.h"
#include "reports/catalogue/labels.h"
#include "reports/catalogue/patientlistings.h"
#include "reports/catalogue/patientlistwindow.h"
#include "reports/catalogue/reportmessages.h"
#include "reports/catalogue/reportrows.h"
#include "reports/export/tableexport.h"
#include "reports/ui/loaddoc.h"
#include "reports/ui/reportoutput.h"

#include <QAction>
#include <QPointer>
#include <QTableView>

#include <numeric>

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
    // Sends the engine to the screen with default options, parented to the main window when that
    // hook is set and to no window otherwise.
    preview = [this](const report::ReportEngine& engine) {
        return report::printReport(engine, report::Destination::Screen, {},
                                   mainWindow ? mainWindow() : nullptr);
    };
    // The window is local and shown with exec(), so it is destroyed when the user closes it.
    openPatientList = [this](PatientListingKind kind) {
        PatientListWindow window(m_dm, kind, mainWindow ? mainWindow() : nullptr);
        window.exec();
    };
    labelGrid = [] {
        return gridInFront();
    };
    // Gives false when no document controller exists.
    loadDoc = [](report::ReportDoc& doc, bool designer) {
        report::DocController* docs = report::DocController::instance();
        return docs != nullptr && docs->LoadDoc(doc, designer);
    };
    // Opens the health plan table when it is present. Without a patient table nothing is shown at
    // all.
    openPatientBrowse = [this](const QString& reportCaption) {
        if (m_dm.TBConv != nullptr)
            m_dm.TBConv->Open();
        if (m_dm.TBPacient == nullptr)
            return;
        m_dm.TBPacient->Open();
        NewBuscWin(*m_dm.TBPacient, {}, {}, 1, QStringLiteral("Cliente"), reportCaption, true,
                   false, true, false, 0, 0, 1);
    };
    askBirthday = [this](bool withDay) {
        BirthdayDialog dialog(withDay, QDate::currentDate(), mainWindow ? mainWindow() : nullptr);
        return dialog.run();
    };
}

bool ReportCatalogue::userCheck(const QString& entry, const QString& item, const QString& menu) {
    return reportUserCheck(m_dm, entry, item, menu);
}

// Fails in three places: the user check, a failed listing (no engine), or a missing or refusing
// preview hook.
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

// Option 0 of the day-or-month choice means the day variant, so GBDItem1 == 0 becomes
// birthdays(true). Without a controller nothing runs and the result is false.
bool ReportCatalogue::PrintListAniverOPC() {
    if (!userCheck(QStringLiteral("MnRelAniver"), QStringLiteral("Aniversariantes"), clientsMenu()))
        return false;
    if (!GroupBoxDialog(QStringLiteral("PrintListAniverOPC")))
        return false;
    const TComponentes* controller = TComponentes::instance();
    return controller != nullptr && birthdays(controller->GBDItem1 == 0);
}

bool ReportCatalogue::birthdays(bool withDay) {
    // An unset askBirthday counts as a cancelled dialog.
    const std::optional<BirthdayChoice> choice = askBirthday ? askBirthday(withDay) : std::nullopt;
    if (!choice)
        return false;
    std::optional<report::ReportEngine> engine =
        birthdayListing(m_dm, withDay ? choice->day : std::nullopt, choice->month);
    if (!engine)
        return false;
    // An empty listing is reported to the user instead of being previewed, and counts as nothing
    // printed.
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
    // A missing hook still returns true once the user check has passed.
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

// Opens the same Completa listing as RelCliCompleta. Only the access entry and the item text
// differ.
bool ReportCatalogue::RelCliConv() {
    if (!userCheck(QStringLiteral("MnRelCliConv"),
                   QStringLiteral("Listagem de Clientes por Convênio"), clientsMenu()))
        return false;
    if (openPatientList)
        openPatientList(PatientListingKind::Completa);
    return true;
}

bool ReportCatalogue::MenuRelatEtiq() {
    if (!userCheck(QStringLiteral("MnRelEtiq"), QStringLiteral("Etiquetas para Mala Direta"),
                   clientsMenu()))
        return false;
    if (openPatientBrowse)
        openPatientBrowse(QStringLiteral("Et&iquetas"));
    return true;
}

namespace {

// For example, done 3 and total 10 gives "Processando registro Nº: 3 de 10".
QString labelProgressText(int done, int total) {
    return QStringLiteral("Processando registro Nº: ") + QString::number(done) +
           QStringLiteral(" de ") + QString::number(total);
}

} // namespace

bool ReportCatalogue::MenuRelatEtiqCli() {
    // The chosen option is kept for the end: option 1 opens the layout designer instead of
    // printing.
    const std::optional<int> kind = chooseReportOption(QStringLiteral("PrintListEtiqCliOPC"));
    if (!kind)
        return false;
    // A QPointer is used so the view reads as null if it is deleted while the labels are read.
    QPointer<QTableView> view = labelGrid ? labelGrid() : nullptr;
    if (view == nullptr || view->model() == nullptr) {
        MsgNotRelat();
        return false;
    }
    QList<int> rows;
    QStringList codes;
    {
        // GridData exists only in this block. Everything needed later, the row list and the
        // patient codes, is copied out before it ends.
        const GridData grid(view);
        if (grid.rowCount() == 0) {
            MsgNotRelat();
            return false;
        }
        rows = gridSelectedRows(grid);
        if (!GroupBoxDialog(QStringLiteral("ProssegExportOPC")))
            return false;
        const TComponentes* c = TComponentes::instance();
        // Option 1 replaces the selected rows with every row. For 4 rows, rows becomes 0, 1, 2, 3,
        // and the view's selection is widened to match.
        if (c != nullptr && c->GBDItem1 == 1) {
            rows.resize(grid.rowCount());
            std::iota(rows.begin(), rows.end(), 0);
            view->selectAll();
        }
        codes = grid.fieldValues(QStringLiteral("PAC_CODPACIENTE"), rows);
    }

    // The grid stays still while its rows are read, and is enabled again on every path.
    const bool wasEnabled = view->isEnabled();
    view->setEnabled(false);
    // A single label is read without a progress dialog, and the cancel callback then always
    // answers false.
    const bool withProgress = codes.size() > 1;
    if (withProgress) {
        ShowDialogProgress(true, false);
        interaction().progressSetLabel(labelProgressText(0, static_cast<int>(codes.size())));
    }
    const auto labels = labelRows(
        m_dm, codes,
        [withProgress](int done, int total) {
            if (!withProgress)
                return;
            interaction().progressSetLabel(labelProgressText(done, total));
            // The position is a whole percentage. For example, done 3 of total 8 gives 3*100/8 =
            // 37. A total of 0 shows 100 instead of dividing by zero.
            interaction().progressSetPosition(total > 0 ? done * 100 / total : 100);
        },
        [withProgress] { return withProgress && DialogProgressCancelled(); });
    // Cancellation is read before the progress dialog is closed.
    const bool cancelled = withProgress && DialogProgressCancelled();
    if (withProgress)
        CloseDialogProgress();
    if (view != nullptr)
        view->setEnabled(wasEnabled);
    if (cancelled)
        return false;
    // A failed read (no value) returns silently. A read that found no labels shows the not-found
    // message.
    if (!labels || (*labels)->rowCount() == 0) {
        if (labels)
            MsgNotRelat();
        return false;
    }
    report::ReportDoc doc = report::editableReport(
        QStringLiteral("RBEtiqCli"), labelLayout(),
        [source = *labels](report::ReportEngine& engine) { engine.addSource(source); });
    return loadDoc && loadDoc(doc, *kind == 1);
}

bool ReportCatalogue::RelatOPC(const QString& tipo) {
    if (tipo != QLatin1String("Cliente"))
        return false;
    if (!GroupBoxDialog(QStringLiteral("PrintCliOPC")))
        return false;
    const TComponentes* c = TComponentes::instance();
    // The current patient's code, empty when the patient table is missing or closed, is used only
    // by the fallback of option 3.
    const QString patient =
        m_dm.TBPacient != nullptr && m_dm.TBPacient->Active()
            ? m_dm.TBPacient->FieldByName(QStringLiteral("PAC_CODPACIENTE")).toString()
            : QString();
    // Without a controller the switch gets -1, which falls to the default and returns false.
    switch (c != nullptr ? c->GBDItem1 : -1) {
    case 0:
        runRoute(medicalRecordPrintAction(), false);
        return true;
    case 1:
        runRoute(medicalRecordPrintAction(), true);
        return true;
    case 2:
        runRoute(medicalRecordEditorAction());
        return true;
    case 3:
        // An unset consultationsOpen hook counts as a closed consultations window.
        if (consultationsOpen && consultationsOpen()) {
            // The consultations window shows the patient chosen here.
            if (TBuscWin* w = activeBuscWin())
                w->accept();
        } else {
            runRoute(QStringLiteral("RelHorMarq"), patient);
        }
        return true;
    case 4:
        runRoute(QStringLiteral("ExportTable"));
        return true;
    case 5:
        runRoute(QStringLiteral("FiltrarTable"));
        return true;
    case 6:
        return MenuRelatEtiqCli();
    case 7:
        return birthdays(true);
    case 8:
        return birthdays(false);
    case 9:
        runRoute(QStringLiteral("EnviaEmailPacientes"));
        return true;
    default:
        return false;
    }
}

// The RelatOPC handler takes its `tipo` from the data of the controller's RelatOPC action at the
// moment it fires.
void registerCatalogue(TComponentes& controller, ReportCatalogue& catalogue) {
    controller.addAction(QStringLiteral("MsgNotRelat"), notFoundMessage());
    controller.setHandler(QStringLiteral("MsgNotRelat"), [] { MsgNotRelat(); });
    controller.addAction(QStringLiteral("MenuRelatEtiqCli"),
                         QStringLiteral("Etiquetas para Mala Direta"));
    controller.setHandler(QStringLiteral("MenuRelatEtiq"),
                          [&catalogue] { catalogue.MenuRelatEtiq(); });
    controller.setHandler(QStringLiteral("MenuRelatEtiqCli"),
                          [&catalogue] { catalogue.MenuRelatEtiqCli(); });
    controller.setHandler(QStringLiteral("RelatOPC"), [&controller, &catalogue] {
        QAction* a = controller.action(QStringLiteral("RelatOPC"));
        catalogue.RelatOPC(a != nullptr ? a->data().toString() : QString());
    });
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
