#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// A postal code (CEP) and the address it names, as the lookup services give it.
struct CepAddress {
    QString code; // eight digits
    QString street;
    QString district;
    QString city;
    QString state; // two capital letters
};

// The eight digits of a typed code: ".", "-" and blanks are dropped; anything else, or another
// count of digits, gives nothing. Only a code that passes here ever goes into an address.
std::optional<QString> normalizeCep(const QString& typed);

// What the user is told about a code that is not eight digits.
QString invalidCepMessage();
// The services answered that `code` does not exist.
QString cepNotFoundMessage(const QString& code);
// No service could be asked, or none gave a usable answer, and nothing was cached.
QString cepUnavailableMessage();

// What one answer of a lookup service says.
struct CepAnswer {
    enum class Kind {
        Found,    // `address` holds the code asked for and at least its city and state
        NotFound, // the service says the code does not exist
        Invalid,  // empty, too large, not the expected JSON, or about another code
    };
    Kind kind = Kind::Invalid;
    CepAddress address;
};

// The largest answer read; a longer one is Invalid without being parsed.
constexpr qsizetype MaxCepAnswerBytes = 64 * 1024;

// Parses an answer of either service for `code` (eight digits): the first service's JSON
// ("cep", "logradouro", "bairro", "localidade", "uf"; not found as "erro": true or "true") or
// the second's ("cep", "street", "neighborhood", "city", "state"; not found as HTTP 404).
// `httpStatus` is the reply's status (0 when unknown). Values that are not strings are taken
// as empty; texts are trimmed.
CepAnswer parseCepAnswer(const QByteArray& body, const QString& code, int httpStatus = 200);
