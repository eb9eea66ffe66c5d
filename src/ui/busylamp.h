#pragma once

#include <QWidget>

class QStatusBar;

// The busy lamp of a status bar: green when free, red while the program works.
class BusyLamp : public QWidget {
    Q_OBJECT

public:
    explicit BusyLamp(QWidget* parent = nullptr);
    bool isBusy() const { return m_busy; }
    void setBusy(bool busy);
    QSize sizeHint() const override { return {16, 16}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_busy = false;
};

// Sets the lamp of the active window's status bar busy and returns that status bar, or
// nullptr when the active window has no status bar with a lamp.
QStatusBar* LedOcupado();
// Sets the lamp of `bar` (as returned by LedOcupado) free again.
void LedLivre(QStatusBar* bar);
