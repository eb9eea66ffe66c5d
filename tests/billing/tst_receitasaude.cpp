/*
 * Tests the Receita Saúde helpers and the TPagamentos commands that mark and unmark payments as
 * informed, each test on a new database. init builds a TDM on a fresh database file and installs
 * TPagamentos under a scripted interaction scope. It replaces the inform-date dialog with a lambda
 * that returns m_date, and seeds one patient with a CPF, one doctor and one attended appointment.
 * refusals checks the pure refusal and earliest-date functions with a fixed today. markAndList
 * drives the commands on the selected keys and reads the outcome back through listing for each
 * situation.
 */
#include "../data/datatestsupport.h"

#include "billing/pagamentos.h"
#include "billing/receitasaude.h"
#include "core/listcomp.h"
#include "core/scriptedinteraction.h"
#include "data/base.h"
#include "data/dataset.h"

#include "support/testmain.h"

#include <QSqlQuery>

// The payments informed to the Receita Saúde: the refusals, the three situations of the
// listing, marking and unmarking from the payments, on every engine.
class TestReceitaSaude : public QObject {
    Q_OBJECT

    std::unique_ptr<TDM> m_dm;
    std::unique_ptr<TComponentes> m_controller;
    std::unique_ptr<TPagamentos> m_pag;
    ScriptedInteraction m_script;
    std::unique_ptr<ScopedInteraction> m_scope;
    // What the replaced date dialog returns; left empty it acts as a cancelled dialog, and init
    // resets it before every test.
    std::optional<QDate> m_date;
    // The earliest date the command offered the dialog, recorded so the test can check the lower
    // bound it computed.
    QDate m_earliest;

    bool exec(const QString& sql, const QVariantList& params = {}) {
        QSqlQuery q = m_dm->newQuery();
        return m_dm->ProcessaSQL(q, sql, true, params);
    }
    // Charged value is always 10000 cents; DataPagto is set only when paid is positive, so paid 0
    // gives a pending entry. Returns the highest key as the new row's key, or -1 when the insert
    // fails.
    qint64 addEntry(const QString& code, const QString& name, qint64 paid, const QDate& paidOn,
                    const QVariant& consulta = {}) {
        if (!exec("INSERT INTO PAGAMENTOS (CodCli, NomeCli, ValorCobr, ValorPago, DataCobr, "
                  "DataVenc, DataPagto, CodConsulta) VALUES (?, ?, 10000, ?, ?, ?, ?, ?)",
                  {code, name, paid, paidOn, paidOn, paid > 0 ? QVariant(paidOn) : QVariant(),
                   consulta}))
            return -1;
        return scalar(*m_dm, "SELECT MAX(Chave) FROM PAGAMENTOS").toLongLong();
    }
    // Joins patient, CPF, paid, informed date and professional with single spaces and trims the
    // ends. Empty inner fields therefore leave double spaces: Bia, with no CPF, lists as "Bia
    // 25,00".
    QStringList listed(receitasaude::Situation s, const QDate& from, const QDate& to) {
        QStringList out;
        for (const receitasaude::Row& r : receitasaude::listing(*m_dm, s, from, to))
            out << QString("%1 %2 %3 %4 %5")
                       .arg(r.patient, r.cpf, r.paid.toString(),
                            r.informedOn.toString("dd/MM/yyyy"), r.professional)
                       .trimmed();
        return out;
    }

private slots:
    void init() {
        m_dm = std::make_unique<TDM>();
        QVERIFY(m_dm->ConfigDB(freshDatabasePath(QStringLiteral("receita.ABS"))));
        m_controller = std::make_unique<TComponentes>();
        loadOptionLists(*m_controller);
        m_script.clear();
        m_scope = std::make_unique<ScopedInteraction>(&m_script);
        m_pag = std::make_unique<TPagamentos>(*m_dm, nullptr);
        m_pag->install();
        m_date.reset();
        // Records the earliest date it was offered and returns whatever m_date holds at the time
        // of the call.
        m_pag->chooseInformDate = [this](const QDate& earliest) {
            m_earliest = earliest;
            return m_date;
        };
        QVERIFY(exec("INSERT INTO PACIENTE (PAC_CODPACIENTE, PAC_CODCONVENIO, PAC_PACIENTE, "
                     "PAC_CPF) VALUES ('000001', '000001', 'Ana', '123.456.789-09')"));
        // The doctor's name is stored padded with spaces; the expected listings show it as "Dra.
        // Lia".
        QVERIFY(exec("INSERT INTO MEDICO (MED_CODMEDICO, MED_CODESPECIALIDADE, MED_MEDICO) "
                     "VALUES ('000001', '000001', ' Dra. Lia ')"));
        // AGE_CONTROLE 7 matches the CodConsulta that markAndList gives Ana's entry; only her rows
        // list a professional.
        QVERIFY(exec("INSERT INTO AGENDACONSULTA (AGE_CODPACIENTE, AGE_CONTROLE, AGE_CODMEDICO, "
                     "AGE_DATACONSULTA, AGE_HORARIO, AGE_CONSULTADO, AGE_STATUS) VALUES "
                     "('000001', 7, '000001', ?, '08:00 a 09:00', 'SIM', 'Atendida')",
                     {QDate(2026, 3, 2)}));
    }
    // Torn down in reverse order of creation: the scope first, so no prompt reaches m_script
    // afterwards, and the payments object before the data module it was built from.
    void cleanup() {
        m_scope.reset();
        m_pag.reset();
        m_controller.reset();
        m_dm.reset();
        dropTestDatabases();
    }

    // Today is fixed at 14/12/2026 and the last entry is paid on 05/03/2026. Both ends of that
    // range are accepted with an empty message, and dates outside it get the range message. A zero
    // amount gets the unpaid message whatever the date.
    void refusals_data() {
        QTest::addColumn<qint64>("paid");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("message");
        const QString unpaid = "Somente pagamentos recebidos podem ser informados!";
        const QString range = "A data deve estar entre o pagamento e hoje!";
        QTest::newRow("pending") << qint64(0) << QDate(2026, 3, 10) << unpaid;
        QTest::newRow("before the payment") << qint64(100) << QDate(2026, 3, 4) << range;
        QTest::newRow("after today") << qint64(100) << QDate(2026, 12, 15) << range;
        QTest::newRow("on the payment") << qint64(100) << QDate(2026, 3, 5) << QString();
        QTest::newRow("today") << qint64(100) << QDate(2026, 12, 14) << QString();
    }
    void refusals() {
        QFETCH(qint64, paid);
        QFETCH(QDate, date);
        QFETCH(QString, message);
        // Of the two payment dates, 01/03 and 05/03, earliestDate returns the later one. It does
        // so even when that entry is pending.
        const QList<receitasaude::Entry> entries = {{1, Money::fromCents(500), QDate(2026, 3, 1)},
                                                    {2, Money::fromCents(paid), QDate(2026, 3, 5)}};
        QCOMPARE(receitasaude::refusal(entries, date, QDate(2026, 12, 14)), message);
        QCOMPARE(receitasaude::earliestDate(entries, QDate(2026, 12, 14)), QDate(2026, 3, 5));
    }

    // Marked from the payments: the pending entry refused with nothing stored; the paid ones
    // listed as informed; set back to pending, "Informados sem pagamento"; unmarked, to
    // inform again.
    void markAndList() {
        const QDate today = QDate::currentDate();
        // Three days back keeps the payments inside the one-month listing window that starts at
        // from.
        const QDate paidOn = today.addDays(-3);
        const qint64 a = addEntry("000001", "Ana", 10000, paidOn, 7);
        const qint64 b = addEntry("000002", "Bia", 2500, paidOn);
        const qint64 c = addEntry("000003", "Caio", 0, paidOn);
        PaymentFilter f;
        f.year = today.year();
        m_pag->FiltraPagtos(f);
        const QDate from = today.addMonths(-1);
        // Caio's pending entry is absent. Bia's code has no PACIENTE row, so her CPF and
        // professional are empty.
        QCOMPARE(listed(receitasaude::Situation::ToInform, from, today),
                 (QStringList{"Ana 123.456.789-09 100,00  Dra. Lia", "Bia  25,00"}));

        // Any pending entry in the selection refuses the whole command, even with a date chosen,
        // and no RECEITASAUDE row is written.
        m_pag->selected = {a, c};
        m_date = today;
        QVERIFY(!m_pag->informarReceitaSaude());
        QCOMPARE(m_script.asked().last().message.text,
                 QString("Somente pagamentos recebidos podem ser informados!"));
        QCOMPARE(scalar(*m_dm, "SELECT COUNT(*) FROM RECEITASAUDE").toInt(), 0);

        // With no date returned by the dialog, the command fails and still stores nothing.
        m_pag->selected = {a, b};
        m_date.reset();
        QVERIFY(!m_pag->informarReceitaSaude()); // the date dialog cancelled
        QCOMPARE(scalar(*m_dm, "SELECT COUNT(*) FROM RECEITASAUDE").toInt(), 0);
        m_pag->selected = {a, b};
        m_date = today;
        QVERIFY(m_pag->informarReceitaSaude());
        // The dialog was offered the payment date as its lower bound.
        QCOMPARE(m_earliest, paidOn);
        const QString when = today.toString("dd/MM/yyyy");
        QCOMPARE(
            listed(receitasaude::Situation::Informed, from, today),
            (QStringList{"Ana 123.456.789-09 100,00 " + when + " Dra. Lia", "Bia  25,00 " + when}));
        // Once informed, the entries leave the to-inform situation.
        QVERIFY(listed(receitasaude::Situation::ToInform, from, today).isEmpty());

        // Ana's payment undone: listed apart; unmarked, nothing is informed of it.
        QVERIFY(exec("UPDATE PAGAMENTOS SET ValorPago = 0, DataPagto = NULL WHERE Chave = ?", {a}));
        QCOMPARE(listed(receitasaude::Situation::InformedUnpaid, from, today),
                 (QStringList{"Ana 123.456.789-09 0,00 " + when + " Dra. Lia"}));
        // The payments are reloaded before selecting, so the command sees the undone payment.
        m_pag->FiltraPagtos(f);
        m_pag->selected = {a};
        QVERIFY(m_pag->desmarcarReceitaSaude());
        QVERIFY(listed(receitasaude::Situation::InformedUnpaid, from, today).isEmpty());
        // Unmarking deleted only Ana's informed row; Bia's is the one left.
        QCOMPARE(scalar(*m_dm, "SELECT RS_CHAVEPAGTO FROM RECEITASAUDE").toLongLong(), b);
        // Outside the period: nothing.
        QVERIFY(listed(receitasaude::Situation::Informed, today.addYears(-2), today.addYears(-1))
                    .isEmpty());
    }
};

TAVORINE_TEST_MAIN(TestReceitaSaude)
#include "tst_receitasaude.moc"
