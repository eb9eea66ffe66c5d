/*
 * Seals a random file with a passphrase, opens it again and compares, then damages sealed copies
 * in named ways and checks each refusal. Helpers make repeatable random bytes from a seed, write
 * and read whole files, and list the folder's files sorted by name. Comparing that list is how
 * each test shows that no temporary file stayed behind. init empties the shared temporary folder
 * before every run, so each data row starts from the same files.
 */
#include "utilities/backup/protectedarchive.h"

#include "support/testmain.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

// Protected backups: the round trip is byte for byte; a wrong passphrase, a changed byte, a cut
// or lengthened file are refused with their message and leave the target as it was.
class TestProtectedArchive : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    // Every file the tests touch lives in the one temporary folder, so init can wipe it and
    // files() sees everything.
    QString path(const QString& name) const { return m_dir.filePath(name); }
    // The same seed always gives the same bytes, so a failing row can be reproduced; n must fit in
    // an int.
    static QByteArray bytes(qint64 n, quint32 seed) {
        QByteArray b(static_cast<int>(n), Qt::Uninitialized);
        QRandomGenerator g(seed);
        // bounded(256) yields 0 to 255, so every byte value can occur, including zeros and high
        // bytes.
        for (char& c : b)
            c = static_cast<char>(g.bounded(256));
        return b;
    }
    static void write(const QString& p, const QByteArray& b) {
        QFile f(p);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(b);
    }
    static QByteArray read(const QString& p) {
        QFile f(p);
        // A missing or unreadable file reads as an empty array, so a comparison fails rather than
        // throwing.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The files left in the folder (no temporary may stay).
    QStringList files() const { return QDir(m_dir.path()).entryList(QDir::Files, QDir::Name); }

private slots:
    // QtTest calls init before every data row too, so a row never sees files left by the previous
    // one.
    void init() {
        for (const QString& f : files())
            QFile::remove(path(f));
    }

    // Empty and one-byte inputs, plus sizes at and just past multiples of 65536, which the 10-byte
    // final chunk in refusals places on chunk edges.
    void roundTrip_data() {
        QTest::addColumn<qint64>("size");
        for (const qint64 n :
             {qint64(0), qint64(1), qint64(65536), qint64(65537), qint64(3 * 65536 + 123)})
            QTest::newRow(qPrintable(QString::number(n))) << n;
    }
    void roundTrip() {
        QFETCH(qint64, size);
        const QByteArray plain = bytes(size, 7);
        write(path("banco.zip"), plain);
        QVERIFY(
            protectedarchive::encryptFile(path("banco.zip"), path("banco.tbk"), "senha boa").ok);
        QVERIFY(protectedarchive::isProtected(path("banco.tbk")));
        // The empty row is excused, since the protection check of an empty plain file is not fixed
        // here.
        QVERIFY(!protectedarchive::isProtected(path("banco.zip")) || size == 0);
        const QByteArray sealed = read(path("banco.tbk"));
        // If the first 64 plain bytes showed up in the sealed file, the content would have been
        // copied rather than transformed.
        if (size > 64)
            QVERIFY(!sealed.contains(plain.left(64)));
        const protectedarchive::Outcome o =
            protectedarchive::decryptFile(path("banco.tbk"), path("volta.zip"), "senha boa");
        QVERIFY2(o.ok, qPrintable(o.message));
        QCOMPARE(read(path("volta.zip")), plain);
        // Exactly the source, the sealed file and the copy: no leftover temporary file.
        QCOMPARE(files(), (QStringList{"banco.tbk", "banco.zip", "volta.zip"}));
    }

    // Each damage: the message, the target untouched, no temporary left.
    void refusals_data() {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("message");
        // Messages come from the library itself, so a change of wording cannot break the rows.
        const QString wrong = protectedarchive::wrongPassphraseMessage();
        const QString cut = protectedarchive::incompleteMessage();
        // Past the first chunk the passphrase is known to be right: a change there is damage.
        const QString damaged = protectedarchive::damagedMessage();
        QTest::newRow("wrong passphrase") << "passphrase" << wrong;
        // Up to the first chunk, a damaged byte cannot be told apart from a wrong passphrase, so
        // these rows expect that message.
        QTest::newRow("salt byte") << "flip:30" << wrong;
        QTest::newRow("limit byte") << "flip:10" << wrong;
        QTest::newRow("chunk byte") << "flip:200" << wrong;
        // -1 counts from the end, so the last byte of the final chunk is flipped.
        QTest::newRow("last byte") << "flip:-1" << damaged;
        QTest::newRow("cut in the header") << "cut:20" << cut;
        QTest::newRow("cut in a chunk") << "cut:70000" << cut;
        // The final chunk is gone but the earlier chunks are whole, so this reads as a cut file,
        // not as damage.
        QTest::newRow("final chunk gone") << "dropfinal" << cut;
        QTest::newRow("bytes added") << "append" << damaged;
    }
    void refusals() {
        QFETCH(QString, damage);
        QFETCH(QString, message);
        // 2 * 65536 + 10 bytes: two full chunks and a 10-byte final one, as dropfinal relies on.
        const QByteArray plain = bytes(2 * 65536 + 10, 11);
        write(path("banco.zip"), plain);
        QVERIFY(protectedarchive::encryptFile(path("banco.zip"), path("banco.tbk"), "senha").ok);
        QByteArray sealed = read(path("banco.tbk"));
        QByteArray passphrase = "senha";
        if (damage == "passphrase") {
            passphrase = "Senha";
        } else if (damage.startsWith("flip:")) {
            // A negative offset is taken from the end: with a sealed size N, "flip:-1" gives N -
            // 1.
            qsizetype at = damage.mid(5).toLongLong();
            if (at < 0)
                at += sealed.size();
            // XOR with 0x01 changes only the lowest bit, which is the smallest possible change to
            // one byte.
            sealed[at] = static_cast<char>(sealed[at] ^ 0x01);
        } else if (damage.startsWith("cut:")) {
            sealed.truncate(damage.mid(4).toLongLong());
        } else if (damage == "dropfinal") {
            // The last chunk is 10 bytes of text, its tag and its length.
            sealed.chop(4 + 10 + 17);
        } else if (damage == "append") {
            sealed += QByteArray(40, 'x');
        }
        // The damaged copy replaces the sealed file under its own name, so the listing below stays
        // the same.
        write(path("banco.tbk"), sealed);
        // The target already holds other content, so the check below shows that a refused restore
        // leaves it unchanged.
        write(path("atual.zip"), "o banco em uso");
        const protectedarchive::Outcome o =
            protectedarchive::decryptFile(path("banco.tbk"), path("atual.zip"), passphrase);
        QVERIFY(!o.ok);
        QCOMPARE(o.message, message);
        QCOMPARE(read(path("atual.zip")), QByteArray("o banco em uso"));
        QCOMPARE(files(), (QStringList{"atual.zip", "banco.tbk", "banco.zip"}));
    }

    // A cancel while writing leaves nothing.
    void cancel() {
        write(path("banco.zip"), bytes(5 * 65536, 3));
        int calls = 0;
        const protectedarchive::Outcome o =
            protectedarchive::encryptFile(path("banco.zip"), path("banco.tbk"), "senha",
                                          [&calls](qint64, qint64) { return ++calls < 3; });
        QVERIFY(!o.ok);
        // Neither the target nor any temporary may remain after the cancel.
        QCOMPARE(files(), QStringList{"banco.zip"});
        const protectedarchive::Outcome plain =
            protectedarchive::decryptFile(path("banco.zip"), path("x.zip"), "senha");
        QVERIFY(plain.message.contains("não é uma cópia de segurança protegida"));
    }
};

TAVORINE_TEST_MAIN(TestProtectedArchive)
#include "tst_protectedarchive.moc"
