/*
 * Runs a calculator dialog with a screen of three labels (memory mark, pending operation, big
 * display) above a grid of keys built from Keys. Every key click and every keystroke goes to the
 * Calculator held in m_calc. After each one, refresh copies the calculator's state back into the
 * labels and the memory keys. askValue builds a modal instance, adds the OK and Cancel row, seeds
 * the value, runs exec and reads the value back only when the dialog is accepted.
 */
#include "ui/calculatorwindow.h"

#include <QApplication>
#include <QClipboard>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The keys, row by row.
const char* const Keys[][5] = {{"MC", "MR", "MS", "M+", "M−"}, {"←", "CE", "C", "±", "√"},
                               {"7", "8", "9", "÷", "%"},      {"4", "5", "6", "×", ""},
                               {"1", "2", "3", "−", ""},       {"0", ",", "=", "+", ""}};

} // namespace

CalculatorWindow::CalculatorWindow(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QStringLiteral("Calculadora"));
    setWindowTitle(QStringLiteral("Calculadora"));
    setModal(false);
    // A free-standing window frees itself when closed; askValue turns this off again because it
    // reads the calculator after exec.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(4);

    auto* screen = new QWidget(this);
    screen->setObjectName(QStringLiteral("Visor"));
    screen->setAutoFillBackground(true);
    QPalette p = screen->palette();
    p.setColor(QPalette::Window, QColor(0xf4, 0xf8, 0xee));
    p.setColor(QPalette::WindowText, Qt::black);
    screen->setPalette(p);
    auto* screenLayout = new QGridLayout(screen);
    screenLayout->setContentsMargins(6, 4, 6, 4);
    m_memory = new QLabel(screen);
    m_pending = new QLabel(screen);
    m_pending->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_display = new QLabel(screen);
    m_display->setObjectName(QStringLiteral("Display"));
    m_display->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_display->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont big = m_display->font();
    big.setPointSize(big.pointSize() + 7);
    big.setBold(true);
    m_display->setFont(big);
    m_display->setMinimumWidth(260);
    screenLayout->addWidget(m_memory, 0, 0);
    screenLayout->addWidget(m_pending, 0, 1);
    screenLayout->addWidget(m_display, 1, 0, 1, 2);
    layout->addWidget(screen);

    auto* grid = new QGridLayout;
    grid->setSpacing(4);
    // The loops walk the fixed 6 × 5 shape of Keys; empty captions leave their cell blank, so the
    // last three rows hold four keys each.
    for (int row = 0; row < 6; ++row)
        for (int column = 0; column < 5; ++column) {
            const QString caption = QString::fromUtf8(Keys[row][column]);
            if (caption.isEmpty())
                continue;
            auto* b = new QPushButton(caption, this);
            // keyButton finds keys by this "Tecla_" prefix plus caption, so captions in Keys must
            // stay unique.
            b->setObjectName(QStringLiteral("Tecla_") + caption);
            // Keys never take focus and never act as default buttons, so Return and typed
            // characters keep reaching this window's keyPressEvent instead of pressing a focused
            // key.
            b->setFocusPolicy(Qt::NoFocus);
            b->setAutoDefault(false);
            b->setMinimumSize(48, 34);
            // The caption is captured by value, so each button sends its own caption to press.
            connect(b, &QPushButton::clicked, this, [this, caption] { press(caption); });
            grid->addWidget(b, row, column);
        }
    layout->addLayout(grid);
    // refresh fills the labels and sets the memory keys before the size is fixed from sizeHint,
    // which locks the window at that size.
    refresh();
    setFixedSize(sizeHint());
}

void CalculatorWindow::addAnswerButtons() {
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    // The pair list creates OK first and then Cancelar, so they sit in that order after the
    // stretch.
    for (const auto& [name, caption] :
         {std::pair{"BtnOK", "&OK"}, std::pair{"BtnCancelar", "&Cancelar"}}) {
        auto* b = new QPushButton(QString::fromLatin1(caption), this);
        b->setObjectName(QString::fromLatin1(name));
        b->setFocusPolicy(Qt::NoFocus);
        b->setAutoDefault(false);
        b->setCursor(Qt::PointingHandCursor);
        row->addWidget(b);
        // The name tells the two buttons apart: OK finishes and checks the value, while Cancelar
        // only rejects.
        if (qstrcmp(name, "BtnOK") == 0)
            connect(b, &QPushButton::clicked, this, [this] {
                // "2 + 3" then OK takes 5, as "=" would show.
                if (!m_calc.pending().isEmpty())
                    m_calc.equals();
                // Refreshing before the error check makes an error from equals show on the display
                // while the dialog stays open.
                refresh();
                if (!m_calc.hasError())
                    accept();
            });
        else
            connect(b, &QPushButton::clicked, this, &QDialog::reject);
    }
    // This relies on the constructor having installed a QVBoxLayout as the dialog's layout.
    static_cast<QVBoxLayout*>(layout())->addLayout(row);
    // The extra row adds height, so the fixed size is taken again.
    setFixedSize(sizeHint());
}

std::optional<double> CalculatorWindow::askValue(std::optional<double> start, QWidget* parent) {
    auto* window = new CalculatorWindow(parent);
    // Without this, closing would schedule deletion while the value still has to be read; the
    // window is deleted explicitly below instead.
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->setModal(true);
    window->addAnswerButtons();
    // With no start value, the calculator keeps its initial state.
    if (start)
        window->m_calc.setValue(*start);
    window->refresh();
    std::optional<double> value;
    // Cancelling or closing by the title bar leaves the optional empty.
    if (window->exec() == QDialog::Accepted)
        value = window->m_calc.value();
    delete window;
    return value;
}

QPushButton* CalculatorWindow::keyButton(const QString& caption) const {
    return findChild<QPushButton*>(QStringLiteral("Tecla_") + caption);
}

// Captions must match the Keys table character for character, including the "−", "×" and "÷" signs
// rather than ASCII ones. A caption matching nothing changes nothing but still refreshes.
void CalculatorWindow::press(const QString& caption) {
    using Op = Calculator::Op;
    // A single digit character such as "7" goes to digit as the number 7.
    if (caption.size() == 1 && caption[0].isDigit())
        m_calc.digit(caption[0].digitValue());
    else if (caption == QLatin1String(","))
        m_calc.comma();
    else if (caption == QStringLiteral("+"))
        m_calc.operation(Op::Add);
    else if (caption == QStringLiteral("−"))
        m_calc.operation(Op::Subtract);
    else if (caption == QStringLiteral("×"))
        m_calc.operation(Op::Multiply);
    else if (caption == QStringLiteral("÷"))
        m_calc.operation(Op::Divide);
    else if (caption == QLatin1String("="))
        m_calc.equals();
    else if (caption == QLatin1String("%"))
        m_calc.percent();
    else if (caption == QStringLiteral("√"))
        m_calc.squareRoot();
    else if (caption == QStringLiteral("±"))
        m_calc.negate();
    else if (caption == QStringLiteral("←"))
        m_calc.backspace();
    else if (caption == QLatin1String("CE"))
        m_calc.clearEntry();
    else if (caption == QLatin1String("C"))
        m_calc.clear();
    else if (caption == QLatin1String("MC"))
        m_calc.memoryClear();
    else if (caption == QLatin1String("MR"))
        m_calc.memoryRecall();
    else if (caption == QLatin1String("MS"))
        m_calc.memoryStore();
    else if (caption == QLatin1String("M+"))
        m_calc.memoryAdd();
    else if (caption == QStringLiteral("M−"))
        m_calc.memorySubtract();
    refresh();
}

// The "M" mark and the enabled state of MC and MR both follow hasMemory. A key that is not found
// is skipped.
void CalculatorWindow::refresh() {
    m_display->setText(m_calc.display());
    m_pending->setText(m_calc.pending());
    m_memory->setText(m_calc.hasMemory() ? QStringLiteral("M") : QString());
    for (const char* name : {"MC", "MR"})
        if (QPushButton* b = keyButton(QString::fromLatin1(name)))
            b->setEnabled(m_calc.hasMemory());
}

void CalculatorWindow::copy() const {
    // Copies the display text exactly as shown, not a reformatted value.
    QApplication::clipboard()->setText(m_calc.display());
}

void CalculatorWindow::paste() {
    // Parsing of the clipboard text is left to Calculator::paste.
    m_calc.paste(QApplication::clipboard()->text());
    refresh();
}

void CalculatorWindow::keyPressEvent(QKeyEvent* event) {
    // Copy and Paste are checked first, so Ctrl+C and Ctrl+V are never handed to the calculator as
    // characters.
    if (event->matches(QKeySequence::Copy)) {
        copy();
        return;
    }
    if (event->matches(QKeySequence::Paste)) {
        paste();
        return;
    }
    QChar c;
    // Special keys become the characters the calculator reads: Return and Enter become '=',
    // Backspace becomes '\b', Esc becomes 0x1B and Delete becomes 0x7F. Any other key uses the
    // first character of its text.
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        c = QLatin1Char('=');
        break;
    case Qt::Key_Backspace:
        c = QLatin1Char('\b');
        break;
    case Qt::Key_Escape:
        // Esc clears; the window closes by its title bar (or "&Cancelar").
        c = QChar(0x1B);
        break;
    case Qt::Key_Delete:
        c = QChar(0x7F);
        break;
    default:
        if (!event->text().isEmpty())
            c = event->text().at(0);
    }
    // When the calculator takes the character, the event stops here, so QDialog never handles that
    // Esc or Return. Keys with no text, such as arrows, go straight to QDialog.
    if (!c.isNull() && m_calc.key(c)) {
        refresh();
        return;
    }
    QDialog::keyPressEvent(event);
}
