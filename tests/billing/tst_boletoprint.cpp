/*
 * Tests printing boletos end to end against a fresh database for each test. Helpers insert
 * CONTACOBR accounts and COBRANCAS charges through TDM. boletoprint::boletoRows turns charge keys
 * into report rows plus refusal messages, and boletoprint::fill feeds those rows to a
 * report::ReportEngine built from one of the layouts. Results are checked at three levels: row
 * values, page items found by name, and the PDF's text as pdftotext extracts it. decodeI25 reads
 * the barcode back from the rectangles report::barcodeShapes returns, so the drawn bars themselves
 * are compared with the 44 digits.
 */
#include "../data/datatestsupport.h"

#include "billing/boleto/boleto.h"
#include "billing/boleto/pix.h"
#include "billing/boletoprint.h"
#include "data/base.h"
#include "reports/engine/barcode.h"
#include "reports/engine/renderer.h"

#include "support/testmain.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>

// Printed boletos: the rows of the charges, the four layouts through the report engine, the
// barcode handed to libzint and the PDF's texts.
class TestBoletoPrint : public QObject {
    Q_OBJECT

    std::unique_ptr<TDM> m_dm;
    // Shared by every test function of the object, so files left here by one test are still
    // present in the next; logosAndRefusals deletes its PNGs for that reason.
    QTemporaryDir m_dir;

    // Runs the statement with positional parameters on a new query from the current TDM and
    // returns ProcessaSQL's success flag.
    bool exec(const QString& sql, const QVariantList& params = {}) {
        QSqlQuery q = m_dm->newQuery();
        return m_dm->ProcessaSQL(q, sql, true, params);
    }
    // An account of bank `bank`; its key, -1 on failure.
    qint64 addAccount(const QString& bank, const QString& agency, const QString& account,
                      const QString& code, const QString& carteira, const QString& convenio,
                      const QString& pixKey = {}) {
        // Only the bank, agency, account, code, carteira, convenio and Pix key vary; the holder's
        // name, document, number range, city and state are fixed literals. An empty pixKey binds a
        // null QVariant, so the column holds NULL rather than an empty string.
        if (!exec("INSERT INTO CONTACOBR (Banco, AgenciaCedente, ContaCorrenteCedente, "
                  "CodigoCedente, NomeCedente, CNPJCPFCedente, InicioNossoNumero, FimNossoNumero, "
                  "ProximoNossoNumero, IdentificacaoCedenteBolet, Emissor, Carteira, Convenio, "
                  "CidadeCedente, UFCedente, ChavePix) VALUES (?, ?, ?, ?, 'Clínica Boa Saúde', "
                  "'11222333000181', '00001', '99999', '00000', 'Clínica', 1, ?, ?, 'Recife', "
                  "'PE', ?)",
                  {bank, agency, account, code, carteira, convenio,
                   pixKey.isEmpty() ? QVariant() : QVariant(pixKey)}))
            return -1;
        // The new key is taken as the largest ChaveContaCorrente, which holds as long as nothing
        // else inserts into the table between the two statements.
        return scalar(*m_dm, "SELECT MAX(ChaveContaCorrente) FROM CONTACOBR").toLongLong();
    }
    // A charge stored as it is (no numbering rules); its key, -1 on failure.
    qint64 addCharge(qint64 account, const QString& number, const QDate& due, qint64 cents,
                     int count = 1, const QString& period = "0") {
        // Both the due date and the document date go through the dialect's conversion, so they
        // bind in the form the database expects.
        const auto date = [this](const QDate& d) {
            return m_dm->dialect().toDatabase(d);
        };
        // ValorBoleto takes the cents value as given, ValorPago starts at 0 and the document date
        // is fixed at 1 December 2026. In layouts, a count of 3 with period "3" yields three
        // installment rows a month apart.
        if (!exec("INSERT INTO COBRANCAS (ChaveContaCorrente, NomeSacado, CNPJCPFSacado, "
                  "EnderecoSacado, EndNum, BairroSacado, CidadeSacado, EstadoSacado, CEPSacado, "
                  "DataVencimento, ValorBoleto, NossoNumero, ValorPago, NumRegCobr, Periodo, "
                  "DataDoc, EspecieDoc, Instrucao1, Demonstrativo) VALUES (?, 'Maria Lima Souza', "
                  "'52998224725', 'Rua das Flores', '12', 'Boa Vista', 'Recife', 'PE', "
                  "'50050-000', ?, ?, ?, 0, ?, ?, ?, '13', 'Não receber após 30 dias.', "
                  "'Consulta de fisioterapia')",
                  {account, date(due), cents, number, count, period, date(QDate(2026, 12, 1))}))
            return -1;
        // Same MAX lookup as addAccount, with the same single-writer assumption.
        return scalar(*m_dm, "SELECT MAX(ChaveBoleto) FROM COBRANCAS").toLongLong();
    }
    // The published Bradesco case (agency 1172-0, account 0403005-0, carteira 06).
    qint64 bradescoCharge(const QString& pixKey = {}) {
        // Agency and account carry their check digits at the end: "11720" prints as 1172-0 and
        // "004030050" as 00403005-0, as boletoPdf expects.
        const qint64 account = addAccount("237", "11720", "004030050", "", "06", "", pixKey);
        // 295295 cents due on 30/04/2009 prints as R$ 2.952,95, and its amount is the 0000295295
        // inside the barcode.
        return addCharge(account, "00075896452", QDate(2009, 4, 30), 295295);
    }
    // Returns an empty string if pdftotext cannot start, runs longer than 30 s or exits nonzero,
    // so callers treat an empty result as failure. "-layout" keeps the text of each printed line
    // together, and "-" sends the text to standard output.
    static QString pdfText(const QString& pdf) {
        QProcess p;
        p.start("pdftotext", {"-layout", pdf, "-"});
        if (!p.waitForFinished(30000) || p.exitCode() != 0)
            return {};
        return QString::fromUtf8(p.readAllStandardOutput());
    }
    // Returns the first item with that name on the page, or nullptr when the page index is past
    // the end or no item matches.
    static const report::PageItem* item(const report::Document& d, const QString& name,
                                        int page = 0) {
        if (page >= d.pages.size())
            return nullptr;
        for (const report::PageItem& i : d.pages[page].items)
            if (i.name == name)
                return &i;
        return nullptr;
    }
    // Reads Interleaved 2 of 5 back from the bars libzint drew: the widths of bars and
    // spaces in narrow modules, start and stop checked, each pair of digits from five bars
    // and five spaces. Empty when the pattern is not a valid symbol.
    static QString decodeI25(const QList<QRectF>& rects) {
        // Sorts a copy by x so that bars and gaps are read left to right, whatever order the
        // shapes arrive in.
        QList<QRectF> bars = rects;
        std::sort(bars.begin(), bars.end(),
                  [](const QRectF& a, const QRectF& b) { return a.x() < b.x(); });
        if (bars.isEmpty())
            return {};
        // The thinnest bar is taken as one narrow module, and every bar and gap is measured in
        // that unit. Both the start and stop patterns contain narrow bars, so a valid symbol
        // always has one.
        double narrow = 1e9;
        for (const QRectF& r : bars)
            narrow = std::min(narrow, r.width());
        QList<int> widths; // bar, space, bar, space...
        for (qsizetype i = 0; i < bars.size(); ++i) {
            // Rounding absorbs drawing error: a bar 3.02 modules wide counts as 3. The gap is the
            // distance from this bar's right edge to the next bar's left edge, so there is no gap
            // after the last bar.
            widths << qRound(bars[i].width() / narrow);
            if (i + 1 < bars.size())
                widths << qRound((bars[i + 1].x() - bars[i].right()) / narrow);
        }
        // At least 7 elements are needed: the start pattern of four narrow elements and the stop
        // pattern of a wide bar and two narrow elements. A wide element must round to exactly 3
        // modules to match.
        if (widths.size() < 7 || widths.mid(0, 4) != QList<int>({1, 1, 1, 1}) ||
            widths.mid(widths.size() - 3) != QList<int>({3, 1, 1}))
            return {};
        // A list index is the digit itself, and '1' marks a wide element in the five.
        const QStringList patterns = {"00110", "10001", "01001", "11000", "00101",
                                      "10100", "01100", "00011", "10010", "01010"};
        // Drops the 4 start and 3 stop elements, leaving only the digit pairs.
        const QList<int> body = widths.mid(4, widths.size() - 7);
        // Each pair of digits takes 10 elements, so any leftover means the pattern is not a whole
        // symbol.
        if (body.size() % 10 != 0)
            return {};
        QString digits;
        for (qsizetype at = 0; at < body.size(); at += 10) {
            QString first, second;
            for (int k = 0; k < 5; ++k) {
                // Bars at even offsets encode the first digit of the pair and the interleaved gaps
                // encode the second. Any width other than 3 counts as narrow.
                first += body[at + 2 * k] == 3 ? '1' : '0';
                second += body[at + 2 * k + 1] == 3 ? '1' : '0';
            }
            // A five-element pattern missing from the table rejects the whole symbol rather than
            // skipping the pair.
            const qsizetype a = patterns.indexOf(first), b = patterns.indexOf(second);
            if (a < 0 || b < 0)
                return {};
            digits += QString::number(a) + QString::number(b);
        }
        return digits;
    }

private slots:
    void init() {
        m_dm = std::make_unique<TDM>();
        // Each test function gets a new database file; if opening fails, QVERIFY stops the test
        // before it runs.
        QVERIFY(m_dm->ConfigDB(freshDatabasePath(QStringLiteral("boletos.ABS"))));
    }
    void cleanup() {
        // The TDM is destroyed before dropTestDatabases runs, and a new one is made in the next
        // init.
        m_dm.reset();
        dropTestDatabases();
    }

    // The published Bradesco boleto through the "Boleto" layout to a PDF: the texts a bank
    // and a payer read, and the barcode libzint drew (read back bar by bar) at 103 × 13 mm.
    void boletoPdf() {
        const qint64 key = bradescoCharge();
        // addCharge returns -1 on a failed insert, so a positive key shows that both inserts
        // worked.
        QVERIFY(key > 0);
        const QString pdf = m_dir.filePath("boleto.pdf");
        QString error;
        QVERIFY2(boletoprint::writeBoletoPdf(*m_dm, key, pdf, &error), qPrintable(error));
        // The written PDF must not be readable by group or others.
        QCOMPARE(QFile(pdf).permissions() & (QFile::ReadOther | QFile::ReadGroup),
                 QFile::Permissions());
        const QString text = pdfText(pdf);
        QVERIFY2(!text.isEmpty(), "pdftotext read nothing");
        // Covers the digitable line, the amount with a thousands dot and decimal comma, the
        // dd/MM/yyyy due date, the bank code with its digit, payer and holder with formatted
        // CPF/CNPJ, the address, the instructions and the agency/account box.
        for (const QString& expected :
             {QString("23791.17209 60007.589645 52040.300502 5 42230000295295"),
              QString("R$ 2.952,95"), QString("30/04/2009"), QString("237-2"),
              QString("Maria Lima Souza - CPF: 529.982.247-25"),
              QString("Clínica Boa Saúde - CNPJ: 11.222.333/0001-81"),
              QString("Rua das Flores, 12 - Boa Vista"), QString("50050-000 - Recife/PE"),
              QString("Pagar preferencialmente nas agências do Banco Bradesco S.A."),
              QString("Não receber após 30 dias."), QString("Consulta de fisioterapia"),
              QString("Ficha de Compensação"), QString("1172-0 / 00403005-0")})
            QVERIFY2(text.contains(expected), qPrintable(expected + " missing in:\n" + text));
        // Nosso número with Bradesco's digit (carteira 06 + number, mod 11 base 7).
        boleto::Account a;
        // Builds the account and title in memory with the same agency, account, carteira and
        // number as bradescoCharge, so the expected digit comes from boleto::nossoNumeroDigit and
        // not from the printed page.
        a.bank = "237";
        a.agency = "1172";
        a.account = "00403005";
        a.carteira = "06";
        boleto::Title t;
        t.nossoNumero = "00075896452";
        const auto digit = boleto::nossoNumeroDigit(a, t);
        QVERIFY(digit.ok());
        // The page prints the number, a hyphen, and then the digit.
        QVERIFY2(text.contains("00075896452-" + *digit), qPrintable(text));

        // The laid-out page: the barcode item carries the published 44 digits, at the banks'
        // size, and libzint's bars read back to the same digits.
        const auto rows = boletoprint::boletoRows(*m_dm, {key});
        // Lays the rows out directly, without writing a PDF, so the page items can be inspected by
        // name.
        report::ReportEngine engine(boletoprint::layout(boletoprint::Kind::Boleto));
        boletoprint::fill(engine, rows.rows);
        const report::RunResult run = engine.run();
        QVERIFY2(run.ok(), qPrintable(run.message));
        const report::PageItem* bars = item(run.document, "FCCodigoBarras");
        QVERIFY(bars);
        // The amount 0000295295 sits at positions 10-19 of these digits, the same slice layouts
        // checks with mid(9, 10).
        QCOMPARE(bars->text, QString("23795422300002952951172060007589645204030050"));
        QCOMPARE(bars->rect.size(), QSizeF(103, 13));
        // Re-renders the symbol from the item's barcode settings and text. Decoding those bars
        // must give back the same 44 digits.
        const auto shapes = report::barcodeShapes(bars->barcode, bars->text);
        QCOMPARE(decodeI25(shapes.rects), bars->text);
        // 405 narrow modules across 103 mm.
        double narrow = 1;
        for (const QRectF& r : shapes.rects)
            narrow = std::min(narrow, r.width());
        QCOMPARE(qRound(1 / narrow), 405);
    }

    // Every layout with two banks: each field the layout names exists in the rows, and the
    // boxes a bank needs come out filled on the page.
    void layouts_data() {
        // Kind is stored as an int column and cast back with boletoprint::Kind(kind) in layouts.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("bank");
        const QList<std::pair<boletoprint::Kind, QString>> kinds = {
            {boletoprint::Kind::Boleto, "Boleto"},
            {boletoprint::Kind::Carne, "Carne"},
            {boletoprint::Kind::Fatura, "Fatura"},
            {boletoprint::Kind::Entrega, "Entrega"}};
        // Four layouts times two banks gives eight rows, named for example "Carne 001".
        for (const auto& [kind, name] : kinds)
            for (const QString bank : {"237", "001"})
                QTest::newRow(qPrintable(name + " " + bank)) << int(kind) << bank;
    }
    void layouts() {
        QFETCH(int, kind);
        QFETCH(QString, bank);
        // Bank 001 needs a convenio (1238798) and uses carteira 18; bank 237 uses carteira 06 and
        // has none.
        const qint64 account = bank == "237"
                                   ? addAccount("237", "11720", "004030050", "", "06", "")
                                   : addAccount("001", "40420", "000619000", "", "18", "1238798");
        // 30000 cents (R$ 300,00) in three installments, starting at number 00016 and due
        // 10/01/2027.
        const qint64 key = addCharge(account, "00016", QDate(2027, 1, 10), 30000, 3, "3");
        const auto rows = boletoprint::boletoRows(*m_dm, {key});
        QCOMPARE(rows.refused, QStringList());
        QCOMPARE(rows.rows->rowCount(), 3);
        const report::Layout layout = boletoprint::layout(boletoprint::Kind(kind));
        const QStringList fields = boletoprint::fieldNames();
        const QString prefix = QString(boletoprint::BoletoSource) + '.';
        for (const report::Band& band : layout.bands)
            for (const report::Element& e : band.elements) {
                // A field reference looks like [BoletoSource.Field], in a memo's text or in
                // another element's expression. After the brackets are removed, only names
                // starting with the source prefix are checked against fieldNames(). A memo that
                // mixes other text before the field is skipped.
                QString named = e.kind == report::ElementKind::Memo ? e.text : e.expression;
                named.remove('[').remove(']');
                if (named.startsWith(prefix))
                    QVERIFY2(fields.contains(named.mid(prefix.size())), qPrintable(e.name));
            }
        report::ReportEngine engine(layout);
        boletoprint::fill(engine, rows.rows);
        const report::RunResult run = engine.run();
        QVERIFY2(run.ok(), qPrintable(run.message));
        // The carnê puts three coupons on a page; the others one boleto a page.
        QCOMPARE(run.document.pages.size(), kind == int(boletoprint::Kind::Carne) ? 1 : 3);
        QList<const report::PageItem*> slipBars;
        QStringList linhas;
        // Barcodes and digitable lines are collected in page order, so index k in each list is the
        // k-th slip printed.
        for (const report::Page& page : run.document.pages)
            for (const report::PageItem& i : page.items) {
                if (i.name == "FCCodigoBarras")
                    slipBars << &i;
                if (i.name == "FCLinhaDigitavel")
                    linhas << i.text;
                for (const char* required :
                     {"FCVencimento", "FCNossoNumero", "FCValorDocumento", "FCBeneficiario",
                      "FCAgenciaCodigo", "FCCodigoBanco", "FCLocalPagamento", "FCCarteira",
                      "FCPagador", "FCNumeroDocumento", "FCDataDocumento", "FCEspecieDoc"})
                    if (i.name == QLatin1String(required))
                        QVERIFY2(!i.text.trimmed().isEmpty(), required);
                // No logo in the folder: the bank's number and name print in its place.
                if (i.name == "FCNomeBanco")
                    QVERIFY2(i.text.startsWith(bank + ' '), qPrintable(i.text));
            }
        QCOMPARE(slipBars.size(), 3);
        for (qsizetype k = 0; k < slipBars.size(); ++k) {
            QCOMPARE(slipBars[k]->rect.size(), QSizeF(103, 13));
            // The k-th barcode equals row k's CodigoBarras, which ties page order to row order.
            QCOMPARE(slipBars[k]->text, rows.rows->value(int(k), "CodigoBarras").toString());
            // The printed line must be what boleto::linhaDigitavel derives from that slip's
            // barcode, formatted by boleto::printedLinha.
            QCOMPARE(linhas[k], boleto::printedLinha(boleto::linhaDigitavel(slipBars[k]->text)));
        }
        // 300,00 in three: 100,00 each, a month apart, the same number.
        QCOMPARE(rows.rows->value(2, "Vencimento").toDate(), QDate(2027, 3, 10));
        QCOMPARE(rows.rows->value(1, "Parcela").toString(), QString("2/3"));
        // Each installment is a title with its own number.
        for (int k = 0; k < 3; ++k)
            QVERIFY(rows.rows->value(k, "NossoNumero")
                        .toString()
                        .startsWith(QString("0001%1").arg(6 + k)));
        // The document number is the charge key, a slash, and the 1-based installment: "key/2" for
        // row 1.
        QCOMPARE(rows.rows->value(1, "NumeroDocumento").toString(), QString("%1/2").arg(key));
        // Barcode digits 10-19 hold the amount in cents: 10000, a third of 30000.
        QVERIFY(slipBars[0]->text.mid(9, 10) == "0000010000");
    }

    // An account with a Pix key: each installment carries its payload (amount, txid, a valid
    // CRC) and the QR is on the boleto; without a key there is none. A key the payload
    // refuses leaves the boleto printed, and is named.
    void pix() {
        const qint64 account = addAccount("237", "11720", "004030050", "", "06", "",
                                          "123e4567-e12b-12d1-a456-426655440000");
        // 10001 cents in two installments splits into 5001 and 5000, with the extra cent on the
        // first, as the "540550.01" and "540550.00" checks below show.
        const qint64 key = addCharge(account, "00016", QDate(2027, 1, 10), 10001, 2, "3");
        const auto rows = boletoprint::boletoRows(*m_dm, {key});
        QCOMPARE(rows.rows->rowCount(), 2);
        const QString payload = rows.rows->value(0, "PixCopiaECola").toString();
        // Tag 01 with length 36, followed by the 36-character key.
        QVERIFY(payload.contains("0136123e4567-e12b-12d1-a456-426655440000"));
        // Tag 54, length 05, and the amount "50.01".
        QVERIFY2(payload.contains("540550.01"), qPrintable(payload)); // 100,01 is the first part
        // The transaction id is built from the charge key and the installment number: COB<key>P1
        // for the first part.
        QVERIFY(payload.contains(QString("COB%1P1").arg(key)));
        // The last four characters are the CRC over everything before them, as four uppercase
        // hexadecimal digits padded with zeros.
        QCOMPARE(payload.right(4),
                 QString("%1")
                     .arg(boleto::crc16CcittFalse(payload.left(payload.size() - 4).toUtf8()), 4, 16,
                          QChar('0'))
                     .toUpper());
        QVERIFY(rows.rows->value(1, "PixCopiaECola").toString().contains("540550.00"));

        report::ReportEngine engine(boletoprint::layout(boletoprint::Kind::Boleto));
        boletoprint::fill(engine, rows.rows);
        const report::RunResult run = engine.run();
        QVERIFY(run.ok());
        // The QR item carries the same payload as the row, and its barcode settings render to at
        // least one shape.
        const report::PageItem* qr = item(run.document, "PixQRCode");
        QVERIFY(qr);
        QCOMPARE(qr->text, payload);
        QVERIFY(!report::barcodeShapes(qr->barcode, qr->text).rects.isEmpty());
        const QString pdf = m_dir.filePath("pix.pdf");
        QVERIFY(report::writePdf(run.document, pdf));
        QVERIFY(pdfText(pdf).contains("Pague com Pix"));

        // Another account at the same bank but without a Pix key: both Pix columns come out empty.
        const qint64 plain = addCharge(addAccount("237", "11720", "004030050", "", "06", ""),
                                       "00017", QDate(2027, 1, 10), 10000);
        const auto without = boletoprint::boletoRows(*m_dm, {plain});
        QCOMPARE(without.rows->value(0, "PixCopiaECola").toString(), QString());
        QCOMPARE(without.rows->value(0, "PixTitulo").toString(), QString());

        // An 80-character key that the payload builder refuses. The charge still yields its row,
        // and the refusal names the charge.
        const qint64 badKey =
            addCharge(addAccount("237", "11720", "004030050", "", "06", "", QString(80, 'x')),
                      "00018", QDate(2027, 1, 10), 10000);
        const auto bad = boletoprint::boletoRows(*m_dm, {badKey});
        QCOMPARE(bad.rows->rowCount(), 1);
        QCOMPARE(bad.refused.size(), 1);
        QVERIFY(bad.refused[0].startsWith(QString("Cobrança %1: Pix").arg(badKey)));
    }

    // A logo in "CobrIMGs" prints instead of the bank's name; charges that cannot be printed
    // are named and left out, and the PDF function says why.
    void logosAndRefusals() {
        const qint64 key = bradescoCharge();
        // A 40 x 10 solid image saved under the bank code is enough to count as that bank's logo.
        QImage logo(40, 10, QImage::Format_RGB32);
        logo.fill(Qt::red);
        QVERIFY(logo.save(m_dir.filePath("237.png")));
        // The third argument is the folder that boletoRows searches for <bank>.png.
        auto rows = boletoprint::boletoRows(*m_dm, {key}, m_dir.path());
        QVERIFY(!rows.rows->value(0, "Logotipo").toByteArray().isEmpty());
        // With a logo, NomeBanco is empty, so the name does not print over the image.
        QCOMPARE(rows.rows->value(0, "NomeBanco").toString(), QString());
        QVERIFY(QFile::remove(m_dir.filePath("237.png")));
        // Once the file is removed, the same call falls back to no logo and to the code plus the
        // bank's name.
        rows = boletoprint::boletoRows(*m_dm, {key}, m_dir.path());
        QVERIFY(rows.rows->value(0, "Logotipo").isNull());
        QCOMPARE(rows.rows->value(0, "NomeBanco").toString(), QString("237 Banco Bradesco S.A."));

        // The plain logos of our own drawing go where the clinic has none; its own stay.
        QVERIFY(logo.save(m_dir.filePath("237.png")));
        // Writes only the logos that are missing, so the second call writes none and the 40 x 10
        // 237.png keeps its size.
        const int written = boletoprint::installPlainLogos(m_dir.path());
        QVERIFY(written >= 5);
        QCOMPARE(boletoprint::installPlainLogos(m_dir.path()), 0);
        QImage kept;
        QVERIFY(kept.load(m_dir.filePath("237.png")));
        QCOMPARE(kept.size(), QSize(40, 10));
        QImage plain;
        QVERIFY(plain.load(m_dir.filePath("001.png")));
        QCOMPARE(plain.size(), QSize(600, 120));
        // Two pixels of different colours show that the 600 x 120 image was drawn rather than left
        // blank.
        QVERIFY(plain.pixelColor(30, 60) != plain.pixelColor(590, 5)); // drawn, not blank
        // Clears the PNGs so that later tests sharing m_dir find no logos.
        for (const QString& f : QDir(m_dir.path()).entryList({"*.png"}))
            QFile::remove(m_dir.filePath(f));

        // addCharge always binds an integer account, so the NULL is set by a separate UPDATE.
        const qint64 noAccount = addCharge(-1, "00001", QDate(2027, 1, 10), 1000);
        QVERIFY(exec("UPDATE COBRANCAS SET ChaveContaCorrente = NULL WHERE ChaveBoleto = ?",
                     {noAccount}));
        // Bank "000" is stored, but it is not a bank that emits boletos.
        const qint64 undefinedBank =
            addCharge(addAccount("000", "1", "1", "", "", ""), "00002", QDate(2027, 1, 10), 1000);
        // Only the valid charge becomes a row. The refusals follow the order of the keys passed,
        // each with its own message.
        rows = boletoprint::boletoRows(*m_dm, {noAccount, key, undefinedBank});
        QCOMPARE(rows.rows->rowCount(), 1);
        QCOMPARE(rows.rows->value(0, "ChaveBoleto").toLongLong(), key);
        QCOMPARE(rows.refused,
                 QStringList({QString("Cobrança %1: sem conta emissora.").arg(noAccount),
                              QString("Cobrança %1: o banco 000 da conta emissora não emite "
                                      "boletos.")
                                  .arg(undefinedBank)}));
        QString error;
        const QString pdf = m_dir.filePath("none.pdf");
        // For a refused charge, writeBoletoPdf fails with the same message boletoRows gives and
        // creates no file.
        QVERIFY(!boletoprint::writeBoletoPdf(*m_dm, noAccount, pdf, &error));
        QCOMPARE(error, QString("Cobrança %1: sem conta emissora.").arg(noAccount));
        QVERIFY(!QFile::exists(pdf));
    }

    void bankCodes() {
        // A code is padded to three digits and followed by its check digit ("1" becomes "001-9").
        // 748 prints an X, 999 prints bare, and an empty code stays empty.
        const QList<std::pair<QString, QString>> cases = {
            {"1", "001-9"},   {"237", "237-2"}, {"341", "341-7"}, {"104", "104-0"},
            {"748", "748-X"}, {"999", "999"},   {"", ""}};
        for (const auto& [bank, printed] : cases)
            QCOMPARE(boletoprint::bankCodeWithDigit(bank), printed);
    }
};

TAVORINE_TEST_MAIN(TestBoletoPrint)
#include "tst_boletoprint.moc"
