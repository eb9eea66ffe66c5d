/*
 * Runs the table export and filter commands as a user would, against a fresh database, with each
 * question answered from a ScriptedInteraction queue that also records every message, option list,
 * file prompt, progress step and opened document. init builds the controller with its option
 * lists, the database, the registered commands, a per-test temporary folder handed to the exporter
 * through exportFolderHook, and the labelled patient dataset. cleanup tears these down and
 * restores the real advanced dialog and filter box into their hooks. A test seeds rows, shows a
 * grid, queues answers in the order the command asks, runs it, then checks the written file and
 * the recorded questions.
 */
#include "data/datatestsupport.h"

#include "core/listcomp.h"
#include "core/scriptedinteraction.h"
#include "data/base.h"
#include "data/dataset.h"
#include "registers/buscsession.h"
#include "registers/nbuscwin.h"
#include "registers/pickdialogs.h"
#include "reports/export/exportdialogs.h"
#include "reports/export/tableexport.h"

#include "support/testmain.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSqlQuery>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

// The export and filter commands as the user meets them: the option lists, the fixed files,
// the question, the advanced export and the filter box, answered by a script.

namespace {

// An unopenable or missing file reads as an empty array, so a missing export shows up as a failed
// contains or a zero line count in the caller rather than as an error here.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The data lines of a TXT export (title row first), without the byte order mark.
QStringList txtLines(const QString& path) {
    // On an empty or missing file the split yields one empty piece, which the trailing-line check
    // below drops, giving an empty list.
    QString text = QString::fromUtf8(readAll(path));
    text.remove(QChar(0xFEFF));
    // Only CRLF separates rows, so a bare LF inside a quoted field stays within its line.
    QStringList lines = text.split(QStringLiteral("\r\n"));
    // The last row ends in CRLF, which leaves one empty trailing piece; dropping it makes the
    // count equal title row plus data rows, e.g. four patients give 5.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Keeps only Message questions, in the order they were asked, so tests can compare the exact
// sequence of notices and the final Yes/No question.
QStringList messages(const ScriptedInteraction& s) {
    QStringList out;
    for (const auto& q : s.asked())
        if (q.kind == ScriptedInteraction::Kind::Message)
            out << q.message.text;
    return out;
}

// Names of the option lists offered, in order; tests use it to prove which menus a command showed,
// and that an early return showed none.
QStringList choiceLists(const ScriptedInteraction& s) {
    QStringList out;
    for (const auto& q : s.asked())
        if (q.kind == ScriptedInteraction::Kind::Choice)
            out << q.choice.listName;
    return out;
}

} // namespace

// Each private slot is one test; Qt calls init before and cleanup after every one, so no dataset,
// answer or file carries over between tests.
class TstTableExport : public QObject {
    Q_OBJECT

    std::unique_ptr<TComponentes> m_controller;
    // Rebuilt on a new database file for each test; reset in cleanup after the view and scope but
    // before the controller.
    std::unique_ptr<TDM> m_dm;
    // Holds the queued answers and records what was asked; cleared in init so answers left unused
    // by a previous test are not consumed.
    ScriptedInteraction m_script;
    // Made from m_script in init and reset in cleanup, bracketing each test's interaction with the
    // script.
    std::unique_ptr<ScopedInteraction> m_scope;
    // The per-test export folder; fixed names such as Tabela.txt land here, so emptiness and
    // entry-list checks see only this test's output. Reset last in cleanup.
    std::unique_ptr<QTemporaryDir> m_folder;
    // Obtained from m_dm in init and not deleted here, so it is used only while m_dm lives.
    TDataSet* m_patients = nullptr;
    // Reset first in cleanup so the grid lets go of its model before the dataset's owner goes
    // away.
    std::unique_ptr<QTableView> m_view;

    // QVERIFY2 inside a helper returns only from this helper, so a failed statement is recorded as
    // a failure with the SQL as its message while the calling test keeps running.
    void exec(const QString& sql, const QVariantList& params) {
        QSqlQuery q = m_dm->newQuery();
        QVERIFY2(m_dm->ProcessaSQL(q, sql, true, params), qPrintable(sql));
    }

    // Four patients on plan 000101: the third name carries a semicolon and double quotes to
    // exercise field quoting, two birth dates fall in March 2024 (05/03 and 20/03) for the date
    // filter, and both Ana Silva and Silvana Reis contain "Silva" for the browse filter.
    void addPatients() {
        const QString pac = "INSERT INTO PACIENTE (PAC_CODPACIENTE, PAC_CODCONVENIO, PAC_PACIENTE, "
                            "PAC_SEXO, PAC_ESTADO, PAC_DATANASCIMENTO) VALUES (?, ?, ?, ?, ?, ?)";
        exec(pac, {"000001", "000101", "Ana Silva", "F", "SP", QDate(1970, 1, 2)});
        exec(pac, {"000002", "000101", "Bruno Souza", "M", "RJ", QDate(2024, 3, 5)});
        exec(pac, {"000003", "000101", "Carla; \"Dias\"", "F", "SP", QDate(1990, 5, 6)});
        exec(pac, {"000004", "000101", "Silvana Reis", "F", "MG", QDate(2024, 3, 20)});
    }

    // A grid over the patient table showing name, code and birth date.
    QTableView* showPatients() {
        // Opens the dataset before binding so the view sees its fields, then hides columns by
        // field name rather than position, leaving three visible columns whatever the table's
        // column order; the advanced export later offers exactly these three titles.
        m_patients->Open();
        m_view = std::make_unique<QTableView>();
        // Whole-row selection, so selectRow and selection-model calls mark rows, which the
        // "selected records" option reads.
        m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
        m_view->setModel(m_patients);
        for (int c = 0; c < m_patients->fieldNames().size(); ++c) {
            const QString f = m_patients->fieldNames()[c];
            m_view->setColumnHidden(c, f != QLatin1String("PAC_PACIENTE") &&
                                           f != QLatin1String("PAC_CODPACIENTE") &&
                                           f != QLatin1String("PAC_DATANASCIMENTO"));
        }
        return m_view.get();
    }

    QString folderFile(const QString& name) const { return m_folder->filePath(name); }

private slots:
    // Order matters: the option lists are loaded onto the controller before the browse and export
    // commands are registered against it, and the database is configured before anything asks it
    // for a dataset.
    void init() {
        m_controller = std::make_unique<TComponentes>();
        loadOptionLists(*m_controller);
        m_dm = std::make_unique<TDM>();
        QVERIFY(m_dm->ConfigDB(freshDatabasePath(QStringLiteral("export.ABS"))));
        registerBrowse(*m_controller, *m_dm);
        registerTableExport(*m_controller);
        // Clearing before installing the scope means each test starts with no queued answers and
        // an empty record of questions.
        m_script.clear();
        m_scope = std::make_unique<ScopedInteraction>(&m_script);
        m_folder = std::make_unique<QTemporaryDir>();
        // Routes every export to the temporary folder; the lambda captures this, so it reads
        // whichever m_folder the current test made.
        exportFolderHook() = [this] {
            return m_folder->path();
        };
        m_patients = m_dm->addDataSet(QStringLiteral("TBExportTest"), QStringLiteral("PACIENTE"));
        // These labels become the export's column titles, e.g. the title row of a TXT export
        // contains "Nome".
        m_patients->setDisplayLabel(QStringLiteral("PAC_PACIENTE"), QStringLiteral("Nome"));
        m_patients->setDisplayLabel(QStringLiteral("PAC_CODPACIENTE"), QStringLiteral("Código"));
        m_patients->setDisplayLabel(QStringLiteral("PAC_DATANASCIMENTO"),
                                    QStringLiteral("Nascimento"));
    }

    void cleanup() {
        // Teardown runs view, scope, database, controller, folder, so nothing still holds a model
        // or script the previous step destroyed.
        m_view.reset();
        m_scope.reset();
        m_dm.reset();
        m_controller.reset();
        m_folder.reset();
        // Tests replace these hooks with lambdas that capture their locals by reference; restoring
        // the real functions stops a later test from calling into a finished test's stack.
        advancedExportDialogHook() = &showAdvancedExportDialog;
        filterBoxHook() = &showFilterBox;
    }

    // Rows read in blocks past the cache match the rows read one by one, in the dataset's
    // order; a row deleted meanwhile comes empty, the others stay in place.
    void blockReadMatchesRows() {
        // Ordered by name descending the rows are Silvana Reis, Carla, Bruno Souza, Ana Silva;
        // readRows(1, 10) asks for ten from row 1 but only three remain, and column -1 yields an
        // invalid value in its slot.
        addPatients();
        m_patients->setOrderBy(QStringLiteral("PAC_PACIENTE DESC"));
        m_patients->Open();
        const QList<int> columns = {m_patients->fieldIndex("PAC_CODPACIENTE"), -1,
                                    m_patients->fieldIndex("PAC_DATANASCIMENTO")};
        const QList<QVariantList> block = m_patients->readRows(1, 10, columns);
        QCOMPARE(block.size(), 3);
        for (int i = 0; i < block.size(); ++i) {
            QCOMPARE(block[i][0], m_patients->value(i + 1, columns[0]));
            QVERIFY(!block[i][1].isValid());
            QCOMPARE(block[i][2], m_patients->value(i + 1, columns[2]));
        }
        // Block row 1 is dataset row 2, Bruno Souza, born 05/03/2024.
        QCOMPARE(block[1][2].toDate(), QDate(2024, 3, 5));
        // Deletes Bruno (row 2) behind the open dataset; re-reading all four rows then gives a
        // null code in slot 2 while Ana stays in slot 3, and reading from row 4 onward returns
        // nothing.
        const QString gone = m_patients->value(2, columns[0]).toString();
        exec("DELETE FROM PACIENTE WHERE PAC_CODPACIENTE = ?", {gone});
        const QList<QVariantList> after = m_patients->readRows(0, 4, columns);
        QCOMPARE(after.size(), 4);
        QVERIFY(after[2][0].isNull());
        QCOMPARE(after[3][0], m_patients->value(3, columns[0]));
        QVERIFY(m_patients->readRows(4, 10, columns).isEmpty());
    }

    // A pick dialog's grid button runs BotaoGrid over the pick dialog's grid.
    void pickDialogGrid() {
        // The second plan name holds a semicolon so the TXT check below proves it is kept whole.
        exec("INSERT INTO CONVENIO VALUES (?, ?)", {"000101", "Plano Azul"});
        exec("INSERT INTO CONVENIO VALUES (?, ?)", {"000102", "Plano; Verde"});
        bool clicked = false;
        // Fires once BuscConv's modal pick dialog is running; if no pick dialog is active it
        // returns without clicking, leaving clicked false so the test fails.
        QTimer::singleShot(0, [&] {
            auto* pick = qobject_cast<TPickDialog*>(QApplication::activeModalWidget());
            if (pick == nullptr)
                return;
            // Queued inside the timer because the questions come during the click: 0 on
            // ExpFilterOPC picks the export, 1 on ProssegExportOPC exports all rows, 2 on
            // ExpArqOPC writes TXT, and No declines opening the file.
            m_script.answerChoice(0).answerChoice(1).answerChoice(2).answerMessage(mrNo);
            if (auto* corner = pick->findChild<QAbstractButton*>(QStringLiteral("BotaoGrid"))) {
                clicked = corner->isEnabled();
                corner->click();
            }
            // Rejecting the pick dialog makes BuscConv return an empty optional, checked next.
            pick->reject();
        });
        QVERIFY(!BuscConv(*m_dm).has_value());
        QVERIFY(clicked);
        QCOMPARE(choiceLists(m_script),
                 (QStringList{QStringLiteral("ExpFilterOPC"), QStringLiteral("ProssegExportOPC"),
                              QStringLiteral("ExpArqOPC")}));
        // The two choosers of the command carry their own captions.
        QStringList captions;
        for (const ScriptedInteraction::Question& q : m_script.asked())
            if (q.kind == ScriptedInteraction::Kind::Choice)
                captions.append(q.choice.caption);
        QCOMPARE(captions, (QStringList{QStringLiteral("Opções"),
                                        QStringLiteral("Selecione a opção desejada:"),
                                        QStringLiteral("Opções de Exportação")}));
        // Two plans plus the title row give three lines.
        const QStringList lines = txtLines(folderFile(QStringLiteral("Tabela.txt")));
        QCOMPARE(lines.size(), 3);
        QVERIFY(lines.join(QLatin1Char('|')).contains(QStringLiteral("Plano; Verde")));
    }

    // The advanced dialog: the file through the save dialog with the format's extension,
    // columns left out, no file or no column refused.
    void advancedDialogWindow() {
        // CPF is hidden in the initial options, so its row in the column list starts unchecked.
        AdvancedExportOptions initial;
        initial.format = ExportFormat::Csv;
        initial.file = folderFile(QStringLiteral("a.csv"));
        initial.hiddenColumns = {QStringLiteral("CPF")};
        AdvancedExportDialogWindow dialog({"Nome", "Código", "CPF"}, initial);
        QCOMPARE(dialog.columnList->item(2)->checkState(), Qt::Unchecked);
        // Switching the format rewrites the file's extension, a.csv becoming a.xlsx.
        dialog.formatBox->setCurrentIndex(dialog.formatBox->findData(int(ExportFormat::Xlsx)));
        QCOMPARE(dialog.fileEdit->text(), folderFile(QStringLiteral("a.xlsx")));
        const QString chosen = folderFile(QStringLiteral("planilha.xlsx"));
        // The answer is queued before the click because the browse button asks for the file during
        // it; the recorded prompt carries the format's extension as its default suffix.
        m_script.answerFile(chosen);
        // The button is found by its text, mnemonic ampersand included.
        for (QPushButton* b : dialog.findChildren<QPushButton*>())
            if (b->text() == QLatin1String("&Procurar..."))
                b->click();
        QCOMPARE(m_script.asked().last().file.defaultSuffix, QStringLiteral("xlsx"));
        QCOMPARE(dialog.fileEdit->text(), chosen);
        // With Código and CPF unchecked, options() lists the hidden titles in column order.
        dialog.columnList->item(1)->setCheckState(Qt::Unchecked);
        const AdvancedExportOptions o = dialog.options();
        QCOMPARE(int(o.format), int(ExportFormat::Xlsx));
        QCOMPARE(o.hiddenColumns, (QStringList{"Código", "CPF"}));
        // No column: refused, the dialog stays.
        dialog.columnList->item(0)->setCheckState(Qt::Unchecked);
        // Shown so that isVisible can tell a refused accept, which leaves the dialog open, from
        // one that closed it.
        dialog.show();
        dialog.accept();
        QVERIFY(dialog.isVisible());
        QCOMPARE(messages(m_script).last(), QStringLiteral("Selecione ao menos uma coluna!"));
        dialog.columnList->item(0)->setCheckState(Qt::Checked);
        // An empty file name is refused the same way; only once both a file and a column are
        // present does accept set Accepted.
        dialog.fileEdit->clear();
        dialog.accept();
        QVERIFY(dialog.isVisible());
        dialog.fileEdit->setText(chosen);
        dialog.accept();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }

    // The filter box keeps itself open on a value unfit for its field (rule 11).
    void filterBoxWindow() {
        // A text field and a date field; the date field decides which typed values are fit.
        const QList<FilterField> fields = {
            {QStringLiteral("PAC_PACIENTE"), QStringLiteral("Nome"), schema::ColumnType::Varchar},
            {QStringLiteral("PAC_DATANASCIMENTO"), QStringLiteral("Nascimento"),
             schema::ColumnType::Date}};
        // The second argument fills the edits in field order, so the first edit starts with "Ana".
        FilterBoxWindow box(fields, {QStringLiteral("Ana")}, m_dm->dialect());
        QCOMPARE(box.edits[0]->text(), QStringLiteral("Ana"));
        // There is no 31 February, so accept is refused with the message and the box stays open;
        // 29/02/2024 is accepted because 2024 is a leap year.
        box.edits[1]->setText(QStringLiteral("31/02/2024"));
        box.show();
        box.accept();
        QVERIFY(box.isVisible());
        QCOMPARE(messages(m_script),
                 QStringList{QStringLiteral(
                     "Este não é um valor válido para ser preenchido neste campo!")});
        box.edits[1]->setText(QStringLiteral("29/02/2024"));
        box.accept();
        QCOMPARE(box.result(), int(QDialog::Accepted));
        // The value list puts the chosen value in as an equality.
        FilterBoxWindow withValues(fields, {}, m_dm->dialect(), [](const FilterField& f) {
            return f.column == QLatin1String("PAC_PACIENTE")
                       ? QStringList{QStringLiteral("Ana or Bia"), QStringLiteral("Carla")}
                       : QStringList();
        });
        QString title;
        // Handles the value list opened by the Valores1 button: row 1 picks "Carla", written into
        // the first edit as "= Carla". The timer fires once, so Valores2 must not open a list.
        QTimer::singleShot(0, [&] {
            auto* list = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (list == nullptr)
                return;
            title = list->windowTitle();
            list->findChild<QListWidget*>()->setCurrentRow(1);
            list->accept();
        });
        withValues.findChild<QToolButton*>(QStringLiteral("Valores1"))->click();
        QCOMPARE(withValues.edits[0]->text(), QStringLiteral("= Carla"));
        QCOMPARE(title, QStringLiteral("Valores do campo Nome"));
        // The date field has no values, so the click only says so and leaves its edit empty.
        withValues.findChild<QToolButton*>(QStringLiteral("Valores2"))->click();
        QCOMPARE(messages(m_script).last(), QStringLiteral("O campo não possui valores."));
        QVERIFY(withValues.edits[1]->text().isEmpty());
        box.edits[1]->setText(QStringLiteral("29/02/2024"));
        box.accept();
        QCOMPARE(box.result(), int(QDialog::Accepted));
        // texts() returns the edits' contents in field order.
        QCOMPARE(box.texts(), (QStringList{"Ana", "29/02/2024"}));
    }

    // A grid over a model of its own (computed and looked-up columns, as the pick dialogs
    // and the payments window show them): the shown texts of the selected row go out.
    void computedColumnsOfAnyModel() {
        // A plain item model with no dataset behind it, so the export has to take the texts the
        // grid shows.
        QStandardItemModel model(3, 3);
        model.setHorizontalHeaderLabels({"Paciente", "Convênio (consulta)", "Total calculado"});
        const QStringList names = {"Ana", "Bruno", "Carla"};
        for (int r = 0; r < 3; ++r) {
            model.setItem(r, 0, new QStandardItem(names[r]));
            model.setItem(r, 1, new QStandardItem(QStringLiteral("Plano ") + QString::number(r)));
            // Totals are 100 × (row + 1), so the selected row 1 shows "R$ 200,00".
            model.setItem(r, 2, new QStandardItem(QStringLiteral("R$ %1,00").arg(100 * (r + 1))));
        }
        QTableView view;
        view.setSelectionBehavior(QAbstractItemView::SelectRows);
        view.setModel(&model);
        view.selectRow(1);
        const QString target = folderFile(QStringLiteral("calc.csv"));
        // Replaces the advanced dialog with a fixed answer: CSV to calc.csv with no hidden
        // columns.
        advancedExportDialogHook() = [&](const QStringList&, const AdvancedExportOptions&) {
            AdvancedExportOptions o;
            o.format = ExportFormat::Csv;
            o.file = target;
            return std::optional<AdvancedExportOptions>(o);
        };
        // ExportaGrid asks no ExpFilterOPC, so the answers start at ProssegExportOPC: 0 for the
        // selected rows, 4 for the advanced options, then No to opening.
        m_script.answerChoice(0).answerChoice(4).answerMessage(mrNo);
        ExportaGrid(&view);
        QString text = QString::fromUtf8(readAll(target));
        text.remove(QChar(0xFEFF));
        // CSV separates with ';', takes titles from the header labels and ends each row with CRLF;
        // only Bruno's row goes out.
        QCOMPARE(text, QStringLiteral("Paciente;Convênio (consulta);Total calculado\r\n"
                                      "Bruno;Plano 1;R$ 200,00\r\n"));
        // No dataset behind it: nothing to filter.
        FiltrarTable(&view);
        // FiltrarTable needs a dataset model; over a plain model it reports that no table is
        // available.
        QCOMPARE(messages(m_script).last(),
                 QStringLiteral("Não ha tabela disponível no momento para ser filtrada!"));
    }

    // A window with two grids: the focused one is the grid in front (the two-grid windows
    // give their grid the focus before running the command).
    void focusedGridInFront() {
        // The window must be active before setFocus counts, hence the wait; each grid gets its own
        // dataset so the row counts tell them apart.
        addPatients();
        exec("INSERT INTO CONVENIO VALUES (?, ?)", {"000101", "Plano Azul"});
        TDataSet* plans =
            m_dm->addDataSet(QStringLiteral("TBPlansTest"), QStringLiteral("CONVENIO"));
        plans->Open();
        m_patients->Open();
        QDialog window;
        auto* upper = new QTableView(&window);
        upper->setModel(m_patients);
        auto* lower = new QTableView(&window);
        lower->setModel(plans);
        lower->move(0, 200);
        window.resize(400, 400);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        lower->setFocus();
        QCOMPARE(gridInFront(), lower);
        // ExportTable asks from ProssegExportOPC onward: 1 for all rows, 2 for TXT. One plan gives
        // two lines, the four patients later give five.
        m_script.answerChoice(1).answerChoice(2).answerMessage(mrNo);
        ExportTable();
        QStringList lines = txtLines(folderFile(QStringLiteral("Tabela.txt")));
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines[1].contains(QStringLiteral("Plano Azul")));
        upper->setFocus();
        QCOMPARE(gridInFront(), upper);
        m_script.answerChoice(1).answerChoice(2).answerMessage(mrNo);
        ExportTable();
        lines = txtLines(folderFile(QStringLiteral("Tabela.txt")));
        QCOMPARE(lines.size(), 5);
    }

    // An empty list says so and asks nothing.
    void emptyList() {
        // No patients were inserted, so the export stops at the notice: no option lists, no file.
        QTableView* view = showPatients();
        ExportaGrid(view);
        QCOMPARE(messages(m_script), QStringList{QStringLiteral("A lista esta vazia!")});
        QVERIFY(choiceLists(m_script).isEmpty());
        QVERIFY(QDir(m_folder->path()).isEmpty());
    }

    // One row selected, "Somente os registros selecionados", "Tabela TXT": that row alone;
    // Yes opens the file.
    void selectedRowAlone() {
        // Row 2 is Carla, whose name needs quoting: TXT wraps it in quotes and doubles the inner
        // ones, giving "Carla; ""Dias""".
        addPatients();
        QTableView* view = showPatients();
        view->selectRow(2);
        // 0 exports only the selected rows, 2 writes TXT, Yes asks for the file to be opened.
        m_script.answerChoice(0).answerChoice(2).answerMessage(mrYes);
        ExportaGrid(view);
        QCOMPARE(choiceLists(m_script),
                 (QStringList{QStringLiteral("ProssegExportOPC"), QStringLiteral("ExpArqOPC")}));
        const QString path = folderFile(QStringLiteral("Tabela.txt"));
        const QStringList lines = txtLines(path);
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines[0].contains(QStringLiteral("Nome")));
        // Passes either on the full tab-separated line or on the quoted name alone, so the check
        // does not pin the column order.
        QVERIFY2(
            lines[1].startsWith(QStringLiteral("000003\t\"Carla; \"\"Dias\"\"\"\t06/05/1990")) ||
                lines[1].contains(QStringLiteral("\"Carla; \"\"Dias\"\"\"")),
            qPrintable(lines[1]));
        // The message shows the path with native separators, while the opened document is recorded
        // with the path as folderFile gave it.
        QCOMPARE(messages(m_script),
                 QStringList{QStringLiteral("Os dados foram exportados para o arquivo ") +
                             QDir::toNativeSeparators(path) +
                             QStringLiteral(". Você deseja abrir este arquivo?")});
        QCOMPARE(m_script.openedDocuments(), QStringList{path});
    }

    // With no row selected the current row goes.
    void currentRowWhenNoneSelected() {
        addPatients();
        QTableView* view = showPatients();
        // Row 1 (Bruno Souza) is made current and then the selection cleared, so the export must
        // fall back to the current row.
        view->setCurrentIndex(m_patients->index(1, m_patients->fieldIndex("PAC_PACIENTE")));
        view->clearSelection();
        m_script.answerChoice(0).answerChoice(2).answerMessage(mrNo);
        ExportaGrid(view);
        const QStringList lines = txtLines(folderFile(QStringLiteral("Tabela.txt")));
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines[1].contains(QStringLiteral("Bruno Souza")));
        QVERIFY(m_script.openedDocuments().isEmpty());
    }

    // Exporting twice to "Tabela TXT" replaces the first file.
    void txtTwiceReplaces() {
        // All rows first (five lines), then one selected row into the same fixed name (two lines).
        addPatients();
        QTableView* view = showPatients();
        m_script.answerChoice(1).answerChoice(2).answerMessage(mrNo);
        ExportaGrid(view);
        const QString path = folderFile(QStringLiteral("Tabela.txt"));
        QCOMPARE(txtLines(path).size(), 5);
        view->selectRow(0);
        m_script.answerChoice(0).answerChoice(2).answerMessage(mrNo);
        ExportaGrid(view);
        QCOMPARE(txtLines(path).size(), 2);
        // Hidden files are listed too, so a leftover temporary or backup beside Tabela.txt would
        // fail the check.
        QCOMPARE(QDir(m_folder->path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("Tabela.txt")});
    }

    // Each of the four kinds goes to its fixed file.
    void fixedFiles_data() {
        // The item is the index in ExpArqOPC, mapped to the fixed file name that choice writes.
        QTest::addColumn<int>("item");
        QTest::addColumn<QString>("file");
        QTest::newRow("html") << 0 << "Tabela.html";
        QTest::newRow("excel") << 1 << "Tabela.slk";
        QTest::newRow("txt") << 2 << "Tabela.txt";
        QTest::newRow("xml") << 3 << "Tabela.xml";
    }
    // Every format must carry Silvana's name and her birth date as dd/MM/yyyy; both are plain
    // ASCII, so the byte search works whatever the file's encoding.
    void fixedFiles() {
        QFETCH(int, item);
        QFETCH(QString, file);
        addPatients();
        m_script.answerChoice(1).answerChoice(item).answerMessage(mrNo);
        ExportaGrid(showPatients());
        const QByteArray bytes = readAll(folderFile(file));
        QVERIFY(bytes.contains("Silvana Reis"));
        QVERIFY(bytes.contains("20/03/2024"));
    }

    // Cancelling any list, or the advanced dialog, writes nothing.
    void cancelWritesNothing_data() {
        // The step says where the cancel happens: the row-scope list, the format list, or the
        // advanced dialog.
        QTest::addColumn<int>("step");
        QTest::newRow("ProssegExportOPC") << 0;
        QTest::newRow("ExpArqOPC") << 1;
        QTest::newRow("Opções Avançadas") << 2;
    }
    void cancelWritesNothing() {
        QFETCH(int, step);
        addPatients();
        bool dialogShown = false;
        advancedExportDialogHook() = [&](const QStringList&, const AdvancedExportOptions&) {
            dialogShown = true;
            return std::optional<AdvancedExportOptions>();
        };
        // A nullopt answer cancels that list; in step 2 the advanced hook returns an empty
        // optional instead.
        if (step == 0)
            m_script.answerChoice(std::nullopt);
        else if (step == 1)
            m_script.answerChoice(1).answerChoice(std::nullopt);
        else
            m_script.answerChoice(1).answerChoice(4);
        ExportaGrid(showPatients());
        // The advanced hook is reached only when 4 was chosen in the format list.
        QCOMPARE(dialogShown, step == 2);
        // No messages at all means no success notice, no error and no question about opening a
        // file.
        QVERIFY(messages(m_script).isEmpty());
        QVERIFY(QDir(m_folder->path()).isEmpty());
    }

    // A file that cannot be written is reported (rule 23) and nothing is asked.
    void unwritableFile() {
        // A folder named Tabela.txt takes the fixed TXT name, so the file cannot be created.
        addPatients();
        QVERIFY(QDir(m_folder->path()).mkdir(QStringLiteral("Tabela.txt")));
        // No message answer is queued: the error is the only message, and no question to open the
        // file may follow.
        m_script.answerChoice(1).answerChoice(2);
        ExportaGrid(showPatients());
        const QStringList said = messages(m_script);
        QCOMPARE(said.size(), 1);
        QVERIFY2(said[0].startsWith(QStringLiteral("O arquivo '") +
                                    QDir::toNativeSeparators(folderFile("Tabela.txt")) +
                                    QStringLiteral("' não pode ser gerado")),
                 qPrintable(said[0]));
        QVERIFY(m_script.openedDocuments().isEmpty());
        // The blocking folder is still the only entry, so no partial file or temporary was left
        // behind.
        QCOMPARE(QDir(m_folder->path())
                     .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("Tabela.txt")});
    }

    // "Opções Avançadas" with the selected rows: the rows copied with the progress window,
    // the chosen columns and format, the options kept for next time.
    void advancedSelectedRows() {
        // Row 3 (Silvana) is selected and row 1 (Bruno) added; the CSV lists Bruno first, so rows
        // go out in grid order, not selection order.
        addPatients();
        QTableView* view = showPatients();
        view->selectRow(3);
        view->selectionModel()->select(m_patients->index(1, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
        const QString target = folderFile(QStringLiteral("escolhido.csv"));
        QStringList offered;
        // Captures the titles offered and answers CSV with Código hidden, leaving Nome;Nascimento
        // per row.
        advancedExportDialogHook() = [&](const QStringList& titles, const AdvancedExportOptions&) {
            offered = titles;
            AdvancedExportOptions o;
            o.format = ExportFormat::Csv;
            o.file = target;
            o.hiddenColumns = {QStringLiteral("Código")};
            return std::optional<AdvancedExportOptions>(o);
        };
        m_script.answerChoice(0).answerChoice(4).answerMessage(mrNo);
        ExportaGrid(view);
        QCOMPARE(offered.size(), 3);
        QString text = QString::fromUtf8(readAll(target));
        text.remove(QChar(0xFEFF));
        // SkipEmptyParts drops the piece after the final CRLF, so three lines are the title and
        // two rows.
        QStringList lines = text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 3);
        QVERIFY(!lines[0].contains(QStringLiteral("Código")));
        QVERIFY(lines[1].contains(QStringLiteral("Bruno Souza;05/03/2024")));
        QVERIFY(lines[2].contains(QStringLiteral("Silvana Reis;20/03/2024")));
        QStringList labels;
        // One label per copied row, counted against the two selected.
        for (const auto& e : m_script.progressEvents())
            if (e.type == ScriptedInteraction::ProgressEvent::Type::Label)
                labels << e.text;
        QCOMPARE(labels, (QStringList{QStringLiteral("Processando registro Nº: 1 de 2"),
                                      QStringLiteral("Processando registro Nº: 2 de 2")}));
        // Reloading shows the options chosen in the dialog were kept for the next advanced export.
        const AdvancedExportOptions kept = AdvancedExportOptions::load();
        QCOMPARE(kept.file, target);
        QCOMPARE(int(kept.format), int(ExportFormat::Csv));
        QCOMPARE(kept.hiddenColumns, QStringList{QStringLiteral("Código")});
    }

    // The filter box narrows the grid's dataset; an unfit value changes nothing (rule 11);
    // emptied, the whole list returns.
    void filterNarrowsDataset() {
        // The hook captures answer by reference, so each later assignment changes what the next
        // FiltrarTable gets.
        addPatients();
        QTableView* view = showPatients();
        QList<FilterField> offered;
        // Only the birth date field receives this range; of the four patients only Bruno
        // (05/03/2024) and Silvana (20/03/2024) fall inside it.
        QStringList answer{QStringLiteral(">= 01/03/2024 and < 01/04/2024")};
        filterBoxHook() = [&](const QList<FilterField>& fields, const QStringList&,
                              const SqlDialect&, const FieldValueSource&) {
            offered = fields;
            QStringList texts(fields.size());
            for (int i = 0; i < fields.size(); ++i)
                if (fields[i].column == QLatin1String("PAC_DATANASCIMENTO"))
                    texts[i] = answer.value(0);
            return std::optional<QStringList>(texts);
        };
        FiltrarTable(view);
        QCOMPARE(offered.size(), 3);
        QCOMPARE(m_patients->RecordCount(), 2);
        answer = {QStringLiteral("31/02/2024")};
        FiltrarTable(view);
        QCOMPARE(messages(m_script),
                 QStringList{QStringLiteral(
                     "Este não é um valor válido para ser preenchido neste campo!")});
        // The unfit date is reported and the filter already applied stays, still two rows.
        QCOMPARE(m_patients->RecordCount(), 2);
        // An empty text clears the condition and all four rows return.
        answer = {QString()};
        FiltrarTable(view);
        QCOMPARE(m_patients->RecordCount(), 4);
    }

    // No grid anywhere: the filter says so.
    void noGridToFilter() {
        // Called with no grid and no window open, it reports that nothing can be filtered.
        FiltrarTable();
        QCOMPARE(
            messages(m_script),
            QStringList{QStringLiteral("Não ha tabela disponível no momento para ser filtrada!")});
    }

    // From the browse window the filter narrows the list it shows, on the table path and on
    // the query path (an order chosen).
    void browseFilterNarrows() {
        // Only the name field gets the two-term condition; the test expects two of the four
        // patients to remain on both paths.
        addPatients();
        filterBoxHook() = [](const QList<FilterField>& fields, const QStringList&,
                             const SqlDialect&, const FieldValueSource&) {
            QStringList texts(fields.size());
            for (int i = 0; i < fields.size(); ++i)
                if (fields[i].column == QLatin1String("PAC_PACIENTE"))
                    texts[i] = QStringLiteral("Silva or Bruno");
            return std::optional<QStringList>(texts);
        };
        int tableRows = -1;
        int queryRows = -1;
        bool queryPath = false;
        // Runs inside the browse window's modal loop; it waits up to ten seconds for the tabs, and
        // on timeout or no window it returns, leaving the counts at -1 so the test fails.
        QTimer::singleShot(0, [&] {
            TBuscWin* w = activeBuscWin();
            if (w == nullptr)
                return;
            if (!QTest::qWaitFor([&] { return w->abasReady(); }, 10000))
                return;
            // The button runs BotaoGrid: "Filtrar Tabela".
            m_script.answerChoice(1);
            w->GridButton->click();
            tableRows = w->session().grid().RecordCount();
            // Choosing an order switches the session to the query path; AtualizaBusca rebuilds it
            // and the filter must still hold there.
            w->Combo2->setCurrentIndex(1);
            w->AtualizaBusca();
            queryPath = w->session().showsQuery();
            queryRows = w->session().grid().RecordCount();
            // Closing the window lets NewBuscWin return so the checks below run.
            w->done(QDialog::Rejected);
        });
        NewBuscWin(*m_dm->TBPacient, {}, {}, 0, QStringLiteral("Cliente"),
                   QStringLiteral("&Relatórios"), true, false, true, false, 0, 0, 1);
        QCOMPARE(choiceLists(m_script), QStringList{QStringLiteral("ExpFilterOPC")});
        QCOMPARE(tableRows, 2);
        QVERIFY(queryPath);
        QCOMPARE(queryRows, 2);
    }
};

TAVORINE_TEST_MAIN(TstTableExport)
#include "tst_tableexport.moc"
