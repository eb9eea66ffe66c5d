#pragma once

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

// The progress window: a label, a bar from 0 to 100 and, when cancellable, "&Cancelar".
// Only a cancellable window may be closed by the user.
class ProgressWindow : public QDialog {
    Q_OBJECT

public:
    explicit ProgressWindow(bool cancellable, QWidget* parent = nullptr);

    QLabel* label() const { return m_label; }
    QProgressBar* bar() const { return m_bar; }
    QPushButton* cancelButton() const { return m_cancel; }
    // Lets the window close (CloseDialogProgress does this before closing it).
    void allowClose() { m_mayClose = true; }

signals:
    // The user pressed Cancel or closed the window.
    void cancelRequested();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QLabel* m_label = nullptr;
    QProgressBar* m_bar = nullptr;
    QPushButton* m_cancel = nullptr;
    bool m_cancellable = false;
    bool m_mayClose = false;
};
