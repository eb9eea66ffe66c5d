/*
 * Provides the installer's small window. It shows the folder offered by installation::find and
 * switches between install and update mode; only in update mode are uninstalling and the utilities
 * available. Each button runs a command under InstallerBusy, which disables the buttons, blocks
 * closing through m_busy and shows the wait cursor until the command's scope ends. Installing goes
 * through installClosingCopy with m_channel and m_wait, and on success the installed program is
 * started and the window closes. Uninstalling fills a Removal with folders, files and callbacks,
 * and the window then looks for an installation again.
 */
#include "utilities/install/installerwindow.h"

#include "core/apppaths.h"
#include "core/databasefile.h"
#include "core/databaselocator.h"
#include "core/interaction.h"
#include "core/listcomp.h"
#include "core/reginictrl.h"
#include "core/serveraddress.h"
#include "core/singleinstance.h"
#include "core/traduz.h"
#include "data/base.h"
#include "data/repair.h"
#include "utilities/backup/backupcommands.h"
#include "utilities/backup/savebackup.h"
#include "utilities/install/removal.h"
#include "utilities/install/runningcopy.h"
#include "version.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QToolButton>

// Every command runs busy: buttons off, the window not closable, the hourglass; all back at
// the end, however the command ends.
class InstallerBusy {
public:
    // Sets m_busy before anything else, so closeEvent ignores close requests from here on; the
    // destructor undoes each step, so an early return restores the window too.
    explicit InstallerBusy(InstallerWindow& window)
        : m_window(window) {
        m_window.m_busy = true;
        for (QWidget* b : buttons())
            b->setEnabled(false);
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~InstallerBusy() {
        QApplication::restoreOverrideCursor();
        for (QWidget* b : buttons())
            b->setEnabled(true);
        m_window.m_busy = false;
    }
    InstallerBusy(const InstallerBusy&) = delete;
    InstallerBusy& operator=(const InstallerBusy&) = delete;

private:
    // The window's five controls that start or end commands; the path field is read-only and is
    // left as it is.
    QList<QWidget*> buttons() const {
        return {m_window.m_selectPath, m_window.m_install, m_window.m_uninstall,
                m_window.m_utilities, m_window.m_quit};
    }
    InstallerWindow& m_window;
};

namespace {

QString version() {
    return QStringLiteral(TAVORINE_VERSION);
}

// All four push buttons share the row y=47 and the size 95x25; the x values 12, 119, 226 and 333
// place them 107 pixels apart.
QPushButton* button(QWidget* parent, const QString& text, const QString& hint, int x) {
    auto* b = new QPushButton(text, parent);
    b->setGeometry(x, 47, 95, 25);
    b->setToolTip(hint);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

} // namespace

InstallerWindow::InstallerWindow(const QString& program, QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint)
    , m_program(program)
    , m_channel(SingleInstance::defaultKey())
    , m_wait(std::chrono::seconds(5))
    , m_controller(TComponentes::instance() == nullptr ? std::make_unique<TComponentes>()
                                                       : nullptr) {
    setObjectName(QStringLiteral("InstallWin"));
    QFont f = font();
    f.setPointSize(10);
    setFont(f);
    // The height is 95 plus 16 for the progress bar, which sits along the bottom edge at
    // height()-16.
    setFixedSize(440, 95 + 16);

    m_label = new QLabel(QStringLiteral("Selecione a pasta de destino:"), this);
    m_label->setObjectName(QStringLiteral("LabelDest"));
    m_label->setGeometry(8, 1, 300, 15);
    m_path = new QLineEdit(this);
    m_path->setObjectName(QStringLiteral("Path"));
    m_path->setReadOnly(true);
    m_path->setGeometry(8, 18, 391, 21);
    m_path->setToolTip(QStringLiteral("Caminho de Instalação"));
    m_selectPath = new QToolButton(this);
    m_selectPath->setObjectName(QStringLiteral("BtnSelectPath"));
    m_selectPath->setText(QStringLiteral("..."));
    m_selectPath->setGeometry(407, 16, 25, 25);
    m_selectPath->setToolTip(QStringLiteral("Selecione aqui a pasta de destino"));
    m_selectPath->setCursor(Qt::PointingHandCursor);
    // The Install button's text and hint depend on the mode and are set by showMode.
    m_install = button(this, {}, {}, 12);
    m_install->setObjectName(QStringLiteral("BtnInstalar"));
    m_uninstall =
        button(this, QStringLiteral("&Desinstalar"), QStringLiteral("Desinstala o programa"), 119);
    m_uninstall->setObjectName(QStringLiteral("BtnDesinstalar"));
    m_utilities = button(this, QStringLiteral("Utilitá&rios"), {}, 226);
    m_utilities->setObjectName(QStringLiteral("BtnBackUp"));
    m_quit = button(this, QStringLiteral("&Sair"), QStringLiteral("Fecha a janela"), 333);
    m_quit->setObjectName(QStringLiteral("BtnSair"));
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("ProgressBar"));
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_progress->setTextVisible(false);
    m_progress->setGeometry(0, height() - 16, width(), 16);

    connect(m_selectPath, &QToolButton::clicked, this, &InstallerWindow::selectPath);
    connect(m_install, &QPushButton::clicked, this, &InstallerWindow::installProgram);
    connect(m_uninstall, &QPushButton::clicked, this, &InstallerWindow::uninstallProgram);
    connect(m_utilities, &QPushButton::clicked, this, &InstallerWindow::utilities);
    connect(m_quit, &QPushButton::clicked, this, &QWidget::close);

    // Runs after every widget exists, because showMode writes into them.
    findInstallation();
    // Centres the window on the primary screen's available area; without a screen the window is
    // not moved.
    if (const QScreen* screen = QApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

InstallerWindow::~InstallerWindow() = default;

QString InstallerWindow::captionFor(bool update) {
    return (update ? QStringLiteral("Programa de Atualização ")
                   : QStringLiteral("Programa de Instalação ")) +
           version();
}

QString InstallerWindow::path() const {
    return m_path->text();
}

// Replaces the single-instance key and the waiting time used to close a running copy while
// installing and uninstalling.
void InstallerWindow::setChannel(const QString& key, std::chrono::milliseconds wait) {
    m_channel = key;
    m_wait = wait;
}

void InstallerWindow::findInstallation() {
    const QString softPath = Config::SoftPath();
    // The installer folder passed to find is the running file's folder.
    m_finding = installation::find(QFileInfo(m_program).absolutePath(), softPath,
                                   DatabaseFile::NomeArquivoBD());
    showMode();
}

void InstallerWindow::showMode() {
    const bool update = m_finding.updateMode();
    m_path->setText(QDir::toNativeSeparators(m_finding.path));
    setWindowTitle(captionFor(update));
    m_install->setText(update ? QStringLiteral("Atual&izar") : QStringLiteral("&Instalar"));
    m_install->setToolTip((update ? QStringLiteral("Inicia a Atualização ")
                                  : QStringLiteral("Inicia a Instalação ")) +
                          version());
    // Uninstall and Utilities act on an existing installation, so they are shown only in update
    // mode.
    m_uninstall->setVisible(update);
    m_utilities->setVisible(update);
    m_progress->setValue(0);
}

void InstallerWindow::closeEvent(QCloseEvent* event) {
    // While a command runs, with m_busy set by InstallerBusy, close requests are ignored.
    if (m_busy)
        event->ignore();
    else
        QWidget::closeEvent(event);
}

void InstallerWindow::selectPath() {
    InstallerBusy busy(*this);
    FileRequest request;
    request.mode = FileRequest::Mode::Folder;
    request.title = QStringLiteral("Selecione a pasta de destino ...");
    request.directory = m_finding.path;
    const QString chosen = interaction().chooseFile(request);
    if (chosen.isEmpty())
        return;
    const QString folder = QDir::cleanPath(chosen);
    // With an empty database name, only the program file or Tavorine.ABS marks a folder as an
    // installation here.
    const bool holds = installation::holdsInstallation(folder, {});
    // In update mode the folder may change only to another installation; choosing any other folder
    // warns and falls back to the existing one.
    if (m_finding.updateMode()) {
        if (folder != m_finding.existing && !holds) {
            MessageRequest r;
            r.text = QStringLiteral("A pasta '%1' não possui uma instalação prévia do programa "
                                    "'Tavorine'!")
                         .arg(QDir::toNativeSeparators(folder));
            r.kind = mtWarning;
            r.buttons = mbRetry;
            interaction().message(r);
            m_finding.path = m_finding.existing;
        } else {
            // Both fields follow the choice, so the window stays in update mode but for the chosen
            // installation.
            m_finding.path = m_finding.existing = folder;
        }
    } else if (installation::isPackageFolder(folder)) {
        // A package's folder belongs to the system's package manager.
        ExibeMensagem(installation::copyFailedMessage(
                          folder, QStringLiteral("a pasta pertence aos pacotes do sistema")),
                      mtInformation, mbOK);
    } else {
        // In install mode, a chosen folder that already holds an installation switches the window
        // to update mode through showMode.
        m_finding.path = folder;
        if (holds)
            m_finding.existing = folder;
    }
    showMode();
}

bool InstallerWindow::installProgram() {
    bool done = false;
    QString installed;
    {
        // Busy only inside this block: closeEvent ignores close() while m_busy is set, so the
        // scope must end before the close() below.
        InstallerBusy busy(*this);
        const QString folder = m_finding.path;
        QString error;
        done = installation::installClosingCopy(
            m_program, folder, m_channel, &error,
            [this](double share) {
                // processEvents repaints the bar during the copy, with user input excluded so no
                // button or key acts meanwhile; a share of 0.375 shows 37.
                m_progress->setValue(int(share * 100));
                QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            },
            m_wait);
        if (!done) {
            m_progress->setValue(0);
            ExibeMensagem(error, mtInformation, mbOK);
            return false;
        }
        // Kept outside the block's locals; the new program starts detached, with its own folder as
        // the working directory.
        installed = QDir(folder).filePath(installation::programFileName());
    }
    QProcess::startDetached(installed, {}, QFileInfo(installed).path());
    close();
    return true;
}

void InstallerWindow::uninstallProgram() {
    {
        InstallerBusy busy(*this);
        // The Uninstall button is visible only in update mode, where existing names the
        // installation.
        const QString folder = m_finding.existing;
        const QString program = QDir(folder).filePath(installation::programFileName());
        installation::Removal removal;
        removal.installFolder = folder;
        removal.dataFolder = AplicationDataPath();
        // A server's address as it is (never deleted), else the file "DBPath" names.
        const QString remembered = Config::DBPath();
        // A server address is passed on unchanged; otherwise the local database file name from
        // DatabaseFile is used.
        removal.databaseFile =
            ServerAddress::isServer(remembered) ? remembered : DatabaseFile::NomeArquivoBD();
        removal.settingsFile = QSettings(QSettings::NativeFormat, QSettings::UserScope,
                                         QStringLiteral("Tavorine"), QStringLiteral("Tavorine"))
                                   .fileName();
        removal.places = shortcut::standardPlaces();
        removal.backup = [](const QString& db, const QString& archive, QString* error) {
            return writeBackupArchive(db, {}, archive, error);
        };
        // Lets the removal ask the user for a database, giving an empty result when the chosen
        // path is not a file.
        removal.selectDatabase = [] {
            DatabaseLocator locator;
            DatabaseFile file(locator);
            file.SelBDOPC(false);
            const QString chosen = Config::DBPath();
            return QFileInfo(chosen).isFile() ? chosen : QString();
        };
        // Captures the program path by value, so the callback does not depend on this block's
        // locals while uninstall runs.
        removal.closeProgram = [this, program] {
            return installation::closeRunningCopy(program, m_channel, m_wait);
        };
        removal.inUse = [](const QString& path) {
            return installation::isFileOpen(path);
        };
        installation::uninstall(removal);
    }
    // Runs after the busy block; it re-reads SoftPath and the folders, so the window shows
    // whatever installation remains, or install mode.
    findInstallation();
}

// Returns the remembered database when the file exists. Otherwise it tells the user, opens the
// database selection and reads the name again, giving empty when there is still no existing file.
QString InstallerWindow::existingDatabase() {
    const QString database = DatabaseFile::NomeArquivoBD();
    if (QFileInfo(database).isFile())
        return database;
    ExibeMensagem(
        QStringLiteral("O arquivo %1 não existe!").arg(QDir::toNativeSeparators(database)),
        mtInformation, mbOK);
    DatabaseLocator locator;
    DatabaseFile file(locator);
    file.SelBDOPC(false);
    const QString chosen = DatabaseFile::NomeArquivoBD();
    return QFileInfo(chosen).isFile() ? chosen : QString();
}

void InstallerWindow::utilities() {
    InstallerBusy busy(*this);
    const QString database = existingDatabase();
    TComponentes* controller = TComponentes::instance();
    // Any of three conditions ends the command without a message: no database, no controller, or
    // the choice dialog returning false.
    if (database.isEmpty() || controller == nullptr ||
        !GroupBoxDialog(QStringLiteral("DecryptErrorOPC"), 0, 1))
        return;
    // The choice is read from the controller: 0 backs up, 1 repairs, 2 selects another database,
    // and any other value does nothing.
    switch (controller->GBDItem1) {
    case 0: {
        BackUpHooks hooks;
        // The backup reads the database path through this callback, which is fixed to the file
        // found above.
        hooks.databasePath = [database] {
            return database;
        };
        hooks.runningVersion = version();
        TBackUp backUp(hooks);
        backUp.ExecutaBackUp(false);
        break;
    }
    case 1: {
        TDM dm;
        // A local TDM is pointed at the chosen file; the report's ok flag picks an information or
        // a warning message for the outcome.
        dm.ArqABS = database;
        const RepairReport report = RepairWithProgress(dm, QStringLiteral("Por favor, aguarde."));
        ExibeMensagem(RepairOutcomeNotice(report), report.ok ? mtInformation : mtWarning, mbOK);
        break;
    }
    case 2: {
        DatabaseLocator locator;
        DatabaseFile file(locator);
        file.SelBDOPC(false);
        break;
    }
    default:
        break;
    }
}
