// A window to walk by hand (under xvfb-run): the preview or the designer over a sample listing
// with generated rows. Not a test.
//   reportharness preview [rows]      the preview window
//   reportharness designer [file]     the designer (on a layout file when given)
//   reportharness pdf <path> [rows]   writes the listing as a PDF and quits
//   reportharness loaddoc design|print [rows]
//                                     runs the listing as an editable report (LoadDoc): its
//                                     designer with the "Layouts" menu, or a print to the
//                                     destination of "ConfigImp"
#include <QDateTime> // before the engine header, which uses it

#include "reports/engine/layoutfile.h"
#include "reports/engine/reportengine.h"
#include "reports/engine/sources.h"
#include "reports/ui/loaddoc.h"
#include "reports/ui/reportdesigner.h"
#include "reports/ui/reportoutput.h"
#include "ui/qtinteraction.h"

#include <QApplication>
#include <QDate>

#include <cstdio>

using namespace report;

namespace {

// Builds a static text element in Arial, optionally bold; callers may still adjust the result, as
// the title does with its point size.
Element text(const QString& name, const QString& value, QRectF rect, bool bold = false) {
    Element e;
    e.name = name;
    e.kind = ElementKind::Text;
    e.text = value;
    e.rect = rect;
    e.font.family = QStringLiteral("Arial");
    e.font.bold = bold;
    return e;
}

// Builds a data-bound element whose value comes from an expression over the sources; the format
// stays empty unless given, and only the birth date column passes "date".
Element field(const QString& name, const QString& expression, QRectF rect,
              const QString& format = {}) {
    Element e;
    e.name = name;
    e.kind = ElementKind::Field;
    e.expression = expression;
    e.rect = rect;
    e.format = format;
    e.font.family = QStringLiteral("Arial");
    return e;
}

// Builds the sample listing in code: a page header with title, page counter, captions and a rule,
// a group header on the plan, a detail band over "Pacientes", a summary and a page footer. Caption
// and field columns share x positions and widths (0/90, 95/30, 130/60), so moving a column means
// changing both bands.
Layout sampleLayout() {
    Layout layout;
    layout.name = QStringLiteral("RBAmostra");
    layout.page.documentName = QStringLiteral("Listagem de Pacientes");
    Band header;
    header.kind = BandKind::PageHeader;
    header.height = 22;
    Element title = text(QStringLiteral("Titulo1"), QStringLiteral("Listagem de Pacientes"),
                         QRectF(0, 0, 120, 8), true);
    title.font.pointSize = 14;
    header.elements.append(title);
    Element page;
    page.name = QStringLiteral("Pagina");
    page.kind = ElementKind::Expression;
    // The counter uses both Page and PageCount, so it needs the total number of pages as well as
    // the current one.
    page.expression = QStringLiteral("'Pág..: ' + Str(Page) + ' de ' + Str(PageCount)");
    page.rect = QRectF(140, 0, 50, 5);
    page.align = HAlign::Right;
    page.font.family = QStringLiteral("Arial");
    header.elements.append(page);
    header.elements.append(
        text(QStringLiteral("CapNome"), QStringLiteral("Nome"), QRectF(0, 15, 90, 5), true));
    header.elements.append(
        text(QStringLiteral("CapNasc"), QStringLiteral("Nascimento"), QRectF(95, 15, 30, 5), true));
    header.elements.append(
        text(QStringLiteral("CapPlano"), QStringLiteral("Plano"), QRectF(130, 15, 60, 5), true));
    Element rule;
    rule.name = QStringLiteral("Linha1");
    rule.kind = ElementKind::Line;
    // Zero height gives a horizontal line over the full 190-unit width, one unit below the
    // captions, which span y 15 to 20.
    rule.rect = QRectF(0, 21, 190, 0);
    header.elements.append(rule);

    Band group;
    group.kind = BandKind::GroupHeader;
    group.name = QStringLiteral("GrupoPlano");
    // Groups on the same column the detail band prints; sampleEngine hands out plans in contiguous
    // blocks of rows, so each plan forms a single group.
    group.group = QStringLiteral("Plano");
    group.groupExpression = QStringLiteral("Pacientes.Plano");
    group.height = 7;
    Element plan = field(QStringLiteral("GrupoPlanoNome"), QStringLiteral("Pacientes.Plano"),
                         QRectF(0, 1, 120, 5));
    plan.font.bold = true;
    group.elements.append(plan);

    Band detail;
    detail.kind = BandKind::Detail;
    detail.source = QStringLiteral("Pacientes");
    detail.height = 5;
    detail.elements.append(
        field(QStringLiteral("Nome"), QStringLiteral("Pacientes.Nome"), QRectF(0, 0, 90, 5)));
    detail.elements.append(field(QStringLiteral("Nascimento"),
                                 QStringLiteral("Pacientes.Nascimento"), QRectF(95, 0, 30, 5),
                                 QStringLiteral("date")));
    detail.elements.append(
        field(QStringLiteral("Plano"), QStringLiteral("Pacientes.Plano"), QRectF(130, 0, 60, 5)));

    Band summary;
    summary.kind = BandKind::Summary;
    summary.height = 10;
    Element count;
    count.name = QStringLiteral("Total");
    count.kind = ElementKind::Expression;
    count.expression = QStringLiteral("'Total de pacientes: ' + Str(Count)");
    count.rect = QRectF(0, 3, 100, 5);
    count.font.family = QStringLiteral("Arial");
    count.font.bold = true;
    summary.elements.append(count);
    Element code;
    code.name = QStringLiteral("Codigo");
    code.kind = ElementKind::Barcode;
    code.expression = QStringLiteral("'0123456789'");
    code.rect = QRectF(130, 0, 60, 10);
    summary.elements.append(code);

    Band footer;
    footer.kind = BandKind::PageFooter;
    footer.height = 8;
    Element date;
    date.name = QStringLiteral("Data");
    date.kind = ElementKind::Expression;
    date.expression = QStringLiteral("Date");
    date.format = QStringLiteral("date");
    date.rect = QRectF(0, 2, 40, 5);
    date.font.family = QStringLiteral("Arial");
    footer.elements.append(date);
    // Band order in the layout is header, group, detail, summary, footer.
    layout.bands = {header, group, detail, summary, footer};
    return layout;
}

// Fills an in-memory "Pacientes" source with generated rows and attaches it to an engine over the
// given layout. Names cycle through six with a running number: row 0 is "Ana da Silva 1", row 6
// "Ana da Silva 7". Birth dates are 1950-01-01 plus i*97 mod 20000 days, so row 1 is 1950-04-08.
ReportEngine sampleEngine(const Layout& layout, int rows) {
    ReportEngine engine(layout);
    auto source = std::make_shared<MemorySource>(
        QStringLiteral("Pacientes"),
        QStringList{QStringLiteral("Nome"), QStringLiteral("Nascimento"), QStringLiteral("Plano")});
    const QStringList plans = {QStringLiteral("Particular"), QStringLiteral("Saúde Total"),
                               QStringLiteral("Vida Plena")};
    const QStringList names = {QStringLiteral("Ana"),   QStringLiteral("Bruno"),
                               QStringLiteral("Carla"), QStringLiteral("Diego"),
                               QStringLiteral("Elisa"), QStringLiteral("Fábio")};
    source->reserve(rows);
    // The plan index i*3/rows stays within 0..2 because i < rows; with 120 rows, rows 0–39 get
    // "Particular", 40–79 "Saúde Total", 80–119 "Vida Plena".
    for (int i = 0; i < rows; ++i)
        source->appendRow({names[i % names.size()] + QStringLiteral(" da Silva %1").arg(i + 1),
                           QDate(1950, 1, 1).addDays(i * 97 % 20000),
                           plans[i * plans.size() / qMax(1, rows)]});
    engine.addSource(source);
    return engine;
}

} // namespace

// Installs QtInteraction for the whole run and clears it before every return, so the pointer never
// outlives the service object on the stack. The mode defaults to "preview", and any unrecognised
// mode also ends in the preview branch.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QtInteraction service;
    setInteraction(&service);
    const QStringList args = app.arguments();
    const QString mode = args.value(1, QStringLiteral("preview"));
    Layout layout = sampleLayout();
    // Only designer mode reads a layout file; when the read fails, the error goes to stderr and
    // the sample layout stays.
    if (mode == QStringLiteral("designer") && args.size() > 2) {
        QString error;
        if (auto read = readLayout(args[2], &error))
            layout = *read;
        else
            std::fprintf(stderr, "%s\n", qPrintable(error));
    }
    if (mode == QStringLiteral("loaddoc")) {
        // Rows come from the third argument; text that is not a number converts to 0, giving an
        // empty listing.
        const int rows = args.value(3, QStringLiteral("120")).toInt();
        DocController controller;
        // The callback rebuilds the data against engine.layout(), the layout the report is run
        // with, and keeps only the sources of that temporary engine; rows is captured by value.
        ReportDoc doc = editableReport(layout.name, layout, [rows](ReportEngine& engine) {
            engine.setSources(sampleEngine(engine.layout(), rows).sources());
        });
        doc.designerCaption = QStringLiteral("Listagem de Pacientes (Relatório Editável)");
        // A second argument of "design" opens the designer; any other value, or none, prints.
        const bool ok = controller.LoadDoc(doc, args.value(2) == QStringLiteral("design"));
        setInteraction(nullptr);
        return ok ? 0 : 1;
    }
    if (mode == QStringLiteral("pdf")) {
        const int rows = args.value(3, QStringLiteral("120")).toInt();
        const bool ok =
            printReport(sampleEngine(layout, rows), Destination::PdfFile, args.value(2));
        setInteraction(nullptr);
        return ok ? 0 : 1;
    }
    if (mode == QStringLiteral("designer")) {
        // The designer always gets 40 rows, whatever the arguments.
        ReportDesigner designer(sampleEngine(layout, 40));
        designer.setWindowTitle(QStringLiteral("Listagem de Pacientes (Relatório Editável)"));
        // Receives the layout together with the file path, which is empty when none was given.
        designer.setTemplate(layout, args.value(2));
        designer.execModal();
        setInteraction(nullptr);
        return 0;
    }
    // Preview has no path argument, so its row count is the second argument; the result of
    // printReport is ignored and the exit status is always 0.
    const int rows = args.value(2, QStringLiteral("120")).toInt();
    printReport(sampleEngine(layout, rows), Destination::Screen);
    setInteraction(nullptr);
    return 0;
}
