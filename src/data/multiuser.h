#pragma once

#include <QList>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThread>

#include <atomic>
#include <functional>

class QSqlDatabase;
class TDM;

// The background thread: runs one job at a time with a database connection of its own.
// Job 1 is the receiver of the notices between workstations.
class TXThread : public QThread {
    Q_OBJECT

public:
    TXThread(std::function<void(TXThread&)> job, QObject* parent = nullptr);
    // Ask the job to end at its next check.
    void requestStop() { m_stop = true; }
    bool stopRequested() const { return m_stop; }
    // Sleeps `ms` in short steps, letting the thread's events through; ends early when
    // woken. False when a stop was requested meanwhile.
    bool pause(int ms);
    // Ends the current pause at once (a notice arrived).
    void wake() { m_wake = true; }

protected:
    void run() override;

private:
    std::function<void(TXThread&)> m_job;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_wake{false};
};

// Several workstations on one database: the table of workstations that have it open, the
// notices that tell the others to refresh (or to close), and the receiver that polls for them.
class MultiUser : public QObject {
    Q_OBJECT

public:
    // `machineId` identifies this workstation (MaquinaID).
    MultiUser(TDM& dm, QString machineId, QObject* parent = nullptr);
    ~MultiUser() override;
    MultiUser(const MultiUser&) = delete;
    MultiUser& operator=(const MultiUser&) = delete;

    // Fills the data module's hooks (workstation count, stopping and restarting notices).
    void attach();

    QString machineId() const { return m_machineId; }

    // The number of workstations that have the database open (at least 1 while connected).
    int GetDBConnectionsCount();
    int DBConnectionsCount = 0;
    bool GetUsersThread = false;

    // Queues a notice for one workstation, or for every other one when `Slot` is empty.
    void EnviaRedeMSG(const QString& Slot, const QString& Msg);
    // After a save: tells every other workstation that data changed.
    void RedeGravaDados();
    // Refreshes what this workstation shows after another one changed data.
    void RedeAtualizaDados();
    // Starts or stops the notices. However quickly starts and stops follow each other, one
    // receiver polls after a start: a new one waits until the one being stopped has ended.
    void SetAvisaRede(bool Ativo);
    // Stops the notices and waits for every receiver to end. Their statements have a bounded
    // wait, so they end soon; after `seconds` the wait goes on with a warning in the log (a
    // thread is never cut off).
    void stopAndWait(int seconds = 10);
    // Leaves the workstation table and closes the database.
    void FechaBD();

    bool AvisaRedeActive() const { return m_active; }
    // The receiver is busy with the database.
    bool ThreadRecebe() const { return m_receiving; }
    bool receiverRunning() const;
    // Receivers inside their polling loop right now (never more than one).
    int pollingReceivers() const { return m_polling; }
    // The most receivers ever seen polling at once, for checks.
    int peakPollingReceivers() const { return m_peakPolling; }
    // Polls that failed (a statement or the connection) and were retried.
    int failedPolls() const { return m_failedPolls; }

    // Intervals of the receiver, in milliseconds. The first wait is the run's first start
    // only: a receiver resumed after a stop (the board's reopen stops and restarts the notices)
    // polls at once.
    int firstWaitMs = 60000;
    int pollAloneMs = 60000;
    int pollBusyMs = 10000;
    // The first pause after a failed poll; each further failure doubles it, up to the poll
    // interval.
    int retryFirstMs = 1000;
    // The longest the receiver's own statements wait for a lock or run.
    int statementTimeoutMs = 5000;

    // Hooks filled by the windows.
    std::function<bool()> mainWindowPresent;
    std::function<bool()> mainWindowClosing;
    // The main window is the only window open (besides hidden ones).
    std::function<bool()> onlyMainWindowOpen;
    // Close the program without questions.
    std::function<void()> closeNow;
    // Windows that refresh themselves after a notice (booking, consultations, board).
    QList<std::function<void()>> refreshHooks;
    // Queries that are never reopened by a refresh.
    QStringList refreshExceptions;

signals:
    // A notice was acted on ("FecharAgora" or a data change).
    void noticeHandled(const QString& message);

private:
    struct ReceiverSetup;
    enum class PollResult { Done, Failed, Close };

    void startReceiver();
    void receive(TXThread& thread, const ReceiverSetup& setup);
    // One poll: refresh this workstation's row, read and act on its notices.
    PollResult poll(QSqlDatabase& db, const ReceiverSetup& setup, int& interval, QString* error);
    void handleNotice(const QString& message);

    TDM& m_dm;
    QString m_machineId;
    // The receiver started last; earlier ones may still be ending (see m_threads).
    QPointer<TXThread> m_thread;
    QList<QPointer<TXThread>> m_threads;
    // Held by the receiver that polls; a newer one waits for it.
    QMutex m_pollLock;
    std::atomic<int> m_polling{0};
    std::atomic<int> m_peakPolling{0};
    std::atomic<int> m_failedPolls{0};
    std::atomic<bool> m_active{false};
    std::atomic<bool> m_receiving{false};
    // A receiver was started before: the next one resumes.
    bool m_started = false;
    static constexpr const char* CloseMessage = "FecharAgora";
    // The channel on which a server wakes the receivers when a notice is written.
    static constexpr const char* WakeChannel = "tavorine_rede";
};
