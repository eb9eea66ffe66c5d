#pragma once

#include <QDate>
#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>

#include <optional>

class TDM;

// Appointment reminders: the day's booked ("Marcada") appointments gathered per patient, the
// message filled from the clinic's template (table LEMBRETEMODELO), each appointment claimed
// in LEMBRETEENVIO before its reminder goes (two workstations never send one twice), and the
// WhatsApp address of a reminder.
namespace reminders {

struct Template {
    QString subject;
    QString body;
};

// The template when the clinic has not written its own.
Template defaultTemplate();
// The clinic's template (LEMBRETEMODELO), else the default one; blank parts take the
// default's.
Template readTemplate(TDM& dm);
// Keeps the clinic's template (one row). False when the engine refused.
bool writeTemplate(TDM& dm, const Template& t);

struct Clinic {
    QString name;
    QString address; // street, district, city and state on one line
    QString phone;
};
Clinic readClinic(TDM& dm);

struct Slot {
    qint64 key = 0; // AGE_CONTROLE
    QString time;   // AGE_HORARIO as stored
    QString professional;
};

// One patient's booked appointments on a day, in the order of their times.
struct PatientDay {
    QString code;
    QString name;
    QString email;
    QString mobile;
    QDate date;
    QList<Slot> visits;
};

// The booked appointments of `date` not yet claimed by a reminder, one entry per patient
// (in the order of their first time). Nothing when reading fails.
std::optional<QList<PatientDay>> dayReminders(TDM& dm, const QDate& date);
// Appointment `key` with the patient's other booked appointments of its day (claimed or
// not).
std::optional<PatientDay> appointmentDay(TDM& dm, qint64 key);

// The placeholders a template may use; each is replaced once, in a single pass (a value
// holding a placeholder's name stays as it is).
inline constexpr const char* Placeholders[] = {"{paciente}",     "{data}",    "{horarios}",
                                               "{profissional}", "{clinica}", "{endereco}",
                                               "{telefone}"};
// The text with the patient's day and the clinic's data in place of the placeholders.
QString fill(const QString& text, const PatientDay& day, const Clinic& clinic);

// Claims the appointments `keys` for this workstation's reminders, in one transaction, each by
// the table's unique key: those another run claimed already (or is claiming at this moment on
// another workstation) are left out. The keys claimed now; nothing when the engine refused
// (then none is claimed).
std::optional<QSet<qint64>> claim(TDM& dm, const QList<qint64>& keys, const QString& channel);

// The mobile number for WhatsApp: the digits of `raw` without a leading "0" (trunk prefix)
// or "55" (Brazil), when 10 or 11 digits (area code and number) are left.
std::optional<QString> mobileDigits(const QString& raw);
// "https://wa.me/55<number>?text=<the text percent-encoded>".
QUrl whatsAppUrl(const QString& digits, const QString& text);

// The WhatsApp reminder of appointment `key` (the tile's): its address, or why there is none.
struct WhatsApp {
    QUrl url;
    QString problem;
};
WhatsApp whatsAppReminder(TDM& dm, qint64 key);

inline const QString NoMobile =
    QStringLiteral("O paciente não possui um número de celular válido!");

} // namespace reminders
