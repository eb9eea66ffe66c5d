#pragma once

#include <benchmark/benchmark.h>

#include <QDate>

class TDM;

// Opens the generated database named by TAVORINE_BENCH_DB (a file or a server address);
// otherwise marks the benchmark skipped and returns false.
bool openBenchDatabase(benchmark::State& state, TDM& dm);

// The coming date (today or later) with the most appointments, the earliest of a tie; null
// when there is none.
QDate busiestComingDate(TDM& dm);

// The benchmarks' main: a Qt application around Google Benchmark's run.
int runBenchmarks(int argc, char** argv);
// The same with a widget application (offscreen unless a platform is chosen).
int runWidgetBenchmarks(int argc, char** argv);
