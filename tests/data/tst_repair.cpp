#include "datatestsupport.h"

#include "app/core/listcomp.h"
#include "app/core/scriptedinteraction.h"
#include "data/base.h"
#include "data/repair.h"

#include "support/testmain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>

namespace {

constexpr int kPatients = 3000;

// A database with a few specialities and many patients; returns its path.
QString populatedDatabase(const QString& name) {
    const QString path = freshDatabasePath(name);
    TDM dm;
    if (!dm.ConfigDB(path))
        return {};
    Transaction tr(dm);
    QSqlQuery q = dm.newQuery();
    for (int i = 1; i <= 5; ++i)
        dm.ProcessaSQL(q, "INSERT INTO ESPECIALIDADE VALUES (?, ?)", true,
                       {RetZero(QString::number(i), 6), QString("Especialidade %1").arg(i)});
    for (int i = 1; i <= kPatients; ++i)
        dm.ProcessaSQL(q,
                       "INSERT INTO PACIENTE (PAC_CODPACIENTE, PAC_CODCONVENIO, PAC_PACIENTE) "
                       "VALUES (?, '000001', ?)",
                       true,
                       {RetZero(QString::number(i), 6),
                        QString("Paciente número %1 com um nome bem comprido").arg(i)});
    return path;
}

// Overwrites the table page (not an index page) holding the patient in the middle.
bool damagePatientPage(const QString& path) {
    int pageSize = 0;
    {
        TDM dm;
        if (!dm.AbreBancoDados(path))
            return false;
        pageSize = scalar(dm, "PRAGMA page_size").toInt();
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite) || pageSize <= 0)
        return false;
    const QByteArray data = f.readAll();
    const QByteArray marker = QString("Paciente número %1 ").arg(kPatients / 2).toUtf8();
    for (qint64 at = pageSize; at + pageSize <= data.size(); at += pageSize) {
        const QByteArray page = data.mid(at, pageSize);
        // 0x0D starts a leaf page of a table.
        if (page.at(0) == '\x0d' && page.contains(marker)) {
            f.seek(at);
            f.write(QByteArray(pageSize, '\x5a'));
            return true;
        }
    }
    return false;
}

} // namespace

class TestRepair : public QObject {
    Q_OBJECT

    ScriptedInteraction m_script;

private slots:
    void init() {
        m_script.clear();
        setInteraction(&m_script);
        TAVORINE_USE_ENGINE_OF_ROW();
    }
    void cleanup() {
        setInteraction(nullptr);
        dropTestDatabases();
    }

    void soundFilePassesTheCheck() {
        const QString path = populatedDatabase("sound.ABS");
        QVERIFY(!path.isEmpty());
        QStringList problems;
        QVERIFY(VerificaBancoDados(path, &problems));
        QVERIFY(problems.isEmpty());
    }

    void repairKeepsTheReadableRows() {
        const QString path = populatedDatabase("damaged.ABS");
        QVERIFY(!path.isEmpty());
        QVERIFY(damagePatientPage(path));
        QStringList problems;
        QVERIFY(!VerificaBancoDados(path, &problems));
        QVERIFY(!problems.isEmpty());

        // Reading the damaged rows while running reports the damage.
        {
            TDM dm;
            QVERIFY(dm.AbreBancoDados(path));
            QStringList damaged;
            dm.OnDamaged = [&](const QString& file) {
                damaged << file;
            };
            QSqlQuery q = dm.newQuery();
            QVERIFY(!dm.ProcessaSQL(q, "SELECT SUM(LENGTH(PAC_PACIENTE)) FROM PACIENTE NOT INDEXED",
                                    false));
            QCOMPARE(damaged, QStringList{path});
        }

        const QByteArray original = [&] {
            QFile f(path);
            f.open(QIODevice::ReadOnly);
            return f.readAll();
        }();
        QList<int> progress;
        const RepairReport report = ReparaBancoDados(path, [&](int p) { progress << p; });
        QVERIFY2(report.ok, qPrintable(report.error));
        QCOMPARE(report.tablesDamaged, 1);
        QCOMPARE(progress.last(), 100);

        // The damaged original is kept beside, byte for byte.
        QVERIFY(QFileInfo(report.backupPath).dir() == QFileInfo(path).dir());
        QFile backup(report.backupPath);
        QVERIFY(backup.open(QIODevice::ReadOnly));
        QVERIFY(backup.readAll() == original);

        QVERIFY(VerificaBancoDados(path));
        TDM dm;
        QVERIFY(dm.ConfigDB(path));
        QCOMPARE(scalar(dm, "SELECT COUNT(*) FROM ESPECIALIDADE").toInt(), 5);
        QCOMPARE(scalar(dm, "SELECT COUNT(*) FROM TIPOCONSULTA").toInt(), 1);
        const int patients = scalar(dm, "SELECT COUNT(*) FROM PACIENTE").toInt();
        QVERIFY2(patients < kPatients && patients > kPatients - 100,
                 qPrintable(QString::number(patients)));
        // Rows on both sides of the damaged page survive, intact.
        QCOMPARE(scalar(dm, "SELECT PAC_PACIENTE FROM PACIENTE WHERE PAC_CODPACIENTE = ?",
                        {RetZero(QString::number(kPatients), 6)})
                     .toString(),
                 QString("Paciente número %1 com um nome bem comprido").arg(kPatients));
        QCOMPARE(scalar(dm, "SELECT PAC_PACIENTE FROM PACIENTE WHERE PAC_CODPACIENTE = '000001'")
                     .toString(),
                 QString("Paciente número 1 com um nome bem comprido"));
        // The indexes came along.
        QVERIFY(scalar(dm, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'IX_PACIENTE_NOME'")
                    .toInt() == 1);
    }

    // A server has no file to repair: the command runs the server's checks and says so.
    void repairCommandOnAServerRunsItsChecks_data() {
        QTest::addColumn<QString>("engine");
        QTest::newRow("PostgreSQL") << "PostgreSQL";
    }
    void repairCommandOnAServerRunsItsChecks() {
        TComponentes controller;
        TDM dm;
        QVERIFY(dm.ConfigDB(freshDatabasePath("server")));
        registerDataActions(controller, dm);
        dm.GetDBConnectionsCount = [] {
            return 3; // the others go on working
        };
        m_script.answerMessage(mrYes);
        controller.action("MenuUtilRepara")->trigger();
        const QString tables = QString::number(schema::tables().size());
        QCOMPARE(m_script.asked().size(), 2);
        QCOMPARE(m_script.asked().last().message.text,
                 "Verificação concluída no servidor: " + tables +
                     " tabela(s) do banco de dados verificada(s) e otimizada(s) (VACUUM "
                     "ANALYZE).");
        QVERIFY(dm.Connected());
        // Statistics exist now for the program's tables.
        QVERIFY(scalar(dm, "SELECT COUNT(*) FROM pg_stat_user_tables WHERE last_vacuum IS NOT "
                           "NULL AND last_analyze IS NOT NULL")
                    .toInt() == schema::tables().size());
    }

    void repairCommandAsksAndRefusesWithOtherWorkstations_data() {
        QTest::addColumn<int>("workstations");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("firstQuestion");
        QTest::addColumn<bool>("repaired");
        QTest::newRow("other workstations")
            << 3 << int(mrOk)
            << "Existe(m) 2 usuário(s) na rede usando este banco de dados no momento, feche o "
               "programa 'Tavorine' em todos os outros computadores da rede para poder efetuar "
               "procedimentos de \"BackUp\" ou \"Atualização\"!"
            << false;
        QTest::newRow("declined") << 1 << int(mrNo)
                                  << "Este recurso verifica e repara a estrutura do banco de "
                                     "dados caso esteja corrompido. Este procedimento pode "
                                     "demorar alguns minutos, deseja continuar?"
                                  << false;
        QTest::newRow("accepted") << 1 << int(mrYes)
                                  << "Este recurso verifica e repara a estrutura do banco de "
                                     "dados caso esteja corrompido. Este procedimento pode "
                                     "demorar alguns minutos, deseja continuar?"
                                  << true;
    }
    void repairCommandAsksAndRefusesWithOtherWorkstations() {
        QFETCH(int, workstations);
        QFETCH(int, answer);
        QFETCH(QString, firstQuestion);
        QFETCH(bool, repaired);
        const QString path = populatedDatabase("command.ABS");
        TComponentes controller;
        TDM dm;
        QVERIFY(dm.ConfigDB(path));
        registerDataActions(controller, dm);
        dm.GetDBConnectionsCount = [&] {
            return workstations;
        };
        QStringList logged;
        dm.LogAccess = [&](const QString& item, const QString& menu) {
            logged << item + "/" + menu;
        };
        m_script.answerMessage(answer);
        controller.action("MenuUtilRepara")->trigger();
        QCOMPARE(m_script.asked().first().message.text, firstQuestion);
        QCOMPARE(logged, QStringList{"Verificar e Reparar o Banco de Dados/Utilitários"});
        const QStringList backups = QFileInfo(path).dir().entryList({"command-danificado-*"});
        QCOMPARE(!backups.isEmpty(), repaired);
        QVERIFY(dm.Connected());
        QCOMPARE(scalar(dm, "SELECT COUNT(*) FROM PACIENTE").toInt(), kPatients);
        for (const QString& b : backups)
            QFile::remove(QFileInfo(path).dir().filePath(b));
    }
};

TAVORINE_TEST_MAIN(TestRepair)
#include "tst_repair.moc"
