/*
 * Shows a laid-out Document in a dialog with a toolbar for zoom (whole page, page width, 100% and
 * a percent box), page navigation, printing, saving a PDF and closing. The dialog keeps its own
 * copy of the document in Private, and PageWidget paints the current page from it through a
 * reference. PreviewArea turns page keys, Ctrl and the wheel, resizes and mouse drags into
 * callbacks or scrolling. setPage and setZoom each update their state and spin box, then end in
 * PageWidget::setView, which resizes and repaints the page. The constructor builds everything,
 * then calls setPage(0) and setZoom(WholePage) in that order.
 */
#include "reports/ui/reportpreview.h"

#include "core/interaction.h"
#include "reports/engine/renderer.h"
#include "reports/ui/reportoutput.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QWheelEvent>

#include <cmath>

namespace report {

namespace {

// Zoom limits in percent of the page's natural size (naturalScale); both the zoom box range and
// setZoom's clamp use them.
constexpr int MinPercent = 10;
constexpr int MaxPercent = 800;
// The same grey fills the page widget's gap and the scroll area's palette, so the space around the
// page looks the same whether the widget or the viewport shows there.
const QColor PreviewBackground(0x80, 0x80, 0x80);

// The page in view: paints only the part of its page that the scroll area shows.
class PageWidget : public QWidget {
public:
    // Keeps a reference to the document, so the document (Private's copy in the dialog) must live
    // as long as the widget paints.
    PageWidget(const Document& document, QWidget* parent)
        : QWidget(parent)
        , m_document(document) {
        // paintEvent fills the whole dirty rectangle itself, so Qt need not clear the background
        // first.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    // The widget's size is the page in pixels (mm times scale, rounded up) plus PageGap on every
    // side; for example a 210 mm wide page at scale 2.0 is 420 pixels plus two gaps wide.
    void setView(int page, double scale) {
        m_page = page;
        m_scale = scale;
        const QSizeF mm = m_document.pageSize;
        resize(qCeil(mm.width() * scale) + 2 * ReportPreview::PageGap,
               qCeil(mm.height() * scale) + 2 * ReportPreview::PageGap);
        update();
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        painter.fillRect(event->rect(), PreviewBackground);
        const QRectF page(ReportPreview::PageGap, ReportPreview::PageGap,
                          m_document.pageSize.width() * m_scale,
                          m_document.pageSize.height() * m_scale);
        // A dark shadow offset 3 pixels down and right, drawn before the white page so that only
        // its edge shows.
        painter.fillRect(page.translated(3, 3), QColor(0x40, 0x40, 0x40));
        painter.fillRect(page, Qt::white);
        // With no such page (an empty document), a blank white page is still drawn.
        if (m_page < 0 || m_page >= m_document.pages.size())
            return;
        // Clipping to the page stops items from being drawn into the grey gap or outside the dirty
        // area.
        painter.setClipRect(page.intersected(QRectF(event->rect())));
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.translate(page.topLeft());
        // Zoomed in, only the items in view are drawn: a document of the visible items.
        const QRectF visible = QRectF(event->rect()).translated(-page.topLeft());
        const QRectF visibleMm(visible.topLeft() / m_scale, visible.size() / m_scale);
        // When the whole page is in view, every item is drawn and no filtered copy is built.
        if (visibleMm.contains(QRectF(QPointF(0, 0), m_document.pageSize))) {
            renderPage(painter, m_document, m_page, m_scale);
            return;
        }
        // Otherwise a one-page document holds only the items near the visible area and is drawn as
        // its page 0 at the same scale.
        Document part;
        part.name = m_document.name;
        part.documentName = m_document.documentName;
        part.pageSize = m_document.pageSize;
        Page items;
        for (const PageItem& item : m_document.pages[m_page].items) {
            // Lines have no width or height; frames, glyphs, list markers and a memo's last
            // line reach outside the rectangle, by about a line or two of the item's font.
            const double reach = 2.0 + 3.0 * item.font.pointSize * 25.4 / 72.0;
            if (item.rect.normalized().adjusted(-reach, -reach, reach, reach).intersects(visibleMm))
                items.items.append(item);
        }
        part.pages.append(items);
        renderPage(painter, part, 0, m_scale);
    }

private:
    const Document& m_document;
    int m_page = 0;
    double m_scale = 1.0;
};

// The scroll area turns pages with PgUp, PgDn, Home and End and zooms with Ctrl and the wheel.
class PreviewArea : public QScrollArea {
public:
    // Set by ReportPreview; when one is unset, its event is still consumed or handled as below.
    std::function<void(int key)> onPageKey;
    std::function<void(int steps)> onZoomWheel;
    std::function<void()> onResized;

    using QScrollArea::QScrollArea;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        switch (event->key()) {
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Home:
        case Qt::Key_End:
            if (onPageKey)
                onPageKey(event->key());
            // These keys are accepted even without a callback, so the scroll area never scrolls on
            // them.
            event->accept();
            return;
        default:
            QScrollArea::keyPressEvent(event);
        }
    }
    void wheelEvent(QWheelEvent* event) override {
        if (event->modifiers() & Qt::ControlModifier) {
            // One wheel notch is 120 units; integer division makes a smaller delta (0 to 119, as
            // some touchpads send) zero steps, which is ignored but still accepted, so nothing
            // scrolls.
            const int steps = event->angleDelta().y() / 120;
            if (steps != 0 && onZoomWheel)
                onZoomWheel(steps);
            event->accept();
            return;
        }
        QScrollArea::wheelEvent(event);
    }
    void resizeEvent(QResizeEvent* event) override {
        // The base class runs first so the viewport already has its new size when onResized
        // recomputes a fit zoom.
        QScrollArea::resizeEvent(event);
        if (onResized)
            onResized();
    }
    // The page follows the mouse when dragged.
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton)
            return QScrollArea::mousePressEvent(event);
        // Global positions keep the delta correct while the content moves under the mouse during
        // the drag.
        m_dragFrom = event->globalPosition().toPoint();
        m_scrollFrom = QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
        m_dragging = true;
        viewport()->setCursor(Qt::ClosedHandCursor);
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        if (!m_dragging)
            return QScrollArea::mouseMoveEvent(event);
        const QPoint delta = event->globalPosition().toPoint() - m_dragFrom;
        // Subtracting the delta makes the content follow the mouse: dragging 50 pixels right
        // lowers the horizontal value by 50, and the scroll bar clamps it to its range.
        horizontalScrollBar()->setValue(m_scrollFrom.x() - delta.x());
        verticalScrollBar()->setValue(m_scrollFrom.y() - delta.y());
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (!m_dragging)
            return QScrollArea::mouseReleaseEvent(event);
        m_dragging = false;
        viewport()->unsetCursor();
    }

private:
    bool m_dragging = false;
    QPoint m_dragFrom;
    QPoint m_scrollFrom;
};

} // namespace

// zoom is the current mode, percent the value shown in the zoom box, and scale the pixels per
// millimetre that the page is actually drawn at.
struct ReportPreview::Private {
    Document document;
    PreviewArea* area = nullptr;
    PageWidget* page = nullptr;
    QSpinBox* zoomBox = nullptr;
    QSpinBox* pageBox = nullptr;
    QLabel* pageCountLabel = nullptr;
    QAction* first = nullptr;
    QAction* prior = nullptr;
    QAction* next = nullptr;
    QAction* last = nullptr;
    Zoom zoom = Zoom::WholePage;
    int percent = 100;
    int pageIndex = 0;
    double scale = 1.0;
};

ReportPreview::ReportPreview(Document document, QWidget* parent)
    : QDialog(parent)
    , d(std::make_unique<Private>()) {
    d->document = std::move(document);
    // An empty page size becomes A4 (210 × 297 mm), which also keeps setZoom from dividing by a
    // zero width or height.
    if (d->document.pageSize.isEmpty())
        d->document.pageSize = QSizeF(210.0, 297.0);
    const QString title =
        d->document.documentName.isEmpty() ? d->document.name : d->document.documentName;
    setWindowTitle(title.isEmpty() ? QStringLiteral("Visualização de impressão") : title);
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
    setObjectName(QStringLiteral("ReportPreview"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bar = new QToolBar(this);
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    layout->addWidget(bar);

    auto addAction = [&](const QString& text, const QString& hint, QStyle::StandardPixmap icon,
                         const QString& name, auto slot) {
        QAction* action = bar->addAction(text);
        // SP_CustomBase serves here as "no standard icon".
        if (icon != QStyle::SP_CustomBase)
            action->setIcon(style()->standardIcon(icon));
        action->setToolTip(hint);
        action->setStatusTip(hint);
        action->setObjectName(name);
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    addAction(QStringLiteral("Página inteira"), QStringLiteral("Mostra a página inteira"),
              QStyle::SP_CustomBase, QStringLiteral("ZoomWholePage"),
              [this] { setZoom(Zoom::WholePage); });
    addAction(QStringLiteral("Largura da página"),
              QStringLiteral("Ajusta a página à largura da janela"), QStyle::SP_CustomBase,
              QStringLiteral("ZoomPageWidth"), [this] { setZoom(Zoom::PageWidth); });
    addAction(QStringLiteral("100%"), QStringLiteral("Mostra a página no tamanho real"),
              QStyle::SP_CustomBase, QStringLiteral("Zoom100"),
              [this] { setZoom(Zoom::Percent, 100); });
    d->zoomBox = new QSpinBox(bar);
    d->zoomBox->setObjectName(QStringLiteral("ZoomBox"));
    d->zoomBox->setRange(MinPercent, MaxPercent);
    d->zoomBox->setSingleStep(10);
    d->zoomBox->setSuffix(QStringLiteral(" %"));
    // Without keyboard tracking, typing a number fires valueChanged once (on Enter or leaving the
    // box), not once per digit.
    d->zoomBox->setKeyboardTracking(false);
    d->zoomBox->setToolTip(QStringLiteral("Zoom em porcentagem"));
    bar->addWidget(d->zoomBox);
    connect(d->zoomBox, &QSpinBox::valueChanged, this,
            [this](int value) { setZoom(Zoom::Percent, value); });
    bar->addSeparator();

    d->first = addAction(QString(), QStringLiteral("Primeira página"), QStyle::SP_MediaSkipBackward,
                         QStringLiteral("FirstPage"), [this] { setPage(0); });
    d->prior = addAction(QString(), QStringLiteral("Página anterior"), QStyle::SP_MediaSeekBackward,
                         QStringLiteral("PriorPage"), [this] { setPage(d->pageIndex - 1); });
    bar->addWidget(new QLabel(QStringLiteral(" Página "), bar));
    d->pageBox = new QSpinBox(bar);
    d->pageBox->setObjectName(QStringLiteral("PageBox"));
    // The range is at least 1..1 even for a document with no pages.
    d->pageBox->setRange(1, qMax(1, pageCount()));
    d->pageBox->setKeyboardTracking(false);
    d->pageBox->setToolTip(QStringLiteral("Página mostrada"));
    bar->addWidget(d->pageBox);
    connect(d->pageBox, &QSpinBox::valueChanged, this, [this](int value) { setPage(value - 1); });
    d->pageCountLabel = new QLabel(QStringLiteral(" de %1 ").arg(pageCount()), bar);
    d->pageCountLabel->setObjectName(QStringLiteral("PageCountLabel"));
    bar->addWidget(d->pageCountLabel);
    d->next = addAction(QString(), QStringLiteral("Próxima página"), QStyle::SP_MediaSeekForward,
                        QStringLiteral("NextPage"), [this] { setPage(d->pageIndex + 1); });
    d->last = addAction(QString(), QStringLiteral("Última página"), QStyle::SP_MediaSkipForward,
                        QStringLiteral("LastPage"), [this] { setPage(pageCount() - 1); });
    bar->addSeparator();
    QAction* printAction =
        addAction(QStringLiteral("Imprimir"), QStringLiteral("Imprime o relatório (Ctrl+P)"),
                  QStyle::SP_CustomBase, QStringLiteral("Print"), [this] { print(); });
    printAction->setIcon(QIcon::fromTheme(QStringLiteral("document-print")));
    printAction->setShortcut(QKeySequence::Print);
    QAction* pdfAction =
        addAction(QStringLiteral("Salvar PDF"),
                  QStringLiteral("Salva o relatório em um arquivo PDF (Ctrl+S)"),
                  QStyle::SP_DialogSaveButton, QStringLiteral("SavePdf"), [this] { savePdf(); });
    pdfAction->setShortcut(QKeySequence::Save);
    // Zoom from the keyboard: Ctrl and + or -.
    auto* zoomIn = new QAction(this);
    zoomIn->setShortcuts(QKeySequence::ZoomIn);
    connect(zoomIn, &QAction::triggered, this,
            [this] { setZoom(Zoom::Percent, zoomPercent() + 10); });
    auto* zoomOut = new QAction(this);
    zoomOut->setShortcuts(QKeySequence::ZoomOut);
    connect(zoomOut, &QAction::triggered, this,
            [this] { setZoom(Zoom::Percent, zoomPercent() - 10); });
    QWidget::addAction(zoomIn);
    QWidget::addAction(zoomOut);
    // Closing rejects the dialog, so exec() returns Rejected.
    addAction(QStringLiteral("Fechar"), QStringLiteral("Fecha a visualização"),
              QStyle::SP_DialogCloseButton, QStringLiteral("ClosePreview"), [this] { reject(); });

    d->area = new PreviewArea(this);
    d->area->setObjectName(QStringLiteral("PreviewArea"));
    d->area->setAlignment(Qt::AlignCenter);
    QPalette palette = d->area->palette();
    palette.setColor(QPalette::Window, PreviewBackground);
    d->area->setPalette(palette);
    d->area->setBackgroundRole(QPalette::Window);
    d->area->setFocusPolicy(Qt::StrongFocus);
    d->page = new PageWidget(d->document, d->area);
    d->area->setWidget(d->page);
    // Not resizable: the page widget keeps the size that setView gives it, and AlignCenter centres
    // it when it is smaller than the viewport.
    d->area->setWidgetResizable(false);
    layout->addWidget(d->area, 1);
    d->area->onPageKey = [this](int key) {
        switch (key) {
        case Qt::Key_PageUp:
            setPage(d->pageIndex - 1);
            break;
        case Qt::Key_PageDown:
            setPage(d->pageIndex + 1);
            break;
        case Qt::Key_Home:
            setPage(0);
            break;
        case Qt::Key_End:
            setPage(pageCount() - 1);
            break;
        }
    };
    d->area->onZoomWheel = [this](int steps) {
        setZoom(Zoom::Percent, zoomPercent() + steps * 10);
    };
    // Only the fit modes depend on the window size; a fixed percent keeps its scale when the
    // window is resized.
    d->area->onResized = [this] {
        if (d->zoom != Zoom::Percent)
            setZoom(d->zoom);
    };

    if (const QScreen* screen = QApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        // Starts at 90% of the primary screen's free area in each direction.
        resize(available.width() * 9 / 10, available.height() * 9 / 10);
    }
    // setPage sets the navigation buttons and page box; setZoom then gives the real scale. A fit
    // computed here, before the dialog is shown, is computed again by onResized once the dialog
    // gets its real size.
    setPage(0);
    setZoom(Zoom::WholePage);
    d->area->setFocus();
}

ReportPreview::~ReportPreview() = default;

int ReportPreview::pageIndex() const {
    return d->pageIndex;
}

int ReportPreview::pageCount() const {
    return static_cast<int>(d->document.pages.size());
}

void ReportPreview::setPage(int index) {
    const int count = pageCount();
    // The index is clamped to the pages; with no pages it is 0, and all four navigation actions
    // end up disabled, since 0 > 0 and 0 < -1 are both false.
    d->pageIndex = count == 0 ? 0 : qBound(0, index, count - 1);
    // Blocks valueChanged so that setting the box does not call setPage again.
    const QSignalBlocker block(d->pageBox);
    d->pageBox->setValue(d->pageIndex + 1);
    d->first->setEnabled(d->pageIndex > 0);
    d->prior->setEnabled(d->pageIndex > 0);
    d->next->setEnabled(d->pageIndex < count - 1);
    d->last->setEnabled(d->pageIndex < count - 1);
    d->page->setView(d->pageIndex, d->scale);
    // Each page change starts at the top of the page.
    d->area->verticalScrollBar()->setValue(0);
}

double ReportPreview::naturalScale() const {
    // Pixels per millimetre at 100%: at 96 dpi, 96 / 25.4 ≈ 3.78, so a 210 mm wide page is about
    // 794 pixels wide.
    return logicalDpiX() / 25.4;
}

QSize ReportPreview::viewSize() const {
    // The viewport size without scroll bars, so a fit does not depend on whether scroll bars are
    // showing right now.
    return d->area->maximumViewportSize();
}

void ReportPreview::setZoom(Zoom zoom, int percent) {
    d->zoom = zoom;
    const QSizeF mm = d->document.pageSize;
    const QSize view = viewSize();
    // The space left once the gaps are taken off, at least 1 pixel, so the scale never becomes
    // zero or negative.
    const double roomW = qMax(1, view.width() - 2 * PageGap);
    const double roomH = qMax(1, view.height() - 2 * PageGap);
    switch (zoom) {
    case Zoom::WholePage:
        // For example, with 800 × 600 pixels of room and an A4 page: 800 / 210 ≈ 3.81 and 600 /
        // 297 ≈ 2.02, so the height decides and the scale is 2.02.
        d->scale = qMin(roomW / mm.width(), roomH / mm.height());
        break;
    case Zoom::PageWidth: {
        d->scale = roomW / mm.width();
        // A page taller than the room brings the vertical scroll bar, which takes width.
        if (mm.height() * d->scale + 2 * PageGap > view.height()) {
            const int bar = d->area->verticalScrollBar()->sizeHint().width();
            d->scale = qMax(1.0, roomW - bar) / mm.width();
        }
        break;
    }
    case Zoom::Percent:
        d->percent = qBound(MinPercent, percent, MaxPercent);
        d->scale = naturalScale() * d->percent / 100.0;
        break;
    }
    if (zoom != Zoom::Percent)
        d->percent = qBound(MinPercent, qRound(d->scale / naturalScale() * 100.0), MaxPercent);
    {
        // Blocks valueChanged, which would otherwise call setZoom(Percent) and leave the fit mode
        // just chosen.
        const QSignalBlocker block(d->zoomBox);
        d->zoomBox->setValue(d->percent);
    }
    d->page->setView(d->pageIndex, d->scale);
}

ReportPreview::Zoom ReportPreview::zoom() const {
    return d->zoom;
}

int ReportPreview::zoomPercent() const {
    return d->percent;
}

double ReportPreview::scale() const {
    return d->scale;
}

bool ReportPreview::print() {
    // The print dialog and all of its messages come from printDocument; false when cancelled or
    // when printing fails.
    return printDocument(d->document);
}

// Offers a file name from the document's title (documentName, else name, else "Relatorio") plus
// ".pdf"; an empty answer means the user cancelled, and false is returned without writing
// anything.
bool ReportPreview::savePdf() {
    FileRequest request;
    request.mode = FileRequest::Mode::Save;
    request.title = QStringLiteral("Salvar PDF");
    const QString name =
        d->document.documentName.isEmpty() ? d->document.name : d->document.documentName;
    request.fileName =
        (name.isEmpty() ? QStringLiteral("Relatorio") : name) + QStringLiteral(".pdf");
    request.filter = QStringLiteral("Arquivos PDF|*.pdf");
    request.defaultSuffix = QStringLiteral("pdf");
    const QString path = interaction().chooseFile(request);
    if (path.isEmpty())
        return false;
    return writePdfFile(d->document, path);
}

} // namespace report
