/*
 * Tests the booking window TF_AgendaConsulta against a fresh database in each test. init seeds a
 * specialty, two professionals, one consultation type, weekly hours and three patients. Each test
 * then inserts its own appointments, blocks or payments with exec before openWindow builds the
 * window. The window's outside choices arrive through BookingHooks lambdas that return m_pick and
 * m_typePick and count calls in m_patientPicks and m_notices, while m_script answers the window's
 * questions and records them. Results are read back as text from the tree and grid, and as rows
 * through count and scalar queries.
 */
#include "../data/datatestsupport.h"

#include "core/scriptedinteraction.h"
#include "data/base.h"
#include "scheduling/agendaconsulta.h"

#include "support/testmain.h"

#include <QAbstractItemModel>
#include <QCalendarWidget>
#include <QSqlQuery>
#include <QTableView>
#include <QToolButton>
#include <QTreeWidget>

namespace {

// A Monday, and the Tuesday after it.
const QDate kMonday(2024, 5, 6);
// Only Dr. João has TERÇA hours in init, so loading this date lists exactly one professional.
const QDate kTuesday(2024, 5, 7);

// The last question expected when a delete is refused by the database, checked in
// failedDeleteChangesNothing.
const QString kExclusive = QStringLiteral("No momento a tabela está em uso exclusivo na rede.");

} // namespace

// The booking window on every engine: loading a date, booking, deleting, the type.
class TestAgendaConsulta : public QObject {
    Q_OBJECT

    std::unique_ptr<TDM> m_dm;
    // Holds the queued answers to the window's message boxes and records every question asked;
    // m_scope installs it for the window in init.
    ScriptedInteraction m_script;
    std::unique_ptr<ScopedInteraction> m_scope;
    // Reset first in cleanup, so the window never outlives the interaction scope or the data
    // module it was built on.
    std::unique_ptr<TF_AgendaConsulta> m_window;
    // Counts calls to hooks.notify, which the window makes after a change that other workstations
    // should hear about.
    int m_notices = 0;
    // Counts calls to hooks.choosePatient, so a test can prove a question stopped the booking
    // before the patient was picked.
    int m_patientPicks = 0;
    // An empty value makes the patient hook report a cancelled browse, and then IncluirClick books
    // nothing.
    std::optional<ChosenPatient> m_pick;
    std::optional<QString> m_typePick;
    // Shared key counter for HORARIO, AGENDACONSULTA and HORBLOQ rows. Each insert pre-increments
    // it, so the first key is 101. init does not reset it, so keys keep rising from test to test,
    // which is harmless because each database is fresh.
    int m_next = 100;

    // Each parameter passes through the dialect's toDatabase before binding, so dates and times
    // are stored in the form each engine expects. A failure fails the test with the SQL text, but
    // QVERIFY2 only returns from this helper, so the caller carries on.
    void exec(const QString& sql, const QVariantList& params = {}) {
        QSqlQuery q = m_dm->newQuery();
        QVariantList bound;
        for (const QVariant& v : params)
            bound << m_dm->dialect().toDatabase(v);
        QVERIFY2(m_dm->ProcessaSQL(q, sql, true, bound), qPrintable(sql));
    }
    // Splits the slot text by position: for "08:00 a 09:00", left(5) gives the start "08:00" and
    // mid(8, 5) gives the end "09:00". The whole text goes into HOR_HORARIO, and capacity goes
    // into HOR_QTDPACIENTES.
    void addHour(const QString& code, const QString& weekday, const QString& slot, int capacity) {
        exec("INSERT INTO HORARIO (HOR_CONTROLE, HOR_CODMEDICO, HOR_DIASEMANA, HOR_HORAINICIAL, "
             "HOR_HORAFINAL, HOR_HORARIO, HOR_QTDPACIENTES) VALUES (?, ?, ?, ?, ?, ?, ?)",
             {++m_next, code, weekday, QTime::fromString(slot.left(5), "hh:mm"),
              QTime::fromString(slot.mid(8, 5), "hh:mm"), slot, capacity});
    }
    // Every patient gets insurer '000001' and phone '0115551234', which the grid shows as
    // "(011)5551-234". The search column is filled from SqlDialect::searchKey of the name.
    void addPatient(const QString& code, const QString& name) {
        exec("INSERT INTO PACIENTE (PAC_CODPACIENTE, PAC_CODCONVENIO, PAC_PACIENTE, "
             "PAC_NOMEBUSCA, PAC_TELEFONE) VALUES (?, '000001', ?, ?, '0115551234')",
             {code, name, SqlDialect::searchKey(name)});
    }
    // Returns the new key so tests can select that appointment or query it; AGE_CONSULTADO is
    // always 'NAO'.
    qint64 addAppointment(const QString& patient, const QString& professional, const QDate& date,
                          const QString& slot, const QString& status) {
        const qint64 key = ++m_next;
        exec("INSERT INTO AGENDACONSULTA (AGE_CODPACIENTE, AGE_CONTROLE, AGE_CODMEDICO, "
             "AGE_DATACONSULTA, AGE_HORARIO, AGE_CONSULTADO, AGE_STATUS) "
             "VALUES (?, ?, ?, ?, ?, 'NAO', ?)",
             {patient, key, professional, date, slot, status});
        return key;
    }
    // Each QDateTime is split into the block's separate date and time columns.
    void addBlock(const QString& code, const QDateTime& start, const QDateTime& end) {
        exec("INSERT INTO HORBLOQ (HORBLOQ_CONTROLE, HORBLOQ_CODMEDICO, HORBLOQ_DATAINICIAL, "
             "HORBLOQ_HORAINICIAL, HORBLOQ_DATAFINAL, HORBLOQ_HORAFINAL) "
             "VALUES (?, ?, ?, ?, ?, ?)",
             {++m_next, code, start.date(), start.time(), end.date(), end.time()});
    }
    // Reads the first column of the query's result through scalar and returns it as an int.
    int count(const QString& sql, const QVariantList& params = {}) {
        return scalar(*m_dm, sql, params).toInt();
    }
    // The slot rows of the open professional: text and figures.
    QStringList slotLines() const {
        QStringList out;
        QTreeWidget* tree = m_window->professionalsGrid();
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            QTreeWidgetItem* p = tree->topLevelItem(i);
            // Collapsed professionals are skipped, so only the open professional's slots appear,
            // each as four text columns plus the column-0 colour name.
            if (!p->isExpanded())
                continue;
            for (int c = 0; c < p->childCount(); ++c) {
                QTreeWidgetItem* s = p->child(c);
                out << QStringList{s->text(0), s->text(1), s->text(2), s->text(3),
                                   s->foreground(0).color().name()}
                           .join(" | ");
            }
        }
        return out;
    }
    // Reads the display text of one column for every row of the appointments grid's model.
    QStringList gridColumn(int column) const {
        QAbstractItemModel* model = m_window->appointmentsGrid()->model();
        QStringList out;
        for (int r = 0; r < model->rowCount(); ++r)
            out << model->index(r, column).data().toString();
        return out;
    }
    // Finds a tool button by object name; findChild gives nullptr when no child has that name.
    QToolButton* button(const char* name) const {
        return m_window->findChild<QToolButton*>(QString::fromLatin1(name));
    }
    // Returns the message text of each question the window asked through m_script, in the order
    // asked.
    QStringList askedTexts() const {
        QStringList out;
        for (const auto& q : m_script.asked())
            out << q.message.text;
        return out;
    }
    // Fixes the board date at kMonday and wires each hook to the fixture's fields. The final check
    // shows that the window loads the board date as soon as it is built.
    void openWindow() {
        BookingHooks hooks;
        hooks.boardDate = [] {
            return kMonday;
        };
        hooks.choosePatient = [this](const QString&) {
            ++m_patientPicks;
            return m_pick;
        };
        hooks.chooseType = [this](const QString&) {
            return m_typePick;
        };
        hooks.notify = [this] {
            ++m_notices;
        };
        m_window = std::make_unique<TF_AgendaConsulta>(*m_dm, hooks);
        m_window->show();
        QCOMPARE(m_window->loadedDate(), kMonday);
    }

private slots:
    // Resets every pick and counter so nothing carries over from the previous test. The seeded
    // hours give Dra. Rita (000001) three Monday slots with capacities 2, 1 and 3. Dr. João
    // (000002) gets one Monday slot and one Tuesday slot.
    void init() {
        TAVORINE_USE_ENGINE_OF_ROW();
        m_dm = std::make_unique<TDM>();
        QVERIFY(m_dm->ConfigDB(freshDatabasePath(QStringLiteral("booking.ABS"))));
        m_script.clear();
        m_scope = std::make_unique<ScopedInteraction>(&m_script);
        m_notices = 0;
        m_patientPicks = 0;
        m_pick.reset();
        m_typePick.reset();
        exec("INSERT INTO ESPECIALIDADE (ESP_CODESPECIALIDADE, ESP_ESPECIALIDADE) "
             "VALUES ('000001', 'Clínica')");
        exec("INSERT INTO MEDICO (MED_CODMEDICO, MED_CODESPECIALIDADE, MED_MEDICO, MED_SEXO) "
             "VALUES ('000001', '000001', 'Dra. Rita', 'F'), ('000002', '000001', 'Dr. João', "
             "'M')");
        exec("INSERT INTO TIPOCONSULTA (TIP_CODTIPCONS, TIP_TIPO) VALUES ('000002', 'Retorno')");
        addHour("000001", "SEGUNDA", "08:00 a 09:00", 2);
        addHour("000001", "SEGUNDA", "09:00 a 10:00", 1);
        addHour("000001", "SEGUNDA", "10:00 a 11:00", 3);
        addHour("000002", "SEGUNDA", "08:00 a 09:00", 1);
        addHour("000002", "TERÇA", "14:00 a 15:00", 1);
        addPatient("000001", "Ana Souza");
        addPatient("000002", "Bruno Lima");
        addPatient("000003", "Carla Dias");
    }
    // Tears down in the reverse order of construction: window, then interaction scope, then data
    // module, then the database files.
    void cleanup() {
        m_window.reset();
        m_scope.reset();
        m_dm.reset();
        dropTestDatabases();
    }

    // Slot colours and figures: over capacity, some, none; every status occupies the slot.
    void occupancyShown() {
        // Worked figures. In 08:00 a 09:00 (capacity 2), three bookings of any status give Livres
        // 2-3 = -1, shown red. In 09:00 a 10:00, none give 1 free, shown green. In 10:00 a 11:00,
        // one of 3 gives 2 free, shown #800000.
        addAppointment("000001", "000001", kMonday, "08:00 a 09:00", "Marcada");
        addAppointment("000002", "000001", kMonday, "08:00 a 09:00", "Cancelada");
        addAppointment("000003", "000001", kMonday, "08:00 a 09:00", "Atendida");
        addAppointment("000001", "000001", kMonday, "10:00 a 11:00", "Marcada");
        openWindow();
        QTreeWidget* tree = m_window->professionalsGrid();
        QVERIFY(tree->isEnabled());
        // Both professionals have Monday hours, so both are listed.
        QCOMPARE(tree->topLevelItemCount(), 2);
        // By name: Dr. João, then Dra. Rita.
        QVERIFY(tree->topLevelItem(0)->text(0).contains("Dr. João"));
        // The collapsed Dra. Rita item offers a hint tooltip, which is cleared once she is
        // expanded.
        QCOMPARE(tree->topLevelItem(1)->toolTip(0),
                 QString("Clique aqui para expandir os registros"));
        QVERIFY(m_window->expandProfessional("000001"));
        QCOMPARE(tree->topLevelItem(1)->toolTip(0), QString());
        QCOMPARE(slotLines(),
                 (QStringList{"08:00 a 09:00 | Limite: 2 | Consultas: 3 | Livres: -1 | #ff0000",
                              "09:00 a 10:00 | Limite: 1 | Consultas: 0 | Livres: 1 | #008000",
                              "10:00 a 11:00 | Limite: 3 | Consultas: 1 | Livres: 2 | #800000"}));
        // The first slot's appointments, with the shown status.
        QVERIFY(m_window->selectSlot("000001", "08:00 a 09:00"));
        // Stored statuses Marcada, Cancelada and Atendida are shown with different display words
        // in column 3.
        QCOMPARE(gridColumn(3), (QStringList{"Agendado", "Cancelado", "Concluído"}));
        QCOMPARE(gridColumn(2).first(), QString("(011)5551-234"));
        QVERIFY(m_window->appointmentsGrid()->isEnabled());
        QVERIFY(button("BtnExcluir")->isEnabled());
        // An empty slot leaves the grid and its buttons disabled.
        QVERIFY(m_window->selectSlot("000001", "09:00 a 10:00"));
        QVERIFY(!m_window->appointmentsGrid()->isEnabled());
        QVERIFY(!button("BtnExcluir")->isEnabled());
        QVERIFY(!button("BtnTipo")->isEnabled());
        // Only one professional open at a time.
        QVERIFY(m_window->expandProfessional("000002"));
        QCOMPARE(m_window->openProfessional(), QString("000002"));
        QVERIFY(!tree->topLevelItem(1)->isExpanded());
    }

    // With no hours at all there is nothing to select, so Include can only ask for a slot.
    void noHoursLeavesEverythingDisabled() {
        exec("DELETE FROM HORARIO");
        openWindow();
        QCOMPARE(m_window->professionalsGrid()->topLevelItemCount(), 0);
        QVERIFY(!m_window->professionalsGrid()->isEnabled());
        QVERIFY(!m_window->appointmentsGrid()->isEnabled());
        m_window->IncluirClick();
        QCOMPARE(askedTexts(), QStringList{"Por favor, selecione o horário."});
    }

    // A double click on the loaded date reads nothing again; another date is loaded.
    void calendarLoadsOnlyANewDate() {
        // The appointment is inserted after the window opened. Activating the already loaded
        // Monday must not read it, so the appointment rows stay at 0. A click on Tuesday only
        // selects it, with a blue label. Activating it loads it, with a green label. Going back to
        // Monday reloads and finds the one row.
        openWindow();
        QCOMPARE(m_window->inUseText(), QString("Data em uso: 06/05/2024"));
        addAppointment("000001", "000001", kMonday, "08:00 a 09:00", "Marcada");
        m_window->calendarActivated(kMonday);
        QCOMPARE(m_window->day().MAgendaConsulta().rows().size(), size_t(0));
        m_window->calendarClicked(kTuesday);
        QCOMPARE(m_window->selectionText(), QString("Selecionada: 07/05/2024"));
        QVERIFY(m_window->findChild<QLabel*>("LabelSelecionada")->styleSheet().contains("blue"));
        m_window->calendarActivated(kTuesday);
        QCOMPARE(m_window->loadedDate(), kTuesday);
        QVERIFY(m_window->findChild<QLabel*>("LabelSelecionada")->styleSheet().contains("green"));
        QCOMPARE(m_window->professionalsGrid()->topLevelItemCount(), 1);
        m_window->calendarActivated(kMonday);
        QCOMPARE(m_window->day().MAgendaConsulta().rows().size(), size_t(1));
    }

    // With no slot selected, Include asks for a slot and never calls the patient hook. After a
    // slot and a patient are chosen, it asks nothing, sends one notice and stores a single row.
    void includeBooksIntoTheSlot() {
        openWindow();
        m_window->IncluirClick();
        QCOMPARE(askedTexts(), QStringList{"Por favor, selecione o horário."});
        QCOMPARE(m_patientPicks, 0);
        m_script.clear();
        QVERIFY(m_window->selectSlot("000001", "10:00 a 11:00"));
        m_pick = ChosenPatient{"000002", "Bruno Lima"};
        m_window->IncluirClick();
        QCOMPARE(askedTexts(), QStringList());
        QCOMPARE(m_notices, 1);
        const auto stored = rows(*m_dm, "SELECT AGE_CODPACIENTE, AGE_CODMEDICO, AGE_DATACONSULTA, "
                                        "AGE_HORARIO, AGE_CONSULTADO, AGE_STATUS, AGE_CODTIPO "
                                        "FROM AGENDACONSULTA");
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored[0][0].toString().trimmed(), QString("000002"));
        QCOMPARE(stored[0][1].toString().trimmed(), QString("000001"));
        // The date column's text comes back in ISO form on the engines under test.
        QCOMPARE(stored[0][2].toString(), QString("2024-05-06"));
        QCOMPARE(stored[0][3].toString(), QString("10:00 a 11:00"));
        QCOMPARE(stored[0][4].toString(), QString("NAO"));
        QCOMPARE(stored[0][5].toString(), QString("Marcada"));
        // No type chosen yet in this window: none given.
        QVERIFY(stored[0][6].isNull() || stored[0][6].toString().trimmed().isEmpty());
        // The window shows it in the same slot, selected.
        QCOMPARE(m_window->openProfessional(), QString("000001"));
        QCOMPARE(m_window->selectedSlot()->HOR_HORARIO, QString("10:00 a 11:00"));
        QCOMPARE(gridColumn(0), QStringList{"Bruno Lima"});
        QCOMPARE(m_window->currentAppointment()->AGE_CODPACIENTE, QString("000002"));
        QVERIFY(slotLines().contains("10:00 a 11:00 | Limite: 3 | Consultas: 1 | Livres: 2 | "
                                     "#800000"));
        // A cancelled browse window books nothing.
        m_pick.reset();
        m_window->IncluirClick();
        QCOMPARE(count("SELECT COUNT(*) FROM AGENDACONSULTA"), 1);
        QCOMPARE(m_notices, 1);
    }

    // A cancelled appointment still fills a slot of capacity 1.
    void capacityQuestion() {
        addAppointment("000001", "000001", kMonday, "09:00 a 10:00", "Cancelada");
        openWindow();
        QVERIFY(m_window->selectSlot("000001", "09:00 a 10:00"));
        m_pick = ChosenPatient{"000002", "Bruno Lima"};
        m_script.answerMessage(mrNo);
        m_window->IncluirClick();
        QCOMPARE(askedTexts(),
                 QStringList{"O limite para agendamento de consultas para o horário '09:00 a "
                             "10:00' de Dra. Rita foi alcançado, você deseja agendar uma nova "
                             "consulta mesmo assim?"});
        QCOMPARE(m_patientPicks, 0);
        QCOMPARE(count("SELECT COUNT(*) FROM AGENDACONSULTA"), 1);
        m_script.clear();
        m_script.answerMessage(mrYes);
        m_window->IncluirClick();
        QCOMPARE(count("SELECT COUNT(*) FROM AGENDACONSULTA"), 2);
        QVERIFY(slotLines().contains("09:00 a 10:00 | Limite: 1 | Consultas: 2 | Livres: -1 | "
                                     "#ff0000"));
    }

    // By name (any case) or code within the slot; another slot of the day asks nothing.
    void duplicateQuestion() {
        addAppointment("000001", "000001", kMonday, "10:00 a 11:00", "Marcada");
        openWindow();
        QVERIFY(m_window->selectSlot("000001", "10:00 a 11:00"));
        // The code 000009 matches no booking, so the question comes from the name alone, matched
        // against "Ana Souza" regardless of case.
        m_pick = ChosenPatient{"000009", "ANA SOUZA"};
        m_script.answerMessage(mrNo);
        m_window->IncluirClick();
        QCOMPARE(askedTexts(),
                 QStringList{"O nome \"ANA SOUZA\" já está presente na listagem de agendamentos "
                             "para o horário '10:00 a 11:00' de Dra. Rita, você deseja agendar "
                             "uma nova consulta mesmo assim?"});
        QCOMPARE(count("SELECT COUNT(*) FROM AGENDACONSULTA"), 1);
        m_script.clear();
        // The same patient in another slot of the same day is booked without any question.
        QVERIFY(m_window->selectSlot("000001", "08:00 a 09:00"));
        m_pick = ChosenPatient{"000001", "Ana Souza"};
        m_window->IncluirClick();
        QCOMPARE(askedTexts(), QStringList());
        QCOMPARE(count("SELECT COUNT(*) FROM AGENDACONSULTA"), 2);
    }

    // A block starting as the slot ends blocks it; the question names the block's span.
    void blockQuestion() {
        // The block runs from 09:00 to 13:30, so the 08:00 a 09:00 slot, which ends at 09:00, is
        // treated as blocked.
        addBlock("000001", QDateTime(kMonday, QTime(9, 0)), QDateTime(kMonday, QTime(13, 30)));
        openWindow();
        QVERIFY(m_window->expandProfessional("000001"));
        // Four loaded hour rows, as many as the Monday hours seeded in init for both
        // professionals.
        QCOMPARE(m_window->day().MHorarioMarc().rows().size(), size_t(4));
        QVERIFY(m_window->selectSlot("000001", "08:00 a 09:00"));
        QCOMPARE(m_window->selectedSlot()->ImageRelogIndex, int(BlockedClock));
        m_pick = ChosenPatient{"000002", "Bruno Lima"};
        m_script.answerMessage(mrNo);
        m_window->IncluirClick();
        // The block's span is shown in 12-hour form, so 13:30 appears as 01:30 PM.
        QCOMPARE(askedTexts(),
                 QStringList{"O horário '08:00 a 09:00' de Dra. Rita está entre o bloqueio "
                             "agendado para às 09:00 AM de 06/05/2024 até 01:30 PM de "
                             "06/05/2024, você deseja agendar uma nova consulta mesmo assim?"});
        QCOMPARE(count("SELECT COUNT(*) FROM AGENDACONSULTA"), 0);
        // Dr. João's slot at the same time is free.
        QVERIFY(m_window->selectSlot("000002", "08:00 a 09:00"));
        QCOMPARE(m_window->selectedSlot()->ImageRelogIndex, int(FreeClock));
    }

    // answer is the reply to the payments question; paymentsLeft is how many of the two payment
    // rows should survive.
    void deleteWithPayments_data() {
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("paymentsLeft");
        QTest::newRow("No: the appointment only") << int(mrNo) << 2;
        QTest::newRow("Yes: the payments too") << int(mrYes) << 0;
    }
    // The first queued Yes confirms the delete and the second answer settles the payments. Only
    // the selected appointment goes, Bruno Lima's booking in the same slot stays, and one notice
    // is sent.
    void deleteWithPayments() {
        QFETCH(int, answer);
        QFETCH(int, paymentsLeft);
        const qint64 key = addAppointment("000001", "000001", kMonday, "10:00 a 11:00", "Marcada");
        addAppointment("000002", "000001", kMonday, "10:00 a 11:00", "Marcada");
        exec("INSERT INTO PAGAMENTOS (CodCli, CodConsulta) VALUES ('000001', ?), ('000001', ?)",
             {key, key});
        openWindow();
        QVERIFY(m_window->selectSlot("000001", "10:00 a 11:00"));
        QVERIFY(m_window->selectAppointment(key));
        // answerMessage returns the script, so the chained answers are queued in the order the
        // questions come.
        m_script.answerMessage(mrYes).answerMessage(answer);
        m_window->ExcluirClick();
        QCOMPARE(askedTexts(),
                 (QStringList{"Tem certeza que deseja excluir o registro.",
                              "Há 2 registro(s) do controle de pagamentos e 0 registros de "
                              "cobrança(s) bancária(s) associado(s) à este agendamento, deseja "
                              "excluí-los também?"}));
        QCOMPARE(count("SELECT COUNT(*) FROM AGENDACONSULTA WHERE AGE_CONTROLE = ?", {key}), 0);
        QCOMPARE(count("SELECT COUNT(*) FROM AGENDACONSULTA"), 1);
        QCOMPARE(count("SELECT COUNT(*) FROM PAGAMENTOS"), paymentsLeft);
        QCOMPARE(m_notices, 1);
        QCOMPARE(gridColumn(0), QStringList{"Bruno Lima"});
    }

    // The appointment's delete is refused after its payments were deleted: nothing changes.
    void failedDeleteChangesNothing() {
        // A trigger that refuses every delete on AGENDACONSULTA, written in PL/pgSQL on the server
        // engine and with RAISE(ABORT) otherwise.
        const qint64 key = addAppointment("000001", "000001", kMonday, "10:00 a 11:00", "Marcada");
        exec("INSERT INTO PAGAMENTOS (CodCli, CodConsulta) VALUES ('000001', ?)", {key});
        if (onServer()) {
            exec("CREATE FUNCTION refuse_delete() RETURNS trigger AS $$ BEGIN RAISE EXCEPTION "
                 "'refused'; END; $$ LANGUAGE plpgsql");
            exec("CREATE TRIGGER refuse BEFORE DELETE ON AGENDACONSULTA FOR EACH ROW EXECUTE "
                 "FUNCTION refuse_delete()");
        } else {
            exec("CREATE TRIGGER refuse BEFORE DELETE ON AGENDACONSULTA BEGIN SELECT "
                 "RAISE(ABORT, 'refused'); END");
        }
        openWindow();
        QVERIFY(m_window->selectSlot("000001", "10:00 a 11:00"));
        // Both answers are Yes, so the payment delete is attempted before the refused appointment
        // delete.
        m_script.answerMessage(mrYes).answerMessage(mrYes);
        m_window->ExcluirClick();
        QCOMPARE(askedTexts().last(), kExclusive);
        QCOMPARE(count("SELECT COUNT(*) FROM AGENDACONSULTA"), 1);
        // The payment row is still there, so the earlier payment delete was undone together with
        // the refused one.
        QCOMPARE(count("SELECT COUNT(*) FROM PAGAMENTOS"), 1);
        QCOMPARE(m_notices, 0);
    }

    // The type: through the pick dialog, or the grid's drop-down; a new booking takes the type
    // last chosen. Only the type column can be edited.
    void types() {
        // Only column 4, the type, is editable. TipoClick with "000002" stores that code and shows
        // "Retorno".
        const qint64 key = addAppointment("000001", "000001", kMonday, "10:00 a 11:00", "Marcada");
        openWindow();
        QVERIFY(m_window->selectSlot("000001", "10:00 a 11:00"));
        QAbstractItemModel* model = m_window->appointmentsGrid()->model();
        for (int c = 0; c < 4; ++c)
            QVERIFY(!model->flags(model->index(0, c)).testFlag(Qt::ItemIsEditable));
        QVERIFY(model->flags(model->index(0, 4)).testFlag(Qt::ItemIsEditable));
        m_typePick = QString("000002");
        m_window->TipoClick();
        QCOMPARE(
            scalar(*m_dm, "SELECT AGE_CODTIPO FROM AGENDACONSULTA WHERE AGE_CONTROLE = ?", {key})
                .toString()
                .trimmed(),
            QString("000002"));
        QCOMPARE(gridColumn(4), QStringList{"Retorno"});
        QCOMPARE(m_notices, 1);
        // The grid's drop-down writes through the same path.
        model = m_window->appointmentsGrid()->model();
        // Code "000001" has no TIPOCONSULTA row in init. QTRY_COMPARE keeps processing events
        // until the column changes, so the write may complete after setData returns.
        QVERIFY(model->setData(model->index(0, 4), QString("000001"), Qt::EditRole));
        QTRY_COMPARE(gridColumn(4), QStringList{"Indefinido"});
        QCOMPARE(m_notices, 2);
        // The next booking takes that type.
        m_pick = ChosenPatient{"000003", "Carla Dias"};
        m_window->IncluirClick();
        // Two rows with type 000001: the appointment edited through the grid and the new booking,
        // which took the last type chosen.
        QCOMPARE(count("SELECT COUNT(*) FROM AGENDACONSULTA WHERE AGE_CODTIPO = '000001'"), 2);
    }

    // A notice from another workstation shows AtualizaInf; running it reads the date again,
    // keeping the open professional and slot, and hides it.
    void refreshAfterANotice() {
        // The appointment added after the slot is selected is invisible until the refresh.
        // offerRefresh stands in for the notice and shows the button. The refresh keeps Dra. Rita
        // and 10:00 a 11:00 selected and shows the new booking.
        openWindow();
        QToolButton* refresh = button("AtualizaInf");
        QVERIFY(refresh->isHidden());
        QVERIFY(m_window->selectSlot("000001", "10:00 a 11:00"));
        addAppointment("000003", "000001", kMonday, "10:00 a 11:00", "Marcada");
        m_window->offerRefresh();
        QVERIFY(!refresh->isHidden());
        m_window->AtualizaInfClick();
        QVERIFY(refresh->isHidden());
        QCOMPARE(m_window->openProfessional(), QString("000001"));
        QCOMPARE(m_window->selectedSlot()->HOR_HORARIO, QString("10:00 a 11:00"));
        QCOMPARE(gridColumn(0), QStringList{"Carla Dias"});
    }
};

TAVORINE_TEST_MAIN(TestAgendaConsulta)
#include "tst_agendaconsulta.moc"
