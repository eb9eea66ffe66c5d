// Browse-window list benchmarks on a generated clinic (the query and locate paths):
//
//   tavorine_gendata /tmp/clinic.ABS 200000 1
//   TAVORINE_BENCH_DB=/tmp/clinic.ABS bench_busc

#include "benchsupport.h"

#include "data/base.h"
#include "registers/buscsession.h"

#include <QSqlQuery>

namespace {

QString firstValue(TDM& dm, const QString& sql) {
    QSqlQuery q = dm.newQuery();
    return q.exec(sql) && q.next() ? q.value(0).toString() : QString();
}

// The window's list as it opens: the table path, then positioned on a code.
void BM_BuscOpen(benchmark::State& state) {
    TDM dm;
    if (!openBenchDatabase(state, dm))
        return;
    for (auto _ : state) {
        dm.TBPacient->Close();
        BuscSession s(dm, *dm.TBPacient, BuscTipo::Cliente, false, 1);
        dm.TBPacient->Locate(QStringLiteral("PAC_CODPACIENTE"), QStringLiteral("150000"));
        s.AtualizaBusca();
        benchmark::DoNotOptimize(s.caption());
    }
}
BENCHMARK(BM_BuscOpen)->Unit(benchmark::kMillisecond);

// Incremental search: a name prefix typed in lower case, as stored or without its accents
// ("joao" for "João"), on the table path and on a list ordered by name.
void BM_BuscSearch(benchmark::State& state) {
    TDM dm;
    if (!openBenchDatabase(state, dm))
        return;
    BuscSession s(dm, *dm.TBPacient, BuscTipo::Cliente, false, 1);
    s.options.order = static_cast<int>(state.range(0));
    s.AtualizaBusca();
    // An accented first name, so that the plain text and the accent-free one differ.
    const QString stored = firstValue(
        dm, QStringLiteral("SELECT PAC_PACIENTE FROM PACIENTE WHERE PAC_PACIENTE LIKE 'Jo_o %' "
                           "ORDER BY PAC_CODPACIENTE DESC"));
    QString text = stored.left(6).toLower();
    if (state.range(1) == 1)
        text = SqlDialect::searchKey(text).toLower();
    // A fast wrong answer must not pass: the search lands on a patient of that prefix.
    if (s.ProcuraRegistro(text, false) != BuscSession::Search::Found ||
        !SqlDialect::searchKey(s.grid().FieldByName(QStringLiteral("PAC_PACIENTE")).toString())
             .startsWith(SqlDialect::searchKey(text))) {
        state.SkipWithError("the search did not find the patient");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(s.ProcuraRegistro(text, false));
    state.SetLabel(text.toStdString());
}
BENCHMARK(BM_BuscSearch)
    ->ArgNames({"order", "unaccented"})
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// A tab or order change: the list rebuilt (0 order by name, 1 professional tab, 2
// professional and plan tabs, 3 state tab and women).
void BM_BuscRebuild(benchmark::State& state) {
    TDM dm;
    if (!openBenchDatabase(state, dm))
        return;
    BuscSession s(dm, *dm.TBPacient, BuscTipo::Cliente, false, 1);
    s.AtualizaBusca();
    const QString professional =
        firstValue(dm, QStringLiteral("SELECT MED_MEDICO FROM MEDICO ORDER BY MED_CODMEDICO"));
    const QString plan = firstValue(
        dm, QStringLiteral("SELECT CON_CONVENIO FROM CONVENIO ORDER BY CON_CODCONVENIO"));
    const QString uf = firstValue(dm, QStringLiteral("SELECT PAC_ESTADO FROM PACIENTE"));
    const int kind = static_cast<int>(state.range(0));
    for (auto _ : state) {
        s.options = BuscOptions();
        if (kind == 0)
            s.options.order = 1;
        if (kind >= 1 && kind <= 2)
            s.options.S = professional;
        if (kind == 2)
            s.options.I = plan;
        if (kind == 3) {
            s.options.D = uf;
            s.options.listagem = 2;
        }
        s.AtualizaBusca();
        benchmark::DoNotOptimize(s.grid().RecordCount());
        state.PauseTiming();
        s.options = BuscOptions();
        s.AtualizaBusca();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BuscRebuild)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// The tab filling's three queries on a connection of its own.
void BM_BuscFetchAbas(benchmark::State& state) {
    TDM dm;
    if (!openBenchDatabase(state, dm))
        return;
    for (auto _ : state)
        benchmark::DoNotOptimize(fetchAbas(dm.IBD().connectionName(), false, {}).ok);
}
BENCHMARK(BM_BuscFetchAbas)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return runBenchmarks(argc, argv);
}
