/*
 * Exercises DocController::LoadDoc and the report designer it opens. The tests check which layout
 * a print run uses: the built-in one, the standard file in the docs folder, or a remembered
 * personal file. They also check how the "ConfigImp" setting picks the print destination, and how
 * the designer's Normal, Personalizado, save and open actions and the close-time question change
 * the remembered path. init gives every test a fresh controller whose print callback records into
 * m_printed, a new temporary folder, and cleared settings. ScriptedInteraction hands out queued
 * answers and logs each question, which the tests compare afterwards.
 */
#include "reports/ui/loaddoc.h"

#include "core/apppaths.h"
#include "core/reginictrl.h"
#include "core/scriptedinteraction.h"
#include "reports/docsettings.h"
#include "reports/engine/layoutfile.h"
#include "reports/engine/sources.h"
#include "reports/ui/reportdesigner.h"

#include "support/testmain.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

using namespace report;

namespace {

// Serves as the layout name, as the key for the personal path and, as
// firstRunWritesTheStandardFile shows, as the base of the standard file name "RBHorBloq.dft".
const QString kReport = QStringLiteral("RBHorBloq");

// A small listing: the title names the layout so a printed one can be told apart.
Layout listing(const QString& title) {
    // Two bands: a Title band with the text element Titulo1, which titleOf and the recorded prints
    // read, and a Detail band with one field bound to a source.
    Layout layout;
    layout.name = kReport;
    layout.page.documentName = title;
    Band head;
    head.name = QStringLiteral("Cabecalho");
    head.kind = BandKind::Title;
    head.height = 10;
    Element titulo;
    titulo.name = QStringLiteral("Titulo1");
    titulo.kind = ElementKind::Text;
    titulo.rect = QRectF(0, 0, 150, 8);
    titulo.text = title;
    titulo.font.family = QStringLiteral("Arial");
    titulo.font.pointSize = 14;
    head.elements << titulo;
    Band detail;
    detail.name = QStringLiteral("Linhas");
    detail.kind = BandKind::Detail;
    // Names the same source that listingDoc registers as a MemorySource, with its "Nome" column
    // matching the field's expression.
    detail.source = QStringLiteral("Amostra");
    detail.height = 6;
    Element nome;
    nome.name = QStringLiteral("Nome");
    nome.kind = ElementKind::Field;
    nome.rect = QRectF(0, 0, 100, 5);
    nome.expression = QStringLiteral("Amostra.Nome");
    detail.elements << nome;
    layout.bands << head << detail;
    return layout;
}

ReportDoc listingDoc(const QString& title, const QString& reportName = kReport) {
    // The setup lambda receives the engine and adds an in-memory source with one column and two
    // rows; pdfDestinationWritesAndOpens looks for the second row in the PDF's text.
    ReportDoc doc = editableReport(reportName, listing(title), [](ReportEngine& engine) {
        auto rows = std::make_shared<MemorySource>(QStringLiteral("Amostra"),
                                                   QStringList{QStringLiteral("Nome")});
        rows->appendRow({QStringLiteral("Ana Maria")});
        rows->appendRow({QStringLiteral("José Carlos")});
        engine.addSource(rows);
    });
    // listing() always names the layout kReport, so this sets the built-in layout's name to
    // reportName for the designerOpens rows that use other reports.
    doc.builtIn.name = reportName;
    return doc;
}

// An empty result when Titulo1 is absent turns a wrong layout into a failed comparison rather than
// a null dereference.
QString titleOf(const Layout& layout) {
    const Element* e = layout.element(QStringLiteral("Titulo1"));
    return e != nullptr ? e->text : QString();
}

// Parent folders are created first, so nested paths such as "pasta/pessoal.dft" can be written; a
// failed QVERIFY here only leaves this helper, so callers check QTest::currentTestFailed.
void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// One entry per call of the recording print callback: the title text, Titulo1's rectangle (to see
// moved elements), and the destination and PDF path the controller chose.
struct Printed {
    QString title;
    QRectF titleRect;
    Destination destination = Destination::Screen;
    QString pdfPath;
};

} // namespace

// Lets Destination be a QTest data column, as destinationFromConfigImp_data and its QFETCH
// require.
Q_DECLARE_METATYPE(Destination)

class TestLoadDoc : public QObject {
    Q_OBJECT

    ScriptedInteraction m_script;
    // Created anew in init with the recording print callback; tests that need real output replace
    // it with a plain controller.
    std::unique_ptr<DocController> m_docs;
    // Cleared in init and in each nextPrintedTitle, so its size counts only the runs of the
    // current step.
    QList<Printed> m_printed;
    // Replacing it in init deletes the previous temporary folder and gives each test an empty one.
    std::unique_ptr<QTemporaryDir> m_dir;

    // A controller whose printing records what it was given.
    void recordPrints() {
        // Returning true makes the run count as printed. The controller built in
        // printerDestinationCancelled keeps its own printing, and there LoadDoc returns false when
        // the dialog is cancelled.
        m_docs->print = [this](const ReportEngine& engine, Destination destination,
                               const QString& pdfPath) {
            const Element* title = engine.layout().element(QStringLiteral("Titulo1"));
            m_printed << Printed{titleOf(engine.layout()), title ? title->rect : QRectF(),
                                 destination, pdfPath};
            return true;
        };
    }

    // Files under the test's temporary folder, which init recreates for every test.
    QString tempPath(const QString& name) const { return m_dir->filePath(name); }

    // Only Message-kind questions count, so file and print dialogs never affect checks such as
    // messages().size() == 1.
    QStringList messages() const {
        QStringList out;
        for (const ScriptedInteraction::Question& q : m_script.asked())
            if (q.kind == ScriptedInteraction::Kind::Message)
                out << q.message.text;
        return out;
    }

    // Runs LoadDoc with the designer; `steps` act on it while it is shown, then it is closed
    // (also when a check in `steps` failed).
    void runDesigner(ReportDoc& doc, const std::function<void(ReportDesigner&)>& steps) {
        // A zero-delay timer fires only inside an event loop, so the steps run while LoadDoc(doc,
        // true) is blocked with the designer open. If no designer exists then, shown stays false
        // and the check below fails.
        bool shown = false;
        QTimer::singleShot(0, this, [&] {
            ReportDesigner* designer = m_docs->designer();
            if (designer == nullptr)
                return;
            shown = true;
            struct Closer {
                ReportDesigner* d;
                // The destructor closes the designer even when a QVERIFY in steps returns early,
                // so LoadDoc can return instead of waiting for a window nobody closes.
                ~Closer() { d->close(); }
            } closer{designer};
            steps(*designer);
        });
        // The true flag opens the designer instead of printing; nextPrintedTitle passes false.
        QVERIFY(m_docs->LoadDoc(doc, true));
        QVERIFY(shown);
        // Once LoadDoc returns, the controller must have dropped its designer pointer.
        QVERIFY(m_docs->designer() == nullptr);
    }

    // What the next print run uses.
    QString nextPrintedTitle() {
        // Each call builds a fresh doc whose built-in title is "Embutido". A result of "Embutido"
        // therefore means the built-in layout printed, any other title came from a file, and an
        // empty string means nothing printed. LoadDoc's result is ignored.
        m_printed.clear();
        ReportDoc doc = listingDoc(QStringLiteral("Embutido"));
        m_docs->LoadDoc(doc, false);
        return m_printed.isEmpty() ? QString() : m_printed.constLast().title;
    }

    // Puts a plain file at the docs folder's path so the folder cannot be created. cleanPath drops
    // the trailing separator that docsFolder() carries, as the concatenations below show, and the
    // application data folder is made first so the file's parent exists.
    static void blockDocs() {
        QDir(docsFolder()).removeRecursively();
        QDir().mkpath(AplicationDataPath());
        QFile blocker(QDir::cleanPath(docsFolder()));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    }

private slots:
    // The scripted interaction is installed before the controller is built. Both forms of the docs
    // path are removed (the blocker file and the folder). "ConfigImp" and every editable report's
    // "CFPath" value are deleted, so no stored choice carries over from an earlier test.
    void init() {
        m_script.clear();
        setInteraction(&m_script);
        m_dir = std::make_unique<QTemporaryDir>();
        QFile::remove(QDir::cleanPath(docsFolder()));
        QDir(docsFolder()).removeRecursively();
        RegIniCtrl::DeleteValue(Config::Section, QStringLiteral("ConfigImp"));
        for (const EditableReport& r : editableReports())
            RegIniCtrl::DeleteValue(r.reportName, QStringLiteral("CFPath"));
        m_docs = std::make_unique<DocController>();
        m_printed.clear();
        recordPrints();
    }
    // The controller is destroyed before the interaction is detached, and the blocker file left by
    // blockDocs is removed so later runs can create the docs folder.
    void cleanup() {
        m_docs.reset();
        setInteraction(nullptr);
        QFile::remove(QDir::cleanPath(docsFolder()));
    }

    // The first run writes the standard file and prints the built-in layout; a later run with
    // another built-in layout neither rewrites the file nor loads it.
    void firstRunWritesTheStandardFile() {
        ReportDoc doc = listingDoc(QStringLiteral("Primeira versão"));
        QVERIFY(m_docs->LoadDoc(doc, false));
        QCOMPARE(m_docs->DocName, kReport);
        // CDoc, which the designer tests see set after a successful save, open or switch, stays
        // false after a plain print run.
        QVERIFY(!m_docs->CDoc);
        const QString standard = docsFolder() + QStringLiteral("RBHorBloq.dft");
        // readLayout returns an optional; comparing it with an optional of the built-in layout
        // checks both that the file reads and that it holds exactly that layout.
        QCOMPARE(readLayout(standard), std::optional<Layout>(doc.builtIn));
        QCOMPARE(m_printed.size(), 1);
        QCOMPARE(m_printed.first().title, QStringLiteral("Primeira versão"));
        QVERIFY(m_script.asked().isEmpty());

        QCOMPARE(nextPrintedTitle(), QStringLiteral("Embutido"));
        QCOMPARE(titleOf(*readLayout(standard)), QStringLiteral("Primeira versão"));
    }

    // Which layout a print run uses for each state of the remembered personal layout.
    void personalLayoutChoice_data() {
        // A message is expected only when a remembered file exists but cannot be used (damaged,
        // truncated, newer format). A missing file, the standard file and a relative name fall
        // back silently.
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("printed");
        QTest::addColumn<bool>("message");
        QTest::newRow("personal") << "personal"
                                  << "Pessoal" << false;
        QTest::newRow("missing file") << "missing"
                                      << "Embutido" << false;
        QTest::newRow("damaged file") << "damaged"
                                      << "Embutido" << true;
        QTest::newRow("truncated file") << "truncated"
                                        << "Embutido" << true;
        QTest::newRow("newer file") << "newer"
                                    << "Embutido" << true;
        QTest::newRow("the standard file") << "standard"
                                           << "Embutido" << false;
        QTest::newRow("relative name") << "relative"
                                       << "Embutido" << false;
    }
    void personalLayoutChoice() {
        QFETCH(QString, state);
        QFETCH(QString, printed);
        QFETCH(bool, message);
        // Serialized once; the personal, truncated, newer, standard and relative states all derive
        // from these bytes.
        const QByteArray personal = toJson(listing(QStringLiteral("Pessoal")));
        QString path = tempPath(QStringLiteral("pessoal.dft"));
        if (state == QLatin1String("personal")) {
            writeFile(path, personal);
        } else if (state == QLatin1String("damaged")) {
            writeFile(path, QByteArray("isto não é um layout {"));
        } else if (state == QLatin1String("truncated")) {
            // Keeps the first half of the bytes; for example, 900 bytes of JSON become 450, cut
            // off mid-object.
            writeFile(path, personal.left(personal.size() / 2));
        } else if (state == QLatin1String("newer")) {
            QJsonObject o = QJsonDocument::fromJson(personal).object();
            // Checks that the key exists, so the insert below replaces the format version instead
            // of adding a key the reader might ignore.
            QVERIFY(o.contains(QStringLiteral("version")));
            o.insert(QStringLiteral("version"), LayoutFormatVersion + 1);
            writeFile(path, QJsonDocument(o).toJson());
        } else if (state == QLatin1String("standard")) {
            // The standard file holds another layout than the built-in one: still not loaded.
            path = standardLayoutPath(kReport);
            writeFile(path, personal);
        } else if (state == QLatin1String("relative")) {
            writeFile(path, personal);
            // The file exists in the temporary folder, but only its bare name is remembered. With
            // the working folder set there below, "Embutido" as the result shows the relative name
            // is not followed.
            path = QStringLiteral("pessoal.dft");
        }
        // A failed QVERIFY inside writeFile only left the helper, so the test stops here instead
        // of running on a missing file.
        if (QTest::currentTestFailed())
            return;
        // In the "missing" state nothing was written, so the remembered path names a file that
        // does not exist.
        setPersonalLayoutPath(kReport, path);
        const QString previous = QDir::currentPath();
        QDir::setCurrent(m_dir->path()); // a relative name would find the file here
        const QString title = nextPrintedTitle();
        // Restored before any comparison, because a failing QCOMPARE returns at once and would
        // leave the process in the temporary folder.
        QDir::setCurrent(previous);
        QCOMPARE(title, printed);
        QCOMPARE(messages().size(), message ? 1 : 0);
        // The message has to name the rejected file, so the user can tell which one was skipped.
        if (message)
            QVERIFY2(messages().first().contains(QStringLiteral("pessoal.dft")),
                     qPrintable(messages().first()));
    }

    // Without a "Docs" folder the built-in layout prints, and nothing is asked.
    void docsNotCreatable() {
        blockDocs();
        // Even though the docs folder cannot be created, the built-in layout still prints.
        QCOMPARE(nextPrintedTitle(), QStringLiteral("Embutido"));
        QVERIFY(m_script.asked().isEmpty());
        // The blocker is still a file afterwards, so LoadDoc neither removed it nor made a folder
        // in its place.
        QVERIFY(QFileInfo(QDir::cleanPath(docsFolder())).isFile());
    }

    // Only "1" and "2" change the destination; unset, "0", an out-of-range "3" and non-numeric
    // text all print to the screen, and only the PDF case passes a path.
    void destinationFromConfigImp_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<Destination>("destination");
        QTest::addColumn<bool>("pdf");
        QTest::newRow("unset") << QString() << Destination::Screen << false;
        QTest::newRow("0") << "0" << Destination::Screen << false;
        QTest::newRow("1") << "1" << Destination::Printer << false;
        QTest::newRow("2") << "2" << Destination::PdfFile << true;
        QTest::newRow("3") << "3" << Destination::Screen << false;
        QTest::newRow("text") << "PDF" << Destination::Screen << false;
    }
    void destinationFromConfigImp() {
        QFETCH(QString, stored);
        QFETCH(Destination, destination);
        QFETCH(bool, pdf);
        // A null string stands for "never written"; init already deleted the value, whereas "0" is
        // written as text.
        if (!stored.isNull())
            RegIniCtrl::WriteString(Config::Section, QStringLiteral("ConfigImp"), stored);
        nextPrintedTitle();
        QCOMPARE(m_printed.size(), 1);
        QCOMPARE(m_printed.first().destination, destination);
        QCOMPARE(m_printed.first().pdfPath, pdf ? reportPdfPath() : QString());
    }

    // "ConfigImp" 2 writes "Report.pdf" in the program's folder and opens it, without the
    // print dialog.
    void pdfDestinationWritesAndOpens() {
        // Built without recordPrints, so its own printing runs; assigning it destroys the
        // recording controller from init.
        m_docs = std::make_unique<DocController>(); // the real printing
        RegIniCtrl::WriteString(Config::Section, QStringLiteral("ConfigImp"), QStringLiteral("2"));
        // A leftover from an earlier run is removed first, so the size check below proves this run
        // wrote the file.
        const QString pdf = writableProgramFolder() + QStringLiteral("Report.pdf");
        QFile::remove(pdf);
        ReportDoc doc = listingDoc(QStringLiteral("Horários Bloqueados"));
        QVERIFY(m_docs->LoadDoc(doc, false));
        QVERIFY(QFileInfo(pdf).size() > 0);
        // Exactly one document is opened, and it is the written PDF.
        QCOMPARE(m_script.openedDocuments(), QStringList{pdf});
        for (const ScriptedInteraction::Question& q : m_script.asked())
            QVERIFY(q.kind != ScriptedInteraction::Kind::Print);
        QProcess text;
        // Runs pdftotext with "-" so the text goes to standard output. If the tool cannot start,
        // waitForFinished returns false and the test fails; otherwise it waits up to 30 seconds.
        text.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
        QVERIFY(text.waitForFinished(30000));
        const QString out = QString::fromUtf8(text.readAllStandardOutput());
        // The accented title and the second data row both have to survive into the PDF's text.
        QVERIFY2(out.contains(QStringLiteral("Horários Bloqueados")), qPrintable(out));
        QVERIFY2(out.contains(QStringLiteral("José Carlos")), qPrintable(out));
        QFile::remove(pdf);
    }

    // "ConfigImp" 1 shows the print dialog; its cancel prints nothing.
    void printerDestinationCancelled() {
        // A plain controller again, so the print dialog comes from the real printing rather than
        // the recorder.
        m_docs = std::make_unique<DocController>();
        RegIniCtrl::WriteString(Config::Section, QStringLiteral("ConfigImp"), QStringLiteral("1"));
        m_script.answerPrint(PrintAnswer::Cancel);
        ReportDoc doc = listingDoc(QStringLiteral("Cancelado"));
        // A cancelled dialog makes LoadDoc report failure.
        QVERIFY(!m_docs->LoadDoc(doc, false));
        int dialogs = 0;
        // Counts the Print-kind questions: the dialog has to be shown exactly once, and nothing is
        // opened afterwards.
        for (const ScriptedInteraction::Question& q : m_script.asked())
            dialogs += q.kind == ScriptedInteraction::Kind::Print ? 1 : 0;
        QCOMPARE(dialogs, 1);
        QVERIFY(m_script.openedDocuments().isEmpty());
    }

    // The shipped sample reads and runs over its source "Amostra".
    void sampleLayoutRuns() {
        const std::optional<Layout> sample = builtInLayout(QStringLiteral(":/layouts/sample.dft"));
        QVERIFY(sample.has_value());
        QCOMPARE(sample->name, QStringLiteral("RBAmostra"));
        ReportEngine engine(*sample);
        auto rows = std::make_shared<MemorySource>(
            QStringLiteral("Amostra"), QStringList{QStringLiteral("Nome"), QStringLiteral("Data")});
        // The test expects 9 March 2026 to appear as "09/03/2026", so the sample's date field
        // prints day, month and year in that order.
        rows->appendRow({QStringLiteral("Ana Maria"), QDate(2026, 3, 9)});
        engine.addSource(rows);
        const RunResult result = engine.run();
        QVERIFY2(result.ok(), qPrintable(result.message));
        // A single row has to fit on one page.
        QCOMPARE(result.document.pages.size(), 1);
        QStringList texts;
        for (const PageItem& item : result.document.pages.first().items)
            texts << item.text;
        QVERIFY2(texts.contains(QStringLiteral("Relatório de Exemplo")),
                 qPrintable(texts.join('|')));
        QVERIFY2(texts.contains(QStringLiteral("Ana Maria")), qPrintable(texts.join('|')));
        QVERIFY2(texts.contains(QStringLiteral("09/03/2026")), qPrintable(texts.join('|')));
        QVERIFY(!builtInLayout(QStringLiteral(":/layouts/none.dft")).has_value());
    }

    // Each designer opens with its caption, centred on the main window or maximised (the
    // labels, receipt and carnê), with "Normal" checked.
    void designerOpens_data() {
        QTest::addColumn<QString>("reportName");
        // One data row per editable report, named after it, so a failure shows which designer
        // broke.
        for (const EditableReport& r : editableReports())
            QTest::newRow(qPrintable(r.reportName)) << r.reportName;
    }
    void designerOpens() {
        QFETCH(QString, reportName);
        // Only the name travels in the data column, so the rest of the report's description is
        // looked up again here.
        const auto it =
            std::find_if(editableReports().begin(), editableReports().end(),
                         [&](const EditableReport& r) { return r.reportName == reportName; });
        QVERIFY(it != editableReports().end());
        ReportDoc doc = listingDoc(QStringLiteral("Embutido"), reportName);
        QWidget main;
        // A known geometry for the main window, handed to the controller through mainWindow, gives
        // the centring check a fixed reference.
        main.setGeometry(300, 200, 1000, 700);
        main.show();
        m_docs->mainWindow = [&main] {
            return &main;
        };
        runDesigner(doc, [&](ReportDesigner& d) {
            // Centred to within the frame the platform adds once the window shows.
            if (!it->maximized)
                QVERIFY((d.geometry().center() - main.geometry().center()).manhattanLength() <= 8);
            QCOMPARE(d.objectName(), it->designer);
            QCOMPARE(d.windowTitle(), it->caption);
            QCOMPARE(bool(d.windowState() & Qt::WindowMaximized), it->maximized);
            QVERIFY(d.normalAction()->isChecked());
            QVERIFY(!d.personalAction()->isChecked());
            QCOMPARE(titleOf(d.templateLayout()), QStringLiteral("Embutido"));
        });
        // Opening the designer prints nothing and asks nothing, yet it still writes the report's
        // standard file.
        QVERIFY(m_printed.isEmpty());
        QVERIFY(m_script.asked().isEmpty());
        QVERIFY(QFileInfo::exists(standardLayoutPath(reportName)));
    }

    // A layout saved from the designer (the built-in one, through the save dialog) with Yes at
    // the close is what the next print uses.
    void savedPersonalIsUsedNextTime() {
        nextPrintedTitle(); // the standard file exists: the template is the built-in layout
        const QString saved = tempPath(QStringLiteral("meu.dft"));
        m_script.clear();
        // Answers are used in order: the file for the save dialog, then Yes for the question at
        // the close.
        m_script.answerFile(saved).answerMessage(mrYes);
        ReportDoc doc = listingDoc(QStringLiteral("Embutido"));
        runDesigner(doc, [&](ReportDesigner& d) {
            QCOMPARE(d.templateFileName(), QString());
            // Keeps the empty file name while replacing the layout, so SaveDoc has no file to
            // write and falls back to the save dialog.
            d.setTemplate(listing(QStringLiteral("Desenhado")), d.templateFileName());
            m_docs->SaveDoc();
            QCOMPARE(d.templateFileName(), saved);
            QVERIFY(d.personalAction()->isChecked());
            QVERIFY(m_docs->CDoc);
        });
        QCOMPARE(messages(),
                 QStringList{QStringLiteral("Você deseja definir o formato atual deste "
                                            "layout como padrão para este documento?")});
        // The last question asked is the close-time one; the first was the save dialog checked
        // below.
        const MessageRequest& question = m_script.asked().constLast().message;
        QCOMPARE(question.kind, mtInformation);
        QCOMPARE(question.buttons, mbYesNo);
        QCOMPARE(m_script.asked().first().file.mode, FileRequest::Mode::Save);
        // The saved file becomes the remembered personal path only after the Yes at the close.
        QCOMPARE(personalLayoutPath(kReport), saved);
        QCOMPARE(nextPrintedTitle(), QStringLiteral("Desenhado"));
    }

    // The designer's own "Salvar como...": an element moved, the layout saved to the chosen
    // file, "Personalizado" checked; Yes at the close makes the next print use it.
    void designerSaveAsThenYes() {
        const QString saved = tempPath(QStringLiteral("como.dft"));
        // The file answers "Salvar como..."; the Yes answers the question at the close.
        m_script.answerFile(saved).answerMessage(mrYes);
        ReportDoc doc = listingDoc(QStringLiteral("Embutido"));
        runDesigner(doc, [&](ReportDesigner& d) {
            QVERIFY(d.selectElement(QStringLiteral("Titulo1")));
            // Shifts Titulo1 from (0,0) to (5,2); the rectangle recorded by the next print has to
            // start there.
            d.moveSelection(5, 2);
            QVERIFY(d.modified());
            d.saveAsAction()->trigger();
            QCOMPARE(d.templateFileName(), saved);
            QVERIFY(!d.modified());
            QVERIFY(d.personalAction()->isChecked());
            QVERIFY(m_docs->CDoc);
        });
        // The single message is the close question; no other message was shown during the save.
        QCOMPARE(messages(), QStringList{DocController::keepLayoutQuestion()});
        QCOMPARE(personalLayoutPath(kReport), saved);
        nextPrintedTitle();
        QCOMPARE(m_printed.size(), 1);
        QCOMPARE(m_printed.first().titleRect.topLeft(), QPointF(5, 2));
    }

    // A "Salvar como..." that cannot write: the message, the file name as it was, and the
    // close (the changes not saved) records nothing.
    void designerFailedSaveAsRecordsNothing() {
        // The "sumiu" subfolder is never created, so writing there fails.
        const QString unwritable = tempPath(QStringLiteral("sumiu/como.dft"));
        m_script.answerFile(unwritable); // the close's save question goes unanswered: No
        ReportDoc doc = listingDoc(QStringLiteral("Embutido"));
        runDesigner(doc, [&](ReportDesigner& d) {
            const QString before = d.templateFileName();
            QVERIFY(d.selectElement(QStringLiteral("Titulo1")));
            d.moveSelection(5, 0);
            d.saveAsAction()->trigger();
            // A failed save-as leaves the file name, the modified flag and the Normal check
            // exactly as they were.
            QCOMPARE(d.templateFileName(), before);
            QVERIFY(d.modified());
            QVERIFY(d.normalAction()->isChecked());
            QVERIFY(!m_docs->CDoc);
        });
        // Nothing was written at the chosen path, and the subfolder was not created for it either.
        QVERIFY(!QFileInfo::exists(unwritable));
        QVERIFY(!messages().contains(DocController::keepLayoutQuestion()));
        QCOMPARE(personalLayoutPath(kReport), QString());
    }

    // A layout opened with the designer's "Abrir...": Yes at the close remembers it, No keeps
    // the previous choice.
    void closeAnswerDecides_data() {
        // The message results are stored as int in the data column.
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("next");
        QTest::newRow("yes") << int(mrYes) << "Aberto";
        QTest::newRow("no") << int(mrNo) << "Anterior";
    }
    void closeAnswerDecides() {
        QFETCH(int, answer);
        QFETCH(QString, next);
        const QString previous = tempPath(QStringLiteral("anterior.dft"));
        const QString opened = tempPath(QStringLiteral("aberto.dft"));
        QVERIFY(writeLayout(listing(QStringLiteral("Anterior")), previous));
        QVERIFY(writeLayout(listing(QStringLiteral("Aberto")), opened));
        // With a remembered file, the designer opens on it with "Personalizado" checked, as the
        // first checks in the steps confirm.
        setPersonalLayoutPath(kReport, previous);
        m_script.answerFile(opened).answerMessage(answer);
        ReportDoc doc = listingDoc(QStringLiteral("Embutido"));
        runDesigner(doc, [&](ReportDesigner& d) {
            QVERIFY(d.personalAction()->isChecked());
            QCOMPARE(d.templateFileName(), previous);
            d.openAction()->trigger(); // the designer's own "Abrir..."
            QCOMPARE(titleOf(d.templateLayout()), QStringLiteral("Aberto"));
            QCOMPARE(d.templateFileName(), opened);
            QVERIFY(m_docs->CDoc);
        });
        QCOMPARE(messages(), QStringList{DocController::keepLayoutQuestion()});
        // Yes replaces the remembered path with the opened file; No keeps the earlier one, and the
        // next print follows whichever was kept.
        QCOMPARE(personalLayoutPath(kReport), answer == mrYes ? opened : previous);
        QCOMPARE(nextPrintedTitle(), next);
    }

    // A session that changed nothing asks nothing at the close.
    void closeWithoutChangesAsksNothing() {
        ReportDoc doc = listingDoc(QStringLiteral("Embutido"));
        // No steps at all: the designer is closed as soon as it shows.
        runDesigner(doc, [](ReportDesigner&) {});
        QVERIFY(m_script.asked().isEmpty());
        QCOMPARE(personalLayoutPath(kReport), QString());
    }

    // "Normal" without the standard file: the message, and the personal layout stays.
    void normalWithoutTheStandardFile() {
        const QString personal = tempPath(QStringLiteral("pessoal.dft"));
        QVERIFY(writeLayout(listing(QStringLiteral("Pessoal")), personal));
        setPersonalLayoutPath(kReport, personal);
        // Blocked after the personal file was written in the temporary folder, so only the
        // standard file is missing.
        blockDocs();
        ReportDoc doc = listingDoc(QStringLiteral("Embutido"));
        runDesigner(doc, [&](ReportDesigner& d) {
            d.normalAction()->trigger();
            // The message shows the standard path with native separators.
            QCOMPARE(messages(), QStringList{QStringLiteral("O arquivo '") +
                                             QDir::toNativeSeparators(standardLayoutPath(kReport)) +
                                             QStringLiteral("' não foi encontrado!")});
            QVERIFY(d.personalAction()->isChecked());
            QVERIFY(!d.normalAction()->isChecked());
            QCOMPARE(d.templateFileName(), personal);
            QVERIFY(!m_docs->CDoc);
        });
        // The whole session asked one question, the message; since the switch failed and CDoc
        // stayed false, nothing was asked at the close.
        QCOMPARE(m_script.asked().size(), 1);
    }

    // "Normal" when the template is the standard file already (the first run).
    void normalAlreadyOpen() {
        ReportDoc doc = listingDoc(QStringLiteral("Embutido"));
        runDesigner(doc, [&](ReportDesigner& d) {
            // Without an earlier print run the designer opens on the standard file it just wrote.
            // After a print run (see savedPersonalIsUsedNextTime), it opens on the built-in layout
            // with no file name.
            QCOMPARE(d.templateFileName(), standardLayoutPath(kReport));
            d.normalAction()->trigger();
            QCOMPARE(messages(), QStringList{DocController::normalOpenMessage()});
            QCOMPARE(DocController::normalOpenMessage(),
                     QStringLiteral("O layout normal já está aberto!"));
            QVERIFY(d.normalAction()->isChecked());
            QVERIFY(!m_docs->CDoc);
        });
    }

    // "Normal" over a personal layout loads the standard file; Yes at the close makes the
    // built-in layout print again.
    void normalSwitchesBack() {
        const QString personal = tempPath(QStringLiteral("pessoal.dft"));
        QVERIFY(writeLayout(listing(QStringLiteral("Pessoal")), personal));
        setPersonalLayoutPath(kReport, personal);
        // Answers the question at the close.
        m_script.answerMessage(mrYes);
        ReportDoc doc = listingDoc(QStringLiteral("Embutido"));
        runDesigner(doc, [&](ReportDesigner& d) {
            QCOMPARE(titleOf(d.templateLayout()), QStringLiteral("Pessoal"));
            d.normalAction()->trigger();
            QCOMPARE(d.templateFileName(), standardLayoutPath(kReport));
            QCOMPARE(titleOf(d.templateLayout()), QStringLiteral("Embutido"));
            QVERIFY(d.normalAction()->isChecked());
            QVERIFY(!d.personalAction()->isChecked());
            QVERIFY(m_docs->CDoc);
        });
        // Yes remembers the standard path. Like the "standard" row of personalLayoutChoice, that
        // file is not loaded when printing, so the next print uses the built-in layout.
        QCOMPARE(personalLayoutPath(kReport), standardLayoutPath(kReport));
        QCOMPARE(nextPrintedTitle(), QStringLiteral("Embutido"));
    }

    // "Personalizado": the remembered file when it is not the one loaded, else the open
    // dialog; a cancelled dialog leaves the check on "Normal".
    void personalItem() {
        const QString remembered = tempPath(QStringLiteral("lembrado.dft"));
        const QString chosen = tempPath(QStringLiteral("escolhido.dft"));
        QVERIFY(writeLayout(listing(QStringLiteral("Lembrado")), remembered));
        QVERIFY(writeLayout(listing(QStringLiteral("Escolhido")), chosen));
        ReportDoc doc = listingDoc(QStringLiteral("Embutido"));
        // The empty answer cancels the first open dialog; the chosen file answers the second.
        m_script.answerFile(QString()).answerFile(chosen);
        runDesigner(doc, [&](ReportDesigner& d) {
            // Nothing remembered: the dialog, cancelled.
            d.personalAction()->trigger();
            QCOMPARE(m_script.asked().size(), 1);
            QCOMPARE(m_script.asked().first().file.mode, FileRequest::Mode::Open);
            QVERIFY(d.normalAction()->isChecked());
            QVERIFY(!d.personalAction()->isChecked());
            QVERIFY(!m_docs->CDoc);
            // Remembered and not loaded: loaded without a dialog.
            setPersonalLayoutPath(kReport, remembered);
            // No new question: the remembered file loads without a dialog, and CDoc stays false.
            d.personalAction()->trigger();
            QCOMPARE(m_script.asked().size(), 1);
            QCOMPARE(titleOf(d.templateLayout()), QStringLiteral("Lembrado"));
            QVERIFY(d.personalAction()->isChecked());
            QVERIFY(!m_docs->CDoc);
            // Remembered and loaded: the dialog, opened as by OpenDoc.
            d.personalAction()->trigger();
            QCOMPARE(m_script.asked().size(), 2);
            QCOMPARE(titleOf(d.templateLayout()), QStringLiteral("Escolhido"));
            QCOMPARE(d.templateFileName(), chosen);
            QVERIFY(m_docs->CDoc);
        });
        // The close asked (unanswered: No) and recorded nothing.
        QCOMPARE(messages(), QStringList{DocController::keepLayoutQuestion()});
        // Loading the chosen file did not change the remembered path, because the close question
        // went unanswered.
        QCOMPARE(personalLayoutPath(kReport), remembered);
    }

    // A save that fails says so and changes nothing, so the close records nothing.
    void failedSaveChangesNothing_data() {
        QTest::addColumn<bool>("builtIn");
        QTest::newRow("personal file") << false;
        QTest::newRow("built-in through the dialog") << true;
    }
    void failedSaveChangesNothing() {
        QFETCH(bool, builtIn);
        // The personal file lives in a subfolder, so removing that folder makes the next write
        // fail.
        const QString folder = tempPath(QStringLiteral("pasta"));
        const QString personal = folder + QStringLiteral("/pessoal.dft");
        writeFile(personal, toJson(listing(QStringLiteral("Pessoal"))));
        nextPrintedTitle(); // the standard file exists
        m_script.clear();
        // The built-in case reaches the same path through the save dialog's answer; the other case
        // remembers it, so the designer opens on it.
        if (builtIn)
            m_script.answerFile(personal);
        else
            setPersonalLayoutPath(kReport, personal);
        ReportDoc doc = listingDoc(QStringLiteral("Embutido"));
        runDesigner(doc, [&](ReportDesigner& d) {
            const QString before = d.templateFileName();
            const bool personalChecked = d.personalAction()->isChecked();
            QCOMPARE(personalChecked, !builtIn);
            // The folder goes away (a removed stick, a network share gone).
            QVERIFY(QDir(folder).removeRecursively());
            // The file name is kept, so SaveDoc writes to the loaded file or, for the built-in
            // layout, asks where.
            d.setTemplate(listing(QStringLiteral("Alterado")), before);
            m_docs->SaveDoc();
            QVERIFY(!m_docs->CDoc);
            QCOMPARE(d.templateFileName(), before);
            QCOMPARE(d.personalAction()->isChecked(), personalChecked);
            QCOMPARE(d.normalAction()->isChecked(), !personalChecked);
        });
        // One message for the failed write, no question at the close.
        QCOMPARE(messages().size(), 1);
        QVERIFY(messages().first() != DocController::keepLayoutQuestion());
        // The failed save did not recreate the removed folder or the file.
        QVERIFY(!QFileInfo::exists(personal));
        QCOMPARE(personalLayoutPath(kReport), builtIn ? QString() : personal);
    }

    // The built-in layout has no file: saving asks where, proposing an absolute folder, and a
    // cancel writes nothing anywhere (the working folder included).
    void builtInSavesThroughTheDialog() {
        // Writes the standard file first, so the designer opens on the built-in layout with no
        // file name.
        nextPrintedTitle();
        m_script.clear();
        const QString previous = QDir::currentPath();
        // Any write resolved against a relative name would land in this folder and show up in the
        // listing below.
        QDir::setCurrent(m_dir->path());
        ReportDoc doc = listingDoc(QStringLiteral("Embutido"));
        runDesigner(doc, [&](ReportDesigner& d) {
            QCOMPARE(d.templateFileName(), QString());
            // No file answer is queued, and the file name staying empty shows that the dialog gave
            // none.
            m_docs->SaveDoc();
            QCOMPARE(d.templateFileName(), QString());
            QVERIFY(d.normalAction()->isChecked());
            QVERIFY(!m_docs->CDoc);
        });
        // Read with an absolute path, so restoring the working folder next does not change what is
        // listed.
        const QStringList left = QDir(m_dir->path()).entryList(QDir::Files);
        QDir::setCurrent(previous);
        QCOMPARE(m_script.asked().size(), 1);
        const FileRequest& asked = m_script.asked().first().file;
        QCOMPARE(asked.mode, FileRequest::Mode::Save);
        // The proposed folder has to be absolute, and the default suffix has to be "dft".
        QVERIFY(QDir::isAbsolutePath(asked.directory));
        QCOMPARE(asked.defaultSuffix, QStringLiteral("dft"));
        QVERIFY2(left.isEmpty(), qPrintable(left.join(QLatin1Char(' '))));
    }

    // A damaged file opened in the designer: its message, the template as it was.
    void damagedOpenKeepsTheTemplate() {
        const QString damaged = tempPath(QStringLiteral("estragado.dft"));
        // Valid JSON that stops after the version field, so it cannot be read as a layout.
        writeFile(damaged, QByteArrayLiteral("{\"format\": \"tavorine-layout\", \"version\": 1, "));
        ReportDoc doc = listingDoc(QStringLiteral("Embutido"));
        runDesigner(doc, [&](ReportDesigner& d) {
            const QString before = d.templateFileName();
            // Opens the path directly, without a file dialog.
            m_docs->OpenDoc(damaged);
            QCOMPARE(titleOf(d.templateLayout()), QStringLiteral("Embutido"));
            QCOMPARE(d.templateFileName(), before);
            QVERIFY(d.normalAction()->isChecked());
            QVERIFY(!m_docs->CDoc);
        });
        // Exactly one message, and it names the damaged file.
        QCOMPARE(messages().size(), 1);
        QVERIFY2(messages().first().contains(QStringLiteral("estragado.dft")),
                 qPrintable(messages().first()));
    }
};

// The moc include is needed because TestLoadDoc, declared with Q_OBJECT in this .cpp, has its
// meta-object code generated from this file.
TAVORINE_TEST_MAIN(TestLoadDoc)
#include "tst_loaddoc.moc"
