#pragma once

#include <QString>

#include <functional>

// What locating the database needs from the data module and the controller.
struct DatabaseActions {
    // Creates a new, empty database file with the full schema at `path`; true when it exists.
    std::function<bool(const QString& path)> createDatabase;
    // Opens the database at `path` (and handles its own failures); true when connected.
    std::function<bool(const QString& path)> openDatabase;
    // Writes the automatic backup of the database file at `path`.
    std::function<void(const QString& path)> backupNow;
    // Lets the user choose a database to open now (SelBDOPC with OnRun); true when a database
    // is connected afterwards.
    std::function<bool()> chooseDatabase;
};

// Finds the database file this machine opens: the per-machine settings file first, then the
// remembered "DBPath", then the default file in the data folder. Only the default file of a
// machine that knows no database yet, or a file the user confirmed (confirmedNewFile), is
// created when missing; any other missing file is asked about, never replaced by an empty one.
// "Servidor" may name a PostgreSQL server instead (see ServerAddress); that one is only
// connected to. Keeps the settings file and "DBPath" pointing at the file actually opened.
class DatabaseLocator {
public:
    explicit DatabaseLocator(DatabaseActions actions = {});
    void setActions(DatabaseActions actions) { m_actions = std::move(actions); }

    // Locates, creates when needed and opens the database. True when connected.
    bool AbreBancoDados();

    // The path of the database file in use (or about to be opened).
    QString ArqABS;
    // The file opened when nothing else is known; empty: defaultDatabasePath().
    QString defaultFile;
    // A missing file the user agreed to create; the next AbreBancoDados of it creates it (once).
    QString confirmedNewFile;

    // The question asked when the file cannot be reached.
    static QString missingDatabaseQuestion(const QString& path);

private:
    bool server() const;
    void writeServerIni();

    DatabaseActions m_actions;
};
