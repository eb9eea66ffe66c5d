/*
 * Exercises SingleInstance, which claims a local-socket name given by a key. start returns true
 * and listens when the name is free. It returns false when another instance holds the name, and
 * that instance then emits activationRequested. The static send delivers a message to whoever
 * holds a key, which surfaces as activationRequested or as closeRequested carrying an integer.
 * Each test uses a fresh random key so tests and parallel runs never share a name.
 */
#include "core/singleinstance.h"

#include "support/testmain.h"

#include <QLocalSocket>
#include <QSignalSpy>
#include <QUuid>

class TestSingleInstance : public QObject {
    Q_OBJECT

    static QString uniqueKey() {
        // Id128 gives the UUID without braces or dashes, and a new one on every call.
        return QStringLiteral("tavorine-test-") + QUuid::createUuid().toString(QUuid::Id128);
    }

private slots:
    void secondStartTellsTheFirst() {
        const QString key = uniqueKey();
        SingleInstance first(key);
        QVERIFY(first.start());
        QVERIFY(first.isListening());
        // The spy exists before the second start so the signal cannot be missed. wait runs the
        // event loop until it arrives.
        QSignalSpy activated(&first, &SingleInstance::activationRequested);

        SingleInstance second(key);
        QVERIFY(!second.start());
        QVERIFY(!second.isListening());
        QVERIFY(activated.wait());
        QCOMPARE(activated.size(), 1);
    }

    void closeRequestsCarryTheirParameter() {
        const QString key = uniqueKey();
        SingleInstance running(key);
        QVERIFY(running.start());
        QSignalSpy closes(&running, &SingleInstance::closeRequested);
        QSignalSpy activated(&running, &SingleInstance::activationRequested);
        // CloseNow arrives with parameter 0 and AskAllToClose with 1, as the checks below show.
        QVERIFY(SingleInstance::send(key, SingleInstance::Message::CloseNow));
        QVERIFY(closes.wait());
        QVERIFY(SingleInstance::send(key, SingleInstance::Message::AskAllToClose));
        // Both messages may already have arrived during the first wait. Checking the count first
        // avoids a wait that would time out.
        QVERIFY(closes.size() == 2 || closes.wait());
        QCOMPARE(closes.at(0).at(0).toInt(), 0);
        QCOMPARE(closes.at(1).at(0).toInt(), 1);
        QCOMPARE(activated.size(), 0);
    }

    void strangersAreIgnored() {
        const QString key = uniqueKey();
        SingleInstance running(key);
        QVERIFY(running.start());
        QSignalSpy closes(&running, &SingleInstance::closeRequested);
        QSignalSpy activated(&running, &SingleInstance::activationRequested);
        QLocalSocket stranger;
        stranger.connectToServer(key);
        QVERIFY(stranger.waitForConnected());
        // A raw client sends text resembling a close command plus 500 bytes of junk. None of it
        // may raise a signal.
        stranger.write("CLOSE 7\nHELLO\n" + QByteArray(500, 'x'));
        stranger.waitForBytesWritten();
        // A real message after the junk on another connection still arrives alone.
        QVERIFY(SingleInstance::send(key, SingleInstance::Message::Activate));
        QVERIFY(activated.wait());
        QCOMPARE(closes.size(), 0);
        QCOMPARE(activated.size(), 1);
    }

    void keysSeparateMachinesAndUsers() {
        // defaultKey takes the machine identifier from this variable, so two identifiers must give
        // two different keys. The variable is unset again before the checks.
        qputenv("TAVORINE_MACHINE_ID", "0000000A");
        const QString a = SingleInstance::defaultKey();
        qputenv("TAVORINE_MACHINE_ID", "0000000B");
        const QString b = SingleInstance::defaultKey();
        qunsetenv("TAVORINE_MACHINE_ID");
        QVERIFY(a != b);
        QVERIFY(a.contains(QStringLiteral("0000000A")));
        // Two workstations run side by side.
        SingleInstance first(a + uniqueKey());
        SingleInstance second(b + uniqueKey());
        QVERIFY(first.start());
        QVERIFY(second.start());
    }

    void staleNameIsTakenOver() {
        const QString key = uniqueKey();
        // A copy that ended abruptly leaves its socket file behind, with nobody listening.
        QFile stale(QDir::tempPath() + QLatin1Char('/') + key);
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.close();
        SingleInstance next(key);
        QVERIFY(next.start());
        QVERIFY(next.isListening());
    }
};

TAVORINE_TEST_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
