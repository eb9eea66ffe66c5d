#pragma once

#include <QString>

#include <optional>

// Secrets kept for the user (the mail account's password, a backup passphrase): in the
// system's keyring (QtKeychain; the Secret Service on Linux) under the service "Tavorine".
// When no keyring service answers, a secret lives in this process's memory only, for the
// rest of the run; it is never written to a file.
//
// Every call is synchronous: it waits for the keyring (at most a few seconds) while events
// go on. Call it from a thread with an event dispatcher (the interface thread or a QThread).
class Keyring {
public:
    // The secret kept under `key`, or nothing when none is kept.
    static std::optional<QString> read(const QString& key);
    // Keeps `secret` under `key`, replacing what was there: in the keyring, or in memory when
    // no keyring answers. False only when it could be kept nowhere.
    static bool write(const QString& key, const QString& secret);
    // Forgets the secret wherever it is kept. False when the keyring holds it and refused to
    // delete it.
    static bool remove(const QString& key);

    // The secret under `key`; when none is kept, asks the user once through the interaction
    // service (an input box with `caption` and `prompt`, the text hidden) and keeps the
    // answer in memory for the rest of the run. Nothing when the user cancels or types none.
    static std::optional<QString> readOrAsk(const QString& key, const QString& caption,
                                            const QString& prompt);

    // Whether the last call reached the system's keyring (false: memory only this run).
    static bool persistent();

    // Tests: another service name, so that nothing touches the user's own entries; and the
    // memory of this run forgotten.
    static void setService(const QString& service);
    static void forgetMemory();
};
