#pragma once

#include <QList>
#include <QString>

#include <chrono>
#include <functional>

// Closing a copy of the program that runs from the file about to be replaced or removed.
namespace installation {

// This user's processes whose executable is the file `program` (also when that file has been
// replaced or deleted since they started). Never another user's, never another file's.
QList<qint64> processesOf(const QString& program);

// Whether any of this user's processes holds the file `path` open.
bool isFileOpen(const QString& path);

// Asks the copies of `program` to close: "ask every workstation to close" (1), then "close now"
// (0) on the single-instance channel `channelKey`, waiting up to `wait` after each; copies still
// running then get SIGTERM (only this user's copies of that very file) and another `wait`.
// Nothing is sent when no copy of that file runs. True when none runs any more.
bool closeRunningCopy(const QString& program, const QString& channelKey,
                      std::chrono::milliseconds wait = std::chrono::seconds(5));

// Installs or updates the program in `folder` (installation::install) once the copy running from
// the file there is closed; when it cannot be closed nothing is written and `error` holds
// stillRunningMessage().
bool installClosingCopy(const QString& source, const QString& folder, const QString& channelKey,
                        QString* error, const std::function<void(double)>& progress = {},
                        std::chrono::milliseconds wait = std::chrono::seconds(5));

// "O seguinte programa que precisa ser fechado, ainda está aberto e ativo no sistema impedindo
// que este procedimento seja concluído: 'tavorine'"
QString stillRunningMessage();

} // namespace installation
