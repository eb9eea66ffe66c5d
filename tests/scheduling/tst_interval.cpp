/*
 * Tests BrFormat's twelve-hour date-time text, the period title built by PreencherTitulo, the
 * interval helpers that fill and repair the start and end of an MDateTime, and the schedule icons.
 * make builds a record field by field, and show prints it as "date time / date time", where an
 * invalid date or time prints as empty, so every expectation names all four fields. kNow carries
 * nonzero seconds, so the defaults must drop them.
 */
#include "core/brformat.h"
#include "scheduling/interval.h"
#include "scheduling/scheduleimages.h"

#include "support/testmain.h"

// Registering the type lets a QTest data column carry an MDateTime.
Q_DECLARE_METATYPE(MDateTime)

namespace {

MDateTime make(QDate d1, QTime t1, QDate d2, QTime t2) {
    MDateTime r;
    r.DataInicial = d1;
    r.HoraInicial = t1;
    r.DataFinal = d2;
    r.HoraFinal = t2;
    return r;
}

// show prints minutes only, so seconds never appear in the compared text.
QString show(const MDateTime& r) {
    return r.DataInicial.toString("yyyy-MM-dd") + " " + r.HoraInicial.toString("HH:mm") + " / " +
           r.DataFinal.toString("yyyy-MM-dd") + " " + r.HoraFinal.toString("HH:mm");
}

const QDate kDay(2020, 12, 24);
const QDateTime kNow(QDate(2021, 3, 5), QTime(10, 42, 37));

} // namespace

class TestInterval : public QObject {
    Q_OBJECT

private slots:
    // Midnight prints as 12:00 AM, 12:30 as 12:30 PM, and seconds are dropped; an invalid moment
    // gives an empty string.
    void twelveHourClock_data() {
        QTest::addColumn<QDateTime>("moment");
        QTest::addColumn<QString>("text");
        QTest::newRow("afternoon") << QDateTime(kDay, QTime(14, 0)) << "02:00 PM de 24/12/2020";
        QTest::newRow("morning") << QDateTime(kDay, QTime(9, 5)) << "09:05 AM de 24/12/2020";
        QTest::newRow("midnight") << QDateTime(kDay, QTime(0, 0)) << "12:00 AM de 24/12/2020";
        QTest::newRow("noon") << QDateTime(kDay, QTime(12, 30)) << "12:30 PM de 24/12/2020";
        QTest::newRow("last minute")
            << QDateTime(kDay, QTime(23, 59, 59)) << "11:59 PM de 24/12/2020";
        QTest::newRow("invalid") << QDateTime() << QString();
    }
    void twelveHourClock() {
        QFETCH(QDateTime, moment);
        QFETCH(QString, text);
        QCOMPARE(BrFormat::dateTime12(moment), text);
    }

    void periodTitle() {
        const MDateTime r = make(kDay, QTime(8, 0), kDay.addDays(1), QTime(14, 0));
        QCOMPARE(PreencherTitulo(r),
                 "Período de 08:00 AM de 24/12/2020 até 02:00 PM de 25/12/2020");
    }

    // The defaults run from now, with seconds zeroed, to 23:59 of the same day. The Board source
    // moves both ends to the whole given day and stores the code. The Consultations source moves
    // only the start date and keeps the start time and the end.
    void openDefaults() {
        QCOMPARE(show(interval::openDefaults(kNow)), "2021-03-05 10:42 / 2021-03-05 23:59");
        QCOMPARE(interval::openDefaults(kNow).HoraInicial.second(), 0);
        MDateTime fromBoard = interval::openDefaults(kNow);
        interval::applyStart(fromBoard, interval::StartSource::Board, "000007", kDay);
        QCOMPARE(show(fromBoard), "2020-12-24 00:00 / 2020-12-24 23:59");
        QCOMPARE(fromBoard.Codigo, "000007");
        MDateTime fromConsultations = interval::openDefaults(kNow);
        interval::applyStart(fromConsultations, interval::StartSource::Consultations, "000003",
                             kDay);
        QCOMPARE(show(fromConsultations), "2020-12-24 10:42 / 2021-03-05 23:59");
    }

    // restoreInvertedEnd returns true when the end comes before the start, and then sets the end
    // equal to the start. It compares by minute, so two times in the same minute count as no
    // inversion. An empty end time leaves nothing to compare.
    void editorWrite_data() {
        QTest::addColumn<MDateTime>("record");
        QTest::addColumn<bool>("restored");
        QTest::addColumn<QString>("after");
        QTest::newRow("end before start, same day")
            << make(kDay, QTime(10, 0), kDay, QTime(9, 0)) << true
            << "2020-12-24 10:00 / 2020-12-24 10:00";
        QTest::newRow("end date before start")
            << make(kDay, QTime(10, 0), kDay.addDays(-1), QTime(23, 0)) << true
            << "2020-12-24 10:00 / 2020-12-24 10:00";
        QTest::newRow("same minute, seconds apart")
            << make(kDay, QTime(10, 0, 40), kDay, QTime(10, 0, 10)) << false
            << "2020-12-24 10:00 / 2020-12-24 10:00";
        QTest::newRow("later end kept") << make(kDay, QTime(10, 0), kDay.addDays(1), QTime(8, 0))
                                        << false << "2020-12-24 10:00 / 2020-12-25 08:00";
        QTest::newRow("empty end time: nothing to compare")
            << make(kDay, QTime(10, 0), kDay, QTime()) << false << "2020-12-24 10:00 / 2020-12-24 ";
    }
    void editorWrite() {
        QFETCH(MDateTime, record);
        QFETCH(bool, restored);
        QFETCH(QString, after);
        QCOMPARE(interval::restoreInvertedEnd(record), restored);
        QCOMPARE(show(record), after);
    }

    // Empty fields are filled before the record is stored. An empty start takes now, an empty end
    // date or time takes the start's, and an end date earlier than the start becomes the start
    // date. An end that is not after the start becomes the start plus one minute, so 23:59 carries
    // to 00:00 of the next day, even at year end.
    void beforePost_data() {
        QTest::addColumn<MDateTime>("record");
        QTest::addColumn<QString>("after");
        QTest::newRow("all empty") << make({}, {}, {}, {}) << "2021-03-05 10:42 / 2021-03-05 10:43";
        QTest::newRow("empty end time") << make(kDay, QTime(9, 0), kDay.addDays(2), {})
                                        << "2020-12-24 09:00 / 2020-12-26 09:00";
        QTest::newRow("end date earlier") << make(kDay, QTime(9, 0), kDay.addDays(-3), QTime(11, 0))
                                          << "2020-12-24 09:00 / 2020-12-24 11:00";
        QTest::newRow("equal start and end")
            << make(kDay, QTime(9, 0), kDay, QTime(9, 0)) << "2020-12-24 09:00 / 2020-12-24 09:01";
        QTest::newRow("23:59 carries into the next day")
            << make(kDay, QTime(23, 59), kDay, QTime(23, 59))
            << "2020-12-24 23:59 / 2020-12-25 00:00";
        QTest::newRow("year end carries too")
            << make(QDate(2020, 12, 31), QTime(23, 59), {}, QTime(8, 0))
            << "2020-12-31 23:59 / 2021-01-01 00:00";
        QTest::newRow("valid interval kept")
            << make(kDay, QTime(8, 0), kDay, QTime(18, 0)) << "2020-12-24 08:00 / 2020-12-24 18:00";
    }
    void beforePost() {
        QFETCH(MDateTime, record);
        QFETCH(QString, after);
        interval::beforePost(record, kNow);
        QCOMPARE(show(record), after);
    }

    // Indices 1 to 4 give 16x16 images with a visible pixel at the centre or near the top; indices
    // 0 and 5 give null images.
    void images() {
        for (int index : {1, 2, 3, 4}) {
            const QImage image = scheduleImage(index);
            QCOMPARE(image.size(), QSize(16, 16));
            QVERIFY2(image.pixelColor(8, 8).alpha() > 0 || image.pixelColor(8, 3).alpha() > 0,
                     qPrintable(QString::number(index)));
        }
        // Free and blocked clocks, and the two professionals, differ.
        QVERIFY(scheduleImage(2) != scheduleImage(3));
        QVERIFY(scheduleImage(1) != scheduleImage(4));
        QVERIFY(scheduleImage(0).isNull());
        QVERIFY(scheduleImage(5).isNull());
    }
};

TAVORINE_TEST_MAIN(TestInterval)
#include "tst_interval.moc"
