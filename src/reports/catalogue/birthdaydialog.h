#pragma once

#include <QDate>
#include <QDialog>

#include <optional>

class QComboBox;
class QPushButton;
class QSpinBox;

namespace catalogue {

// What the birthday dialog asks: a month, and in the day variant a day of it.
struct BirthdayChoice {
    std::optional<int> day;
    int month = 1;
    bool operator==(const BirthdayChoice&) const = default;
};

// The days of `month` in `year` (February by whether the year is a leap year).
int daysInMonth(int month, int year);

// The "Aniversariantes" dialog: a bold "Dia" and a day box (day variant only), a bold "Mês" and
// the twelve month names, "&OK". It opens on today's day and month; choosing a month lowers
// the day to that month's last day (February by the current year); a day of 0 counts as 1.
// Closing other than with OK cancels.
class BirthdayDialog : public QDialog {
    Q_OBJECT
public:
    BirthdayDialog(bool withDay, const QDate& today, QWidget* parent = nullptr);

    QSpinBox* dayBox() const { return m_day; }
    QComboBox* monthBox() const { return m_month; }
    QPushButton* okButton() const { return m_ok; }

    // The choice shown now (a day of 0 read as 1).
    BirthdayChoice choice() const;
    // Shows the dialog modally: the choice on OK, nothing otherwise.
    std::optional<BirthdayChoice> run();

    // The month names as listed ("Janeiro" ... "Dezembro").
    static QStringList monthNames();

private:
    void limitDay();

    int m_year;
    QSpinBox* m_day = nullptr;
    QComboBox* m_month = nullptr;
    QPushButton* m_ok = nullptr;
};

} // namespace catalogue
