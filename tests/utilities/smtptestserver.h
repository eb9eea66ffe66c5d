/*
 * Starts a Python SMTP test server as a child process for one test, giving it a mode and a fresh
 * temporary spool folder, and learns its port from the first "PORT " line it prints on standard
 * output. The server leaves its results in the spool: a certificate, one numbered JSON and one
 * numbered raw file per message, and a connections file. The accessors read those files back on
 * demand. The two account builders fill in the same address, port, login and password, one for the
 * mail transport and one for the program's own settings. Destroying the object stops the process
 * before the spool folder is removed.
 */
#pragma once

#include "access/mailusercontrol.h"
#include "utilities/mail/smtptransport.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

// tests/utilities/smtpserver.py run for one test: started in a mode, stopped when this goes.
class SmtpTestServer {
public:
    // Login and password are fixed, so every account built here matches what the server is started
    // with.
    static QString login() { return QStringLiteral("usuario@teste.local"); }
    static QString password() { return QString::fromUtf8("senha secreta ç"); }

    // The script path comes from the TAVORINE_SMTP_SERVER compile definition. If the process does
    // not start within 10 s, or 20 s pass with nothing to read, m_port stays 0.
    explicit SmtpTestServer(const QString& mode) {
        m_process.setProgram(QStringLiteral("/usr/bin/python3"));
        m_process.setArguments({QStringLiteral(TAVORINE_SMTP_SERVER), QStringLiteral("--mode"),
                                mode, QStringLiteral("--spool"), m_spool.path()});
        // Standard error goes straight to the test's own output so server errors are seen, while
        // standard output stays readable for the port line.
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
        if (!m_process.waitForStarted(10000))
            return;
        // Reads one line per wait until a line starts with "PORT "; for "PORT 2525" the
        // five-character prefix is cut and 2525 is kept.
        while (m_process.waitForReadyRead(20000)) {
            const QByteArray line = m_process.readLine().trimmed();
            if (line.startsWith("PORT ")) {
                m_port = line.mid(5).toInt();
                break;
            }
        }
    }
    // Closing the server's standard input is the first request to stop; after 10 s without exit it
    // is killed and given 5 s more.
    ~SmtpTestServer() {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(10000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    // Copying is deleted because each object owns one running process and one spool folder.
    SmtpTestServer(const SmtpTestServer&) = delete;
    SmtpTestServer& operator=(const SmtpTestServer&) = delete;

    // The transport's account for this server, trusting its certificate.
    mail::ServerAccount serverAccount(mail::Security security = mail::Security::StartTls) const {
        mail::ServerAccount a;
        a.server = QStringLiteral("127.0.0.1");
        a.port = port();
        a.security = security;
        a.user = login();
        a.password = password();
        a.caFile = caFile();
        return a;
    }
    // The program's mail account for this server (STARTTLS), sending as `sender`.
    MailUserControl::Account programAccount(const QString& sender) const {
        // Uses the same address, port and credentials, with STARTTLS fixed on; no certificate file
        // is set here.
        MailUserControl::Account a;
        a.server = QStringLiteral("127.0.0.1");
        a.port = port();
        a.startTls = true;
        a.user = login();
        a.password = password();
        a.sender = sender;
        return a;
    }

    // 0 when the server did not start.
    int port() const { return m_port; }
    // Path of cert.pem inside the spool; the file is only read if the server wrote it there.
    QString caFile() const { return m_spool.filePath(QStringLiteral("cert.pem")); }
    // The messages taken so far, as Python's e-mail parser read them, in arrival order.
    QList<QJsonObject> arrivals() const {
        // Opens 1.json, 2.json and so on, stopping at the first number that cannot be opened, so a
        // gap ends the list.
        QList<QJsonObject> out;
        for (int n = 1;; ++n) {
            QFile f(m_spool.filePath(QStringLiteral("%1.json").arg(n)));
            if (!f.open(QIODevice::ReadOnly))
                return out;
            out << QJsonDocument::fromJson(f.readAll()).object();
        }
    }
    // `n` counts from 1 as in arrivals(); a message that is not there gives an empty array.
    QByteArray raw(int n) const {
        QFile f(m_spool.filePath(QStringLiteral("%1.eml").arg(n)));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // One connection per newline in the connections file; no file gives 0.
    int connections() const {
        QFile f(m_spool.filePath(QStringLiteral("connections")));
        return f.open(QIODevice::ReadOnly) ? static_cast<int>(f.readAll().count('\n')) : 0;
    }

private:
    // Declared before m_process, so it is destroyed after it and the folder is removed only once
    // the process object is gone.
    QTemporaryDir m_spool;
    QProcess m_process;
    int m_port = 0;
};
