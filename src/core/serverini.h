#pragma once

#include <QString>

#include <optional>

// The per-machine settings file (IniFileBase): section "SERVIDOR" with "Servidor", the
// database file this machine opens, and "ID", the machine that wrote it.
struct ServerIni {
    QString Servidor;
    QString ID;

    // The contents of the file at `path`, or nothing when there is no such file.
    static std::optional<ServerIni> read(const QString& path);
    // Replaces the file at `path` as a whole (written aside, then renamed into place).
    // Returns false when it could not be written; the old file is then left as it was.
    bool write(const QString& path) const;
};
