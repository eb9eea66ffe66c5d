// Installing and updating a 60 MB program into a throwaway home: the menu entry and icon, the
// help pages, the manifest and the program written aside and renamed into place. Goal: each
// under 1 s.
//
//   bench_install

#include "benchsupport.h"

#include "utilities/install/installation.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// The program is written as 60 blocks of 1 MiB each.
constexpr qint64 ProgramSize = 60LL * 1024 * 1024;

struct Fixture {
    QTemporaryDir dir;
    QString source;
    QString folder;

    Fixture() {
        // HOME and XDG_DATA_HOME point into the temporary directory before any install runs, so
        // the menu entry, icon and help pages land in a throwaway home.
        qputenv("HOME", QFile::encodeName(dir.filePath(QStringLiteral("home"))));
        qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath(QStringLiteral("home/share"))));
        source = dir.filePath(QStringLiteral("tavorine-instalar"));
        folder = dir.filePath(QStringLiteral("home/.local/opt/tavorine"));
        QFile f(source);
        // If the source cannot be written, the install fails later and the benchmark is skipped
        // with its error.
        if (!f.open(QIODevice::WriteOnly))
            return;
        QByteArray block(1 << 20, Qt::Uninitialized);
        for (qsizetype i = 0; i < block.size(); ++i)
            block[i] = char((i * 131) % 251);
        for (qint64 written = 0; written < ProgramSize; written += block.size())
            f.write(block);
    }
};

void run(benchmark::State& state, bool update) {
    Fixture fx;
    QString error;
    // An update needs an existing install, so one is done before timing and each timed run
    // replaces it.
    if (update && !installation::install(fx.source, fx.folder, &error)) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    for (auto _ : state) {
        if (!installation::install(fx.source, fx.folder, &error)) {
            state.SkipWithError(qPrintable(error));
            return;
        }
        state.PauseTiming();
        // For a fresh install the folder is removed outside the timed region; the menu entry and
        // icon are not removed.
        if (!update)
            QDir(fx.folder).removeRecursively();
        state.ResumeTiming();
    }
    // Bytes processed count the whole program once for each iteration.
    state.SetBytesProcessed(state.iterations() * ProgramSize);
}

void BM_Install(benchmark::State& state) {
    run(state, false);
}
BENCHMARK(BM_Install)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_Update(benchmark::State& state) {
    run(state, true);
}
BENCHMARK(BM_Update)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    return runBenchmarks(argc, argv);
}
