/*
 * Runs the `station` program as a child process and talks to it in lines. serve starts it and
 * blocks until "ready"; write starts it without waiting. send writes one tab-joined command to its
 * stdin, and nextLine, ask and pendingLines read its answers from one buffered stdout, so a line
 * taken by one of them is not seen by the others. The destructor kills a child that is still
 * running, so a test that never calls quit leaves no process behind.
 */
#include "stationprocess.h"

#include <QElapsedTimer>

StationProcess::StationProcess() {
    m_process.setProgram(program());
    // The child's errors go to the test's log, where a failure is read.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
}

StationProcess::~StationProcess() {
    if (m_process.state() != QProcess::NotRunning)
        kill();
}

QString StationProcess::program() {
    return QStringLiteral(TAVORINE_STATION_PROGRAM);
}

bool StationProcess::serve(const QString& database) {
    m_process.setArguments({QStringLiteral("serve"), database});
    m_process.start();
    // An empty line here means the child exited or printed nothing within 60 s; the message then
    // shows empty quotes.
    const QString line = nextLine();
    if (line != QLatin1String("ready")) {
        m_why = QStringLiteral("the workstation did not start: \"%1\"").arg(line);
        return false;
    }
    return true;
}

void StationProcess::write(const QString& database, quint32 seed) {
    m_process.setArguments({QStringLiteral("write"), database, QString::number(seed)});
    m_process.start();
}

void StationProcess::send(const QStringList& fields) {
    m_process.write((fields.join(QLatin1Char('\t')) + QLatin1Char('\n')).toUtf8());
    m_process.waitForBytesWritten(10000);
}

QString StationProcess::nextLine(int waitMs) {
    QElapsedTimer timer;
    timer.start();
    // Each wait gets only the time still left, so the total stays near waitMs; a last line with no
    // newline is never returned.
    while (!m_process.canReadLine()) {
        const qint64 left = waitMs - timer.elapsed();
        if (left <= 0 || m_process.state() == QProcess::NotRunning)
            return {};
        m_process.waitForReadyRead(int(left));
    }
    // chopped(1) drops the '\n' that canReadLine guaranteed.
    return QString::fromUtf8(m_process.readLine()).chopped(1);
}

QStringList StationProcess::ask(const QStringList& fields, int waitMs) {
    send(fields);
    return nextLine(waitMs).split(QLatin1Char('\t'));
}

QStringList StationProcess::pendingLines() {
    QStringList lines;
    while (m_process.canReadLine())
        lines << QString::fromUtf8(m_process.readLine()).chopped(1);
    return lines;
}

QString StationProcess::why() const {
    // Without a message of its own, QProcess's error text is reported.
    return m_why.isEmpty() ? m_process.errorString() : m_why;
}

void StationProcess::kill() {
    m_process.kill();
    m_process.waitForFinished(30000);
}

void StationProcess::quit() {
    if (m_process.state() == QProcess::NotRunning)
        return;
    send({QStringLiteral("quit")});
    // Falls back to SIGKILL after 30 s without exit.
    if (!m_process.waitForFinished(30000))
        kill();
}
