#pragma once

#include "scheduling/reminders.h"
#include "utilities/mail/smtptransport.h"

#include <QDate>

#include <optional>

class TComponentes;
class TDM;

// "Lembretes de Consulta por E-mail": one message per patient with the day's booked
// appointments, each appointment claimed before its message is kept in the outbox and sent.
// A failure stays in the outbox ("Mensagens não enviadas"); its appointments stay claimed.
namespace mail {

class Outbox;

struct ReminderSummary {
    int sent = 0;
    int noAddress = 0;        // patients without a usable e-mail address (not claimed)
    int failed = 0;           // kept in the outbox, or not even kept
    int claimedElsewhere = 0; // patients whose appointments another run claimed meanwhile
    QStringList failures;     // "patient: reason"
};

// The day's messages, their appointments claimed; what is already known goes to `summary`.
struct ReminderBatch {
    QList<Outgoing> messages;
    QStringList subjects;
    QStringList patients; // the name of each message's patient
    ReminderSummary summary;
};

// Reads the day's unclaimed booked appointments, claims them patient by patient and writes
// each patient's message from `sender`. Nothing when the appointments cannot be read.
std::optional<ReminderBatch> prepareReminders(TDM& dm, const QDate& date, const QString& sender);

// Prepares the day's reminders and sends them through the outbox over one connection (with the
// progress window). Nothing when the appointments cannot be read.
std::optional<ReminderSummary> sendReminders(TDM& dm, const QDate& date,
                                             const ServerAccount& account, const QString& sender,
                                             Outbox& outbox);

// The closing message of the command.
QString summaryText(const QDate& date, const ReminderSummary& summary);

// The setting "Enviar lembretes ao abrir o programa" (off until set).
bool remindAtStart();
void setRemindAtStart(bool on);

// LembretesEmail: the day asked (tomorrow offered), the reminders sent, the summary shown.
void LembretesEmail(TDM& dm, const QString& caFile = {});

// At start, when the setting is on and the account's password is at hand (the keyring, never
// asked): tomorrow's reminders prepared here and sent on a worker thread, without a window.
// The results are recorded here when the worker ends; failures stay in the outbox. False when
// nothing was started.
bool startReminders(TDM& dm, const QString& caFile = {});
// Waits for the worker of startReminders (tests; the program's end).
void waitForStartReminders();

// The commands "Lembretes de Consulta por E-mail", "Enviar lembretes ao abrir o programa" and
// "Modelo do Lembrete de Consulta".
void wireReminders(TComponentes& controller, TDM& dm);

} // namespace mail
