/*
 * Tests the application's error handler through a scripted interaction that records every question
 * it is asked and replays queued answers in order. init installs that script and a set of hooks:
 * the database always counts as connected, the file name and clinic e-mail are fixed, reports go
 * to a temporary folder, and logged messages are collected in m_logged. Some tests throw from a
 * zero-delay timer so the exception leaves a Qt event handler. Others call
 * ApplicationEventsException directly. Each test then checks the recorded questions, the log and
 * any report files.
 */
#include "app/core/scriptedinteraction.h"
#include "app/ui/errorhandler.h"

#include "support/testenvironment.h"

#include <QDir>
#include <QTest>
#include <QTimer>

#include <stdexcept>

class TestErrorHandler : public QObject {
    Q_OBJECT

    ScriptedInteraction m_script;
    // Every message passed to the logError hook, cleared at the start of each test.
    QStringList m_logged;
    // Handed out by the reportFolder hook and shared by all tests, so report files from earlier
    // tests are still present; emptyNameEndsTheReport compares file counts before and after for
    // that reason.
    QTemporaryDir m_folder;

private slots:
    void init() {
        m_script.clear();
        m_logged.clear();
        // The script has to be installed before any handler runs, and cleanup removes it again
        // after each test.
        setInteraction(&m_script);
        ErrorHandlerHooks h;
        h.connected = [] {
            return true;
        };
        h.databaseFileName = [] {
            return QStringLiteral("Tavorine.ABS");
        };
        h.logError = [this](const QString& m) {
            m_logged.append(m);
        };
        h.reportFolder = [this] {
            return m_folder.path();
        };
        h.clinicEmail = [] {
            return QStringLiteral("clinica@exemplo.com.br");
        };
        ApplicationErrorHandler::setHooks(h);
    }
    void cleanup() { setInteraction(nullptr); }

    void exceptionFromAnEventReachesTheHandler() {
        // The answer below is queued before the event loop gets a chance to run this timer, so it
        // is ready when the handler asks its first question; mrNo declines that question.
        QTimer::singleShot(0, qApp, [] { throw std::runtime_error("falha ao gravar"); });
        m_script.answerMessage(mrNo);
        // QTRY_COMPARE keeps the event loop running until the timer has fired and the question has
        // been recorded.
        QTRY_COMPARE(m_script.asked().size(), 1);
        QCOMPARE(m_script.asked()[0].message.text,
                 errorReportQuestion(QStringLiteral("falha ao gravar")));
        // The question quotes the message in upper case, while the log below keeps its original
        // case.
        QVERIFY(m_script.asked()[0].message.text.contains(QStringLiteral("\"FALHA AO GRAVAR\"")));
        QCOMPARE(m_logged, QStringList({QStringLiteral("falha ao gravar")}));
    }

    void reportedErrorKeepsItsCondition() {
        QTimer::singleShot(0, qApp, [] {
            ErrorInfo info;
            info.message = QStringLiteral("UNIQUE constraint failed: CONVENIO.CON_CODCONVENIO");
            info.condition = EngineCondition::UniqueViolation;
            throw ReportedError(info);
        });
        // No answer is queued; only the text matters. A UniqueViolation condition replaces the
        // engine's text with the handler's own duplicate-record message.
        QTRY_COMPARE(m_script.asked().size(), 1);
        QCOMPARE(m_script.asked()[0].message.text,
                 QString::fromUtf8("Não é permitida a duplicação de registros."));
    }

    void silentAbortShowsNothing() {
        QTimer::singleShot(0, qApp, [] { throw SilentAbort(); });
        // There is no question to wait for, so a fixed 50 ms wait gives the timer time to fire
        // before checking that nothing was asked or logged.
        QTest::qWait(50);
        QVERIFY(m_script.asked().isEmpty());
        QVERIFY(m_logged.isEmpty());
    }

    void ruleMessageIsShown() {
        ErrorInfo e;
        e.message = QStringLiteral("attempt to write a readonly database");
        e.condition = EngineCondition::ReadOnly;
        ApplicationErrorHandler::ApplicationEventsException(e);
        QCOMPARE(m_script.asked().size(), 1);
        // A ReadOnly condition becomes an OK-only information message that names the file returned
        // by the databaseFileName hook.
        QCOMPARE(m_script.asked()[0].message.kind, mtInformation);
        QCOMPARE(m_script.asked()[0].message.buttons, mbOK);
        QCOMPARE(m_script.asked()[0].message.text,
                 QString::fromUtf8("O banco de dados Tavorine.ABS não possui permissão de "
                                   "gravação pela rede!"));
    }

    void reportIsKeptWithoutAMailSender() {
        ErrorInfo e;
        e.message = QStringLiteral("x");
        e.className = QStringLiteral("std::runtime_error");
        // Answers in the order the handler asks: yes to the report, the name, the e-mail, no to
        // the next question, and OK to the closing message.
        m_script.answerMessage(mrYes)
            .answerInput(QStringLiteral("Ana"))
            .answerInput(QStringLiteral("ana@exemplo.com.br"))
            .answerMessage(mrNo)
            .answerMessage(mrOk);
        ApplicationErrorHandler::ApplicationEventsException(e);
        // Every queued answer was consumed, so the handler asked exactly these five things.
        QVERIFY(m_script.unanswered().isEmpty());
        // The e-mail comes preset with the clinic's.
        QCOMPARE(m_script.asked()[2].input.value, QStringLiteral("clinica@exemplo.com.br"));
        const QStringList reports =
            QDir(m_folder.path()).entryList({QStringLiteral("TavorineErro-*.txt")});
        QCOMPARE(reports.size(), 1);
        QFile f(QDir(m_folder.path()).filePath(reports.first()));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(f.readAll());
        QVERIFY(text.contains(QString::fromUtf8("Nome do Usuário: Ana")));
        QVERIFY(text.contains(QStringLiteral("Tipo Erro: std::runtime_error")));
        QVERIFY(text.contains(QStringLiteral("Mensagem: x")));
        // The closing message names the report file that was written.
        QVERIFY(m_script.asked().last().message.text.contains(reports.first()));
    }

    void emptyNameEndsTheReport() {
        const auto reports = [this] {
            return QDir(m_folder.path()).entryList({QStringLiteral("*.txt")}).size();
        };
        const qsizetype before = reports();
        ErrorInfo e;
        e.message = QStringLiteral("y");
        // An empty name ends the report with the insufficient-fields message, and no new .txt file
        // appears.
        m_script.answerMessage(mrYes)
            .answerInput(QString())
            .answerInput(QStringLiteral("a@b.c"))
            .answerMessage(mrOk);
        ApplicationErrorHandler::ApplicationEventsException(e);
        QCOMPARE(m_script.asked().last().message.text,
                 QStringLiteral("Preenchimento insuficiente dos campos detectado!"));
        QCOMPARE(reports(), before);
    }
};

int main(int argc, char** argv) {
    TestEnvironment environment;
    TavorineApplication app(argc, argv);
    TestErrorHandler tc;
    return QTest::qExec(&tc, argc, argv);
}
#include "tst_errorhandler.moc"
