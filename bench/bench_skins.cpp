// Skins over open windows: twenty windows of a register's size (labels, editors, buttons, a
// grid) take a skin, then drop it, repolish included.
//
//   bench_skins
//
// Goal: switching the skin on or off over 20 open windows under 200 ms.

#include "benchsupport.h"

#include "utilities/skins/skinmanager.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>

#include <memory>
#include <vector>

namespace {

std::unique_ptr<QDialog> window(int n) {
    auto w = std::make_unique<QDialog>();
    w->setWindowTitle(QStringLiteral("Cadastro %1").arg(n));
    auto* grid = new QGridLayout(w.get());
    for (int r = 0; r < 12; ++r) {
        grid->addWidget(new QLabel(QStringLiteral("Campo %1").arg(r)), r, 0);
        grid->addWidget(new QLineEdit(QStringLiteral("valor %1").arg(r)), r, 1);
    }
    auto* model = new QStandardItemModel(40, 6, w.get());
    for (int r = 0; r < 40; ++r)
        for (int c = 0; c < 6; ++c)
            model->setItem(r, c, new QStandardItem(QStringLiteral("%1,%2").arg(r).arg(c)));
    auto* view = new QTableView;
    view->setModel(model);
    grid->addWidget(view, 0, 2, 12, 1);
    for (int b = 0; b < 6; ++b)
        grid->addWidget(new QPushButton(QStringLiteral("Botão %1").arg(b)), 12, b % 3);
    w->resize(900, 500);
    w->show();
    return w;
}

void BM_SkinOnOff(benchmark::State& state) {
    std::vector<std::unique_ptr<QDialog>> windows;
    for (int i = 0; i < 20; ++i)
        windows.push_back(window(i));
    QCoreApplication::processEvents();
    const QString path = QDir::temp().filePath(QStringLiteral("bench-escuro.skn"));
    QFile::remove(path);
    QFile::copy(QStringLiteral(":/skins/Escuro.skn"), path);
    SkinManager& skins = SkinManager::instance();
    for (auto _ : state) {
        if (state.range(0) == 1) {
            skins.activate(path);
        } else {
            state.PauseTiming();
            skins.activate(path);
            QCoreApplication::processEvents();
            state.ResumeTiming();
            skins.deactivate();
        }
        // Repolish and layout happen on the next turn of the event loop.
        QCoreApplication::processEvents();
        state.PauseTiming();
        if (state.range(0) == 1)
            skins.deactivate();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    QFile::remove(path);
}
BENCHMARK(BM_SkinOnOff)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return runWidgetBenchmarks(argc, argv);
}
