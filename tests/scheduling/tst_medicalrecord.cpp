/*
 * Tests medicalrecord's ageInYears, load and save on both engines, using two TDM connections
 * opened on the same database file to act as two workstations. init gives one patient the shared
 * record text in PACIENTE and then opens the second connection. A RecordKey with an empty
 * professional names the shared record; with a professional code it names a private record,
 * counted in PRONTUARIO. save takes the StoredRecord from an earlier load and must return Conflict
 * when the stored text changed after that read.
 */
#include "data/datatestsupport.h"

#include "core/scriptedinteraction.h"
#include "data/base.h"
#include "data/dialect.h"
#include "data/schema.h"
#include "scheduling/medicalrecord.h"

#include "support/testmain.h"

#include <QSqlQuery>

using namespace medicalrecord;

// The records' store on both engines, from two workstations (two connections).
class TestMedicalRecord : public QObject {
    Q_OBJECT

    ScriptedInteraction m_script;
    std::unique_ptr<TDM> m_dm;
    std::unique_ptr<TDM> m_other;

    // Values are converted by the given connection's dialect before binding, and the result is
    // ProcessaSQL's success.
    bool exec(TDM& dm, const QString& sql, const QVariantList& values = {}) {
        QSqlQuery q = dm.newQuery();
        QVariantList bound;
        for (const QVariant& v : values)
            bound << dm.dialect().toDatabase(v);
        return dm.ProcessaSQL(q, sql, true, bound);
    }
    // Counts the private rows of patient 000001 and professional 000002; a second row would mean a
    // duplicate insert.
    int privateRows() {
        return scalar(*m_dm, "SELECT COUNT(*) FROM PRONTUARIO WHERE CODPAC = '000001' AND CODMED = "
                             "'000002'")
            .toInt();
    }

private slots:
    void init() {
        m_script.clear();
        setInteraction(&m_script);
        TAVORINE_USE_ENGINE_OF_ROW();
        const QString path = freshDatabasePath(QStringLiteral("records.ABS"));
        m_dm = std::make_unique<TDM>();
        QVERIFY(m_dm->ConfigDB(path));
        QVERIFY(exec(*m_dm, "INSERT INTO PACIENTE (PAC_CODPACIENTE, PAC_CODCONVENIO, "
                            "PAC_PACIENTE, PAC_PRONTUARIO) VALUES ('000001', '000001', 'ANA', "
                            "'Primeira consulta.')"));
        // The second connection opens on the same path after the patient exists, so both see the
        // same row.
        m_other = std::make_unique<TDM>();
        QVERIFY(m_other->ConfigDB(path));
    }
    // Both connections are released before the databases are dropped.
    void cleanup() {
        m_other.reset();
        m_dm.reset();
        setInteraction(nullptr);
        dropTestDatabases();
    }

    // Someone born on 29 February turns a year older on 1 March in a common year and on 29
    // February in a leap year. A missing birth date, or one after today, gives no age.
    void ages_data() {
        QTest::addColumn<QDate>("birth");
        QTest::addColumn<QDate>("today");
        QTest::addColumn<int>("age"); // -1: none
        // 10956 days with seven leap days: a day short of the thirtieth birthday.
        QTest::newRow("turns 30 tomorrow") << QDate(1996, 12, 15) << QDate(2026, 12, 14) << 29;
        QTest::newRow("turns 30 today") << QDate(1996, 12, 14) << QDate(2026, 12, 14) << 30;
        QTest::newRow("29 February, on the 28th") << QDate(2000, 2, 29) << QDate(2027, 2, 28) << 26;
        QTest::newRow("29 February, on 1 March") << QDate(2000, 2, 29) << QDate(2027, 3, 1) << 27;
        QTest::newRow("29 February, leap year") << QDate(2000, 2, 29) << QDate(2028, 2, 29) << 28;
        QTest::newRow("born today") << QDate(2026, 12, 14) << QDate(2026, 12, 14) << 0;
        QTest::newRow("no birth date") << QDate() << QDate(2026, 12, 14) << -1;
        QTest::newRow("born after today") << QDate(2027, 1, 1) << QDate(2026, 12, 14) << -1;
    }
    void ages() {
        QFETCH(QDate, birth);
        QFETCH(QDate, today);
        QFETCH(int, age);
        QCOMPARE(ageInYears(birth, today).value_or(-1), age);
    }

    // The shared record: read, saved with its formatting and pictures as they are; an unknown
    // patient has none.
    void shared_data() { addEngineRows(); }
    // Formatted text with an embedded picture is read back unchanged through the other connection.
    // The entry's date row under PD_CODMED '-' holds today's date. An unknown patient loads
    // nothing and saves as Failed.
    void shared() {
        const RecordKey key{QStringLiteral("000001"), {}};
        const std::optional<StoredRecord> loaded = load(*m_dm, key);
        QVERIFY(loaded);
        QCOMPARE(loaded->text, QStringLiteral("Primeira consulta."));
        const QString formatted = QStringLiteral(
            "<p><b>Retorno</b></p><ul><li>pressão 12/8</li></ul>"
            "<img src=\"data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAAD"
            "UlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==\"/>");
        QCOMPARE(save(*m_dm, key, *loaded, formatted), SaveResult::Saved);
        QCOMPARE(load(*m_other, key)->text, formatted);
        // The date of the entry is kept, for the records' keeping time.
        const QVariant stored = scalar(*m_dm, "SELECT PD_DATA FROM PRONTUARIODATA WHERE "
                                              "PD_CODPAC = '000001' AND PD_CODMED = '-'");
        QCOMPARE(m_dm->dialect().fromDatabase(stored, schema::ColumnType::Date).toDate(),
                 QDate::currentDate());
        QVERIFY(!load(*m_dm, RecordKey{QStringLiteral("000099"), {}}));
        QCOMPARE(save(*m_dm, RecordKey{QStringLiteral("000099"), {}}, {}, QStringLiteral("x")),
                 SaveResult::Failed);
    }

    // A private record: inserted once, then updated; a second workstation that read it before
    // the first save never adds a second row nor overwrites the first one's text.
    void privatePair_data() { addEngineRows(); }
    // Both connections load the private record before it exists. The first save inserts it, and
    // the stale second save is refused without a second row. A save whose text equals the stored
    // text succeeds, and after a fresh load the update keeps a single row and a single date row.
    void privatePair() {
        const RecordKey key{QStringLiteral("000001"), QStringLiteral("000002")};
        const std::optional<StoredRecord> mine = load(*m_dm, key);
        const std::optional<StoredRecord> theirs = load(*m_other, key);
        QVERIFY(mine && theirs);
        QVERIFY(!mine->exists);
        QCOMPARE(save(*m_dm, key, *mine, QStringLiteral("Particular 1")), SaveResult::Saved);
        QCOMPARE(privateRows(), 1);
        QCOMPARE(save(*m_other, key, *theirs, QStringLiteral("Outro texto")), SaveResult::Conflict);
        QCOMPARE(privateRows(), 1);
        QCOMPARE(load(*m_dm, key)->text, QStringLiteral("Particular 1"));
        // Saving what is already stored is no conflict.
        QCOMPARE(save(*m_other, key, *theirs, QStringLiteral("Particular 1")), SaveResult::Saved);

        const std::optional<StoredRecord> again = load(*m_other, key);
        QCOMPARE(save(*m_other, key, *again, QStringLiteral("Particular 2")), SaveResult::Saved);
        QCOMPARE(privateRows(), 1);
        QCOMPARE(load(*m_dm, key)->text, QStringLiteral("Particular 2"));
        QCOMPARE(
            scalar(*m_dm, "SELECT COUNT(*) FROM PRONTUARIODATA WHERE PD_CODMED = '000002'").toInt(),
            1);
        // The shared record is another text.
        QCOMPARE(load(*m_dm, RecordKey{QStringLiteral("000001"), {}})->text,
                 QStringLiteral("Primeira consulta."));
    }

    // The shared record changed elsewhere after it was read: nothing written.
    void sharedChangedElsewhere_data() { addEngineRows(); }
    // Both connections read the same text, then the other one saves first, so the later save built
    // on the older read is refused and the other's text stays.
    void sharedChangedElsewhere() {
        const RecordKey key{QStringLiteral("000001"), {}};
        const std::optional<StoredRecord> mine = load(*m_dm, key);
        const std::optional<StoredRecord> theirs = load(*m_other, key);
        QCOMPARE(save(*m_other, key, *theirs, QStringLiteral("Deles")), SaveResult::Saved);
        QCOMPARE(save(*m_dm, key, *mine, QStringLiteral("Meu")), SaveResult::Conflict);
        QCOMPARE(load(*m_dm, key)->text, QStringLiteral("Deles"));
    }
};

TAVORINE_TEST_MAIN(TestMedicalRecord)
#include "tst_medicalrecord.moc"
