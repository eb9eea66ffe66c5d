/*
 * Tests the payment rules of TPagamentos against a fresh database in every test. init configures a
 * TDM on a new path, loads the option lists and binds a ScriptedInteraction through a
 * ScopedInteraction, so questions are answered from the script and recorded in asked(); it then
 * builds the rules. Small helpers write patients, entries and bank charges with plain SQL and read
 * back stored names, the rules' loaded rows and log lines. Data-driven cases check the pure
 * helpers (status, colour, buttons, installments, dates). The rest drive the rules' commands
 * through the hook members the tests replace (dialog, pickers, window, notices), and use a second
 * TDM on the same path as another workstation.
 */
#include "../data/datatestsupport.h"

#include "access/accesscontrol.h"
#include "billing/pagamentos.h"
#include "core/errorrules.h"
#include "core/listcomp.h"
#include "core/scriptedinteraction.h"
#include "data/base.h"
#include "data/dataset.h"

#include "support/testmain.h"

#include <QSqlQuery>

// The payments' rules and commands, on every engine, with every question scripted.
class TestPagamentos : public QObject {
    Q_OBJECT

    QString m_path;
    // Recreated in init for each test; m_pag is built on *m_dm, so cleanup resets the rules before
    // this.
    std::unique_ptr<TDM> m_dm;
    // Passed to loadOptionLists in init and kept alive until cleanup.
    std::unique_ptr<TComponentes> m_controller;
    std::unique_ptr<TPagamentos> m_pag;
    // Queued answers for the rules' questions: answerChoice and answerMessage chain, std::nullopt
    // stands for a cancelled choice, and asked() lists what was shown, in order.
    ScriptedInteraction m_script;
    // Keeps m_script in force while it exists; cleanup resets it first, before the objects that
    // ask questions.
    std::unique_ptr<ScopedInteraction> m_scope;
    // What the "Cobrança" dialog types, field by field, or a cancel when empty.
    QVariantMap m_typed;
    // What the scripted "Cobrança" dialog returns; false plays the cancel button.
    bool m_dialogOk = true;
    // How many times the dialog opened; one multi-patient novo must open it once.
    int m_dialogs = 0;

    // Static so tests can also run SQL through the second workstation's TDM; it returns
    // ProcessaSQL's success flag with the parameters bound in order.
    static bool exec(TDM& dm, const QString& sql, const QVariantList& params = {}) {
        QSqlQuery q = dm.newQuery();
        return dm.ProcessaSQL(q, sql, true, params);
    }
    // Every patient gets convenio '000001'; returns whether the insert succeeded.
    bool addPatient(const QString& code, const QString& name) {
        return exec(*m_dm,
                    "INSERT INTO PACIENTE (PAC_CODPACIENTE, PAC_CODCONVENIO, PAC_PACIENTE) "
                    "VALUES (?, '000001', ?)",
                    {code, name});
    }
    // An entry stored directly; its key.
    qint64 addEntry(const QString& code, const QString& name, qint64 charged, const QVariant& paid,
                    const QDate& registered, const QDate& due, const QVariant& series = {},
                    const QVariant& charge = {}) {
        // Empty series and charge QVariants leave CodRecor and ChaveCobr null, which makes a
        // single entry without a bank charge.
        const bool ok = exec(*m_dm,
                             "INSERT INTO PAGAMENTOS (CodCli, NomeCli, ValorCobr, ValorPago, "
                             "DataCobr, DataVenc, CodRecor, ChaveCobr) VALUES (?, ?, ?, ?, ?, ?, "
                             "?, ?)",
                             {code, name, charged, paid, registered, due, series, charge});
        if (!ok)
            return -1;
        // The new key is read back as MAX(Chave), which assumes each insert gets a larger key than
        // every row before it.
        return scalar(*m_dm, "SELECT MAX(Chave) FROM PAGAMENTOS").toLongLong();
    }
    // Stores a bank charge with fixed payer details, a value of 1000 and a due date of 2024-05-01;
    // returns -1 on failure, else the largest ChaveBoleto.
    qint64 addCharge(const QString& name) {
        if (!exec(*m_dm,
                  "INSERT INTO COBRANCAS (NomeSacado, CNPJCPFSacado, EnderecoSacado, "
                  "BairroSacado, CidadeSacado, EstadoSacado, CEPSacado, DataVencimento, "
                  "ValorBoleto, NossoNumero, ValorPago, NumRegCobr, Periodo) VALUES (?, "
                  "'000.000.000-00', 'Rua A', 'Centro', 'Recife', 'PE', '50000-000', ?, 1000, "
                  "'1', 0, 1, 'Mensal')",
                  {name, QDate(2024, 5, 1)}))
            return -1;
        return scalar(*m_dm, "SELECT MAX(ChaveBoleto) FROM COBRANCAS").toLongLong();
    }
    // Reads the table, not the rules' dataset; where is spliced into the SQL as text, and the
    // default matches every row.
    QStringList names(const QString& where = "1 = 1") {
        QStringList out;
        for (const QVariantList& r :
             rows(*m_dm, "SELECT NomeCli FROM PAGAMENTOS WHERE " + where + " ORDER BY NomeCli"))
            out << r.at(0).toString();
        return out;
    }
    // Names in the rows FiltraPagtos loaded into QryPgm, sorted here so the dataset's own order
    // does not matter to the comparisons.
    QStringList listed() {
        QStringList out;
        TDataSet& ds = m_pag->QryPgm();
        for (int i = 0; i < ds.RecordCount(); ++i)
            out << ds.value(i, ds.fieldIndex("NomeCli")).toString();
        out.sort();
        return out;
    }
    // Loads the year's entries with every other PaymentFilter field left at its default, so later
    // Locate and RecordCount calls see the stored rows.
    void showAll(int year = 2024) {
        PaymentFilter f;
        f.year = year;
        m_pag->FiltraPagtos(f);
        f.paidTab = true;
        (void)f;
    }
    // Creates and logs in the user whose login and name the expected log lines quote ("pelo
    // usuário: ana nome: Ana Souza"); CtrlUserActive is set so the rules write those lines.
    void logInAna(AccessControl& access) {
        QVERIFY(access.store().ensureReady());
        UserRecord ana;
        ana.name = "Ana Souza";
        ana.login = "ana";
        // addUser returns the new user's key; the test expects it to be above 1.
        QVERIFY(access.store().addUser(ana, "ana-senha-1") > 1);
        QVERIFY(access.LoginAutomatico("ana", "ana-senha-1"));
        access.CtrlUserActive = true;
    }
    // Only level-1 messages, the deletion lines; opening() reads the level-0 access lines itself.
    // Sorting by MSG puts Ana's line before Bia's.
    QStringList logLines() {
        QStringList lines;
        for (const QVariantList& r :
             rows(*m_dm, "SELECT MSG FROM UCTabLog WHERE NIVEL = 1 ORDER BY MSG"))
            lines << r.at(0).toString();
        return lines;
    }
    // Replaces any earlier rules; access is null in init and an AccessControl in the tests that
    // check log lines, which call this again after logInAna.
    void makeRules(AccessControl* access) {
        m_pag = std::make_unique<TPagamentos>(*m_dm, access);
        m_pag->install();
        m_pag->year = 2024;
        // The dialog stub counts each opening, writes every typed field into the dataset by name
        // and then reports OK or cancel; with m_typed empty nothing is written.
        m_pag->showCobranca = [this](TDataSet& ds) {
            ++m_dialogs;
            for (auto it = m_typed.cbegin(); it != m_typed.cend(); ++it)
                ds.setFieldValue(it.key(), it.value());
            return m_dialogOk;
        };
    }

private slots:
    // Order matters: the database must be configured before the rules are built on it, and the
    // script is cleared before the scope binds it, so no answer from an earlier test remains.
    void init() {
        m_path = freshDatabasePath(QStringLiteral("payments.ABS"));
        m_dm = std::make_unique<TDM>();
        QVERIFY(m_dm->ConfigDB(m_path));
        m_controller = std::make_unique<TComponentes>();
        loadOptionLists(*m_controller);
        m_script.clear();
        m_scope = std::make_unique<ScopedInteraction>(&m_script);
        m_typed.clear();
        m_dialogOk = true;
        m_dialogs = 0;
        makeRules(nullptr);
    }
    // Tears down in reverse of init: scope, rules, option lists, data module; then the test
    // databases are dropped.
    void cleanup() {
        m_scope.reset();
        m_pag.reset();
        m_controller.reset();
        m_dm.reset();
        dropTestDatabases();
    }

    // Status, row colour and the buttons of a browsed row, by charged and paid cents.
    void statusTable_data() {
        // Each row gives charged cents, paid value, status, row colour and which of pago, pend and
        // parc are enabled, "-" marking a disabled one.
        QTest::addColumn<qint64>("charged");
        QTest::addColumn<QVariant>("paid");
        QTest::addColumn<int>("status");
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<QString>("enabled"); // pago, pend, parc
        QTest::newRow("nothing paid")
            << qint64(10000) << QVariant(qint64(0)) << int(PaymentStatus::Unpaid)
            << QColor(227, 201, 185) << "pago/-/parc";
        // A null paid value goes through moneyOf and gets the same status, colour and buttons as
        // zero paid.
        QTest::newRow("empty paid") << qint64(10000) << QVariant() << int(PaymentStatus::Unpaid)
                                    << QColor(227, 201, 185) << "pago/-/parc";
        QTest::newRow("partly paid")
            << qint64(10000) << QVariant(qint64(3000)) << int(PaymentStatus::Partial)
            << QColor(255, 255, 179) << "pago/pend/parc";
        QTest::newRow("paid") << qint64(10000) << QVariant(qint64(10000))
                              << int(PaymentStatus::Paid) << QColor(192, 220, 192) << "-/pend/-";
        QTest::newRow("overpaid") << qint64(10000) << QVariant(qint64(12000))
                                  << int(PaymentStatus::Paid) << QColor(192, 220, 192)
                                  << "-/pend/-";
        // Nothing charged and nothing paid counts as Paid and is green; of the three buttons only
        // parc stays on, unlike the overpaid row.
        QTest::newRow("nothing charged")
            << qint64(0) << QVariant(qint64(0)) << int(PaymentStatus::Paid) << QColor(192, 220, 192)
            << "-/-/parc";
    }
    // Example: 3000 of 10000 gives Partial, colour (255, 255, 179) and "pago/pend/parc".
    void statusTable() {
        QFETCH(qint64, charged);
        QFETCH(QVariant, paid);
        QFETCH(int, status);
        QFETCH(QColor, colour);
        QFETCH(QString, enabled);
        const Money c = Money::fromCents(charged);
        // Paid values come in as QVariant because the column can hold null.
        const Money p = moneyOf(paid);
        QCOMPARE(int(paymentStatus(c, p)), status);
        QCOMPARE(statusColor(paymentStatus(c, p)), colour);
        // A browsed list of three rows; in this state the general commands must be on and the
        // editing ones off, whatever the amounts.
        const PaymentButtons b = paymentButtons(DataSetState::Browse, 3, c, p, true, false);
        const QString got =
            QString("%1/%2/%3")
                .arg(b.pago ? "pago" : "-", b.pend ? "pend" : "-", b.parc ? "parc" : "-");
        QCOMPARE(got, enabled);
        QVERIFY(b.novo && b.excluir && b.exportar && b.recor && b.print && b.criarRecor);
        QVERIFY(!b.gravar && !b.cancelar && !b.gcobr);
        // While editing only saving and cancelling are offered (and printing).
        const PaymentButtons e = paymentButtons(DataSetState::Edit, 3, c, p, true, true);
        QVERIFY(e.gravar && e.cancelar && e.print);
        QVERIFY(!e.novo && !e.pago && !e.pend && !e.parc && !e.excluir && !e.exportar && !e.recor &&
                !e.criarRecor && !e.gcobr);
        // An empty list: new, recurring charge (by right) and bank charge (by right) only.
        const PaymentButtons n = paymentButtons(DataSetState::Browse, 0, c, p, false, true);
        // With zero rows nothing that needs a current entry is offered.
        QVERIFY(n.novo && n.gcobr);
        QVERIFY(!n.pago && !n.pend && !n.parc && !n.excluir && !n.exportar && !n.print &&
                !n.criarRecor);
    }

    // Expected parts are "cents@ISO date"; the test also checks that the parts add up to the
    // total.
    void installmentsTable_data() {
        QTest::addColumn<qint64>("total");
        QTest::addColumn<int>("n");
        QTest::addColumn<int>("period");
        QTest::addColumn<QDate>("first");
        QTest::addColumn<QString>("expected"); // cents@date ...
        // 10000 over 3 gives 3333 remainder 1, so the first part carries the extra cent: 3334,
        // 3333, 3333.
        QTest::newRow("100,00 / 3 monthly") << qint64(10000) << 3 << 3 << QDate(2024, 1, 10)
                                            << "3334@2024-01-10 3333@2024-02-10 3333@2024-03-10";
        // 10001 over 3 leaves remainder 2, so the first two parts get 3334 and the last 3333.
        QTest::newRow("100,01 / 3") << qint64(10001) << 3 << 3 << QDate(2024, 1, 10)
                                    << "3334@2024-01-10 3334@2024-02-10 3333@2024-03-10";
        QTest::newRow("n = 1") << qint64(10001) << 1 << 3 << QDate(2024, 1, 10)
                               << "10001@2024-01-10";
        // Monthly dues keep the first date's day where the month has it: 31 January gives 28
        // February in 2023, then 31 March again, so each date is taken from the first one, not the
        // previous one.
        QTest::newRow("31 January monthly")
            << qint64(400) << 4 << 3 << QDate(2023, 1, 31)
            << "100@2023-01-31 100@2023-02-28 100@2023-03-31 100@2023-04-30";
        // Period 1 adds seven days, crossing into 2025 without a gap.
        QTest::newRow("weekly across the year") << qint64(300) << 3 << 1 << QDate(2024, 12, 24)
                                                << "100@2024-12-24 100@2024-12-31 100@2025-01-07";
        // Period 2 adds fifteen days: 20 February 2024 plus 15, across the 29 February, is 6
        // March.
        QTest::newRow("fortnightly")
            << qint64(200) << 2 << 2 << QDate(2024, 2, 20) << "100@2024-02-20 100@2024-03-06";
        // Period 0 gives every part the first date.
        QTest::newRow("period 0") << qint64(200) << 2 << 0 << QDate(2024, 2, 20)
                                  << "100@2024-02-20 100@2024-02-20";
        // No parts at all, so nothing is listed.
        QTest::newRow("n = 0") << qint64(200) << 0 << 3 << QDate(2024, 2, 20) << "";
    }
    void installmentsTable() {
        QFETCH(qint64, total);
        QFETCH(int, n);
        QFETCH(int, period);
        QFETCH(QDate, first);
        QFETCH(QString, expected);
        QStringList got;
        qint64 sum = 0;
        for (const Installment& i : installments(Money::fromCents(total), n, period, first)) {
            got << QString("%1@%2").arg(i.value.cents()).arg(i.due.toString(Qt::ISODate));
            sum += i.value.cents();
        }
        QCOMPARE(got.join(' '), expected);
        // Skipped for n = 0, where the empty list sums to 0, not the total.
        if (n > 0)
            QCOMPARE(sum, total);
    }

    // A new entry is registered today in the selected year; 29 February of a year without
    // one becomes the 28th.
    void newEntryDate_data() {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<int>("year");
        QTest::addColumn<QDate>("expected");
        QTest::newRow("same year") << QDate(2024, 5, 6) << 2024 << QDate(2024, 5, 6);
        QTest::newRow("other year") << QDate(2024, 5, 6) << 2021 << QDate(2021, 5, 6);
        QTest::newRow("29 February, not leap") << QDate(2024, 2, 29) << 2023 << QDate(2023, 2, 28);
        QTest::newRow("29 February, leap") << QDate(2024, 2, 29) << 2028 << QDate(2028, 2, 29);
    }
    void newEntryDate() {
        QFETCH(QDate, today);
        QFETCH(int, year);
        QFETCH(QDate, expected);
        // The month and day stay and only the year changes, with 29 February clamped as the data
        // rows show.
        QCOMPARE(dateInYear(today, year), expected);
    }

    // The list of the window's tabs, year, professional and client.
    void filterTable_data() {
        // Each row sets the tab, month (0 for the whole year), year, professional name and client
        // code, and lists the names FiltraPagtos loads.
        QTest::addColumn<bool>("paid");
        QTest::addColumn<int>("month");
        QTest::addColumn<int>("year");
        QTest::addColumn<QString>("professional");
        QTest::addColumn<QString>("client");
        QTest::addColumn<QStringList>("expected");
        // Ana: registered 10/12/2023, due 10/01/2024, nothing paid.
        // Bia: March 2024, paid. Caio: registered 20/03/2024, due 20/04/2024, paid empty.
        // Davi: a series due 01/12/2024 and 01/01/2025. Eva: 2024-01-15, partly paid.
        const QStringList none;
        // Pending for the year takes entries registered or due in 2024: Ana is due in January,
        // both Davi entries were registered in November, and Caio's null paid value counts as
        // pending.
        QTest::newRow("pending, 2024") << false << 0 << 2024 << ""
                                       << "" << QStringList{"Ana", "Caio", "Davi", "Davi", "Eva"};
        // Only Bia is fully paid; Eva's partial payment keeps her on the pending tab.
        QTest::newRow("paid, 2024") << true << 0 << 2024 << ""
                                    << "" << QStringList{"Bia"};
        QTest::newRow("December 2023") << false << 12 << 2023 << ""
                                       << "" << QStringList{"Ana"};
        // Ana was registered in December 2023 and is due in January 2024; the month and the year
        // must come from the same date, so mixing them lists nobody.
        QTest::newRow("January 2023 (month of one date, year of the other)")
            << false << 1 << 2023 << ""
            << "" << none;
        // Davi's first entry was registered and is due in 2024, registered in November and due 1
        // December.
        QTest::newRow("December 2024 (same date pair)") << false << 12 << 2024 << ""
                                                        << "" << QStringList{"Davi"};
        QTest::newRow("January 2024") << false << 1 << 2024 << ""
                                      << "" << QStringList{"Ana", "Eva"};
        // Caio matches April only through his due date of 20/04/2024.
        QTest::newRow("April 2024, due date only") << false << 4 << 2024 << ""
                                                   << "" << QStringList{"Caio"};
        QTest::newRow("series, 2025") << false << 0 << 2025 << ""
                                      << "" << QStringList{"Davi"};
        QTest::newRow("January 2025") << false << 1 << 2025 << ""
                                      << "" << QStringList{"Davi"};
        // The professional is stored as "  Dra. Lia  " and matched trimmed; her appointments are
        // with Ana and Eva, so only their entries remain.
        QTest::newRow("professional trimmed") << false << 0 << 2024 << "Dra. Lia"
                                              << "" << QStringList{"Ana", "Eva"};
        QTest::newRow("professional, paid") << true << 0 << 2024 << "Dr. Rui"
                                            << "" << QStringList{"Bia"};
        QTest::newRow("client") << false << 0 << 2024 << ""
                                << "000003" << QStringList{"Caio"};
        // Caio has no appointment with Dra. Lia, so both conditions together match nothing.
        QTest::newRow("professional and client") << false << 0 << 2024 << "Dra. Lia"
                                                 << "000003" << none;
        // A name containing a quote must be passed as data: the filter has to run and simply match
        // nobody.
        QTest::newRow("a quote in the name") << false << 0 << 2024 << "O'Hara"
                                             << "" << none;
    }
    void filterTable() {
        QFETCH(bool, paid);
        QFETCH(int, month);
        QFETCH(int, year);
        QFETCH(QString, professional);
        QFETCH(QString, client);
        QFETCH(QStringList, expected);
        // Patient codes 000001 to 000005 line up with the names used in the entries below.
        for (const auto& [code, name] : QList<std::pair<QString, QString>>{{"000001", "Ana"},
                                                                           {"000002", "Bia"},
                                                                           {"000003", "Caio"},
                                                                           {"000004", "Davi"},
                                                                           {"000005", "Eva"}})
            QVERIFY(addPatient(code, name));
        // The surrounding spaces in the stored name are what the "professional trimmed" row
        // depends on.
        QVERIFY(exec(*m_dm, "INSERT INTO MEDICO (MED_CODMEDICO, MED_CODESPECIALIDADE, "
                            "MED_MEDICO) VALUES ('000001', '000001', '  Dra. Lia  ')"));
        QVERIFY(exec(*m_dm, "INSERT INTO MEDICO (MED_CODMEDICO, MED_CODESPECIALIDADE, "
                            "MED_MEDICO) VALUES ('000002', '000001', 'Dr. Rui')"));
        // Each appointment needs its own AGE_CONTROLE, so the counter gives 1, 2 and 3, all on 1
        // March 2024.
        int control = 0;
        for (const auto& [patient, doctor] : QList<std::pair<QString, QString>>{
                 {"000001", "000001"}, {"000005", "000001"}, {"000002", "000002"}})
            QVERIFY(exec(*m_dm,
                         "INSERT INTO AGENDACONSULTA (AGE_CODPACIENTE, AGE_CONTROLE, "
                         "AGE_CODMEDICO, AGE_DATACONSULTA, AGE_HORARIO, AGE_CONSULTADO) VALUES "
                         "(?, ?, ?, ?, '08:00', 'Não')",
                         {patient, ++control, doctor, QDate(2024, 3, 1)}));
        // The six entries described above; Davi's two share series 7.
        QVERIFY(addEntry("000001", "Ana", 10000, qint64(0), QDate(2023, 12, 10),
                         QDate(2024, 1, 10)) > 0);
        QVERIFY(addEntry("000002", "Bia", 10000, qint64(10000), QDate(2024, 3, 5),
                         QDate(2024, 3, 5)) > 0);
        QVERIFY(addEntry("000003", "Caio", 10000, QVariant(), QDate(2024, 3, 20),
                         QDate(2024, 4, 20)) > 0);
        QVERIFY(addEntry("000004", "Davi", 5000, qint64(0), QDate(2024, 11, 20), QDate(2024, 12, 1),
                         7) > 0);
        QVERIFY(addEntry("000004", "Davi", 5000, qint64(0), QDate(2024, 11, 20), QDate(2025, 1, 1),
                         7) > 0);
        QVERIFY(addEntry("000005", "Eva", 10000, qint64(2500), QDate(2024, 1, 15),
                         QDate(2024, 1, 15)) > 0);
        // Fields not taken from the row keep the PaymentFilter defaults.
        PaymentFilter f;
        f.paidTab = paid;
        f.month = month;
        f.year = year;
        f.professional = professional;
        f.clientCode = client;
        m_pag->FiltraPagtos(f);
        QCOMPARE(listed(), expected);
    }

    // "&Novo" for three patients, one deleted since the pick: one entry each for the two
    // that exist, same values, one unit.
    void newForSeveralPatients() {
        // Code 000003 is left unregistered, standing for a patient deleted after the pick.
        QVERIFY(addPatient("000001", "Ana"));
        QVERIFY(addPatient("000002", "Bia"));
        QVERIFY(addPatient("000004", "Davi"));
        showAll();
        // The multi-patient picker returns codes in pick order, the missing 000003 among them.
        m_pag->pickPatients = [](const QString&) {
            return std::optional<QStringList>(QStringList{"000004", "000003", "000001"});
        };
        // One set of typed values for every picked patient; a paid value above zero is why
        // DataPagto must be set to today.
        m_typed = {{"ValorCobr", qint64(15000)},
                   {"DataVenc", QDate(2024, 6, 10)},
                   {"ValorPago", qint64(5000)}};
        // Answers the first question, the "SelMCli" choice checked at the end, with item 1.
        m_script.answerChoice(1);
        QVERIFY(m_pag->novo());
        // All patients share a single dialog.
        QCOMPARE(m_dialogs, 1);
        const QList<QVariantList> stored =
            rows(*m_dm, "SELECT CodCli, NomeCli, ValorCobr, ValorPago, DataVenc, DataPagto "
                        "FROM PAGAMENTOS ORDER BY CodCli");
        // Only the two registered patients get an entry; 000003 is dropped without failing the
        // rest.
        QCOMPARE(stored.size(), 2);
        QCOMPARE(stored[0].at(0).toString(), QString("000001"));
        QCOMPARE(stored[1].at(0).toString(), QString("000004"));
        QCOMPARE(stored[1].at(1).toString(), QString("Davi"));
        for (const QVariantList& r : stored) {
            QCOMPARE(r.at(2).toLongLong(), 15000);
            QCOMPARE(r.at(3).toLongLong(), 5000);
            QCOMPARE(r.at(4).toString(), QString("2024-06-10"));
            QCOMPARE(r.at(5).toString(), QDate::currentDate().toString(Qt::ISODate));
        }
        // The first patient is the current entry again; the pick's codes are gone.
        QCOMPARE(m_pag->QryPgm().FieldByName("CodCli").toString(), QString("000004"));
        // After storing, the picked codes are cleared from CodList.
        QVERIFY(m_pag->CodList.isEmpty());
        QCOMPARE(m_script.asked().first().choice.listName, QString("SelMCli"));
    }

    // A charge of zero, or a cancelled dialog, stores nothing; a paid value with nothing
    // charged becomes the charge.
    void newSingleCharge_data() {
        // Charged and paid are what the dialog types; stored is the charged value expected
        // afterwards.
        QTest::addColumn<QVariant>("charged");
        QTest::addColumn<QVariant>("paid");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<qint64>("stored"); // -1: nothing stored
        QTest::newRow("value 0") << QVariant(qint64(0)) << QVariant(qint64(0)) << true
                                 << qint64(-1);
        QTest::newRow("negative") << QVariant(qint64(-100)) << QVariant(qint64(0)) << true
                                  << qint64(-1);
        QTest::newRow("cancelled")
            << QVariant(qint64(1000)) << QVariant(qint64(0)) << false << qint64(-1);
        QTest::newRow("charged") << QVariant(qint64(1000)) << QVariant(qint64(0)) << true
                                 << qint64(1000);
        // With nothing charged, the 700 paid becomes the charge.
        QTest::newRow("only paid")
            << QVariant(qint64(0)) << QVariant(qint64(700)) << true << qint64(700);
    }
    // Item 0 of the first choice takes the single-patient path through pickPatient.
    void newSingleCharge() {
        QFETCH(QVariant, charged);
        QFETCH(QVariant, paid);
        QFETCH(bool, ok);
        QFETCH(qint64, stored);
        QVERIFY(addPatient("000001", "Ana"));
        showAll();
        m_pag->pickPatient = [](const QString&) {
            return std::optional<PaymentPatient>(PaymentPatient{"000001", "Ana"});
        };
        m_typed = {{"ValorCobr", charged}, {"ValorPago", paid}};
        m_dialogOk = ok;
        m_script.answerChoice(0);
        m_pag->novo();
        // The dataset is back in Browse whether the entry was stored, refused or cancelled.
        QCOMPARE(m_pag->QryPgm().State(), DataSetState::Browse);
        const QList<QVariantList> r = rows(*m_dm, "SELECT ValorCobr, DataCobr FROM PAGAMENTOS");
        if (stored < 0) {
            QVERIFY(r.isEmpty());
            return;
        }
        QCOMPARE(r.size(), 1);
        QCOMPARE(r[0].at(0).toLongLong(), stored);
        // Registered today, in the selected year.
        QCOMPARE(r[0].at(1).toString(),
                 dateInYear(QDate::currentDate(), 2024).toString(Qt::ISODate));
    }

    // Appointment mode: the appointment's patient, no pick, and the consultation's number.
    void newInAppointmentMode() {
        QVERIFY(addPatient("000002", "Bia"));
        showAll();
        // With a consultation set, novo takes the appointment's patient instead of asking for one.
        m_pag->consulta = "42";
        m_pag->consultaPatient = {"000002", "Bia"};
        m_typed = {{"ValorCobr", qint64(9000)}};
        QVERIFY(m_pag->novo());
        // No choice and no picker question was asked.
        QVERIFY(m_script.asked().isEmpty());
        const QList<QVariantList> r = rows(*m_dm, "SELECT CodCli, NomeCli, CodConsulta FROM "
                                                  "PAGAMENTOS");
        QCOMPARE(r.size(), 1);
        QCOMPARE(r[0].at(0).toString(), QString("000002"));
        // The consultation number "42" is stored as the numeric CodConsulta 42.
        QCOMPARE(r[0].at(2).toLongLong(), 42);
    }

    // An entry without a patient is never stored, and says nothing.
    void noPatientNoEntry() {
        showAll();
        // The entry is appended straight into the dataset without CodCli, bypassing novo.
        m_pag->QryPgm().Append();
        m_pag->QryPgm().setFieldValue("ValorCobr", qint64(1000));
        try {
            // The post must raise Abort, which carries no message; any other outcome fails the
            // test.
            m_pag->QryPgm().Post();
            QFAIL("posted");
        } catch (const Abort&) {
        }
        // Neither a row nor a question results.
        QCOMPARE(scalar(*m_dm, "SELECT COUNT(*) FROM PAGAMENTOS").toInt(), 0);
        QVERIFY(m_script.asked().isEmpty());
    }

    // Deleting one of the two entries of a series leaves the other single; the bank charge
    // goes with the entry only on Yes; both with their log line.
    void deleteOne_data() {
        // answer is the reply to the question about the entry's bank charge; chargesLeft is how
        // many COBRANCAS rows remain.
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("chargesLeft");
        QTest::newRow("charge too") << int(mrYes) << 0;
        QTest::newRow("charge kept") << int(mrNo) << 1;
    }
    // Logged in as ana so the deletion writes its log line.
    void deleteOne() {
        QFETCH(int, answer);
        QFETCH(int, chargesLeft);
        AccessControl access(*m_dm);
        logInAna(access);
        makeRules(&access);
        // Only the first entry of series 9 carries the charge; the second is in the same series
        // without one.
        const qint64 charge = addCharge("Ana");
        const qint64 first = addEntry("000001", "Ana", 1000, qint64(0), QDate(2024, 2, 1),
                                      QDate(2024, 2, 1), 9, charge);
        const qint64 second =
            addEntry("000001", "Ana", 1000, qint64(0), QDate(2024, 2, 1), QDate(2024, 3, 1), 9);
        QVERIFY(first > 0 && second > 0);
        showAll();
        // Makes the charged entry current, since without a selection excluir acts on the current
        // entry.
        QVERIFY(m_pag->QryPgm().Locate("Chave", first));
        m_script.answerMessage(answer);
        QVERIFY(m_pag->excluir());
        QCOMPARE(scalar(*m_dm, "SELECT COUNT(*) FROM COBRANCAS").toInt(), chargesLeft);
        const QList<QVariantList> left = rows(*m_dm, "SELECT Chave, CodRecor FROM PAGAMENTOS");
        QCOMPARE(left.size(), 1);
        QCOMPARE(left[0].at(0).toLongLong(), second);
        // With only one entry left in series 9, its CodRecor is cleared to null.
        QVERIFY(left[0].at(1).isNull());
        // The single-entry line quotes the key and the name; the multi-row deletion below uses
        // another wording.
        QCOMPARE(logLines(), QStringList{QString("Foi excluído o registro '%1' de pagamento "
                                                 "do(a) cliente 'Ana' pelo usuário: ana nome: "
                                                 "Ana Souza")
                                             .arg(first)});
    }

    // Several selected entries go in one unit with their bank charges, then one log line
    // each; a row the database refuses keeps every row and writes no line.
    void deleteSeveral_data() {
        // refused adds a delete trigger that rejects Bia's row, so the database fails partway
        // through the unit.
        QTest::addColumn<bool>("refused");
        QTest::newRow("deleted") << false;
        QTest::newRow("one refused") << true;
    }
    void deleteSeveral() {
        QFETCH(bool, refused);
        AccessControl access(*m_dm);
        logInAna(access);
        makeRules(&access);
        // Bia's entry carries the charge; Ana and Caio form series 4, so deleting Ana leaves Caio
        // alone in it.
        const qint64 charge = addCharge("Bia");
        // Ana's and Caio's entries are a series of two.
        const qint64 a =
            addEntry("000001", "Ana", 1000, qint64(0), QDate(2024, 2, 1), QDate(2024, 2, 1), 4);
        const qint64 b = addEntry("000002", "Bia", 1000, qint64(0), QDate(2024, 2, 2),
                                  QDate(2024, 2, 2), {}, charge);
        const qint64 c =
            addEntry("000003", "Caio", 1000, qint64(0), QDate(2024, 2, 3), QDate(2024, 2, 3), 4);
        if (refused) {
            // onServer picks PostgreSQL's trigger syntax, a plpgsql function raising an exception;
            // the other branch is SQLite's RAISE(ABORT) inside a trigger.
            if (onServer()) {
                QVERIFY(exec(*m_dm, "CREATE FUNCTION keep_bia() RETURNS trigger AS $$ BEGIN "
                                    "IF OLD.NomeCli = 'Bia' THEN RAISE EXCEPTION 'kept'; END IF; "
                                    "RETURN OLD; END $$ LANGUAGE plpgsql"));
                QVERIFY(exec(*m_dm, "CREATE TRIGGER keep_bia BEFORE DELETE ON PAGAMENTOS FOR "
                                    "EACH ROW EXECUTE FUNCTION keep_bia()"));
            } else {
                QVERIFY(exec(*m_dm, "CREATE TRIGGER keep_bia BEFORE DELETE ON PAGAMENTOS WHEN "
                                    "OLD.NomeCli = 'Bia' BEGIN SELECT RAISE(ABORT, 'kept'); END"));
            }
        }
        showAll();
        QCOMPARE(m_pag->QryPgm().RecordCount(), 3);
        // Keys of the selected rows; excluir works on these instead of the current entry.
        m_pag->selected = {a, b};
        // Item 1 of the "SelRegCli" choice, then Yes to the confirmation.
        m_script.answerChoice(1).answerMessage(mrYes);
        bool failed = false;
        try {
            m_pag->excluir();
        } catch (const DataError&) {
            failed = true;
        }
        // A refused row must surface as a DataError from excluir.
        QCOMPARE(failed, refused);
        // After the refusal nothing changed: all three rows, both series members, the charge, no
        // log line, and the dataset still holds three rows.
        if (refused) {
            QCOMPARE(scalar(*m_dm, "SELECT COUNT(*) FROM PAGAMENTOS").toInt(), 3);
            QCOMPARE(scalar(*m_dm, "SELECT COUNT(*) FROM PAGAMENTOS WHERE CodRecor = 4").toInt(),
                     2);
            QCOMPARE(scalar(*m_dm, "SELECT COUNT(*) FROM COBRANCAS").toInt(), 1);
            QVERIFY(logLines().isEmpty());
            QCOMPARE(m_pag->QryPgm().RecordCount(), 3);
            return;
        }
        // Only Caio remains; as the last member of series 4 his CodRecor becomes null.
        QCOMPARE(names(), QStringList{"Caio"});
        QVERIFY(scalar(*m_dm, "SELECT CodRecor FROM PAGAMENTOS").isNull());
        QCOMPARE(scalar(*m_dm, "SELECT COUNT(*) FROM COBRANCAS").toInt(), 0);
        // One line per deleted entry, Ana's first because logLines sorts by text.
        QCOMPARE(logLines(),
                 (QStringList{QString("Foi excluído o registro de pagamento %1 do cliente Ana "
                                      "pelo usuário: ana nome: Ana Souza")
                                  .arg(a),
                              QString("Foi excluído o registro de pagamento %1 do cliente Bia "
                                      "pelo usuário: ana nome: Ana Souza")
                                  .arg(b)}));
        // The selection is cleared and the dataset reloaded, with Caio's entry current.
        QVERIFY(m_pag->selected.isEmpty());
        QCOMPARE(m_pag->QryPgm().RecordCount(), 1);
        QCOMPARE(m_pag->QryPgm().FieldByName("Chave").toLongLong(), c);
    }

    // Cancelling "SelRegCli" or the question deletes nothing.
    void deleteSeveralCancelled() {
        // No series or charge, so only the two questions decide the outcome.
        const qint64 a =
            addEntry("000001", "Ana", 1000, qint64(0), QDate(2024, 2, 1), QDate(2024, 2, 1));
        const qint64 b =
            addEntry("000002", "Bia", 1000, qint64(0), QDate(2024, 2, 2), QDate(2024, 2, 2));
        showAll();
        m_pag->selected = {a, b};
        // A cancelled choice ends excluir with false before the confirmation is asked.
        m_script.answerChoice(std::nullopt);
        QVERIFY(!m_pag->excluir());
        // Choosing the selected rows and then answering No also returns false.
        m_script.answerChoice(1).answerMessage(mrNo);
        QVERIFY(!m_pag->excluir());
        QCOMPARE(scalar(*m_dm, "SELECT COUNT(*) FROM PAGAMENTOS").toInt(), 2);
    }

    // Paid with a form: the charge is paid today; without a form only the form is cleared.
    // Pending clears the value, the form and the date. Several rows go in one unit.
    void statusCommands_data() {
        // form is what chooseForm returns; paidValue and dated are the expected ValorPago and
        // whether DataPagto is still set.
        QTest::addColumn<bool>("paid");
        QTest::addColumn<QString>("form"); // empty: no form chosen
        QTest::addColumn<qint64>("paidValue");
        QTest::addColumn<bool>("dated");
        // Paid with a form fills the paid value up to the 10000 charged and stores the form.
        QTest::newRow("paid with a form") << true << "000001" << qint64(10000) << true;
        // Without a form the 2500 already paid stays and only CodFPagto is emptied.
        QTest::newRow("paid, no form") << true << "" << qint64(2500) << true;
        // Pending sets the value to 0, clears the form and the date.
        QTest::newRow("pending") << false << "" << qint64(0) << false;
    }
    void statusCommands() {
        QFETCH(bool, paid);
        QFETCH(QString, form);
        QFETCH(qint64, paidValue);
        QFETCH(bool, dated);
        // The form code 000001 must exist for the "paid with a form" row.
        QVERIFY(exec(*m_dm, "INSERT INTO ACADFPGT (CODIGO, NOME) VALUES ('000001', 'Pix')"));
        const qint64 a =
            addEntry("000001", "Ana", 10000, qint64(2500), QDate(2024, 2, 1), QDate(2024, 2, 1));
        const qint64 b =
            addEntry("000002", "Bia", 10000, qint64(2500), QDate(2024, 2, 2), QDate(2024, 2, 2));
        // Both rows start with a form and a payment date, so the test can see whether each command
        // keeps or clears them.
        QVERIFY(exec(*m_dm, "UPDATE PAGAMENTOS SET CodFPagto = '000001', DataPagto = ?",
                     {QDate(2024, 2, 3)}));
        // An empty string is returned inside the optional, which is "no form chosen", not a
        // cancelled choice.
        m_pag->chooseForm = [form] {
            return std::optional<QString>(form);
        };
        showAll();
        m_pag->selected = {a, b};
        // Item 1 applies the command to the selected rows, in one unit.
        m_script.answerChoice(1);
        QVERIFY(paid ? m_pag->definirPago() : m_pag->definirPendente());
        for (const QVariantList& r :
             rows(*m_dm, "SELECT ValorPago, CodFPagto, DataPagto FROM PAGAMENTOS")) {
            QCOMPARE(r.at(0).toLongLong(), paidValue);
            QCOMPARE(r.at(1).toString(), form);
            // A date already set stays; a value of zero clears it.
            QCOMPARE(r.at(2).isNull(), !dated);
            if (dated)
                QCOMPARE(r.at(2).toString(), QString("2024-02-03"));
        }
        // Paid from nothing: dated today.
        if (paid && !form.isEmpty()) {
            // A second entry with nothing paid, to check the date a first payment gets.
            const qint64 c =
                addEntry("000003", "Caio", 4000, qint64(0), QDate(2024, 2, 4), QDate(2024, 2, 4));
            showAll();
            // With no selection the command acts on the located entry and asks no choice.
            m_pag->selected.clear();
            QVERIFY(m_pag->QryPgm().Locate("Chave", c));
            QVERIFY(m_pag->definirPago());
            QCOMPARE(
                scalar(*m_dm, "SELECT DataPagto FROM PAGAMENTOS WHERE Chave = ?", {c}).toString(),
                QDate::currentDate().toString(Qt::ISODate));
            QCOMPARE(
                scalar(*m_dm, "SELECT ValorPago FROM PAGAMENTOS WHERE Chave = ?", {c}).toLongLong(),
                4000);
        }
    }

    // The form message while a paid entry has no known form; none during a multi-patient pick.
    void formMessage() {
        // Form 000001 exists both in the table and in the formNames map.
        QVERIFY(exec(*m_dm, "INSERT INTO ACADFPGT (CODIGO, NOME) VALUES ('000001', 'Pix')"));
        // The names of known forms by code; a paid entry whose code is absent here gets the
        // message.
        m_pag->formNames = [] {
            return QHash<QString, QString>{{"000001", "Pix"}};
        };
        int picks = 0;
        // Counts how often the rules send the user to pick a form.
        m_pag->selectForm = [&picks] {
            ++picks;
        };
        addEntry("000001", "Ana", 10000, qint64(0), QDate(2024, 2, 1), QDate(2024, 2, 1));
        showAll();
        TDataSet& ds = m_pag->QryPgm();
        // Editing the current entry: it has 500 paid but no form yet.
        ds.Edit();
        ds.setFieldValue("ValorPago", qint64(500));
        // Returns to the rules after the change; here it must show the message once, ask for a
        // form and date the payment today.
        m_pag->updateData(ds);
        QCOMPARE(picks, 1);
        QCOMPARE(m_script.asked().size(), 1);
        QCOMPARE(m_script.asked().first().message.text,
                 QString("É necessário selecionar a forma de pagamento!"));
        QCOMPARE(ds.FieldByName("DataPagto").toDate(), QDate::currentDate());
        // A known form leaves nothing to ask.
        ds.setFieldValue("CodFPagto", "000001");
        m_pag->updateData(ds);
        // Two codes in CodList is a multi-patient pick, during which a missing form is not
        // reported.
        m_pag->CodList = QStringList{"000001", "000002"};
        ds.setFieldValue("CodFPagto", QVariant());
        m_pag->updateData(ds);
        // picks is still 1 afterwards: neither the known form nor the pick asked again.
        m_pag->CodList.clear();
        QCOMPARE(picks, 1);
        // Discards the edit so nothing is stored.
        ds.Cancel();
    }

    // Two workstations pay one entry: the second one's post finds the entry changed (or
    // deleted), stores nothing and keeps what was typed; both paying in full, one wins.
    void twoStationsPay_data() {
        // Paid values by workstation A and B, the EngineCondition B's post must raise and the
        // classifyError rule it maps to.
        QTest::addColumn<qint64>("aPays"); // -1: A deletes the entry
        QTest::addColumn<qint64>("bPays");
        QTest::addColumn<int>("condition");
        QTest::addColumn<int>("rule");
        QTest::newRow("50 then 30")
            << qint64(5000) << qint64(3000) << int(EngineCondition::EditChanged) << 7;
        // B loses even when it writes the same 10000 A already stored: the conflict comes from the
        // row having changed since B read it, not from the values differing.
        QTest::newRow("both in full")
            << qint64(10000) << qint64(10000) << int(EngineCondition::EditChanged) << 7;
        // A deletes the entry instead; B's post then meets a deleted row.
        QTest::newRow("deleted") << qint64(-1) << qint64(3000) << int(EngineCondition::EditDeleted)
                                 << 8;
    }
    // B is a second TDM and TPagamentos on the same database file, without access control.
    void twoStationsPay() {
        QFETCH(qint64, aPays);
        QFETCH(qint64, bPays);
        QFETCH(int, condition);
        QFETCH(int, rule);
        const qint64 key =
            addEntry("000001", "Ana", 10000, qint64(0), QDate(2024, 2, 1), QDate(2024, 2, 1));
        // Not reset by cleanup; it exists only within this test.
        TDM other;
        QVERIFY(other.ConfigDB(m_path));
        TPagamentos b(other, nullptr);
        b.install();
        b.year = 2024;
        PaymentFilter f;
        f.year = 2024;
        m_pag->FiltraPagtos(f);
        b.FiltraPagtos(f);
        // Both read the entry, then A stores its payment (or deletes the entry).
        QVERIFY(b.QryPgm().Locate("Chave", key));
        QCOMPARE(b.QryPgm().FieldByName("ValorPago").toLongLong(), 0);
        // A acts on its current entry, the only one loaded.
        TDataSet& a = m_pag->QryPgm();
        if (aPays < 0) {
            // The one entry has no charge or series, so no script answer is queued.
            m_pag->excluir();
        } else {
            a.Edit();
            a.setFieldValue("ValorPago", aPays);
            a.Post();
        }
        TDataSet& bds = b.QryPgm();
        // B's edit starts from the 0 it read before A's change.
        bds.Edit();
        bds.setFieldValue("ValorPago", bPays);
        EngineCondition got = EngineCondition::None;
        try {
            // The conflict must come out of the post as a DataError carrying its condition.
            bds.Post();
        } catch (const DataError& e) {
            got = e.condition();
        }
        QCOMPARE(int(got), condition);
        // Maps the condition through B's SQL dialect and then to a rule with no extra context.
        const std::optional<ErrorInfo> info =
            describeDataError(other.dialect(), DataError(QStringLiteral("x"), got));
        QVERIFY(info);
        QCOMPARE(classifyError(*info, {}).rule, rule);
        if (aPays >= 0)
            QCOMPARE(scalar(*m_dm, "SELECT ValorPago FROM PAGAMENTOS").toLongLong(), aPays);
        else
            QCOMPARE(scalar(*m_dm, "SELECT COUNT(*) FROM PAGAMENTOS").toInt(), 0);
        // B's dataset stays in Edit with its typed value, so that value is not lost.
        QCOMPARE(bds.State(), DataSetState::Edit);
        QCOMPARE(bds.FieldByName("ValorPago").toLongLong(), bPays);
        bds.Cancel();
    }

    // A multi-row status command that meets a changed row stores none of them.
    void statusConflictChangesNothing() {
        // Two entries, both with nothing paid.
        const qint64 a =
            addEntry("000001", "Ana", 10000, qint64(0), QDate(2024, 2, 1), QDate(2024, 2, 1));
        const qint64 b =
            addEntry("000002", "Bia", 10000, qint64(0), QDate(2024, 2, 2), QDate(2024, 2, 2));
        showAll();
        // Both rows are read before another workstation pays Bia's.
        QCOMPARE(m_pag->QryPgm().value(1, m_pag->QryPgm().fieldIndex("NomeCli")).toString(),
                 QString("Bia"));
        TDM other;
        QVERIFY(other.ConfigDB(m_path));
        // Another connection pays 100 on Bia's row after this one has read it.
        QVERIFY(exec(other, "UPDATE PAGAMENTOS SET ValorPago = 100 WHERE Chave = ?", {b}));
        m_pag->chooseForm = [] {
            return std::optional<QString>(QString("000001"));
        };
        // Both rows selected, so the command tries to write both in one unit.
        m_pag->selected = {a, b};
        m_script.answerChoice(1);
        bool failed = false;
        try {
            // Must fail with EditChanged on Bia's row.
            m_pag->definirPago();
        } catch (const DataError& e) {
            failed = e.condition() == EngineCondition::EditChanged;
        }
        QVERIFY(failed);
        // Ana's row, written before the conflict, is unchanged: the unit stores none of its rows.
        QCOMPARE(
            scalar(*m_dm, "SELECT ValorPago FROM PAGAMENTOS WHERE Chave = ?", {a}).toLongLong(), 0);
        QCOMPARE(
            scalar(*m_dm, "SELECT ValorPago FROM PAGAMENTOS WHERE Chave = ?", {b}).toLongLong(),
            100);
        // The failed command leaves the dataset in Browse.
        QCOMPARE(m_pag->QryPgm().State(), DataSetState::Browse);
    }

    // No patient registered: the question (Yes registers patients) or, without the right to
    // register them, "Lista Vazia"; the window is not shown either way.
    void openingWithoutPatients_data() {
        // mayRegister is the right to register patients; answer replies to the question; the
        // counts are the expected registerPatients and listEmpty calls.
        QTest::addColumn<bool>("mayRegister");
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("registered");
        QTest::addColumn<int>("emptyNotices");
        QTest::newRow("Yes") << true << int(mrYes) << 1 << 0;
        QTest::newRow("No") << true << int(mrNo) << 0 << 0;
        QTest::newRow("no right to register") << false << int(mrYes) << 0 << 1;
    }
    void openingWithoutPatients() {
        QFETCH(bool, mayRegister);
        QFETCH(int, answer);
        QFETCH(int, registered);
        QFETCH(int, emptyNotices);
        int registers = 0;
        int notices = 0;
        int windows = 0;
        // No patient is added in this test, so opening finds the list empty.
        m_pag->clientesAllowed = [mayRegister] {
            return mayRegister;
        };
        m_pag->registerPatients = [&registers] {
            ++registers;
        };
        m_pag->listEmpty = [&notices] {
            ++notices;
        };
        m_pag->showWindow = [&windows](const QString&) {
            ++windows;
        };
        // Only queued when the question will be asked; without the right nothing is asked.
        if (mayRegister)
            m_script.answerMessage(answer);
        // An empty PaymentsOpening; the window must not open, so this is false.
        QVERIFY(!m_pag->abrePagamentos({}));
        QCOMPARE(registers, registered);
        QCOMPARE(notices, emptyNotices);
        QCOMPARE(windows, 0);
        // At most one question, and none without the right.
        QCOMPARE(m_script.asked().size(), mayRegister ? 1 : 0);
        if (mayRegister)
            QCOMPARE(m_script.asked().first().message.text,
                     QString("É necessário cadastrar clientes antes de começar a controlar "
                             "pagamentos! Deseja cadastrar clientes agora?"));
    }

    // With patients: no right refuses; otherwise the access line, then the window in general
    // or appointment mode, or the empty board's notice.
    void opening_data() {
        // from is where the window is opened from; right answers mayControlPayments; consulta is
        // the expected shown consultation ("" general mode, "-" nothing shown); line is the
        // expected access line, empty for none.
        QTest::addColumn<int>("from");
        QTest::addColumn<bool>("right");
        QTest::addColumn<QString>("consulta"); // "-": no window
        QTest::addColumn<QString>("line");
        // Refused before any access line is written.
        QTest::newRow("no right") << int(PaymentsOpening::From::Menu) << false << "-"
                                  << "";
        QTest::newRow("menu") << int(PaymentsOpening::From::Menu) << true << ""
                              << "Acessou o ítem \"Controle de Pagamentos\" no menu "
                                 "\"Secretaria/Cobranças\" o usuário: ana nome: Ana Souza";
        QTest::newRow("booking") << int(PaymentsOpening::From::Booking) << true << "17"
                                 << "Acessou o botão \"Emitir Boleto, Carnê ou Recibo\" no "
                                    "\"Agendamento\" o usuário: ana nome: Ana Souza";
        // The patient's apostrophe appears doubled inside the quoted name in the stored line.
        QTest::newRow("board") << int(PaymentsOpening::From::Board) << true << "17"
                               << "Acessou o botão \"Emitir Boleto, Carnê ou Recibo\" para o "
                                  "agendamento registrado para 'Ana D''Ávila' programado para o "
                                  "dia '05/03/2024' com o(a) profissional 'Dra. Lia' o usuário: "
                                  "ana nome: Ana Souza";
        // An access line is written but no window shows; emptyBoard is called instead.
        QTest::newRow("empty board") << int(PaymentsOpening::From::EmptyBoard) << true << "-"
                                     << "Acessou o ítem \"Controle de Pagamentos\" no menu "
                                        "\"Movimentação\" o usuário: ana nome: Ana Souza";
    }
    // The patient's name has an apostrophe so the board row's line shows how quotes are written
    // into it.
    void opening() {
        QFETCH(int, from);
        QFETCH(bool, right);
        QFETCH(QString, consulta);
        QFETCH(QString, line);
        QVERIFY(addPatient("000001", "Ana D'Ávila"));
        AccessControl access(*m_dm);
        logInAna(access);
        makeRules(&access);
        // Replaces the payments right with the row's value.
        m_pag->mayControlPayments = [right] {
            return right;
        };
        QStringList shown;
        int emptyBoards = 0;
        // While the window is shown, another workstation can still save.
        TDM other;
        QVERIFY(other.ConfigDB(m_path));
        bool otherSaved = false;
        // Records which consultation the window got and, while it is shown, writes through the
        // other connection; otherSaved must be true every time the window is shown.
        m_pag->showWindow = [&shown, &other, &otherSaved](const QString& c) {
            shown << c;
            otherSaved = exec(other, "UPDATE PACIENTE SET PAC_PACIENTE = PAC_PACIENTE");
        };
        // Counts the empty board's notice.
        m_pag->emptyBoard = [&emptyBoards] {
            ++emptyBoards;
        };
        // Every opening carries consultation 17 and Ana's details; only some sources use them.
        PaymentsOpening o;
        o.from = PaymentsOpening::From(from);
        o.consulta = "17";
        o.patient = {"000001", "Ana D'Ávila"};
        o.date = "05/03/2024";
        o.professional = "Dra. Lia";
        // abrePagamentos returns true only when the window was shown.
        QCOMPARE(m_pag->abrePagamentos(o), consulta != "-");
        QCOMPARE(shown, consulta == "-" ? QStringList() : QStringList{consulta});
        // The other workstation must be able to save exactly when the window was shown.
        QCOMPARE(otherSaved, !shown.isEmpty());
        // The empty board's notice appears only for From::EmptyBoard.
        QCOMPARE(emptyBoards, o.from == PaymentsOpening::From::EmptyBoard ? 1 : 0);
        QStringList lines;
        for (const QVariantList& r : rows(*m_dm, "SELECT MSG FROM UCTabLog WHERE NIVEL = 0 AND "
                                                 "MSG LIKE 'Acessou%'"))
            lines << r.at(0).toString();
        QCOMPARE(lines, line.isEmpty() ? QStringList() : QStringList{line});
        // A refused opening ends with the denial message as its last question.
        if (!right) {
            QCOMPARE(m_script.asked().last().message.text,
                     QString("Usuário não autorizado, acesso negado!"));
        }
        // Appointment mode keeps the appointment's patient for new entries.
        QCOMPARE(m_pag->consultaPatient.code,
                 consulta.isEmpty() || consulta == "-" ? QString() : QString("000001"));
    }
};

// The .moc include after it is needed because the Q_OBJECT class is declared in this .cpp file.
TAVORINE_TEST_MAIN(TestPagamentos)
#include "tst_pagamentos.moc"
