/*
 * Turns a typed postal code into its eight digits, supplies the messages shown to the user, and
 * reads one lookup service's JSON reply into a CepAnswer. parseCepAnswer checks in order: the HTTP
 * 404 status, the body size, that the body is a JSON object, the not-found flag, whether the
 * reply's own code matches the code asked, and then which of the two field vocabularies is
 * present. Only a reply with a city and a two-letter state comes out Found; anything else stays
 * Invalid, the default kind.
 */
#include "utilities/cep/cepaddress.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QRegularExpression>

std::optional<QString> normalizeCep(const QString& typed) {
    QString digits;
    for (const QChar c : typed) {
        // Separators are skipped wherever they occur, so "01.310-100" and "01310 100" both give
        // "01310100".
        if (c == QLatin1Char('.') || c == QLatin1Char('-') || c.isSpace())
            continue;
        // Only ASCII digits are kept. Any other character, a letter included, rejects the whole
        // code instead of being dropped.
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        digits.append(c);
    }
    // The count is checked after stripping, so seven or nine digits give nothing.
    if (digits.size() != 8)
        return std::nullopt;
    return digits;
}

QString invalidCepMessage() {
    return QStringLiteral("CEP inválido: informe os 8 dígitos.");
}

QString cepNotFoundMessage(const QString& code) {
    return QStringLiteral("CEP ") + code + QStringLiteral(" não encontrado.");
}

QString cepUnavailableMessage() {
    return QStringLiteral("Não foi possível consultar o CEP. Verifique a conexão com a internet.");
}

namespace {

// A missing key, or a value that is a number or null, reads as empty. simplified() trims the text
// and also collapses inner runs of whitespace into one blank.
QString text(const QJsonObject& o, const char* key) {
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isString() ? v.toString().simplified() : QString();
}

// The flag counts when it is boolean true, or the string "true" in any case with blanks around it;
// an absent flag or "false" does not.
bool saysNotFound(const QJsonObject& o) {
    const QJsonValue v = o.value(QLatin1String("erro"));
    return (v.isBool() && v.toBool()) ||
           (v.isString() &&
            v.toString().trimmed().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0);
}

// The pattern is anchored and runs after toUpper(), so "sp" passes as "SP", but "S" and "SPX"
// fail.
bool isState(const QString& s) {
    static const QRegularExpression re(QStringLiteral("^[A-Z]{2}$"));
    return re.match(s).hasMatch();
}

} // namespace

CepAnswer parseCepAnswer(const QByteArray& body, const QString& code, int httpStatus) {
    CepAnswer out;
    // A 404 means not found whatever the body holds, so it is checked before the body.
    if (httpStatus == 404) {
        out.kind = CepAnswer::Kind::NotFound;
        return out;
    }
    // out.kind is still Invalid here, so these early returns report Invalid.
    if (body.isEmpty() || body.size() > MaxCepAnswerBytes)
        return out;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return out;
    const QJsonObject o = doc.object();
    if (saysNotFound(o)) {
        out.kind = CepAnswer::Kind::NotFound;
        return out;
    }
    // An answer about another code (a cache in the way, a redirect) must not fill this one.
    const std::optional<QString> answered = normalizeCep(text(o, "cep"));
    // A reply without a "cep" string normalizes to nothing and is Invalid. The comparison uses the
    // normalized form, so "01310-100" in the reply matches "01310100".
    if (!answered || *answered != code)
        return out;
    CepAddress& a = out.address;
    a.code = code;
    // Either key of the first vocabulary selects it. Any other reply is read with the second
    // vocabulary's keys, and absent keys there simply give empty texts.
    if (o.contains(QLatin1String("localidade")) || o.contains(QLatin1String("logradouro"))) {
        a.street = text(o, "logradouro");
        a.district = text(o, "bairro");
        a.city = text(o, "localidade");
        a.state = text(o, "uf").toUpper();
    } else {
        a.street = text(o, "street");
        a.district = text(o, "neighborhood");
        a.city = text(o, "city");
        a.state = text(o, "state").toUpper();
    }
    // Street and district may stay empty; only the city and a two-capital-letter state are
    // required for Found.
    if (a.city.isEmpty() || !isState(a.state))
        return out;
    out.kind = CepAnswer::Kind::Found;
    return out;
}
