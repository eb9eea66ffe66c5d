/*
 * Builds and checks the list of services, asks them one after another, and puts the database cache
 * in front of them. lookup() resets the state and bumps a generation number. ask() picks the next
 * acceptable template and sends a GET under a time-out. answered() parses the reply and then
 * finishes, asks the same service once more, or moves on to the next one. When no template
 * remains, finish() reports Unavailable. The single m_reply pointer and the generation number keep
 * replies and queued calls of an abandoned lookup from reporting.
 */
#include "utilities/cep/webcep.h"

#include "utilities/cep/cepcache.h"

#include <QHostAddress>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace {

const QString CepPlaceholder = QStringLiteral("{cep}");

// Only "localhost" in any case, or a literal loopback IP address, counts; other host names are not
// resolved, so they never count as loopback.
bool isLoopback(const QString& host) {
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

} // namespace

WebCepConfig WebCepConfig::standard() {
    WebCepConfig c;
    c.urlTemplates = {QStringLiteral("https://viacep.com.br/ws/{cep}/json/"),
                      QStringLiteral("https://brasilapi.com.br/api/cep/v1/{cep}")};
    return c;
}

bool WebCepConfig::acceptable(const QString& urlTemplate) {
    if (!urlTemplate.contains(CepPlaceholder))
        return false;
    // The placeholder is filled with eight zeros so that the template can be parsed strictly as a
    // URL with a host.
    const QUrl url(QString(urlTemplate).replace(CepPlaceholder, QLatin1String("00000000")),
                   QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    return url.scheme() == QLatin1String("http") && isLoopback(url.host());
}

std::optional<WebCepConfig> WebCepConfig::parse(const QString& value) {
    // Parts are split on ";" and blank parts dropped. A part that parses as an integer is the
    // time-out, in 1..60000, and a later number replaces an earlier one. Any bad part rejects the
    // whole value.
    const QStringList parts = value.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    WebCepConfig c;
    for (const QString& raw : parts) {
        const QString part = raw.trimmed();
        bool number = false;
        const int ms = part.toInt(&number);
        if (number) {
            if (ms <= 0 || ms > 60000)
                return std::nullopt;
            c.timeoutMs = ms;
            continue;
        }
        // Only a local server may stand in for the services.
        const QUrl url(QString(part).replace(CepPlaceholder, QLatin1String("00000000")));
        // Stricter than acceptable(): even an https address must be on the loopback interface.
        if (!acceptable(part) || !isLoopback(url.host()))
            return std::nullopt;
        c.urlTemplates << part;
    }
    // A value holding only a time-out is rejected.
    if (c.urlTemplates.isEmpty())
        return std::nullopt;
    return c;
}

// An unset or empty variable gives standard(); an invalid one warns and also gives standard(), so
// a bad value never leaves the lookup without services.
WebCepConfig WebCepConfig::fromEnvironment() {
    const QString value = qEnvironmentVariable("TAVORINE_CEP_URLS");
    if (value.isEmpty())
        return standard();
    if (const std::optional<WebCepConfig> c = parse(value))
        return *c;
    qWarning("TAVORINE_CEP_URLS ignored: only loopback addresses with {cep} are accepted");
    return standard();
}

WebCEP::WebCEP(WebCepConfig config, QObject* parent)
    : QObject(parent)
    , m_config(std::move(config)) {
    // Replies are not deleted by the manager; this class deletes them itself, with deleteLater in
    // answered() and delete in the destructor.
    m_manager.setAutoDeleteReplies(false);
    m_timer.setSingleShot(true);
    // The timer is single-shot and restarted by each ask(), so it bounds one request rather than
    // the whole chain of services.
    connect(&m_timer, &QTimer::timeout, this, [this] {
        if (m_reply)
            m_reply->abort(); // finished() follows: the next service is asked
    });
}

WebCEP::~WebCEP() {
    if (m_reply) {
        // Disconnected first, so the finished() that abort() raises does not reach answered()
        // during destruction.
        m_reply->disconnect(this);
        m_reply->abort();
        delete m_reply;
    }
}

void WebCEP::lookup(const QString& code) {
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
        m_reply = nullptr;
    }
    m_code = code;
    m_service = 0;
    m_askedAgain = false;
    // The new generation makes a queued "no service left" call from an earlier lookup do nothing.
    ++m_generation;
    ask();
}

void WebCEP::ask() {
    // Only eight digits ever go into an address.
    if (normalizeCep(m_code) != m_code)
        m_service = static_cast<int>(m_config.urlTemplates.size());
    // Templates that fail acceptable() are skipped silently.
    while (m_service < m_config.urlTemplates.size() &&
           !WebCepConfig::acceptable(m_config.urlTemplates.at(m_service)))
        ++m_service;
    if (m_service >= m_config.urlTemplates.size()) {
        // Queued, so finished() never comes from inside lookup().
        QMetaObject::invokeMethod(
            this,
            [this, generation = m_generation] {
                if (generation == m_generation)
                    finish({});
            },
            Qt::QueuedConnection);
        return;
    }
    const QUrl url(QString(m_config.urlTemplates.at(m_service)).replace(CepPlaceholder, m_code));
    QNetworkRequest request(url);
    request.setRawHeader("Accept", "application/json");
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Tavorine"));
    // Redirects are followed except those going from https to http; cookies are neither sent nor
    // kept automatically.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    // Reset for each request, since the flag belongs to the reply in flight.
    m_oversized = false;
    ++m_requests;
    QNetworkReply* reply = m_manager.get(request);
    m_reply = reply;
    connect(reply, &QNetworkReply::downloadProgress, this, [this, reply](qint64 received, qint64) {
        // Flagged only once, then aborted. answered() sees the flag and ignores the body.
        if (received > MaxCepAnswerBytes && !m_oversized) {
            m_oversized = true;
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { answered(reply); });
    // The whole answer within the time-out, however slowly a server trickles it.
    m_timer.start(m_config.timeoutMs);
}

void WebCEP::answered(QNetworkReply* reply) {
    // Every reply is freed, including a stale one that is then ignored.
    reply->deleteLater();
    if (reply != m_reply)
        return;
    m_timer.stop();
    m_reply = nullptr;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const bool failed = reply->error() != QNetworkReply::NoError;
    QByteArray body;
    // Reading one byte past the limit lets parseCepAnswer see an oversized body as Invalid.
    if (!m_oversized && reply->isOpen())
        body = reply->read(MaxCepAnswerBytes + 1);
    CepAnswer answer;
    // A network or HTTP error other than 404 is not parsed and stays Invalid. A 404 is parsed and
    // gives NotFound.
    if (!m_oversized && (status == 404 || !failed))
        answer = parseCepAnswer(body, m_code, status);
    if (answer.kind == CepAnswer::Kind::Found) {
        finish({CepLookupResult::Kind::Found, answer.address});
        return;
    }
    if (answer.kind == CepAnswer::Kind::NotFound) {
        finish({CepLookupResult::Kind::NotFound, {}});
        return;
    }
    // An empty answer from a service that did answer is asked once more.
    if (!failed && !m_oversized && body.trimmed().isEmpty() && !m_askedAgain) {
        m_askedAgain = true;
        ask();
        return;
    }
    // The retry flag is reset so the next service also gets its one extra try.
    ++m_service;
    m_askedAgain = false;
    ask();
}

void WebCEP::finish(CepLookupResult result) {
    // The asked code is set on every result, Unavailable included.
    result.address.code = m_code;
    emit finished(m_code, result);
}

CepLookup::CepLookup(TDM& dm, WebCepConfig config, QObject* parent)
    : QObject(parent)
    , m_dm(dm)
    , m_web(std::move(config)) {
    connect(&m_web, &WebCEP::finished, this,
            [this](const QString& code, const CepLookupResult& result) {
                // Only Found results are kept; NotFound and Unavailable are asked again on the
                // next lookup.
                if (result.kind == CepLookupResult::Kind::Found)
                    (void)CepCache(m_dm).store(result.address); // a failed write only costs a
                                                                // request next time
                emit finished(code, result);
            });
}

std::optional<CepAddress> CepLookup::cached(const QString& code) const {
    // A CepCache is made for each call; it holds nothing but the TDM reference.
    return CepCache(m_dm).find(code);
}
