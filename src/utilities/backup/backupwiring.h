#pragma once

#include "utilities/backup/backupcommands.h"

#include <memory>

class DatabaseFile;
class MultiUser;
class TComponentes;
class TDM;

// The backup commands over the program's data module, workstations and database file: the
// actions on the controller, the list of automatic backups, the damaged-file dialog's
// "&BackUp" choice, and the notice of an automatic backup that failed since the last start
// (shown by the configuration pass once).
std::unique_ptr<TBackUp> wireBackUp(TComponentes& controller, TDM& dm, MultiUser& multiUser,
                                    DatabaseFile& file, const QString& runningVersion);

// Tells the user, once, of an automatic backup that failed since the last start.
void showAutomaticBackupFailure();
