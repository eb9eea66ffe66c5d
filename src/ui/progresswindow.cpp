/*
 * A fixed-size progress dialog with a label, a 0–100 bar and an optional Cancel button, all placed
 * by pixel geometry. The Cancel button, the title bar and Esc never close it themselves: when the
 * window is cancellable they only emit cancelRequested. A close event goes through only after
 * allowClose.
 */
#include "ui/progresswindow.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

ProgressWindow::ProgressWindow(bool cancellable, QWidget* parent)
    : QDialog(parent)
    , m_cancellable(cancellable) {
    setObjectName(QStringLiteral("DialogProgress"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    // The window is 104 pixels high with the button, whose bottom edge is at 99, and 69 without
    // it, so a plain window ends just below the bar.
    setFixedSize(412, cancellable ? 136 - 32 : 69);

    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("Label"));
    QFont big = m_label->font();
    big.setPointSize(12);
    m_label->setFont(big);
    m_label->setGeometry(5, 5, 402, 22);

    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QStringLiteral("ProgressBar"));
    m_bar->setGeometry(5, 29, 402, 33);
    m_bar->setRange(0, 100);
    m_bar->setValue(0);

    m_cancel = new QPushButton(QStringLiteral("&Cancelar"), this);
    m_cancel->setObjectName(QStringLiteral("Cancelar"));
    m_cancel->setGeometry(305, 69, 100, 30);
    m_cancel->setCursor(Qt::PointingHandCursor);
    m_cancel->setVisible(cancellable);
    connect(m_cancel, &QPushButton::clicked, this, &ProgressWindow::cancelRequested);
}

void ProgressWindow::closeEvent(QCloseEvent* event) {
    if (m_mayClose) {
        event->accept();
        return;
    }
    // The user's close is refused even when the window is cancellable; after cancelRequested, the
    // receiver decides whether to close it.
    event->ignore();
    if (m_cancellable)
        emit cancelRequested();
}

void ProgressWindow::keyPressEvent(QKeyEvent* event) {
    // Esc must not close a window that is not cancellable.
    if (event->key() == Qt::Key_Escape) {
        if (m_cancellable)
            emit cancelRequested();
        return;
    }
    QDialog::keyPressEvent(event);
}
