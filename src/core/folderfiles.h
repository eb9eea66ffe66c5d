#pragma once

#include <QFileInfo>
#include <QString>

// True when the folder holds no entry at all (files or folders, hidden ones included); a
// folder that does not exist holds none.
bool IsFolderEmpty(const QString& szPath);

// The number of plain files in `szPath` whose names match `Mascara` (wildcards, any case):
// not folders, not hidden, not system files, not read-only.
int QtdFilesFolder(const QString& szPath, const QString& Mascara);

// A file the owner may not write: the read-only attribute of the file lists.
bool isReadOnlyFile(const QFileInfo& info);
// A system file: not a regular file, folder or link (devices, sockets, pipes).
bool isSystemFile(const QFileInfo& info);
