/*
 * Builds and sends appointment reminders for one day. prepareReminders reads the day's patients,
 * claims their appointments on the "E-mail" channel so another run that claims them first is not
 * repeated, and builds one message per patient with a valid address from the template and the
 * clinic's data. LembretesEmail asks for a date and sends in the foreground through queueAndSend.
 * startReminders does the next day on a worker thread after keeping every message in the outbox,
 * and the results come back to the interface thread; wireReminders ties the menu entries to these
 * and waits for the worker when the program quits.
 */
#include "utilities/mail/remindermail.h"

#include "access/mailusercontrol.h"
#include "core/brformat.h"
#include "core/keyring.h"
#include "core/listcomp.h"
#include "core/reginictrl.h"
#include "core/traduz.h"
#include "data/base.h"
#include "utilities/mail/mailwiring.h"
#include "utilities/mail/mimemessage.h"
#include "utilities/mail/outbox.h"
#include "utilities/mail/reminderwindow.h"

#include <QAction>
#include <QApplication>
#include <QPointer>
#include <QThread>

namespace mail {

namespace {

const QString kSetting = QStringLiteral("LembretesAoAbrir");
const QString kChannel = QStringLiteral("E-mail");

// A header's text on one line.
QString oneLine(QString s) {
    // Line breaks become spaces before simplified() collapses the whitespace, so a clinic name,
    // patient name or filled subject stays on one header line.
    s.replace(QLatin1Char('\r'), QLatin1Char(' '));
    s.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return s.simplified();
}

// A failure is recorded as "<patient>: <error>; <refusal line>...", with empty pieces removed so
// no stray separators appear.
void addResult(ReminderSummary& s, const QString& patient, const SendResult& r) {
    if (r.sent()) {
        ++s.sent;
        return;
    }
    ++s.failed;
    QStringList why{r.error};
    why << refusalLines(r);
    why.removeAll(QString());
    s.failures << patient + QStringLiteral(": ") + why.join(QStringLiteral("; "));
}

} // namespace

std::optional<ReminderBatch> prepareReminders(TDM& dm, const QDate& date, const QString& sender) {
    const std::optional<QList<reminders::PatientDay>> days = reminders::dayReminders(dm, date);
    if (!days)
        return std::nullopt;
    const reminders::Template t = reminders::readTemplate(dm);
    const reminders::Clinic clinic = reminders::readClinic(dm);
    ReminderBatch batch;
    // Every appointment with an address claimed at once; a patient without one claims none
    // (an address given later still gets the reminder).
    QList<qint64> keys;
    // A patient without a valid address counts once in noAddress however many appointments they
    // have, and their keys are not claimed.
    for (const reminders::PatientDay& day : *days) {
        if (!validAddress(day.email)) {
            ++batch.summary.noAddress;
            continue;
        }
        for (const reminders::Slot& s : day.visits)
            keys << s.key;
    }
    // Yields the keys this run obtained; when claiming fails, nothing is built and the caller gets
    // nothing.
    const std::optional<QSet<qint64>> claimed = reminders::claim(dm, keys, kChannel);
    if (!claimed)
        return std::nullopt;
    // Each day is a copy, so its visits can be narrowed to the claimed ones without changing
    // *days.
    for (reminders::PatientDay day : *days) {
        if (!validAddress(day.email))
            continue;
        // Only the appointments this run claimed go into the message.
        QList<reminders::Slot> mine;
        for (const reminders::Slot& s : std::as_const(day.visits))
            if (claimed->contains(s.key))
                mine << s;
        // Every appointment of this patient was claimed by another run, so no message is built and
        // the patient counts under claimedElsewhere.
        if (mine.isEmpty()) {
            ++batch.summary.claimedElsewhere;
            continue;
        }
        day.visits = mine;
        Message m;
        m.from = {oneLine(clinic.name), sender};
        m.to = {{oneLine(day.name), day.email}};
        m.subject = oneLine(reminders::fill(t.subject, day, clinic));
        m.text = reminders::fill(t.body, day, clinic);
        const std::optional<QByteArray> bytes = build(m);
        if (!bytes) {
            ++batch.summary.failed;
            batch.summary.failures << day.name + QStringLiteral(": ") + refusal(m);
            continue;
        }
        // messages, subjects and patients grow together, so index i in each refers to the same
        // patient; sendReminders pairs results with patients by that index.
        batch.messages << Outgoing{sender, envelopeRecipients(m), *bytes};
        batch.subjects << m.subject;
        batch.patients << day.name;
    }
    return batch;
}

std::optional<ReminderSummary> sendReminders(TDM& dm, const QDate& date,
                                             const ServerAccount& account, const QString& sender,
                                             Outbox& outbox) {
    std::optional<ReminderBatch> batch = prepareReminders(dm, date, sender);
    if (!batch)
        return std::nullopt;
    ReminderSummary summary = batch->summary;
    // With nothing to send, only the counts from preparation are returned and no connection is
    // opened.
    if (batch->messages.isEmpty())
        return summary;
    const QList<SendResult> results =
        queueAndSend(outbox, account, batch->messages, batch->subjects, true);
    // value(i) gives an empty patient name should the results outnumber the patients, instead of
    // reading past the list.
    for (qsizetype i = 0; i < results.size(); ++i)
        addResult(summary, batch->patients.value(i), results[i]);
    return summary;
}

QString summaryText(const QDate& date, const ReminderSummary& s) {
    QStringList lines{QStringLiteral("Lembretes de consulta do dia ") + BrFormat::date(date) +
                          QLatin1Char(':'),
                      QStringLiteral("Enviados: ") + QString::number(s.sent),
                      QStringLiteral("Sem e-mail válido: ") + QString::number(s.noAddress),
                      QStringLiteral("Falharam: ") + QString::number(s.failed)};
    // The "other station" line appears only when some appointments were claimed elsewhere.
    if (s.claimedElsewhere > 0)
        lines << QStringLiteral("Já enviados por outra estação: ") +
                     QString::number(s.claimedElsewhere);
    if (!s.failures.isEmpty()) {
        lines << QString() << s.failures;
        lines << QStringLiteral("As mensagens que falharam ficaram guardadas em \"Mensagens não "
                                "enviadas\".");
    }
    return lines.join(QLatin1Char('\n'));
}

bool remindAtStart() {
    // Only the exact stored value "1" turns it on; a missing or any other value means off.
    return RegIniCtrl::ReadString(Config::Section, kSetting) == QLatin1String("1");
}

void setRemindAtStart(bool on) {
    RegIniCtrl::WriteString(Config::Section, kSetting,
                            on ? QStringLiteral("1") : QStringLiteral("0"));
}

void LembretesEmail(TDM& dm, const QString& caFile) {
    // The default is tomorrow in the short date format, edited through the mask "99/99/9999".
    QString typed = BrFormat::date(QDate::currentDate().addDays(1));
    if (!InputBoxDialog(QStringLiteral("Lembretes de Consulta por E-mail"),
                        QStringLiteral("Data das consultas:"), QChar(),
                        QStringLiteral("99/99/9999;_"), typed))
        return;
    // Parsed with the same short format; an impossible day yields an invalid date and the warning
    // below.
    const QDate date = QDate::fromString(typed.trimmed(), BrFormat::shortDateFormat());
    if (!date.isValid()) {
        ExibeMensagem(QStringLiteral("Data inválida: ") + typed, mtWarning, mbOK);
        return;
    }
    const std::optional<ServerAccount> account = programAccount(caFile);
    if (!account)
        return;
    Outbox outbox;
    const std::optional<ReminderSummary> summary =
        sendReminders(dm, date, *account, MailUserControl::readAccount().sender, outbox);
    if (!summary) {
        ExibeMensagem(QStringLiteral("Não foi possível ler os agendamentos do dia ") +
                          BrFormat::date(date) + QLatin1Char('.'),
                      mtWarning, mbOK);
        return;
    }
    ExibeMensagem(summaryText(date, *summary), mtInformation, mbOK);
}

namespace {

// Function-local static; being a QPointer, it reads null once the thread object has been deleted,
// so a later call may start a new worker.
QPointer<QThread>& startWorker() {
    static QPointer<QThread> worker;
    return worker;
}

} // namespace

bool startReminders(TDM& dm, const QString& caFile) {
    // Nothing starts when the setting is off or a worker from an earlier call still exists.
    if (!remindAtStart() || startWorker() != nullptr)
        return false;
    MailUserControl::Account a = MailUserControl::readAccount();
    // Failures at start are only logged with qWarning, since no dialog is shown here.
    if (a.server.trimmed().isEmpty() || !accountRefusal(a).isEmpty()) {
        qWarning("reminders at start: no usable mail account");
        return false;
    }
    // With a user but no stored password, only the keyring is tried; the user is never prompted at
    // start.
    if (a.password.isEmpty() && !a.user.isEmpty()) {
        // Never asked at start: only a password the keyring keeps.
        const std::optional<QString> kept = Keyring::read(MailUserControl::passwordKey());
        if (!kept) {
            qWarning("reminders at start: the mail password is not in the keyring");
            return false;
        }
        a.password = *kept;
    }
    const QDate date = QDate::currentDate().addDays(1);
    const std::optional<ReminderBatch> batch = prepareReminders(dm, date, a.sender);
    if (!batch) {
        qWarning("reminders at start: the appointments could not be read");
        return false;
    }
    if (batch->messages.isEmpty())
        return false;
    // Kept here, before the worker sends anything: a failure or the program's end loses none.
    auto outbox = std::make_shared<Outbox>();
    QStringList ids;
    QList<Outgoing> toSend;
    QStringList subjects;
    // A message that cannot be kept is also left out of the send, so ids, toSend and subjects stay
    // aligned by index.
    for (qsizetype i = 0; i < batch->messages.size(); ++i) {
        QString error;
        const QString id = outbox->add(batch->messages[i], batch->subjects[i], &error);
        if (id.isEmpty()) {
            qWarning("reminders at start: a message could not be kept: %s", qPrintable(error));
            continue;
        }
        ids << id;
        toSend << batch->messages[i];
        subjects << batch->subjects[i];
    }
    if (toSend.isEmpty())
        return false;
    const ServerAccount account = toServerAccount(a, caFile);
    // The worker only talks to the server, through its own SmtpTransport and without the progress
    // window.
    QThread* worker = QThread::create([outbox, ids, toSend, subjects, account] {
        SmtpTransport transport(account);
        const QList<SendResult> results = transport.send(toSend);
        // The outbox and the results table are written on the interface thread.
        QMetaObject::invokeMethod(
            qApp,
            [outbox, ids, subjects, results] {
                int failed = 0;
                // Bounded by both sizes, so results and ids are paired only as far as both lists
                // reach; sendLog is tested first because calling an empty std::function throws.
                for (qsizetype i = 0; i < results.size() && i < ids.size(); ++i) {
                    if (sendLog())
                        sendLog()(subjects.value(i), results[i]);
                    (void)outbox->record(ids[i], results[i]);
                    if (!results[i].sent())
                        ++failed;
                }
                if (failed > 0)
                    qWarning("reminders at start: %d message(s) kept in the outbox", failed);
            },
            Qt::QueuedConnection);
    });
    // The thread object deletes itself once finished, which also clears the QPointer in
    // startWorker().
    QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    startWorker() = worker;
    // Low priority, so the send competes little with the interface.
    worker->start(QThread::LowPriority);
    return true;
}

void waitForStartReminders() {
    if (QThread* worker = startWorker()) {
        // Blocks until the worker's send is done; the posted events are then delivered so the
        // queued recording runs and the thread object is deleted before the program ends.
        worker->wait();
        // The results posted by the worker, and its deletion.
        QCoreApplication::sendPostedEvents(nullptr, 0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

void wireReminders(TComponentes& controller, TDM& dm) {
    controller.setHandler(QStringLiteral("LembretesEmail"), [&dm] {
        // The permission check runs only when UserMayRun is set; without it the entry always runs.
        if (dm.UserMayRun && !dm.UserMayRun(QStringLiteral("LembretesEmail")))
            return;
        LembretesEmail(dm);
    });
    controller.setHandler(QStringLiteral("ModeloLembrete"), [&dm] {
        if (dm.UserMayRun && !dm.UserMayRun(QStringLiteral("ModeloLembrete")))
            return;
        ReminderTemplateWindow window(dm, QApplication::activeWindow());
        window.exec();
    });
    // The setting's entry is wired only when the controller has that action.
    if (QAction* setting = controller.action(QStringLiteral("LembretesAoAbrir"))) {
        setting->setCheckable(true);
        setting->setChecked(remindAtStart());
        // Toggles the stored setting rather than trusting the action's check state, then shows the
        // stored value.
        controller.setHandler(QStringLiteral("LembretesAoAbrir"), [setting] {
            setRemindAtStart(!remindAtStart());
            // The entry shows the setting, whatever the click made of its check.
            setting->setChecked(remindAtStart());
        });
    }
    // Runs on quit, so a worker still sending holds the program until its results are recorded.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] { waitForStartReminders(); });
}

} // namespace mail
