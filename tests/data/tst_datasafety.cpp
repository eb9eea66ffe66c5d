#include "datatestsupport.h"

#include "core/scriptedinteraction.h"
#include "data/base.h"

#include "support/testmain.h"

#include <QSignalSpy>
#include <QSqlQuery>

// Two workstations, A and B, on one database: what one does never lands on, or half-changes,
// what the other sees.
class TestDataSafety : public QObject {
    Q_OBJECT

    ScriptedInteraction m_script;
    QString m_path;
    std::unique_ptr<TDM> m_a;
    std::unique_ptr<TDM> m_b;

    static bool exec(TDM& dm, const QString& sql, const QVariantList& params = {}) {
        QSqlQuery q = dm.newQuery();
        return dm.ProcessaSQL(q, sql, true, params);
    }
    static bool addPatient(TDM& dm, const QString& code, const QString& name) {
        return exec(dm,
                    "INSERT INTO PACIENTE (PAC_CODPACIENTE, PAC_CODCONVENIO, PAC_PACIENTE, "
                    "PAC_TELEFONE) VALUES (?, '000001', ?, '1111-1111')",
                    {code, name});
    }
    static QString nameOf(TDM& dm, const QString& code) {
        return scalar(dm, "SELECT PAC_PACIENTE FROM PACIENTE WHERE PAC_CODPACIENTE = ?", {code})
            .toString();
    }
    // The condition of the DataError `f` throws; None when it throws nothing.
    template <typename F>
    static EngineCondition conditionOf(F&& f) {
        try {
            f();
        } catch (const DataError& e) {
            return e.condition();
        }
        return EngineCondition::None;
    }
    static void openOn(TDataSet& ds, const QString& code) {
        ds.Open();
        QVERIFY(ds.Locate("PAC_CODPACIENTE", code));
    }

private slots:
    void init() {
        TAVORINE_USE_ENGINE_OF_ROW();
        setInteraction(&m_script);
        m_path = freshDatabasePath(QStringLiteral("safety.ABS"));
        m_a = std::make_unique<TDM>();
        QVERIFY(m_a->ConfigDB(m_path));
        m_b = std::make_unique<TDM>();
        QVERIFY(m_b->ConfigDB(m_path));
        QVERIFY(addPatient(*m_a, "000001", "Ana Prado"));
        QVERIFY(addPatient(*m_a, "000002", "Bruno Lima"));
    }
    void cleanup() {
        m_a.reset();
        m_b.reset();
        dropTestDatabases();
        setInteraction(nullptr);
    }

    // A shows both patients; B changes the second. A saves the first and reads it back (which
    // fetches a block of rows again): what A saw of the second is kept, so saving it still
    // meets B's change instead of writing over it.
    void readingBackKeepsWhatWasSeen_data() { addEngineRows(); }
    void readingBackKeepsWhatWasSeen() {
        TDataSet& ds = *m_a->TBPacient;
        openOn(ds, "000002");
        QCOMPARE(ds.FieldByName("PAC_PACIENTE").toString(), QString("Bruno Lima"));
        QVERIFY(exec(*m_b, "UPDATE PACIENTE SET PAC_PACIENTE = 'Bruno L.' WHERE "
                           "PAC_CODPACIENTE = '000002'"));
        QVERIFY(ds.Locate("PAC_CODPACIENTE", "000001"));
        ds.Edit();
        ds.setFieldValue("PAC_TELEFONE", "3333-3333");
        ds.Post();
        QCOMPARE(ds.FieldByName("PAC_TELEFONE").toString(), QString("3333-3333"));
        QVERIFY(ds.Locate("PAC_CODPACIENTE", "000002"));
        ds.Edit();
        ds.setFieldValue("PAC_PACIENTE", "Bruno Lima Neto");
        QCOMPARE(int(conditionOf([&] { ds.Post(); })), int(EngineCondition::EditChanged));
        QCOMPARE(nameOf(*m_b, "000002"), QString("Bruno L."));
        ds.Cancel();
    }

    // A saves or deletes a record after B changed or deleted it.
    void conflicts_data() {
        QTest::addColumn<bool>("deleting");
        QTest::addColumn<QString>("elsewhere"); // what B does first
        QTest::addColumn<int>("condition");
        for (const QString& e : testEngines()) {
            engineRow(e, "edit, name changed")
                << false << "name" << int(EngineCondition::EditChanged);
            engineRow(e, "edit, deleted") << false << "delete" << int(EngineCondition::EditDeleted);
            engineRow(e, "delete, phone changed")
                << true << "phone" << int(EngineCondition::DeleteChanged);
            engineRow(e, "delete, deleted")
                << true << "delete" << int(EngineCondition::DeleteDeleted);
            // The columns A writes still hold what A read: both changes are kept.
            engineRow(e, "edit, other column changed")
                << false << "phone" << int(EngineCondition::None);
        }
    }
    void conflicts() {
        QFETCH(bool, deleting);
        QFETCH(QString, elsewhere);
        QFETCH(int, condition);
        TDataSet& ds = *m_a->TBPacient;
        openOn(ds, "000002");
        if (!deleting) {
            ds.Edit();
            ds.setFieldValue("PAC_PACIENTE", "Bruno Lima Neto");
        }
        if (elsewhere == "name")
            QVERIFY(exec(*m_b, "UPDATE PACIENTE SET PAC_PACIENTE = 'Bruno L.' WHERE "
                               "PAC_CODPACIENTE = '000002'"));
        else if (elsewhere == "phone")
            QVERIFY(exec(*m_b, "UPDATE PACIENTE SET PAC_TELEFONE = '2222-2222' WHERE "
                               "PAC_CODPACIENTE = '000002'"));
        else
            QVERIFY(exec(*m_b, "DELETE FROM PACIENTE WHERE PAC_CODPACIENTE = '000002'"));

        const EngineCondition got = conditionOf([&] { deleting ? ds.Delete() : ds.Post(); });
        QCOMPARE(int(got), condition);
        if (got == EngineCondition::None) {
            QCOMPARE(nameOf(*m_b, "000002"), QString("Bruno Lima Neto"));
            QCOMPARE(scalar(*m_b, "SELECT PAC_TELEFONE FROM PACIENTE WHERE PAC_CODPACIENTE = "
                                  "'000002'")
                         .toString(),
                     QString("2222-2222"));
            return;
        }
        // Nothing of A's was written; an edit keeps what the user typed.
        if (elsewhere == "delete")
            QCOMPARE(scalar(*m_b, "SELECT COUNT(*) FROM PACIENTE").toInt(), 1);
        else
            QCOMPARE(nameOf(*m_b, "000002"),
                     QString(elsewhere == "name" ? "Bruno L." : "Bruno Lima"));
        if (!deleting) {
            QCOMPARE(ds.State(), DataSetState::Edit);
            QCOMPARE(ds.FieldByName("PAC_PACIENTE").toString(), QString("Bruno Lima Neto"));
        }
        // The error handler's own rule and text for it.
        const std::optional<ErrorInfo> info =
            describeDataError(m_a->dialect(), DataError(QStringLiteral("x"), got));
        QVERIFY(info);
        const int rule = classifyError(*info, {}).rule;
        QCOMPARE(rule, got == EngineCondition::DeleteChanged   ? 5
                       : got == EngineCondition::DeleteDeleted ? 6
                       : got == EngineCondition::EditChanged   ? 7
                                                               : 8);
    }

    // SQLite gives a deleted newest row's identity to the next insert: A's save of the deleted
    // patient must not land on B's new one.
    void editNeverLandsOnAReusedRow_data() { addEngineRows(); }
    void editNeverLandsOnAReusedRow() {
        TDataSet& ds = *m_a->TBPacient;
        openOn(ds, "000002");
        ds.Edit();
        ds.setFieldValue("PAC_PACIENTE", "Bruno Lima Neto");
        QVERIFY(exec(*m_b, "DELETE FROM PACIENTE WHERE PAC_CODPACIENTE = '000002'"));
        QVERIFY(addPatient(*m_b, "000003", "Carla Dias"));
        QCOMPARE(int(conditionOf([&] { ds.Post(); })), int(EngineCondition::EditDeleted));
        QCOMPARE(nameOf(*m_b, "000003"), QString("Carla Dias"));
        QCOMPARE(ds.FieldByName("PAC_PACIENTE").toString(), QString("Bruno Lima Neto"));
    }

    // Codes come from a high-water mark: a deleted newest record's code is never given again,
    // two workstations get different codes, and a code taken by someone who keeps no mark is
    // passed over.
    void codesAreNeverReused_data() { addEngineRows(); }
    void codesAreNeverReused() {
        TDataSet& ds = *m_a->TBPacient;
        ds.setCodeField("PAC_CODPACIENTE");
        // The newest patient was given its code before the mark kept it (an older database,
        // an import): deleting it still keeps its code from the next one.
        openOn(ds, "000002");
        ds.Delete();
        ds.Append();
        ds.setFieldValue("PAC_PACIENTE", "Carla Dias");
        ds.setFieldValue("PAC_CODCONVENIO", "000001");
        ds.Post();
        QCOMPARE(ds.FieldByName("PAC_CODPACIENTE").toString(), QString("000003"));
        ds.Delete();
        QCOMPARE(scalar(*m_a, "SELECT COUNT(*) FROM PACIENTE").toInt(), 1);

        QCOMPARE(m_b->Maximo("PAC_CODPACIENTE", "PACIENTE"), QString("000004"));
        QCOMPARE(m_a->Maximo("PAC_CODPACIENTE", "PACIENTE"), QString("000005"));

        if (onServer())
            return; // the server keeps codes to six characters
        // Ordered by length, "0000010" is the highest code and "000011" collides with the
        // next one: the save takes a fresh code instead of failing.
        QVERIFY(addPatient(*m_b, "0000010", "Código longo"));
        QVERIFY(addPatient(*m_b, "000011", "Sem marca"));
        ds.Append();
        ds.setFieldValue("PAC_PACIENTE", "Davi Rocha");
        ds.setFieldValue("PAC_CODCONVENIO", "000001");
        ds.Post();
        QCOMPARE(ds.FieldByName("PAC_CODPACIENTE").toString(), QString("000012"));
        QCOMPARE(nameOf(*m_b, "000011"), QString("Sem marca"));
    }

    // A transaction belongs to its connection: an inner rollback dooms the outer one, a lost
    // BEGIN is an error, and a replaced connection ends the transaction without corrupting the
    // next ones.
    void transactions_data() { addEngineRows(); }
    void transactions() {
        TDM& dm = *m_a;
        {
            Transaction outer(dm);
            QVERIFY(addPatient(dm, "000003", "Carla Dias"));
            {
                Transaction inner(dm);
                inner.rollback();
            }
            QVERIFY(!outer.commit());
        }
        QCOMPARE(scalar(dm, "SELECT COUNT(*) FROM PACIENTE").toInt(), 2);

        // The connection is replaced while a transaction is open.
        {
            bool threw = false;
            try {
                Transaction tr(dm);
                QVERIFY(addPatient(dm, "000004", "Davi Rocha"));
                dm.FechaBD();
                QVERIFY(dm.AbreBancoDados(m_path));
            } catch (const DataError&) {
                threw = true;
            }
            QVERIFY(threw);
        }
        QCOMPARE(dm.transactionState().depth, 0);
        // Later transactions still begin, and roll back for real.
        {
            Transaction tr(dm);
            QVERIFY(addPatient(dm, "000005", "Elisa Nunes"));
            tr.rollback();
        }
        QCOMPARE(scalar(dm, "SELECT COUNT(*) FROM PACIENTE WHERE PAC_CODPACIENTE IN ('000004', "
                            "'000005')")
                     .toInt(),
                 0);

        // No connection: BEGIN fails, and so does the transaction.
        dm.FechaBD();
        bool threw = false;
        try {
            Transaction tr(dm);
        } catch (const DataError&) {
            threw = true;
        }
        QVERIFY(threw);
    }

    // On SQLite a write transaction holds the write lock from its start, so a unit that reads
    // and then writes cannot fail halfway for another workstation's write.
    void writeTransactionsBeginImmediate() {
        Transaction tr(*m_a);
        QSqlDatabase other = QSqlDatabase::addDatabase("QSQLITE", "other");
        {
            other.setDatabaseName(m_path);
            other.setConnectOptions("QSQLITE_BUSY_TIMEOUT=0");
            QVERIFY(other.open());
            QSqlQuery q(other);
            QVERIFY(!q.exec("INSERT INTO REDEMSG (Slot, Msg) VALUES ('x', 'y')"));
            other.close();
        }
        other = QSqlDatabase();
        QSqlDatabase::removeDatabase("other");
        QVERIFY(tr.commit());
    }

    // A file shared over a network folder must not run the write-ahead log (its shared
    // memory does not cross machines): a file once switched to it is switched back on opening.
    // The file holds patients' data: readable by the user only.
    void localFileKeepsTheJournalAndIsPrivate() {
        m_a.reset();
        m_b.reset();
        {
            QSqlDatabase raw = QSqlDatabase::addDatabase("QSQLITE", "raw");
            raw.setDatabaseName(m_path);
            QVERIFY(raw.open());
            QSqlQuery q(raw);
            QVERIFY(q.exec("PRAGMA journal_mode = WAL") && q.next());
            QCOMPARE(q.value(0).toString(), QString("wal"));
            q.finish();
            raw.close();
        }
        QSqlDatabase::removeDatabase("raw");
        QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
        TDM dm;
        QVERIFY(dm.ConfigDB(m_path));
        QCOMPARE(scalar(dm, "PRAGMA journal_mode").toString(), QString("delete"));
        QCOMPARE(QFile::permissions(m_path) & (QFile::ReadOther | QFile::ReadGroup),
                 QFile::Permissions());
    }

    // A patient's charges, payments and records go with the patient's row or stay with it.
    void patientDeleteIsOneUnit_data() { addEngineRows(); }
    void patientDeleteIsOneUnit() {
        TDM& dm = *m_a;
        QVERIFY(exec(dm, "INSERT INTO PRONTUARIO (CODPAC, CODMED) VALUES ('000002', '000001')"));
        QVERIFY(exec(dm, "INSERT INTO PAGAMENTOS (CodCli, ValorCobr) VALUES ('000002', 100)"));
        TDataSet& ds = *dm.TBPacient;
        ds.BeforeDelete = [&dm](TDataSet& d) {
            const QVariant code = d.FieldByName("PAC_CODPACIENTE");
            QVERIFY(dm.ProcessaScript({{"DELETE FROM PAGAMENTOS WHERE CodCli = ?", {code}},
                                       {"DELETE FROM PRONTUARIO WHERE CODPAC = ?", {code}}}));
        };
        openOn(ds, "000002");
        // The patient's row cannot go (changed elsewhere): the unit stays whole.
        QVERIFY(exec(*m_b, "UPDATE PACIENTE SET PAC_TELEFONE = '3' WHERE PAC_CODPACIENTE = "
                           "'000002'"));
        QCOMPARE(int(conditionOf([&] { ds.Delete(); })), int(EngineCondition::DeleteChanged));
        QCOMPARE(scalar(dm, "SELECT COUNT(*) FROM PRONTUARIO").toInt(), 1);
        QCOMPARE(scalar(dm, "SELECT COUNT(*) FROM PAGAMENTOS").toInt(), 1);
        // Read again, it goes whole.
        ds.Delete();
        QCOMPARE(
            scalar(dm, "SELECT COUNT(*) FROM PACIENTE WHERE PAC_CODPACIENTE = '000002'").toInt(),
            0);
        QCOMPARE(scalar(dm, "SELECT COUNT(*) FROM PRONTUARIO").toInt(), 0);
        QCOMPARE(scalar(dm, "SELECT COUNT(*) FROM PAGAMENTOS").toInt(), 0);
        ds.BeforeDelete = nullptr;
    }

    // The grid never makes the dataset read while it paints: rows not read yet come on a
    // queued call, and a failure there is reported instead of thrown through the view.
    void gridReadsOnAQueuedCall_data() { addEngineRows(); }
    void gridReadsOnAQueuedCall() {
        TDM& dm = *m_a;
        for (int i = 3; i <= 300; ++i)
            QVERIFY(addPatient(dm, QString("%1").arg(i, 6, 10, QChar('0')), "Paciente"));
        TDataSet& ds = *dm.TBPacient;
        ds.Open();
        QCOMPARE(ds.RecordCount(), 300);
        const int name = ds.fieldIndex("PAC_PACIENTE");
        QSignalSpy changed(&ds, &QAbstractItemModel::dataChanged);
        QVERIFY(!ds.data(ds.index(250, name)).isValid());
        QVERIFY(changed.isEmpty());
        QTRY_VERIFY(!changed.isEmpty());
        QCOMPARE(ds.data(ds.index(250, name)).toString(), QString("Paciente"));

        std::exception_ptr reported;
        dm.ReportError = [&](std::exception_ptr e) {
            reported = e;
        };
        QVERIFY(exec(*m_b, "DROP TABLE PACIENTE"));
        ds.data(ds.index(120, name));
        QTRY_VERIFY(reported != nullptr);
        dm.ReportError = nullptr;
    }
};

TAVORINE_TEST_MAIN(TestDataSafety)
#include "tst_datasafety.moc"
