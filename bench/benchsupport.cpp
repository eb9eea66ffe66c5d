/*
 * Helpers shared by the benchmarks. openBenchDatabase opens the database named by
 * TAVORINE_BENCH_DB, and benchmarks call it first, returning when it skips. busiestComingDate
 * picks the coming day with the most appointments. runBenchmarks creates a QCoreApplication before
 * running Google Benchmark.
 */
#include "benchsupport.h"

#include "core/serveraddress.h"
#include "data/base.h"

#include <QCoreApplication>
#include <QFile>
#include <QSqlQuery>

#include <cstdlib>

bool openBenchDatabase(benchmark::State& state, TDM& dm) {
    const char* env = std::getenv("TAVORINE_BENCH_DB");
    const QString path = env != nullptr ? QString::fromLocal8Bit(env) : QString();
    // A server address is accepted without a file check; a local path must exist.
    if (path.isEmpty() || (!ServerAddress::isServer(path) && !QFile::exists(path))) {
        state.SkipWithError("TAVORINE_BENCH_DB must name a generated database");
        return false;
    }
    if (!dm.ConfigDB(path)) {
        state.SkipWithError("cannot open the database");
        return false;
    }
    return true;
}

// Counts appointments per date from today on; ties go to the earliest date. A failed query or no
// coming date gives an invalid QDate.
QDate busiestComingDate(TDM& dm) {
    QSqlQuery q = dm.newQuery();
    if (!dm.ProcessaSQL(q,
                        QStringLiteral("SELECT AGE_DATACONSULTA, COUNT(*) FROM AGENDACONSULTA "
                                       "WHERE AGE_DATACONSULTA >= ? GROUP BY AGE_DATACONSULTA "
                                       "ORDER BY COUNT(*) DESC, AGE_DATACONSULTA LIMIT 1"),
                        false, {dm.dialect().toDatabase(QDate::currentDate())}) ||
        !q.next())
        return {};
    return dm.dialect().fromDatabase(q.value(0), schema::ColumnType::Date).toDate();
}

int runBenchmarks(int argc, char** argv) {
    // The application is created before Initialize reads the benchmark flags; the result is always
    // 0.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
