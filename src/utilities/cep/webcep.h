#pragma once

#include "utilities/cep/cepaddress.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <optional>

class TDM;

// Where the lookup asks, in order, and how long it waits for each answer.
struct WebCepConfig {
    // Addresses with "{cep}" where the eight digits go.
    QStringList urlTemplates;
    int timeoutMs = 5000;

    // The two public services, over verified TLS.
    static WebCepConfig standard();
    // The value of TAVORINE_CEP_URLS, "url;url[;milliseconds]", when set and valid, else
    // standard(). Used by tests and trials against a local server: every address must be on
    // the loopback interface (plain http is accepted only there).
    static WebCepConfig fromEnvironment();
    static std::optional<WebCepConfig> parse(const QString& value);
    // Whether `url` may be asked: https anywhere, http only on the loopback interface.
    static bool acceptable(const QString& urlTemplate);
};

// The outcome of a lookup.
struct CepLookupResult {
    enum class Kind { Found, NotFound, Unavailable };
    Kind kind = Kind::Unavailable;
    CepAddress address;
};
Q_DECLARE_METATYPE(CepLookupResult)

// Asks the services for one code without blocking: the first service, once more when its
// answer is empty, then the next. A service that fails, times out, presents a certificate that
// does not verify or gives an unusable answer passes the turn to the next one; "not found"
// from any service ends the lookup. finished() is emitted once per lookup(), later, on the
// thread that owns the object. Destroying the object abandons the lookup (nothing emitted).
class WebCEP : public QObject {
    Q_OBJECT

public:
    explicit WebCEP(WebCepConfig config = WebCepConfig::fromEnvironment(),
                    QObject* parent = nullptr);
    ~WebCEP() override;

    // Starts a lookup of `code` (eight digits, as normalizeCep gives). A lookup still running
    // is abandoned.
    void lookup(const QString& code);
    bool busy() const { return m_reply != nullptr; }
    // Requests sent since the object was made.
    int requestsSent() const { return m_requests; }

signals:
    void finished(const QString& code, const CepLookupResult& result);

private:
    void ask();
    void answered(QNetworkReply* reply);
    void finish(CepLookupResult result);

    WebCepConfig m_config;
    QNetworkAccessManager m_manager;
    QPointer<QNetworkReply> m_reply;
    QTimer m_timer;
    QString m_code;
    int m_service = 0;
    bool m_askedAgain = false;
    bool m_oversized = false;
    int m_requests = 0;
    int m_generation = 0;
};

// The cache in front of the services: a known code comes from the database at once; a code
// found by a service is kept.
class CepLookup : public QObject {
    Q_OBJECT

public:
    explicit CepLookup(TDM& dm, WebCepConfig config = WebCepConfig::fromEnvironment(),
                       QObject* parent = nullptr);

    // The kept address of `code`, or nothing.
    std::optional<CepAddress> cached(const QString& code) const;
    // Asks the services (see WebCEP); finished() follows.
    void request(const QString& code) { m_web.lookup(code); }
    bool busy() const { return m_web.busy(); }
    const WebCEP& web() const { return m_web; }

signals:
    void finished(const QString& code, const CepLookupResult& result);

private:
    TDM& m_dm;
    WebCEP m_web;
};
