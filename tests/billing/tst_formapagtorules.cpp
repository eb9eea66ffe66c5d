/*
 * These tests check the payment-form rules in TFormaPagtoRules against a fresh database for each
 * test. init builds a TDM on a new file, installs the rules and counts calls of the RedeGravaDados
 * hook in m_saves. It also sends every question to m_script and opens the forms dataset, and
 * cleanup tears all of this down in reverse order. Each test types through ds() the way the dialog
 * does, then reads ACADFPGT or the user log back with SQL to check what was actually stored.
 */
#include "../data/datatestsupport.h"

#include "access/accesscontrol.h"
#include "billing/formapagtorules.h"
#include "core/scriptedinteraction.h"
#include "data/base.h"
#include "data/dataset.h"

#include "support/testmain.h"

#include <QSqlQuery>

#include <cmath>

// The rules of the payment forms' dataset, on every engine.
class TestFormaPagtoRules : public QObject {
    Q_OBJECT

    std::unique_ptr<TDM> m_dm;
    // Owns the dataset that ds() returns, so it must be destroyed before m_dm, which is the order
    // cleanup keeps.
    std::unique_ptr<TFormaPagtoRules> m_rules;
    ScriptedInteraction m_script;
    std::unique_ptr<ScopedInteraction> m_scope;
    // Counts calls of the save hook: each successful post or delete adds one, and a refused post
    // adds none.
    int m_saves = 0;

    TDataSet& ds() { return m_rules->TBFPagto(); }
    // A new form typed as in the dialog, posted; its code.
    QString postNew(const QString& name, const QVariant& surcharge = {},
                    const QVariant& index = {}) {
        // ARRED_SN and ARREDOND are filled so that the required check passes and only the name and
        // indices vary.
        ds().Append();
        ds().setFieldValue("NOME", name);
        ds().setFieldValue("INDICE_R", surcharge);
        ds().setFieldValue("INDICE_M", index);
        ds().setFieldValue("ARRED_SN", "N");
        ds().setFieldValue("ARREDOND", TFormaPagtoRules::firstInstalment());
        ds().Post();
        // The rules fill CODIGO during Post, so it is read back afterwards; the first form on an
        // empty table gets "000001".
        return ds().FieldByName("CODIGO").toString();
    }
    QStringList codes() {
        QStringList out;
        // Reads the table rather than the dataset, so the list shows only what was stored.
        for (const QVariantList& r : rows(*m_dm, "SELECT CODIGO FROM ACADFPGT ORDER BY CODIGO"))
            out << r.at(0).toString();
        return out;
    }

private slots:
    void init() {
        m_dm = std::make_unique<TDM>();
        // A new database file for every test, so codes always start at "000001" and m_saves starts
        // from an empty table.
        QVERIFY(m_dm->ConfigDB(freshDatabasePath(QStringLiteral("forms.ABS"))));
        m_rules = std::make_unique<TFormaPagtoRules>(*m_dm, nullptr);
        m_rules->install();
        m_saves = 0;
        // The hook is set after install() and before Open, so every post and delete made by the
        // tests is counted.
        m_rules->RedeGravaDados = [this] {
            ++m_saves;
        };
        m_script.clear();
        // While this scope lives, questions are answered from m_script; it is reset first in
        // cleanup, before the rules go.
        m_scope = std::make_unique<ScopedInteraction>(&m_script);
        ds().Open();
    }
    void cleanup() {
        m_scope.reset();
        m_rules.reset();
        m_dm.reset();
    }

    // The first form gets "000001"; a deleted form's code never comes back, not even the
    // highest one.
    void codesAreNeverReused() {
        QCOMPARE(postNew("Dinheiro"), QString("000001"));
        QCOMPARE(postNew("Cartão"), QString("000002"));
        QCOMPARE(m_saves, 2);
        QVERIFY(ds().Locate("CODIGO", "000002"));
        ds().Delete();
        QCOMPARE(m_saves, 3);
        // "000002" was the highest code and was deleted, yet the next form gets "000003", so
        // numbering does not restart from the highest code left in the table.
        QCOMPARE(postNew("Pix"), QString("000003"));
        QCOMPARE(codes(), (QStringList{"000001", "000003"}));
    }

    // A surcharge above zero clears the adjustment index; zero or none keeps it.
    void surchargeClearsTheIndex_data() {
        QTest::addColumn<QVariant>("surcharge");
        QTest::addColumn<double>("index");
        QTest::newRow("surcharge 2") << QVariant(2.0) << 0.0;
        // 0.01 already counts as a surcharge, while 0 and -1 keep the index, so only values
        // strictly above zero clear it.
        QTest::newRow("a hundredth") << QVariant(0.01) << 0.0;
        QTest::newRow("surcharge 0") << QVariant(0.0) << 1.5;
        QTest::newRow("no surcharge") << QVariant() << 1.5;
        QTest::newRow("negative") << QVariant(-1.0) << 1.5;
    }
    void surchargeClearsTheIndex() {
        QFETCH(QVariant, surcharge);
        QFETCH(double, index);
        // Typed over a stored form whose index is 1.5.
        postNew("Boleto", QVariant(), 1.5);
        ds().Edit();
        ds().setFieldValue("INDICE_R", surcharge);
        ds().Post();
        // Checks both the stored row and the open record, so the index is cleared before the row
        // is written.
        QCOMPARE(scalar(*m_dm, "SELECT INDICE_M FROM ACADFPGT").toDouble(), index);
        QCOMPARE(ds().FieldByName("INDICE_M").toDouble(), index);
    }

    // Name, rounding and where the cents go are required, named by their labels.
    void requiredFields_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("label");
        QTest::newRow("name") << "NOME"
                              << "Nome";
        QTest::newRow("rounding") << "ARRED_SN"
                                  << "Arredondar Valor";
        QTest::newRow("cents") << "ARREDOND"
                               << "Somar Centavos";
    }
    void requiredFields() {
        QFETCH(QString, field);
        QFETCH(QString, label);
        ds().Append();
        ds().setFieldValue("NOME", "Cheque");
        ds().setFieldValue("ARRED_SN", "Y");
        ds().setFieldValue("ARREDOND", TFormaPagtoRules::lastInstalment());
        // Clears one field per data row while the other two stay filled, so exactly that field is
        // reported.
        ds().setFieldValue(field, QVariant());
        try {
            ds().Post();
            QFAIL("posted without a required field");
        } catch (const RequiredFieldError& e) {
            QCOMPARE(e.field(), field);
            QCOMPARE(e.label(), label);
        }
        // After the refusal the record stays in Insert state with what was typed, nothing reaches
        // the table and the save hook is not called.
        QCOMPARE(ds().State(), DataSetState::Insert);
        QCOMPARE(scalar(*m_dm, "SELECT COUNT(*) FROM ACADFPGT").toInt(), 0);
        QCOMPARE(m_saves, 0);
    }

    // With user control on, a save and a deletion leave their lines in the user log.
    void logLines() {
        AccessControl access(*m_dm);
        QVERIFY(access.store().ensureReady());
        UserRecord ana;
        ana.name = "Ana Souza";
        ana.login = "ana";
        // addUser must return an id above 1 for the user to count as added.
        QVERIFY(access.store().addUser(ana, "ana-senha-1") > 1);
        QVERIFY(access.LoginAutomatico("ana", "ana-senha-1"));
        // User control is switched on after the login, before the rules bound to it are installed.
        access.CtrlUserActive = true;
        TFormaPagtoRules rules(*m_dm, &access);
        rules.install();
        postNew("Dinheiro");
        ds().Delete();
        QStringList lines;
        for (const QVariantList& r :
             rows(*m_dm, "SELECT MSG FROM UCTabLog WHERE NIVEL = 1 ORDER BY MSG"))
            lines << r.at(0).toString();
        QCOMPARE(lines,
                 (QStringList{"Foi excluído o cadastro da \"Forma de Pagamento\": Dinheiro, "
                              "referente ao código de registro: 000001 pelo usuário: ana nome: "
                              "Ana Souza",
                              "Gravações foram efetuadas no cadastro de \"Formas de Pagamento\" no "
                              "código de registro: 000001 pelo usuário: ana nome: Ana Souza"}));
    }

    // The question before a delete counts the payment entries that use the form.
    void deleteQuestion_data() {
        QTest::addColumn<int>("entries");
        QTest::addColumn<QString>("question");
        QTest::newRow("unused") << 0 << "Confirma a exclusão deste registro?";
        QTest::newRow("in use") << 2
                                << "Esta forma de pagamento é usada em 2 registros de pagamento. "
                                   "Deseja excluí-la?";
    }
    void deleteQuestion() {
        QFETCH(int, entries);
        QFETCH(QString, question);
        postNew("Dinheiro");
        postNew("Cartão");
        // Each entry points to form "000002", the one that is about to be deleted.
        for (int i = 0; i < entries; ++i) {
            QSqlQuery q = m_dm->newQuery();
            QVERIFY(m_dm->ProcessaSQL(
                q, "INSERT INTO PAGAMENTOS (CodCli, CodFPagto) VALUES ('000001', '000002')", true));
        }
        // Another form's entry is not counted.
        QSqlQuery q = m_dm->newQuery();
        QVERIFY(m_dm->ProcessaSQL(
            q, "INSERT INTO PAGAMENTOS (CodCli, CodFPagto) VALUES ('000001', '000001')", true));
        QVERIFY(ds().Locate("CODIGO", "000002"));
        // The answers are queued in order, so the first call gets No and returns false, and the
        // second gets Yes and returns true; both questions are recorded, and the text of the first
        // is checked.
        m_script.answerMessage(mrNo);
        QVERIFY(!m_rules->confirmDelete(ds()));
        m_script.answerMessage(mrYes);
        QVERIFY(m_rules->confirmDelete(ds()));
        QCOMPARE(m_script.asked().size(), 2);
        QCOMPARE(m_script.asked().at(0).message.text, question);
    }
};

TAVORINE_TEST_MAIN(TestFormaPagtoRules)
#include "tst_formapagtorules.moc"
