// The preview window and the report output: zoom, pages, PDF, printing, the worker with its
// progress window, and the error messages of the printing rules.
#include "core/scriptedinteraction.h"
#include "reports/engine/reportengine.h"
#include "reports/engine/sources.h"
#include "reports/ui/reportoutput.h"
#include "reports/ui/reportpreview.h"
#include "support/testmain.h"

#include <QAbstractScrollArea>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QScrollArea>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace report;

namespace {

// Builds a finished document of `pages` pages, each holding one text item numbered from 1. A count
// of 0 gives the empty document that pageNavigation uses. The document name is the text that the
// window title and the print request are compared against.
Document sampleDocument(QSizeF pageSize, int pages) {
    Document document;
    document.name = QStringLiteral("RBTeste");
    document.documentName = QStringLiteral("Relatório de teste");
    document.pageSize = pageSize;
    for (int i = 0; i < pages; ++i) {
        PageItem item;
        item.kind = ElementKind::Text;
        item.name = QStringLiteral("Texto");
        item.rect = QRectF(20, 20, 100, 10);
        item.text = QStringLiteral("Página %1").arg(i + 1);
        document.pages.append(Page{{item}});
    }
    return document;
}

// A layout with a page header and a detail line per row of "Pacientes".
Layout sampleLayout() {
    Layout layout;
    layout.name = QStringLiteral("RBTeste");
    layout.page.documentName = QStringLiteral("Listagem");
    Band header;
    header.kind = BandKind::PageHeader;
    header.height = 10;
    Element title;
    title.name = QStringLiteral("Titulo1");
    title.kind = ElementKind::Text;
    title.text = QStringLiteral("Listagem de pacientes");
    title.rect = QRectF(0, 0, 100, 6);
    header.elements.append(title);
    Band detail;
    detail.kind = BandKind::Detail;
    detail.source = QStringLiteral("Pacientes");
    detail.height = 5;
    Element name;
    name.name = QStringLiteral("Nome");
    name.kind = ElementKind::Field;
    name.expression = QStringLiteral("Pacientes.Nome");
    name.rect = QRectF(0, 0, 100, 5);
    detail.elements.append(name);
    // The header must stay first and the detail second: elementOffThePageShowsRule27 edits
    // bands[1].elements[0], expecting the detail band's single field there.
    layout.bands = {header, detail};
    return layout;
}

// Feeds `rows` rows named "Paciente n" to a source called "Pacientes", the same name the detail
// band reads. Row counts near LongReportRows decide whether printReport shows progress, so the
// tests pick a count of 3 for the short case and multiples of LongReportRows for the long one.
ReportEngine sampleEngine(int rows) {
    ReportEngine engine(sampleLayout());
    auto source = std::make_shared<MemorySource>(QStringLiteral("Pacientes"),
                                                 QStringList{QStringLiteral("Nome")});
    source->reserve(rows);
    for (int i = 0; i < rows; ++i)
        source->appendRow({QStringLiteral("Paciente %1").arg(i + 1)});
    engine.addSource(source);
    return engine;
}

// Checks only the five-byte PDF signature. A missing or unreadable file gives false, so callers
// can assert on paths that should not exist.
bool isPdf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.read(5) == "%PDF-";
}

// Counts pages with the external pdfinfo tool, waiting up to 10 seconds. It returns -1 on timeout,
// when the tool cannot start, or when no "Pages:" line appears. For "Pages:          3", mid(6)
// drops the six-character label and trimmed() leaves "3", giving 3.
int pdfPages(const QString& path) {
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {path});
    if (!info.waitForFinished(10000))
        return -1;
    for (const QString& line : QString::fromUtf8(info.readAllStandardOutput()).split('\n'))
        if (line.startsWith(QStringLiteral("Pages:")))
            return line.mid(6).trimmed().toInt();
    return -1;
}

// Keeps only message texts, dropping file and print requests. A count of 1 therefore means exactly
// one message box, whatever dialogs came before it.
QStringList messages(const ScriptedInteraction& script) {
    QStringList texts;
    for (const auto& q : script.asked())
        if (q.kind == ScriptedInteraction::Kind::Message)
            texts.append(q.message.text);
    return texts;
}

// Compared for exact equality by both no-printer tests, so the preview and printReport must show
// the same wording.
const QString NoPrinterText =
    QStringLiteral("É impossível identificar a impressora padrão do seu sistema!");

} // namespace

// Each private slot is a QtTest case. A slot ending in _data supplies the rows that the slot of
// the same name fetches with QFETCH.
class TestReportPreview : public QObject {
    Q_OBJECT

private slots:
    void zoomModes_data();
    void zoomModes();
    void ctrlWheelZooms();
    void partOfThePageLooksAsTheWholePage();
    void pageNavigation();
    void savePdfWritesTheChosenFile();
    void savePdfFailureShowsTheFileRule();
    void printWithoutPrinterShowsRule34();
    void printToFileHonoursTheRange();
    void printReportToPdfOpensIt();
    void failedPdfWriteOpensNothing_data();
    void failedPdfWriteOpensNothing();
    void printReportWithoutPrinter();
    void longReportUnderProgress();
    void cancelDuringLongLayoutPrintsNothing();
    void elementOffThePageShowsRule27();
};

// The wide window makes height the limiting side for whole-page fit, and the tall window makes
// width the limit, so both branches of the fit are reached.
void TestReportPreview::zoomModes_data() {
    QTest::addColumn<QSizeF>("page");
    QTest::addColumn<QSize>("window");
    QTest::newRow("A4 portrait, wide window") << QSizeF(210, 297) << QSize(1000, 700);
    QTest::newRow("A4 landscape, tall window") << QSizeF(297, 210) << QSize(600, 900);
    QTest::newRow("labels page") << QSizeF(215.9, 279.4) << QSize(800, 800);
}

void TestReportPreview::zoomModes() {
    QFETCH(QSizeF, page);
    QFETCH(QSize, window);
    ReportPreview preview(sampleDocument(page, 2));
    preview.resize(window);
    preview.show();
    QVERIFY(QTest::qWaitForWindowExposed(&preview));
    // The room for the page is the viewport less one PageGap on each side. Both zoom fits are
    // measured against this room, not against the window size.
    const QSize view = preview.viewSize();
    const double roomW = view.width() - 2 * ReportPreview::PageGap;
    const double roomH = view.height() - 2 * ReportPreview::PageGap;

    // Whole page: the page fits both ways and touches one of them.
    preview.setZoom(ReportPreview::Zoom::WholePage);
    const double whole = preview.scale();
    // Scale is in pixels per millimetre. The 0.01 margin only absorbs floating-point rounding.
    QVERIFY(page.width() * whole <= roomW + 0.01);
    QVERIFY(page.height() * whole <= roomH + 0.01);
    // A fitting scale makes at least one side fill its room to within half a pixel. Without this
    // check, a scale that merely fits without touching would pass.
    QVERIFY(qAbs(page.width() * whole - roomW) < 0.5 || qAbs(page.height() * whole - roomH) < 0.5);
    // The percentage shown is the scale relative to naturalScale, rounded. At half the natural
    // scale it reads 50.
    QCOMPARE(preview.zoomPercent(), qRound(whole / preview.naturalScale() * 100));

    // Page width: the width fills the room, less a scroll bar when the page is taller.
    preview.setZoom(ReportPreview::Zoom::PageWidth);
    const double width = preview.scale();
    // Fitting only the width never shrinks the page below the whole-page scale. The 1e-9 margin
    // covers rounding when both modes give the same scale.
    QVERIFY(width >= whole - 1e-9);
    QVERIFY(page.width() * width <= roomW + 0.01);
    // The shortfall is allowed when a vertical scroll bar appears because the scaled page is
    // taller than the room.
    QVERIFY(roomW - page.width() * width < 40); // at most a scroll bar's width short

    preview.setZoom(ReportPreview::Zoom::Percent, 100);
    // 100% means real size: logical DPI divided by 25.4 millimetres per inch. At 96 DPI that is
    // about 3.78 pixels per millimetre.
    QCOMPARE(preview.scale(), preview.logicalDpiX() / 25.4);
    preview.setZoom(ReportPreview::Zoom::Percent, 50);
    QCOMPARE(preview.scale(), preview.logicalDpiX() / 25.4 / 2);
    QCOMPARE(preview.zoomPercent(), 50);
    // Out of range percentages are held to the box's limits.
    preview.setZoom(ReportPreview::Zoom::Percent, 5);
    // 5 is below the zoom box's minimum, so the percentage is held at 10.
    QCOMPARE(preview.zoomPercent(), 10);
}

void TestReportPreview::ctrlWheelZooms() {
    ReportPreview preview(sampleDocument(QSizeF(210, 297), 1));
    preview.resize(800, 600);
    preview.show();
    QVERIFY(QTest::qWaitForWindowExposed(&preview));
    preview.setZoom(ReportPreview::Zoom::Percent, 100);
    auto* area = preview.findChild<QAbstractScrollArea*>(QStringLiteral("PreviewArea"));
    QVERIFY(area != nullptr);
    const QPoint at = area->viewport()->rect().center();
    // An angle delta of (0,120) is one standard wheel notch up with Ctrl held. It must go to the
    // viewport, which is where the scroll area receives wheel input.
    QWheelEvent wheel(at, area->viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(area->viewport(), &wheel);
    // One notch raises 100 to 110. Zooming by wheel leaves the mode as Percent, not a fit mode.
    QCOMPARE(preview.zoomPercent(), 110);
    QCOMPARE(preview.zoom(), ReportPreview::Zoom::Percent);
}

void TestReportPreview::partOfThePageLooksAsTheWholePage() {
    // A dense page: texts, lines and boxes all over it.
    Document document = sampleDocument(QSizeF(210, 297), 1);
    Page& page = document.pages.first();
    // 60 rows, each with a text, a line and a small box. Every third text has a bottom frame, so
    // each kind of painting crosses the sampled parts.
    for (int row = 0; row < 60; ++row) {
        PageItem text;
        text.kind = ElementKind::Text;
        text.rect = QRectF(10, 10 + row * 4.5, 90, 4.5);
        text.text = QStringLiteral("Linha %1 com um texto comprido").arg(row);
        text.frame.bottom = row % 3 == 0;
        page.items.append(text);
        PageItem line;
        line.kind = ElementKind::Line;
        line.rect = QRectF(105, 10 + row * 4.5, 95, 0);
        page.items.append(line);
        PageItem box;
        box.kind = ElementKind::Box;
        box.rect = QRectF(150 + (row % 5) * 9, 10 + row * 4.5, 8, 4);
        page.items.append(box);
    }
    ReportPreview preview(document);
    preview.resize(900, 700);
    preview.show();
    QVERIFY(QTest::qWaitForWindowExposed(&preview));
    preview.setZoom(ReportPreview::Zoom::Percent, 200);
    auto* area = preview.findChild<QScrollArea*>(QStringLiteral("PreviewArea"));
    QWidget* widget = area->widget();
    // The reference image is the whole page widget painted at once at 200%.
    const QImage whole = widget->grab().toImage();
    // Parts of the page painted alone (as when scrolled into view) match the whole page.
    for (const QRect part :
         {QRect(100, 150, 300, 200), QRect(500, 900, 400, 300), QRect(0, 0, 250, 120)}) {
        // The image is sized in device pixels and tagged with the same ratio, so its logical size
        // equals the part. This keeps the comparison valid on high-DPI screens.
        QImage alone(part.size() * widget->devicePixelRatio(), whole.format());
        alone.setDevicePixelRatio(widget->devicePixelRatio());
        alone.fill(Qt::transparent);
        // Only the region `part` is painted, and its top-left lands at the image origin. That is
        // why the whole image is cropped at inside translated by part.topLeft().
        widget->render(&alone, QPoint(), QRegion(part));
        // Antialiased edges at the border of a painted part may differ by a shade.
        const QRect inside = QRect(QPoint(0, 0), part.size()).adjusted(2, 2, -2, -2);
        QCOMPARE(alone.copy(inside), whole.copy(inside.translated(part.topLeft())));
    }
}

void TestReportPreview::pageNavigation() {
    ReportPreview preview(sampleDocument(QSizeF(210, 297), 3));
    preview.show();
    QVERIFY(QTest::qWaitForWindowExposed(&preview));
    QCOMPARE(preview.windowTitle(), QStringLiteral("Relatório de teste"));
    QCOMPARE(preview.pageCount(), 3);
    QCOMPARE(preview.pageIndex(), 0);
    auto* count = preview.findChild<QLabel*>(QStringLiteral("PageCountLabel"));
    QVERIFY(count != nullptr);
    // The label holds only the "de n" half of the page counter, so trimming removes any spacing
    // around it.
    QCOMPARE(count->text().trimmed(), QStringLiteral("de 3"));
    auto* prior = preview.findChild<QAction*>(QStringLiteral("PriorPage"));
    auto* next = preview.findChild<QAction*>(QStringLiteral("NextPage"));
    QVERIFY(prior != nullptr && next != nullptr);
    QVERIFY(!prior->isEnabled());
    QVERIFY(next->isEnabled());

    // setPage clamps to the range 0 to pageCount-1. Here -4 gives 0 and 99 gives 2, and the
    // prior/next actions follow the new index.
    preview.setPage(-4);
    QCOMPARE(preview.pageIndex(), 0);
    preview.setPage(99);
    QCOMPARE(preview.pageIndex(), 2);
    QVERIFY(!next->isEnabled());
    QVERIFY(prior->isEnabled());
    next->trigger(); // disabled actions do nothing
    QCOMPARE(preview.pageIndex(), 2);

    auto* area = preview.findChild<QAbstractScrollArea*>(QStringLiteral("PreviewArea"));
    // Keys go to the scroll area. Home and End jump to the ends, PageDown and PageUp move one
    // page, and PageDown on the last page stays there.
    QTest::keyClick(area, Qt::Key_Home);
    QCOMPARE(preview.pageIndex(), 0);
    QTest::keyClick(area, Qt::Key_PageDown);
    QCOMPARE(preview.pageIndex(), 1);
    QTest::keyClick(area, Qt::Key_End);
    QCOMPARE(preview.pageIndex(), 2);
    QTest::keyClick(area, Qt::Key_PageDown);
    QCOMPARE(preview.pageIndex(), 2);
    QTest::keyClick(area, Qt::Key_PageUp);
    QCOMPARE(preview.pageIndex(), 1);

    // An empty document shows no page and does not crash.
    ReportPreview empty(sampleDocument(QSizeF(210, 297), 0));
    empty.show();
    empty.setPage(1);
    QCOMPARE(empty.pageIndex(), 0);
    QCOMPARE(empty.pageCount(), 0);
}

void TestReportPreview::savePdfWritesTheChosenFile() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("saida.pdf"));
    ScriptedInteraction script;
    ScopedInteraction scope(&script);
    // The scripted dialog returns this path instead of a real file dialog. The single recorded
    // question confirms that savePdf asks exactly once, in save mode, with this filter text.
    script.answerFile(path);
    ReportPreview preview(sampleDocument(QSizeF(210, 297), 3));
    QVERIFY(preview.savePdf());
    QVERIFY(isPdf(path));
    QCOMPARE(pdfPages(path), 3);
    QCOMPARE(script.asked().size(), 1);
    const auto& question = script.asked().first();
    QCOMPARE(question.kind, ScriptedInteraction::Kind::File);
    QCOMPARE(question.file.mode, FileRequest::Mode::Save);
    QCOMPARE(question.file.filter, QStringLiteral("Arquivos PDF|*.pdf"));

    // A cancelled dialog writes nothing.
    script.clear();
    QVERIFY(!preview.savePdf());
    QVERIFY(messages(script).isEmpty());
}

void TestReportPreview::savePdfFailureShowsTheFileRule() {
    QTemporaryDir dir;
    // The parent folders do not exist, so writing fails. The message must name the path in native
    // separators, which means backslashes on Windows.
    const QString path = dir.filePath(QStringLiteral("nao/existe/saida.pdf"));
    ScriptedInteraction script;
    ScopedInteraction scope(&script);
    script.answerFile(path);
    ReportPreview preview(sampleDocument(QSizeF(210, 297), 1));
    QVERIFY(!preview.savePdf());
    const QStringList texts = messages(script);
    QCOMPARE(texts.size(), 1);
    QVERIFY2(texts.first().contains(QStringLiteral("não pode ser gerado")),
             qPrintable(texts.first()));
    QVERIFY(texts.first().contains(QDir::toNativeSeparators(path)));
}

void TestReportPreview::printWithoutPrinterShowsRule34() {
    ScriptedInteraction script;
    ScopedInteraction scope(&script);
    // NoPrinter makes the scripted print step report that no default printer exists. The recorded
    // request still carries the page count and document name that print() offered.
    script.answerPrint(PrintAnswer::NoPrinter);
    ReportPreview preview(sampleDocument(QSizeF(210, 297), 2));
    QVERIFY(!preview.print());
    QCOMPARE(messages(script), QStringList{NoPrinterText});
    QCOMPARE(script.asked().first().print.pageCount, 2);
    QCOMPARE(script.asked().first().print.documentName, QStringLiteral("Relatório de teste"));

    // Cancel in the print dialog: nothing printed, nothing said.
    script.clear();
    script.answerPrint(PrintAnswer::Cancel);
    QVERIFY(!preview.print());
    QVERIFY(messages(script).isEmpty());
}

void TestReportPreview::printToFileHonoursTheRange() {
    QTemporaryDir dir;
    PrintRequest choice;
    choice.outputFileName = dir.filePath(QStringLiteral("impresso.pdf"));
    // The range is inclusive and one-based: pages 2 to 3 of 4 give 3 - 2 + 1 = 2 pages in the
    // file.
    choice.fromPage = 2;
    choice.toPage = 3;
    ScriptedInteraction script;
    ScopedInteraction scope(&script);
    script.answerPrint(PrintAnswer::Print, choice);
    ReportPreview preview(sampleDocument(QSizeF(210, 297), 4));
    QVERIFY(preview.print());
    QVERIFY(isPdf(choice.outputFileName));
    QCOMPARE(pdfPages(choice.outputFileName), 2);
}

void TestReportPreview::printReportToPdfOpensIt() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Report.pdf"));
    ScriptedInteraction script;
    ScopedInteraction scope(&script);
    // With no answers scripted, a successful PDF run opens the file once. Three rows stay under
    // the progress threshold.
    QVERIFY(printReport(sampleEngine(3), Destination::PdfFile, path));
    QVERIFY(isPdf(path));
    QCOMPARE(script.openedDocuments(), QStringList{path});
    // A short report asks for no progress window.
    QVERIFY(script.progressEvents().isEmpty());
    QVERIFY(script.asked().isEmpty());

    // No program for PDF files: the file is still written, and the user is told where.
    script.clear();
    // When opening fails, printReport still returns true, because the file exists. The single
    // message tells the user where the file was written.
    script.setOpenDocumentResult(false);
    QVERIFY(printReport(sampleEngine(3), Destination::PdfFile, path));
    QCOMPARE(script.asked().size(), 1);
    QVERIFY(script.asked().first().message.text.contains(QDir::toNativeSeparators(path)));
}

void TestReportPreview::failedPdfWriteOpensNothing_data() {
    QTest::addColumn<QString>("relative");
    // Both rows fail: one because the parent folder is missing, the other because the path names
    // an existing folder.
    QTest::newRow("missing folder") << QStringLiteral("falta/Report.pdf");
    QTest::newRow("a folder in the way") << QStringLiteral("pasta");
}

void TestReportPreview::failedPdfWriteOpensNothing() {
    QFETCH(QString, relative);
    QTemporaryDir dir;
    // The folder is created for every row, but only the "pasta" row's path points at it.
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("pasta")));
    const QString path = dir.filePath(relative);
    ScriptedInteraction script;
    ScopedInteraction scope(&script);
    QVERIFY(!printReport(sampleEngine(3), Destination::PdfFile, path));
    QVERIFY(script.openedDocuments().isEmpty());
    const QStringList texts = messages(script);
    QCOMPARE(texts.size(), 1);
    QVERIFY2(texts.first().contains(QStringLiteral("não pode ser gerado")),
             qPrintable(texts.first()));
}

void TestReportPreview::printReportWithoutPrinter() {
    ScriptedInteraction script;
    ScopedInteraction scope(&script);
    script.answerPrint(PrintAnswer::NoPrinter);
    // The printer route fails the same way the preview does, with the same exact message.
    QVERIFY(!printReport(sampleEngine(3), Destination::Printer));
    QCOMPARE(messages(script), QStringList{NoPrinterText});
}

void TestReportPreview::longReportUnderProgress() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Report.pdf"));
    ScriptedInteraction script;
    ScopedInteraction scope(&script);
    // Twice LongReportRows rows is enough to make printReport run under a progress window, and
    // still finish.
    QVERIFY(printReport(sampleEngine(LongReportRows * 2), Destination::PdfFile, path));
    QVERIFY(isPdf(path));
    QCOMPARE(script.openedDocuments(), QStringList{path});
    const auto& events = script.progressEvents();
    QVERIFY(!events.isEmpty());
    // The window opens first and closes last, with at least one position update in between. It
    // must not be visible once printReport returns.
    QCOMPARE(events.first().type, ScriptedInteraction::ProgressEvent::Type::Show);
    QCOMPARE(events.first().value, 3); // cancellable and modal
    QCOMPARE(events.last().type, ScriptedInteraction::ProgressEvent::Type::Close);
    QVERIFY(std::any_of(events.begin(), events.end(), [](const auto& e) {
        return e.type == ScriptedInteraction::ProgressEvent::Type::Position;
    }));
    QVERIFY(!script.progressVisible());
}

void TestReportPreview::cancelDuringLongLayoutPrintsNothing() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Report.pdf"));
    ScriptedInteraction script;
    ScopedInteraction scope(&script);
    // The script cancels at its first chance. Twenty times the threshold makes sure the layout is
    // still running when the cancel arrives.
    script.cancelProgressAfter(1);
    QVERIFY(!printReport(sampleEngine(LongReportRows * 20), Destination::PdfFile, path));
    // A cancelled run leaves no file, opens nothing, and asks nothing: no error message and no
    // print dialog.
    QVERIFY(!QFile::exists(path));
    QVERIFY(script.openedDocuments().isEmpty());
    QVERIFY(script.asked().isEmpty()); // no message, no print dialog
    QVERIFY(!script.progressVisible());

    // layOut alone gives nothing either.
    script.clear();
    script.cancelProgressAfter(1);
    // Cancelling layOut directly yields an empty optional rather than a partial result.
    QVERIFY(!layOut(sampleEngine(LongReportRows * 20)).has_value());
}

void TestReportPreview::elementOffThePageShowsRule27() {
    Layout layout = sampleLayout();
    // x = 250 mm starts past the 210 mm width of an A4 page. Laying out the single row puts the
    // field off the page.
    layout.bands[1].elements[0].rect = QRectF(250, 0, 100, 5); // right of an A4 page
    ReportEngine engine(layout);
    auto source = std::make_shared<MemorySource>(QStringLiteral("Pacientes"),
                                                 QStringList{QStringLiteral("Nome")});
    source->appendRow({QStringLiteral("Ana")});
    engine.addSource(source);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Report.pdf"));
    ScriptedInteraction script;
    ScopedInteraction scope(&script);
    // The run fails before writing anything. The only message asks for a change of paper size.
    QVERIFY(!printReport(engine, Destination::PdfFile, path));
    QVERIFY(!QFile::exists(path));
    QVERIFY(script.openedDocuments().isEmpty());
    const QStringList texts = messages(script);
    QCOMPARE(texts.size(), 1);
    QVERIFY2(texts.first().contains(QStringLiteral("Altere o tamanho do papel")),
             qPrintable(texts.first()));
}

TAVORINE_TEST_MAIN(TestReportPreview)
#include "tst_reportpreview.moc"
