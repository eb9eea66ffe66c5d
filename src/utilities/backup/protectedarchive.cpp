/*
 * Writes and reads the protected archive format. The file starts with an 8-byte magic, a version
 * byte, the Argon2id operations and memory limits as little-endian 64-bit numbers, the salt and
 * the secretstream header. Then come frames, each a 4-byte little-endian length and the ciphertext
 * of at most 64 KiB of plain data, with the last frame tagged final. encryptFile builds the file
 * in a QSaveFile, so the target changes only on commit. pull is the single reader: it derives the
 * key from the header, authenticates each chunk and hands the plain bytes to a sink, which
 * decryptFile writes to a file and plainDigest feeds to SHA-256.
 */
#include "utilities/backup/protectedarchive.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSaveFile>
#include <QScopeGuard>

#include <sodium.h>

#include <array>
#include <cstring>

namespace protectedarchive {

namespace {

constexpr char Magic[8] = {'T', 'A', 'V', 'B', 'K', 'P', '1', '\0'};
constexpr quint8 Version = 1;
constexpr qint64 ChunkSize = 64 * 1024;
constexpr int SaltSize = crypto_pwhash_SALTBYTES;
constexpr int StreamHeaderSize = crypto_secretstream_xchacha20poly1305_HEADERBYTES;
// Magic, version, the two Argon2id limits, the salt.
constexpr int PrefixSize = 8 + 1 + 8 + 8 + SaltSize;

bool ready() {
    static const bool ok = sodium_init() >= 0;
    return ok;
}

// Little-endian, least significant byte first: 0x0102 is written as 02 01 followed by six zero
// bytes. getU64 reads the same order back by starting from the last byte.
void putU64(QByteArray& out, quint64 v) {
    for (int i = 0; i < 8; ++i)
        out.append(static_cast<char>((v >> (8 * i)) & 0xFF));
}

quint64 getU64(const char* p) {
    quint64 v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | static_cast<quint8>(p[i]);
    return v;
}

void putU32(QByteArray& out, quint32 v) {
    for (int i = 0; i < 4; ++i)
        out.append(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// The key of a passphrase; wiped by the caller.
bool deriveKey(std::array<unsigned char, crypto_secretstream_xchacha20poly1305_KEYBYTES>& key,
               const QByteArray& passphrase, const unsigned char* salt, quint64 ops, quint64 mem) {
    return crypto_pwhash(key.data(), key.size(), passphrase.constData(),
                         static_cast<unsigned long long>(passphrase.size()), salt, ops,
                         static_cast<size_t>(mem), crypto_pwhash_ALG_ARGON2ID13) == 0;
}

QString readError(const QString& path) {
    return QString::fromUtf8("Não foi possível ler o arquivo '%1'.").arg(path);
}

QString writeError(const QString& path) {
    return QString::fromUtf8("Não foi possível gravar o arquivo '%1'.").arg(path);
}

QString cancelledMessage() {
    return QString::fromUtf8("Operação cancelada pelo usuário.");
}

} // namespace

QString wrongPassphraseMessage() {
    return QString::fromUtf8(
        "A senha está incorreta ou a cópia de segurança foi alterada. Nada foi restaurado.");
}

QString damagedMessage() {
    return QString::fromUtf8(
        "A cópia de segurança foi alterada ou está danificada. Nada foi restaurado.");
}

QString incompleteMessage() {
    return QString::fromUtf8("A cópia de segurança está incompleta. Nada foi restaurado.");
}

// Only the first 8 bytes are compared with the magic; an unreadable or shorter file counts as not
// protected.
bool isProtected(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    return f.read(8) == QByteArray(Magic, 8);
}

Outcome encryptFile(const QString& source, const QString& target, const QByteArray& passphrase,
                    const Progress& progress) {
    if (!ready())
        return {false, QString::fromUtf8("A biblioteca de criptografia não pôde ser iniciada.")};
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return {false, readError(source)};
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        return {false, writeError(target)};

    // These limits are written into the prefix, and pull derives the key from the limits stored in
    // the file, not from these constants.
    const quint64 ops = crypto_pwhash_OPSLIMIT_INTERACTIVE;
    const quint64 mem = crypto_pwhash_MEMLIMIT_INTERACTIVE;
    std::array<unsigned char, SaltSize> salt{};
    randombytes_buf(salt.data(), salt.size());
    QByteArray prefix(Magic, 8);
    prefix.append(static_cast<char>(Version));
    putU64(prefix, ops);
    putU64(prefix, mem);
    prefix.append(reinterpret_cast<const char*>(salt.data()), SaltSize);

    std::array<unsigned char, crypto_secretstream_xchacha20poly1305_KEYBYTES> key{};
    // A failed key derivation leaves nothing at the target, because cancelWriting drops the
    // QSaveFile.
    if (!deriveKey(key, passphrase, salt.data(), ops, mem)) {
        out.cancelWriting();
        return {false, QString::fromUtf8("Memória insuficiente para proteger a cópia.")};
    }
    crypto_secretstream_xchacha20poly1305_state state;
    std::array<unsigned char, StreamHeaderSize> header{};
    crypto_secretstream_xchacha20poly1305_init_push(&state, header.data(), key.data());
    // The key is wiped as soon as the stream state has been built from it.
    sodium_memzero(key.data(), key.size());
    out.write(prefix);
    out.write(reinterpret_cast<const char*>(header.data()), StreamHeaderSize);

    const qint64 total = in.size();
    qint64 done = 0;
    QByteArray plain(static_cast<int>(ChunkSize), Qt::Uninitialized);
    QByteArray cipher(static_cast<int>(ChunkSize + crypto_secretstream_xchacha20poly1305_ABYTES),
                      Qt::Uninitialized);
    bool first = true;
    // An empty source still writes its one final chunk.
    do {
        const qint64 n = in.read(plain.data(), ChunkSize);
        if (n < 0) {
            out.cancelWriting();
            return {false, readError(source)};
        }
        done += n;
        // A chunk is final when the file is at its end or the bytes read reach the size taken at
        // the start. Example: a 128 KiB source gives two 64 KiB chunks, the second one final, with
        // no empty third chunk. A 150 KiB source gives 64, 64 and 22 KiB, and an empty source
        // gives a single chunk of 0 bytes.
        const bool last = in.atEnd() || done >= total;
        unsigned long long written = 0;
        // The first chunk also authenticates the header (magic, version, limits, salt).
        crypto_secretstream_xchacha20poly1305_push(
            &state, reinterpret_cast<unsigned char*>(cipher.data()), &written,
            reinterpret_cast<const unsigned char*>(plain.constData()),
            static_cast<unsigned long long>(n),
            first ? reinterpret_cast<const unsigned char*>(prefix.constData()) : nullptr,
            first ? static_cast<unsigned long long>(prefix.size()) : 0,
            last ? crypto_secretstream_xchacha20poly1305_TAG_FINAL : 0);
        first = false;
        QByteArray frame;
        putU32(frame, static_cast<quint32>(written));
        // Each frame is the ciphertext length as 4 little-endian bytes, followed by that many
        // bytes: n plus the tag overhead.
        if (out.write(frame) != frame.size() ||
            out.write(cipher.constData(), static_cast<qint64>(written)) !=
                static_cast<qint64>(written)) {
            out.cancelWriting();
            return {false, writeError(target)};
        }
        // Progress here counts plain bytes read from the source. A false answer drops the target
        // and reports a cancel.
        if (progress && !progress(done, total)) {
            out.cancelWriting();
            return {false, cancelledMessage()};
        }
        if (last)
            break;
    } while (true);
    sodium_memzero(plain.data(), plain.size());
    if (!out.commit())
        return {false, writeError(target)};
    return {true, {}};
}

namespace {

// Reads the protected archive `source` and hands each authenticated chunk to `sink` (false
// stops). Ok only when every chunk checked out, the final one was read and nothing follows it.
Outcome pull(const QString& source, const QByteArray& passphrase, const Progress& progress,
             const std::function<bool(const char*, qint64)>& sink) {
    if (!ready())
        return {false, QString::fromUtf8("A biblioteca de criptografia não pôde ser iniciada.")};
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return {false, readError(source)};
    // The prefix layout is magic at 0..7, version at 8, operations limit at 9, memory limit at 17,
    // and the salt from 25 to the end. A file without the magic is reported as not protected, even
    // when it is shorter than 8 bytes.
    const QByteArray prefix = in.read(PrefixSize);
    if (!prefix.startsWith(QByteArray(Magic, 8)))
        return {false, QString::fromUtf8("O arquivo '%1' não é uma cópia de segurança protegida.")
                           .arg(source)};
    // Reached only with the magic present, so a cut header is reported as incomplete rather than
    // as a foreign file.
    if (prefix.size() < PrefixSize)
        return {false, incompleteMessage()};
    // Any version byte other than 1 is reported as an archive from a newer program.
    if (static_cast<quint8>(prefix.at(8)) != Version)
        return {false, QString::fromUtf8("Esta cópia de segurança foi feita por uma versão mais "
                                         "nova do programa.")};
    const quint64 ops = getU64(prefix.constData() + 9);
    const quint64 mem = getU64(prefix.constData() + 17);
    // Limits far beyond the ones written are a changed header: refused before any work.
    if (ops < crypto_pwhash_OPSLIMIT_MIN || ops > crypto_pwhash_OPSLIMIT_SENSITIVE ||
        mem < crypto_pwhash_MEMLIMIT_MIN || mem > crypto_pwhash_MEMLIMIT_SENSITIVE)
        return {false, wrongPassphraseMessage()};
    const QByteArray header = in.read(StreamHeaderSize);
    if (header.size() < StreamHeaderSize)
        return {false, incompleteMessage()};

    std::array<unsigned char, crypto_secretstream_xchacha20poly1305_KEYBYTES> key{};
    if (!deriveKey(key, passphrase, reinterpret_cast<const unsigned char*>(prefix.constData() + 25),
                   ops, mem))
        return {false, QString::fromUtf8("Memória insuficiente para ler a cópia protegida.")};
    crypto_secretstream_xchacha20poly1305_state state;
    const int init = crypto_secretstream_xchacha20poly1305_init_pull(
        &state, reinterpret_cast<const unsigned char*>(header.constData()), key.data());
    // The key is wiped before the init result is checked, so every return after this point leaves
    // it zeroed.
    sodium_memzero(key.data(), key.size());
    if (init != 0)
        return {false, wrongPassphraseMessage()};

    // Progress here is the position in the encrypted file over its size, so it reaches the full
    // size at the last frame when nothing follows it.
    const qint64 total = in.size();
    QByteArray plain(static_cast<int>(ChunkSize), Qt::Uninitialized);
    const auto wipe = qScopeGuard([&plain] { sodium_memzero(plain.data(), plain.size()); });
    bool first = true;
    bool final = false;
    while (!final) {
        const QByteArray frame = in.read(4);
        if (frame.size() < 4)
            return {false, incompleteMessage()};
        const quint32 length = static_cast<quint8>(frame[0]) |
                               (static_cast<quint32>(static_cast<quint8>(frame[1])) << 8) |
                               (static_cast<quint32>(static_cast<quint8>(frame[2])) << 16) |
                               (static_cast<quint32>(static_cast<quint8>(frame[3])) << 24);
        // The length must fit one sealed chunk: from the tag overhead alone (an empty chunk) up to
        // 64 KiB plus that overhead. Anything else is refused before reading, so a changed length
        // cannot cause an oversized read.
        if (length < crypto_secretstream_xchacha20poly1305_ABYTES ||
            length > ChunkSize + crypto_secretstream_xchacha20poly1305_ABYTES)
            return {false, first ? wrongPassphraseMessage() : damagedMessage()};
        const QByteArray cipher = in.read(length);
        if (cipher.size() < static_cast<qsizetype>(length))
            return {false, incompleteMessage()};
        unsigned long long n = 0;
        unsigned char tag = 0;
        if (crypto_secretstream_xchacha20poly1305_pull(
                &state, reinterpret_cast<unsigned char*>(plain.data()), &n, &tag,
                reinterpret_cast<const unsigned char*>(cipher.constData()), cipher.size(),
                first ? reinterpret_cast<const unsigned char*>(prefix.constData()) : nullptr,
                first ? static_cast<unsigned long long>(prefix.size()) : 0) != 0)
            // The first chunk opens only with the right key: after it, a chunk that does not
            // open was changed.
            return {false, first ? wrongPassphraseMessage() : damagedMessage()};
        first = false;
        final = tag == crypto_secretstream_xchacha20poly1305_TAG_FINAL;
        // A sink that refuses stops the read with an empty message, which decryptFile turns into
        // its write error.
        if (!sink(plain.constData(), static_cast<qint64>(n)))
            return {false, {}};
        if (progress && !progress(in.pos(), total))
            return {false, cancelledMessage()};
    }
    // Bytes after the final chunk were added to the file.
    if (!in.atEnd())
        return {false, damagedMessage()};
    return {true, {}};
}

} // namespace

Outcome decryptFile(const QString& source, const QString& target, const QByteArray& passphrase,
                    const Progress& progress) {
    QSaveFile out(target);
    bool opened = false;
    // The target is opened only when the first authenticated chunk arrives, so a wrong passphrase
    // or a foreign file never creates or truncates it. QSaveFile keeps the old target until
    // commit.
    Outcome outcome = pull(source, passphrase, progress, [&](const char* data, qint64 size) {
        if (!opened && !(opened = out.open(QIODevice::WriteOnly)))
            return false;
        return out.write(data, size) == size;
    });
    if (outcome.ok && !opened)
        opened = out.open(QIODevice::WriteOnly);
    // A failure that carries pull's own message returns that message. A sink refusal (empty
    // message), or a failed open or commit after a good read, becomes the write error for the
    // target.
    if (!outcome.ok || !opened || !out.commit()) {
        if (opened)
            out.cancelWriting();
        if (outcome.ok || outcome.message.isEmpty())
            return {false, writeError(target)};
        return outcome;
    }
    return {true, {}};
}

// Reads the archive only to hash its plain content with SHA-256, writing nothing. On failure the
// reason goes to `message` when one is given.
std::optional<QByteArray> plainDigest(const QString& source, const QByteArray& passphrase,
                                      QString* message, const Progress& progress) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    const Outcome outcome =
        pull(source, passphrase, progress, [&hash](const char* data, qint64 size) {
            hash.addData(QByteArrayView(data, size));
            return true;
        });
    if (!outcome.ok) {
        if (message != nullptr)
            *message = outcome.message;
        return std::nullopt;
    }
    return hash.result();
}

} // namespace protectedarchive
