#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// A database server named in "Servidor" of the machine settings file:
// postgresql://user@host:port/dbname (the user and the port may be left out). A password is
// never part of it: libpq's password or service file supplies it, or the user types it and it
// is kept in memory only (see rememberPassword).
struct ServerAddress {
    QString user;
    QString host;
    int port = 5432;
    QString database;
    // libpq options allowed in the query part ("sslmode=require").
    QStringList options;

    // The address of `text`, or nothing when it is not a valid server address (a file path,
    // a malformed address, or one carrying a password).
    static std::optional<ServerAddress> parse(const QString& text);
    // Whether `text` names a server rather than a database file.
    static bool isServer(const QString& text);

    // The address as written in the settings file.
    QString toString() const;
    // What the user sees: "dbname em host:port".
    QString displayName() const;

    // The password typed for this address during this run; empty when none was.
    QString rememberedPassword() const;
    void rememberPassword(const QString& password) const;
    void forgetPassword() const;
};
