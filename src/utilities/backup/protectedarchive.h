#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

// Backups protected with a passphrase: the archive encrypted as a stream (XChaCha20-Poly1305
// secret stream, key from the passphrase by Argon2id with a random salt kept in the header).
// The file is a small versioned header, then chunks of at most 64 KiB, each authenticated; the
// last one is marked final, so a cut file is refused. The header itself is authenticated with
// the first chunk.
namespace protectedarchive {

// Whether the file starts as a protected archive does.
bool isProtected(const QString& path);

struct Outcome {
    bool ok = false;
    QString message; // Portuguese, when not ok
};

// `progress` hears the bytes done and the total; false cancels (nothing is left then).
using Progress = std::function<bool(qint64 done, qint64 total)>;

// Writes `target` (through a temporary file, renamed at the end) from `source`.
Outcome encryptFile(const QString& source, const QString& target, const QByteArray& passphrase,
                    const Progress& progress = {});
// Writes `target` only when every chunk checks out and the final one was read; a wrong
// passphrase, a changed byte or a cut file leave nothing behind.
Outcome decryptFile(const QString& source, const QString& target, const QByteArray& passphrase,
                    const Progress& progress = {});

// The SHA-256 of what the protected archive `source` holds, read through without writing it
// anywhere (the proof of a protected archive just written); nothing, and why in `message`,
// when it does not read back whole.
std::optional<QByteArray> plainDigest(const QString& source, const QByteArray& passphrase,
                                      QString* message = nullptr, const Progress& progress = {});

// The messages.
// A wrong passphrase (or a changed header or first chunk, which cannot be told apart).
QString wrongPassphraseMessage();
// A change found after the first chunk opened: the passphrase was right.
QString damagedMessage();
QString incompleteMessage();

} // namespace protectedarchive
