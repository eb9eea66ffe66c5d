/*
 * Keeps the current MainWindowFace in a file-level pointer and answers window questions from it,
 * so shared windows can ask for a parent, a width or scaling without depending on the main window.
 * With none registered, each helper returns nullptr or 0, or does nothing.
 */
#include "ui/mainwindowface.h"

#include "core/mainactions.h"

#include <QHeaderView>
#include <QMainWindow>
#include <QTableView>

namespace {
MainWindowFace* g_current = nullptr;
}

MainWindowFace::MainWindowFace() {
    g_current = this;
}

MainWindowFace::~MainWindowFace() {
    // Only the registered face clears the pointer, so destroying an older face leaves a newer one
    // in place.
    if (g_current == this)
        g_current = nullptr;
}

MainWindowFace* MainWindowFace::current() {
    return g_current;
}

QWidget* mainWindowWidget() {
    return g_current != nullptr ? g_current->mainWindow() : nullptr;
}

int mainWindowWidth() {
    return g_current != nullptr ? g_current->mainWindow()->width() : 0;
}

void CalculaTamanhoJanela(QWidget* window) {
    if (window == nullptr || g_current == nullptr || !g_current->scalingOn() ||
        mainWindowWidth() < 800)
        return;
    window->resize(scaledWindowSize(window->size(), mainWindowWidth()));
}

void AjustaGridScala(QTableView* grid, int firstColumn, double xScale, double yScale) {
    if (grid == nullptr || g_current == nullptr || mainWindowWidth() < 800)
        return;
    QHeaderView* h = grid->horizontalHeader();
    for (int c = firstColumn; c < h->count(); ++c)
        h->resizeSection(c, static_cast<int>(h->sectionSize(c) * xScale));
    h->setFixedHeight(static_cast<int>(h->height() * yScale));
    h->setFont(h->font());
}
