/*
 * Tests the application error handler with a ScriptedInteraction, which records each question and
 * answers from a queue, and with hooks standing in for the connection, the database name, the log,
 * the report folder, the clinic e-mail, the screen picture and the packer. Before each test, init
 * clears the script and the log and installs the hooks. Some tests throw from a queued event, so
 * the exception passes through the application's event handling; others call
 * ApplicationEventsException directly. Reports the user accepts are written to the report folder.
 */
#include "core/scriptedinteraction.h"
#include "ui/errorhandler.h"

#include "support/testenvironment.h"

#include <QDir>
#include <QTest>
#include <QTimer>

#include <stdexcept>

#include <sys/stat.h>

class TestErrorHandler : public QObject {
    Q_OBJECT

    ScriptedInteraction m_script;
    QStringList m_logged;
    QTemporaryDir m_folder;

    // The permission bits of a file or folder (-1 when missing).
    static int mode(const QString& path) {
        // Uses stat() instead of Qt's permission flags, so the octal bits can be compared
        // directly; the mask 0777 drops the file-type bits.
        struct stat info {};
        if (::stat(QFile::encodeName(path).constData(), &info) != 0)
            return -1;
        return static_cast<int>(info.st_mode & 0777);
    }

private slots:
    void init() {
        m_script.clear();
        m_logged.clear();
        setInteraction(&m_script);
        // init installs this set of hooks again before each test.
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
        // A zero-delay timer makes the throw happen inside the event loop; QTRY_COMPARE keeps
        // processing events until the question is asked.
        QTimer::singleShot(0, qApp, [] { throw std::runtime_error("falha ao gravar"); });
        m_script.answerMessage(mrNo);
        QTRY_COMPARE(m_script.asked().size(), 1);
        QCOMPARE(m_script.asked()[0].message.text,
                 errorReportQuestion(QStringLiteral("falha ao gravar")));
        // The question quotes the message in upper case.
        QVERIFY(m_script.asked()[0].message.text.contains(QStringLiteral("\"FALHA AO GRAVAR\"")));
        QCOMPARE(m_logged, QStringList({QStringLiteral("falha ao gravar")}));
    }

    void reportedErrorKeepsItsCondition() {
        QTimer::singleShot(0, qApp, [] {
            ErrorInfo info;
            info.message = QStringLiteral("UNIQUE constraint failed: CONVENIO.CON_CODCONVENIO");
            // The condition, not the message, selects the text shown: a unique violation becomes
            // the duplicate-records notice.
            info.condition = EngineCondition::UniqueViolation;
            throw ReportedError(info);
        });
        QTRY_COMPARE(m_script.asked().size(), 1);
        QCOMPARE(m_script.asked()[0].message.text,
                 QString::fromUtf8("Não é permitida a duplicação de registros."));
    }

    void silentAbortShowsNothing() {
        QTimer::singleShot(0, qApp, [] { throw SilentAbort(); });
        // Waiting lets the queued throw run; a SilentAbort must neither ask anything nor log
        // anything.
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
        // Answers in the order asked: Yes to send a report, the name, the e-mail, No to the next
        // question, and OK to the final notice.
        m_script.answerMessage(mrYes)
            .answerInput(QStringLiteral("Ana"))
            .answerInput(QStringLiteral("ana@exemplo.com.br"))
            .answerMessage(mrNo)
            .answerMessage(mrOk);
        ApplicationErrorHandler::ApplicationEventsException(e);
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
        // The final notice names the report file that was written.
        QVERIFY(m_script.asked().last().message.text.contains(reports.first()));
    }

    // The screen shows patients' data: a picture of it reaches the disk only for a report the
    // user keeps, packed, and the loose picture is removed; what is kept is the user's only.
    void screenPictureOnlyForAKeptReport_data() {
        QTest::addColumn<bool>("keep");
        QTest::newRow("report declined") << false;
        QTest::newRow("report kept") << true;
    }
    void screenPictureOnlyForAKeptReport() {
        QFETCH(bool, keep);
        QTemporaryDir reports;
        QVERIFY(reports.isValid());
        const QString folder = reports.filePath(QStringLiteral("erros"));
        QString packed;
        QByteArray packedBytes;
        // The hooks are changed by reference for this test only, with a fresh report folder in
        // which no file exists yet.
        ErrorHandlerHooks& h = ApplicationErrorHandler::hooks();
        h.reportFolder = [&folder] {
            return folder;
        };
        h.grabScreen = [] {
            QImage screen(64, 48, QImage::Format_ARGB32);
            screen.fill(Qt::darkCyan);
            return screen;
        };
        h.packFile = [&](const QString& file, const QString& archive) {
            packed = file;
            QFile in(file);
            if (!in.open(QIODevice::ReadOnly))
                return false;
            packedBytes = in.readAll();
            QFile out(archive);
            return out.open(QIODevice::WriteOnly) && out.write(packedBytes) == packedBytes.size();
        };
        // A folder an earlier version left open to others.
        QVERIFY(QDir().mkpath(folder));
        // The folder starts with owner rwx and others r-x (0705), so the test can check that it is
        // tightened.
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner |
                                                  QFile::ExeOwner | QFile::ReadOther |
                                                  QFile::ExeOther));
        const auto folderFiles = [&folder] {
            return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
        };
        ErrorInfo e;
        e.message = QStringLiteral("falha inesperada");
        if (keep)
            m_script.answerMessage(mrYes)
                .answerInput(QStringLiteral("Ana"))
                .answerInput(QStringLiteral("ana@exemplo.com.br"))
                .answerMessage(mrNo)
                .answerMessage(mrOk);
        else
            m_script.answerMessage(mrNo);
        ApplicationErrorHandler::ApplicationEventsException(e);
        QVERIFY(m_script.unanswered().isEmpty());
        if (!keep) {
            QCOMPARE(folderFiles(), QStringList());
            QVERIFY(packed.isEmpty());
            return;
        }
        // The picture was written, packed, then removed: the report and the archive remain.
        QVERIFY(packedBytes.startsWith("BM"));
        QVERIFY(!QFileInfo::exists(packed));
        const QStringList kept = folderFiles();
        QCOMPARE(kept.size(), 2);
        for (const QString& file : kept) {
            QVERIFY2(file.endsWith(QLatin1String(".txt")) || file.endsWith(QLatin1String(".zip")),
                     qPrintable(file));
            // Each kept file and the folder itself are expected to be owner-only, with 0600 and
            // 0700.
            QCOMPARE(mode(QDir(folder).filePath(file)), 0600);
        }
        QCOMPARE(mode(folder), 0700);
    }

    void emptyNameEndsTheReport() {
        const auto reports = [this] {
            return QDir(m_folder.path()).entryList({QStringLiteral("*.txt")}).size();
        };
        const qsizetype before = reports();
        ErrorInfo e;
        e.message = QStringLiteral("y");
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
    // TavorineApplication is used in place of the test main macro's QApplication; the tests that
    // throw from queued events expect the exception to reach the handler through it.
    TavorineApplication app(argc, argv);
    TestErrorHandler tc;
    return QTest::qExec(&tc, argc, argv);
}
#include "tst_errorhandler.moc"
