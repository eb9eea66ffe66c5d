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
    // Rows the damaged file held (by its own count) that did not reach the repaired one.
    qint64 rowsLost = 0;
    int tablesDamaged = 0; // tables where some rows could not be read
    // Damaged tables whose rows could not be counted, so `rowsLost` leaves theirs out.
    int tablesUncounted = 0;
    // Why the repair stopped, in the words shown to the user; the original is then untouched.
    QString error;
    // On a server: what its checks did, in the words shown to the user.
    QString serverSummary;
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

// Copies every readable row of the (closed) database `path` into a fresh file, proves that
// file (integrity check, every table with the rows copied, VERSAO readable) and puts it in
// place in one rename; a copy of the damaged original stays beside it. Rows on damaged pages
// are skipped and counted as lost. When the catalogue or a whole table cannot be read, or the
// fresh file cannot be written or proven, it stops: the original stays in place untouched and
// the half-built file is removed. Its connections wait for locks like every other. `progress`
// gets 0..100.
RepairReport ReparaBancoDados(const QString& path, const std::function<void(int)>& progress = {});

// Repairs the data module's file with the progress window ("Verificando e reparando
// dados..."); the connection must be closed. On a server it runs VerificaServidor instead.
RepairReport RepairWithProgress(TDM& dm, const QString& label);
// What the user is told after a repair: rows copied and lost and where the original was kept,
// or why it stopped and that the original is untouched.
QString RepairOutcomeNotice(const RepairReport& report);

// Writes a consistent copy of the data module's open SQLite database to `target` (a file that
// does not exist yet) through the open connection (VACUUM INTO), never a byte copy of a file
// in use. False when the copy fails; a partial copy is removed.
bool SnapshotDatabase(TDM& dm, const QString& target);

// The verify-and-repair command.
void MenuUtilRepara(TDM& dm);
// The damaged-file dialog: close every connection, tell the user, offer the repair options,
// end the program. A repair runs only when no other workstation holds the file.
void DecryptError(TDM& dm);
// The automatic reaction to a damaged file met while running; refused while other
// workstations hold the file.
void RepairWhileRunning(TDM& dm);
// Opening the database failed (TDM::ConfigDB returned false). Only a damaged file gets the
// damaged-file dialog; a busy lock, a permission, a server that cannot be reached, a refused
// password or a connection limit is told in words and never offers a repair.
void ReportOpenFailure(TDM& dm);

// Attaches the data module's commands to the controller and its damaged-file reaction.
void registerDataActions(TComponentes& controller, TDM& dm);
