/*
 * Checks the Brazilian date, number and money helpers with an English default locale, so every
 * result must come from the helpers' own Portuguese rules. Data-driven slots pair each _data table
 * with a slot that fetches its columns: date patterns, scaled integers, money parsing, splitting a
 * total across parts and amounts in words. The remaining slots assert single calls directly. Money
 * is compared as whole cents throughout.
 */
#include "core/brformat.h"
#include "core/money.h"

#include "support/testmain.h"

class TestBrFormat : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // The machine's locale must not matter.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    // Most rows format the same moment, 7 March 2026 at 14:05:09.042, with a Qt-style pattern.
    void dates_data() {
        QTest::addColumn<QDateTime>("value");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("expected");
        const QDateTime dt(QDate(2026, 3, 7), QTime(14, 5, 9, 42));
        QTest::newRow("short date") << dt << "dd/MM/yyyy"
                                    << "07/03/2026";
        QTest::newRow("long date")
            << dt << BrFormat::longDateFormat() << QString::fromUtf8("sábado, 7 de março de 2026");
        QTest::newRow("month names") << dt << "MMM/MMMM" << QString::fromUtf8("mar/março");
        // 14 December 2026 is a Monday.
        QTest::newRow("day names") << QDateTime(QDate(2026, 12, 14), QTime(0, 0)) << "ddd dddd"
                                   << "seg segunda-feira";
        QTest::newRow("time") << dt << "hh:mm"
                              << "14:05";
        QTest::newRow("long time") << dt << "hh:mm:ss.zzz"
                                   << "14:05:09.042";
        QTest::newRow("twelve hours") << dt << "h:mm AP"
                                      << "2:05 PM";
        // Text inside single quotes is copied as is, so the h after HH is a letter, not an hour.
        QTest::newRow("quoted a is text") << dt << "d 'das' HH'h'"
                                          << "7 das 14h";
        // Two quotes inside a quoted run give one apostrophe.
        QTest::newRow("quote in text") << dt << "'d''água' yy"
                                       << "d'água 26";
    }
    void dates() {
        QFETCH(QDateTime, value);
        QFETCH(QString, pattern);
        QFETCH(QString, expected);
        QCOMPARE(BrFormat::format(value, pattern), expected);
    }

    void fixedHelpers() {
        QCOMPARE(BrFormat::date(QDate(2026, 1, 2)), QStringLiteral("02/01/2026"));
        // An invalid date formats as an empty string.
        QCOMPARE(BrFormat::date(QDate()), QString());
        QCOMPARE(BrFormat::time(QTime(8, 0)), QStringLiteral("08:00"));
        QCOMPARE(BrFormat::dateTime(QDateTime(QDate(2026, 1, 2), QTime(8, 30))),
                 QStringLiteral("02/01/2026 08:30"));
        // Day numbers run from Sunday as 1 to Saturday as 7.
        QCOMPARE(BrFormat::longDayName(1), QStringLiteral("domingo"));
        QCOMPARE(BrFormat::shortDayName(7), QString::fromUtf8("sáb"));
        QCOMPARE(BrFormat::sundayFirst(QDate(2026, 12, 13)), 1); // a Sunday
        QCOMPARE(BrFormat::sundayFirst(QDate(2026, 12, 19)), 7); // a Saturday
    }

    void numbers_data() {
        QTest::addColumn<qint64>("units");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("expected");
        // units are divided by 10 to the power decimals, with dots grouping thousands: 123456 at 2
        // decimals is 1.234,56.
        QTest::newRow("zero") << qint64(0) << 2 << "0,00";
        QTest::newRow("cents") << qint64(5) << 2 << "0,05";
        QTest::newRow("thousands") << qint64(123456) << 2 << "1.234,56";
        QTest::newRow("millions") << qint64(123456789) << 0 << "123.456.789";
        QTest::newRow("negative") << qint64(-100000) << 2 << "-1.000,00";
        // The lowest qint64 must come out whole, although its negation does not fit in qint64.
        QTest::newRow("lowest") << std::numeric_limits<qint64>::min() << 2
                                << "-92.233.720.368.547.758,08";
    }
    void numbers() {
        QFETCH(qint64, units);
        QFETCH(int, decimals);
        QFETCH(QString, expected);
        QCOMPARE(BrFormat::scaled(units, decimals), expected);
    }

    void doubleNumbers() {
        QCOMPARE(BrFormat::number(1234.5, 2), QStringLiteral("1.234,50"));
        // 0,125 rounds up to 0,13; -0,004 rounds to zero and loses its sign.
        QCOMPARE(BrFormat::number(0.125, 2), QStringLiteral("0,13"));
        QCOMPARE(BrFormat::number(-0.004, 2), QStringLiteral("0,00"));
        QCOMPARE(BrFormat::money(Money::fromCents(123456)), QStringLiteral("R$ 1.234,56"));
    }

    void parsing() {
        // Two-digit years: 26 reads as 2026 and 45 as 1945.
        QCOMPARE(BrFormat::parseDate(QStringLiteral("7/3/2026")), QDate(2026, 3, 7));
        QCOMPARE(BrFormat::parseDate(QStringLiteral("07/03/26")), QDate(2026, 3, 7));
        QCOMPARE(BrFormat::parseDate(QStringLiteral("07/03/45")), QDate(1945, 3, 7));
        // Impossible dates and year-first order are both rejected.
        QVERIFY(!BrFormat::parseDate(QStringLiteral("31/02/2026")).isValid());
        QVERIFY(!BrFormat::parseDate(QStringLiteral("2026-03-07")).isValid());
        QCOMPARE(BrFormat::parseTime(QStringLiteral("8:05")), QTime(8, 5));
        QVERIFY(!BrFormat::parseTime(QStringLiteral("25:00")).isValid());
        // A dot groups thousands and a comma marks decimals; the reverse order is rejected.
        QCOMPARE(BrFormat::parseNumber(QStringLiteral("1.234,5")), std::optional<double>(1234.5));
        QCOMPARE(BrFormat::parseNumber(QStringLiteral("12,25")), std::optional<double>(12.25));
        QVERIFY(!BrFormat::parseNumber(QStringLiteral("1,234.5")));
        QVERIFY(!BrFormat::parseNumber(QStringLiteral("abc")));
    }

    void moneyParse_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("cents");
        QTest::addColumn<bool>("valid");
        // Without a comma the text is whole reais: 1234 is 123400 cents.
        QTest::newRow("plain") << "1234" << qint64(123400) << true;
        QTest::newRow("grouped") << "R$ 1.234,56" << qint64(123456) << true;
        QTest::newRow("one decimal") << "10,5" << qint64(1050) << true;
        QTest::newRow("negative") << "-0,01" << qint64(-1) << true;
        // Every group after the first dot must have three digits.
        QTest::newRow("bad group") << "1.23,00" << qint64(0) << false;
        // More than two decimals is refused rather than rounded.
        QTest::newRow("three decimals") << "1,234" << qint64(0) << false;
        QTest::newRow("letters") << "12a" << qint64(0) << false;
        QTest::newRow("empty") << "" << qint64(0) << false;
        QTest::newRow("dangling comma") << "5," << qint64(0) << false;
    }
    void moneyParse() {
        QFETCH(QString, text);
        QFETCH(qint64, cents);
        QFETCH(bool, valid);
        const std::optional<Money> m = Money::parse(text);
        QCOMPARE(m.has_value(), valid);
        if (valid)
            QCOMPARE(m->cents(), cents);
    }

    void moneyArithmetic() {
        // Each value is rounded to cents on creation, so 0,1 + 0,2 is exactly 30 cents.
        const Money a = Money::fromReais(0.1);
        const Money b = Money::fromReais(0.2);
        QCOMPARE((a + b).cents(), qint64(30));
        // 2.675 is stored as a double just below it, yet it still rounds away from zero to 268
        // cents, and -2.675 to -268.
        QCOMPARE(Money::fromReais(2.675).cents(), qint64(268));
        QCOMPARE(Money::fromReais(-2.675).cents(), qint64(-268));
        QCOMPARE((a * 3 - b).toString(), QStringLiteral("0,10"));
        QVERIFY(a < b);
    }

    // Splits never gain or lose a cent; leftovers go to the first parts, payments fill the
    // parts in order.
    void moneySplit_data() {
        QTest::addColumn<qint64>("total");
        QTest::addColumn<int>("parts");
        QTest::addColumn<qint64>("paid");
        QTest::addColumn<QList<qint64>>("shares");
        QTest::addColumn<QList<qint64>>("paidShares");
        QTest::newRow("even") << qint64(30000) << 3 << qint64(0)
                              << QList<qint64>{10000, 10000, 10000} << QList<qint64>{0, 0, 0};
        // 10000 over three parts: the leftover cent goes to the first part (3334, 3333, 3333).
        // Then 5000 paid fills 3334, leaving 1666 for the second part.
        QTest::newRow("odd cents")
            << qint64(10000) << 3 << qint64(5000) << QList<qint64>{3334, 3333, 3333}
            << QList<qint64>{3334, 1666, 0};
        // 101 over three parts leaves two spare cents, one each for the first two parts.
        QTest::newRow("two leftovers") << qint64(101) << 3 << qint64(101)
                                       << QList<qint64>{34, 34, 33} << QList<qint64>{34, 34, 33};
        // Overpayment: whatever exceeds the earlier parts lands on the last part, so 150 paid
        // becomes 50 and 100.
        QTest::newRow("overpaid") << qint64(100) << 2 << qint64(150) << QList<qint64>{50, 50}
                                  << QList<qint64>{50, 100};
        // A negative total puts the extra cent on the first part as well.
        QTest::newRow("refund") << qint64(-100) << 3 << qint64(0) << QList<qint64>{-34, -33, -33}
                                << QList<qint64>{0, 0, 0};
        QTest::newRow("one part") << qint64(8001) << 1 << qint64(5000) << QList<qint64>{8001}
                                  << QList<qint64>{5000};
        // Zero parts give empty lists rather than an error.
        QTest::newRow("no parts") << qint64(100) << 0 << qint64(0) << QList<qint64>{}
                                  << QList<qint64>{};
    }
    void moneySplit() {
        QFETCH(qint64, total);
        QFETCH(int, parts);
        QFETCH(qint64, paid);
        QFETCH(QList<qint64>, shares);
        QFETCH(QList<qint64>, paidShares);
        const QList<Money> split = splitEvenly(Money::fromCents(total), parts);
        QList<qint64> got;
        for (const Money& m : split)
            got << m.cents();
        QCOMPARE(got, shares);
        QList<qint64> gotPaid;
        for (const Money& m : fillInOrder(Money::fromCents(paid), split))
            gotPaid << m.cents();
        QCOMPARE(gotPaid, paidShares);
    }

    // The amount in words of receipts.
    void amountInWords_data() {
        QTest::addColumn<qint64>("cents");
        QTest::addColumn<QString>("words");
        // Negative amounts give an empty string. After millions, 'e' joins a round group (cem,
        // mil) while a comma comes before a group with more words (cento e vinte e três).
        const QList<std::pair<qint64, const char*>> cases = {
            {1, "um centavo"},
            {100, "um real"},
            {10000, "cem reais"},
            {110000, "mil e cem reais"},
            {123456, "mil duzentos e trinta e quatro reais e cinquenta e seis centavos"},
            {200500, "dois mil e cinco reais"},
            {100000000, "um milhão de reais"},
            {120030000, "um milhão, duzentos mil e trezentos reais"},
            {200000001, "dois milhões de reais e um centavo"},
            {0, "zero reais"},
            {-1, ""},
            {1999, "dezenove reais e noventa e nove centavos"},
            {10100, "cento e um reais"},
            {11500, "cento e quinze reais"},
            {100000, "mil reais"},
            {2100000, "vinte e um mil reais"},
            {100100000, "um milhão e mil reais"},
            {100010000, "um milhão e cem reais"},
            {100012300, "um milhão, cento e vinte e três reais"},
            {300000000000, "três bilhões de reais"},
        };
        // Each row is named after its expected words, so the -1 row has an empty name.
        for (const auto& [cents, words] : cases)
            QTest::newRow(words) << cents << QString::fromUtf8(words);
    }
    void amountInWords() {
        QFETCH(qint64, cents);
        QFETCH(QString, words);
        QCOMPARE(valorPorExtenso(Money::fromCents(cents)), words);
    }
};

TAVORINE_TEST_MAIN(TestBrFormat)
#include "tst_brformat.moc"
