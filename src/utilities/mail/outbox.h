#pragma once

#include "utilities/mail/smtptransport.h"

#include <QDateTime>

#include <functional>

#include <optional>

// The outbox: every message the program sends is written here whole before its first try
// (data folder + "CorreioPendente/": "<id>.eml" with the message as it goes to the server,
// "<id>.json" with its state) and leaves only when every recipient has accepted it. A
// failure, a cancel or a crash therefore loses nothing; a resend goes to the recipients still
// pending only. The files hold patients' data: owner-only, like the folder.
namespace mail {

struct OutboxEntry {
    QString id;
    QString sender;
    QString subject;
    QStringList pending;  // recipients that have not accepted it yet
    QStringList accepted; // recipients that have
    QDateTime created;
    QDateTime lastTry; // invalid before the first try
    int tries = 0;
    QString lastError; // what the last try said (Portuguese)
};

class Outbox {
public:
    explicit Outbox(QString folder = defaultFolder());
    static QString defaultFolder();
    QString folder() const { return m_folder; }

    // Keeps the message; its id, or empty (with the reason in `error`) when it could not be
    // written whole.
    QString add(const Outgoing& message, const QString& subject, QString* error = nullptr);
    // Every message kept, oldest first.
    QList<OutboxEntry> entries() const;
    std::optional<OutboxEntry> entry(const QString& id) const;
    // The message as it is to go now: to its pending recipients only.
    std::optional<Outgoing> outgoing(const QString& id) const;
    // Records a try: recipients that accepted leave the pending list; with none left the
    // message is removed. False when the new state could not be written.
    bool record(const QString& id, const SendResult& result);
    bool remove(const QString& id);

private:
    QString path(const QString& id, const char* suffix) const;
    bool writeState(const OutboxEntry& e) const;
    QString m_folder;
};

// Told of every try of a kept message: its subject and what became of each recipient (the
// program writes it to the table EMAILENVIO). Empty: nothing is told.
std::function<void(const QString& subject, const SendResult& result)>& sendLog();

// Keeps each message of the batch in the outbox, then sends them over one connection (with
// the progress window) and records every result. A message that cannot be kept is not sent
// (its result says why). One result per message, in order.
QList<SendResult> queueAndSend(Outbox& outbox, const ServerAccount& account,
                               const QList<Outgoing>& batch, const QStringList& subjects,
                               bool cancellable = true);
// Sends the kept messages `ids` again, to their pending recipients only.
QList<SendResult> resend(Outbox& outbox, const ServerAccount& account, const QStringList& ids,
                         bool cancellable = true);

} // namespace mail
