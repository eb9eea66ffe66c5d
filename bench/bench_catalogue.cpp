// The catalogue's reports on a generated clinic: the statements, the rows read and the laying
// out, as the commands run them.
//
//   tavorine_gendata /tmp/clinic.ABS 20000 1
//   TAVORINE_BENCH_DB=/tmp/clinic.ABS bench_catalogue
//
// Goals: one professional's month of appointments to the first preview page under 300 ms;
// every professional's week to PDF under 2 s; a month's birthdays under 500 ms; labels for
// 10,000 patients read under 1 s.

#include "benchsupport.h"

#include "data/base.h"
#include "reports/catalogue/labels.h"
#include "reports/catalogue/patientlistings.h"
#include "reports/engine/renderer.h"
#include "scheduling/listings/schedulelistings.h"

#include <QSqlQuery>
#include <QTemporaryDir>

namespace {

// The professional with the most appointments in the month of the busiest coming date.
QString busiestProfessional(TDM& dm, const QDate& from, const QDate& to) {
    // Bound parameters keep the dates in the database's own format; grouping by professional and
    // sorting by count puts the busiest one first, and an empty string comes back when the
    // statement fails or the range holds no appointment.
    QSqlQuery q = dm.newQuery();
    if (!dm.ProcessaSQL(q,
                        QStringLiteral("SELECT AGE_CODMEDICO, COUNT(*) AS N FROM AGENDACONSULTA "
                                       "WHERE AGE_DATACONSULTA BETWEEN ? AND ? "
                                       "GROUP BY AGE_CODMEDICO ORDER BY N DESC"),
                        false, {dm.dialect().toDatabase(from), dm.dialect().toDatabase(to)}) ||
        !q.next())
        return {};
    return q.value(0).toString();
}

// Each iteration builds a fresh engine and runs it, so the statement, the row reading and the
// laying out are all timed; the first failure skips the benchmark and ends the loop.
void runListing(benchmark::State& state, const schedulelistings::AppointmentQuery& query, TDM& dm,
                bool pdf) {
    // The directory and any PDF in it are removed when this function returns.
    QTemporaryDir dir;
    int rows = 0;
    int pages = 0;
    for (auto _ : state) {
        std::optional<report::ReportEngine> engine =
            schedulelistings::appointmentListing(dm, query, QStringLiteral("Período"));
        if (!engine) {
            state.SkipWithError("statement failed");
            return;
        }
        const report::RunResult result = engine->run();
        if (!result.ok()) {
            state.SkipWithError(qPrintable(result.message));
            return;
        }
        // Writing the PDF stays inside the timed region, so the PDF goal includes it; every
        // iteration overwrites the same file.
        if (pdf && !report::writePdf(result.document, dir.filePath(QStringLiteral("a.pdf")))) {
            state.SkipWithError("PDF not written");
            return;
        }
        // The counters keep only the last iteration's figures, which should match those of every
        // other iteration over the same data.
        rows = catalogue::listedRows(*engine);
        pages = static_cast<int>(result.document.pages.size());
    }
    state.counters["rows"] = rows;
    state.counters["pages"] = pages;
}

void BM_OneProfessionalMonth(benchmark::State& state) {
    TDM dm;
    if (!openBenchDatabase(state, dm))
        return;
    const QDate busiest = busiestComingDate(dm);
    // Month bounds: for a date in a 30-day month, first is day 1, and its next month's day 1 minus
    // one day is day 30; February and leap years come out right the same way.
    const QDate first(busiest.year(), busiest.month(), 1);
    const QDate last = first.addMonths(1).addDays(-1);
    schedulelistings::AppointmentQuery query;
    query.start = QDateTime(first, QTime(0, 0));
    // Ending at 23:59 rather than midnight keeps the last day's appointments inside the range.
    query.end = QDateTime(last, QTime(23, 59));
    query.professional = busiestProfessional(dm, first, last);
    runListing(state, query, dm, false);
}
BENCHMARK(BM_OneProfessionalMonth)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_EveryProfessionalWeekToPdf(benchmark::State& state) {
    TDM dm;
    if (!openBenchDatabase(state, dm))
        return;
    const QDate busiest = busiestComingDate(dm);
    // Qt numbers Monday 1 to Sunday 7, so a Wednesday (3) steps back 2 days and a Sunday (7) steps
    // back 6 days, both landing on that week's Monday.
    const QDate monday = busiest.addDays(1 - busiest.dayOfWeek());
    schedulelistings::AppointmentQuery query;
    query.start = QDateTime(monday, QTime(0, 0));
    // The professional is left at its default here, which is how this benchmark asks for every
    // professional's week.
    query.end = QDateTime(monday.addDays(6), QTime(23, 59));
    runListing(state, query, dm, true);
}
BENCHMARK(BM_EveryProfessionalWeekToPdf)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_BirthdaysOfMonth(benchmark::State& state) {
    TDM dm;
    if (!openBenchDatabase(state, dm))
        return;
    int rows = 0;
    for (auto _ : state) {
        std::optional<report::ReportEngine> engine =
            catalogue::birthdayListing(dm, std::nullopt, 3);
        if (!engine || !engine->run().ok()) {
            state.SkipWithError("birthday listing failed");
            return;
        }
        rows = catalogue::listedRows(*engine);
    }
    state.counters["rows"] = rows;
}
BENCHMARK(BM_BirthdaysOfMonth)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_TenThousandLabels(benchmark::State& state) {
    TDM dm;
    if (!openBenchDatabase(state, dm))
        return;
    QStringList codes;
    // The code list is built before timing, so only the label reading is measured.
    QSqlQuery q = dm.newQuery();
    if (!dm.ProcessaSQL(q,
                        QStringLiteral("SELECT PAC_CODPACIENTE FROM PACIENTE "
                                       "ORDER BY PAC_PACIENTE"),
                        false))
        return;
    // Rows come in name order and reading stops at 10,000 codes; a smaller clinic gives fewer.
    while (q.next() && codes.size() < 10000)
        codes << q.value(0).toString();
    int labels = 0;
    for (auto _ : state) {
        const auto rows = catalogue::labelRows(dm, codes);
        if (!rows) {
            state.SkipWithError("labels not read");
            return;
        }
        // The count of rows actually read is kept as a counter, to check against the 10,000 asked
        // for.
        labels = (*rows)->rowCount();
    }
    state.counters["labels"] = labels;
}
BENCHMARK(BM_TenThousandLabels)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    return runWidgetBenchmarks(argc, argv);
}
