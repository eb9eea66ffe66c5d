/*
 * Checks the help pages from end to end. help::CriarAjuda writes them to a folder, and the
 * Config::NewHelp setting decides whether copies already there are replaced. Every href in the
 * embedded ":/help/" pages must point to a page listed by help::pages() and, when it has an
 * anchor, to an id inside that page. help::pageFor maps a window's object name and class name to a
 * page, and F1 goes first through the opener given to setHelpBrowserOpener, then to a window named
 * "Ajuda". The file-level `opened` list is shared by recordOpening and the F1 test, so it is
 * cleared before each use.
 */
#include "core/listcomp.h"
#include "core/reginictrl.h"
#include "utilities/help/help.h"
#include "utilities/help/helpwindow.h"

#include "support/testmain.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextBrowser>

namespace {

// Returns an empty string when the file cannot be opened, so a missing page fails the later
// contains() checks instead of stopping the test.
QString read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Whether "page.html#anchor" names a page of the help and, when it has one, an id in it.
bool resolves(const QString& target) {
    // Section 0..0 is the text before the first '#', and section 1 onward is everything after it.
    // For "pacientes.html#ficha" that gives "pacientes.html" and "ficha"; "index.html" gives an
    // empty anchor.
    const QString page = target.section(QLatin1Char('#'), 0, 0);
    const QString anchor = target.section(QLatin1Char('#'), 1);
    if (!help::pages().contains(page))
        return false;
    // The anchor is matched as the literal text id="anchor" in the embedded page, so only
    // double-quoted ids count.
    return anchor.isEmpty() ||
           read(QStringLiteral(":/help/") + page).contains(QStringLiteral("id=\"%1\"").arg(anchor));
}

// Filled by recordOpening while it is the installed opener.
QStringList opened;
// Returning true makes the help code treat the URL as opened in a browser.
bool recordOpening(const QString& url) {
    opened << url;
    return true;
}
// Returning false stands for a machine with no browser, which the F1 test expects to make the help
// open in the "Ajuda" window.
bool noBrowser(const QString&) {
    return false;
}

} // namespace

// The help pages: written out once and again when renewed, every link and every window's page
// found, and the window of their own when no browser opens them.
class TestHelp : public QObject {
    Q_OBJECT

private slots:
    void writtenOnceThenWhenRenewed() {
        QTemporaryDir dir;
        const QString folder = dir.filePath("Ajuda");
        // A setting of 0 forces the first write, and afterwards the setting must read 8.
        Config::setNewHelp(0);
        QVERIFY(help::CriarAjuda(folder));
        QCOMPARE(QDir(folder).entryList({"*.html"}, QDir::Files).size(), help::pages().size());
        QCOMPARE(Config::NewHelp(), 8);
        const QString index = folder + "/index.html";
        const QString original = read(index);
        QVERIFY(original.contains(QStringLiteral("Conteúdo da Ajuda")));
        // Written: kept as it is until renewed; a missing page is written again.
        QFile f(index);
        // Edit index.html and delete backup.html so the next call, with the setting already at 8,
        // shows that edited pages are kept while missing ones are written again.
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write("alterado") > 0);
        f.close();
        QVERIFY(QFile::remove(folder + "/backup.html"));
        QVERIFY(help::CriarAjuda(folder));
        QCOMPARE(read(index), QStringLiteral("alterado"));
        QVERIFY(QFile::exists(folder + "/backup.html"));
        // Lowering the setting to 7 makes the next call rewrite every page, which restores
        // index.html to its first contents.
        Config::setNewHelp(7);
        QVERIFY(help::CriarAjuda(folder));
        QCOMPARE(read(index), original);
        QCOMPARE(Config::NewHelp(), 8);
        // A folder that cannot be made keeps the setting for the next start.
        Config::setNewHelp(0);
        QVERIFY(!help::CriarAjuda("/proc/tavorine-ajuda"));
        QCOMPARE(Config::NewHelp(), 0);
    }

    void linksResolve() {
        // Captures everything between the quotes of href="...".
        static const QRegularExpression link(QStringLiteral("href=\"([^\"]+)\""));
        int links = 0;
        for (const QString& page : help::pages()) {
            const QString text = read(":/help/" + page);
            QVERIFY2(text.contains("<html lang=\"pt-BR\">"), qPrintable(page));
            for (auto it = link.globalMatch(text); it.hasNext();) {
                const QString target = it.next().captured(1);
                ++links;
                QVERIFY2(resolves(target), qPrintable(page + " -> " + target));
            }
        }
        // Requiring more links than pages catches a pattern that quietly matches nothing.
        QVERIFY(links > help::pages().size());
    }

    void windowPages_data() {
        QTest::addColumn<QString>("objectName");
        QTest::addColumn<QString>("className");
        QTest::addColumn<QString>("page");
        QTest::newRow("main window") << ""
                                     << "TClinicaJanelaMenuPrincipal"
                                     << "principal.html";
        QTest::newRow("plans") << "EditRegConv"
                               << "TRecordDialog"
                               << "cadastros.html#convenios";
        QTest::newRow("patient") << "EditRegCli"
                                 << "TRecordDialog"
                                 << "pacientes.html#ficha";
        QTest::newRow("browse") << ""
                                << "TBuscWin"
                                << "pacientes.html#pesquisa";
        QTest::newRow("blocks") << "FormHorBloq"
                                << "TDoubleTableForm"
                                << "agenda.html#bloqueios";
        QTest::newRow("booking") << ""
                                 << "TF_AgendaConsulta"
                                 << "marcar.html";
        QTest::newRow("consultations") << ""
                                       << "Tf_Consultas"
                                       << "consultas.html";
        QTest::newRow("record") << "TF_Prontuario"
                                << "TF_Prontuario"
                                << "prontuario.html";
        QTest::newRow("documents") << "TF_Relatorio1"
                                   << "TF_Relatorio1"
                                   << "receituario.html#documentos";
        QTest::newRow("preview") << ""
                                 << "ReportPreview"
                                 << "relatorios.html#visualizar";
        QTest::newRow("payments") << "WinPagtos"
                                  << "TWinPagtos"
                                  << "cobrancas.html";
        QTest::newRow("calculator") << "Calculadora"
                                    << "CalculatorWindow"
                                    << "utilitarios.html#calculadora";
        // An object name and class with no mapping fall back to the index page.
        QTest::newRow("unknown") << "Outra"
                                 << "QDialog"
                                 << "index.html";
    }
    void windowPages() {
        QFETCH(QString, objectName);
        QFETCH(QString, className);
        QFETCH(QString, page);
        QCOMPARE(help::pageFor(objectName, className), page);
        // Each mapped page must also exist and contain its anchor.
        QVERIFY(resolves(page));
    }

    // F1 in a window opens its page in the browser; without a browser, in "Ajuda".
    void opensInBrowserOrWindow() {
        QDialog dialog;
        dialog.setObjectName("TF_Prontuario");
        registerHelp(*new TComponentes(&dialog));
        dialog.show();
        // The waits make sure the dialog is exposed and active before F1 is sent.
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        dialog.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        // Cleared so URLs recorded by an earlier run do not count here.
        opened.clear();
        setHelpBrowserOpener(recordOpening);
        QTest::keyClick(&dialog, Qt::Key_F1);
        QCOMPARE(opened.size(), 1);
        QVERIFY(opened[0].endsWith("/Ajuda/prontuario.html"));

        setHelpBrowserOpener(noBrowser);
        QTest::keyClick(&dialog, Qt::Key_F1);
        QTextBrowser* shown = nullptr;
        // The fallback window is found among the top-level widgets by its object name, and its
        // QTextBrowser reports the page's title.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "Ajuda")
                shown = w->findChild<QTextBrowser*>();
        QVERIFY(shown != nullptr);
        QCOMPARE(shown->documentTitle(), QStringLiteral("Prontuário médico - Ajuda do Tavorine"));
        // Resetting the opener keeps the recording and failing openers out of other tests.
        setHelpBrowserOpener(nullptr);
    }
};

TAVORINE_TEST_MAIN(TestHelp)
#include "tst_help.moc"
