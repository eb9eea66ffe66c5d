/*
 * Tests the record-set class on a patient table for each test engine. Every test function and data
 * row starts from a fresh database that holds five patients and ends with the test databases
 * dropped, so no test sees another's rows or hooks. The tests cover locating a record by value and
 * restoring the cursor when nothing matches, filtered navigation with bound parameters, the grid
 * model's labels and date roles, and picture columns read on demand. They also cover posting with
 * required-field checks and record hooks, and whether nested transactions commit or roll back.
 */
#include "datatestsupport.h"

#include "core/scriptedinteraction.h"
#include "data/base.h"

#include "support/testmain.h"

#include <QSqlQuery>

class TestDataSet : public QObject {
    Q_OBJECT

    std::unique_ptr<TDM> m_dm;

    // The arguments come as code, name, plan, but they are bound in column order: code, plan,
    // name. Every patient gets the same birth date. A failed QVERIFY here returns only from this
    // helper.
    void addPatient(const QString& code, const QString& name, const QString& plan) {
        QSqlQuery q = m_dm->newQuery();
        QVERIFY(m_dm->ProcessaSQL(q,
                                  "INSERT INTO PACIENTE (PAC_CODPACIENTE, PAC_CODCONVENIO, "
                                  "PAC_PACIENTE, PAC_DATANASCIMENTO) VALUES (?, ?, ?, ?)",
                                  true, {code, plan, name, QDate(1980, 5, 17)}));
    }

private slots:
    // The names are chosen for locate: one name appears twice in different cases, one name extends
    // a shared prefix, one has an accented second letter and one holds a literal percent sign.
    // Plan 000001 goes to codes 000001, 000003 and 000005.
    void init() {
        TAVORINE_USE_ENGINE_OF_ROW();
        m_dm = std::make_unique<TDM>();
        QVERIFY(m_dm->ConfigDB(freshDatabasePath(QStringLiteral("dataset.ABS"))));
        addPatient("000001", "Maria Souza", "000001");
        addPatient("000002", "mariana Lima", "000002");
        addPatient("000003", "Mário Dias", "000001");
        addPatient("000004", "Ma%ia Ruiz", "000002");
        addPatient("000005", "MARIA SOUZA", "000001");
    }
    void cleanup() {
        m_dm.reset();
        dropTestDatabases();
    }

    // In binary order of the name the five rows sort as 000005, 000004, 000001, 000003, 000002,
    // because capitals sort before small letters, the percent sign sorts before letters and the
    // accented byte sorts after them. Locate returns the first match in that order.
    void locate_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("prefix");
        QTest::addColumn<bool>("ignoreCase");
        QTest::addColumn<QString>("found"); // code, empty when none
        for (const QString& e : testEngines()) {
            engineRow(e, "code") << "PAC_CODPACIENTE"
                                 << "000003" << false << true << "000003";
            // "3" does not match "000003": the key is compared as text, with no number conversion.
            engineRow(e, "code compared as text") << "PAC_CODPACIENTE"
                                                  << "3" << false << true << "";
            // Both spellings of the same name match when case is ignored, and 000005 comes first
            // in binary order.
            engineRow(e, "exact, any case") << "PAC_PACIENTE"
                                            << "maria souza" << false << true << "000005";
            engineRow(e, "exact, case kept") << "PAC_PACIENTE"
                                             << "maria souza" << false << false << "";
            engineRow(e, "prefix, any case") << "PAC_PACIENTE"
                                             << "MARIAN" << true << true << "000002";
            engineRow(e, "prefix first in order") << "PAC_PACIENTE"
                                                  << "maria" << true << true << "000005";
            // If the percent sign acted as a LIKE wildcard, the first name in order (000005) would
            // match. Only the row with a literal percent sign is expected.
            engineRow(e, "wildcard is a letter") << "PAC_PACIENTE"
                                                 << "Ma%" << true << true << "000004";
            engineRow(e, "accented") << "PAC_PACIENTE"
                                     << "mário" << true << true << "000003";
            engineRow(e, "none") << "PAC_PACIENTE"
                                 << "Zé" << true << true << "";
        }
    }
    void locate() {
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(bool, prefix);
        QFETCH(bool, ignoreCase);
        QFETCH(QString, found);
        TDataSet& ds = *m_dm->TBPacient;
        ds.setOrderBy("PAC_PACIENTE");
        ds.Open();
        // Starting on the last record (000002) lets a failed search be told apart from a jump back
        // to the first record.
        ds.Last();
        QCOMPARE(ds.Locate(field, value, {.caseInsensitive = ignoreCase, .partialKey = prefix}),
                 !found.isEmpty());
        // A failed search keeps the current record (the last name in binary order).
        const QString code = ds.FieldByName("PAC_CODPACIENTE").toString();
        QCOMPARE(code, found.isEmpty() ? QString("000002") : found);
    }

    void navigationFilterAndGrid_data() { addEngineRows(); }
    void navigationFilterAndGrid() {
        TDataSet& ds = *m_dm->TBPacient;
        ds.setFilter("PAC_CODCONVENIO = ?", {"000001"});
        ds.Open();
        // Only 000001, 000003 and 000005 have plan 000001.
        QCOMPARE(ds.RecordCount(), 3);
        QStringList codes;
        for (ds.First(); !ds.Eof(); ds.Next())
            codes << ds.FieldByName("PAC_CODPACIENTE").toString();
        QCOMPARE(codes, (QStringList{"000001", "000003", "000005"}));
        ds.Prior();
        QCOMPARE(ds.RecNo(), 1);
        // A value that looks like SQL only filters.
        ds.setFilter("PAC_CODCONVENIO = ?", {"x' OR '1'='1"});
        QCOMPARE(ds.RecordCount(), 0);
        // An empty set reports both ends at once.
        QVERIFY(ds.Eof() && ds.Bof());
        ds.clearFilter();
        // rowCount is the grid model's count, back to all five rows once the filter is cleared.
        QCOMPARE(ds.rowCount(), 5);
        ds.setDisplayLabel("PAC_PACIENTE", "Nome");
        const int name = ds.fieldIndex("PAC_PACIENTE");
        QCOMPARE(ds.headerData(name, Qt::Horizontal).toString(), QString("Nome"));
        const int birth = ds.fieldIndex("PAC_DATANASCIMENTO");
        // The display role shows the date as day/month/year, while the edit role returns the QDate
        // itself.
        QCOMPARE(ds.data(ds.index(0, birth)).toString(), QString("17/05/1980"));
        QCOMPARE(ds.data(ds.index(0, birth), Qt::EditRole).toDate(), QDate(1980, 5, 17));
    }

    // A grid's block of rows leaves the pictures out; the record in use reads its own, and
    // editing another field keeps it.
    void picturesReadForTheRecordInUse_data() { addEngineRows(); }
    // Each patient gets a 60 KiB picture. The block read by First already holds row 4, but that
    // row's picture cell is null, while the current record returns the full bytes.
    void picturesReadForTheRecordInUse() {
        const QByteArray photo(60 * 1024, 'x');
        QSqlQuery q = m_dm->newQuery();
        QVERIFY(m_dm->ProcessaSQL(q, "UPDATE PACIENTE SET PAC_FOTO = ?", true, {photo}));
        TDataSet& ds = *m_dm->TBPacient;
        ds.setOrderBy("PAC_CODPACIENTE");
        ds.Open();
        ds.First();
        const int column = ds.fieldIndex("PAC_FOTO");
        QVERIFY(ds.rowLoaded(4));
        QVERIFY(ds.data(ds.index(4, column), Qt::EditRole).isNull());
        QCOMPARE(ds.FieldByName("PAC_FOTO").toByteArray(), photo);
        // Stored after the block was read: the second record's picture is read when used.
        const QByteArray other(1000, 'y');
        // The second patient's picture is changed behind the record set. Next must read it again
        // rather than reuse anything cached.
        QVERIFY(m_dm->ProcessaSQL(q, "UPDATE PACIENTE SET PAC_FOTO = ? WHERE PAC_CODPACIENTE = ?",
                                  true, {other, "000002"}));
        ds.Next();
        QCOMPARE(ds.FieldByName("PAC_FOTO").toByteArray(), other);
        // Posting a change to the name must not write the picture back as null or as a stale
        // value. The direct query at the end checks the stored bytes.
        ds.Edit();
        QCOMPARE(ds.FieldByName("PAC_FOTO").toByteArray(), other);
        ds.setFieldValue("PAC_PACIENTE", "Mariana Lima");
        ds.Post();
        QVERIFY(m_dm->ProcessaSQL(
            q, "SELECT PAC_FOTO FROM PACIENTE WHERE PAC_CODPACIENTE = '000002'", false));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toByteArray(), other);
    }

    void postChecksRequiredFieldsAndRunsHooks_data() { addEngineRows(); }
    // The expected event order shows that BeforePost runs before the required-field check. So the
    // failed first Post still logs "before", and only the second Post reaches "after".
    void postChecksRequiredFieldsAndRunsHooks() {
        TDataSet& ds = *m_dm->TBEspec;
        ds.setDisplayLabel("ESP_ESPECIALIDADE", "Especialidade");
        QStringList events;
        ds.OnNewRecord = [&](TDataSet& d) {
            events << "new";
            // The code comes from Maximo on the table. On the empty table it yields 000001, as the
            // row check after posting confirms.
            d.setFieldValue("ESP_CODESPECIALIDADE",
                            m_dm->Maximo("ESP_CODESPECIALIDADE", "ESPECIALIDADE"));
        };
        ds.BeforePost = [&](TDataSet&) {
            events << "before";
        };
        ds.AfterPost = [&](TDataSet&) {
            events << "after";
        };
        ds.Open();
        ds.Append();
        try {
            ds.Post();
            QFAIL("posted without the required name");
        } catch (const RequiredFieldError& e) {
            QCOMPARE(e.message(),
                     QString("É obrigatório o preenchimento do campo \"Especialidade\"."));
        }
        // A refused Post leaves the record in insert mode, so the missing field can be filled in
        // and posted again.
        QCOMPARE(ds.State(), DataSetState::Insert);
        ds.setFieldValue("ESP_ESPECIALIDADE", "Pediatria");
        ds.Post();
        QCOMPARE(events, (QStringList{"new", "before", "before", "after"}));
        QCOMPARE(rows(*m_dm, "SELECT ESP_CODESPECIALIDADE, ESP_ESPECIALIDADE FROM ESPECIALIDADE"),
                 (QList<QVariantList>{{"000001", "Pediatria"}}));

        ds.Edit();
        ds.setFieldValue("ESP_ESPECIALIDADE", "Cardiologia");
        ds.Post();
        QCOMPARE(scalar(*m_dm, "SELECT ESP_ESPECIALIDADE FROM ESPECIALIDADE").toString(),
                 QString("Cardiologia"));

        // A hook stops a delete silently.
        ds.BeforeDelete = [](TDataSet&) {
            // Abort from BeforeDelete escapes Delete without removing the row. Clearing the hook
            // with nullptr lets the next Delete go through.
            throw Abort();
        };
        QVERIFY_THROWS_EXCEPTION(Abort, ds.Delete());
        QCOMPARE(ds.RecordCount(), 1);
        ds.BeforeDelete = nullptr;
        ds.Delete();
        QVERIFY(ds.IsEmpty());
        QCOMPARE(scalar(*m_dm, "SELECT COUNT(*) FROM ESPECIALIDADE").toInt(), 0);
    }

    void transactionCommitsOrRollsBack_data() {
        QTest::addColumn<bool>("fail");
        for (const QString& e : testEngines()) {
            engineRow(e, "scope ends") << false;
            engineRow(e, "exception") << true;
        }
    }
    // The inner Transaction ending its scope does not settle anything by itself. When the
    // exception leaves the outer scope, both inserts are undone (count 0). When the scope ends
    // normally, both inserts stay (count 2). The depth returns to 0 in both cases.
    void transactionCommitsOrRollsBack() {
        QFETCH(bool, fail);
        try {
            Transaction outer(*m_dm);
            QSqlQuery q = m_dm->newQuery();
            QVERIFY(m_dm->ProcessaSQL(q, "INSERT INTO CONVENIO VALUES ('000001', 'Unimed')", true));
            {
                Transaction inner(*m_dm);
                QVERIFY(
                    m_dm->ProcessaSQL(q, "INSERT INTO CONVENIO VALUES ('000002', 'Amil')", true));
            }
            if (fail)
                throw std::runtime_error("stop");
        } catch (const std::runtime_error&) {
        }
        QCOMPARE(scalar(*m_dm, "SELECT COUNT(*) FROM CONVENIO").toInt(), fail ? 0 : 2);
        QCOMPARE(m_dm->transactionState().depth, 0);
    }
};

TAVORINE_TEST_MAIN(TestDataSet)
#include "tst_dataset.moc"
