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

// Checks the whole file; `problems` receives the engine's findings. True when sound.
bool VerificaBancoDados(const QString& path, QStringList* problems = nullptr);

// Copies every readable row of the (closed) database `path` into a fresh file and puts that
// file in its place in one rename; the damaged original stays beside it. `progress` gets
// 0..100.
RepairReport ReparaBancoDados(const QString& path, const std::function<void(int)>& progress = {});

// Repairs the data module's file with the progress window ("Verificando e reparando
// dados..."); the connection must be closed.
RepairReport RepairWithProgress(TDM& dm, const QString& label);

// The verify-and-repair command.
void MenuUtilRepara(TDM& dm);
// Opening the file failed: tell the user, offer the repair options, end the program.
void DecryptError(TDM& dm);
// The automatic reaction to a damaged file met while running.
void RepairWhileRunning(TDM& dm);

// Attaches the data module's commands to the controller and its damaged-file reaction.
void registerDataActions(TComponentes& controller, TDM& dm);
