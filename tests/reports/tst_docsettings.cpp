/*
 * Tests the report document settings: the write-once standard layout in "Docs", the per-report
 * personal layout path, how the stored "ConfigImp" text maps to a print destination, the folders
 * offered by layout dialogs, the PDF path and the PrintConfig chooser. Before each test, init
 * empties "Docs", deletes "ConfigImp" and installs a ScriptedInteraction, so chooser questions are
 * answered from a script and recorded instead of shown. Stored values are checked by reading them
 * back through RegIniCtrl rather than only through the functions under test.
 */
#include "reports/docsettings.h"

#include "core/apppaths.h"
#include "core/listcomp.h"
#include "core/reginictrl.h"
#include "core/scriptedinteraction.h"
#include "data/base.h"
#include "reports/engine/layoutfile.h"

#include "support/testmain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

using namespace report;

namespace {

// One title band with one element whose text is title, so two layouts with the same name differ
// only in that text, which shows which of them is on disk.
Layout namedLayout(const QString& name, const QString& title) {
    Layout layout;
    layout.name = name;
    Band band;
    band.name = QStringLiteral("Titulo");
    band.kind = BandKind::Title;
    Element text;
    text.name = QStringLiteral("Titulo1");
    text.rect = QRectF(0, 0, 100, 5);
    text.text = title;
    band.elements << text;
    layout.bands << band;
    return layout;
}

// A null string deletes the value so the "unset" case really has none; any other string is written
// as given.
void setConfigImp(const QString& value) {
    if (value.isNull())
        RegIniCtrl::DeleteValue(Config::Section, QStringLiteral("ConfigImp"));
    else
        RegIniCtrl::WriteString(Config::Section, QStringLiteral("ConfigImp"), value);
}

} // namespace

class TestDocSettings : public QObject {
    Q_OBJECT

    ScriptedInteraction m_script;
    TComponentes m_controller; // the option lists of the chooser

private slots:
    void init() {
        m_script.clear();
        setInteraction(&m_script);
        // docsFolder ends with a separator, as the path comparison below shows; cleanPath strips
        // it, so a plain file left at that path is removed too.
        QFile::remove(QDir::cleanPath(docsFolder()));
        QDir(docsFolder()).removeRecursively();
        setConfigImp(QString());
    }
    void cleanup() { setInteraction(nullptr); }

    // The first run writes the built-in layout into "Docs" (owner only); later runs never
    // rewrite it, whatever the built-in layout has become.
    void standardFileWrittenOnce() {
        const Layout first = namedLayout(QStringLiteral("RBEtiqCli"), QStringLiteral("Primeiro"));
        QString error;
        QCOMPARE(ensureStandardLayout(QStringLiteral("RBEtiqCli"), first, &error),
                 StandardFile::Written);
        QVERIFY(error.isEmpty());
        const QString path = standardLayoutPath(QStringLiteral("RBEtiqCli"));
        QCOMPARE(path, docsFolder() + QStringLiteral("RBEtiqCli.dft"));
        // Mask 0x0077 covers the group and other bits of QFileDevice permissions, so the folder
        // must be accessible to its owner only.
        QCOMPARE(QFileInfo(docsFolder()).permissions() & 0x0077, QFileDevice::Permissions());
        QCOMPARE(readLayout(path), std::optional<Layout>(first));

        const Layout second = namedLayout(QStringLiteral("RBEtiqCli"), QStringLiteral("Segundo"));
        // The second call passes no error pointer, so that argument is optional.
        QCOMPARE(ensureStandardLayout(QStringLiteral("RBEtiqCli"), second), StandardFile::Exists);
        // The file still holds the first layout's text, "Primeiro".
        QCOMPARE(readLayout(path), std::optional<Layout>(first));
    }

    // A file where "Docs" should be: nothing is written and no message is composed.
    void docsFolderNotCreatable() {
        QDir().mkpath(AplicationDataPath());
        // A plain file at the folder's path makes creating "Docs" fail.
        QFile blocker(QDir::cleanPath(docsFolder()));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // Preset to a non-empty value so the check below proves the call clears it instead of
        // leaving it untouched.
        QString error = QStringLiteral("antes");
        QCOMPARE(ensureStandardLayout(QStringLiteral("RBHorBloq"),
                                      namedLayout(QStringLiteral("RBHorBloq"), QStringLiteral("x")),
                                      &error),
                 StandardFile::Unavailable);
        QVERIFY(error.isEmpty());
        QVERIFY(!QFileInfo::exists(standardLayoutPath(QStringLiteral("RBHorBloq"))));
        QFile::remove(QDir::cleanPath(docsFolder()));
    }

    // "CFPath" lives in the section named after the report, one per report.
    void personalPathPerReport() {
        setPersonalLayoutPath(QStringLiteral("RBReceita"), QStringLiteral("/tmp/receita.dft"));
        setPersonalLayoutPath(QStringLiteral("RBProntuario"), QStringLiteral("/tmp/pront.dft"));
        QCOMPARE(RegIniCtrl::ReadString(QStringLiteral("RBReceita"), QStringLiteral("CFPath")),
                 QStringLiteral("/tmp/receita.dft"));
        QCOMPARE(personalLayoutPath(QStringLiteral("RBProntuario")),
                 QStringLiteral("/tmp/pront.dft"));
        // A report whose path was never set reads back empty.
        QCOMPARE(personalLayoutPath(QStringLiteral("RBPagtoCarne")), QString());
    }

    // Only the exact integers 0, 1 and 2 are kept; a missing value, one outside that range, a word
    // or a fraction all read as 0.
    void destinationReadsWithinRange_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("destination");
        QTest::newRow("unset") << QString() << 0;
        QTest::newRow("preview") << "0" << 0;
        QTest::newRow("printer") << "1" << 1;
        QTest::newRow("pdf") << "2" << 2;
        QTest::newRow("above the range") << "3" << 0;
        QTest::newRow("below the range") << "-1" << 0;
        QTest::newRow("not a number") << "PDF" << 0;
        QTest::newRow("fraction") << "1.5" << 0;
    }
    void destinationReadsWithinRange() {
        QFETCH(QString, stored);
        QFETCH(int, destination);
        setConfigImp(stored);
        QCOMPARE(printDestination(), destination);
    }

    // Layouts saved in "Docs" vanish when a newer version empties it: the dialogs start in a
    // personal layout's own folder, else in the user's documents, never in "Docs".
    void layoutDialogsStartOutsideDocs() {
        const QString documents =
            QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        // The same fallback the dialogs use: the home folder when no documents location exists.
        const QString fallback = documents.isEmpty() ? QDir::homePath() : documents;
        QCOMPARE(report::layoutDialogFolder(), fallback);
        // A path inside "Docs" and a relative path both give the fallback; only an absolute path
        // elsewhere yields its own folder.
        QCOMPARE(
            report::layoutDialogFolder(report::standardLayoutPath(QStringLiteral("RBHorBloq"))),
            fallback);
        QCOMPARE(report::layoutDialogFolder(QStringLiteral("relativo.dft")), fallback);
        const QString personal = QDir::tempPath() + QStringLiteral("/meus/horarios.dft");
        QCOMPARE(report::layoutDialogFolder(personal), QDir::tempPath() + QStringLiteral("/meus"));
    }

    void pdfInTheWritableProgramFolder() {
        QCOMPARE(reportPdfPath(), writableProgramFolder() + QStringLiteral("Report.pdf"));
    }

    // The chooser opens on the stored destination (out of range: the first) and stores the
    // chosen index as its text; a cancel stores nothing. The right is checked and the access
    // line written first.
    void printConfigStoresTheChoice_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("shownIndex");
        QTest::addColumn<std::optional<int>>("answer");
        QTest::addColumn<QString>("after");
        QTest::newRow("preview to pdf") << "0" << 0 << std::optional<int>(2) << "2";
        QTest::newRow("pdf to printer") << "2" << 2 << std::optional<int>(1) << "1";
        QTest::newRow("printer to preview") << "1" << 1 << std::optional<int>(0) << "0";
        // A stored "9" is outside the range, so the chooser opens on index 0.
        QTest::newRow("out of range shows preview") << "9" << 0 << std::optional<int>(1) << "1";
        QTest::newRow("cancel keeps") << "2" << 2 << std::optional<int>() << "2";
        // Cancelling while no value is stored leaves it unset, so it reads back null.
        QTest::newRow("cancel writes nothing")
            << QString() << 0 << std::optional<int>() << QString();
    }
    void printConfigStoresTheChoice() {
        QFETCH(QString, stored);
        QFETCH(int, shownIndex);
        QFETCH(std::optional<int>, answer);
        QFETCH(QString, after);
        setConfigImp(stored);
        TDM dm;
        QStringList calls;
        // Both callbacks append to one list, so the comparison below also checks their order.
        dm.UserMayRun = [&calls](const QString& item) {
            calls << QStringLiteral("right:") + item;
            return true;
        };
        dm.LogAccess = [&calls](const QString& item, const QString& menu) {
            calls << item + QLatin1Char('|') + menu;
        };
        m_script.answerChoice(answer);
        // PrintConfig returns true only when a choice was made.
        QCOMPARE(PrintConfig(dm), answer.has_value());
        // The right is checked under the menu item's name; the access line pairs the item caption
        // with its menu.
        QCOMPARE(calls, (QStringList{QStringLiteral("right:MnPrintConfig"),
                                     QStringLiteral("Configuração de Impressão|Configuração")}));
        QCOMPARE(m_script.asked().size(), 1);
        const ChoiceRequest& asked = m_script.asked().first().choice;
        QCOMPARE(asked.listName, QStringLiteral("ConfigImpOPC"));
        QCOMPARE(asked.caption, QStringLiteral("Opções de Impressão"));
        QCOMPARE(asked.options,
                 (QStringList{QStringLiteral("Visualizar impressão antes de imprimir"),
                              QStringLiteral("Ir direto para configuração da impressora"),
                              QStringLiteral("Exportar para arquivo PDF")}));
        QCOMPARE(asked.initialIndex, shownIndex);
        // The chosen index is stored as its decimal text; after a cancel the earlier value
        // remains.
        QCOMPARE(RegIniCtrl::ReadString(Config::Section, QStringLiteral("ConfigImp")), after);
    }

    // A refused right asks nothing, logs nothing and stores nothing.
    void printConfigRefused() {
        setConfigImp(QStringLiteral("1"));
        TDM dm;
        bool logged = false;
        dm.UserMayRun = [](const QString&) {
            return false;
        };
        dm.LogAccess = [&logged](const QString&, const QString&) {
            logged = true;
        };
        // This answer is queued but never used, since no question may be asked.
        m_script.answerChoice(2);
        QVERIFY(!PrintConfig(dm));
        QVERIFY(!logged);
        QVERIFY(m_script.asked().isEmpty());
        // The stored destination is still 1.
        QCOMPARE(printDestination(), 1);
    }
};

TAVORINE_TEST_MAIN(TestDocSettings)
#include "tst_docsettings.moc"
