#pragma once

#include "scheduling/boarddata.h"

#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QMenu;
class QScrollArea;
class QTimer;
class QToolButton;
class TComponentes;
class TDM;

// The tile sizes of the board.
struct TileSize {
    int width;
    int height;
    int columnStep;
    int columns; // tiles a line when not laid out by the width
};
inline constexpr TileSize NormalTile{125, 113, 127, 6};
inline constexpr TileSize LargeTile{151, 141, 154, 5};

// Where the tiles go: `count` tiles of `size`; laid out by the scroll box's width when
// `byWidth` and the main window is at least 800 pixels wide, otherwise a fixed number a line.
// Always at least one column.
struct BoardLayout {
    int columns = 1;
    int extra = 0; // pixels each tile grows by
    std::vector<QRect> tiles;
};
BoardLayout boardLayout(int count, const TileSize& size, bool byWidth, int windowWidth,
                        int scrollWidth);

// The status picture of ImagePicture 0 (booked), 1 (attended) or 2 (cancelled): the store's
// item of "Image" + n; a null image for any other value.
QImage boardStatusPicture(int ImagePicture);

// A part of a tile ("DBQuadroUp", "Image", "DBStatus", "DBQuadroDown0..2" + key): a painted
// label or picture with its text, colour and place in the tile.
class TileItem : public QObject {
    Q_OBJECT

public:
    TileItem(const QString& name, QObject* parent);
    QString text;
    QColor color = Qt::black;
    bool bold = false;
    bool visible = true;
    QRect rect;
    QString hint;
    int picture = -1; // the status picture shown; -1 for a text part
};

// A tile of the board ("Panel" + key): a framed, painted panel with its six parts.
class TBoardTile : public QWidget {
    Q_OBJECT

public:
    TBoardTile(qint64 key, QWidget* parent);
    qint64 key() const { return m_key; }
    TileItem* item(const QString& prefix) const;
    // Texts, colours and pictures from the row; `large` shows two words of the names.
    void setRow(const BoardRow& row, bool large);
    // Places the parts for the tile's present size.
    void placeItems(bool large);
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    // How many times the texts were set (for checks of incremental refreshes).
    int updates() const { return m_updates; }

signals:
    void selectRequested(TBoardTile* tile);
    void openRequested(TBoardTile* tile);
    void menuRequested(TBoardTile* tile, const QPoint& globalPos);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool event(QEvent* event) override;

private:
    qint64 m_key;
    bool m_selected = false;
    bool m_large = false;
    int m_updates = 0;
    std::vector<TileItem*> m_items;
};

// What the board needs from the program (each optional).
struct BoardHooks {
    // A window other than the main one is open.
    std::function<bool()> otherWindowsOpen;
    // The main window is the active window.
    std::function<bool()> mainWindowActive;
    // The enabled state of "Customização dos Ícones dos Agendamentos" (the size menu's right).
    std::function<bool()> sizeMenuAllowed;
    // The user check before a command; false to stop.
    std::function<bool()> userCheck;
    // The refusal of a command the user has no right to.
    std::function<void()> userNotAut;
    // The notification receiver is busy with the database.
    std::function<bool()> receiving;
    // The tiles are complete (the main window's QuadrosCreate).
    std::function<void(bool)> tilesComplete;
};

// The appointment board on the main window's page "Quadros": the top bar (date, professional
// filter, search, refresh button, legend), the tiles, their selection and menu, and the
// commands that rebuild and refresh it.
class TBoard : public QObject {
    Q_OBJECT

public:
    // The board lives on `page`; its controls go in a bar at the top of the page. The tiles'
    // right-click menu is built from the controller's actions.
    TBoard(TDM& dm, TComponentes& controller, QWidget* page, QObject* parent = nullptr);
    ~TBoard() override;

    BoardHooks hooks;
    BoardData& data() { return m_data; }
    CurrentAppointment& currentAppointment() { return m_current; }

    // ---- For the other windows
    QDate date() const;
    // A field of the board's selected appointment (AGE_CODPACIENTE, AGE_CODMEDICO,
    // AGE_CONTROLE, MED_MEDICO, AGE_DATACONSULTA, ...); nothing without one.
    std::optional<QVariant> selectedValue(const QString& field) const;
    // Rebuilds the board for the date and filter of the top bar (close and reopen).
    void rebuild();
    // Close and reopen: only what changed is rewritten.
    void reopen();
    // The refresh button and the "Atualizar informações" entries.
    void refresh();
    // AtualizaInfQuadros: every tile destroyed and built again from the query.
    void AtualizaInfQuadros();
    // Offers AtualizaInfQuadros (its buttons show); hidden again by the next reopen.
    void offerRefresh();
    bool refreshOffered() const { return m_offered; }
    // The notification layer's request: starts TimerInfQuadros.
    void noticeArrived();
    QTimer* TimerInfQuadros() const { return m_timer; }

    // ---- Commands
    // The reception list "Agendamentos".
    void AgendamentosExecute();
    // "Lembrete por WhatsApp": the current tile's reminder opened as a WhatsApp address.
    void LembreteWhatsApp();
    // The question of an empty board; Yes runs the booking command.
    void MsgTBAgend();
    // The size menu: false for Normal, true for Grande.
    void setTileSize(bool large);
    bool large() const { return m_large; }

    // ---- The tiles
    // Lays out the tiles (`relayout`: by the scroll box's width, existing tiles moved too).
    void BuildTiles(bool relayout);
    TBoardTile* tile(qint64 key) const { return m_tiles.value(key); }
    int tileCount() const { return static_cast<int>(m_tiles.size()); }
    TBoardTile* selectedTile() const { return m_selected; }
    void selectTile(TBoardTile* tile);
    QScrollArea* scrollBox() const { return m_scroll; }
    QWidget* topBar() const { return m_bar; }
    QMenu* tileMenu() const { return m_menu; }
    // The main window was restored or maximised (AjustaTela).
    void relayoutWanted() { m_relayoutWanted = true; }
    // The main window was resized: lays out again when that is wanted.
    void windowResized(bool minimised, bool maximised);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    // AtualizaInfQuadros was offered or hidden.
    void refreshOfferChanged(bool offered);

private:
    void buildBar(QWidget* page);
    void buildMenu();
    // The size menu's radio entries show the size in use.
    void syncSizeEntries();
    void onApplied(const BoardChanges& changes);
    void destroyTiles();
    void updateTile(TBoardTile* tile, const BoardRow& row);
    void followProfessional();
    void filterChanged();
    void hideOffer();
    void triggerAction(const QString& name);
    int mainWindowWidth() const;

    TDM& m_dm;
    TComponentes& m_controller;
    BoardData m_data;
    CurrentAppointment m_current;
    QWidget* m_page = nullptr;
    QWidget* m_bar = nullptr;
    QDateEdit* m_date = nullptr;
    QCheckBox* m_byProfessional = nullptr;
    QComboBox* m_professional = nullptr;
    QComboBox* m_search = nullptr;
    QToolButton* m_refresh = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_canvas = nullptr;
    QMenu* m_menu = nullptr;
    QTimer* m_timer = nullptr;
    QHash<qint64, TBoardTile*> m_tiles;
    QPointer<TBoardTile> m_selected;
    bool m_large = false;
    bool m_offered = false;
    bool m_destroyWanted = false;
    bool m_tilesComplete = false;
    bool m_relayoutWanted = false;
    bool m_building = false;
};
