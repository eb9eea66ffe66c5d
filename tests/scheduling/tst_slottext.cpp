/*
 * Tests slottext, which formats two times as "hh:mm a hh:mm" without seconds (empty when either is
 * invalid) and parses such a text back into its start and end.
 */
#include "scheduling/slottext.h"

#include "support/testmain.h"

class TestSlotText : public QObject {
    Q_OBJECT

private slots:
    void roundTrip_data() {
        QTest::addColumn<QTime>("start");
        QTest::addColumn<QTime>("end");
        QTest::addColumn<QString>("text");
        QTest::newRow("morning") << QTime(8, 0) << QTime(12, 0) << "08:00 a 12:00";
        QTest::newRow("minutes, seconds dropped")
            << QTime(13, 5, 59) << QTime(17, 45) << "13:05 a 17:45";
        QTest::newRow("no start") << QTime() << QTime(12, 0) << QString();
        QTest::newRow("no end") << QTime(8, 0) << QTime() << QString();
    }
    void roundTrip() {
        QFETCH(QTime, start);
        QFETCH(QTime, end);
        QFETCH(QString, text);
        QCOMPARE(slottext::make(start, end), text);
        // An empty text has nothing to parse back.
        if (text.isEmpty())
            return;
        // The start is compared without its seconds, so 13:05:59 must come back as 13:05.
        QCOMPARE(slottext::start(text), QTime(start.hour(), start.minute()));
        QCOMPARE(slottext::end(text), end);
    }
    void notASlotText() {
        // Each text here breaks the format in a different way, for example a wrong separator or a
        // short or non-numeric time. At least one of start and end must come back invalid.
        for (const QString& text : {QString(), QStringLiteral("08:00-12:00"),
                                    QStringLiteral("08:00 a 1"), QStringLiteral("xx:00 a 12:00")})
            QVERIFY2(!slottext::start(text).isValid() || !slottext::end(text).isValid(),
                     qPrintable(text));
    }
};

TAVORINE_TEST_MAIN(TestSlotText)
#include "tst_slottext.moc"
