#pragma once

#include "core/interaction.h"

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

// The message box of ExibeMensagem and MessageBoxTimer: kind icon, the text in a label named
// "Message", Portuguese buttons named after the standard buttons ("Yes", "No", ...).
//  - Message style with seconds > 0: "Timer1" closes it answering No after seconds + 1;
//    "Timer2" shows the countdown every second; No has the focus.
//  - Timer style: a bar named "ProgressBar" counts the seconds ("MsgTimer"); however the box
//    closes, it answers the button that has the focus (initially the default result's).
class MessageDialog : public QDialog {
    Q_OBJECT

public:
    // `secondMs` is the length of a second for the timers (shortened in tests).
    MessageDialog(const MessageRequest& request, int secondMs, QWidget* parent = nullptr);

    QLabel* messageLabel() const { return m_label; }
    QPushButton* button(MsgDlgBtn bit) const;

    void done(int result) override;
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    int escapeResult() const;

    MessageRequest m_request;
    QLabel* m_label = nullptr;
    QProgressBar* m_bar = nullptr;
    QTimer* m_timer1 = nullptr;
    QTimer* m_timer2 = nullptr;
    QTimer* m_msgTimer = nullptr;
    QList<QPair<QPushButton*, DialogButtonInfo>> m_buttons;
    int m_count = 0;
    bool m_started = false;
};
