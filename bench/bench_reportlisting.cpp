// The short patient listing on a generated clinic: the query, the rows read into the report's
// source, the laying out and the PDF written, as one run. A clinic of 12,000 patients gives
// about 200 A4 pages.
//
//   tavorine_gendata /tmp/clinic12k.ABS 12000 1
//   TAVORINE_BENCH_DB=/tmp/clinic12k.ABS bench_reportlisting
//   (TAVORINE_BENCH_PDF=/tmp/listing.pdf keeps the PDF)
//
// Goal: under 2 s from the query to the written PDF.

#include "benchsupport.h"

#include "data/base.h"
#include "data/dataset.h"
#include "reports/engine/renderer.h"
#include "reports/engine/reportengine.h"
#include "reports/engine/sources.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

namespace {

using namespace report;

// A fixed-text element; only the first header row and the column captions ask for bold.
Element label(const QString& name, const QRectF& rect, const QString& text, bool bold = false) {
    Element e;
    e.name = name;
    e.kind = ElementKind::Text;
    e.rect = rect;
    e.text = text;
    e.font.bold = bold;
    return e;
}

// An element whose text the engine evaluates from `expression`, either a field of the band's
// source or a qualified `Source.FIELD`; `format` is empty or a name such as "date".
Element value(const QString& name, const QRectF& rect, const QString& expression,
              const QString& format = {}, bool bold = false) {
    Element e;
    e.name = name;
    e.kind = ElementKind::Expression;
    e.rect = rect;
    e.expression = expression;
    e.format = format;
    e.font.bold = bold;
    return e;
}

// The short listing: the header block as a column header (so it repeats on every page), a
// group header per plan, a line per patient, the count and the page footer. Courier New
// 10 points.
Layout shortListing() {
    Layout layout;
    layout.name = QStringLiteral("TF_ListPaciente");
    layout.page.documentName = QStringLiteral("Listagem de Clientes");
    // Rules are 89 repeated characters drawn as fixed text, each in a 190-wide, 4.2-high box like
    // every header row.
    const QString doubleRule(89, QLatin1Char('='));
    const QString singleRule(89, QLatin1Char('-'));

    Band header;
    header.name = QStringLiteral("Cabecalho");
    header.kind = BandKind::ColumnHeader;
    // Height 52 covers the last row placed, the double rule at 42 that ends at 46.2.
    header.height = 52;
    QList<Element>& h = header.elements;
    h.append(label(QStringLiteral("Regua1"), QRectF(0, 0, 190, 4.2), doubleRule));
    const QStringList left = {QStringLiteral("Empresa..:"), QStringLiteral("Rua......:"),
                              QStringLiteral("Bairro...:"), QStringLiteral("Telefone.:"),
                              QStringLiteral("CGC......:")};
    const QStringList leftFields = {
        QStringLiteral("Empresa.EMP_EMPRESA"), QStringLiteral("Empresa.EMP_ENDERECO"),
        QStringLiteral("Empresa.EMP_BAIRRO"), QStringLiteral("Empresa.EMP_TELEFONE"),
        QStringLiteral("Empresa.EMP_CGC")};
    // The left block's five rows fall at y = 4.2 + i × 4.2: 4.2, 8.4, 12.6, 16.8 and 21.0.
    for (int i = 0; i < left.size(); ++i) {
        const double y = 4.2 + i * 4.2;
        h.append(label(QStringLiteral("RotE%1").arg(i), QRectF(0, y, 22, 4.2), left[i]));
        h.append(value(QStringLiteral("CampoE%1").arg(i), QRectF(22, y, 70, 4.2), leftFields[i], {},
                       i == 0));
    }
    const QStringList middle = {QStringLiteral("Cidade....:"), QStringLiteral("Cep.......:"),
                                QStringLiteral("Insc. Est.:")};
    const QStringList middleFields = {QStringLiteral("Empresa.EMP_CIDADE"),
                                      QStringLiteral("Empresa.EMP_CEP"),
                                      QStringLiteral("Empresa.EMP_INSCRICAO")};
    // The middle block starts a row lower, at 8.4, 12.6 and 16.8, from x 95 beside the left block.
    for (int i = 0; i < middle.size(); ++i) {
        const double y = 8.4 + i * 4.2;
        h.append(label(QStringLiteral("RotM%1").arg(i), QRectF(95, y, 25, 4.2), middle[i]));
        h.append(
            value(QStringLiteral("CampoM%1").arg(i), QRectF(120, y, 40, 4.2), middleFields[i]));
    }
    // Date, time and page number sit at top right on the left block's first three rows; the page
    // text is an expression joining a literal with Str(Page).
    h.append(value(QStringLiteral("Data"), QRectF(162, 4.2, 28, 4.2), QStringLiteral("Date"),
                   QStringLiteral("date")));
    h.append(value(QStringLiteral("Hora"), QRectF(162, 8.4, 28, 4.2), QStringLiteral("Time"),
                   QStringLiteral("time")));
    h.append(value(QStringLiteral("Pagina"), QRectF(162, 12.6, 28, 4.2),
                   QStringLiteral("'Pág..: ' + Str(Page)")));
    // The single rule at 25.2 follows the left block's last row (21.0 + 4.2).
    h.append(label(QStringLiteral("Regua2"), QRectF(0, 25.2, 190, 4.2), singleRule));
    Element title = label(QStringLiteral("Titulo1"), QRectF(0, 29.4, 190, 4.2),
                          QStringLiteral("LISTAGEM RESUMIDA DE CLIENTES"), true);
    title.align = HAlign::Center;
    h.append(title);
    h.append(label(QStringLiteral("Regua3"), QRectF(0, 33.6, 190, 4.2), singleRule));
    h.append(label(QStringLiteral("Col1"), QRectF(0, 37.8, 100, 4.2),
                   QStringLiteral("Código / Cliente"), true));
    h.append(label(QStringLiteral("Col2"), QRectF(110, 37.8, 45, 4.2),
                   QStringLiteral("Data de Nascimento"), true));
    h.append(label(QStringLiteral("Col3"), QRectF(158, 37.8, 32, 4.2), QStringLiteral("Telefone"),
                   true));
    h.append(label(QStringLiteral("Regua4"), QRectF(0, 42, 190, 4.2), doubleRule));
    layout.bands.append(header);

    // The group breaks whenever CON_CONVENIO changes, so it needs rows ordered by plan; with
    // another order one plan could be headed more than once.
    Band group;
    group.name = QStringLiteral("GrupoConvenio");
    group.kind = BandKind::GroupHeader;
    group.group = QStringLiteral("Convenio");
    group.groupExpression = QStringLiteral("CON_CONVENIO");
    group.height = 6;
    group.elements = {
        label(QStringLiteral("RotConv"), QRectF(0, 1, 22, 4.2), QStringLiteral("Convênio.:"), true),
        value(QStringLiteral("CodConv"), QRectF(22, 1, 16, 4.2), QStringLiteral("CON_CODCONVENIO"),
              {}, true),
        value(QStringLiteral("NomeConv"), QRectF(40, 1, 120, 4.2), QStringLiteral("CON_CONVENIO"),
              {}, true)};
    layout.bands.append(group);

    Band detail;
    detail.name = QStringLiteral("Detalhe");
    detail.kind = BandKind::Detail;
    // This name must match the source the benchmark adds with dataSetSource("Paciente"); each row
    // gives one 4.2-high line.
    detail.source = QStringLiteral("Paciente");
    detail.height = 4.2;
    detail.elements = {
        value(QStringLiteral("Codigo"), QRectF(0, 0, 16, 4.2), QStringLiteral("PAC_CODPACIENTE")),
        value(QStringLiteral("Nome"), QRectF(18, 0, 90, 4.2), QStringLiteral("PAC_PACIENTE")),
        value(QStringLiteral("Nascimento"), QRectF(110, 0, 45, 4.2),
              QStringLiteral("PAC_DATANASCIMENTO"), QStringLiteral("date")),
        value(QStringLiteral("Telefone"), QRectF(158, 0, 32, 4.2), QStringLiteral("PAC_TELEFONE"))};
    layout.bands.append(detail);

    Band summary;
    summary.name = QStringLiteral("Resumo");
    summary.kind = BandKind::Summary;
    summary.height = 6;
    Element count =
        value(QStringLiteral("Qtd"), QRectF(40, 1, 30, 4.2), QStringLiteral("PAC_CODPACIENTE"));
    // Count over PAC_CODPACIENTE gives the number of patient lines, printed once in the summary.
    count.aggregate = Aggregate::Count;
    summary.elements = {label(QStringLiteral("RotQtd"), QRectF(0, 1, 40, 4.2),
                              QStringLiteral("Qtd. Registros..:"), true),
                        count};
    layout.bands.append(summary);

    Band footer;
    footer.name = QStringLiteral("Rodape");
    footer.kind = BandKind::PageFooter;
    // Height 9 holds the rule at 0 and the centered support line at 4.5 (4.5 + 4.2 = 8.7).
    footer.height = 9;
    Element support =
        label(QStringLiteral("Suporte"), QRectF(0, 4.5, 190, 4.2),
              QStringLiteral("Suporte: (48) 3222-0000 - suporte@exemplo.com.br"), true);
    support.align = HAlign::Center;
    footer.elements = {label(QStringLiteral("Regua5"), QRectF(0, 0, 190, 4.2), singleRule),
                       support};
    layout.bands.append(footer);
    return layout;
}

// Times the listing from the query to the PDF, splitting each round into the read, laying out and
// writing phases.
void BM_ShortPatientListingToPdf(benchmark::State& state) {
    TDM dm;
    if (!openBenchDatabase(state, dm))
        return;
    // The temporary folder, and the PDF in it, go away when the function returns; only
    // TAVORINE_BENCH_PDF keeps the file.
    QTemporaryDir dir;
    // TAVORINE_BENCH_PDF keeps the written PDF there for a look.
    const QString kept = qEnvironmentVariable("TAVORINE_BENCH_PDF");
    const QString path = kept.isEmpty() ? dir.filePath(QStringLiteral("Report.pdf")) : kept;
    int pages = 0;
    int rows = 0;
    double readMs = 0, layoutMs = 0, pdfMs = 0;
    // Each round opens fresh datasets and a fresh engine, so the query and row reading are inside
    // the timed work.
    for (auto _ : state) {
        QElapsedTimer phase;
        phase.start();
        TDataSet paciente(dm, QStringLiteral("Paciente"));
        // Ordered by plan name, then patient code, which the plan group header relies on.
        paciente.setSql(QStringLiteral(
            "Select * From Paciente, Convenio Where PAC_CodConvenio = CON_CodConvenio "
            "Order By CON_Convenio, PAC_CodPaciente"));
        paciente.Open();
        // The company table is opened whole; the header reads it through fields qualified as
        // Empresa.X.
        TDataSet empresa(dm, QStringLiteral("Empresa"));
        empresa.setTableName(QStringLiteral("EMPRESA"));
        empresa.Open();
        ReportEngine engine(shortListing());
        engine.addSource(dataSetSource(QStringLiteral("Paciente"), paciente));
        engine.addSource(dataSetSource(QStringLiteral("Empresa"), empresa));
        // Phase times build up in milliseconds (nanoseconds / 1e6) across rounds and are divided
        // by the round count after the loop.
        readMs += phase.nsecsElapsed() / 1e6;
        phase.restart();
        const RunResult result = engine.run();
        layoutMs += phase.nsecsElapsed() / 1e6;
        phase.restart();
        // Checked after the layout time is taken, so a failed run stops before any PDF is written.
        if (!result.ok()) {
            state.SkipWithError(qPrintable(result.message));
            return;
        }
        QString error;
        if (!writePdf(result.document, path, &error)) {
            state.SkipWithError(qPrintable(error));
            return;
        }
        pdfMs += phase.nsecsElapsed() / 1e6;
        // Pages and rows keep the last round's values; every round reads the same data.
        pages = static_cast<int>(result.document.pages.size());
        rows = paciente.RecordCount();
    }
    // Where the time goes, per run: query and rows read, laying out, PDF written.
    const double runs = static_cast<double>(state.iterations());
    state.counters["read_ms"] = readMs / runs;
    state.counters["layout_ms"] = layoutMs / runs;
    state.counters["pdf_ms"] = pdfMs / runs;
    state.counters["pages"] = pages;
    state.counters["patients"] = rows;
    // The size is read after the loop from the same path, either the kept file or the temporary
    // one.
    state.counters["pdf_kb"] = static_cast<double>(QFile(path).size()) / 1024.0;
}
BENCHMARK(BM_ShortPatientListingToPdf)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    return runWidgetBenchmarks(argc, argv);
}
