// Table export benchmarks on a generated clinic: every patient, with the browse window's
// columns, streamed from the browse list to a file of each format.
//
//   tavorine_gendata /tmp/clinic.ABS 200000 1
//   TAVORINE_BENCH_DB=/tmp/clinic.ABS bench_export

#include "benchsupport.h"

#include "data/base.h"
#include "data/dataset.h"
#include "registers/buscsession.h"
#include "reports/export/datasetexport.h"
#include "reports/export/gridfilter.h"
#include "reports/export/tablewriter.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/resource.h>

namespace {

long maxRssKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void BM_ExportPatients(benchmark::State& state) {
    TDM dm;
    if (!openBenchDatabase(state, dm))
        return;
    BuscSession s(dm, *dm.TBPacient, BuscTipo::Cliente, false, 1);
    s.AtualizaBusca();
    const TDataSet& grid = s.grid();
    ExportTableInfo info;
    info.title = QStringLiteral("Pacientes");
    QStringList fields;
    for (const BuscColumn& c : patientColumns(false)) {
        fields << c.field;
        info.columns << exportColumnOf(grid, c.field, c.title);
    }
    const auto format = static_cast<ExportFormat>(state.range(0));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Tabela.") + exportExtension(format));
    const long rssBefore = maxRssKb();
    qint64 rows = 0;
    for (auto _ : state) {
        const ExportResult r = writeTable(format, path, info, dataSetRows(grid, fields));
        if (!r.ok) {
            state.SkipWithError("the export failed");
            return;
        }
        rows = r.rows;
    }
    state.counters["rows"] = double(rows);
    state.counters["MB"] = double(QFileInfo(path).size()) / 1e6;
    // Growth of the peak resident size over the runs (the list itself was read before).
    state.counters["peakGrowthMB"] = double(maxRssKb() - rssBefore) / 1024.0;
    state.SetLabel(exportExtension(format).toStdString());
}
BENCHMARK(BM_ExportPatients)
    ->ArgName("format")
    ->Arg(int(ExportFormat::Csv))
    ->Arg(int(ExportFormat::Xlsx))
    ->Arg(int(ExportFormat::Html))
    ->Arg(int(ExportFormat::Sylk))
    ->Arg(int(ExportFormat::Txt))
    ->Arg(int(ExportFormat::Xml))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// The same rows read without a file: what the list itself costs.
void BM_ReadPatients(benchmark::State& state) {
    TDM dm;
    if (!openBenchDatabase(state, dm))
        return;
    BuscSession s(dm, *dm.TBPacient, BuscTipo::Cliente, false, 1);
    s.AtualizaBusca();
    QStringList fields;
    for (const BuscColumn& c : patientColumns(false))
        fields << c.field;
    qint64 rows = 0;
    for (auto _ : state) {
        const ExportRowSource source = dataSetRows(s.grid(), fields);
        QVariantList row;
        rows = 0;
        while (source(row))
            ++rows;
    }
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_ReadPatients)->Unit(benchmark::kMillisecond)->Iterations(2);

// The filter box on the browse list: a name prefix, the list rebuilt (0 table path, 1 the
// list ordered by name).
void BM_FilterNamePrefix(benchmark::State& state) {
    TDM dm;
    if (!openBenchDatabase(state, dm))
        return;
    const FilterField name{QStringLiteral("PAC_PACIENTE"), QStringLiteral("Nome"),
                           schema::ColumnType::Varchar};
    const auto condition = parseFieldFilter(name, QStringLiteral("Maria Sil"), dm.dialect());
    int rows = 0;
    for (auto _ : state) {
        // A window opened afresh each time, so the list is really read.
        dm.TBPacient->Close();
        BuscSession s(dm, *dm.TBPacient, BuscTipo::Cliente, false, 1);
        s.options.order = static_cast<int>(state.range(0));
        s.options.userFilter = *condition.condition;
        s.AtualizaBusca();
        rows = s.grid().RecordCount();
    }
    if (rows == 0)
        state.SkipWithError("the prefix matched nobody");
    state.counters["rows"] = rows;
}
BENCHMARK(BM_FilterNamePrefix)->ArgName("order")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A field's value list in the filter box.
void BM_FieldValues(benchmark::State& state) {
    TDM dm;
    if (!openBenchDatabase(state, dm))
        return;
    const FilterField fields[] = {
        {QStringLiteral("PAC_PACIENTE"), QStringLiteral("Nome"), schema::ColumnType::Varchar},
        {QStringLiteral("PAC_CIDADE"), QStringLiteral("Cidade"), schema::ColumnType::Varchar},
        {QStringLiteral("PAC_DATANASCIMENTO"), QStringLiteral("Nascimento"),
         schema::ColumnType::Date}};
    const FilterField& field = fields[state.range(0)];
    qsizetype n = 0;
    for (auto _ : state)
        n = fieldValues(dm, QStringLiteral("PACIENTE"), field).size();
    state.counters["values"] = double(n);
    state.SetLabel(field.column.toStdString());
}
BENCHMARK(BM_FieldValues)->ArgName("field")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return runBenchmarks(argc, argv);
}
