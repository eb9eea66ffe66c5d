#include "datatestsupport.h"

#include "core/scriptedinteraction.h"
#include "data/base.h"
#include "data/multiuser.h"

#include "support/testmain.h"

#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>

// Two workstations, A and B, on one database file: two data modules with their own machine
// identifiers, the receivers polling every few milliseconds.
class TestMultiUser : public QObject {
    Q_OBJECT

    ScriptedInteraction m_script;
    std::unique_ptr<TDM> m_dmA;
    std::unique_ptr<TDM> m_dmB;
    std::unique_ptr<MultiUser> m_a;
    std::unique_ptr<MultiUser> m_b;
    int m_refreshesB = 0;
    bool m_closedB = false;
    bool m_otherWindowOnB = false;

    static std::unique_ptr<MultiUser> workstation(TDM& dm, const QString& id) {
        auto mu = std::make_unique<MultiUser>(dm, id);
        mu->attach();
        mu->firstWaitMs = 0;
        mu->pollAloneMs = 20;
        mu->pollBusyMs = 20;
        mu->retryFirstMs = 10;
        mu->statementTimeoutMs = 200;
        return mu;
    }

    int pendingFor(const QString& slot) {
        QSqlQuery q = m_dmA->newQuery();
        if (!m_dmA->ProcessaSQL(q, QStringLiteral("SELECT COUNT(*) FROM REDEMSG WHERE Slot = ?"),
                                false, {slot}) ||
            !q.next())
            return -1;
        return q.value(0).toInt();
    }

    void save(int times) {
        for (int i = 0; i < times; ++i) {
            QSqlQuery q = m_dmA->newQuery();
            QVERIFY(m_dmA->ProcessaSQL(
                q,
                QStringLiteral(
                    "INSERT INTO ESPECIALIDADE (ESP_CODESPECIALIDADE, ESP_ESPECIALIDADE) "
                    "VALUES (?, ?)"),
                true,
                {m_dmA->Maximo(QStringLiteral("ESP_CODESPECIALIDADE"),
                               QStringLiteral("ESPECIALIDADE")),
                 QStringLiteral("Especialidade %1").arg(i)}));
            m_a->RedeGravaDados();
        }
    }

    bool exec(TDM& dm, const QString& sql, const QVariantList& params = {}) {
        QSqlQuery q = dm.newQuery();
        return dm.ProcessaSQL(q, sql, true, params);
    }

    // Connections of receivers still open in this process.
    static int receiverConnections() {
        int n = 0;
        for (const QString& name : QSqlDatabase::connectionNames())
            n += name.startsWith(QLatin1String("TavorineRede")) ? 1 : 0;
        return n;
    }

    // Opens A and B on a fresh database of the row's engine.
    void start() {
        const QString path = freshDatabasePath(QStringLiteral("rede.ABS"));
        m_dmA = std::make_unique<TDM>();
        QVERIFY(m_dmA->ConfigDB(path));
        m_dmB = std::make_unique<TDM>();
        QVERIFY(m_dmB->ConfigDB(path));
        m_a = workstation(*m_dmA, QStringLiteral("AAAAAAAA"));
        m_b = workstation(*m_dmB, QStringLiteral("BBBBBBBB"));
        m_refreshesB = 0;
        m_closedB = false;
        m_otherWindowOnB = false;
        m_b->refreshHooks.append([this] { ++m_refreshesB; });
        m_b->closeNow = [this] {
            m_closedB = true;
        };
        m_b->onlyMainWindowOpen = [this] {
            return !m_otherWindowOnB;
        };
    }

    // A and B opened, both in the workstation table.
    void startBothCounted() {
        start();
        m_b->GetDBConnectionsCount();
        m_a->GetDBConnectionsCount();
    }

private slots:
    void init() {
        m_script.clear();
        setInteraction(&m_script);
    }
    void cleanup() {
        m_a.reset();
        m_b.reset();
        m_dmA.reset();
        m_dmB.reset();
        dropTestDatabases();
        setInteraction(nullptr);
    }

    void aloneWritesNoNotice_data() { addEngineRows(); }
    void aloneWritesNoNotice() {
        TAVORINE_USE_ENGINE_OF_ROW();
        start();
        QCOMPARE(m_a->GetDBConnectionsCount(), 1);
        m_a->SetAvisaRede(true);
        save(2);
        QCOMPARE(pendingFor(QString()), 0);
        QSqlQuery q = m_dmA->newQuery();
        QVERIFY(m_dmA->ProcessaSQL(q, QStringLiteral("SELECT COUNT(*) FROM REDEMSG"), false) &&
                q.next());
        QCOMPARE(q.value(0).toInt(), 0);
    }

    // A list that cannot be read again after a notice is reported; the other lists and the
    // windows are still refreshed and nothing is thrown into the event loop.
    void failedRefreshIsReported_data() { addEngineRows(); }
    void failedRefreshIsReported() {
        TAVORINE_USE_ENGINE_OF_ROW();
        start();
        QList<QString> reported;
        m_dmB->ReportError = [&](std::exception_ptr e) {
            try {
                std::rethrow_exception(e);
            } catch (const std::exception& x) {
                reported << QString::fromUtf8(x.what());
            }
        };
        m_dmB->TBConv->Open();
        m_dmB->TBEspec->Open();
        QVERIFY(exec(*m_dmA, "ALTER TABLE CONVENIO RENAME TO CONVENIO_X"));
        QVERIFY(exec(*m_dmA, "INSERT INTO ESPECIALIDADE VALUES ('000001', 'Clínica')"));
        m_b->RedeAtualizaDados();
        QCOMPARE(reported.size(), 1);
        QCOMPARE(m_dmB->TBEspec->RecordCount(), 1);
        QCOMPARE(m_refreshesB, 1);
        QVERIFY(exec(*m_dmA, "ALTER TABLE CONVENIO_X RENAME TO CONVENIO"));
    }

    void saveOnAReachesB_data() { addEngineRows(); }
    void saveOnAReachesB() {
        TAVORINE_USE_ENGINE_OF_ROW();
        start();
        QCOMPARE(m_b->GetDBConnectionsCount(), 1);
        QCOMPARE(m_a->GetDBConnectionsCount(), 2);
        m_a->SetAvisaRede(true);
        save(1);
        QCOMPARE(pendingFor(QStringLiteral("BBBBBBBB")), 1);
        QCOMPARE(pendingFor(QStringLiteral("AAAAAAAA")), 0);
        m_b->SetAvisaRede(true);
        QTRY_COMPARE(m_refreshesB, 1);
        QTRY_COMPARE(pendingFor(QStringLiteral("BBBBBBBB")), 0);
    }

    void severalSavesGiveOneRefresh_data() { addEngineRows(); }
    void severalSavesGiveOneRefresh() {
        TAVORINE_USE_ENGINE_OF_ROW();
        startBothCounted();
        m_a->SetAvisaRede(true);
        save(4);
        QCOMPARE(pendingFor(QStringLiteral("BBBBBBBB")), 4);
        QSignalSpy handled(m_b.get(), &MultiUser::noticeHandled);
        m_b->SetAvisaRede(true);
        QTRY_COMPARE(pendingFor(QStringLiteral("BBBBBBBB")), 0);
        QTRY_COMPARE(handled.size(), 1);
        QTest::qWait(100);
        QCOMPARE(m_refreshesB, 1);
    }

    void closeNoticeWithAnotherWindowOpen_data() { addEngineRows(); }
    void closeNoticeWithAnotherWindowOpen() {
        TAVORINE_USE_ENGINE_OF_ROW();
        startBothCounted();
        m_a->SetAvisaRede(true);
        m_otherWindowOnB = true;
        m_a->EnviaRedeMSG(QString(), QStringLiteral("FecharAgora"));
        save(1);
        m_b->SetAvisaRede(true);
        QTRY_VERIFY(!m_b->AvisaRedeActive());
        QTest::qWait(50);
        QVERIFY(!m_closedB);       // a register window is open: B goes on
        QCOMPARE(m_refreshesB, 0); // and the close notice took precedence
        QVERIFY(!m_b->receiverRunning());

        // With nothing else open, the notice closes the workstation.
        m_otherWindowOnB = false;
        m_a->EnviaRedeMSG(QStringLiteral("BBBBBBBB"), QStringLiteral("FecharAgora"));
        m_b->SetAvisaRede(true);
        QTRY_VERIFY(m_closedB);
    }

    void serverWakesTheReceiver_data() { addEngineRows(); }
    void serverWakesTheReceiver() {
        TAVORINE_USE_ENGINE_OF_ROW();
        if (!onServer())
            QSKIP("only a server notifies its receivers; files are polled");
        start();
        m_b->pollBusyMs = 60000;
        m_b->pollAloneMs = 60000;
        m_b->GetDBConnectionsCount();
        m_a->GetDBConnectionsCount();
        m_a->SetAvisaRede(true);
        m_b->SetAvisaRede(true);
        QTest::qWait(300); // B has polled once and sleeps for a minute
        save(1);
        QTRY_COMPARE_WITH_TIMEOUT(m_refreshesB, 1, 5000);
        QCOMPARE(pendingFor(QStringLiteral("BBBBBBBB")), 0);
    }

    void workstationThatEndedWithoutClosing_data() { addEngineRows(); }
    void workstationThatEndedWithoutClosing() {
        TAVORINE_USE_ENGINE_OF_ROW();
        start();
        m_a->GetDBConnectionsCount();
        // C ended yesterday without leaving the table.
        QSqlQuery q = m_dmA->newQuery();
        QVERIFY(m_dmA->ProcessaSQL(
            q,
            QStringLiteral(
                "INSERT INTO REDEUSERS (ComputerID, LastUpdate, LastConnect) VALUES (?, ?, ?)"),
            true,
            {QStringLiteral("CCCCCCCC"), QDateTime::currentDateTime().addDays(-1),
             QDateTime::currentDateTime().addDays(-1)}));
        QCOMPARE(m_a->GetDBConnectionsCount(), 2);
        // B leaving properly removes its row only.
        QCOMPARE(m_b->GetDBConnectionsCount(), 3);
        m_b->FechaBD();
        QVERIFY(!m_dmB->Connected());
        QCOMPARE(m_a->GetDBConnectionsCount(), 2);
        // The first opening on a later day forgets C.
        QVERIFY(m_dmB->ConfigDB(m_dmA->ArqABS));
        QCOMPARE(m_a->GetDBConnectionsCount(), 1);
    }
    // A workstation left open since yesterday keeps its row fresh by polling, so another
    // workstation's start (which forgets rows of earlier days) still counts it.
    void receiverRefreshesItsRowDatedYesterday_data() { addEngineRows(); }
    void receiverRefreshesItsRowDatedYesterday() {
        TAVORINE_USE_ENGINE_OF_ROW();
        startBothCounted();
        const QString yesterday = QStringLiteral("UPDATE REDEUSERS SET LastUpdate = ? WHERE "
                                                 "ComputerID = ?");
        QVERIFY(exec(*m_dmA, yesterday,
                     {QDateTime::currentDateTime().addDays(-1), QStringLiteral("BBBBBBBB")}));
        const QString today = QStringLiteral("SELECT COUNT(*) FROM REDEUSERS WHERE ComputerID = "
                                             "? AND ") +
                              m_dmA->dialect().dateOf(QStringLiteral("LastUpdate")) +
                              QStringLiteral(" = ?");
        QCOMPARE(scalar(*m_dmA, today, {QStringLiteral("BBBBBBBB"), QDate::currentDate()}).toInt(),
                 0);
        m_b->SetAvisaRede(true);
        QTRY_COMPARE(
            scalar(*m_dmA, today, {QStringLiteral("BBBBBBBB"), QDate::currentDate()}).toInt(), 1);
        // A opens the database again: B is still there, and still hears of A's saves.
        QVERIFY(m_dmA->ConfigDB(m_dmA->ArqABS));
        QCOMPARE(m_a->GetDBConnectionsCount(), 2);
        m_a->SetAvisaRede(true);
        save(1);
        QTRY_COMPARE(m_refreshesB, 1);
    }

    // A poll that fails (its table renamed away, or locked by another workstation) is tried
    // again after a pause: the notices go on once the table is back.
    void failedPollDoesNotEndTheNotices_data() {
        QTest::addColumn<QString>("fault");
        for (const QString& engine : testEngines())
            for (const char* fault : {"renamed", "locked"})
                engineRow(engine, QString::fromLatin1(fault)) << QString::fromLatin1(fault);
    }
    void failedPollDoesNotEndTheNotices() {
        QFETCH(QString, fault);
        TAVORINE_USE_ENGINE_OF_ROW();
        startBothCounted();
        m_a->SetAvisaRede(true);
        m_b->SetAvisaRede(true);
        QTRY_COMPARE(m_b->pollingReceivers(), 1);
        if (fault == QLatin1String("renamed")) {
            QVERIFY(exec(*m_dmA, QStringLiteral("ALTER TABLE REDEMSG RENAME TO REDEMSG_FORA")));
        } else {
            QVERIFY(m_dmA->IBD().transaction());
            QVERIFY(exec(*m_dmA, QStringLiteral("UPDATE REDEUSERS SET LastUpdate = LastUpdate")));
        }
        QTRY_VERIFY(m_b->failedPolls() >= 3);
        if (fault == QLatin1String("renamed"))
            QVERIFY(exec(*m_dmA, QStringLiteral("ALTER TABLE REDEMSG_FORA RENAME TO REDEMSG")));
        else
            QVERIFY(m_dmA->IBD().commit());
        QVERIFY(m_b->AvisaRedeActive());
        save(1);
        QTRY_COMPARE(m_refreshesB, 1);
        QCOMPARE(m_b->pollingReceivers(), 1);
    }

    // Stops and starts in quick succession, also while the stopped receiver is still ending:
    // afterwards exactly one receiver polls, and never two did at once.
    void restartsLeaveOneReceiver_data() { addEngineRows(); }
    void restartsLeaveOneReceiver() {
        TAVORINE_USE_ENGINE_OF_ROW();
        startBothCounted();
        m_a->SetAvisaRede(true);
        m_b->SetAvisaRede(true);
        for (int i = 0; i < 30; ++i) {
            m_b->SetAvisaRede(false);
            if (i % 3 == 0)
                QTest::qWait(i % 2 == 0 ? 1 : 25);
            m_b->SetAvisaRede(true);
            m_b->SetAvisaRede(true);
        }
        QTRY_COMPARE(m_b->pollingReceivers(), 1);
        QTest::qWait(100);
        QCOMPARE(m_b->pollingReceivers(), 1);
        QCOMPARE(m_b->peakPollingReceivers(), 1);
        save(1);
        QTRY_COMPARE(m_refreshesB, 1);

        // A restart while the stopped receiver's statement still waits for a lock.
        m_b->statementTimeoutMs = 1000;
        m_b->SetAvisaRede(false);
        m_b->SetAvisaRede(true);
        QTRY_COMPARE(m_b->pollingReceivers(), 1);
        QVERIFY(m_dmA->IBD().transaction());
        QVERIFY(exec(*m_dmA, QStringLiteral("UPDATE REDEUSERS SET LastUpdate = LastUpdate")));
        QTest::qWait(100);
        m_b->SetAvisaRede(false);
        m_b->SetAvisaRede(true);
        QTest::qWait(200);
        QVERIFY(m_dmA->IBD().commit());
        QTRY_COMPARE(m_b->pollingReceivers(), 1);
        QCOMPARE(m_b->peakPollingReceivers(), 1);
        save(1);
        QTRY_COMPARE(m_refreshesB, 2);
        QCOMPARE(m_b->pollingReceivers(), 1);
    }

    // The board's reopen stops and restarts the notices: the resumed receiver polls at once
    // instead of waiting the first minute again, and it is still the only one.
    void resumeSkipsTheFirstWait_data() { addEngineRows(); }
    void resumeSkipsTheFirstWait() {
        TAVORINE_USE_ENGINE_OF_ROW();
        startBothCounted();
        m_b->firstWaitMs = 60000;
        m_b->pollAloneMs = 60000;
        m_b->pollBusyMs = 60000;
        m_a->SetAvisaRede(true);
        m_b->SetAvisaRede(true);
        QTest::qWait(100);
        QCOMPARE(m_b->pollingReceivers(), 0); // still in its first wait
        save(1);
        m_b->SetAvisaRede(false);
        m_b->SetAvisaRede(true);
        QTRY_COMPARE_WITH_TIMEOUT(m_refreshesB, 1, 5000);
        QCOMPARE(m_b->pollingReceivers(), 1);
        QCOMPARE(m_b->peakPollingReceivers(), 1);
    }

    // Stopping waits for the receiver to end by itself, even while its statement waits for a
    // lock and the time given is up: its connection is closed and removed, nothing is cut off.
    void stopWaitsForTheReceiverToEnd_data() { addEngineRows(); }
    void stopWaitsForTheReceiverToEnd() {
        TAVORINE_USE_ENGINE_OF_ROW();
        startBothCounted();
        m_b->statementTimeoutMs = 1000;
        m_b->SetAvisaRede(true);
        QTRY_COMPARE(receiverConnections(), 1);
        QVERIFY(m_dmA->IBD().transaction());
        QVERIFY(exec(*m_dmA, QStringLiteral("UPDATE REDEUSERS SET LastUpdate = LastUpdate")));
        QTest::qWait(100); // B's refresh of its row now waits for A's lock
        // No time granted: still no thread is cut off.
        m_b->stopAndWait(0);
        QVERIFY(m_dmA->IBD().commit());
        QVERIFY(!m_b->receiverRunning());
        QCOMPARE(m_b->pollingReceivers(), 0);
        QCOMPARE(receiverConnections(), 0);
        // And it starts again.
        m_b->SetAvisaRede(true);
        QTRY_COMPARE(m_b->pollingReceivers(), 1);
    }
};

TAVORINE_TEST_MAIN(TestMultiUser)
#include "tst_multiuser.moc"
