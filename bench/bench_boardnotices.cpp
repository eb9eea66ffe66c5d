// How soon a change made on another workstation shows on the board, on a server:
//
//   createdb boardbench; tavorine_gendata postgresql://user@host:port/boardbench 20000 1
//   TAVORINE_BENCH_DB=postgresql://user@host:port/boardbench bench_boardnotices
//
// The board shows the generator's day of 300 appointments; the other workstation (the tests'
// `boardhelper` process) changes one appointment's status through the program's datasets and
// tells the others. Each of the 20 iterations is the time from sending the change to the
// tile's new status; `median_ms` and `worst_ms` summarise them. The receiver's polls keep their
// 10 and 60 seconds: the server's wake-up is what is measured.

#include "benchsupport.h"

#include "core/listcomp.h"
#include "core/mainactions.h"
#include "core/serveraddress.h"
#include "data/base.h"
#include "data/multiuser.h"
#include "scheduling/board.h"

#include <QApplication>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QProcess>
#include <QSqlQuery>
#include <QThread>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

// Waits up to waitMs for one whole line from the helper, running the event loop meanwhile so the
// board and the notice receiver keep working during the wait; on timeout readLine finds nothing
// and the result is an empty string, which never matches "ready" or "ok".
QString nextLine(QProcess& helper, int waitMs) {
    QElapsedTimer t;
    t.start();
    while (!helper.canReadLine() && t.elapsed() < waitMs) {
        QCoreApplication::processEvents();
        // The 5 ms wait is kept short so that the event loop above is serviced often, not held up
        // by the helper's silence.
        helper.waitForReadyRead(5);
    }
    return QString::fromUtf8(helper.readLine()).trimmed();
}

void BM_BoardRemoteChange(benchmark::State& state) {
    const char* env = std::getenv("TAVORINE_BENCH_DB");
    // Notices between workstations go through a database server, so a file path is refused here
    // before anything is opened.
    if (env == nullptr || !ServerAddress::isServer(QString::fromLocal8Bit(env))) {
        state.SkipWithError("TAVORINE_BENCH_DB must name a generated database on a server");
        return;
    }
    const QString path = QString::fromLocal8Bit(env);
    TDM dm;
    if (!openBenchDatabase(state, dm))
        return;
    MultiUser notices(dm, QStringLiteral("BENCHBRD"));
    notices.attach();
    notices.firstWaitMs = 200;
    // The receiver is told a main window is present, as the offscreen window below stands in for
    // the program's own.
    notices.mainWindowPresent = [] {
        return true;
    };
    TComponentes controller;
    registerMainActions(controller);
    QMainWindow window;
    auto* page = new QWidget;
    window.setCentralWidget(page);
    TBoard board(dm, controller, page);
    // The board asks the receiver whether it is receiving, and is told no other windows are open.
    board.hooks.receiving = [&notices] {
        return notices.ThreadRecebe();
    };
    board.hooks.otherWindowsOpen = [] {
        return false;
    };
    // Each notice the receiver handles calls the board's noticeArrived: this is the path by which
    // the helper's change reaches the tile being timed.
    notices.refreshHooks.append([&board] { board.noticeArrived(); });
    window.resize(1024, 700);
    window.show();
    QSqlQuery q = dm.newQuery();
    if (!dm.ProcessaSQL(q, QStringLiteral("SELECT MAX(AGE_DATACONSULTA) FROM AGENDACONSULTA"),
                        false) ||
        !q.next()) {
        state.SkipWithError("no appointments");
        return;
    }
    board.topBar()
        ->findChild<QDateEdit*>(QStringLiteral("DataQuadros"))
        ->setDate(dm.dialect().fromDatabase(q.value(0), schema::ColumnType::Date).toDate());
    board.rebuild();
    if (board.tileCount() == 0) {
        state.SkipWithError("an empty board");
        return;
    }
    // The appointment in the middle of the board, e.g. row 150 of 300 tiles; the empty-board check
    // above keeps the index from being taken on zero tiles.
    const qint64 key = board.data().MQuadros().rows().at(board.tileCount() / 2).AGE_CONTROLE;
    notices.GetDBConnectionsCount();
    notices.SetAvisaRede(true);

    QProcess helper;
    // The helper opens the same database given by path, and must print "ready" within 30 s before
    // any change is sent.
    helper.start(QStringLiteral(TAVORINE_BOARD_HELPER), {path});
    if (nextLine(helper, 30000) != QLatin1String("ready")) {
        state.SkipWithError("the other workstation did not start");
        return;
    }
    std::vector<double> latencies;
    bool attended = false;
    for (auto _ : state) {
        // The status flips each iteration, so every iteration is a real change: "Atendida" is
        // shown on the tile as "Concluído", "Marcada" as "Agendado".
        attended = !attended;
        const QString shown = attended ? QStringLiteral("Concluído") : QStringLiteral("Agendado");
        QElapsedTimer timer;
        // The timer starts before the command is written, so each latency covers the helper's
        // change, its notice and the board's update.
        timer.start();
        helper.write(QStringLiteral("status %1 %2\n")
                         .arg(key)
                         .arg(attended ? QStringLiteral("Atendida") : QStringLiteral("Marcada"))
                         .toUtf8());
        if (nextLine(helper, 30000) != QLatin1String("ok")) {
            state.SkipWithError("the other workstation could not change the appointment");
            // break rather than return, so the helper is still told to quit and the receiver is
            // stopped below.
            break;
        }
        // The tile may be missing while the board rebuilds, so a null tile keeps the wait going;
        // after 30 s the loop gives up and that iteration records about 30,000 ms.
        while (timer.elapsed() < 30000 &&
               (board.tile(key) == nullptr ||
                board.tile(key)->item(QStringLiteral("DBStatus"))->text != shown)) {
            QCoreApplication::processEvents();
            QThread::msleep(1);
        }
        const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        latencies.push_back(ms);
        state.SetIterationTime(ms / 1e3);
    }
    helper.write("quit\n");
    // The helper gets 15 s to quit on its own before it is killed.
    if (!helper.waitForFinished(15000))
        helper.kill();
    notices.stopAndWait(10);
    if (latencies.empty())
        return;
    // After sorting, the median is the element at size / 2: with 20 latencies that is index 10,
    // the upper of the two middle values.
    std::sort(latencies.begin(), latencies.end());
    state.counters["median_ms"] = latencies[latencies.size() / 2];
    state.counters["worst_ms"] = latencies.back();
    state.counters["changes"] = static_cast<double>(latencies.size());
}
BENCHMARK(BM_BoardRemoteChange)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return runWidgetBenchmarks(argc, argv);
}
