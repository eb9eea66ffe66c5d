/*
 * Tests label printing. labelRows reads patients by code into a data source, and the tests check
 * its order, batching, progress reports and cancelling. They also place those rows in
 * labelLayout's three-column grid and compare against golden pages, and drive the MenuRelatEtiqCli
 * command over a QTableView selection. init builds a fresh controller and database before each
 * test, holding three patients of whom two share a name. column and placesOf turn a data source
 * and a rendered document into string lists that are easy to compare.
 */
#include "data/datatestsupport.h"

#include "core/listcomp.h"
#include "core/scriptedinteraction.h"
#include "data/base.h"
#include "data/dataset.h"
#include "data/dialect.h"
#include "reports/catalogue/cataloguecommands.h"
#include "reports/catalogue/labels.h"
#include "reports/ui/loaddoc.h"

#include "support/goldenpages.h"
#include "support/testmain.h"

#include <QSqlQuery>
#include <QTableView>

using namespace catalogue;

namespace {

// Reads one field from every row, as strings, in row order.
QStringList column(const report::DataSource& source, const QString& field) {
    QStringList values;
    for (int r = 0; r < source.rowCount(); ++r)
        values << source.value(r, field).toString();
    return values;
}

// The page items of a name: "page x y" in 0.01 mm.
QStringList placesOf(const report::Document& document, const QString& name) {
    QStringList places;
    for (int p = 0; p < document.pages.size(); ++p)
        for (const report::PageItem& item : document.pages[p].items)
            if (item.name == name)
                places << QStringLiteral("%1 %2 %3")
                              .arg(p)
                              .arg(qRound(item.rect.x() * 100))
                              .arg(qRound(item.rect.y() * 100));
    return places;
}

} // namespace

class TestLabels : public QObject {
    Q_OBJECT

    ScriptedInteraction m_script;
    std::unique_ptr<TComponentes> m_controller;
    std::unique_ptr<TDM> m_dm;

    bool exec(const QString& sql, const QVariantList& values = {}) {
        QSqlQuery q = m_dm->newQuery();
        QVariantList bound;
        for (const QVariant& v : values)
            bound << m_dm->dialect().toDatabase(v);
        return m_dm->ProcessaSQL(q, sql, true, bound);
    }
    // Every patient has covenant 000001 and the same city, state and CEP; only the district
    // varies, with CENTRO by default.
    bool patient(const QString& code, const QString& name, const QString& street,
                 const QString& district = QStringLiteral("CENTRO")) {
        return exec("INSERT INTO PACIENTE (PAC_CODPACIENTE, PAC_CODCONVENIO, PAC_PACIENTE, "
                    "PAC_ENDERECO, PAC_BAIRRO, PAC_CIDADE, PAC_ESTADO, PAC_CEP) "
                    "VALUES (?, '000001', ?, ?, ?, 'SÃO PAULO', 'SP', '01001-000')",
                    {code, name, street, district});
    }

private slots:
    void init() {
        m_script.clear();
        setInteraction(&m_script);
        // The controller of the run is the first one alive: the last test's goes first.
        m_controller.reset();
        m_controller = std::make_unique<TComponentes>();
        loadOptionLists(*m_controller);
        TAVORINE_USE_ENGINE_OF_ROW();
        m_dm = std::make_unique<TDM>();
        QVERIFY(m_dm->ConfigDB(freshDatabasePath(QStringLiteral("labels.ABS"))));
        QVERIFY(patient("000001", "MARIA SILVA", "RUA A, 1"));
        // Two patients of one name: each label keeps its own address.
        QVERIFY(patient("000002", "JOSÉ SOUZA", "RUA B, 2"));
        QVERIFY(patient("000003", "JOSÉ SOUZA", "RUA C, 3",
                        QStringLiteral("PARQUE RESIDENCIAL DOS IPÊS II"))); // all 30 characters
    }
    void cleanup() {
        m_dm.reset();
        m_controller.reset();
        setInteraction(nullptr);
        dropTestDatabases();
    }

    // By code, in the order given; a code no longer registered gives no label; nothing cut.
    void rowsByCode_data() { addEngineRows(); }
    void rowsByCode() {
        // The missing 000009 is skipped, and the rest follow the order given (3, 1, 2), not code
        // order.
        const auto labels = labelRows(*m_dm, {"000003", "000009", "000001", "000002"});
        QVERIFY(labels);
        QCOMPARE(column(**labels, "Nome"),
                 (QStringList{"JOSÉ SOUZA", "MARIA SILVA", "JOSÉ SOUZA"}));
        QCOMPARE(column(**labels, "Endereco"), (QStringList{"RUA C, 3", "RUA A, 1", "RUA B, 2"}));
        // The district of exactly 30 characters comes back whole.
        QCOMPARE((*labels)->value(0, "Bairro").toString(),
                 QStringLiteral("PARQUE RESIDENCIAL DOS IPÊS II"));
        QCOMPARE(column(**labels, "CEP"), QStringList(3, "01001-000"));
    }

    // Many codes are read in batches, the progress told after each; cancelling stops.
    void batches_data() { addEngineRows(); }
    void batches() {
        QStringList codes;
        QVERIFY(m_dm->beginTransaction());
        // Codes 000010 to 001059 make 1050 patients, inserted in one transaction.
        for (int i = 10; i < 1060; ++i) {
            const QString code = QStringLiteral("%1").arg(i, 6, 10, QLatin1Char('0'));
            QVERIFY(patient(code, QStringLiteral("PACIENTE %1").arg(i), "RUA X"));
            codes << code;
        }
        QVERIFY(m_dm->commitTransaction());
        QList<QPair<int, int>> told;
        const auto labels = labelRows(*m_dm, codes, [&told](int done, int total) {
            told.append({done, total});
        });
        QVERIFY(labels);
        QCOMPARE((*labels)->rowCount(), 1050);
        QCOMPARE((*labels)->value(1049, "Nome").toString(), QStringLiteral("PACIENTE 1059"));
        // Progress comes after each batch of 500: 500, 1000, then the remaining 50 for 1050.
        QCOMPARE(told, (QList<QPair<int, int>>{{500, 1050}, {1000, 1050}, {1050, 1050}}));

        int calls = 0;
        // The cancel callback answers false on its first call and true on the second, so reading
        // stops partway and labelRows returns no source.
        QVERIFY(!labelRows(*m_dm, codes, {}, [&calls] { return ++calls > 1; }));
    }

    // Three columns at 4.826, 76.0 and 147.0 mm, rows every 25.4 mm from 12.7 mm, across
    // first; ten rows to a page.
    void labelGrid_data() { addEngineRows(); }
    void labelGrid() {
        QStringList codes;
        // The codes cycle through 000001 to 000003, giving 31 labels; thirty fit on a page (three
        // columns by ten rows), so the 31st opens page 2.
        for (int i = 0; i < 31; ++i)
            codes << QStringLiteral("00000%1").arg(1 + i % 3);
        const auto labels = labelRows(*m_dm, codes);
        QVERIFY(labels);
        report::ReportEngine engine(labelLayout());
        engine.addSource(*labels);
        const report::RunResult result = engine.run();
        QVERIFY2(result.ok(), qPrintable(result.message));
        QCOMPARE(result.document.pages.size(), 2);
        QCOMPARE(engine.layout().page.documentName, QStringLiteral("Impressão de Etiquetas"));
        const QStringList names = placesOf(result.document, "DBNome");
        QCOMPARE(names.size(), 31);
        // Label left + 1.588 mm, label top + 1.588 mm.
        QCOMPARE(names.mid(0, 4),
                 (QStringList{"0 641 1429", "0 7759 1429", "0 14859 1429", "0 641 3969"}));
        // Label 30 is the third column of the tenth row: 12.7 + 9 × 25.4 + 1.588 = 242.888 mm,
        // giving 24289.
        QCOMPARE(names[29], QStringLiteral("0 14859 24289"));
        QCOMPARE(names[30], QStringLiteral("1 641 1429"));
        QCOMPARE(placesOf(result.document, "DBCEP").first(), QStringLiteral("0 4875 3334"));
        // Besides positions, the whole rendered document and the first page's image are compared
        // with stored golden copies.
        GOLDEN_COMPARE_PAGES(result.document, "catalogue/etiquetas");
        GOLDEN_COMPARE_PAGE_IMAGE(result.document, 0, "catalogue/etiquetas_p1");
    }

    // The command over a grid: the rows selected (or all of them), the progress, the layout
    // designer for the editable item; the grid enabled again; cancelling asks nothing more.
    void command_data() { addEngineRows(); }
    void command() {
        TDataSet* table =
            m_dm->addDataSet(QStringLiteral("TBEtiqTest"), QStringLiteral("PACIENTE"));
        table->Open();
        QTableView view;
        view.setSelectionBehavior(QAbstractItemView::SelectRows);
        view.setSelectionMode(QAbstractItemView::MultiSelection);
        view.setModel(table);
        // Rows 0 and 2 are selected; they hold MARIA SILVA and the first JOSÉ SOUZA, as the
        // command's result shows.
        view.selectRow(0);
        view.selectRow(2);

        ReportCatalogue catalogue(*m_dm);
        catalogue.labelGrid = [&view] {
            return &view;
        };
        QList<bool> designers;
        QList<QStringList> names;
        // Stands in for opening the report: it fills a ReportEngine built from the document's
        // built-in layout and keeps the Nome values of the label source it was given.
        catalogue.loadDoc = [&](report::ReportDoc& doc, bool designer) {
            designers << designer;
            report::ReportEngine engine(doc.builtIn);
            doc.fill(engine);
            names << column(*engine.sources().find(QString::fromLatin1(LabelSource)), "Nome");
            return true;
        };

        // The answers (1, 0) label only the selected rows and open the designer. In the second
        // run, (0, 1) labels all three patients without it.
        m_script.answerChoice(1).answerChoice(0);
        QVERIFY(catalogue.MenuRelatEtiqCli());
        QCOMPARE(designers, QList<bool>{true});
        QCOMPARE(names.last(), (QStringList{"MARIA SILVA", "JOSÉ SOUZA"}));
        QVERIFY(view.isEnabled());
        bool labelled = false;
        for (const auto& e : m_script.progressEvents())
            labelled = labelled || e.text == QStringLiteral("Processando registro Nº: 2 de 2");
        QVERIFY(labelled);

        m_script.clear();
        m_script.answerChoice(0).answerChoice(1);
        QVERIFY(catalogue.MenuRelatEtiqCli());
        QCOMPARE(designers, (QList<bool>{true, false}));
        QCOMPARE(names.last().size(), 3);

        m_script.clear();
        // Cancelling the second question ends the command with false, calls loadDoc no more and
        // asks nothing further. The grid is enabled again afterwards.
        m_script.answerChoice(0).answerChoice(std::nullopt);
        QVERIFY(!catalogue.MenuRelatEtiqCli());
        QCOMPARE(designers.size(), 2);
        QCOMPARE(m_script.asked().size(), 2);
        QVERIFY(view.isEnabled());

        // No patient left to label.
        QVERIFY(exec("DELETE FROM PACIENTE"));
        m_script.clear();
        m_script.answerChoice(0).answerChoice(0);
        QVERIFY(!catalogue.MenuRelatEtiqCli());
        QCOMPARE(designers.size(), 2);
        QCOMPARE(m_script.asked().last().message.text,
                 QStringLiteral("Dados não encontrados para o relatório."));
    }
};

TAVORINE_TEST_MAIN(TestLabels)
#include "tst_labels.moc"
