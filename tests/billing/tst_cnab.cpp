/*
 * Tests the CNAB remittance writer and return reader. remittance builds 240- or 400-column files
 * from an Account, Titles and RemittanceInfo; the tests compare fields at the 1-based inclusive
 * positions of the bank layouts, then feed the same text to readReturn to check it reads back.
 * return240 and return400 build return files from Ret fixtures, filling only the fields under test
 * in otherwise blank lines. Malformed variants are made by editing bytes at offsets that assume
 * each line is its record width plus CRLF: 242 bytes in CNAB 240, 402 in CNAB 400. The last test
 * runs the command-line tool and parses its JSON lines.
 */
#include "billing/boleto/cnab.h"

#include "support/testmain.h"

#include <QBuffer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace boleto;

namespace {

QDate d(const char* text) {
    // Text that does not parse gives an invalid QDate.
    return QDate::fromString(QString::fromLatin1(text), QStringLiteral("dd/MM/yyyy"));
}

// Positions 1-based and inclusive, as the bank layouts give them.
QByteArray at(const QByteArray& line, int from, int to) {
    // For example, at(l, 18, 32) returns the 15 bytes starting at index 17.
    return line.mid(from - 1, to - from + 1);
}

void put(QByteArray& line, int from, const QByteArray& value) {
    // Overwrites value.size() bytes starting at the 1-based position, so the line keeps its length
    // while the value fits.
    line.replace(from - 1, value.size(), value);
}

QByteArray zeros(qint64 value, int width) {
    // zeros(42, 6) gives "000042". rightJustified does not truncate, so a longer value overflows
    // the width.
    return QByteArray::number(value).rightJustified(width, '0');
}

// Fields shared by all banks are set first, then overridden by bank code. A code with no branch,
// such as "422", keeps the base fields with carteira 09.
Account account(const char* bank) {
    Account a;
    a.bank = QString::fromLatin1(bank);
    a.agency = QStringLiteral("1172");
    a.agencyDv = QStringLiteral("3");
    a.account = QStringLiteral("0403005");
    a.accountDv = QStringLiteral("0");
    a.carteira = QStringLiteral("09");
    a.beneficiaryCode = QStringLiteral("1234567");
    a.holderName = QStringLiteral("Clínica São Lucas Ltda");
    a.holderDocument = QStringLiteral("11.222.333/0001-81");
    const QByteArray b(bank);
    if (b == "001") {
        a.convenio = QStringLiteral("1238798");
        a.carteira = QStringLiteral("18");
        a.account = QStringLiteral("00061900");
    } else if (b == "033") {
        a.carteira = QStringLiteral("102");
    } else if (b == "104") {
        a.layout = QStringLiteral("sigcb");
        a.beneficiaryCode = QStringLiteral("123456");
    } else if (b == "341") {
        a.carteira = QStringLiteral("109");
        a.account = QStringLiteral("12345");
    } else if (b == "756") {
        a.carteira = QStringLiteral("1");
        a.cooperativa = QStringLiteral("3069");
        a.modalidade = QStringLiteral("01");
        a.beneficiaryCode = QStringLiteral("0153850");
    } else if (b == "748") {
        a.sicrediType = QStringLiteral("1");
        a.cooperativa = QStringLiteral("0710");
        a.posto = QStringLiteral("65");
        a.beneficiaryCode = QStringLiteral("00129");
    } else if (b == "041") {
        a.carteira = QStringLiteral("1");
    } else if (b == "004") {
        a.carteira = QStringLiteral("21");
    } else if (b == "399") {
        a.layout = QStringLiteral("csb");
    }
    return a;
}

Title title(const char* bank, const char* nossoNumero) {
    Title t;
    t.nossoNumero = QString::fromLatin1(nossoNumero);
    // Bank 104 gets a 17-digit number: "299" padded to "0299" after the 13-digit prefix gives
    // "14000000000000299".
    if (QByteArray(bank) == "104")
        t.nossoNumero = QStringLiteral("1400000000000") + t.nossoNumero.rightJustified(4, u'0');
    // For 748, the year and the generation byte lead the number: 26, 2, then 08879 in "262088795".
    if (QByteArray(bank) == "748") {
        t.year = QStringLiteral("26");
        t.generationByte = QStringLiteral("2");
    }
    // These dates appear as 10012027 and 14122026 in CNAB 240 fields, and as 100127 and 141226 in
    // CNAB 400 fields.
    t.due = d("10/01/2027");
    t.issued = d("14/12/2026");
    t.value = Money::fromCents(15000);
    t.documentNumber = QStringLiteral("A-123");
    t.payerName = QStringLiteral("José da Conceição");
    t.payerDocument = QStringLiteral("529.982.247-25");
    t.payerAddress = QStringLiteral("Rua das Acácias, 12");
    t.payerDistrict = QStringLiteral("Centro");
    t.payerCep = QStringLiteral("70000-000");
    t.payerCity = QStringLiteral("Brasília");
    t.payerState = QStringLiteral("DF");
    return t;
}

RemittanceInfo info() {
    // Sequence 42, batch 7 and the 09:30:15 time appear in the CNAB 240 headers as 000042,
    // 00000007 and 093015.
    RemittanceInfo i;
    i.fileSequence = 42;
    i.batchSequence = 7;
    i.generatedAt = QDateTime(d("14/12/2026"), QTime(9, 30, 15));
    return i;
}

QList<QByteArray> crlfLines(const QByteArray& text) {
    QList<QByteArray> lines = text.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QList<ReturnedTitle> readAll(const QByteArray& text, Result<ReturnSummary>* summary = nullptr,
                             const QString& bank = {}) {
    QBuffer buffer;
    buffer.setData(text);
    buffer.open(QIODevice::ReadOnly);
    QList<ReturnedTitle> titles;
    const Result<ReturnSummary> r = readReturn(
        buffer,
        [&](const ReturnedTitle& t) {
            titles << t;
            return true;
        },
        bank);
    // The summary is written only when a pointer is given; bank is passed to readReturn as it is.
    if (summary)
        *summary = r;
    return titles;
}

// A returned title for the fixtures.
struct Ret {
    // Numbers and codes are raw bytes placed as they are; face and paid are in cents.
    QByteArray nossoNumero;
    QByteArray occurrence;
    qint64 face;
    qint64 paid;
};

// The four titles of every return fixture: paid in full, paid in part, a number nobody issued
// (paid), an entry confirmation and a liquidation code with nothing paid.
const QList<Ret>& fixtureTitles() {
    // Five rows in this order. returnFixtures expects the first three to be paid; the fifth has
    // code 06 but nothing paid and is not.
    static const QList<Ret> list = {{"0000002P", "06", 15000, 15000},
                                    {"00000007", "06", 30000, 10000},
                                    {"99999999", "06", 5000, 5000},
                                    {"00000010", "02", 8000, 0},
                                    {"00000011", "06", 8000, 0}};
    return list;
}

QByteArray return240(const QByteArray& bank, int nnFrom, const QList<Ret>& titles) {
    QByteArray out;
    const auto line = [&](char type, char segment) {
        // Every line is 240 spaces with the bank at 1-3 and the record type at 8. Detail lines
        // also carry their segment letter at 14.
        QByteArray l(240, ' ');
        put(l, 1, bank);
        put(l, 8, QByteArray(1, type));
        if (segment)
            put(l, 14, QByteArray(1, segment));
        return l;
    };
    QByteArray header = line('0', 0);
    // The writer's header has "1" at position 143 (see remittance240FieldByField); "2" marks this
    // file as a return.
    put(header, 143, "2");
    out += header + "\r\n";
    out += line('1', 0) + "\r\n";
    // Each title gives a T and a U segment, so n titles make 4 + 2n lines, 14 for the fixtures.
    for (const Ret& r : titles) {
        QByteArray t = line('3', 'T');
        put(t, 16, r.occurrence);
        // T carries the occurrence at 16-17, the number at nnFrom, the due date at 74-81 and the
        // face value at 82-96.
        put(t, nnFrom, r.nossoNumero);
        put(t, 74, "10012027");
        put(t, 82, zeros(r.face, 15));
        out += t + "\r\n";
        QByteArray u = line('3', 'U');
        put(u, 16, r.occurrence);
        // U carries the paid value at 78-92, the occurrence date at 138-145 and the credit date at
        // 146-153.
        put(u, 78, zeros(r.paid, 15));
        // An unpaid title gets a zero occurrence date and a blank credit date, and returnFixtures
        // expects both to read as invalid dates.
        put(u, 138, r.paid ? "11012027" : "00000000");
        put(u, 146, r.paid ? "12012027" : "        ");
        out += u + "\r\n";
    }
    out += line('5', 0) + "\r\n";
    out += line('9', 0) + "\r\n";
    return out;
}

QByteArray return400(const QByteArray& bank, char type, int nnFrom, int creditFrom,
                     bool creditYearFirst, const QList<Ret>& titles) {
    QByteArray out;
    QByteArray header(400, ' ');
    // The header has its record type and "RETORNO" at the start, the bank at 77-79 and sequence
    // 000001 at 395-400.
    put(header, 1, "02RETORNO01COBRANCA");
    put(header, 77, bank);
    put(header, 395, "000001");
    out += header + "\r\n";
    int seq = 1;
    for (const Ret& r : titles) {
        QByteArray l(400, ' ');
        // Details carry the type at 1, the number at nnFrom, the occurrence at 109-110, the
        // occurrence date at 111-116, the due date at 147-152, the face value at 153-165 and the
        // paid value at 254-266.
        put(l, 1, QByteArray(1, type));
        put(l, nnFrom, r.nossoNumero);
        put(l, 109, r.occurrence);
        put(l, 111, r.paid ? "110127" : "000000");
        put(l, 147, "100127");
        put(l, 153, zeros(r.face, 13));
        put(l, 254, zeros(r.paid, 13));
        // A creditFrom of 0 writes no credit date at all. Otherwise the date is ddMMyy, or
        // yyyyMMdd when creditYearFirst is set; an unpaid title gets six zeros in either form.
        if (creditFrom)
            put(l, creditFrom, r.paid ? (creditYearFirst ? "20270112" : "120127") : "000000");
        // The header is record 1, so details number from 2 and the trailer takes the next number.
        put(l, 395, zeros(++seq, 6));
        out += l + "\r\n";
    }
    QByteArray trailer(400, ' ');
    put(trailer, 1, "9");
    put(trailer, 395, zeros(++seq, 6));
    out += trailer + "\r\n";
    return out;
}

} // namespace

class TestCnab : public QObject {
    Q_OBJECT

private slots:
    void remittance240FieldByField() {
        const Account a = account("237");
        // Two titles give 8 lines: file header, batch header, P and Q per title, batch trailer,
        // file trailer.
        QList<Title> titles = {title("237", "2"), title("237", "7")};
        titles[1].value = Money::fromCents(9999);
        titles[1].payerDocument = QStringLiteral("12.ABC.345/01DE-35");
        titles[1].interestPerDay = Money::fromCents(5);
        const Result<QByteArray> text = remittance(CnabLayout::Cnab240, a, titles, info());
        QVERIFY2(text.ok(), qPrintable(text.error()));
        QVERIFY(text->endsWith("\r\n"));
        const QList<QByteArray> lines = crlfLines(*text);
        QCOMPARE(lines.size(), 8);
        for (const QByteArray& l : lines) {
            QVERIFY(l.endsWith('\r'));
            QCOMPARE(l.size(), 241);
            // Every byte before the '\r' must be printable ASCII and not lowercase.
            for (const char c : l.chopped(1))
                QVERIFY2(c >= 0x20 && c < 0x7F && !(c >= 'a' && c <= 'z'), l.constData());
        }
        const QByteArray fh = lines[0], bh = lines[1], p = lines[2], q = lines[3];
        // Bank 237, batch 0000, record type 0.
        QCOMPARE(at(fh, 1, 8), QByteArray("23700000"));
        // Holder type 2 (CNPJ) followed by the 14 digits with punctuation removed.
        QCOMPARE(at(fh, 18, 32), QByteArray("211222333000181"));
        // Agency 01172 and its digit 3, the account padded to 12 digits, its digit 0, and a blank.
        QCOMPARE(at(fh, 53, 72), QByteArray("0117230000004030050 "));
        QCOMPARE(at(fh, 73, 102), QByteArray("CLINICA SAO LUCAS LTDA").leftJustified(30));
        QCOMPARE(at(fh, 103, 132), QByteArray("BANCO BRADESCO S.A.").leftJustified(30));
        // Remittance code 1, the generation date and time from info(), file sequence 000042,
        // version 084 (also checked by remittance240NossoNumero) and five further digits.
        QCOMPARE(at(fh, 143, 171), QByteArray("11412202609301500004208401600"));
        // Batch 0001, record type 1, operation R, service 01 and batch version 042.
        QCOMPARE(at(bh, 1, 17), QByteArray("23700011R01  042 "));
        QCOMPARE(at(bh, 18, 33), QByteArray("2011222333000181"));
        // 184-191 is batchSequence padded to 8 digits, followed by the generation date and eight
        // zeros.
        QCOMPARE(at(bh, 184, 207), QByteArray("000000071412202600000000"));
        // Segment P.
        QCOMPARE(at(p, 1, 17), QByteArray("2370001300001P 01"));
        QCOMPARE(at(p, 18, 37), QByteArray("0117230000004030050 "));
        // Number 2 padded to 11 digits and followed by its check character P.
        QCOMPARE(at(p, 38, 57), QByteArray("00000000002P        "));
        QCOMPARE(at(p, 63, 77), QByteArray("A-123          "));
        QCOMPARE(at(p, 78, 85), QByteArray("10012027"));
        QCOMPARE(at(p, 86, 100), QByteArray("000000000015000"));
        // Species 02, acceptance N, and the issue date.
        QCOMPARE(at(p, 107, 117), QByteArray("02N14122026"));
        // Interest code 3 when the title has no interest per day.
        QCOMPARE(at(p, 118, 118), QByteArray("3"));
        QCOMPARE(at(p, 228, 229), QByteArray("09"));
        // Segment Q: the payer.
        QCOMPARE(at(q, 9, 17), QByteArray("00002Q 01"));
        // Payer type 1 (CPF): the 11 digits padded to 15.
        QCOMPARE(at(q, 18, 33), QByteArray("1000052998224725"));
        // Accents are removed and the text is uppercased, padded to 40.
        QCOMPARE(at(q, 34, 73), QByteArray("JOSE DA CONCEICAO").leftJustified(40));
        QCOMPARE(at(q, 74, 113), QByteArray("RUA DAS ACACIAS, 12").leftJustified(40));
        QCOMPARE(at(q, 114, 128), QByteArray("CENTRO").leftJustified(15));
        // CEP as 8 digits, then the city padded to 15, then the state.
        QCOMPARE(at(q, 129, 153), QByteArray("70000000BRASILIA       DF"));
        // Second title: a letter CNPJ kept as text, interest from the due date.
        QCOMPARE(at(lines[4], 9, 13), QByteArray("00003"));
        QCOMPARE(at(lines[4], 38, 57), QByteArray("000000000070        "));
        // Interest code 1, starting on the due date 10012027, at 5 cents a day written in 15
        // digits.
        QCOMPARE(at(lines[4], 118, 141), QByteArray("110012027000000000000005"));
        // A CNPJ with letters keeps its letters, loses its punctuation and still gets type 2.
        QCOMPARE(at(lines[5], 18, 33), QByteArray("2012ABC34501DE35"));
        // Trailers: records of the batch (header and trailer included), batches, records.
        QCOMPARE(at(lines[6], 1, 8), QByteArray("23700015"));
        // The batch counts 6 records: its header, four segments and its trailer.
        QCOMPARE(at(lines[6], 18, 23), QByteArray("000006"));
        QCOMPARE(at(lines[7], 1, 8), QByteArray("23799999"));
        // One batch and eight records in the file, file header and trailer included.
        QCOMPARE(at(lines[7], 18, 29), QByteArray("000001000008"));

        // Read back by the return reader: numbers, movements, values, due dates.
        Result<ReturnSummary> summary = fail(QString());
        const QList<ReturnedTitle> back = readAll(*text, &summary);
        QVERIFY2(summary.ok(), qPrintable(summary.error()));
        // The reader recognises a remittance: its titles carry movement 01 and none counts as
        // paid.
        QVERIFY(summary->remittance);
        QCOMPARE(back.size(), 2);
        for (int i = 0; i < 2; ++i) {
            // sameNossoNumero compares the number read back with the number the writer derives,
            // with no literal copy of it.
            QVERIFY(sameNossoNumero(back[i].nossoNumero, *cnabNossoNumero(a, titles[i])));
            QCOMPARE(back[i].occurrence, QStringLiteral("01"));
            QCOMPARE(back[i].faceValue, titles[i].value);
            QCOMPARE(back[i].due, titles[i].due);
            QVERIFY(!back[i].paid);
        }
    }

    // Where each bank's nosso número sits in segment P, and that it reads back.
    void remittance240NossoNumero_data() {
        QTest::addColumn<QByteArray>("bank");
        QTest::addColumn<QByteArray>("nossoNumero");
        QTest::addColumn<int>("from");
        QTest::addColumn<QByteArray>("expected");
        QTest::addColumn<QByteArray>("version");
        // The convenio and the 10-digit number make 17 digits, padded with blanks to 20.
        QTest::newRow("bb") << QByteArray("001") << QByteArray("7777700168") << 38
                            << QByteArray("12387987777700168   ") << QByteArray("083042");
        // Santander starts at 41: the number padded to 12 digits plus its digit 5.
        QTest::newRow("santander") << QByteArray("033") << QByteArray("12345") << 41
                                   << QByteArray("0000000123455") << QByteArray("040030");
        QTest::newRow("caixa") << QByteArray("104") << QByteArray("299") << 40
                               << QByteArray("14000000000000299") << QByteArray("101060");
        // Itaú's carteira 109 is followed by the 8-digit number.
        QTest::newRow("itau") << QByteArray("341") << QByteArray("12345678") << 38
                              << QByteArray("10912345678") << QByteArray("040030");
        QTest::newRow("sicoob") << QByteArray("756") << QByteArray("0203210") << 38
                                << QByteArray("0002032101") << QByteArray("081040");
        // Year 26, byte 2, number 08879 and a final digit, padded with blanks to 20 from 38.
        QTest::newRow("sicredi") << QByteArray("748") << QByteArray("08879") << 38
                                 << QByteArray("262088795").leftJustified(20)
                                 << QByteArray("081040");
    }
    void remittance240NossoNumero() {
        QFETCH(QByteArray, bank);
        QFETCH(QByteArray, nossoNumero);
        QFETCH(int, from);
        QFETCH(QByteArray, expected);
        QFETCH(QByteArray, version);
        const Account a = account(bank.constData());
        const Title t = title(bank.constData(), nossoNumero.constData());
        const Result<QByteArray> text = remittance(CnabLayout::Cnab240, a, {t}, info());
        QVERIFY2(text.ok(), qPrintable(text.error()));
        const QList<QByteArray> lines = crlfLines(*text);
        // The file header's version at 164-166 and the batch header's at 14-16 are joined into one
        // six-digit string.
        QCOMPARE(at(lines[0], 164, 166) + at(lines[1], 14, 16), version);
        const QByteArray p = lines[2];
        if (bank != "341") {
            QCOMPARE(at(p, from, from + expected.size() - 1), expected);
        } else {
            // Itaú: carteira 38-40, number 41-48, then its DAC at 49.
            QCOMPARE(at(p, 38, 48), expected);
            // The check digit follows the number at 49.
            QCOMPARE(at(p, 49, 49), QByteArray("6"));
        }
        Result<ReturnSummary> summary = fail(QString());
        const QList<ReturnedTitle> back = readAll(*text, &summary);
        QVERIFY2(summary.ok(), qPrintable(summary.error()));
        QCOMPARE(back.size(), 1);
        // The number read back must match the writer's for every bank.
        QVERIFY2(sameNossoNumero(back[0].nossoNumero, *cnabNossoNumero(a, t)),
                 qPrintable(back[0].nossoNumero));
    }

    void remittance400FieldByField_data() {
        QTest::addColumn<QByteArray>("bank");
        QTest::addColumn<QByteArray>("nossoNumero");
        QTest::addColumn<int>("from");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("bradesco") << QByteArray("237") << QByteArray("2") << 71
                                  << QByteArray("00000000002P");
        QTest::newRow("itau") << QByteArray("341") << QByteArray("12345678") << 63
                              << QByteArray("12345678");
        QTest::newRow("bb") << QByteArray("001") << QByteArray("7777700168") << 64
                            << QByteArray("12387987777700168");
        QTest::newRow("caixa") << QByteArray("104") << QByteArray("299") << 57
                               << QByteArray("14000000000000299");
        QTest::newRow("santander")
            << QByteArray("033") << QByteArray("12345") << 63 << QByteArray("00123455");
        QTest::newRow("sicoob") << QByteArray("756") << QByteArray("0203210") << 63
                                << QByteArray("000002032101");
        QTest::newRow("sicredi") << QByteArray("748") << QByteArray("08879") << 48
                                 << QByteArray("262088795");
        QTest::newRow("banrisul") << QByteArray("041") << QByteArray("16") << 63
                                  << QByteArray("0000001678");
        QTest::newRow("nordeste") << QByteArray("004") << QByteArray("123") << 63
                                  << QByteArray("00001236");
        QTest::newRow("hsbc") << QByteArray("399") << QByteArray("1716057195") << 63
                              << QByteArray("17160571950");
    }
    void remittance400FieldByField() {
        QFETCH(QByteArray, bank);
        QFETCH(QByteArray, nossoNumero);
        QFETCH(int, from);
        QFETCH(QByteArray, expected);
        const Account a = account(bank.constData());
        const Title t = title(bank.constData(), nossoNumero.constData());
        // The same title twice gives a header, two details and a trailer.
        const Result<QByteArray> text = remittance(CnabLayout::Cnab400, a, {t, t}, info());
        QVERIFY2(text.ok(), qPrintable(text.error()));
        const QList<QByteArray> lines = crlfLines(*text);
        QCOMPARE(lines.size(), 4);
        for (int i = 0; i < lines.size(); ++i) {
            QCOMPARE(lines[i].size(), 401);
            // Positions 395-400 hold the record sequence 1 to 4, and position 401 is the '\r' kept
            // by crlfLines.
            QCOMPARE(at(lines[i], 395, 401), zeros(i + 1, 6) + '\r');
        }
        const QByteArray h = lines[0], det = lines[1];
        QCOMPARE(at(h, 1, 26), QByteArray("01REMESSA01COBRANCA       "));
        // Holder name in 30 characters at 47-76, then the bank code at 77-79.
        QCOMPARE(at(h, 47, 79), QByteArray("CLINICA SAO LUCAS LTDA").leftJustified(30) + bank);
        // The bank name goes through cnabText and is cut or padded to 15 characters.
        QCOMPARE(at(h, 80, 94),
                 cnabText(bankName(QString::fromLatin1(bank))).left(15).leftJustified(15));
        QCOMPARE(at(h, 95, 100), QByteArray("141226"));
        // Bank 001 details have type 7; every other bank's have type 1.
        QCOMPARE(at(det, 1, 1), QByteArray(bank == "001" ? "7" : "1"));
        // Holder type 02 and the 14-digit CNPJ.
        QCOMPARE(at(det, 2, 17), QByteArray("0211222333000181"));
        QCOMPARE(at(det, from, from + expected.size() - 1), expected);
        // Movement 01, the document number padded to 10, and the due date ddMMyy.
        QCOMPARE(at(det, 109, 126), QByteArray("01A-123     100127"));
        // The 13-digit value, then the bank code at 140-142.
        QCOMPARE(at(det, 127, 142), QByteArray("0000000015000") + bank);
        // Species 02, acceptance N, and the issue date.
        QCOMPARE(at(det, 148, 156), QByteArray("02N141226"));
        // Payer type 01 and the CPF padded to 14 digits.
        QCOMPARE(at(det, 219, 234), QByteArray("0100052998224725"));
        QCOMPARE(at(det, 235, 274), QByteArray("JOSE DA CONCEICAO").leftJustified(40));
        QCOMPARE(at(det, 275, 314), QByteArray("RUA DAS ACACIAS, 12").leftJustified(40));
        QCOMPARE(at(det, 327, 334), QByteArray("70000000"));
        if (bank == "237") {
            // Bradesco's header puts the beneficiary code, padded to 20, at 27-46, and "MX" with
            // the 7-digit file sequence at 109-117.
            QCOMPARE(at(h, 27, 46), QByteArray("00000000000001234567"));
            QCOMPARE(at(h, 109, 117), QByteArray("MX0000042"));
            // A zero, carteira 009, agency 01172, account 0403005 and its digit 0.
            QCOMPARE(at(det, 21, 37), QByteArray("00090117204030050"));
            // Bank 237 leaves 335-351 blank, where the other banks carry city and state.
            QCOMPARE(at(det, 335, 351).trimmed(), QByteArray());
        } else {
            QCOMPARE(at(det, 335, 351), QByteArray("BRASILIA       DF"));
        }
        if (bank == "001") {
            // Bank 001 repeats the convenio in both the detail and the header.
            QCOMPARE(at(det, 32, 38), QByteArray("1238798"));
            QCOMPARE(at(h, 130, 136), QByteArray("1238798"));
        }
        if (bank == "341")
            QCOMPARE(at(det, 84, 86), QByteArray("109"));
        QCOMPARE(at(lines[3], 1, 1), QByteArray("9"));

        Result<ReturnSummary> summary = fail(QString());
        const QList<ReturnedTitle> back = readAll(*text, &summary);
        QVERIFY2(summary.ok(), qPrintable(summary.error()));
        QVERIFY(summary->remittance);
        QCOMPARE(summary->layout, CnabLayout::Cnab400);
        QCOMPARE(back.size(), 2);
        QVERIFY(sameNossoNumero(back[1].nossoNumero, *cnabNossoNumero(a, t)));
        QCOMPARE(back[1].line, 3);
        QCOMPARE(back[1].faceValue, t.value);
        QCOMPARE(back[1].due, t.due);
    }

    void remittanceRefusals() {
        Account a = account("237");
        Title t = title("237", "2");
        // A bank without a layout, a bad payer, a holder without a valid document, a number
        // that does not fit the bank's CNAB 400 slot.
        Result<QByteArray> r =
            remittance(CnabLayout::Cnab240, account("004"), {title("004", "1")}, info());
        QVERIFY(!r.ok());
        QVERIFY(r.error().contains(QStringLiteral("CNAB 240")));
        r = remittance(CnabLayout::Cnab400, account("422"), {title("422", "1")}, info());
        QVERIFY(r.error().contains(QStringLiteral("CNAB 400")));
        Title badPayer = t;
        // A CPF whose last check digit is wrong. The error names the title by its 1-based position
        // in the list, 2 here.
        badPayer.payerDocument = QStringLiteral("529.982.247-24");
        r = remittance(CnabLayout::Cnab240, a, {t, badPayer}, info());
        QVERIFY(!r.ok());
        QVERIFY2(r.error().startsWith(QStringLiteral("Título 2:")), qPrintable(r.error()));
        Account noHolder = a;
        // With no holder document the file is refused even when the titles are valid.
        noHolder.holderDocument.clear();
        QVERIFY(!remittance(CnabLayout::Cnab400, noHolder, {t}, info()).ok());
        const Account santander = account("033");
        // The 9-digit number with its digit does not fit Santander's 8-character slot, and the
        // message names 63-70.
        r = remittance(CnabLayout::Cnab400, santander, {title("033", "123456789")}, info());
        QVERIFY(!r.ok());
        QVERIFY2(r.error().contains(QStringLiteral("63-70")), qPrintable(r.error()));
        Title negative = t;
        negative.value = Money::fromCents(-1);
        QVERIFY(!remittance(CnabLayout::Cnab240, a, {negative}, info()).ok());
    }

    void bankText() {
        // Accented letters become their base letters and º becomes a space. Everything is
        // uppercased.
        QCOMPARE(cnabText(QStringLiteral("Conceição São João, nº 5")),
                 QByteArray("CONCEICAO SAO JOAO, N  5"));
        // ß becomes SS; Æ, ø and the tab become spaces; the letter r becomes R.
        QCOMPARE(cnabText(QStringLiteral("Straße Ærø\t")), QByteArray("STRASSE  R  "));
        // Printable ASCII such as ~ is kept as it is.
        QCOMPARE(cnabText(QStringLiteral("plain ascii~")), QByteArray("PLAIN ASCII~"));
    }

    void writeRemittanceReplacesWhole() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("CB141201.REM"));
        const Account a = account("237");
        const Title t = title("237", "2");
        Result<Done> w = writeRemittance(path, CnabLayout::Cnab400, a, {t}, info());
        QVERIFY2(w.ok(), qPrintable(w.error()));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray written = f.readAll();
        f.close();
        // The file holds exactly the bytes remittance returns.
        QCOMPARE(written, *remittance(CnabLayout::Cnab400, a, {t}, info()));
        // Group and others have no read permission on the written file.
        QCOMPARE(f.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
        // A refused title leaves the old file as it was and no temporary file behind.
        Title bad = t;
        bad.payerDocument = QStringLiteral("1");
        // A title refused while writing leaves the existing file untouched and no temporary file
        // next to it: the folder still holds one file.
        w = writeRemittance(path, CnabLayout::Cnab400, a, {bad}, info());
        QVERIFY(!w.ok());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), written);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 1);
        // A path in a folder that does not exist fails, and the message names the path.
        w = writeRemittance(dir.filePath(QStringLiteral("missing/x.rem")), CnabLayout::Cnab400, a,
                            {t}, info());
        QVERIFY(!w.ok());
        QVERIFY(w.error().contains(QStringLiteral("missing/x.rem")));
    }

    // Return fixtures: paid in full, paid in part, a number of no charge, an entry
    // confirmation, a liquidation code with nothing paid.
    void returnFixtures_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("bank");
        QTest::addColumn<bool>("hasCredit");
        // Nosso número starts at 38 for bank 237 and at 41 for 033 in CNAB 240 returns.
        QTest::newRow("240 bradesco")
            << return240("237", 38, fixtureTitles()) << QByteArray("237") << true;
        QTest::newRow("240 santander")
            << return240("033", 41, fixtureTitles()) << QByteArray("033") << true;
        QTest::newRow("400 bradesco")
            << return400("237", '1', 71, 296, false, fixtureTitles()) << QByteArray("237") << true;
        QTest::newRow("400 bb") << return400("001", '7', 64, 176, false, fixtureTitles())
                                << QByteArray("001") << true;
        QTest::newRow("400 sicredi")
            << return400("748", '1', 48, 329, true, fixtureTitles()) << QByteArray("748") << true;
        QTest::newRow("400 banrisul")
            << return400("041", '1', 63, 0, false, fixtureTitles()) << QByteArray("041") << false;
    }
    void returnFixtures() {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, bank);
        QFETCH(bool, hasCredit);
        Result<ReturnSummary> summary = fail(QString());
        // The bank is passed in here, and the summary must report it back.
        const QList<ReturnedTitle> titles = readAll(text, &summary, QString::fromLatin1(bank));
        QVERIFY2(summary.ok(), qPrintable(summary.error()));
        QVERIFY(!summary->remittance);
        QCOMPARE(summary->bank, QString::fromLatin1(bank));
        QCOMPARE(summary->titles, 5);
        QCOMPARE(titles.size(), 5);
        const QList<Ret>& expected = fixtureTitles();
        const QList<bool> paid = {true, true, true, false, false};
        for (int i = 0; i < 5; ++i) {
            const ReturnedTitle& t = titles[i];
            QCOMPARE(t.nossoNumero, QString::fromLatin1(expected[i].nossoNumero));
            QCOMPARE(t.occurrence, QString::fromLatin1(expected[i].occurrence));
            QCOMPARE(t.faceValue.cents(), expected[i].face);
            QCOMPARE(t.paidValue.cents(), expected[i].paid);
            QCOMPARE(t.paid, paid[i]);
            QCOMPARE(t.due, d("10/01/2027"));
            QCOMPARE(t.occurrenceDate, expected[i].paid ? d("11/01/2027") : QDate());
            // A credit date is expected only for a paid title, and only when the layout carries
            // one.
            QCOMPARE(t.creditDate, expected[i].paid && hasCredit ? d("12/01/2027") : QDate());
        }
        // The partial payment is told apart by its values.
        QVERIFY(titles[1].paidValue < titles[1].faceValue);
    }

    // Paid only on the bank's own liquidation codes.
    void paidOccurrencesPerBank() {
        // Three fully paid titles with codes 17, 59 and 21. Each bank and layout treats different
        // codes as liquidation.
        const QList<Ret> codes = {
            {"1", "17", 100, 100}, {"2", "59", 100, 100}, {"3", "21", 100, 100}};
        const auto paidOf = [](const QByteArray& text) {
            QList<bool> out;
            for (const ReturnedTitle& t : readAll(text))
                out << t.paid;
            return out;
        };
        // Itaú on CNAB 400 treats only 59 as paid, Caixa only 21 and Bradesco only 17.
        QCOMPARE(paidOf(return400("341", '1', 63, 296, false, codes)),
                 (QList<bool>{false, true, false}));
        QCOMPARE(paidOf(return400("104", '1', 57, 294, false, codes)),
                 (QList<bool>{false, false, true}));
        QCOMPARE(paidOf(return400("237", '1', 71, 296, false, codes)),
                 (QList<bool>{true, false, false}));
        // On CNAB 240, Itaú treats none of the three as paid and bank 001 only 17.
        QCOMPARE(paidOf(return240("341", 41, codes)), (QList<bool>{false, false, false}));
        QCOMPARE(paidOf(return240("001", 38, codes)), (QList<bool>{true, false, false}));
    }

    void malformedReturns_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("bank");
        QTest::addColumn<QString>("message");
        const QByteArray good400 = return400("237", '1', 71, 296, false, fixtureTitles());
        const QByteArray good240 = return240("237", 38, fixtureTitles());
        QList<QByteArray> lines = good400.split('\n');
        QByteArray shortLine = good400;
        shortLine.remove(3 * 402 - 3, 1); // line 3 loses a character
        QByteArray letters = good400;
        letters[402 + 260] = 'O'; // line 2, paid value
        QByteArray badDate = good400;
        // The occurrence date at 111-116 becomes 31/02/26.
        badDate.replace(402 + 110, 6, "310226");
        QByteArray otherBank240 = good240;
        otherBank240.replace(2 * 242, 3, "341");
        QByteArray noU = good240;
        noU.remove(3 * 242, 242); // the first title's segment U
        QByteArray emptyInside = good400;
        emptyInside.insert(402, "\r\n");
        QByteArray nonAscii = good400;
        nonAscii[402 + 81] = '\xA0'; // line 2, inside the nosso número (71-82)
        QByteArray remittanceHeader = good400;
        // Overwrites the first nine bytes of the header, so it no longer reads as a return header.
        remittanceHeader.replace(0, 9, "01REMESSX");
        QTest::newRow("short line") << shortLine << ""
                                    << "Linha 3: a linha tem 399 caracteres";
        QTest::newRow("letters in paid value") << letters << ""
                                               << "Linha 2: o campo valor pago";
        QTest::newRow("impossible date") << badDate << ""
                                         << "Linha 2: data impossível";
        QTest::newRow("wrong bank") << good400 << "341"
                                    << "Linha 1: o arquivo é do banco 237";
        QTest::newRow("other bank's record") << otherBank240 << ""
                                             << "Linha 3: registro do banco 341";
        QTest::newRow("segment U missing") << noU << ""
                                           << "Linha 4: falta o segmento U do título da linha 3";
        QTest::newRow("empty line inside") << emptyInside << ""
                                           << "Linha 2: linha vazia";
        QTest::newRow("byte outside ASCII") << nonAscii << ""
                                            << "Linha 2: o campo nosso número";
        QTest::newRow("not a return") << remittanceHeader << ""
                                      << "Linha 1: não é o cabeçalho";
        QTest::newRow("first line length") << QByteArray("0123\r\n") << ""
                                           << "Linha 1: a linha tem 4";
        QTest::newRow("empty file") << QByteArray() << ""
                                    << "vazio";
        // 5000 bytes with no line end.
        QTest::newRow("long line") << QByteArray(5000, '1') << ""
                                   << "Linha 1: linha longa demais";
        // A header and trailer only, from bank 422, which has no CNAB 400 reader.
        QTest::newRow("unsupported bank") << return400("422", '1', 63, 0, false, {}) << ""
                                          << "Linha 1: o CNAB 400 do banco 422";
    }
    void malformedReturns() {
        QFETCH(QByteArray, text);
        QFETCH(QString, bank);
        QFETCH(QString, message);
        Result<ReturnSummary> summary = fail(QString());
        readAll(text, &summary, bank);
        QVERIFY(!summary.ok());
        // Some messages carry text before the expected part, so containing it is enough.
        QVERIFY2(summary.error().startsWith(message) || summary.error().contains(message),
                 qPrintable(summary.error()));
    }

    // Line ends: LF only, and no line end after the last line.
    void lineEnds() {
        const QByteArray crlf = return400("237", '1', 71, 296, false, fixtureTitles());
        QByteArray lf = crlf;
        // LF-only line ends, a missing final line end and extra blank lines after the last line
        // all still give the five titles; blank lines inside the file are refused.
        lf.replace("\r\n", "\n");
        QCOMPARE(readAll(lf).size(), 5);
        QCOMPARE(readAll(crlf.chopped(2)).size(), 5);
        QCOMPARE(readAll(crlf + "\r\n\r\n").size(), 5);
    }

    void toolPrintsReturnTitles() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("retorno.ret"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(return240("237", 38, fixtureTitles()));
        f.close();
        QProcess p;
        // TAVORINE_BOLETO_TOOL gives the tool's path. With --retorno it prints one JSON object per
        // title on standard output.
        p.start(QStringLiteral(TAVORINE_BOLETO_TOOL), {QStringLiteral("--retorno"), path});
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), 0);
        const QList<QByteArray> lines = p.readAllStandardOutput().trimmed().split('\n');
        QCOMPARE(lines.size(), 5);
        const QJsonObject second = QJsonDocument::fromJson(lines[1]).object();
        QCOMPARE(second[QStringLiteral("nosso_numero")].toString(), QStringLiteral("00000007"));
        QCOMPARE(second[QStringLiteral("ocorrencia")].toString(), QStringLiteral("06"));
        // Values are integers in cents and dates are dd/MM/yyyy strings.
        QCOMPARE(second[QStringLiteral("valor_pago")].toInteger(), 10000);
        QCOMPARE(second[QStringLiteral("valor_titulo")].toInteger(), 30000);
        QCOMPARE(second[QStringLiteral("vencimento")].toString(), QStringLiteral("10/01/2027"));
        QCOMPARE(second[QStringLiteral("data_ocorrencia")].toString(),
                 QStringLiteral("11/01/2027"));
        QCOMPARE(second[QStringLiteral("data_credito")].toString(), QStringLiteral("12/01/2027"));
        QCOMPARE(second[QStringLiteral("pago")].toBool(), true);

        // A malformed file: its message, nothing on standard output.
        QVERIFY(f.open(QIODevice::WriteOnly));
        QByteArray bad = return240("237", 38, fixtureTitles());
        bad[5 * 242 + 80] = 'X'; // line 6, the second title's paid value
        f.write(bad);
        f.close();
        p.start(QStringLiteral(TAVORINE_BOLETO_TOOL), {QStringLiteral("--retorno"), path});
        QVERIFY(p.waitForFinished(30000));
        // A malformed file exits with 2, prints nothing on standard output, and reports the line
        // on standard error.
        QCOMPARE(p.exitCode(), 2);
        QCOMPARE(p.readAllStandardOutput(), QByteArray());
        QVERIFY(QString::fromUtf8(p.readAllStandardError()).startsWith(QStringLiteral("Linha 6:")));
        // A file that does not exist also exits with 2, and the message says so.
        p.start(QStringLiteral(TAVORINE_BOLETO_TOOL),
                {QStringLiteral("--retorno"), dir.filePath(QStringLiteral("none"))});
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), 2);
        QVERIFY(QString::fromUtf8(p.readAllStandardError()).contains(QStringLiteral("não existe")));
    }
};

TAVORINE_TEST_MAIN(TestCnab)
#include "tst_cnab.moc"
