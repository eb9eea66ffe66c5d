#include "data/multiuser.h"

#include "data/base.h"

#include <QAbstractEventDispatcher>
#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

namespace {

std::atomic<int> g_serial{0};

// The receiver's own connection, cloned from the data module's (same engine, same file or
// server, same credentials).
class WorkerConnection {
public:
    explicit WorkerConnection(const QString& source)
        : m_name(QStringLiteral("TavorineRede-%1").arg(++g_serial)) {
        QSqlDatabase db = QSqlDatabase::cloneDatabase(source, m_name);
        m_ok = db.open();
    }
    ~WorkerConnection() {
        { QSqlDatabase::database(m_name, false).close(); }
        QSqlDatabase::removeDatabase(m_name);
    }
    WorkerConnection(const WorkerConnection&) = delete;
    WorkerConnection& operator=(const WorkerConnection&) = delete;
    bool ok() const { return m_ok; }
    QSqlDatabase db() const { return QSqlDatabase::database(m_name, false); }

private:
    QString m_name;
    bool m_ok = false;
};

bool run(QSqlQuery& q, const QString& sql, const QVariantList& params = {}) {
    if (!q.prepare(sql))
        return false;
    for (const QVariant& p : params)
        q.addBindValue(p);
    return q.exec();
}

} // namespace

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
    if (m_dm.ProcessaSQL(q, QStringLiteral("SELECT ComputerID FROM REDEUSERS WHERE ComputerID = ?"),
                         false, {m_machineId}) &&
        q.next()) {
        q = m_dm.newQuery();
        m_dm.ProcessaSQL(q,
                         QStringLiteral("UPDATE REDEUSERS SET LastUpdate = ? WHERE ComputerID = ?"),
                         true, {now, m_machineId});
    } else {
        q = m_dm.newQuery();
        m_dm.ProcessaSQL(
            q,
            QStringLiteral("INSERT INTO REDEUSERS (ComputerID, LastUpdate, LastConnect) "
                           "VALUES (?, ?, ?)"),
            true, {m_machineId, now, now});
    }
    q = m_dm.newQuery();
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
        if (m_thread != nullptr)
            m_thread->requestStop();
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
    if (m_thread != nullptr) {
        m_thread->wait(100);
        if (m_thread != nullptr && m_thread->isRunning())
            return;
    }
    const QString source = m_dm.IBD().connectionName();
    const bool serverNotifies = m_dm.dialect().isServer();
    auto* thread =
        new TXThread([this, serverNotifies](TXThread& t) { receive(t, serverNotifies); });
    thread->setObjectName(source); // the connection the job clones
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    m_thread = thread;
    thread->start();
}

void MultiUser::receive(TXThread& thread, bool serverNotifies) {
    m_receiving = false;
    if (!thread.pause(firstWaitMs) || !m_active)
        return;
    WorkerConnection conn(thread.objectName());
    if (!conn.ok()) {
        m_active = false;
        return;
    }
    if (QSqlDriver* driver = conn.db().driver();
        serverNotifies && driver->subscribeToNotification(QLatin1String(WakeChannel)))
        QObject::connect(
            driver, &QSqlDriver::notification, driver, [&thread] { thread.wake(); },
            Qt::DirectConnection);
    int interval = pollAloneMs;
    const QString close = QString::fromLatin1(CloseMessage);
    while (m_active && !thread.stopRequested()) {
        QString message;
        bool failed = false;
        m_receiving = true;
        {
            QSqlQuery q(conn.db());
            int count = 0;
            if (run(q, QStringLiteral("SELECT COUNT(DISTINCT ComputerID) FROM REDEUSERS")) &&
                q.next())
                count = q.value(0).toInt();
            else
                failed = true;
            if (!failed && count > 1) {
                QStringList walked;
                if (!run(q, QStringLiteral("SELECT DISTINCT Msg FROM REDEMSG WHERE Slot = ?"),
                         {m_machineId}))
                    failed = true;
                bool dataSeen = false;
                while (!failed && q.next()) {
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
                    QSqlQuery del(conn.db());
                    if (!run(del, QStringLiteral("DELETE FROM REDEMSG WHERE Slot = ? AND Msg = ?"),
                             {m_machineId, msg}))
                        failed = true;
                }
                if (!failed && dataSeen && message != close) {
                    QSqlQuery del(conn.db());
                    if (!run(del, QStringLiteral("DELETE FROM REDEMSG WHERE Slot = ? AND Msg <> ?"),
                             {m_machineId, close}))
                        failed = true;
                }
                if (!failed && !message.isEmpty())
                    QMetaObject::invokeMethod(
                        this, [this, message] { handleNotice(message); }, Qt::QueuedConnection);
                interval = pollBusyMs;
            }
        }
        m_receiving = false;
        // Any error stops the notices for the rest of the run.
        if (failed) {
            m_active = false;
            break;
        }
        if (message == close) {
            m_active = false;
            break;
        }
        if (!thread.pause(interval))
            break;
    }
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
    for (TDataSet* ds : m_dm.dataSets()) {
        if (ds->State() != DataSetState::Browse)
            continue;
        if (!ds->isQuery())
            ds->Refresh();
        else if (!refreshExceptions.contains(ds->name()))
            m_dm.FechaAbre(*ds);
    }
    for (const auto& hook : std::as_const(refreshHooks))
        if (hook)
            hook();
}

void MultiUser::stopAndWait(int seconds) {
    SetAvisaRede(false);
    if (m_thread == nullptr)
        return;
    TXThread* thread = m_thread;
    for (int i = 0; i < seconds && !thread->wait(1000); ++i) {
    }
    if (thread->isRunning()) {
        // A receiver stuck in the database: the program is closing, so it is cut off.
        thread->terminate();
        thread->wait();
    }
    m_receiving = false;
    m_thread = nullptr;
    delete thread;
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
