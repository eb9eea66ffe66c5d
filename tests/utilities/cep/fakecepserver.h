/*
 * Serves queued HTTP replies on a free loopback port so lookup code can be tested against status
 * codes, bodies, delays, silence and stalled answers. Each accepted socket buffers its input until
 * the header block ends, then answers the request once. Its request line supplies the recorded
 * path, and the next queued Reply decides the answer. Tests fill the public replies list before
 * the lookup runs and afterwards read paths and connections to see what was asked.
 */
#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

// A stand-in for a postal-code service on 127.0.0.1: answers each request with the next of its
// queued replies (the last one repeats) and records the paths asked.
class FakeCepServer : public QObject {
public:
    // Tests build replies by brace order, as {status, body, silent, delayMs, trickle}, so new
    // fields belong at the end.
    struct Reply {
        int status = 200;
        QByteArray body;
        bool silent = false;  // never answers (for time-outs)
        int delayMs = 0;      // answers this much later
        bool trickle = false; // sends its headers, then a blank every 100 ms (100 at most)
    };

    // A passed-in server, such as a QSslServer, is reparented here and deleted with this object;
    // port 0 lets the system pick a free port, which urlTemplate reports.
    explicit FakeCepServer(QTcpServer* server = nullptr)
        : m_server(server != nullptr ? server : new QTcpServer) {
        m_server->setParent(this);
        m_server->listen(QHostAddress::LocalHost, 0);
        connect(m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = m_server->nextPendingConnection())
                serve(s);
        });
    }

    // While more than one reply is queued each request takes the first; the last is never removed;
    // an empty list answers 200 with an empty body.
    QList<Reply> replies;
    QStringList paths;
    int connections = 0;

    // The address of this server for the lookup: scheme://127.0.0.1:port/<path with {cep}>.
    QString urlTemplate(const QString& scheme = QStringLiteral("http"),
                        const QString& path = QStringLiteral("/ws/{cep}/json/")) const {
        return QStringLiteral("%1://127.0.0.1:%2%3")
            .arg(scheme)
            .arg(m_server->serverPort())
            .arg(path);
    }
    QTcpServer* server() const { return m_server; }

private:
    void serve(QTcpSocket* socket) {
        ++connections;
        socket->setParent(this);
        auto request = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, request] {
            request->append(socket->readAll());
            // Nothing is answered until "\r\n\r\n" arrives, which may take several reads; the
            // "answered" property keeps later bytes on the same socket from producing a second
            // answer.
            if (!request->contains("\r\n\r\n") || socket->property("answered").toBool())
                return;
            socket->setProperty("answered", true);
            const QList<QByteArray> line = request->left(request->indexOf("\r\n")).split(' ');
            paths << QString::fromLatin1(line.value(1));
            // For example, with {A, B} queued the first request gets A and leaves {B}, and every
            // later request gets B.
            const Reply r = replies.isEmpty()
                                ? Reply{}
                                : (replies.size() > 1 ? replies.takeFirst() : replies.first());
            if (r.silent)
                return;
            if (r.trickle) {
                // The header promises 1000 body bytes but at most 101 follow, so the response
                // never completes and the client has to hit its time-out.
                socket->write("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n{");
                auto* drip = new QTimer(socket);
                connect(drip, &QTimer::timeout, socket, [socket, drip, sent = 0]() mutable {
                    socket->write(" ");
                    if (++sent == 100)
                        drip->stop();
                });
                drip->start(100);
                return;
            }
            const auto answer = [socket, r] {
                QByteArray out = "HTTP/1.1 " + QByteArray::number(r.status) +
                                 (r.status == 200 ? " OK" : " Error") +
                                 "\r\nContent-Type: application/json; charset=utf-8\r\n"
                                 "Content-Length: " +
                                 QByteArray::number(r.body.size()) +
                                 "\r\nConnection: close\r\n\r\n" + r.body;
                socket->write(out);
                socket->disconnectFromHost();
            };
            // A delay of 0 still goes through the event loop; the socket as context drops the
            // answer if the socket is destroyed first.
            QTimer::singleShot(r.delayMs, socket, answer);
        });
    }

    QTcpServer* m_server;
};
