#include "../data/datatestsupport.h"

#include "core/listcomp.h"
#include "core/scriptedinteraction.h"
#include "data/base.h"
#include "data/dataset.h"
#include "registers/recorddialog.h"
#include "scheduling/consultas.h"
#include "scheduling/consultasform.h"
#include "ui/mainwindowface.h"

#include "support/testmain.h"

#include <QAbstractButton>
#include <QAbstractProxyModel>
#include <QAction>
#include <QDateEdit>
#include <QLineEdit>
#include <QSqlQuery>
#include <QTableView>

namespace {

// The board's date of the tests (a Thursday).
const QDate kDay(2024, 5, 9);

// The controller's action of the command as the main window runs it: from a menu entry
// (`source`) or from a button, a tile or another window (no source).
void runCommand(TComponentes& controller, const QString& source) {
    QAction* a = controller.action(QStringLiteral("ConsultasMarcadas"));
    QVERIFY(a != nullptr && a->isEnabled());
    if (source.isEmpty())
        a->trigger();
    else
        triggerFrom(a, source);
}

// A main window with only the bank-charges entry, for the billing button.
class BankChargesFace : public MainWindowFace {
public:
    QAction entry;
    BankChargesFace() { entry.setObjectName(QStringLiteral("MnEmissCobr")); }
    QMainWindow* mainWindow() override { return nullptr; }
    QAction* menuEntry(const QString& name) const override {
        return name == entry.objectName() ? const_cast<QAction*>(&entry) : nullptr;
    }
    void setEntryAllowed(const QString&, bool) override {}
    void MenuButVisiv() override {}
    bool boardsCreated() const override { return true; }
    bool scalingOn() const override { return false; }
};

} // namespace

// The booked-consultations window and its command, on every engine.
class TestConsultas : public QObject {
    Q_OBJECT

    std::unique_ptr<TDM> m_dm;
    std::unique_ptr<TComponentes> m_controller;
    std::unique_ptr<TConsultasMarcadas> m_consultas;
    ScriptedInteraction m_script;
    std::unique_ptr<ScopedInteraction> m_scope;
    QList<std::exception_ptr> m_errors;
    std::function<void(std::exception_ptr)> m_previousSink;
    int m_notices = 0;
    int m_boardRefreshes = 0;
    std::optional<BoardAppointment> m_board;

    void exec(const QString& sql, const QVariantList& params = {}) {
        QSqlQuery q = m_dm->newQuery();
        QVERIFY2(m_dm->ProcessaSQL(q, sql, true, params), qPrintable(sql));
    }
    void addAppointment(qint64 key, const QString& patient, const QString& professional,
                        const QDate& date, const QString& slot, const QString& status,
                        const QString& type = {}) {
        exec("INSERT INTO AGENDACONSULTA (AGE_CODPACIENTE, AGE_CONTROLE, AGE_CODMEDICO, "
             "AGE_DATACONSULTA, AGE_HORARIO, AGE_CONSULTADO, AGE_STATUS, AGE_CODTIPO) "
             "VALUES (?, ?, ?, ?, ?, 'NAO', ?, ?)",
             {patient, key, professional, date, slot, status, type});
    }
    QString storedStatus(qint64 key) {
        return scalar(*m_dm, "SELECT AGE_STATUS FROM AGENDACONSULTA WHERE AGE_CONTROLE = ?", {key})
            .toString()
            .trimmed();
    }
    // The messages shown, in order.
    QStringList messages() const {
        QStringList out;
        for (const ScriptedInteraction::Question& q : m_script.asked())
            if (q.kind == ScriptedInteraction::Kind::Message)
                out << q.message.text;
        return out;
    }
    // The window on Dra. Rita's list of the board's date (Ana, Bruno, Carla).
    std::unique_ptr<Tf_Consultas> listedWindow() {
        auto w = std::make_unique<Tf_Consultas>(*m_dm, m_consultas->data(), m_consultas->hooks);
        w->codeEdit()->setText(QStringLiteral("000001"));
        w->openList();
        return w;
    }
    // A grid column's shown texts, top to bottom.
    static QStringList column(const Tf_Consultas& w, const QString& field) {
        QAbstractItemModel* model = w.grid()->model();
        const auto* ds =
            qobject_cast<const TDataSet*>(qobject_cast<QAbstractProxyModel*>(model)->sourceModel());
        const int c = ds->fieldIndex(field);
        QStringList out;
        for (int r = 0; r < model->rowCount(); ++r)
            out << model->index(r, c).data().toString();
        return out;
    }
    // Selects the row of appointment `key` as a click would.
    static void select(Tf_Consultas& w, qint64 key) {
        const QStringList keys = column(w, QStringLiteral("AGE_CONTROLE"));
        const int row = static_cast<int>(keys.indexOf(QString::number(key)));
        QVERIFY2(row >= 0, qPrintable(QString::number(key)));
        w.grid()->setCurrentIndex(w.grid()->model()->index(row, 0));
    }
    static QString selectedKey(const Tf_Consultas& w) {
        const std::optional<AppointmentRef> a = w.currentAppointment();
        return a ? QString::number(a->key) : QString();
    }
    static bool enabled(const Tf_Consultas& w, const char* name) {
        return w.button(QString::fromLatin1(name))->isEnabled();
    }
    // Whether the window is in its empty state.
    static void checkEmpty(const Tf_Consultas& w) {
        QVERIFY(!w.listing());
        QVERIFY(w.codeEdit()->text().isEmpty());
        QVERIFY(w.nameEdit()->text().isEmpty());
        QCOMPARE(w.datePicker()->date(), kDay);
        QVERIFY(w.topPanel()->isEnabled());
        QVERIFY(enabled(w, "openButton"));
        QVERIFY(!enabled(w, "refreshButton"));
        QVERIFY(!w.grid()->isEnabled());
        for (const char* b :
             {"recordButton", "documentButton", "listingButton", "closeAttendanceButton",
              "billingButton", "bookedButton", "attendedButton", "cancelledButton"})
            QVERIFY2(!enabled(w, b), b);
        QVERIFY(!w.currentAppointment());
    }

private slots:
    void init() {
        m_dm = std::make_unique<TDM>();
        QVERIFY(m_dm->ConfigDB(freshDatabasePath(QStringLiteral("consultas.ABS"))));
        m_controller = std::make_unique<TComponentes>();
        m_consultas = std::make_unique<TConsultasMarcadas>(*m_dm);
        m_notices = 0;
        m_boardRefreshes = 0;
        m_board.reset();
        m_consultas->data().RedeGravaDados = [this] {
            ++m_notices;
        };
        m_consultas->hooks.boardDate = [] {
            return kDay;
        };
        m_consultas->hooks.boardAppointment = [this] {
            return m_board;
        };
        m_consultas->hooks.refreshBoard = [this] {
            ++m_boardRefreshes;
        };
        registerConsultas(*m_controller, *m_consultas);
        m_script.clear();
        m_scope = std::make_unique<ScopedInteraction>(&m_script);
        m_errors.clear();
        m_previousSink = TRecordDialog::errorSink();
        TRecordDialog::errorSink() = [this](std::exception_ptr e) {
            m_errors << e;
        };

        exec("INSERT INTO ESPECIALIDADE (ESP_CODESPECIALIDADE, ESP_ESPECIALIDADE) "
             "VALUES ('000001', 'Clínica')");
        exec("INSERT INTO CONVENIO (CON_CODCONVENIO, CON_CONVENIO) VALUES ('000001', 'Saúde "
             "Mais'), ('000002', 'Vida Plena')");
        exec("INSERT INTO MEDICO (MED_CODMEDICO, MED_CODESPECIALIDADE, MED_MEDICO) VALUES "
             "('000001', '000001', 'Dra. Rita'), ('000002', '000001', 'Dr. João')");
        exec("INSERT INTO PACIENTE (PAC_CODPACIENTE, PAC_CODCONVENIO, PAC_PACIENTE, "
             "PAC_NOMEBUSCA) VALUES ('000001', '000001', 'Ana Souza', 'ANA SOUZA'), "
             "('000002', '000001', 'Bruno Reis', 'BRUNO REIS'), "
             "('000003', '000002', 'Carla Dias', 'CARLA DIAS')");
        exec("INSERT INTO TIPOCONSULTA (TIP_CODTIPCONS, TIP_TIPO) VALUES ('000002', 'Retorno')");
        addAppointment(10, "000001", "000001", kDay, "08:00 a 09:00", "Marcada", "000002");
        addAppointment(11, "000002", "000001", kDay, "08:00 a 09:00", "Cancelada");
        addAppointment(12, "000003", "000001", kDay, "09:00 a 10:00", "Atendida");
        addAppointment(13, "000001", "000001", kDay.addDays(1), "08:00 a 09:00", "Marcada");
    }
    void cleanup() {
        TRecordDialog::errorSink() = m_previousSink;
        m_scope.reset();
        m_consultas.reset();
        m_controller.reset();
        m_dm.reset();
        dropTestDatabases();
    }

    // The main menu's own entry starts empty even with an appointment on the board; every
    // other way in starts on the board's appointment. Either way the board is refreshed after.
    void startUp_data() {
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("empty");
        QTest::newRow("main menu entry") << QStringLiteral("MnConsultasMarcadas") << true;
        QTest::newRow("commands entry") << QStringLiteral("MnCmdConsultasMarcadas") << false;
        QTest::newRow("button, tile or reception list") << QString() << false;
    }
    void startUp() {
        QFETCH(QString, source);
        QFETCH(bool, empty);
        m_board = BoardAppointment{QStringLiteral("000001"), QStringLiteral("Dra. Rita"), 11};
        bool ran = false;
        m_consultas->runWindow = [&](Tf_Consultas& w) {
            ran = true;
            QCOMPARE(m_consultas->window(), &w);
            QCOMPARE(w.windowTitle(), QString("Agendamentos"));
            if (empty) {
                checkEmpty(w);
                QVERIFY(!m_consultas->intervalStart());
                return;
            }
            QVERIFY(w.listing());
            QCOMPARE(w.codeEdit()->text(), QString("000001"));
            QCOMPARE(w.nameEdit()->text(), QString("Dra. Rita"));
            QCOMPARE(w.datePicker()->date(), kDay);
            QVERIFY(!w.topPanel()->isEnabled());
            QCOMPARE(column(w, "PAC_PACIENTE"),
                     (QStringList{"Ana Souza", "Bruno Reis", "Carla Dias"}));
            QCOMPARE(selectedKey(w), QString("11"));
            QCOMPARE(m_consultas->currentAppointment()->patient, QString("000002"));
            const std::optional<IntervalStart> start = m_consultas->intervalStart();
            QVERIFY(start);
            QCOMPARE(start->code, QString("000001"));
            QCOMPARE(start->date, kDay);
        };
        runCommand(*m_controller, source);
        QVERIFY(ran);
        QVERIFY(m_errors.isEmpty());
        QVERIFY(messages().isEmpty());
        QCOMPARE(m_boardRefreshes, 1);
        // Closed: no window, no list, no start for the interval dialog.
        QVERIFY(m_consultas->window() == nullptr);
        QVERIFY(!m_consultas->data().Consultas().Active());
        QVERIFY(!m_consultas->intervalStart());
        QVERIFY(!m_consultas->currentAppointment());
    }

    // A board without appointments (or no board yet) starts empty on the board's date; no
    // hooks at all: today.
    void startWithoutBoardAppointment() {
        bool ran = false;
        m_consultas->runWindow = [&](Tf_Consultas& w) {
            ran = true;
            checkEmpty(w);
        };
        runCommand(*m_controller, {});
        QVERIFY(ran);
        m_consultas->hooks = {};
        m_consultas->runWindow = [&](Tf_Consultas& w) {
            QCOMPARE(w.datePicker()->date(), QDate::currentDate());
            QVERIFY(!w.listing());
        };
        runCommand(*m_controller, {});
        QVERIFY(messages().isEmpty());
    }

    // The list: the grid's titles, the stored status shown by its word, the type's name, and
    // the list in slot and name order; the first row selected.
    void listShowsTheDay() {
        auto w = listedWindow();
        QVERIFY(w->listing());
        QCOMPARE(w->nameEdit()->text(), QString("Dra. Rita"));
        QCOMPARE(column(*w, "AGE_HORARIO"),
                 (QStringList{"08:00 a 09:00", "08:00 a 09:00", "09:00 a 10:00"}));
        QCOMPARE(column(*w, "AGE_STATUS"), (QStringList{"Agendado", "Cancelado", "Concluído"}));
        QCOMPARE(column(*w, "TipoCons"), (QStringList{"Retorno", "", ""}));
        QStringList titles;
        QStringList hidden;
        QAbstractItemModel* model = w->grid()->model();
        for (int c = 0; c < model->columnCount(); ++c)
            if (!w->grid()->isColumnHidden(c))
                titles << model->headerData(c, Qt::Horizontal).toString();
        QCOMPARE(titles, (QStringList{"Horário", "Paciente", "Data/Nasc.", "Status", "Tipo"}));
        QCOMPARE(selectedKey(*w), QString("10"));
        QVERIFY(enabled(*w, "refreshButton"));
        QVERIFY(enabled(*w, "closeAttendanceButton"));
        QVERIFY(!enabled(*w, "openButton"));
        // The close-attendance button goes back to the empty state.
        w->button("closeAttendanceButton")->click();
        checkEmpty(*w);
        QVERIFY(!m_consultas->data().Consultas().Active());
    }

    // The window's captions and hints.
    void captionsAndHints_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("hint");
        const auto row = [](const char* button, const char* caption, const char* hint) {
            QTest::newRow(button) << QString::fromUtf8(button) << QString::fromUtf8(caption)
                                  << QString::fromUtf8(hint);
        };
        row("openButton", "Abrir listagem", "Exibe a listagem de agendamentos");
        row("refreshButton", "", "Atualiza a listagem");
        row("recordButton", "", "Inicia o atendimento");
        row("documentButton", "", "Exibe o relatório");
        row("listingButton", "", "Exibe a listagem");
        row("closeAttendanceButton", "", "Encerra o atendimento");
        row("billingButton", "", "Emite Boletos, Carnês ou Recibos");
        row("bookedButton", "&Agendado",
            "Altera o status do agendamento selecionado para \"Agendado\"");
        row("attendedButton", "&Concluído",
            "Altera o status do agendamento selecionado para \"Concluído\"");
        row("cancelledButton", "Cancela&do",
            "Altera o status do agendamento selecionado para \"Cancelado\"");
        row("closeButton", "", "Fechar");
    }
    void captionsAndHints() {
        QFETCH(QString, button);
        QFETCH(QString, caption);
        QFETCH(QString, hint);
        Tf_Consultas w(*m_dm, m_consultas->data(), m_consultas->hooks);
        QAbstractButton* b = w.button(button);
        QVERIFY(b != nullptr);
        QCOMPARE(b->text(), caption);
        QCOMPARE(b->toolTip(), hint);
    }

    // Each status disables its own button only.
    void statusButtons_data() {
        QTest::addColumn<qint64>("key");
        QTest::addColumn<bool>("booked");
        QTest::addColumn<bool>("attended");
        QTest::addColumn<bool>("cancelled");
        QTest::newRow("Marcada") << qint64(10) << false << true << true;
        QTest::newRow("Cancelada") << qint64(11) << true << true << false;
        QTest::newRow("Atendida") << qint64(12) << true << false << true;
    }
    void statusButtons() {
        QFETCH(qint64, key);
        QFETCH(bool, booked);
        QFETCH(bool, attended);
        QFETCH(bool, cancelled);
        auto w = listedWindow();
        select(*w, key);
        QCOMPARE(selectedKey(*w), QString::number(key));
        QCOMPARE(enabled(*w, "bookedButton"), booked);
        QCOMPARE(enabled(*w, "attendedButton"), attended);
        QCOMPARE(enabled(*w, "cancelledButton"), cancelled);
    }

    // A cancelled appointment becomes attended: stored "Atendida", shown "Concluído", the
    // same row selected, one notice to the other workstations.
    void cancelledBecomesAttended() {
        auto w = listedWindow();
        select(*w, 11);
        QVERIFY(enabled(*w, "bookedButton") && enabled(*w, "attendedButton"));
        QVERIFY(!enabled(*w, "cancelledButton"));
        QCOMPARE(w->button("attendedButton")->text(), QString("&Concluído"));
        QCOMPARE(w->button("attendedButton")->toolTip(),
                 QString("Altera o status do agendamento selecionado para \"Concluído\""));
        w->button("attendedButton")->click();
        QVERIFY(m_errors.isEmpty());
        QCOMPARE(storedStatus(11), QString("Atendida"));
        QCOMPARE(column(*w, "AGE_STATUS"), (QStringList{"Agendado", "Concluído", "Concluído"}));
        QCOMPARE(selectedKey(*w), QString("11"));
        QCOMPARE(w->grid()->currentIndex().row(), 1);
        QVERIFY(!enabled(*w, "attendedButton"));
        QVERIFY(enabled(*w, "bookedButton") && enabled(*w, "cancelledButton"));
        QCOMPARE(m_notices, 1);
        // The others untouched.
        QCOMPARE(storedStatus(10), QString("Marcada"));
        QCOMPARE(storedStatus(12), QString("Atendida"));
    }

    // A professional without appointments on the date: the message, and the window empty.
    void professionalWithoutAppointments() {
        Tf_Consultas w(*m_dm, m_consultas->data(), m_consultas->hooks);
        w.codeEdit()->setText("000002");
        w.button("openButton")->click();
        QCOMPARE(messages(), QStringList{"O Médico selecionado não possui pacientes com horários "
                                         "marcados para essa data."});
        checkEmpty(w);
        QVERIFY(!m_consultas->data().Consultas().Active());
        // Another date of Dra. Rita's without appointments: the same.
        m_script.clear();
        w.codeEdit()->setText("000001");
        w.datePicker()->setDate(kDay.addDays(2));
        w.button("openButton")->click();
        QCOMPARE(messages().size(), 1);
        QVERIFY(!w.listing());
    }

    // The code box: empty, unknown (typed and listed, or typed and the picker cancelled) and
    // a code with a quote in it keep the window empty with one message each.
    void codeMessages_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("viaPicker");
        QTest::addColumn<QString>("message");
        const QString notFound = QStringLiteral("O Código não foi encontrado.");
        QTest::newRow("empty") << QString() << false
                               << QStringLiteral("O campo \"Código\" não pode ficar em branco.");
        QTest::newRow("blank") << QStringLiteral("   ") << false
                               << QStringLiteral("O campo \"Código\" não pode ficar em branco.");
        QTest::newRow("unknown, listed") << QStringLiteral("999999") << false << notFound;
        QTest::newRow("unknown, picker cancelled") << QStringLiteral("999999") << true << notFound;
        QTest::newRow("quote in the code") << QStringLiteral("00'01") << false << notFound;
    }
    void codeMessages() {
        QFETCH(QString, code);
        QFETCH(bool, viaPicker);
        QFETCH(QString, message);
        int picks = 0;
        m_consultas->hooks.pickProfessional = [&](const QString&) -> std::optional<QString> {
            ++picks;
            return std::nullopt;
        };
        Tf_Consultas w(*m_dm, m_consultas->data(), m_consultas->hooks);
        w.codeEdit()->setText(code);
        w.button(viaPicker ? "pickButton" : "openButton")->click();
        QCOMPARE(picks, viaPicker ? 1 : 0);
        QCOMPARE(messages(), QStringList{message});
        QVERIFY(m_errors.isEmpty());
        QVERIFY(!w.listing());
        QVERIFY(w.topPanel()->isEnabled());
        QVERIFY(w.nameEdit()->text().isEmpty());
        QCOMPARE(w.codeEdit()->text(), code);
    }

    // The picker (button or F2) fills the code and the professional's name; cancelling it on
    // an empty box says nothing.
    void pickerFillsTheProfessional() {
        QString offered;
        m_consultas->hooks.pickProfessional = [&](const QString& typed) -> std::optional<QString> {
            offered = typed;
            return QStringLiteral("000002");
        };
        Tf_Consultas w(*m_dm, m_consultas->data(), m_consultas->hooks);
        w.codeEdit()->setText("000001");
        QTest::keyClick(w.codeEdit(), Qt::Key_F2);
        QCOMPARE(offered, QString("000001"));
        QCOMPARE(w.codeEdit()->text(), QString("000002"));
        QCOMPARE(w.nameEdit()->text(), QString("Dr. João"));
        QVERIFY(messages().isEmpty());
        // The picker needs the professionals and specialities open.
        QVERIFY(m_dm->TBProfiss->Active() && m_dm->TBEspec->Active());

        m_consultas->hooks.pickProfessional = [](const QString&) -> std::optional<QString> {
            return std::nullopt;
        };
        w.codeEdit()->clear();
        w.button("pickButton")->click();
        QVERIFY(w.nameEdit()->text().isEmpty());
        QVERIFY(messages().isEmpty());
        // Enter moves to the next control (the date; the name box takes no focus).
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        w.codeEdit()->setFocus();
        QTest::keyClick(w.codeEdit(), Qt::Key_Return);
        QVERIFY(w.datePicker()->hasFocus());
        // Closing closes what the window opened.
        w.reject();
        QVERIFY(!m_dm->TBProfiss->Active() && !m_dm->TBEspec->Active());
    }

    // A register open before the window stays open after it; those it opened are closed.
    void closingKeepsTablesOpenedBefore() {
        m_dm->TBPacient->Open();
        {
            auto w = listedWindow();
            QVERIFY(m_dm->TBTipCons->Active());
            emit w->grid()->doubleClicked(w->grid()->currentIndex());
            QVERIFY(m_dm->TBConv->Active());
            w->reject();
        }
        QVERIFY(m_dm->TBPacient->Active());
        QVERIFY(!m_dm->TBConv->Active());
        QVERIFY(!m_dm->TBTipCons->Active());
        QVERIFY(!m_consultas->data().Consultas().Active());
    }

    // Fault: the list joined the health plan (and the code check the speciality) strictly, so
    // an appointment whose patient's plan was deleted vanished from the list, and a
    // professional whose speciality was deleted was "not found".
    void deletedPlanOrSpecialityHidesNothing() {
        exec("DELETE FROM CONVENIO WHERE CON_CODCONVENIO = '000002'");
        exec("DELETE FROM ESPECIALIDADE");
        auto w = listedWindow();
        QVERIFY(messages().isEmpty());
        QCOMPARE(column(*w, "PAC_PACIENTE"),
                 (QStringList{"Ana Souza", "Bruno Reis", "Carla Dias"}));
        QCOMPARE(column(*w, "CON_CONVENIO"), (QStringList{"Saúde Mais", "Saúde Mais", ""}));
        select(*w, 12);
        QCOMPARE(m_consultas->data().Consultas().FieldByName("CON_CONVENIO").toString(), QString());
        QCOMPARE(m_consultas->data().Consultas().FieldByName("CON_CODCONVENIO").toString(),
                 QString());
        QCOMPARE(w->nameEdit()->text(), QString("Dra. Rita"));
    }

    // Values travel bound: the statements carry placeholders only, and a date or code reaches
    // both engines as a value.
    void valuesAreBound() {
        const SqlStatement list = ConsultasData::listQuery("000001", kDay);
        QVERIFY(!list.sql.contains("000001"));
        QVERIFY(!list.sql.contains(kDay.toString("dd/MM/yyyy")));
        QCOMPARE(list.params, (QVariantList{QString("000001"), kDay}));
        const SqlStatement prof = ConsultasData::professionalQuery("0'1");
        QVERIFY(!prof.sql.contains("0'1"));
        QCOMPARE(prof.params, QVariantList{QString("0'1")});
        ConsultasData& data = m_consultas->data();
        QVERIFY(!data.professionalName("0'1"));
        QCOMPARE(data.professionalName("000002").value_or(QString()), QString("Dr. João"));
        data.open("000001", kDay.addDays(1));
        QCOMPARE(data.Consultas().RecordCount(), 1);
        QCOMPARE(data.Consultas().FieldByName("AGE_CONTROLE").toLongLong(), 13);
    }

    // Fault: a status set on an appointment another workstation deleted passed as done,
    // notified everyone, and left the list on another patient. Now: the deleted-record
    // message through the error handler, no notice, the list read again with nothing
    // selected.
    void statusOfADeletedAppointment() {
        auto w = listedWindow();
        select(*w, 11);
        exec("DELETE FROM AGENDACONSULTA WHERE AGE_CONTROLE = 11");
        w->button("attendedButton")->click();
        QCOMPARE(m_errors.size(), 1);
        try {
            std::rethrow_exception(m_errors.first());
        } catch (const DataError& e) {
            QCOMPARE(e.condition(), EngineCondition::EditDeleted);
            QCOMPARE(QString::fromUtf8(e.what()),
                     QString("O registro que você está tentando editar já foi excluído por outro "
                             "usuário na rede!"));
        } catch (...) {
            QFAIL("not a DataError");
        }
        QCOMPARE(m_notices, 0);
        QCOMPARE(column(*w, "PAC_PACIENTE"), (QStringList{"Ana Souza", "Carla Dias"}));
        QVERIFY(!w->currentAppointment());
        QVERIFY(!w->grid()->currentIndex().isValid());
        QVERIFY(!enabled(*w, "bookedButton") && !enabled(*w, "attendedButton") &&
                !enabled(*w, "cancelledButton"));
        // Nothing else was written.
        QCOMPARE(storedStatus(10), QString("Marcada"));
        QCOMPARE(storedStatus(12), QString("Atendida"));
        // A click on a row goes on from there.
        select(*w, 12);
        QVERIFY(enabled(*w, "bookedButton"));
    }

    // Fault: a write the engine refused passed silently and still notified. Now: the error
    // handler gets the engine's error, nothing is notified, the status and the selection stay.
    void refusedStatusChange() {
        if (onServer()) {
            exec("CREATE FUNCTION refuse_status() RETURNS trigger AS $$ BEGIN RAISE EXCEPTION "
                 "'status recusado'; END $$ LANGUAGE plpgsql");
            exec("CREATE TRIGGER refuse_status BEFORE UPDATE ON AGENDACONSULTA FOR EACH ROW "
                 "EXECUTE FUNCTION refuse_status()");
        } else {
            exec("CREATE TRIGGER refuse_status BEFORE UPDATE ON AGENDACONSULTA "
                 "BEGIN SELECT RAISE(ABORT, 'status recusado'); END");
        }
        auto w = listedWindow();
        select(*w, 10);
        w->button("cancelledButton")->click();
        QCOMPARE(m_errors.size(), 1);
        try {
            std::rethrow_exception(m_errors.first());
        } catch (const DataError& e) {
            QVERIFY2(e.sqlError().text().contains("status recusado"),
                     qPrintable(e.sqlError().text()));
        } catch (...) {
            QFAIL("not a DataError");
        }
        QCOMPARE(m_notices, 0);
        QCOMPARE(storedStatus(10), QString("Marcada"));
        QCOMPARE(selectedKey(*w), QString("10"));
        QCOMPARE(column(*w, "AGE_STATUS"), (QStringList{"Agendado", "Cancelado", "Concluído"}));
        // The connection is usable afterwards.
        QCOMPARE(m_consultas->data().professionalName("000001").value_or(QString()),
                 QString("Dra. Rita"));
    }

    // The refresh button and a notice from another workstation read the list again on the
    // same appointment, wherever it moved; a vanished one leaves nothing selected.
    void refreshKeepsTheSelectedAppointment() {
        bool ran = false;
        m_consultas->runWindow = [&](Tf_Consultas& w) {
            ran = true;
            w.codeEdit()->setText("000001");
            w.openList();
            select(w, 12);
            addAppointment(14, "000002", "000001", kDay, "07:00 a 08:00", "Marcada");
            w.button("refreshButton")->click();
            QCOMPARE(column(w, "PAC_PACIENTE"),
                     (QStringList{"Bruno Reis", "Ana Souza", "Bruno Reis", "Carla Dias"}));
            QCOMPARE(selectedKey(w), QString("12"));
            QCOMPARE(w.grid()->currentIndex().row(), 3);

            exec("UPDATE AGENDACONSULTA SET AGE_HORARIO = '06:00 a 07:00' WHERE AGE_CONTROLE = "
                 "12");
            m_consultas->refreshOpenWindow();
            QCOMPARE(selectedKey(w), QString("12"));
            QCOMPARE(w.grid()->currentIndex().row(), 0);

            exec("DELETE FROM AGENDACONSULTA WHERE AGE_CONTROLE = 12");
            m_consultas->refreshOpenWindow();
            QCOMPARE(column(w, "PAC_PACIENTE").size(), 3);
            QVERIFY(!w.currentAppointment());
            QVERIFY(w.listing());
        };
        runCommand(*m_controller, QStringLiteral("MnConsultasMarcadas"));
        QVERIFY(ran);
        QVERIFY(m_errors.isEmpty());
        // Without an open window a notice reads nothing.
        m_consultas->refreshOpenWindow();
        QVERIFY(m_consultas->window() == nullptr);
        QVERIFY(!m_consultas->data().Consultas().Active());
    }

    // The record, document and listing buttons wait for their commands; the billing button
    // also for the bank-charges entry of the main window.
    void actionButtonsFollowTheirCommands_data() {
        QTest::addColumn<bool>("commands");
        QTest::addColumn<bool>("bankEntry");
        QTest::newRow("no commands") << false << true;
        QTest::newRow("commands, bank charges allowed") << true << true;
        QTest::newRow("commands, bank charges denied") << true << false;
    }
    void actionButtonsFollowTheirCommands() {
        QFETCH(bool, commands);
        QFETCH(bool, bankEntry);
        BankChargesFace face;
        face.entry.setEnabled(bankEntry);
        QAction billing;
        int records = 0;
        int documents = 0;
        int listings = 0;
        QString billedPatient;
        QStringList patients;
        if (commands) {
            m_consultas->hooks.medicalRecord = [&] {
                ++records;
            };
            m_consultas->hooks.documents = [&] {
                ++documents;
            };
            m_consultas->hooks.billing = [&billing] {
                return &billing;
            };
            QObject::connect(&billing, &QAction::triggered,
                             [&] { billedPatient = m_consultas->currentAppointment()->patient; });
            m_controller->setHandler("RelHorMarq", [&] {
                ++listings;
                // The listing reads its own rows into the same query.
                m_consultas->data().Consultas().Close();
                m_consultas->data().Consultas().setSql("SELECT AGE_CONTROLE FROM AGENDACONSULTA");
                m_consultas->data().Consultas().Open();
            });
        }
        m_consultas->hooks.editPatient = [&] {
            patients << m_dm->TBPacient->FieldByName("PAC_PACIENTE").toString();
        };
        m_consultas->runWindow = [&](Tf_Consultas& w) {
            w.codeEdit()->setText("000001");
            w.openList();
            select(w, 12);
            QCOMPARE(enabled(w, "recordButton"), commands);
            QCOMPARE(enabled(w, "documentButton"), commands);
            QCOMPARE(enabled(w, "listingButton"), commands);
            QCOMPARE(enabled(w, "billingButton"), commands && bankEntry);
            QVERIFY(enabled(w, "closeAttendanceButton"));
            for (const char* b :
                 {"recordButton", "documentButton", "listingButton", "billingButton"})
                w.button(QString::fromLatin1(b))->click();
            // Back from the listing, the window's own list on the same row.
            QCOMPARE(column(w, "PAC_PACIENTE"),
                     (QStringList{"Ana Souza", "Bruno Reis", "Carla Dias"}));
            QCOMPARE(selectedKey(w), QString("12"));
            // A double click opens the row's patient.
            emit w.grid()->doubleClicked(w.grid()->currentIndex());
        };
        runCommand(*m_controller, {});
        QVERIFY(m_errors.isEmpty());
        QCOMPARE(records, commands ? 1 : 0);
        QCOMPARE(documents, commands ? 1 : 0);
        QCOMPARE(listings, commands ? 1 : 0);
        QCOMPARE(billedPatient, commands && bankEntry ? QString("000003") : QString());
        QCOMPARE(patients, QStringList{"Carla Dias"});
    }

    // The command's caption, hint and right (the main menu entry's); a refused right opens
    // nothing and leaves the board alone.
    void commandRight() {
        QAction* a = m_controller->action("ConsultasMarcadas");
        QCOMPARE(a->text(), QString("&Consultas/Sessões Marcadas"));
        QCOMPARE(a->statusTip(), QString("Iniciar atendimento"));
        QStringList asked;
        QStringList logged;
        m_dm->UserMayRun = [&](const QString& item) {
            asked << item;
            return false;
        };
        m_dm->LogAccess = [&](const QString& item, const QString& menu) {
            logged << item + "|" + menu;
        };
        bool ran = false;
        m_consultas->runWindow = [&](Tf_Consultas&) {
            ran = true;
        };
        runCommand(*m_controller, {});
        QVERIFY(!ran);
        QCOMPARE(asked, QStringList{"MnConsultasMarcadas"});
        QVERIFY(logged.isEmpty());
        QCOMPARE(m_boardRefreshes, 0);
        m_dm->UserMayRun = [](const QString&) {
            return true;
        };
        runCommand(*m_controller, {});
        QVERIFY(ran);
        QCOMPARE(logged, QStringList{"Agendamentos|Movimentação"});
    }
};

TAVORINE_TEST_MAIN(TestConsultas)
#include "tst_consultas.moc"
