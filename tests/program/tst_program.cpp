/*
 * Drives whole Program objects through QTest. Each test builds a fresh program on a database file
 * of its own with newProgram, answers its questions through the scripted interaction that init
 * installs, and checks database rows, settings, backup archives and the wiring of commands.
 * Windows that open modally are examined from a zero-delay single shot queued just before the
 * trigger, because the triggering call returns only once that window closes. rowsOf reads a
 * database through a separate connection, so checks still work after the program has closed its
 * own. The ini file, stored settings and backups folder are shared by all tests, so init clears
 * them before each one.
 */
#include "program/program.h"

#include "access/accesscontrol.h"
#include "billing/winpagtos.h"
#include "core/apppaths.h"
#include "core/reginictrl.h"
#include "core/scriptedinteraction.h"
#include "core/serverini.h"
#include "core/singleinstance.h"
#include "registers/pickdialogs.h"
#include "reports/ui/loaddoc.h"
#include "scheduling/agendaconsulta.h"
#include "scheduling/board.h"
#include "scheduling/consultasform.h"
#include "shell/fprincipal.h"
#include "ui/errorhandler.h"
#include "utilities/backup/savebackup.h"
#include "utilities/backup/ziparchive.h"

#include "support/testmain.h"

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTabBar>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QUuid>

// Its private slots run as test functions in declaration order, with init before and cleanup after
// each one; a slot ending in _data supplies the rows for the slot of the same name.
class TestProgram : public QObject {
    Q_OBJECT

    ScriptedInteraction m_script;
    // Counts the programs made in this run and is never reset, so each program gets a folder of
    // its own: db1 for the first call, db2 for the second.
    int m_round = 0;

    // A program on a database of its own in the data folder.
    std::unique_ptr<Program> newProgram(QString* path = nullptr) {
        auto p = std::make_unique<Program>();
        // A no-op terminate, so a program asked to end leaves the test process running; tests read
        // endRequested() instead.
        p->terminate = [] {
        };
        const QString file =
            AplicationDataPath() + QStringLiteral("db%1/Tavorine.ABS").arg(++m_round);
        // The folder must exist before openDatabase creates the file in it.
        QDir().mkpath(QFileInfo(file).absolutePath());
        p->locator().defaultFile = file;
        if (path != nullptr)
            *path = file;
        return p;
    }

    // Removes the ini file, the stored database path and the backups folder, so the next program
    // opened meets what a first start on a new machine would.
    static void resetMachineFiles() {
        QFile::remove(IniFileBase());
        RegIniCtrl::DeleteValue(QStringLiteral("Config"), QStringLiteral("DBPath"));
        QDir(backupsFolder()).removeRecursively();
    }

    // QVERIFY here returns only from this helper: a failed statement marks the test failed, but
    // the calling test keeps running.
    static void exec(Program& p, const QString& sql, const QVariantList& params = {}) {
        QSqlQuery q = p.dm().newQuery();
        QVERIFY(p.dm().ProcessaSQL(q, sql, true, params));
    }

    // Rows of a database file read through a connection of their own (the program's may be
    // closed).
    static QList<QVariantList> rowsOf(const QString& file, const QString& sql) {
        QList<QVariantList> out;
        {
            // The connection "peek" is added and removed on each call. The inner block and the
            // reset of q release the query and the database handle before removeDatabase, which
            // expects no handle to the connection to remain.
            QSqlDatabase db =
                QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("peek"));
            db.setDatabaseName(file);
            QSqlQuery q(db);
            // A file that doesn't open, or a statement that fails, gives an empty list, the same
            // as no rows.
            if (db.open() && q.exec(sql))
                while (q.next()) {
                    QVariantList row;
                    for (int i = 0; i < q.record().count(); ++i)
                        row << q.value(i);
                    out << row;
                }
            q = QSqlQuery();
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("peek"));
        return out;
    }

    // Shows the main window with user control on; the master logs in once (changing the
    // initial password), later logins are cancelled. False when nobody got logged in.
    static bool showLoggedIn(Program& p) {
        // Written before the window is created, as the setting the caption above ties to user
        // control being on.
        RegIniCtrl::WriteString(Config::Section, QStringLiteral("IncPass"), QStringLiteral("1"));
        TClinicaJanelaMenuPrincipal* w = p.createMainWindow();
        AccessControl* access = AccessControl::instance();
        if (w == nullptr || access == nullptr)
            return false;
        // The counter lives in a shared pointer because the prompt is stored in AccessControl and
        // runs after this function returns. The first call logs in as master and every later one
        // cancels, so a login asked after a logoff leaves nobody logged in.
        auto logins = std::make_shared<int>(0);
        access->LoginPrompt = [logins]() -> std::optional<LoginCredentials> {
            if ((*logins)++ > 0)
                return std::nullopt;
            return LoginCredentials{QStringLiteral("master"), UserControl::initialPassword()};
        };
        // The old password is the initial one, and the new one is given twice as its confirmation.
        access->PasswordPrompt = []() -> std::optional<PasswordChange> {
            return PasswordChange{UserControl::initialPassword(), QStringLiteral("mestre-2026"),
                                  QStringLiteral("mestre-2026")};
        };
        w->show();
        // The result is read after show(), so a login that failed or was cancelled there gives
        // false.
        return access->CtrlUserActive;
    }

private slots:
    // Also empties IncPass, Email and IncPermiss, so the "1" that showLoggedIn wrote in an earlier
    // test doesn't turn user control on here.
    void init() {
        m_script.clear();
        setInteraction(&m_script);
        resetMachineFiles();
        for (const char* name : {"IncPass", "Email", "IncPermiss"})
            RegIniCtrl::WriteString(Config::Section, QString::fromLatin1(name), QString());
    }
    // Uninstalls the script, so nothing after the test answers from this object.
    void cleanup() { setInteraction(nullptr); }

    void firstStartOnACleanMachine() {
        QString path;
        auto p = newProgram(&path);
        QVERIFY(p->openDatabase());
        // A first start on a clean machine asks the user nothing.
        QVERIFY(m_script.asked().isEmpty());
        QVERIFY(QFileInfo::exists(path));
        QCOMPARE(ServerIni::read(IniFileBase())->Servidor, path);
        // The ini file's ID must be exactly eight uppercase hexadecimal digits.
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9A-F]{8}$"))
                    .match(ServerIni::read(IniFileBase())->ID)
                    .hasMatch());
        QCOMPARE(Config::DBPath(), path);
        QVERIFY(!Config::SoftPath().isEmpty());
        // The first automatic backup holds the database.
        QVERIFY(
            ZipArchive::entries(automaticBackupPath()).contains(QStringLiteral("Tavorine.ABS")));

        // Showing the main window records the running version.
        TClinicaJanelaMenuPrincipal* w = p->createMainWindow();
        w->show();
        QSqlQuery q = p->dm().newQuery();
        QVERIFY(
            p->dm().ProcessaSQL(q, QStringLiteral("SELECT NumVers, Programa FROM VERSAO"), false));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), p->runningVersion);
        QCOMPARE(q.value(1).toString(), QStringLiteral("Tavorine"));
        QVERIFY(!p->endRequested());
    }

    // The board sits on the page "Quadros", is read when the window shows, and its commands
    // and refreshes reach it.
    void boardIsWired() {
        auto p = newProgram();
        QVERIFY(p->openDatabase());
        exec(*p, "INSERT INTO ESPECIALIDADE (ESP_CODESPECIALIDADE, ESP_ESPECIALIDADE) VALUES "
                 "('000001', 'Psicologia')");
        exec(*p,
             "INSERT INTO CONVENIO (CON_CODCONVENIO, CON_CONVENIO) VALUES ('000001', 'Unimed')");
        exec(*p, "INSERT INTO MEDICO (MED_CODMEDICO, MED_CODESPECIALIDADE, MED_MEDICO) VALUES "
                 "('000001', '000001', 'Ana Lima')");
        exec(*p, "INSERT INTO PACIENTE (PAC_CODPACIENTE, PAC_CODCONVENIO, PAC_PACIENTE, "
                 "PAC_NOMEBUSCA) VALUES ('000001', '000001', 'Maria Souza', 'MARIA SOUZA')");
        // Two appointments for today, with control keys 1 and 2 and the date in the dialect's
        // stored form.
        for (int key : {1, 2})
            exec(*p,
                 "INSERT INTO AGENDACONSULTA (AGE_CODPACIENTE, AGE_CONTROLE, AGE_CODMEDICO, "
                 "AGE_DATACONSULTA, AGE_HORARIO, AGE_CONSULTADO, AGE_STATUS) VALUES ('000001', ?, "
                 "'000001', ?, '08:00 a 09:00', 'NAO', 'Marcada')",
                 {key, p->dm().dialect().toDatabase(QDate::currentDate())});
        TClinicaJanelaMenuPrincipal* w = p->createMainWindow();
        w->show();
        TBoard* board = p->board();
        QVERIFY(board != nullptr);
        // The board's scroll box must sit under the page named "Quadros".
        QVERIFY(w->findChild<QWidget*>("Quadros")->isAncestorOf(board->scrollBox()));
        QVERIFY(w->findChild<QWidget*>("Panel1") != nullptr);
        QVERIFY(w->QuadrosCreate);
        QVERIFY(w->isEnabled());
        QCOMPARE(board->date(), QDate::currentDate());

        // The refresh button sees an appointment deleted meanwhile.
        exec(*p, "DELETE FROM AGENDACONSULTA WHERE AGE_CONTROLE = 2");
        // After the refresh no Panel2 remains, while Panel1 still does.
        w->button("BtnAtualiza")->click();
        QVERIFY(w->findChild<QWidget*>("Panel2") == nullptr);
        QVERIFY(w->findChild<QWidget*>("Panel1") != nullptr);

        // AtualizaInfQuadros shows only when offered; a notice starts the board's timer.
        QPushButton* offer = w->button("BtnAtualizaInfQuadros");
        QVERIFY(offer->isHidden());
        board->offerRefresh();
        QVERIFY(!offer->isHidden());
        offer->click();
        QVERIFY(offer->isHidden());
        p->multiUser().RedeAtualizaDados();
        QVERIFY(board->TimerInfQuadros()->isActive());
        // Each of these commands must have a handler registered in the controller.
        for (const char* name : {"Agendamentos", "RefreshBoard", "IconeNormal", "IconeGrande"})
            QVERIFY2(p->controller().hasHandler(QString::fromLatin1(name)), name);
        QVERIFY(w->menuEntry("MnIconeNormal")->isChecked());
        // The board selects a row on showing, and its MED_MEDICO is the one inserted above.
        QCOMPARE(board->selectedValue("MED_MEDICO")->toString(), QStringLiteral("Ana Lima"));
    }

    void exitWritesTheFinalBackup() {
        QString path;
        auto p = newProgram(&path);
        QVERIFY(p->openDatabase());
        exec(*p,
             QStringLiteral("INSERT INTO ESPECIALIDADE (ESP_CODESPECIALIDADE, ESP_ESPECIALIDADE) "
                            "VALUES (?, ?)"),
             {QStringLiteral("000001"), QStringLiteral("Fisioterapia")});
        // With the backup written at opening removed, any archive found afterwards was written on
        // exit.
        QFile::remove(automaticBackupPath());
        TClinicaJanelaMenuPrincipal* w = p->createMainWindow();
        w->show();
        // Yes answers the exit question.
        m_script.answerMessage(mrYes);
        p->controller().action(QStringLiteral("Sair"))->trigger();
        QVERIFY(p->endRequested());
        // The data module is disconnected after exit, so the archive is read through a connection
        // of its own.
        QVERIFY(!p->dm().Connected());
        // The archive holds the database with the new row.
        const QString copy = AplicationDataPath() + QStringLiteral("restored.ABS");
        QFile::remove(copy);
        QVERIFY(ZipArchive::extract(automaticBackupPath(), QStringLiteral("Tavorine.ABS"), copy));
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
        db.setDatabaseName(copy);
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("SELECT ESP_ESPECIALIDADE FROM ESPECIALIDADE")));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("Fisioterapia"));
        // The query, the connection and the handle are released in this order, so removeDatabase
        // finds the "check" connection unused.
        q = QSqlQuery();
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("check"));
    }

    void clinicTitlesReachTheMenus() {
        auto p = newProgram();
        QVERIFY(p->openDatabase());
        // The clinic's professional and procedure titles replace words in the menu captions, and
        // the accelerator mark is kept.
        exec(*p,
             QStringLiteral("INSERT INTO EMPRESA (EMP_EMPRESA, EMP_TIPOPROFISS, EMP_PROCEDATEND) "
                            "VALUES (?, ?, ?)"),
             {QStringLiteral("Clínica"), QStringLiteral("Terapeutas"), QStringLiteral("Sessões")});
        TClinicaJanelaMenuPrincipal* w = p->createMainWindow();
        QCOMPARE(w->menuEntry(QStringLiteral("MnProfiss"))->text(), QStringLiteral("Terapeutas"));
        QCOMPARE(w->menuEntry(QStringLiteral("MnMarcaConsulta"))->text(),
                 QString::fromUtf8("&Marcar Sessões"));
        QCOMPARE(w->menuEntry(QStringLiteral("MnConsultasMarcadas"))->text(),
                 QString::fromUtf8("&Sessões Marcadas"));
    }

    // "Marcar Consultas/Sessões" opens the booking window on today; a notice from another
    // workstation offers its refresh; the window is gone after it closes.
    void bookingWindowIsWired() {
        auto p = newProgram();
        QVERIFY(p->openDatabase());
        TClinicaJanelaMenuPrincipal* w = p->createMainWindow();
        w->show();
        QString caption;
        QDate loaded;
        bool offered = false;
        std::optional<CurrentAppointment::Source> inCharge;
        // Queued before the trigger below, this runs inside the booking window's event loop. It
        // notes who holds the current appointment, the caption and the loaded date, and runs every
        // refresh hook as a notice would. It then checks whether AtualizaInf is offered and
        // rejects the window, so the trigger returns.
        QTimer::singleShot(0, [&] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* booking = qobject_cast<TF_AgendaConsulta*>(top)) {
                    // While open, the booking window holds the current appointment.
                    inCharge = p->board()->currentAppointment().source();
                    caption = booking->windowTitle();
                    loaded = booking->loadedDate();
                    for (const auto& hook : std::as_const(p->multiUser().refreshHooks))
                        hook();
                    offered = !booking->findChild<QToolButton*>("AtualizaInf")->isHidden();
                    booking->reject();
                }
        });
        w->menuEntry(QStringLiteral("MnMarcaConsulta"))->trigger();
        QCOMPARE(caption, QString::fromUtf8("Agendamentos para Clientes/Pacientes"));
        QCOMPARE(loaded, QDate::currentDate());
        QVERIFY(offered);
        QCOMPARE(inCharge, std::optional(CurrentAppointment::Booking));
        // Once the booking window has closed, the board holds the current appointment again.
        QCOMPARE(p->board()->currentAppointment().source(),
                 std::optional(CurrentAppointment::Board));
        for (QWidget* top : QApplication::topLevelWidgets())
            QVERIFY(qobject_cast<TF_AgendaConsulta*>(top) == nullptr);
    }

    // The booked-consultations command: the window over the main window, its list read again
    // by a notice from another workstation; only the main menu's own entry tells the command
    // that it ran it (the window then starts empty).
    void consultationsCommandWired() {
        auto p = newProgram();
        QVERIFY(p->openDatabase());
        const QDate today = QDate::currentDate();
        exec(*p, QStringLiteral("INSERT INTO ESPECIALIDADE (ESP_CODESPECIALIDADE, "
                                "ESP_ESPECIALIDADE) VALUES ('000001', 'Clínica')"));
        exec(*p, QStringLiteral("INSERT INTO MEDICO (MED_CODMEDICO, MED_CODESPECIALIDADE, "
                                "MED_MEDICO) VALUES ('000001', '000001', 'Dra. Rita')"));
        exec(*p, QStringLiteral("INSERT INTO PACIENTE (PAC_CODPACIENTE, PAC_CODCONVENIO, "
                                "PAC_PACIENTE, PAC_NOMEBUSCA) VALUES ('000001', '000001', "
                                "'Ana Souza', 'ANA SOUZA')"));
        const QString appointment = QStringLiteral(
            "INSERT INTO AGENDACONSULTA (AGE_CODPACIENTE, AGE_CONTROLE, AGE_CODMEDICO, "
            "AGE_DATACONSULTA, AGE_HORARIO, AGE_CONSULTADO, AGE_STATUS) VALUES ('000001', ?, "
            "'000001', ?, ?, 'NAO', 'Marcada')");
        // The same statement adds a second appointment later, from inside the open window.
        exec(*p, appointment, {1, today, QStringLiteral("08:00 a 09:00")});
        TClinicaJanelaMenuPrincipal* w = p->createMainWindow();
        w->show();
        QAction* entry = w->menuEntry(QStringLiteral("MnConsultasMarcadas"));
        QVERIFY(entry != nullptr && entry->isEnabled());

        QString title;
        QWidget* parent = nullptr;
        int before = -1;
        int after = -1;
        // Inside the modal window the code is typed and the list opened with one row. A second
        // appointment and a notice follow, and the list must then hold two rows without being
        // opened again.
        QTimer::singleShot(0, [&] {
            auto* f = qobject_cast<Tf_Consultas*>(QApplication::activeModalWidget());
            if (f != nullptr) {
                title = f->windowTitle();
                parent = f->parentWidget();
                f->codeEdit()->setText(QStringLiteral("000001"));
                f->openList();
                before = f->grid()->model()->rowCount();
                exec(*p, appointment, {2, today, QStringLiteral("09:00 a 10:00")});
                p->multiUser().RedeAtualizaDados();
                after = f->grid()->model()->rowCount();
            }
            // Any modal window is closed, even one of another class, so the trigger below cannot
            // wait forever.
            if (QWidget* modal = QApplication::activeModalWidget())
                modal->close();
        });
        entry->trigger();
        QCOMPARE(title, QStringLiteral("Agendamentos"));
        QCOMPARE(parent, static_cast<QWidget*>(w));
        QCOMPARE(before, 1);
        QCOMPARE(after, 2);
        QVERIFY(m_script.asked().isEmpty());

        QAction* command = p->controller().action(QStringLiteral("ConsultasMarcadas"));
        QStringList sources;
        // The handler is replaced so that each run records the trigger source the controller
        // reports.
        p->controller().setHandler(QStringLiteral("ConsultasMarcadas"),
                                   [&] { sources << triggerSource(command); });
        entry->trigger();
        w->menuEntry(QStringLiteral("MnCmdConsultasMarcadas"))->trigger();
        w->button(QStringLiteral("BtnConsultasMarcadas"))->click();
        command->trigger();
        // Only the two menu entries name themselves; the button and a direct trigger give an empty
        // source.
        QCOMPARE(sources,
                 (QStringList{QStringLiteral("MnConsultasMarcadas"),
                              QStringLiteral("MnCmdConsultasMarcadas"), QString(), QString()}));
        // Once the handler has returned, the source is cleared.
        QVERIFY(triggerSource(command).isEmpty());
    }

    void databaseThisCopyMustNotUse_data() {
        QTest::addColumn<QString>("owner");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("notice");
        QTest::newRow("another program") << "Outro"
                                         << "1.0.0.0"
                                         << "pertence ao programa 'Outro'";
        QTest::newRow("newer version") << "Tavorine"
                                       << "0.10.0.0"
                                       << "foi atualizado pela versão 0.10.0.0";
    }
    void databaseThisCopyMustNotUse() {
        QFETCH(QString, owner);
        QFETCH(QString, version);
        QFETCH(QString, notice);
        QString path;
        auto p = newProgram(&path);
        // This is older than the stored version in the newer-version row.
        p->runningVersion = QStringLiteral("0.9.0.0");
        QVERIFY(p->openDatabase());
        exec(*p, QStringLiteral("UPDATE VERSAO SET NumVers = ?, Programa = ?"), {version, owner});
        // Ok closes the notice, and No declines picking another database, which ends the program.
        m_script.answerMessage(mrOk).answerMessage(mrNo);
        p->InicialConfig();
        QCOMPARE(m_script.asked().size(), 2);
        QVERIFY2(m_script.asked()[0].message.text.contains(notice),
                 qPrintable(m_script.asked()[0].message.text));
        // The notice also names the database file, with native separators.
        QVERIFY(m_script.asked()[0].message.text.contains(QDir::toNativeSeparators(path)));
        QCOMPARE(m_script.asked()[1].message.text,
                 QStringLiteral("Deseja selecionar outro banco de dados?"));
        QVERIFY(p->endRequested());
        // The stored version is left alone.
        QSqlQuery q = p->dm().newQuery();
        QVERIFY(p->dm().ProcessaSQL(q, QStringLiteral("SELECT NumVers FROM VERSAO"), false) &&
                q.next());
        QCOMPARE(q.value(0).toString(), version);
    }

    void databaseErrorsReachTheRules() {
        auto p = newProgram();
        QVERIFY(p->openDatabase());
        // The specialities' dataset gets the same code twice: the first Post stores it and the
        // second must throw.
        TDataSet* ds = p->dm().TBEspec;
        ds->Open();
        for (int i = 0; i < 2; ++i) {
            ds->Append();
            ds->setFieldValue(QStringLiteral("ESP_CODESPECIALIDADE"), QStringLiteral("000001"));
            ds->setFieldValue(QStringLiteral("ESP_ESPECIALIDADE"), QStringLiteral("Psicologia"));
            if (i == 0) {
                ds->Post();
                continue;
            }
            try {
                ds->Post();
                QFAIL("a duplicate key was accepted");
            } catch (const std::exception& e) {
                // The handler's hooks turn the exception into an ErrorInfo, which here must be the
                // engine's duplicate-key condition.
                const std::optional<ErrorInfo> info = ApplicationErrorHandler::hooks().describe(e);
                QVERIFY(info.has_value());
                QCOMPARE(info->condition, EngineCondition::UniqueViolation);
                ApplicationErrorHandler::ApplicationEventsException(*info);
            }
        }
        // Only one message is shown in all: the unique-violation text, which goes on to name the
        // field.
        QCOMPARE(m_script.asked().size(), 1);
        QVERIFY2(m_script.asked()[0].message.text.startsWith(QString::fromUtf8(
                     "Existe outro registro com as mesmas informações cadastradas no campo \"")),
                 qPrintable(m_script.asked()[0].message.text));
        // Drops the rejected append, so the dataset leaves its pending insert.
        ds->Cancel();
    }

    // Logging off, switching the database and leaving the program each write the
    // disconnection line into the database the user was logged in to and remove the logon row.
    void leavingLogsTheUserOff_data() {
        QTest::addColumn<QString>("way");
        QTest::newRow("logoff") << "logoff";
        QTest::newRow("database switch") << "switch";
        QTest::newRow("exit") << "exit";
    }
    void leavingLogsTheUserOff() {
        QFETCH(QString, way);
        QString path;
        auto p = newProgram(&path);
        QVERIFY(p->openDatabase());
        QVERIFY(showLoggedIn(*p));
        const QString logged = QStringLiteral("SELECT UCIdUser FROM UCTabUsersLogged");
        // Exactly one logon row, for user 1.
        QCOMPARE(rowsOf(path, logged), (QList<QVariantList>{{1}}));
        m_script.clear();
        if (way == "logoff") {
            p->controller().action(QStringLiteral("EfetuarLogoff"))->trigger();
        } else if (way == "switch") {
            const QString other = AplicationDataPath() + QStringLiteral("outro/Outro.ABS");
            QDir().mkpath(QFileInfo(other).absolutePath());
            // The file must not exist, so the switch creates a fresh database there.
            QFile::remove(other);
            // The answers, in order: the first choice, the file path, then Yes.
            m_script.answerChoice(0).answerFile(other).answerMessage(mrYes);
            QVERIFY(p->databaseFile().SelBDOPC(true));
            QCOMPARE(p->dm().ArqABS, other);
        } else {
            m_script.answerMessage(mrYes);
            p->controller().action(QStringLiteral("Sair"))->trigger();
            QVERIFY(p->endRequested());
        }
        QVERIFY(!AccessControl::instance()->CtrlUserActive);
        // The first database is still the one read, even after a switch, because the disconnection
        // is written where the user was logged in.
        QCOMPARE(rowsOf(path, logged), QList<QVariantList>{});
        const QList<QVariantList> lines =
            rowsOf(path, QStringLiteral("SELECT MSG, NIVEL, IDUSER FROM UCTabLog WHERE MSG LIKE "
                                        "'Desconectou-se%'"));
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines.first().at(0).toString(),
                 QString::fromUtf8("Desconectou-se da utilização do programa 'Tavorine' o "
                                   "usuário de número: 1"));
        // The disconnection line is stored at level 0 with user number 1.
        QCOMPARE(lines.first().at(1).toInt(), 0);
        QCOMPARE(lines.first().at(2).toInt(), 1);
    }

    // Errors that reach the handler go to the user log (level 3) while a user is logged in.
    void errorsReachTheUserLog() {
        QString path;
        auto p = newProgram(&path);
        QVERIFY(p->openDatabase());
        QVERIFY(showLoggedIn(*p));
        m_script.clear();
        m_script.answerMessage(mrNo); // no error report
        ErrorInfo error;
        error.message = QStringLiteral("Falha inesperada 4711");
        error.className = QStringLiteral("Teste");
        ApplicationErrorHandler::ApplicationEventsException(error);
        const QList<QVariantList> lines = rowsOf(
            path,
            QStringLiteral("SELECT MSG, IDUSER, APPLICATIONID FROM UCTabLog WHERE NIVEL = 3"));
        // The error's text is stored unchanged at level 3, with the logged user's number 1 and the
        // application id.
        QCOMPARE(lines, (QList<QVariantList>{{QStringLiteral("Falha inesperada 4711"), 1,
                                              QStringLiteral("Lumbrai")}}));
    }

    // "Configuração de Impressão" follows the user's right, writes the access line and stores
    // the chosen destination; the editable reports' controller is the program's.
    void printConfigIsWired() {
        // Removed first, so the "2" read below can only come from this trigger.
        RegIniCtrl::DeleteValue(Config::Section, QStringLiteral("ConfigImp"));
        QString path;
        auto p = newProgram(&path);
        // The docs controller is the program's from construction, before any database is opened.
        QCOMPARE(report::DocController::instance(), &p->docs());
        QVERIFY(p->openDatabase());
        QVERIFY(showLoggedIn(*p));
        QCOMPARE(p->docs().mainWindow(), p->mainWindow());
        QAction* action = p->controller().action(QStringLiteral("PrintConfig"));
        QVERIFY(action != nullptr);
        QVERIFY(action->isEnabled());
        m_script.clear();
        // The third entry of the list, at index 2, is stored as the text "2".
        m_script.answerChoice(2);
        action->trigger();
        QCOMPARE(m_script.asked().size(), 1);
        QCOMPARE(m_script.asked().first().choice.listName, QStringLiteral("ConfigImpOPC"));
        QCOMPARE(RegIniCtrl::ReadString(Config::Section, QStringLiteral("ConfigImp")),
                 QStringLiteral("2"));
        const QList<QVariantList> lines =
            rowsOf(path, QStringLiteral("SELECT MSG, NIVEL FROM UCTabLog WHERE MSG LIKE "
                                        "'Acessou%Impress%'"));
        QCOMPARE(lines,
                 (QList<QVariantList>{
                     {QString::fromUtf8("Acessou o ítem \"Configuração de Impressão\" no menu "
                                        "\"Configuração\" o usuário: master nome: Administrador"),
                      0}}));
    }

    // "Formas de Pagamento" under "Cobranças" shows the payment forms' pick list and writes
    // the access line; a form saved through the data module gets its code.
    void paymentFormsCommandWired() {
        QString path;
        auto p = newProgram(&path);
        QVERIFY(p->openDatabase());
        QVERIFY(showLoggedIn(*p));
        QAction* entry = p->mainWindow()->menuEntry(QStringLiteral("MnFormaPagto"));
        QVERIFY(entry != nullptr);
        QVERIFY(entry->isEnabled());
        QString title;
        // Notes the caption of the modal pick list, then closes it so the trigger returns.
        QTimer::singleShot(0, [&] {
            if (auto* pick = qobject_cast<TPickDialog*>(QApplication::activeModalWidget())) {
                title = pick->windowTitle();
                pick->reject();
            }
        });
        entry->trigger();
        QCOMPARE(title, QStringLiteral("Formas de Pagamento"));
        QCOMPARE(rowsOf(path, QStringLiteral("SELECT MSG FROM UCTabLog WHERE MSG LIKE "
                                             "'Acessou%Formas de Pagamento%'")),
                 (QList<QVariantList>{
                     {QString::fromUtf8("Acessou o ítem \"Formas de Pagamento\" no menu "
                                        "\"Secretaria/Cobranças\" o usuário: master nome: "
                                        "Administrador")}}));
        TDataSet* forms = p->dm().dataSet(QStringLiteral("TBFPagto"));
        QVERIFY(forms != nullptr);
        forms->Open();
        // Appended without a code: saving assigns "000001", the first code in a fresh database.
        forms->Append();
        forms->setFieldValue(QStringLiteral("NOME"), QStringLiteral("Dinheiro"));
        forms->setFieldValue(QStringLiteral("ARRED_SN"), QStringLiteral("N"));
        forms->setFieldValue(QStringLiteral("ARREDOND"), QStringLiteral("Primeira Parcela"));
        forms->Post();
        QCOMPARE(forms->FieldByName(QStringLiteral("CODIGO")).toString(), QStringLiteral("000001"));
        forms->Close();
        QVERIFY(p->controller().action(QStringLiteral("SelFPagtoPagtos")) != nullptr);
    }

    // The payments' entry points: with no patient the question (No changes nothing); the
    // main window's "Emitir Boleto, Carnê ou Recibo" opens the window for the board's
    // appointment, "Controle de Pagamentos" in general mode.
    void paymentsCommandsWired() {
        auto p = newProgram();
        QVERIFY(p->openDatabase());
        TClinicaJanelaMenuPrincipal* w = p->createMainWindow();
        w->show();
        // No to the question about registering patients first leaves no window open.
        m_script.answerMessage(mrNo);
        p->controller().action(QStringLiteral("CtrlPag"))->trigger();
        QCOMPARE(m_script.asked().size(), 1);
        QVERIFY(m_script.asked().first().message.text.startsWith(
            QString::fromUtf8("É necessário cadastrar clientes antes de começar")));
        QVERIFY(QApplication::activeModalWidget() == nullptr);

        exec(*p, "INSERT INTO ESPECIALIDADE (ESP_CODESPECIALIDADE, ESP_ESPECIALIDADE) VALUES "
                 "('000001', 'Psicologia')");
        exec(*p, "INSERT INTO MEDICO (MED_CODMEDICO, MED_CODESPECIALIDADE, MED_MEDICO) VALUES "
                 "('000001', '000001', 'Ana Lima')");
        exec(*p, "INSERT INTO PACIENTE (PAC_CODPACIENTE, PAC_CODCONVENIO, PAC_PACIENTE, "
                 "PAC_NOMEBUSCA) VALUES ('000007', '000001', 'Maria Souza', 'MARIA SOUZA')");
        exec(*p,
             "INSERT INTO AGENDACONSULTA (AGE_CODPACIENTE, AGE_CONTROLE, AGE_CODMEDICO, "
             "AGE_DATACONSULTA, AGE_HORARIO, AGE_CONSULTADO, AGE_STATUS) VALUES ('000007', 41, "
             "'000001', ?, '08:00 a 09:00', 'NAO', 'Marcada')",
             {p->dm().dialect().toDatabase(QDate::currentDate())});
        // The refresh reads the new appointment onto the board, and the payments button then works
        // from it.
        w->button("BtnAtualiza")->click();
        // The defaults stay when no TWinPagtos opened, so the checks below fail in that case.
        struct Seen {
            bool filterFixed = false;
            QString label;
            int tabs = 0;
        };
        // Queues the inspection, runs the trigger (which returns once the window is accepted) and
        // hands back what was seen.
        const auto openedBy = [&](const std::function<void()>& trigger) {
            Seen seen;
            QTimer::singleShot(0, [&] {
                if (auto* win = qobject_cast<TWinPagtos*>(QApplication::activeModalWidget())) {
                    seen = {win->WinPagtosCBFiltrCli->isChecked(), win->WinPagtosNomCli->text(),
                            win->WinPagtoPCDown->count()};
                    win->accept();
                }
            });
            trigger();
            return seen;
        };
        m_script.clear();
        // With the bank charges registered the button first asks which control to open.
        m_script.answerChoice(0);
        const Seen appointment = openedBy([&] { w->button("BtnEmitCobr")->click(); });
        QVERIFY(appointment.filterFixed);
        QCOMPARE(appointment.label, QStringLiteral("Maria Souza"));
        QCOMPARE(appointment.tabs, 1);
        const Seen general =
            openedBy([&] { p->controller().action(QStringLiteral("CtrlPag"))->trigger(); });
        QVERIFY(!general.filterFixed);
        QCOMPARE(general.tabs, 2);
        // Only one choice was asked, by the button; the general command opens its window directly.
        QCOMPARE(m_script.asked().size(), 1);
        QCOMPARE(m_script.asked().first().choice.listName, QStringLiteral("SelCobrPagOPC"));
    }

    // Another start while this copy shows a question before its main window (or sits
    // minimised) brings that window to the front.
    void secondStartBringsThisCopyForward_data() {
        QTest::addColumn<bool>("mainWindow");
        QTest::newRow("dialog before the main window") << false;
        QTest::newRow("minimised main window") << true;
    }
    void secondStartBringsThisCopyForward() {
        QFETCH(bool, mainWindow);
        auto p = newProgram();
        // A key unique to each run, so no other run or copy listening on a key can answer this
        // one.
        SingleInstance guard(QStringLiteral("tavorine-test-") +
                             QUuid::createUuid().toString(QUuid::Id128));
        QVERIFY(guard.start());
        p->attachSingleInstance(guard);
        QDialog question;
        QWidget* front = &question;
        if (mainWindow) {
            QVERIFY(p->openDatabase());
            front = p->createMainWindow();
            front->show();
        } else {
            question.setWindowTitle(QStringLiteral("Login"));
            question.setModal(true);
        }
        // In both rows the window is minimised before the activation message is sent.
        front->showMinimized();
        QVERIFY(front->isMinimized());
        QVERIFY(SingleInstance::send(guard.key(), SingleInstance::Message::Activate));
        // QTRY keeps processing events while it waits, because the message arrives through the
        // event loop.
        QTRY_VERIFY(!front->isMinimized());
        QTRY_COMPARE(QApplication::activeWindow(), front);
        // The activation must not end the program.
        QVERIFY(!p->endRequested());
    }

    void versionsCompareByParts_data() {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("sign");
        QTest::newRow("equal") << "1.2.3.4"
                               << "1.2.3.4" << 0;
        // Parts compare as numbers: 9 < 10, so the first version is older.
        QTest::newRow("two digit part") << "0.9.0.0"
                                        << "0.10.0.0" << -1;
        QTest::newRow("build") << "1.0.0.12"
                               << "1.0.0.3" << 1;
        QTest::newRow("missing parts") << "1.2"
                                       << "1.2.0.0" << 0;
        QTest::newRow("empty is oldest") << "0"
                                         << "0.1.0.1" << -1;
    }
    void versionsCompareByParts() {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, sign);
        const int c = Program::compareVersions(a, b);
        // Normalises the result to -1, 0 or 1, so compareVersions may return any magnitude.
        QCOMPARE((c > 0) - (c < 0), sign);
    }
};

TAVORINE_TEST_MAIN(TestProgram)
#include "tst_program.moc"
