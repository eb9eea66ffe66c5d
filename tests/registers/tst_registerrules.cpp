/*
 * Tests the rules that RegisterRules hooks onto the data module's register datasets, run against a
 * fresh database for each test. Each test drives a dataset as the dialogs would (Append or Edit,
 * set fields, Post or Delete), or calls an update handler directly. Message boxes are answered
 * from a queue held by ScriptedInteraction. The tests then check which questions were asked, what
 * reached the tables through SQL counts, and how often the RedeGravaDados hook ran. init seeds one
 * plan, '000001', and one patient, '000001' named "José da Silva", which the duplicate, cascade
 * and record tests rely on.
 */
#include "../data/datatestsupport.h"

#include "core/scriptedinteraction.h"
#include "data/base.h"
#include "registers/registerrules.h"

#include "support/testmain.h"

#include <QSqlQuery>

class TestRegisterRules : public QObject {
    Q_OBJECT

    std::unique_ptr<TDM> m_dm;
    std::unique_ptr<RegisterRules> m_rules;
    // Holds the queued answers and records every question asked; m_scope routes message boxes to
    // it for the life of one test.
    ScriptedInteraction m_script;
    std::unique_ptr<ScopedInteraction> m_scope;
    // Counts calls of the RedeGravaDados hook, which init replaces; tests expect one call per
    // successful post or delete.
    int m_saves = 0;

    // QVERIFY2 returns only from this helper, so a failed statement is recorded with its SQL as
    // the message but the calling test carries on.
    void exec(const QString& sql, const QVariantList& params) {
        QSqlQuery q = m_dm->newQuery();
        QVERIFY2(m_dm->ProcessaSQL(q, sql, true, params), qPrintable(sql));
    }
    // Writes straight through SQL rather than through TBPacient, always with plan '000001', which
    // init creates first.
    void addPatient(const QString& code, const QString& name) {
        exec("INSERT INTO PACIENTE (PAC_CODPACIENTE, PAC_CODCONVENIO, PAC_PACIENTE) "
             "VALUES (?, '000001', ?)",
             {code, name});
    }
    // Reads the first column of the first row as an int, so it suits only single-value COUNT
    // queries.
    int count(const QString& sql, const QVariantList& params = {}) {
        return scalar(*m_dm, sql, params).toInt();
    }
    // A new patient typed as in the dialog, posted.
    void postNewPatient(const QString& name) {
        TDataSet& ds = *m_dm->TBPacient;
        ds.Append();
        ds.setFieldValue("PAC_PACIENTE", name);
        ds.setFieldValue("PAC_CODCONVENIO", "000001");
        ds.Post();
    }

private slots:
    // Qt runs init before every test function, so each test gets its own database file and a zero
    // save count.
    void init() {
        m_dm = std::make_unique<TDM>();
        QVERIFY(m_dm->ConfigDB(freshDatabasePath(QStringLiteral("rules.ABS"))));
        m_rules = std::make_unique<RegisterRules>(*m_dm, nullptr);
        // Installed before the hook is replaced, so the counter lambda below is the one the rules
        // call.
        m_rules->install();
        m_saves = 0;
        m_rules->RedeGravaDados = [this] {
            ++m_saves;
        };
        m_script.clear();
        m_scope = std::make_unique<ScopedInteraction>(&m_script);
        exec("INSERT INTO CONVENIO (CON_CODCONVENIO, CON_CONVENIO) VALUES ('000001', 'Particular')",
             {});
        addPatient("000001", "José da Silva");
        // Opened after the seed insert so the dataset already shows patient '000001'.
        m_dm->TBPacient->Open();
    }
    // Torn down in reverse order of creation: the interaction scope first, then the rules, then
    // the data module they refer to.
    void cleanup() {
        m_scope.reset();
        m_rules.reset();
        m_dm.reset();
    }

    // Names that match the stored one except for case or accents count as duplicates; one changed
    // letter or an added word does not.
    void duplicateNameOnInsert_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("asked");
        QTest::newRow("upper case with accent") << "JOSÉ DA SILVA" << true;
        QTest::newRow("lower case, no accent") << "jose da silva" << true;
        QTest::newRow("accent elsewhere") << "Jose Da Sílva" << true;
        QTest::newRow("another letter") << "José da Silvo" << false;
        QTest::newRow("longer") << "José da Silva Neto" << false;
    }
    void duplicateNameOnInsert() {
        QFETCH(QString, name);
        QFETCH(bool, asked);
        // A Yes is queued for every row; when no question comes it goes unused, and the size check
        // below tells the two cases apart.
        m_script.answerMessage(mrYes);
        postNewPatient(name);
        QCOMPARE(m_script.asked().size(), asked ? 1 : 0);
        if (asked) {
            const auto& q = m_script.asked().first().message;
            // The question is built from the typed name, not the stored one.
            QCOMPARE(q.text, RegisterRules::duplicateNameQuestion(name));
            QVERIFY(q.text.startsWith("Já existe um cadastro no sistema com o nome '"));
            QCOMPARE(q.kind, mtConfirmation);
            QCOMPARE(q.buttons, mbYesNo);
        }
        // Exactly one row holds the typed spelling in every row: the new record, since the seed is
        // spelled differently or not at all.
        QCOMPARE(count("SELECT COUNT(*) FROM PACIENTE WHERE PAC_PACIENTE = ?", {name}), 1);
    }

    // Answering No makes Post throw RequiredFieldError for "Nome". The record stays in Insert
    // state so the typing is not lost, nothing reaches the table, and the save hook does not run.
    void duplicateNameNoLeavesUnsaved() {
        m_script.answerMessage(mrNo);
        try {
            postNewPatient("JOSE DA SILVA");
            QFAIL("the post went through");
        } catch (const RequiredFieldError& e) {
            QCOMPARE(e.message(), QString("É obrigatório o preenchimento do campo \"Nome\"."));
        }
        QCOMPARE(m_dm->TBPacient->State(), DataSetState::Insert);
        QCOMPARE(count("SELECT COUNT(*) FROM PACIENTE"), 1);
        QCOMPARE(m_saves, 0);
    }

    // Renaming an existing patient to a duplicate name is saved without any question, and the save
    // hook runs once.
    void editingNeverAsks() {
        addPatient("000002", "Ana Lima");
        m_dm->TBPacient->Refresh();
        TDataSet& ds = *m_dm->TBPacient;
        QVERIFY(ds.Locate("PAC_CODPACIENTE", "000002"));
        ds.Edit();
        ds.setFieldValue("PAC_PACIENTE", "JOSÉ DA SILVA");
        ds.Post();
        QVERIFY(m_script.asked().isEmpty());
        QCOMPARE(count("SELECT COUNT(*) FROM PACIENTE WHERE PAC_PACIENTE = 'JOSÉ DA SILVA'"), 1);
        QCOMPARE(m_saves, 1);
    }

    // An empty date and the row named "the zero day" are both replaced by today's date; a real
    // date is kept as typed.
    void registrationDate_data() {
        QTest::addColumn<QDate>("typed");
        QTest::addColumn<QDate>("saved");
        QTest::newRow("none") << QDate() << QDate::currentDate();
        QTest::newRow("the zero day") << QDate(1899, 12, 30) << QDate::currentDate();
        QTest::newRow("typed") << QDate(2020, 3, 4) << QDate(2020, 3, 4);
    }
    void registrationDate() {
        QFETCH(QDate, typed);
        QFETCH(QDate, saved);
        TDataSet& ds = *m_dm->TBPacient;
        ds.Append();
        ds.setFieldValue("PAC_PACIENTE", "Beatriz Nunes");
        ds.setFieldValue("PAC_CODCONVENIO", "000001");
        if (typed.isValid())
            ds.setFieldValue("PAC_DATACADASTRO", typed);
        ds.Post();
        QCOMPARE(ds.FieldByName("PAC_DATACADASTRO").toDate(), saved);
        // The code becomes '000002', the one after the seeded '000001'.
        QCOMPARE(ds.FieldByName("PAC_CODPACIENTE").toString(), QString("000002"));
    }

    // An empty code gets one above the highest code present, and a typed code is kept. Traced:
    // '000001', then '000002', then the typed '000010', then '000011' because the highest is now
    // 10. Each of the four posts runs the save hook once.
    void codesByMaximo() {
        TDataSet& ds = *m_dm->TBEspec;
        ds.Open();
        const QList<std::pair<QString, QString>> cases = {
            {"", "000001"}, {"", "000002"}, {"000010", "000010"}, {"", "000011"}};
        for (const auto& [typed, expected] : cases) {
            ds.Append();
            ds.setFieldValue("ESP_ESPECIALIDADE", "Especialidade " + expected);
            if (!typed.isEmpty())
                ds.setFieldValue("ESP_CODESPECIALIDADE", typed);
            ds.Post();
            QCOMPARE(ds.FieldByName("ESP_CODESPECIALIDADE").toString(), expected);
        }
        QCOMPARE(m_saves, cases.size());
    }

    // Each patient gets one charge, one payment, one medical record and one appointment. Deleting
    // patient '000001' is expected to remove its charges, payments and records but keep its
    // appointment, leave patient '000002' untouched, and run the save hook once.
    void patientCascade() {
        addPatient("000002", "Ana Lima");
        for (const QString code : {"000001", "000002"}) {
            exec("INSERT INTO COBRANCAS (NomeSacado, CNPJCPFSacado, EnderecoSacado, "
                 "BairroSacado, CidadeSacado, EstadoSacado, CEPSacado, DataVencimento, "
                 "ValorBoleto, NossoNumero, ValorPago, NumRegCobr, Periodo, BOL_CODCLIENTE) "
                 "VALUES ('x', '1', 'r', 'b', 'c', 'SP', '0', ?, 100, '1', 0, 1, 'p', ?)",
                 {QDate(2024, 1, 5), code});
            exec("INSERT INTO PAGAMENTOS (CodCli, ValorCobr) VALUES (?, 500)", {code});
            exec("INSERT INTO PRONTUARIO (CODPAC, CODMED) VALUES (?, '000001')", {code});
            // AGE_CONTROLE is taken from the code (1 and 2), so the two appointments have distinct
            // control numbers.
            exec("INSERT INTO AGENDACONSULTA (AGE_CODPACIENTE, AGE_CONTROLE, AGE_CODMEDICO, "
                 "AGE_DATACONSULTA, AGE_HORARIO, AGE_CONSULTADO) VALUES (?, ?, '000001', ?, "
                 "'08:00 a 08:30', 'NAO')",
                 {code, code.toInt(), QDate(2024, 1, 5)});
        }
        TDataSet& ds = *m_dm->TBPacient;
        ds.Refresh();
        QVERIFY(ds.Locate("PAC_CODPACIENTE", "000001"));
        ds.Delete();
        const QList<std::pair<QString, int>> left = {
            {"SELECT COUNT(*) FROM COBRANCAS WHERE BOL_CODCLIENTE = ?", 0},
            {"SELECT COUNT(*) FROM PAGAMENTOS WHERE CodCli = ?", 0},
            {"SELECT COUNT(*) FROM PRONTUARIO WHERE CODPAC = ?", 0},
            {"SELECT COUNT(*) FROM AGENDACONSULTA WHERE AGE_CODPACIENTE = ?", 1},
            {"SELECT COUNT(*) FROM PACIENTE WHERE PAC_CODPACIENTE = ?", 0}};
        for (const auto& [sql, n] : left) {
            QCOMPARE(count(sql, {"000001"}), n);
            QCOMPARE(count(sql, {"000002"}), 1); // the other patient keeps everything
        }
        QCOMPARE(m_saves, 1);
    }

    // Deleting a patient whose medical record is within its 20 years asks a second question
    // (No keeps everything); an older or empty record does not.
    void recordKeepingQuestion_data() {
        // Shared text goes into PAC_PRONTUARIO and private text into a PRONTUARIO row; both empty
        // means no record at all.
        QTest::addColumn<QString>("shared");
        QTest::addColumn<QString>("privateText");
        QTest::addColumn<int>("yearsAgo"); // of the last entry; -1: no date kept
        QTest::addColumn<int>("answer");   // 0: not asked
        QTest::addColumn<bool>("deleted");
        QTest::newRow("no record") << ""
                                   << "" << -1 << 0 << true;
        QTest::newRow("blank private record") << ""
                                              << "  " << -1 << 0 << true;
        QTest::newRow("shared, date unknown, No") << "Consulta inicial"
                                                  << "" << -1 << int(mrNo) << false;
        QTest::newRow("private, 5 years, Yes") << ""
                                               << "Sessão 1" << 5 << int(mrYes) << true;
        QTest::newRow("private, 19 years, No") << ""
                                               << "Sessão 1" << 19 << int(mrNo) << false;
        QTest::newRow("shared, 21 years") << "Consulta inicial"
                                          << "" << 21 << 0 << true;
    }
    void recordKeepingQuestion() {
        QFETCH(QString, shared);
        QFETCH(QString, privateText);
        QFETCH(int, yearsAgo);
        QFETCH(int, answer);
        QFETCH(bool, deleted);
        exec("UPDATE PACIENTE SET PAC_PRONTUARIO = ? WHERE PAC_CODPACIENTE = '000001'",
             {shared.isEmpty() ? QVariant() : QVariant(shared)});
        if (!privateText.isEmpty())
            exec("INSERT INTO PRONTUARIO (CODPAC, CODMED, PRONT) VALUES ('000001', '000003', ?)",
                 {privateText});
        // The last entry is dated yearsAgo years and one more day back. For 19 that is just inside
        // 20 years, and for 21 it is past them. For -1, qMax gives yesterday, but no date row is
        // written.
        const QDate last = QDate::currentDate().addYears(-qMax(yearsAgo, 0)).addDays(-1);
        if (yearsAgo >= 0)
            exec("INSERT INTO PRONTUARIODATA (PD_CODPAC, PD_CODMED, PD_DATA) VALUES "
                 "('000001', ?, ?)",
                 {shared.isEmpty() ? "000003" : "-", last});
        if (answer != 0)
            m_script.answerMessage(answer);
        TDataSet& ds = *m_dm->TBPacient;
        ds.Refresh();
        QVERIFY(ds.Locate("PAC_CODPACIENTE", "000001"));
        ds.Delete();
        QCOMPARE(m_script.asked().size(), answer != 0 ? 1 : 0);
        if (answer != 0)
            QCOMPARE(m_script.asked().first().message.text,
                     RegisterRules::recordKeepingQuestion(yearsAgo >= 0 ? last : QDate()));
        const int rows = deleted ? 0 : 1;
        QCOMPARE(count("SELECT COUNT(*) FROM PACIENTE WHERE PAC_CODPACIENTE = '000001'"), rows);
        // When the patient is kept, its private record and date row must be kept with it; when it
        // is deleted, they must go too.
        QCOMPARE(count("SELECT COUNT(*) FROM PRONTUARIO WHERE CODPAC = '000001'"),
                 privateText.isEmpty() ? 0 : rows);
        QCOMPARE(count("SELECT COUNT(*) FROM PRONTUARIODATA WHERE PD_CODPAC = '000001'"),
                 yearsAgo >= 0 ? rows : 0);
    }

    void professionalWithoutSpeciality_data() {
        QTest::addColumn<QString>("picked"); // empty: the pick is cancelled
        QTest::newRow("cancel") << "";
        QTest::newRow("pick") << "000001";
    }
    // The doctor is stored with speciality '000009', which has no ESPECIALIDADE row (only '000001'
    // is inserted). The update handler is expected to show one information message, ask
    // pickEspecialidade once, then either throw RequiredFieldError for MED_CODESPECIALIDADE on
    // cancel or go on with the picked code.
    void professionalWithoutSpeciality() {
        QFETCH(QString, picked);
        exec("INSERT INTO ESPECIALIDADE VALUES ('000001', 'Clínica')", {});
        exec("INSERT INTO MEDICO (MED_CODMEDICO, MED_CODESPECIALIDADE, MED_MEDICO) "
             "VALUES ('000001', '000009', 'Dra. Rita')",
             {});
        int picks = 0;
        m_rules->pickEspecialidade = [&]() -> std::optional<QString> {
            ++picks;
            if (picked.isEmpty())
                return std::nullopt;
            return picked;
        };
        TDataSet& ds = *m_dm->TBProfiss;
        ds.Open();
        ds.Edit();
        ds.setFieldValue("MED_MEDICO", "Dra. Rita Alves");
        bool goesOn = true;
        try {
            // Called directly, not through Post, so the exception reaches this catch.
            m_rules->DsTBProfissUpdateData(ds);
        } catch (const RequiredFieldError& e) {
            goesOn = false;
            QCOMPARE(e.field(), QString("MED_CODESPECIALIDADE"));
            QCOMPARE(e.message(),
                     QString("É obrigatório o preenchimento do campo \"Especialidade\"."));
        }
        QCOMPARE(m_script.asked().size(), 1);
        QCOMPARE(m_script.asked().first().message.text,
                 QString("Por favor selecione uma especialidade"));
        QCOMPARE(m_script.asked().first().message.kind, mtInformation);
        QCOMPARE(picks, 1);
        QCOMPARE(goesOn, !picked.isEmpty());
        if (picked.isEmpty()) {
            // The typing stays, in editing; nothing is stored.
            QCOMPARE(ds.State(), DataSetState::Edit);
            QCOMPARE(ds.FieldByName("MED_MEDICO").toString(), QString("Dra. Rita Alves"));
            // The stored row still carries the old name.
            QCOMPARE(count("SELECT COUNT(*) FROM MEDICO WHERE MED_MEDICO = 'Dra. Rita'"), 1);
        } else {
            ds.Post();
            QCOMPARE(count("SELECT COUNT(*) FROM MEDICO WHERE MED_CODESPECIALIDADE = '000001' "
                           "AND MED_MEDICO = 'Dra. Rita Alves'"),
                     1);
        }
    }

    // The seeded plan '000001' exists, so the first call asks nothing. Plan '000077' has no
    // CONVENIO row, so the second call shows a message, and because pickConvenio returns nothing
    // it throws. The dataset keeps its Edit state and the typed code.
    void patientPlanPresentAsksNothing() {
        TDataSet& ds = *m_dm->TBPacient;
        ds.Edit();
        m_rules->DsTBPacientUpdateData(ds);
        QVERIFY(m_script.asked().isEmpty());
        ds.setFieldValue("PAC_CODCONVENIO", "000077");
        m_rules->pickConvenio = [] {
            return std::optional<QString>();
        };
        QVERIFY_THROWS_EXCEPTION(RequiredFieldError, m_rules->DsTBPacientUpdateData(ds));
        QCOMPARE(m_script.asked().size(), 1);
        QCOMPARE(m_script.asked().first().message.text, QString("Por favor selecione um convênio"));
        QCOMPARE(ds.State(), DataSetState::Edit);
        QCOMPARE(ds.FieldByName("PAC_CODCONVENIO").toString(), QString("000077"));
    }

    // Posting a new clinic record runs the AlterarMenu hook once as well as the save hook once.
    void clinicAfterSave() {
        int menus = 0;
        m_dm->AlterarMenu = [&] {
            ++menus;
        };
        TDataSet& ds = *m_dm->CadEmp;
        ds.Open();
        ds.Append();
        ds.setFieldValue("EMP_EMPRESA", "Clínica Bem Estar");
        ds.Post();
        QCOMPARE(menus, 1);
        QCOMPARE(m_saves, 1);
    }
};

TAVORINE_TEST_MAIN(TestRegisterRules)
#include "tst_registerrules.moc"
