/*
 * Runs the PostgreSQL client tools pg_dump and pg_restore for a server address and turns their
 * failures into notices for the user. environmentOf passes the address, the two recognised
 * connection options and any remembered password through libpq's environment variables, and run
 * starts the tool from an argument list, waits for it and collects its error output. explain looks
 * in that output for the text of a version conflict and otherwise quotes the tool's own words.
 * Dumping, restoring and checking a dump each look the tool up on the search path first, so a
 * missing tool is reported before anything runs.
 */
#include "utilities/backup/serverdump.h"

#include "core/serveraddress.h"

#include <QDebug>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

namespace {

// The longest time, in milliseconds, that one run of a tool may take before it is killed.
constexpr int TenMinutes = 10 * 60 * 1000;

// Starts from the program's own environment so that PATH and the other libpq variables already set
// still reach the tool; the inserted entries replace any of the same name.
QProcessEnvironment environmentOf(const ServerAddress& server) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PGHOST"), server.host);
    env.insert(QStringLiteral("PGPORT"), QString::number(server.port));
    env.insert(QStringLiteral("PGDATABASE"), server.database);
    if (!server.user.isEmpty())
        env.insert(QStringLiteral("PGUSER"), server.user);
    // Each option is split at its first '=', so a value that holds '=' keeps it whole; options
    // other than sslmode and connect_timeout are ignored.
    for (const QString& option : server.options) {
        const QString key = option.section(QLatin1Char('='), 0, 0);
        const QString value = option.section(QLatin1Char('='), 1);
        if (key == QLatin1String("sslmode"))
            env.insert(QStringLiteral("PGSSLMODE"), value);
        else if (key == QLatin1String("connect_timeout"))
            env.insert(QStringLiteral("PGCONNECT_TIMEOUT"), value);
    }
    const QString password = server.rememberedPassword();
    if (!password.isEmpty())
        env.insert(QStringLiteral("PGPASSWORD"), password);
    return env;
}

// Runs `program` with `arguments`; its error output in `output`. False when it could not run
// or failed.
bool run(const QString& program, const QStringList& arguments, const QProcessEnvironment& env,
         QString* output) {
    // `output` must not be null: it is assigned on every path.
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    // What the tools list on their output is not needed (and would pile up in memory).
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(program, arguments);
    // A tool that could not start also leaves this false, and errorString then names the reason.
    const bool finished = process.waitForFinished(TenMinutes);
    *output = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
    if (!finished) {
        // On a timeout the tool is killed and given five seconds to end, so no tool outlives the
        // call.
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
        if (output->isEmpty())
            *output = process.errorString();
        return false;
    }
    // A crash or a nonzero exit code counts as a failure even though the tool finished.
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// What a tool's failure means to the user.
QString explain(const QString& tool, const QString& output) {
    // pg_dump refuses a newer server; pg_restore a dump format newer than it reads.
    if (output.contains(QLatin1String("version mismatch"), Qt::CaseInsensitive) ||
        output.contains(QLatin1String("unsupported version"), Qt::CaseInsensitive))
        return toolTooOldNotice(tool);
    // Any other failure quotes the tool's trimmed error output after its name.
    return QStringLiteral("O %1 do PostgreSQL falhou: %2").arg(tool, output);
}

} // namespace

QString toolMissingNotice(const QString& tool) {
    return QStringLiteral("O programa %1 do PostgreSQL não foi encontrado neste computador. "
                          "Instale as ferramentas de cliente do PostgreSQL (na versão do "
                          "servidor ou mais nova) para fazer ou restaurar cópias de segurança do "
                          "banco de dados no servidor.")
        .arg(tool);
}

QString toolTooOldNotice(const QString& tool) {
    return QStringLiteral("O programa %1 instalado neste computador é mais antigo que o servidor "
                          "PostgreSQL ou que a cópia de segurança. Instale as ferramentas de "
                          "cliente do PostgreSQL na versão do servidor ou mais nova.")
        .arg(tool);
}

// `error` must not be null when the dump fails.
bool dumpServerDatabase(const ServerAddress& server, const QString& target, QString* error) {
    const QString tool = QStringLiteral("pg_dump");
    const QString program = QStandardPaths::findExecutable(tool);
    if (program.isEmpty()) {
        *error = toolMissingNotice(tool);
        return false;
    }
    QString output;
    if (!run(program,
             {QStringLiteral("--format=custom"), QStringLiteral("--no-password"),
              QStringLiteral("--file"), target},
             environmentOf(server), &output)) {
        // Removes what pg_dump may have written before it failed, so a partial dump is never left
        // at `target`.
        QFile::remove(target);
        *error = explain(tool, output);
        return false;
    }
    return true;
}

bool restoreServerDatabase(const ServerAddress& server, const QString& dump, QString* error) {
    const QString tool = QStringLiteral("pg_restore");
    const QString program = QStandardPaths::findExecutable(tool);
    if (program.isEmpty()) {
        *error = toolMissingNotice(tool);
        return false;
    }
    // The database is named by the environment; --dbname makes pg_restore connect at all
    // (without it, it writes a script), and a name checked as a server address is no
    // connection string.
    QString output;
    // --exit-on-error and --single-transaction together make the first failing statement roll back
    // every change of the restore.
    if (!run(program,
             {QStringLiteral("--clean"), QStringLiteral("--if-exists"),
              QStringLiteral("--single-transaction"), QStringLiteral("--exit-on-error"),
              QStringLiteral("--no-owner"), QStringLiteral("--no-privileges"),
              QStringLiteral("--no-password"), QStringLiteral("--dbname"), server.database, dump},
             environmentOf(server), &output)) {
        *error = explain(tool, output);
        return false;
    }
    return true;
}

bool verifyServerDump(const QString& dump, QString* error) {
    QFile file(dump);
    // Every custom-format dump begins with the five bytes "PGDMP", so a file that is shorter or
    // starts otherwise is refused without running any tool.
    if (!file.open(QIODevice::ReadOnly) || !file.read(5).startsWith("PGDMP")) {
        if (error != nullptr)
            *error = QStringLiteral("o arquivo não é uma cópia do PostgreSQL");
        return false;
    }
    file.close();
    const QString program = QStandardPaths::findExecutable(QStringLiteral("pg_restore"));
    // Without pg_restore the header is all that can be checked, and the dump is accepted.
    if (program.isEmpty())
        return true;
    QString output;
    // --list only reads the dump's table of contents and never connects, so the plain system
    // environment is enough.
    if (!run(program, {QStringLiteral("--list"), dump}, QProcessEnvironment::systemEnvironment(),
             &output)) {
        if (error != nullptr)
            *error = explain(QStringLiteral("pg_restore"), output);
        return false;
    }
    return true;
}
