/*
 * Tests the report engine by building layouts of bands and positioned elements, feeding them rows
 * from in-memory or query-backed sources, running ReportEngine and checking the pages it lays out.
 * The anonymous-namespace helpers build inputs (element, band, a4, source) and read results back
 * (named, texts), where an item is found by its element's name on one page and items keep the
 * order the engine placed them. Each test makes its own engine, adds sources, may adjust elements
 * by name, then calls run(), whose RunResult carries ok(), an error kind, a message and the
 * Document. All positions are millimetres on the page, so most expected values are traced from
 * band heights plus the 10 mm margins.
 */
#include "data/datatestsupport.h"

#include "core/money.h"
#include "data/base.h"
#include "data/dataset.h"
#include "reports/engine/fonts.h"
#include "reports/engine/reportengine.h"

#include "support/testmain.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QTextDocument>

#include <ctime>
#include <thread>

using namespace report;

namespace {

// The last argument becomes the literal text for Text, Memo and RichText elements and the
// expression for every other kind. So "Nome" is a caption on a Text element but a field read on a
// Field element. A Memo whose content must come from a field sets expression itself after this
// call, as groupHeaderBeforeContinuingText does.
Element element(ElementKind kind, const QString& name, const QRectF& rect,
                const QString& textOrExpression = {}) {
    Element e;
    e.kind = kind;
    e.name = name;
    e.rect = rect;
    if (kind == ElementKind::Text || kind == ElementKind::Memo || kind == ElementKind::RichText)
        e.text = textOrExpression;
    else
        e.expression = textOrExpression;
    return e;
}

// Heights are in millimetres; name stays empty unless a test must find the band by name, as
// setBandVisible does in namedElements.
Band band(BandKind kind, double height, QList<Element> elements = {}, const QString& name = {}) {
    Band b;
    b.kind = kind;
    b.height = height;
    b.elements = std::move(elements);
    b.name = name;
    return b;
}

// A4 portrait with 10 mm margins: the body runs from 10 to 287 mm.
Layout a4(QList<Band> bands) {
    Layout layout;
    layout.name = QStringLiteral("RBTeste");
    layout.bands = std::move(bands);
    return layout;
}

// Rows are positional: each QVariantList holds one value per entry of fields, in the same order.
// Rows are appended in the order given, which is the order the engine walks them.
std::shared_ptr<MemorySource> source(const QString& name, const QStringList& fields,
                                     const QList<QVariantList>& rows) {
    auto s = std::make_shared<MemorySource>(name, fields);
    for (const QVariantList& row : rows)
        s->appendRow(row);
    return s;
}

// QList::value returns a default Page for an index past the end, so asking for a page that was not
// produced yields an empty list instead of failing. Items come back in the engine's placement
// order, which tests rely on when they take first(), last() or an index.
QList<PageItem> named(const Document& document, int page, const QString& name) {
    QList<PageItem> result;
    for (const PageItem& item : document.pages.value(page).items)
        if (item.name == name)
            result.append(item);
    return result;
}

// Texts follow the same placement order as named, so comparing against a QStringList also checks
// the order in which the items were printed.
QStringList texts(const Document& document, int page, const QString& name) {
    QStringList result;
    for (const PageItem& item : named(document, page, name))
        result.append(item.text);
    return result;
}

// Lines are numbered from 1 and joined by '\n' without a trailing newline, so count gives exactly
// count lines of text; large counts make a memo taller than a page.
QString manyLines(int count) {
    QStringList lines;
    for (int i = 1; i <= count; ++i)
        lines.append(QStringLiteral("Linha %1 do texto").arg(i));
    return lines.join(QLatin1Char('\n'));
}

} // namespace

// Each private slot is one Qt Test case; a slot ending in _data fills the rows that the same-named
// slot reads with QFETCH.
class TestReportEngine : public QObject {
    Q_OBJECT

private slots:
    // A default Layout is A4 portrait with 10 mm margins, the printable rectangle that every later
    // trace relies on. Landscape swaps the two sides whatever the paper: letter 215.9 x 279.4
    // becomes 279.4 x 215.9, and the custom 100 x 50 also becomes 50 x 100. Paper names match
    // regardless of case and an unknown name falls back to A4. installedFamily maps common
    // families to installed ones and leaves an installed family unchanged.
    void layoutSizes() {
        Layout layout;
        QCOMPARE(layout.pageSize(), QSizeF(210, 297));
        QCOMPARE(layout.printable(), QRectF(10, 10, 190, 277));
        layout.page.landscape = true;
        layout.page.paper = QStringLiteral("letter");
        QCOMPARE(layout.pageSize(), QSizeF(279.4, 215.9));
        layout.page.paper = QStringLiteral("Custom");
        layout.page.customSize = QSizeF(100, 50);
        QCOMPARE(layout.pageSize(), QSizeF(50, 100));
        QCOMPARE(paperSize(QStringLiteral("Legal")), QSizeF(215.9, 355.6));
        QCOMPARE(paperSize(QStringLiteral("???")), QSizeF(210, 297));
        QCOMPARE(installedFamily(QStringLiteral("courier new")), QStringLiteral("Liberation Mono"));
        QCOMPARE(installedFamily(QStringLiteral("Arial")), QStringLiteral("Liberation Sans"));
        QCOMPARE(installedFamily(QStringLiteral("Times New Roman")),
                 QStringLiteral("Liberation Serif"));
        QCOMPARE(installedFamily(QStringLiteral("DejaVu Sans")), QStringLiteral("DejaVu Sans"));
        // The Font fields here are family, point size, bold, italic and underline, as the
        // assertions below confirm: bold and underline on, italic off.
        const QFont font = qfont(Font{QStringLiteral("Arial"), 10, true, false, true});
        QCOMPARE(font.pixelSize(), 35); // 10 pt = 3.53 mm = 35 text units
        QVERIFY(font.bold() && font.underline() && !font.italic());
    }

    // Header, title, column header and body in their order; the column header on every page.
    void bandOrder() {
        // The bands are listed out of kind order, and the assertions show that placement follows
        // each band's kind, not its index. Page 1 traces as title 10..30, page header 30..38,
        // column header 38..44 and the first detail at 44. The detail element's x of 5 plus the 10
        // mm margin gives its left of 15.
        Layout layout = a4({
            band(BandKind::PageFooter, 5,
                 {element(ElementKind::Text, "Rodape", {0, 0, 50, 5}, "fim")}),
            band(BandKind::Detail, 10,
                 {element(ElementKind::Field, "Nome", {5, 0, 50, 5}, "Nome")}),
            band(BandKind::ColumnHeader, 6,
                 {element(ElementKind::Text, "Colunas", {0, 0, 50, 5}, "Nome")}),
            band(BandKind::PageHeader, 8,
                 {element(ElementKind::Text, "Cabecalho", {0, 0, 50, 5}, "Clínica")}),
            band(BandKind::Title, 20,
                 {element(ElementKind::Text, "Titulo", {0, 0, 50, 5}, "Lista")}),
            band(BandKind::Summary, 5,
                 {element(ElementKind::Expression, "Qtd", {0, 0, 80, 5},
                          "'Qtd. Registros..: ' + Count")}),
        });
        // Thirty rows give 23 lines on page 1 and the remaining 7 on page 2, hence two pages.
        QList<QVariantList> rows;
        for (int i = 0; i < 30; ++i)
            rows.append({QStringLiteral("Paciente %1").arg(i + 1)});
        // A count of rows needs no expression; an expression element without one prints empty.
        Element rowsCounted = element(ElementKind::Expression, "Linhas", {100, 0, 50, 5});
        rowsCounted.aggregate = Aggregate::Count;
        // Index 5 is the Summary band, so both extra elements print once, at the end of the
        // report.
        layout.bands[5].elements.append(rowsCounted);
        layout.bands[5].elements.append(element(ElementKind::Expression, "Vazio", {160, 0, 20, 5}));
        ReportEngine engine(layout);
        engine.addSource(source("Paciente", {"Nome"}, rows));
        const RunResult result = engine.run();
        QVERIFY2(result.ok(), qPrintable(result.message));
        const Document& d = result.document;
        QCOMPARE(d.pages.size(), 2);
        QCOMPARE(texts(d, 1, "Linhas"), QStringList{"30"});
        QCOMPARE(texts(d, 1, "Vazio"), QStringList{""});
        QCOMPARE(d.pageSize, QSizeF(210, 297));
        // An element's rect is offset by its band's top and by the left margin: the title band
        // starts at 10, so its element at {0, 0} lands at (10, 10).
        QCOMPARE(named(d, 0, "Titulo").first().rect, QRectF(10, 10, 50, 5));
        QCOMPARE(named(d, 0, "Cabecalho").first().rect.top(), 30.0);
        QCOMPARE(named(d, 0, "Colunas").first().rect.top(), 38.0);
        QCOMPARE(named(d, 0, "Nome").first().rect, QRectF(15, 44, 50, 5));
        // 287 - 5 (footer) - 44 = 238 mm: 23 lines on the first page.
        QCOMPARE(named(d, 0, "Nome").size(), 23);
        QVERIFY(named(d, 1, "Titulo").isEmpty());
        // The title prints on the first page only, so from page 2 the page header takes the top
        // margin and everything below moves up by 20 mm.
        QCOMPARE(named(d, 1, "Cabecalho").first().rect.top(), 10.0);
        QCOMPARE(named(d, 1, "Colunas").first().rect.top(), 18.0);
        // Page 2 starts with the 24th row because 23 rows fitted on page 1.
        QCOMPARE(named(d, 1, "Nome").first().text, QStringLiteral("Paciente 24"));
        QCOMPARE(named(d, 1, "Nome").first().rect.top(), 24.0);
        // The page footer is pinned to the foot of the body, 287 - 5 = 282, rather than placed
        // after the last detail.
        QCOMPARE(named(d, 1, "Rodape").first().rect.top(), 282.0);
        QCOMPARE(texts(d, 1, "Qtd"), QStringList{"Qtd. Registros..: 30"});
        // The summary follows the 7 detail lines of page 2: 24 + 7 x 10 = 94.
        QCOMPARE(named(d, 1, "Qtd").first().rect.top(), 24.0 + 7 * 10);
    }

    // 25 lines of plan A end at 270 mm; plan B's header would fit (280) but its first line
    // would not (290 > 287), so both go to the next page.
    void groupHeaderMovesWithItsFirstLine() {
        // The group footer has height 0 and no elements, so closing group A takes no room and the
        // break is decided only by B's header and first line.
        Layout layout = a4({
            band(BandKind::GroupHeader, 10,
                 {element(ElementKind::Field, "Plano", {0, 0, 60, 5}, "Plano")}),
            band(BandKind::Detail, 10,
                 {element(ElementKind::Field, "Nome", {5, 0, 60, 5}, "Nome")}),
            band(BandKind::GroupFooter, 0),
        });
        // The group name ties the header to its footer; only the header carries groupExpression,
        // whose change of value starts a new group.
        layout.bands[0].group = QStringLiteral("G");
        layout.bands[0].groupExpression = QStringLiteral("Plano");
        layout.bands[2].group = QStringLiteral("G");
        QList<QVariantList> rows;
        for (int i = 0; i < 25; ++i)
            rows.append(QVariantList{"A", QStringLiteral("a%1").arg(i)});
        rows.append(QVariantList{"B", "b0"});
        rows.append(QVariantList{"B", "b1"});
        ReportEngine engine(layout);
        engine.addSource(source("Pacientes", {"Plano", "Nome"}, rows));
        const RunResult result = engine.run();
        QVERIFY2(result.ok(), qPrintable(result.message));
        const Document& d = result.document;
        QCOMPARE(d.pages.size(), 2);
        QCOMPARE(texts(d, 0, "Plano"), QStringList{"A"});
        QCOMPARE(named(d, 0, "Nome").size(), 25);
        // Group header 10..20 and 25 lines of 10 mm reach 270; the last line's element is 5 mm
        // high inside its band at 260, so its bottom is 265.
        QCOMPARE(named(d, 0, "Nome").last().rect.bottom(), 265.0);
        QCOMPARE(texts(d, 1, "Plano"), QStringList{"B"});
        // On page 2, B's header takes the top margin, 10..20, and its first line follows at 20.
        QCOMPARE(named(d, 1, "Plano").first().rect.top(), 10.0);
        QCOMPARE(texts(d, 1, "Nome"), (QStringList{"b0", "b1"}));
        QCOMPARE(named(d, 1, "Nome").first().rect.top(), 20.0);
    }

    // Nested groups in band order: an outer change closes and opens the inner group too.
    void nestedGroups() {
        // The header expression joins the literal '+' with the group's field value, giving texts
        // such as "+X" that make the printed order easy to read back.
        auto header = [](const QString& group) {
            Band b = band(
                BandKind::GroupHeader, 5,
                {element(ElementKind::Expression, "H" + group, {0, 0, 60, 5}, "'+' + " + group)});
            b.group = group;
            b.groupExpression = group;
            return b;
        };
        // The footer sums Valor and restarts whenever the named group closes, so each footer shows
        // only its own group's rows.
        auto footer = [](const QString& group) {
            Element count = element(ElementKind::Expression, "F" + group, {0, 0, 60, 5}, "Valor");
            count.aggregate = Aggregate::Sum;
            count.reset = ResetScope::Group;
            count.resetGroup = group;
            Band b = band(BandKind::GroupFooter, 5, {count});
            b.group = group;
            return b;
        };
        ReportEngine engine(a4(
            {header("Convenio"), header("Medico"),
             band(BandKind::Detail, 5, {element(ElementKind::Field, "D", {0, 0, 60, 5}, "Valor")}),
             footer("Medico"), footer("Convenio")}));
        // Traced totals: Medico groups X/Ana 1 + 2 = 3, X/Bia 4 and Y/Bia 8; Convenio groups X 1 +
        // 2 + 4 = 7 and Y 8. The Medico value Bia appears under both X and Y. The expected order
        // shows her header printed again under Y, although the value did not change, because the
        // outer break also closes the inner group. All 14 items at 5 mm fit on page 1.
        engine.addSource(
            source("C", {"Convenio", "Medico", "Valor"},
                   {{"X", "Ana", 1}, {"X", "Ana", 2}, {"X", "Bia", 4}, {"Y", "Bia", 8}}));
        const RunResult result = engine.run();
        QVERIFY2(result.ok(), qPrintable(result.message));
        QStringList order;
        for (const PageItem& item : result.document.pages.first().items)
            order.append(item.name + ":" + item.text);
        QCOMPARE(order,
                 (QStringList{"HConvenio:+X", "HMedico:+Ana", "D:1", "D:2", "FMedico:3",
                              "HMedico:+Bia", "D:4", "FMedico:4", "FConvenio:7", "HConvenio:+Y",
                              "HMedico:+Bia", "D:8", "FMedico:8", "FConvenio:8"}));
    }

    // Before a continuing text, a group header needs room for the text's first line only.
    void groupHeaderBeforeContinuingText_data() {
        // Each title height places the group header right below it; the test checks on which page
        // the header and the text's first part land.
        QTest::addColumn<double>("title");
        QTest::addColumn<int>("headerPage");
        QTest::newRow("first line fits") << 265.0 << 0;     // header 275..280, line to ~284
        QTest::newRow("first line does not") << 270.0 << 1; // header 280..285, line past 287
    }
    void groupHeaderBeforeContinuingText() {
        QFETCH(double, title);
        QFETCH(int, headerPage);
        Band header = band(BandKind::GroupHeader, 5,
                           {element(ElementKind::Field, "Plano", {0, 0, 60, 5}, "Plano")});
        header.group = QStringLiteral("G");
        header.groupExpression = QStringLiteral("Plano");
        // The memo's content comes from the Texto field, so expression is set after the helper
        // stored an empty text. Stretch on both the element and the band lets the 30-line text
        // grow and split across pages.
        Element memo = element(ElementKind::Memo, "Texto", {0, 0, 150, 4});
        memo.expression = QStringLiteral("Texto");
        memo.stretch = true;
        Band detail = band(BandKind::Detail, 4, {memo});
        detail.stretch = true;
        ReportEngine engine(a4({band(BandKind::Title, title), header, detail}));
        engine.addSource(source("P", {"Plano", "Texto"}, {{"A", manyLines(30)}}));
        const RunResult result = engine.run();
        QVERIFY2(result.ok(), qPrintable(result.message));
        const Document& d = result.document;
        // Whichever page the header lands on, the text starts on that same page right under it,
        // with offset 0. The header is never left alone above a text that begins on the next page.
        QCOMPARE(named(d, headerPage, "Plano").size(), 1);
        const PageItem first = named(d, headerPage, "Texto").first();
        QCOMPARE(first.textOffset, 0.0);
        QCOMPARE(first.rect.top(), named(d, headerPage, "Plano").first().rect.bottom());
        // A part's item carries the whole text; which lines it shows is given by textOffset and
        // the rect's height.
        QCOMPARE(first.text, manyLines(30));
    }

    // A new page before each group still leaves the first group on page 1. So the rows A, A, B, C
    // give three pages, each beginning with its group header at the top margin.
    void newPageBeforeGroup() {
        Band header = band(BandKind::GroupHeader, 10,
                           {element(ElementKind::Field, "Plano", {0, 0, 60, 5}, "Plano")});
        header.group = QStringLiteral("G");
        header.groupExpression = QStringLiteral("Plano");
        header.newPageBeforeGroup = true;
        ReportEngine engine(
            a4({header, band(BandKind::Detail, 10,
                             {element(ElementKind::Field, "Nome", {5, 0, 60, 5}, "Nome")})}));
        engine.addSource(
            source("P", {"Plano", "Nome"}, {{"A", "a"}, {"A", "b"}, {"B", "c"}, {"C", "d"}}));
        const RunResult result = engine.run();
        QVERIFY2(result.ok(), qPrintable(result.message));
        const Document& d = result.document;
        QCOMPARE(d.pages.size(), 3);
        QCOMPARE(texts(d, 0, "Nome"), (QStringList{"a", "b"}));
        for (int page = 0; page < 3; ++page)
            QCOMPARE(named(d, page, "Plano").first().rect.top(), 10.0);
        QCOMPARE(texts(d, 2, "Plano"), QStringList{"C"});
    }

    // A group that goes on over a page break shows its header again on the new page when it
    // asks for it; the next group's header is printed once, where the group starts.
    void groupHeaderRepeatsOnNewPage() {
        // repeatOnNewPage reprints this header when group A runs past a page break, right under
        // the 10 mm page header.
        Band header = band(BandKind::GroupHeader, 10,
                           {element(ElementKind::Field, "Plano", {0, 0, 60, 5}, "Plano")});
        header.group = QStringLiteral("G");
        header.groupExpression = QStringLiteral("Plano");
        header.repeatOnNewPage = true;
        Band footer =
            band(BandKind::GroupFooter, 10,
                 {element(ElementKind::Expression, "Fim", {0, 0, 60, 5}, "'fim ' + Plano")});
        footer.group = QStringLiteral("G");
        QList<QVariantList> rows;
        for (int i = 0; i < 30; ++i)
            rows.append(QVariantList{"A", QStringLiteral("a%1").arg(i)});
        rows.append(QVariantList{"B", "b0"});
        ReportEngine engine(a4({band(BandKind::PageHeader, 10), header,
                                band(BandKind::Detail, 10,
                                     {element(ElementKind::Field, "Nome", {5, 0, 60, 5}, "Nome")}),
                                footer}));
        engine.addSource(source("P", {"Plano", "Nome"}, rows));
        const RunResult result = engine.run();
        QVERIFY2(result.ok(), qPrintable(result.message));
        const Document& d = result.document;
        QCOMPARE(d.pages.size(), 2);
        // Page 1: header A at 20, 25 lines (30..280); page 2: header A again under the page
        // header, the last 5 lines, A's footer, then B.
        QCOMPARE(named(d, 0, "Nome").size(), 25);
        QCOMPARE(texts(d, 1, "Plano"), (QStringList{"A", "B"}));
        QCOMPARE(named(d, 1, "Plano").first().rect.top(), 20.0);
        QCOMPARE(named(d, 1, "Nome").first().rect.top(), 30.0);
        // Both footers land on page 2: A's after its last five lines at 80..90, and B's after B's
        // header at 90..100 and its line at 100..110.
        QCOMPARE(texts(d, 1, "Fim"), (QStringList{"fim A", "fim B"}));

        // Without the option the continuing group shows no header on the new page.
        Layout plain = engine.layout();
        plain.bands[1].repeatOnNewPage = false;
        ReportEngine once(plain);
        once.addSource(source("P", {"Plano", "Nome"}, rows));
        QCOMPARE(texts(once.run().document, 1, "Plano"), QStringList{"B"});
    }

    // Laying out on a worker gives the same pages as on the interface thread.
    void runsOnAWorkerThread() {
        // The memo holds 150 lines and the rich text another 90, enough for at least three pages,
        // so measuring and splitting text both run on the worker.
        Element memo = element(ElementKind::Memo, "Texto", {0, 0, 150, 5}, manyLines(150));
        memo.stretch = true;
        Element rich =
            element(ElementKind::RichText, "Rico", {0, 0, 150, 5},
                    "<p>Evolução <b>[Nome]</b></p>" + manyLines(90).replace("\n", "<br>"));
        rich.stretch = true;
        Band first = band(BandKind::Detail, 5, {memo});
        first.stretch = true;
        Band second = band(BandKind::Summary, 5, {rich});
        second.stretch = true;
        ReportEngine engine(a4({first, second}));
        // The same engine runs twice, first here and then on the worker, so a run must leave
        // nothing behind that changes the next run's pages.
        const RunResult here = engine.run();
        QVERIFY2(here.ok(), qPrintable(here.message));
        RunResult there;
        // The lambda captures by reference; join() must come before there is read, or the read
        // would race with the worker.
        std::thread worker([&] { there = engine.run(); });
        worker.join();
        QVERIFY2(there.ok(), qPrintable(there.message));
        QVERIFY(here.document.pages.size() >= 3);
        QCOMPARE(there.document.pages.size(), here.document.pages.size());
        // Items are compared one by one by rect, textOffset and text, so any difference in
        // measuring between the threads would show as a moved or re-split item.
        for (int page = 0; page < here.document.pages.size(); ++page) {
            const QList<PageItem>& a = here.document.pages[page].items;
            const QList<PageItem>& b = there.document.pages[page].items;
            QCOMPARE(b.size(), a.size());
            for (int i = 0; i < a.size(); ++i) {
                QCOMPARE(b[i].rect, a[i].rect);
                QCOMPARE(b[i].textOffset, a[i].textOffset);
                QCOMPARE(b[i].text, a[i].text);
            }
        }
    }

    // Parts of a laid-out text hold whole lines: what fits from a part's offset is the part.
    void textPartsAreWholeLines() {
        // fittingHeightMm(document, offset, available) gives how much of the text, in whole lines
        // from offset, fits in available millimetres. With 2.5 line heights available the result
        // must lie between 1.5 and 2.5 line heights, i.e. two lines. Asking from offset twoLines
        // with twoLines available returns twoLines again, and less than one line fits nothing,
        // giving 0.
        const Font font;
        const auto document = layoutMemo(manyLines(6), font, 80);
        const double line = lineHeightMm(font);
        const double twoLines = fittingHeightMm(*document, 0, 2.5 * line);
        QVERIFY(twoLines > 1.5 * line && twoLines < 2.5 * line);
        QCOMPARE(fittingHeightMm(*document, twoLines, twoLines), twoLines);
        QCOMPARE(fittingHeightMm(*document, 0, 0.5 * line), 0.0);
        // The last part reaches the end of the text.
        const double whole = documentHeightMm(*document);
        // From offset 2 x twoLines, four of the six lines are behind; with 100 mm available the
        // rest fits, so the result is the whole height minus the offset.
        QCOMPARE(fittingHeightMm(*document, 2 * twoLines, 100), whole - 2 * twoLines);
    }

    // Rich text shows inline pictures only: a file it names is never read.
    void richTextReadsNoFiles() {
        // The same 20 x 10 picture is written to a temporary file, named with the process id so
        // parallel runs do not collide, and encoded in memory as a data URL. Both img tags
        // therefore refer to equal pictures.
        QImage picture(20, 10, QImage::Format_RGB32);
        picture.fill(Qt::green);
        const QString path = QDir::temp().filePath(
            QStringLiteral("tavorine-richtext-%1.png").arg(QCoreApplication::applicationPid()));
        QVERIFY(picture.save(path));
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        const QUrl file = QUrl::fromLocalFile(path);
        const QString inlineUrl = QStringLiteral("data:image/png;base64,") + png.toBase64();
        const auto document = layoutRichText(
            QStringLiteral("<img src=\"%1\"><img src=\"%2\">").arg(file.toString(), inlineUrl),
            Font(), 100);
        // The file is removed before the checks, which read the laid-out document's resources. The
        // file URL must have no image and the data URL must give the 20 x 10 picture.
        QFile::remove(path);
        QVERIFY(document->resource(QTextDocument::ImageResource, file).isNull());
        QCOMPARE(document->resource(QTextDocument::ImageResource, QUrl(inlineUrl))
                     .value<QImage>()
                     .size(),
                 QSize(20, 10));
    }

    // Text formatted on screen keeps its printed size: points as points, a picture of 96 screen
    // pixels one inch wide, with or without sizes written in the text.
    void screenSizesInLayoutUnits() {
        // A 9-point font and an explicit font-size:9pt in the markup must give the same height;
        // more than 3 mm shows the text is really there.
        Font nine;
        nine.pointSize = 9;
        const auto plain = layoutRichText(QStringLiteral("<p>Retorno</p>"), nine, 100);
        const auto written = layoutRichText(
            QStringLiteral("<body style=\"font-size:9pt\"><p>Retorno</p></body>"), Font(), 100);
        QCOMPARE(documentHeightMm(*written), documentHeightMm(*plain));
        QVERIFY(documentHeightMm(*plain) > 3.0);

        // 96 pixels at 96 per inch is one inch, 25.4 mm. idealWidth divided by TextUnitsPerMm
        // gives millimetres; times 10 and rounded, that gives 254. The 48-pixel height is half an
        // inch, 12.7 mm, the least height the document may have. The loop runs once without a
        // width attribute and once with width="96", and both must give the same result.
        QImage picture(96, 48, QImage::Format_RGB32);
        picture.fill(Qt::blue);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        const QString address = QStringLiteral("data:image/png;base64,") + png.toBase64();
        for (const QString& size : {QString(), QStringLiteral(" width=\"96\"")}) {
            const auto document = layoutRichText(
                QStringLiteral("<img src=\"%1\"%2>").arg(address, size), Font(), 100);
            QCOMPARE(qRound(document->idealWidth() / TextUnitsPerMm * 10), 254);
            QVERIFY(documentHeightMm(*document) >= 12.7);
        }
    }

    void textContinuesOnNextPage_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        // The element kind travels as int and is cast back with ElementKind(kind) in the test.
        QTest::newRow("memo") << int(ElementKind::Memo) << manyLines(120);
        // The rich text is a bold heading followed by 120 paragraphs, enough to span pages like
        // the 120-line memo.
        QString html = QStringLiteral("<p><b>Prontuário</b></p>");
        for (int i = 1; i <= 120; ++i)
            html += QStringLiteral("<p>Evolução %1</p>").arg(i);
        QTest::newRow("rich text") << int(ElementKind::RichText) << html;
    }
    void textContinuesOnNextPage() {
        QFETCH(int, kind);
        QFETCH(QString, text);
        // The memo sits 10 mm from the band's left and 5 mm below its top. On page 1, after the
        // title at 10..110, its first part starts at 110 + 5 = 115 and at 10 + 10 = 20 from the
        // page edge. Continued parts start at the top margin, 10.
        Element memo = element(ElementKind(kind), "Texto", {10, 5, 150, 5}, text);
        memo.stretch = true;
        Band body = band(BandKind::Detail, 10,
                         {memo, element(ElementKind::Text, "Rotulo", {0, 0, 30, 5}, "Evolução:")});
        body.stretch = true;
        Layout layout = a4({band(BandKind::Title, 100), body,
                            band(BandKind::Summary, 5,
                                 {element(ElementKind::Text, "Fim", {0, 0, 30, 5}, "fim")})});
        ReportEngine engine(layout);
        const RunResult result = engine.run();
        QVERIFY2(result.ok(), qPrintable(result.message));
        const Document& d = result.document;
        QVERIFY(d.pages.size() >= 2);

        // The text is laid out again outside the engine with the element's font and 150 mm width,
        // giving the reference against which each part's offset and height are checked.
        const auto document = ElementKind(kind) == ElementKind::RichText
                                  ? layoutRichText(text, memo.font, 150)
                                  : layoutMemo(text, memo.font, 150);
        const double whole = documentHeightMm(*document);
        double offset = 0;
        // offset accumulates the heights of the parts already printed. Each part's textOffset must
        // equal the sum of the earlier parts, and after the last page the sum must equal the whole
        // text's height.
        for (int page = 0; page < d.pages.size(); ++page) {
            const QList<PageItem> parts = named(d, page, "Texto");
            QCOMPARE(parts.size(), 1);
            const PageItem& part = parts.first();
            QCOMPARE(part.text, text);
            QCOMPARE(part.textOffset, offset);
            QCOMPARE(part.rect.left(), 20.0);
            QCOMPARE(part.rect.top(), page == 0 ? 115.0 : 10.0);
            QVERIFY(part.rect.bottom() <= 287.0 + 1e-9);
            // Each part is whole lines: what fits from its offset is exactly its height.
            QVERIFY(qAbs(fittingHeightMm(*document, offset, part.rect.height()) -
                         part.rect.height()) < 1e-6);
            offset += part.rect.height();
        }
        QVERIFY(qAbs(offset - whole) < 1e-6);
        // The first part is nearly the page: less than one line short of its foot.
        QVERIFY(named(d, 0, "Texto").first().rect.bottom() > 287.0 - 2 * lineHeightMm(memo.font));
        // The band's other elements print with the first part only.
        QCOMPARE(named(d, 0, "Rotulo").size(), 1);
        for (int page = 1; page < d.pages.size(); ++page)
            QVERIFY(named(d, page, "Rotulo").isEmpty());
        // The summary follows the end of the text.
        const PageItem last = named(d, d.pages.size() - 1, "Texto").first();
        // The summary band starts exactly where the last part ends, not after the detail band's
        // designed 10 mm height.
        QCOMPARE(named(d, d.pages.size() - 1, "Fim").first().rect.top(), last.rect.bottom());
    }

    // A band that keeps together moves whole; one that may split continues.
    void keepTogether_data() {
        // Both rows run the same 20-line memo after a 250 mm title, which leaves 27 mm on page 1
        // (260..287).
        QTest::addColumn<bool>("keep");
        QTest::newRow("keep together") << true;
        QTest::newRow("split") << false;
    }
    void keepTogether() {
        QFETCH(bool, keep);
        Element memo = element(ElementKind::Memo, "Texto", {0, 0, 150, 5}, manyLines(20));
        memo.stretch = true;
        Band body = band(BandKind::Detail, 5, {memo});
        body.stretch = true;
        body.keepTogether = keep;
        ReportEngine engine(a4({band(BandKind::Title, 250), body}));
        const RunResult result = engine.run();
        QVERIFY2(result.ok(), qPrintable(result.message));
        const Document& d = result.document;
        // Both cases take two pages: the 20 lines fit on one page but not in the 27 mm left on
        // page 1.
        QCOMPARE(d.pages.size(), 2);
        if (keep) {
            QVERIFY(named(d, 0, "Texto").isEmpty());
            QCOMPARE(named(d, 1, "Texto").size(), 1);
            QCOMPARE(named(d, 1, "Texto").first().rect.top(), 10.0);
            QCOMPARE(named(d, 1, "Texto").first().textOffset, 0.0);
        } else {
            // When splitting, the band starts at 260 right under the title and fills what is left,
            // so the part on page 2 starts at a positive offset.
            QCOMPARE(named(d, 0, "Texto").first().rect.top(), 260.0);
            QVERIFY(named(d, 1, "Texto").first().textOffset > 0);
        }
    }

    // A non-splitting band higher than a page cannot print.
    void bandTooHigh() {
        // 300 mm exceeds the 277 mm printable height, and a band that cannot split has no page it
        // fits on.
        ReportEngine engine(a4({band(BandKind::Detail, 300)}));
        const RunResult result = engine.run();
        QCOMPARE(result.error, RunError::BandTooHigh);
        // A run that fails returns an empty document along with its error.
        QVERIFY(result.document.pages.isEmpty());
    }

    void pageCount() {
        // Page header 10..15 and footer 282..287 leave 267 mm between them: two 100 mm details per
        // page, so five rows take three pages.
        Layout layout = a4({
            band(BandKind::Detail, 100,
                 {element(ElementKind::Field, "Nome", {0, 0, 50, 5}, "Nome")}),
            band(BandKind::PageFooter, 5,
                 {element(ElementKind::Expression, "Pagina", {0, 0, 60, 5},
                          "'Página ' + Page + ' de ' + PageCount")}),
            band(BandKind::PageHeader, 5,
                 {element(ElementKind::Field, "Total", {0, 0, 60, 5}, "PageCount")}),
        });
        ReportEngine engine(layout);
        engine.addSource(source("P", {"Nome"}, {{"a"}, {"b"}, {"c"}, {"d"}, {"e"}}));
        const RunResult result = engine.run();
        QVERIFY2(result.ok(), qPrintable(result.message));
        const Document& d = result.document;
        QCOMPARE(d.pages.size(), 3);
        for (int page = 0; page < 3; ++page) {
            // Page counts from 1. The header printed on page 1 already shows the final total of 3.
            QCOMPARE(texts(d, page, "Pagina"),
                     QStringList{QStringLiteral("Página %1 de 3").arg(page + 1)});
            QCOMPARE(texts(d, page, "Total"), QStringList{"3"});
        }
        // On the last page, which holds a single detail, the footer still sits at 282.
        QCOMPARE(named(d, 2, "Pagina").first().rect.top(), 282.0);
    }

    // Labels three across and ten down: the 31st starts page 2.
    void labels() {
        // The detail band is one label, 27.7 mm high; ten of them fill the 277 mm printable height
        // exactly, hence 30 labels a page. "Etiq.Nome" reads Nome qualified by the source name.
        Band label = band(
            BandKind::Detail, 27.7,
            {element(ElementKind::Field, "Nome", {2, 2, 56, 5}, "Etiq.Nome"),
             element(ElementKind::Expression, "Cidade", {2, 8, 56, 5}, "Cidade + ' - ' + Estado")});
        Layout layout = a4({label});
        layout.name = QStringLiteral("RBEtiqCli");
        // columnLefts are offsets from the left margin, and acrossFirst fills a row of three
        // before moving down. Label n therefore sits in column (n - 1) % 3 and row (n - 1) / 3.
        layout.page.columnLefts = {0, 65, 130};
        layout.page.columnWidth = 60;
        layout.page.acrossFirst = true;
        QList<QVariantList> rows;
        for (int i = 1; i <= 31; ++i)
            rows.append({QStringLiteral("Nome %1").arg(i), "Curitiba", "PR"});
        ReportEngine engine(layout);
        engine.addSource(source("Etiq", {"Nome", "Cidade", "Estado"}, rows));
        const RunResult result = engine.run();
        QVERIFY2(result.ok(), qPrintable(result.message));
        const Document& d = result.document;
        QCOMPARE(d.pages.size(), 2);
        const QList<PageItem> first = named(d, 0, "Nome");
        QCOMPARE(first.size(), 30);
        // The 10 mm margin plus the element's 2 mm gives 12 on both axes; the second and third
        // columns add 65 and 130, giving 77 and 142.
        QCOMPARE(first[0].rect.topLeft(), QPointF(12, 12));
        QCOMPARE(first[1].rect.topLeft(), QPointF(77, 12));
        QCOMPARE(first[2].rect.topLeft(), QPointF(142, 12));
        QCOMPARE(first[3].text, QStringLiteral("Nome 4"));
        QCOMPARE(first[3].rect.topLeft(), QPointF(12, 12 + 27.7));
        QCOMPARE(first[29].rect.left(), 142.0);
        // Label 30 is in row 10, so its top is 12 + 9 x 27.7, compared with a tolerance because
        // that sum is not exact in floating point.
        QVERIFY(qAbs(first[29].rect.top() - (12 + 9 * 27.7)) < 1e-9);
        QCOMPARE(texts(d, 1, "Nome"), QStringList{"Nome 31"});
        QCOMPARE(named(d, 1, "Nome").first().rect.topLeft(), QPointF(12, 12));
        QCOMPARE(texts(d, 1, "Cidade"), QStringList{"Curitiba - PR"});
    }

    // Columns filled top to bottom, then the next column, each under its column header.
    void columnsDownFirst() {
        // acrossFirst is not set, and the checks show each column filling top to bottom. Under a
        // 10 mm column header at 10..20, the 100 mm details sit at 20..120 and 120..220. A third
        // would end at 320, so two fit a column and four fit a page.
        Layout layout = a4({band(BandKind::ColumnHeader, 10,
                                 {element(ElementKind::Text, "Legenda", {0, 0, 40, 5}, "Nome")}),
                            band(BandKind::Detail, 100,
                                 {element(ElementKind::Field, "Nome", {0, 0, 40, 5}, "Nome")})});
        layout.page.columnLefts = {0, 95};
        ReportEngine engine(layout);
        engine.addSource(source("P", {"Nome"}, {{"1"}, {"2"}, {"3"}, {"4"}, {"5"}}));
        const RunResult result = engine.run();
        QVERIFY2(result.ok(), qPrintable(result.message));
        const QList<PageItem> items = named(result.document, 0, "Nome");
        QCOMPARE(items.size(), 4);
        QCOMPARE(items[1].rect.topLeft(), QPointF(10, 120));
        // The second column starts at 10 + 95 = 105, and its first row is back at 20, under its
        // own header.
        QCOMPARE(items[2].rect.topLeft(), QPointF(105, 20));
        QCOMPARE(texts(result.document, 1, "Nome"), QStringList{"5"});
        const QList<PageItem> captions = named(result.document, 0, "Legenda");
        QCOMPARE(captions.size(), 2);
        QCOMPARE(captions[0].rect.topLeft(), QPointF(10, 10));
        QCOMPARE(captions[1].rect.topLeft(), QPointF(105, 10));
        // Page 2 holds only row 5, in the first column, and shows one caption.
        QCOMPARE(named(result.document, 1, "Legenda").size(), 1);
    }

    // Sums of reais kept exact, started again per group, per page and never.
    void totals() {
        // Every total reads Valor and formats it as money, except the count, which clears the
        // format and prints a bare number.
        auto total = [](const QString& name, ResetScope reset,
                        Aggregate aggregate = Aggregate::Sum) {
            Element e = element(ElementKind::Expression, name, {0, 0, 60, 5}, "Valor");
            e.aggregate = aggregate;
            e.reset = reset;
            e.format = QStringLiteral("money");
            return e;
        };
        Band header = band(BandKind::GroupHeader, 10,
                           {element(ElementKind::Field, "Plano", {0, 0, 60, 5}, "Plano")});
        header.group = QStringLiteral("Plano");
        header.groupExpression = QStringLiteral("Plano");
        Band footer = band(BandKind::GroupFooter, 10,
                           {total("SomaGrupo", ResetScope::Group), [&] {
                                Element c = total("Contagem", ResetScope::Group, Aggregate::Count);
                                c.rect.moveLeft(100);
                                c.format.clear();
                                return c;
                            }()});
        footer.group = QStringLiteral("Plano");
        Element running = total("Acumulado", ResetScope::Report);
        running.rect.moveLeft(100);
        Layout layout = a4({
            header,
            band(BandKind::Detail, 50,
                 {element(ElementKind::Field, "Valor", {0, 0, 50, 5}, "Valor"), running}),
            footer,
            band(BandKind::Summary, 10,
                 {total("SomaGeral", ResetScope::Report),
                  [&] {
                      Element a = total("Media", ResetScope::Report, Aggregate::Average);
                      a.rect.moveLeft(100);
                      return a;
                  }()}),
            band(BandKind::PageFooter, 10, {total("SomaPagina", ResetScope::Page)}),
        });
        // 0.1 ten times is 1 only when added exactly.
        QList<QVariantList> rows;
        for (int i = 0; i < 10; ++i)
            rows.append({"A", 0.1});
        // Group B holds 19.99, an empty value and 0.01.
        rows.append({"B", 19.99});
        rows.append({"B", QVariant()});
        rows.append({"B", 0.01});
        ReportEngine engine(layout);
        engine.addSource(source("Pagamentos", {"Plano", "Valor"}, rows));
        const RunResult result = engine.run();
        QVERIFY2(result.ok(), qPrintable(result.message));
        const Document& d = result.document;
        QStringList groups;
        QStringList counts;
        QStringList pages;
        QStringList running10;
        for (int page = 0; page < d.pages.size(); ++page) {
            groups += texts(d, page, "SomaGrupo");
            counts += texts(d, page, "Contagem");
            pages += texts(d, page, "SomaPagina");
            running10 += texts(d, page, "Acumulado");
        }
        // Group B sums to 19.99 + 0.01 = 20.00 and counts 2, so the empty value is neither added
        // nor counted.
        QCOMPARE(groups, (QStringList{"R$ 1,00", "R$ 20,00"}));
        QCOMPARE(counts, (QStringList{"10", "2"}));
        // running10 holds one text per detail line. After the tenth line the running sum is 1.00,
        // and the eleventh adds 19.99 for 20.99.
        QCOMPARE(running10[9], QStringLiteral("R$ 1,00"));
        QCOMPARE(running10[10], QStringLiteral("R$ 20,99"));
        QCOMPARE(texts(d, d.pages.size() - 1, "SomaGeral"), QStringList{"R$ 21,00"});
        // The report total is 21.00, and 21.00 over the 12 rows gives the average of 1.75.
        QCOMPARE(texts(d, d.pages.size() - 1, "Media"), QStringList{"R$ 1,75"});
        // Each page's footer sums the lines of its own page: 5 lines of 50 mm fit a page
        // (10 mm header, 10 mm footer).
        QCOMPARE(pages.first(), QStringLiteral("R$ 0,50"));
        // Each page footer's text is parsed back to Money and added up, and the page sums must
        // make the report total of 21.00.
        Money all;
        for (const QString& page : pages)
            all += *Money::parse(page);
        QCOMPARE(all.cents(), 2100);
    }

    void namedElements() {
        // The Summary band is named "Profissional" through the helper's last argument, so it can
        // be hidden by name.
        Layout layout = a4(
            {band(BandKind::Title, 30,
                  {element(ElementKind::Text, "Titulo1", {0, 0, 100, 5}, "RECEITA MÉDICA"),
                   element(ElementKind::Text, "LBTitHorBloq", {0, 10, 100, 5}, "Horários"),
                   element(ElementKind::Image, "Logo", {0, 20, 10, 10})}),
             band(BandKind::Summary, 10,
                  {element(ElementKind::Text, "Medico", {0, 0, 100, 5}, "Dr.")}, "Profissional")});
        ReportEngine engine(layout);
        // Lookups ignore case: "titulo1" finds Titulo1 and "profissional" finds the band. Each
        // setter returns false for a name that no element or band has.
        QVERIFY(engine.setText("titulo1", "ATESTADO"));
        QVERIFY(!engine.setText("Titulo2", "nada"));
        QVERIFY(engine.setVisible("LBTitHorBloq", false));
        QVERIFY(!engine.setVisible("LBNada", false));
        QImage logo(8, 4, QImage::Format_RGB32);
        logo.fill(Qt::red);
        // The Image element has no expression, so the picture set here is what prints, at its own
        // 8 x 4 size.
        QVERIFY(engine.setPicture("Logo", logo));
        QVERIFY(!engine.setPicture("Foto", logo));
        QVERIFY(engine.setBandVisible("profissional", false));
        QVERIFY(!engine.setBandVisible("Outra", false));
        const RunResult result = engine.run();
        QVERIFY2(result.ok(), qPrintable(result.message));
        const Document& d = result.document;
        QCOMPARE(texts(d, 0, "Titulo1"), QStringList{"ATESTADO"});
        QVERIFY(named(d, 0, "LBTitHorBloq").isEmpty());
        QVERIFY(named(d, 0, "Medico").isEmpty());
        QCOMPARE(named(d, 0, "Logo").first().image.size(), QSize(8, 4));
    }

    // Pictures and barcode data from the row.
    void picturesAndBarcodesFromFields() {
        QImage photo(6, 3, QImage::Format_RGB32);
        photo.fill(Qt::blue);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        photo.save(&buffer, "PNG");
        // The Image element reads PNG bytes from the PAC_FOTO field, and the Barcode element reads
        // its data from Linha.
        Element picture = element(ElementKind::Image, "Foto", {0, 0, 10, 10}, "PAC_FOTO");
        picture.keepAspect = false; // a stretched picture stays stretched on the page
        Element bars = element(ElementKind::Barcode, "Barras", {20, 0, 60, 10}, "Linha");
        ReportEngine engine(a4({band(BandKind::Detail, 12, {picture, bars})}));
        engine.addSource(source("Boleto", {"PAC_FOTO", "Linha"}, {{png, "00190000090"}}));
        const RunResult result = engine.run();
        QVERIFY2(result.ok(), qPrintable(result.message));
        // The bytes decode to the 6 x 3 picture and the item carries no text; the barcode item
        // keeps the field's text unchanged.
        QCOMPARE(named(result.document, 0, "Foto").first().image.size(), QSize(6, 3));
        QCOMPARE(named(result.document, 0, "Foto").first().text, QString());
        QVERIFY(!named(result.document, 0, "Foto").first().keepAspect);
        QCOMPARE(texts(result.document, 0, "Barras"), QStringList{"00190000090"});
    }

    // Consultations under their patient, linked by the patient's code.
    void subDetailRowsUnderTheirMaster() {
        // The sub-detail band reads Consultas and, for each master row, prints only the rows whose
        // CON_PACIENTE equals that row's PAC_CODIGO. Line numbers the sub-rows from 1 within each
        // master, and Paciente.Nome reads the master's current field.
        Band sub = band(BandKind::SubDetail, 5,
                        {element(ElementKind::Expression, "Consulta", {10, 0, 80, 5},
                                 "Line + ': ' + Data + ' ' + Paciente.Nome")});
        sub.source = QStringLiteral("Consultas");
        sub.masterField = QStringLiteral("PAC_CODIGO");
        sub.detailField = QStringLiteral("CON_PACIENTE");
        Band master = band(BandKind::Detail, 6,
                           {element(ElementKind::Field, "Paciente", {0, 0, 80, 5}, "Nome")});
        master.source = QStringLiteral("Paciente");
        ReportEngine engine(a4({master, sub}));
        engine.addSource(source("Paciente", {"PAC_CODIGO", "Nome"},
                                {{"000001", "Ana"}, {"000002", "Bia"}, {"000003", "Caio"}}));
        engine.addSource(source("Consultas", {"CON_PACIENTE", "Data"},
                                {{"000003", "01/02"}, {"000001", "03/04"}, {"000003", "05/06"}}));
        const RunResult result = engine.run();
        QVERIFY2(result.ok(), qPrintable(result.message));
        QStringList order;
        for (const PageItem& item : result.document.pages.first().items)
            order.append(QStringLiteral("%1@%2").arg(item.text).arg(item.rect.top()));
        // Traced positions: the first master is 6 mm at 10..16, with its one sub-row at 16..21.
        // The second master has no match and prints alone at 21..27. The third sits at 27..33,
        // with sub-rows at 33..38 and 38..43 in the source's order.
        QCOMPARE(order, (QStringList{"Ana@10", "1: 03/04 Ana@16", "Bia@21", "Caio@27",
                                     "1: 01/02 Caio@33", "2: 05/06 Caio@38"}));
    }

    // Lines of a document word-wrapped, each band as high as its text.
    void wrappedLinesGrow() {
        // The field reads each string through Linha, the name cancelPrintsNothing also uses for a
        // string-list source. Word wrap plus stretch on both the element and the band let a long
        // string grow its line.
        Element line = element(ElementKind::Field, "Linha", {10.3, 0, 169.3, 4}, "Linha");
        line.wordWrap = true;
        line.stretch = true;
        Band strings = band(BandKind::Detail, 4, {line});
        strings.stretch = true;
        ReportEngine engine(a4({strings}));
        const QString longLine = QString("Tomar um comprimido de oito em oito horas ").repeated(6);
        engine.addSource(stringListSource("Linhas", {"Dipirona 500 mg", longLine, "Fim"}));
        const RunResult result = engine.run();
        QVERIFY2(result.ok(), qPrintable(result.message));
        const QList<PageItem> items = named(result.document, 0, "Linha");
        QCOMPARE(items.size(), 3);
        // A string that fits one line keeps the designed 4 mm. The long one takes exactly the
        // height textHeightMm measures at the 169.3 mm width, more than three lines. Each band
        // starts where the previous one ends.
        QCOMPARE(items[0].rect.height(), 4.0);
        const double wrapped = textHeightMm(longLine, line.font, 169.3, true);
        QVERIFY(wrapped > 3 * lineHeightMm(line.font));
        QCOMPARE(items[1].rect.height(), wrapped);
        QCOMPARE(items[1].rect.top(), items[0].rect.bottom());
        QCOMPARE(items[2].rect.top(), items[1].rect.bottom());
    }

    void errors_data() {
        QTest::addColumn<QRectF>("rect");
        QTest::addColumn<QString>("expression");
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("message");
        // Each row's element sits in a 5 mm page-footer band at 282..287, inside a body 190 mm
        // wide. x 185 + 20 reaches 205; x -1 starts left of the margin; y 4 + 5 ends at 9, past
        // the band and the page.
        const QString offPage =
            QStringLiteral("Posição de impressão excede o espaço disponível na página");
        QTest::newRow("past the right margin")
            << QRectF(185, 0, 20, 5) << "1" << int(RunError::ElementOffPage) << offPage;
        QTest::newRow("left of the margin")
            << QRectF(-1, 0, 20, 5) << "1" << int(RunError::ElementOffPage) << offPage;
        QTest::newRow("below the page")
            << QRectF(0, 4, 20, 5) << "1" << int(RunError::ElementOffPage) << offPage;
        // "1 +" lacks its second operand, and the message must report position 4.
        QTest::newRow("bad expression")
            << QRectF(0, 0, 20, 5) << "1 +" << int(RunError::BadExpression) << "posição 4";
    }
    void errors() {
        QFETCH(QRectF, rect);
        QFETCH(QString, expression);
        QFETCH(int, error);
        QFETCH(QString, message);
        // The footer band sits at the page's foot, so an element below it leaves the page.
        ReportEngine engine(
            a4({band(BandKind::PageFooter, 5,
                     {element(ElementKind::Expression, "Valor", rect, expression)})}));
        const RunResult result = engine.run();
        QCOMPARE(int(result.error), error);
        QVERIFY2(result.message.contains(message), qPrintable(result.message));
        // Every error message quotes the failing element's name in double quotes, and no pages are
        // returned.
        QVERIFY2(result.message.contains(QStringLiteral("\"Valor\"")), qPrintable(result.message));
        QVERIFY(result.document.pages.isEmpty());
    }

    void cancelPrintsNothing() {
        ReportEngine engine(a4({band(
            BandKind::Detail, 10, {element(ElementKind::Field, "Nome", {0, 0, 50, 5}, "Linha")})}));
        QStringList lines;
        for (int i = 0; i < 100; ++i)
            lines.append(QString::number(i));
        engine.addSource(stringListSource("Linhas", lines));
        QList<int> progress;
        int asked = 0;
        Feedback feedback;
        // progress collects every percent reported; cancelled counts its calls and asks to stop
        // from the 51st call on.
        feedback.progress = [&](int percent) {
            progress.append(percent);
        };
        feedback.cancelled = [&] {
            return ++asked > 50;
        };
        const RunResult cancelled = engine.run(feedback);
        // Cancelling ends the run with Cancelled and an empty document; the last progress seen was
        // 49.
        QCOMPARE(cancelled.error, RunError::Cancelled);
        QVERIFY(cancelled.document.pages.isEmpty());
        QCOMPARE(progress.last(), 49);

        progress.clear();
        // An empty std::function clears the cancel check. The same engine then runs fully after
        // the cancelled run and reports 101 values, ending at 100.
        feedback.cancelled = {};
        const RunResult done = engine.run(feedback);
        QVERIFY(done.ok());
        QCOMPARE(progress.size(), 101);
        QCOMPARE(progress.last(), 100);
    }

    // The rows of an open SQLite query, its current record kept.
    void dataSetRows() {
        QVERIFY(useEngineOfRow().isEmpty());
        TDM dm;
        QVERIFY(dm.ConfigDB(freshDatabasePath(QStringLiteral("reportengine.ABS"))));
        TDataSet query(dm, QStringLiteral("Qry0"));
        query.setSql(QStringLiteral("SELECT 'Ana' AS NOME, 10.5 AS VALOR UNION ALL "
                                    "SELECT 'Bia', 2.25 UNION ALL SELECT 'Caio', NULL"));
        query.Open();
        // The query is moved to record 1 before the source is built, and the check after it shows
        // that dataSetSource leaves the current record where it was.
        QVERIFY(query.MoveTo(1));
        const auto rows = dataSetSource(QStringLiteral("Qry0"), query);
        QCOMPARE(query.RecNo(), 1);
        // All three rows are read and the field names keep the query's column names. value() finds
        // a field regardless of case, and an unknown field gives an invalid QVariant.
        QCOMPARE(rows->rowCount(), 3);
        QCOMPARE(rows->fieldNames(), (QStringList{"NOME", "VALOR"}));
        QCOMPARE(rows->value(2, QStringLiteral("nome")).toString(), QStringLiteral("Caio"));
        QVERIFY(!rows->value(0, QStringLiteral("nada")).isValid());

        // The sum skips the NULL row, 10.5 + 2.25 = 12.75, printed with the money format.
        Element sum = element(ElementKind::Expression, "Soma", {0, 0, 50, 5}, "VALOR");
        sum.aggregate = Aggregate::Sum;
        sum.format = QStringLiteral("money");
        // The field "Qry0.NOME" is qualified with the source name given to dataSetSource.
        ReportEngine engine(
            a4({band(BandKind::Detail, 5,
                     {element(ElementKind::Field, "Nome", {0, 0, 50, 5}, "Qry0.NOME")}),
                band(BandKind::Summary, 5, {sum})}));
        engine.addSource(rows);
        const RunResult result = engine.run();
        QVERIFY2(result.ok(), qPrintable(result.message));
        QCOMPARE(texts(result.document, 0, "Nome"), (QStringList{"Ana", "Bia", "Caio"}));
        QCOMPARE(texts(result.document, 0, "Soma"), QStringList{"R$ 12,75"});
    }

    // Memo "[...]" parts: known names are read, anything else prints as written.
    void memoParts() {
        // Bracketed parts holding a field or a function call are evaluated; a blank, an unknown
        // name and an unclosed bracket print as written.
        Element memo = element(ElementKind::Memo, "Texto", {0, 0, 150, 20},
                               "Paciente: [Nome] [Upper(Nome)] [ ] [x] [Nome");
        Element dated = element(ElementKind::Memo, "Data", {0, 20, 150, 5},
                                "Em [FormatDate(Date, 'dd/MM/yyyy')]");
        ReportEngine engine(a4({band(BandKind::Detail, 30, {memo, dated})}));
        engine.addSource(source("P", {"Nome"}, {{"Ana"}}));
        // setNow fixes the value the Date function reads, so the formatted text is the same on
        // every run.
        engine.setNow(QDateTime(QDate(2026, 12, 14), QTime(8, 0)));
        const RunResult result = engine.run();
        QVERIFY2(result.ok(), qPrintable(result.message));
        QCOMPARE(texts(result.document, 0, "Texto"),
                 QStringList{"Paciente: Ana ANA [ ] [x] [Nome"});
        QCOMPARE(texts(result.document, 0, "Data"), QStringList{"Em 14/12/2026"});
    }

    // A listing of about 200 pages: header block, a group per plan, a line per patient.
    void longListing() {
        // The column-header block stacks 12 captions 4 mm apart plus a page number at the right,
        // in a 50 mm band printed on every page.
        QList<Element> headerBlock;
        for (int i = 0; i < 12; ++i)
            headerBlock.append(element(ElementKind::Text, QStringLiteral("Cab%1").arg(i),
                                       {0, i * 4.0, 100, 4}, "Empresa..:"));
        headerBlock.append(
            element(ElementKind::Expression, "Pag", {150, 0, 40, 4}, "'Pág..: ' + Page"));
        Band header = band(BandKind::GroupHeader, 5,
                           {element(ElementKind::Field, "Plano", {0, 0, 80, 4}, "Plano")});
        header.group = QStringLiteral("Plano");
        header.groupExpression = QStringLiteral("Plano");
        Element count =
            element(ElementKind::Expression, "Qtd", {0, 0, 80, 4}, "'Qtd. Registros..: ' + Count");
        Layout layout =
            a4({band(BandKind::ColumnHeader, 50, headerBlock), header,
                band(BandKind::Detail, 4,
                     {element(ElementKind::Field, "Codigo", {0, 0, 20, 4}, "Codigo"),
                      element(ElementKind::Field, "Nome", {22, 0, 90, 4}, "Nome"),
                      element(ElementKind::Field, "Nascimento", {115, 0, 25, 4}, "Nascimento"),
                      element(ElementKind::Field, "Fone", {142, 0, 40, 4}, "Fone")}),
                band(BandKind::Summary, 5, {count}),
                band(BandKind::PageFooter, 5,
                     {element(ElementKind::Text, "Suporte", {0, 0, 100, 4}, "Suporte")})});
        // The names wrap and grow their line, so every row is measured.
        layout.bands[2].stretch = true;
        layout.bands[2].elements[1].wordWrap = true;
        layout.bands[2].elements[1].stretch = true;
        layout.bands[2].elements[2].format = QStringLiteral("date");
        layout.bands[2].elements[3].format = QStringLiteral("phone");
        // The plan changes every 600 rows, giving 20 groups; codes are zero-padded to six digits
        // and the birth date advances one day per row.
        auto patients = std::make_shared<MemorySource>(
            "Paciente", QStringList{"Plano", "Codigo", "Nome", "Nascimento", "Fone"});
        const int rows = 12000;
        for (int i = 0; i < rows; ++i)
            patients->appendRow({QStringLiteral("Plano %1").arg(i / 600),
                                 QStringLiteral("%1").arg(i, 6, 10, QLatin1Char('0')),
                                 QStringLiteral("Paciente número %1").arg(i),
                                 QDate(1950, 1, 1).addDays(i), "4133334444"});
        ReportEngine engine(layout);
        engine.addSource(patients);
        // Wall time and processor time are only reported through qInfo, never asserted, so a slow
        // machine does not fail the test.
        QElapsedTimer timer;
        timer.start();
        const std::clock_t cpuStart = std::clock();
        const RunResult result = engine.run();
        const qint64 elapsed = timer.elapsed();
        const auto cpu = qint64((std::clock() - cpuStart) * 1000 / CLOCKS_PER_SEC);
        QVERIFY2(result.ok(), qPrintable(result.message));
        int lines = 0;
        for (const Page& page : result.document.pages)
            lines += named(result.document, static_cast<int>(&page - result.document.pages.data()),
                           "Nome")
                         .size();
        QCOMPARE(lines, rows);
        // About 55 lines of 4 mm fit between the 50 mm block and the 5 mm footer (222 mm), so
        // 12000 rows need more than 200 pages.
        QVERIFY(result.document.pages.size() >= 200);
        // Count in the summary is the report's row count, 12000.
        QCOMPARE(texts(result.document, result.document.pages.size() - 1, "Qtd"),
                 QStringList{"Qtd. Registros..: 12000"});
        qInfo("%d rows laid out on %d pages in %lld ms (%lld ms of processor time)", rows,
              int(result.document.pages.size()), elapsed, cpu);
    }
};

// Q_OBJECT in a class declared in this source file needs the .moc include that follows.
TAVORINE_TEST_MAIN(TestReportEngine)
#include "tst_reportengine.moc"
