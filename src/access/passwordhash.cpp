/*
 * Wraps libsodium password hashing. hash() returns the text form produced by crypto_pwhash_str,
 * verify() checks a password against such text, and isHash() recognises it by its prefix.
 * sodiumReady() runs sodium_init once and caches the result. Both hash() and verify() give their
 * failure value when initialisation failed.
 */
#include "access/passwordhash.h"

#include <QByteArray>

#include <sodium.h>

namespace {

bool sodiumReady() {
    // A function-local static runs sodium_init only on the first call, and that initialisation is
    // thread-safe.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

} // namespace

namespace PasswordHash {

QString hash(const QString& password) {
    if (!sodiumReady())
        return {};
    const QByteArray clear = password.toUtf8();
    // Sized for the NUL-terminated text that crypto_pwhash_str writes.
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, clear.constData(), static_cast<unsigned long long>(clear.size()),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        return {};
    return QString::fromLatin1(out);
}

bool verify(const QString& stored, const QString& password) {
    // A clear-text value from older tables never verifies here, even when it equals the password.
    if (!sodiumReady() || !isHash(stored))
        return false;
    const QByteArray h = stored.toLatin1();
    const QByteArray clear = password.toUtf8();
    return crypto_pwhash_str_verify(h.constData(), clear.constData(),
                                    static_cast<unsigned long long>(clear.size())) == 0;
}

bool isHash(const QString& stored) {
    return stored.startsWith(QLatin1String("$argon2id$"));
}

} // namespace PasswordHash
