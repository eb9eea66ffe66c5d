/*
 * Tests the postal-code lookup from typed text to stored address. Table rows drive code
 * normalization, answer parsing and the mapping of an address onto each table's fields, with the
 * expected kind and values per row. Lookups run against one or two FakeCepServer instances, a
 * closed port or a TLS server with an unverifiable certificate. Each of those tests checks the
 * final result kind and how many requests each service received. The last test stores addresses in
 * a fresh database cache and checks that a lookup keeps found answers and drops "not found" ones.
 */
#include "utilities/cep/cepaddress.h"
#include "utilities/cep/cepcache.h"
#include "utilities/cep/cepfill.h"
#include "utilities/cep/webcep.h"

#include "data/datatestsupport.h"
#include "fakecepserver.h"
#include "support/testmain.h"

#include <QProcess>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>

using Kind = CepAnswer::Kind;

namespace {

// A first-service body for the given code, with the street and state overridable; the code is kept
// as given, dash included.
QByteArray viaCep(const char* code, const char* street = "Praça da Sé", const char* uf = "SP") {
    return QByteArray("{\"cep\": \"") + code + "\", \"logradouro\": \"" + street +
           "\", \"complemento\": \"lado ímpar\", \"bairro\": \"Sé\", \"localidade\": \"São "
           "Paulo\", \"uf\": \"" +
           uf + "\", \"ibge\": \"3550308\"}";
}

// A second-service body, which uses English keys and a fixed address in DF.
QByteArray brasilApi(const char* code) {
    return QByteArray("{\"cep\":\"") + code +
           "\",\"state\":\"DF\",\"city\":\"Brasília\",\"neighborhood\":\"Asa Sul\","
           "\"street\":\"SQS 308\",\"service\":\"x\"}";
}

// A port nobody listens on: a server opened and closed at once.
quint16 closedPort() {
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    // The port is read before close, because a server that no longer listens reports port 0.
    const quint16 port = s.serverPort();
    s.close();
    return port;
}

// Waits up to 15 s for one finished signal and takes the result from its second argument.
CepLookupResult runLookup(WebCEP& web, const QString& code) {
    QSignalSpy spy(&web, &WebCEP::finished);
    web.lookup(code);
    if (!spy.wait(15000)) {
        CepLookupResult none;
        none.address.code = QStringLiteral("no answer"); // fails the code checks
        return none;
    }
    return spy.takeFirst().at(1).value<CepLookupResult>();
}

} // namespace

// Lets QList<Reply> serve as a QTest data column in services_data.
Q_DECLARE_METATYPE(FakeCepServer::Reply)

class TestCep : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    // QSignalSpy stores signal arguments as QVariant, so CepLookupResult must be registered before
    // runLookup can unpack it with value<>.
    void initTestCase() { qRegisterMetaType<CepLookupResult>(); }

    // Dots, a dash and surrounding blanks are accepted; any other count than eight digits,
    // letters, other separators and non-ASCII digits are refused.
    void normalize_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("digits"); // empty: refused
        QTest::newRow("dot and dash") << "01.001-000"
                                      << "01001000";
        QTest::newRow("blanks around") << " 01001000 "
                                       << "01001000";
        QTest::newRow("seven digits") << "0100100"
                                      << "";
        QTest::newRow("nine digits") << "010010000"
                                     << "";
        QTest::newRow("a letter") << "01001-00a"
                                  << "";
        QTest::newRow("a slash") << "01001/000"
                                 << "";
        QTest::newRow("arabic-indic digits") << QString::fromUtf8("٠١٠٠١٠٠٠") << "";
        QTest::newRow("empty") << ""
                               << "";
    }
    void normalize() {
        QFETCH(QString, typed);
        QFETCH(QString, digits);
        // A refused code gives nullopt, which compares here as the empty string of the digits
        // column.
        QCOMPARE(normalizeCep(typed).value_or(QString()), digits);
    }

    // Kinds are carried as int, so the rows compare plainly with QCOMPARE.
    void parse_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("street");
        QTest::addColumn<QString>("state");
        // An answer whose code differs from the one asked, or one lacking a string city or a
        // two-letter state, is Invalid; "erro" as a bool or a string, or a 404, is NotFound.
        const int found = int(Kind::Found), none = int(Kind::NotFound), bad = int(Kind::Invalid);
        QTest::newRow("first service")
            << viaCep("01001-000") << 200 << found << QString::fromUtf8("Praça da Sé") << "SP";
        QTest::newRow("second service") << brasilApi("01001000") << 200 << found << "SQS 308"
                                        << "DF";
        QTest::newRow("erro true") << QByteArray("{\"erro\": true}") << 200 << none << ""
                                   << "";
        QTest::newRow("erro text") << QByteArray("{\"erro\": \"true\"}") << 200 << none << ""
                                   << "";
        QTest::newRow("404") << QByteArray("{\"message\":\"x\"}") << 404 << none << ""
                             << "";
        QTest::newRow("another code") << viaCep("99999-999") << 200 << bad << ""
                                      << "";
        QTest::newRow("no code") << QByteArray("{\"localidade\":\"X\",\"uf\":\"SP\"}") << 200 << bad
                                 << ""
                                 << "";
        QTest::newRow("broken json") << viaCep("01001-000").left(40) << 200 << bad << ""
                                     << "";
        QTest::newRow("array") << QByteArray("[1,2]") << 200 << bad << ""
                               << "";
        QTest::newRow("empty") << QByteArray() << 200 << bad << ""
                               << "";
        // A non-string street or a null district leaves that field empty yet still counts as
        // Found.
        QTest::newRow("non-string street kept empty")
            << QByteArray("{\"cep\":\"01001000\",\"logradouro\":5,\"bairro\":null,"
                          "\"localidade\":\"Sé\",\"uf\":\"SP\"}")
            << 200 << found << ""
            << "SP";
        QTest::newRow("non-string city")
            << QByteArray("{\"cep\":\"01001000\",\"localidade\":{},\"uf\":\"SP\"}") << 200 << bad
            << ""
            << "";
        QTest::newRow("state not two letters")
            << QByteArray("{\"cep\":\"01001000\",\"localidade\":\"X\",\"uf\":\"S P\"}") << 200
            << bad << ""
            << "";
        // A padding field of MaxCepAnswerBytes bytes, inserted right after the opening brace, puts
        // an otherwise valid answer over the limit.
        QByteArray big = viaCep("01001-000");
        big.insert(1, "\"pad\":\"" + QByteArray(MaxCepAnswerBytes, 'x') + "\",");
        QTest::newRow("over 64 KB") << big << 200 << bad << ""
                                    << "";
    }
    void parse() {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(int, kind);
        QFETCH(QString, street);
        QFETCH(QString, state);
        // The expected code is passed separately, which is how the "another code" row becomes
        // Invalid.
        const CepAnswer a = parseCepAnswer(body, QStringLiteral("01001000"), status);
        QCOMPARE(int(a.kind), kind);
        if (a.kind == Kind::Found) {
            QCOMPARE(a.address.code, QStringLiteral("01001000"));
            QCOMPARE(a.address.street, street);
            QCOMPARE(a.address.state, state);
            QVERIFY(!a.address.city.isEmpty());
        }
    }

    // Each table maps the address to its own column names. In the rows, " - lado ímpar" is cut
    // away with the blank before the dash kept, 55 letters are cut to 40, and MEDICO stores BR for
    // DF while CONTACOBR keeps DF.
    void fillValues_data() {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("street");
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("allEdits");
        QTest::addColumn<QStringList>("expected"); // field=value, in order
        QTest::newRow("complement cut")
            << "PACIENTE" << QString::fromUtf8("Rua X - lado ímpar") << "SP" << true
            << QStringList{"PAC_ENDERECO=Rua X ", "PAC_BAIRRO=Sé", "PAC_CIDADE=Cidade",
                           "PAC_ESTADO=SP"};
        // An empty street from the service writes no street field, so the typed one survives.
        QTest::newRow("empty street keeps the typed one")
            << "PACIENTE"
            << ""
            << "SP" << true << QStringList{"PAC_BAIRRO=Sé", "PAC_CIDADE=Cidade", "PAC_ESTADO=SP"};
        // Without allEdits only empty fields are written, and the street already reads "Typed".
        QTest::newRow("only empty fields without allEdits")
            << "PACIENTE"
            << "Rua Y"
            << "SP" << false << QStringList{"PAC_BAIRRO=Sé", "PAC_CIDADE=Cidade", "PAC_ESTADO=SP"};
        QTest::newRow("cut to the column")
            << "PACIENTE" << QString(55, QLatin1Char('R')) << "SP" << true
            << QStringList{"PAC_ENDERECO=" + QString(40, 'R'), "PAC_BAIRRO=Sé", "PAC_CIDADE=Cidade",
                           "PAC_ESTADO=SP"};
        QTest::newRow("state list stores BR")
            << "MEDICO"
            << "Q"
            << "DF" << true
            << QStringList{"MED_ENDERECO=Q", "MED_BAIRRO=Sé", "MED_CIDADE=Cidade", "MED_UF=BR"};
        QTest::newRow("account holder keeps DF")
            << "CONTACOBR"
            << "Q"
            << "DF" << true
            << QStringList{"EnderecoCedente=Q", "BairroCedente=Sé", "CidadeCedente=Cidade",
                           "UFCedente=DF"};
    }
    void fillValues() {
        QFETCH(QString, table);
        QFETCH(QString, street);
        QFETCH(QString, state);
        QFETCH(bool, allEdits);
        QFETCH(QStringList, expected);
        const CepForm* form = cepFormFor(table);
        QVERIFY(form != nullptr);
        const CepAddress a{"01001000", street, QString::fromUtf8("Sé"), "Cidade", state};
        // Only the street holds a value.
        const auto current = [&](const QString& f) {
            return f == form->street ? QStringLiteral("Typed") : QString();
        };
        QStringList got;
        // cepFieldValues yields field/value pairs; their order is part of what the rows check.
        for (const auto& [field, value] : cepFieldValues(*form, a, current, allEdits))
            got << field + "=" + value;
        QCOMPARE(got, expected);
    }

    // With every field filled a lookup is wanted only when allEdits is set; a single empty field,
    // here the city, is enough otherwise.
    void lookupWanted() {
        const CepForm& form = *cepFormFor(QStringLiteral("EMPRESA"));
        const auto full = [](const QString&) {
            return QStringLiteral("x");
        };
        const auto partly = [&](const QString& f) {
            return f == form.city ? QString() : "x";
        };
        QVERIFY(!cepLookupWanted(form, full, false));
        QVERIFY(cepLookupWanted(form, full, true));
        QVERIFY(cepLookupWanted(form, partly, false));
    }

    void configFromEnvironment_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("loopback http and time-out")
            << "http://127.0.0.1:81/ws/{cep}/json/;https://localhost:82/{cep};300" << true;
        QTest::newRow("ipv6 loopback") << "http://[::1]:81/{cep}" << true;
        QTest::newRow("remote host") << "https://example.org/{cep}" << false;
        QTest::newRow("private address") << "http://192.168.0.1/{cep}" << false;
        QTest::newRow("no placeholder") << "http://127.0.0.1:81/ws/" << false;
        QTest::newRow("other scheme") << "file://127.0.0.1/{cep}" << false;
        QTest::newRow("zero time-out") << "http://127.0.0.1:81/{cep};0" << false;
    }
    void configFromEnvironment() {
        QFETCH(QString, value);
        QFETCH(bool, accepted);
        qputenv("TAVORINE_CEP_URLS", value.toUtf8());
        const WebCepConfig c = WebCepConfig::fromEnvironment();
        // Unset at once so no later test picks up this row's value.
        qunsetenv("TAVORINE_CEP_URLS");
        // A refused value falls back to the standard templates, so "accepted" means the templates
        // differ from them.
        QCOMPARE(c.urlTemplates != WebCepConfig::standard().urlTemplates, accepted);
        if (QTest::currentDataTag() == QByteArray("loopback http and time-out"))
            QCOMPARE(c.timeoutMs, 300);
        // The standard services are asked over TLS only.
        for (const QString& url : WebCepConfig::standard().urlTemplates)
            QVERIFY(url.startsWith(QLatin1String("https://")));
        QVERIFY(!WebCepConfig::acceptable(QStringLiteral("http://example.org/{cep}")));
    }

    // The order of asking: each row gives the first and second service's replies (in order)
    // and what the lookup ends with.
    void services_data() {
        using R = FakeCepServer::Reply;
        QTest::addColumn<QList<R>>("first");
        QTest::addColumn<QList<R>>("second");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("firstAsked");
        QTest::addColumn<int>("secondAsked");
        const int found = int(CepLookupResult::Kind::Found);
        const int none = int(CepLookupResult::Kind::NotFound);
        const int down = int(CepLookupResult::Kind::Unavailable);
        // Fields left out take their defaults: no delay and no trickle.
        const R ok{200, viaCep("01001-000"), false};
        const R ok2{200, brasilApi("01001000"), false};
        // The rows expect the lookup to stop at a found or "not found" answer from the first
        // service. An empty or blank body asks it once more, then moves on. A server error,
        // silence or a trickle goes straight to the second service.
        QTest::newRow("first answers") << QList<R>{ok} << QList<R>{ok2} << found << 1 << 0;
        QTest::newRow("empty answer asked again")
            << QList<R>{R{200, "", false}, ok} << QList<R>{ok2} << found << 2 << 0;
        QTest::newRow("empty twice, then second")
            << QList<R>{R{200, "  ", false}} << QList<R>{ok2} << found << 2 << 1;
        QTest::newRow("500 then second")
            << QList<R>{R{500, "oops", false}} << QList<R>{ok2} << found << 1 << 1;
        QTest::newRow("silent then second")
            << QList<R>{R{200, "", true}} << QList<R>{ok2} << found << 1 << 1;
        QTest::newRow("trickling then second")
            << QList<R>{R{200, "", false, 0, true}} << QList<R>{ok2} << found << 1 << 1;
        QTest::newRow("erro ends")
            << QList<R>{R{200, "{\"erro\": true}", false}} << QList<R>{ok2} << none << 1 << 0;
        QTest::newRow("second 404")
            << QList<R>{R{502, "", false}} << QList<R>{R{404, "{}", false}} << none << 1 << 1;
        // Invalid or oversized answers from both services end as Unavailable, not NotFound.
        QTest::newRow("another code from both")
            << QList<R>{R{200, viaCep("99999-999"), false}}
            << QList<R>{R{200, brasilApi("99999999"), false}} << down << 1 << 1;
        QTest::newRow("broken json from both")
            << QList<R>{R{200, "{\"cep\":", false}} << QList<R>{R{200, "<html>", false}} << down
            << 1 << 1;
        QTest::newRow("10 MB from both")
            << QList<R>{R{200, QByteArray(10 * 1024 * 1024, ' ') + viaCep("01001-000"), false}}
            << QList<R>{R{200, QByteArray(10 * 1024 * 1024, 'x'), false}} << down << 1 << 1;
    }
    void services() {
        QFETCH(QList<FakeCepServer::Reply>, first);
        QFETCH(QList<FakeCepServer::Reply>, second);
        QFETCH(int, kind);
        QFETCH(int, firstAsked);
        QFETCH(int, secondAsked);
        FakeCepServer one;
        FakeCepServer two;
        one.replies = first;
        two.replies = second;
        WebCepConfig config;
        config.urlTemplates = {one.urlTemplate(),
                               two.urlTemplate("http", QStringLiteral("/api/cep/v1/{cep}"))};
        // 400 ms keeps the silent and trickling rows short; a trickle alone would last about 10 s.
        config.timeoutMs = 400;
        WebCEP web(config);
        const CepLookupResult r = runLookup(web, QStringLiteral("01001000"));
        QCOMPARE(int(r.kind), kind);
        QCOMPARE(one.paths.size(), firstAsked);
        QCOMPARE(two.paths.size(), secondAsked);
        // Every first-service request must carry the digits in place of {cep}.
        for (const QString& p : one.paths)
            QCOMPARE(p, QStringLiteral("/ws/01001000/json/"));
        // Either service may have answered, so the city is checked only by its first letter.
        if (r.kind == CepLookupResult::Kind::Found)
            QVERIFY(r.address.city.startsWith(QLatin1String("S")) ||
                    r.address.city.startsWith(QLatin1String("B")));
    }

    void bothDown() {
        WebCepConfig config;
        config.urlTemplates = {QStringLiteral("http://127.0.0.1:%1/{cep}").arg(closedPort()),
                               QStringLiteral("http://127.0.0.1:%1/{cep}").arg(closedPort())};
        WebCEP web(config);
        QCOMPARE(int(runLookup(web, QStringLiteral("01001000")).kind),
                 int(CepLookupResult::Kind::Unavailable));
        // A refused connection still counts as a sent request: one per service, none repeated.
        QCOMPARE(web.requestsSent(), 2);
    }

    // Nothing but eight digits reaches an address, even when a caller skips normalizeCep.
    void codeNotDigitsIsNeverSent() {
        FakeCepServer one;
        WebCepConfig config;
        config.urlTemplates = {one.urlTemplate()};
        WebCEP web(config);
        // "../../x?" would change the request path if it were substituted into the template; it
        // gives Unavailable without opening any connection.
        QCOMPARE(int(runLookup(web, QStringLiteral("../../x?")).kind),
                 int(CepLookupResult::Kind::Unavailable));
        QCOMPARE(web.requestsSent(), 0);
        QCOMPARE(one.connections, 0);
    }

    // A certificate that does not verify is refused: the request never reaches the service,
    // even though the server is on the loopback interface.
    void untrustedCertificateRefused() {
        const QString key = m_dir.filePath(QStringLiteral("key.pem"));
        const QString cert = m_dir.filePath(QStringLiteral("cert.pem"));
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"),
                      {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out",
                       cert, "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
                       "subjectAltName=IP:127.0.0.1"});
        if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0)
            QSKIP("openssl could not make a certificate");
        QFile certFile(cert);
        QFile keyFile(key);
        QVERIFY(certFile.open(QIODevice::ReadOnly) && keyFile.open(QIODevice::ReadOnly));
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setLocalCertificate(QSslCertificate(&certFile, QSsl::Pem));
        tls.setPrivateKey(QSslKey(&keyFile, QSsl::Rsa, QSsl::Pem));
        // The server does not ask the client for a certificate; only the client's check of the
        // server's certificate is under test.
        tls.setPeerVerifyMode(QSslSocket::VerifyNone);
        auto* sslServer = new QSslServer;
        sslServer->setSslConfiguration(tls);
        int handshakes = 0;
        connect(sslServer, &QSslServer::startedEncryptionHandshake, this, [&] { ++handshakes; });
        // FakeCepServer takes ownership of sslServer, and the handshake counter outlives neither.
        FakeCepServer fake(sslServer);
        fake.replies = {{200, viaCep("01001-000"), false}};
        WebCepConfig config;
        config.urlTemplates = {fake.urlTemplate(QStringLiteral("https"))};
        WebCEP web(config);
        QCOMPARE(int(runLookup(web, QStringLiteral("01001000")).kind),
                 int(CepLookupResult::Kind::Unavailable));
        QVERIFY(handshakes >= 1);      // the server was reached over TLS ...
        QVERIFY(fake.paths.isEmpty()); // ... and was told nothing
    }

    // The cache test runs once for each row addEngineRows adds, with TAVORINE_USE_ENGINE_OF_ROW
    // applying that row.
    void cache_data() { addEngineRows(); }
    void cache() {
        TAVORINE_USE_ENGINE_OF_ROW();
        {
            TDM dm;
            QVERIFY(dm.ConfigDB(freshDatabasePath(QStringLiteral("cep.ABS"))));
            CepCache cache(dm);
            QVERIFY(!cache.find(QStringLiteral("01001000")));
            QVERIFY(cache.store({"01001000", "Rua A", "B", "C", "SP"}));
            // Storing the same code again replaces the row, so the count below stays 1.
            QVERIFY(cache.store({"01001000", "Rua Nova", "B2", "C2", "RJ"})); // replaced
            const std::optional<CepAddress> a = cache.find(QStringLiteral("01001000"));
            QVERIFY(a.has_value());
            QCOMPARE(a->street, QStringLiteral("Rua Nova"));
            QCOMPARE(a->state, QStringLiteral("RJ"));
            QCOMPARE(scalar(dm, "SELECT COUNT(*) FROM CEPCACHE").toInt(), 1);

            // A found answer is kept; a "not found" is not.
            FakeCepServer one;
            // The first request gets a found answer; the second and every later one get "erro".
            one.replies = {{200, viaCep("20040-020"), false}, {200, "{\"erro\":true}", false}};
            WebCepConfig config;
            config.urlTemplates = {one.urlTemplate()};
            CepLookup lookup(dm, config);
            QSignalSpy spy(&lookup, &CepLookup::finished);
            lookup.request(QStringLiteral("20040020"));
            QVERIFY(spy.wait(10000));
            QVERIFY(lookup.cached(QStringLiteral("20040020")).has_value());
            lookup.request(QStringLiteral("30000000"));
            QVERIFY(spy.wait(10000));
            QVERIFY(!lookup.cached(QStringLiteral("30000000")).has_value());
            // Two rows: 01001000 stored directly and 20040020 from the found lookup; 30000000 was
            // not stored.
            QCOMPARE(scalar(dm, "SELECT COUNT(*) FROM CEPCACHE").toInt(), 2);
        }
        dropTestDatabases();
    }
};

TAVORINE_TEST_MAIN(TestCep)
#include "tst_cep.moc"
