// Data module benchmarks on a generated clinic:
//
//   tavorine_gendata /tmp/clinic.ABS 200000 1
//   TAVORINE_BENCH_DB=/tmp/clinic.ABS bench_data
//
// The same on a PostgreSQL server (an empty database, created beforehand):
//
//   tavorine_gendata postgresql://user@host:5432/clinic 200000 1
//   TAVORINE_BENCH_DB=postgresql://user@host:5432/clinic bench_data

#include "benchsupport.h"

#include "data/base.h"

namespace {

// The data module is built and destroyed inside the loop, so each iteration times a full open and
// its teardown.
void BM_OpenDatabase(benchmark::State& state) {
    for (auto _ : state) {
        TDM dm;
        if (!openBenchDatabase(state, dm))
            return;
    }
}
BENCHMARK(BM_OpenDatabase)->Unit(benchmark::kMillisecond);

void BM_OpenPatientTable(benchmark::State& state) {
    TDM dm;
    if (!openBenchDatabase(state, dm))
        return;
    for (auto _ : state) {
        // Opening, counting and closing on every iteration makes each one read the table afresh,
        // not reuse an open one.
        dm.TBPacient->Open();
        benchmark::DoNotOptimize(dm.TBPacient->RecordCount());
        dm.TBPacient->Close();
    }
}
BENCHMARK(BM_OpenPatientTable)->Unit(benchmark::kMillisecond);

void BM_MaximoPatient(benchmark::State& state) {
    TDM dm;
    if (!openBenchDatabase(state, dm))
        return;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            dm.Maximo(QStringLiteral("PAC_CODPACIENTE"), QStringLiteral("PACIENTE")));
}
BENCHMARK(BM_MaximoPatient)->Unit(benchmark::kMicrosecond);

void BM_LocatePatientByCode(benchmark::State& state) {
    TDM dm;
    if (!openBenchDatabase(state, dm))
        return;
    dm.TBPacient->Open();
    const int count = dm.TBPacient->RecordCount();
    int n = 0;
    for (auto _ : state) {
        // A fixed stride spreads the lookups over the table: with 200,000 rows n runs 7919, 15838,
        // and so on, wrapping at the count; the codes built from it assume patients are numbered 1
        // to count.
        n = (n + 7919) % count;
        const QString code = RetZero(QString::number(n + 1), 6);
        // A miss marks the benchmark as failed but the loop goes on.
        if (!dm.TBPacient->Locate(QStringLiteral("PAC_CODPACIENTE"), code))
            state.SkipWithError("code not found");
        benchmark::DoNotOptimize(dm.TBPacient->FieldByName(QStringLiteral("PAC_PACIENTE")));
    }
}
BENCHMARK(BM_LocatePatientByCode)->Unit(benchmark::kMicrosecond);

void BM_LocatePatientByNamePrefix(benchmark::State& state) {
    TDM dm;
    if (!openBenchDatabase(state, dm))
        return;
    // The table is opened in name order, so the prefix lookups run against that order.
    dm.TBPacient->setOrderBy(QStringLiteral("PAC_PACIENTE"));
    dm.TBPacient->Open();
    // The prefixes mix cases and include an accented name, which the case-insensitive partial
    // lookup below must still find.
    const QStringList prefixes = {QStringLiteral("mariana ro"), QStringLiteral("joão s"),
                                  QStringLiteral("Luana Dias M"), QStringLiteral("beatriz")};
    int n = 0;
    for (auto _ : state) {
        // Each iteration takes the next prefix in turn, going back to the first after the fourth.
        const QString prefix = prefixes[n++ % prefixes.size()];
        if (!dm.TBPacient->Locate(QStringLiteral("PAC_PACIENTE"), prefix,
                                  {.caseInsensitive = true, .partialKey = true}))
            state.SkipWithError("name not found");
        benchmark::DoNotOptimize(dm.TBPacient->FieldByName(QStringLiteral("PAC_CODPACIENTE")));
    }
}
BENCHMARK(BM_LocatePatientByNamePrefix)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    return runBenchmarks(argc, argv);
}
