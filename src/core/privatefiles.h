#pragma once

#include <QString>

// Files that hold patients' data (the database, backups, reports, error reports) are readable
// and writable by their owner only; their folders are open to the owner only.

// Restricts an existing file to its owner (0600). False when the permissions cannot be set.
bool makePrivateFile(const QString& path);
// Creates the folder (and its parents) when missing and restricts it to its owner (0700).
bool makePrivateFolder(const QString& path);
