#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class TDM;
class TComponentes;

// What a repair did.
struct RepairReport {
    bool ok = false;
    QString backupPath; // the damaged original, kept beside the repaired file
    qint64 rowsCopied = 0;
    int tablesDamaged = 0; // tables where some rows could not be read
    QString error;
};

// What the server's checks did (a database on a server has no file to repair).
struct ServerCheckReport {
    bool ok = false;
    int tablesChecked = 0;
    QStringList failedTables;
    // What was done, in the words shown to the user.
    QString summary;
};

// Runs the server's own checks on the program's tables of the data module's server database
// (VACUUM ANALYZE: dead rows reclaimed, statistics renewed); connects first when needed.
ServerCheckReport VerificaServidor(TDM& dm, const std::function<void(int)>& progress = {});

// Checks the whole file; `problems` receives the engine's findings. True when sound.
bool VerificaBancoDados(const QString& path, QStringList* problems = nullptr);

// Copies every readable row of the (closed) database `path` into a fresh file and puts that
// file in its place in one rename; the damaged original stays beside it. `progress` gets
// 0..100.
RepairReport ReparaBancoDados(const QString& path, const std::function<void(int)>& progress = {});

// Repairs the data module's file with the progress window ("Verificando e reparando
// dados..."); the connection must be closed. On a server it runs VerificaServidor instead.
RepairReport RepairWithProgress(TDM& dm, const QString& label);

// The verify-and-repair command.
void MenuUtilRepara(TDM& dm);
// Opening the file failed: tell the user, offer the repair options, end the program.
void DecryptError(TDM& dm);
// The automatic reaction to a damaged file met while running.
void RepairWhileRunning(TDM& dm);

// Attaches the data module's commands to the controller and its damaged-file reaction.
void registerDataActions(TComponentes& controller, TDM& dm);
