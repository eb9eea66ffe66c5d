#pragma once

#include <QObject>
#include <QString>

#include <optional>

class QLocalServer;
class QLocalSocket;

// One running copy per machine and user. The first copy listens on a local channel; a later
// copy tells it that it was started and ends. The same channel carries the requests to close
// (0: close now; 1: ask every workstation to close).
class SingleInstance : public QObject {
    Q_OBJECT

public:
    enum class Message { Activate, CloseNow, AskAllToClose };

    // `key` empty: the program's own key (machine and user).
    explicit SingleInstance(const QString& key = {}, QObject* parent = nullptr);
    ~SingleInstance() override;
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Switches the guard on. True: this is the first copy and now listens. False: another copy
    // runs; it has been told, and this one should end.
    bool start();
    bool isListening() const;
    QString key() const { return m_key; }

    // The key of this machine and user.
    static QString defaultKey();
    // Sends a message to the running copy; false when none listens.
    static bool send(const QString& key, Message message);
    // The text of a message on the channel, and back (nothing for anything else).
    static QByteArray encode(Message message);
    static std::optional<Message> decode(const QByteArray& line);

signals:
    // Another copy was started: restore or raise the window, or end when there is none yet.
    void activationRequested();
    // A request to close: 0 close now, 1 ask every workstation to close.
    void closeRequested(int parameter);

private:
    void acceptConnections();
    void readFrom(QLocalSocket* socket);

    QString m_key;
    QLocalServer* m_server = nullptr;
};
