/*
 * Finds and closes copies of the program through Linux's /proc: this user's processes whose exe
 * link names a given file, and their open file descriptors. closeRunningCopy sends the
 * single-instance channel's two messages in turn. It waits after each, then sends SIGTERM to what
 * still runs, polling /proc until no copy remains or the time is up. installClosingCopy closes the
 * copy in the target folder before calling install, and writes nothing when that fails.
 */
#include "utilities/install/runningcopy.h"

#include "core/singleinstance.h"
#include "utilities/install/installation.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QThread>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace installation {

namespace {

// This user's process folders under /proc.
QStringList ownProcesses() {
    QStringList own;
    const QDir proc(QStringLiteral("/proc"));
    const uid_t me = getuid();
    for (const QString& name : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const qint64 pid = name.toLongLong(&number);
        // Non-numeric entries such as "self" are skipped, and so is this process, so the installer
        // never waits for itself.
        if (!number || pid == qint64(getpid()))
            continue;
        struct stat st {};
        // The /proc/<pid> folder belongs to the process's user, so other users' processes are left
        // out.
        if (::stat(proc.filePath(name).toLocal8Bit().constData(), &st) == 0 && st.st_uid == me)
            own << name;
    }
    return own;
}

// Whether the link target `target` names `file` (a file replaced since shows " (deleted)").
bool names(const QString& target, const QString& file) {
    static const QString Deleted = QStringLiteral(" (deleted)");
    // "/opt/app/prog (deleted)" still names "/opt/app/prog".
    return target == file || (target.endsWith(Deleted) && target.chopped(Deleted.size()) == file);
}

QString realPath(const QString& path) {
    const QString real = QFileInfo(path).canonicalFilePath();
    return real.isEmpty() ? QDir::cleanPath(QFileInfo(path).absoluteFilePath()) : real;
}

// Polls every 100 ms: a 5 s wait is about 50 polls. When no copy runs it returns true at once,
// without waiting.
bool waitForEnd(const QString& program, std::chrono::milliseconds wait) {
    QDeadlineTimer deadline(wait);
    while (!processesOf(program).isEmpty()) {
        if (deadline.hasExpired())
            return false;
        // The caller's window keeps painting while it waits (no input reaches it).
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        QThread::msleep(100);
    }
    return true;
}

} // namespace

QList<qint64> processesOf(const QString& program) {
    // Resolved the same way as the kernel's link targets, so a program path given through a link
    // or ".." still matches.
    const QString file = realPath(program);
    QList<qint64> found;
    for (const QString& pid : ownProcesses()) {
        const QString target = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
        if (!target.isEmpty() && names(target, file))
            found << pid.toLongLong();
    }
    return found;
}

bool isFileOpen(const QString& path) {
    const QString file = realPath(path);
    for (const QString& pid : ownProcesses()) {
        const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
        // System also lists links whose targets are not existing files, so a descriptor to a
        // replaced or deleted file is still seen.
        for (const QString& fd : fds.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot))
            if (names(QFile::symLinkTarget(fds.filePath(fd)), file))
                return true;
    }
    return false;
}

bool closeRunningCopy(const QString& program, const QString& channelKey,
                      std::chrono::milliseconds wait) {
    // When nothing runs, nothing is sent.
    if (processesOf(program).isEmpty())
        return true;
    // The two messages go in order, each followed by up to `wait`.
    for (const SingleInstance::Message message :
         {SingleInstance::Message::AskAllToClose, SingleInstance::Message::CloseNow}) {
        SingleInstance::send(channelKey, message);
        if (waitForEnd(program, wait))
            return true;
    }
    // Only the copies of this very file, and only this user's (processesOf sees no other).
    for (const qint64 pid : processesOf(program))
        ::kill(pid_t(pid), SIGTERM);
    // With the default 5 s, the worst case is about 15 s in all.
    return waitForEnd(program, wait);
}

bool installClosingCopy(const QString& source, const QString& folder, const QString& channelKey,
                        QString* error, const std::function<void(double)>& progress,
                        std::chrono::milliseconds wait) {
    // The copy looked for is the program file inside the target folder, the one that install would
    // overwrite.
    if (!closeRunningCopy(QDir(folder).filePath(programFileName()), channelKey, wait)) {
        if (error != nullptr)
            *error = stillRunningMessage();
        return false;
    }
    return install(source, folder, error, progress);
}

QString stillRunningMessage() {
    return QStringLiteral("O seguinte programa que precisa ser fechado, ainda está aberto e ativo "
                          "no sistema impedindo que este procedimento seja concluído: '") +
           programFileName() + QLatin1Char('\'');
}

} // namespace installation
