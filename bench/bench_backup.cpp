// Backup and restore of a generated clinic: the archive written at maximum compression and
// proven (the entry read back and checked), with the progress it reports; then the restore of
// that archive over a copy of the database (extract, checks, safety copy, one rename).
//
//   tavorine_gendata /tmp/clinic.ABS 200000 1
//   TAVORINE_BENCH_DB=/tmp/clinic.ABS bench_backup
//
// BM_BackupProtected is the same backup sealed with a passphrase, to compare with the plain one.
//
// Beside them, the raw floor: the same file compressed by zlib alone (the archive written
// without the consistent copy and the proof), so the ratio shows what the safety costs.

#include "benchsupport.h"

#include "core/serveraddress.h"
#include "utilities/backup/restore.h"
#include "utilities/backup/savebackup.h"
#include "utilities/backup/ziparchive.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdlib>

namespace {

QString benchDatabase(benchmark::State& state) {
    const char* env = std::getenv("TAVORINE_BENCH_DB");
    const QString path = env != nullptr ? QString::fromLocal8Bit(env) : QString();
    if (path.isEmpty() || ServerAddress::isServer(path) || !QFileInfo(path).isFile()) {
        state.SkipWithError("TAVORINE_BENCH_DB must name a generated database file");
        return {};
    }
    return path;
}

// Scratch space beside the database (same disk, as the program's backups folder would be).
QString scratchFolder(const QString& database) {
    return QFileInfo(database).absolutePath() + QStringLiteral("/bench-backup-XXXXXX");
}

void BM_BackupVerified(benchmark::State& state) {
    const QString database = benchDatabase(state);
    if (database.isEmpty())
        return;
    QTemporaryDir dir(scratchFolder(database));
    const QString archive = dir.filePath(QStringLiteral("TavorineBackUp.zip"));
    int updates = 0;
    double lastShare = 0;
    for (auto _ : state) {
        updates = 0;
        QString error;
        if (!writeBackupArchive(
                database, {}, archive, &error,
                [&](double share) {
                    ++updates;
                    lastShare = share;
                },
                [] { return false; })) {
            state.SkipWithError(qPrintable(error));
            return;
        }
    }
    state.counters["databaseMB"] = double(QFileInfo(database).size()) / 1e6;
    state.counters["archiveMB"] = double(QFileInfo(archive).size()) / 1e6;
    // The progress window moves: how often it heard of progress, and where it ended.
    state.counters["progressUpdates"] = updates;
    state.counters["lastShare"] = lastShare;
}
BENCHMARK(BM_BackupVerified)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// The same backup sealed with a passphrase (encrypted and proven again): against the plain one
// above, the cost of protection.
void BM_BackupProtected(benchmark::State& state) {
    const QString database = benchDatabase(state);
    if (database.isEmpty())
        return;
    QTemporaryDir dir(scratchFolder(database));
    const QString archive = dir.filePath(QStringLiteral("TavorineBackUp.zip"));
    for (auto _ : state) {
        QString error;
        if (!writeBackupArchive(
                database, {}, archive, &error, {}, [] { return false; },
                QByteArrayLiteral("uma senha de teste"))) {
            state.SkipWithError(qPrintable(error));
            return;
        }
    }
    state.counters["archiveMB"] = double(QFileInfo(archive).size()) / 1e6;
}
BENCHMARK(BM_BackupProtected)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// The raw floor: the file zipped as it is, no snapshot and no proof.
void BM_ZipOnly(benchmark::State& state) {
    const QString database = benchDatabase(state);
    if (database.isEmpty())
        return;
    QTemporaryDir dir(scratchFolder(database));
    const QString archive = dir.filePath(QStringLiteral("raw.zip"));
    for (auto _ : state) {
        QFile::remove(archive);
        if (!ZipArchive::create(archive, database, QStringLiteral("Tavorine.ABS"))) {
            state.SkipWithError("zip failed");
            return;
        }
    }
}
BENCHMARK(BM_ZipOnly)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// A cancelled backup: how soon it stops after cancel is pressed halfway through.
void BM_BackupCancelledHalfway(benchmark::State& state) {
    const QString database = benchDatabase(state);
    if (database.isEmpty())
        return;
    QTemporaryDir dir(scratchFolder(database));
    const QString archive = dir.filePath(QStringLiteral("TavorineBackUp.zip"));
    QElapsedTimer sinceCancel;
    double stopMs = 0;
    for (auto _ : state) {
        bool cancel = false;
        const bool written = writeBackupArchive(
            database, {}, archive, nullptr,
            [&](double share) {
                if (share >= 0.5 && !cancel) {
                    cancel = true;
                    sinceCancel.start();
                }
            },
            [&] { return cancel; });
        stopMs = double(sinceCancel.elapsed());
        if (written || QFileInfo::exists(archive)) {
            state.SkipWithError("the cancelled backup left an archive");
            return;
        }
    }
    state.counters["msToStop"] = stopMs;
}
BENCHMARK(BM_BackupCancelledHalfway)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void BM_Restore(benchmark::State& state) {
    const QString database = benchDatabase(state);
    if (database.isEmpty())
        return;
    QTemporaryDir dir(scratchFolder(database));
    const QString archive = dir.filePath(QStringLiteral("TavorineBackUp.zip"));
    if (!writeBackupArchive(database, {}, archive)) {
        state.SkipWithError("the archive could not be written");
        return;
    }
    const QString target = dir.filePath(QStringLiteral("Tavorine.ABS"));
    if (!QFile::copy(database, target)) {
        state.SkipWithError("the database could not be copied");
        return;
    }
    for (auto _ : state) {
        const RestoreResult result = restoreDatabaseFile(archive, target, QString());
        if (!result.ok()) {
            state.SkipWithError(qPrintable(result.message));
            return;
        }
        state.PauseTiming();
        QFile::remove(result.safetyCopy);
        state.ResumeTiming();
    }
    state.counters["archiveMB"] = double(QFileInfo(archive).size()) / 1e6;
}
BENCHMARK(BM_Restore)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    return runBenchmarks(argc, argv);
}
