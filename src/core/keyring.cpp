/*
 * Stores secrets through QtKeychain, falling back to memory that lasts only for this process.
 * run() turns each asynchronous keychain job into a blocking call by spinning a local event loop
 * with a timeout. One mutex guards the shared State: the service name, the in-memory secrets and
 * the flag saying whether the system keyring still answers. Once a call clears that flag, later
 * reads, writes and removes skip the keyring until forgetMemory sets it again. On read, a secret
 * kept in memory wins over the keyring.
 */
#include "core/keyring.h"

#include "core/interaction.h"

#include <QEventLoop>
#include <QHash>
#include <QMutex>
#include <QTimer>

#include <qt6keychain/keychain.h>

#include <memory>

namespace {

// How long a keyring may take to answer before it counts as absent.
constexpr int AnswerMilliseconds = 10000;

struct State {
    QMutex mutex;
    QString service = QStringLiteral("Tavorine");
    QHash<QString, QString> memory; // secrets of this run when no keyring answers
    bool systemAnswers = true;      // until a keyring call shows otherwise
};

State& state() {
    static State s;
    return s;
}

QString service() {
    QMutexLocker lock(&state().mutex);
    return state().service;
}

void setSystemAnswers(bool answers) {
    QMutexLocker lock(&state().mutex);
    state().systemAnswers = answers;
}

bool systemAnswers() {
    QMutexLocker lock(&state().mutex);
    return state().systemAnswers;
}

struct Outcome {
    bool finished = false;
    QKeychain::Error error = QKeychain::OtherError;
    QString text;
};

// Runs `job` (deleted by itself when it ends) and waits for it. A job that does not answer in
// time is left to end on its own; its answer is then ignored.
Outcome run(QKeychain::Job* job) {
    // The Outcome is shared with the lambda, so a job that finishes after the timeout still writes
    // into a live object even though run has returned.
    auto outcome = std::make_shared<Outcome>();
    job->setAutoDelete(true);
    job->setInsecureFallback(false); // never a plain-text copy
    QEventLoop loop;
    // With &loop as the context object, the connection is dropped when the loop is destroyed, so a
    // late finished signal never reaches the dead loop reference.
    QObject::connect(job, &QKeychain::Job::finished, &loop, [outcome, &loop](QKeychain::Job* j) {
        outcome->finished = true;
        outcome->error = j->error();
        if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(j))
            outcome->text = read->textData();
        loop.quit();
    });
    QTimer::singleShot(AnswerMilliseconds, &loop, &QEventLoop::quit);
    job->start();
    // The job may already have finished inside start(). A quit issued before exec is lost, so
    // entering the loop then would wait out the whole timeout.
    if (!outcome->finished)
        loop.exec();
    return *outcome;
}

// Whether an error means "no keyring here" rather than an answer about the entry.
bool absent(const Outcome& o) {
    // A timeout also counts as absent. EntryNotFound is not in this list, so a missing entry
    // leaves the keyring marked as answering.
    return !o.finished || o.error == QKeychain::NoBackendAvailable ||
           o.error == QKeychain::NotImplemented || o.error == QKeychain::OtherError ||
           o.error == QKeychain::AccessDenied || o.error == QKeychain::AccessDeniedByUser;
}

std::optional<QString> fromMemory(const QString& key) {
    QMutexLocker lock(&state().mutex);
    const auto it = state().memory.constFind(key);
    if (it == state().memory.constEnd())
        return std::nullopt;
    return *it;
}

void toMemory(const QString& key, const QString& secret) {
    QMutexLocker lock(&state().mutex);
    state().memory.insert(key, secret);
}

void dropFromMemory(const QString& key) {
    QMutexLocker lock(&state().mutex);
    state().memory.remove(key);
}

} // namespace

std::optional<QString> Keyring::read(const QString& key) {
    if (std::optional<QString> kept = fromMemory(key))
        return kept;
    if (!systemAnswers())
        return std::nullopt;
    auto* job = new QKeychain::ReadPasswordJob(service());
    job->setKey(key);
    const Outcome o = run(job);
    if (o.finished && o.error == QKeychain::NoError)
        return o.text;
    // Any other error, such as EntryNotFound, leaves the keyring in use for later calls.
    if (absent(o))
        setSystemAnswers(false);
    return std::nullopt;
}

bool Keyring::write(const QString& key, const QString& secret) {
    if (systemAnswers()) {
        auto* job = new QKeychain::WritePasswordJob(service());
        job->setKey(key);
        job->setTextData(secret);
        const Outcome o = run(job);
        if (o.finished && o.error == QKeychain::NoError) {
            // Drops any memory copy, so it cannot shadow the keyring value on later reads.
            dropFromMemory(key);
            return true;
        }
        // Any failure here, not only an absent keyring, switches the rest of the run to memory.
        setSystemAnswers(false);
    }
    toMemory(key, secret);
    return true;
}

bool Keyring::remove(const QString& key) {
    dropFromMemory(key);
    if (!systemAnswers())
        return true;
    auto* job = new QKeychain::DeletePasswordJob(service());
    job->setKey(key);
    const Outcome o = run(job);
    // An entry that was never there counts as removed.
    if (o.finished && (o.error == QKeychain::NoError || o.error == QKeychain::EntryNotFound))
        return true;
    if (absent(o)) {
        setSystemAnswers(false);
        return true;
    }
    return false;
}

std::optional<QString> Keyring::readOrAsk(const QString& key, const QString& caption,
                                          const QString& prompt) {
    if (std::optional<QString> kept = read(key))
        return kept;
    InputRequest request;
    request.caption = caption;
    request.prompt = prompt;
    request.passwordChar = QLatin1Char('*');
    const std::optional<QString> typed = interaction().input(request);
    // An empty answer is treated like a cancel, and nothing is stored.
    if (!typed || typed->isEmpty())
        return std::nullopt;
    // The answer goes to memory only, never to the keyring, so a later run asks again.
    toMemory(key, *typed);
    return typed;
}

bool Keyring::persistent() {
    return systemAnswers();
}

void Keyring::setService(const QString& name) {
    QMutexLocker lock(&state().mutex);
    state().service = name;
}

void Keyring::forgetMemory() {
    QMutexLocker lock(&state().mutex);
    state().memory.clear();
    state().systemAnswers = true;
}
