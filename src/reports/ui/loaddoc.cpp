/*
 * Runs an editable report either straight to its print destination or inside a modal
 * ReportDesigner, starting from a remembered personal layout file when one is usable and from the
 * built-in layout otherwise. LoadDoc gets the starting Template from startTemplate and fills a
 * ReportEngine through the caller's fill callback. It then either prints through the replaceable
 * print function or hands off to showDesigner. While the designer runs, m_designer and m_personal
 * are shared by the Layouts menu handlers and the open, save and close callbacks, which keep the
 * Personalizado/Normal check marks in step. CDoc notes that the session opened, saved or switched
 * a layout; only then does DocClose offer to remember the template's file as the personal layout.
 */
#include "reports/ui/loaddoc.h"

#include "core/interaction.h"
#include "core/traduz.h"
#include "reports/docsettings.h"
#include "reports/engine/layoutfile.h"
#include "reports/ui/reportdesigner.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QStandardPaths>
#include <QWidget>

namespace report {

namespace {

// Each constructor sets this, and only the controller it points at clears it. After two
// controllers are made and the newer one is destroyed, instance() returns nullptr even though the
// older one still exists.
DocController* g_instance = nullptr;

const QString kLayoutFilter = QStringLiteral("Layout de Relatório (*.dft)|*.dft");

// Doubles every embedded single quote before wrapping, so it's becomes 'it''s'.
QString quoted(const QString& text) {
    QString inner = text;
    inner.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + inner + QLatin1Char('\'');
}

// Two names of one file (a file that does not exist compares by its cleaned absolute path).
bool samePath(const QString& a, const QString& b) {
    // An empty name never matches, so a template with no file (the built-in layout) never counts
    // as the standard or personal file.
    if (a.isEmpty() || b.isEmpty())
        return false;
    const QFileInfo fa(a);
    const QFileInfo fb(b);
    // canonicalFilePath resolves links and gives an empty string for a missing file, so it is
    // compared only when both files exist.
    if (fa.exists() && fb.exists())
        return fa.canonicalFilePath() == fb.canonicalFilePath();
    return QDir::cleanPath(fa.absoluteFilePath()) == QDir::cleanPath(fb.absoluteFilePath());
}

// A remembered personal layout that can be used: set, absolute (never a name relative to
// whatever folder the program runs in) and an existing file.
bool usablePersonalPath(const QString& path) {
    // isFile also rejects a folder that happens to sit at the remembered path.
    return !path.isEmpty() && QDir::isAbsolutePath(path) && QFileInfo(path).isFile();
}

} // namespace

// Built on the first call and shared by every caller afterwards; the last field of each entry is
// whether that report's designer opens maximised.
const QList<EditableReport>& editableReports() {
    static const QList<EditableReport> reports = {
        {QStringLiteral("RBEtiqCli"), QStringLiteral("DesigEtiqCli"),
         QStringLiteral("Etiquetas com 10 Linhas e 3 Colunas (Relatório Editável)"), true},
        {QStringLiteral("RBHorBloq"), QStringLiteral("DesigHorBloq"),
         QStringLiteral("Horários Bloqueados (Relatório Editável)"), false},
        {QStringLiteral("RBProntuario"), QStringLiteral("DesigProntuario"),
         QStringLiteral("Prontuário do Paciente (Relatório Editável)"), false},
        {QStringLiteral("RBReceita"), QStringLiteral("DesigReceita"),
         QStringLiteral("Receituário (Relatório Editável)"), false},
        {QStringLiteral("RBPagtoRecibo"), QStringLiteral("DesigPagtoRecibo"),
         QStringLiteral("Recibo de Pagamento (Editável)"), true},
        {QStringLiteral("RBPagtoCarne"), QStringLiteral("DesigPagtoCarne"),
         QStringLiteral("Carnê de Pagamento (Editável)"), true},
        {QStringLiteral("RBBoleto"), QStringLiteral("DesigBoleto"),
         QStringLiteral("Boleto Bancário (Editável)"), true},
        {QStringLiteral("RBBoletoCarne"), QStringLiteral("DesigBoletoCarne"),
         QStringLiteral("Carnê de Boletos (Editável)"), true},
        {QStringLiteral("RBBoletoFatura"), QStringLiteral("DesigBoletoFatura"),
         QStringLiteral("Fatura com Boleto (Editável)"), true},
        {QStringLiteral("RBBoletoEntrega"), QStringLiteral("DesigBoletoEntrega"),
         QStringLiteral("Boleto com Comprovante de Entrega (Editável)"), true},
    };
    return reports;
}

// The whole list is scanned, so a duplicated name would take its values from the last match. An
// unknown name also keeps the empty designer object name and maximized false from ReportDoc's
// defaults.
ReportDoc editableReport(const QString& reportName, Layout builtIn,
                         std::function<void(ReportEngine&)> fill) {
    ReportDoc doc;
    doc.reportName = reportName;
    for (const EditableReport& report : editableReports())
        if (report.reportName == reportName) {
            doc.designer = report.designer;
            doc.designerCaption = report.caption;
            doc.maximized = report.maximized;
        }
    doc.builtIn = std::move(builtIn);
    doc.fill = std::move(fill);
    return doc;
}

std::optional<Layout> builtInLayout(const QString& resource) {
    QFile file(resource);
    // A resource that cannot be opened gives nullopt before anything is parsed.
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return fromJson(file.readAll());
}

DocController::DocController(QObject* parent)
    : QObject(parent) {
    // The lambda captures this and reads mainWindow on every call, so a mainWindow set after
    // construction still becomes the print dialog's parent.
    print = [this](const ReportEngine& engine, Destination destination, const QString& pdfPath) {
        return printReport(engine, destination, pdfPath, mainWindow ? mainWindow() : nullptr);
    };
    g_instance = this;
}

DocController::~DocController() {
    if (g_instance == this)
        g_instance = nullptr;
}

DocController* DocController::instance() {
    return g_instance;
}

QString DocController::standardMissingMessage(const QString& path) {
    return QStringLiteral("O arquivo ") + quoted(QDir::toNativeSeparators(path)) +
           QStringLiteral(" não foi encontrado!");
}

QString DocController::normalOpenMessage() {
    return QStringLiteral("O layout normal já está aberto!");
}

QString DocController::keepLayoutQuestion() {
    return QStringLiteral("Você deseja definir o formato atual deste layout como padrão para "
                          "este documento?");
}

// Starts as the built-in layout with no file and not personal. If ensureStandardLayout has just
// written the standard file, the template takes that file name, so "Normal" later reports it as
// already open. If the file already existed, the name stays empty, and "Normal" loads the file
// instead.
DocController::Template DocController::startTemplate(const ReportDoc& doc) {
    Template start{doc.builtIn, QString(), false};
    const QString standard = standardLayoutPath(doc.reportName);
    QString error;
    switch (ensureStandardLayout(doc.reportName, doc.builtIn, &error)) {
    case StandardFile::Written:
        start.fileName = standard;
        break;
    case StandardFile::Unavailable:
        // No "Docs" folder: the built-in layout serves quietly. A file that could not be
        // written is told, so that "Normal" missing later has its reason.
        if (!error.isEmpty())
            ExibeMensagem(error, mtWarning, mbOK);
        break;
    case StandardFile::Exists:
        break;
    }
    // The standard file itself is never loaded here: without a personal layout the built-in
    // one runs.
    const QString personal = personalLayoutPath(doc.reportName);
    // A remembered path that names the standard file is skipped, so the standard file never starts
    // a run as a personal layout. A personal file that does not read is reported, and the template
    // chosen above is kept.
    if (usablePersonalPath(personal) && !samePath(personal, standard)) {
        if (std::optional<Layout> layout = readLayout(personal, &error))
            start = Template{*layout, personal, true};
        else
            ExibeMensagem(error, mtWarning, mbOK);
    }
    return start;
}

bool DocController::LoadDoc(ReportDoc& doc, bool Preview) {
    // Cleared at every run so that a previous designer session's open or save does not make this
    // run's close ask to keep the layout; DocName must be set before the handlers below read it.
    CDoc = false;
    DocName = doc.reportName;
    const Template start = startTemplate(doc);
    if (Preview)
        return showDesigner(doc, start);
    ReportEngine engine(start.layout);
    if (doc.fill)
        doc.fill(engine);
    // printDestination()'s number is taken as a Destination; a PDF path is asked for only when
    // that destination is a PDF file.
    const auto destination = static_cast<Destination>(printDestination());
    const QString pdfPath = destination == Destination::PdfFile ? reportPdfPath() : QString();
    // An emptied print function makes LoadDoc return false without printing anything.
    return print && print(engine, destination, pdfPath);
}

// The designer is a local object. m_designer points at it only while execModal runs and is cleared
// afterwards, so a handler that fires later returns early.
bool DocController::showDesigner(ReportDoc& doc, const Template& start) {
    ReportEngine engine(start.layout);
    if (doc.fill)
        doc.fill(engine);
    ReportDesigner designer(engine);
    designer.setObjectName(doc.designer);
    designer.setWindowTitle(doc.designerCaption);
    // The designer was built from the engine's copy of the layout; setTemplate also records the
    // template's file name, which the Layouts handlers and SaveDoc compare and write to.
    designer.setTemplate(start.layout, start.fileName);
    // Lets the designer's preview run on this report's data rather than on the bare sources.
    designer.fillPreview = doc.fill;
    m_designer = &designer;
    m_personal = start.personal;
    // The designer checks "Normal" when it is built, so the marks are set again here to match the
    // template.
    checkPersonal(m_personal);

    // These connections have the designer's actions as senders, so they go away when the designer
    // is destroyed at the end of this function.
    connect(designer.personalAction(), &QAction::triggered, this, &DocController::DocPersonalClick);
    connect(designer.normalAction(), &QAction::triggered, this, &DocController::DocNormalClick);
    // Open, save and close go through the controller so that CDoc and the check marks follow every
    // change of file.
    designer.onOpenDocument = [this](const QString& fileName) {
        OpenDoc(fileName);
    };
    designer.onSaveDocument = [this] {
        SaveDoc();
    };
    designer.onClose = [this] {
        DocClose();
    };

    // A non-maximised designer is centred on the main window's frame, or on the primary screen's
    // free area. For example, a 1200×800 main frame at the origin and a 1100×760 designer frame
    // give a designer top-left of about (50, 20).
    if (doc.maximized) {
        designer.setWindowState(designer.windowState() | Qt::WindowMaximized);
    } else {
        QWidget* main = mainWindow ? mainWindow() : nullptr;
        QRect area;
        if (main != nullptr)
            area = main->frameGeometry();
        else if (const QScreen* screen = QGuiApplication::primaryScreen())
            area = screen->availableGeometry();
        if (area.isValid()) {
            QRect frame = designer.frameGeometry();
            frame.moveCenter(area.center());
            designer.move(frame.topLeft());
        }
    }
    // Blocks in a local event loop until the designer accepts its close, by which time DocClose
    // has already run through onClose.
    designer.execModal();
    m_designer = nullptr;
    m_personal = false;
    // Always true once the designer has been shown, whatever was saved.
    return true;
}

void DocController::checkPersonal(bool personal) {
    if (m_designer == nullptr)
        return;
    m_designer->personalAction()->setChecked(personal);
    m_designer->normalAction()->setChecked(!personal);
}

QString DocController::chooseLayoutFile() {
    FileRequest request;
    request.mode = FileRequest::Mode::Open;
    request.title = QStringLiteral("Abrir Layout");
    request.directory = layoutDialogFolder();
    request.filter = kLayoutFilter;
    request.defaultSuffix = QStringLiteral("dft");
    return interaction().chooseFile(request);
}

// Loads the remembered personal layout when it is usable and is not the open template. Otherwise,
// when none is remembered or it is already open, it asks for a file and goes through OpenDoc.
// Loading the remembered file leaves CDoc alone, so closing does not ask to remember it again.
void DocController::DocPersonalClick() {
    if (m_designer == nullptr)
        return;
    const QString personal = personalLayoutPath(DocName);
    if (usablePersonalPath(personal) && !samePath(personal, m_designer->templateFileName())) {
        if (m_designer->loadTemplate(personal))
            m_personal = true;
    } else if (const QString chosen = chooseLayoutFile(); !chosen.isEmpty()) {
        OpenDoc(chosen);
    }
    // A cancelled dialog or an unreadable file leaves the check where the template is.
    checkPersonal(m_personal);
}

// Three outcomes: a missing standard file and an already-open one are only reported. A successful
// switch unchecks "Personalizado" and sets CDoc, so the close may offer to record the standard
// file as this report's personal layout.
void DocController::DocNormalClick() {
    if (m_designer == nullptr)
        return;
    const QString standard = standardLayoutPath(DocName);
    if (!QFileInfo(standard).isFile())
        ExibeMensagem(standardMissingMessage(standard), mtInformation, mbOK);
    else if (samePath(m_designer->templateFileName(), standard))
        ExibeMensagem(normalOpenMessage(), mtInformation, mbOK);
    else if (m_designer->loadTemplate(standard)) {
        m_personal = false;
        CDoc = true;
    }
    checkPersonal(m_personal);
}

// The name is made absolute before loading, so templateFileName never holds a path relative to the
// working folder. Any file opened here, even the standard one, is marked as personal.
void DocController::OpenDoc(const QString& fileName) {
    if (m_designer == nullptr || fileName.isEmpty())
        return;
    // A file that does not read leaves everything as it was (the designer said why).
    if (!m_designer->loadTemplate(QFileInfo(fileName).absoluteFilePath()))
        return;
    CDoc = true;
    m_personal = true;
    checkPersonal(true);
}

void DocController::SaveDoc() {
    if (m_designer == nullptr)
        return;
    QString target = m_designer->templateFileName();
    // The built-in layout has no file: it is saved where the user says, never to a bare name
    // in whatever folder the program runs in.
    if (target.isEmpty() || QDir::isRelativePath(target)) {
        FileRequest request;
        request.mode = FileRequest::Mode::Save;
        request.title = QStringLiteral("Salvar Layout");
        request.directory = layoutDialogFolder();
        request.fileName = DocName + QStringLiteral(".dft");
        request.filter = kLayoutFilter;
        request.defaultSuffix = QStringLiteral("dft");
        target = interaction().chooseFile(request);
        if (target.isEmpty())
            return;
        // A relative answer from the dialog is taken inside the dialog's folder: "meu.dft" chosen
        // in folder F becomes F/meu.dft.
        if (QDir::isRelativePath(target))
            target = QDir(request.directory).absoluteFilePath(target);
    }
    // A failed write changes nothing here either: no CDoc, no check mark, so the close never
    // records a file that was not written.
    if (!m_designer->saveTemplate(target))
        return;
    CDoc = true;
    m_personal = true;
    checkPersonal(true);
}

// Runs from the designer's closeEvent after its own save prompt, so a save made at that prompt has
// already set CDoc and the template's file name. Answering anything but Yes leaves the remembered
// personal layout unchanged.
void DocController::DocClose() {
    if (!CDoc)
        return;
    if (ExibeMensagem(keepLayoutQuestion(), mtInformation, mbYesNo) != mrYes)
        return;
    const QString fileName = m_designer != nullptr ? m_designer->templateFileName() : QString();
    if (!fileName.isEmpty())
        setPersonalLayoutPath(DocName, fileName);
}

} // namespace report
