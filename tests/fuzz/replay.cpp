#include "fuzzcheck.h"

#include "support/testmain.h"

#include <QDir>
#include <QFile>
#include <QTest>

// Feeds every file of the target's corpus to its fuzz entry point, so the normal build checks
// the target's properties on the saved inputs without the fuzzer's runtime. A violated
// property aborts the program on the input named in the log.
class TestFuzzCorpus : public QObject {
    Q_OBJECT

private slots:
    void replay_data() {
        QTest::addColumn<QString>("path");
        const QDir corpus(QStringLiteral(TAVORINE_FUZZ_CORPUS));
        const QStringList files = corpus.entryList(QDir::Files, QDir::Name);
        QVERIFY2(!files.isEmpty(), "the corpus has inputs");
        for (const QString& name : files)
            QTest::newRow(qPrintable(name)) << corpus.filePath(name);
    }
    void replay() {
        QFETCH(QString, path);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        qInfo("%s", qPrintable(path));
        QCOMPARE(LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                        static_cast<size_t>(bytes.size())),
                 0);
    }
};

TAVORINE_TEST_MAIN(TestFuzzCorpus)
#include "replay.moc"
