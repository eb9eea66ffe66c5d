/*
 * Tests the birthday listing: the days-in-month helper, BirthdayDialog's day and month boxes, the
 * PrintListAniverOPC menu command and the browse window's RelatOPC options. Before each test, init
 * installs a cleared ScriptedInteraction to answer the program's questions and builds a fresh
 * TComponentes with its option lists. For rows whose tag is absent or contains a colon, init also
 * opens a new database holding one covenant and three patients. The command tests swap
 * ReportCatalogue's askBirthday and preview hooks for lambdas, so no window opens and every
 * dialog, preview and message is recorded for comparison. cleanup releases the data module before
 * the controller, then removes the interaction and drops the test databases.
 */
#include "data/datatestsupport.h"

#include "core/listcomp.h"
#include "core/scriptedinteraction.h"
#include "data/base.h"
#include "data/dataset.h"
#include "data/dialect.h"
#include "reports/catalogue/birthdaydialog.h"
#include "reports/catalogue/cataloguecommands.h"
#include "reports/catalogue/reportmessages.h"

#include "support/testmain.h"

#include <QAction>
#include <QComboBox>
#include <QPushButton>
#include <QSpinBox>
#include <QSqlQuery>
#include <QTimer>

using namespace catalogue;

class TestBirthdays : public QObject {
    Q_OBJECT

    ScriptedInteraction m_script;
    // Null during the monthDays rows, whose tags have no colon; init sets it for every other test,
    // dialogs included, since a test without data has a null tag.
    std::unique_ptr<TDM> m_dm;
    std::unique_ptr<TComponentes> m_controller;

    // Passes each bound value through the dialect's toDatabase before ProcessaSQL, so QDate and
    // text values go in the active engine's form. The boolean result is meant to be wrapped in
    // QVERIFY.
    bool exec(const QString& sql, const QVariantList& values = {}) {
        QSqlQuery q = m_dm->newQuery();
        QVariantList bound;
        for (const QVariant& v : values)
            bound << m_dm->dialect().toDatabase(v);
        return m_dm->ProcessaSQL(q, sql, true, bound);
    }

private slots:
    void init() {
        m_script.clear();
        setInteraction(&m_script);
        // The controller of the run is the first one alive: the last test's goes first.
        m_controller.reset();
        m_controller = std::make_unique<TComponentes>();
        loadOptionLists(*m_controller);
        // A null tag means a test without data rows; tags with a colon come from engineRow. Only
        // these rows get a database.
        if (QTest::currentDataTag() == nullptr ||
            QString::fromLatin1(QTest::currentDataTag()).contains(QLatin1Char(':'))) {
            TAVORINE_USE_ENGINE_OF_ROW();
            m_dm = std::make_unique<TDM>();
            QVERIFY(m_dm->ConfigDB(freshDatabasePath(QStringLiteral("birthdays.ABS"))));
            QVERIFY(exec("INSERT INTO CONVENIO (CON_CODCONVENIO, CON_CONVENIO) VALUES "
                         "('000001', 'UNIMED')"));
            // Two births fall in March (days 9 and 15) and one on 29 February. This is why the
            // command rows expect 1 for 9 March, 2 for the whole of March, 1 for 29 February and
            // nothing for 10 March or August.
            for (const auto& [code, name, birth] :
                 {std::tuple{"000001", "ANA", QDate(1980, 3, 9)},
                  std::tuple{"000002", "BIA", QDate(1990, 3, 15)},
                  std::tuple{"000003", "CAIO", QDate(1996, 2, 29)}})
                QVERIFY(exec("INSERT INTO PACIENTE (PAC_CODPACIENTE, PAC_CODCONVENIO, "
                             "PAC_PACIENTE, PAC_DATANASCIMENTO, PAC_NOMEBUSCA) VALUES "
                             "(?, '000001', ?, ?, ?)",
                             {code, name, birth, QString::fromLatin1(name)}));
        }
    }
    void cleanup() {
        m_dm.reset();
        m_controller.reset();
        setInteraction(nullptr);
        dropTestDatabases();
    }

    // The February rows cover the leap rule: 2028 is divisible by 4 and gives 29, while 2100 is
    // divisible by 100 but not by 400 and gives 28.
    void monthDays_data() {
        QTest::addColumn<int>("month");
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("days");
        QTest::newRow("fevereiro de 2026") << 2 << 2026 << 28;
        QTest::newRow("fevereiro de 2028") << 2 << 2028 << 29;
        QTest::newRow("fevereiro de 2100") << 2 << 2100 << 28;
        QTest::newRow("abril") << 4 << 2026 << 30;
        QTest::newRow("junho") << 6 << 2026 << 30;
        QTest::newRow("setembro") << 9 << 2026 << 30;
        QTest::newRow("novembro") << 11 << 2026 << 30;
        QTest::newRow("janeiro") << 1 << 2026 << 31;
        QTest::newRow("dezembro") << 12 << 2026 << 31;
    }
    void monthDays() {
        QFETCH(int, month);
        QFETCH(int, year);
        QFETCH(int, days);
        QCOMPARE(daysInMonth(month, year), days);
    }

    // Opens on today; choosing a month lowers the day to its last (February by the current
    // year); a day of 0 counts as 1.
    void dialogDay() {
        // Opening on 31 January gives {31, 1}. Switching to February in 2026 lowers 31 to 28,
        // April caps the day box at 30, and a 30 chosen there stays 30 on the way back to January,
        // whose maximum rises to 31 again.
        BirthdayDialog dialog(true, QDate(2026, 1, 31));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Aniversariantes"));
        QCOMPARE(dialog.size(), QSize(210, 105));
        QCOMPARE(dialog.monthBox()->count(), 12);
        QCOMPARE(dialog.monthBox()->itemText(0), QStringLiteral("Janeiro"));
        QCOMPARE(dialog.monthBox()->itemText(2), QStringLiteral("Março"));
        QCOMPARE(dialog.monthBox()->itemText(11), QStringLiteral("Dezembro"));
        QCOMPARE(dialog.choice(), (BirthdayChoice{31, 1}));
        dialog.monthBox()->setCurrentIndex(1);
        QCOMPARE(dialog.choice(), (BirthdayChoice{28, 2}));
        dialog.monthBox()->setCurrentIndex(3);
        QCOMPARE(dialog.dayBox()->maximum(), 30);
        dialog.dayBox()->setValue(30);
        dialog.monthBox()->setCurrentIndex(0);
        QCOMPARE(dialog.choice(), (BirthdayChoice{30, 1}));
        QVERIFY(dialog.dayBox()->maximum() == 31);
        dialog.dayBox()->setValue(0);
        QCOMPARE(dialog.choice(), (BirthdayChoice{1, 1}));
        QVERIFY(dialog.okButton()->isDefault());

        // Opened in 2028, so February offers 29 days and 31 is lowered only to 29.
        BirthdayDialog leap(true, QDate(2028, 5, 31));
        leap.monthBox()->setCurrentIndex(1);
        QCOMPARE(leap.choice(), (BirthdayChoice{29, 2}));
    }

    void dialogMonthOnly() {
        // Without a day, the dialog has no day box and is 48 pixels narrower (162 against 210),
        // and the choice's day is nullopt.
        BirthdayDialog dialog(false, QDate(2026, 7, 4));
        QVERIFY(dialog.dayBox() == nullptr);
        QCOMPARE(dialog.size(), QSize(162, 105));
        QCOMPARE(dialog.choice(), (BirthdayChoice{std::nullopt, 7}));
        // OK gives the choice; closing cancels.
        QTimer::singleShot(0, &dialog, [&dialog] { dialog.okButton()->click(); });
        QCOMPARE(dialog.run(), std::optional<BirthdayChoice>(BirthdayChoice{std::nullopt, 7}));
        QTimer::singleShot(0, &dialog, [&dialog] { dialog.close(); });
        QCOMPARE(dialog.run(), std::nullopt);
    }

    // The menu command: the chooser, the dialog of that variant, the listing or the message.
    void command_data() {
        // Option 0 asks for a day, option 1 for a whole month.
        QTest::addColumn<int>("option"); // -1: the chooser cancelled
        QTest::addColumn<bool>("asked");
        QTest::addColumn<int>("day"); // what the dialog answers; -1: cancelled
        QTest::addColumn<int>("month");
        QTest::addColumn<int>("rows"); // -1: nothing previewed
        QTest::addColumn<QString>("message");
        const QString none = QString();
        const QString notFound = QStringLiteral("Dados não encontrados para o relatório!");
        for (const QString& engine : testEngines()) {
            engineRow(engine, "dia 9 de março") << 0 << true << 9 << 3 << 1 << none;
            engineRow(engine, "29 de fevereiro") << 0 << true << 29 << 2 << 1 << none;
            // The day 0 is ignored: for a month the askBirthday stub answers with no day.
            engineRow(engine, "mês de março") << 1 << true << 0 << 3 << 2 << none;
            engineRow(engine, "mês sem aniversários") << 1 << true << 0 << 8 << -1 << notFound;
            engineRow(engine, "dia sem aniversários") << 0 << true << 10 << 3 << -1 << notFound;
            // With the chooser cancelled, no dialog is shown, nothing is previewed and no message
            // is given.
            engineRow(engine, "opções canceladas") << -1 << false << 0 << 0 << -1 << none;
            // With the dialog cancelled, no preview runs and no message is given.
            engineRow(engine, "diálogo cancelado") << 1 << true << -1 << 0 << -1 << none;
        }
    }
    void command() {
        QFETCH(int, option);
        QFETCH(bool, asked);
        QFETCH(int, day);
        QFETCH(int, month);
        QFETCH(int, rows);
        QFETCH(QString, message);
        // An option below zero becomes nullopt, which plays a cancelled chooser.
        m_script.answerChoice(option < 0 ? std::nullopt : std::optional<int>(option));
        QStringList logged;
        // The lambda captures the local list by reference, so it is reset to null at the end of
        // the test.
        m_dm->LogAccess = [&](const QString& item, const QString& menu) {
            logged.append(item + QLatin1Char('|') + menu);
        };
        ReportCatalogue catalogue(*m_dm);
        QList<bool> dialogs;
        // Records whether a day was asked for, then answers with the row's day and month, or with
        // nullopt when the row's day is -1.
        catalogue.askBirthday = [&](bool withDay) -> std::optional<BirthdayChoice> {
            dialogs.append(withDay);
            if (day < 0)
                return std::nullopt;
            return BirthdayChoice{withDay ? std::optional<int>(day) : std::nullopt, month};
        };
        QList<int> previewed;
        // Runs the report and counts items named DBPAC_PACIENTE over all pages, one for each
        // patient printed. Returning true plays a preview that succeeded.
        catalogue.preview = [&](const report::ReportEngine& engine) {
            const report::RunResult result = engine.run();
            int lines = 0;
            for (const report::Page& page : result.document.pages)
                for (const report::PageItem& item : page.items)
                    lines += item.name == QLatin1String("DBPAC_PACIENTE") ? 1 : 0;
            previewed.append(lines);
            return true;
        };
        const bool printed = catalogue.PrintListAniverOPC();
        // The command reports success only in the rows where a preview ran.
        QCOMPARE(printed, rows >= 0);
        // The access is logged exactly once on every row, including the cancelled ones.
        QCOMPARE(logged, QStringList{"Aniversariantes|Relatórios/Clientes"});
        QCOMPARE(m_script.asked().first().choice.listName, QStringLiteral("PrintListAniverOPC"));
        // The dialog is asked for once, with a day exactly when option 0 was chosen.
        QCOMPARE(dialogs, asked ? QList<bool>{option == 0} : QList<bool>());
        QCOMPARE(previewed, rows >= 0 ? QList<int>{rows} : QList<int>());
        QStringList messages;
        for (const ScriptedInteraction::Question& q : m_script.asked())
            if (q.kind == ScriptedInteraction::Kind::Message)
                messages.append(q.message.text);
        QCOMPARE(messages, message.isEmpty() ? QStringList() : QStringList{message});
        m_dm->LogAccess = nullptr;
    }

    // The browse window's report options: birthdays of a day or of a month, the appointments
    // of the patient in front, the parts the program lacks said so; other kinds do nothing.
    void browseOptions_data() {
        // The option is the index answered to the PrintCliOPC chooser.
        QTest::addColumn<int>("option");
        QTest::addColumn<QString>("outcome");
        const QString unavailable = routeUnavailableMessage();
        for (const QString& engine : testEngines()) {
            engineRow(engine, "aniversariantes do dia") << 7 << "dialog day";
            engineRow(engine, "aniversariantes do mês") << 8 << "dialog month";
            // The appointments route receives the code of the patient at the current record.
            engineRow(engine, "atendimentos marcados") << 3 << "appointments 000002";
            engineRow(engine, "prontuário") << 0 << unavailable;
            engineRow(engine, "e-mail") << 9 << unavailable;
        }
    }
    void browseOptions() {
        QFETCH(int, option);
        QFETCH(QString, outcome);
        // The dataset is registered as TBPacient, opened and positioned on 000002. The RelHorMarq
        // action's data carries that code, as the handler below reads it.
        TDataSet* patients =
            m_dm->addDataSet(QStringLiteral("TBPacient"), QStringLiteral("PACIENTE"));
        m_dm->TBPacient = patients;
        patients->Open();
        QVERIFY(patients->Locate(QStringLiteral("PAC_CODPACIENTE"), QStringLiteral("000002")));
        ReportCatalogue catalogue(*m_dm);
        QStringList outcomes;
        catalogue.askBirthday = [&](bool withDay) -> std::optional<BirthdayChoice> {
            outcomes << (withDay ? QStringLiteral("dialog day") : QStringLiteral("dialog month"));
            // Answering nullopt ends the birthday path after the dialog, so the only outcome
            // recorded is which dialog was asked for.
            return std::nullopt;
        };
        m_controller->setHandler(QStringLiteral("RelHorMarq"), [&] {
            outcomes << QStringLiteral("appointments ") +
                            m_controller->action(QStringLiteral("RelHorMarq"))->data().toString();
        });
        // A kind other than "Cliente" returns false before any question is asked.
        QVERIFY(!catalogue.RelatOPC(QStringLiteral("Cobranca")));
        QVERIFY(m_script.asked().isEmpty());
        m_script.answerChoice(option);
        catalogue.RelatOPC(QStringLiteral("Cliente"));
        QCOMPARE(m_script.asked().first().choice.listName, QStringLiteral("PrintCliOPC"));
        // Messages are appended after the handler and dialog outcomes, so each row must produce
        // exactly one outcome of any kind.
        for (const ScriptedInteraction::Question& q : m_script.asked())
            if (q.kind == ScriptedInteraction::Kind::Message)
                outcomes << q.message.text;
        QCOMPARE(outcomes, QStringList{outcome});
        // Cleared before cleanup releases the data module.
        m_dm->TBPacient = nullptr;
    }
};

TAVORINE_TEST_MAIN(TestBirthdays)
#include "tst_birthdays.moc"
