/*
 * Drives the payments window and its dialogs through the widgets a user touches, each test against
 * a fresh database. init builds the data module, the option lists, the scripted-interaction scope
 * and an installed TPagamentos, then seeds professionals, a payment form and entries; cleanup
 * releases them in reverse order. Questions the window puts (messages and choice lists) are
 * answered from replies queued on m_script, which also records what was asked. Modal dialogs are
 * reached with onModal, queued before the click that opens them. Printing, export and the yearly
 * board go through PaymentsWindowHooks, which the tests replace to capture what the window hands
 * over.
 */
#include "../data/datatestsupport.h"

#include "billing/pagamentos.h"
#include "billing/receitasaudewindow.h"
#include "billing/recorrentedialog.h"
#include "billing/winpagtos.h"
#include "core/listcomp.h"
#include "core/scriptedinteraction.h"
#include "data/base.h"
#include "data/dataset.h"
#include "registers/recorddialog.h"
#include "reports/engine/renderer.h"
#include "reports/ui/loaddoc.h"

#include "support/goldenpages.h"
#include "support/testmain.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QSqlQuery>
#include <QTabBar>
#include <QTableView>
#include <QTimer>

// The payments window and its "Cobrança" dialog, driven as the user does.
class TestWinPagtos : public QObject {
    Q_OBJECT

    std::unique_ptr<TDM> m_dm;
    // Filled by loadOptionLists in init and kept for the whole test; cleanup releases it after the
    // payments object and before the data module.
    std::unique_ptr<TComponentes> m_controller;
    std::unique_ptr<TPagamentos> m_pag;
    // Answers the window's questions from queued replies (answerChoice, answerMessage); asked()
    // returns what was put to it, and clear is called between steps that check asked() from its
    // first entry.
    ScriptedInteraction m_script;
    // Makes m_script the active interaction while it lives; cleanup resets it before the objects
    // whose questions it answers.
    std::unique_ptr<ScopedInteraction> m_scope;

    // Runs one SQL statement with positional parameters. QVERIFY2 reports the SQL text on failure,
    // but it only returns from this helper, so the calling test carries on after a failed insert.
    void exec(const QString& sql, const QVariantList& params = {}) {
        QSqlQuery q = m_dm->newQuery();
        QVERIFY2(m_dm->ProcessaSQL(q, sql, true, params), qPrintable(sql));
    }
    // Amounts are in cents and DataCobr equals DataVenc. 10000 is shown as R$ 100,00, and an entry
    // with charged equal to paid is listed on the paid tab rather than the pending one.
    void addEntry(const QString& code, const QString& name, qint64 charged, qint64 paid,
                  const QDate& due) {
        exec("INSERT INTO PAGAMENTOS (CodCli, NomeCli, ValorCobr, ValorPago, DataCobr, "
             "DataVenc) VALUES (?, ?, ?, ?, ?, ?)",
             {code, name, charged, paid, due, due});
    }
    // The timer fires once the event loop turns, which happens inside the modal loop started by
    // the next call. So onModal must be queued before the click that opens the dialog, and step
    // receives whatever modal widget is active at that moment.
    static void onModal(std::function<void(QWidget*)> step) {
        QTimer::singleShot(0, [step] { step(QApplication::activeModalWidget()); });
    }
    // Fixes the board year at 2024 so the window opens on the year of the seeded entries, whatever
    // the clock says.
    PaymentsWindowHooks hooks() {
        PaymentsWindowHooks h;
        h.boardYear = [] {
            return 2024;
        };
        return h;
    }
    // Reads column 1, the patient name, of every grid row in display order.
    QStringList shownNames(TWinPagtos& w) {
        QStringList out;
        QAbstractItemModel* m = w.WinPagtosDBGrid->model();
        for (int r = 0; r < m->rowCount(); ++r) {
            // Only one processEvents pass is tried; a cell still null after it is read as an empty
            // string.
            if (m->data(m->index(r, 1)).isNull())
                QCoreApplication::processEvents(); // the row is read on a queued call
            out << m->data(m->index(r, 1)).toString();
        }
        return out;
    }

private slots:
    // Each test gets its own database file and a freshly installed TPagamentos. The seed has Ana
    // pending, Bia partly paid (4000 of 10000) and Caio fully paid, all in March 2024, plus a
    // second pending entry for Ana in 2023.
    void init() {
        m_dm = std::make_unique<TDM>();
        // QVERIFY returns from init on failure, so nothing below runs without a configured
        // database.
        QVERIFY(m_dm->ConfigDB(freshDatabasePath(QStringLiteral("window.ABS"))));
        m_controller = std::make_unique<TComponentes>();
        loadOptionLists(*m_controller);
        m_script.clear();
        // Scoped after clear, so the test starts with no recorded questions.
        m_scope = std::make_unique<ScopedInteraction>(&m_script);
        m_pag = std::make_unique<TPagamentos>(*m_dm, nullptr);
        m_pag->install();
        // The name is stored with surrounding blanks; generalMode expects the tab text without
        // them.
        exec("INSERT INTO MEDICO (MED_CODMEDICO, MED_CODESPECIALIDADE, MED_MEDICO) VALUES "
             "('000001', '000001', ' Dra. Lia ')");
        exec("INSERT INTO MEDICO (MED_CODMEDICO, MED_CODESPECIALIDADE, MED_MEDICO) VALUES "
             "('000002', '000001', 'Dr. Rui')");
        exec("INSERT INTO ACADFPGT (CODIGO, NOME) VALUES ('000001', 'Pix')");
        addEntry("000001", "Ana", 10000, 0, QDate(2024, 3, 1));
        addEntry("000002", "Bia", 10000, 4000, QDate(2024, 3, 2));
        addEntry("000003", "Caio", 10000, 10000, QDate(2024, 3, 3));
        // The same patient code as the first entry but a year earlier. It stays out of every 2024
        // list and is the only row when the year is 2023.
        addEntry("000001", "Ana", 5000, 0, QDate(2023, 3, 3));
    }
    // Reverse order of creation: the interaction scope first, the data module last.
    void cleanup() {
        m_scope.reset();
        m_pag.reset();
        m_controller.reset();
        m_dm.reset();
    }

    // General mode: a tab per professional, the twelve months, the year of the board; the
    // pending list in its colours; the bank charge that hangs off its own part stays disabled,
    // and each popup item follows its button.
    void generalMode() {
        auto w = std::make_unique<TWinPagtos>(*m_pag, hooks());
        w->show();
        QCOMPARE(w->windowTitle(), QString("Controle de Pagamentos"));
        // 'T&odos' plus one tab per professional inserted in init.
        QCOMPARE(w->WinPagtoPCDown->count(), 3);
        QCOMPARE(w->WinPagtoPCDown->tabText(0), QString("T&odos"));
        QCOMPARE(w->WinPagtoPCDown->tabText(2), QString("Dra. Lia"));
        // Index 0 comes before the months, so January is index 1 and March index 3.
        QCOMPARE(w->WinPagtoPCMeses->count(), 13);
        QCOMPARE(w->WinPagtoPCMeses->tabText(1), QString("Janeiro"));
        QCOMPARE(w->WinPagtoPCMeses->tabText(3), QString("Março"));
        QCOMPARE(w->WinPagtosSEAno->value(), 2024);
        QVERIFY(w->WinPagtosCBFiltrCli->isEnabled());
        QVERIFY(!w->WinPagtosCBFiltrCli->isChecked());
        // Caio is fully paid and the 2023 entry is outside the year, which leaves the two pending
        // 2024 entries.
        QCOMPARE(shownNames(*w), (QStringList{"Ana", "Bia"}));
        QAbstractItemModel* m = w->WinPagtosDBGrid->model();
        QCOMPARE(m->headerData(0, Qt::Horizontal).toString(), QString("Selecionar?"));
        // Ana (nothing paid) and Bia (part paid) are expected in different background colours in
        // the selection column.
        QCOMPARE(m->data(m->index(0, 0), Qt::BackgroundRole).value<QColor>(),
                 QColor(227, 201, 185));
        QCOMPARE(m->data(m->index(1, 0), Qt::BackgroundRole).value<QColor>(),
                 QColor(255, 255, 179));
        // Column 3 shows ValorCobr, 10000 cents, formatted as money.
        QCOMPARE(m->data(m->index(0, 3)).toString(), QString("R$ 100,00"));
        // The bank charge hangs off the bank charges, not built yet.
        QVERIFY(w->WinPagtosBtnGCobr->isVisible());
        QVERIFY(!w->WinPagtosBtnGCobr->isEnabled());
        QVERIFY(w->WinPagtosBtnNovo->isEnabled());
        QVERIFY(!w->WinPagtosBtnGravar->isEnabled());
        // Ana's entry: nothing paid yet.
        QVERIFY(w->WinPagtosBtnPago->isEnabled());
        QVERIFY(!w->WinPagtosBtnPend->isEnabled());
        // Each popup action is looked up by object name and compared with the button at the same
        // index of the list below, so both lists must stay in the same order.
        const QStringList items = {"WinPagtosPMNovo", "WinPagtosPMGravar", "WinPagtosPMPend",
                                   "WinPagtosPMPrint", "WinPagtosPMGCobr"};
        const QList<QPushButton*> buttons = {w->WinPagtosBtnNovo, w->WinPagtosBtnGravar,
                                             w->WinPagtosBtnPend, w->WinPagtosBtnPrint,
                                             w->WinPagtosBtnGCobr};
        for (int i = 0; i < items.size(); ++i) {
            auto* a = w->PopupMenuPag->findChild<QAction*>(items[i]);
            QVERIFY(a != nullptr);
            QCOMPARE(a->isEnabled(), buttons[i]->isEnabled());
        }
        // The paid tab, then a professional with no patient, then the year before.
        w->WinPagtoPCPagPend->setCurrentIndex(1);
        QCOMPARE(shownNames(*w), QStringList{"Caio"});
        QCOMPARE(m->data(m->index(0, 0), Qt::BackgroundRole).value<QColor>(),
                 QColor(192, 220, 192));
        w->WinPagtoPCDown->setCurrentIndex(1);
        QCOMPARE(shownNames(*w), QStringList());
        QVERIFY(!w->WinPagtosBtnExcluir->isEnabled());
        QVERIFY(!w->WinPagtosBtnPrint->isEnabled());
        w->WinPagtoPCDown->setCurrentIndex(0);
        w->WinPagtoPCPagPend->setCurrentIndex(0);
        // Back to every professional and the pending tab, then 2023: only Ana's older entry
        // remains.
        w->WinPagtosSEAno->setValue(2023);
        QCOMPARE(shownNames(*w), QStringList{"Ana"});
        // Two rows ticked with one click each turn sky blue.
        w->WinPagtosSEAno->setValue(2024);
        // A click at the centre of column 0 ticks the row; each tick also lands in
        // m_pag->selected.
        for (int r : {0, 1}) {
            const QRect cell = w->WinPagtosDBGrid->visualRect(m->index(r, 0));
            QTest::mouseClick(w->WinPagtosDBGrid->viewport(), Qt::LeftButton, {}, cell.center());
        }
        QCOMPARE(m->data(m->index(0, 0), Qt::CheckStateRole).toInt(), int(Qt::Checked));
        QCOMPARE(m_pag->selected.size(), 2);
        // The ticked colour replaces the part-paid colour Bia's row had before.
        QCOMPARE(m->data(m->index(1, 0), Qt::BackgroundRole).value<QColor>(),
                 QColor(166, 202, 240));
        // Destroying the window must close the query, clear the selection and leave
        // openPaymentsWindow empty.
        w.reset();
        // Closed: nothing of the window is kept.
        QVERIFY(!m_pag->QryPgm().Active());
        QVERIFY(m_pag->selected.isEmpty());
        QVERIFY(openPaymentsWindow() == nullptr);
    }

    // Appointment mode: no professional tabs, the client filter fixed on the appointment's
    // patient.
    void appointmentMode() {
        // consulta and consultaPatient are set before construction, which is when the window reads
        // them.
        m_pag->consulta = "5";
        m_pag->consultaPatient = {"000001", "Ana"};
        auto w = std::make_unique<TWinPagtos>(*m_pag, hooks());
        w->show();
        QCOMPARE(w->WinPagtoPCDown->count(), 1);
        QVERIFY(!w->WinPagtosCBFiltrCli->isEnabled());
        QVERIFY(w->WinPagtosCBFiltrCli->isChecked());
        QCOMPARE(w->WinPagtosNomCli->text(), QString("Ana"));
        // Only Ana's 2024 entry: the client filter keeps Ana and the board year excludes her 2023
        // one.
        QCOMPARE(shownNames(*w), QStringList{"Ana"});
        w.reset();
        // Closing clears consulta, so a window opened later starts in general mode.
        QVERIFY(m_pag->consulta.isEmpty());
    }

    // The grid's cells: the form drop-down writes the form's code into the entry (stored by
    // "&Gravar" with no form message); the patient cell asks "SelMCli" and takes the first
    // picked patient that exists; a cancelled list changes nothing. The row header marks only
    // the current row; an emptied year shows the current year again.
    void gridCells() {
        // Patients 000002 and 000004 exist and 000009 does not, which the pick further down relies
        // on.
        for (const char* values : {"('000002', '000001', 'Bia')", "('000004', '000001', 'Duda')"})
            exec(QString("INSERT INTO PACIENTE (PAC_CODPACIENTE, PAC_CODCONVENIO, PAC_PACIENTE) "
                         "VALUES ") +
                 values);
        // One form name, matching the single ACADFPGT row; the drop-down below is expected to hold
        // one item.
        m_pag->formNames = [] {
            return QHash<QString, QString>{{"000001", "Pix"}};
        };
        // Returns a code with no patient first, then 000004 and 000002; the window is expected to
        // take 000004 (Duda), the first that exists.
        m_pag->pickPatients = [](const QString&) {
            return std::optional<QStringList>(QStringList{"000009", "000004", "000002"});
        };
        PaymentsWindowHooks h = hooks();
        QTableView* exported = nullptr;
        // Records the grid handed to the export instead of running one.
        h.exportGrid = [&exported](QTableView* grid) {
            exported = grid;
        };
        auto w = std::make_unique<TWinPagtos>(*m_pag, h);
        w->show();
        QAbstractItemModel* m = w->WinPagtosDBGrid->model();
        QCOMPARE(shownNames(*w), (QStringList{"Ana", "Bia"}));
        // Row 0 is current when the window opens, so only it carries the marker.
        QCOMPARE(m->headerData(0, Qt::Vertical).toString(), QString(QChar(0x25B8)));
        QCOMPARE(m->headerData(1, Qt::Vertical).toString(), QString());
        // Every title fits its column.
        for (int c = 0; c < m->columnCount(); ++c)
            QVERIFY(w->WinPagtosDBGrid->columnWidth(c) >
                    w->WinPagtosDBGrid->horizontalHeader()->fontMetrics().horizontalAdvance(
                        m->headerData(c, Qt::Horizontal).toString()));

        // Bia's form cell; making it current and editing it opens the drop-down editor, found by
        // its object name.
        const QModelIndex form = m->index(1, PaymentsGridModel::FormColumn);
        w->WinPagtosDBGrid->setCurrentIndex(form);
        w->WinPagtosDBGrid->edit(form);
        auto* box = w->WinPagtosDBGrid->findChild<QComboBox*>("WinPagtosFormCell");
        QVERIFY(box != nullptr);
        QCOMPARE(box->count(), 1);
        // The popup is closed before choosing. activated is emitted by hand because
        // setCurrentIndex does not emit it.
        box->hidePopup();
        box->setCurrentIndex(0);
        emit box->activated(0);
        // Choosing a form puts the dataset in Edit and moves the current-row marker to row 1.
        QCOMPARE(m_pag->QryPgm().State(), DataSetState::Edit);
        QCOMPARE(m->headerData(1, Qt::Vertical).toString(), QString(QChar(0x25B8)));
        QCOMPARE(m->headerData(0, Qt::Vertical).toString(), QString());
        QVERIFY(w->WinPagtosBtnGravar->isEnabled());
        w->WinPagtosBtnGravar->click();
        QVERIFY(m_script.asked().isEmpty());
        QCOMPARE(scalar(*m_dm, "SELECT CodFPagto FROM PAGAMENTOS WHERE NomeCli = 'Bia'").toString(),
                 QString("000001"));
        // The stored code 000001 is displayed as its name from formNames.
        QCOMPARE(m->data(m->index(1, PaymentsGridModel::FormColumn)).toString(), QString("Pix"));

        // The patient cell: the list cancelled, then several patients (one since deleted).
        m_script.answerChoice(std::nullopt);
        emit w->WinPagtosDBGrid->doubleClicked(m->index(0, 1));
        QCOMPARE(m_script.asked().size(), 1);
        QCOMPARE(m_script.asked().first().choice.listName, QString("SelMCli"));
        QCOMPARE(m_pag->QryPgm().State(), DataSetState::Browse);
        m_script.clear();
        m_script.answerChoice(1);
        emit w->WinPagtosDBGrid->doubleClicked(m->index(0, 1));
        QCOMPARE(m_pag->QryPgm().State(), DataSetState::Edit);
        QCOMPARE(m_pag->QryPgm().FieldByName("CodCli").toString(), QString("000004"));
        QCOMPARE(m_pag->QryPgm().FieldByName("NomeCli").toString(), QString("Duda"));
        // Cancel discards the patient change, so no row with Duda's name reaches the table.
        w->WinPagtosBtnCancelar->click();
        QCOMPARE(scalar(*m_dm, "SELECT COUNT(*) FROM PAGAMENTOS WHERE NomeCli = 'Duda'").toInt(),
                 0);

        // "E&xportar" hands the grid to the export.
        w->WinPagtosBtnExp->click();
        QCOMPARE(exported, w->WinPagtosDBGrid);

        // An emptied year selector.
        w->WinPagtosSEAno->setValue(2023);
        QCOMPARE(shownNames(*w), QStringList{"Ana"});
        // Clearing the spin box's line edit and finishing the edit must fall back to the current
        // year, both in the widget and in m_pag->year.
        w->WinPagtosSEAno->findChild<QLineEdit*>()->clear();
        emit w->WinPagtosSEAno->editingFinished();
        QCOMPARE(w->WinPagtosSEAno->value(), QDate::currentDate().year());
        QCOMPARE(m_pag->year, QDate::currentDate().year());
        w.reset();
    }

    // "Tornar &recorrente" through the "Cobrança Recorrente" dialog: its starting values, the
    // period moving the dates, a value of zero refused with the dialog kept open.
    void recurringDialog() {
        // Routes the recurring request to the real dialog, parented to the active window, so
        // onModal can drive it.
        m_pag->showRecorrente = [](const recorrente::SeriesValues& defaults, const QDate& base) {
            return showRecorrenteDialog(defaults, base, QApplication::activeWindow());
        };
        auto w = std::make_unique<TWinPagtos>(*m_pag, hooks());
        w->show();
        QVERIFY(w->WinPagtosBtnRecor->isEnabled());
        QVERIFY(w->WinPagtosBtnCriarRecor->isEnabled());
        QCOMPARE(shownNames(*w), (QStringList{"Ana", "Bia"}));
        bool refused = false;
        // Queued before the click below, which opens the dialog modally.
        onModal([&](QWidget* modal) {
            auto* d = qobject_cast<TWinReCobr*>(modal);
            QVERIFY(d != nullptr);
            QCOMPARE(d->windowTitle(), QString("Cobrança Recorrente"));
            QCOMPARE(d->WinReCobrCBTipoPeriod->count(), 8);
            QCOMPARE(d->WinReCobrCBTipoPeriod->currentText(), QString("Mensal"));
            QCOMPARE(d->WinReCobrDataReg->date(), QDate(2024, 4, 1));
            QCOMPARE(d->WinReCobrDataVenc->date(), QDate(2024, 4, 3));
            QCOMPARE(d->WinReCobrValCobr->text(), QString("R$ 100,00"));
            // Period index 1 moves both dates seven days from the entry instead of one month: the
            // register date becomes 8 March, not 1 April.
            d->WinReCobrCBTipoPeriod->setCurrentIndex(1);
            QCOMPARE(d->WinReCobrDataReg->date(), QDate(2024, 3, 8));
            QCOMPARE(d->WinReCobrDataVenc->date(), QDate(2024, 3, 10));
            // Both a negative and a zero amount must leave the dialog visible after accept;
            // refused ends true only if both stayed open.
            d->WinReCobrValCobr->setText("-0,01");
            d->accept();
            refused = d->isVisible();
            d->WinReCobrValCobr->setText("0,00");
            d->accept();
            refused = refused && d->isVisible();
            // Two issues of R$ 45,50 at the weekly period give the two rows checked below: due 10
            // and 17 March, 4550 cents each.
            d->WinReCobrSpinEmiss->setValue(2);
            d->WinReCobrValCobr->setText("R$ 45,50");
            d->accept();
        });
        w->WinPagtosBtnRecor->click();
        QVERIFY(refused);
        // One message for each refused amount, the first asking for a value above zero.
        QCOMPARE(m_script.asked().size(), 2);
        QCOMPARE(m_script.asked().first().message.text,
                 QString("É necessário inserir um valor maior que zero!"));
        // The new rows carry Ana's key in CodRecor. Excluding Ana's own row leaves only the rows
        // the series made.
        const qint64 ana =
            scalar(*m_dm, "SELECT Chave FROM PAGAMENTOS WHERE NomeCli = 'Ana' AND ValorCobr = "
                          "10000")
                .toLongLong();
        QStringList made;
        for (const QVariantList& r : rows(*m_dm,
                                          "SELECT DataVenc, ValorCobr FROM PAGAMENTOS WHERE "
                                          "CodRecor = ? AND Chave <> ? ORDER BY DataVenc",
                                          {ana, ana}))
            made << r.at(0).toDate().toString("dd/MM") + " " + r.at(1).toString();
        QCOMPARE(made, (QStringList{"10/03 4550", "17/03 4550"}));
        w.reset();
    }

    // "&Imprimir": the option lists (the bank charge's only while it exists), the unsaved
    // entry refused; a carnê of a 12-installment series on four pages with its total, a single
    // entry alone ("1/1"), a one-word name with its blank; the receipt with its code line and
    // the amount in words, through the PDF writer.
    void printing() {
        // Only the entries inserted in this test are listed.
        exec("DELETE FROM PAGAMENTOS");
        exec("INSERT INTO EMPRESA (EMP_EMPRESA, EMP_CGC, EMP_CIDADE) VALUES ('Clínica Sol', "
             "'123.456.789-09', 'Recife')");
        // A bank charge with no account yet; its ChaveBoleto, read next, links Joana's entry to
        // it.
        exec("INSERT INTO COBRANCAS (NomeSacado, CNPJCPFSacado, EnderecoSacado, BairroSacado, "
             "CidadeSacado, EstadoSacado, CEPSacado, DataVencimento, ValorBoleto, NossoNumero, "
             "ValorPago, NumRegCobr, Periodo) VALUES ('Joana', '000.000.000-00', 'Rua A', "
             "'Centro', 'Recife', 'PE', '50000-000', ?, 1000, '1', 0, 1, 'Mensal')",
             {QDate(2024, 3, 1)});
        const qint64 charge = scalar(*m_dm, "SELECT MAX(ChaveBoleto) FROM COBRANCAS").toLongLong();
        exec("INSERT INTO PAGAMENTOS (CodCli, NomeCli, ValorCobr, ValorPago, DataCobr, DataVenc, "
             "ChaveCobr) VALUES ('000012', 'Joana', 5000, 0, ?, ?, ?)",
             {QDate(2024, 3, 1), QDate(2024, 3, 1), charge});
        // Twelve entries of 3333 cents in series 99, due monthly from 5 January 2024. 12 × 3333 =
        // 39996, the R$ 399,96 total checked on each coupon.
        for (int k = 0; k < 12; ++k)
            exec("INSERT INTO PAGAMENTOS (CodCli, NomeCli, ValorCobr, ValorPago, DataCobr, "
                 "DataVenc, CodRecor) VALUES (?, ?, 3333, 0, ?, ?, 99)",
                 {"000007", "Maria da Silva Souza", QDate(2024, 1, 5),
                  QDate(2024, 1, 5).addMonths(k)});
        // Another patient's entry carrying the same series number never joins the carnê.
        exec("INSERT INTO PAGAMENTOS (CodCli, NomeCli, ValorCobr, ValorPago, DataCobr, DataVenc, "
             "CodRecor) VALUES ('000008', 'Rui', 100, 0, ?, ?, 99)",
             {QDate(2024, 2, 1), QDate(2024, 2, 1)});
        PaymentsWindowHooks h = hooks();
        QList<std::pair<QString, bool>> loaded;
        QList<report::Document> documents;
        // Runs the report through the engine instead of showing it. It keeps the report name,
        // whether it was offered for editing, and the pages produced, and returns whether the run
        // succeeded.
        h.loadDoc = [&](report::ReportDoc& doc, bool editable) {
            loaded.append({doc.reportName, editable});
            report::ReportEngine engine(doc.builtIn);
            doc.fill(engine);
            const report::RunResult result = engine.run();
            documents.append(result.document);
            return result.ok();
        };
        auto w = std::make_unique<TWinPagtos>(*m_pag, h);
        w->show();
        TDataSet& ds = m_pag->QryPgm();
        QVERIFY(w->WinPagtosBtnPrint->isEnabled());
        // The text of every item on one page, in item order.
        const auto texts = [](const report::Document& d, int page) {
            QStringList out;
            for (const report::PageItem& i : d.pages.at(page).items)
                out << i.text;
            return out;
        };

        // Joana's entry has a bank charge: without an account it cannot be printed, and the
        // message says which; with one, its boleto goes through LoadDoc.
        QVERIFY(ds.Locate("NomeCli", "Joana"));
        // The bank charge's list offers the boleto at index 0, as the second attempt below shows
        // by loading RBBoleto.
        m_script.answerChoice(0);
        w->WinPagtosBtnPrint->click();
        QCOMPARE(m_script.asked().first().choice.listName, QString("PrintOPCPagtoCobr"));
        // The failure is reported in one message after the choice, and LoadDoc is never reached.
        QCOMPARE(m_script.asked().last().kind, ScriptedInteraction::Kind::Message);
        QCOMPARE(m_script.asked().last().message.text,
                 QString("Boletos não emitidos:\nCobrança %1: sem conta emissora.").arg(charge));
        QVERIFY(loaded.isEmpty());
        exec("INSERT INTO CONTACOBR (Banco, AgenciaCedente, ContaCorrenteCedente, CodigoCedente, "
             "NomeCedente, CNPJCPFCedente, InicioNossoNumero, FimNossoNumero, "
             "ProximoNossoNumero, IdentificacaoCedenteBolet, Emissor, Carteira) VALUES ('237', "
             "'11720', '004030050', '', 'Clínica Sol', '12345678909', '00001', '99999', '00001', "
             "'Clínica Sol', 1, '06')");
        // Links the charge to the account just inserted, which makes the boleto printable.
        exec("UPDATE COBRANCAS SET ChaveContaCorrente = (SELECT MAX(ChaveContaCorrente) FROM "
             "CONTACOBR) WHERE ChaveBoleto = ?",
             {charge});
        m_script.clear();
        m_script.answerChoice(0);
        w->WinPagtosBtnPrint->click();
        QCOMPARE(loaded.last(), (std::pair<QString, bool>{"RBBoleto", false}));
        QCOMPARE(documents.last().pages.size(), 1);
        QVERIFY(texts(documents.last(), 0).contains("R$ 10,00"));
        QVERIFY(texts(documents.last(), 0).contains("Joana"));
        QVERIFY(texts(documents.last(), 0).contains("237-2"));
        loaded.clear();
        documents.clear();
        // The carnê of a single entry: one coupon, "1/1", the name with its blank.
        m_script.clear();
        // Index 3 leads to the carnê report.
        m_script.answerChoice(3);
        w->WinPagtosBtnPrint->click();
        QCOMPARE(loaded.last(), (std::pair<QString, bool>{"RBPagtoCarne", false}));
        QCOMPARE(documents.last().pages.size(), 1);
        QVERIFY(texts(documents.last(), 0).contains("1/1"));
        QVERIFY(texts(documents.last(), 0).contains("Joana "));
        // The receipt: the code line, the CPF of the clinic, the amount in words, no logo.
        m_script.answerChoice(1);
        w->WinPagtosBtnPrint->click();
        QCOMPARE(loaded.last(), (std::pair<QString, bool>{"RBPagtoRecibo", false}));
        const QStringList receipt = texts(documents.last(), 0);
        QVERIFY(receipt.contains("RECIBO DE PAGAMENTO"));
        QVERIFY(receipt.contains("CÓDIGO DO CLIENTE: 000012"));
        QVERIFY(receipt.contains("CPF: 123.456.789-09"));
        QVERIFY(receipt.contains("(cinquenta reais)"));
        QVERIFY(receipt.contains("R$ 50,00"));
        for (const report::PageItem& i : documents.last().pages.at(0).items)
            QVERIFY(i.name != "Logotipo");
        GOLDEN_COMPARE_PAGES(documents.last(), "billing/recibo");
        // The PDF: its text found by a reader, every font embedded.
        const QString pdf = QDir::temp().filePath("tavorine-recibo-test.pdf");
        QVERIFY(report::writePdf(documents.last(), pdf));
        const auto tool = [&pdf](const QString& program, const QStringList& args) {
            QProcess p;
            // pdftotext takes '-' after the file name to write the text to standard output.
            p.start(program, args + QStringList{pdf} +
                                 (program == "pdftotext" ? QStringList{"-"} : QStringList{}));
            p.waitForFinished(30000);
            return QString::fromUtf8(p.readAllStandardOutput());
        };
        QVERIFY(tool("pdfinfo", {}).contains("Pages:           1"));
        const QString text = tool("pdftotext", {"-enc", "UTF-8"});
        QVERIFY(text.contains("RECIBO DE PAGAMENTO"));
        QVERIFY(text.contains("CÓDIGO DO CLIENTE: 000012"));
        // mid(2) skips the two header lines pdffonts prints, leaving one line per font.
        const QStringList fonts = tool("pdffonts", {}).split('\n', Qt::SkipEmptyParts).mid(2);
        QVERIFY(!fonts.isEmpty());
        for (const QString& font : fonts)
            QVERIFY2(font.simplified().split(' ').value(4) == "yes", qPrintable(font));
        QFile::remove(pdf);

        // A logo that does not read prints nothing in its place; one that reads is printed.
        const auto logoPrinted = [&] {
            m_script.answerChoice(1);
            w->WinPagtosBtnPrint->click();
            for (const report::PageItem& i : documents.last().pages.at(0).items)
                if (i.name == "Logotipo")
                    return !i.image.isNull();
            return false;
        };
        // Bytes that do not decode as an image must leave the logo empty instead of failing the
        // print.
        exec("UPDATE EMPRESA SET EMP_LOGOTIPO = ?", {QByteArray("\x89PNG damaged")});
        QVERIFY(!logoPrinted());
        // A small PNG encoded in memory, which must decode and appear.
        QImage mark(40, 20, QImage::Format_RGB32);
        mark.fill(Qt::darkCyan);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        mark.save(&buffer, "PNG");
        exec("UPDATE EMPRESA SET EMP_LOGOTIPO = ?", {png});
        QVERIFY(logoPrinted());

        // The charge deleted: the four options only; the series' carnê, editable.
        exec("DELETE FROM COBRANCAS");
        m_script.clear();
        m_script.answerChoice(3);
        w->WinPagtosBtnPrint->click();
        QCOMPARE(m_script.asked().first().choice.listName, QString("PrintOPCPagto"));
        QCOMPARE(loaded.last(), (std::pair<QString, bool>{"RBPagtoCarne", true}));
        QVERIFY(ds.Locate("NomeCli", "Maria da Silva Souza"));
        m_script.answerChoice(2);
        w->WinPagtosBtnPrint->click();
        const report::Document& carne = documents.last();
        // The twelve coupons of the series fill four pages.
        QCOMPARE(carne.pages.size(), 4);
        GOLDEN_COMPARE_PAGES(carne, "billing/carne_doze");
        QStringList all;
        for (int p = 0; p < carne.pages.size(); ++p)
            all << texts(carne, p);
        // The series total appears once per coupon.
        QCOMPARE(all.count("R$ 399,96"), 12);
        QVERIFY(all.contains("1/12"));
        QVERIFY(all.contains("12/12"));
        QVERIFY(all.contains("Maria da"));
        // Rui's entry shares series 99 but not the patient, so it is left out of the carnê.
        QVERIFY(!all.contains("Rui "));

        // A new entry not saved yet.
        m_script.clear();
        // Appended but not posted: printing must stop with a single message and load nothing.
        ds.Append();
        ds.setFieldValue("CodCli", "000012");
        m_script.answerMessage(mrOk);
        w->WinPagtosBtnPrint->click();
        QCOMPARE(m_script.asked().size(), 1);
        QCOMPARE(m_script.asked().first().message.text,
                 QString("Grave o registro antes de imprimir!"));
        ds.Cancel();
        w.reset();
    }

    // "Recibos do Receita Saúde": the period and the three situations; the popup's items.
    void receitaSaudeWindow() {
        // Bia and Caio, the entries with something paid, get a payment date inside the period
        // below; only Caio is marked as informed.
        exec("UPDATE PAGAMENTOS SET DataPagto = ? WHERE ValorPago > 0", {QDate(2024, 3, 5)});
        exec("INSERT INTO RECEITASAUDE (RS_CHAVEPAGTO, RS_DATAINFORMADA) SELECT Chave, ? FROM "
             "PAGAMENTOS WHERE NomeCli = 'Caio'",
             {QDate(2024, 3, 6)});
        TWinReceitaSaude window(*m_dm, {});
        QCOMPARE(window.windowTitle(), QString("Recibos do Receita Saúde"));
        QCOMPARE(window.Situacao->count(), 3);
        QCOMPARE(window.Situacao->tabText(2), QString("Informados sem pagamento"));
        window.DataInicial->setDate(QDate(2024, 3, 1));
        window.DataFinal->setDate(QDate(2024, 3, 31));
        QAbstractItemModel* m = window.Grid->model();
        // Tab 0 lists payments in the period not yet informed: Bia, with R$ 40,00 paid.
        QCOMPARE(m->rowCount(), 1);
        QCOMPARE(m->index(0, 0).data().toString(), QString("Bia"));
        QCOMPARE(m->index(0, 2).data().toString(), QString("R$ 40,00"));
        // Tab 1 lists informed payments with the informed date; the summary adds their paid
        // amounts.
        window.Situacao->setCurrentIndex(1);
        QCOMPARE(m->rowCount(), 1);
        QCOMPARE(m->index(0, 0).data().toString(), QString("Caio"));
        QCOMPARE(m->index(0, 4).data().toString(), QString("06/03/2024"));
        QVERIFY(window.Resumo->text().contains("R$ 100,00"));
        // Every informed entry has a payment, so tab 2 is empty.
        window.Situacao->setCurrentIndex(2);
        QCOMPARE(m->rowCount(), 0);

        auto w = std::make_unique<TWinPagtos>(*m_pag, hooks());
        w->show();
        for (const char* item : {"WinPagtosPMInfRS", "WinPagtosPMDesmRS"}) {
            auto* a = w->PopupMenuPag->findChild<QAction*>(item);
            QVERIFY(a != nullptr);
            QVERIFY(a->isEnabled());
        }
    }

    // The "Cobrança" dialog writes what was typed into the row and stores nothing itself;
    // text that is no amount keeps the dialog open.
    void cobrancaDialog() {
        // Loads the 2024 entries and puts the current row, Ana's pending entry, in Edit before the
        // dialog opens.
        TDataSet& ds = m_pag->QryPgm();
        PaymentFilter f;
        f.year = 2024;
        m_pag->FiltraPagtos(f);
        ds.Edit();
        bool refused = false;
        onModal([&refused](QWidget* w) {
            auto* d = qobject_cast<TRecordDialog*>(w);
            QVERIFY(d != nullptr);
            QCOMPARE(d->windowTitle(), QString("Cobrança"));
            QVERIFY(qobject_cast<QComboBox*>(d->editor("CodFPagto")) != nullptr);
            auto* paid = d->editor("ValorPago")->findChild<QLineEdit*>("Number");
            QVERIFY(paid != nullptr);
            // textEdited is emitted by hand because setText does not emit it.
            paid->setText("abc");
            emit paid->textEdited("abc");
            d->accept();
            refused = d->isVisible();
            paid->setText("25,50");
            emit paid->textEdited("25,50");
            d->accept();
        });
        // Returns true on accept. The typed 25,50 sits in the row as 2550 cents while the table
        // still holds 0.
        QVERIFY(showCobrancaDialog(ds, m_pag->paymentForms()));
        QVERIFY(refused);
        QCOMPARE(ds.State(), DataSetState::Edit);
        QCOMPARE(ds.FieldByName("ValorPago").toLongLong(), 2550);
        QCOMPARE(scalar(*m_dm, "SELECT ValorPago FROM PAGAMENTOS WHERE NomeCli = 'Ana' AND "
                               "ValorCobr = 10000")
                     .toLongLong(),
                 0);
        ds.Cancel();
    }
};

TAVORINE_TEST_MAIN(TestWinPagtos)
#include "tst_winpagtos.moc"
