/*
 * Lets the user choose, switch and move the database the program works on, which is either a local
 * .ABS file or a PostgreSQL server address. The current target lives in the shared DatabaseLocator
 * (ArqABS). Opening, closing, copying, checking, access and notifications go through optional
 * DatabaseFileHooks callbacks, each checked for being set before it is called. A switch while
 * running closes through FechaBancoDados, which first deletes the machine's settings file and
 * refuses to close if it can't. It then points the locator at the new target and reopens through
 * ReabreBancoDados. MenuUtilRede, registered by registerDatabaseFileActions, routes the user to
 * these steps.
 */
#include "core/databasefile.h"

#include "core/apppaths.h"
#include "core/databaselocator.h"
#include "core/listcomp.h"
#include "core/machineid.h"
#include "core/networkplaces.h"
#include "core/privatefiles.h"
#include "core/reginictrl.h"
#include "core/serveraddress.h"
#include "core/serverini.h"
#include "core/traduz.h"

#include <QAction>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <filesystem>
#include <system_error>

namespace {

// When both folders exist, their canonical paths decide, resolving links and "..".
// canonicalFilePath is empty for a missing path, so cleaned absolute paths are compared instead.
bool sameFolder(const QString& a, const QString& b) {
    const QString ca = QFileInfo(a).canonicalFilePath();
    const QString cb = QFileInfo(b).canonicalFilePath();
    if (!ca.isEmpty() && !cb.isEmpty())
        return ca == cb;
    return QDir::cleanPath(QDir(a).absolutePath()) == QDir::cleanPath(QDir(b).absolutePath());
}

QString shown(const QString& path) {
    return QDir::toNativeSeparators(path);
}

} // namespace

DatabaseFile::DatabaseFile(DatabaseLocator& locator, DatabaseFileHooks hooks)
    : m_locator(locator)
    , m_hooks(std::move(hooks)) {
}

QString DatabaseFile::createQuestion(const QString& file) {
    return QStringLiteral("O arquivo de banco de dados ") + shown(file) +
           QStringLiteral(" não existe, deseja criá-lo?");
}

QString DatabaseFile::movedNotice(const QString& folder) {
    return QStringLiteral("O banco de dados foi movido para o diretório ") + shown(folder) +
           QStringLiteral(" com sucesso!");
}

QString DatabaseFile::moveFailedNotice(const QString& reason, const QString& source) {
    return QStringLiteral("Não foi possível mover o banco de dados: ") + reason +
           QStringLiteral(" O programa continua utilizando o arquivo ") + shown(source) +
           QLatin1Char('.');
}

QString DatabaseFile::moveOnServerNotice() {
    return QStringLiteral("O banco de dados está em um servidor PostgreSQL, não em um arquivo "
                          "deste computador: \"Mover Banco de Dados\" não se aplica. Para usar "
                          "outro servidor, escolha \"Selecionar Banco de Dados\".");
}

QString DatabaseFile::settingsNotDeletedReason(const QString& ini) {
    return QStringLiteral("o arquivo de configurações ") + shown(ini) +
           QStringLiteral(" não pôde ser apagado.");
}

QString DatabaseFile::settingsNotDeletedNotice(const QString& ini, const QString& current) {
    return QStringLiteral("O banco de dados não foi trocado: ") + settingsNotDeletedReason(ini) +
           QStringLiteral(" O programa continua utilizando o banco de dados ") + shown(current) +
           QLatin1Char('.');
}

// others excludes this machine; MoveBancoDados passes its workstation count minus one.
QString DatabaseFile::otherWorkstationsNotice(int others, const QString& title) {
    return QStringLiteral("Existe(m) %1 usuário(s) na rede usando este banco de dados no momento, "
                          "feche o programa '%2' em todos os outros computadores da rede para "
                          "poder efetuar procedimentos de \"BackUp\" ou \"Atualização\"!")
        .arg(others)
        .arg(title);
}

bool DatabaseFile::ConfigDB() {
    // A ConfigDB hook, when set, replaces the locator's own opening; the outcome is kept in
    // m_connected, which SelBDOPC and ReabreBancoDados return.
    m_connected = m_hooks.ConfigDB ? m_hooks.ConfigDB() : m_locator.AbreBancoDados();
    return m_connected;
}

QString DatabaseFile::NomeArquivoBD() {
    const QString remembered = Config::DBPath();
    // The remembered path counts only while it still names an existing file; otherwise the default
    // path is used.
    if (!remembered.isEmpty() && QFileInfo(remembered).isFile())
        return remembered;
    return defaultDatabasePath();
}

bool DatabaseFile::SelBDOPC(bool OnRun) {
    TComponentes* controller = TComponentes::instance();
    // With no controller or a cancelled option dialog, nothing changes and the current connection
    // state is returned.
    if (controller == nullptr || !GroupBoxDialog(QStringLiteral("BDOPC"), 0, 1))
        return m_connected;
    // The "BDOPC" option: 2 asks for a server address, 1 searches through the findFile hook, and
    // anything else opens a file dialog.
    const int option = controller->GBDItem1;

    // While running, notifications stop for the whole choice and restart after it, whatever the
    // outcome.
    if (OnRun && m_hooks.stopNotifications)
        m_hooks.stopNotifications();
    // While running, the starting point is the file in use; otherwise it is the remembered or
    // default file.
    const QString current = OnRun ? m_locator.ArqABS : NomeArquivoBD();

    QString chosen;
    if (option == 2) {
        chosen = askServerAddress(current);
    } else if (option == 1) {
        if (m_hooks.findFile)
            chosen = m_hooks.findFile(QStringLiteral("*.ABS"), QStringLiteral("Banco de Dados"));
    } else {
        QString folder = folderOf(current);
        if (folder.isEmpty())
            folder = programFolder();
        FileRequest request;
        request.mode = FileRequest::Mode::Open;
        request.title = QStringLiteral("Selecione o banco de dados do sistema");
        request.directory = folder;
        request.fileName = QFileInfo(current).fileName();
        request.filter = QStringLiteral("Banco de Dados|*.ABS");
        request.defaultSuffix = QStringLiteral("ABS");
        chosen = interaction().chooseFile(request);
    }
    // An empty choice, from a cancelled dialog, a missing findFile hook or an invalid address,
    // changes nothing.
    if (!chosen.isEmpty())
        SelecionaArquivoBD(chosen, OnRun);

    if (OnRun && m_hooks.startNotifications)
        m_hooks.startNotifications();
    return m_connected;
}

QString DatabaseFile::serverAddressPrompt() {
    return QStringLiteral("Informe o endereço do servidor no formato "
                          "postgresql://usuário@servidor:porta/banco (a senha não faz parte do "
                          "endereço):");
}

QString DatabaseFile::invalidServerNotice() {
    return QStringLiteral("O endereço informado não é válido. Use o formato "
                          "postgresql://usuário@servidor:porta/banco, sem a senha.");
}

QString DatabaseFile::askServerAddress(const QString& current) {
    // The field is pre-filled only when the current target is already a server address, never with
    // a file path.
    QString value = ServerAddress::isServer(current) ? current : QString();
    if (!InputBoxDialog(QStringLiteral("Conectar a um Servidor PostgreSQL"), serverAddressPrompt(),
                        QChar(), {}, value))
        return {};
    const std::optional<ServerAddress> address = ServerAddress::parse(value);
    if (!address) {
        ExibeMensagem(invalidServerNotice(), mtInformation, mbOK);
        return {};
    }
    // What is returned is the parsed address written back by toString(), not the raw text typed.
    return address->toString();
}

void DatabaseFile::SelecionaArquivoBD(const QString& file, bool OnRun) {
    // Server addresses are told apart before the path cleaning below, which would fold the "//" of
    // the address.
    if (ServerAddress::isServer(file)) {
        // A server database is never created here: its tables are made when it is opened.
        if (OnRun) {
            switchTo(file, false);
        } else if (!ServerIni{file, MaquinaID()}.write(IniFileBase())) {
            qWarning() << "cannot write the machine settings file" << IniFileBase();
        }
        return;
    }
    const QString path = QDir::cleanPath(QDir::fromNativeSeparators(file));
    // Only a running session asks before using a file that doesn't exist; "No" leaves everything
    // as it was.
    if (OnRun && !QFileInfo::exists(path) &&
        ExibeMensagem(createQuestion(path), mtConfirmation, mbYes | mbNo) != mrYes)
        return;
    if (OnRun) {
        // create is worked out here because the file doesn't exist yet; switchTo hands it to the
        // locator as a confirmed new file.
        switchTo(path, !QFileInfo::exists(path));
    } else {
        // Outside a running session the path is only remembered and the settings files deleted;
        // nothing is opened.
        Config::setDBPath(path);
        ApagaArquivosIni();
    }
}

void DatabaseFile::ApagaArquivosIni() {
    const QString name = QFileInfo(IniFileBase()).fileName();
    // The settings file is looked for by its name in the database's folder, the software's folder,
    // any extra hook folders and the application data folder.
    QStringList folders = {folderOf(Config::DBPath()), withTrailingSlash(Config::SoftPath())};
    for (const QString& extra : m_hooks.extraIniFolders)
        folders.append(withTrailingSlash(extra));
    folders.append(AplicationDataPath());
    // Empty entries and exact duplicates are dropped, so no file is tried twice or by a bare
    // relative name.
    folders.removeAll(QString());
    folders.removeDuplicates();
    for (const QString& folder : std::as_const(folders)) {
        const QString ini = folder + name;
        if (QFileInfo(ini).isFile() && !QFile::remove(ini))
            qWarning() << "cannot delete the settings file" << ini;
    }
}

void DatabaseFile::switchTo(const QString& target, bool create) {
    const QString current = m_locator.ArqABS;
    // Closing fails only when the settings file can't be deleted; nothing has been closed then, so
    // the current database stays in use.
    if (!FechaBancoDados()) {
        ExibeMensagem(settingsNotDeletedNotice(IniFileBase(), current), mtInformation, mbOK);
        return;
    }
    m_locator.ArqABS = target;
    if (create)
        m_locator.confirmedNewFile = target;
    ReabreBancoDados();
}

bool DatabaseFile::FechaBancoDados() {
    const QString ini = IniFileBase();
    // The settings file goes first; if it can't be deleted, the database is left open and false is
    // returned.
    if (QFileInfo::exists(ini) && !QFile::remove(ini))
        return false;
    if (m_hooks.FechaBD)
        m_hooks.FechaBD();
    m_connected = false;
    if (m_hooks.hasMainWindow && m_hooks.hasMainWindow() && m_hooks.releaseMainWindow)
        m_hooks.releaseMainWindow();
    return true;
}

bool DatabaseFile::ReabreBancoDados() {
    ConfigDB();
    // InicialConfig runs only after a successful open with a main window present; notifications
    // restart whether or not the open succeeded.
    if (m_connected && m_hooks.hasMainWindow && m_hooks.hasMainWindow() && m_hooks.InicialConfig)
        m_hooks.InicialConfig();
    if (m_hooks.startNotifications)
        m_hooks.startNotifications();
    return m_connected;
}

bool DatabaseFile::CopiaArquivo(const QString& source, const QString& target) {
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    // These early failures return before the progress dialog is shown.
    if (!QDir().mkpath(QFileInfo(target).absolutePath()))
        return false;
    // Written aside and renamed into place on commit: a failed copy leaves no half file and
    // leaves an older target as it was.
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        return false;

    ShowDialogProgress(false, false);
    interaction().progressSetCaption(QStringLiteral("Copiando o banco de dados"));
    interaction().progressSetLabel(shown(QFileInfo(target).fileName()));
    const qint64 total = in.size();
    qint64 done = 0;
    bool ok = true;
    constexpr qint64 chunk = qint64(1) << 20;
    while (ok && !in.atEnd()) {
        const QByteArray block = in.read(chunk);
        // An empty block with a device error is a read failure, and a short write is a write
        // failure; either stops the loop.
        if (block.isEmpty() && in.error() != QFileDevice::NoError)
            ok = false;
        else if (out.write(block) != block.size())
            ok = false;
        done += block.size();
        // Progress is the share of bytes copied: after 2 of 5 MiB it is 40, and an empty source
        // shows 100.
        interaction().progressSetPosition(total > 0 ? int(done * 100 / total) : 100);
    }
    if (ok)
        ok = out.commit();
    else
        out.cancelWriting();
    CloseDialogProgress();
    return ok;
}

void DatabaseFile::MoveBancoDados() {
    const QString source = m_locator.ArqABS;
    // A server database has no file to move.
    if (ServerAddress::isServer(source)) {
        ExibeMensagem(moveOnServerNotice(), mtInformation, mbOK);
        return;
    }
    // Another workstation writing to the old file would write where nobody reads any more.
    if (const int workstations = m_hooks.workstations ? m_hooks.workstations() : 1;
        workstations > 1) {
        // workstations includes this machine, and a missing hook counts as one, so 3 in use blocks
        // the move and names 2 others.
        ExibeMensagem(otherWorkstationsNotice(workstations - 1, QStringLiteral("Tavorine")),
                      mtInformation, mbOK);
        return;
    }
    FileRequest request;
    request.mode = FileRequest::Mode::Folder;
    request.title = QStringLiteral("Selecione a pasta de destino ...");
    const QString chosen = interaction().chooseFile(request);
    if (chosen.isEmpty())
        return;
    // The folder is cleaned and given a trailing slash so file names can be appended to it
    // directly.
    const QString folder = withTrailingSlash(QDir::cleanPath(QDir::fromNativeSeparators(chosen)));

    // Picking the folder the file is already in is refused, even when it is reached by another
    // path.
    if (sameFolder(folderOf(source), folder)) {
        ExibeMensagem(
            QStringLiteral("O banco de dados já está armazenado no diretório selecionado!"),
            mtInformation, mbOK);
        return;
    }
    const QString target = folder + QFileInfo(source).fileName();
    if (QFileInfo::exists(target) &&
        ExibeMensagem(QStringLiteral("Existe um arquivo com o mesmo nome no diretório "
                                     "selecionado, deseja substituí-lo?"),
                      mtConfirmation, mbYes | mbNo) != mrYes)
        return;
    const auto fail = [&](const QString& reason) {
        ExibeMensagem(moveFailedNotice(reason, source), mtInformation, mbOK);
    };
    // A move needs a connected database whose source is an actual file.
    if (!m_connected || !QFileInfo(source).isFile()) {
        fail(QStringLiteral("o banco de dados em uso não está aberto."));
        return;
    }

    // The copy is written and proven beside the target, then renamed into place.
    const QString copy =
        folder + QLatin1Char('.') + QFileInfo(source).fileName() + QStringLiteral(".movendo");
    // The copy's name is the source's with a leading '.' and a ".movendo" suffix: "DADOS.ABS"
    // moving to "/srv/novo/" is copied to "/srv/novo/.DADOS.ABS.movendo". Any file already there
    // under that name is removed first.
    QFile::remove(copy);
    ShowDialogProgress(false, false);
    interaction().progressSetCaption(QStringLiteral("Copiando o banco de dados"));
    interaction().progressSetLabel(shown(QFileInfo(target).fileName()));
    // A missing folder is made through makePrivateFolder; without a snapshot hook, or if it fails,
    // nothing counts as written.
    const bool written = (QFileInfo(folder).isDir() || makePrivateFolder(folder)) &&
                         m_hooks.snapshot && m_hooks.snapshot(copy);
    // Verification runs only on a written copy and needs the verify hook; without it the copy
    // counts as unsound.
    const bool sound = written && m_hooks.verify && m_hooks.verify(copy);
    CloseDialogProgress();
    // Either failure deletes the copy and leaves the original open and untouched.
    if (!written) {
        QFile::remove(copy);
        fail(QStringLiteral("a cópia não pôde ser gravada no diretório ") + shown(folder) +
             QLatin1Char('.'));
        return;
    }
    if (!sound) {
        QFile::remove(copy);
        fail(QStringLiteral("a cópia gravada no diretório ") + shown(folder) +
             QStringLiteral(" não passou na verificação de integridade."));
        return;
    }
    makePrivateFile(copy);

    if (m_hooks.stopNotifications)
        m_hooks.stopNotifications();
    // If closing fails, the original is still open, so only the copy goes and notifications
    // resume.
    if (!FechaBancoDados()) {
        QFile::remove(copy);
        if (m_hooks.startNotifications)
            m_hooks.startNotifications();
        fail(settingsNotDeletedReason(IniFileBase()));
        return;
    }
    // Back to the old file, which nothing has touched; the new copy goes (from the target only
    // once it was renamed there).
    bool copyAtTarget = false;
    // Closes whatever is open, deletes the new file under its temporary name before the rename or
    // under the target name after it, points the locator back at the source and reopens it.
    const auto goBack = [&](const QString& reason) {
        if (!FechaBancoDados()) {
            // The settings file names the new copy and cannot go: reopening would find the
            // copy again, so the copy stays in use and both files are kept.
            ExibeMensagem(moveFailedNotice(reason + QStringLiteral(" Além disso, ") +
                                               settingsNotDeletedReason(IniFileBase()),
                                           target),
                          mtInformation, mbOK);
            return;
        }
        QFile::remove(copyAtTarget ? target : copy);
        m_locator.ArqABS = source;
        ReabreBancoDados();
        fail(reason);
    };
    std::error_code ec;
    // The error_code form reports a failed rename in ec instead of throwing; by the standard's
    // rules it replaces a file already at target, which the user agreed to above.
    std::filesystem::rename(std::filesystem::path(copy.toStdWString()),
                            std::filesystem::path(target.toStdWString()), ec);
    if (ec) {
        goBack(QStringLiteral("a cópia não pôde ser colocada em ") + shown(target) +
               QLatin1Char('.'));
        return;
    }
    copyAtTarget = true;
    // The locator points at the target before reopening, so the reopen opens the moved file.
    m_locator.ArqABS = target;
    // Reopening also counts as failed when the locator ends up on a path other than target.
    if (!ReabreBancoDados() || m_locator.ArqABS != target) {
        goBack(QStringLiteral("a cópia em ") + shown(target) +
               QStringLiteral(" não pôde ser aberta."));
        return;
    }
    // Two files of the clinic would split its data between workstations: the move is done only
    // when the old file is gone.
    if (!QFile::remove(source)) {
        // If the original can't be deleted, goBack drops the target and returns to the original,
        // so only one file stays in use.
        goBack(QStringLiteral("o arquivo original ") + shown(source) +
               QStringLiteral(" não pôde ser removido."));
        return;
    }
    // A "-journal" file beside the original is removed too, without checking the result.
    QFile::remove(source + QStringLiteral("-journal"));
    ExibeMensagem(movedNotice(folder), mtInformation, mbOK);
}

void DatabaseFile::MenuUtilRede() {
    // With a checkAccess hook, the user must first be granted "Configurações de Rede" under
    // "Utilitários".
    if (m_hooks.checkAccess && !m_hooks.checkAccess(QStringLiteral("Configurações de Rede"),
                                                    QStringLiteral("Utilitários")))
        return;
    if (ExibeMensagem(QStringLiteral("Atenção, a função de configuração de rede deve ser utilizada "
                                     "somente por usuários avançados, deseja continuar?"),
                      mtConfirmation, mbYes | mbNo) != mrYes)
        return;
    TComponentes* controller = TComponentes::instance();
    if (controller == nullptr || !GroupBoxDialog(QStringLiteral("RedeOPC"), 0, 1))
        return;
    // The "RedeOPC" option: 0 and 1 go to the networkDrives hook with that number, or open the
    // system's network places without one; 2 selects a database while running; 3 moves it; any
    // other value does nothing.
    const int option = controller->GBDItem1;
    switch (option) {
    case 0:
    case 1:
        if (m_hooks.networkDrives)
            m_hooks.networkDrives(option);
        else if (!openNetworkPlaces())
            ExibeMensagem(QStringLiteral("Não foi possível abrir o gerenciador de arquivos do "
                                         "sistema para configurar as unidades de rede."),
                          mtInformation, mbOK);
        break;
    case 2:
        SelBDOPC(true);
        break;
    case 3:
        MoveBancoDados();
        break;
    default:
        break;
    }
}

void registerDatabaseFileActions(TComponentes& controller, DatabaseFile& file) {
    controller.addAction(QStringLiteral("MenuUtilRede"), QStringLiteral("Configurações de Rede"),
                         QStringLiteral("Configurações de Rede"), QStringLiteral("Utilitários"));
    // The handler holds file by reference, so file must outlive the controller's use of the
    // action.
    controller.setHandler(QStringLiteral("MenuUtilRede"), [&file] { file.MenuUtilRede(); });
}
