/*
 * Tests the file-browsing window TBuscFiles in two modes. Search mode walks a chosen folder for
 * files matching a pattern and marks the database in use; backup mode lists archives from the
 * backups folder and can hand off to a restore action. touch creates empty files in nested
 * folders, and button finds the window's push buttons by object name. The search tests call
 * setSearchRoot and startSearch directly and read the tree at once, while the backup tests show
 * the window and wait for its listing to end. The open-database provider is a process-wide hook,
 * so the test that sets it empties it again before returning.
 */
#include "core/apppaths.h"
#include "core/listcomp.h"
#include "registers/nbuscfiles.h"

#include "support/testmain.h"

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

class TestBuscFiles : public QObject {
    Q_OBJECT

    static void touch(const QString& path) {
        // Creates any missing parent folders first, so paths such as x/y/z/c.abs work. Opening for
        // writing then creates the empty file, which is closed when f leaves scope.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }

    // Returns null when no child has that object name; callers use the result without checking.
    static QPushButton* button(QWidget& w, const char* name) {
        return w.findChild<QPushButton*>(QString::fromLatin1(name));
    }

private slots:
    void searchModeFindsAndOpens() {
        QTemporaryDir dir;
        touch(dir.filePath(QStringLiteral("x/Tavorine.ABS")));
        touch(dir.filePath(QStringLiteral("x/y/Outro.abs")));
        touch(dir.filePath(QStringLiteral("x/y/leia.txt")));
        const QString inUse = dir.filePath(QStringLiteral("x/Tavorine.ABS"));
        // The provider tells the window which database file is open. Here it is the first file, so
        // that row must be marked in use and must not be openable.
        setBuscFilesOpenDatabaseProvider([inUse] { return inUse; });

        // With an empty first argument and both flags true, the window opens in search mode, as
        // the title and the six columns checked below show.
        TBuscFiles window(QStringLiteral(""), QStringLiteral("*.ABS"),
                          QStringLiteral("Banco de Dados"), true, true);
        QCOMPARE(window.windowTitle(), QStringLiteral("Procura de arquivos"));
        QTreeWidget* list = window.fileList();
        QCOMPARE(list->columnCount(), 6);
        QCOMPARE(list->headerItem()->text(5), QStringLiteral("Situação"));
        window.setSearchRoot(dir.filePath(QStringLiteral("x")));
        // startSearch has finished by the time it returns: the counts below are read without
        // waiting.
        window.startSearch();
        // leia.txt does not match *.ABS, but Outro.abs does despite its lower-case extension, so
        // two of the three files are listed.
        QCOMPARE(list->topLevelItemCount(), 2);
        QCOMPARE(list->topLevelItem(0)->text(0), QStringLiteral("Tavorine.ABS"));
        QCOMPARE(list->topLevelItem(0)->text(5), QStringLiteral("Em uso"));
        // The row of the file in use gets its own background colour as well as the "Em uso" text.
        QCOMPARE(list->topLevelItem(0)->background(0).color(), QColor(240, 255, 248));
        QCOMPARE(list->topLevelItem(1)->text(5), QStringLiteral("Disponível"));
        QCOMPARE(window.findChild<QLabel*>(QStringLiteral("LabelQtdFiles"))->text(),
                 QStringLiteral("2"));

        // The file in use cannot be opened; the other one can.
        QPushButton* open = button(window, "BtnProcFAbrir");
        QCOMPARE(open->text(), QStringLiteral("&Abrir arquivo selecionado"));
        // Right after the search the open button is hidden; making the available file's row
        // current shows it and sets selectedPath to that file.
        QVERIFY(open->isHidden());
        list->setCurrentItem(list->topLevelItem(1));
        QVERIFY(!open->isHidden());
        QCOMPARE(window.selectedPath(), dir.filePath(QStringLiteral("x/y/Outro.abs")));
        // Clearing the provider keeps the in-use path from reaching later tests in the same
        // process.
        setBuscFilesOpenDatabaseProvider({});
    }

    // The caption follows the walk into subfolders; the next search still starts from the
    // folder chosen, and a folder chosen after that is where the one after starts.
    void everySearchStartsFromTheChosenFolder() {
        QTemporaryDir dir;
        touch(dir.filePath(QStringLiteral("x/a.abs")));
        touch(dir.filePath(QStringLiteral("x/y/b.abs")));
        touch(dir.filePath(QStringLiteral("x/y/z/c.abs")));
        TBuscFiles window(QStringLiteral(""), QStringLiteral("*.abs"),
                          QStringLiteral("Banco de Dados"), true, true);
        // This label shows the folder being walked; once the walk ends it must show the chosen
        // root, with a trailing native separator, as x is built below.
        auto* current = window.findChild<QLabel*>(QStringLiteral("LabelPastaAtual"));
        QVERIFY(current != nullptr);
        // The names are sorted so the check does not depend on the order in which folders are
        // walked.
        const auto names = [&window] {
            QStringList out;
            for (int i = 0; i < window.fileList()->topLevelItemCount(); ++i)
                out << window.fileList()->topLevelItem(i)->text(0);
            out.sort();
            return out;
        };
        const QString x = QDir::toNativeSeparators(dir.filePath(QStringLiteral("x")) + '/');
        window.setSearchRoot(dir.filePath(QStringLiteral("x")));
        // Two searches from the same root must both list all three files. This shows that the root
        // is not replaced by the last subfolder the walk entered.
        for (int search = 1; search <= 2; ++search) {
            window.startSearch();
            QCOMPARE(names(), (QStringList{"a.abs", "b.abs", "c.abs"}));
            QCOMPARE(current->text(), x);
        }
        // A root set later replaces the old one; only c.abs lies under x/y/z.
        window.setSearchRoot(dir.filePath(QStringLiteral("x/y/z")));
        window.startSearch();
        QCOMPARE(names(), QStringList{"c.abs"});
    }

    void backupModeListsTheArchives() {
        // The controller is declared before the window, so it outlives the window, which is
        // destroyed first when the test returns.
        TComponentes controller;
        // TavorineBackUp with an upper-case U still matches the TavorineBackup*.zip pattern below,
        // while outro.zip does not, so two archives are expected.
        touch(backupsFolder() + QStringLiteral("TavorineBackUp2.zip"));
        touch(backupsFolder() + QStringLiteral("TavorineBackUp5.zip"));
        touch(backupsFolder() + QStringLiteral("outro.zip"));
        // With both flags false the window opens in backup mode, which has its own title and five
        // columns.
        TBuscFiles window(QStringLiteral("Backup"), QStringLiteral("TavorineBackup*.zip"),
                          QStringLiteral("Arquivo de Backup"), false, false);
        QCOMPARE(window.windowTitle(),
                 QStringLiteral("Lista de Backups (Cópias de Segurança do Banco de Dados)"));
        QCOMPARE(window.fileList()->columnCount(), 5);
        QPushButton* other = button(window, "BtnProcFAbrirOutro");
        QCOMPARE(other->text(), QStringLiteral("Abrir &outro arquivo"));
        // Nothing restores from another file yet.
        QVERIFY(!other->isEnabled());

        // Showing the window starts the listing, which ends asynchronously. The QTRY macros run
        // the event loop until both archives are in and searching has stopped.
        window.show();
        QTRY_COMPARE(window.fileList()->topLevelItemCount(), 2);
        QTRY_VERIFY(!window.searching());
        QVERIFY(!button(window, "BtnProcFAbrir")->isHidden());
        // When the listing ends the first archive is selected, so the open button shows and
        // selectedPath points at it.
        QCOMPARE(window.selectedPath(), backupsFolder() + QStringLiteral("TavorineBackUp2.zip"));
        window.close();
    }

    void openOtherRunsTheRestoreAction() {
        TComponentes controller;
        int restores = 0;
        // Counts calls to the handler registered under RestBackUp, and performs no restore.
        controller.setHandler(QStringLiteral("RestBackUp"), [&restores] { ++restores; });
        // NewBuscWinProcF runs the window modally and returns only when it closes. The checks
        // therefore run from a zero-delay timer, which fires inside the modal loop.
        QTimer::singleShot(0, [] {
            auto* w = qobject_cast<TBuscFiles*>(QApplication::activeModalWidget());
            QVERIFY(w != nullptr);
            QTRY_VERIFY(!w->searching());
            auto* other = w->findChild<QPushButton*>(QStringLiteral("BtnProcFAbrirOutro"));
            QVERIFY(other->isEnabled());
            other->click();
        });
        // The click on the other-file button closes the window with no path chosen, and runs the
        // restore handler exactly once.
        const QString chosen =
            NewBuscWinProcF(QStringLiteral("Backup"), QStringLiteral("TavorineBackup*.zip"),
                            QStringLiteral("Arquivo de Backup"), false, false);
        QCOMPARE(chosen, QString());
        QCOMPARE(restores, 1);
    }
};

TAVORINE_TEST_MAIN(TestBuscFiles)
#include "tst_buscfiles.moc"
