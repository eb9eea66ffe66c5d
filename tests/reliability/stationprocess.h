#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// A reliability workstation (the `station` program) run as a child process: commands go in on
// its stdin, one line each; its answers come back one line each. Every wait has a generous
// limit so a stuck child fails the test instead of hanging it.
class StationProcess {
public:
    StationProcess();
    ~StationProcess();
    StationProcess(const StationProcess&) = delete;
    StationProcess& operator=(const StationProcess&) = delete;

    // The path of the `station` program.
    static QString program();

    // Starts `station serve DATABASE` and waits for "ready"; false (with why()) otherwise.
    bool serve(const QString& database);
    // Starts `station write DATABASE SEED` without waiting.
    void write(const QString& database, quint32 seed);

    // Sends one command (fields joined by tabs) without waiting for its answer.
    void send(const QStringList& fields);
    // The next line printed (without its end), or an empty text after `waitMs` without one.
    QString nextLine(int waitMs = 60000);
    // Sends a command and returns its answer split at tabs.
    QStringList ask(const QStringList& fields, int waitMs = 60000);

    // Every line printed so far and not yet read by nextLine.
    QStringList pendingLines();
    QProcess& process() { return m_process; }
    // What went wrong, with the child's error output.
    QString why() const;
    // Ends the child at once (SIGKILL) and waits for it.
    void kill();
    // Asks the child to end ("quit") and waits for it; kills it when it does not.
    void quit();

private:
    QProcess m_process;
    QString m_why;
};
