/*
 * Shows a date's appointments as a grid of tiles in a scroll box, under a bar with the date, a
 * professional filter, a search box and a refresh button. BoardData holds the rows (MQuadros) and
 * the selected key. TBoard reacts to its applied signal by updating edited tiles in place, or by
 * destroying and building every tile again when rows came or went, and places them with
 * boardLayout. Each TBoardTile owns six TileItems, placed by placeItems and drawn by paintEvent;
 * its clicks come back to TBoard, which keeps one tile selected in step with BoardData and the
 * professional box. Notices from elsewhere go through a short single-shot timer, or only show the
 * refresh offer while other windows are open.
 */
#include "scheduling/board.h"

#include "core/interaction.h"
#include "core/listcomp.h"
#include "core/traduz.h"
#include "data/base.h"
#include "data/dataset.h"
#include "registers/pickdialogs.h"
#include "scheduling/reminders.h"
#include "ui/mainwindowface.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>
#include <qdrawutil.h>

#include <array>

namespace {

// The tile's tooltip when the pointer is over none of its visible parts; see TBoardTile::event.
const QString kTileHint = QStringLiteral("Clique sobre o agendamento para selecioná-lo");
// Indexed by Part, so the order here must match the enum. Each TileItem is named prefix plus key,
// and item() looks parts up by prefix.
const char* const kPrefixes[] = {"DBQuadroUp",    "Image",         "DBStatus",
                                 "DBQuadroDown0", "DBQuadroDown1", "DBQuadroDown2"};
enum Part { Up, Picture, Status, Down0, Down1, Down2 };

// The pictures of the three statuses, drawn once: a calendar page with a mark.
QImage drawStatusPicture(int n) {
    // Each picture is 60 by 65 on a transparent background. n picks the colour and the mark, so it
    // must be 0, 1 or 2; boardStatusPicture and the legend only pass those.
    QImage image(60, 65, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor colours[] = {QColor(30, 90, 200), QColor(0, 140, 60), QColor(200, 30, 30)};
    const QColor c = colours[n];
    p.setPen(QPen(c.darker(140), 2));
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(6, 10, 48, 50), 5, 5);
    p.setBrush(c);
    p.drawRoundedRect(QRectF(6, 10, 48, 13), 5, 5);
    p.setPen(QPen(Qt::darkGray, 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(18, 5), QPointF(18, 15));
    p.drawLine(QPointF(42, 5), QPointF(42, 15));
    p.setPen(QPen(c, 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    // The marks are: 0 a clock face with two hands, 1 a tick, 2 a cross.
    if (n == 0) {
        p.drawEllipse(QRectF(20, 30, 20, 20));
        p.setPen(QPen(c, 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(30, 40), QPointF(30, 33));
        p.drawLine(QPointF(30, 40), QPointF(35, 40));
    } else if (n == 1) {
        QPainterPath tick;
        tick.moveTo(18, 41);
        tick.lineTo(27, 50);
        tick.lineTo(43, 31);
        p.drawPath(tick);
    } else {
        p.drawLine(QPointF(20, 31), QPointF(40, 51));
        p.drawLine(QPointF(40, 31), QPointF(20, 51));
    }
    return image;
}

// Both fonts are built on the first call and shared by every tile. Index 1 is the bold one.
const QFont& tileFont(bool bold) {
    static const std::array<QFont, 2> fonts = [] {
        QFont regular(QStringLiteral("Courier New"), 10);
        regular.setStyleHint(QFont::TypeWriter);
        QFont heavy = regular;
        heavy.setBold(true);
        return std::array<QFont, 2>{regular, heavy};
    }();
    return fonts[bold ? 1 : 0];
}

// Any stored status other than the three known ones is drawn in black.
QColor statusColour(const QString& stored) {
    if (stored == boardstatus::Marcada)
        return Qt::blue;
    if (stored == boardstatus::Atendida)
        return QColor(0, 128, 0);
    if (stored == boardstatus::Cancelada)
        return Qt::red;
    return Qt::black;
}

} // namespace

// Example with a column step of 150: a 620-wide scroll box gives 4 columns, rest = 620 - 600 - 10
// = 10, and extra = 10 / 4 = 2. Each tile therefore grows 2 px in both directions. A rest below
// zero gives no extra. Otherwise, or in a window under 800 wide, the size's fixed column count is
// used.
BoardLayout boardLayout(int count, const TileSize& size, bool byWidth, int windowWidth,
                        int scrollWidth) {
    BoardLayout layout;
    if (byWidth && windowWidth >= 800) {
        // A scroll box narrower than one column step still holds one column.
        layout.columns = qMax(1, scrollWidth / size.columnStep);
        const int rest = scrollWidth - layout.columns * size.columnStep - 10;
        layout.extra = qMax(0, rest / layout.columns);
    } else {
        layout.columns = size.columns;
    }
    const int w = size.width + layout.extra;
    const int h = size.height + layout.extra;
    layout.tiles.reserve(static_cast<size_t>(qMax(0, count)));
    // Tiles fill rows left to right with a 1 px gap. Tile i is at x = 1 + (i % columns) * (w + 1)
    // and y = (i / columns) * (h + 1).
    for (int i = 0; i < count; ++i)
        layout.tiles.emplace_back(1 + (i % layout.columns) * (w + 1),
                                  (i / layout.columns) * (h + 1), w, h);
    return layout;
}

// The three pictures are drawn on the first call. Any other index gives a null image, which
// paintEvent skips.
QImage boardStatusPicture(int ImagePicture) {
    static const std::array<QImage, 3> pictures = {drawStatusPicture(0), drawStatusPicture(1),
                                                   drawStatusPicture(2)};
    if (ImagePicture < 0 || ImagePicture > 2)
        return {};
    return pictures[static_cast<size_t>(ImagePicture)];
}

// ---- Tiles

TileItem::TileItem(const QString& name, QObject* parent)
    : QObject(parent) {
    setObjectName(name);
}

TBoardTile::TBoardTile(qint64 key, QWidget* parent)
    : QWidget(parent)
    , m_key(key) {
    // The tile's and its parts' object names all end in the appointment key.
    const QString suffix = QString::number(key);
    setObjectName(QStringLiteral("Panel") + suffix);
    // The tiles' colours tell the appointment's state: a skin leaves them alone.
    setProperty("noSkin", true);
    // Tiles take focus by click and by tab. focusInEvent then selects them, so keyboard moves
    // change the selection.
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setToolTip(kTileHint);
    // paintEvent fills the whole rectangle first, so Qt need not clear the background.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_items.reserve(6);
    for (const char* prefix : kPrefixes)
        m_items.push_back(new TileItem(QString::fromLatin1(prefix) + suffix, this));
    // paintEvent draws an image for an item whose picture is 0 or more, and text otherwise.
    m_items[Picture]->picture = 0;
    m_items[Status]->bold = true;
    m_items[Down1]->bold = true;
}

TileItem* TBoardTile::item(const QString& prefix) const {
    for (int i = 0; i < 6; ++i)
        if (prefix == QLatin1String(kPrefixes[i]))
            return m_items[static_cast<size_t>(i)];
    return nullptr;
}

// Large adds the professional's line and the "Convênio: " prefix. The tile's size does not change
// here; the caller sets the geometry.
void TBoardTile::setRow(const BoardRow& row, bool large) {
    m_large = large;
    m_items[Up]->text = tileWords(row.PAC_PACIENTE, large);
    m_items[Picture]->picture = row.ImagePicture;
    m_items[Picture]->hint = row.ImageHint;
    m_items[Status]->text = boardstatus::shown(row.AGE_STATUS);
    m_items[Status]->color = statusColour(row.AGE_STATUS);
    m_items[Down0]->text = tileWords(row.MED_MEDICO, large);
    m_items[Down0]->visible = large;
    m_items[Down1]->text = tileWords(row.ESP_ESPECIALIDADE, large);
    m_items[Down2]->text =
        (large ? QStringLiteral("Convênio: ") : QString()) + tileWords(row.CON_CONVENIO, false);
    // Counts how many times the tile took a row.
    ++m_updates;
    placeItems(large);
    update();
}

// Example for a tile 120 by 100 at Normal size: status at y 56, picture rectangle (34, 17, 55,
// 37), Down1 at y 69, Down2 at y 82. At Large size the status sits 58 from the bottom, one line
// above Down0. The picture never shrinks below 1 px.
void TBoardTile::placeItems(bool large) {
    // The Normal tile's places; the parts anchored to the right and bottom follow a larger
    // tile, the picture takes what is left between.
    const int w = width();
    const int h = height();
    const int label = w - 5;
    constexpr int kLine = 13; // a text line; the lines below the picture are 12 to 13 apart
    const int statusTop = large ? h - 58 : h - 44;
    m_items[Up]->rect = QRect(2, 2, label, kLine);
    m_items[Picture]->rect = QRect(34, 17, qMax(1, w - 65), qMax(1, statusTop - 19));
    m_items[Status]->rect = QRect(2, statusTop, label, kLine);
    m_items[Down0]->rect = QRect(2, h - 44, label, kLine);
    m_items[Down1]->rect = QRect(2, h - 31, label, kLine);
    m_items[Down2]->rect = QRect(2, h - 18, label, kLine);
    m_items[Down0]->visible = large;
}

// Repaints only when the state really changes.
void TBoardTile::setSelected(bool selected) {
    if (selected == m_selected)
        return;
    m_selected = selected;
    update();
}

void TBoardTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QPalette& pal = palette();
    // A selected tile takes the Base colour and a second, inset panel.
    p.fillRect(rect(), m_selected ? pal.color(QPalette::Base) : pal.color(QPalette::Window));
    qDrawShadePanel(&p, rect(), pal, false, 1);
    if (m_selected)
        qDrawShadePanel(&p, rect().adjusted(2, 2, -2, -2), pal, false, 1);
    for (const TileItem* item : m_items) {
        if (!item->visible)
            continue;
        if (item->picture >= 0) {
            const QImage picture = boardStatusPicture(item->picture);
            if (picture.isNull())
                continue;
            // Pictures are scaled to fit their rectangle, keeping their aspect ratio, and centred
            // in it.
            const QSize fitted = picture.size().scaled(item->rect.size(), Qt::KeepAspectRatio);
            const QRect target(item->rect.x() + (item->rect.width() - fitted.width()) / 2,
                               item->rect.y() + (item->rect.height() - fitted.height()) / 2,
                               fitted.width(), fitted.height());
            p.drawImage(target, picture);
            continue;
        }
        p.setFont(tileFont(item->bold));
        p.setPen(item->color);
        p.drawText(item->rect, Qt::AlignCenter | Qt::TextSingleLine, item->text);
    }
}

void TBoardTile::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeItems(m_large);
}

// Any button selects the tile first, so a right click's menu acts on this tile's appointment.
void TBoardTile::mousePressEvent(QMouseEvent* event) {
    emit selectRequested(this);
    if (event->button() == Qt::RightButton)
        emit menuRequested(this, event->globalPosition().toPoint());
}

void TBoardTile::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        emit openRequested(this);
}

// Selecting on focus makes tab navigation and clicks follow the same path.
void TBoardTile::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    emit selectRequested(this);
}

void TBoardTile::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
}

// The last visible part under the pointer decides the hint. The picture shows its status hint,
// while text parts show none and hide the tooltip. Over gaps the hint is kTileHint.
bool TBoardTile::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const TileItem* picture = m_items[Picture];
        QString hint = kTileHint;
        for (const TileItem* item : m_items)
            if (item->visible && item->rect.contains(help->pos()))
                hint = item == picture ? picture->hint : QString();
        if (hint.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), hint, this);
        return true;
    }
    return QWidget::event(event);
}

// ---- The board

TBoard::TBoard(TDM& dm, TComponentes& controller, QWidget* page, QObject* parent)
    : QObject(parent)
    , m_dm(dm)
    , m_controller(controller)
    , m_data(dm)
    , m_page(page) {
    buildBar(page);
    buildMenu();
    // A notice starts the timer only when it is idle (noticeArrived). On timeout, a busy receiver
    // pushes the refresh back by another interval. Open windows only get the offer, and otherwise
    // the data is reopened.
    m_timer = new QTimer(this);
    m_timer->setObjectName(QStringLiteral("TimerInfQuadros"));
    m_timer->setSingleShot(true);
    // Short, so that a change elsewhere shows at once; a burst of notices still ends in one
    // refresh, since a notice while it runs does not restart it.
    m_timer->setInterval(200);
    connect(m_timer, &QTimer::timeout, this, [this] {
        if (hooks.receiving && hooks.receiving()) {
            m_timer->start();
            return;
        }
        if (hooks.otherWindowsOpen && hooks.otherWindowsOpen())
            offerRefresh();
        else
            reopen();
    });
    connect(&m_data, &BoardData::applied, this, &TBoard::onApplied);
    // The board's provider of the current appointment is always available. It answers field reads
    // through selectedValue from BoardData's current row.
    m_current.setProvider(CurrentAppointment::Board, {[] { return true; },
                                                      [this](const QString& field) {
                                                          return selectedValue(field);
                                                      }});
    // The first query is for the date edit's date, today.
    m_data.setQuery(date());
    // The refresh offer starts hidden.
    hideOffer();
    // The window's state changes and the scroll box's size drive the layout by the width.
    if (QWidget* window = m_page->window(); window != m_page)
        window->installEventFilter(this);
    // The viewport's own resize: by then it has its new width.
    m_scroll->viewport()->installEventFilter(this);
    m_search->installEventFilter(this);
}

// A window state change only sets a flag. The layout by width happens on the viewport's next
// resize, through windowResized. Events are always passed on.
bool TBoard::eventFilter(QObject* watched, QEvent* event) {
    QWidget* window = m_page->window();
    if (watched == window && event->type() == QEvent::WindowStateChange)
        m_relayoutWanted = true;
    else if (watched == m_scroll->viewport() && event->type() == QEvent::Resize)
        windowResized(window->isMinimized(), window->isMaximized());
    else if (watched == m_search && event->type() == QEvent::FocusOut && m_page->isVisible() &&
             m_selected != nullptr && !m_search->view()->isVisible())
        // Leaving the search box goes to the appointment it found.
        m_selected->setFocus(Qt::OtherFocusReason);
    return QObject::eventFilter(watched, event);
}

// Used both after a size change and when a size change is refused, so the menu's check marks
// always show m_large.
void TBoard::syncSizeEntries() {
    const auto check = [](const QString& name, bool on) {
        if (MainWindowFace* face = MainWindowFace::current())
            if (QAction* e = face->menuEntry(name)) {
                e->setCheckable(true);
                e->setChecked(on);
            }
    };
    check(QStringLiteral("MnIconeNormal"), !m_large);
    check(QStringLiteral("MnIconeGrande"), m_large);
}

// Deleting the tiles also tells hooks.tilesComplete(false) when a build had completed.
TBoard::~TBoard() {
    destroyTiles();
}

void TBoard::buildBar(QWidget* page) {
    // The page's vertical layout is used when it has one, so the bar and scroll box stack under
    // what is already there.
    auto* layout = qobject_cast<QVBoxLayout*>(page->layout());
    if (layout == nullptr) {
        layout = new QVBoxLayout(page);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }
    m_bar = new QWidget(page);
    m_bar->setObjectName(QStringLiteral("BoardBar"));
    m_bar->setAutoFillBackground(true);
    auto* row = new QHBoxLayout(m_bar);
    row->setContentsMargins(4, 3, 4, 3);
    row->setSpacing(4);

    auto* dateLabel = new QLabel(QStringLiteral("Data:"), m_bar);
    m_date = new QDateEdit(QDate::currentDate(), m_bar);
    m_date->setObjectName(QStringLiteral("DataQuadros"));
    m_date->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    m_date->setCalendarPopup(true);
    dateLabel->setBuddy(m_date);
    // Any date change queries again and builds every tile anew.
    connect(m_date, &QDateEdit::dateChanged, this, [this] { rebuild(); });

    m_byProfessional = new QCheckBox(QStringLiteral("Por profissional:"), m_bar);
    m_byProfessional->setObjectName(QStringLiteral("PorProfissional"));
    m_byProfessional->setToolTip(
        QStringLiteral("Se marcada, esta opção lhe permite filtrar os agendamentos\npor um "
                       "profissional pré-selecionado!"));
    // `clicked` fires only for the user's clicks, not for setChecked.
    connect(m_byProfessional, &QCheckBox::clicked, this, [this] { filterChanged(); });

    m_professional = new QComboBox(m_bar);
    m_professional->setObjectName(QStringLiteral("Profissional"));
    m_professional->setToolTip(QStringLiteral(
        "Selecione aqui o profissional e os agendamentos\nrelacionados a ele serão exibidos."));
    // The professionals query feeds the combo. Its column 1 is what the box shows, and column 0 is
    // hidden in the drop-down.
    TDataSet& prof = m_data.QryProf();
    prof.setDisplayLabel(QStringLiteral("MED_MEDICO"), QStringLiteral("Profissional"));
    prof.setDisplayLabel(QStringLiteral("ESP_ESPECIALIDADE"), QStringLiteral("Especialidade"));
    auto* profView = new QTableView(m_professional);
    profView->setSelectionBehavior(QAbstractItemView::SelectRows);
    profView->verticalHeader()->hide();
    profView->setMinimumWidth(420);
    m_professional->setModel(&prof);
    m_professional->setView(profView);
    m_professional->setModelColumn(1);
    profView->hideColumn(0);
    m_professional->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_professional->setMinimumContentsLength(12);
    // Stays disabled until the filter is ticked. While disabled, followProfessional drives its
    // index.
    m_professional->setEnabled(false);
    // When the filter is off, picking a professional changes nothing on the board.
    connect(m_professional, &QComboBox::activated, this, [this] {
        if (m_byProfessional->isChecked())
            rebuild();
    });

    auto* searchLabel = new QLabel(QStringLiteral("Atendimento:"), m_bar);
    m_search = new QComboBox(m_bar);
    m_search->setObjectName(QStringLiteral("Atendimento"));
    m_search->setToolTip(QStringLiteral("Selecione aqui o registro de agendamento"));
    m_search->setEditable(true);
    m_search->setInsertPolicy(QComboBox::NoInsert);
    m_search->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_search->setMinimumContentsLength(12);
    auto* searchView = new QTableView(m_search);
    searchView->setSelectionBehavior(QAbstractItemView::SelectRows);
    searchView->verticalHeader()->hide();
    searchView->setMinimumWidth(640);
    // The search box lists the board's rows. NoInsert keeps typed text out of the model, and the
    // completer matches the start of the text, ignoring case.
    m_search->setModel(&m_data.MQuadros());
    m_search->setView(searchView);
    m_search->setModelColumn(0);
    m_search->completer()->setCompletionMode(QCompleter::PopupCompletion);
    m_search->completer()->setFilterMode(Qt::MatchStartsWith);
    m_search->completer()->setCaseSensitivity(Qt::CaseInsensitive);
    searchLabel->setBuddy(m_search);
    // `row` counts the shown rows of MQuadros. It maps through AGE_CONTROLE to a tile.
    connect(m_search, &QComboBox::activated, this, [this](int row) {
        MemoryTable<BoardRow>& rows = m_data.MQuadros();
        if (row >= 0 && row < rows.shownCount())
            if (TBoardTile* t = tile(rows.shown(row).AGE_CONTROLE))
                selectTile(t);
    });

    m_refresh = new QToolButton(m_bar);
    m_refresh->setObjectName(QStringLiteral("AtualizaQuadros"));
    m_refresh->setIcon(m_bar->style()->standardIcon(QStyle::SP_BrowserReload));
    m_refresh->setToolTip(QStringLiteral("Atualizar informações dos agendamentos"));
    m_refresh->setCursor(Qt::PointingHandCursor);
    connect(m_refresh, &QToolButton::clicked, this, [this] { refresh(); });

    row->addWidget(dateLabel);
    row->addWidget(m_date);
    row->addWidget(m_byProfessional);
    row->addWidget(m_professional, 1);
    row->addWidget(searchLabel);
    row->addWidget(m_search, 1);
    row->addWidget(m_refresh);
    // The legend's order matches boardStatusPicture's indexes 0 to 2.
    const QString legend[] = {QStringLiteral("Esta imagem indica que o agendamento esta ativo"),
                              QStringLiteral("Esta imagem indica que o atendimento foi concluído"),
                              QStringLiteral("Esta imagem indica que o agendamento foi cancelado")};
    for (int i = 0; i < 3; ++i) {
        auto* picture = new QLabel(m_bar);
        picture->setObjectName(QStringLiteral("Legenda%1").arg(i));
        picture->setPixmap(QPixmap::fromImage(
            boardStatusPicture(i).scaled(22, 24, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
        picture->setToolTip(legend[i]);
        row->addWidget(picture);
    }
    layout->addWidget(m_bar);

    m_scroll = new QScrollArea(page);
    m_scroll->setObjectName(QStringLiteral("ScrollBox"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The canvas is not resized by the scroll box; BuildTiles sets its size to the tiles' bounding
    // box.
    m_scroll->setWidgetResizable(false);
    m_canvas = new QWidget;
    m_canvas->setObjectName(QStringLiteral("Tiles"));
    m_scroll->setWidget(m_canvas);
    QPalette pal = m_scroll->palette();
    pal.setColor(QPalette::Window, QColor(117, 159, 164));
    m_scroll->setPalette(pal);
    m_scroll->viewport()->setPalette(pal);
    m_canvas->setPalette(pal);
    layout->addWidget(m_scroll, 1);
}

void TBoard::buildMenu() {
    m_menu = new QMenu(m_page);
    m_menu->setObjectName(QStringLiteral("PopupQuadros"));
    // Controller actions that do not exist are left out of the menu.
    for (const char* name : {"Horario", "Bloqueios", "MarcaConsulta", "ConsultasMarcadas",
                             "MenuRelatGeralAgendOPC", "EmitCobrAgend", "RefreshBoard"})
        if (QAction* a = m_controller.action(QString::fromLatin1(name)))
            m_menu->addAction(a);
    QAction* whatsApp = m_menu->addAction(QStringLiteral("Lembrete por WhatsApp"));
    whatsApp->setObjectName(QStringLiteral("LembreteWhatsApp"));
    connect(whatsApp, &QAction::triggered, this, &TBoard::LembreteWhatsApp);
}

// Nothing happens without a selected appointment. A reminder problem is shown as a notice, and a
// URL that cannot be opened gives a warning naming it.
void TBoard::LembreteWhatsApp() {
    const std::optional<QVariant> key = selectedValue(QStringLiteral("AGE_CONTROLE"));
    if (!key)
        return;
    const reminders::WhatsApp w = reminders::whatsAppReminder(m_dm, key->toLongLong());
    if (!w.problem.isEmpty()) {
        ExibeMensagem(w.problem, mtInformation, mbOK);
        return;
    }
    if (!interaction().openDocument(w.url.toString(QUrl::FullyEncoded)))
        ExibeMensagem(QStringLiteral("Não foi possível abrir o endereço ") +
                          w.url.toString(QUrl::FullyEncoded),
                      mtWarning, mbOK);
}

QDate TBoard::date() const {
    return m_date->date();
}

// Empty when there is no current row or the row has no such field.
std::optional<QVariant> TBoard::selectedValue(const QString& field) const {
    const BoardRow* row = m_data.current();
    if (row == nullptr)
        return std::nullopt;
    const QVariant v = row->field(field);
    if (!v.isValid())
        return std::nullopt;
    return v;
}

void TBoard::filterChanged() {
    const bool on = m_byProfessional->isChecked();
    m_professional->setEnabled(on);
    rebuild();
}

// The professional's code comes from the QryProf record at the combo's index. An empty box, or the
// filter being off, leaves the code empty and shows every appointment.
void TBoard::rebuild() {
    QString professional;
    if (m_byProfessional->isChecked() && !m_professional->currentText().isEmpty()) {
        TDataSet& prof = m_data.QryProf();
        const int row = m_professional->currentIndex();
        if (prof.Active() && row >= 0 && row < prof.RecordCount())
            professional =
                prof.value(row, prof.fieldIndex(QStringLiteral("MED_CODMEDICO"))).toString();
    }
    m_data.setQuery(date(), professional);
    AtualizaInfQuadros();
}

// Keeps the tiles: onApplied decides from the changes whether to update them or build them again.
void TBoard::reopen() {
    m_data.reopen();
}

// While the offer shows, the refresh is a full rebuild. Otherwise it calls forgetSnapshot and
// reopens.
void TBoard::refresh() {
    if (m_offered) {
        AtualizaInfQuadros();
        return;
    }
    m_data.forgetSnapshot();
    m_data.reopen();
}

void TBoard::AtualizaInfQuadros() {
    // The tiles go once the new rows are in: a query that fails keeps them.
    m_destroyWanted = true;
    if (!m_data.reopen())
        m_destroyWanted = false;
}

void TBoard::offerRefresh() {
    m_offered = true;
    if (QAction* a = m_controller.action(QStringLiteral("AtualizaInfQuadros")))
        a->setVisible(true);
    emit refreshOfferChanged(true);
}

// Emits only when the offer was showing, so listeners see each change once.
void TBoard::hideOffer() {
    if (QAction* a = m_controller.action(QStringLiteral("AtualizaInfQuadros")))
        a->setVisible(false);
    if (m_offered) {
        m_offered = false;
        emit refreshOfferChanged(false);
    }
}

// While other windows are open only the offer shows. Otherwise a running timer is left alone, so a
// burst of notices ends in one refresh.
void TBoard::noticeArrived() {
    if (hooks.otherWindowsOpen && hooks.otherWindowsOpen()) {
        offerRefresh();
        return;
    }
    if (!m_timer->isActive())
        m_timer->start();
}

// Edited rows update their tiles in place. A missing tile or row switches to a full rebuild.
void TBoard::onApplied(const BoardChanges& changes) {
    hideOffer();
    // An appointment that came or went moves the others: the tiles are built again.
    if (!changes.removed.empty() || !changes.appended.empty())
        m_destroyWanted = true;
    if (!m_destroyWanted) {
        for (const qint64 key : changes.edited) {
            TBoardTile* t = tile(key);
            const int i = m_data.indexOf(key);
            if (t == nullptr || i < 0) {
                m_destroyWanted = true;
                break;
            }
            updateTile(t, m_data.MQuadros().rows()[static_cast<size_t>(i)]);
        }
    }
    // The professionals query is opened once, on the first data that arrives. A failure is
    // reported and leaves the board's tiles to be built all the same.
    TDataSet& prof = m_data.QryProf();
    if (!prof.Active()) {
        try {
            prof.Open();
            // Empty until an appointment names its professional: ticking the filter with an
            // empty box still shows every professional's appointments.
            m_professional->setCurrentIndex(-1);
        } catch (...) {
            m_dm.reportError(std::current_exception());
        }
    }
    BuildTiles(false);
    followProfessional();
    // The search box starts empty; the model's new rows must not fill it.
    if (!m_search->hasFocus())
        m_search->setCurrentIndex(-1);
}

void TBoard::updateTile(TBoardTile* t, const BoardRow& row) {
    t->setRow(row, m_large);
}

// Clears the selection pointer with the tiles so nothing points at a deleted widget.
void TBoard::destroyTiles() {
    m_destroyWanted = false;
    m_selected = nullptr;
    for (TBoardTile* t : std::as_const(m_tiles))
        delete t;
    m_tiles.clear();
    if (m_tilesComplete && hooks.tilesComplete)
        hooks.tilesComplete(false);
    m_tilesComplete = false;
}

int TBoard::mainWindowWidth() const {
    QWidget* w = m_page->window();
    return w != nullptr ? w->width() : 0;
}

// m_building stops a nested build: selecting or focusing a tile can lead back here. Existing tiles
// keep their geometry unless `relayout` is set. New ones are placed, filled and shown.
void TBoard::BuildTiles(bool relayout) {
    if (m_building)
        return;
    m_building = true;
    if (m_destroyWanted)
        destroyTiles();
    const TileSize& size = m_large ? LargeTile : NormalTile;
    const std::vector<BoardRow>& rows = m_data.MQuadros().rows();
    const BoardLayout layout = boardLayout(static_cast<int>(rows.size()), size, relayout,
                                           mainWindowWidth(), m_scroll->viewport()->width());
    m_canvas->setUpdatesEnabled(false);
    QPalette tilePalette = m_bar->palette();
    int right = 0;
    int bottom = 0;
    // Tiles are made in their rows' order (new rows come last), which is the tab order.
    for (size_t i = 0; i < rows.size(); ++i) {
        const BoardRow& row = rows[i];
        TBoardTile* t = m_tiles.value(row.AGE_CONTROLE);
        const bool created = t == nullptr;
        if (created) {
            t = new TBoardTile(row.AGE_CONTROLE, m_canvas);
            t->setPalette(tilePalette);
            connect(t, &TBoardTile::selectRequested, this, &TBoard::selectTile);
            connect(t, &TBoardTile::openRequested, this, [this](TBoardTile* tile) {
                selectTile(tile);
                triggerAction(QStringLiteral("ConsultasMarcadas"));
            });
            connect(t, &TBoardTile::menuRequested, this,
                    [this](TBoardTile* tile, const QPoint& at) {
                        selectTile(tile);
                        m_menu->popup(at);
                    });
            m_tiles.insert(row.AGE_CONTROLE, t);
        }
        if (created || relayout) {
            t->setGeometry(layout.tiles[i]);
            t->setRow(row, m_large);
        }
        if (created)
            t->show();
        // Example: a tile with geometry (1, 0, 120, 100) gives right 121 and bottom 100. The
        // canvas grows to the largest of these, at least 1 by 1.
        right = qMax(right, t->geometry().right() + 1);
        bottom = qMax(bottom, t->geometry().bottom() + 1);
    }
    m_canvas->resize(qMax(right, 1), qMax(bottom, 1));
    m_canvas->setUpdatesEnabled(true);
    m_tilesComplete = true;
    if (hooks.tilesComplete)
        hooks.tilesComplete(true);
    m_building = false;
    // The selection returns to BoardData's current key, or to the first row when that key has no
    // tile. Reselecting the same tile while the main window is inactive is skipped, so focus is
    // not taken.
    TBoardTile* again = tile(m_data.currentKey());
    if (again == nullptr && !rows.empty())
        again = tile(rows.front().AGE_CONTROLE);
    if (again != nullptr) {
        const bool active = hooks.mainWindowActive && hooks.mainWindowActive();
        if (active || again != m_selected)
            selectTile(again);
    }
    // At Large size every build ends with a layout by the width.
    if (m_large && !relayout)
        BuildTiles(true);
}

// Focus moves to the tile only while the main window is active. The tile is always scrolled into
// view.
void TBoard::selectTile(TBoardTile* t) {
    if (t == nullptr)
        return;
    if (m_selected != nullptr && m_selected != t)
        m_selected->setSelected(false);
    m_selected = t;
    m_data.select(t->key());
    t->setSelected(true);
    followProfessional();
    if (hooks.mainWindowActive && hooks.mainWindowActive() && !t->hasFocus())
        t->setFocus(Qt::OtherFocusReason);
    m_scroll->ensureWidgetVisible(t, 0, 0);
}

// A linear search of the professionals by code; no match leaves the box as it was.
void TBoard::followProfessional() {
    // While the filter is off, the professional box shows the selected appointment's.
    if (m_byProfessional->isChecked())
        return;
    const BoardRow* row = m_data.current();
    TDataSet& prof = m_data.QryProf();
    if (row == nullptr || row->AGE_CODMEDICO.isEmpty() || !prof.Active())
        return;
    const int codeColumn = prof.fieldIndex(QStringLiteral("MED_CODMEDICO"));
    for (int i = 0; i < prof.RecordCount(); ++i)
        if (prof.value(i, codeColumn).toString() == row->AGE_CODMEDICO) {
            m_professional->setCurrentIndex(i);
            return;
        }
}

// A refused user check, or a refused size menu, puts the menu's marks back and changes nothing.
// Otherwise the size is stored as 1 for Large and 0 for Normal, every tile takes its row again,
// and all are laid out by width.
void TBoard::setTileSize(bool large) {
    if (hooks.userCheck && !hooks.userCheck()) {
        syncSizeEntries();
        return;
    }
    if (hooks.sizeMenuAllowed && !hooks.sizeMenuAllowed()) {
        syncSizeEntries();
        if (hooks.userNotAut)
            hooks.userNotAut();
        return;
    }
    if (m_dm.LogAccess)
        m_dm.LogAccess(QStringLiteral("Customização dos Ícones dos quartos"),
                       QStringLiteral("Configurações"));
    m_large = large;
    syncSizeEntries();
    QSettings settings(QStringLiteral("Tavorine"), QStringLiteral("Tavorine"));
    settings.setValue(QStringLiteral("Config/RoomIconSize"), large ? 1 : 0);
    for (TBoardTile* t : std::as_const(m_tiles)) {
        const int i = m_data.indexOf(t->key());
        if (i >= 0)
            t->setRow(m_data.MQuadros().rows()[static_cast<size_t>(i)], large);
    }
    BuildTiles(true);
}

// Acts only once tiles are complete and after a window state change was seen, never while
// minimised. It also needs the window maximised or the vertical scroll bar showing.
void TBoard::windowResized(bool minimised, bool maximised) {
    if (!m_tilesComplete || !m_relayoutWanted || minimised)
        return;
    if (maximised || m_scroll->verticalScrollBar()->isVisible())
        BuildTiles(true);
}

// A missing or disabled action is ignored.
void TBoard::triggerAction(const QString& name) {
    QAction* a = m_controller.action(name);
    if (a != nullptr && a->isEnabled())
        a->trigger();
}

void TBoard::MsgTBAgend() {
    if (ExibeMensagem(QStringLiteral("Atenção, antes de ter acesso a este recurso, é necessário "
                                     "cadastrar agendamentos. Deseja cadastrá-los agora?"),
                      mtConfirmation, mbYesNo) == mrYes)
        triggerAction(QStringLiteral("MarcaConsulta"));
}

// The list of the board's rows in a pick dialog. Row colours follow ImagePicture like the status
// pictures, the current appointment is bold, and picking a row selects its tile, or only the data
// row when it has no tile. The dialog is destroyed in its own scope before the data is reopened.
void TBoard::AgendamentosExecute() {
    if (m_dm.UserMayRun && !m_dm.UserMayRun(QStringLiteral("MnAgendamentos")))
        return;
    if (m_dm.LogAccess)
        m_dm.LogAccess(QStringLiteral("Recepção/Agendamentos"), QStringLiteral("Movimentação"));
    MemoryTable<BoardRow>& rows = m_data.MQuadros();
    // With no appointments the user is offered the booking command instead.
    if (rows.rows().empty()) {
        MsgTBAgend();
        return;
    }
    PickDialogConfig config;
    config.name = QStringLiteral("Agendamentos");
    config.title = QStringLiteral("Agendamentos");
    for (const BoardColumn& c : boardColumns())
        config.columns.append({c.field, c.width, c.title, {}});
    config.maxSize = QSize(750, 350);
    config.userButton = QStringLiteral("Agendar");
    config.userAction = [this] {
        triggerAction(QStringLiteral("MarcaConsulta"));
    };
    PickModelOptions options;
    options.model = &rows;
    options.userButton2 = QStringLiteral("Atender");
    options.userAction2 = [this] {
        triggerAction(QStringLiteral("ConsultasMarcadas"));
    };
    options.gridColor = QColor(213, 255, 255);
    options.gridMenu = m_menu;
    options.rowColor = [&rows](int row) {
        if (row < 0 || row >= rows.shownCount())
            return QColor();
        switch (rows.shown(row).ImagePicture) {
        case 0:
            return QColor(255, 221, 187);
        case 1:
            return QColor(159, 255, 159);
        case 2:
            return QColor(255, 155, 155);
        default:
            return QColor();
        }
    };
    options.boldRow = [this, &rows] {
        const int i = m_data.indexOf(m_data.currentKey());
        return i >= 0 ? rows.shownIndexOf(static_cast<size_t>(i)) : -1;
    };
    options.rowSelected = [this, &rows](int row) {
        if (row >= 0 && row < rows.shownCount()) {
            if (TBoardTile* t = tile(rows.shown(row).AGE_CONTROLE))
                selectTile(t);
            else
                m_data.select(rows.shown(row).AGE_CONTROLE);
        }
    };
    {
        TPickDialog dialog(config, options, m_page->window());
        const int i = m_data.indexOf(m_data.currentKey());
        // The dialog opens on the current appointment's shown row, or on row 0 when there is none.
        dialog.runModel(i >= 0 ? rows.shownIndexOf(static_cast<size_t>(i)) : 0);
    }
    reopen();
}
