/*
 * Builds the birthday question as a small fixed-size dialog: an optional day spin box and a combo
 * of the twelve Portuguese month names. A change of month lowers the day box's maximum through
 * limitDay(), using the year captured when the dialog was built. choice() turns the widgets into a
 * one-based month and an optional day, and run() returns that choice only when the dialog is
 * accepted.
 */
#include "reports/catalogue/birthdaydialog.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSpinBox>

namespace catalogue {

// Builds the first day of that month and asks Qt for its length, so February gives 29 in a leap
// year and 28 otherwise.
int daysInMonth(int month, int year) {
    return QDate(year, month, 1).daysInMonth();
}

// Entry m-1 holds month m, so a combo index plus one is the month number. Only the first letter is
// upper-cased; the rest is left as the locale gives it.
QStringList BirthdayDialog::monthNames() {
    const QLocale brazil(QLocale::Portuguese, QLocale::Brazil);
    QStringList names;
    for (int m = 1; m <= 12; ++m) {
        QString name = brazil.standaloneMonthName(m, QLocale::LongFormat);
        if (!name.isEmpty())
            name[0] = name[0].toUpper();
        names.append(name);
    }
    return names;
}

// m_year is fixed here from `today`, so the February limit stays that of this year even when the
// dialog stays open across a year change.
BirthdayDialog::BirthdayDialog(bool withDay, const QDate& today, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
    , m_year(today.year()) {
    setObjectName(QStringLiteral("Aniversariantes"));
    setWindowTitle(QStringLiteral("Aniversariantes"));
    auto* grid = new QGridLayout(this);
    QFont bold = font();
    bold.setBold(true);
    int column = 0;
    if (withDay) {
        auto* dayLabel = new QLabel(QStringLiteral("Dia"), this);
        dayLabel->setFont(bold);
        m_day = new QSpinBox(this);
        m_day->setObjectName(QStringLiteral("Dia"));
        // Two digits; 0 may be typed and is read as 1.
        m_day->setRange(0, 31);
        m_day->setValue(today.day());
        dayLabel->setBuddy(m_day);
        grid->addWidget(dayLabel, 0, column);
        grid->addWidget(m_day, 1, column);
        ++column;
    }
    auto* monthLabel = new QLabel(QStringLiteral("Mês"), this);
    monthLabel->setFont(bold);
    m_month = new QComboBox(this);
    m_month->setObjectName(QStringLiteral("Mes"));
    m_month->addItems(monthNames());
    m_month->setCurrentIndex(today.month() - 1);
    monthLabel->setBuddy(m_month);
    grid->addWidget(monthLabel, 0, column);
    grid->addWidget(m_month, 1, column);
    m_ok = new QPushButton(QStringLiteral("&OK"), this);
    m_ok->setDefault(true);
    // The button spans every column in use: two in the day variant, one in the month-only variant.
    grid->addWidget(m_ok, 2, 0, 1, column + 1, Qt::AlignRight);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_month, &QComboBox::currentIndexChanged, this, [this] { limitDay(); });
    // Runs once so the day box's maximum matches today's month before any month is chosen.
    limitDay();
    setFixedSize(withDay ? 210 : 162, 105);
}

// Has no effect in the month-only variant, which has no day box.
void BirthdayDialog::limitDay() {
    if (m_day == nullptr)
        return;
    // QSpinBox lowers a value above the new maximum.
    m_day->setMaximum(daysInMonth(m_month->currentIndex() + 1, m_year));
}

BirthdayChoice BirthdayDialog::choice() const {
    BirthdayChoice c;
    c.month = m_month->currentIndex() + 1;
    if (m_day != nullptr)
        c.day = std::max(1, m_day->value());
    return c;
}

std::optional<BirthdayChoice> BirthdayDialog::run() {
    if (exec() != QDialog::Accepted)
        return std::nullopt;
    return choice();
}

} // namespace catalogue
