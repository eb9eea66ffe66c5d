/*
 * Draws a round status-bar lamp, green when free and red when busy, with a tooltip to match.
 * LedOcupado lights the lamp in the active window's first status bar that holds one and returns
 * that bar, or nullptr; the caller passes it to LedLivre, which ignores nullptr, to turn it back
 * off.
 */
#include "ui/busylamp.h"

#include <QApplication>
#include <QPainter>
#include <QStatusBar>

BusyLamp::BusyLamp(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("Led"));
    setFixedSize(sizeHint());
}

void BusyLamp::setBusy(bool busy) {
    // Repeating the same state skips the tooltip change and repaint.
    if (busy == m_busy)
        return;
    m_busy = busy;
    setToolTip(busy ? QStringLiteral("Ocupado") : QStringLiteral("Livre"));
    update();
}

void BusyLamp::paintEvent(QPaintEvent* /*event*/) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor on = m_busy ? QColor(220, 30, 30) : QColor(30, 170, 60);
    // Centring the gradient two pixels up-left puts the highlight there.
    QRadialGradient g(rect().center() - QPoint(2, 2), width() / 2.0);
    g.setColorAt(0, on.lighter(170));
    g.setColorAt(1, on);
    p.setBrush(g);
    p.setPen(QPen(on.darker(160), 1));
    p.drawEllipse(rect().adjusted(2, 2, -2, -2));
}

QStatusBar* LedOcupado() {
    QWidget* active = QApplication::activeWindow();
    if (active == nullptr)
        return nullptr;
    for (QStatusBar* bar : active->findChildren<QStatusBar*>()) {
        if (auto* lamp = bar->findChild<BusyLamp*>()) {
            lamp->setBusy(true);
            return bar;
        }
    }
    return nullptr;
}

void LedLivre(QStatusBar* bar) {
    if (bar == nullptr)
        return;
    if (auto* lamp = bar->findChild<BusyLamp*>())
        lamp->setBusy(false);
}
