/*
 * Keeps outgoing messages on disk until the server has accepted every recipient. Each message is a
 * pair of files named by its id: the .eml holds the raw bytes and the .json its state (sender,
 * subject, pending and accepted recipients, tries, last error). add writes both; record, after
 * each try, moves accepted recipients from pending to accepted and removes the pair once none is
 * pending; entries lists the states in id order, which follows creation time. queueAndSend and
 * resend drive a batch through sendWithProgress, record each result and pass it to the hook held
 * by sendLog.
 */
#include "utilities/mail/outbox.h"

#include "core/apppaths.h"
#include "core/privatefiles.h"
#include "utilities/mail/mailsender.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QRegularExpression>
#include <QSaveFile>
#include <QUuid>

namespace mail {

namespace {

bool validId(const QString& id) {
    // The shape add gives an id: date, time with milliseconds, and eight lowercase hex digits;
    // only such ids are turned into paths.
    static const QRegularExpression re(QStringLiteral("^[0-9]{8}-[0-9]{9}-[0-9a-f]{8}$"));
    return re.match(id).hasMatch();
}

bool writeWhole(const QString& path, const QByteArray& bytes) {
    QSaveFile f(path);
    // QSaveFile replaces the file only on commit, so a failed write leaves any earlier file as it
    // was; cancelWriting discards the partial one.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) {
        f.cancelWriting();
        return false;
    }
    // True only when both the commit and makePrivateFile succeed.
    return f.commit() && makePrivateFile(path);
}

QJsonArray toArray(const QStringList& list) {
    return QJsonArray::fromStringList(list);
}

QStringList fromArray(const QJsonValue& v) {
    return v.toVariant().toStringList();
}

} // namespace

Outbox::Outbox(QString folder)
    : m_folder(std::move(folder)) {
    // path() concatenates folder and id directly, so the folder must end in a slash.
    if (!m_folder.endsWith(QLatin1Char('/')))
        m_folder += QLatin1Char('/');
}

QString Outbox::defaultFolder() {
    return AplicationDataPath() + QStringLiteral("CorreioPendente/");
}

QString Outbox::path(const QString& id, const char* suffix) const {
    return m_folder + id + QLatin1String(suffix);
}

bool Outbox::writeState(const OutboxEntry& e) const {
    QJsonObject o;
    o[QStringLiteral("remetente")] = e.sender;
    o[QStringLiteral("assunto")] = e.subject;
    o[QStringLiteral("pendentes")] = toArray(e.pending);
    o[QStringLiteral("aceitos")] = toArray(e.accepted);
    o[QStringLiteral("criada")] = e.created.toString(Qt::ISODateWithMs);
    // An unset last try is stored as an empty string, which reads back as an invalid date.
    o[QStringLiteral("ultimaTentativa")] =
        e.lastTry.isValid() ? e.lastTry.toString(Qt::ISODateWithMs) : QString();
    o[QStringLiteral("tentativas")] = e.tries;
    o[QStringLiteral("erro")] = e.lastError;
    return writeWhole(path(e.id, ".json"), QJsonDocument(o).toJson());
}

QString Outbox::add(const Outgoing& message, const QString& subject, QString* error) {
    const auto fail = [&](const QString& why) {
        if (error != nullptr)
            *error = why;
        return QString();
    };
    if (!makePrivateFolder(m_folder))
        return fail(QStringLiteral("Não foi possível criar a pasta ") +
                    QDir::toNativeSeparators(m_folder) + QLatin1Char('.'));
    OutboxEntry e;
    // Strictly later than the last one this program kept: messages kept within one millisecond
    // are still listed (by their names) in the order they were written.
    static QMutex stampLock;
    // Static, so the ordering holds across every Outbox in the process; the mutex guards it
    // between threads.
    static QDateTime lastCreated;
    {
        const QMutexLocker locked(&stampLock);
        e.created = QDateTime::currentDateTime();
        // Two adds both stamped 10:00:00.500 give the second 10:00:00.501.
        if (lastCreated.isValid() && e.created <= lastCreated)
            e.created = lastCreated.addMSecs(1);
        lastCreated = e.created;
    }
    e.id = e.created.toString(QStringLiteral("yyyyMMdd-HHmmsszzz")) + QLatin1Char('-') +
           QUuid::createUuid().toString(QUuid::Id128).left(8);
    e.sender = message.sender;
    e.subject = subject;
    e.pending = message.recipients;
    // The message first: a state file always has its message.
    if (!writeWhole(path(e.id, ".eml"), message.data) || !writeState(e)) {
        // Removes a message whose state could not be written, so no message stays without its
        // state.
        QFile::remove(path(e.id, ".eml"));
        return fail(QStringLiteral("Não foi possível gravar a mensagem em ") +
                    QDir::toNativeSeparators(m_folder) + QLatin1Char('.'));
    }
    return e.id;
}

std::optional<OutboxEntry> Outbox::entry(const QString& id) const {
    // Without its .eml an entry is treated as absent even when its state file exists.
    if (!validId(id) || !QFile::exists(path(id, ".eml")))
        return std::nullopt;
    QFile f(path(id, ".json"));
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QJsonObject o = QJsonDocument::fromJson(f.readAll()).object();
    // Unreadable or non-object JSON yields an empty object, and the entry is skipped.
    if (o.isEmpty())
        return std::nullopt;
    OutboxEntry e;
    e.id = id;
    e.sender = o[QStringLiteral("remetente")].toString();
    e.subject = o[QStringLiteral("assunto")].toString();
    e.pending = fromArray(o[QStringLiteral("pendentes")]);
    e.accepted = fromArray(o[QStringLiteral("aceitos")]);
    e.created = QDateTime::fromString(o[QStringLiteral("criada")].toString(), Qt::ISODateWithMs);
    e.lastTry =
        QDateTime::fromString(o[QStringLiteral("ultimaTentativa")].toString(), Qt::ISODateWithMs);
    e.tries = o[QStringLiteral("tentativas")].toInt();
    e.lastError = o[QStringLiteral("erro")].toString();
    return e;
}

QList<OutboxEntry> Outbox::entries() const {
    QList<OutboxEntry> out;
    const QDir dir(m_folder);
    // Sorted by name, and names begin with the timestamp, so the oldest comes first; chopped(5)
    // drops ".json".
    for (const QString& name : dir.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name)) {
        if (std::optional<OutboxEntry> e = entry(name.chopped(5)))
            out << *e;
    }
    return out;
}

std::optional<Outgoing> Outbox::outgoing(const QString& id) const {
    const std::optional<OutboxEntry> e = entry(id);
    if (!e)
        return std::nullopt;
    QFile f(path(id, ".eml"));
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Only the recipients still pending are sent again, so accepted ones get no second copy.
    return Outgoing{e->sender, e->pending, f.readAll()};
}

bool Outbox::record(const QString& id, const SendResult& result) {
    std::optional<OutboxEntry> e = entry(id);
    if (!e)
        return false;
    // Every try counts, whatever its outcome.
    ++e->tries;
    e->lastTry = QDateTime::currentDateTime();
    e->lastError = result.error;
    // Only a message the server took has reached anyone.
    if (result.outcome == SendResult::Outcome::Sent ||
        result.outcome == SendResult::Outcome::Partial) {
        for (const QString& a : result.accepted()) {
            // Walks backwards so removeAt skips nothing; every case-insensitive match moves,
            // duplicates included.
            for (qsizetype i = e->pending.size() - 1; i >= 0; --i)
                if (e->pending.at(i).compare(a, Qt::CaseInsensitive) == 0) {
                    e->accepted << e->pending.at(i);
                    e->pending.removeAt(i);
                }
        }
    }
    if (e->pending.isEmpty())
        return remove(id);
    return writeState(*e);
}

bool Outbox::remove(const QString& id) {
    if (!validId(id))
        return false;
    // The state first: a message without its state is never listed again.
    const bool state = !QFile::exists(path(id, ".json")) || QFile::remove(path(id, ".json"));
    const bool message = !QFile::exists(path(id, ".eml")) || QFile::remove(path(id, ".eml"));
    return state && message;
}

std::function<void(const QString&, const SendResult&)>& sendLog() {
    // Empty until set by a caller; every use here checks it before calling.
    static std::function<void(const QString&, const SendResult&)> log;
    return log;
}

QList<SendResult> queueAndSend(Outbox& outbox, const ServerAccount& account,
                               const QList<Outgoing>& batch, const QStringList& subjects,
                               bool cancellable) {
    // Results keep the batch's size and order; a message that could not be kept gets the add error
    // and its recipients listed.
    QList<SendResult> results(batch.size());
    QStringList ids;
    QList<Outgoing> toSend;
    QList<qsizetype> where;
    for (qsizetype i = 0; i < batch.size(); ++i) {
        QString error;
        const QString id = outbox.add(batch[i], subjects.value(i), &error);
        if (id.isEmpty()) {
            results[i].error = error;
            for (const QString& r : batch[i].recipients)
                results[i].recipients.append({r, 0, {}});
            continue;
        }
        ids << id;
        toSend << batch[i];
        where << i;
    }
    if (toSend.isEmpty())
        return results;
    const QList<SendResult> sent = sendWithProgress(account, toSend, cancellable);
    for (qsizetype k = 0; k < sent.size(); ++k) {
        results[where[k]] = sent[k];
        if (sendLog())
            sendLog()(subjects.value(where[k]), sent[k]);
        // A failed record is reported only after a successful send, because the message then stays
        // listed as pending though it already went out.
        if (!outbox.record(ids[k], sent[k]) && sent[k].sent())
            results[where[k]].error = QStringLiteral("A mensagem foi enviada, mas não foi "
                                                     "possível retirá-la da pasta de pendentes.");
    }
    return results;
}

QList<SendResult> resend(Outbox& outbox, const ServerAccount& account, const QStringList& ids,
                         bool cancellable) {
    QList<SendResult> results(ids.size());
    QList<Outgoing> toSend;
    QList<qsizetype> where;
    QStringList subjects;
    for (qsizetype i = 0; i < ids.size(); ++i) {
        std::optional<Outgoing> m = outbox.outgoing(ids[i]);
        if (!m) {
            results[i].error = QStringLiteral("A mensagem não está mais na pasta de pendentes.");
            continue;
        }
        toSend << *m;
        where << i;
        // Subjects run parallel to toSend; entry() rereads the state that outgoing() has just read
        // successfully.
        subjects << outbox.entry(ids[i])->subject;
    }
    if (toSend.isEmpty())
        return results;
    const QList<SendResult> sent = sendWithProgress(account, toSend, cancellable);
    for (qsizetype k = 0; k < sent.size(); ++k) {
        results[where[k]] = sent[k];
        if (sendLog())
            sendLog()(subjects[k], sent[k]);
        (void)outbox.record(ids[where[k]], sent[k]); // a state not written: tried again later
    }
    return results;
}

} // namespace mail
