/*
 * Checks the boleto engine, the stand-alone tool built from it, and the related check-digit,
 * CPF/CNPJ, Pix and bank-name helpers. The engine tests parse a JSON request with parseRequest,
 * then build the barcode, the free field, the printed linha digitável or a nosso número digit, and
 * compare them with published vectors, worked examples and hand-composed layouts. The tool tests
 * send the same JSON to the tool's standard input and check its output, its error text and its
 * exit code. Due-factor tests cover the factor's rollover and how a factor is read back against a
 * reference date.
 */
#include "billing/boleto/boleto.h"
#include "billing/boleto/checkdigits.h"
#include "billing/boleto/pix.h"
#include "billing/boleto/request.h"

#include "support/testmain.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

using namespace boleto;

namespace {

QJsonArray vectors() {
    // The path comes from a build-time macro. A file that is missing or unreadable gives an empty
    // array, which the size checks in the tests then report as a failure.
    QFile file(QStringLiteral(TAVORINE_BOLETO_VECTORS));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).array();
}

// Parses dd/MM/yyyy; text that is not a real date gives a null QDate.
QDate d(const char* text) {
    return QDate::fromString(QString::fromLatin1(text), QStringLiteral("dd/MM/yyyy"));
}

struct ToolRun {
    // Stays -1 when the tool crashes or does not exit normally, so the exit-code checks fail.
    int exitCode = -1;
    QString out;
    QString err;
};

ToolRun runTool(const QByteArray& input, const QStringList& args = {}) {
    QProcess p;
    p.start(QStringLiteral(TAVORINE_BOLETO_TOOL), args);
    // The request goes to standard input in one write, and closing the write channel ends the
    // input for the tool.
    p.write(input);
    p.closeWriteChannel();
    // Waits up to 30 seconds; the output is then read from whatever the process has produced.
    p.waitForFinished(30000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

// A request from key/value pairs, every value a string.
QJsonObject object(std::initializer_list<std::pair<const char*, const char*>> pairs) {
    // Every value is inserted as a string, so this helper cannot build the non-string inputs that
    // toolRefusesBadInput feeds as raw bytes.
    QJsonObject o;
    for (const auto& [k, v] : pairs)
        o.insert(QLatin1String(k), QString::fromUtf8(v));
    return o;
}

} // namespace

class TestBoleto : public QObject {
    Q_OBJECT

private slots:
    // Every published case: barcode and printed linha exactly, and the linha reads back to the
    // same barcode.
    void vectorsThroughEngine_data() {
        QTest::addColumn<QJsonObject>("vector");
        const QJsonArray all = vectors();
        // Requires at least 13 cases, so an empty or cut-short vector file fails here instead of
        // passing with no rows.
        QVERIFY(all.size() >= 13);
        for (const QJsonValue& v : all)
            QTest::newRow(qPrintable(v[QStringLiteral("id")].toString())) << v.toObject();
    }
    void vectorsThroughEngine() {
        QFETCH(QJsonObject, vector);
        const Result<Request> r = parseRequest(vector);
        QVERIFY2(r.ok(), qPrintable(r.error()));
        const Result<QString> bc = barcode(r->account, r->title);
        QVERIFY2(bc.ok(), qPrintable(bc.error()));
        QCOMPARE(*bc, vector[QStringLiteral("barcode")].toString());
        const QString printed = printedLinha(linhaDigitavel(*bc));
        QCOMPARE(printed, vector[QStringLiteral("linha_digitavel")].toString());
        // A printed linha is 47 digits with three dots and four spaces, for example "23791.17209
        // 60007.589645 52040.300502 5 42230000295295" is 54 characters.
        QCOMPARE(printed.size(), 54);
        const Result<QString> back = barcodeFromLinha(printed);
        QVERIFY2(back.ok(), qPrintable(back.error()));
        // Reading the printed linha back must give the same 44-digit barcode that produced it.
        QCOMPARE(*back, *bc);
    }

    void vectorsThroughTool() {
        const QJsonArray all = vectors();
        QVERIFY(!all.isEmpty());
        for (const QJsonValue& v : all) {
            // One tool run per vector: the tool must print the barcode and the linha, each ending
            // in a newline, and write nothing to stderr.
            const ToolRun run = runTool(QJsonDocument(v.toObject()).toJson());
            QCOMPARE(run.exitCode, 0);
            QCOMPARE(run.err, QString());
            QCOMPARE(run.out, v[QStringLiteral("barcode")].toString() + QLatin1Char('\n') +
                                  v[QStringLiteral("linha_digitavel")].toString() +
                                  QLatin1Char('\n'));
        }
    }

    // The reference's worked examples of the one-source banks.
    void workedExamples_data() {
        QTest::addColumn<QJsonObject>("input");
        QTest::addColumn<QString>("linha");
        QTest::newRow("mercantil") << object({{"banco", "389"},
                                              {"agencia", "0165"},
                                              {"nosso_numero", "0000082475"},
                                              {"codigo_beneficiario", "000025179"},
                                              {"vencimento", "15/11/2012"},
                                              {"valor", "1,00"}})
                                   << "38990.16509 00008.247546 00002.517928 1 55180000000100";
        QTest::newRow("hsbc-csb") << object({{"banco", "399"},
                                             {"layout", "csb"},
                                             {"nosso_numero", "1716057195"},
                                             {"agencia", "0141"},
                                             {"conta", "5000252"},
                                             {"vencimento", "06/11/2010"},
                                             {"valor", "335,85"}})
                                  << "39991.71600 57195.001417 50002.520018 1 47780000033585";
        // The account register pads numbers to its own widths: zeros beyond the bank's
        // width carry nothing (the published Bradesco case with its account as stored).
        QTest::newRow("bradesco-padded-account")
            << object({{"banco", "237"},
                       {"agencia", "001172"},
                       {"conta", "00403005"},
                       {"carteira", "06"},
                       {"nosso_numero", "00075896452"},
                       {"vencimento", "30/04/2009"},
                       {"valor", "2.952,95"}})
            << "23791.17209 60007.589645 52040.300502 5 42230000295295";
    }
    void workedExamples() {
        QFETCH(QJsonObject, input);
        QFETCH(QString, linha);
        const Result<Request> r = parseRequest(input);
        QVERIFY2(r.ok(), qPrintable(r.error()));
        const Result<QString> bc = barcode(r->account, r->title);
        QVERIFY2(bc.ok(), qPrintable(bc.error()));
        // Only the printed linha is compared; the barcode is checked indirectly through it.
        QCOMPARE(printedLinha(linhaDigitavel(*bc)), linha);
    }

    // Free-field layouts without a published case, composed as the bank manuals give them.
    void freeFieldLayouts_data() {
        QTest::addColumn<QJsonObject>("input");
        // An empty expected value means the engine must refuse the layout with a non-empty error.
        QTest::addColumn<QString>("freeField"); // empty: refused
        // All BB rows share agency 4042 and account 61900 and differ only in convenio, nosso
        // número and carteira.
        const auto bb = [](const char* convenio, const char* nn, const char* carteira) {
            return object({{"banco", "001"},
                           {"convenio", convenio},
                           {"agencia", "4042"},
                           {"conta", "61900"},
                           {"carteira", carteira},
                           {"nosso_numero", nn},
                           {"vencimento", "10/01/2027"},
                           {"valor", "1,00"}});
        };
        // With a 6-digit convenio and a 5-digit nosso número, the 25-digit field reads 123456 +
        // 12345 + 4042 + 00061900 + 18: convenio, number, agency, account padded to 8, carteira.
        QTest::newRow("bb 6 short") << bb("123456", "12345", "18") << "1234561234540420006190018";
        // A 6-digit nosso número with carteira 16 gives 123456, the number padded to 17 digits,
        // and a trailing 21. The same number with carteira 17 is refused in the next row.
        QTest::newRow("bb 6 free") << bb("123456", "123456", "16") << "1234560000000000012345621";
        QTest::newRow("bb 6 free wrong carteira") << bb("123456", "123456", "17") << "";
        // An 8-digit convenio is padded to 14 on the left with zeros: 000000 + 12387989 +
        // 777700168 + 18 makes 25 digits.
        QTest::newRow("bb 8") << bb("12387989", "777700168", "18") << "0000001238798977770016818";
        QTest::newRow("itau 109") << object({{"banco", "341"},
                                             {"carteira", "109"},
                                             {"nosso_numero", "12345678"},
                                             {"agencia", "0057"},
                                             {"conta", "12345"},
                                             {"vencimento", "10/01/2027"},
                                             {"valor", "1,00"}})
                                  << "1091234567800057123457000";
        QTest::newRow("itau 198") << object({{"banco", "341"},
                                             {"carteira", "198"},
                                             {"nosso_numero", "12345678"},
                                             {"seu_numero", "1234567"},
                                             {"codigo_cliente", "12345"},
                                             {"vencimento", "10/01/2027"},
                                             {"valor", "1,00"}})
                                  << "1981234567812345671234580";
        QTest::newRow("caixa 6-digit beneficiary") << object({{"banco", "104"},
                                                              {"layout", "sigcb"},
                                                              {"codigo_beneficiario", "123456"},
                                                              {"nosso_numero", "14000000157460299"},
                                                              {"vencimento", "10/01/2027"},
                                                              {"valor", "1,00"}})
                                                   << "1234560000100041574602995";
    }
    void freeFieldLayouts() {
        QFETCH(QJsonObject, input);
        QFETCH(QString, freeField);
        const Result<Request> r = parseRequest(input);
        QVERIFY2(r.ok(), qPrintable(r.error()));
        const Result<QString> cl = boleto::freeField(r->account, r->title);
        if (freeField.isEmpty()) {
            // A refusal must still explain itself.
            QVERIFY(!cl.ok());
            QVERIFY(!cl.error().isEmpty());
        } else {
            QVERIFY2(cl.ok(), qPrintable(cl.error()));
            QCOMPARE(*cl, freeField);
        }
    }

    // Bad input: a Portuguese message on stderr, nothing on stdout, exit 2.
    void toolRefusesBadInput_data() {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("messagePart");
        // A Bradesco request with its object left open; each row appends a due date and a value
        // and closes it.
        const QByteArray bradesco = R"({"banco":"237","agencia":"1172","conta":"0403005",)"
                                    R"("carteira":"06","nosso_numero":"00075896452",)";
        QTest::newRow("not json") << QByteArray("banco=237") << "objeto JSON";
        QTest::newRow("unknown bank") << QByteArray(R"({"banco":"999","vencimento":"01/01/2026",)"
                                                    R"("valor":"1,00"})")
                                      << "Banco \"999\"";
        QTest::newRow("impossible date")
            << bradesco + R"("vencimento":"31/02/2026","valor":"1,00"})"
            << "não existe";
        // The day before the first valid due date; the message must name that first date.
        QTest::newRow("before 2000") << bradesco + R"("vencimento":"02/07/2000","valor":"1,00"})"
                                     << "03/07/2000";
        QTest::newRow("value without cents")
            << bradesco + R"("vencimento":"01/01/2026","valor":"10"})"
            << "Valor";
        QTest::newRow("value bad grouping")
            << bradesco + R"("vencimento":"01/01/2026","valor":"1.23,00"})"
            << "Valor";
        QTest::newRow("value too big")
            << bradesco + R"("vencimento":"01/01/2026","valor":"100.000.000,00"})"
            << "Valor";
        QTest::newRow("letters in account")
            << QByteArray(R"({"banco":"237","agencia":"1172","conta":"04O3005","carteira":"06",)"
                          R"("nosso_numero":"1","vencimento":"01/01/2026","valor":"1,00"})")
            << "Conta aceita só dígitos";
        QTest::newRow("too long")
            << QByteArray(R"({"banco":"237","agencia":"11720","conta":"0403005","carteira":"06",)"
                          R"("nosso_numero":"1","vencimento":"01/01/2026","valor":"1,00"})")
            << "Agência aceita no máximo 4";
        QTest::newRow("missing key")
            << QByteArray(R"({"banco":"237","conta":"0403005","carteira":"06",)"
                          R"("nosso_numero":"1","vencimento":"01/01/2026","valor":"1,00"})")
            << "Agência está vazio";
        // The value arrives as a JSON number, and the tool requires every field to be text.
        QTest::newRow("number not a string") << bradesco + R"("vencimento":"01/01/2026","valor":1})"
                                             << "texto";
        QTest::newRow("caixa without layout")
            << QByteArray(
                   R"({"banco":"104","codigo_beneficiario":"123456",)"
                   R"("nosso_numero":"14000000000000001","vencimento":"01/01/2026","valor":"1,00"})")
            << "layout";
        // The expected message part is a beneficiary number the tool names in its refusal.
        QTest::newRow("caixa reserved beneficiary")
            << QByteArray(
                   R"({"banco":"104","layout":"sigcb","codigo_beneficiario":"1050000",)"
                   R"("nosso_numero":"14000000000000001","vencimento":"01/01/2026","valor":"1,00"})")
            << "1100000";
        QTest::newRow("bb convenio 5")
            << QByteArray(
                   R"({"banco":"001","convenio":"12345","agencia":"1","conta":"1","carteira":"18",)"
                   R"("nosso_numero":"1","vencimento":"01/01/2026","valor":"1,00"})")
            << "4, 6, 7 ou 8";
    }
    void toolRefusesBadInput() {
        QFETCH(QByteArray, input);
        QFETCH(QString, messagePart);
        const ToolRun run = runTool(input);
        QCOMPARE(run.exitCode, 2);
        QCOMPARE(run.out, QString());
        // On failure, the tool's stderr is printed to show which message it gave.
        QVERIFY2(run.err.contains(messagePart), qPrintable(run.err));
    }

    // A typed linha with one digit changed is refused by the field digit or the general one.
    void linhaReadBackChecksDigits() {
        const QString good =
            QStringLiteral("23791.17209 60007.589645 52040.300502 5 42230000295295");
        // The same Bradesco linha as the padded-account worked example.
        QVERIFY(barcodeFromLinha(good).ok());
        // A change in each field, including the general digit and the value.
        for (int pos : {2, 14, 25, 38, 50}) {
            QString bad = good;
            bad[pos] =
                bad[pos] == QLatin1Char('9') ? QLatin1Char('0') : QChar(bad[pos].unicode() + 1);
            const Result<QString> r = barcodeFromLinha(bad);
            QVERIFY2(!r.ok(), qPrintable(bad));
            QVERIFY(r.error().contains(QStringLiteral("não confere")));
        }
        // 50 and 55 characters are refused, because the length must match exactly.
        QVERIFY(!barcodeFromLinha(good.left(50)).ok());
        QVERIFY(!barcodeFromLinha(good + QLatin1Char('1')).ok());
    }

    void nossoNumeroDigits_data() {
        QTest::addColumn<QString>("bank");
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QString>("carteira");
        QTest::addColumn<QString>("convenio");
        QTest::addColumn<QString>("nossoNumero");
        QTest::addColumn<QString>("digit");
        QTest::newRow("bb 8") << "001"
                              << ""
                              << "18"
                              << "12387989"
                              << "777700168"
                              << "7";
        QTest::newRow("santander") << "033"
                                   << ""
                                   << "102"
                                   << ""
                                   << "000000012345"
                                   << "5";
        QTest::newRow("caixa sigcb") << "104"
                                     << "sigcb"
                                     << "RG"
                                     << ""
                                     << "14000000157460299"
                                     << "6";
        QTest::newRow("caixa sicob") << "104"
                                     << "sicob"
                                     << "SR"
                                     << ""
                                     << "8000288027"
                                     << "8";
        QTest::newRow("bradesco P") << "237"
                                    << ""
                                    << "09"
                                    << ""
                                    << "00000000002"
                                    << "P";
        QTest::newRow("bradesco 0") << "237"
                                    << ""
                                    << "09"
                                    << ""
                                    << "00000000007"
                                    << "0";
        QTest::newRow("banrisul 00") << "041"
                                     << ""
                                     << "1"
                                     << ""
                                     << "00000123"
                                     << "00";
        QTest::newRow("banrisul r=1") << "041"
                                      << ""
                                      << "1"
                                      << ""
                                      << "00000016"
                                      << "78";
        QTest::newRow("banestes 1") << "021"
                                    << ""
                                    << ""
                                    << ""
                                    << "12345678"
                                    << "97";
        QTest::newRow("banestes 2") << "021"
                                    << ""
                                    << ""
                                    << ""
                                    << "69240101"
                                    << "68";
        QTest::newRow("nordeste") << "004"
                                  << ""
                                  << "21"
                                  << ""
                                  << "0000123"
                                  << "6";
        QTest::newRow("safra r=10") << "422"
                                    << ""
                                    << ""
                                    << ""
                                    << "10000006"
                                    << "1";
        QTest::newRow("safra r=0") << "422"
                                   << ""
                                   << ""
                                   << ""
                                   << "10000113"
                                   << "1";
        QTest::newRow("hsbc csb") << "399"
                                  << "csb"
                                  << ""
                                  << ""
                                  << "1716057195"
                                  << "0";
        QTest::newRow("mercantil") << "389"
                                   << ""
                                   << ""
                                   << ""
                                   << "0000082475"
                                   << "4";
    }
    void nossoNumeroDigits() {
        QFETCH(QString, bank);
        QFETCH(QString, layout);
        QFETCH(QString, carteira);
        QFETCH(QString, convenio);
        QFETCH(QString, nossoNumero);
        QFETCH(QString, digit);
        // The Account is built directly, without parseRequest, so each row sets only the fields
        // that affect the digit.
        Account a;
        a.bank = bank;
        a.layout = layout;
        a.carteira = carteira;
        a.convenio = convenio;
        // Fields the free field needs, irrelevant to the digit.
        a.agency = bank == QLatin1String("389") ? QStringLiteral("0165") : QStringLiteral("1");
        a.account = QStringLiteral("1");
        a.accountDv = QStringLiteral("1");
        a.agencyDv = QStringLiteral("1");
        a.variacao = QStringLiteral("2");
        a.beneficiaryCode = QStringLiteral("123456");
        Title t;
        t.nossoNumero = nossoNumero;
        t.due = d("01/01/2026");
        t.value = Money::fromCents(100);
        // The digit is text because some banks give two digits (Banrisul, Banestes) or a letter
        // (Bradesco's P).
        const Result<QString> dv = nossoNumeroDigit(a, t);
        QVERIFY2(dv.ok(), qPrintable(dv.error()));
        QCOMPARE(*dv, digit);
    }

    // BB's digit rule on agency and account numbers (10 -> X), and the Caixa beneficiary digit.
    void familyDigits() {
        // mod11 and mod10 return one character and doubleDigit returns two, as the expected types
        // show.
        QCOMPARE(mod11(u"123456"), QLatin1Char('0'));
        QCOMPARE(mod11(u"000000012345"), QLatin1Char('5'));
        QCOMPARE(doubleDigit(u"00000016"), QStringLiteral("78"));
        QCOMPARE(mod10(u"001900000"), QLatin1Char('9')); // field 1 of the BB vector
        // Sicoob: cooperative 3069, beneficiary 0153850, numbers 1..10.
        const char expected[] = "7419630853";
        for (int n = 1; n <= 10; ++n) {
            Account a;
            a.bank = QStringLiteral("756");
            a.carteira = QStringLiteral("1");
            a.cooperativa = QStringLiteral("3069");
            a.modalidade = QStringLiteral("01");
            a.beneficiaryCode = QStringLiteral("0153850");
            Title t;
            t.nossoNumero = QString::number(n);
            t.due = d("25/05/2018");
            // Only the nosso número changes between iterations; the cooperative, modalidade and
            // beneficiary stay fixed.
            const Result<QString> dv = nossoNumeroDigit(a, t);
            QVERIFY2(dv.ok(), qPrintable(dv.error()));
            QCOMPARE(*dv, QString(QLatin1Char(expected[n - 1])));
        }
    }

    void dueFactorBoundaries_data() {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<int>("factor");
        // The expected factors show the rollover: 1000 on 03/07/2000 up to 9999 on 21/02/2025,
        // back to 1000 the next day, and 9999 again on 13/10/2049.
        QTest::newRow("first") << d("03/07/2000") << 1000;
        QTest::newRow("21/02/2025") << d("21/02/2025") << 9999;
        QTest::newRow("22/02/2025") << d("22/02/2025") << 1000;
        QTest::newRow("23/02/2025") << d("23/02/2025") << 1001;
        QTest::newRow("13/12/2026") << d("13/12/2026") << 1659;
        QTest::newRow("13/10/2049") << d("13/10/2049") << 9999;
        QTest::newRow("14/10/2049") << d("14/10/2049") << 1000;
        // A missing due date gives factor 0, which is not read back.
        QTest::newRow("no due date") << QDate() << 0;
    }
    void dueFactorBoundaries() {
        QFETCH(QDate, date);
        QFETCH(int, factor);
        const Result<int> f = dueFactor(date);
        QVERIFY2(f.ok(), qPrintable(f.error()));
        QCOMPARE(*f, factor);
        if (date.isValid()) {
            // Each date is also its own reference date, so reading the factor back must return
            // that same date.
            const Result<QDate> back = dateFromFactor(factor, date);
            QVERIFY2(back.ok(), qPrintable(back.error()));
            QCOMPARE(*back, date);
        }
    }

    void dueFactorRefusesEarlyDates() {
        const Result<int> f = dueFactor(d("02/07/2000"));
        QVERIFY(!f.ok());
        QVERIFY(f.error().contains(QStringLiteral("03/07/2000")));
    }

    void factorReadBack_data() {
        QTest::addColumn<int>("factor");
        QTest::addColumn<QDate>("date"); // null: out of range
        // Every row reads against 13/12/2026, which has factor 1659. As the expected dates show,
        // 8000 comes back in 2019, 7000 in 2041, and 7500 in neither.
        QTest::newRow("1659") << 1659 << d("13/12/2026");
        QTest::newRow("9999") << 9999 << d("21/02/2025");
        QTest::newRow("8000") << 8000 << d("02/09/2019");
        QTest::newRow("7000") << 7000 << d("28/07/2041");
        QTest::newRow("7500 none") << 7500 << QDate();
        QTest::newRow("999 invalid") << 999 << QDate();
    }
    void factorReadBack() {
        QFETCH(int, factor);
        QFETCH(QDate, date);
        const Result<QDate> r = dateFromFactor(factor, d("13/12/2026"));
        QCOMPARE(r.ok(), date.isValid());
        if (r.ok())
            QCOMPARE(*r, date);
        else
            QVERIFY(r.error().contains(QString::number(factor)));
    }

    void cpfCnpj_data() {
        QTest::addColumn<QString>("number");
        QTest::addColumn<bool>("valid");
        QTest::newRow("cpf") << "529.982.247-25" << true;
        QTest::newRow("cpf plain") << "52998224725" << true;
        QTest::newRow("cpf first digit") << "529.982.247-35" << false;
        QTest::newRow("cpf second digit") << "529.982.247-24" << false;
        // All-equal digits are refused even though the check digits work out.
        QTest::newRow("cpf equal digits") << "111.111.111-11" << false;
        QTest::newRow("cpf short") << "5299822472" << false;
        QTest::newRow("cpf letter") << "5299822472A" << false;
        QTest::newRow("cnpj") << "11.222.333/0001-81" << true;
        QTest::newRow("cnpj wrong") << "11.222.333/0001-82" << false;
        QTest::newRow("cnpj equal") << "00000000000000" << false;
        // Alphanumeric CNPJs pass only with upper-case letters, and the two check characters must
        // still be digits.
        QTest::newRow("cnpj letters") << "12.ABC.345/01DE-35" << true;
        QTest::newRow("cnpj letters wrong") << "12.ABC.345/01DE-36" << false;
        QTest::newRow("cnpj lower case") << "12.abc.345/01de-35" << false;
        QTest::newRow("cnpj letter in digit") << "12.ABC.345/01DE-3A" << false;
    }
    void cpfCnpj() {
        QFETCH(QString, number);
        QFETCH(bool, valid);
        QCOMPARE(isValidCpfCnpj(number), valid);
    }

    // The CRC's check value and the Banco Central's published payload, then the same with an
    // amount and a txid.
    void pixPayloads() {
        // 0x29B1 is the standard CRC-16/CCITT-FALSE check value for "123456789".
        QCOMPARE(crc16CcittFalse(QByteArrayLiteral("123456789")), quint16(0x29B1));
        PixCharge charge;
        charge.key = QStringLiteral("123e4567-e12b-12d1-a456-426655440000");
        charge.merchantName = QStringLiteral("Fulano de Tal");
        charge.merchantCity = QStringLiteral("BRASILIA");
        Result<QString> p = pixPayload(charge);
        QVERIFY2(p.ok(), qPrintable(p.error()));
        // Each field is a two-digit id, a two-digit length and the value. With no txid, the 62
        // block carries "***" as 0503***, and 6304 plus the CRC closes the payload.
        QCOMPARE(*p, QStringLiteral("00020126580014br.gov.bcb.pix0136123e4567-e12b-12d1-a456-"
                                    "4266554400005204000053039865802BR5913Fulano de Tal6008BRASILIA"
                                    "62070503***63041D3D"));
        charge.amount = Money::fromCents(12345);
        charge.txid = QStringLiteral("COB000042");
        p = pixPayload(charge);
        QVERIFY2(p.ok(), qPrintable(p.error()));
        // The amount appears as 5406123.45, two decimals with a dot, and the 9-character txid
        // becomes 0509COB000042 inside a 13-character 62 block.
        QCOMPARE(*p, QStringLiteral("00020126580014br.gov.bcb.pix0136123e4567-e12b-12d1-a456-"
                                    "4266554400005204000053039865406123.455802BR5913Fulano de Tal"
                                    "6008BRASILIA62130509COB00004263042D84"));
        // Accents dropped, name and city cut to their widths; the lengths follow.
        charge.merchantName = QStringLiteral("Clínica São João da Conceição Ltda");
        charge.merchantCity = QStringLiteral("São José dos Campos");
        charge.amount.reset();
        charge.txid.clear();
        p = pixPayload(charge);
        QVERIFY2(p.ok(), qPrintable(p.error()));
        // Accents are dropped and the name is cut to 25 characters (5925) and the city to 15
        // (6015).
        QVERIFY(p->contains(QStringLiteral("5925Clinica Sao Joao da Conce6015Sao Jose dos Ca62")));
        // The CRC covers everything before its last four hex digits, including the 6304 tag, and
        // is written as four upper-case digits padded with zeros.
        const QString body = p->left(p->size() - 4);
        QCOMPARE(p->right(4), QStringLiteral("%1")
                                  .arg(crc16CcittFalse(body.toUtf8()), 4, 16, QLatin1Char('0'))
                                  .toUpper());
    }

    void pixRefusals() {
        PixCharge good;
        good.key = QStringLiteral("+5561999990000");
        good.merchantName = QStringLiteral("Clinica");
        good.merchantCity = QStringLiteral("Brasilia");
        QVERIFY(pixPayload(good).ok());
        PixCharge c = good;
        c.key.clear();
        // An empty key is refused, and so is a 78-character key below.
        QVERIFY(!pixPayload(c).ok());
        c = good;
        c.key = QString(78, QLatin1Char('a'));
        QVERIFY(!pixPayload(c).ok());
        c = good;
        c.amount = Money::fromCents(0);
        // A zero amount is refused.
        QVERIFY(!pixPayload(c).ok());
        c = good;
        c.txid = QStringLiteral("COB-1");
        // A txid with a hyphen is refused, and so is a 26-character txid below.
        QVERIFY(!pixPayload(c).ok());
        c = good;
        c.txid = QString(26, QLatin1Char('A'));
        QVERIFY(!pixPayload(c).ok());
        c = good;
        c.merchantCity = QStringLiteral("   ");
        // A city of only spaces is refused.
        QVERIFY(!pixPayload(c).ok());
    }

    void bankNames() {
        QCOMPARE(bankName(QStringLiteral("001")), QStringLiteral("Banco do Brasil S.A."));
        QCOMPARE(bankName(QStringLiteral("237")), QStringLiteral("Banco Bradesco S.A."));
        // A code without leading zeros is still found.
        QCOMPARE(bankName(QStringLiteral("85")),
                 QStringLiteral("Cooperativa Central de Crédito Urbano - CECRED"));
        // Unknown codes give an empty name, not an error.
        QCOMPARE(bankName(QStringLiteral("999")), QString());
        QCOMPARE(bankName(QStringLiteral("000")), QString());
        // The bank list has exactly 20 entries.
        QCOMPARE(bankList().size(), 20);
    }
};

// The macro supplies the main function that runs this test object.
TAVORINE_TEST_MAIN(TestBoleto)
#include "tst_boleto.moc"
