/*
 * Builds the data module (m_dm), the document controller and the multi-user notifier, then
 * connects every window, rule set and command to them and to one command controller (m_controller)
 * by filling callback fields. The constructor wires what works without a database: locator
 * actions, file hooks, the data module's callbacks, the error handler, backup, skins and help.
 * openDatabase opens a file through the DatabaseFile object. createMainWindow, which builds
 * nothing while no database is connected, then builds the main window and wires registers,
 * billing, board, reports, catalogue and export in a fixed order, because later steps write hooks
 * into objects that earlier steps made. Most callbacks capture this and test m_window or m_board
 * for null, since they may run before those exist; endProgram sets m_endRequested, which the
 * callers check after each step.
 */
#include "program/program.h"

#include "access/accesscontrol.h"
#include "access/mailusercontrol.h"
#include "access/ui/registeraccess.h"
#include "billing/boletoprint.h"
#include "billing/cobrancas.h"
#include "billing/cobrancaswindow.h"
#include "billing/formapagtorules.h"
#include "billing/formaspagto.h"
#include "billing/pagamentos.h"
#include "billing/winpagtos.h"
#include "core/apppaths.h"
#include "core/brformat.h"
#include "core/machineid.h"
#include "core/mainactions.h"
#include "core/reginictrl.h"
#include "core/singleinstance.h"
#include "core/traduz.h"
#include "data/repair.h"
#include "data/schema.h"
#include "registers/buscsession.h"
#include "registers/nbuscfiles.h"
#include "registers/nbuscwin.h"
#include "registers/pickdialogs.h"
#include "registers/registerdialogs.h"
#include "registers/registerrules.h"
#include "reports/catalogue/cataloguecommands.h"
#include "reports/catalogue/reportmessages.h"
#include "reports/docsettings.h"
#include "reports/export/tableexport.h"
#include "reports/ui/loaddoc.h"
#include "reports/ui/reportoutput.h"
#include "scheduling/agendaconsulta.h"
#include "scheduling/board.h"
#include "scheduling/consultasform.h"
#include "scheduling/documentwindow.h"
#include "scheduling/listings/listingcommands.h"
#include "scheduling/medicalrecordwindow.h"
#include "scheduling/prescriptionwindow.h"
#include "scheduling/scheduleregisters.h"
#include "scheduling/schedulingrules.h"
#include "shell/fprincipal.h"
#include "ui/calculatorwindow.h"
#include "ui/errorhandler.h"
#include "utilities/backup/backupwiring.h"
#include "utilities/backup/restore.h"
#include "utilities/backup/savebackup.h"
#include "utilities/backup/ziparchive.h"
#include "utilities/cep/pegacep.h"
#include "utilities/help/help.h"
#include "utilities/help/helpwindow.h"
#include "utilities/mail/mailwiring.h"
#include "utilities/mail/ownsender.h"
#include "utilities/mail/remindermail.h"
#include "utilities/mail/supportmessage.h"
#include "utilities/photo/capturacamera.h"
#include "utilities/photo/fotoclick.h"
#include "utilities/photo/qtcamerasource.h"
#include "utilities/shortcut/desktopshortcut.h"
#include "utilities/shortcut/leftovers.h"
#include "utilities/skins/skinmanager.h"
#include "version.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QSqlQuery>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabBar>

namespace {

// Compared with the Programa column of the VERSAO row: a database whose owner differs is treated
// as foreign, and the same text is put into both user notices.
const QString kTitle = QStringLiteral("Tavorine");

} // namespace

Program::Program(QObject* parent)
    : QObject(parent)
    , m_dm(std::make_unique<TDM>())
    , m_docs(std::make_unique<report::DocController>()) {
    // Set before wireDataModule copies it into the data module and before wireBackUp receives it;
    // both read it only once, while the constructor runs.
    runningVersion = QStringLiteral(TAVORINE_VERSION);
    // The default ends the event loop with code 0. endProgram and the main window's terminate hook
    // both call it after setting m_endRequested, so a caller that is not inside the loop yet sees
    // the flag instead.
    terminate = [] {
        QCoreApplication::exit(0);
    };

    // Four callbacks in this order: create a file, open a path, back up a path, and let the user
    // choose another database. The fourth dereferences m_file, which exists only from the end of
    // this constructor, so the locator must not run it earlier.
    m_locator.setActions(DatabaseActions{
        [this](const QString& path) {
            // A new file gets the whole schema; it is opened for real right after.
            const bool ok = m_dm->ConfigDB(path);
            // Closing right after creation leaves the data module disconnected. A following openAt
            // on the same path therefore skips its early return for an already connected file and
            // runs the full open, with its failure reporting.
            m_dm->FechaBD();
            // Success needs both a ConfigDB that reports success and a file that exists on disk
            // afterwards.
            return ok && QFileInfo::exists(path);
        },
        [this](const QString& path) { return openAt(path); },
        [this](const QString& path) {
            // The live connection name goes to the backup only when this exact file is the one
            // currently open; for any other path the name is empty.
            const bool open = m_dm->Connected() && m_dm->ArqABS == path;
            saveBackupWithProgress(path, open ? m_dm->IBD().connectionName() : QString());
        },
        [this] { return m_file->SelBDOPC(true); },
    });

    // Keyed by this machine's id; the same id selects the notices that deletePendingNotices
    // removes later.
    m_multiUser = std::make_unique<MultiUser>(*m_dm, MaquinaID());
    m_multiUser->attach();
    // Tests of several workstations shorten the notices' intervals.
    if (const int ms = qEnvironmentVariableIntValue("TAVORINE_NOTICE_INTERVAL_MS"); ms > 0) {
        // qEnvironmentVariableIntValue gives 0 when the variable is unset or not a number, so only
        // a positive value gets here, and all three intervals take that same value: for example
        // 500 makes the first wait and both poll intervals 500 ms.
        m_multiUser->firstWaitMs = ms;
        m_multiUser->pollAloneMs = ms;
        m_multiUser->pollBusyMs = ms;
    }
    // The notifier asks through these callbacks instead of holding the window, so they stay valid
    // while m_window is created and destroyed.
    m_multiUser->mainWindowPresent = [this] {
        return m_window != nullptr;
    };
    m_multiUser->mainWindowClosing = [this] {
        // True only while the main window exists and has been flagged to close, as closeNow and
        // bringToFront use that flag.
        return m_window != nullptr && m_window->FecharAgora;
    };
    // Any visible top-level widget other than the main window makes this false. Without a main
    // window m_window.get() is null and matches nothing, so any visible widget at all counts.
    m_multiUser->onlyMainWindowOpen = [this] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w != m_window.get())
                return false;
        return true;
    };
    // Only raises the main window's FecharAgora flag; the window itself acts on it. With no main
    // window the request is dropped.
    m_multiUser->closeNow = [this] {
        if (m_window != nullptr)
            m_window->FecharAgora = true;
    };

    // DatabaseFile reaches the locator, the notifier, access control and the main window only
    // through these callbacks.
    DatabaseFileHooks fileHooks;
    // The logoff comes first because logoffUser does nothing once the data module is no longer
    // connected.
    fileHooks.FechaBD = [this] {
        logoffUser();
        m_multiUser->FechaBD();
    };
    fileHooks.stopNotifications = [this] {
        m_multiUser->SetAvisaRede(false);
    };
    fileHooks.startNotifications = [this] {
        m_multiUser->SetAvisaRede(true);
    };
    // The database file's ConfigDB goes through the locator, whose open action is openAt below.
    fileHooks.ConfigDB = [this] {
        return m_locator.AbreBancoDados();
    };
    fileHooks.hasMainWindow = [this] {
        return m_window != nullptr;
    };
    fileHooks.InicialConfig = [this] {
        InicialConfig();
    };
    // Without access control there are no user menus to switch off, and the call does nothing.
    fileHooks.releaseMainWindow = [] {
        if (AccessControl* access = AccessControl::instance())
            access->switchUserMenusOff();
    };
    // Without access control every command is allowed; with it, beginCommand decides for the item
    // and menu.
    fileHooks.checkAccess = [](const QString& item, const QString& menu) {
        AccessControl* access = AccessControl::instance();
        return access == nullptr || access->beginCommand(item, menu);
    };
    fileHooks.findFile = [](const QString& mask, const QString& fileTipo) {
        return NewBuscWinProcF(QString(), mask, fileTipo, true, true);
    };
    // A data module without a connection counter is treated as one workstation, that is, alone on
    // the database.
    fileHooks.workstations = [this] {
        return m_dm->GetDBConnectionsCount ? m_dm->GetDBConnectionsCount() : 1;
    };
    // The snapshot copies the open database to the target through the data module; the verify
    // callback checks a file by its path alone.
    fileHooks.snapshot = [this](const QString& target) {
        return SnapshotDatabase(*m_dm, target);
    };
    fileHooks.verify = [](const QString& path) {
        return VerificaBancoDados(path);
    };
    // Made only after fileHooks is complete; the hooks are passed together with the locator whose
    // actions were set above.
    m_file = std::make_unique<DatabaseFile>(m_locator, fileHooks);

    // The data, browse and file commands are registered on the controller before the main window
    // exists, so the window built later finds their actions.
    registerDataActions(m_controller, *m_dm);
    registerBrowse(m_controller, *m_dm);
    registerDatabaseFileActions(m_controller, *m_file);
    // Browse windows learn the open file's path from this; an empty text means no database is
    // connected.
    setBuscFilesOpenDatabaseProvider(
        [this] { return m_dm->Connected() ? m_dm->ArqABS : QString(); });
    // Sets the data module's callbacks; wireBoard later replaces EnableMainWindow with a version
    // that also looks at other open windows.
    wireDataModule();
    wireErrorHandler();
    // The backup wiring keeps the running version that was set at the start of this constructor.
    m_backUp = wireBackUp(m_controller, *m_dm, *m_multiUser, *m_file, runningVersion);
    // The applications menu's entry, made once; the help pages.
    registerShortcut(m_controller, *m_dm);
    registerHelp(m_controller);
    // The help pages are made here, after the help command is registered.
    help::CriarAjuda();
    // Skins: the shipped ones in the data folder, the command, the one of the settings.
    SkinHooks skinHooks;
    // The skins live in the "Skins" folder under the application data path; the same callback is
    // passed to installSkins and kept in skinHooks for the skin commands.
    skinHooks.folder = [] {
        return QDir(AplicationDataPath()).filePath(QStringLiteral("Skins"));
    };
    skinHooks.openUrl = [](const QString& url) {
        interaction().openDocument(url);
    };
    // The shipped skins are installed into the folder before the skin commands are registered and
    // before the skin of the settings is loaded from it.
    installSkins(skinHooks.folder());
    // The banks' plain logos in "CobrIMGs", beside any the clinic put there.
    boletoprint::installPlainLogos(boletoprint::logoFolder());
    registerSkins(m_controller, *m_dm, skinHooks);
    loadSkinAtStart();
    // With starting true (printing begins) the skins are turned off; with false they are turned on
    // again.
    report::printingHook() = [](bool starting) {
        if (starting)
            SkinManager::instance().DesativaSkins();
        else
            SkinManager::instance().AtivaSkins();
    };
    // Clears what ExcluirDownloads finds under the application data path on every start.
    ExcluirDownloads(AplicationDataPath());
    // The users' message window under its other name (no menu entry of its own).
    m_controller.setHandler(QStringLiteral("CorreioUser"), [this] {
        // The alias runs CorreioUsuarios only when that action exists and is enabled, so a user
        // without that right gets nothing from the alias either.
        if (QAction* a = m_controller.action(QStringLiteral("CorreioUsuarios"));
            a && a->isEnabled())
            a->trigger();
    });
    // The shortcut is created at every start; registerShortcut above only adds the command.
    shortcut::createAtStart();
    // A software path already stored in the settings is kept; only an empty one falls back to the
    // folder of this program.
    if (Config::SoftPath().isEmpty())
        Config::setSoftPath(programFolder());
    m_controller.Welcome = true;
}

// Logs off while the database is still connected, since logoffUser needs the connection; then
// stops the notifier's work, passing 10 to stopAndWait, before the objects its refresh hooks call
// are destroyed.
Program::~Program() {
    logoffUser();
    m_multiUser->stopAndWait(10);
    // The windows and rule sets go one by one: first consultations, board and schedule registers,
    // whose hooks reach into the others, then the rule sets, the registers and finally the main
    // window.
    m_consultas.reset();
    m_board.reset();
    m_scheduleRegisters.reset();
    m_schedulingRules.reset();
    m_registers.reset();
    m_rules.reset();
    m_window.reset();
    // Empty hooks, because every hook set in wireErrorHandler captures this; an error reported
    // after this point no longer calls into the destroyed Program.
    ApplicationErrorHandler::setHooks({});
}

// Gives the data module its ways back to the main window, the file dialogs and the end of the
// program without it holding any of them.
void Program::wireDataModule() {
    TDM& dm = *m_dm;
    dm.AlterarMenu = [this] {
        alterarMenu();
    };
    dm.MainWindowPresent = [this] {
        return m_window != nullptr;
    };
    // Re-enabling also activates the main window; the version set in wireBoard takes the focus
    // only when no other window is open.
    dm.EnableMainWindow = [this](bool enable) {
        if (m_window == nullptr)
            return;
        m_window->setEnabled(enable);
        if (enable)
            m_window->activateWindow();
    };
    // Percent is bounded to 0..100, then integer-divided by 10, so the bar gets 0..10: 57 becomes
    // 5, 130 becomes 10 and -4 becomes 0. Nothing happens without a main window or without a child
    // named ProgressPanel in its status bar.
    dm.StatusProgress = [this](int percent) {
        if (m_window == nullptr)
            return;
        if (auto* bar =
                m_window->statusBar()->findChild<QProgressBar*>(QStringLiteral("ProgressPanel")))
            bar->setValue(qBound(0, percent, 100) / 10);
    };
    dm.InicialConfig = [this] {
        InicialConfig();
    };
    // Reopens the current database through the database file.
    dm.ReabreBancoDados = [this] {
        m_file->ReabreBancoDados();
    };
    // The damaged-file dialog ends the program: the choice is for the next start.
    dm.SelBDOPC = [this] {
        // SelBDOPC takes false here, and true from the locator's own action and from
        // checkOwnership.
        m_file->SelBDOPC(false);
    };
    dm.EndProgram = [this] {
        endProgram();
    };
    // A copy taken now: a later change of runningVersion does not reach the data module.
    dm.runningVersion = runningVersion;
}

// The error handler never sees the data module or the window directly; each hook reads them at the
// time of the error.
void Program::wireErrorHandler() {
    ErrorHandlerHooks h;
    h.connected = [this] {
        return m_dm->Connected();
    };
    h.databaseFileName = [this] {
        return QDir::toNativeSeparators(m_dm->ArqABS);
    };
    // Returns the label from the first dataset in Edit or Insert state whose table matches
    // case-insensitively; an empty table name accepts any editing dataset. If no dataset is
    // editing, the label is empty.
    h.fieldLabel = [this](const QString& table, const QString& column) {
        for (TDataSet* ds : m_dm->dataSets()) {
            const bool editing =
                ds->State() == DataSetState::Edit || ds->State() == DataSetState::Insert;
            if (editing &&
                (table.isEmpty() || ds->tableName().compare(table, Qt::CaseInsensitive) == 0))
                return ds->displayLabel(column);
        }
        return QString();
    };
    // A damaged database goes to DecryptError with the data module.
    h.damagedDatabase = [this] {
        DecryptError(*m_dm);
    };
    h.endProgram = [this] {
        endProgram();
    };
    // Empty when no database is connected, when the EMPRESA query fails or when that table has no
    // row.
    h.clinicEmail = [this] {
        return clinicValue(QStringLiteral("EMP_EMAIL"));
    };
    h.reportFolder = [] {
        return AplicationDataPath();
    };
    // The message heading is filled from the data module with the given name and e-mail.
    h.messageHeading = [this](const QString& name, const QString& email) {
        return mail::PreencherMSG(*m_dm, name, email);
    };
    h.sendReport = [](const QString& subject, const QStringList& body, const QString& archive) {
        return mail::sendErrorReport(subject, body, archive);
    };
    // The file is stored in the archive under its bare name, without its folder, for example
    // C:\x\erro.txt as erro.txt.
    h.packFile = [](const QString& file, const QString& archive) {
        return ZipArchive::store(archive, file, QFileInfo(file).fileName());
    };
    // Error text is worded for the SQL dialect of the database in use.
    h.describe = [this](const std::exception& e) {
        return describeDataError(m_dm->dialect(), e);
    };
    // The user log takes the error only once the main window exists (the handler checks the
    // connection); AccessControl writes it only while a user is logged in.
    h.logError = [this](const QString& message) {
        // The log level passed is 3; without a main window or without access control the message
        // is not written to the user log.
        AccessControl* access = AccessControl::instance();
        if (m_window != nullptr && access != nullptr)
            access->writeLog(message, 3);
    };
    // Installed in the constructor, so errors met while the database opens already go through
    // these hooks.
    ApplicationErrorHandler::setHooks(h);
    // Errors met outside any command (a grid reading its rows) take the same way.
    m_dm->ReportError = [](std::exception_ptr e) {
        // A rethrowable exception_ptr is handed on, so these errors are handled by the same code
        // path as errors of commands.
        ApplicationErrorHandler::handleException(e);
    };
}

// The flag is set before terminate, so code that resumes after this call (main after openDatabase,
// InicialConfig after the login) can see the request even when no event loop is running yet.
void Program::endProgram() {
    m_endRequested = true;
    if (terminate)
        terminate();
}

// Both checks are needed: without access control there is no user, and without a connection the
// logoff would have nowhere to be written.
void Program::logoffUser() {
    AccessControl* access = AccessControl::instance();
    if (access != nullptr && m_dm->Connected())
        access->Logoff();
}

void Program::attachSingleInstance(SingleInstance& guard) {
    // A later start of the program raises whatever this copy shows, through bringToFront.
    connect(&guard, &SingleInstance::activationRequested, this, &Program::bringToFront);
    // Queued: the close sequence must not run inside the channel's own handler.
    connect(
        &guard, &SingleInstance::closeRequested, this,
        [this](int parameter) {
            // The parameter goes to the main window's private message handler; before the main
            // window exists the request is ignored.
            if (m_window != nullptr)
                m_window->privateMessage(parameter);
        },
        Qt::QueuedConnection);
}

void Program::bringToFront() {
    // A minimized window is restored first, because raise and activate alone leave it minimized.
    const auto raise = [](QWidget* w) {
        if (w->isMinimized())
            w->showNormal();
        w->raise();
        w->activateWindow();
    };
    if (m_window != nullptr) {
        // A main window already flagged to close is not raised; the request ends the program
        // instead.
        if (m_window->FecharAgora) {
            endProgram();
            return;
        }
        raise(m_window.get());
    }
    // A question waiting for an answer (before the main window or over it) is what the user
    // has to see; without the main window, whatever window the start shows.
    QWidget* front = QApplication::activeModalWidget();
    // With a main window, only a modal question is raised over it. Without one, the first visible
    // window in topLevelWidgets order is raised.
    if (front == nullptr && m_window == nullptr)
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->isWindow()) {
                front = w;
                break;
            }
    if (front != nullptr)
        raise(front);
}

bool Program::openAt(const QString& path) {
    // The same file already connected counts as opened, with no reconnect.
    if (m_dm->Connected() && m_dm->ArqABS == path)
        return true;
    // ConfigDB both opens the file and brings it to this version's structure; lastConfigOutcome
    // tells which failure happened.
    if (m_dm->ConfigDB(path))
        return true;
    // The file is sound but could not be brought to this version's structure: nothing was
    // changed, and the next start tries again.
    if (m_dm->lastConfigOutcome() == TDM::ConfigOutcome::UpgradeFailed) {
        // The upgrade error is shown as an application error, not through the damaged-file dialog.
        ApplicationErrorHandler::ApplicationEventsException(m_dm->lastUpgradeError());
        return false;
    }
    // Only a damaged file reaches the damaged-file dialog; a lock, a permission, an unreachable
    // server or a connection limit is told as it is.
    ReportOpenFailure(*m_dm);
    // Every failed open returns false after its report; the caller chooses what comes next.
    return false;
}

// Delegates to the database file, whose ConfigDB hook reaches the locator and then openAt; main
// checks endRequested afterwards, because the dialogs on the way may end the program.
bool Program::openDatabase() {
    return m_file->ConfigDB();
}

TClinicaJanelaMenuPrincipal* Program::createMainWindow() {
    // A second call returns the existing window; with no connection and no window it returns null
    // and builds nothing.
    if (m_window != nullptr || !m_dm->Connected())
        return m_window.get();
    // The main window reaches the database, notifier and backup only through these hooks.
    MainWindowHooks h;
    h.isConnected = [this] {
        return m_dm->Connected();
    };
    h.ensureMachineId = [] {
        MaquinaID();
    };
    h.inicialConfig = [this] {
        InicialConfig();
    };
    // Clears LastConnect for every row of REDEUSERS, not only this workstation's.
    h.clearLastConnect = [this] {
        QSqlQuery q = m_dm->newQuery();
        m_dm->ProcessaSQL(q,
                          QStringLiteral("UPDATE REDEUSERS SET LastConnect = NULL WHERE "
                                         "LastConnect IS NOT NULL"),
                          true);
    };
    // Removes notices left in REDEMSG for this machine's slot; it runs nothing while disconnected.
    h.deletePendingNotices = [this] {
        if (!m_dm->Connected())
            return;
        QSqlQuery q = m_dm->newQuery();
        // The slot values are bound as parameters: this machine's id and a null text.
        m_dm->ProcessaSQL(q, QStringLiteral("DELETE FROM REDEMSG WHERE Slot = ? OR Slot = ?"), true,
                          {MaquinaID(), QString()});
    };
    h.startNotices = [this] {
        m_multiUser->SetAvisaRede(true);
    };
    h.stopNotices = [this] {
        m_multiUser->stopAndWait(10);
    };
    // Tells the window whether the notifier's receiving thread is busy at that moment.
    h.receivingNotice = [this] {
        return m_multiUser->ThreadRecebe();
    };
    // Sends the FecharAgora notice with an empty first argument; on a receiving workstation
    // closeNow sets the same flag.
    h.sendCloseAll = [this] {
        m_multiUser->EnviaRedeMSG(QString(), QStringLiteral("FecharAgora"));
    };
    h.closeDatabase = [this] {
        logoffUser();
        m_multiUser->FechaBD();
    };
    h.saveBackup = [this] {
        // With no file path there is nothing to back up, and the hook reports success; otherwise
        // the result is whether the backup was written.
        return m_dm->ArqABS.isEmpty() || saveBackupWithProgress(m_dm->ArqABS, QString());
    };
    h.checkPageSize = [this] {
        // Page sizes belong to database files; a server has none to check.
        if (m_dm->dialect().isServer())
            return;
        QSqlQuery q = m_dm->newQuery();
        if (m_dm->ProcessaSQL(q, QStringLiteral("PRAGMA page_size"), false) && q.next() &&
            q.value(0).toInt() > 8192)
            MenuUtilRepara(*m_dm);
    };
    // Does what endProgram does, flag first and then terminate.
    h.terminate = [this] {
        m_endRequested = true;
        if (terminate)
            terminate();
    };
    // The window must exist before registerAccess, which receives its pointer.
    m_window = std::make_unique<TClinicaJanelaMenuPrincipal>(m_controller, h);
    AccessControl& access = registerAccess(m_controller, *m_dm, m_window.get());
    // Access control ends the program through endProgram, so m_endRequested is set before the
    // event loop stops.
    access.EndProgram = [this] {
        endProgram();
    };
    // The mail account and outbox commands; the user-control notices go through the outbox.
    mail::wireMail(m_controller, *m_dm, access.mail());
    // The reminder commands are wired once the mail commands exist.
    mail::wireReminders(m_controller, *m_dm);
    // The order matters: wireRegisters makes m_registers, m_scheduleRegisters, m_booking and
    // m_consultas, which wireBoard writes hooks into; wireBoard dereferences m_booking and
    // m_consultas without a check.
    wireRegisters();
    wireBilling();
    wireBoard();
    wireReports();
    wireCatalogue();
    wireExport();
    // The menu is adjusted last, once every handler is registered, from the clinic's profession
    // type and procedure settings.
    alterarMenu();
    return m_window.get();
}

// Reads the named column from the first EMPRESA row; the result is empty when disconnected, when
// the query fails or when the table is empty.
QString Program::clinicValue(const QString& field) {
    if (!m_dm->Connected())
        return {};
    QSqlQuery q = m_dm->newQuery();
    if (!m_dm->ProcessaSQL(q, QStringLiteral("SELECT ") + field + QStringLiteral(" FROM EMPRESA"),
                           false) ||
        !q.next())
        return {};
    return q.value(0).toString();
}

// Both settings are read fresh from EMPRESA each time; empty values go through when no database is
// connected.
void Program::alterarMenu() {
    AlterarMenu(m_controller, clinicValue(QStringLiteral("EMP_TIPOPROFISS")),
                clinicValue(QStringLiteral("EMP_PROCEDATEND")));
}

// Negative when a sorts before b, zero when equal, positive when after: InicialConfig reads below
// zero as a database last written by an older version and above zero as one written by a newer
// version.
int Program::compareVersions(const QString& a, const QString& b) {
    return compareVersionTexts(a, b);
}

// The path shown uses the platform's native separators.
QString Program::foreignDatabaseNotice(const QString& path, const QString& owner) {
    return QStringLiteral("O banco de dados ") + QDir::toNativeSeparators(path) +
           QStringLiteral(" pertence ao programa '") + owner +
           QStringLiteral("' e não pode ser utilizado pelo '") + kTitle + QStringLiteral("'.");
}

// Names the version stored in the database and the running one, so the user sees which one is
// newer.
QString Program::newerDatabaseNotice(const QString& path, const QString& version,
                                     const QString& running) {
    return QStringLiteral("O banco de dados ") + QDir::toNativeSeparators(path) +
           QStringLiteral(" foi atualizado pela versão ") + version + QStringLiteral(" do '") +
           kTitle + QStringLiteral("', mais nova que esta (") + running +
           QStringLiteral("). Atualize o programa antes de utilizar este banco de dados.");
}

// Remembers the open path, shows the notice and offers to choose another database. If the path is
// unchanged afterwards (the user answered no, or chose the same file) or nothing is connected, the
// program ends and false returns; only a different connected file returns true.
bool Program::checkOwnership(const QString& notice) {
    const QString before = m_dm->ArqABS;
    ExibeMensagem(notice, mtInformation, mbOK);
    if (ExibeMensagem(QStringLiteral("Deseja selecionar outro banco de dados?"), mtConfirmation,
                      mbYesNo) == mrYes)
        m_file->SelBDOPC(true);
    if (m_dm->ArqABS == before || !m_dm->Connected()) {
        endProgram();
        return false;
    }
    return true;
}

// Runs after each database opening and also from the data module and the file hooks; without a
// connection it does nothing.
void Program::InicialConfig() {
    if (!m_dm->Connected())
        return;
    // The version record.
    QString numVers;
    QString owner;
    {
        QSqlQuery q = m_dm->newQuery();
        // If the query fails or VERSAO has no row, numVers and owner stay empty, so the empty
        // owner differs from kTitle and the foreign-database notice follows.
        if (m_dm->ProcessaSQL(q, QStringLiteral("SELECT NumVers, Programa FROM VERSAO"), false) &&
            q.next()) {
            numVers = q.value(0).toString();
            owner = q.value(1).toString();
        }
    }
    // The regional formats stay Brazilian whatever the machine's (currency symbol included).
    BrFormat::install();

    // A newer program than the one that last wrote the database: record it, and drop the
    // document cache that older layouts filled.
    const int workstations = m_dm->GetDBConnectionsCount ? m_dm->GetDBConnectionsCount() : 1;
    // The version is recorded only when this workstation is alone, the database belongs to this
    // program and the stored version is older. With two workstations connected the update waits
    // for a later run of this method.
    if (workstations <= 1 && owner == kTitle && compareVersions(numVers, runningVersion) < 0) {
        QSqlQuery q = m_dm->newQuery();
        if (m_dm->ProcessaSQL(q, QStringLiteral("UPDATE VERSAO SET NumVers = ?"), true,
                              {runningVersion})) {
            // Keeps the check further down from treating the database as newer or older now that
            // the row holds the running version.
            numVers = runningVersion;
            // The cached documents are removed only when the update was written.
            QDir(docsFolder()).removeRecursively();
        }
    }
    // User control: the pending settings, the login, the rights (then the buttons follow).
    if (AccessControl* access = AccessControl::instance())
        access->InicialConfig();
    else if (m_window != nullptr)
        m_window->MenuButVisiv();
    // The login can end the program, for example through access control's EndProgram; nothing
    // below runs then.
    if (m_endRequested)
        return;
    m_dm->WinEnable();
    // A failure of the automatic backup is shown only after the login, once the main window is
    // enabled.
    showAutomaticBackupFailure();

    // A foreign database stops here whatever checkOwnership decides, so neither the board reading
    // nor the reminders start in this pass.
    if (owner != kTitle) {
        checkOwnership(foreignDatabaseNotice(m_dm->ArqABS, owner));
        return;
    }
    // A newer database does not return: when another file was chosen, or this one kept, the board
    // reading and reminders below still run, each guarded by m_endRequested and the connection.
    if (compareVersions(numVers, runningVersion) > 0)
        checkOwnership(newerDatabaseNotice(m_dm->ArqABS, numVers, runningVersion));
    // The board's first reading (and its reading after another database was chosen).
    if (m_board != nullptr && !m_endRequested && m_dm->Connected())
        m_board->rebuild();
    // Tomorrow's reminders, when the setting asks for them, in the background.
    if (!m_endRequested && m_dm->Connected())
        (void)mail::startReminders(*m_dm);
}

// Rule sets are installed before the dialogs made on them, and each save notifies the other
// workstations through the notifier.
void Program::wireRegisters() {
    AccessControl* access = AccessControl::instance();
    m_rules = std::make_unique<RegisterRules>(*m_dm, access);
    m_rules->install();
    m_rules->RedeGravaDados = [this] {
        m_multiUser->RedeGravaDados();
    };
    m_registers = std::make_unique<TRegisters>(*m_dm, access, m_rules.get());
    RegisterHooks& hooks = m_registers->hooks;
    // Each browse window opened from here takes the slot after the active one, for example slot 3
    // while slot 2 is in use.
    const auto nextSlot = [this] {
        return buscWinControl(m_controller).WinAtivo + 1;
    };
    // Opens the patient browse window positioned on a code; searchPatient opens it with a name and
    // with the ninth flag off.
    hooks.browsePatients = [this, nextSlot](const QString& code) {
        NewBuscWin(*m_dm->TBPacient, code, QString(), 1, QStringLiteral("Cliente"),
                   QStringLiteral("&Relatórios"), true, false, true, false, 0, 0, nextSlot());
    };
    // A cancelled browse returns nullopt; otherwise the code of the patient the table stops on.
    hooks.searchPatient = [this, nextSlot](const QString& name) -> std::optional<QString> {
        if (!NewBuscWin(*m_dm->TBPacient, QString(), name, 1, QStringLiteral("Cliente"),
                        QStringLiteral("&Relatórios"), true, false, false, false, 0, 0, nextSlot()))
            return std::nullopt;
        return m_dm->TBPacient->FieldByName(QStringLiteral("PAC_CODPACIENTE")).toString();
    };
    // Any other visible top-level widget counts here, popups included; the board's own test in
    // wireBoard leaves popups and tooltips out.
    hooks.otherWindowsOpen = [this] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w != m_window.get())
                return true;
        return false;
    };
    // The CEP boxes: one filler (and its cache on this database) for every dialog.
    auto cep = std::make_shared<CepFiller>(*m_dm);
    // The hook copies share one filler, so every dialog uses the same cache, which lives as long
    // as the hook.
    hooks.PegaCEP = [cep](TRecordDialog& dialog, const QString& code) {
        cep->PegaCEP(dialog, code);
    };
    // The picture boxes: a file or a frame of the system's cameras.
    hooks.FotoClick = [this](TRecordDialog& dialog, const QString& field) {
        // A new camera source is made for each capture and released when it ends.
        return FotoClick(dialog, field, [this] {
            QtCameraSource cameras;
            return CapturaCamera(cameras, m_window.get());
        });
    };
    // The register commands are registered before the professionals' grid labels are taken from
    // its dialog.
    registerRegisters(m_controller, *m_registers);
    // Grids over the professionals (the hours and blocks windows) read as their dialog does.
    labelFieldsFrom(m_registers->EditRegProfiss());
    // The browse window's register button edits the patient in front.
    m_controller.setHandler(QStringLiteral("EditRegCli"),
                            [this] { m_registers->EditRegCliExecute(); });
    // Service hours and blocks; the board fills its hooks once it exists.
    m_schedulingRules = std::make_unique<SchedulingRules>(*m_dm, access);
    // The scheduling rules are installed before the schedule registers are built on them.
    m_schedulingRules->install();
    m_schedulingRules->RedeGravaDados = [this] {
        m_multiUser->RedeGravaDados();
    };
    // The schedule registers take the scheduling rules by reference, so the rules must outlive
    // them; the destructor resets the registers first.
    m_scheduleRegisters = std::make_unique<TScheduleRegisters>(*m_dm, access, *m_schedulingRules);
    // Opens the professionals register through its menu action; nothing happens when that action
    // is missing.
    m_scheduleRegisters->hooks.professionals = [this] {
        if (QAction* a = m_controller.action(QStringLiteral("Profissionais")))
            a->trigger();
    };
    registerScheduleRegisters(m_controller, *m_scheduleRegisters);
    // The listing period title uses m_listingPeriod, the same object that the schedule listings
    // get in wireCatalogue.
    registerPeriodTitle(m_controller, m_listingPeriod);
    // Both steps rely on m_rules, m_registers and m_scheduleRegisters made above.
    wireBooking();
    wireConsultations();
}

void Program::wireBooking() {
    m_booking = std::make_unique<TBooking>(*m_dm);
    BookingHooks& hooks = m_booking->hooks;
    // Today's date until wireBoard fills the schedule registers' boardDate hook; after that it is
    // the board's date.
    hooks.boardDate = [this] {
        return m_scheduleRegisters->hooks.boardDate ? m_scheduleRegisters->hooks.boardDate()
                                                    : QDate::currentDate();
    };
    // The board's full rebuild (offered while the board offers it, see wireBoard).
    hooks.boardRefresh = [this] {
        // The rebuild runs through the AtualizaInfQuadros action, which wireBoard registers.
        if (QAction* a = m_controller.action(QStringLiteral("AtualizaInfQuadros")))
            a->trigger();
    };
    hooks.choosePatient = [this](const QString& current) {
        return browsePatient(current);
    };
    hooks.editPatient = [this](const QString& patient) {
        return editPatient(patient);
    };
    hooks.chooseType = [this](const QString& current) {
        return BuscTipCons(*m_dm, current);
    };
    // Billing is the main window's "Cobranças" command; it follows the bank charges' right.
    hooks.billingAvailable = [this] {
        // Billing is available when its action exists and is enabled and the MnEmissCobr menu
        // entry is enabled or absent.
        const QAction* entry =
            m_window != nullptr ? m_window->menuEntry(QStringLiteral("MnEmissCobr")) : nullptr;
        const QAction* billing = billingAction();
        return billing != nullptr && billing->isEnabled() &&
               (entry == nullptr || entry->isEnabled());
    };
    hooks.billing = [this] {
        if (QAction* a = billingAction())
            a->trigger();
    };
    hooks.notify = [this] {
        m_multiUser->RedeGravaDados();
    };
    // Refreshes through the registers' board hook; wireBoard replaces this with a board rebuild
    // once the board exists.
    m_booking->afterClose = [this] {
        if (m_registers->hooks.refreshBoard)
            m_registers->hooks.refreshBoard();
    };
    registerBooking(m_controller, *m_booking);
    // While the window is open: its professional restricts the browse window's tabs, a save in
    // a register reads its list again, and a notice from another workstation offers a refresh.
    buscWinControl(m_controller).professionalRestriction = [this] {
        // While the booking window is open, its professional restricts the browse window's tabs.
        return m_booking->openProfessional();
    };
    // A save in a register makes the booking window read its list again.
    m_rules->refreshBooking = [this] {
        m_booking->refresh();
    };
    // A notice from another workstation makes the booking window offer a refresh.
    m_multiUser->refreshHooks << [this] {
        m_booking->offerRefresh();
    };
}

// Both tables are opened before the browse window. The result carries the code and name of the
// patient the table stops on, or nullopt when the browse window returns false.
std::optional<ChosenPatient> Program::browsePatient(const QString& current) {
    m_dm->TBConv->Open();
    m_dm->TBPacient->Open();
    if (!NewBuscWin(*m_dm->TBPacient, current, QString(), 1, QStringLiteral("Cliente"),
                    QStringLiteral("&Relatórios"), true, false, true, false, 0, 0,
                    buscWinControl(m_controller).WinAtivo + 1))
        return std::nullopt;
    return ChosenPatient{m_dm->TBPacient->FieldByName(QStringLiteral("PAC_CODPACIENTE")).toString(),
                         m_dm->TBPacient->FieldByName(QStringLiteral("PAC_PACIENTE")).toString()};
}

// EmitPag wins once the booking or consultations window registers it; otherwise it is the action
// named in the BtnCobrancas button's actionName property, and null when neither exists.
QAction* Program::billingAction() const {
    // The booking and consultations windows charge for their appointment (EmitPag).
    if (m_controller.hasHandler(QStringLiteral("EmitPag")))
        return m_controller.action(QStringLiteral("EmitPag"));
    QPushButton* b =
        m_window != nullptr ? m_window->button(QStringLiteral("BtnCobrancas")) : nullptr;
    return b != nullptr ? m_controller.action(b->property("actionName").toString()) : nullptr;
}

// Returns false when the code is not found, so no dialog opens; otherwise the table is positioned
// on that patient and the register edits it.
bool Program::editPatient(const QString& code) {
    m_dm->TBConv->Open();
    m_dm->TBPacient->Open();
    if (!m_dm->TBPacient->Locate(QStringLiteral("PAC_CODPACIENTE"), code))
        return false;
    m_registers->EditRegCliExecute();
    return true;
}

void Program::wireConsultations() {
    m_consultas = std::make_unique<TConsultasMarcadas>(*m_dm);
    m_consultas->data().RedeGravaDados = [this] {
        m_multiUser->RedeGravaDados();
    };
    // Billing runs what the main window's "Cobranças" button runs. The board fills the
    // board's hooks (date, current appointment, refresh) once it exists.
    m_consultas->hooks.billing = [this] {
        // Gives back the action itself, not its result; the consultations window decides when to
        // trigger it.
        return billingAction();
    };
    // Documents run the ImprimiRelatorio action when it exists.
    m_consultas->hooks.documents = [this] {
        if (QAction* a = m_controller.action(QStringLiteral("ImprimiRelatorio")))
            a->trigger();
    };
    registerConsultas(m_controller, *m_consultas);
    // A notice from another workstation reads the open window's list again (its query is
    // not reopened by the general refresh).
    m_multiUser->refreshHooks.append([this] {
        // Ignored when the consultations object is gone.
        if (m_consultas != nullptr)
            m_consultas->refreshOpenWindow();
    });
}

// The backup's progress is reported as a share from 0 to 1 and shown as a whole percent,
// truncated: 0.375 shows 37. The progress dialog is closed whether or not the backup was written.
bool Program::saveBackupWithProgress(const QString& path, const QString& connectionName) {
    // A large database takes a while to archive: the user sees why the program waits.
    ShowDialogProgress(false, false);
    interaction().progressSetLabel(
        QStringLiteral("Fazendo cópia de segurança do banco de dados..."));
    const bool written = SaveBackUp(path, connectionName, QDate::currentDate(), [](double share) {
        interaction().progressSetPosition(static_cast<int>(share * 100));
    });
    CloseDialogProgress();
    return written;
}

// The forms of payment come before payments, and payments before charges, since wireCharges copies
// the payments' registerPatients hook.
void Program::wireBilling() {
    AccessControl* access = AccessControl::instance();
    // The rules are installed before the forms window is built on them.
    m_formaPagtoRules = std::make_unique<TFormaPagtoRules>(*m_dm, access);
    m_formaPagtoRules->install();
    m_formaPagtoRules->RedeGravaDados = [this] {
        m_multiUser->RedeGravaDados();
    };
    m_formasPagto = std::make_unique<TFormasPagto>(*m_dm, access, *m_formaPagtoRules);
    // QryPgm comes with the payments window; until then the choice writes nowhere.
    registerFormasPagto(m_controller, *m_formasPagto);
    // The payments come after the forms, whose QryPgm hook they fill.
    wirePayments();
    wireCharges();
}

// The payments reach patients, the board and the booking window only through these hooks.
void Program::wirePayments() {
    m_pagamentos = std::make_unique<TPagamentos>(*m_dm, AccessControl::instance());
    TPagamentos& pag = *m_pagamentos;
    pag.install();
    pag.RedeGravaDados = [this] {
        m_multiUser->RedeGravaDados();
    };
    pag.listEmpty = [] {
        MsgNotList();
    };
    pag.clientesAllowed = [this] {
        const QAction* entry =
            m_window != nullptr ? m_window->menuEntry(QStringLiteral("MnClientes")) : nullptr;
        return entry == nullptr || entry->isEnabled();
    };
    pag.emptyBoard = [this] {
        if (m_board != nullptr)
            m_board->MsgTBAgend();
    };
    // With the booking window open, its button that books a new patient; else the register.
    pag.registerPatients = [this] {
        // With the booking window open, its add button books a new patient; otherwise the Clientes
        // register opens when that action exists.
        if (m_booking != nullptr && m_booking->window() != nullptr) {
            m_booking->window()->IncluirClick();
            return;
        }
        if (QAction* a = m_controller.action(QStringLiteral("Clientes")))
            a->trigger();
    };
    // Reuses the patient browse window and keeps only the code and name.
    pag.pickPatient = [this](const QString& current) -> std::optional<PaymentPatient> {
        const std::optional<ChosenPatient> p = browsePatient(current);
        if (!p)
            return std::nullopt;
        return PaymentPatient{p->code, p->name};
    };
    // Several patients: the ticked ones, in the order ticked; with none ticked, the patient
    // the browse window stops on (an unticked patient is never charged along).
    pag.pickPatients = [this](const QString& current) -> std::optional<QStringList> {
        // The ticked list shows only while this browse window is open; the flag is cleared
        // whatever the result.
        m_dm->TBConv->Open();
        m_dm->TBPacient->Open();
        BuscWinControl& ctl = buscWinControl(m_controller);
        ctl.TBPacientSelectedVisible = true;
        const bool ok = NewBuscWin(*m_dm->TBPacient, current, QString(), 1,
                                   QStringLiteral("Cliente"), QStringLiteral("&Relatórios"), true,
                                   false, true, true, 0, 0, ctl.WinAtivo + 1);
        ctl.TBPacientSelectedVisible = false;
        if (!ok)
            return std::nullopt;
        // Empty codes and repeats are dropped, and the order of ticking kept: {"12", "", "7",
        // "12"} gives {"12", "7"}.
        QStringList codes;
        for (const QString& c : std::as_const(ctl.CodList))
            if (!c.isEmpty() && !codes.contains(c))
                codes << c;
        // With nothing ticked, the single patient the browse window stopped on is returned.
        if (codes.isEmpty())
            codes << m_dm->TBPacient->FieldByName(QStringLiteral("PAC_CODPACIENTE")).toString();
        return codes;
    };
    pag.chooseForm = [this] {
        m_formaPagtoRules->TBFPagto().Open();
        return m_formasPagto->BuscFormPagto();
    };
    pag.selectForm = [this] {
        m_formaPagtoRules->TBFPagto().Open();
        m_formasPagto->SelFPagtoPagtos();
    };
    // Gives the payments query only once the payments window opens; null otherwise, and then the
    // choice of a form writes nowhere.
    m_formasPagto->QryPgm = [this]() -> TDataSet* {
        return openPaymentsWindow() != nullptr ? &m_pagamentos->QryPgm() : nullptr;
    };

    // The payments window's hooks, passed with the payments object when the commands are
    // registered.
    PaymentsCommandHooks hooks;
    hooks.window.boardYear = [this] {
        return m_board != nullptr && m_board->date().isValid() ? m_board->date().year() : 0;
    };
    // The filter's patient comes from the same browse window as pickPatient.
    hooks.window.pickFilterPatient = pag.pickPatient;
    hooks.window.showForms = [this] {
        m_formaPagtoRules->TBFPagto().Open();
        m_formasPagto->BuscFormPagto();
    };
    hooks.window.botaoGrid = [](QTableView* grid) {
        BotaoGrid(grid);
    };
    hooks.window.exportGrid = [](QTableView* grid) {
        ExportaGrid(grid);
    };
    // "Co&brança Bancária": the current entry's charge in the charge registers.
    hooks.window.bankCharge = [this] {
        // Nothing happens without the charges windows or when the payments query is closed or
        // empty.
        TDataSet& ds = m_pagamentos->QryPgm();
        if (m_cobrancasWindows == nullptr || !ds.Active() || ds.IsEmpty())
            return;
        TCobrancasWindows::EntryCharge e;
        e.patientCode = ds.FieldByName(QStringLiteral("CodCli")).toString();
        e.chargeKey = ds.FieldByName(QStringLiteral("ChaveCobr"));
        e.registered = ds.FieldByName(QStringLiteral("DataCobr")).toDate();
        // The charged and paid values are converted by moneyOf before they go to the charge
        // registers.
        e.charged = moneyOf(ds.FieldByName(QStringLiteral("ValorCobr")));
        e.paid = moneyOf(ds.FieldByName(QStringLiteral("ValorPago")));
        e.due = ds.FieldByName(QStringLiteral("DataVenc")).toDate();
        e.paidOn = ds.FieldByName(QStringLiteral("DataPagto")).toDate();
        m_cobrancasWindows->chargeFromEntry(e);
    };
    hooks.currentOpening = [this] {
        return currentOpening();
    };
    registerPagamentos(m_controller, pag, hooks);
}

// The appointment of EmitPag and EmitCobr: the consultations window's, the booking window's
// or the board's current one; none on an empty board.
PaymentsOpening Program::currentOpening() const {
    // No board: EmptyBoard. No appointment key: Booking when the consultations or booking window
    // supplies the values, else EmptyBoard. With a key: Board when the board's tile supplies it,
    // else Booking, consultations included. For example, a consultations row with key 42 gives
    // From::Booking and consulta "42".
    PaymentsOpening o;
    if (m_board == nullptr) {
        o.from = PaymentsOpening::From::EmptyBoard;
        return o;
    }
    const CurrentAppointment& current = m_board->currentAppointment();
    const std::optional<CurrentAppointment::Source> source = current.source();
    const std::optional<QVariant> control = current.value(QStringLiteral("AGE_CONTROLE"));
    if (!control || control->toString().isEmpty()) {
        o.from = source && *source != CurrentAppointment::Board ? PaymentsOpening::From::Booking
                                                                : PaymentsOpening::From::EmptyBoard;
        return o;
    }
    o.from = source && *source == CurrentAppointment::Board ? PaymentsOpening::From::Board
                                                            : PaymentsOpening::From::Booking;
    o.consulta = control->toString();
    const std::optional<QVariant> patient = current.value(QStringLiteral("AGE_CODPACIENTE"));
    o.patient.code = patient ? patient->toString() : QString();
    // The patient and professional names come from the payments object; a missing patient code
    // asks with an empty code.
    o.patient.name = m_pagamentos->patientName(o.patient.code);
    // A missing date leaves o.date as default-built; otherwise it takes the Brazilian date format.
    if (const std::optional<QVariant> date = current.value(QStringLiteral("AGE_DATACONSULTA")))
        o.date = BrFormat::date(date->toDate());
    if (const std::optional<QVariant> prof = current.value(QStringLiteral("AGE_CODMEDICO")))
        o.professional = m_pagamentos->professionalName(prof->toString());
    return o;
}

// The charge rules reach the payments window and the board only through these hooks.
void Program::wireCharges() {
    AccessControl* access = AccessControl::instance();
    m_cobrancas = std::make_unique<TCobrancas>(*m_dm, access);
    TCobrancas& rules = *m_cobrancas;
    rules.install();
    rules.RedeGravaDados = [this] {
        m_multiUser->RedeGravaDados();
    };
    // A charge saved while the payments window shows an entry takes that entry as its first
    // installment.
    rules.currentPaymentEntry = [this]() -> std::optional<qint64> {
        // nullopt when there is no payments object, when openPaymentsWindow gives null or when the
        // current key is negative; key 0 goes through.
        if (m_pagamentos == nullptr || openPaymentsWindow() == nullptr)
            return std::nullopt;
        const qint64 key = m_pagamentos->currentKey();
        return key >= 0 ? std::optional<qint64>(key) : std::nullopt;
    };
    rules.currentConsultation = [this] {
        return m_pagamentos != nullptr ? m_pagamentos->consulta : QString();
    };
    // SelCliCobr: the patient browse window.
    rules.pickPayer = [this](const QString& current) -> std::optional<QString> {
        // The payer is the code from the patient browse window, or nullopt when it is cancelled.
        const std::optional<ChosenPatient> p = browsePatient(current);
        return p ? std::optional<QString>(p->code) : std::nullopt;
    };
    // The windows take the rule set by reference; the rules stay in m_cobrancas.
    m_cobrancasWindows = std::make_unique<TCobrancasWindows>(*m_dm, access, rules);
    m_cobrancasWindows->patientsExist = [this] {
        // Only whether one row exists is read; a failed query counts as no patients.
        QSqlQuery q = m_dm->newQuery();
        return m_dm->ProcessaSQL(q, QStringLiteral("SELECT 1 FROM PACIENTE LIMIT 1"), false) &&
               q.next();
    };
    // Copies the payments' hook as it stands now, so it must already be set, which wirePayments
    // does before wireCharges runs.
    m_cobrancasWindows->registerPatients = m_pagamentos->registerPatients;
    m_cobrancasWindows->currentAppointment = [this] {
        if (m_board == nullptr)
            return QString();
        const std::optional<QVariant> control =
            m_board->currentAppointment().value(QStringLiteral("AGE_CONTROLE"));
        return control ? control->toString() : QString();
    };
    m_cobrancasWindows->currentOpening = [this] {
        return currentOpening();
    };
    m_cobrancasWindows->boletoMailReady = [] {
        // A server that is empty once trimmed counts as no account: the message tells where to set
        // it and false returns.
        if (!MailUserControl::readAccount().server.trimmed().isEmpty())
            return true;
        ExibeMensagem(QString::fromUtf8("Para enviar boletos por e-mail, configure antes a conta "
                                        "de e-mail do programa em \"Configurações de E-mail\", "
                                        "no menu Utilitários."),
                      mtInformation, mbOK);
        return false;
    };
    // Each boleto its own message from the program's account, through the outbox: a failure
    // stays there to be sent again.
    m_cobrancasWindows->sendBoletoMail = [](const TCobrancasWindows::BoletoMail& m) {
        // One draft for each boleto, with one recipient and one attachment.
        mail::Draft draft;
        draft.to = {mail::Address{m.name, m.address}};
        draft.subject = m.subject;
        draft.body = m.body;
        draft.attachments = {m.attachment};
        // Goes through the outbox; the returned value is whether EnviaEmail accepted it.
        return mail::EnviaEmail(draft, {}, true);
    };
    registerCobrancas(m_controller, *m_cobrancasWindows);
}

// The board lives on the main window's "Quadros" page; without that page m_board stays null and
// none of the hooks below are set, so board-dependent hooks elsewhere check for null.
void Program::wireBoard() {
    QWidget* page = m_window->pages()->findChild<QWidget*>(QStringLiteral("Quadros"));
    if (page == nullptr)
        return;
    // The board is made on that page with the data module and the controller.
    m_board = std::make_unique<TBoard>(*m_dm, m_controller, page);
    TBoard& board = *m_board;
    // Counts other visible windows but leaves out popups and tooltips, so an open menu or hint
    // does not stop the main window taking the focus.
    const auto otherWindowsOpen = [this] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->isWindow() && w != m_window.get() &&
                !(w->windowFlags() & Qt::Popup) && w->windowType() != Qt::ToolTip)
                return true;
        return false;
    };
    board.hooks.otherWindowsOpen = otherWindowsOpen;
    // After the board's reopen the main window is enabled again, and takes the focus only
    // when no other window is open.
    m_dm->EnableMainWindow = [this, otherWindowsOpen](bool enable) {
        // Replaces the version set in wireDataModule.
        if (m_window == nullptr)
            return;
        m_window->setEnabled(enable);
        // For example, with the consultations window open, the main window is enabled but left
        // behind it.
        if (enable && !otherWindowsOpen())
            m_window->activateWindow();
    };
    board.hooks.mainWindowActive = [this] {
        return m_window != nullptr && m_window->isActiveWindow();
    };
    // The size commands follow that menu's enabled state, found by its title; when no such menu
    // exists they are allowed.
    board.hooks.sizeMenuAllowed = [this] {
        for (QMenu* menu : m_window->menuBar()->findChildren<QMenu*>())
            if (menu->title() == QLatin1String("Customização dos Ícones dos Agendamentos"))
                return menu->menuAction()->isEnabled();
        return true;
    };
    // Without access control the user check always passes.
    board.hooks.userCheck = [] {
        AccessControl* access = AccessControl::instance();
        return access == nullptr || access->TestLogoff();
    };
    board.hooks.userNotAut = [] {
        if (AccessControl* access = AccessControl::instance())
            access->UserNotAut();
        else
            ExibeMensagem(QStringLiteral("Usuário não autorizado, acesso negado!"), mtInformation,
                          mbOK);
    };
    // The board asks whether the notifier's receiving thread is busy.
    board.hooks.receiving = [this] {
        return m_multiUser->ThreadRecebe();
    };
    // The main window keeps whether the board's tiles are all built.
    board.hooks.tilesComplete = [this](bool complete) {
        if (m_window != nullptr)
            m_window->QuadrosCreate = complete;
    };
    // The rows being applied show their progress while the main window is up.
    board.data().progress = [this](const QString& name, int row, int rows) {
        // Progress shows only while the main window is visible; otherwise rows are applied
        // silently.
        if (m_window != nullptr && m_window->isVisible())
            m_dm->ProcessDataSet(name, row, rows);
    };

    // The handlers hold a reference to the board object, valid as long as m_board keeps it; the
    // destructor resets m_board before the main window.
    m_controller.setHandler(QStringLiteral("AtualizaInfQuadros"),
                            [&board] { board.AtualizaInfQuadros(); });
    m_controller.setHandler(QStringLiteral("RefreshBoard"), [&board] { board.refresh(); });
    m_controller.setHandler(QStringLiteral("Agendamentos"),
                            [&board] { board.AgendamentosExecute(); });
    m_controller.setHandler(QStringLiteral("IconeNormal"), [&board] { board.setTileSize(false); });
    m_controller.setHandler(QStringLiteral("IconeGrande"), [&board] { board.setTileSize(true); });
    // The normal tile size entry is checked at the start.
    if (QAction* normal = m_window->menuEntry(QStringLiteral("MnIconeNormal")))
        normal->setChecked(true);

    // The other windows read the current appointment and refresh the board through hooks.
    if (m_registers != nullptr) {
        // The registers read the board's current appointment, which follows the providers set
        // further down.
        m_registers->hooks.boardValue = [&board](const QString& field) {
            return board.currentAppointment().value(field);
        };
        m_registers->hooks.refreshBoard = [&board] {
            board.reopen();
        };
    }
    // Without these hooks the booking window's boardDate falls back to today.
    if (m_scheduleRegisters != nullptr) {
        m_scheduleRegisters->hooks.boardDate = [&board] {
            return board.date();
        };
        // No appointment or an empty professional code gives nullopt.
        m_scheduleRegisters->hooks.boardProfessional = [&board]() -> std::optional<QString> {
            const std::optional<QVariant> code =
                board.currentAppointment().value(QStringLiteral("AGE_CODMEDICO"));
            if (!code || code->toString().isEmpty())
                return std::nullopt;
            return code->toString();
        };
        m_scheduleRegisters->hooks.refreshBoard = [&board] {
            board.reopen();
        };
        m_scheduleRegisters->hooks.rebuildBoard = [&board] {
            board.rebuild();
        };
    }
    // Another workstation changed data: the board's timer, or the offer of a rebuild.
    m_multiUser->refreshHooks.append([this] {
        // The board decides between its timer and offering a rebuild.
        if (m_board != nullptr)
            m_board->noticeArrived();
    });

    // The current appointment: the consultations window's selected row while it is open,
    // else the booking window's selected appointment while it is open, else the board's tile.
    board.currentAppointment().setProvider(
        CurrentAppointment::Consultations,
        {[this] { return m_consultas != nullptr && m_consultas->window() != nullptr; },
         [this](const QString& field) -> std::optional<QVariant> {
             // Maps four field names from the selected row; any other name gives nullopt.
             const std::optional<AppointmentRef> a = m_consultas->currentAppointment();
             if (!a)
                 return std::nullopt;
             if (field == QLatin1String("AGE_CODPACIENTE"))
                 return a->patient;
             if (field == QLatin1String("AGE_CODMEDICO"))
                 return a->professional;
             if (field == QLatin1String("AGE_CONTROLE"))
                 return a->key;
             // The date is the interval start of the consultations window, not a value of the row;
             // with no interval it is nullopt.
             if (field == QLatin1String("AGE_DATACONSULTA"))
                 if (const std::optional<IntervalStart> start = m_consultas->intervalStart())
                     return start->date;
             return std::nullopt;
         }});
    // The booking window provides only while it is open; the consultations provider comes first in
    // the order of precedence.
    board.currentAppointment().setProvider(
        CurrentAppointment::Booking,
        {[this] { return m_booking != nullptr && m_booking->window() != nullptr; },
         [this](const QString& field) -> std::optional<QVariant> {
             const std::optional<AppointmentOfDay> a = m_booking->currentAppointment();
             if (!a)
                 return std::nullopt;
             // Eight fields of the selected appointment, PAC_PACIENTE included.
             const QHash<QString, QVariant> fields{
                 {QStringLiteral("AGE_CODPACIENTE"), a->AGE_CODPACIENTE},
                 {QStringLiteral("AGE_CODMEDICO"), a->AGE_CODMEDICO},
                 {QStringLiteral("AGE_CONTROLE"), a->AGE_CONTROLE},
                 {QStringLiteral("AGE_DATACONSULTA"), a->AGE_DATACONSULTA},
                 {QStringLiteral("AGE_HORARIO"), a->AGE_HORARIO},
                 {QStringLiteral("AGE_STATUS"), a->AGE_STATUS},
                 {QStringLiteral("AGE_CODTIPO"), a->AGE_CODTIPO},
                 {QStringLiteral("PAC_PACIENTE"), a->PAC_PACIENTE}};
             // A field outside these eight gives nullopt.
             const auto it = fields.find(field);
             if (it == fields.end())
                 return std::nullopt;
             return *it;
         }});
    // The booking window offers the board's rebuild while the board offers it.
    m_booking->hooks.boardRefreshOffered = [this] {
        // False without a board, so the booking window then offers no rebuild.
        return m_board != nullptr && m_board->refreshOffered();
    };
    // The booking window closed: the board is built again for its date.
    m_booking->afterClose = [this] {
        // Replaces the afterClose set in wireBooking.
        if (m_board != nullptr)
            m_board->rebuild();
    };
    // The consultations window starts on the board's selected tile and reopens the board
    // after it closes.
    m_consultas->hooks.boardDate = [this] {
        // Dereferences m_board without a check; it is set only here, after the board exists.
        return m_board->date();
    };
    m_consultas->hooks.boardAppointment = [this]() -> std::optional<BoardAppointment> {
        // A missing key or key 0 means no tile is selected, and the hook gives nullopt.
        const std::optional<QVariant> key = m_board->selectedValue(QStringLiteral("AGE_CONTROLE"));
        if (!key || key->toLongLong() == 0)
            return std::nullopt;
        // A missing professional code or name becomes empty text; only the key is required.
        return BoardAppointment{
            m_board->selectedValue(QStringLiteral("AGE_CODMEDICO")).value_or(QVariant()).toString(),
            m_board->selectedValue(QStringLiteral("MED_MEDICO")).value_or(QVariant()).toString(),
            key->toLongLong()};
    };
    m_consultas->hooks.refreshBoard = [this] {
        m_board->reopen();
    };
}

void Program::wireReports() {
    // Documents get the main window as their parent, or null when it is gone.
    m_docs->mainWindow = [this]() -> QWidget* {
        return m_window.get();
    };
    // Print settings are read from and written to the data module.
    m_controller.setHandler(QStringLiteral("PrintConfig"), [this] { report::PrintConfig(*m_dm); });
}

void Program::wireCatalogue() {
    // The catalogue is built on the data module once the main window exists.
    m_catalogue = std::make_unique<catalogue::ReportCatalogue>(*m_dm);
    m_catalogue->mainWindow = [this]() -> QWidget* {
        return m_window.get();
    };
    m_catalogue->consultationsOpen = [this] {
        return m_consultas != nullptr && m_consultas->window() != nullptr;
    };
    // The catalogue commands are registered once its hooks are set.
    catalogue::registerCatalogue(m_controller, *m_catalogue);

    // The schedule's listings start their interval on the consultations window or the board,
    // and ask for a patient in the browse window.
    m_scheduleListings = std::make_unique<TScheduleListings>(*m_dm);
    // The schedule listings start their interval from the consultations window or from the board.
    TScheduleListings& listings = *m_scheduleListings;
    listings.mainWindow = [this]() -> QWidget* {
        return m_window.get();
    };
    // Shares the period whose title was registered in wireRegisters.
    listings.period = &m_listingPeriod;
    listings.intervalStart.consultations = [this] {
        return m_consultas != nullptr ? m_consultas->intervalStart() : std::nullopt;
    };
    // Needs a board and a professional code on the selected tile; either one missing gives
    // nullopt.
    listings.intervalStart.board = [this]() -> std::optional<IntervalStart> {
        if (m_board == nullptr)
            return std::nullopt;
        const std::optional<QVariant> code =
            m_board->selectedValue(QStringLiteral("AGE_CODMEDICO"));
        // An empty professional code is treated as no selection.
        if (!code || code->toString().isEmpty())
            return std::nullopt;
        return IntervalStart{code->toString(), m_board->date()};
    };
    listings.consultationsOpen = [this] {
        return m_consultas != nullptr && m_consultas->window() != nullptr;
    };
    listings.consultationsPatient = [this] {
        // m_consultas is dereferenced without a check; it exists since wireConsultations.
        const std::optional<AppointmentRef> a = m_consultas->currentAppointment();
        return a ? a->patient : QString();
    };
    listings.consultationsReload = [this] {
        m_consultas->refreshOpenWindow();
    };
    // An empty text when no board exists or no tile is selected.
    listings.boardPatient = [this] {
        return m_board != nullptr ? m_board->selectedValue(QStringLiteral("AGE_CODPACIENTE"))
                                        .value_or(QVariant())
                                        .toString()
                                  : QString();
    };
    // The patient chosen in the browse window, or nullopt when it is cancelled.
    listings.pickPatient = [this](const QString& current) -> std::optional<QString> {
        const std::optional<ChosenPatient> chosen = browsePatient(current);
        return chosen ? std::optional<QString>(chosen->code) : std::nullopt;
    };
    registerScheduleListings(m_controller, listings);

    // Prescriptions: blank from the menu, or for the current appointment's patient.
    m_prescriptionHooks.mainWindow = [this]() -> QWidget* {
        // Prescriptions and the medical record share this window callback.
        return m_window.get();
    };
    // A patient code is required; the professional may be missing and becomes empty text.
    m_prescriptionHooks.currentAppointment =
        [this]() -> std::optional<std::pair<QString, QString>> {
        if (m_board == nullptr)
            return std::nullopt;
        const std::optional<QVariant> patient =
            m_board->currentAppointment().value(QStringLiteral("AGE_CODPACIENTE"));
        if (!patient || patient->toString().isEmpty())
            return std::nullopt;
        const std::optional<QVariant> professional =
            m_board->currentAppointment().value(QStringLiteral("AGE_CODMEDICO"));
        return std::pair{patient->toString(), professional ? professional->toString() : QString()};
    };
    registerPrescription(m_controller, *m_dm, m_prescriptionHooks);
    // Documents fill their placeholders from the same appointment.
    registerDocuments(
        m_controller, *m_dm,
        [this]() -> std::optional<documents::AppointmentValues> {
            // Documents use the same current appointment as prescriptions, then look up the
            // patient's and professional's names.
            const auto codes = m_prescriptionHooks.currentAppointment();
            if (!codes)
                return std::nullopt;
            const std::optional<PrescriptionPatient> who =
                prescriptionPatient(*m_dm, codes->first, codes->second);
            // A patient that cannot be resolved gives no values, and the placeholders stay without
            // them.
            if (!who)
                return std::nullopt;
            return documents::AppointmentValues{codes->first, who->name, who->professional};
        },
        m_prescriptionHooks.mainWindow);

    // The medical record: its window from the consultations window, "Imprimir Prontuário"
    // and the patient browse window's record options.
    AccessControl* access = AccessControl::instance();
    // The record uses the same main window and current appointment as prescriptions.
    m_recordHooks.mainWindow = m_prescriptionHooks.mainWindow;
    m_recordHooks.currentAppointment = m_prescriptionHooks.currentAppointment;
    // Editing ignores whether the patient was found.
    m_recordHooks.editPatient = [this](const QString& code) {
        editPatient(code);
    };
    m_recordHooks.prescription = [] {
        catalogue::runRoute(QStringLiteral("ReceitaCli"), QStringLiteral("1"));
    };
    m_recordHooks.documents = [this] {
        if (QAction* a = m_controller.action(QStringLiteral("ImprimiRelatorio")))
            a->trigger();
    };
    m_recordHooks.RedeGravaDados = [this] {
        m_multiUser->RedeGravaDados();
    };
    // Empty when the patients table is closed.
    m_recordHooks.browsedPatient = [this] {
        return m_dm->TBPacient->Active()
                   ? m_dm->TBPacient->FieldByName(QStringLiteral("PAC_CODPACIENTE")).toString()
                   : QString();
    };
    // Index 0 is the first tab, so only a later tab names a professional, and its mnemonic
    // ampersand is removed: "C&ardiologia" becomes "Cardiologia".
    m_recordHooks.browsedProfessional = [] {
        const TBuscWin* w = activeBuscWin();
        // The first tab is "&Todos".
        return w != nullptr && w->PagS != nullptr && w->PagS->currentIndex() > 0
                   ? w->PagS->tabText(w->PagS->currentIndex()).remove(QLatin1Char('&'))
                   : QString();
    };
    // The browse window chooses the patient for the record options.
    m_recordHooks.pickPatient = [this](const QString& current) -> std::optional<QString> {
        const std::optional<ChosenPatient> chosen = browsePatient(current);
        return chosen ? std::optional<QString>(chosen->code) : std::nullopt;
    };
    // The record commands are registered with access control and the hooks.
    registerMedicalRecord(m_controller, *m_dm, access, m_recordHooks);
    // Opens the record for the selected row's patient and professional; nothing happens without a
    // selected row.
    m_consultas->hooks.medicalRecord = [this, access] {
        const std::optional<AppointmentRef> a = m_consultas->currentAppointment();
        if (a)
            openMedicalRecord(*m_dm, access, m_recordHooks, a->patient, a->professional);
    };
}

void Program::wireExport() {
    // The export commands are registered on the controller.
    registerTableExport(m_controller);
    // "Calculadora": one window beside the others, brought forward when asked again.
    m_controller.setHandler(QStringLiteral("MenuUtilCalc"), [this] {
        // A data module without a UserMayRun callback allows the calculator; with it, a refusal
        // stops here before the access is logged.
        if (m_dm->UserMayRun && !m_dm->UserMayRun(QStringLiteral("MenuUtilCalc")))
            return;
        // The access is logged only when the callback exists.
        if (m_dm->LogAccess)
            m_dm->LogAccess(QStringLiteral("Calculadora"), QStringLiteral("Utilitários"));
        // Made once, owned by the main window, then only shown and raised again.
        if (m_calculator == nullptr)
            m_calculator = new CalculatorWindow(m_window.get());
        m_calculator->show();
        m_calculator->raise();
        m_calculator->activateWindow();
    });
}
