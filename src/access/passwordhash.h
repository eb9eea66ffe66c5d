#pragma once

#include <QString>

// Passwords are kept only as slow salted hashes (argon2id with the salt and the cost inside
// the stored text); a password itself is never stored.
namespace PasswordHash {

// The stored form of `password`; empty when hashing failed (out of memory).
QString hash(const QString& password);
// Whether `password` matches the stored form `stored`.
bool verify(const QString& stored, const QString& password);
// Whether `stored` is a hash of ours (older tables kept passwords in the clear).
bool isHash(const QString& stored);

} // namespace PasswordHash
