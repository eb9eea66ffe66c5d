// The booking window's date assembly on a generated clinic, against the same selections run as
// raw SQL by the sqlite3 shell:
//
//   tavorine_gendata /tmp/clinic.ABS 200000 1
//   TAVORINE_BENCH_DB=/tmp/clinic.ABS bench_agenda
//
// On the coming date with the most appointments, `program_ms` is DaySlots::load (professionals,
// appointments, slots and each slot's block flag), `sqlite3_ms` the shell running the three day
// queries and one block query per slot with its output discarded (a run of the script minus a
// run of an empty one, so that the shell's start-up is left out), `ratio` the first over the
// second. `sqlite3_timer_ms` and `ratio_timer` do the same with the shell's own statement timer,
// which also leaves out its binding of the parameters.

#include "benchsupport.h"

#include "core/serveraddress.h"
#include "data/base.h"
#include "scheduling/blockcheck.h"
#include "scheduling/dayslots.h"
#include "scheduling/slottext.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstdlib>
#include <optional>

namespace {

// A value for the shell's `.parameter set`: the shell strips the double quotes and takes what
// is inside as an SQL literal, so the value is always bound as text.
std::optional<QString> shellLiteral(const QVariant& value) {
    const QString text = value.toString();
    if (text.contains(QLatin1Char('"')) || text.contains(QLatin1Char('\\')) ||
        text.contains(QLatin1Char('\n')))
        return std::nullopt;
    return QStringLiteral("\"'%1'\"").arg(QString(text).replace(QLatin1Char('\''), "''"));
}

// One statement of the shell script with its values bound as ?1, ?2, ...
bool appendStatement(QString& script, const QString& sql, const QVariantList& values) {
    for (int i = 0; i < values.size(); ++i) {
        const auto literal = shellLiteral(values[i]);
        if (!literal)
            return false;
        script += QStringLiteral(".parameter set ?%1 %2\n").arg(i + 1).arg(*literal);
    }
    script += sql + QStringLiteral(";\n");
    return true;
}

struct ShellRun {
    bool ok = false;
    qint64 nanoseconds = 0;
    QByteArray output;

    // The sum of the shell's own statement timings ("Run Time: real 0.001 user ... sys ...").
    double timerSeconds() const {
        double sum = 0;
        for (const QByteArray& line : output.split('\n')) {
            if (line.startsWith("Run Time: real "))
                sum += line.split(' ').value(3).toDouble();
        }
        return sum;
    }
};

ShellRun runShell(const QString& database, const QString& scriptPath) {
    QProcess p;
    p.setStandardInputFile(scriptPath);
    QElapsedTimer timer;
    timer.start();
    p.start(QStringLiteral("sqlite3"),
            {QStringLiteral("-batch"), QStringLiteral("-bail"), database});
    if (!p.waitForFinished(-1))
        return {};
    ShellRun run;
    run.nanoseconds = timer.nsecsElapsed();
    run.ok = p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    run.output = p.readAllStandardOutput();
    return run;
}

bool writeFile(const QString& path, const QString& text) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text.toUtf8()) >= 0;
}

void BM_AgendaDate(benchmark::State& state) {
    TDM dm;
    if (!openBenchDatabase(state, dm))
        return;
    const QString database = dm.IBD().databaseName();
    if (ServerAddress::isServer(QString::fromLocal8Bit(std::getenv("TAVORINE_BENCH_DB")))) {
        state.SkipWithError("the sqlite3 comparison needs a database file");
        return;
    }
    const QDate date = busiestComingDate(dm);
    if (!date.isValid()) {
        state.SkipWithError("no appointment from today on");
        return;
    }
    const SqlDialect& d = dm.dialect();
    DaySlots day;
    try {
        day.load(dm, date);
    } catch (const DataError&) {
        state.SkipWithError("the date cannot be loaded");
        return;
    }

    // The raw script, and what it must print: every row of the three day queries and of each
    // slot's block query, the latter found by VerifBloq and matching the slot's flag.
    QString script;
    const QString weekday = RetornaDiaSemana(date);
    bool ok = appendStatement(script, dayquery::professionals(), {weekday}) &&
              appendStatement(script, dayquery::appointments(), {d.toDatabase(date)}) &&
              appendStatement(script, dayquery::slotsOfDay(), {weekday});
    qint64 expectedRows = day.professionals().rows().size() + day.MAgendaConsulta().rows().size() +
                          day.MHorarioMarc().rows().size();
    int blocked = 0;
    const QString blockSql = overlapQuery(d, true);
    for (const SlotOfDay& s : day.MHorarioMarc().rows()) {
        const QTime start = slottext::start(s.HOR_HORARIO);
        const QTime end = slottext::end(s.HOR_HORARIO);
        const BlockTest test = VerifBloq(dm, date, start, end, s.HOR_CODMEDICO);
        if ((test.refused || test.blocked()) != (s.ImageRelogIndex == BlockedClock)) {
            state.SkipWithError("a slot's block flag differs from VerifBloq's answer");
            return;
        }
        blocked += s.ImageRelogIndex == BlockedClock ? 1 : 0;
        if (test.refused)
            continue;
        expectedRows += static_cast<qint64>(test.blocks.size());
        QVariantList values{s.HOR_CODMEDICO};
        values += overlapValues(d, QDateTime(date, start, Qt::UTC), QDateTime(date, end, Qt::UTC));
        ok = ok && appendStatement(script, blockSql, values);
    }
    QTemporaryDir dir;
    const QString scriptPath = dir.filePath(QStringLiteral("day.sql"));
    const QString emptyPath = dir.filePath(QStringLiteral("empty.sql"));
    // Timed runs discard the rows; the shell's timer lines still reach its standard output. The
    // empty run opens the database and reads its schema, as the full run must.
    const QString quiet = QStringLiteral(".timer on\n.output /dev/null\n");
    const QString checkPath = dir.filePath(QStringLiteral("check.sql"));
    ok = ok && dir.isValid() && writeFile(scriptPath, quiet + script) &&
         writeFile(emptyPath, quiet + QStringLiteral("SELECT COUNT(*) FROM sqlite_schema;\n")) &&
         writeFile(checkPath, script);
    if (!ok) {
        state.SkipWithError("cannot write the sqlite3 script");
        return;
    }
    // A fast wrong answer must not pass: the shell prints exactly the rows the program read.
    const ShellRun check = runShell(database, checkPath);
    if (!check.ok || check.output.count('\n') != expectedRows) {
        state.SkipWithError("the sqlite3 run does not print the program's rows");
        return;
    }

    double programNs = 0;
    double shellNs = 0;
    double timerNs = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        day.load(dm, date);
        const qint64 program = timer.nsecsElapsed();
        const ShellRun full = runShell(database, scriptPath);
        const ShellRun empty = runShell(database, emptyPath);
        if (!full.ok || !empty.ok) {
            state.SkipWithError("sqlite3 failed");
            return;
        }
        programNs += static_cast<double>(program);
        shellNs += static_cast<double>(full.nanoseconds - empty.nanoseconds);
        timerNs += (full.timerSeconds() - empty.timerSeconds()) * 1e9;
        state.SetIterationTime(static_cast<double>(program) / 1e9);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["program_ms"] = programNs / n / 1e6;
    state.counters["sqlite3_ms"] = shellNs / n / 1e6;
    state.counters["ratio"] = shellNs > 0 ? programNs / shellNs : 0;
    // The shell's timer leaves out its start-up and the binding of the parameters too.
    state.counters["sqlite3_timer_ms"] = timerNs / n / 1e6;
    state.counters["ratio_timer"] = timerNs > 0 ? programNs / timerNs : 0;
    state.counters["professionals"] = static_cast<double>(day.professionals().rows().size());
    state.counters["appointments"] = static_cast<double>(day.MAgendaConsulta().rows().size());
    state.counters["slots"] = static_cast<double>(day.MHorarioMarc().rows().size());
    state.counters["blocked"] = blocked;
    state.SetLabel(date.toString(Qt::ISODate).toStdString());
}
BENCHMARK(BM_AgendaDate)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return runBenchmarks(argc, argv);
}
