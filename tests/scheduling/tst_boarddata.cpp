/*
 * Tests BoardData, the non-widget half of the board: it queries a date's appointments, optionally
 * for one professional, and keeps them as rows in MQuadros. On each reopen it compares the result
 * with a snapshot of the previous keys, reports edited, appended and removed keys through
 * lastChanges, and emits applied once. Each test gets a fresh database seeded by clinic(). The
 * tests also cover the status-dependent picture and hint, the word helpers, restoring the window
 * and notices after a failed reopen, selection across refreshes, and how CurrentAppointment picks
 * among its providers.
 */
#include "data/datatestsupport.h"

#include "core/scriptedinteraction.h"
#include "data/base.h"
#include "data/dataset.h"
#include "scheduling/boarddata.h"

#include "support/testmain.h"

#include <QSignalSpy>
#include <QSqlQuery>

namespace {

// kDay holds appointments 1 to 3; kOtherDay holds only 4.
const QDate kDay(2021, 3, 10);
const QDate kOtherDay(2021, 3, 11);

// The change made between the two reopens of comparison.
enum class Step { Nothing, StatusChanged, Booked, Deleted, Filtered, OtherDate, SlotChanged };

// Converts to QList so QCOMPARE can match it against the data columns.
QList<qint64> keys(const std::vector<qint64>& v) {
    return QList<qint64>(v.begin(), v.end());
}

// Keys in MQuadros' row order, which is the order the tiles follow.
QList<qint64> order(BoardData& board) {
    QList<qint64> out;
    for (const BoardRow& r : board.MQuadros().rows())
        out << r.AGE_CONTROLE;
    return out;
}

} // namespace

// Needed so Step can be a QTest data column.
Q_DECLARE_METATYPE(Step)

class TestBoardData : public QObject {
    Q_OBJECT

    ScriptedInteraction m_script;
    std::unique_ptr<TDM> m_dm;

    // Dates and numbers are converted by the dialect before binding; returns whether ProcessaSQL
    // succeeded.
    bool exec(const QString& sql, const QVariantList& values = {}) {
        QSqlQuery q = m_dm->newQuery();
        QVariantList bound;
        for (const QVariant& v : values)
            bound << m_dm->dialect().toDatabase(v);
        return m_dm->ProcessaSQL(q, sql, true, bound);
    }
    // Same insert as in the board tests, with the status as a parameter for the status tests.
    bool book(qint64 key, const QString& patient, const QString& professional, const QDate& day,
              const QString& status = QStringLiteral("Marcada")) {
        return exec("INSERT INTO AGENDACONSULTA (AGE_CODPACIENTE, AGE_CONTROLE, AGE_CODMEDICO, "
                    "AGE_DATACONSULTA, AGE_HORARIO, AGE_CONSULTADO, AGE_STATUS, AGE_CODTIPO) "
                    "VALUES (?, ?, ?, ?, '08:00 a 09:00', 'NAO', ?, '000001')",
                    {patient, key, professional, day, status});
    }
    // Two specialities and plans, two professionals, three patients; appointments 1 to 3 on
    // kDay (1 and 3 with the first professional), 4 on kOtherDay.
    void clinic() {
        // The second professional belongs to the second speciality and the second patient uses the
        // second plan, so appointment 2 reaches both rows that deletedPlanOrSpecialityStays
        // deletes.
        QVERIFY(exec("INSERT INTO ESPECIALIDADE (ESP_CODESPECIALIDADE, ESP_ESPECIALIDADE) VALUES "
                     "('000001', 'Fisioterapia Motora'), ('000002', 'Psicologia')"));
        QVERIFY(exec("INSERT INTO CONVENIO (CON_CODCONVENIO, CON_CONVENIO) VALUES "
                     "('000001', 'Particular'), ('000002', 'Saúde Mais')"));
        QVERIFY(exec("INSERT INTO MEDICO (MED_CODMEDICO, MED_CODESPECIALIDADE, MED_MEDICO) VALUES "
                     "('000001', '000001', 'Ana de Lima'), ('000002', '000002', 'Bruno Costa')"));
        // One statement reused with bound values for each patient.
        const QString patient = "INSERT INTO PACIENTE (PAC_CODPACIENTE, PAC_CODCONVENIO, "
                                "PAC_PACIENTE, PAC_NOMEBUSCA) VALUES (?, ?, ?, ?)";
        QVERIFY(exec(patient, {"000001", "000001", "Maria de Souza", "MARIA DE SOUZA"}));
        QVERIFY(exec(patient, {"000002", "000002", "João Pereira", "JOAO PEREIRA"}));
        QVERIFY(exec(patient, {"000003", "000001", "Carla Dias", "CARLA DIAS"}));
        QVERIFY(book(1, "000001", "000001", kDay));
        QVERIFY(book(2, "000002", "000002", kDay));
        QVERIFY(book(3, "000003", "000001", kDay));
        QVERIFY(book(4, "000001", "000002", kOtherDay));
    }

private slots:
    void init() {
        m_script.clear();
        setInteraction(&m_script);
        TAVORINE_USE_ENGINE_OF_ROW();
        m_dm = std::make_unique<TDM>();
        QVERIFY(m_dm->ConfigDB(freshDatabasePath(QStringLiteral("board.ABS"))));
        clinic();
    }
    void cleanup() {
        m_dm.reset();
        setInteraction(nullptr);
        dropTestDatabases();
    }

    // Each row gives the change and the keys expected as edited, appended and removed, then the
    // final tile order.
    void comparison_data() {
        QTest::addColumn<Step>("step");
        QTest::addColumn<QList<qint64>>("edited");
        QTest::addColumn<QList<qint64>>("appended");
        QTest::addColumn<QList<qint64>>("removed");
        QTest::addColumn<QList<qint64>>("tiles");
        using L = QList<qint64>;
        for (const QString& e : testEngines()) {
            engineRow(e, "nothing changed") << Step::Nothing << L{} << L{} << L{} << L{1, 2, 3};
            engineRow(e, "one status changed")
                << Step::StatusChanged << L{2} << L{} << L{} << L{1, 2, 3};
            engineRow(e, "one slot changed")
                << Step::SlotChanged << L{3} << L{} << L{} << L{1, 2, 3};
            // A new booking on the same day is appended after the existing rows.
            engineRow(e, "booked goes last") << Step::Booked << L{} << L{5} << L{} << L{1, 2, 3, 5};
            engineRow(e, "deleted goes") << Step::Deleted << L{} << L{} << L{2} << L{1, 3};
            // The first professional has appointments 1 and 3, so filtering removes 2.
            engineRow(e, "filtered by professional")
                << Step::Filtered << L{} << L{} << L{2} << L{1, 3};
            // Switching date removes all three and appends 4.
            engineRow(e, "another date") << Step::OtherDate << L{} << L{4} << L{1, 2, 3} << L{4};
        }
    }
    void comparison() {
        QFETCH(Step, step);
        QFETCH(QList<qint64>, edited);
        QFETCH(QList<qint64>, appended);
        QFETCH(QList<qint64>, removed);
        QFETCH(QList<qint64>, tiles);
        BoardData board(*m_dm);
        board.setQuery(kDay);
        // The first reopen has no snapshot, so all three keys count as appended.
        QVERIFY(board.reopen());
        QCOMPARE(order(board), (QList<qint64>{1, 2, 3}));
        QCOMPARE(keys(board.lastChanges().appended), (QList<qint64>{1, 2, 3}));
        // A copy of row 1 taken before the change, for the untouched-row check.
        const BoardRow untouched = board.MQuadros().rows()[0];

        switch (step) {
        case Step::Nothing:
            break;
        case Step::StatusChanged:
            QVERIFY(
                exec("UPDATE AGENDACONSULTA SET AGE_STATUS = 'Atendida' WHERE AGE_CONTROLE = 2"));
            break;
        case Step::SlotChanged:
            QVERIFY(exec("UPDATE AGENDACONSULTA SET AGE_HORARIO = '10:00 a 11:00' WHERE "
                         "AGE_CONTROLE = 3"));
            break;
        case Step::Booked:
            QVERIFY(book(5, "000002", "000001", kDay));
            break;
        case Step::Deleted:
            QVERIFY(exec("DELETE FROM AGENDACONSULTA WHERE AGE_CONTROLE = 2"));
            break;
        case Step::Filtered:
            board.setQuery(kDay, "000001");
            break;
        case Step::OtherDate:
            board.setQuery(kOtherDay);
            break;
        }
        // Created after the first reopen, so it counts only the second.
        QSignalSpy applied(&board, &BoardData::applied);
        QVERIFY(board.reopen());
        QCOMPARE(applied.count(), 1);
        QCOMPARE(keys(board.lastChanges().edited), edited);
        QCOMPARE(keys(board.lastChanges().appended), appended);
        QCOMPARE(keys(board.lastChanges().removed), removed);
        QCOMPARE(order(board), tiles);
        // QuadrosUP is expected empty after every reopen.
        QVERIFY(board.QuadrosUP().empty());
        // The snapshot now equals the final order, ready for the next comparison.
        QCOMPARE(keys(board.snapshotKeys()), tiles);
        // A row nobody touched is the same row.
        if (tiles.contains(1)) {
            const BoardRow& first = board.MQuadros().rows()[0];
            QCOMPARE(first.AGE_STATUS, untouched.AGE_STATUS);
            QCOMPARE(first.ImageHint, untouched.ImageHint);
        }
        if (step == Step::StatusChanged) {
            const BoardRow& changed = board.MQuadros().rows()[1];
            // 'Atendida' sets picture 1.
            QCOMPARE(changed.AGE_STATUS, QStringLiteral("Atendida"));
            QCOMPARE(changed.ImagePicture, 1);
        }
    }

    // The refresh that forgets the snapshot still sees an appointment deleted meanwhile.
    void forgottenSnapshotFindsVanished_data() { addEngineRows(); }
    void forgottenSnapshotFindsVanished() {
        BoardData board(*m_dm);
        board.setQuery(kDay);
        QVERIFY(board.reopen());
        QVERIFY(exec("DELETE FROM AGENDACONSULTA WHERE AGE_CONTROLE = 3"));
        // With the snapshot forgotten, the reopen still reports 3 as removed and counts 1 and 2 as
        // edited rather than appended.
        board.forgetSnapshot();
        QVERIFY(board.reopen());
        QCOMPARE(order(board), (QList<qint64>{1, 2}));
        QCOMPARE(keys(board.lastChanges().removed), (QList<qint64>{3}));
        // Every appointment counted as changed: the others were rewritten, in place.
        QCOMPARE(keys(board.lastChanges().edited), (QList<qint64>{1, 2}));

        // And with a date change after a forgotten snapshot, no tile of the old date stays.
        board.forgetSnapshot();
        // The new date's only appointment is 4.
        board.setQuery(kOtherDay);
        QVERIFY(board.reopen());
        QCOMPARE(order(board), (QList<qint64>{4}));
    }

    // A deleted speciality or plan keeps the appointment on the board, with empty texts.
    void deletedPlanOrSpecialityStays_data() { addEngineRows(); }
    void deletedPlanOrSpecialityStays() {
        // These are the plan and speciality that appointment 2 reaches through its patient and
        // professional.
        QVERIFY(exec("DELETE FROM CONVENIO WHERE CON_CODCONVENIO = '000002'"));
        QVERIFY(exec("DELETE FROM ESPECIALIDADE WHERE ESP_CODESPECIALIDADE = '000002'"));
        BoardData board(*m_dm);
        board.setQuery(kDay);
        QVERIFY(board.reopen());
        QCOMPARE(order(board), (QList<qint64>{1, 2, 3}));
        // Row 1 is appointment 2, whose plan and speciality were deleted.
        const BoardRow& orphan = board.MQuadros().rows()[1];
        QCOMPARE(orphan.PAC_PACIENTE, QStringLiteral("João Pereira"));
        QCOMPARE(orphan.MED_MEDICO, QStringLiteral("Bruno Costa"));
        QVERIFY(orphan.CON_CONVENIO.isEmpty());
        QVERIFY(orphan.ESP_ESPECIALIDADE.isEmpty());
        // The hint keeps the plan line with nothing between the label and the period.
        QVERIFY(orphan.ImageHint.contains(QStringLiteral("\nConvênio: .\n")));
        // The professional can still be chosen in the filter.
        board.QryProf().Open();
        QVERIFY(board.QryProf().Locate(QStringLiteral("MED_CODMEDICO"), QStringLiteral("000002")));
        QCOMPARE(board.QryProf().RecordCount(), 2);
    }

    // Each row gives the stored status, the expected picture index, the hint's first line and the
    // text shown on the tile.
    void imageHint_data() {
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("picture");
        QTest::addColumn<QString>("firstLine");
        QTest::addColumn<QString>("shown");
        for (const QString& e : testEngines()) {
            // Only this first line ends with a period.
            engineRow(e, "booked") << "Marcada" << 0 << "Estatus: Agendado."
                                   << "Agendado";
            engineRow(e, "attended") << "Atendida" << 1 << "Estatus: Concluído"
                                     << "Concluído";
            engineRow(e, "cancelled") << "Cancelada" << 2 << "Estatus: Cancelado"
                                      << "Cancelado";
            // Any other status leaves the picture of the row as it was (a new row: 0).
            engineRow(e, "other") << "Remarcada" << 0 << ""
                                  << "Remarcada";
        }
    }
    // The hint is the status line followed by fixed lines built from the row; kDay, 2021-03-10,
    // appears as 10/03/2021.
    void imageHint() {
        QFETCH(QString, status);
        QFETCH(int, picture);
        QFETCH(QString, firstLine);
        QFETCH(QString, shown);
        QVERIFY(exec("UPDATE AGENDACONSULTA SET AGE_STATUS = ? WHERE AGE_CONTROLE = 1", {status}));
        BoardData board(*m_dm);
        board.setQuery(kDay);
        QVERIFY(board.reopen());
        const BoardRow& row = board.MQuadros().rows()[0];
        QCOMPARE(row.ImagePicture, picture);
        QCOMPARE(boardstatus::shown(row.AGE_STATUS), shown);
        QCOMPARE(row.ImageHint,
                 firstLine + QStringLiteral("\n"
                                            "Data do Atendimento: 10/03/2021.\n"
                                            "Horário do Atendimento: 08:00 a 09:00.\n"
                                            "Cliente/Paciente: Maria de Souza.\n"
                                            "Profissional: Ana de Lima.\n"
                                            "Especialidade: Fisioterapia Motora.\n"
                                            "Convênio: Particular.\n"
                                            "\n"
                                            "Dê um duplo clique sobre o ícone do\n"
                                            "agendamento para visualizar os dados!"));
        // UpHint holds the full patient name; the two lower hints stay empty here.
        QCOMPARE(row.UpHint, QStringLiteral("Maria de Souza"));
        QVERIFY(row.Down1Hint.isEmpty() && row.Down2Hint.isEmpty());
    }

    // An unknown status keeps the picture the row had.
    void unknownStatusKeepsPicture_data() { addEngineRows(); }
    void unknownStatusKeepsPicture() {
        // The first reopen sets picture 2 from 'Cancelada'.
        QVERIFY(exec("UPDATE AGENDACONSULTA SET AGE_STATUS = 'Cancelada' WHERE AGE_CONTROLE = 1"));
        BoardData board(*m_dm);
        board.setQuery(kDay);
        QVERIFY(board.reopen());
        QVERIFY(exec("UPDATE AGENDACONSULTA SET AGE_STATUS = 'Outro' WHERE AGE_CONTROLE = 1"));
        QVERIFY(board.reopen());
        // 'Outro' has no picture of its own, so the row keeps 2, and its hint starts with an empty
        // status line.
        QCOMPARE(board.MQuadros().rows()[0].ImagePicture, 2);
        QVERIFY(board.MQuadros().rows()[0].ImageHint.startsWith(QLatin1Char('\n')));
    }

    // Normal size keeps the first word; Large keeps two words, skipping a second word "de" in
    // either case when a third word follows.
    void words_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("normal");
        QTest::addColumn<QString>("large");
        QTest::newRow("second word de") << "Maria de Souza"
                                        << "Maria"
                                        << "Maria Souza";
        QTest::newRow("second word DE") << "Ana DE Lima"
                                        << "Ana"
                                        << "Ana Lima";
        QTest::newRow("two words") << "Bruno Costa Neto"
                                   << "Bruno"
                                   << "Bruno Costa";
        QTest::newRow("one word") << "Maria"
                                  << "Maria"
                                  << "Maria";
        // With no third word after "de", Large shows the first word alone.
        QTest::newRow("de without a third") << "Maria de"
                                            << "Maria"
                                            << "Maria";
        QTest::newRow("empty") << ""
                               << ""
                               << "";
    }
    void words() {
        QFETCH(QString, name);
        QFETCH(QString, normal);
        QFETCH(QString, large);
        QCOMPARE(tileWords(name, false), normal);
        QCOMPARE(tileWords(name, true), large);
    }

    // Words are numbered from 1; a number past the last word gives back the whole text, so a
    // one-word text gives itself for any number.
    void palavra_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("word");
        QTest::newRow("first") << "Maria de Souza" << 1 << "Maria";
        QTest::newRow("third") << "Maria de Souza" << 3 << "Souza";
        QTest::newRow("past the end: the whole text") << "Maria de Souza" << 4 << "Maria de Souza";
        QTest::newRow("one word") << "Maria" << 2 << "Maria";
    }
    void palavra() {
        QFETCH(QString, text);
        QFETCH(int, number);
        QFETCH(QString, word);
        QCOMPARE(Palavra(text, number), word);
    }

    // A failed reopen gives the main window and the notices back, reports the error and keeps
    // the rows.
    void failedReopenRestores_data() { addEngineRows(); }
    void failedReopenRestores() {
        QList<bool> enables;
        int starts = 0;
        int stops = 0;
        int errors = 0;
        // The window counts as present, so the enable and disable hooks are called.
        m_dm->MainWindowPresent = [] {
            return true;
        };
        m_dm->EnableMainWindow = [&](bool on) {
            enables << on;
        };
        m_dm->StartNotices = [&] {
            ++starts;
        };
        m_dm->StopNotices = [&] {
            ++stops;
        };
        m_dm->ReportError = [&](std::exception_ptr) {
            ++errors;
        };
        BoardData board(*m_dm);
        board.setQuery(kDay);
        QVERIFY(board.reopen());
        // A successful reopen disables the window and re-enables it once, and starts the notices
        // once.
        QCOMPARE(enables, (QList<bool>{false, true}));
        QCOMPARE(starts, 1);

        enables.clear();
        // A failing query with a bound value.
        board.QryQuadros().setSql(QStringLiteral("SELECT * FROM NO_SUCH_TABLE WHERE 1 = ?"), {1});
        QVERIFY(!board.reopen());
        QCOMPARE(errors, 1);
        QCOMPARE(enables, (QList<bool>{false, true}));
        // The counts are cumulative: one stop and one start for each of the two reopens, so the
        // failed one also restarted the notices.
        QCOMPARE(stops, 2);
        QCOMPARE(starts, 2);
        // The failed query stays inactive while the rows from the earlier reopen are kept.
        QVERIFY(!board.QryQuadros().Active());
        QCOMPARE(order(board), (QList<qint64>{1, 2, 3}));
    }

    void currentAppointment_data() { addEngineRows(); }
    void currentAppointment() {
        BoardData board(*m_dm);
        board.setQuery(kDay);
        QVERIFY(board.reopen());
        // After a reopen the first row is current.
        QCOMPARE(board.currentKey(), qint64(1));
        QVERIFY(board.select(3));
        // Key 4 is on another date, so it is not on this board and cannot be selected.
        QVERIFY(!board.select(4));
        QCOMPARE(board.current()->AGE_CODPACIENTE, QStringLiteral("000003"));
        // The selection survives a refresh; when its appointment goes, the first is selected.
        QVERIFY(board.reopen());
        // The selection survives a refresh.
        QCOMPARE(board.currentKey(), qint64(3));
        QVERIFY(exec("DELETE FROM AGENDACONSULTA WHERE AGE_CONTROLE = 3"));
        QVERIFY(board.reopen());
        // With the selected appointment deleted, the first row becomes current again.
        QCOMPARE(board.currentKey(), qint64(1));

        CurrentAppointment current;
        // Without any provider there is no value.
        QVERIFY(!current.value("AGE_CONTROLE"));
        // A provider pairs an is-active test with a field getter; this one reads the board's
        // current row and has nothing when no row is selected.
        current.setProvider(CurrentAppointment::Board,
                            {[] { return true; },
                             [&board](const QString& f) -> std::optional<QVariant> {
                                 if (board.current() == nullptr)
                                     return std::nullopt;
                                 return board.current()->field(f);
                             }});
        QCOMPARE(current.value("MED_MEDICO")->toString(), QStringLiteral("Ana de Lima"));
        QCOMPARE(current.value("AGE_DATACONSULTA")->toDate(), kDay);
        bool bookingOpen = true;
        current.setProvider(CurrentAppointment::Booking,
                            {[&] { return bookingOpen; },
                             [](const QString&) -> std::optional<QVariant> {
                                 return std::nullopt;
                             }});
        // An open booking window without a selection is in charge: nothing.
        QVERIFY(!current.value("AGE_CONTROLE"));
        // A Consultations provider that is active takes precedence over the open Booking window.
        current.setProvider(CurrentAppointment::Consultations,
                            {[] { return true; },
                             [](const QString&) -> std::optional<QVariant> {
                                 return QVariant(77);
                             }});
        QCOMPARE(current.value("AGE_CONTROLE")->toInt(), 77);
        // With Consultations cleared and Booking closed, the Board provider answers again and
        // gives the current key, 1.
        current.clearProvider(CurrentAppointment::Consultations);
        bookingOpen = false;
        QCOMPARE(current.source(), std::optional(CurrentAppointment::Board));
        QCOMPARE(current.value("AGE_CONTROLE")->toLongLong(), qint64(1));
    }
};

TAVORINE_TEST_MAIN(TestBoardData)
#include "tst_boarddata.moc"
