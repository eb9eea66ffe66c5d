/*
 * Tests recurring charges against a fresh database per test. Due-date arithmetic and the dialog
 * defaults are checked as pure functions. tornarRecorrente and criarRecorrente are checked as
 * TPagamentos commands. init replaces the series dialog with a lambda that records the defaults
 * and base date it was given and returns m_typed, and seeds patients 000001 Ana and 000002 Bia.
 * The commands act on the row QryPgm points at after listAll, on the keys in selected and on the
 * scripted choice answers. series then reads back the PAGAMENTOS rows that carry a given CodRecor.
 */
#include "../data/datatestsupport.h"

#include "billing/pagamentos.h"
#include "billing/recorrente.h"
#include "core/listcomp.h"
#include "core/scriptedinteraction.h"
#include "data/base.h"
#include "data/dataset.h"

#include "support/testmain.h"

#include <QSqlQuery>

// Recurring charges: the due dates of a series, and the two commands on every engine.
class TestRecorrente : public QObject {
    Q_OBJECT

    std::unique_ptr<TDM> m_dm;
    std::unique_ptr<TComponentes> m_controller;
    std::unique_ptr<TPagamentos> m_pag;
    ScriptedInteraction m_script;
    std::unique_ptr<ScopedInteraction> m_scope;
    // What the dialog confirms; nothing for a cancel. The defaults it was shown.
    std::optional<recorrente::SeriesValues> m_typed;
    std::optional<recorrente::SeriesValues> m_shown;
    // The base date the command passed to the dialog: the entry's due date when making recurring,
    // the current date when creating.
    QDate m_base;

    bool exec(const QString& sql, const QVariantList& params = {}) {
        QSqlQuery q = m_dm->newQuery();
        return m_dm->ProcessaSQL(q, sql, true, params);
    }
    // Inserts an unpaid entry with both charge and due dates set to when. An omitted series or
    // charge is stored as NULL. Returns the highest key, or -1 when the insert fails.
    qint64 addEntry(const QString& code, const QString& name, qint64 charged, const QDate& when,
                    const QVariant& series = {}, const QVariant& charge = {}) {
        if (!exec("INSERT INTO PAGAMENTOS (CodCli, NomeCli, ValorCobr, ValorPago, DataCobr, "
                  "DataVenc, CodRecor, ChaveCobr) VALUES (?, ?, ?, 0, ?, ?, ?, ?)",
                  {code, name, charged, when, when, series, charge}))
            return -1;
        return scalar(*m_dm, "SELECT MAX(Chave) FROM PAGAMENTOS").toLongLong();
    }
    // The stored rows of a series: due date, value, charge link.
    QList<QVariantList> series(qint64 number) {
        // Columns by index: 0 due date, 1 value, 2 charge link, 3 registration (DataCobr), 4
        // patient code. Ordering by key after the date keeps rows with the same due date in
        // insertion order.
        return rows(*m_dm,
                    "SELECT DataVenc, ValorCobr, ChaveCobr, DataCobr, CodCli FROM PAGAMENTOS "
                    "WHERE CodRecor = ? ORDER BY DataVenc, Chave",
                    {number});
    }
    // Loads the payments filtered to 2025, the year of every entry these tests add. This lets
    // QryPgm be positioned and the commands act on the loaded rows.
    void listAll() {
        PaymentFilter f;
        f.year = 2025;
        m_pag->FiltraPagtos(f);
    }
    // Builds a confirmed dialog result. Registration is always 10/01/2025, which the non-joining
    // case of makeRecurring expects on every installment.
    static recorrente::SeriesValues values(int period, int count, qint64 cents, const QDate& due) {
        recorrente::SeriesValues v;
        v.period = period;
        v.count = count;
        v.value = Money::fromCents(cents);
        v.registration = QDate(2025, 1, 10);
        v.firstDue = due;
        return v;
    }

private slots:
    void init() {
        m_dm = std::make_unique<TDM>();
        QVERIFY(m_dm->ConfigDB(freshDatabasePath(QStringLiteral("series.ABS"))));
        m_controller = std::make_unique<TComponentes>();
        loadOptionLists(*m_controller);
        m_script.clear();
        m_scope = std::make_unique<ScopedInteraction>(&m_script);
        m_pag = std::make_unique<TPagamentos>(*m_dm, nullptr);
        m_pag->install();
        m_typed.reset();
        m_shown.reset();
        // Stands in for the dialog: keeps the defaults and base date shown, and confirms m_typed,
        // where an empty value means cancel.
        m_pag->showRecorrente = [this](const recorrente::SeriesValues& defaults,
                                       const QDate& base) {
            m_shown = defaults;
            m_base = base;
            return m_typed;
        };
        // Neither patient has a CPF; code 000009, picked in createSeries, is never seeded.
        for (const auto& [code, name] : {std::pair{"000001", "Ana"}, {"000002", "Bia"}})
            QVERIFY(exec("INSERT INTO PACIENTE (PAC_CODPACIENTE, PAC_CODCONVENIO, PAC_PACIENTE) "
                         "VALUES (?, '000001', ?)",
                         {QString(code), QString(name)}));
    }
    void cleanup() {
        m_scope.reset();
        m_pag.reset();
        m_controller.reset();
        m_dm.reset();
        dropTestDatabases();
    }

    // Period codes, named by the rows: 0 repeats the first date, 1 weekly, 2 fortnightly, 3
    // monthly, 7 yearly.
    void dueDates_data() {
        QTest::addColumn<int>("period");
        QTest::addColumn<int>("count");
        QTest::addColumn<QDate>("first");
        QTest::addColumn<QStringList>("dates");
        // Each date comes from the first one rather than the previous one. So 31 Jan clamps to 28
        // Feb and then returns to 31 Mar, instead of staying on the 28th.
        QTest::newRow("monthly from 31 Jan")
            << 3 << 14 << QDate(2025, 1, 31)
            << QStringList{"31/01/2025", "28/02/2025", "31/03/2025", "30/04/2025", "31/05/2025",
                           "30/06/2025", "31/07/2025", "31/08/2025", "30/09/2025", "31/10/2025",
                           "30/11/2025", "31/12/2025", "31/01/2026", "28/02/2026"};
        QTest::newRow("monthly from 29 Jan, leap year")
            << 3 << 3 << QDate(2024, 1, 29)
            << QStringList{"29/01/2024", "29/02/2024", "29/03/2024"};
        QTest::newRow("monthly from 30 Jan, leap year")
            << 3 << 3 << QDate(2024, 1, 30)
            << QStringList{"30/01/2024", "29/02/2024", "30/03/2024"};
        // Yearly from a leap day falls on 28 Feb in common years and on 29 Feb again in 2028.
        QTest::newRow("yearly from 29 Feb")
            << 7 << 5 << QDate(2024, 2, 29)
            << QStringList{"29/02/2024", "28/02/2025", "28/02/2026", "28/02/2027", "29/02/2028"};
        QTest::newRow("weekly") << 1 << 3 << QDate(2025, 3, 1)
                                << QStringList{"01/03/2025", "08/03/2025", "15/03/2025"};
        // Fortnightly steps 15 days: 01/03, 16/03, 31/03.
        QTest::newRow("fortnightly")
            << 2 << 3 << QDate(2025, 3, 1) << QStringList{"01/03/2025", "16/03/2025", "31/03/2025"};
        // Period 0 gives count copies of the first date.
        QTest::newRow("Inexistente")
            << 0 << 5 << QDate(2025, 3, 1)
            << QStringList{"01/03/2025", "01/03/2025", "01/03/2025", "01/03/2025", "01/03/2025"};
        QTest::newRow("one installment")
            << 3 << 1 << QDate(2025, 3, 1) << QStringList{"01/03/2025"};
    }
    void dueDates() {
        QFETCH(int, period);
        QFETCH(int, count);
        QFETCH(QDate, first);
        QFETCH(QStringList, dates);
        QStringList got;
        for (const QDate& d : recorrente::dueDates(period, count, first))
            got << d.toString("dd/MM/yyyy");
        QCOMPARE(got, dates);
    }

    // The dialog's starting values and the period recompute.
    void dialogDefaults() {
        // Registered 31 Jan, due 5 Feb: one month later is 28 Feb, past the due date.
        recorrente::SeriesValues v = recorrente::makeRecurringDefaults(
            QDate(2025, 1, 31), QDate(2025, 2, 5), Money::fromCents(3333), QDate(2026, 1, 1));
        // Registration moves one month past 31 Jan and clamps to 28 Feb. The typed due date, 5
        // Feb, falls before it, so the first due date is recomputed to 2 Mar, two days after the
        // registration.
        QCOMPARE(v.registration, QDate(2025, 2, 28));
        QCOMPARE(v.firstDue, QDate(2025, 3, 2));
        // The defaults are monthly with a single installment, and the entry's value is kept.
        QCOMPARE(v.period, 3);
        QCOMPARE(v.count, 1);
        QCOMPARE(v.value.cents(), 3333);
        // Due after the new registration: kept.
        v = recorrente::makeRecurringDefaults(QDate(2025, 1, 10), QDate(2025, 3, 1), Money(),
                                              QDate(2026, 1, 1));
        // Here the due date, 1 Mar, is after the registration, 10 Feb, so it stays.
        QCOMPARE(v.firstDue, QDate(2025, 3, 1));
        v.period = 1;
        // Weekly from base 10 Jan: registration 17 Jan, and the first due date is reset to two
        // days later, 19 Jan, although 1 Mar was already after it.
        recorrente::periodChanged(v, QDate(2025, 1, 10));
        QCOMPARE(v.registration, QDate(2025, 1, 17));
        QCOMPARE(v.firstDue, QDate(2025, 1, 19));
        v.period = 0;
        // With period 0, the registration stays on the base date.
        recorrente::periodChanged(v, QDate(2025, 1, 10));
        QCOMPARE(v.registration, QDate(2025, 1, 10));
        // Created from nothing, the registration is the given day, the first due date is two days
        // later and the value is zero.
        v = recorrente::createDefaults(QDate(2026, 12, 14));
        QCOMPARE(v.registration, QDate(2026, 12, 14));
        QCOMPARE(v.firstDue, QDate(2026, 12, 16));
        QVERIFY(v.value.isZero());
        // Index 3 of the eight names is the monthly period, matching code 3 in dueDates.
        QCOMPARE(recorrente::periodNames().size(), 8);
        QCOMPARE(recorrente::periodNames().at(3), QString("Mensal"));
    }

    // A single entry made recurring lends its key as the series number and its bank-charge
    // link; an entry already in a series starts a new one and keeps its own number; a key
    // some series already uses (upgraded files) is not lent.
    void makeRecurring_data() {
        QTest::addColumn<QString>("entry");
        QTest::newRow("single") << "single";
        QTest::newRow("in a series") << "series";
        QTest::newRow("key taken") << "taken";
    }
    void makeRecurring() {
        QFETCH(QString, entry);
        // A bank charge whose key becomes Ana's ChaveCobr, so the test can check which rows
        // inherit that link.
        QVERIFY(exec("INSERT INTO COBRANCAS (NomeSacado, CNPJCPFSacado, EnderecoSacado, "
                     "BairroSacado, CidadeSacado, EstadoSacado, CEPSacado, DataVencimento, "
                     "ValorBoleto, NossoNumero, ValorPago, NumRegCobr, Periodo) VALUES ('Ana', "
                     "'000.000.000-00', 'Rua A', 'Centro', 'Recife', 'PE', '50000-000', ?, 3333, "
                     "'1', 0, 1, 'Mensal')",
                     {QDate(2025, 1, 31)}));
        const qint64 charge = scalar(*m_dm, "SELECT MAX(ChaveBoleto) FROM COBRANCAS").toLongLong();
        // Bia's entry already belongs to series 7, so that number is in use in every case.
        const qint64 other = addEntry("000002", "Bia", 100, QDate(2025, 1, 2), 7);
        const qint64 key = addEntry("000001", "Ana", 3333, QDate(2025, 1, 31),
                                    entry == "series" ? QVariant(7) : QVariant(), charge);
        // In the "taken" case, Bia's series number is made equal to Ana's key, so that key can't
        // be lent.
        if (entry == "taken")
            QVERIFY(exec("UPDATE PAGAMENTOS SET CodRecor = ? WHERE Chave = ?", {key, other}));
        listAll();
        QVERIFY(m_pag->QryPgm().Locate("Chave", key));
        // Confirms monthly, 3 installments of 3333 cents, with the first due date 31 Mar.
        m_typed = values(3, 3, 3333, QDate(2025, 3, 31));
        QVERIFY(m_pag->tornarRecorrente());
        // The dialog was shown the entry's value and its due date, 31 Jan, as the base.
        QCOMPARE(m_shown->value.cents(), 3333);
        QCOMPARE(m_base, QDate(2025, 1, 31));

        // A single entry lends its key. Otherwise the new number is one past the highest series
        // number stored: 8 after 7, or key + 1 when Bia's series already uses key.
        const qint64 expected = entry == "single" ? key : entry == "series" ? 8 : key + 1;
        const QList<QVariantList> made = series(expected);
        const bool joins = entry != "series";
        // When the entry joins, its own row plus the 3 installments make 4 rows; otherwise only
        // the 3 new installments have the number.
        QCOMPARE(made.size(), joins ? 4 : 3);
        QStringList dues;
        for (const QVariantList& r : made) {
            dues << r.at(0).toDate().toString("dd/MM");
            QCOMPARE(r.at(1).toLongLong(), 3333);
            QCOMPARE(r.at(4).toString(), QString("000001"));
        }
        if (joins) {
            // The entry itself joined, with the new rows carrying its charge; installments
            // count from the first due date.
            QCOMPARE(dues, (QStringList{"31/01", "31/03", "30/04", "31/05"}));
            for (const QVariantList& r : made)
                QCOMPARE(r.at(2).toLongLong(), charge);
        } else {
            // The new series starts on 31 Mar; 30 Apr is 31 clamped to April.
            QCOMPARE(dues, (QStringList{"31/03", "30/04", "31/05"}));
            for (const QVariantList& r : made) {
                QVERIFY(r.at(2).isNull());
                // Every installment carries the same registration date.
                QCOMPARE(r.at(3).toDate(), QDate(2025, 1, 10));
            }
            // The entry stays in series 7, so the original series is left whole.
            QCOMPARE(scalar(*m_dm, "SELECT CodRecor FROM PAGAMENTOS WHERE Chave = ?", {key})
                         .toLongLong(),
                     7);
        }
    }

    // Several selected entries: "SelRegCli" (cancel, the current one, all of them).
    void makeRecurringSeveral() {
        const qint64 a = addEntry("000001", "Ana", 100, QDate(2025, 1, 5));
        const qint64 b = addEntry("000002", "Bia", 200, QDate(2025, 1, 6));
        listAll();
        QVERIFY(m_pag->QryPgm().Locate("Chave", a));
        // Period 0, two installments of 500 cents, both due 01/02/2025.
        m_typed = values(0, 2, 500, QDate(2025, 2, 1));
        m_pag->selected = {a, b};
        // Cancelling the choice stores nothing: the two original rows are still all there is.
        m_script.answerChoice(std::nullopt);
        QVERIFY(!m_pag->tornarRecorrente());
        QCOMPARE(scalar(*m_dm, "SELECT COUNT(*) FROM PAGAMENTOS").toInt(), 2);
        // Choice 1 applies the series to every selected entry.
        m_script.answerChoice(1);
        QVERIFY(m_pag->tornarRecorrente());
        // Each entry lends its own key and joins its series, giving 1 + 2 rows per key.
        QCOMPARE(series(a).size(), 3);
        QCOMPARE(series(b).size(), 3);
        // Only the 4 new installments carry 500; the originals keep their 100 and 200 cents.
        QCOMPARE(scalar(*m_dm, "SELECT COUNT(*) FROM PAGAMENTOS WHERE ValorCobr = 500").toInt(), 4);
    }

    // A new series per picked patient that still exists, each with its own number; a cancel
    // anywhere stores nothing.
    void createSeries() {
        // Three codes in pick order, one of which, 000009, is not a patient.
        m_pag->pickPatients = [](const QString&) {
            return std::optional<QStringList>(QStringList{"000002", "000009", "000001"});
        };
        // An existing series 12 that sets the numbers the new series must follow.
        const qint64 existing = addEntry("000001", "Ana", 100, QDate(2025, 1, 5), 12);
        listAll();
        // Cancelling the first choice fails the command before the dialog.
        m_script.answerChoice(std::nullopt);
        QVERIFY(!m_pag->criarRecorrente());
        m_script.answerChoice(1);
        QVERIFY(!m_pag->criarRecorrente()); // the dialog cancelled
        // The dialog opened from the current date, both as registration default and as base.
        QCOMPARE(m_shown->registration, QDate::currentDate());
        QCOMPARE(m_base, QDate::currentDate());
        QVERIFY(m_pag->CodList.isEmpty());
        // After a cancel, only the seeded entry remains.
        QCOMPARE(scalar(*m_dm, "SELECT COUNT(*) FROM PAGAMENTOS").toInt(), 1);

        m_script.answerChoice(1);
        m_typed = values(3, 2, 15000, QDate(2025, 1, 31));
        QVERIFY(m_pag->criarRecorrente());
        // Numbers 13 and 14 are given in pick order to the patients that exist; 000009 gets no
        // series.
        QCOMPARE(series(13).size(), 2);
        QCOMPARE(series(13).first().at(4).toString(), QString("000002"));
        QCOMPARE(series(14).size(), 2);
        QCOMPARE(series(14).first().at(4).toString(), QString("000001"));
        // Monthly from 31 Jan, the second installment clamps to 28 Feb.
        QCOMPARE(series(14).last().at(0).toDate(), QDate(2025, 2, 28));
        QCOMPARE(series(12).size(), 1);
        QCOMPARE(scalar(*m_dm, "SELECT CodRecor FROM PAGAMENTOS WHERE Chave = ?", {existing})
                     .toLongLong(),
                 12);
        // 1 existing row + 2 installments for each of the two patients = 5.
        QCOMPARE(scalar(*m_dm, "SELECT COUNT(*) FROM PAGAMENTOS").toInt(), 5);
    }

    // The database refusing installment 31 of 60 leaves no row of the series.
    void refusedRowLeavesNothing() {
        // Installs a trigger that refuses an insert once the series already holds 30 rows, so row
        // 31 of 60 fails. On the server it uses a PL/pgSQL function; otherwise it uses a trigger
        // with RAISE(ABORT).
        if (onServer()) {
            QVERIFY(exec("CREATE FUNCTION refuse_31() RETURNS trigger AS $$ BEGIN IF (SELECT "
                         "COUNT(*) FROM PAGAMENTOS WHERE CodRecor = NEW.CodRecor) = 30 THEN "
                         "RAISE EXCEPTION 'refused'; END IF; RETURN NEW; END $$ LANGUAGE "
                         "plpgsql"));
            QVERIFY(exec("CREATE TRIGGER refuse_31 BEFORE INSERT ON PAGAMENTOS FOR EACH ROW "
                         "EXECUTE FUNCTION refuse_31()"));
        } else {
            QVERIFY(exec("CREATE TRIGGER refuse_31 BEFORE INSERT ON PAGAMENTOS WHEN (SELECT "
                         "COUNT(*) FROM PAGAMENTOS WHERE CodRecor = NEW.CodRecor) = 30 BEGIN "
                         "SELECT RAISE(ABORT, 'refused'); END"));
        }
        // With choice 0, the command gets its one patient from this hook.
        m_pag->pickPatient = [](const QString&) {
            return std::optional<PaymentPatient>(PaymentPatient{"000001", "Ana"});
        };
        listAll();
        m_script.answerChoice(0);
        // Sixty monthly installments, enough to reach the refused 31st.
        m_typed = values(3, 60, 1000, QDate(2025, 1, 31));
        bool failed = false;
        try {
            // The refusal surfaces as a DataError thrown out of the command.
            m_pag->criarRecorrente();
        } catch (const DataError&) {
            failed = true;
        }
        QVERIFY(failed);
        // Zero rows left means the 30 installments already inserted were undone with the failing
        // one.
        QCOMPARE(scalar(*m_dm, "SELECT COUNT(*) FROM PAGAMENTOS").toInt(), 0);
    }
};

TAVORINE_TEST_MAIN(TestRecorrente)
#include "tst_recorrente.moc"
