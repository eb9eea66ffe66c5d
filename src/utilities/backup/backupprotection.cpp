/*
 * Keeps the backup passphrase setting and hands out the passphrase for writing and opening
 * protected archives. Two settings values hold the switch and a crypto_pwhash_str check value. The
 * passphrase itself lives only in a process-wide Remembered buffer and, through the SecretStore
 * hooks, in a keyring. known() is the shared lookup: the in-memory passphrase first, then the
 * keyring, each accepted only when it matches the check value. forWriting and openArchive fall
 * back to asking the user, and toggle goes through switchOn or switchOff.
 */
#include "utilities/backup/backupprotection.h"

#include "core/interaction.h"
#include "core/reginictrl.h"
#include "core/traduz.h"
#include "utilities/backup/protectedarchive.h"

#include <QScopeGuard>

#include <sodium.h>

namespace backupprotection {

namespace {

const QString EnabledValue = QStringLiteral("ProtegerBackUp");
const QString CheckValue = QStringLiteral("ProtegerBackUpVerif");
const QString Caption = QStringLiteral("Cópias de Segurança Protegidas");

SecretStore& store() {
    static SecretStore s;
    return s;
}

// The passphrase of this run, wiped when the program ends.
struct Remembered {
    QByteArray value;
    ~Remembered() { wipe(); }
    void wipe() {
        if (!value.isEmpty())
            sodium_memzero(value.data(), size_t(value.size()));
        value.clear();
    }
};
Remembered& remembered() {
    static Remembered r;
    return r;
}

// sodium_init runs once, on the first call. A negative result keeps this false for the whole run,
// so every later hash or verify call is skipped.
bool sodiumReady() {
    static const bool ok = sodium_init() >= 0;
    return ok;
}

QString checkValue() {
    return RegIniCtrl::ReadString(Config::Section, CheckValue);
}

// False when libsodium did not start or no check value is stored, so while protection was never
// switched on no passphrase matches. The check value is read back as Latin-1, the form in which
// switchOn stored the hash string.
bool matchesCheck(const QByteArray& passphrase) {
    const QByteArray stored = checkValue().toLatin1();
    return sodiumReady() && !stored.isEmpty() &&
           crypto_pwhash_str_verify(stored.constData(), passphrase.constData(),
                                    static_cast<unsigned long long>(passphrase.size())) == 0;
}

// An empty optional means the user cancelled the box. The text comes back as UTF-8 bytes, the same
// form the keyring hooks store.
std::optional<QByteArray> ask(const QString& prompt) {
    InputRequest request;
    request.caption = Caption;
    request.prompt = prompt;
    request.passwordChar = QLatin1Char('*');
    const std::optional<QString> typed = interaction().input(request);
    if (!typed)
        return std::nullopt;
    return typed->toUtf8();
}

void keep(const QByteArray& passphrase) {
    remembered().wipe();
    remembered().value = passphrase;
}

// The passphrase known in this run or kept in the keyring, if it still is the right one.
std::optional<QByteArray> known() {
    // The remembered passphrase is checked again on each call, so after the check value changes it
    // is no longer handed out. A keyring passphrase that matches is also remembered, so later
    // calls in this run need not read the keyring.
    if (!remembered().value.isEmpty() && matchesCheck(remembered().value))
        return remembered().value;
    if (store().read) {
        if (std::optional<QByteArray> kept = store().read(); kept && matchesCheck(*kept)) {
            keep(*kept);
            return kept;
        }
    }
    return std::nullopt;
}

bool switchOn() {
    // The input box is narrow: its caption says what the passphrase is for.
    const std::optional<QByteArray> first =
        ask(QStringLiteral("Nova senha (mínimo %1 caracteres):").arg(MinimumLength));
    if (!first)
        return false;
    // The minimum is counted in characters of the decoded text, not in bytes: eight accented
    // letters pass although their UTF-8 form is longer.
    if (QString::fromUtf8(*first).size() < MinimumLength) {
        ExibeMensagem(tooShortNotice(), mtWarning, mbOK);
        return false;
    }
    const std::optional<QByteArray> second = ask(QStringLiteral("Confirme a nova senha:"));
    if (!second)
        return false;
    if (*second != *first) {
        ExibeMensagem(mismatchNotice(), mtWarning, mbOK);
        return false;
    }
    // crypto_pwhash_str writes a null-terminated hash string into this buffer. If libsodium did
    // not start or the hash fails, every setting is left as it was.
    char hashed[crypto_pwhash_STRBYTES];
    if (!sodiumReady() || crypto_pwhash_str(hashed, first->constData(),
                                            static_cast<unsigned long long>(first->size()),
                                            crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                            crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0) {
        ExibeMensagem(QStringLiteral("Memória insuficiente para proteger as cópias de "
                                     "segurança. A proteção não foi ativada."),
                      mtWarning, mbOK);
        return false;
    }
    RegIniCtrl::WriteString(Config::Section, CheckValue, QString::fromLatin1(hashed));
    RegIniCtrl::WriteString(Config::Section, EnabledValue, QStringLiteral("Sim"));
    keep(*first);
    if (store().write)
        store().write(*first);
    ExibeMensagem(switchedOnNotice(), mtInformation, mbOK);
    return true;
}

bool switchOff() {
    if (ExibeMensagem(QStringLiteral("Deseja deixar de proteger as cópias de segurança com "
                                     "senha? As cópias já gravadas continuam protegidas pela "
                                     "senha atual."),
                      mtConfirmation, mbYesNo) != mrYes)
        return false;
    RegIniCtrl::DeleteValue(Config::Section, EnabledValue);
    RegIniCtrl::DeleteValue(Config::Section, CheckValue);
    if (store().remove)
        store().remove();
    forget();
    ExibeMensagem(QStringLiteral("As próximas cópias de segurança serão gravadas sem senha."),
                  mtInformation, mbOK);
    return true;
}

} // namespace

void setSecretStore(SecretStore s) {
    store() = std::move(s);
}

bool enabled() {
    return RegIniCtrl::ReadString(Config::Section, EnabledValue) == QLatin1String("Sim") &&
           !checkValue().isEmpty();
}

// With protection off the key has protect false and an empty passphrase. Otherwise a known
// passphrase is used at once; failing that, and only when `mayAsk`, up to three entries are asked.
// A matching entry is remembered and sent to the keyring. Example: with mayAsk false and nothing
// known, the result is protect true with the refusal at once; three wrong entries show three
// notices, then the refusal.
WritingKey forWriting(bool mayAsk) {
    WritingKey key;
    if (!enabled())
        return key;
    key.protect = true;
    if (std::optional<QByteArray> passphrase = known()) {
        key.passphrase = *passphrase;
        return key;
    }
    for (int attempt = 0; mayAsk && attempt < 3; ++attempt) {
        const std::optional<QByteArray> typed =
            ask(QStringLiteral("Senha das cópias de segurança:"));
        if (!typed)
            break;
        if (matchesCheck(*typed)) {
            keep(*typed);
            if (store().write)
                store().write(*typed);
            key.passphrase = *typed;
            return key;
        }
        ExibeMensagem(wrongPassphraseNotice(), mtWarning, mbOK);
    }
    key.refusal = notGivenReason();
    return key;
}

Opened openArchive(const QString& archive, const QString& target,
                   const std::function<bool(double)>& progress,
                   const std::function<void(bool)>& busy) {
    Opened opened;
    // Reads the archive once with `passphrase`. It returns true when asking should stop: on
    // success, on a cancel, or on any failure other than a wrong passphrase.
    const auto attempt = [&](const QByteArray& passphrase) {
        if (busy)
            busy(true);
        const auto idle = qScopeGuard([&busy] {
            if (busy)
                busy(false);
        });
        const protectedarchive::Outcome outcome = protectedarchive::decryptFile(
            archive, target, passphrase, [&](qint64 done, qint64 total) {
                // The progress callback gets the share done, and an empty archive (total 0)
                // reports 1.0. A false answer marks the cancel and stops the decryption.
                if (!progress || progress(total > 0 ? double(done) / double(total) : 1.0))
                    return true;
                opened.cancelled = true;
                return false;
            });
        opened.ok = outcome.ok;
        opened.message = opened.cancelled ? QString() : outcome.message;
        // Anything but a wrong passphrase (a cut file, a full disk, a cancel) ends the tries.
        return outcome.ok || opened.cancelled ||
               outcome.message != protectedarchive::wrongPassphraseMessage();
    };
    // The passphrase of this run (or of the keyring) is tried quietly first.
    std::optional<QByteArray> quiet = known();
    // When known() finds nothing, the remembered passphrase is still tried even though it no
    // longer matches the check value, so an archive written with it opens without a question.
    if (!quiet && !remembered().value.isEmpty())
        quiet = remembered().value;
    // A quiet try that failed only on the passphrase falls through to asking; any other failure is
    // returned as it is.
    if (quiet && attempt(*quiet))
        return opened;
    constexpr int Tries = 3;
    for (int tried = 1; tried <= Tries; ++tried) {
        const std::optional<QByteArray> typed =
            ask(QStringLiteral("Senha desta cópia de segurança:"));
        if (!typed) {
            opened.cancelled = true;
            opened.message.clear();
            return opened;
        }
        if (attempt(*typed)) {
            // Only a passphrase matching the current check value is remembered; an older one that
            // opens an older archive is not kept.
            if (opened.ok && matchesCheck(*typed))
                keep(*typed);
            return opened;
        }
        if (tried < Tries)
            ExibeMensagem(wrongPassphraseNotice(), mtWarning, mbOK);
    }
    return opened;
}

bool toggle() {
    return enabled() ? switchOff() : switchOn();
}

void forget() {
    remembered().wipe();
}

QString switchedOnNotice() {
    return QStringLiteral("As cópias de segurança serão protegidas com senha a partir de agora. "
                          "Guarde esta senha em lugar seguro: sem ela, as cópias protegidas não "
                          "podem ser restauradas.");
}

QString mismatchNotice() {
    return QStringLiteral("As senhas digitadas não conferem. A proteção não foi ativada.");
}

QString tooShortNotice() {
    return QStringLiteral("A senha deve ter ao menos %1 caracteres. A proteção não foi ativada.")
        .arg(MinimumLength);
}

QString wrongPassphraseNotice() {
    return QStringLiteral("Senha incorreta!");
}

QString notGivenReason() {
    return QStringLiteral("a senha das cópias de segurança protegidas não foi informada");
}

} // namespace backupprotection
