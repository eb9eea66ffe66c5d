// The medical record window on the generated clinic's longest record (patient 000001: 500
// dated, formatted entries with a picture, shared and private with professional 000001):
//
//   tavorine_gendata /tmp/clinic.ABS 200000 1
//   TAVORINE_BENCH_DB=/tmp/clinic.ABS bench_medicalrecord
//
// Goals: opening the window (patient, record and its laid-out document) under 100 ms;
// switching to the private record under 100 ms.

#include "benchsupport.h"

#include "access/accesscontrol.h"
#include "core/scriptedinteraction.h"
#include "data/base.h"
#include "scheduling/medicalrecordwindow.h"

#include <QAbstractTextDocumentLayout>
#include <QCheckBox>
#include <QCoreApplication>
#include <QTextDocument>
#include <QTextEdit>

namespace {

const QString Patient = QStringLiteral("000001");
const QString Professional = QStringLiteral("000001");

// The window on screen with its editor's document laid out and painted.
double laidOut(TF_Prontuario& window) {
    window.show();
    QCoreApplication::processEvents();
    return window.editor()->document()->documentLayout()->documentSize().height();
}

// A privileged account logged in, so the private box can be ticked; the first run adds it.
bool logIn(AccessControl& access) {
    if (!access.store().ensureReady())
        return false;
    UserRecord bench;
    bench.login = QStringLiteral("bench");
    bench.name = QStringLiteral("Benchmark");
    bench.privileged = true;
    if (!access.store().userByLogin(bench.login))
        access.store().addUser(bench, QStringLiteral("bench-senha-1"));
    if (!access.LoginAutomatico(bench.login, QStringLiteral("bench-senha-1")))
        return false;
    access.CtrlUserActive = true;
    return true;
}

void BM_OpenRecordWindow(benchmark::State& state) {
    TDM dm;
    if (!openBenchDatabase(state, dm))
        return;
    ScriptedInteraction script;
    ScopedInteraction scope(&script);
    double height = 0;
    for (auto _ : state) {
        TF_Prontuario window(dm, nullptr, {});
        if (!window.open(Patient, Professional)) {
            state.SkipWithError("patient 000001 not found");
            return;
        }
        height = laidOut(window);
    }
    state.counters["documentHeight"] = height;
}
BENCHMARK(BM_OpenRecordWindow)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_SwitchToPrivate(benchmark::State& state) {
    TDM dm;
    if (!openBenchDatabase(state, dm))
        return;
    ScriptedInteraction script;
    ScopedInteraction scope(&script);
    AccessControl access(dm);
    if (!logIn(access)) {
        state.SkipWithError("no user could log in");
        return;
    }
    TF_Prontuario window(dm, &access, {});
    if (!window.open(Patient, Professional) || !window.privateBox()->isEnabled()) {
        state.SkipWithError("the private record cannot be shown");
        return;
    }
    double height = 0;
    for (auto _ : state) {
        window.usePrivate(true);
        height = laidOut(window);
        state.PauseTiming();
        if (!window.showsPrivate()) {
            state.SkipWithError("the private record was not shown");
            return;
        }
        window.usePrivate(false);
        laidOut(window);
        state.ResumeTiming();
    }
    state.counters["documentHeight"] = height;
}
BENCHMARK(BM_SwitchToPrivate)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv) {
    return runWidgetBenchmarks(argc, argv);
}
