// The booking window opening the coming date with the most appointments, offscreen: built,
// shown on the date (the day's professionals, appointments and slots read, with the program's
// own progress window) and painted once. Goal: under 100 ms.
//
//   tavorine_gendata /tmp/clinic.ABS 200000 1
//   TAVORINE_BENCH_DB=/tmp/clinic.ABS bench_booking

#include "benchsupport.h"

#include "data/base.h"
#include "scheduling/agendaconsulta.h"
#include "ui/qtinteraction.h"

#include <QTreeWidget>

namespace {

void BM_BookingWindowOpens(benchmark::State& state) {
    TDM dm;
    if (!openBenchDatabase(state, dm))
        return;
    QtInteraction ui;
    ScopedInteraction scope(&ui);
    const QDate date = busiestComingDate(dm);
    if (!date.isValid()) {
        state.SkipWithError("no coming appointments");
        return;
    }
    BookingHooks hooks;
    hooks.boardDate = [date] {
        return date;
    };
    size_t appointments = 0;
    int professionals = 0;
    for (auto _ : state) {
        TF_AgendaConsulta window(dm, hooks);
        window.show();
        benchmark::DoNotOptimize(window.grab());
        appointments = window.day().MAgendaConsulta().rows().size();
        professionals = window.professionalsGrid()->topLevelItemCount();
    }
    state.counters["appointments"] = static_cast<double>(appointments);
    state.counters["professionals"] = professionals;
}
BENCHMARK(BM_BookingWindowOpens)->Unit(benchmark::kMillisecond)->MinTime(3.0);

} // namespace

int main(int argc, char** argv) {
    return runWidgetBenchmarks(argc, argv);
}
