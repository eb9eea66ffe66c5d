/*
 * Keeps one running copy per machine and user through a QLocalServer named by a key. start() first
 * tries to reach an existing listener with ACTIVATE; if none answers, it listens itself, clearing
 * a stale name when listening fails. Messages are short text lines. readFrom() turns each complete
 * line into activationRequested or closeRequested and drops lines it does not know. send() is a
 * blocking one-shot client, used by start() and by other callers.
 */
#include "core/singleinstance.h"

#include "core/machineid.h"

#include <QCryptographicHash>
#include <QLocalServer>
#include <QLocalSocket>

namespace {

// Longer lines are not ours.
constexpr qint64 MaxLine = 64;
// Each blocking step of send() (connect, write, disconnect) waits up to this long, so one send()
// can take about six seconds against a hung listener.
constexpr int WaitMs = 2000;

// Reads USER, or USERNAME when USER is empty. When both are empty, the empty name still hashes to
// a fixed key.
QString currentUser() {
    QString user = qEnvironmentVariable("USER");
    if (user.isEmpty())
        user = qEnvironmentVariable("USERNAME");
    return user;
}

} // namespace

SingleInstance::SingleInstance(const QString& key, QObject* parent)
    : QObject(parent)
    , m_key(key.isEmpty() ? defaultKey() : key) {
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::defaultKey() {
    // The user's name is hashed: the key becomes a socket file name.
    const QByteArray user =
        QCryptographicHash::hash(currentUser().toUtf8(), QCryptographicHash::Sha256).toHex();
    // Keeps the first 16 of the 64 hex digits of the hash, so the key is the prefix, the machine
    // ID, a dash and 16 hex characters.
    return QStringLiteral("Tavorine-") + MaquinaID() + QLatin1Char('-') +
           QString::fromLatin1(user.left(16));
}

QByteArray SingleInstance::encode(Message message) {
    switch (message) {
    case Message::Activate:
        return QByteArrayLiteral("ACTIVATE\n");
    case Message::CloseNow:
        return QByteArrayLiteral("CLOSE 0\n");
    case Message::AskAllToClose:
        return QByteArrayLiteral("CLOSE 1\n");
    }
    // Reached only with a value outside the enum.
    return {};
}

std::optional<SingleInstance::Message> SingleInstance::decode(const QByteArray& line) {
    // trimmed() removes the newline that readLine() leaves, and any carriage return.
    const QByteArray text = line.trimmed();
    if (text == "ACTIVATE")
        return Message::Activate;
    if (text == "CLOSE 0")
        return Message::CloseNow;
    if (text == "CLOSE 1")
        return Message::AskAllToClose;
    return std::nullopt;
}

bool SingleInstance::send(const QString& key, Message message) {
    QLocalSocket socket;
    socket.connectToServer(key);
    if (!socket.waitForConnected(WaitMs))
        return false;
    socket.write(encode(message));
    // The result says the bytes left this side, not that the listener read or understood them.
    const bool written = socket.waitForBytesWritten(WaitMs);
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(WaitMs);
    return written;
}

bool SingleInstance::isListening() const {
    return m_server != nullptr && m_server->isListening();
}

bool SingleInstance::start() {
    if (isListening())
        return true;
    // A listener that accepts ACTIVATE means another copy runs and has now been told.
    if (send(m_key, Message::Activate))
        return false;
    m_server = new QLocalServer(this);
    // Only this user may talk to the running copy.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_key)) {
        // A copy that has just started may have won the race; else the name is left over
        // from a copy that ended abruptly.
        if (m_server->serverError() == QAbstractSocket::AddressInUseError &&
            send(m_key, Message::Activate)) {
            // The other copy got the message, so this server object is dropped and start() reports
            // a second copy.
            delete m_server;
            m_server = nullptr;
            return false;
        }
        // Clears a name left behind by a copy that ended abruptly, so the second listen can take
        // it.
        QLocalServer::removeServer(m_key);
        if (!m_server->listen(m_key)) {
            qWarning("single-instance guard unavailable: %s", qPrintable(m_server->errorString()));
            // start() still returns true, so the program runs without the guard, and isListening()
            // reports false.
            return true;
        }
    }
    // Connected only once listening has succeeded.
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::acceptConnections);
    return true;
}

void SingleInstance::acceptConnections() {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        // Lines may arrive in several chunks; each readyRead handles whatever whole lines are
        // buffered by then.
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
        // The socket is a child of the server until it disconnects, and is then deleted.
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // Data may already be buffered before the readyRead connection existed.
        readFrom(socket);
    }
}

void SingleInstance::readFrom(QLocalSocket* socket) {
    while (socket->canReadLine()) {
        // A line longer than MaxLine comes out in pieces, none of which decodes.
        const QByteArray line = socket->readLine(MaxLine);
        const std::optional<Message> message = decode(line);
        if (!message)
            continue;
        // CLOSE 0 maps to parameter 0 and CLOSE 1 to parameter 1.
        if (*message == Message::Activate)
            emit activationRequested();
        else
            emit closeRequested(*message == Message::CloseNow ? 0 : 1);
    }
    // Anything that never ends a line is not a message of ours.
    if (socket->bytesAvailable() > MaxLine)
        socket->abort();
}
