// Receipts and carnês on a generated clinic (its second patient has a monthly series of twelve):
//
//   tavorine_gendata /tmp/clinic.ABS 200000 1
//   TAVORINE_BENCH_DB=/tmp/clinic.ABS bench_receipts
//
// Goal: the twelve-coupon carnê, from the query to the written PDF, under 200 ms.

#include "benchsupport.h"

#include "billing/pagamentos.h"
#include "billing/winpagtos.h"
#include "data/base.h"
#include "reports/engine/renderer.h"
#include "reports/ui/loaddoc.h"

#include <QDir>
#include <QSqlQuery>

namespace {

// Finds the first installment of the second patient's generated series, then times printPayment
// building, laying out and writing that carnê as a PDF in each round.
void BM_Carne12(benchmark::State& state) {
    TDM dm;
    if (!openBenchDatabase(state, dm))
        return;
    QSqlQuery q = dm.newQuery();
    // Takes the lowest key among that patient's rows with a series code and a charged value of
    // 15000; a failed query, no row, or a NULL MIN (no matching row) skips the benchmark instead
    // of timing an empty print.
    if (!dm.ProcessaSQL(q,
                        QStringLiteral("SELECT MIN(Chave) FROM PAGAMENTOS WHERE CodCli = ? AND "
                                       "CodRecor IS NOT NULL AND ValorCobr = 15000"),
                        false, {QStringLiteral("000002")}) ||
        !q.next() || q.value(0).isNull()) {
        state.SkipWithError("the generated series of twelve is missing");
        return;
    }
    PaymentPrint request;
    request.key = q.value(0).toLongLong();
    request.kind = PaymentPrint::Kind::Carne;
    const QString pdf = QDir::temp().filePath(QStringLiteral("bench-carne.pdf"));
    int pages = 0;
    // The callback printPayment hands the filled document to (its bool is ignored). It runs the
    // engine, records the page count and returns false when the run fails or the PDF is not
    // written.
    const auto writeIt = [&](report::ReportDoc& doc, bool) {
        report::ReportEngine engine(doc.builtIn);
        doc.fill(engine);
        const report::RunResult result = engine.run();
        pages = static_cast<int>(result.document.pages.size());
        return result.ok() && report::writePdf(result.document, pdf);
    };
    for (auto _ : state)
        if (!printPayment(dm, request, writeIt)) {
            state.SkipWithError("the carnê was not written");
            return;
        }
    state.counters["pages"] = pages;
    QFile::remove(pdf);
}
BENCHMARK(BM_Carne12)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return runWidgetBenchmarks(argc, argv);
}
