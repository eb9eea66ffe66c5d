/*
 * Drives the charge rules (TCobrancas) against a fresh database for each test function: bank
 * charge accounts, charges and their nosso-número ranges, the payment entries each charge is
 * mirrored into, remittance and return files, deletion questions and log lines. Each test stores
 * fixtures either with raw SQL or through the rules' datasets and posts them. It then reads the
 * tables back with scalar and rows and compares the exact stored text. Every question the rules
 * ask goes to a ScriptedInteraction installed in init, so answers are queued before the call that
 * asks them and the asked texts are checked afterwards. Where two workstations matter, a second
 * TDM opened on the same database file acts as the other one.
 */
#include "../data/datatestsupport.h"

#include "access/accesscontrol.h"
#include "billing/cobrancas.h"
#include "core/listcomp.h"
#include "core/scriptedinteraction.h"
#include "data/base.h"
#include "data/dataset.h"

#include "support/testmain.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>

#include <thread>

// Bank charge accounts and charges: the accounts' rules, the nosso-número ranges and the
// mirroring into payment entries, on every engine, with every question scripted.
class TestCobrancas : public QObject {
    Q_OBJECT

    QString m_path;
    // Connection to the per-test database; created in init and reset last in cleanup, after the
    // rules that use it.
    std::unique_ptr<TDM> m_dm;
    // Holds the option lists loaded in init; kept alive until cleanup.
    std::unique_ptr<TComponentes> m_controller;
    // The rules under test, built on m_dm with no access control, except in logLines, which
    // replaces them with rules bound to a logged-in user.
    std::unique_ptr<TCobrancas> m_cobr;
    // Queued answers and the record of every question asked; cleared in init and between the steps
    // of a test, so messages() shows only the current step's questions.
    ScriptedInteraction m_script;
    // Alive from init to cleanup; while it exists, questions go to m_script.
    std::unique_ptr<ScopedInteraction> m_scope;

    // Runs one statement with bound parameters on a new query from dm and returns ProcessaSQL's
    // success flag; used for fixtures that bypass the rules.
    static bool exec(TDM& dm, const QString& sql, const QVariantList& params = {}) {
        QSqlQuery q = dm.newQuery();
        return dm.ProcessaSQL(q, sql, true, params);
    }
    // An account stored directly (no rules): its key.
    qint64 addAccount(const QString& start, const QString& end, const QString& next) {
        // Inserts fixed bank 237 data with a valid CNPJ straight into the table, so no account
        // rule runs; only the three range columns vary between callers. Returns -1 if the insert
        // fails.
        if (!exec(*m_dm,
                  "INSERT INTO CONTACOBR (BCIndex, Banco, AgenciaCedente, ContaCorrenteCedente, "
                  "CodigoCedente, NomeCedente, CNPJCPFCedente, InicioNossoNumero, "
                  "FimNossoNumero, ProximoNossoNumero, IdentificacaoCedenteBolet, Emissor) "
                  "VALUES (5, '237', '01234', '000012345', '000123', 'Clínica', "
                  "'11.222.333/0001-81', ?, ?, ?, 'Clínica', 1)",
                  {start, end, next}))
            return -1;
        // The highest key is the row just inserted, because fixtures are inserted one at a time on
        // this connection.
        return scalar(*m_dm, "SELECT MAX(ChaveContaCorrente) FROM CONTACOBR").toLongLong();
    }
    // A new charge in the dataset, filled with a payer; not posted.
    void newCharge(qint64 account, qint64 totalCents, int count, const QString& period,
                   const QDate& due, const QVariant& number = {}) {
        // Leaves the charges dataset in insert state with every payer field set; the caller posts
        // or cancels it. ValorBoleto is in cents, NumRegCobr is the installment count and Periodo
        // is the period code.
        TDataSet& ds = m_cobr->charges();
        ds.Open();
        ds.Append();
        ds.setFieldValue("ChaveContaCorrente", account);
        ds.setFieldValue("BOL_CODCLIENTE", "000001");
        ds.setFieldValue("NomeSacado", "Maria Lima");
        ds.setFieldValue("CNPJCPFSacado", "529.982.247-25");
        ds.setFieldValue("EnderecoSacado", "Rua A");
        ds.setFieldValue("BairroSacado", "Centro");
        ds.setFieldValue("CidadeSacado", "Recife");
        ds.setFieldValue("EstadoSacado", "PE");
        ds.setFieldValue("CEPSacado", "50000-000");
        ds.setFieldValue("DataDoc", QDate(2026, 1, 5));
        ds.setFieldValue("DataVencimento", due);
        ds.setFieldValue("ValorBoleto", totalCents);
        ds.setFieldValue("NumRegCobr", count);
        ds.setFieldValue("Periodo", period);
        // An invalid QVariant means no number was typed, so the post takes the account's next
        // number.
        if (number.isValid())
            ds.setFieldValue("NossoNumero", number);
    }
    // The payment entries: "cents@due paid series?" lines by key.
    QStringList entries() {
        // One line per entry in key order, e.g. "10000@2026-02-10 0 s c": charged cents, due date,
        // paid cents, then s when the entry has a series key and c when it links to a charge, with
        // - for either when it is null.
        QStringList out;
        for (const QVariantList& r :
             rows(*m_dm, "SELECT ValorCobr, DataVenc, ValorPago, CodRecor, ChaveCobr FROM "
                         "PAGAMENTOS ORDER BY Chave"))
            out << QString("%1@%2 %3 %4 %5")
                       .arg(r[0].toString(), r[1].toString(), r[2].toString(),
                            r[3].isNull() ? "-" : "s", r[4].isNull() ? "-" : "c");
        return out;
    }
    // A Bradesco account with an engine (CNAB 400).
    qint64 addBradesco(const QString& name) {
        if (!exec(*m_dm,
                  "INSERT INTO CONTACOBR (BCIndex, Banco, AgenciaCedente, ContaCorrenteCedente, "
                  "CodigoCedente, NomeCedente, CNPJCPFCedente, InicioNossoNumero, "
                  "FimNossoNumero, ProximoNossoNumero, IdentificacaoCedenteBolet, Emissor, "
                  "Carteira) VALUES (5, '237', '12340', '000123456', '004567', ?, "
                  "'11.222.333/0001-81', '00001', '99999', '00000', ?, 1, '09')",
                  {name, name}))
            return -1;
        return scalar(*m_dm, "SELECT MAX(ChaveContaCorrente) FROM CONTACOBR").toLongLong();
    }
    // The nosso número as Bradesco's CNAB records carry it.
    QByteArray cnabNumber(qint64 account, const QString& number) {
        // Reads the account's columns into a map keyed by column name, the form engineAccount
        // takes, then lets the engine render the number as its CNAB records carry it.
        QVariantMap row;
        const QVariantList r = rows(*m_dm,
                                    "SELECT Banco, AgenciaCedente, ContaCorrenteCedente, "
                                    "CodigoCedente, Carteira, NomeCedente FROM CONTACOBR "
                                    "WHERE ChaveContaCorrente = ?",
                                    {account})
                                   .value(0);
        const QStringList names = {"Banco",         "AgenciaCedente", "ContaCorrenteCedente",
                                   "CodigoCedente", "Carteira",       "NomeCedente"};
        for (int i = 0; i < names.size(); ++i)
            row.insert(names[i], r.value(i));
        boleto::Title t;
        t.nossoNumero = number;
        const auto n = boleto::cnabNossoNumero(cobrancas::engineAccount(row), t);
        // An empty array when the engine gives no CNAB form for the number.
        return n ? n->toLatin1() : QByteArray();
    }
    // A Bradesco CNAB 400 return: each title's number, face and paid cents (paid on
    // 11/01/2027, credited on 12/01/2027).
    static QByteArray bradescoReturn(const QList<std::tuple<QByteArray, qint64, qint64>>& titles) {
        // Overwrites text at a 1-based position, so positions here read as in a layout's column
        // list: put(line, 71, n) writes from index 70.
        const auto put = [](QByteArray& line, int from, const QByteArray& text) {
            line.replace(from - 1, text.size(), text);
        };
        // Right-justified with zeros: zeros(5000, 13) gives 0000000005000.
        const auto zeros = [](qint64 n, int width) {
            return QByteArray::number(n).rightJustified(width, '0');
        };
        // Every record is 400 characters followed by CR LF, 402 bytes in all, which the offset
        // arithmetic in returnFile relies on.
        QByteArray header(400, ' ');
        put(header, 1, "02RETORNO01COBRANCA");
        put(header, 77, "237");
        put(header, 395, "000001");
        QByteArray out = header + "\r\n";
        // The header carries sequence 000001, so titles are numbered from 000002 and the trailer
        // takes the number after the last title.
        int seq = 1;
        for (const auto& [number, face, paid] : titles) {
            QByteArray l(400, ' ');
            put(l, 1, "1");
            put(l, 71, number);
            put(l, 109, "06");
            put(l, 111, "110127");
            put(l, 147, "100127");
            put(l, 153, zeros(face, 13));
            put(l, 254, zeros(paid, 13));
            put(l, 296, "120127");
            put(l, 395, zeros(++seq, 6));
            out += l + "\r\n";
        }
        QByteArray trailer(400, ' ');
        put(trailer, 1, "9");
        put(trailer, 395, zeros(++seq, 6));
        return out + trailer + "\r\n";
    }
    // Writes into the temp folder and returns the path, or an empty string when the file cannot be
    // opened or is written short.
    static QString writeFile(const QString& name, const QByteArray& data) {
        const QString path = QDir(QDir::tempPath()).filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size())
            return {};
        return path;
    }
    // Every stored value of the charges and entries, to see that nothing changed.
    QString snapshot() {
        // Charge rows and entry rows are joined into one string, so equality across a call shows
        // that no paid value, payment date, charged value or due date changed.
        QStringList out;
        for (const QVariantList& r :
             rows(*m_dm, "SELECT ChaveBoleto, ValorPago, DataPagamento FROM COBRANCAS ORDER BY 1") +
                 rows(*m_dm, "SELECT Chave, ValorCobr, ValorPago, DataPagto, DataVenc FROM "
                             "PAGAMENTOS ORDER BY 1")) {
            QStringList cells;
            for (const QVariant& v : r)
                cells << v.toString();
            out << cells.join(',');
        }
        return out.join(';');
    }
    QStringList messages() const {
        // The text of every question asked since the script was last cleared, in asking order.
        QStringList out;
        for (const auto& q : m_script.asked())
            out << q.message.text;
        return out;
    }

private slots:
    void init() {
        // Each test function gets a new database file; ConfigDB must succeed on it before anything
        // else runs.
        m_path = freshDatabasePath(QStringLiteral("charges.ABS"));
        m_dm = std::make_unique<TDM>();
        QVERIFY(m_dm->ConfigDB(m_path));
        m_controller = std::make_unique<TComponentes>();
        loadOptionLists(*m_controller);
        m_script.clear();
        // From here on every question goes to m_script, including those asked by TCobrancas
        // objects created later on a second connection within the same test.
        m_scope = std::make_unique<ScopedInteraction>(&m_script);
        m_cobr = std::make_unique<TCobrancas>(*m_dm, nullptr);
        // install is called before any of the rules' datasets is used; the second connections in
        // nossoNumeroTaking and nossoNumeroPreview are installed the same way.
        m_cobr->install();
    }
    void cleanup() {
        // Torn down in reverse order of creation, the interaction scope first and the database
        // last, before the test databases are dropped.
        m_scope.reset();
        m_cobr.reset();
        m_controller.reset();
        m_dm.reset();
        dropTestDatabases();
    }

    // An account posted through its dataset: padding, bank number and charge type from the
    // bank list, and the CPF/CNPJ check (an invalid number is refused, cleared and the post
    // stops at the required field).
    void accountPost_data() {
        // Rows with an empty banco expect the post to be refused with the given message; the other
        // rows expect the bank number and charge type derived from bcIndex.
        QTest::addColumn<int>("bcIndex");
        QTest::addColumn<bool>("person");
        QTest::addColumn<QString>("document");
        QTest::addColumn<QString>("banco"); // empty: refused
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("message");
        QTest::newRow("Bradesco, valid CNPJ") << 5 << false << "11.222.333/0001-81"
                                              << "237"
                                              << "cobBradesco"
                                              << "";
        QTest::newRow("Banco do Brasil, valid CPF") << 1 << true << "529.982.247-25"
                                                    << "001"
                                                    << "cobBancoDoBrasil"
                                                    << "";
        // Index 19 maps to bank 085 and accepts the CPF without punctuation.
        QTest::newRow("CECRED (index 19)") << 19 << true << "52998224725"
                                           << "085"
                                           << "cobBancoCECRED"
                                           << "";
        QTest::newRow("invalid CPF") << 6 << true << "529.982.247-24"
                                     << ""
                                     << ""
                                     << "O CPF digitado é inválido!";
        QTest::newRow("invalid CNPJ") << 6 << false << "11.222.333/0001-82"
                                      << ""
                                      << ""
                                      << "O CNPJ digitado é inválido!";
        // A valid CPF with the legal-entity flag is checked as a CNPJ and fails.
        QTest::newRow("a CPF where a CNPJ is due") << 6 << false << "529.982.247-25"
                                                   << ""
                                                   << ""
                                                   << "O CNPJ digitado é inválido!";
    }
    void accountPost() {
        QFETCH(int, bcIndex);
        QFETCH(bool, person);
        QFETCH(QString, document);
        QFETCH(QString, banco);
        QFETCH(QString, type);
        QFETCH(QString, message);
        TDataSet& ds = m_cobr->accounts();
        ds.Open();
        ds.Append();
        ds.setFieldValue("BCIndex", bcIndex);
        ds.setFieldValue("Emissor", 1);
        ds.setFieldValue("AgenciaCedente", "123");
        ds.setFieldValue("ContaCorrenteCedente", "45678");
        ds.setFieldValue("CodigoCedente", "99");
        ds.setFieldValue("NomeCedente", "Clínica Boa Vida");
        ds.setFieldValue("TipoInscricaoF", person);
        ds.setFieldValue("CNPJCPFCedente", document);
        ds.setFieldValue("InicioNossoNumero", "1");
        ds.setFieldValue("FimNossoNumero", "100");
        ds.setFieldValue("ProximoNossoNumero", "0");
        ds.setFieldValue("IdentificacaoCedenteBolet", "Clínica");
        // A refused document is shown once and cleared to null, and the post then stops on the now
        // empty required field, so nothing reaches CONTACOBR; Cancel leaves the dataset ready for
        // cleanup.
        if (banco.isEmpty()) {
            QVERIFY_THROWS_EXCEPTION(RequiredFieldError, ds.Post());
            QCOMPARE(messages(), QStringList{message});
            QVERIFY(ds.FieldByName("CNPJCPFCedente").isNull());
            QCOMPARE(scalar(*m_dm, "SELECT COUNT(*) FROM CONTACOBR").toInt(), 0);
            ds.Cancel();
            return;
        }
        ds.Post();
        QVERIFY(messages().isEmpty());
        const QVariantList r =
            rows(*m_dm, "SELECT Banco, TipoCobranca, AgenciaCedente, ContaCorrenteCedente, "
                        "CodigoCedente, InicioNossoNumero, FimNossoNumero, ProximoNossoNumero "
                        "FROM CONTACOBR")
                .value(0);
        QCOMPARE(r.value(0).toString(), banco);
        QCOMPARE(r.value(1).toString(), type);
        // Each stored field is padded to a fixed width: agency 123 becomes 00123 (5), account
        // 45678 becomes 000045678 (9), code 99 becomes 000099 (6), and the three range numbers
        // take 5 digits, so 0 is stored as 00000.
        QCOMPARE(r.mid(2).size(), 6);
        QStringList padded;
        for (const QVariant& v : r.mid(2))
            padded << v.toString();
        QCOMPARE(padded, QStringList({"00123", "000045678", "000099", "00001", "00100", "00000"}));
    }

    void carteiraEditors() {
        using K = cobrancas::CarteiraEditor::Kind;
        // Index 2 allows only three fixed carteiras of up to 3 characters.
        const auto santander = cobrancas::carteiraEditor(2);
        QCOMPARE(int(santander.kind), int(K::ListOnly));
        QCOMPARE(santander.values, QStringList({"101", "102", "201"}));
        QCOMPARE(santander.maxLength, 3);
        // Index 1 offers five values but also accepts typed text of up to 2 characters.
        const auto bb = cobrancas::carteiraEditor(1);
        QCOMPARE(int(bb.kind), int(K::ListOrText));
        QCOMPARE(bb.values.size(), 5);
        QCOMPARE(bb.maxLength, 2);
        // Index 8 has the single value A and a max length of 0.
        const auto sicredi = cobrancas::carteiraEditor(8);
        QCOMPARE(sicredi.values, QStringList{"A"});
        QCOMPARE(sicredi.maxLength, 0);
        QCOMPARE(int(cobrancas::carteiraEditor(5).kind), int(K::FreeText));
        QCOMPARE(cobrancas::carteiraEditor(5).maxLength, 2);
        // An index with no bank falls back to free text, no charge type (cobNenhum) and bank
        // number 0.
        QCOMPARE(int(cobrancas::carteiraEditor(99).kind), int(K::FreeText));
        QCOMPARE(cobrancas::chargeType(99), QString("cobNenhum"));
        QCOMPARE(cobrancas::bankNumber(99), 0);
    }

    // Range 1-100: the first number is "00001"; 100 is accepted, 101 refused with the range
    // message and cleared.
    void nossoNumeroRange() {
        // A next number of 00000 means none has been given yet, so the first take yields 00001 and
        // records it as the next.
        const qint64 account = addAccount("00001", "00100", "00000");
        newCharge(account, 10000, 1, "0", QDate(2026, 2, 1));
        m_cobr->charges().Post();
        QCOMPARE(scalar(*m_dm, "SELECT NossoNumero FROM COBRANCAS").toString(), QString("00001"));
        QCOMPARE(scalar(*m_dm, "SELECT ProximoNossoNumero FROM CONTACOBR").toString(),
                 QString("00001"));

        // A typed 100 is padded to the range width and stored as 00100, the range's end.
        newCharge(account, 10000, 1, "0", QDate(2026, 2, 1), "100");
        m_cobr->charges().Post();
        QCOMPARE(
            scalar(*m_dm, "SELECT COUNT(*) FROM COBRANCAS WHERE NossoNumero = '00100'").toInt(), 1);
        QVERIFY(messages().isEmpty());
        // A number typed above the last one given moves the account on: never given again.
        QCOMPARE(m_cobr->takeNossoNumero(account), std::nullopt);
        QCOMPARE(messages().value(0), cobrancas::rangeEndMessage());
        m_script.clear();

        // 101 lies past the end: the post shows the range message with both bounds, clears the
        // field and stops on it as a required field; the two charges already stored stay.
        newCharge(account, 10000, 1, "0", QDate(2026, 2, 1), "101");
        QVERIFY_THROWS_EXCEPTION(RequiredFieldError, m_cobr->charges().Post());
        QCOMPARE(messages(),
                 QStringList{"O número inserido no campo \"Nosso Número\" não pode ser menor que "
                             "'00001', nem maior que '00100'!"});
        QVERIFY(m_cobr->charges().FieldByName("NossoNumero").isNull());
        m_cobr->charges().Cancel();
        QCOMPARE(scalar(*m_dm, "SELECT COUNT(*) FROM COBRANCAS").toInt(), 2);
    }

    // Taking numbers until the range ends; a typed duplicate is refused; two connections
    // taking numbers alternately never get the same one.
    void nossoNumeroTaking() {
        // A range of three numbers taken alternately by this connection and a second one on the
        // same file: 00001, 00002, 00003, and then the fourth take finds the range used up.
        const qint64 account = addAccount("00001", "00003", "00000");
        // A second connection with its own rules, acting as another workstation.
        TDM other;
        QVERIFY(other.AbreBancoDados(m_path));
        TCobrancas otherRules(other, nullptr);
        otherRules.install();
        QStringList taken;
        taken << m_cobr->takeNossoNumero(account).value_or("none");
        taken << otherRules.takeNossoNumero(account).value_or("none");
        taken << m_cobr->takeNossoNumero(account).value_or("none");
        QVERIFY(messages().isEmpty());
        // Only the fourth take asks anything, and although it runs on the other connection, its
        // message still reaches m_script.
        taken << otherRules.takeNossoNumero(account).value_or("none");
        QCOMPARE(taken, QStringList({"00001", "00002", "00003", "none"}));
        QCOMPARE(messages(), QStringList{cobrancas::rangeEndMessage()});
        // The account stays at the last number given; the take that found nothing does not move
        // it.
        QCOMPARE(scalar(*m_dm, "SELECT ProximoNossoNumero FROM CONTACOBR").toString(),
                 QString("00003"));
        other.FechaBD();

        m_script.clear();
        const qint64 wide = addAccount("00001", "00100", "00000");
        // A typed 7 is stored padded as 00007, so a second charge typed 00007 in the same account
        // is a duplicate.
        newCharge(wide, 5000, 1, "0", QDate(2026, 2, 1), "7");
        m_cobr->charges().Post();
        newCharge(wide, 5000, 1, "0", QDate(2026, 2, 1), "00007");
        QVERIFY_THROWS_EXCEPTION(RequiredFieldError, m_cobr->charges().Post());
        QCOMPARE(messages(), QStringList{cobrancas::duplicateMessage()});
        m_cobr->charges().Cancel();
        // The same number in another account is no duplicate.
        newCharge(account, 5000, 1, "0", QDate(2026, 2, 1), "00002");
        // 00002 was taken in the narrow account, but no charge there holds it, so this post passes
        // too.
        m_cobr->charges().Post();
        QCOMPARE(scalar(*m_dm, "SELECT COUNT(*) FROM COBRANCAS").toInt(), 2);
    }

    // Each installment is a title with its own number: a series takes consecutive numbers in
    // one go, a typed number must leave room for all its installments inside the range and
    // share none with another charge's installments.
    void installmentNumbers() {
        // installmentNumber adds count − 1 to the first number and keeps its width: 00007 with 3
        // gives 00009, 123456 with 2 gives 123457; text that is not a number comes back unchanged.
        QCOMPARE(cobrancas::installmentNumber("00007", 1), QString("00007"));
        QCOMPARE(cobrancas::installmentNumber("00007", 3), QString("00009"));
        QCOMPARE(cobrancas::installmentNumber("123456", 2), QString("123457"));
        QCOMPARE(cobrancas::installmentNumber("A1", 2), QString("A1"));

        // Range 1-10; a series of three posted without a typed number takes 00001-00003 at once,
        // which leaves the next number at 00003.
        const qint64 account = addAccount("00001", "00010", "00000");
        newCharge(account, 30000, 3, "3", QDate(2027, 1, 10));
        m_cobr->charges().Post();
        QCOMPARE(scalar(*m_dm, "SELECT ProximoNossoNumero FROM CONTACOBR").toString(),
                 QString("00003"));
        // 00003 is the series' third installment.
        newCharge(account, 5000, 1, "0", QDate(2027, 1, 10), "00003");
        QVERIFY_THROWS_EXCEPTION(RequiredFieldError, m_cobr->charges().Post());
        QCOMPARE(messages(), QStringList{cobrancas::duplicateMessage()});
        m_cobr->charges().Cancel();
        // Typed 00009 for three installments would end at 00011, past the range.
        m_script.clear();
        // 9 + 2 = 11 exceeds 00010; rangeMessage names the installment number that falls outside,
        // as 11, together with both bounds.
        newCharge(account, 30000, 3, "3", QDate(2027, 1, 10), "00009");
        QVERIFY_THROWS_EXCEPTION(RequiredFieldError, m_cobr->charges().Post());
        QCOMPARE(messages(), QStringList{*cobrancas::rangeMessage("11", "00001", "00010")});
        m_cobr->charges().Cancel();
        // A typed series overlapping the first one from below.
        m_script.clear();
        // 00004 and 00005 collide with no stored installment and end inside the range, so the post
        // passes without a question.
        newCharge(account, 20000, 2, "3", QDate(2027, 1, 10), "00004");
        m_cobr->charges().Post();
        QVERIFY(messages().isEmpty());
        // Six more do not fit in 00006..00010 after the highest (00005): the range is used up.
        newCharge(account, 40000, 6, "3", QDate(2027, 1, 10));
        QVERIFY_THROWS_EXCEPTION(RequiredFieldError, m_cobr->charges().Post());
        QCOMPARE(messages(), QStringList{cobrancas::rangeEndMessage()});
        m_cobr->charges().Cancel();
        // Five numbers still fit: the take starts after the highest stored installment, 00005,
        // returns the first of them, 00006, and moves the next number to 00010.
        QCOMPARE(m_cobr->takeNossoNumero(account, 5), std::optional<QString>("00006"));
        QCOMPARE(scalar(*m_dm, "SELECT ProximoNossoNumero FROM CONTACOBR").toString(),
                 QString("00010"));
    }

    // The number shown when the account is chosen reserves nothing: saved as shown, the charge
    // takes its number then, so a number another workstation took meanwhile is never stored
    // twice; a number the user typed over it is kept; a used-up range shows none.
    void nossoNumeroPreview() {
        const qint64 account = addAccount("00001", "00003", "00000");
        // previewNossoNumero reports the number a take would give but writes nothing, so the next
        // number stays 00000.
        QCOMPARE(m_cobr->previewNossoNumero(account), std::optional<QString>("00001"));
        QCOMPARE(scalar(*m_dm, "SELECT ProximoNossoNumero FROM CONTACOBR").toString(),
                 QString("00000"));
        TDM other;
        QVERIFY(other.AbreBancoDados(m_path));
        TCobrancas otherRules(other, nullptr);
        otherRules.install();
        // Meanwhile the other workstation takes 00001.
        QCOMPARE(otherRules.takeNossoNumero(account), std::optional<QString>("00001"));
        other.FechaBD();
        // Saved with the previewed 00001, the charge takes its number on post and gets 00002; no
        // message is shown.
        newCharge(account, 5000, 1, "0", QDate(2026, 2, 1), "00001");
        m_cobr->charges().Post();
        QVERIFY(messages().isEmpty());
        QCOMPARE(scalar(*m_dm, "SELECT NossoNumero FROM COBRANCAS").toString(), QString("00002"));
        QCOMPARE(scalar(*m_dm, "SELECT ProximoNossoNumero FROM CONTACOBR").toString(),
                 QString("00002"));
        // Shown, then typed over: the typed number stays.
        QCOMPARE(m_cobr->previewNossoNumero(account), std::optional<QString>("00003"));
        // 00001 differs from the shown 00003, so it counts as typed and is kept; no charge holds
        // 00001 yet, so it is no duplicate.
        newCharge(account, 5000, 1, "0", QDate(2026, 2, 1), "00001");
        m_cobr->charges().Post();
        QCOMPARE(scalar(*m_dm, "SELECT MIN(NossoNumero) FROM COBRANCAS").toString(),
                 QString("00001"));
        // The preview reserved nothing, so 00003 is still free to take; after it the range 1-3 is
        // used up and the preview returns nothing.
        QCOMPARE(m_cobr->takeNossoNumero(account), std::optional<QString>("00003"));
        QCOMPARE(m_cobr->previewNossoNumero(account), std::nullopt);
        // A series saved with the number shown takes a number for each installment.
        const qint64 wide = addAccount("00001", "00100", "00000");
        QCOMPARE(m_cobr->previewNossoNumero(wide), std::optional<QString>("00001"));
        // A series of three saved with the shown number takes three numbers, 00001-00003, so the
        // wide account's next number is 00003.
        newCharge(wide, 30000, 3, "3", QDate(2026, 2, 1), "00001");
        m_cobr->charges().Post();
        QCOMPARE(scalar(*m_dm,
                        "SELECT ProximoNossoNumero FROM CONTACOBR WHERE "
                        "ChaveContaCorrente = ?",
                        {wide})
                     .toString(),
                 QString("00003"));
    }

    // Two workstations taking numbers at the same time, each on its own connection and
    // thread: every number is given once, and the account ends on the highest.
    void nossoNumeroConcurrent() {
        // Each thread opens its own TDM and TCobrancas and takes 150 numbers; connection failures
        // and exceptions are kept per thread and checked only after both joins.
        const qint64 account = addAccount("00001", "99999", "00000");
        constexpr int PerStation = 150;
        QStringList taken[2];
        QString failures[2];
        auto station = [&](int i) {
            try {
                TDM dm;
                if (!dm.AbreBancoDados(m_path)) {
                    failures[i] = "sem conexão";
                    return;
                }
                // These rules are used without install; only takeNossoNumero is called on them.
                TCobrancas rules(dm, nullptr);
                for (int n = 0; n < PerStation; ++n)
                    taken[i] << rules.takeNossoNumero(account).value_or("none");
                dm.FechaBD();
            } catch (const std::exception& e) {
                failures[i] = QString::fromUtf8(e.what());
            }
        };
        std::thread first(station, 0);
        std::thread second(station, 1);
        first.join();
        second.join();
        QVERIFY2(failures[0].isEmpty(), qPrintable(failures[0]));
        QVERIFY2(failures[1].isEmpty(), qPrintable(failures[1]));
        // Sorted together, the 300 numbers must be exactly 00001 to 00300, so a duplicate or a gap
        // breaks the comparison, and the account's next number must be the last of them, 00300.
        QStringList all = taken[0] + taken[1];
        all.sort();
        QStringList expected;
        for (int n = 1; n <= 2 * PerStation; ++n)
            expected << QString::number(n).rightJustified(5, '0');
        QCOMPARE(all, expected);
        QCOMPARE(scalar(*m_dm, "SELECT ProximoNossoNumero FROM CONTACOBR").toString(),
                 expected.last());
    }

    // A new charge mirrored into payment entries: the exact split, due dates one period apart,
    // one series; from a payment entry that entry is the first installment.
    void mirroring_data() {
        QTest::addColumn<qint64>("total");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("period");
        QTest::addColumn<qint64>("paid");
        QTest::addColumn<bool>("fromEntry");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("300,00 in 3 monthly")
            << qint64(30000) << 3 << "3" << qint64(0) << false
            << QStringList{"30000", "10000@2026-02-10 0 s c", "10000@2026-03-10 0 s c",
                           "10000@2026-04-10 0 s c"};
        // The period text Mensal spaces the due dates a month apart, as code 3 does. 10000 over 3
        // gives 3333 each with the remaining cent on the first: 3334 + 3333 + 3333.
        QTest::newRow("100,00 in 3, older period text")
            << qint64(10000) << 3 << "Mensal" << qint64(0) << false
            << QStringList{"10000", "3334@2026-02-10 0 s c", "3333@2026-03-10 0 s c",
                           "3333@2026-04-10 0 s c"};
        // A single charge has no series key (-) and takes the whole paid value.
        QTest::newRow("single, half paid") << qint64(10000) << 1 << "3" << qint64(5000) << false
                                           << QStringList{"10000", "10000@2026-02-10 5000 - c"};
        // Period 1 spaces the due dates 7 days apart; the 6000 paid fills the installments in due
        // order: 5000, then 1000, then 0.
        QTest::newRow("150,00 in 3 weekly, 60,00 paid")
            << qint64(15000) << 3 << "1" << qint64(6000) << false
            << QStringList{"15000", "5000@2026-02-10 5000 s c", "5000@2026-02-17 1000 s c",
                           "5000@2026-02-24 0 s c"};
        // The existing entry becomes the first installment: its charged value and due date are
        // replaced, and its key becomes the series key.
        QTest::newRow("from a payment entry")
            << qint64(30000) << 3 << "3" << qint64(0) << true
            << QStringList{"30000", "10000@2026-02-10 0 s c", "10000@2026-03-10 0 s c",
                           "10000@2026-04-10 0 s c"};
    }
    void mirroring() {
        QFETCH(qint64, total);
        QFETCH(int, count);
        QFETCH(QString, period);
        QFETCH(qint64, paid);
        QFETCH(bool, fromEntry);
        QFETCH(QStringList, expected);
        const qint64 account = addAccount("00001", "00100", "00000");
        qint64 entry = -1;
        if (fromEntry) {
            // An entry of 30000 due 2026-01-20 for the same patient and document date;
            // currentPaymentEntry makes the rules treat it as the entry the charge is created
            // from.
            QVERIFY(exec(*m_dm,
                         "INSERT INTO PAGAMENTOS (CodCli, NomeCli, ValorCobr, ValorPago, "
                         "DataCobr, DataVenc) VALUES ('000001', 'Maria Lima', 30000, 0, ?, ?)",
                         {QDate(2026, 1, 5), QDate(2026, 1, 20)}));
            entry = scalar(*m_dm, "SELECT MAX(Chave) FROM PAGAMENTOS").toLongLong();
            m_cobr->currentPaymentEntry = [entry] {
                return std::optional<qint64>(entry);
            };
        }
        newCharge(account, total, count, period, QDate(2026, 2, 10));
        m_cobr->charges().setFieldValue("ValorPago", paid);
        m_cobr->charges().Post();
        const qint64 charge = scalar(*m_dm, "SELECT ChaveBoleto FROM COBRANCAS").toLongLong();
        // The expected list starts with the stored charge value, followed by the entries in key
        // order.
        QCOMPARE(QStringList{} << scalar(*m_dm, "SELECT ValorBoleto FROM COBRANCAS").toString()
                               << entries(),
                 expected);
        // Every entry links to the one charge just stored.
        QCOMPARE(scalar(*m_dm, "SELECT COUNT(DISTINCT ChaveCobr) FROM PAGAMENTOS").toLongLong(), 1);
        QCOMPARE(scalar(*m_dm, "SELECT MAX(ChaveCobr) FROM PAGAMENTOS").toLongLong(), charge);
        // The payer's code and name and the document date are copied onto each installment, so the
        // matching rows equal the installment count, the reused entry included.
        QCOMPARE(scalar(*m_dm,
                        "SELECT COUNT(*) FROM PAGAMENTOS WHERE CodCli = '000001' AND "
                        "NomeCli = 'Maria Lima' AND DataCobr = ?",
                        {QDate(2026, 1, 5)})
                     .toInt(),
                 count);
        // A series shares one CodRecor; when created from an entry, that key is the entry's own
        // key.
        if (count > 1)
            QCOMPARE(scalar(*m_dm, "SELECT COUNT(DISTINCT CodRecor) FROM PAGAMENTOS").toInt(), 1);
        if (fromEntry)
            QCOMPARE(scalar(*m_dm, "SELECT MIN(CodRecor) FROM PAGAMENTOS").toLongLong(), entry);

        // Editing the charge re-spreads it over the same entries.
        TDataSet& ds = m_cobr->charges();
        // Adding one cent and posting again spreads the new total over the same entries, so none
        // is added or dropped.
        ds.Edit();
        ds.setFieldValue("ValorBoleto", total + 1);
        ds.Post();
        QCOMPARE(scalar(*m_dm, "SELECT SUM(ValorCobr) FROM PAGAMENTOS").toLongLong(), total + 1);
        QCOMPARE(scalar(*m_dm, "SELECT COUNT(*) FROM PAGAMENTOS").toInt(), count);
    }

    // The log lines of the registers, with user control on: saving and deleting an account
    // and a charge (the delete line with the value and due date in Brazilian form).
    void logLines() {
        // Sets up user control with one user logged in, then rebuilds the rules with that access,
        // so saves and deletes write log lines at level 1.
        AccessControl access(*m_dm);
        QVERIFY(access.store().ensureReady());
        UserRecord ana;
        ana.name = "Ana Souza";
        ana.login = "ana";
        QVERIFY(access.store().addUser(ana, "ana-senha-1") > 1);
        QVERIFY(access.LoginAutomatico("ana", "ana-senha-1"));
        access.CtrlUserActive = true;
        m_cobr = std::make_unique<TCobrancas>(*m_dm, &access);
        m_cobr->install();

        TDataSet& accounts = m_cobr->accounts();
        accounts.Open();
        accounts.Append();
        // The account is posted through its dataset so that its save is logged.
        const QList<std::pair<const char*, QVariant>> values = {
            {"BCIndex", 5},
            {"AgenciaCedente", "1234"},
            {"ContaCorrenteCedente", "56789"},
            {"CodigoCedente", "1"},
            {"NomeCedente", "Clínica"},
            {"TipoInscricaoF", false},
            {"CNPJCPFCedente", "11.222.333/0001-81"},
            {"InicioNossoNumero", "1"},
            {"FimNossoNumero", "100"},
            {"ProximoNossoNumero", "0"},
            {"IdentificacaoCedenteBolet", "Clínica"}};
        for (const auto& [field, value] : values)
            accounts.setFieldValue(field, value);
        accounts.Post();
        const qint64 account =
            scalar(*m_dm, "SELECT ChaveContaCorrente FROM CONTACOBR").toLongLong();
        newCharge(account, 123456, 1, "0", QDate(2026, 3, 9));
        m_cobr->charges().Post();
        const QString charge = scalar(*m_dm, "SELECT ChaveBoleto FROM COBRANCAS").toString();
        // Yes to the patient question and No to the entries question: the charge is deleted and
        // its entries are kept.
        m_script.answerMessage(mrYes).answerMessage(mrNo);
        QVERIFY(m_cobr->excluir());
        // The charge moved the account's last number on: the account is read again first.
        accounts.Refresh();
        // The account's delete line shows the padded account, bank and agency.
        accounts.Delete();
        QStringList lines;
        for (const QVariantList& r : rows(*m_dm, "SELECT MSG FROM UCTabLog WHERE NIVEL = 1"))
            lines << r.at(0).toString();
        // Both lists are sorted, so only the set of lines is compared; the charge's 123456 cents
        // print as 1.234,56 and its due date as 09/03/2026.
        lines.sort();
        QStringList expected = {
            "Foi excluído o cadastro da \"Conta Emissora de Cobrança\": 000056789 Banco: 237 "
            "Agência: 01234, pertencente à: Clínica pelo usuário: ana nome: Ana Souza",
            "Foi excluído o cadastro da \"Emissão de Cobrança\": " + charge +
                " no valor de: 1.234,56 com vencimento em: 09/03/2026, pertencente à: Maria Lima "
                "pelo usuário: ana nome: Ana Souza",
            "Gravações foram efetuadas em \"Conta Emissora de Cobrança\" no código de registro: " +
                QString::number(account) + " pelo usuário: ana nome: Ana Souza",
            "Gravações foram efetuadas no ítem \"Controle de Pagamentos\" no menu "
            "\"Movimentação\" pelo usuário: ana nome: Ana Souza"};
        expected.sort();
        QCOMPARE(lines, expected);
        // Reset here so the rules bound to the local access object are destroyed before that
        // object.
        m_cobr.reset();
    }

    // The charge and its entries are one unit: a failing mirror stores neither, and the
    // nosso número given stays given.
    void mirrorFailureStoresNothing() {
        const qint64 account = addAccount("00001", "00100", "00000");
        // currentPaymentEntry throws while the charge is being mirrored; the post rethrows
        // DataError and neither the charge nor any entry is stored.
        m_cobr->currentPaymentEntry = []() -> std::optional<qint64> {
            throw DataError("falha simulada", QSqlError());
        };
        newCharge(account, 30000, 3, "3", QDate(2026, 2, 10));
        QVERIFY_THROWS_EXCEPTION(DataError, m_cobr->charges().Post());
        QCOMPARE(scalar(*m_dm, "SELECT COUNT(*) FROM COBRANCAS").toInt(), 0);
        QCOMPARE(scalar(*m_dm, "SELECT COUNT(*) FROM PAGAMENTOS").toInt(), 0);
        // The three installments' numbers were taken (and stay given: numbers are never
        // handed out twice).
        QCOMPARE(scalar(*m_dm, "SELECT ProximoNossoNumero FROM CONTACOBR").toString(),
                 QString("00003"));
    }

    // "Pago" and "Pendente" on a charge of three installments: the entries follow in the same
    // save, the payment date set and cleared.
    void statusCommands() {
        const qint64 account = addAccount("00001", "00100", "00000");
        newCharge(account, 10000, 3, "3", QDate(2026, 2, 10));
        m_cobr->charges().Post();
        // definirStatus(true) marks the current charge paid: each entry's paid value becomes its
        // charged value (3334, 3333, 3333) with today's payment date, saved together with the
        // charge.
        QVERIFY(m_cobr->definirStatus(true));
        QCOMPARE(entries(), QStringList({"3334@2026-02-10 3334 s c", "3333@2026-03-10 3333 s c",
                                         "3333@2026-04-10 3333 s c"}));
        QCOMPARE(scalar(*m_dm, "SELECT COUNT(*) FROM PAGAMENTOS WHERE DataPagto = ?",
                        {QDate::currentDate()})
                     .toInt(),
                 3);
        // false sets the paid values back to 0 and clears every entry's payment date and the
        // charge's DataPagamento.
        QVERIFY(m_cobr->definirStatus(false));
        QCOMPARE(scalar(*m_dm, "SELECT SUM(ValorPago) FROM PAGAMENTOS").toInt(), 0);
        QCOMPARE(scalar(*m_dm, "SELECT COUNT(DataPagto) FROM PAGAMENTOS").toInt(), 0);
        QVERIFY(scalar(*m_dm, "SELECT DataPagamento FROM COBRANCAS").isNull());
    }

    // The charge dialog's checks: a payer who is no patient is picked (the patient's data
    // filled in), a missing account is picked; a cancelled pick keeps the dialog open.
    void dialogChecks() {
        const qint64 account = addAccount("00001", "00100", "00000");
        // Patient 000007 exists, but the charge's payer code 000001 does not, so the dialog check
        // asks for the payer.
        QVERIFY(exec(*m_dm, "INSERT INTO PACIENTE (PAC_CODPACIENTE, PAC_CODCONVENIO, PAC_PACIENTE, "
                            "PAC_ENDERECO, PAC_BAIRRO, PAC_CIDADE, PAC_ESTADO, PAC_CEP, PAC_CPF, "
                            "PAC_EMAIL) VALUES ('000007', '000001', 'Joana Reis', 'Rua B, 10', "
                            "'Boa Vista', 'Recife', 'PE', '50050-000', '529.982.247-25', "
                            "'joana@example.com')"));
        // Account 0 set and then cleared to null: the charge is left with no account.
        newCharge(0, 5000, 1, "0", QDate(2026, 2, 10));
        TDataSet& ds = m_cobr->charges();
        ds.setFieldValue("ChaveContaCorrente", QVariant());
        QStringList picks;
        // pickPayer receives the current payer code and returns a patient code whose data is then
        // copied into the payer fields.
        m_cobr->pickPayer = [&](const QString& current) -> std::optional<QString> {
            picks << "cliente " + current;
            return QString("000007");
        };
        // A cancelled account pick (nullopt) makes chargeUpdateData return false, which keeps the
        // dialog open.
        m_cobr->pickAccount = [&]() -> std::optional<qint64> {
            picks << "conta";
            return std::nullopt;
        };
        QVERIFY(!m_cobr->chargeUpdateData(ds));
        QCOMPARE(picks, QStringList({"cliente 000001", "conta"}));
        // Each check shows its message before making its pick.
        QCOMPARE(messages(), QStringList({"Por favor, insira o nome do cliente.",
                                          "Por favor, selecione uma conta corrente."}));
        QCOMPARE(ds.FieldByName("NomeSacado").toString(), QString("Joana Reis"));
        QCOMPARE(ds.FieldByName("BOL_CODCLIENTE").toString(), QString("000007"));
        QCOMPARE(ds.FieldByName("EnderecoEmailSacado").toString(), QString("joana@example.com"));
        QCOMPARE(ds.FieldByName("CEPSacado").toString(), QString("50050-000"));

        m_script.clear();
        picks.clear();
        m_cobr->pickAccount = [&]() -> std::optional<qint64> {
            return account;
        };
        // The payer is now a patient, so only the account is asked for; its message is still
        // shown, the pick fills the account, the check passes and the post takes 00001.
        QVERIFY(m_cobr->chargeUpdateData(ds));
        QVERIFY(picks.isEmpty());
        QCOMPARE(messages(), QStringList{"Por favor, selecione uma conta corrente."});
        ds.Post();
        QCOMPARE(scalar(*m_dm, "SELECT NossoNumero FROM COBRANCAS").toString(), QString("00001"));
    }

    // The engine's account from the stored columns: the last character of the agency and of
    // the account is the check digit, punctuation as typed ignored.
    void engineAccountColumns() {
        QVariantMap row{{"Banco", "237"},
                        {"AgenciaCedente", "1234-5"},
                        {"ContaCorrenteCedente", "56789-0"},
                        {"CNPJCPFCedente", "11.222.333/0001-81"},
                        {"Carteira", "09"}};
        // Worked: 1234-5 splits into agency 1234 and digit 5; 56789-0 into account 00056789,
        // padded to 8, and digit 0; the document keeps only its 14 digits.
        const boleto::Account a = cobrancas::engineAccount(row);
        QCOMPARE(QStringList({a.bank, a.agency, a.agencyDv, a.account, a.accountDv,
                              a.holderDocument, a.carteira}),
                 QStringList({"237", "1234", "5", "00056789", "0", "11222333000181", "09"}));
    }

    // The "Cobrança" dialog on a charge: a partial payment reaches the entries in order, the
    // payment date set; Cancel changes nothing.
    void partialPayment() {
        const qint64 account = addAccount("00001", "00100", "00000");
        newCharge(account, 30000, 3, "3", QDate(2026, 2, 10));
        m_cobr->charges().Post();
        const QStringList before = entries();
        // The callback edits the charge; returning false cancels, so the entries are unchanged and
        // the dataset is back in Browse.
        QVERIFY(!m_cobr->EditaCobranca([](TDataSet& ds) {
            ds.setFieldValue("ValorPago", 25000);
            return false;
        }));
        QCOMPARE(entries(), before);
        QCOMPARE(m_cobr->charges().State(), DataSetState::Browse);
        // Returning true saves: 15000 fills the installments in due order, 10000, then 5000, then
        // 0, and only the two entries that got money receive a payment date.
        QVERIFY(m_cobr->EditaCobranca([](TDataSet& ds) {
            ds.setFieldValue("ValorPago", 15000);
            return true;
        }));
        QCOMPARE(entries(), QStringList({"10000@2026-02-10 10000 s c", "10000@2026-03-10 5000 s c",
                                         "10000@2026-04-10 0 s c"}));
        QCOMPARE(scalar(*m_dm, "SELECT COUNT(DataPagto) FROM PAGAMENTOS").toInt(), 2);
        QVERIFY(scalar(*m_dm, "SELECT DataPagamento FROM COBRANCAS").isValid());
    }

    // A charge for a payer who is no patient is stored without payment entries (an entry
    // must name its patient); it used to fail as a whole.
    void chargeWithoutPatient() {
        const qint64 account = addAccount("00001", "00100", "00000");
        newCharge(account, 30000, 3, "3", QDate(2026, 2, 10));
        // With a null payer code the charge is stored, but no payment entry is written.
        m_cobr->charges().setFieldValue("BOL_CODCLIENTE", QVariant());
        m_cobr->charges().Post();
        QCOMPARE(scalar(*m_dm, "SELECT COUNT(*) FROM COBRANCAS").toInt(), 1);
        QCOMPARE(scalar(*m_dm, "SELECT COUNT(*) FROM PAGAMENTOS").toInt(), 0);
    }

    // Deleting a charge: No to the patient question changes nothing; No to the payment
    // question keeps the entries and clears their link; Yes deletes them.
    void deleteQuestions_data() {
        QTest::addColumn<int>("patientAnswer");
        QTest::addColumn<int>("entriesAnswer"); // mrNone: not asked
        QTest::addColumn<int>("charges");
        QTest::addColumn<QString>("entries"); // count / linked
        QTest::newRow("No to the patient") << int(mrNo) << int(mrNone) << 1 << "3/3";
        QTest::newRow("Yes, keep the entries") << int(mrYes) << int(mrNo) << 0 << "3/0";
        QTest::newRow("Yes, delete the entries") << int(mrYes) << int(mrYes) << 0 << "0/0";
    }
    void deleteQuestions() {
        QFETCH(int, patientAnswer);
        QFETCH(int, entriesAnswer);
        QFETCH(int, charges);
        QFETCH(QString, entries);
        const qint64 account = addAccount("00001", "00100", "00000");
        newCharge(account, 30000, 3, "3", QDate(2026, 2, 10));
        m_cobr->charges().Post();
        // Answers are queued in asking order; the entries question is asked only after Yes to the
        // patient question.
        m_script.answerMessage(patientAnswer);
        if (entriesAnswer != mrNone)
            m_script.answerMessage(entriesAnswer);
        QCOMPARE(m_cobr->excluir(), patientAnswer == mrYes);
        // No queued answer is left over, so the expected questions were asked.
        QVERIFY(m_script.unanswered().isEmpty());
        QCOMPARE(m_script.asked().value(0).message.text,
                 QString("Esta cobrança está associada à um(a) cliente! Tem certeza que deseja "
                         "excluí-la?"));
        // The entries question counts the charge's three entries.
        if (entriesAnswer != mrNone)
            QCOMPARE(m_script.asked().value(1).message.text,
                     QString("Esta cobrança bancária está associada à 3 registro(s) do controle "
                             "de pagamentos, deseja excluí-lo(s) também?"));
        QCOMPARE(scalar(*m_dm, "SELECT COUNT(*) FROM COBRANCAS").toInt(), charges);
        // count/linked: entries left and how many still point to a charge, e.g. 3/0 when they are
        // kept and unlinked.
        QCOMPARE(QString("%1/%2").arg(
                     scalar(*m_dm, "SELECT COUNT(*) FROM PAGAMENTOS").toString(),
                     scalar(*m_dm, "SELECT COUNT(ChaveCobr) FROM PAGAMENTOS").toString()),
                 entries);
    }

    // The lists' conditions are bound and test for set values with IS NOT NULL ("<> NULL"
    // is never true and listed nothing).
    void listConditions() {
        const qint64 account = addAccount("00001", "00100", "00000");
        // A second account with no Emissor, which accountCondition must leave out, so the query
        // finds only the first account.
        QVERIFY(exec(*m_dm, "INSERT INTO CONTACOBR (Banco, AgenciaCedente, ContaCorrenteCedente, "
                            "CodigoCedente, NomeCedente, CNPJCPFCedente, InicioNossoNumero, "
                            "FimNossoNumero, ProximoNossoNumero, IdentificacaoCedenteBolet) "
                            "VALUES ('237', '1', '2', '3', 'Sem emissor', '4', '1', '9', '0', "
                            "'x')"));
        // The condition and its params are used together in a bound query.
        const BoundCondition accounts = cobrancas::accountCondition();
        QCOMPARE(scalar(*m_dm,
                        "SELECT ChaveContaCorrente FROM CONTACOBR WHERE " + accounts.condition,
                        accounts.params)
                     .toLongLong(),
                 account);
        // Three charges: 1000 with consultation 42, 2000 for payer O'Neil with DataDoc cleared,
        // and 3000 for O'Neil. The quote in that code would break text concatenated into SQL, so
        // the lists only work with bound values.
        newCharge(account, 1000, 1, "0", QDate(2026, 2, 10));
        m_cobr->charges().setFieldValue("BOL_CODCONSULTA", 42);
        m_cobr->charges().Post();
        newCharge(account, 2000, 1, "0", QDate(2026, 2, 10));
        m_cobr->charges().setFieldValue("BOL_CODCLIENTE", "O'Neil");
        m_cobr->charges().Post();
        QVERIFY(exec(*m_dm, "UPDATE COBRANCAS SET DataDoc = NULL WHERE ValorBoleto = 2000"));
        newCharge(account, 3000, 1, "0", QDate(2026, 2, 10));
        m_cobr->charges().setFieldValue("BOL_CODCLIENTE", "O'Neil");
        m_cobr->charges().Post();
        auto listed = [this](const BoundCondition& c) {
            QStringList values;
            for (const QVariantList& r : rows(*m_dm,
                                              "SELECT ValorBoleto FROM COBRANCAS WHERE " +
                                                  c.condition + " ORDER BY ValorBoleto",
                                              c.params))
                values << r[0].toString();
            return values.join(' ');
        };
        // With no filter, the 2000 charge with a null DataDoc is left out; the first argument
        // filters by consultation and the second by payer.
        QCOMPARE(listed(cobrancas::chargeCondition({}, {})), QString("1000 3000"));
        QCOMPARE(listed(cobrancas::chargeCondition("42", {})), QString("1000"));
        QCOMPARE(listed(cobrancas::chargeCondition({}, "O'Neil")), QString("3000"));
    }

    // A remittance of the selected charges: one title per installment, read back by the
    // engine; the file number advances per account and a failed write gives it back.
    void remittanceNumbers() {
        const qint64 account = addBradesco("Clínica");
        // A series of three and a single charge on a bank-237 account with carteira 09.
        newCharge(account, 30000, 3, "3", QDate(2027, 1, 10));
        m_cobr->charges().Post();
        const qint64 series = scalar(*m_dm, "SELECT MAX(ChaveBoleto) FROM COBRANCAS").toLongLong();
        newCharge(account, 10000, 1, "0", QDate(2027, 1, 10));
        m_cobr->charges().Post();
        const qint64 single = scalar(*m_dm, "SELECT MAX(ChaveBoleto) FROM COBRANCAS").toLongLong();
        const QString path = QDir(QDir::tempPath()).filePath("remessa.rem");
        // gerarRemessa returns nothing on success and an error otherwise; the file is then read
        // back as a return would be, and its summary marks it as a remittance.
        QCOMPARE(m_cobr->gerarRemessa(account, {series, single}, boleto::CnabLayout::Cnab400, path),
                 std::nullopt);
        QList<boleto::ReturnedTitle> back;
        const auto summary = boleto::readReturnFile(path, [&](const boleto::ReturnedTitle& t) {
            back << t;
            return true;
        });
        QVERIFY2(summary.ok(), qPrintable(summary.error()));
        QVERIFY(summary->remittance);
        QCOMPARE(back.size(), 4);
        // Each installment is a title with its own number: the series takes 1 to 3, the
        // single charge 4.
        QStringList got;
        // Each number read back is matched against the CNAB form of 00001-00004 and replaced by
        // its last digit, so each line reads cents, due date and the number the title carries.
        for (const auto& t : back) {
            QString number = t.nossoNumero;
            for (const char* n : {"00001", "00002", "00003", "00004"})
                if (boleto::sameNossoNumero(t.nossoNumero,
                                            QString::fromLatin1(cnabNumber(account, n))))
                    number = QString::fromLatin1(n).right(1);
            got << QString("%1 %2 %3")
                       .arg(QString::number(t.faceValue.cents()), t.due.toString("dd/MM/yyyy"),
                            number);
        }
        QCOMPARE(got, QStringList({"10000 10/01/2027 1", "10000 10/02/2027 2", "10000 10/03/2027 3",
                                   "10000 10/01/2027 4"}));
        // Only the first installment's number is stored on the series charge; the single charge
        // holds 00004, which is also the account's next number.
        QCOMPARE(rows(*m_dm, "SELECT NossoNumero FROM COBRANCAS ORDER BY ChaveBoleto"),
                 QList<QVariantList>({{"00001"}, {"00004"}}));
        QCOMPARE(scalar(*m_dm, "SELECT ProximoNossoNumero FROM CONTACOBR").toString(),
                 QString("00004"));
        // CS_ARQUIVO counts remittance files: 1 after the first and 2 after the second.
        QCOMPARE(scalar(*m_dm, "SELECT CS_ARQUIVO FROM CNABSEQUENCIA").toInt(), 1);
        QCOMPARE(m_cobr->gerarRemessa(account, {single}, boleto::CnabLayout::Cnab400, path),
                 std::nullopt);
        QCOMPARE(scalar(*m_dm, "SELECT CS_ARQUIVO FROM CNABSEQUENCIA").toInt(), 2);
        // An unwritable path returns an error, and the file number stays at 2.
        const auto refused = m_cobr->gerarRemessa(account, {single}, boleto::CnabLayout::Cnab400,
                                                  "/nonexistent-folder/remessa.rem");
        QVERIFY(refused.has_value());
        QCOMPARE(scalar(*m_dm, "SELECT CS_ARQUIVO FROM CNABSEQUENCIA").toInt(), 2);
        // A charge of another account is never sent under this one.
        const qint64 other = addBradesco("Outra");
        // The single charge belongs to the first account, so a remittance of it under the other
        // account is refused.
        QVERIFY(
            m_cobr->gerarRemessa(other, {single}, boleto::CnabLayout::Cnab400, path).has_value());
    }

    // A return file: paid titles go to their charge and its entries in one unit each; numbers
    // of no charge or of another account are listed only; the same file read twice changes
    // nothing; a malformed file applies nothing and names the line.
    void returnFile() {
        const qint64 account = addBradesco("Clínica");
        const qint64 other = addBradesco("Outra");
        newCharge(account, 30000, 3, "3", QDate(2027, 1, 10));
        m_cobr->charges().Post();
        newCharge(account, 10000, 1, "0", QDate(2027, 1, 10));
        m_cobr->charges().Post();
        newCharge(other, 7000, 1, "0", QDate(2027, 1, 10), "00009");
        m_cobr->charges().Post();
        // The series holds 00001 to 00003 (an installment each), the single charge 00004.
        const QByteArray file = bradescoReturn({{cnabNumber(account, "00001"), 10000, 10000},
                                                {cnabNumber(account, "00004"), 10000, 10000},
                                                {cnabNumber(account, "00002"), 10000, 5000},
                                                {cnabNumber(account, "00077"), 5000, 5000},
                                                {cnabNumber(other, "00009"), 7000, 7000}});
        // Taken before the broken file is read, so it can show that nothing was applied.
        const QString before = snapshot();
        QByteArray broken = file;
        // Letters in the second title's paid value (line 3, positions 254-266).
        broken.replace(2 * 402 + 253, 3, "1X3");
        const auto bad = m_cobr->carregarRetorno(account, writeFile("broken.ret", broken));
        QVERIFY2(bad.error.startsWith("Linha 3:"), qPrintable(bad.error));
        QCOMPARE(snapshot(), before);

        const QString path = writeFile("retorno.ret", file);
        const auto first = m_cobr->carregarRetorno(account, path);
        QVERIFY2(first.error.isEmpty(), qPrintable(first.error));
        QCOMPARE(first.applied, 3);
        QCOMPARE(first.unchanged, 0);
        QCOMPARE(first.unknown.size(), 1);
        QVERIFY(first.unknown[0].startsWith("linha 5:"));
        QCOMPARE(first.otherAccount.size(), 1);
        QVERIFY(first.otherAccount[0].startsWith("linha 6:"));
        // Each title pays its own installment; the charge holds what its installments got.
        QCOMPARE(entries(), QStringList({"10000@2027-01-10 10000 s c", "10000@2027-02-10 5000 s c",
                                         "10000@2027-03-10 0 s c", "10000@2027-01-10 10000 - c",
                                         "7000@2027-01-10 0 - c"}));
        // The series charge sums its installments' payments, 10000 + 5000 = 15000; the other
        // account's charge keeps 0.
        QCOMPARE(rows(*m_dm, "SELECT ValorPago FROM COBRANCAS ORDER BY ChaveBoleto"),
                 QList<QVariantList>({{15000}, {10000}, {0}}));
        // The payment date is the file's credit date, 12/01/2027, set on the two charges that got
        // money.
        QCOMPARE(scalar(*m_dm, "SELECT COUNT(*) FROM COBRANCAS WHERE DataPagamento = ?",
                        {QDate(2027, 1, 12)})
                     .toInt(),
                 2);
        QVERIFY(cobrancas::returnSummary(first).contains("3 cobrança(s) atualizada(s)"));

        const QString applied = snapshot();
        // Reading the same file again finds every title already applied: 0 applied, 3 unchanged,
        // and the snapshot is the same.
        const auto second = m_cobr->carregarRetorno(account, path);
        QCOMPARE(second.applied, 0);
        QCOMPARE(second.unchanged, 3);
        QCOMPARE(snapshot(), applied);
    }
};

// Builds the test executable's main for this class; the moc include below supplies the Q_OBJECT
// code.
TAVORINE_TEST_MAIN(TestCobrancas)
#include "tst_cobrancas.moc"
