#pragma once

#include "scheduling/interval.h"

#include <QDialog>
#include <QHash>

#include <functional>
#include <optional>

class QAbstractButton;
class QLabel;
class QLineEdit;
class TDM;

// Where the interval's start comes from: a professional's code and a date.
struct IntervalStart {
    QString code;
    QDate date;
};

// What the interval dialog reads from the windows it may be called over (unset: nothing).
struct IntervalStartHooks {
    // The booked-consultations window, when open with its professional code box filled.
    std::function<std::optional<IntervalStart>()> consultations;
    // The board's current appointment and date, when the board has appointments.
    std::function<std::optional<IntervalStart>()> board;
};

// The interval dialog of the listings: a professional and a period, start and end each a date
// and a time. Modal; Enter moves to the next editor; closing cancels.
class DateTimeDialog : public QDialog {
    Q_OBJECT

public:
    DateTimeDialog(TDM& dm, const IntervalStartHooks& hooks = {},
                   std::function<QDateTime()> now = {}, QWidget* parent = nullptr);
    ~DateTimeDialog() override;

    // The professional picker over the typed code: the chosen code, or nothing.
    std::function<std::optional<QString>(const QString& code)> pickProfessional;

    // The record as the editors show it (an unreadable or empty value is left empty).
    MDateTime record() const;
    QLineEdit* editor(const QString& field) const { return m_editors.value(field); }
    QLabel* label(const QString& field) const { return m_labels.value(field); }
    QAbstractButton* pickButton() const { return m_pick; }
    QAbstractButton* okButton() const { return m_ok; }
    QAbstractButton* cancelButton() const { return m_cancel; }

    // Shows the dialog modally: the record on OK, nothing on cancel.
    std::optional<MDateTime> run();
    // The confirmed record (after OK).
    const MDateTime& confirmed() const { return m_record; }

    void accept() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void showRecord(const MDateTime& record);
    void showName();
    void dateTimeWritten();

    TDM& m_dm;
    std::function<QDateTime()> m_now;
    MDateTime m_record;
    QHash<QString, QLineEdit*> m_editors;
    QHash<QString, QLabel*> m_labels;
    QAbstractButton* m_pick = nullptr;
    QAbstractButton* m_ok = nullptr;
    QAbstractButton* m_cancel = nullptr;
};
