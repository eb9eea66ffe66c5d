/*
 * A main window that edits a report Layout. DesignerDocument holds the layout, the selection and
 * the undo stack; DesignerView draws and edits the page; DesignerProperties edits the selected
 * item; and a field tree offers source fields to drag onto bands. Each edit made in this file
 * copies the current layout, changes the copy and passes it to document->change with a label and
 * the new selection, so each one is a single undo step. Open, save and close defer to the optional
 * onOpenDocument, onSaveDocument and onClose callbacks, and lastSaveOk carries the result of a
 * callback's save back to save and saveAs. execModal runs a local event loop that ends when an
 * accepted closeEvent emits closed.
 */
#include "reports/ui/reportdesigner.h"

#include "core/apppaths.h"
#include "core/brformat.h"
#include "core/interaction.h"
#include "core/traduz.h"
#include "reports/docsettings.h"
#include "reports/engine/layoutfile.h"
#include "reports/ui/designerdocument.h"
#include "reports/ui/designerproperties.h"
#include "reports/ui/designerview.h"
#include "reports/ui/reportoutput.h"
#include "reports/ui/reportpreview.h"
#include "ui/errorhandler.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDockWidget>
#include <QEventLoop>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QSpinBox>
#include <QStatusBar>
#include <QToolBar>
#include <QTreeWidget>

namespace report {

namespace {

const QString LayoutFilter = QStringLiteral("Layouts|*.dft");

// The source fields, dragged onto the page as "Source.Field".
class FieldTree : public QTreeWidget {
public:
    using QTreeWidget::QTreeWidget;

protected:
    // Offers only the designer's field type, so a drop on the page reaches DesignerView's field
    // handling.
    QStringList mimeTypes() const override { return {DesignerView::fieldMimeType()}; }
    QMimeData* mimeData(const QList<QTreeWidgetItem*>& items) const override {
        // Source rows carry no UserRole text, so dragging a source heading starts no drag; only
        // the first selected item is ever dragged.
        if (items.isEmpty() || items.first()->data(0, Qt::UserRole).toString().isEmpty())
            return nullptr;
        auto* data = new QMimeData;
        data->setData(DesignerView::fieldMimeType(),
                      items.first()->data(0, Qt::UserRole).toString().toUtf8());
        // The plain text copy lets a text editor that accepts drops receive "Source.Field" too.
        data->setText(items.first()->data(0, Qt::UserRole).toString());
        return data;
    }
};

// The order bands print in, for placing a new one.
int bandRank(BandKind kind) {
    switch (kind) {
    case BandKind::Title:
        return 0;
    case BandKind::PageHeader:
        return 1;
    case BandKind::ColumnHeader:
        return 2;
    case BandKind::GroupHeader:
        return 3;
    case BandKind::Detail:
        return 4;
    case BandKind::SubDetail:
        return 5;
    case BandKind::GroupFooter:
        return 6;
    case BandKind::Summary:
        return 7;
    case BandKind::PageFooter:
        return 8;
    }
    // A value outside the listed kinds ranks with Detail.
    return 4;
}

// This order is the order of the Inserir menu and of the element toolbar.
const QList<ElementKind> PaletteKinds = {
    ElementKind::Text,    ElementKind::Field,    ElementKind::Expression,
    ElementKind::Memo,    ElementKind::RichText, ElementKind::Image,
    ElementKind::Barcode, ElementKind::Line,     ElementKind::Box};

const QList<BandKind> BandKinds = {
    BandKind::Title,       BandKind::PageHeader, BandKind::ColumnHeader,
    BandKind::GroupHeader, BandKind::Detail,     BandKind::SubDetail,
    BandKind::GroupFooter, BandKind::Summary,    BandKind::PageFooter};

// An editor of the property panel still holding typed text gives it up, so that saving,
// previewing or closing sees it (tool buttons take no focus, so the editor would keep it).
void commitEdits(QWidget* panel) {
    QWidget* focus = QApplication::focusWidget();
    // Only an editor inside the panel loses focus; focus elsewhere, such as on the page, is left
    // alone.
    if (focus != nullptr && panel->isAncestorOf(focus))
        focus->clearFocus();
}

// The built-in layout's empty name and any relative name count as having no file, which sends a
// save to the dialog instead.
bool usableFileName(const QString& fileName) {
    return !fileName.isEmpty() && !QDir::isRelativePath(fileName);
}

} // namespace

// clipboard is private to this window; Copiar and Colar never touch the system clipboard.
struct ReportDesigner::Private {
    DesignerDocument* document = nullptr;
    DesignerView* view = nullptr;
    DesignerProperties* properties = nullptr;
    FieldTree* fields = nullptr;
    QLabel* fileLabel = nullptr;
    SourceSet sources;
    QString fileName;
    // Cleared before each save attempt and set only by a successful saveTemplate, so a save done
    // by onSaveDocument reports back through it.
    bool lastSaveOk = false;
    QAction* personal = nullptr;
    QAction* normal = nullptr;
    QAction* open = nullptr;
    QAction* save = nullptr;
    QAction* saveAs = nullptr;
    QAction* preview = nullptr;
    QAction* undo = nullptr;
    QAction* redo = nullptr;
    QList<QPair<ElementKind, QAction*>> palette;
    std::optional<Element> clipboard; // the element Copiar took
};

ReportDesigner::ReportDesigner(const ReportEngine& engine, QWidget* parent)
    : QMainWindow(parent)
    , d(std::make_unique<Private>()) {
    setObjectName(QStringLiteral("ReportDesigner"));
    setWindowTitle(QStringLiteral("Editor de Layout"));
    // The sources are kept for the field tree, the properties panel and a preview that has no
    // fillPreview.
    d->sources = engine.sources();
    d->document = new DesignerDocument(this);
    d->document->reset(engine.layout());
    d->view = new DesignerView(d->document, this);
    setCentralWidget(d->view);

    // Actions.
    QUndoStack* undo = d->document->undoStack();
    // An empty key sequence leaves the action without a shortcut; every action is owned by the
    // window.
    auto action = [this](const QString& text, const QString& hint, const QString& name,
                         const QKeySequence& key = {}) {
        auto* a = new QAction(text, this);
        a->setObjectName(name);
        a->setToolTip(hint);
        a->setStatusTip(hint);
        if (!key.isEmpty())
            a->setShortcut(key);
        return a;
    };
    d->open = action(QStringLiteral("Abrir..."), QStringLiteral("Abre um arquivo de layout"),
                     QStringLiteral("OpenLayout"), QKeySequence::Open);
    d->save = action(QStringLiteral("Salvar"), QStringLiteral("Salva o layout"),
                     QStringLiteral("SaveLayout"), QKeySequence::Save);
    d->saveAs =
        action(QStringLiteral("Salvar como..."), QStringLiteral("Salva o layout em outro arquivo"),
               QStringLiteral("SaveLayoutAs"));
    d->preview =
        action(QStringLiteral("Visualizar"), QStringLiteral("Mostra o relatório com este layout"),
               QStringLiteral("PreviewLayout"), QKeySequence(Qt::Key_F9));
    auto* closeAction = action(QStringLiteral("Fechar"), QStringLiteral("Fecha o editor de layout"),
                               QStringLiteral("CloseDesigner"));
    // QUndoStack's own actions enable themselves and carry the next command's label as the stack
    // changes.
    d->undo = undo->createUndoAction(this, QStringLiteral("Desfazer"));
    d->undo->setObjectName(QStringLiteral("Undo"));
    d->undo->setShortcut(QKeySequence::Undo);
    d->redo = undo->createRedoAction(this, QStringLiteral("Refazer"));
    d->redo->setObjectName(QStringLiteral("Redo"));
    d->redo->setShortcut(QKeySequence::Redo);
    auto* remove =
        action(QStringLiteral("Excluir elemento"), QStringLiteral("Exclui o elemento selecionado"),
               QStringLiteral("DeleteElement"), QKeySequence::Delete);
    auto* removeBand = action(QStringLiteral("Excluir banda"),
                              QStringLiteral("Exclui a banda selecionada e seus elementos"),
                              QStringLiteral("DeleteBand"));
    connect(d->open, &QAction::triggered, this, &ReportDesigner::open);
    connect(d->save, &QAction::triggered, this, &ReportDesigner::save);
    connect(d->saveAs, &QAction::triggered, this, &ReportDesigner::saveAs);
    connect(d->preview, &QAction::triggered, this, &ReportDesigner::preview);
    connect(closeAction, &QAction::triggered, this, &QWidget::close);
    auto* copy = action(QStringLiteral("Copiar"), QStringLiteral("Copia o elemento selecionado"),
                        QStringLiteral("CopyElement"), QKeySequence::Copy);
    auto* paste = action(QStringLiteral("Colar"),
                         QStringLiteral("Cola o elemento copiado na banda selecionada"),
                         QStringLiteral("PasteElement"), QKeySequence::Paste);
    auto* front = action(QStringLiteral("Trazer para a frente"),
                         QStringLiteral("Desenha o elemento sobre os outros da banda"),
                         QStringLiteral("BringToFront"));
    auto* back = action(QStringLiteral("Enviar para trás"),
                        QStringLiteral("Desenha o elemento sob os outros da banda"),
                        QStringLiteral("SendToBack"));
    // Copiar stores a copy of the element as it is now, and Colar stays enabled from the first
    // copy to the end of the session.
    connect(copy, &QAction::triggered, this, [this, paste] {
        if (const Element* e = d->document->selectedElement()) {
            d->clipboard = *e;
            paste->setEnabled(true);
        }
    });
    paste->setEnabled(false);
    connect(paste, &QAction::triggered, this, [this] {
        const int band = d->document->targetBand();
        // A negative target band means no band is selected or targeted, so there is nothing to
        // paste into.
        if (!d->clipboard || band < 0)
            return;
        Layout layout = templateLayout();
        Element element = *d->clipboard;
        // The copy gets a fresh name from the document instead of repeating the original's.
        element.name = d->document->newElementName(element.kind);
        // Beside the original when pasted into its band, so both stay visible.
        element.rect.translate(2.0, 2.0);
        layout.bands[band].elements.append(element);
        // The pasted element becomes the selection; it is the band's last element, at index size -
        // 1.
        d->document->change(
            layout, QStringLiteral("Colar"), {},
            DesignerSelection{band, static_cast<int>(layout.bands[band].elements.size()) - 1});
    });
    // A band's element order is its drawing order, the last one on top. With [A, B, C] and A
    // selected, to front gives [B, C, A] and selects index 2; C sent to back gives [C, A, B] and
    // selects index 0.
    auto restack = [this](bool toFront) {
        const DesignerSelection sel = d->document->selection();
        if (d->document->selectedElement() == nullptr)
            return;
        Layout layout = templateLayout();
        QList<Element>& elements = layout.bands[sel.band].elements;
        const Element element = elements.takeAt(sel.element);
        // The size is read after takeAt, so it equals the index just past the last remaining
        // element.
        const int at = toFront ? static_cast<int>(elements.size()) : 0;
        elements.insert(at, element);
        d->document->change(layout,
                            toFront ? QStringLiteral("Trazer para a frente")
                                    : QStringLiteral("Enviar para trás"),
                            {}, DesignerSelection{sel.band, at});
    };
    connect(front, &QAction::triggered, this, [restack] { restack(true); });
    connect(back, &QAction::triggered, this, [restack] { restack(false); });
    connect(remove, &QAction::triggered, this, &ReportDesigner::deleteSelection);
    connect(removeBand, &QAction::triggered, this, &ReportDesigner::deleteBand);

    QMenu* file = menuBar()->addMenu(QStringLiteral("&Arquivo"));
    file->addAction(d->open);
    file->addAction(d->save);
    file->addAction(d->saveAs);
    file->addSeparator();
    file->addAction(d->preview);
    file->addSeparator();
    file->addAction(closeAction);
    QMenu* edit = menuBar()->addMenu(QStringLiteral("&Editar"));
    edit->addAction(d->undo);
    edit->addAction(d->redo);
    edit->addSeparator();
    edit->addAction(copy);
    edit->addAction(paste);
    edit->addAction(remove);
    edit->addSeparator();
    edit->addAction(front);
    edit->addAction(back);
    // The page's context menu.
    d->view->setContextMenuPolicy(Qt::ActionsContextMenu);
    d->view->addActions({copy, paste, remove, front, back});

    QMenu* insert = menuBar()->addMenu(QStringLiteral("&Inserir"));
    auto* paletteBar = new QToolBar(QStringLiteral("Elementos"), this);
    paletteBar->setObjectName(QStringLiteral("PaletteBar"));
    paletteBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    for (ElementKind kind : PaletteKinds) {
        const QString caption = DesignerDocument::kindCaption(kind);
        QAction* a = action(caption,
                            QStringLiteral("Insere um elemento \"") + caption +
                                QStringLiteral("\" na banda selecionada"),
                            QStringLiteral("Palette%1").arg(static_cast<int>(kind)));
        connect(a, &QAction::triggered, this, [this, kind] { addElement(kind); });
        d->palette.append({kind, a});
        insert->addAction(a);
        paletteBar->addAction(a);
    }
    insert->addSeparator();
    QMenu* bands = insert->addMenu(QStringLiteral("Banda"));
    for (BandKind kind : BandKinds) {
        QAction* a = bands->addAction(DesignerDocument::bandCaption(kind));
        a->setObjectName(QStringLiteral("AddBand%1").arg(static_cast<int>(kind)));
        connect(a, &QAction::triggered, this, [this, kind] { addBand(kind); });
    }
    insert->addAction(removeBand);

    QMenu* layouts = menuBar()->addMenu(QStringLiteral("Layouts"));
    layouts->setObjectName(QStringLiteral("LayoutsMenu"));
    auto* group = new QActionGroup(this);
    // Exclusive, so checking one of Personalizado or Normal unchecks the other; the controller
    // sets them to match the template.
    group->setExclusive(true);
    d->personal = layouts->addAction(QStringLiteral("Personalizado"));
    d->personal->setObjectName(QStringLiteral("DocPersonal"));
    d->normal = layouts->addAction(QStringLiteral("Normal"));
    d->normal->setObjectName(QStringLiteral("DocNormal"));
    for (QAction* a : {d->personal, d->normal}) {
        a->setCheckable(true);
        group->addAction(a);
    }
    d->normal->setChecked(true);

    auto* mainBar = addToolBar(QStringLiteral("Arquivo"));
    mainBar->setObjectName(QStringLiteral("MainBar"));
    mainBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    mainBar->addAction(d->open);
    mainBar->addAction(d->save);
    mainBar->addAction(d->saveAs);
    mainBar->addSeparator();
    mainBar->addAction(d->undo);
    mainBar->addAction(d->redo);
    mainBar->addSeparator();
    mainBar->addAction(d->preview);
    mainBar->addSeparator();
    auto* zoom = new QSpinBox(mainBar);
    zoom->setObjectName(QStringLiteral("DesignerZoom"));
    // Shown in percent from 25 to 400, while the view takes a factor: 150 % becomes 1.5.
    zoom->setRange(25, 400);
    zoom->setSingleStep(10);
    zoom->setSuffix(QStringLiteral(" %"));
    zoom->setValue(100);
    // With keyboard tracking off, typed digits change the zoom only once confirmed, not on each
    // keystroke.
    zoom->setKeyboardTracking(false);
    zoom->setToolTip(QStringLiteral("Zoom (Ctrl + roda do mouse)"));
    mainBar->addWidget(new QLabel(QStringLiteral(" Zoom: "), mainBar));
    mainBar->addWidget(zoom);
    connect(zoom, &QSpinBox::valueChanged, d->view,
            [this](int percent) { d->view->setZoom(percent / 100.0); });
    connect(d->view, &DesignerView::zoomChanged, zoom, [zoom](double value) {
        // Blocked so that a zoom changed in the view (Ctrl with the wheel) updates the box without
        // sending the value back to setZoom; 1.25 shows as 125.
        const QSignalBlocker block(zoom);
        zoom->setValue(qRound(value * 100));
    });
    addToolBarBreak();
    addToolBar(paletteBar);

    // Docks: the sources' fields and the properties.
    d->fields = new FieldTree;
    d->fields->setObjectName(QStringLiteral("FieldTree"));
    d->fields->setHeaderHidden(true);
    d->fields->setDragEnabled(true);
    d->fields->setDragDropMode(QAbstractItemView::DragOnly);
    d->fields->setToolTip(QStringLiteral(
        "Arraste um campo para a banda ou dê um duplo clique para inseri-lo na banda selecionada"));
    // A name that finds no source is skipped; each field row stores "Source.Field" for dragging
    // and double-clicking.
    for (const QString& name : d->sources.names()) {
        const DataSource* source = d->sources.find(name);
        if (source == nullptr)
            continue;
        auto* top = new QTreeWidgetItem(d->fields, {source->name()});
        for (const QString& field : source->fieldNames()) {
            auto* item = new QTreeWidgetItem(top, {field});
            item->setData(0, Qt::UserRole, source->name() + QLatin1Char('.') + field);
        }
        top->setExpanded(true);
    }
    connect(d->fields, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        const QString field = item->data(0, Qt::UserRole).toString();
        if (!field.isEmpty())
            d->view->addField(field, d->document->targetBand(), QPointF(0, 0));
    });
    auto* fieldDock = new QDockWidget(QStringLiteral("Campos"), this);
    fieldDock->setObjectName(QStringLiteral("FieldDock"));
    fieldDock->setWidget(d->fields);
    addDockWidget(Qt::LeftDockWidgetArea, fieldDock);

    d->properties = new DesignerProperties(d->document, d->sources.names(), this);
    // Activating an element on the page (DesignerView's elementActivated) opens its text in the
    // properties panel.
    connect(d->view, &DesignerView::elementActivated, d->properties, &DesignerProperties::editText);
    auto* propertyDock = new QDockWidget(QStringLiteral("Propriedades"), this);
    propertyDock->setObjectName(QStringLiteral("PropertyDock"));
    propertyDock->setWidget(d->properties);
    addDockWidget(Qt::RightDockWidgetArea, propertyDock);

    d->fileLabel = new QLabel;
    statusBar()->addPermanentWidget(d->fileLabel);
    statusBar()->showMessage(QStringLiteral("Setas movem o elemento 0,5 mm; com Shift, 0,1 mm; "
                                            "com Ctrl, mudam o tamanho"));

    auto* where = new QLabel;
    where->setObjectName(QStringLiteral("SelectionLabel"));
    statusBar()->addPermanentWidget(where);
    // Shows the selected element's name, position and size, or the band's height, with one decimal
    // in BrFormat's locale. It runs on layout changes too, so moves and resizes show up at once.
    auto showSelection = [this, remove, removeBand, where] {
        remove->setEnabled(d->document->selectedElement() != nullptr);
        removeBand->setEnabled(d->document->selectedBand() != nullptr);
        const QLocale br = BrFormat::locale();
        auto mm = [&](double v) {
            return br.toString(v, 'f', 1);
        };
        if (const Element* e = d->document->selectedElement())
            where->setText(QStringLiteral("%1: %2; %3 mm (%4 × %5)")
                               .arg(e->name, mm(e->rect.left()), mm(e->rect.top()),
                                    mm(e->rect.width()), mm(e->rect.height())));
        else if (const Band* b = d->document->selectedBand())
            where->setText(DesignerDocument::bandCaption(b->kind) + QStringLiteral(": ") +
                           mm(b->height) + QStringLiteral(" mm"));
        else
            where->clear();
    };
    connect(d->document, &DesignerDocument::selectionChanged, this, showSelection);
    // Copiar and the restacking actions need a selected element; they start disabled until the
    // first selection.
    connect(d->document, &DesignerDocument::selectionChanged, this, [this, copy, front, back] {
        const bool element = d->document->selectedElement() != nullptr;
        for (QAction* a : {copy, front, back})
            a->setEnabled(element);
    });
    for (QAction* a : {copy, front, back})
        a->setEnabled(false);
    connect(d->document, &DesignerDocument::layoutChanged, this, showSelection);
    remove->setEnabled(false);
    removeBand->setEnabled(false);
    resize(1100, 760);
    // Gives the field dock 170 and the property dock 320 pixels of width across the window.
    resizeDocks({fieldDock, propertyDock}, {170, 320}, Qt::Horizontal);
    updateTitle();
    d->view->setFocus();
}

ReportDesigner::~ReportDesigner() = default;

// A reference into the document that the next change replaces, so edits work on a copy taken with
// Layout layout = templateLayout().
const Layout& ReportDesigner::templateLayout() const {
    return d->document->layout();
}

QString ReportDesigner::templateFileName() const {
    return d->fileName;
}

// Replaces the page and the file name shown in the status bar; the Layouts check marks are not
// changed here.
void ReportDesigner::setTemplate(const Layout& layout, const QString& fileName) {
    d->document->reset(layout);
    d->fileName = fileName;
    updateTitle();
}

bool ReportDesigner::loadTemplate(const QString& fileName) {
    QString error;
    const std::optional<Layout> layout = readLayout(fileName, &error);
    // On failure the current template and file name are kept; the message falls back to a generic
    // one when readLayout left no error text.
    if (!layout) {
        ExibeMensagem(error.isEmpty() ? QStringLiteral("O arquivo \"") + fileName +
                                            QStringLiteral("\" não pôde ser lido!")
                                      : error,
                      mtInformation, mbOK);
        return false;
    }
    setTemplate(*layout, fileName);
    return true;
}

bool ReportDesigner::saveTemplate(const QString& fileName) {
    d->lastSaveOk = false;
    // An empty argument means the current file name. When that is unusable, the dialog suggests
    // the layout's name plus ".dft", or the bare file name of a relative target.
    QString target = fileName.isEmpty() ? d->fileName : fileName;
    // The built-in layout has no file: it goes where the user says, never to a bare name in
    // whatever folder the program runs in.
    if (!usableFileName(target)) {
        FileRequest request;
        request.mode = FileRequest::Mode::Save;
        request.title = QStringLiteral("Salvar Layout");
        request.directory = layoutDialogFolder();
        request.fileName =
            QFileInfo(target.isEmpty() ? templateLayout().name + QStringLiteral(".dft") : target)
                .fileName();
        request.filter = LayoutFilter;
        request.defaultSuffix = QStringLiteral("dft");
        target = interaction().chooseFile(request);
        if (target.isEmpty())
            return false;
        if (QDir::isRelativePath(target))
            target = QDir(request.directory).absoluteFilePath(target);
    }
    QString error;
    // A failed write is sent to the application error handler and leaves the file name and the
    // undo stack's clean state as they were.
    if (!writeLayout(templateLayout(), target, &error)) {
        ErrorInfo info;
        info.message = QStringLiteral("Cannot create file ") + QDir::toNativeSeparators(target);
        info.className = QStringLiteral("EFCreateError");
        ApplicationErrorHandler::ApplicationEventsException(info);
        return false;
    }
    d->fileName = target;
    // Marking the stack clean makes modified() false, so a close right after a save does not ask
    // again.
    d->document->undoStack()->setClean();
    d->lastSaveOk = true;
    updateTitle();
    return true;
}

bool ReportDesigner::modified() const {
    return !d->document->undoStack()->isClean();
}

QAction* ReportDesigner::personalAction() const {
    return d->personal;
}
QAction* ReportDesigner::normalAction() const {
    return d->normal;
}
QAction* ReportDesigner::saveAction() const {
    return d->save;
}
QAction* ReportDesigner::saveAsAction() const {
    return d->saveAs;
}
QAction* ReportDesigner::openAction() const {
    return d->open;
}
QAction* ReportDesigner::previewAction() const {
    return d->preview;
}
QAction* ReportDesigner::undoAction() const {
    return d->undo;
}
QAction* ReportDesigner::redoAction() const {
    return d->redo;
}

// Gives nullptr for a kind that has no palette entry.
QAction* ReportDesigner::paletteAction(ElementKind kind) const {
    for (const auto& [k, a] : d->palette)
        if (k == kind)
            return a;
    return nullptr;
}

void ReportDesigner::moveSelection(double dx, double dy) {
    d->view->nudge(dx, dy, false);
}

// The search is case-insensitive, and the first match in band order, then element order, is
// selected.
bool ReportDesigner::selectElement(const QString& name) {
    const Layout& layout = templateLayout();
    for (int b = 0; b < layout.bands.size(); ++b)
        for (int i = 0; i < layout.bands[b].elements.size(); ++i)
            if (layout.bands[b].elements[i].name.compare(name, Qt::CaseInsensitive) == 0) {
                d->document->select({b, i});
                return true;
            }
    return false;
}

QString ReportDesigner::selectedElementName() const {
    const Element* element = d->document->selectedElement();
    return element != nullptr ? element->name : QString();
}

void ReportDesigner::execModal() {
    // Application modality blocks the other windows, and the local loop keeps the caller waiting
    // until closed is emitted.
    setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    connect(this, &ReportDesigner::closed, &loop, &QEventLoop::quit);
    show();
    loop.exec();
}

void ReportDesigner::closeEvent(QCloseEvent* event) {
    commitEdits(d->properties);
    // Cancel, or Yes followed by a failed save, refuses the close and keeps execModal's loop
    // running.
    if (modified()) {
        const int answer = ExibeMensagem(QStringLiteral("Deseja salvar as alterações do layout?"),
                                         mtConfirmation, mbYes | mbNo | mbCancel);
        if (answer == mrCancel || (answer == mrYes && !save())) {
            event->ignore();
            return;
        }
    }
    // The owner's close handler runs before closed is emitted, while the window and its template
    // file name still exist.
    if (onClose)
        onClose();
    event->accept();
    emit closed();
}

bool ReportDesigner::save() {
    commitEdits(d->properties);
    // With a callback the owner does the saving; lastSaveOk is reset first, so a callback that
    // never reaches saveTemplate counts as a failed save.
    if (onSaveDocument) {
        d->lastSaveOk = false;
        onSaveDocument();
        return d->lastSaveOk;
    }
    // A template with no absolute file goes to Save As instead of being written under a bare name.
    if (!usableFileName(d->fileName))
        return saveAs();
    return saveTemplate(d->fileName);
}

bool ReportDesigner::saveAs() {
    commitEdits(d->properties);
    FileRequest request;
    request.mode = FileRequest::Mode::Save;
    request.title = QStringLiteral("Salvar Layout como");
    request.directory = layoutDialogFolder(usableFileName(d->fileName) ? d->fileName : QString());
    request.fileName = usableFileName(d->fileName) ? QFileInfo(d->fileName).fileName()
                                                   : templateLayout().name + QStringLiteral(".dft");
    request.filter = LayoutFilter;
    request.defaultSuffix = QStringLiteral("dft");
    QString target = interaction().chooseFile(request);
    if (target.isEmpty())
        return false;
    if (QDir::isRelativePath(target))
        target = QDir(request.directory).absoluteFilePath(target);
    // Without a callback, the chosen file is written directly and becomes the template's file.
    if (!onSaveDocument)
        return saveTemplate(target);
    // The controller saves to the template's file name; a failed save puts the old one back.
    const QString previous = d->fileName;
    // The callback saves to templateFileName(), so the chosen name is put there first and restored
    // if the save fails.
    d->fileName = target;
    d->lastSaveOk = false;
    onSaveDocument();
    if (!d->lastSaveOk)
        d->fileName = previous;
    updateTitle();
    return d->lastSaveOk;
}

void ReportDesigner::open() {
    commitEdits(d->properties);
    // Unsaved changes are offered for saving first; Cancel or a failed save abandons the open.
    if (modified()) {
        const int answer = ExibeMensagem(QStringLiteral("Deseja salvar as alterações do layout?"),
                                         mtConfirmation, mbYes | mbNo | mbCancel);
        if (answer == mrCancel || (answer == mrYes && !save()))
            return;
    }
    FileRequest request;
    request.mode = FileRequest::Mode::Open;
    request.title = QStringLiteral("Abrir Layout");
    request.directory = layoutDialogFolder(usableFileName(d->fileName) ? d->fileName : QString());
    request.filter = LayoutFilter;
    request.defaultSuffix = QStringLiteral("dft");
    const QString chosen = interaction().chooseFile(request);
    if (chosen.isEmpty())
        return;
    // The owner's handler, when set, takes the chosen file; otherwise it is loaded here and any
    // failure is reported by loadTemplate.
    if (onOpenDocument)
        onOpenDocument(chosen);
    else
        loadTemplate(chosen);
}

void ReportDesigner::preview() {
    commitEdits(d->properties);
    ReportEngine engine(templateLayout());
    // fillPreview gives the preview the run's real data; without it the engine gets the sources
    // copied at construction.
    if (fillPreview)
        fillPreview(engine);
    else
        engine.setSources(d->sources);
    // A layout that does not lay out shows no preview window.
    if (const std::optional<Document> document = layOut(engine)) {
        ReportPreview window(*document, this);
        window.setWindowState(window.windowState() | Qt::WindowMaximized);
        window.exec();
    }
}

void ReportDesigner::addElement(ElementKind kind) {
    int band = d->document->targetBand();
    Layout layout = templateLayout();
    // With no target band, a 10 mm Detail band is appended and band 0 receives the element.
    if (band < 0) {
        Band detail;
        detail.kind = BandKind::Detail;
        detail.height = 10.0;
        layout.bands.append(detail);
        band = 0;
    }
    Element element;
    element.kind = kind;
    element.name = d->document->newElementName(kind);
    // 30 × 5 mm is kept for text, field and expression elements; a line has zero height.
    QSizeF size(30.0, 5.0);
    switch (kind) {
    case ElementKind::Text:
        element.text = QStringLiteral("Texto");
        break;
    case ElementKind::Field:
    case ElementKind::Expression:
        break;
    case ElementKind::Memo:
        element.text = QStringLiteral("Memo");
        element.wordWrap = true;
        size = QSizeF(60.0, 15.0);
        break;
    case ElementKind::RichText:
        element.text = QStringLiteral("<p>Texto formatado</p>");
        element.wordWrap = true;
        size = QSizeF(60.0, 15.0);
        break;
    case ElementKind::Image:
        size = QSizeF(20.0, 20.0);
        break;
    case ElementKind::Barcode:
        size = QSizeF(40.0, 12.0);
        break;
    case ElementKind::Line:
        size = QSizeF(50.0, 0.0);
        break;
    case ElementKind::Box:
        size = QSizeF(40.0, 15.0);
        break;
    }
    // New elements start at the band's top-left corner.
    element.rect = QRectF(QPointF(0.0, 0.0), size);
    layout.bands[band].elements.append(element);
    d->document->change(
        layout, QStringLiteral("Inserir ") + DesignerDocument::kindCaption(kind), {},
        DesignerSelection{band, static_cast<int>(layout.bands[band].elements.size()) - 1});
    // Focus returns to the page so that the arrow keys move the new element at once.
    d->view->setFocus();
}

void ReportDesigner::deleteSelection() {
    const DesignerSelection sel = d->document->selection();
    if (d->document->selectedElement() == nullptr)
        return;
    Layout layout = templateLayout();
    layout.bands[sel.band].elements.removeAt(sel.element);
    // The band stays selected after its element is removed, so another element can be inserted
    // into it straight away.
    d->document->change(layout, QStringLiteral("Excluir elemento"), {},
                        DesignerSelection{sel.band, -1});
}

void ReportDesigner::addBand(BandKind kind) {
    Layout layout = templateLayout();
    Band band;
    band.kind = kind;
    band.height = 10.0;
    int at = 0;
    // The new band goes after every band of the same or an earlier rank. With [PageHeader, Detail,
    // PageFooter], a GroupHeader (rank 3) lands at index 1, and another Detail (rank 4) lands at
    // index 2.
    while (at < layout.bands.size() && bandRank(layout.bands[at].kind) <= bandRank(kind))
        ++at;
    layout.bands.insert(at, band);
    d->document->change(layout, QStringLiteral("Inserir banda"), {}, DesignerSelection{at, -1});
}

void ReportDesigner::deleteBand() {
    const DesignerSelection sel = d->document->selection();
    if (d->document->selectedBand() == nullptr)
        return;
    Layout layout = templateLayout();
    layout.bands.removeAt(sel.band);
    // The band's elements go with it, and the selection is cleared.
    d->document->change(layout, QStringLiteral("Excluir banda"), {}, DesignerSelection{});
}

void ReportDesigner::updateTitle() {
    // Only the status bar label changes; the window title is left as set.
    d->fileLabel->setText(d->fileName.isEmpty() ? QStringLiteral("Layout interno do programa")
                                                : QDir::toNativeSeparators(d->fileName));
}

} // namespace report
