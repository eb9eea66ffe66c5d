#pragma once

#include <benchmark/benchmark.h>

class TDM;

// Opens the generated database named by TAVORINE_BENCH_DB (a file or a server address);
// otherwise marks the benchmark skipped and returns false.
bool openBenchDatabase(benchmark::State& state, TDM& dm);

// The benchmarks' main: a Qt application around Google Benchmark's run.
int runBenchmarks(int argc, char** argv);
