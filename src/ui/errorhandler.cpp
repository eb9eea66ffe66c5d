/*
 * Turns exceptions into reactions. TavorineApplication::notify catches anything thrown during
 * event delivery and passes it to handleException. handleException turns each exception type into
 * an ErrorInfo and calls ApplicationEventsException. That function asks classifyError for a
 * reaction and carries it out through the optional hooks in g_hooks. The Report reaction leads to
 * errorReport, which questions the user, assembles the report lines, packs the screen picture, and
 * then either hands everything to the mail hook or writes a text file.
 */
#include "ui/errorhandler.h"

#include "core/brformat.h"
#include "core/privatefiles.h"
#include "core/traduz.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QSaveFile>
#include <QScreen>
#include <QStandardPaths>
#include <QWidget>

#include <typeinfo>

namespace {

// Shared by every function here. Each member stays empty until setHooks fills it, and every use
// checks the member first.
ErrorHandlerHooks g_hooks;
// True while ApplicationEventsException runs; a nested call during that time is only logged.
bool g_handling = false;

QString reportFolder() {
    if (g_hooks.reportFolder)
        return g_hooks.reportFolder();
    // Without a hook, reports go to the application's writable data folder.
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

// The whole screen as it was when the error was met, kept in memory: it shows patients' data,
// so it reaches the disk only for a report the user chose to send or keep.
QImage grabScreen() {
    if (g_hooks.grabScreen)
        return g_hooks.grabScreen();
    // With no primary screen the image is null, and errorReport then skips the picture.
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return {};
    return screen->grabWindow(0).toImage();
}

// Writes the picture as a 24-bit bitmap readable by the user only; empty when it could not.
QString writeScreenPicture(const QImage& screen, const QString& path) {
    // Converting to RGB888 drops any alpha channel, so the bitmap is 24-bit. A null input stays
    // null and fails the check below.
    const QImage image = screen.convertToFormat(QImage::Format_RGB888);
    // QSaveFile replaces the target only on commit, so a failure at any step leaves no partial
    // file and returns an empty path.
    QSaveFile file(path);
    if (image.isNull() || !file.open(QIODevice::WriteOnly) || !image.save(&file, "BMP") ||
        !file.commit())
        return {};
    // Permissions are set only after commit, once the final file exists.
    makePrivateFile(path);
    return path;
}

} // namespace

void ApplicationErrorHandler::setHooks(ErrorHandlerHooks hooks) {
    g_hooks = std::move(hooks);
}

ErrorHandlerHooks& ApplicationErrorHandler::hooks() {
    return g_hooks;
}

void ApplicationErrorHandler::ApplicationEventsException(const ErrorInfo& error) {
    // An error raised while reacting to another is only logged, never shown in a loop.
    if (g_handling) {
        qWarning("error while handling an error: %s", qPrintable(error.message));
        return;
    }
    g_handling = true;

    ErrorContext ctx;
    // The context carries the database name, when the hook gives one, and the field-label hook for
    // classifyError.
    if (g_hooks.databaseFileName)
        ctx.databaseFileName = g_hooks.databaseFileName();
    ctx.fieldLabel = g_hooks.fieldLabel;
    const ErrorReaction r = classifyError(error, ctx);
    using Kind = ErrorReaction::Kind;
    switch (r.kind) {
    case Kind::Message:
        ExibeMensagem(r.text, mtInformation, mbOK);
        break;
    case Kind::MessageThenEnd:
        ExibeMensagem(r.text, mtInformation, mbOK);
        if (g_hooks.endProgram)
            g_hooks.endProgram();
        break;
    case Kind::DamagedDatabase:
    case Kind::DamagedDatabaseThenEnd:
        if (g_hooks.damagedDatabase)
            g_hooks.damagedDatabase();
        if (r.kind == Kind::DamagedDatabaseThenEnd && g_hooks.endProgram)
            g_hooks.endProgram();
        break;
    case Kind::EndSilently:
        if (g_hooks.endProgram)
            g_hooks.endProgram();
        break;
    case Kind::AbandonEdit:
        // A synthetic Esc press lets the focused widget cancel its own edit. With no focus widget,
        // nothing happens.
        if (QWidget* w = QApplication::focusWidget()) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QCoreApplication::sendEvent(w, &press);
        }
        break;
    case Kind::Nothing:
        break;
    case Kind::Report:
        // The screen is grabbed now, before errorReport opens any question box over it.
        errorReport(error, grabScreen());
        break;
    }
    // Logging follows every reaction, including Nothing and the reactions that end the program. It
    // is skipped when there is no logError hook, or when a connected hook exists and reports
    // false.
    if (g_hooks.logError && (!g_hooks.connected || g_hooks.connected()))
        g_hooks.logError(error.message);
    g_handling = false;
}

void ApplicationErrorHandler::errorReport(const ErrorInfo& error, const QImage& screen) {
    // Any answer other than Yes leaves nothing shown or written.
    if (ExibeMensagem(errorReportQuestion(error.message), mtConfirmation, mbYesNo) != mrYes)
        return;
    QString name;
    // The e-mail box starts with the clinic's address when a hook gives one, while the name starts
    // empty. Cancelling either box ends the report.
    QString email = g_hooks.clinicEmail ? g_hooks.clinicEmail() : QString();
    if (!InputBoxDialog(QStringLiteral("Envio de E-Mail"), QStringLiteral("Digite o seu Nome"),
                        QChar(), QString(), name))
        return;
    if (!InputBoxDialog(QStringLiteral("Envio de E-Mail"),
                        QStringLiteral("Digite o seu endereço de E-Mail"), QChar(), QString(),
                        email))
        return;
    // Blank answers, including ones made only of spaces, stop the report after a notice.
    if (name.trimmed().isEmpty() || email.trimmed().isEmpty()) {
        ExibeMensagem(QStringLiteral("Preenchimento insuficiente dos campos detectado!"),
                      mtInformation, mbOK);
        return;
    }

    // The heading names the user in its own place (after the system and the program).
    QStringList lines = g_hooks.messageHeading
                            ? g_hooks.messageHeading(name, email)
                            : QStringList{QStringLiteral("Nome do Usuário: ") + name,
                                          QStringLiteral("E-mail do Usuário: ") + email};
    lines << QStringLiteral("Um erro foi encontrado no programa:")
          << QStringLiteral("Data e Hora do Erro: ") +
                 BrFormat::format(QDateTime::currentDateTime(),
                                  QStringLiteral("dd/MM/yyyy hh:mm:ss"));
    // The active window and the focus widget may be null; their lines are then left out.
    if (QWidget* w = QApplication::activeWindow()) {
        lines << QStringLiteral("Título do Formulário: ") + w->windowTitle()
              << QStringLiteral("Nome do Formulário: ") + w->objectName()
              << QStringLiteral("Classe do Formulário: ") +
                     QString::fromLatin1(w->metaObject()->className());
    }
    if (QWidget* f = QApplication::focusWidget()) {
        lines << QStringLiteral("Controle Ativo: ") + f->objectName()
              << QStringLiteral("Classe do Controle Ativo: ") +
                     QString::fromLatin1(f->metaObject()->className());
    }
    lines << QStringLiteral("Tipo Erro: ") + error.className
          << QStringLiteral("Mensagem: ") + error.message;
    if (ExibeMensagem(QStringLiteral("Você deseja descrever quais procedimentos estava realizando "
                                     "quando ocorreu o erro?"),
                      mtConfirmation, mbYesNo) == mrYes) {
        QString text;
        // A cancelled or empty description adds no line.
        if (InputBoxDialog(QStringLiteral("Envio de E-Mail"),
                           QStringLiteral("Descreva o que estava fazendo:"), QChar(), QString(),
                           text) &&
            !text.isEmpty())
            lines << QStringLiteral("Mensagem do Usuário: ") + text;
    }

    // Reports and pictures hold patients' data: their folder and files are the user's only.
    const QString folder = reportFolder();
    // The folder is made private before any file is written into it.
    makePrivateFolder(folder);
    const QString stamp =
        BrFormat::format(QDateTime::currentDateTime(), QStringLiteral("yyyyMMdd-HHmmss"));
    QString archive;
    // The picture is written only when a screen image exists and a packer is hooked. The zip name
    // carries the time stamp, while the bitmap name is fixed and reused.
    if (!screen.isNull() && g_hooks.packFile) {
        const QString picture =
            writeScreenPicture(screen, QDir(folder).filePath(QStringLiteral("TavorineErro.bmp")));
        const QString zip = QDir(folder).filePath(QStringLiteral("TavorineErro-%1.zip").arg(stamp));
        if (!picture.isEmpty() && g_hooks.packFile(picture, zip)) {
            archive = zip;
            makePrivateFile(zip);
        }
        // Only the packed copy stays.
        if (!picture.isEmpty())
            QFile::remove(picture);
    }
    // A successful send ends here; archive is empty when no picture was packed.
    if (g_hooks.sendReport &&
        g_hooks.sendReport(QStringLiteral("Erro encontrado!"), lines, archive))
        return;

    // No mail sender: keep the report beside the picture and say where it is.
    const QString reportPath =
        QDir(folder).filePath(QStringLiteral("TavorineErro-%1.txt").arg(stamp));
    QSaveFile file(reportPath);
    // If open fails, commit fails too, and the failure notice is shown.
    if (file.open(QIODevice::WriteOnly)) {
        file.write(lines.join(QLatin1Char('\n')).toUtf8());
        file.write("\n");
    }
    if (!file.commit()) {
        ExibeMensagem(QStringLiteral("Não foi possível gravar o relatório do erro em ") +
                          QDir::toNativeSeparators(folder) + QLatin1Char('.'),
                      mtInformation, mbOK);
        return;
    }
    makePrivateFile(reportPath);
    QString where = QDir::toNativeSeparators(reportPath);
    // The message names the text report and, when there is one, the zip as well.
    if (!archive.isEmpty())
        where += QStringLiteral(" e ") + QDir::toNativeSeparators(archive);
    ExibeMensagem(QStringLiteral("O relatório do erro foi gravado em ") + where +
                      QStringLiteral(". Envie-o ao suporte do programa."),
                  mtInformation, mbOK);
}

void ApplicationErrorHandler::handleException(std::exception_ptr error) {
    // Catches are tried in order, so SilentAbort and ReportedError are matched before the general
    // std::exception case.
    try {
        std::rethrow_exception(error);
    } catch (const SilentAbort&) {
        // The user declined: the command ends quietly.
    } catch (const ReportedError& e) {
        ErrorInfo info = e.info();
        if (info.className.isEmpty())
            info.className = QString::fromLatin1(typeid(e).name());
        ApplicationEventsException(info);
    } catch (const std::exception& e) {
        if (const auto& describe = hooks().describe) {
            // The describe hook returns nothing for errors it does not know, and those fall
            // through to the text from what().
            if (std::optional<ErrorInfo> known = describe(e)) {
                if (known->className.isEmpty())
                    known->className = QString::fromLatin1(typeid(e).name());
                ApplicationEventsException(*known);
                return;
            }
        }
        ErrorInfo info;
        info.message = QString::fromUtf8(e.what());
        info.className = QString::fromLatin1(typeid(e).name());
        ApplicationEventsException(info);
    } catch (...) {
        ErrorInfo info;
        info.message = QStringLiteral("Erro desconhecido");
        info.className = QStringLiteral("unknown");
        ApplicationEventsException(info);
    }
}

bool TavorineApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ApplicationErrorHandler::handleException(std::current_exception());
    }
    // After an exception, false reports the event as not handled.
    return false;
}
