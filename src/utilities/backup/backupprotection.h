#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

// The setting "Proteger cópias de segurança com senha" and its passphrase. While it is on,
// every backup (the chosen one and the automatic one) is written as a protected archive
// (see protectedarchive.h). The passphrase is never stored as it is: the settings keep an
// Argon2id check value to tell a mistyped passphrase at once, the keyring (when the program
// has one) keeps the passphrase itself, and otherwise it is asked once per run and kept in
// memory only.
namespace backupprotection {

// Where the passphrase is kept between runs. Unset members are skipped.
struct SecretStore {
    std::function<std::optional<QByteArray>()> read;
    std::function<bool(const QByteArray&)> write;
    std::function<void()> remove;
};
void setSecretStore(SecretStore store);

bool enabled();

// What a new backup is written with: plainly (protection off), or protected with
// `passphrase`; `refusal` (in the user's words) when protection is on and no right passphrase
// was given, so nothing may be written.
struct WritingKey {
    bool protect = false;
    QByteArray passphrase;
    QString refusal;
};
// `mayAsk`: the user may be asked when the passphrase is not known in this run.
WritingKey forWriting(bool mayAsk = true);

// Writes the protected archive `archive` open into `target`: with the passphrase known in this
// run when it opens it, else asked (three tries). `message` is empty only when cancelled.
struct Opened {
    bool ok = false;
    bool cancelled = false;
    QString message;
};
// `busy` hears true before each reading of the archive and false after it (a progress window
// shown only between the questions).
Opened openArchive(const QString& archive, const QString& target,
                   const std::function<bool(double)>& progress = {},
                   const std::function<void(bool)>& busy = {});

// The command: switches protection on (the passphrase asked twice) or off (after a question).
// True when the setting changed.
bool toggle();

// The passphrase known in this run is forgotten (tests; a change of user).
void forget();

// The texts.
QString switchedOnNotice();
QString mismatchNotice();
QString tooShortNotice();
QString wrongPassphraseNotice();
QString notGivenReason();

constexpr int MinimumLength = 8;

} // namespace backupprotection
