// The payments window's lists on a generated clinic (the data path: the filtered dataset
// opened and the rows a grid shows read):
//
//   tavorine_gendata /tmp/clinic.ABS 200000 1
//   TAVORINE_BENCH_DB=/tmp/clinic.ABS bench_payments
//
// Goals: one patient's window (2,000 entries) under 100 ms; a month of the whole clinic under
// 300 ms; a professional's tab over a whole year under 300 ms; a series of 60 installments
// created under 100 ms; a month of the Receita Saúde listing under 300 ms.

#include "benchsupport.h"

#include "billing/pagamentos.h"
#include "billing/receitasaude.h"
#include "billing/recorrente.h"
#include "data/base.h"
#include "data/dataset.h"

namespace {

// What the window does on a filter: the list reopened, then the first screen of rows read.
void openList(TPagamentos& pag, const PaymentFilter& filter) {
    pag.FiltraPagtos(filter);
    TDataSet& ds = pag.QryPgm();
    const int shown = qMin(ds.RecordCount(), 40);
    QList<int> columns;
    for (const char* f :
         {"NomeCli", "DataCobr", "ValorCobr", "DataVenc", "ValorPago", "DataPagto", "CodFPagto"})
        columns << ds.fieldIndex(QString::fromLatin1(f));
    benchmark::DoNotOptimize(ds.readRows(0, shown, columns));
}

void run(benchmark::State& state, const std::function<void(PaymentFilter&, TPagamentos&)>& set) {
    TDM dm;
    if (!openBenchDatabase(state, dm))
        return;
    TPagamentos pag(dm, nullptr);
    pag.install();
    PaymentFilter filter;
    filter.year = QDate::currentDate().year();
    filter.paidTab = state.range(0) == 1;
    set(filter, pag);
    int rows = 0;
    for (auto _ : state) {
        openList(pag, filter);
        rows = pag.QryPgm().RecordCount();
    }
    state.counters["rows"] = rows;
}

// The patient with 2,000 entries this year (the first one), pending and paid tabs.
void BM_PatientWindow(benchmark::State& state) {
    run(state, [](PaymentFilter& f, TPagamentos&) { f.clientCode = QStringLiteral("000001"); });
}
BENCHMARK(BM_PatientWindow)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The current month of the whole clinic.
void BM_ClinicMonth(benchmark::State& state) {
    run(state, [](PaymentFilter& f, TPagamentos&) { f.month = QDate::currentDate().month(); });
}
BENCHMARK(BM_ClinicMonth)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The first professional's tab over the whole year.
void BM_ProfessionalYear(benchmark::State& state) {
    run(state, [](PaymentFilter& f, TPagamentos& pag) {
        const QStringList tabs = pag.professionalTabs();
        if (!tabs.isEmpty())
            f.professional = tabs.first();
    });
}
BENCHMARK(BM_ProfessionalYear)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A monthly series of 60 installments: its number taken and its rows inserted in one unit
// (rolled back, so every round starts from the same clinic).
void BM_Series60(benchmark::State& state) {
    TDM dm;
    if (!openBenchDatabase(state, dm))
        return;
    recorrente::SeriesValues values;
    values.period = 3;
    values.count = 60;
    values.value = Money::fromCents(15000);
    values.registration = QDate::currentDate();
    values.firstDue = QDate::currentDate().addDays(2);
    const PaymentPatient patient{QStringLiteral("000001"), QStringLiteral("PACIENTE 000001")};
    for (auto _ : state) {
        Transaction tr(dm);
        recorrente::insertSeries(dm, patient, values, recorrente::newSeriesNumber(dm), {});
        tr.rollback();
    }
}
BENCHMARK(BM_Series60)->Unit(benchmark::kMillisecond);

// The payments received this month, to inform to the Receita Saúde (the listing's read).
void BM_ReceitaSaudeMonth(benchmark::State& state) {
    TDM dm;
    if (!openBenchDatabase(state, dm))
        return;
    const QDate today = QDate::currentDate();
    const QDate first(today.year(), today.month(), 1);
    qsizetype rows = 0;
    for (auto _ : state)
        rows = receitasaude::listing(dm, receitasaude::Situation::ToInform, first,
                                     first.addMonths(1).addDays(-1))
                   .size();
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_ReceitaSaudeMonth)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return runBenchmarks(argc, argv);
}
