// The board and another workstation as two processes on the test server: the other one
// changes, books and deletes appointments through the program's datasets, and the board
// follows within seconds, woken by the server rather than by its 10-second poll.
#include "data/datatestsupport.h"

#include "core/listcomp.h"
#include "core/mainactions.h"
#include "core/scriptedinteraction.h"
#include "data/base.h"
#include "data/multiuser.h"
#include "scheduling/board.h"

#include "support/testmain.h"

#include <QDateEdit>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QProcess>
#include <QSqlQuery>

// Drives the board against a helper process over its standard input and output: each command line
// written to the helper is answered by one reply line, and the board's tiles are then retried
// until they show the change.
class TestBoardNotices : public QObject {
    Q_OBJECT

    ScriptedInteraction m_script;
    // Created inside the test body and released in cleanup before the test databases are dropped.
    std::unique_ptr<TDM> m_dm;
    // The other workstation. Cleanup asks it to quit and kills it if it has not finished within 15
    // s.
    QProcess m_helper;

    // Each value passes through the connection's dialect before binding, so a QDate such as today
    // reaches the engine in that dialect's form. The return value says whether the statement ran.
    bool exec(const QString& sql, const QVariantList& values = {}) {
        QSqlQuery q = m_dm->newQuery();
        QVariantList bound;
        for (const QVariant& v : values)
            bound << m_dm->dialect().toDatabase(v);
        return m_dm->ProcessaSQL(q, sql, true, bound);
    }
    // The helper's next line, the event loop running meanwhile.
    QString helperLine(int waitMs = 20000) {
        // Events are processed between 20 ms read waits so the board's notices and timers keep
        // working while the test waits. On timeout, readLine returns whatever is buffered,
        // possibly nothing, which then fails the caller's comparison.
        QElapsedTimer t;
        t.start();
        while (!m_helper.canReadLine() && t.elapsed() < waitMs) {
            QCoreApplication::processEvents();
            m_helper.waitForReadyRead(20);
        }
        return QString::fromUtf8(m_helper.readLine()).trimmed();
    }
    // One command gets one reply line, read with the default 20 s wait.
    QString tell(const QString& command) {
        m_helper.write(command.toUtf8() + '\n');
        return helperLine();
    }

private slots:
    void init() {
        m_script.clear();
        setInteraction(&m_script);
    }
    void cleanup() {
        // The helper first gets a chance to exit on its own, and the data module is released
        // before the databases are dropped.
        if (m_helper.state() != QProcess::NotRunning) {
            m_helper.write("quit\n");
            if (!m_helper.waitForFinished(15000))
                m_helper.kill();
        }
        m_dm.reset();
        setInteraction(nullptr);
        dropTestDatabases();
    }

    // Only the last engine of testEngines runs this test, labelled PostgreSQL, because both
    // processes must share one server.
    void remoteChangesFollow_data() {
        QTest::addColumn<QString>("engine");
        QTest::newRow("PostgreSQL") << testEngines().last();
    }
    void remoteChangesFollow() {
        TAVORINE_USE_ENGINE_OF_ROW();
        const QString path = freshDatabasePath(QStringLiteral("notices.ABS"));
        m_dm = std::make_unique<TDM>();
        QVERIFY(m_dm->ConfigDB(path));
        const QDate today = QDate::currentDate();
        QVERIFY(exec("INSERT INTO ESPECIALIDADE (ESP_CODESPECIALIDADE, ESP_ESPECIALIDADE) VALUES "
                     "('000001', 'Psicologia')"));
        QVERIFY(exec("INSERT INTO CONVENIO (CON_CODCONVENIO, CON_CONVENIO) VALUES "
                     "('000001', 'Particular')"));
        QVERIFY(exec("INSERT INTO MEDICO (MED_CODMEDICO, MED_CODESPECIALIDADE, MED_MEDICO) "
                     "VALUES ('000001', '000001', 'Ana Lima')"));
        QVERIFY(exec("INSERT INTO PACIENTE (PAC_CODPACIENTE, PAC_CODCONVENIO, PAC_PACIENTE, "
                     "PAC_NOMEBUSCA) VALUES ('000001', '000001', 'Maria Souza', 'MARIA')"));
        // Two booked appointments for today, keys 1 and 2, give the board the two tiles checked
        // after the first rebuild.
        for (int key : {1, 2})
            QVERIFY(exec("INSERT INTO AGENDACONSULTA (AGE_CODPACIENTE, AGE_CONTROLE, "
                         "AGE_CODMEDICO, AGE_DATACONSULTA, AGE_HORARIO, AGE_CONSULTADO, "
                         "AGE_STATUS) VALUES ('000001', ?, '000001', ?, '08:00 a 09:00', 'NAO', "
                         "'Marcada')",
                         {key, today}));

        // This workstation: only the first wait is shortened; the polls stay 60 s alone and
        // 10 s with others, so only the server's wake-up brings the changes in time.
        MultiUser notices(*m_dm, QStringLiteral("BOARD001"));
        notices.attach();
        notices.firstWaitMs = 200;
        notices.mainWindowPresent = [] {
            return true;
        };
        TComponentes controller;
        registerMainActions(controller);
        QMainWindow window;
        auto* page = new QWidget;
        window.setCentralWidget(page);
        TBoard board(*m_dm, controller, page);
        // The board receives through the notices' ThreadRecebe, and each arriving notice calls
        // noticeArrived on the board, linking both directions.
        board.hooks.receiving = [&notices] {
            return notices.ThreadRecebe();
        };
        board.hooks.otherWindowsOpen = [] {
            return false;
        };
        notices.refreshHooks.append([&board] { board.noticeArrived(); });
        window.resize(900, 600);
        window.show();
        board.rebuild();
        QCOMPARE(board.tileCount(), 2);
        notices.GetDBConnectionsCount();
        notices.SetAvisaRede(true);

        // The helper opens the same database path and must announce "ready" before it accepts any
        // command.
        m_helper.start(QStringLiteral(TAVORINE_BOARD_HELPER), {path});
        QCOMPARE(helperLine(), QStringLiteral("ready"));
        // Returns an empty string when the tile is absent, so a missing tile fails the comparison
        // instead of dereferencing null.
        const auto status = [&board](qint64 key) {
            TBoardTile* t = board.tile(key);
            return t != nullptr ? t->item(QStringLiteral("DBStatus"))->text : QString();
        };

        // The stored "Atendida" shows as "Concluído". The 5 s timeout is half the 10 s poll, so
        // only the server's wake-up can satisfy it in time.
        QCOMPARE(tell("status 1 Atendida"), QStringLiteral("ok"));
        QTRY_COMPARE_WITH_TIMEOUT(status(1), QStringLiteral("Concluído"), 5000);
        // A second change, 5 s later, comes the same way.
        QTest::qWait(5000);
        QCOMPARE(tell("status 1 Cancelada"), QStringLiteral("ok"));
        QTRY_COMPARE_WITH_TIMEOUT(status(1), QStringLiteral("Cancelado"), 5000);
        // Booking key 3 and then deleting key 2 leaves tiles 1 and 3, keeping the count at 2.
        QCOMPARE(tell("book 3 000001 000001 " + today.toString(Qt::ISODate)), QStringLiteral("ok"));
        QTRY_VERIFY_WITH_TIMEOUT(board.tile(3) != nullptr, 5000);
        QCOMPARE(tell("delete 2"), QStringLiteral("ok"));
        QTRY_VERIFY_WITH_TIMEOUT(board.tile(2) == nullptr, 5000);
        QCOMPARE(board.tileCount(), 2);
        // Every reopen stopped and resumed the notices: still one receiver.
        QCOMPARE(notices.peakPollingReceivers(), 1);
        // Stops the notices while the board and window that their hooks call into are still alive.
        notices.stopAndWait(10);
    }
};

TAVORINE_TEST_MAIN(TestBoardNotices)
#include "tst_boardnotices.moc"
