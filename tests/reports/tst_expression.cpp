/*
 * Tests the report expression engine and its value formatting: expressions are parsed, checked for
 * syntax errors, evaluated against one fixed row and printed through formatValue. Context supplies
 * the row's fields and the page and date system values, and rowContext fills it fresh for each
 * evaluation. The tests also cover names(), which lists the names an expression reads, and
 * Accumulator, which builds group totals. Each data-driven slot gets its rows from its _data twin
 * through QFETCH.
 */
#include "core/money.h"
#include "reports/engine/expression.h"

#include "support/testmain.h"

#include <QDate>
#include <QHash>

using namespace report;

namespace {

// Fields of one row and the system values of a fixed moment.
class Context : public ExpressionContext {
public:
    // Keys must be stored in lower case, because field() lowercases the name it is asked for, so
    // "Nome", "NOME" and "nome" all reach one entry.
    QHash<QString, QVariant> fields;
    // std::nullopt means the name is unknown, while a present key holding a null QVariant, as
    // "vazio" does, is a known but empty field; the tests check both cases.
    std::optional<QVariant> field(const QString& name) const override {
        const auto it = fields.constFind(name.toLower());
        if (it == fields.constEnd())
            return std::nullopt;
        return *it;
    }
    // System values are fixed so that Today, Now, Age and Page give the same result on every run;
    // the fixed day falls one day before the birthday stored in "nascimento".
    std::optional<QVariant> system(const QString& name) const override {
        const QString n = name.toLower();
        if (n == QLatin1String("page"))
            return QVariant(3);
        if (n == QLatin1String("date"))
            return QVariant(QDate(2026, 12, 14));
        if (n == QLatin1String("now"))
            return QVariant(QDateTime(QDate(2026, 12, 14), QTime(9, 30)));
        return std::nullopt;
    }
};

// Keys hold spaces and dots so that bracketed and dotted names in expressions must resolve as one
// whole key.
Context rowContext() {
    Context c;
    c.fields.insert(QStringLiteral("nome"), QStringLiteral("Maria da Silva"));
    c.fields.insert(QStringLiteral("pac_nome"), QStringLiteral("  João  "));
    c.fields.insert(QStringLiteral("valor"), 12.34);
    c.fields.insert(QStringLiteral("qtd"), 3);
    c.fields.insert(QStringLiteral("nascimento"), QDate(1980, 12, 15));
    // A field that exists but holds a null value, unlike a name the row lacks.
    c.fields.insert(QStringLiteral("vazio"), QVariant());
    c.fields.insert(QStringLiteral("data de pagamento"), QDate(2026, 1, 5));
    c.fields.insert(QStringLiteral("etiq.cidade"), QStringLiteral("Curitiba"));
    c.fields.insert(QStringLiteral("cpf"), QStringLiteral("12345678901"));
    // A decimal column some drivers hand over as text.
    c.fields.insert(QStringLiteral("valortexto"), QStringLiteral("10.50"));
    return c;
}

} // namespace

class TestExpression : public QObject {
    Q_OBJECT

private slots:
    // Each expression printed as it is (formatValue with no format).
    void values_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("printed");
        // The expression text doubles as the row's name, so a failure report shows the expression
        // that failed.
        auto row = [](const char* text, const QString& printed) {
            QTest::newRow(text) << QString::fromUtf8(text) << printed;
        };
        row("12", "12");
        // Input takes a dot for decimals, while the printed value uses a decimal comma.
        row("1.5", "1,5");
        // Inside a literal a doubled quote stands for one quote, in both the single-quoted and
        // double-quoted forms.
        row("'it''s'", "it's");
        row("\"dup\"\"q\"", "dup\"q");
        // Booleans print as Sim and Não, and Null prints as empty text.
        row("True", "Sim");
        row("Null", "");
        row("1 + 2 * 3", "7");
        row("(1 + 2) * 3", "9");
        // Subtraction groups from the left: (10 - 4) - 3 gives 3, where 10 - (4 - 3) would give 9.
        row("10 - 4 - 3", "3");
        row("-2 * -3", "6");
        // Division that does not come out even gives a fraction, while 8 / 2 stays the whole
        // number 4 and dividing by zero gives null.
        row("7 / 2", "3,5");
        row("8 / 2", "4");
        row("1 / 0", "");
        // The sum prints as 0,3, without the binary remainder that plain double addition would
        // show.
        row("0.1 + 0.2", "0,3");
        // When one side is text, + joins the two sides instead of adding them.
        row("'a' + 1", "a1");
        row("1 + 2 = 3", "Sim");
        row("2 < 1 Or 1 <= 1 And Not False", "Sim");
        row("'abc' < 'abd'", "Sim");
        // Null equals Null, yet a null field compared with <> Null gives Não, so null is treated
        // as one value.
        row("Null = Null", "Sim");
        row("Vazio <> Null", "Não");
        row("If(Qtd > 2, 'muitos', 'poucos')", "muitos");
        // A null condition counts as false and selects the third argument.
        row("If(Vazio, 'sim', 'não')", "não");
        row("Upper(Nome)", "MARIA DA SILVA");
        row("Lower('ABC')", "abc");
        row("Trim(PAC_NOME)", "João");
        row("Left(Nome, 5)", "Maria");
        row("Right(Nome, 5)", "Silva");
        // Positions count from 1: Copy starts at the seventh character and takes two.
        row("Copy(Nome, 7, 2)", "da");
        row("Mid(Nome, 10)", "Silva");
        // A start beyond the end gives empty text, not an error.
        row("Copy(Nome, 99, 2)", "");
        row("Length(Nome)", "14");
        row("Replace(Nome, 'a', 'o')", "Morio do Silvo");
        row("Str(Valor)", "12,34");
        row("Format(Valor, 'money')", "R$ 12,34");
        row("Format(CPF, 'cpf')", "123.456.789-01");
        row("FormatDate(Nascimento, 'dd/MM/yyyy')", "15/12/1980");
        row("FormatDate(Nascimento, \"d 'de' MMMM\")", "15 de dezembro");
        row("Year(Nascimento)", "1980");
        // Month 12 plus day 15 gives 27.
        row("Month(Nascimento) + Day(Nascimento)", "27");
        row("DayOfWeek(Nascimento)", "2"); // a Monday, counted from Sunday = 1
        row("Age(Nascimento)", "45");      // the birthday is tomorrow
        row("Today()", "14/12/2026");
        row("Now()", "14/12/2026 09:30");
        // Adding a whole number to a date moves it forward by that many days, here across a year
        // end.
        row("Nascimento + 17", "01/01/1981");
        // Subtracting two dates gives the number of days between them.
        row("Date - Nascimento", "16800");
        row("IsEmpty(Vazio) And IsEmpty('  ') And Not IsEmpty(Nome)", "Sim");
        row("Coalesce(Vazio, '', 'terceiro')", "terceiro");
        row("Money(Valor) * 3", "R$ 37,02");
        // 10 / 3 as money rounds to whole cents: 3.333… becomes 3,33.
        row("Money(10) / 3", "R$ 3,33");
        // Text with a thousands dot and a decimal comma becomes money, and adding 0.01 keeps the
        // money type and its symbol.
        row("Money('1.234,56') + 0.01", "R$ 1.234,57");
        row("ValorPorExtenso(Money('1.234,56'))",
            "mil duzentos e trinta e quatro reais e cinquenta e seis centavos");
        row("ValorPorExtenso(2)", "dois reais");
        // A value that is not a number has no spoken form and prints empty.
        row("ValorPorExtenso(Nome)", "");
        // 2.345 has no exact binary form, yet the test expects 2,35, so rounding follows the
        // decimal digits.
        row("Round(2.345, 2)", "2,35");
        // Halves round away from zero: -2.5 becomes -3.
        row("Round(-2.5)", "-3");
        row("[Data de pagamento]", "05/01/2026");
        row("Etiq.Cidade", "Curitiba");
        row("Page", "3");
        row("nome + ' (' + Page + ')'", "Maria da Silva (3)");
        // Unknown names parse without error; they evaluate to null, and so does any operation or
        // function applied to them.
        row("Desconhecido", "");
        row("Desconhecido + 1", "");
        row("Upper(Desconhecido)", "");
        row("Nome * 2", "");
        // The smallest 64-bit integer is reached by subtracting 1, since its literal would not
        // fit; negating it, or adding 1 to the largest value, overflows and gives null.
        row("-9223372036854775807 - 1", "-9223372036854775808");
        row("-(-9223372036854775807 - 1)", "");
        row("9223372036854775807 + 1", "");
        // A text column that holds a decimal is read as a number for *: 10.50 × 2 = 21.
        row("ValorTexto * 2", "21");
        row("ValorTexto + 1", "10.501"); // + joins a text
        row("Format(ValorTexto, 'money')", "R$ 10,50");
        // Texts that would grow without bound come out empty.
        QString growing = QStringLiteral("'aaaaaaaaaa'");
        // Each level multiplies the length by ten, so seven levels over 10 characters would reach
        // 100,000,000 characters; the expected length of 0 shows the result came out empty.
        for (int i = 0; i < 7; ++i)
            growing = QStringLiteral("Replace(%1, 'a', 'aaaaaaaaaa')").arg(growing);
        QTest::newRow("replace grows too much") << "Length(" + growing + ")"
                                                << "0";
        QTest::newRow("replace grows a little") << "Length(Replace('aaa', 'a', 'bb'))"
                                                << "6";
    }
    void values() {
        QFETCH(QString, text);
        QFETCH(QString, printed);
        QString error;
        const Expression expression = Expression::parse(text, &error);
        QVERIFY2(expression.valid(), qPrintable(error));
        // An empty format prints the value as it is.
        QCOMPARE(formatValue(expression.evaluate(rowContext()), QString()), printed);
    }

    // A syntax error names the position (from 1) and nothing evaluates.
    void syntaxErrors_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("position");
        // Positions count from 1, and an expression that ends too soon points one past its last
        // character: "1 +" has three characters, so the error is at 4.
        QTest::newRow("empty") << "  "
                               << "posição 3";
        QTest::newRow("dangling operator") << "1 +"
                                           << "posição 4";
        // A comma is not a decimal separator in expressions; the error falls on the comma itself.
        QTest::newRow("comma decimal") << "1,5"
                                       << "posição 2";
        // An unclosed parenthesis, quote or bracket is reported where it opens; the colon keeps
        // "posição 1" from also matching positions such as 10.
        QTest::newRow("open parenthesis") << "(1 + 2"
                                          << "posição 1:";
        QTest::newRow("open text") << "'abc"
                                   << "posição 1:";
        QTest::newRow("open bracket") << "[Nome"
                                      << "posição 1:";
        QTest::newRow("stray character") << "Nome ; 1"
                                         << "posição 6";
        // Unknown function names and wrong argument counts are rejected at parse time, not when
        // the expression runs.
        QTest::newRow("unknown function") << "Exec('rm -rf /')"
                                          << "posição 1:";
        QTest::newRow("SQL is not a function") << "Select(1)"
                                               << "posição 1:";
        QTest::newRow("wrong argument count") << "Left('abc')"
                                              << "posição 1:";
        QTest::newRow("two values") << "1 2"
                                    << "posição 3";
        QTest::newRow("reserved word") << "And"
                                       << "posição 1:";
        // Five thousand levels of nesting, or of signs, must stop with the depth message.
        QTest::newRow("nested too deep")
            << QString(5000, '(') + "1" + QString(5000, ')') << "aninhada demais";
        QTest::newRow("signs too deep") << QString(5000, '-') + "1"
                                        << "aninhada demais";
        // Three thousand terms joined by + make 5,999 characters and must hit the length limit.
        QStringList terms(3000, QStringLiteral("1"));
        QTest::newRow("too long") << terms.join('+') << "longa demais";
    }
    void syntaxErrors() {
        QFETCH(QString, text);
        QFETCH(QString, position);
        QString error;
        const Expression expression = Expression::parse(text, &error);
        QVERIFY(!expression.valid());
        QVERIFY2(error.contains(position), qPrintable(error));
        QVERIFY2(error.startsWith(QStringLiteral("Erro na expressão")), qPrintable(error));
        // An expression that failed to parse evaluates to an invalid QVariant instead of running.
        QVERIFY(!expression.evaluate(rowContext()).isValid());
    }

    void namesRead() {
        const Expression expression =
            Expression::parse(QStringLiteral("If(Page = PageCount, [Total geral], nome + Nome)"));
        // Names come out once each, in order of first use and in the spelling of first use: "nome"
        // and "Nome" count as one name. Function names are left out, and the brackets are stripped
        // from bracketed names.
        QCOMPARE(expression.names(), (QStringList{"Page", "PageCount", "Total geral", "nome"}));
    }

    // Totals: money and decimal columns add up to the exact cent; empty values count nothing.
    void totals() {
        // A thousand additions of 0.1 drift away from 100 in plain doubles; the exact R$ 100,00
        // shows the total is kept in exact decimals, and the null value is not counted.
        Accumulator reais;
        for (int i = 0; i < 1000; ++i)
            reais.add(0.1);
        reais.add(QVariant());
        QCOMPARE(reais.count(), 1000);
        QCOMPARE(formatValue(reais.sum(), QStringLiteral("money")), QStringLiteral("R$ 100,00"));
        QCOMPARE(formatValue(reais.sum(), QStringLiteral("number:10")),
                 QStringLiteral("100,000000"));

        Accumulator money;
        money.add(QVariant::fromValue(Money::fromCents(1)));
        money.add(QVariant::fromValue(Money::fromCents(2)));
        // 0.005 joins the money total as one cent, so 1 + 2 + 1 = 4 cents; the average is 4 / 3
        // cents, printed as 1.
        money.add(0.005); // a half cent rounds away from zero when it meets money
        QCOMPARE(money.sum().value<Money>().cents(), 4);
        QCOMPARE(money.average().value<Money>().cents(), 1);
        // The minimum keeps the original double, so comparisons work across money and plain
        // numbers without converting the value that wins.
        QCOMPARE(money.minimum().toDouble(), 0.005);
        QCOMPARE(money.maximum().value<Money>().cents(), 2);

        Accumulator whole;
        // An empty accumulator sums to 0 but has no average, which avoids dividing by a count of
        // zero.
        QCOMPARE(whole.result(Aggregate::Sum).toLongLong(), 0);
        QVERIFY(!whole.result(Aggregate::Average).isValid());
        whole.add(2);
        whole.add(3);
        QCOMPARE(whole.result(Aggregate::Sum).toLongLong(), 5);
        QCOMPARE(formatValue(whole.result(Aggregate::Average), {}), QStringLiteral("2,5"));

        Accumulator texts;
        texts.add(QStringLiteral("b"));
        texts.add(QStringLiteral("a"));
        QCOMPARE(texts.result(Aggregate::Count).toLongLong(), 2);
        // Text values are counted and ordered but have no sum.
        QVERIFY(!texts.sum().isValid());
        QCOMPARE(texts.minimum().toString(), QStringLiteral("a"));
    }

    void formats_data() {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("printed");
        // 1234.565 rounds half up to 1.234,57 even though its binary form lies a little below it.
        QTest::newRow("money from reais") << QVariant(1234.565) << "money"
                                          << "R$ 1.234,57";
        // A negative amount puts its sign after the currency symbol.
        QTest::newRow("money from cents") << QVariant::fromValue(Money::fromCents(-150)) << "money"
                                          << "R$ -1,50";
        QTest::newRow("money from text") << QVariant("1.234,5") << "money"
                                         << "R$ 1.234,50";
        // Text that is not a number keeps its wording under the money format.
        QTest::newRow("money of a word") << QVariant("grátis") << "money"
                                         << "grátis";
        QTest::newRow("number") << QVariant(1234.5) << "number:2"
                                << "1.234,50";
        QTest::newRow("number rounds") << QVariant(2.675) << "number:2"
                                       << "2,68";
        // 199 cents is 1.99, which rounds to one decimal as 2,0.
        QTest::newRow("number of money") << QVariant::fromValue(Money::fromCents(199)) << "number:1"
                                         << "2,0";
        // The integer format rounds 1234567.5 up and groups the thousands with dots.
        QTest::newRow("integer") << QVariant(1234567.5) << "integer"
                                 << "1.234.568";
        QTest::newRow("date") << QVariant(QDate(2026, 3, 9)) << "date"
                              << "09/03/2026";
        QTest::newRow("date from ISO text") << QVariant("2026-03-09") << "date"
                                            << "09/03/2026";
        // The time format drops the seconds.
        QTest::newRow("time") << QVariant(QTime(8, 5, 30)) << "time"
                              << "08:05";
        QTest::newRow("datetime") << QVariant(QDateTime(QDate(2026, 3, 9), QTime(14, 0)))
                                  << "datetime"
                                  << "09/03/2026 14:00";
        // Any other format text is used as a date pattern, with day names in Portuguese.
        QTest::newRow("pattern") << QVariant(QDate(2026, 3, 9)) << "dddd, dd/MM/yy"
                                 << "segunda-feira, 09/03/26";
        QTest::newRow("cpf") << QVariant("123.456.789-01") << "cpf"
                             << "123.456.789-01";
        // Text with too few digits for its mask is printed unchanged.
        QTest::newRow("cpf short") << QVariant("1234") << "cpf"
                                   << "1234";
        QTest::newRow("cnpj") << QVariant("12345678000195") << "cnpj"
                              << "12.345.678/0001-95";
        QTest::newRow("cep") << QVariant("80010000") << "cep"
                             << "80010-000";
        // The phone mask depends on the digit count: 10 and 11 digits get an area code, 8 digits
        // do not.
        QTest::newRow("phone 10") << QVariant("4133334444") << "phone"
                                  << "(41) 3333-4444";
        QTest::newRow("phone 11") << QVariant("41999998888") << "phone"
                                  << "(41) 99999-8888";
        QTest::newRow("phone 8") << QVariant("33334444") << "phone"
                                 << "3333-4444";
        // Null prints as empty text under any format.
        QTest::newRow("null") << QVariant() << "money"
                              << "";
        QTest::newRow("as is text") << QVariant("texto") << ""
                                    << "texto";
        QTest::newRow("as is false") << QVariant(false) << ""
                                     << "Não";
    }
    void formats() {
        QFETCH(QVariant, value);
        QFETCH(QString, format);
        QFETCH(QString, printed);
        QCOMPARE(formatValue(value, format), printed);
    }
};

TAVORINE_TEST_MAIN(TestExpression)
#include "tst_expression.moc"
