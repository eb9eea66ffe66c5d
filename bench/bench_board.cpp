// The appointment board on a generated clinic, in an offscreen main window:
//
//   tavorine_gendata /tmp/clinic.ABS 200000 1
//   TAVORINE_BENCH_DB=/tmp/clinic.ABS bench_board
//
// The generator writes a day of exactly 300 appointments after its range (the last date of
// AGENDACONSULTA). On that day: `BM_BoardRebuild` is AtualizaInfQuadros (every tile destroyed
// and built again from the query, then painted), `BM_BoardRefreshButton` the refresh button
// (the snapshot forgotten, every row compared and rewritten in its tile),
// `BM_BoardRefreshButtonProgress` the same with the program's progress window, `BM_BoardOneChange`
// the reopen after one appointment's status changed, with `tiles_touched` the tiles whose texts
// were set again and `tiles_recreated` the tiles that are new widgets. `BM_BoardBusiestDay` is
// the rebuild of the generated range's busiest day, with its tile count.

#include "benchsupport.h"

#include "core/listcomp.h"
#include "core/mainactions.h"
#include "data/base.h"
#include "data/dataset.h"
#include "scheduling/board.h"
#include "ui/qtinteraction.h"

#include <QApplication>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QSqlQuery>

#include <memory>

namespace {

QDate dateOf(TDM& dm, const QString& sql) {
    QSqlQuery q = dm.newQuery();
    if (!dm.ProcessaSQL(q, sql, false) || !q.next())
        return {};
    return dm.dialect().fromDatabase(q.value(0), schema::ColumnType::Date).toDate();
}

// The 300-appointment day: the last date of the generated database.
QDate boardDay(TDM& dm) {
    return dateOf(dm, QStringLiteral("SELECT MAX(AGE_DATACONSULTA) FROM AGENDACONSULTA"));
}

QDate busiestDay(TDM& dm) {
    return dateOf(dm, QStringLiteral("SELECT AGE_DATACONSULTA FROM AGENDACONSULTA GROUP BY "
                                     "AGE_DATACONSULTA ORDER BY COUNT(*) DESC, "
                                     "AGE_DATACONSULTA LIMIT 1"));
}

// A main window of 1024 x 700 with the board on its page, shown offscreen.
struct BoardRig {
    TDM dm;
    TComponentes controller;
    QMainWindow window;
    std::unique_ptr<TBoard> board;

    bool open(benchmark::State& state) {
        if (!openBenchDatabase(state, dm))
            return false;
        registerMainActions(controller);
        controller.addAction(QStringLiteral("RefreshBoard"),
                             QStringLiteral("Atualizar informações"));
        auto* page = new QWidget;
        window.setCentralWidget(page);
        board = std::make_unique<TBoard>(dm, controller, page);
        window.resize(1024, 700);
        window.show();
        QCoreApplication::processEvents();
        return true;
    }
    void showDay(const QDate& day) {
        board->topBar()->findChild<QDateEdit*>(QStringLiteral("DataQuadros"))->setDate(day);
        board->rebuild();
        QCoreApplication::processEvents();
    }
};

void BM_BoardRebuild(benchmark::State& state) {
    BoardRig rig;
    if (!rig.open(state))
        return;
    const QDate day = boardDay(rig.dm);
    rig.showDay(day);
    if (rig.board->tileCount() != 300) {
        state.SkipWithError("the last generated day does not hold 300 appointments");
        return;
    }
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        rig.board->AtualizaInfQuadros();
        QCoreApplication::processEvents();
        state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
    }
    state.counters["tiles"] = rig.board->tileCount();
    state.SetLabel(day.toString(Qt::ISODate).toStdString());
}
BENCHMARK(BM_BoardRebuild)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_BoardRefreshButton(benchmark::State& state) {
    BoardRig rig;
    if (!rig.open(state))
        return;
    const QDate day = boardDay(rig.dm);
    rig.showDay(day);
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        rig.board->refresh();
        QCoreApplication::processEvents();
        state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
    }
    state.counters["tiles"] = rig.board->tileCount();
    state.SetLabel(day.toString(Qt::ISODate).toStdString());
}
BENCHMARK(BM_BoardRefreshButton)->UseManualTime()->Unit(benchmark::kMillisecond);

// The refresh button as the program runs it: the rows' progress shown in the progress window.
void BM_BoardRefreshButtonProgress(benchmark::State& state) {
    QtInteraction qt;
    setInteraction(&qt);
    BoardRig rig;
    if (!rig.open(state)) {
        setInteraction(nullptr);
        return;
    }
    rig.board->data().progress = [&rig](const QString& name, int row, int rows) {
        rig.dm.ProcessDataSet(name, row, rows);
    };
    rig.showDay(boardDay(rig.dm));
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        rig.board->refresh();
        QCoreApplication::processEvents();
        state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
    }
    state.counters["tiles"] = rig.board->tileCount();
    setInteraction(nullptr);
}
BENCHMARK(BM_BoardRefreshButtonProgress)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_BoardOneChange(benchmark::State& state) {
    BoardRig rig;
    if (!rig.open(state))
        return;
    const QDate day = boardDay(rig.dm);
    rig.showDay(day);
    const qint64 key = rig.board->data().MQuadros().rows().at(150).AGE_CONTROLE;
    double touched = 0;
    double recreated = 0;
    bool attended = false;
    for (auto _ : state) {
        attended = !attended;
        QSqlQuery q = rig.dm.newQuery();
        if (!rig.dm.ProcessaSQL(
                q,
                QStringLiteral("UPDATE AGENDACONSULTA SET AGE_STATUS = ? WHERE "
                               "AGE_CONTROLE = ?"),
                true, {attended ? QStringLiteral("Atendida") : QStringLiteral("Marcada"), key})) {
            state.SkipWithError("the status could not be changed");
            return;
        }
        QHash<qint64, QPair<TBoardTile*, int>> before;
        for (const BoardRow& r : rig.board->data().MQuadros().rows())
            if (TBoardTile* t = rig.board->tile(r.AGE_CONTROLE))
                before.insert(r.AGE_CONTROLE, {t, t->updates()});
        QElapsedTimer timer;
        timer.start();
        rig.board->reopen();
        QCoreApplication::processEvents();
        state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
        for (auto it = before.cbegin(); it != before.cend(); ++it) {
            TBoardTile* now = rig.board->tile(it.key());
            if (now != it.value().first)
                ++recreated;
            else if (now->updates() != it.value().second)
                ++touched;
        }
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["tiles_touched"] = touched / n;
    state.counters["tiles_recreated"] = recreated / n;
    state.counters["tiles"] = rig.board->tileCount();
}
BENCHMARK(BM_BoardOneChange)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_BoardBusiestDay(benchmark::State& state) {
    BoardRig rig;
    if (!rig.open(state))
        return;
    const QDate day = busiestDay(rig.dm);
    rig.showDay(day);
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        rig.board->AtualizaInfQuadros();
        QCoreApplication::processEvents();
        state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
    }
    state.counters["tiles"] = rig.board->tileCount();
    state.SetLabel(day.toString(Qt::ISODate).toStdString());
}
BENCHMARK(BM_BoardBusiestDay)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return runWidgetBenchmarks(argc, argv);
}
