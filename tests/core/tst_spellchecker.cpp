/*
 * Tests SpellChecker against the installed pt_BR dictionary. The shared instance judges single
 * words. A locally built checker offers suggestions and accepts new words. A checker limited to an
 * empty folder has no dictionary.
 */
#include "core/spell/spellchecker.h"

#include "support/testmain.h"

#include <QTemporaryDir>

class TestSpellChecker : public QObject {
    Q_OBJECT

private slots:
    void words_data() {
        QTest::addColumn<QString>("word");
        QTest::addColumn<bool>("correct");
        QTest::newRow("plain") << "paciente" << true;
        QTest::newRow("accents") << "Ribeirão" << true;
        QTest::newRow("capitalised") << "Fisioterapia" << true;
        QTest::newRow("hyphen") << "guarda-chuva" << true;
        QTest::newRow("misspelled") << "pacinete" << false;
        QTest::newRow("letter left out") << "fisoterapia" << false;
        // Plain numbers and numbers joined to a unit count as correct.
        QTest::newRow("number") << "1500" << true;
        QTest::newRow("dose") << "500mg" << true;
    }
    void words() {
        QFETCH(QString, word);
        QFETCH(bool, correct);
        const SpellChecker& checker = SpellChecker::instance();
        QVERIFY2(checker.available(), "the pt_BR dictionary is installed by the set-up script");
        QCOMPARE(checker.correct(word), correct);
    }

    void suggestionsAndAccepting() {
        SpellChecker checker;
        QVERIFY(checker.suggestions("pacinete").contains("paciente"));
        QVERIFY(checker.suggestions("fisoterapia").contains("fisioterapia"));
        QVERIFY(!checker.correct("Lumbral"));
        // After accept, the word counts as correct for this checker.
        checker.accept("Lumbral");
        QVERIFY(checker.correct("Lumbral"));
    }

    // Without a dictionary nothing is flagged.
    void noDictionary() {
        QTemporaryDir empty;
        // With an explicit folder list only those folders are searched. The default search finds
        // the installed dictionary.
        QVERIFY(!SpellChecker::installed({empty.path()}));
        QVERIFY(SpellChecker::installed());
        SpellChecker checker({empty.path()});
        QVERIFY(!checker.available());
        // With no dictionary every word is correct and there are no suggestions.
        QVERIFY(checker.correct("pacinete"));
        QVERIFY(checker.suggestions("pacinete").isEmpty());
    }
};

TAVORINE_TEST_MAIN(TestSpellChecker)
#include "tst_spellchecker.moc"
