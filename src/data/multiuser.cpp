#include "data/multiuser.h"

#include "data/base.h"
#include "data/dialect.h"

#include <QAbstractEventDispatcher>
#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

namespace {

std::atomic<int> g_serial{0};

// This workstation's row of the workstation table: refreshed, or written again when missing.
const QString RefreshOwnRow =
    QStringLiteral("UPDATE REDEUSERS SET LastUpdate = ? WHERE ComputerID = ?");
const QString InsertOwnRow =
    QStringLiteral("INSERT INTO REDEUSERS (ComputerID, LastUpdate, LastConnect) VALUES (?, ?, ?)");

// The receiver's own connection, cloned from the data module's (same engine, same file or
// server, same credentials). Its statements wait for a lock or run only for a bounded time, so
// a stopped receiver ends soon even when the database is busy.
class WorkerConnection {
public:
    WorkerConnection(const QString& source, const SqlDialect& dialect, int timeoutMs)
        : m_name(QStringLiteral("TavorineRede-%1").arg(++g_serial))
        , m_dialect(dialect)
        , m_timeoutMs(timeoutMs) {
        QSqlDatabase db = QSqlDatabase::cloneDatabase(source, m_name);
        QStringList options;
        for (const QString& o : db.connectOptions().split(QLatin1Char(';'), Qt::SkipEmptyParts))
            if (!o.trimmed().startsWith(QLatin1String("QSQLITE_BUSY_TIMEOUT")) &&
                !o.trimmed().startsWith(QLatin1String("keepalives")) &&
                !o.trimmed().startsWith(QLatin1String("tcp_user_timeout")))
                options << o;
        const QString ms = QString::number(timeoutMs);
        if (dialect.isServer())
            // A server that stops answering is noticed by the socket, not waited for forever.
            options << QStringLiteral("keepalives_idle=10")
                    << QStringLiteral("keepalives_interval=5")
                    << QStringLiteral("keepalives_count=3")
                    << QStringLiteral("tcp_user_timeout=") + ms;
        else
            options << QStringLiteral("QSQLITE_BUSY_TIMEOUT=") + ms;
        db.setConnectOptions(options.join(QLatin1Char(';')));
    }
    ~WorkerConnection() {
        close();
        QSqlDatabase::removeDatabase(m_name);
    }
    WorkerConnection(const WorkerConnection&) = delete;
    WorkerConnection& operator=(const WorkerConnection&) = delete;

    bool open(QString* error) {
        QSqlDatabase db = this->db();
        if (!db.open()) {
            *error = db.lastError().text();
            return false;
        }
        QStringList setup = m_dialect.sessionSetup();
        if (m_dialect.isServer()) {
            const QString ms = QString::number(m_timeoutMs);
            setup << QStringLiteral("SET statement_timeout = ") + ms
                  << QStringLiteral("SET lock_timeout = ") + ms;
        }
        for (const QString& sql : std::as_const(setup)) {
            QSqlQuery q(db);
            if (!q.exec(sql)) {
                *error = q.lastError().text();
                db.close();
                return false;
            }
        }
        return true;
    }
    void close() {
        QSqlDatabase db = this->db();
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase db() const { return QSqlDatabase::database(m_name, false); }

private:
    QString m_name;
    const SqlDialect& m_dialect;
    int m_timeoutMs;
};

} // namespace

// What a receiver needs, taken when it starts: it never reads the data module from its thread.
struct MultiUser::ReceiverSetup {
    QString source; // the connection the receiver clones
    std::shared_ptr<const SqlDialect> dialect;
    QString machineId;
    int firstWaitMs = 0;
    int pollAloneMs = 0;
    int pollBusyMs = 0;
    int retryFirstMs = 0;
    int statementTimeoutMs = 0;

    // Runs one statement with its values bound as the engine stores them.
    bool run(QSqlQuery& q, const QString& sql, const QVariantList& params, QString* error) const {
        bool ok = q.prepare(sql);
        if (ok) {
            for (const QVariant& p : params)
                q.addBindValue(dialect->toDatabase(p));
            ok = q.exec();
        }
        if (!ok)
            *error = q.lastError().text();
        return ok;
    }
};

TXThread::TXThread(std::function<void(TXThread&)> job, QObject* parent)
    : QThread(parent)
    , m_job(std::move(job)) {
}

bool TXThread::pause(int ms) {
    for (int waited = 0; waited < ms && !m_stop && !m_wake; waited += 20) {
        if (QAbstractEventDispatcher* events = eventDispatcher())
            events->processEvents(QEventLoop::AllEvents);
        if (!m_wake)
            msleep(static_cast<unsigned long>(qMin(20, ms - waited)));
    }
    m_wake = false;
    return !m_stop;
}

void TXThread::run() {
    if (m_job)
        m_job(*this);
}

MultiUser::MultiUser(TDM& dm, QString machineId, QObject* parent)
    : QObject(parent)
    , m_dm(dm)
    , m_machineId(std::move(machineId)) {
    refreshExceptions = {QStringLiteral("Qry0"),           QStringLiteral("Qry1"),
                         QStringLiteral("Qry2"),           QStringLiteral("StrucSQL"),
                         QStringLiteral("CriaDataBase"),   QStringLiteral("QryLastConnect"),
                         QStringLiteral("QryQuadros"),     QStringLiteral("QryProf"),
                         QStringLiteral("RedeMSG"),        QStringLiteral("RedeUsers"),
                         QStringLiteral("Horario"),        QStringLiteral("HorarioMarc"),
                         QStringLiteral("AgendaConsulta"), QStringLiteral("Consultas")};
}

MultiUser::~MultiUser() {
    stopAndWait(10);
}

void MultiUser::attach() {
    m_dm.GetDBConnectionsCount = [this] {
        return GetDBConnectionsCount();
    };
    m_dm.StopNotices = [this] {
        SetAvisaRede(false);
    };
    m_dm.StopNoticesAndWait = [this] {
        stopAndWait(10);
    };
    m_dm.StartNotices = [this] {
        SetAvisaRede(true);
    };
}

int MultiUser::GetDBConnectionsCount() {
    if (!m_dm.Connected() || GetUsersThread)
        return m_dm.Connected() ? qMax(1, DBConnectionsCount) : DBConnectionsCount;
    GetUsersThread = true;
    const QDateTime now = QDateTime::currentDateTime();
    QSqlQuery q = m_dm.newQuery();
    const bool refreshed =
        m_dm.ProcessaSQL(q, RefreshOwnRow, false, {now, m_machineId}) && q.numRowsAffected() > 0;
    q.finish();
    if (!refreshed)
        m_dm.ProcessaSQL(q, InsertOwnRow, true, {m_machineId, now, now});
    m_dm.ProcessaSQL(
        q, QStringLiteral("DELETE FROM REDEUSERS WHERE ComputerID IS NULL OR LastUpdate IS NULL"),
        true);
    int count = 0;
    q = m_dm.newQuery();
    if (m_dm.ProcessaSQL(q, QStringLiteral("SELECT COUNT(DISTINCT ComputerID) FROM REDEUSERS"),
                         false) &&
        q.next())
        count = q.value(0).toInt();
    DBConnectionsCount = qMax(1, count);
    GetUsersThread = false;
    return DBConnectionsCount;
}

void MultiUser::EnviaRedeMSG(const QString& Slot, const QString& Msg) {
    if ((mainWindowClosing && mainWindowClosing()) || !m_active || GetDBConnectionsCount() <= 1)
        return;
    QStringList addressees;
    if (!Slot.isEmpty()) {
        addressees.append(Slot);
    } else {
        QSqlQuery q = m_dm.newQuery();
        if (m_dm.ProcessaSQL(q,
                             QStringLiteral("SELECT DISTINCT ComputerID FROM REDEUSERS WHERE "
                                            "ComputerID <> ?"),
                             false, {m_machineId}))
            while (q.next())
                addressees.append(q.value(0).toString());
    }
    for (const QString& s : std::as_const(addressees)) {
        QSqlQuery q = m_dm.newQuery();
        m_dm.ProcessaSQL(q, QStringLiteral("INSERT INTO REDEMSG (Slot, Msg) VALUES (?, ?)"), true,
                         {s, Msg});
    }
    // A server that can notify wakes the receivers at once; the table stays the source of
    // truth and the polling the fallback.
    if (!addressees.isEmpty() && m_dm.dialect().isServer()) {
        QSqlQuery q = m_dm.newQuery();
        m_dm.ProcessaSQL(q, QStringLiteral("NOTIFY ") + QLatin1String(WakeChannel), true);
    }
}

void MultiUser::RedeGravaDados() {
    // Every statement is committed by then; the others only need to hear of it.
    if (GetDBConnectionsCount() > 1)
        EnviaRedeMSG(QString(), m_machineId);
}

void MultiUser::SetAvisaRede(bool Ativo) {
    if (!Ativo) {
        m_active = false;
        for (const QPointer<TXThread>& t : std::as_const(m_threads))
            if (t != nullptr)
                t->requestStop();
        return;
    }
    if (mainWindowPresent && !mainWindowPresent())
        return;
    m_active = true;
    if (!receiverRunning())
        startReceiver();
}

bool MultiUser::receiverRunning() const {
    return m_thread != nullptr && m_thread->isRunning() && !m_thread->stopRequested();
}

void MultiUser::startReceiver() {
    m_threads.removeIf([](const QPointer<TXThread>& t) { return t == nullptr; });
    ReceiverSetup setup;
    setup.source = m_dm.IBD().connectionName();
    setup.dialect = SqlDialect::forDriver(m_dm.IBD().driverName());
    if (setup.dialect == nullptr)
        return;
    setup.machineId = m_machineId;
    setup.firstWaitMs = m_started ? 0 : firstWaitMs;
    m_started = true;
    setup.pollAloneMs = pollAloneMs;
    setup.pollBusyMs = pollBusyMs;
    setup.retryFirstMs = qMax(1, retryFirstMs);
    setup.statementTimeoutMs = statementTimeoutMs;
    auto* thread = new TXThread([this, setup](TXThread& t) { receive(t, setup); });
    thread->setObjectName(QStringLiteral("TavorineRede"));
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    m_thread = thread;
    m_threads.append(thread);
    thread->start();
}

void MultiUser::receive(TXThread& thread, const ReceiverSetup& setup) {
    if (!thread.pause(setup.firstWaitMs))
        return;
    // A receiver that was stopped may still be ending: one polls at a time.
    while (!m_pollLock.tryLock(20))
        if (thread.stopRequested())
            return;
    const int polling = ++m_polling;
    for (int peak = m_peakPolling;
         polling > peak && !m_peakPolling.compare_exchange_weak(peak, polling);) {
    }
    {
        WorkerConnection conn(setup.source, *setup.dialect, setup.statementTimeoutMs);
        QMetaObject::Connection wakeUp;
        bool open = false;
        int interval = setup.pollAloneMs;
        int retryMs = 0;
        while (!thread.stopRequested()) {
            QString error;
            PollResult result = PollResult::Failed;
            if (!open && conn.open(&error)) {
                open = true;
                // A server wakes the receiver as soon as a notice is written; the table stays
                // the source of truth and the polling the fallback.
                QSqlDriver* driver = conn.db().driver();
                QObject::disconnect(wakeUp);
                if (setup.dialect->isServer() &&
                    driver->subscribeToNotification(QLatin1String(WakeChannel)))
                    wakeUp = QObject::connect(
                        driver, &QSqlDriver::notification, driver, [&thread] { thread.wake(); },
                        Qt::DirectConnection);
            }
            if (open) {
                m_receiving = true;
                QSqlDatabase db = conn.db();
                result = poll(db, setup, interval, &error);
                m_receiving = false;
            }
            if (result == PollResult::Failed) {
                // A failure (a table locked or missing, the server gone) pauses the notices,
                // never ends them: the connection is opened again after a growing pause.
                ++m_failedPolls;
                conn.close();
                open = false;
                retryMs = retryMs == 0 ? setup.retryFirstMs
                                       : qMin(retryMs * 2, qMax(setup.retryFirstMs, interval));
                qWarning("notices: %s; trying again in %d ms", qPrintable(error), retryMs);
                if (!thread.pause(retryMs))
                    break;
                continue;
            }
            if (retryMs != 0) {
                qInfo("notices: receiving again");
                retryMs = 0;
            }
            if (result == PollResult::Close) {
                // The close notice ends the notices for this run.
                m_active = false;
                thread.requestStop();
                break;
            }
            if (!thread.pause(interval))
                break;
        }
        QObject::disconnect(wakeUp);
    }
    --m_polling;
    m_pollLock.unlock();
}

MultiUser::PollResult MultiUser::poll(QSqlDatabase& db, const ReceiverSetup& setup, int& interval,
                                      QString* error) {
    const QString& me = setup.machineId;
    QSqlQuery q(db);
    // This workstation's row is kept fresh by every poll, so a workstation left open since
    // yesterday still counts (and still gets notices) after another one's start has forgotten
    // the rows of earlier days. A row lost meanwhile is written again.
    const QDateTime now = QDateTime::currentDateTime();
    if (!setup.run(q, RefreshOwnRow, {now, me}, error))
        return PollResult::Failed;
    if (q.numRowsAffected() == 0 && !setup.run(q, InsertOwnRow, {me, now, now}, error))
        return PollResult::Failed;
    if (!setup.run(q, QStringLiteral("SELECT COUNT(DISTINCT ComputerID) FROM REDEUSERS"), {},
                   error) ||
        !q.next())
        return PollResult::Failed;
    if (q.value(0).toInt() <= 1)
        return PollResult::Done;
    interval = setup.pollBusyMs;

    const QString close = QString::fromLatin1(CloseMessage);
    QString message;
    QStringList walked;
    bool dataSeen = false;
    if (!setup.run(q, QStringLiteral("SELECT DISTINCT Msg FROM REDEMSG WHERE Slot = ?"), {me},
                   error))
        return PollResult::Failed;
    while (q.next()) {
        const QString msg = q.value(0).toString();
        walked.append(msg);
        if (msg == close) {
            message = close;
            break;
        }
        dataSeen = true;
        if (message.isEmpty())
            message = msg;
    }
    q.finish();
    for (const QString& msg : std::as_const(walked)) {
        QSqlQuery del(db);
        if (!setup.run(del, QStringLiteral("DELETE FROM REDEMSG WHERE Slot = ? AND Msg = ?"),
                       {me, msg}, error))
            return PollResult::Failed;
    }
    if (dataSeen && message != close) {
        QSqlQuery del(db);
        if (!setup.run(del, QStringLiteral("DELETE FROM REDEMSG WHERE Slot = ? AND Msg <> ?"),
                       {me, close}, error))
            return PollResult::Failed;
    }
    if (message.isEmpty())
        return PollResult::Done;
    QMetaObject::invokeMethod(
        this, [this, message] { handleNotice(message); }, Qt::QueuedConnection);
    return message == close ? PollResult::Close : PollResult::Done;
}

void MultiUser::handleNotice(const QString& message) {
    if (message == QLatin1String(CloseMessage)) {
        // Close only when nothing else is open; otherwise the user goes on, without notices.
        if ((!onlyMainWindowOpen || onlyMainWindowOpen()) && closeNow)
            closeNow();
    } else {
        RedeAtualizaDados();
    }
    emit noticeHandled(message);
}

void MultiUser::RedeAtualizaDados() {
    // Runs from the event loop, outside any command: a list that cannot be read again is
    // reported and the others are still refreshed.
    const auto guarded = [this](const auto& refresh) {
        try {
            refresh();
        } catch (const Abort&) {
        } catch (...) {
            m_dm.reportError(std::current_exception());
        }
    };
    for (TDataSet* ds : m_dm.dataSets()) {
        if (ds->State() != DataSetState::Browse)
            continue;
        if (!ds->isQuery())
            guarded([ds] { ds->Refresh(); });
        else if (!refreshExceptions.contains(ds->name()))
            guarded([this, ds] { m_dm.FechaAbre(*ds); });
    }
    for (const auto& hook : std::as_const(refreshHooks))
        if (hook)
            guarded(hook);
}

void MultiUser::stopAndWait(int seconds) {
    SetAvisaRede(false);
    const QList<QPointer<TXThread>> threads = m_threads;
    for (const QPointer<TXThread>& t : threads) {
        if (t == nullptr)
            continue;
        TXThread* thread = t;
        for (int i = 0; i < seconds && !thread->wait(1000); ++i) {
        }
        if (thread->isRunning()) {
            // Its statements time out, so it ends; cutting a thread off could leave the
            // database locked or the connection half-used.
            qWarning("notices: the receiver has not ended after %d s; waiting for it", seconds);
            thread->wait();
        }
        delete thread;
    }
    m_threads.clear();
    m_receiving = false;
    m_thread = nullptr;
}

void MultiUser::FechaBD() {
    stopAndWait(10);
    m_dm.WinDisable();
    if (m_dm.Connected()) {
        QSqlQuery q = m_dm.newQuery();
        m_dm.ProcessaSQL(q, QStringLiteral("DELETE FROM REDEUSERS WHERE ComputerID = ?"), true,
                         {m_machineId});
    }
    m_dm.FechaBD();
}
