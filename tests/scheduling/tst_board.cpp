/*
 * Tests the scheduling board widget against a fresh database per test, seeded with one speciality,
 * one plan, two professionals, two patients and three appointments on kDay. init builds the data
 * module, a controller with the main actions and two counting handlers, a main window and the
 * board on its central page. cleanup tears these down in reverse order and drops the databases.
 * Helpers insert appointments and find tiles and their parts by object name, a prefix plus the
 * appointment key. The tests cover the layout function, tile texts at both sizes, per-tile
 * updates, selection and filtering, menu entries, dialogs, recovery from a failed query and the
 * notice timer.
 */
#include "data/datatestsupport.h"

#include "core/listcomp.h"
#include "core/mainactions.h"
#include "core/scriptedinteraction.h"
#include "core/traduz.h"
#include "data/base.h"
#include "data/dataset.h"
#include "registers/pickdialogs.h"
#include "scheduling/board.h"

#include "support/testmain.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSqlQuery>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QUrlQuery>
#include <QVBoxLayout>

namespace {

// kDay holds the three seeded appointments; kEmptyDay has none and drives the empty-board paths.
const QDate kDay(2021, 3, 10);
const QDate kEmptyDay(2021, 3, 12);

} // namespace

class TestBoard : public QObject {
    Q_OBJECT

    ScriptedInteraction m_script;
    // The board is constructed with references to m_dm and m_controller and lives on a page owned
    // by m_window, so cleanup resets it first.
    std::unique_ptr<TDM> m_dm;
    std::unique_ptr<TComponentes> m_controller;
    std::unique_ptr<QMainWindow> m_window;
    std::unique_ptr<TBoard> m_board;
    // Counts calls to the "ConsultasMarcadas" handler; init sets it back to zero for every test.
    int m_consultations = 0;
    // Counts calls to the "MarcaConsulta" handler, which the empty board's confirmation reaches.
    int m_bookings = 0;

    // Each bound value goes through the dialect's toDatabase first, so a QDate or number is stored
    // the way the engine expects; returns whether ProcessaSQL succeeded.
    bool exec(const QString& sql, const QVariantList& values = {}) {
        QSqlQuery q = m_dm->newQuery();
        QVariantList bound;
        for (const QVariant& v : values)
            bound << m_dm->dialect().toDatabase(v);
        return m_dm->ProcessaSQL(q, sql, true, bound);
    }
    // Every booking gets the same slot, status 'Marcada' and type '000001'; the values list
    // follows the column order, so key lands in AGE_CONTROLE, which is the number that names the
    // tile.
    bool book(qint64 key, const QString& patient, const QString& professional, const QDate& day) {
        return exec("INSERT INTO AGENDACONSULTA (AGE_CODPACIENTE, AGE_CONTROLE, AGE_CODMEDICO, "
                    "AGE_DATACONSULTA, AGE_HORARIO, AGE_CONSULTADO, AGE_STATUS, AGE_CODTIPO) "
                    "VALUES (?, ?, ?, ?, '08:00 a 09:00', 'NAO', 'Marcada', '000001')",
                    {patient, key, professional, day});
    }
    // Searches the whole window by name: for example prefix "DBStatus" and key 2 look for
    // "DBStatus2". The result is null when no such part exists.
    TileItem* part(const char* prefix, qint64 key) {
        return m_window->findChild<TileItem*>(QString::fromLatin1(prefix) + QString::number(key));
    }
    // Yields null once the appointment's tile has been removed, which oneChangeOneTile relies on.
    TBoardTile* panel(qint64 key) {
        return m_window->findChild<TBoardTile*>(QStringLiteral("Panel") + QString::number(key));
    }
    // The board for `day` in a main window of `width` pixels.
    void show(const QDate& day, int width = 780) {
        // Only the width varies; the height stays at 560 in every test.
        m_window->resize(width, 560);
        m_window->show();
        // Geometry is only real once the window is exposed, and the layout reads widths from it.
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        // The top bar fits the main window's design width.
        QCOMPARE(m_window->width(), width);
        // The date is set through the top bar's own editor. The explicit rebuild below still
        // builds the tiles when the editor already held that date, because setDate then emits no
        // change.
        m_board->topBar()->findChild<QDateEdit*>(QStringLiteral("DataQuadros"))->setDate(day);
        m_board->rebuild();
    }

private slots:
    void init() {
        // The scripted interaction records messages and opened documents instead of showing them;
        // it is cleared so each test starts with empty records.
        m_script.clear();
        setInteraction(&m_script);
        TAVORINE_USE_ENGINE_OF_ROW();
        m_dm = std::make_unique<TDM>();
        QVERIFY(m_dm->ConfigDB(freshDatabasePath(QStringLiteral("boardwin.ABS"))));
        QVERIFY(exec("INSERT INTO ESPECIALIDADE (ESP_CODESPECIALIDADE, ESP_ESPECIALIDADE) VALUES "
                     "('000001', 'Fisioterapia Motora')"));
        QVERIFY(exec("INSERT INTO CONVENIO (CON_CODCONVENIO, CON_CONVENIO) VALUES "
                     "('000001', 'Saúde Mais')"));
        QVERIFY(exec("INSERT INTO MEDICO (MED_CODMEDICO, MED_CODESPECIALIDADE, MED_MEDICO) VALUES "
                     "('000001', '000001', 'Ana de Lima'), ('000002', '000001', 'Bruno Costa')"));
        QVERIFY(exec("INSERT INTO PACIENTE (PAC_CODPACIENTE, PAC_CODCONVENIO, PAC_PACIENTE, "
                     "PAC_NOMEBUSCA) VALUES ('000001', '000001', 'Maria de Souza', 'MARIA'), "
                     "('000002', '000001', 'João Pereira', 'JOAO')"));
        // Appointment 1 pairs the first patient with the first professional.
        QVERIFY(book(1, "000001", "000001", kDay));
        // Appointment 2 is the second professional's only appointment, so filtering by that
        // professional leaves one tile.
        QVERIFY(book(2, "000002", "000002", kDay));
        // Appointment 3 gives the second patient a second time slot that day, which the reminder
        // text lists.
        QVERIFY(book(3, "000002", "000001", kDay));

        m_controller = std::make_unique<TComponentes>();
        registerMainActions(*m_controller);
        // "RefreshBoard" is added on top of the registered main actions.
        m_controller->addAction("RefreshBoard", "Atualizar informações");
        m_consultations = 0;
        m_bookings = 0;
        // Handlers only count calls, so tests can check that a double click or a dialog button
        // reached them.
        m_controller->setHandler("ConsultasMarcadas", [this] { ++m_consultations; });
        m_controller->setHandler("MarcaConsulta", [this] { ++m_bookings; });
        m_window = std::make_unique<QMainWindow>();
        auto* page = new QWidget;
        // The page gets its object name before the board is built on it.
        page->setObjectName("Quadros");
        m_window->setCentralWidget(page);
        m_board = std::make_unique<TBoard>(*m_dm, *m_controller, page);
        // Clears the stored settings so the tile size that sizeMenu checks is absent at the start
        // of every test.
        QSettings(QStringLiteral("Tavorine"), QStringLiteral("Tavorine")).clear();
    }
    void cleanup() {
        // Reverse order of construction: the board before the window that owns its page, and both
        // before the controller and data module they refer to.
        m_board.reset();
        m_window.reset();
        m_controller.reset();
        m_dm.reset();
        // The script is a member shared across tests, so it is uninstalled before the next init
        // installs it again.
        setInteraction(nullptr);
        dropTestDatabases();
    }

    // Each row gives the tile count, the tile size, whether to lay out by the scroll box's width,
    // the window and viewport widths, and the expected columns and extra pixels per tile.
    void layout_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("large");
        QTest::addColumn<bool>("byWidth");
        QTest::addColumn<int>("window");
        QTest::addColumn<int>("scroll");
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("extra");
        // A window under 800 pixels keeps 6 columns and no extra width even when laying out by
        // width.
        QTest::newRow("13 under 800: 6, 6, 1") << 13 << false << true << 780 << 760 << 6 << 0;
        // Without byWidth, a 1260-pixel viewport still gets 6 columns.
        QTest::newRow("a rebuild: 6 a line on a wide window")
            << 13 << false << false << 1280 << 1260 << 6 << 0;
        // By the geometry checked below (1-pixel margin, then 126 pixels per normal tile), 7
        // columns take 883 of the 1000 pixels and an 8th would need 1009.
        QTest::newRow("maximised: each tile takes its share")
            << 13 << false << true << 1024 << 1000 << 7 << 14;
        QTest::newRow("Large: 5 a line") << 13 << true << false << 1024 << 1000 << 5 << 0;
        // With Large tiles 152 pixels apart, 6 columns take 913 of 1000 and a 7th would need 1065.
        QTest::newRow("Large by the width") << 13 << true << true << 1024 << 1000 << 6 << 11;
        // No column fits: still one, and nothing divided by zero.
        QTest::newRow("width 0") << 3 << false << true << 900 << 0 << 1 << 0;
        // One normal tile with its margin needs 127 pixels, so 126 is one short and 127 fits
        // exactly; both rows still give one column.
        QTest::newRow("width 126") << 3 << false << true << 900 << 126 << 1 << 0;
        QTest::newRow("width 127") << 3 << false << true << 900 << 127 << 1 << 0;
    }
    // Checks the grid geometry: the first tile sits at (1, 0), every tile grows by extra in both
    // directions, columns are w+1 apart and rows h+1 apart.
    void layout() {
        QFETCH(int, count);
        QFETCH(bool, large);
        QFETCH(bool, byWidth);
        QFETCH(int, window);
        QFETCH(int, scroll);
        QFETCH(int, columns);
        QFETCH(int, extra);
        // The expected rectangles are built from the chosen size plus the expected extra.
        const TileSize& size = large ? LargeTile : NormalTile;
        const BoardLayout l = boardLayout(count, size, byWidth, window, scroll);
        QCOMPARE(l.columns, columns);
        QCOMPARE(l.extra, extra);
        QCOMPARE(int(l.tiles.size()), count);
        const int w = size.width + extra;
        const int h = size.height + extra;
        QCOMPARE(l.tiles[0], QRect(1, 0, w, h));
        // Only with a second row: the last tile of row one is still at y 0 and the next wraps back
        // to x 1.
        if (count > columns) {
            QCOMPARE(l.tiles[size_t(columns - 1)].y(), 0);
            QCOMPARE(l.tiles[size_t(columns)], QRect(1, h + 1, w, h));
        }
        if (columns > 1)
            QCOMPARE(l.tiles[1].x(), 1 + w + 1);
        // With 13 tiles in 6 columns, tile 12 starts the third row alone; at normal size that is y
        // 2*(113+1) = 228.
        if (count == 13 && columns == 6)
            QCOMPARE(l.tiles[12], QRect(1, 2 * (h + 1), w, h));
    }

    void tilesAtBothSizes_data() { addEngineRows(); }
    void tilesAtBothSizes() {
        show(kDay);
        // The three seeded appointments of kDay.
        QCOMPARE(m_board->tileCount(), 3);
        QVERIFY(panel(1) != nullptr);
        // The normal tile size.
        QCOMPARE(panel(1)->size(), QSize(125, 113));
        for (const char* prefix :
             {"DBQuadroUp", "Image", "DBStatus", "DBQuadroDown0", "DBQuadroDown1", "DBQuadroDown2"})
            QVERIFY2(part(prefix, 1) != nullptr, prefix);
        // At normal size only the first word of the patient's name is shown.
        QCOMPARE(part("DBQuadroUp", 1)->text, QStringLiteral("Maria"));
        // The stored status 'Marcada' is shown as 'Agendado', in blue.
        QCOMPARE(part("DBStatus", 1)->text, QStringLiteral("Agendado"));
        QCOMPARE(part("DBStatus", 1)->color, QColor(Qt::blue));
        // The professional line stays hidden at normal size; Large shows it.
        QVERIFY(!part("DBQuadroDown0", 1)->visible);
        QCOMPARE(part("DBQuadroDown1", 1)->text, QStringLiteral("Fisioterapia"));
        QCOMPARE(part("DBQuadroDown2", 1)->text, QStringLiteral("Saúde"));
        // The image hint starts with the status line that BoardData builds.
        QVERIFY(part("Image", 1)->hint.startsWith(QStringLiteral("Estatus: Agendado.\n")));
        QCOMPARE(panel(1)->toolTip(),
                 QStringLiteral("Clique sobre o agendamento para selecioná-lo"));

        // Switching to Large keeps the same tile widgets and lays them out again rather than
        // recreating them.
        TBoardTile* before = panel(1);
        m_board->setTileSize(true);
        QCOMPARE(panel(1), before);
        QCOMPARE(panel(1)->width(), 151);
        // Large shows two words, skipping a second word "de".
        QCOMPARE(part("DBQuadroUp", 1)->text, QStringLiteral("Maria Souza"));
        QVERIFY(part("DBQuadroDown0", 1)->visible);
        QCOMPARE(part("DBQuadroDown0", 1)->text, QStringLiteral("Ana Lima"));
        QCOMPARE(part("DBQuadroDown1", 1)->text, QStringLiteral("Fisioterapia Motora"));
        QCOMPARE(part("DBQuadroDown2", 1)->text, QStringLiteral("Convênio: Saúde"));
        // The parts stay inside the tile and apart from each other.
        const QList<QRect> rects = {part("DBQuadroUp", 1)->rect, part("DBStatus", 1)->rect,
                                    part("DBQuadroDown0", 1)->rect, part("DBQuadroDown1", 1)->rect,
                                    part("DBQuadroDown2", 1)->rect};
        // Every part is checked against the tile's rectangle and against every later part, so any
        // overlap names the pair by index.
        for (int i = 0; i < rects.size(); ++i) {
            QVERIFY(panel(1)->rect().contains(rects[i]));
            for (int j = i + 1; j < rects.size(); ++j)
                QVERIFY2(!rects[i].intersects(rects[j]),
                         qPrintable(QString("%1 %2").arg(i).arg(j)));
        }
        // A rebuild at Large size ends laid out at the Large size again.
        m_board->AtualizaInfQuadros();
        QCOMPARE(panel(1)->width(), 151);
        QCOMPARE(part("DBQuadroUp", 1)->text, QStringLiteral("Maria Souza"));
    }

    // After the window was maximised or restored, a resize lays the tiles out by the scroll
    // box's width, each growing by its share of the spare width, until the next rebuild lays
    // them out 6 to a line again.
    void relayoutByWidth() {
        // Keys 4 to 30 make 30 tiles, enough to overflow 560 pixels and bring up the vertical
        // scrollbar, which narrows the viewport.
        for (int k = 4; k <= 30; ++k)
            QVERIFY(book(k, "000001", "000002", kDay));
        // 1000 pixels is above 800, but a first build does not lay out by width, so tiles keep the
        // normal 125.
        show(kDay, 1000);
        QCOMPARE(panel(1)->width(), 125);
        // Retried because the scrollbar appears only after the layout's events have been
        // processed.
        QTRY_VERIFY(m_board->scrollBox()->verticalScrollBar()->isVisible());
        // A resize alone keeps the layout; one after a restore or maximise lays out again.
        m_window->resize(1010, 560);
        // Lets the resize events run before checking that nothing changed.
        QTest::qWait(50);
        QCOMPARE(panel(1)->width(), 125);
        // Marks the next resize as following a maximise or restore.
        m_board->relayoutWanted();
        m_window->resize(1100, 560);
        // Waits until the scroll box has followed the central widget's new width.
        QTRY_COMPARE(m_board->scrollBox()->width(), m_window->centralWidget()->width());
        // The expected layout comes from the same function with the live viewport width, so the
        // scrollbar's width is never hard-coded.
        const BoardLayout expected = boardLayout(30, NormalTile, true, m_window->width(),
                                                 m_board->scrollBox()->viewport()->width());
        // Makes sure there is spare width, so the width check below can fail.
        QVERIFY(expected.extra > 0);
        QTRY_COMPARE(panel(1)->width(), 125 + expected.extra);
        QCOMPARE(panel(2)->geometry(), expected.tiles[1]);
        // A rebuild returns to the fixed layout at the normal width.
        m_board->AtualizaInfQuadros();
        QCOMPARE(panel(1)->width(), 125);
    }

    void thirteenTiles_data() { addEngineRows(); }
    // At 780 pixels, below 800, the board puts 6 tiles to a line.
    void thirteenTiles() {
        for (int k = 4; k <= 13; ++k)
            QVERIFY(book(k, "000001", "000002", kDay));
        show(kDay, 780);
        QCOMPARE(m_board->tileCount(), 13);
        // Counts tiles per line by grouping consecutive equal y values in key order; top starts at
        // -1 so the first tile always opens a line.
        QList<int> lines;
        int top = -1;
        for (qint64 k = 1; k <= 13; ++k) {
            if (panel(k)->y() != top) {
                top = panel(k)->y();
                lines << 0;
            }
            ++lines.last();
        }
        QCOMPARE(lines, (QList<int>{6, 6, 1}));
    }

    // A status changed elsewhere rewrites that tile alone; the others are the same widgets,
    // untouched.
    void oneChangeOneTile_data() { addEngineRows(); }
    void oneChangeOneTile() {
        show(kDay);
        QHash<qint64, TBoardTile*> tiles;
        // Snapshots each tile's update counter, so the check below shows which tiles were
        // rewritten.
        QHash<qint64, int> updates;
        for (qint64 k = 1; k <= 3; ++k) {
            tiles[k] = panel(k);
            updates[k] = panel(k)->updates();
        }
        QVERIFY(exec("UPDATE AGENDACONSULTA SET AGE_STATUS = 'Cancelada' WHERE AGE_CONTROLE = 2"));
        // After reopening, each key keeps the same widget and only tile 2's counter rises by one.
        m_board->reopen();
        for (qint64 k = 1; k <= 3; ++k) {
            QCOMPARE(panel(k), tiles[k]);
            QCOMPARE(panel(k)->updates(), updates[k] + (k == 2 ? 1 : 0));
        }
        // 'Cancelada' is shown as 'Cancelado' in red with picture 2.
        QCOMPARE(part("DBStatus", 2)->text, QStringLiteral("Cancelado"));
        QCOMPARE(part("DBStatus", 2)->color, QColor(Qt::red));
        QCOMPARE(part("Image", 2)->picture, 2);

        // A deleted appointment's tile goes; the refresh button sees it too.
        QVERIFY(exec("DELETE FROM AGENDACONSULTA WHERE AGE_CONTROLE = 3"));
        // refresh also drops the tile of an appointment deleted in the database.
        m_board->refresh();
        QVERIFY(panel(3) == nullptr);
        QCOMPARE(m_board->tileCount(), 2);
    }

    void selectionAndDoubleClick_data() { addEngineRows(); }
    void selectionAndDoubleClick() {
        show(kDay);
        // Tile 3 belongs to the second patient.
        QTest::mouseClick(panel(3), Qt::LeftButton);
        QCOMPARE(m_board->selectedTile(), panel(3));
        QVERIFY(panel(3)->isSelected());
        QVERIFY(!panel(1)->isSelected());
        QCOMPARE(m_board->currentAppointment().value("AGE_CODPACIENTE")->toString(),
                 QStringLiteral("000002"));
        // The filter is off: the professional box follows the selected appointment.
        auto* professional = m_board->topBar()->findChild<QComboBox*>("Profissional");
        // Appointment 3 is with the first professional, so the box shows that name and stays
        // disabled while the filter is off.
        QCOMPARE(professional->currentText(), QStringLiteral("Ana de Lima"));
        QVERIFY(!professional->isEnabled());
        // A double click runs the "ConsultasMarcadas" handler once and makes appointment 2 the
        // current one.
        QTest::mouseDClick(panel(2), Qt::LeftButton);
        QCOMPARE(m_consultations, 1);
        QCOMPARE(m_board->data().currentKey(), qint64(2));
        // Ticking the filter with a professional chosen filters the board.
        professional->setCurrentIndex(1); // Bruno Costa
        // Ticking the box enables it and filters to that professional, whose only appointment is
        // 2.
        m_board->topBar()->findChild<QCheckBox*>("PorProfissional")->click();
        QVERIFY(professional->isEnabled());
        QCOMPARE(m_board->tileCount(), 1);
        QVERIFY(panel(2) != nullptr);
    }

    // "Lembrete por WhatsApp" of the tile menu: the selected tile's patient's address opened
    // through the interaction service; no valid mobile number, the message and nothing opened.
    void whatsAppEntry_data() { addEngineRows(); }
    void whatsAppEntry() {
        // Only the second patient gets a mobile number; the first patient is left without one for
        // the failure case.
        QVERIFY(exec("UPDATE PACIENTE SET PAC_CELULAR = '+55 11 98765-4321' WHERE "
                     "PAC_CODPACIENTE = '000002'"));
        show(kDay);
        auto* entry = m_window->findChild<QAction*>("LembreteWhatsApp");
        QVERIFY(entry != nullptr);
        QCOMPARE(entry->text(), QStringLiteral("Lembrete por WhatsApp"));
        // Tile 3 is the second patient's.
        QTest::mouseClick(panel(3), Qt::LeftButton);
        entry->trigger();
        // The scripted interaction records the link instead of opening it.
        QCOMPARE(m_script.openedDocuments().size(), 1);
        // StrictMode makes a malformed link fail to parse, so the host and path checks below would
        // fail too.
        const QUrl url(m_script.openedDocuments().first(), QUrl::StrictMode);
        QCOMPARE(url.host(), QStringLiteral("wa.me"));
        // Only digits remain: '+', spaces and the hyphen of "+55 11 98765-4321" are dropped,
        // giving 5511987654321.
        QCOMPARE(url.path(), QStringLiteral("/5511987654321"));
        const QString text = QUrlQuery(url).queryItemValue("text", QUrl::FullyDecoded);
        QVERIFY2(text.startsWith(QStringLiteral("Olá, João Pereira!")), qPrintable(text));
        // Both of the patient's times that day, with their professionals.
        QVERIFY(text.contains(QStringLiteral("08:00 a 09:00 - Bruno Costa\n08:00 a 09:00 - "
                                             "Ana de Lima")));
        // A successful reminder asks nothing.
        QVERIFY(m_script.asked().isEmpty());

        // Tile 1's patient has no mobile, so nothing more is opened and exactly one message is
        // shown.
        QTest::mouseClick(panel(1), Qt::LeftButton);
        entry->trigger();
        QCOMPARE(m_script.openedDocuments().size(), 1);
        QCOMPARE(m_script.asked().size(), 1);
        QCOMPARE(m_script.asked().first().message.text,
                 QStringLiteral("O paciente não possui um número de celular válido!"));
    }

    // Ticking the filter with an empty professional box shows everyone's appointments.
    void filterWithAnEmptyBox() {
        // An empty day has no appointment to select, so the professional box stays empty.
        show(kEmptyDay);
        auto* professional = m_board->topBar()->findChild<QComboBox*>("Profissional");
        QVERIFY(professional->currentText().isEmpty());
        m_board->topBar()->findChild<QCheckBox*>("PorProfissional")->click();
        // The filter is ticked, but the stored professional is empty, so no professional restricts
        // the query.
        QVERIFY(m_board->data().professional().isEmpty());
        // Changing the date through the editor alone rebuilds the board; all three appointments
        // show.
        m_board->topBar()->findChild<QDateEdit*>("DataQuadros")->setDate(kDay);
        QCOMPARE(m_board->tileCount(), 3);
    }

    void hints() {
        // The top bar exists from construction, so no show is needed.
        QWidget* bar = m_board->topBar();
        QCOMPARE(bar->findChild<QCheckBox*>("PorProfissional")->toolTip(),
                 QStringLiteral("Se marcada, esta opção lhe permite filtrar os agendamentos\npor "
                                "um profissional pré-selecionado!"));
        QCOMPARE(bar->findChild<QComboBox*>("Profissional")->toolTip(),
                 QStringLiteral("Selecione aqui o profissional e os agendamentos\nrelacionados a "
                                "ele serão exibidos."));
        QCOMPARE(bar->findChild<QComboBox*>("Atendimento")->toolTip(),
                 QStringLiteral("Selecione aqui o registro de agendamento"));
        QCOMPARE(bar->findChild<QToolButton*>("AtualizaQuadros")->toolTip(),
                 QStringLiteral("Atualizar informações dos agendamentos"));
        QCOMPARE(bar->findChild<QLabel*>("Legenda2")->toolTip(),
                 QStringLiteral("Esta imagem indica que o agendamento foi cancelado"));
        // The refresh entry stays hidden until a refresh is offered, as noticeTimer shows.
        QVERIFY(!m_controller->action("AtualizaInfQuadros")->isVisible());
    }

    void emptyBoardAsksToBook_data() { addEngineRows(); }
    void emptyBoardAsksToBook() {
        // An empty day, so there are no tiles at all.
        show(kEmptyDay);
        QCOMPARE(m_board->tileCount(), 0);
        // The answer is queued before the call so the confirmation gets it.
        m_script.answerMessage(mrYes);
        m_board->AgendamentosExecute();
        QCOMPARE(m_script.asked().size(), 1);
        QCOMPARE(m_script.asked().first().message.text,
                 QStringLiteral("Atenção, antes de ter acesso a este recurso, é necessário "
                                "cadastrar agendamentos. Deseja cadastrá-los agora?"));
        QCOMPARE(m_script.asked().first().message.kind, mtConfirmation);
        // Answering yes ran the "MarcaConsulta" handler once.
        QCOMPARE(m_bookings, 1);
    }

    void receptionList_data() { addEngineRows(); }
    void receptionList() {
        // Appointment 3 becomes attended, so its row's colour differs from the other two.
        QVERIFY(exec("UPDATE AGENDACONSULTA SET AGE_STATUS = 'Atendida' WHERE AGE_CONTROLE = 3"));
        show(kDay);
        QStringList buttons;
        QList<QColor> colours;
        int rows = 0;
        // AgendamentosExecute blocks in the dialog's modal loop, so a zero timer is how the test
        // runs inside that loop to inspect the dialog and close it.
        QTimer::singleShot(0, this, [&] {
            auto* dialog = qobject_cast<TPickDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog != nullptr);
            QCOMPARE(dialog->windowTitle(), QStringLiteral("Agendamentos"));
            for (QPushButton* b : dialog->findChildren<QPushButton*>())
                buttons << b->text();
            QAbstractItemModel* model = dialog->grid()->model();
            rows = model->rowCount();
            for (int r = 0; r < rows; ++r)
                colours << model->index(r, 0).data(Qt::BackgroundRole).value<QBrush>().color();
            QCOMPARE(model->headerData(3, Qt::Horizontal).toString(),
                     QStringLiteral("Nome do(a) Profissional"));
            // This button runs the "ConsultasMarcadas" handler, counted below.
            dialog->findChild<QPushButton*>("UserButton2")->click();
            // Rejecting ends the modal loop so AgendamentosExecute returns to the checks below.
            dialog->reject();
        });
        m_board->AgendamentosExecute();
        QCOMPARE(rows, 3);
        QVERIFY(buttons.contains("Agendar") && buttons.contains("Atender"));
        // The two booked appointments share one background and the attended one, listed last, has
        // another.
        QCOMPARE(colours, (QList<QColor>{QColor(255, 221, 187), QColor(255, 221, 187),
                                         QColor(159, 255, 159)}));
        QCOMPARE(m_consultations, 1);
    }

    void sizeMenu_data() {
        QTest::addColumn<bool>("allowed");
        QTest::newRow("refused") << false;
        QTest::newRow("allowed") << true;
    }
    // The hook decides whether resizing tiles is allowed: a refusal calls userNotAut once and
    // changes, logs and stores nothing.
    void sizeMenu() {
        QFETCH(bool, allowed);
        show(kDay);
        int refusals = 0;
        QStringList logged;
        // The hooks are replaced after show, so the first build never consults them.
        m_board->hooks.sizeMenuAllowed = [allowed] {
            return allowed;
        };
        m_board->hooks.userNotAut = [&] {
            ++refusals;
        };
        m_dm->LogAccess = [&](const QString& item, const QString& menu) {
            logged << item + "|" + menu;
        };
        m_board->setTileSize(true);
        QCOMPARE(refusals, allowed ? 0 : 1);
        QCOMPARE(m_board->large(), allowed);
        // At least 151 pixels means the Large size took effect.
        QCOMPARE(panel(1)->width() >= 151, allowed);
        QCOMPARE(logged, allowed ? QStringList{"Customização dos Ícones dos quartos|Configurações"}
                                 : QStringList{});
        QSettings s(QStringLiteral("Tavorine"), QStringLiteral("Tavorine"));
        // An allowed change stores 1; a refusal leaves the key absent, which holds because init
        // clears the settings.
        QCOMPARE(s.value("Config/RoomIconSize"), allowed ? QVariant(1) : QVariant());
    }

    // A board whose query fails keeps its tiles, and the window comes back.
    void failedRebuildKeepsTiles_data() { addEngineRows(); }
    void failedRebuildKeepsTiles() {
        show(kDay);
        TBoardTile* first = panel(1);
        int errors = 0;
        // Counts reported errors instead of letting them reach the interaction.
        m_dm->ReportError = [&](std::exception_ptr) {
            ++errors;
        };
        // Swaps in a query that fails on every engine.
        m_board->data().QryQuadros().setSql("SELECT * FROM NO_SUCH_TABLE");
        m_board->AtualizaInfQuadros();
        QCOMPARE(errors, 1);
        // The old tile widgets stay after the failure.
        QCOMPARE(panel(1), first);
        QCOMPARE(m_board->tileCount(), 3);
    }

    // Another workstation's change: the timer refreshes, or the rebuild is offered while other
    // windows are open.
    void noticeTimer_data() { addEngineRows(); }
    void noticeTimer() {
        show(kDay);
        bool others = true;
        // The hook says whether other windows are open; the test switches it between the two
        // notices.
        m_board->hooks.otherWindowsOpen = [&] {
            return others;
        };
        QVERIFY(exec("UPDATE AGENDACONSULTA SET AGE_STATUS = 'Atendida' WHERE AGE_CONTROLE = 1"));
        // With other windows open, a notice only offers the rebuild and shows its entry; the tile
        // keeps its old status.
        m_board->noticeArrived();
        QVERIFY(m_board->refreshOffered());
        QVERIFY(m_controller->action("AtualizaInfQuadros")->isVisible());
        QCOMPARE(part("DBStatus", 1)->text, QStringLiteral("Agendado"));
        others = false;
        // Without other windows, the notice starts the timer with an interval under a second
        // instead.
        m_board->noticeArrived();
        QVERIFY(m_board->TimerInfQuadros()->isActive());
        QVERIFY(m_board->TimerInfQuadros()->interval() < 1000);
        // Waits for the timer's refresh: 'Atendida' is shown as 'Concluído'.
        QTRY_COMPARE(part("DBStatus", 1)->text, QStringLiteral("Concluído"));
        // The refresh withdraws the offer and hides the entry again.
        QVERIFY(!m_board->refreshOffered());
        QVERIFY(!m_controller->action("AtualizaInfQuadros")->isVisible());
    }
};

TAVORINE_TEST_MAIN(TestBoard)
#include "tst_board.moc"
