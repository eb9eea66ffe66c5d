/*
 * Exercises the two-grid windows of service hours and blocks and the hours record dialog against a
 * database seeded anew in each init. init builds the data module, the scheduling rules and the
 * registers in that order, pins the board date and routes interaction through a scripted scope.
 * cleanup tears them down in reverse. Tests read the lower grid through column and replace the
 * registers' hooks and runDialog with lambdas, so they count or capture calls instead of showing
 * or refreshing a real board.
 */
#include "../data/datatestsupport.h"

#include "core/scriptedinteraction.h"
#include "data/base.h"
#include "data/dataset.h"
#include "scheduling/doubletableform.h"
#include "scheduling/scheduleregisters.h"
#include "scheduling/schedulingrules.h"

#include "support/testmain.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QSqlQuery>
#include <QTableView>
#include <QTimer>

// The two-grid windows of service hours and blocks and their record dialogs, on every engine.
class TestScheduleRegisters : public QObject {
    Q_OBJECT

    std::unique_ptr<TDM> m_dm;
    std::unique_ptr<SchedulingRules> m_rules;
    std::unique_ptr<TScheduleRegisters> m_registers;
    ScriptedInteraction m_script;
    // While alive, the scope sends interaction prompts to m_script; cleanup resets it first,
    // before the objects it may reach.
    std::unique_ptr<ScopedInteraction> m_scope;

    // A failing QVERIFY2 records the SQL text as the message, but it only returns from exec, so
    // the calling test goes on.
    void exec(const QString& sql, const QVariantList& params = {}) {
        QSqlQuery q = m_dm->newQuery();
        QVERIFY2(m_dm->ProcessaSQL(q, sql, true, params), qPrintable(sql));
    }
    void addHour(int control, const QString& code, const QString& weekday, const QString& slot,
                 int capacity) {
        // The slot text is "hh:mm a hh:mm": for "08:00 a 12:00", left(5) gives "08:00" and mid(8,
        // 5) gives "12:00", stored next to the full text.
        exec("INSERT INTO HORARIO (HOR_CONTROLE, HOR_CODMEDICO, HOR_DIASEMANA, HOR_HORAINICIAL, "
             "HOR_HORAFINAL, HOR_HORARIO, HOR_QTDPACIENTES) VALUES (?, ?, ?, ?, ?, ?, ?)",
             {control, code, weekday, QTime::fromString(slot.left(5), "hh:mm"),
              QTime::fromString(slot.mid(8, 5), "hh:mm"), slot, capacity});
    }
    // The lower grid's shown texts of one column, top to bottom.
    static QStringList column(TDoubleTableForm& form, const QString& field) {
        QAbstractItemModel* model = form.lowerGrid()->model();
        // The column is found through the form's lower configuration, so hidden or reordered
        // fields still map to the right model column.
        const int c = form.config().lower->fieldIndex(field);
        QStringList out;
        for (int r = 0; r < model->rowCount(); ++r)
            out << model->index(r, c).data().toString();
        return out;
    }

private slots:
    void init() {
        m_dm = std::make_unique<TDM>();
        // The test database must configure; if it does not, init stops here and the test fails.
        QVERIFY(m_dm->ConfigDB(freshDatabasePath(QStringLiteral("hours.ABS"))));
        m_rules = std::make_unique<SchedulingRules>(*m_dm, nullptr);
        // The rules are installed before the registers are built on top of them.
        m_rules->install();
        m_registers = std::make_unique<TScheduleRegisters>(*m_dm, nullptr, *m_rules);
        // The board date is pinned to a Monday, so SEGUNDA is the board's weekday in every test
        // below.
        m_registers->hooks.boardDate = [] {
            return QDate(2024, 5, 6); // a Monday
        };
        m_script.clear();
        m_scope = std::make_unique<ScopedInteraction>(&m_script);
        exec("INSERT INTO ESPECIALIDADE (ESP_CODESPECIALIDADE, ESP_ESPECIALIDADE) "
             "VALUES ('000001', 'Clínica')");
        exec("INSERT INTO MEDICO (MED_CODMEDICO, MED_CODESPECIALIDADE, MED_MEDICO) VALUES "
             "('000001', '000001', 'Dra. Rita'), ('000002', '000001', 'Dr. João')");
        // Dra. Rita's hours are inserted out of weekday order, QUARTA first with control 1, so the
        // grid's sorting is visible; Dr. João gets one hour.
        addHour(1, "000001", "QUARTA", "08:00 a 12:00", 2);
        addHour(2, "000001", "SEGUNDA", "14:00 a 18:00", 3);
        addHour(3, "000001", "SEGUNDA", "08:00 a 12:00", 4);
        addHour(4, "000002", "TERÇA", "09:00 a 10:00", 1);
        // Both tables are opened after the inserts, so they start with the seeded rows.
        m_dm->TBProfiss->Open();
        m_rules->hours().Open();
    }
    void cleanup() {
        // Teardown runs in reverse of construction, since each object holds references to the ones
        // made before it.
        m_scope.reset();
        m_registers.reset();
        m_rules.reset();
        m_dm.reset();
    }

    // The lower grid lists the chosen professional's hours in weekday order, on the board's
    // weekday; another professional's row shows theirs.
    // Closing the hours window builds the board again (the slots may have changed); closing
    // the blocks window only reopens it.
    void closingRefreshesTheBoard_data() {
        QTest::addColumn<bool>("hours");
        QTest::addColumn<int>("rebuilds");
        QTest::addColumn<int>("reopens");
        // Closing the hours window should rebuild the board once and never reopen it; the blocks
        // row expects the reverse.
        QTest::newRow("hours") << true << 1 << 0;
        QTest::newRow("blocks") << false << 0 << 1;
    }
    void closingRefreshesTheBoard() {
        QFETCH(bool, hours);
        QFETCH(int, rebuilds);
        QFETCH(int, reopens);
        int rebuilt = 0;
        int reopened = 0;
        m_registers->hooks.rebuildBoard = [&] {
            ++rebuilt;
        };
        m_registers->hooks.refreshBoard = [&] {
            ++reopened;
        };
        // The zero-delay timer fires inside the window's modal loop and closes it, so the Execute
        // call below can return.
        QTimer::singleShot(0, [] {
            if (QWidget* w = QApplication::activeModalWidget())
                w->close();
        });
        if (hours)
            m_registers->HorarioExecute();
        else
            m_registers->BloqueiosExecute();
        QCOMPARE(rebuilt, rebuilds);
        QCOMPARE(reopened, reopens);
    }

    void hoursFollowTheProfessional() {
        QVERIFY(m_dm->TBProfiss->Locate("MED_CODMEDICO", "000001"));
        auto form = m_registers->hoursForm();
        QCOMPARE(form->windowTitle(), QString("Horários de atendimento:"));
        QCOMPARE(form->lowerTitle()->text(),
                 QString("Lista dos horários para atendimento com Dra. Rita:"));
        // Weekday order puts both SEGUNDA rows (controls 3 and 2) before QUARTA, and 08:00 comes
        // before 14:00 within SEGUNDA.
        QCOMPARE(column(*form, "HOR_DIASEMANA"), (QStringList{"SEGUNDA", "SEGUNDA", "QUARTA"}));
        QCOMPARE(column(*form, "HOR_HORARIO"),
                 (QStringList{"08:00 a 12:00", "14:00 a 18:00", "08:00 a 12:00"}));
        QVERIFY(
            form->lowerGrid()->isColumnHidden(form->config().lower->fieldIndex("HOR_CONTROLE")));
        // Row 0 is the first SEGUNDA row, matching the board's Monday.
        QCOMPARE(form->lowerGrid()->currentIndex().row(), 0);
        // No export or filter command exists yet: their buttons wait for it.
        QVERIFY(!form->button("BtnExportar")->isEnabled());
        QVERIFY(!form->button("BtnFiltrarLower")->isEnabled());
        QVERIFY(form->button("BtnCadastroLower")->isEnabled());

        // Locate moves the current record, so RecNo gives Dr. João's row, or -1 if he is not
        // found.
        const int other =
            m_dm->TBProfiss->Locate("MED_CODMEDICO", "000002") ? m_dm->TBProfiss->RecNo() : -1;
        QVERIFY(other >= 0);
        // A different row is selected first, so that selecting other is a real change that
        // refreshes the lower grid.
        form->upperGrid()->selectRow(other == 0 ? 1 : 0);
        form->upperGrid()->selectRow(other);
        QCOMPARE(form->lowerTitle()->text(),
                 QString("Lista dos horários para atendimento com Dr. João:"));
        QCOMPARE(column(*form, "HOR_HORARIO"), QStringList{"09:00 a 10:00"});
    }

    // The lower "Ca&dastro" opens the dialog on the row chosen below, showing only that
    // professional's hours; the filter is gone afterwards.
    void lowerRegisterOpensTheChosenRow() {
        QVERIFY(m_dm->TBProfiss->Locate("MED_CODMEDICO", "000001"));
        auto form = m_registers->hoursForm();
        form->lowerGrid()->selectRow(2); // QUARTA, control 1
        QString dialog;
        int rows = 0;
        QVariant control;
        // The stub captures the dialog's configuration instead of showing it and returns 0 at
        // once.
        m_registers->runDialog = [&](const RecordDialogConfig& config) {
            dialog = config.name;
            rows = config.dataSet->RecordCount();
            control = config.dataSet->FieldByName("HOR_CONTROLE");
            return 0;
        };
        form->button("BtnCadastroLower")->click();
        QCOMPARE(dialog, QString("EditRegHor"));
        // Three rows means the dataset is filtered to Dra. Rita's hours and leaves out Dr. João's
        // fourth row.
        QCOMPARE(rows, 3);
        QCOMPARE(control.toInt(), 1);
        // Once the dialog returns the filter is cleared, and the lower selection stays on row 2.
        QVERIFY(m_rules->hours().filter().isEmpty());
        QCOMPARE(form->lowerGrid()->currentIndex().row(), 2);
    }

    // Without professionals the hours' lower buttons are off; the blocks' never are.
    void emptyProfessionals() {
        exec("DELETE FROM HORARIO");
        exec("DELETE FROM MEDICO");
        // The refresh makes the professionals table see the now-empty MEDICO.
        m_dm->TBProfiss->Refresh();
        auto hours = m_registers->hoursForm();
        QCOMPARE(hours->lowerTitle()->text(), QString("Lista dos horários para atendimento:"));
        QVERIFY(!hours->button("BtnCadastroLower")->isEnabled());
        // Only the hours table is opened in init, so the blocks table is opened here.
        m_rules->blocks().Open();
        auto blocks = m_registers->blocksForm();
        QCOMPARE(blocks->windowTitle(), QString("Horários bloqueados:"));
        QCOMPARE(blocks->lowerTitle()->text(), QString("Lista dos horários bloqueados:"));
        QVERIFY(blocks->button("BtnCadastroLower")->isEnabled());
    }

    // The blocks' lower list, by start, on the block starting on the board's date.
    void blocksFollowTheProfessional() {
        // HORBLOQ values are given by position: id, professional, start date, start time, end
        // date, end time.
        exec("INSERT INTO HORBLOQ VALUES (1, '000001', ?, ?, ?, ?)",
             {QDate(2024, 5, 6), QTime(8, 0), QDate(2024, 5, 6), QTime(9, 0)});
        exec("INSERT INTO HORBLOQ VALUES (2, '000001', ?, ?, ?, ?)",
             {QDate(2024, 5, 1), QTime(8, 0), QDate(2024, 5, 3), QTime(18, 0)});
        m_rules->blocks().Open();
        QVERIFY(m_dm->TBProfiss->Locate("MED_CODMEDICO", "000001"));
        auto form = m_registers->blocksForm();
        QCOMPARE(form->lowerTitle()->text(),
                 QString("Lista dos horários bloqueados cadastrados para Dra. Rita:"));
        // Sorted by start, the block of 1 May comes before the one of 6 May, although it was
        // inserted second.
        QCOMPARE(column(*form, "HORBLOQ_DATAINICIAL"), (QStringList{"01/05/2024", "06/05/2024"}));
        QCOMPARE(column(*form, "HORBLOQ_HORAFINAL"), (QStringList{"18:00", "09:00"}));
        // Row 1 is the block starting on the board's date, 6 May.
        QCOMPARE(form->lowerGrid()->currentIndex().row(), 1);
    }

    // The hours dialog: weekday combo of the seven names with free text up to the column's
    // ten characters, a capacity spin of 1..999, the times as typed.
    void hoursDialogEditors() {
        QVERIFY(m_dm->TBProfiss->Locate("MED_CODMEDICO", "000001"));
        // The dialog is built straight from the configuration that EditRegHor returns, without
        // going through runDialog.
        TRecordDialog dialog(m_registers->EditRegHor());
        QCOMPARE(dialog.windowTitle(), QString("Cadastro de Horários de Atendimento"));
        auto* combo = qobject_cast<QComboBox*>(dialog.editor("HOR_DIASEMANA"));
        QVERIFY(combo != nullptr && combo->isEditable());
        QCOMPARE(combo->lineEdit()->maxLength(), 10);
        // Any index above 0 shows that SÁBADO is listed and is not the first entry.
        QVERIFY(combo->findText("SÁBADO") > 0);
        auto* spin = qobject_cast<QSpinBox*>(dialog.editor("HOR_QTDPACIENTES"));
        QVERIFY(spin != nullptr);
        QCOMPARE(spin->minimum(), 1);
        QCOMPARE(spin->maximum(), 999);
        auto* name = qobject_cast<QLineEdit*>(dialog.editor("Medico"));
        QVERIFY(name != nullptr && name->isReadOnly());
        // The read-only name comes from the professional code of the current hours record.
        QCOMPARE(name->text(),
                 m_rules->professionalName(m_rules->hours().FieldByName("HOR_CODMEDICO")));
    }
};

// The macro supplies main, which runs this class's slots as Qt tests.
TAVORINE_TEST_MAIN(TestScheduleRegisters)
#include "tst_scheduleregisters.moc"
