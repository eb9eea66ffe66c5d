/*
 * Builds the modal message box from a MessageRequest: an icon for the kind, a word-wrapped label,
 * and a row of buttons whose clicks end the dialog with that button's result. The constructor
 * creates the countdown timers or the progress bar. showEvent starts them on the first show only,
 * and done stops every timer before closing, so no tick reaches a finished box. Esc and the title
 * bar's close button both go through escapeResult, which picks the answer of the first Cancel, No
 * or OK button present.
 */
#include "ui/messagedialog.h"

#include "core/traduz.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QStyle::StandardPixmap kindIcon(MsgDlgType kind) {
    switch (kind) {
    case mtWarning:
        return QStyle::SP_MessageBoxWarning;
    case mtError:
        return QStyle::SP_MessageBoxCritical;
    case mtInformation:
        return QStyle::SP_MessageBoxInformation;
    case mtConfirmation:
        return QStyle::SP_MessageBoxQuestion;
    }
    // Reached only for a value outside the four kinds; such a box shows the information icon.
    return QStyle::SP_MessageBoxInformation;
}

} // namespace

MessageDialog::MessageDialog(const MessageRequest& request, int secondMs, QWidget* parent)
    : QDialog(parent)
    , m_request(request) {
    setWindowTitle(request.title);
    setWindowFlags((windowFlags() | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                    Qt::WindowCloseButtonHint) &
                   ~Qt::WindowContextHelpButtonHint);

    auto* outer = new QVBoxLayout(this);
    outer->setSizeConstraint(QLayout::SetFixedSize);
    auto* top = new QHBoxLayout;
    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("Image"));
    const int iconSize = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon->setPixmap(style()->standardIcon(kindIcon(request.kind), nullptr, this).pixmap(iconSize));
    icon->setAlignment(Qt::AlignTop);
    top->addWidget(icon);
    top->addSpacing(8);

    m_label = new QLabel(request.text, this);
    m_label->setObjectName(QStringLiteral("Message"));
    m_label->setWordWrap(true);
    m_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    int textWidth = 0;
    // Room for the countdown line too, so that the box keeps its size while counting.
    const QString widest = request.style == MessageRequest::Style::Message && request.seconds > 0
                               ? countdownText(request.seconds, request.text)
                               : request.text;
    for (const QString& line : widest.split(QLatin1Char('\n')))
        textWidth = qMax(textWidth, m_label->fontMetrics().horizontalAdvance(line));
    // The widest line plus 10 pixels, kept between 200 and 480: a 150-pixel line gives 200, and a
    // 600-pixel line gives 480 and wraps.
    m_label->setMinimumWidth(qBound(200, textWidth + 10, 480));
    top->addWidget(m_label, 1);
    outer->addLayout(top);
    outer->addSpacing(8);

    auto* row = new QHBoxLayout;
    row->addStretch();
    MsgDlgButtons set = request.buttons;
    // An empty button set still shows OK, so the box can always be answered.
    if (set == 0)
        set = mbOK;
    // The button the request names (a question whose safe answer is No), else OK, else Yes.
    const int defaultResult = request.defaultResult != mrNone
                                  ? request.defaultResult
                                  : ((set & mbOK) ? mrOk : ((set & mbYes) ? mrYes : mrNone));
    for (const DialogButtonInfo& info : dialogButtons(set)) {
        auto* b = new QPushButton(TraduzTexto(info.caption), this);
        b->setObjectName(QString::fromLatin1(info.name));
        b->setMinimumSize(75, 25);
        const int result = info.result;
        connect(b, &QPushButton::clicked, this, [this, result] { done(result); });
        row->addWidget(b);
        m_buttons.append({b, info});
    }
    row->addStretch();
    outer->addLayout(row);

    // Starts at the first button; the loop then moves it to the last button whose result is the
    // default.
    QPushButton* initial = m_buttons.first().first;
    for (const auto& [b, info] : std::as_const(m_buttons))
        if (info.result == defaultResult)
            initial = b;
    // A counting message box focuses No whenever it has one, whatever the default result.
    if (request.style == MessageRequest::Style::Message && request.seconds > 0)
        if (QPushButton* no = button(mbNo))
            initial = no;
    initial->setDefault(true);
    initial->setFocus();

    if (request.style == MessageRequest::Style::Message && request.seconds > 0) {
        m_count = request.seconds;
        m_timer1 = new QTimer(this);
        m_timer1->setObjectName(QStringLiteral("Timer1"));
        m_timer1->setSingleShot(true);
        m_timer1->setTimerType(Qt::PreciseTimer);
        // Seconds plus one second: with 5 seconds of 1000 ms, the box answers No after 6000 ms.
        m_timer1->setInterval(request.seconds * secondMs + secondMs);
        connect(m_timer1, &QTimer::timeout, this, [this] {
            m_timer1->stop();
            QDialog::done(mrNo);
        });
        m_timer2 = new QTimer(this);
        m_timer2->setObjectName(QStringLiteral("Timer2"));
        m_timer2->setTimerType(Qt::PreciseTimer);
        m_timer2->setInterval(secondMs);
        connect(m_timer2, &QTimer::timeout, this, [this] {
            // Each tick shows the current count and then lowers it; once the count is below zero,
            // the label stays as it is.
            if (m_count >= 0) {
                m_label->setText(countdownText(m_count, m_request.text));
                --m_count;
            }
        });
    }

    if (request.style == MessageRequest::Style::Timer && request.seconds > 0) {
        m_bar = new QProgressBar(this);
        m_bar->setObjectName(QStringLiteral("ProgressBar"));
        m_bar->setRange(0, request.seconds);
        m_bar->setValue(0);
        m_bar->setTextVisible(false);
        m_bar->setFixedHeight(20);
        m_bar->setVisible(request.showProgressBar);
        outer->addWidget(m_bar);
        m_msgTimer = new QTimer(this);
        m_msgTimer->setObjectName(QStringLiteral("MsgTimer"));
        m_msgTimer->setTimerType(Qt::PreciseTimer);
        m_msgTimer->setInterval(secondMs);
        connect(m_msgTimer, &QTimer::timeout, this, [this] {
            // The box closes on the tick that would fill the bar. With 3 seconds, the bar shows 1
            // and then 2, and the third tick calls done with mrCancel, which done replaces with
            // the focused button's answer.
            if (m_bar->value() + 1 < m_bar->maximum())
                m_bar->setValue(m_bar->value() + 1);
            else
                done(mrCancel);
        });
    }
}

// Linear search over the created buttons; returns nullptr when the set had no such button.
QPushButton* MessageDialog::button(MsgDlgBtn bit) const {
    for (const auto& [b, info] : m_buttons)
        if (info.bit == bit)
            return b;
    return nullptr;
}

int MessageDialog::escapeResult() const {
    // Esc prefers Cancel, then No, then OK; a box with none of these, such as Yes only, has no Esc
    // answer.
    for (MsgDlgBtn bit : {mbCancel, mbNo, mbOK})
        if (button(bit) != nullptr)
            return dialogButtons(bit).first().result;
    return mrNone;
}

void MessageDialog::done(int result) {
    if (m_timer1 != nullptr)
        m_timer1->stop();
    if (m_timer2 != nullptr)
        m_timer2->stop();
    if (m_msgTimer != nullptr)
        m_msgTimer->stop();
    if (m_request.style == MessageRequest::Style::Timer) {
        // However it closes, the timed box answers the button that has the focus.
        for (const auto& [b, info] : std::as_const(m_buttons))
            if (focusWidget() == b)
                result = info.result;
    }
    QDialog::done(result);
}

void MessageDialog::reject() {
    const int r = escapeResult();
    // With no Esc answer, Esc leaves the box open.
    if (r != mrNone)
        done(r);
}

void MessageDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Later shows, after a hide, neither refocus a button nor restart the timers.
    if (m_started)
        return;
    m_started = true;
    if (m_request.style == MessageRequest::Style::Message && m_request.seconds > 0)
        if (QPushButton* no = button(mbNo))
            no->setFocus();
    // The timers start on the first show, so the count runs from when the box is seen, not from
    // when it was built.
    if (m_timer1 != nullptr) {
        m_timer1->start();
        m_timer2->start();
    }
    if (m_msgTimer != nullptr)
        m_msgTimer->start();
}

void MessageDialog::closeEvent(QCloseEvent* event) {
    // The title bar's close button answers like Esc; a box without such an answer stays open.
    const int r = escapeResult();
    if (r == mrNone && m_request.style != MessageRequest::Style::Timer) {
        event->ignore();
        return;
    }
    event->accept();
    // A Timer box with no Esc answer closes with mrCancel, which done replaces with the focused
    // button's answer when a button has the focus.
    done(r == mrNone ? mrCancel : r);
}
