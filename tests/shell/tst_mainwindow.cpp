/*
 * Tests the main window TClinicaJanelaMenuPrincipal, built over a TComponentes controller and a
 * MainWindowHooks set. recordingHooks makes every hook append its name to m_calls, so a test can
 * compare the exact order of the close sequence. Questions go to a ScriptedInteraction installed
 * in init. The Config/ResizeForms setting read at construction decides whether windows are scaled.
 */
#include "core/listcomp.h"
#include "core/mainactions.h"
#include "core/scriptedinteraction.h"
#include "shell/fprincipal.h"

#include "support/testmain.h"

#include <QAction>
#include <QMenuBar>
#include <QPushButton>
#include <QSettings>
#include <QTimer>

class TestMainWindow : public QObject {
    Q_OBJECT

    ScriptedInteraction m_script;
    // Names of the hooks called, in order; tests clear it after show() so only the calls they
    // trigger are compared.
    QStringList m_calls;

    // isConnected always reports true, and saveBackup records its call and reports the backup as
    // written. receivingNotice and endProcessNow are not set here; the tests that need them assign
    // them.
    MainWindowHooks recordingHooks() {
        MainWindowHooks h;
        // The name is taken from a string literal, so keeping only the pointer in the closure
        // stays valid for the whole test.
        const auto rec = [this](const char* name) {
            return [this, name] {
                m_calls.append(QString::fromLatin1(name));
            };
        };
        h.isConnected = [] {
            return true;
        };
        h.inicialConfig = rec("inicialConfig");
        h.startNotices = rec("startNotices");
        h.stopNotices = rec("stopNotices");
        h.clearLastConnect = rec("clearLastConnect");
        h.deletePendingNotices = rec("deletePendingNotices");
        h.closeDatabase = rec("closeDatabase");
        h.saveBackup = [this] {
            m_calls.append(QStringLiteral("saveBackup"));
            return true;
        };
        h.terminate = rec("terminate");
        h.sendCloseAll = rec("sendCloseAll");
        return h;
    }

    // Writes to the persistent settings that a new window reads. "1" leads to scaling off and "0"
    // to scaling on, as scalingSwitch shows.
    static void setResizeForms(const QString& value) {
        QSettings s(QStringLiteral("Tavorine"), QStringLiteral("Tavorine"));
        s.setValue(QStringLiteral("Config/ResizeForms"), value);
    }

private slots:
    // setInteraction makes m_script the global interaction for the test; cleanup removes it.
    void init() {
        m_script.clear();
        m_calls.clear();
        setInteraction(&m_script);
    }
    void cleanup() { setInteraction(nullptr); }

    // Captions come from tipoProfiss and procedAtend. Empty values give the defaults.
    // "Agendamentos" yields "Marcados" where "Sessões" yields "Marcadas".
    void clinicCaptions_data() {
        QTest::addColumn<QString>("tipoProfiss");
        QTest::addColumn<QString>("procedAtend");
        QTest::addColumn<QString>("profissionais");
        QTest::addColumn<QString>("marca");
        QTest::addColumn<QString>("marcadas");
        QTest::newRow("defaults") << ""
                                  << ""
                                  << "Profissionais"
                                  << QString::fromUtf8("&Marcar Consultas/Sessões")
                                  << QString::fromUtf8("&Consultas/Sessões Marcadas");
        QTest::newRow("agendamentos") << "Terapeutas"
                                      << "Agendamentos"
                                      << "Terapeutas"
                                      << "&Marcar Agendamentos"
                                      << "&Agendamentos Marcados";
        QTest::newRow("sessoes") << "" << QString::fromUtf8("Sessões") << "Profissionais"
                                 << QString::fromUtf8("&Marcar Sessões")
                                 << QString::fromUtf8("&Sessões Marcadas");
    }
    void clinicCaptions() {
        QFETCH(QString, tipoProfiss);
        QFETCH(QString, procedAtend);
        QFETCH(QString, profissionais);
        QFETCH(QString, marca);
        QFETCH(QString, marcadas);
        TComponentes controller;
        TClinicaJanelaMenuPrincipal window(controller, recordingHooks());
        AlterarMenu(controller, tipoProfiss, procedAtend);
        QCOMPARE(controller.action(QStringLiteral("Profissionais"))->text(), profissionais);
        // Menu entries and buttons follow the actions' captions.
        QCOMPARE(window.menuEntry(QStringLiteral("MnMarcaConsulta"))->text(), marca);
        QCOMPARE(window.menuEntry(QStringLiteral("MnConsultasMarcadas"))->text(), marcadas);
        // The button caption is compared with its line breaks turned into spaces, so a wrapped
        // caption still matches the menu text.
        QCOMPARE(window.button(QStringLiteral("BtnMarcaConsulta"))
                     ->text()
                     .replace(QLatin1Char('\n'), QLatin1Char(' ')),
                 marca);
    }

    // An entry stays disabled until its controller command has a handler, while MnSair needs none.
    // Setting the handler for Convenio enables MnConv, and triggering it runs the handler once.
    void commandsWithoutHandlerAreDisabled() {
        TComponentes controller;
        TClinicaJanelaMenuPrincipal window(controller, recordingHooks());
        QVERIFY(!window.menuEntry(QStringLiteral("MnConv"))->isEnabled());
        QVERIFY(!window.button(QStringLiteral("BtnConvenios"))->isEnabled());
        QVERIFY(window.menuEntry(QStringLiteral("MnSair"))->isEnabled());
        int runs = 0;
        controller.setHandler(QStringLiteral("Convenio"), [&runs] { ++runs; });
        QVERIFY(window.menuEntry(QStringLiteral("MnConv"))->isEnabled());
        window.menuEntry(QStringLiteral("MnConv"))->trigger();
        QCOMPARE(runs, 1);
        // Every command of the menus exists on the controller.
        for (const MainActionDef& d : mainActionDefs())
            QVERIFY2(controller.action(QString::fromLatin1(d.name)) != nullptr, d.name);
        // Seven top-level menus are expected on the menu bar.
        QCOMPARE(window.menuBar()->actions().size(), 7);
        // Everything fits the window's design width.
        QVERIFY(window.minimumSizeHint().width() <= 782);
    }

    // Answering No to the exit question must cancel the close completely. The window stays
    // visible, FecharAgora stays false and no hook is called. The only question asked is the
    // Yes/No one.
    void noToExitQuestionChangesNothing() {
        TComponentes controller;
        TClinicaJanelaMenuPrincipal window(controller, recordingHooks());
        window.show();
        m_calls.clear();
        m_script.answerMessage(mrNo);
        QVERIFY(!window.close());
        QVERIFY(window.isVisible());
        QVERIFY(!window.FecharAgora);
        QVERIFY(m_calls.isEmpty());
        QCOMPARE(m_script.asked().size(), 1);
        QCOMPARE(m_script.asked()[0].message.text,
                 QStringLiteral("Deseja realmente sair do programa 'Tavorine' ?"));
        QCOMPARE(m_script.asked()[0].message.buttons, mbYesNo);
    }

    // The first Yes answers the exit question and the second the backup question, which runs the
    // MenuUtilBackUp handler once. The close then calls the hooks in a fixed order and sets
    // FecharAgora.
    void yesRunsTheCloseSequence() {
        TComponentes controller;
        TClinicaJanelaMenuPrincipal window(controller, recordingHooks());
        int backups = 0;
        controller.setHandler(QStringLiteral("MenuUtilBackUp"), [&backups] { ++backups; });
        window.show();
        m_calls.clear();
        m_script.answerMessage(mrYes).answerMessage(mrYes);
        QVERIFY(window.close());
        QCOMPARE(backups, 1);
        QCOMPARE(m_script.asked()[1].message.text,
                 QString::fromUtf8("Deseja fazer uma cópia de segurança do banco de dados do "
                                   "programa 'Tavorine' ?"));
        QCOMPARE(m_calls, QStringList({"clearLastConnect", "stopNotices", "deletePendingNotices",
                                       "closeDatabase", "saveBackup", "terminate"}));
        QVERIFY(window.FecharAgora);
    }

    // privateMessage(0) closes without any question and without clearLastConnect, yet still saves
    // the backup and ends with terminate. privateMessage(1) on a second window only calls
    // sendCloseAll.
    void closeNowAsksNothing() {
        TComponentes controller;
        controller.setHandler(QStringLiteral("MenuUtilBackUp"), [] {});
        TClinicaJanelaMenuPrincipal window(controller, recordingHooks());
        window.show();
        m_calls.clear();
        window.privateMessage(0);
        QVERIFY(m_script.asked().isEmpty());
        QVERIFY(!window.isVisible());
        QVERIFY(!m_calls.contains(QStringLiteral("clearLastConnect")));
        QVERIFY(m_calls.contains(QStringLiteral("saveBackup")));
        QCOMPARE(m_calls.last(), QStringLiteral("terminate"));

        TClinicaJanelaMenuPrincipal other(controller, recordingHooks());
        m_calls.clear();
        other.privateMessage(1);
        QCOMPARE(m_calls, QStringList({"sendCloseAll"}));
    }

    // The exit backup takes longer than the close timers: the process is not ended in its
    // middle, the backup finishes and the final step follows.
    void slowExitBackupIsWaitedFor_data() {
        QTest::addColumn<bool>("written");
        QTest::newRow("written") << true;
        QTest::newRow("not written") << false;
    }
    // The backup waits 300 ms while letting events through, and both close timers are cut to 20
    // ms. Any terminate or endProcessNow that runs during that wait is recorded in
    // endedDuringBackup, which must stay empty.
    void slowExitBackupIsWaitedFor() {
        QFETCH(bool, written);
        TComponentes controller;
        MainWindowHooks hooks = recordingHooks();
        bool backingUp = false;
        QStringList endedDuringBackup;
        hooks.saveBackup = [&] {
            m_calls.append(QStringLiteral("saveBackup"));
            backingUp = true;
            QTest::qWait(300); // the progress window lets events through meanwhile
            backingUp = false;
            return written;
        };
        // Captures by reference so the hooks see backingUp change while saveBackup is waiting.
        const auto ending = [&](const char* name) {
            return [&, name] {
                m_calls.append(QString::fromLatin1(name));
                if (backingUp)
                    endedDuringBackup.append(QString::fromLatin1(name));
            };
        };
        hooks.terminate = ending("terminate");
        hooks.endProcessNow = ending("endProcessNow");
        TClinicaJanelaMenuPrincipal window(controller, hooks);
        window.timerClose()->setInterval(20);
        window.timerTerminate()->setInterval(20);
        window.show();
        m_calls.clear();
        // A backup that was not written leads to one warning, which needs an Ok answer queued
        // before the close starts.
        if (!written)
            m_script.answerMessage(mrOk);
        window.privateMessage(0);
        QVERIFY(!window.isVisible());
        QCOMPARE(endedDuringBackup, QStringList());
        // Neither case asks the exit question or calls clearLastConnect, and endProcessNow is
        // never called.
        QCOMPARE(m_calls, QStringList({"stopNotices", "deletePendingNotices", "closeDatabase",
                                       "saveBackup", "terminate"}));
        if (written) {
            QVERIFY(m_script.asked().isEmpty());
        } else {
            QCOMPARE(m_script.asked().size(), 1);
            QCOMPARE(m_script.asked()[0].message.text,
                     QString::fromUtf8("A cópia de segurança automática do banco de dados não foi "
                                       "gravada."));
            QCOMPARE(m_script.asked()[0].message.kind, mtWarning);
        }
    }

    // With FecharAgora set, the 10 ms timer closes the window, but only once receivingNotice
    // returns false. The first wait of 60 ms shows that the window is held open while a notice is
    // still being received.
    void timerClosesWhenFecharAgoraIsSet() {
        TComponentes controller;
        MainWindowHooks hooks = recordingHooks();
        bool receiving = true;
        hooks.receivingNotice = [&receiving] {
            return receiving;
        };
        TClinicaJanelaMenuPrincipal window(controller, hooks);
        window.show();
        window.timerFecharAgora()->setInterval(10);
        window.FecharAgora = true;
        QTest::qWait(60);
        QVERIFY(window.isVisible()); // waits while a notice is being received
        receiving = false;
        QTRY_VERIFY(!window.isVisible());
        QVERIFY(m_script.asked().isEmpty());
    }

    // With ResizeForms "1", scaling is off and CalculaTamanhoJanela leaves a 400x300 window
    // unchanged. The inner scope destroys that window before the setting is changed.
    void scalingSwitch() {
        TComponentes controller;
        setResizeForms(QStringLiteral("1"));
        {
            TClinicaJanelaMenuPrincipal window(controller, recordingHooks());
            window.resize(1024, 700);
            window.show();
            QVERIFY(!window.scalingOn());
            QWidget other;
            other.resize(400, 300);
            CalculaTamanhoJanela(&other);
            QCOMPARE(other.size(), QSize(400, 300));
        }
        setResizeForms(QStringLiteral("0"));
        TClinicaJanelaMenuPrincipal window(controller, recordingHooks());
        window.resize(1024, 700);
        window.show();
        QVERIFY(window.scalingOn());
        // A growth of 22.07 % at width 1024 scales 400x300 to 488x366, since 400 × 1.2207 = 488.28
        // and 300 × 1.2207 = 366.21 are cut to whole pixels.
        QVERIFY(qAbs(windowGrowthPercent(1024) - 22.07) < 0.01);
        QWidget other;
        other.resize(400, 300);
        CalculaTamanhoJanela(&other);
        QCOMPARE(other.size(), QSize(488, 366));
        // Switching scaling off persists "1". scaledWindowSize at width 799 returns the size
        // unchanged.
        window.toggleScaling();
        QSettings s(QStringLiteral("Tavorine"), QStringLiteral("Tavorine"));
        QCOMPARE(s.value(QStringLiteral("Config/ResizeForms")).toString(), QStringLiteral("1"));
        QCOMPARE(scaledWindowSize(QSize(400, 300), 799), QSize(400, 300));
    }

    void rightsMirroredOntoButtons() {
        TComponentes controller;
        // The bank charges have no command yet: the charges button runs the payment control
        // and takes only the right of their entry.
        for (const char* name : {"Convenio", "Clientes", "Horario", "MarcaConsulta", "CtrlPag"})
            controller.setHandler(QString::fromLatin1(name), [] {});
        // MenuButVisiv copies each entry's right onto its button. Most buttons become disabled,
        // but BtnClientes is hidden instead. MnCmdHorario also governs MnCadHorario and
        // BtnHorario, and MnCmdMarcaConsulta governs the MarcaConsulta action and its button.
        TClinicaJanelaMenuPrincipal window(controller, recordingHooks());
        window.show();
        window.MenuButVisiv();
        QVERIFY(window.button(QStringLiteral("BtnConvenios"))->isEnabled());
        QVERIFY(window.button(QStringLiteral("BtnClientes"))->isVisible());
        QVERIFY(window.button(QStringLiteral("BtnCobrancas"))->isEnabled());

        window.setEntryAllowed(QStringLiteral("MnConv"), false);
        window.setEntryAllowed(QStringLiteral("MnClientes"), false);
        window.setEntryAllowed(QStringLiteral("MnCmdHorario"), false);
        window.setEntryAllowed(QStringLiteral("MnCmdMarcaConsulta"), false);
        window.setEntryAllowed(QStringLiteral("MnEmissCobr"), false);
        window.MenuButVisiv();
        QVERIFY(!window.menuEntry(QStringLiteral("MnConv"))->isEnabled());
        // A refused menu entry stays visible and is only disabled.
        QVERIFY(window.menuEntry(QStringLiteral("MnConv"))->isVisible());
        QVERIFY(!window.button(QStringLiteral("BtnConvenios"))->isEnabled());
        QVERIFY(!window.button(QStringLiteral("BtnClientes"))->isVisible()); // hidden, not disabled
        QVERIFY(!window.menuEntry(QStringLiteral("MnCadHorario"))->isEnabled());
        QVERIFY(!window.button(QStringLiteral("BtnHorario"))->isEnabled());
        QVERIFY(!controller.action(QStringLiteral("MarcaConsulta"))->isEnabled());
        QVERIFY(!window.button(QStringLiteral("BtnMarcaConsulta"))->isEnabled());
        QVERIFY(!window.button(QStringLiteral("BtnCobrancas"))->isEnabled());

        // Rights given back are mirrored back.
        for (const char* e :
             {"MnConv", "MnClientes", "MnCmdHorario", "MnCmdMarcaConsulta", "MnEmissCobr"})
            window.setEntryAllowed(QString::fromLatin1(e), true);
        window.MenuButVisiv();
        QVERIFY(window.button(QStringLiteral("BtnConvenios"))->isEnabled());
        QVERIFY(window.button(QStringLiteral("BtnClientes"))->isVisible());
        QVERIFY(controller.action(QStringLiteral("MarcaConsulta"))->isEnabled());
        QVERIFY(window.button(QStringLiteral("BtnMarcaConsulta"))->isEnabled());
    }
};

TAVORINE_TEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
