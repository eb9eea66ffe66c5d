/*
 * Tests the record-browsing window TBuscWin and its BuscSession against a fresh database that init
 * fills with two plans, two professionals, six patients and six appointments. Most tests schedule
 * a step with whenShown and then call NewBuscWin through openPatients, which blocks in the
 * window's own loop until it closes. The step drives the widgets (the tab bars PagS, PagI and
 * PagD, the combos, the search edit and the buttons) and reads the session's grid. Other tests
 * build a BuscSession without a window, or check the SQL text and parameters from planBusca. A
 * scripted interaction answers message boxes and records them, and the controller's fields carry
 * the selection list and the active-window count between the window and the test.
 */
#include "data/datatestsupport.h"

#include "core/listcomp.h"
#include "core/scriptedinteraction.h"
#include "data/base.h"
#include "registers/buscsession.h"
#include "registers/nbuscwin.h"
#include "ui/mainwindowface.h"

#include "support/testmain.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QSqlQuery>
#include <QTabBar>
#include <QTableView>
#include <QTimer>

namespace {

// Runs `step` on the innermost browse window once it is shown and its tabs are filled;
// closes the window with Cancel when the step leaves it open (also after a failed check, and
// when the window was hidden without ending).
void whenShown(std::function<void(TBuscWin&)> step) {
    // The zero-delay timer fires only once an event loop runs, which happens inside the modal
    // window the caller opens right after scheduling. The window found then is the newest one, so
    // nested calls each reach their own window.
    QTimer::singleShot(0, [step] {
        TBuscWin* w = activeBuscWin();
        // With no browse window active the step never runs. Tests that need the step set a flag
        // inside it and check that flag afterwards.
        if (w == nullptr)
            return;
        // The step or the window itself may delete the window; the QPointer then becomes null, so
        // the code below never touches a destroyed object.
        QPointer<TBuscWin> guard(w);
        bool finished = false;
        // Records whether the window ended during the step, for example through OK or Cancel, so
        // it is not ended a second time.
        QObject::connect(w, &QDialog::finished, w, [&finished] { finished = true; });
        const bool ready =
            QTest::qWaitFor([&] { return guard == nullptr || guard->abasReady(); }, 10000);
        // qFail records the failure without leaving this lambda, so the window is still closed
        // below and the modal call can return.
        if (!ready)
            QTest::qFail("the tab filling did not end", __FILE__, __LINE__);
        else if (guard != nullptr)
            step(*guard);
        // done(Rejected) makes the blocking open call return false, so the test body continues
        // after openPatients.
        if (guard != nullptr && !finished) {
            guard->show();
            guard->done(QDialog::Rejected);
        }
    });
}

// A main window of the given width, as the program's main window registers itself.
class FakeMainWindow : public QMainWindow, public MainWindowFace {
public:
    // Only the width matters to these tests; every other method of the face does nothing or
    // reports false.
    explicit FakeMainWindow(int width) { resize(width, 600); }
    QMainWindow* mainWindow() override { return this; }
    QAction* menuEntry(const QString&) const override { return nullptr; }
    void setEntryAllowed(const QString&, bool) override {}
    void MenuButVisiv() override {}
    bool boardsCreated() const override { return false; }
    bool scalingOn() const override { return false; }
};

// Scans every grid row for the key and returns the first row holding it, or -1 when none does,
// which is what goneRecordOpensNothing expects after a deletion.
int rowOf(BuscSession& s, const QString& code) {
    for (int r = 0; r < s.grid().RecordCount(); ++r)
        if (s.keyAt(r) == code)
            return r;
    return -1;
}

// Tabs are matched by their data, not their text, and -1 is returned when no tab carries that
// caption.
int tabIndex(const QTabBar* bar, const QString& caption) {
    for (int i = 0; i < bar->count(); ++i)
        if (bar->tabData(i).toString() == caption)
            return i;
    return -1;
}

// The codes are sorted so comparisons do not depend on the order the grid shows.
QStringList gridCodes(BuscSession& s) {
    QStringList codes;
    for (int r = 0; r < s.grid().RecordCount(); ++r)
        codes << s.keyAt(r);
    codes.sort();
    return codes;
}

} // namespace

class TestBuscWin : public QObject {
    Q_OBJECT

    std::unique_ptr<TComponentes> m_controller;
    // Data module that owns the datasets and the connection; init creates a new one on a fresh
    // file for each test.
    std::unique_ptr<TDM> m_dm;
    // Holds queued answers for messages and questions and records every one the window shows.
    // ScopedInteraction installs it for the current test.
    ScriptedInteraction m_script;
    std::unique_ptr<ScopedInteraction> m_scope;

    // Runs a parameterised statement through the data module and fails the test, naming the SQL,
    // if the data module reports failure.
    void exec(const QString& sql, const QVariantList& params) {
        QSqlQuery q = m_dm->newQuery();
        QVERIFY2(m_dm->ProcessaSQL(q, sql, true, params), qPrintable(sql));
    }

    // The controller's browse state: the active-window count, the selection list and the flag that
    // turns on selection.
    BuscWinControl& ctl() { return buscWinControl(*m_controller); }

    // Opens the patient window modally on TBPacient and returns whether a record was chosen.
    // codigo or nome positions the window at the start. coluna picks the first search field: 1
    // gives the code and 0 the name, as the tests show. multReg turns on multiple selection, and
    // winNum is the nesting level that WinAtivo reports while the window is open.
    bool openPatients(const QString& codigo, const QString& nome, int coluna, bool multReg = false,
                      int winNum = 1) {
        return NewBuscWin(*m_dm->TBPacient, codigo, nome, coluna, QStringLiteral("Cliente"),
                          QStringLiteral("&Relatórios"), true, false, true, multReg, 0, 0, winNum);
    }

private slots:
    // Each test starts on a new database file, so rows added or tables dropped by one test never
    // reach the next.
    void init() {
        m_controller = std::make_unique<TComponentes>();
        m_dm = std::make_unique<TDM>();
        QVERIFY(m_dm->ConfigDB(freshDatabasePath(QStringLiteral("busc.ABS"))));
        // The browse handlers are registered on the controller before any window opens.
        registerBrowse(*m_controller, *m_dm);
        m_script.clear();
        // The script is cleared before a new scope installs it, so answers and records left by the
        // previous test are gone.
        m_scope = std::make_unique<ScopedInteraction>(&m_script);
        exec("INSERT INTO CONVENIO VALUES (?, ?)", {"000101", "Plano Azul"});
        exec("INSERT INTO CONVENIO VALUES (?, ?)", {"000102", "Plano Verde"});
        const QString med = "INSERT INTO MEDICO (MED_CODMEDICO, MED_CODESPECIALIDADE, MED_MEDICO, "
                            "MED_SEXO) VALUES (?, ?, ?, ?)";
        exec(med, {"000001", "000001", "Ana Prado", "F"});
        exec(med, {"000002", "000001", "Bruno O'Reis", "M"});
        const QString pac = "INSERT INTO PACIENTE (PAC_CODPACIENTE, PAC_CODCONVENIO, PAC_PACIENTE, "
                            "PAC_SEXO, PAC_ESTADO, PAC_DATANASCIMENTO) VALUES (?, ?, ?, ?, ?, ?)";
        // Two patients share the name Maria Souza (000003 and 000006). In name order, plan_data
        // expects 000006 before 000003.
        exec(pac, {"000001", "000101", "Zélia Campos", "F", "SP", QDate(1970, 1, 2)});
        exec(pac, {"000002", "000102", "Marcos Lima", "M", "RJ", QDate(1985, 3, 4)});
        exec(pac, {"000003", "000101", "Maria Souza", "F", "SP", QDate(1990, 5, 6)});
        exec(pac, {"000004", "000102", "Mariana Dias", "F", "MG", QDate(2001, 7, 8)});
        exec(pac, {"000005", "000101", "Artur Nunes", "M", "RJ", QDate(1960, 9, 10)});
        exec(pac, {"000006", "000102", "Maria Souza", "F", "SP", QDate(1950, 11, 12)});
        // n numbers the appointments from 1 to 6 and also gives each one its day in January 2024.
        // Patient 000006 has no appointment, so no professional's tab lists her.
        const QString age = "INSERT INTO AGENDACONSULTA VALUES (?, ?, ?, ?, ?, ?, ?, ?)";
        // Ana: 1, 2, 3 (3 twice); Bruno: 4, 5.
        int n = 0;
        for (const auto& [pat, med2] : QList<QPair<QString, QString>>{{"000001", "000001"},
                                                                      {"000002", "000001"},
                                                                      {"000003", "000001"},
                                                                      {"000003", "000001"},
                                                                      {"000004", "000002"},
                                                                      {"000005", "000002"}})
            exec(age,
                 {pat, ++n, med2, QDate(2024, 1, n), "08:00 a 08:30", "NAO", "Marcada", "000001"});
    }

    // Destroys objects in reverse order of creation: first the scope that uses the script, then
    // the data module, then the controller the handlers were registered on.
    void cleanup() {
        m_scope.reset();
        m_dm.reset();
        m_controller.reset();
    }

    // Opening on a code and pressing OK at once returns that patient.
    void okAtOnceOnCode() {
        // Starts true and is set to false inside the step. If the step never runs, the value stays
        // true and the check after the call fails.
        bool okEnabledAtStart = true;
        whenShown([&](TBuscWin& w) {
            okEnabledAtStart = false;
            QVERIFY(w.ButO->isEnabled());
            QCOMPARE(w.session().currentKey(), QStringLiteral("000004"));
            w.ButO->click();
        });
        QVERIFY(openPatients("000004", {}, 1));
        QVERIFY(!okEnabledAtStart);
        QCOMPARE(m_dm->TBPacient->FieldByName("PAC_CODPACIENTE").toString(),
                 QStringLiteral("000004"));
        // Closing the only window brings the active-window count back to zero.
        QCOMPARE(ctl().WinAtivo, 0);
    }

    // A lower-case prefix positions on the first patient, in the table's order, whose name
    // starts with it; Cancel returns false.
    void namePrefixAnyCase() {
        // The expected code is taken from the table's own row order rather than written down,
        // because that order decides which of the three names starting with "Mari" comes first.
        TDataSet& t = *m_dm->TBPacient;
        t.Open();
        QString expected;
        for (int r = 0; r < t.RecordCount() && expected.isEmpty(); ++r)
            if (t.value(r, t.fieldIndex("PAC_PACIENTE"))
                    .toString()
                    .startsWith(QStringLiteral("MARI"), Qt::CaseInsensitive))
                expected = t.value(r, t.fieldIndex("PAC_CODPACIENTE")).toString();
        QString seen;
        whenShown([&](TBuscWin& w) { seen = w.session().currentKey(); });
        // The step only records the key and leaves the window open, so whenShown cancels it and
        // the call returns false.
        QVERIFY(!openPatients({}, QStringLiteral("mari"), 0));
        QCOMPARE(seen, expected);
        QVERIFY(!expected.isEmpty());
    }

    // The "Código" search field puts the code column first and limits the search box.
    void codeSearchField() {
        whenShown([&](TBuscWin& w) {
            QCOMPARE(w.Combo1->currentText(), QStringLiteral("Código"));
            QVERIFY(!w.session().searchFields().contains(QStringLiteral("Sexo")));
            QVERIFY(!w.session().searchFields().contains(QStringLiteral("Estado")));
            QCOMPARE(w.NJGrid->model()->headerData(0, Qt::Horizontal).toString(),
                     QStringLiteral("Código"));
            // The search box is limited to six characters, the length of the codes.
            QCOMPARE(w.Edit->maxLength(), 6);
            QCOMPARE(w.PesqLabel->text(), QStringLiteral("Pes&quisar caracteres por: Código"));
            // The code column is now the one searched.
            w.Edit->setText(QStringLiteral("000005"));
            w.ButP->click();
            QCOMPARE(w.session().currentKey(), QStringLiteral("000005"));
            // Index 0 of the field combo is the name field, which moves the name column back to
            // the first place.
            w.Combo1->setCurrentIndex(0);
            QCOMPARE(w.NJGrid->model()->headerData(0, Qt::Horizontal).toString(),
                     QStringLiteral("Nome"));
        });
        openPatients({}, {}, 1);
    }

    // Professional tab, then plan tab, then the "all" tabs back to the table.
    void tabsFilterAndReturn() {
        whenShown([&](TBuscWin& w) {
            BuscSession& s = w.session();
            // While every bar is on its "all" tab the grid reads the table itself; choosing a
            // professional switches it to a query.
            QVERIFY(!s.showsQuery());
            // PagS and PagI each hold an "all" tab plus one tab for each of the two professionals
            // or two plans.
            QCOMPARE(w.PagS->count(), 3);
            QCOMPARE(w.PagI->count(), 3);
            QCOMPARE(w.PagD->count(), 4); // Todos, MG, RJ, SP
            // The apostrophe in the name reaches the tab text unchanged.
            QCOMPARE(w.PagS->tabText(tabIndex(w.PagS, "Bruno O'Reis")),
                     QStringLiteral("Bruno O'Reis"));
            w.PagS->setCurrentIndex(tabIndex(w.PagS, "Ana Prado"));
            QVERIFY(s.showsQuery());
            QCOMPARE(gridCodes(s), (QStringList{"000001", "000002", "000003"}));
            // The state tabs follow the professional's patients.
            QVERIFY(!w.PagD->isTabVisible(tabIndex(w.PagD, "MG")));
            QVERIFY(w.PagD->isTabVisible(tabIndex(w.PagD, "RJ")));
            w.PagI->setCurrentIndex(tabIndex(w.PagI, "Plano Azul"));
            // Of Ana's patients, 000001 and 000003 have plan 000101, Plano Azul.
            QCOMPARE(gridCodes(s), (QStringList{"000001", "000003"}));
            w.PagD->setCurrentIndex(tabIndex(w.PagD, "SP"));
            // Both of them live in SP, so the state tab changes nothing here.
            QCOMPARE(gridCodes(s), (QStringList{"000001", "000003"}));
            // Plano Azul and SP stay selected. Bruno's patients are 000004 (Verde, MG) and 000005
            // (Azul, RJ), and neither matches both, so the list is empty.
            w.PagS->setCurrentIndex(tabIndex(w.PagS, "Bruno O'Reis"));
            QCOMPARE(gridCodes(s), QStringList());
            QCOMPARE(w.windowTitle(),
                     QStringLiteral("Registros na listagem: 0. Selecione o registro desejado."));
            // Clearing the state and the plan while Bruno stays chosen leaves his two patients.
            w.PagD->setCurrentIndex(0);
            w.PagI->setCurrentIndex(0);
            QCOMPARE(gridCodes(s), (QStringList{"000004", "000005"}));
            // With all three bars back on "all", the table path returns with all six rows.
            w.PagS->setCurrentIndex(0);
            QVERIFY(!s.showsQuery());
            QCOMPARE(s.grid().RecordCount(), 6);
            QCOMPARE(w.windowTitle(),
                     QStringLiteral("Registros na listagem: 6. Selecione o registro desejado."));
        });
        openPatients({}, {}, 0);
    }

    // The list's selection and order for the choices of the window.
    void plan_data() {
        // order 0 keeps table order, 1 sorts by name and 2 by code. sex 0 means any, 1 men and 2
        // women, as the expected codes show.
        QTest::addColumn<int>("order");
        QTest::addColumn<int>("sex");
        QTest::addColumn<bool>("tablePath");
        QTest::addColumn<QStringList>("codes"); // in list order
        QTest::newRow("all") << 0 << 0 << true << QStringList{"000001", "000002", "000003",
                                                              "000004", "000005", "000006"};
        QTest::newRow("by name, any sex")
            << 1 << 0 << false
            << QStringList{"000005", "000002", "000006", "000003", "000004", "000001"};
        QTest::newRow("by code, women")
            << 2 << 2 << false << QStringList{"000001", "000003", "000004", "000006"};
        // A sex filter on its own still reads the table, unlike a non-zero order, which needs a
        // query.
        QTest::newRow("men on the table") << 0 << 1 << true << QStringList{"000002", "000005"};
    }
    void plan() {
        QFETCH(int, order);
        QFETCH(int, sex);
        QFETCH(bool, tablePath);
        QFETCH(QStringList, codes);
        // The session is built without a window, so AtualizaBusca is called by hand to build the
        // list.
        BuscSession s(*m_dm, *m_dm->TBPacient, BuscTipo::Cliente, false, 1);
        s.options.order = order;
        s.options.listagem = sex;
        s.AtualizaBusca();
        QCOMPARE(!s.showsQuery(), tablePath);
        // planBusca is called separately to check that the sex condition appears in the filter SQL
        // exactly when a sex is chosen.
        const BuscPlan p = planBusca(s.options, m_dm->dialect());
        QCOMPARE(p.filter.sql.contains("PAC_SEXO"), sex != 0);
        QStringList got;
        for (int r = 0; r < s.grid().RecordCount(); ++r)
            got << s.keyAt(r);
        QCOMPARE(got, codes);
        m_dm->TBPacient->clearFilter();
    }

    // The list's view never makes it read while painting: a row not read yet comes on a
    // queued call and is shown then, whichever dataset (table or query) the list shows.
    void rowsComeWhenTheViewAsks_data() {
        QTest::addColumn<int>("order");
        QTest::addColumn<bool>("tablePath");
        QTest::newRow("table") << 0 << true;
        QTest::newRow("query") << 1 << false;
    }
    void rowsComeWhenTheViewAsks() {
        QFETCH(int, order);
        QFETCH(bool, tablePath);
        // Adding 150 patients gives 156 rows, enough that some row is still unread after the first
        // fetch, which the checks below require.
        for (int i = 10; i < 160; ++i)
            exec("INSERT INTO PACIENTE (PAC_CODPACIENTE, PAC_CODCONVENIO, PAC_PACIENTE) VALUES "
                 "(?, '000001', ?)",
                 {QString("%1").arg(i, 6, 10, QChar('0')), QString("Zeca %1").arg(i)});
        BuscSession s(*m_dm, *m_dm->TBPacient, BuscTipo::Cliente, false, 1);
        s.options.order = order;
        s.AtualizaBusca();
        QCOMPARE(!s.showsQuery(), tablePath);
        QAbstractItemModel& m = s.model();
        // Finds the column by its header text rather than by a fixed index.
        int name = -1;
        for (int c = 0; c < m.columnCount(); ++c)
            if (m.headerData(c, Qt::Horizontal).toString() == "Nome")
                name = c;
        QVERIFY(name >= 0);
        QCOMPARE(m.rowCount(), 156);
        // A row far from the current one, not read yet.
        int row = 0;
        // Skips the rows already loaded; the first unloaded row is the one requested.
        while (row < m.rowCount() && s.grid().rowLoaded(row))
            ++row;
        QVERIFY(row < m.rowCount());
        QSignalSpy shown(&m, &QAbstractItemModel::dataChanged);
        // Asking for an unread row returns an invalid value at once and emits nothing yet, so
        // painting never waits for a read.
        QVERIFY(!m.data(m.index(row, name)).isValid());
        QVERIFY(shown.isEmpty());
        // The queued read then emits dataChanged, and after that the row holds its name.
        QTRY_VERIFY(!shown.isEmpty());
        QVERIFY(m.data(m.index(row, name)).toString().startsWith("Zeca"));
    }

    // Start after end: the end becomes the start plus one day before the rebuild.
    void startAfterEnd() {
        whenShown([&](TBuscWin& w) {
            // Ticking the date check enables the date fields.
            w.CheckData->click();
            QVERIFY(w.Data1->isEnabled());
            w.Data1->setDate(QDate(1989, 1, 1));
            w.Data2->setDate(QDate(1960, 1, 1));
            // ButA rebuilds the list. Because 1989-01-01 is after 1960-01-01, the end is moved to
            // 1989-01-02 first.
            w.ButA->click();
            QCOMPARE(w.Data2->date(), QDate(1989, 1, 2));
            w.Data2->setDate(QDate(2000, 12, 31));
            w.ButA->click();
            // Of the birth dates, only 000003's (1990-05-06) lies between 1989-01-01 and
            // 2000-12-31.
            QCOMPARE(gridCodes(w.session()), QStringList{"000003"});
        });
        openPatients({}, {}, 0);
        // DataEnabled: the filter left on the table is cleared at the end.
        QVERIFY(m_dm->TBPacient->filter().isEmpty());
    }

    // Multiple selection with MultReg: every selected code; none selected: the current one.
    void multipleSelection_data() {
        QTest::addColumn<QStringList>("checked");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("two") << QStringList{"000002", "000005"} << QStringList{"000002", "000005"};
        QTest::newRow("none") << QStringList{} << QStringList{"000004"};
    }
    void multipleSelection() {
        QFETCH(QStringList, checked);
        QFETCH(QStringList, expected);
        // Turns on the selection column for the patient window. CodList starts with a marker
        // entry, which shows that chosen codes are added after it rather than replacing it.
        ctl().TBPacientSelectedVisible = true;
        ctl().CodList = QStringList{"kept"};
        whenShown([&](TBuscWin& w) {
            // In selection mode the window has no register button.
            QVERIFY(w.ButCadastro == nullptr);
            QVERIFY(w.ButO->isEnabled());
            QAbstractItemModel* m = w.NJGrid->model();
            QCOMPARE(m->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Selecionar?"));
            for (int r = 0; r < m->rowCount(); ++r)
                if (checked.contains(w.session().keyAt(r)))
                    QVERIFY(m->setData(m->index(r, 1), Qt::Checked, Qt::CheckStateRole));
            if (checked.size() > 1) {
                QCOMPARE(w.windowTitle(), QStringLiteral("Registros na listagem: 6. Registros "
                                                         "selecionados: 2"));
                // Codes here equal their 1-based row in table order, so 000002 is row 1; a ticked
                // row gets the selection background.
                const int row = static_cast<int>(checked[0].toInt()) - 1;
                QCOMPARE(m->data(m->index(row, 0), Qt::BackgroundRole).value<QColor>(),
                         QColor(166, 202, 240));
                // A rebuild in another order keeps the ticked rows.
                w.Combo2->setCurrentIndex(1);
                QVERIFY(w.session().showsQuery());
                QCOMPARE(w.session().selectedKeys(), checked);
                QCOMPARE(w.NJGrid->selectionModel()->selectedRows().size(), 2);
                QCOMPARE(w.windowTitle(), QStringLiteral("Registros na listagem: 6. Registros "
                                                         "selecionados: 2"));
            }
            w.ButO->click();
        });
        // Opening on 000004 makes it current, and it is the code returned when nothing is ticked.
        QVERIFY(openPatients("000004", {}, 0, true));
        ctl().TBPacientSelectedVisible = false;
        QCOMPARE(ctl().CodList, QStringList{"kept"} + expected);
    }

    // The plan and state tabs follow their queries when these are read again: by the refresh
    // button or by a workstation notice (which reopens every open query).
    void tabsFollowRefresh() {
        whenShown([&](TBuscWin& w) {
            BuscSession& s = w.session();
            // A plan tab switches the grid to a query, so the refresh below must read both the
            // tabs and the list again.
            w.PagI->setCurrentIndex(tabIndex(w.PagI, "Plano Verde"));
            QVERIFY(s.showsQuery());
            // Adds a plan, deletes the chosen plan and moves patient 000005 to BA, a state that
            // has no tab yet.
            exec("INSERT INTO CONVENIO VALUES (?, ?)", {"000103", "Plano Novo"});
            exec("DELETE FROM CONVENIO WHERE CON_CODCONVENIO = ?", {"000102"});
            exec("UPDATE PACIENTE SET PAC_ESTADO = ? WHERE PAC_CODPACIENTE = ?", {"BA", "000005"});
            w.ButA->click();
            QVERIFY(w.PagI->isTabVisible(tabIndex(w.PagI, "Plano Novo")));
            // The chosen plan is gone: the row is back on "all" and so is the list.
            QVERIFY(!w.PagI->isTabVisible(tabIndex(w.PagI, "Plano Verde")));
            QCOMPARE(w.PagI->currentIndex(), 0);
            QVERIFY(!s.showsQuery());
            QCOMPARE(s.grid().RecordCount(), 6);
            QVERIFY(w.PagD->isTabVisible(tabIndex(w.PagD, "BA")));
            // A notice from another workstation reopens the plan query; the tabs follow.
            exec("INSERT INTO CONVENIO VALUES (?, ?)", {"000102", "Plano Verde"});
            // Reopening the plans query on its own, without ButA, must be enough for the tab bar
            // to follow.
            m_dm->FechaAbre(s.plans());
            QVERIFY(w.PagI->isTabVisible(tabIndex(w.PagI, "Plano Verde")));
            QCOMPARE(w.PagI->count(), 4); // the old tab shown again, no second one
        });
        openPatients({}, {}, 0);
    }

    // A button search that finds a record outside the tab filter resets tabs and order.
    void searchOutsideFilterResets() {
        whenShown([&](TBuscWin& w) {
            // Bruno's tab with name order lists 000004 and 000005 through a query.
            w.PagS->setCurrentIndex(tabIndex(w.PagS, "Bruno O'Reis"));
            w.Combo2->setCurrentIndex(1);
            QVERIFY(w.session().showsQuery());
            // Zélia (000001) is not one of Bruno's patients, so finding her resets the tab and the
            // order, and the table path returns.
            w.Edit->setText(QStringLiteral("zél"));
            w.ButP->click();
            QCOMPARE(w.PagS->currentIndex(), 0);
            QCOMPARE(w.Combo2->currentIndex(), 0);
            QVERIFY(!w.session().showsQuery());
            QCOMPARE(w.session().currentKey(), QStringLiteral("000001"));
            // The view's current row follows the dataset's record number.
            QCOMPARE(w.NJGrid->currentIndex().row(), w.session().grid().RecNo());
            // Inside the filter nothing resets.
            w.PagS->setCurrentIndex(tabIndex(w.PagS, "Bruno O'Reis"));
            // Artur (000005) is one of Bruno's patients, so the tab filter and the query stay.
            w.Edit->setText(QStringLiteral("art"));
            w.ButP->click();
            QVERIFY(w.session().showsQuery());
            QCOMPARE(w.session().currentKey(), QStringLiteral("000005"));
        });
        openPatients({}, {}, 0);
        // Neither search asks the user anything, not even the one that left the filter.
        QVERIFY(m_script.asked().isEmpty());
    }

    // Messages of the button search; the timer search is silent.
    void searchMessages() {
        whenShown([&](TBuscWin& w) {
            // An empty search box gives the first message. A text that matches no one gives the
            // second, an information message.
            w.ButP->click();
            w.Edit->setText(QStringLiteral("xyz"));
            w.ButP->click();
            // false selects the timer's silent form: it finds nothing and adds no third message.
            w.session().ProcuraRegistro(QStringLiteral("xyzw"), false);
        });
        // Queues one OK answer for each of the two messages shown by the button searches.
        m_script.answerMessage(mrOk).answerMessage(mrOk);
        openPatients({}, {}, 0);
        QCOMPARE(m_script.asked().size(), 2);
        QCOMPARE(m_script.asked()[0].message.text,
                 QStringLiteral("Digite o texto que deseja procurar na tabela!"));
        QCOMPARE(m_script.asked()[1].message.text,
                 QStringLiteral("Nenhum registro foi encontrado!"));
        QCOMPARE(m_script.asked()[1].message.kind, mtInformation);
    }

    // Three nested windows; every handler acts on the innermost.
    void nestedWindows() {
        QList<int> seen;
        // Each step opens the next window from inside the previous step, so the windows nest three
        // deep. WinAtivo climbs to 3 and then falls back as each window closes.
        whenShown([&](TBuscWin& w1) {
            seen << ctl().WinAtivo;
            whenShown([&](TBuscWin& w2) {
                seen << ctl().WinAtivo;
                whenShown([&](TBuscWin& w3) {
                    seen << ctl().WinAtivo;
                    QVERIFY(&w3 != &w2);
                    QCOMPARE(activeBuscWin(), &w3);
                    // The outer window's search button acts on the innermost window.
                    w3.Edit->setText(QStringLiteral("artur"));
                    // w2's button is clicked while w3 is open; the search runs in w3 and finds
                    // Artur there.
                    w2.ButP->click();
                    QCOMPARE(w3.session().currentKey(), QStringLiteral("000005"));
                    w3.ButO->click();
                });
                // w3 closes through OK, so this call returns true. w2's step leaves w2 open, so
                // whenShown cancels it and its call returns false.
                QVERIFY(openPatients({}, {}, 0, false, 3));
                seen << ctl().WinAtivo;
                QCOMPARE(activeBuscWin(), &w2);
            });
            QVERIFY(!openPatients({}, {}, 0, false, 2));
            seen << ctl().WinAtivo;
            QCOMPARE(activeBuscWin(), &w1);
        });
        openPatients({}, {}, 0, false, 1);
        QCOMPARE(seen, (QList<int>{1, 2, 3, 2, 1}));
        QCOMPARE(ctl().WinAtivo, 0);
    }

    // Charges: coloured by payment and filtered by situation.
    void chargeColoursAndSituation() {
        const QString ins =
            "INSERT INTO COBRANCAS (NomeSacado, CNPJCPFSacado, EnderecoSacado, BairroSacado, "
            "CidadeSacado, EstadoSacado, CEPSacado, DataVencimento, ValorBoleto, NossoNumero, "
            "DataPagamento, ValorPago, NumRegCobr, Periodo, BOL_CODCLIENTE) "
            "VALUES (?, '1', 'R', 'B', 'C', 'SP', '1', ?, ?, '1', ?, ?, 1, 'P', '000001')";
        // The three charges have the same amount due (10000) and differ only in payment: 10000
        // paid, 4000 paid, and no payment date with 0 paid.
        exec(ins, {"Paga", QDate(2024, 1, 1), 10000, QDate(2024, 1, 2), 10000});
        exec(ins, {"Parcial", QDate(2024, 1, 1), 10000, QDate(2024, 1, 2), 4000});
        // A null QDate value writes NULL into the payment date.
        exec(ins, {"Aberta", QDate(2024, 1, 1), 10000, QVariant(QMetaType(QMetaType::QDate)), 0});
        BuscSession s(*m_dm, *m_dm->TBCobr, BuscTipo::Cobranca, false, 1);
        const QHash<QString, QColor> colour{{"Paga", QColor(192, 220, 192)},
                                            {"Parcial", QColor(255, 255, 179)},
                                            {"Aberta", QColor(227, 201, 185)}};
        // Situation 0 lists all charges, 1 only the open one and 2 the paid and partly paid ones;
        // order 1 sorts by payer name.
        const QList<QPair<int, QStringList>> cases{
            {0, {"Aberta", "Paga", "Parcial"}}, {1, {"Aberta"}}, {2, {"Paga", "Parcial"}}};
        for (const auto& [situation, names] : cases) {
            s.options.situation = situation;
            s.options.order = 1;
            s.AtualizaBusca();
            QStringList got;
            for (int r = 0; r < s.grid().RecordCount(); ++r) {
                const QString name =
                    s.grid().value(r, s.grid().fieldIndex("NomeSacado")).toString();
                got << name;
                // The first cell of each row carries the colour for that row's payment state.
                QCOMPARE(s.model().data(s.model().index(r, 0), Qt::BackgroundRole).value<QColor>(),
                         colour.value(name));
            }
            QCOMPARE(got, names);
        }
    }

    // After "Masculino", a professional's tab and "Feminino", every command acts on the woman
    // under the cursor, found by her code: the search finds names of the list, and the record
    // dialog or OK gets her, never the man the table was left on.
    void rightPatientAfterTabs_data() {
        QTest::addColumn<QString>("command");
        QTest::newRow("double click") << "double click";
        QTest::newRow("register button") << "register button";
        QTest::newRow("OK") << "OK";
    }
    void rightPatientAfterTabs() {
        QFETCH(QString, command);
        QString opened;
        // The register action records which patient the table is on when it fires, so the test
        // sees the record the dialog would open.
        QAction* edit = m_controller->action("EditRegCli");
        QVERIFY(edit != nullptr);
        edit->setEnabled(true);
        connect(edit, &QAction::triggered, this,
                [&] { opened = m_dm->TBPacient->FieldByName("PAC_CODPACIENTE").toString(); });
        whenShown([&](TBuscWin& w) {
            // Radio 1 is Masculino and radio 2 Feminino. After Ana's tab, her remaining women are
            // 000001 and 000003.
            w.RadioButtons->button(1)->click();
            w.PagS->setCurrentIndex(tabIndex(w.PagS, "Ana Prado"));
            w.RadioButtons->button(2)->click();
            QCOMPARE(gridCodes(w.session()), (QStringList{"000001", "000003"}));
            w.Edit->setText(QStringLiteral("mari"));
            // "mari" finds Maria Souza 000003 in this list, not the other Maria Souza, 000006, who
            // is outside it.
            w.ButP->click();
            QCOMPARE(w.session().currentKey(), QStringLiteral("000003"));
            QCOMPARE(w.NJGrid->currentIndex().row(), rowOf(w.session(), "000003"));
            if (command == "double click")
                emit w.NJGrid->doubleClicked(w.NJGrid->currentIndex());
            else if (command == "register button")
                w.ButCadastro->click();
            else
                w.ButO->click();
        });
        // No command may ask the user anything; OK returns the patient, while the other two
        // commands fire the register action on her.
        const bool chosen = openPatients({}, {}, 0);
        QVERIFY(m_script.asked().isEmpty());
        if (command == "OK") {
            QVERIFY(chosen);
            QCOMPARE(m_dm->TBPacient->FieldByName("PAC_CODPACIENTE").toString(), "000003");
        } else {
            QCOMPARE(opened, QStringLiteral("000003"));
        }
    }

    // A record deleted by another workstation: the register command says so, opens nothing
    // and the list is read again.
    void goneRecordOpensNothing() {
        bool opened = false;
        QAction* edit = m_controller->action("EditRegCli");
        edit->setEnabled(true);
        connect(edit, &QAction::triggered, this, [&] { opened = true; });
        // One OK answer for the message about the deleted record.
        m_script.answerMessage(mrOk);
        whenShown([&](TBuscWin& w) {
            w.Edit->setText(QStringLiteral("mariana"));
            w.ButP->click();
            QCOMPARE(w.session().currentKey(), QStringLiteral("000004"));
            // The row is deleted outside the window, so it stays in the loaded list until the
            // register button finds it gone.
            exec("DELETE FROM PACIENTE WHERE PAC_CODPACIENTE = ?", {"000004"});
            w.ButCadastro->click();
            QVERIFY(!opened);
            QCOMPARE(rowOf(w.session(), "000004"), -1);
            // The list is read again and holds the five patients left.
            QCOMPARE(w.session().grid().RecordCount(), 5);
        });
        openPatients({}, {}, 0);
        QCOMPARE(m_script.asked().size(), 1);
        QCOMPARE(m_script.asked()[0].message.text, recordGoneText());
    }

    // A failing list, state, plan or tab query is reported as an error and the last good list
    // stays, with its caption and its tabs; it never looks like a clinic without patients.
    void failedQueryKeepsList_data() {
        QTest::addColumn<QString>("dropped");
        QTest::addColumn<QString>("step");
        // Each row names the table to drop and the moment it fails: choosing a professional,
        // choosing a plan, refreshing, or filling the tabs when the window opens.
        QTest::newRow("professional's list") << "AGENDACONSULTA"
                                             << "professional";
        QTest::newRow("plan's list") << "CONVENIO"
                                     << "plan";
        QTest::newRow("plan tabs on refresh") << "CONVENIO"
                                              << "refresh";
        QTest::newRow("tab filling") << "MEDICO"
                                     << "open";
    }
    void failedQueryKeepsList() {
        QFETCH(QString, dropped);
        QFETCH(QString, step);
        int reports = 0;
        // Counts the errors the data module reports instead of showing them.
        m_dm->ReportError = [&](std::exception_ptr) {
            ++reports;
        };
        // In the open step the table is dropped before the window fills its tabs, so only the
        // "all" professional tab remains.
        if (step == "open")
            exec("DROP TABLE " + dropped, {});
        const QString all =
            QStringLiteral("Registros na listagem: 6. Selecione o registro desejado.");
        whenShown([&](TBuscWin& w) {
            if (step == "open") {
                QCOMPARE(reports, 1);
                QCOMPARE(w.PagS->count(), 1);
                QVERIFY(w.ButO->isEnabled());
                QCOMPARE(w.windowTitle(), all);
                return;
            }
            // The other steps drop the table only after a good first fill, so there is a list to
            // keep.
            QCOMPARE(reports, 0);
            exec("DROP TABLE " + dropped, {});
            if (step == "professional")
                w.PagS->setCurrentIndex(tabIndex(w.PagS, "Ana Prado"));
            else if (step == "plan")
                w.PagI->setCurrentIndex(tabIndex(w.PagI, "Plano Azul"));
            else
                w.ButA->click();
            // At least one report is expected, since a single step may run more than one failing
            // query.
            QVERIFY(reports >= 1);
            QCOMPARE(w.session().grid().RecordCount(), 6);
            QCOMPARE(w.NJGrid->model()->rowCount(), 6);
            QCOMPARE(w.windowTitle(), all);
            // The tabs show the list still shown.
            QCOMPARE(w.PagS->currentIndex(), 0);
            QCOMPARE(w.PagI->currentIndex(), 0);
            QVERIFY(w.PagI->isTabVisible(tabIndex(w.PagI, "Plano Azul")));
            QVERIFY(w.PagD->isTabVisible(tabIndex(w.PagD, "MG")));
        });
        openPatients({}, {}, 0);
    }

    // A selection window over a main window narrower than 799 pixels stays up until OK.
    void narrowMainWindowKeepsSelection() {
        // A main window 700 pixels wide is below the 799-pixel limit this test covers.
        FakeMainWindow main(700);
        QCOMPARE(mainWindowWidth(), 700);
        ctl().TBPacientSelectedVisible = true;
        bool visible = false;
        whenShown([&](TBuscWin& w) {
            visible = w.isVisible();
            // The window keeps a system menu in its title bar.
            QVERIFY(w.windowFlags().testFlag(Qt::WindowSystemMenuHint));
            w.ButO->click();
        });
        // Opening on 000002 with nothing ticked returns that code alone.
        const bool chosen = openPatients("000002", {}, 0, true);
        ctl().TBPacientSelectedVisible = false;
        QVERIFY(visible);
        QVERIFY(chosen);
        QCOMPARE(ctl().CodList, QStringList{"000002"});
    }

    // A rebuild that throws leaves neither the hourglass nor a half-reset grid.
    void throwingRebuildRestores() {
        whenShown([&](TBuscWin& w) {
            // The spies count begun and ended model resets, so a reset left half done by the
            // exception shows up as unequal counts.
            QSignalSpy resetting(w.NJGrid->model(), &QAbstractItemModel::modelAboutToBeReset);
            QSignalSpy reset(w.NJGrid->model(), &QAbstractItemModel::modelReset);
            // Throws from the tabQueryOpened signal, which the professional tab's rebuild raises;
            // the exception passes up through setCurrentIndex to the catch below.
            const auto failing = connect(&w.session(), &BuscSession::tabQueryOpened, this,
                                         [](TDataSet*) { throw std::runtime_error("falha"); });
            bool thrown = false;
            try {
                w.PagS->setCurrentIndex(tabIndex(w.PagS, "Ana Prado"));
            } catch (const std::runtime_error&) {
                thrown = true;
            }
            disconnect(failing);
            QVERIFY(thrown);
            // No override cursor may remain, every reset that began must have ended, and the
            // view's row count must equal the grid's.
            QCOMPARE(QApplication::overrideCursor(), nullptr);
            QVERIFY(resetting.size() >= 1);
            QCOMPARE(reset.size(), resetting.size());
            QCOMPARE(w.NJGrid->model()->rowCount(), w.session().grid().RecordCount());
        });
        openPatients({}, {}, 0);
        // Pops any cursors still set when a check failed, so later tests do not start with one.
        while (QApplication::overrideCursor() != nullptr)
            QApplication::restoreOverrideCursor();
    }

    // Case and accents are ignored by the incremental and the button search, for patients
    // saved by the program (their search key written with them) and for rows written by
    // plain SQL without a key.
    void searchIgnoresAccents_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("code");
        QTest::newRow("ângela -> Ângela") << "ângela"
                                          << "000011";
        QTest::newRow("joao -> João") << "joao"
                                      << "000012";
        QTest::newRow("JOÃO -> João") << "JOÃO"
                                      << "000012";
        QTest::newRow("angelo -> Ângelo, no key") << "angelo"
                                                  << "000013";
    }
    void searchIgnoresAccents() {
        QFETCH(QString, text);
        QFETCH(QString, code);
        // 000013 is written by plain SQL, so it has no search key.
        exec("INSERT INTO PACIENTE (PAC_CODPACIENTE, PAC_CODCONVENIO, PAC_PACIENTE) VALUES "
             "(?, ?, ?)",
             {"000013", "000101", QStringLiteral("Ângelo Reis")});
        TDataSet& t = *m_dm->TBPacient;
        t.Open();
        for (const auto& [c, name] :
             {std::pair{"000011", "Ângela Dias"}, {"000012", "João Alves"}}) {
            // Rows appended through the dataset have their search key saved with them, in upper
            // case without accents, as the check after the loop reads.
            t.Append();
            t.setFieldValue("PAC_CODPACIENTE", c);
            t.setFieldValue("PAC_CODCONVENIO", "000101");
            t.setFieldValue("PAC_PACIENTE", QString::fromUtf8(name));
            t.Post();
        }
        QCOMPARE(scalar(*m_dm, "SELECT PAC_NOMEBUSCA FROM PACIENTE WHERE PAC_CODPACIENTE = ?",
                        {"000011"})
                     .toString(),
                 QStringLiteral("ANGELA DIAS"));
        whenShown([&](TBuscWin& w) {
            BuscSession& s = w.session();
            // Incremental (the timer's silent search), then the button.
            w.Edit->setText(text);
            // Typing alone moves to the match through the timer's search.
            QTRY_COMPARE(s.currentKey(), code);
            // Moving to the first row before the button search shows that the button finds the row
            // itself.
            s.grid().First();
            QVERIFY(s.currentKey() != code);
            w.ButP->click();
            QCOMPARE(s.currentKey(), code);
            // Also on a list ordered by name.
            w.Combo2->setCurrentIndex(1);
            s.grid().First();
            w.ButP->click();
            QVERIFY(s.showsQuery());
            QCOMPARE(s.currentKey(), code);
        });
        openPatients({}, {}, 0);
        QVERIFY(m_script.asked().isEmpty());
    }

    // Selection mode: a ticked row that a filter hides is not returned as chosen.
    void hiddenTicksNotChosen() {
        ctl().TBPacientSelectedVisible = true;
        ctl().CodList.clear();
        whenShown([&](TBuscWin& w) {
            QAbstractItemModel* m = w.NJGrid->model();
            // Ticks 000002, a man, and 000003, a woman.
            for (const QString code : {"000002", "000003"})
                QVERIFY(m->setData(m->index(rowOf(w.session(), code), 1), Qt::Checked,
                                   Qt::CheckStateRole));
            // Radio 2 keeps only women: four rows, of which one is ticked.
            w.RadioButtons->button(2)->click();
            QCOMPARE(w.windowTitle(), QStringLiteral("Registros na listagem: 4. Registros "
                                                     "selecionados: 1"));
            w.ButO->click();
        });
        QVERIFY(openPatients({}, {}, 0, true));
        ctl().TBPacientSelectedVisible = false;
        QCOMPARE(ctl().CodList, QStringList{"000003"});
    }

    // Values typed or chosen by the user never become SQL text.
    void valuesAreBound() {
        // Fills every value a user can choose at once, including an apostrophe and a text
        // containing SQL syntax.
        BuscOptions o;
        o.S = QStringLiteral("Bruno O'Reis");
        o.I = QStringLiteral("x') OR 1=1 --");
        o.D = QStringLiteral("SP");
        o.dateOn = true;
        o.start = QDate(2000, 1, 1);
        o.end = QDate(2001, 1, 1);
        // Both the patient plan and the charge plan are checked.
        for (bool charges : {false, true}) {
            o.charges = charges;
            const BuscPlan p = planBusca(o, m_dm->dialect());
            QVERIFY(!p.tablePath);
            QVERIFY(!p.filter.sql.contains("Reis"));
            QVERIFY(!p.filter.sql.contains("OR 1=1"));
            QVERIFY(!p.filter.sql.contains("2000"));
            QVERIFY(p.filter.params.contains(o.S));
            QVERIFY(p.filter.params.contains(o.I));
            // Each placeholder has exactly one bound value, in both the filter and the state
            // query.
            QCOMPARE(p.filter.sql.count('?'), p.filter.params.size());
            QCOMPARE(p.stateSql.sql.count('?'), p.stateSql.params.size());
        }
    }
};

TAVORINE_TEST_MAIN(TestBuscWin)
#include "tst_buscwin.moc"
