#pragma once

#include <QString>

struct ServerAddress;

// The PostgreSQL tools that back up and restore a server database: pg_dump in its own
// (custom) format, and pg_restore of such a dump in one transaction. The address goes through
// libpq's environment and the password, when one was typed during this run, through the
// child's environment only: never on a command line, never in a file. The tools run from an
// argument vector, without a shell.

// Writes the dump of `server` to `target`. False with `error` in the user's words: the tool
// missing, older than the server, or the dump failing with the tool's own text.
bool dumpServerDatabase(const ServerAddress& server, const QString& target, QString* error);

// Replaces the program's tables of `server` with the dump `dump` (--clean --if-exists in one
// transaction: on any failure the database stays as it was). False with `error` in the user's
// words.
bool restoreServerDatabase(const ServerAddress& server, const QString& dump, QString* error);

// Whether `dump` is a custom-format dump that pg_restore reads (its table of contents); when
// pg_restore is missing only the file's header is checked.
bool verifyServerDump(const QString& dump, QString* error = nullptr);

// The texts of the tools' failures.
QString toolMissingNotice(const QString& tool);
QString toolTooOldNotice(const QString& tool);
