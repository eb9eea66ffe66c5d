#include "core/keyring.h"
#include "core/scriptedinteraction.h"

#include "support/testmain.h"

#include <QDirIterator>

// The keyring: the same program runs twice, in a D-Bus session with gnome-keyring
// (TAVORINE_KEYRING=system) and with no session bus at all (TAVORINE_KEYRING=memory), and
// checks that the path it expects is the one taken.
class TestKeyring : public QObject {
    Q_OBJECT

    static bool expectSystem() { return qgetenv("TAVORINE_KEYRING") == "system"; }

    // Every file of the test's own folders (settings, data) holding `secret` as UTF-8 or
    // UTF-16: where a careless copy would land.
    static QStringList filesHolding(const QString& secret) {
        QStringList out;
        QDirIterator it(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/.."),
                        QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            if (!f.open(QIODevice::ReadOnly))
                continue;
            const QByteArray bytes = f.readAll();
            if (bytes.contains(secret.toUtf8()) ||
                bytes.contains(
                    QByteArray(reinterpret_cast<const char*>(secret.utf16()), secret.size() * 2)))
                out << f.fileName();
        }
        return out;
    }

private slots:
    void init() {
        Keyring::setService(QStringLiteral("TavorineTeste"));
        Keyring::forgetMemory();
        (void)Keyring::remove(QStringLiteral("correio"));
        Keyring::forgetMemory();
    }

    // Write, read, replace, remove; the path taken is the expected one; no copy in a file.
    void roundTrip() {
        const QString key = QStringLiteral("correio");
        const QString secret = QString::fromUtf8("s3nh@ çã 🙂 \"aspas\"");
        QVERIFY(!Keyring::read(key).has_value());
        QVERIFY(Keyring::write(key, secret));
        QCOMPARE(Keyring::persistent(), expectSystem());
        QCOMPARE(Keyring::read(key), std::optional<QString>(secret));
        QVERIFY(Keyring::write(key, QStringLiteral("outra")));
        QCOMPARE(Keyring::read(key), std::optional<QString>(QStringLiteral("outra")));
        QVERIFY(Keyring::write(QStringLiteral("backup"), secret));
        QVERIFY(Keyring::remove(key));
        QVERIFY(!Keyring::read(key).has_value());
        QCOMPARE(Keyring::read(QStringLiteral("backup")), std::optional<QString>(secret));
        // The keyring keeps it beyond this run's memory; memory only does not.
        Keyring::forgetMemory();
        QCOMPARE(Keyring::read(QStringLiteral("backup")).has_value(), expectSystem());
        QVERIFY(Keyring::remove(QStringLiteral("backup")));
        QCOMPARE(Keyring::persistent(), expectSystem());
        QCOMPARE(filesHolding(secret), QStringList());
    }

    // Nothing kept: asked once, hidden, kept for the run (in the keyring's absence in memory
    // only); a cancel keeps nothing and asks again next time.
    void askedOncePerRun() {
        ScriptedInteraction script;
        ScopedInteraction scoped(&script);
        const QString key = QStringLiteral("correio");
        script.answerInput(std::nullopt);
        QVERIFY(!Keyring::readOrAsk(key, "Conta de E-mail", "Digite a senha").has_value());
        script.answerInput(QStringLiteral("digitada-123"));
        QCOMPARE(Keyring::readOrAsk(key, "Conta de E-mail", "Digite a senha"),
                 std::optional<QString>(QStringLiteral("digitada-123")));
        QCOMPARE(Keyring::readOrAsk(key, "Conta de E-mail", "Digite a senha"),
                 std::optional<QString>(QStringLiteral("digitada-123")));
        QCOMPARE(script.asked().size(), 2);
        QCOMPARE(script.asked().at(1).input.passwordChar, QChar('*'));
        QCOMPARE(script.asked().at(1).input.prompt, QString("Digite a senha"));
        QCOMPARE(filesHolding(QStringLiteral("digitada-123")), QStringList());
        // Typed answers are not written to the keyring: the next run asks again.
        Keyring::forgetMemory();
        QVERIFY(!Keyring::read(key).has_value());
    }
};

TAVORINE_TEST_MAIN(TestKeyring)
#include "tst_keyring.moc"
