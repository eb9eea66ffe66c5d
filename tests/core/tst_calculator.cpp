#include "core/calculator.h"

#include "support/testmain.h"

namespace {

// Keys as typed: digits , + - * / = % as on the keyboard; C (clear), E (clear entry),
// B (backspace), N (±), R (√), S (memory store), M (memory recall), P (memory add).
Calculator typed(const QString& keys) {
    Calculator c;
    for (QChar k : keys) {
        switch (k.unicode()) {
        case 'C':
            c.clear();
            break;
        case 'E':
            c.clearEntry();
            break;
        case 'B':
            c.backspace();
            break;
        case 'N':
            c.negate();
            break;
        case 'R':
            c.squareRoot();
            break;
        case 'S':
            c.memoryStore();
            break;
        case 'M':
            c.memoryRecall();
            break;
        case 'P':
            c.memoryAdd();
            break;
        default:
            if (!c.key(k))
                qFatal("key not taken: %s", qPrintable(QString(k)));
        }
    }
    return c;
}

} // namespace

class TestCalculator : public QObject {
    Q_OBJECT

private slots:
    void keys_data() {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("display");
        QTest::newRow("decimal sum") << "0,1+0,2="
                                     << "0,3";
        QTest::newRow("repeated equals") << "5+3=="
                                         << "11";
        QTest::newRow("new number, last operation") << "5+3=10="
                                                    << "13";
        QTest::newRow("share of the first operand") << "200+10%="
                                                    << "220";
        QTest::newRow("discount") << "200-10%="
                                  << "180";
        QTest::newRow("hundredths when multiplying") << "200*10%="
                                                     << "20";
        QTest::newRow("in the order typed") << "2+3*4="
                                            << "20";
        QTest::newRow("operator replaced") << "8+-2="
                                           << "6";
        QTest::newRow("operand repeated") << "5+="
                                          << "10";
        QTest::newRow("division by zero") << "7/0="
                                          << "Não é possível dividir por zero";
        QTest::newRow("next key after an error") << "7/0=4+1="
                                                 << "5";
        QTest::newRow("root of a negative") << "9NR"
                                            << "Entrada inválida";
        QTest::newRow("root") << "2R"
                              << "1,4142135623731";
        QTest::newRow("overflow") << "999999999999999*10="
                                  << "Estouro";
        QTest::newRow("thousands while typing") << "1234567,50"
                                                << "1.234.567,50";
        QTest::newRow("keypad decimal key") << "3.5*2="
                                            << "7";
        QTest::newRow("backspace") << "123BB"
                                   << "1";
        QTest::newRow("backspace to zero") << "5B"
                                           << "0";
        QTest::newRow("clear entry keeps the operation") << "10+7E3="
                                                         << "13";
        QTest::newRow("negative entry") << "12N+2="
                                        << "-10";
        QTest::newRow("at most fifteen digits") << "1234567890123456789"
                                                << "123.456.789.012.345";
        QTest::newRow("memory") << "12S C 3+M="
                                << "15";
        QTest::newRow("memory add") << "2S3P C M"
                                    << "5";
        QTest::newRow("division") << "10/4="
                                  << "2,5";
        QTest::newRow("thirds") << "1/3="
                                << "0,333333333333333";
    }
    void keys() {
        QFETCH(QString, keys);
        QFETCH(QString, display);
        QCOMPARE(typed(QString(keys).remove(QLatin1Char(' '))).display(), display);
    }

    // Pasting takes Brazilian numbers, with or without the currency; anything else is refused.
    void paste_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("display");
        QTest::newRow("thousands") << "1.234,56"
                                   << "1.234,56";
        QTest::newRow("currency") << "R$ 10,00"
                                  << "10";
        QTest::newRow("negative currency") << "-R$ 3,50"
                                           << "-3,5";
        QTest::newRow("plain") << " 42 "
                               << "42";
        QTest::newRow("two numbers") << "1 2"
                                     << "Entrada inválida";
        QTest::newRow("text") << "abc"
                              << "Entrada inválida";
        QTest::newRow("foreign decimal point") << "1,234.56"
                                               << "Entrada inválida";
    }
    void paste() {
        QFETCH(QString, text);
        QFETCH(QString, display);
        Calculator c;
        QCOMPARE(c.paste(text), !display.startsWith(QLatin1String("Entrada")));
        QCOMPARE(c.display(), display);
        if (!c.hasError()) {
            c.key('*');
            c.key('2');
            c.key('=');
            QCOMPARE(c.value().value_or(0), Calculator::parse(text).value_or(0) * 2);
        }
    }

    void pendingAndStart() {
        Calculator c;
        c.setValue(1234.5);
        QCOMPARE(c.display(), QStringLiteral("1.234,5"));
        c.key('+');
        QCOMPARE(c.pending(), QStringLiteral("1.234,5 +"));
        c.key('1');
        c.key('=');
        QCOMPARE(c.display(), QStringLiteral("1.235,5"));
        QVERIFY(c.pending().isEmpty());
    }
};

TAVORINE_TEST_MAIN(TestCalculator)
#include "tst_calculator.moc"
