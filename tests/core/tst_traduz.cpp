/*
 * Tests the message, choice, input, translation, progress and action helpers. Before each test a
 * ScriptedInteraction is installed, and it is removed after. Every dialog the helpers open is
 * recorded there as a question and answered from a queue the test fills in advance. Where a helper
 * needs a controller, a TComponentes is built on the stack; the free functions then read its
 * option lists, language list and actions. Answers are consumed in the order the questions come,
 * so each test queues them in the order its calls will ask.
 */
#include "core/listcomp.h"
#include "core/scriptedinteraction.h"
#include "core/traduz.h"

#include "support/testmain.h"

#include <QAction>

using Q = ScriptedInteraction::Question;

class TestTraduz : public QObject {
    Q_OBJECT

    ScriptedInteraction m_script;

private slots:
    // Clearing first drops answers and questions left by the previous test; only then are the
    // helpers routed to the script.
    void init() {
        m_script.clear();
        setInteraction(&m_script);
    }
    // Leaves no interaction installed between tests, so nothing keeps answering from this script
    // once the test ends.
    void cleanup() { setInteraction(nullptr); }

    // Each queued answer is taken by the next message: Yes answers the confirmation, OK answers
    // the error. The recorded questions then show the title picked from the message type, the
    // button bits, and the seconds argument (0 when omitted, 3 when passed).
    void messageCaptionsAndButtons() {
        TComponentes controller;
        m_script.answerMessage(mrYes);
        QCOMPARE(ExibeMensagem(QStringLiteral("Deseja sair?"), mtConfirmation, mbYesNo),
                 int(mrYes));
        m_script.answerMessage(mrOk);
        ExibeMensagem(QStringLiteral("Falhou"), mtError, mbOK, 3);

        QCOMPARE(m_script.asked().size(), 2);
        const Q& q0 = m_script.asked()[0];
        QCOMPARE(q0.message.title, QStringLiteral("Confirme"));
        QCOMPARE(q0.message.buttons, mbYes | mbNo);
        QCOMPARE(q0.message.seconds, 0);
        const Q& q1 = m_script.asked()[1];
        QCOMPARE(q1.message.title, QStringLiteral("Problema encontrado!"));
        QCOMPARE(q1.message.seconds, 3);
        QVERIFY(m_script.unanswered().isEmpty());

        // MsgDlgType values 0 to 3 map in order to these captions. This agrees with the titles
        // checked above for a confirmation (3) and an error (1).
        const QStringList captions = {QStringLiteral("Atenção"),
                                      QStringLiteral("Problema encontrado!"),
                                      QStringLiteral("Informação"), QStringLiteral("Confirme")};
        for (int kind = 0; kind < 4; ++kind)
            QCOMPARE(messageCaption(static_cast<MsgDlgType>(kind)), captions[kind]);
    }

    void buttonBitsAndResults() {
        // Yes is bit 0: Yes+No = 3, OK = 4, OK+Cancel = 12.
        QCOMPARE(unsigned(mbYesNo), 3U);
        QCOMPARE(unsigned(mbOK), 4U);
        QCOMPARE(unsigned(mbOKCancel), 12U);
        // dialogButtons yields one entry per set bit in the order OK, Cancel, Help. Each entry has
        // its caption with an '&' accelerator and the result the dialog returns, where OK gives 1.
        const QList<DialogButtonInfo> set = dialogButtons(mbOKCancel | mbHelp);
        QCOMPARE(set.size(), 3);
        QCOMPARE(set[0].caption, QStringLiteral("&OK"));
        QCOMPARE(int(set[0].result), 1);
        QCOMPARE(set[1].caption, QStringLiteral("&Cancelar"));
        QCOMPARE(set[2].caption, QStringLiteral("A&juda"));
        QCOMPARE(dialogButtons(mbNoToAll).first().caption, QStringLiteral("Não &para Todos"));
        // No returns result 7, the same value the cautious default below gives for an unanswered
        // Yes/No.
        QCOMPARE(int(dialogButtons(mbNo).first().result), 7);
    }

    // With nothing queued, each message returns the answer that does not go ahead: No for Yes/No,
    // Cancel for OK/Cancel, OK when OK is the only button.
    void unansweredQuestionsGetTheCautiousAnswer() {
        QCOMPARE(ExibeMensagem(QStringLiteral("?"), mtConfirmation, mbYesNo), int(mrNo));
        QCOMPARE(ExibeMensagem(QStringLiteral("?"), mtWarning, mbOKCancel), int(mrCancel));
        QCOMPARE(ExibeMensagem(QStringLiteral("!"), mtInformation, mbOK), int(mrOk));
        // An answer of another kind is not consumed by the wrong question.
        m_script.answerChoice(1);
        QString value = QStringLiteral("x");
        QVERIFY(!InputBoxDialog(QStringLiteral("Senha"), QStringLiteral("Senha :"),
                                QLatin1Char('*'), QString(), value));
        QCOMPARE(value, QStringLiteral("x"));
        // Three messages plus the input box give four recorded questions. The choice answer stays
        // queued because an input box only takes an input answer, so InputBoxDialog returns false
        // and leaves value as it was.
        QCOMPARE(m_script.unanswered().size(), 4);
        QCOMPARE(m_script.pendingAnswers(), 1);
    }

    // Both fields start at 9, so a field the dialog does not touch stays visibly unchanged. The
    // third argument picks the field: 1 writes GBDItem1, 2 writes GBDItem2.
    void groupBoxStoresTheChoice() {
        TComponentes controller;
        controller.GBDItem1 = 9;
        controller.GBDItem2 = 9;

        m_script.answerChoice(1);
        QVERIFY(GroupBoxDialog(QStringLiteral("BDOPC"), 0, 1));
        QCOMPARE(controller.GBDItem1, 1);
        QCOMPARE(controller.GBDItem2, 9);
        const Q& q = m_script.asked().last();
        // The question carries the list's name, its caption line and the remaining lines as
        // options.
        QCOMPARE(q.choice.listName, QStringLiteral("BDOPC"));
        QCOMPARE(q.choice.caption, QString::fromUtf8("Selecione a opção desejada:"));
        QCOMPARE(q.choice.options,
                 QStringList({QStringLiteral("Selecionar Banco de Dados Manualmente"),
                              QStringLiteral("Procurar Banco de Dados Automaticamente"),
                              QStringLiteral("Conectar a um Servidor PostgreSQL")}));

        m_script.answerChoice(2);
        QVERIFY(GroupBoxDialog(QStringLiteral("RedeOPC"), 0, 2));
        QCOMPARE(controller.GBDItem2, 2);

        // Cancel leaves both fields alone.
        m_script.answerChoice(std::nullopt);
        // A cancelled choice makes GroupBoxDialog return false and writes neither field.
        QVERIFY(!GroupBoxDialog(QStringLiteral("BDOPC"), 0, 1));
        QCOMPARE(controller.GBDItem1, 1);
        QCOMPARE(controller.GBDItem2, 2);
    }

    // A name with no declared list still asks, with an empty caption and no options. It stores -1
    // whatever index the answer gave.
    void groupBoxUnknownListStoresMinusOne() {
        TComponentes controller;
        m_script.answerChoice(0);
        QVERIFY(GroupBoxDialog(QStringLiteral("NaoExiste"), 0, 1));
        QCOMPARE(controller.GBDItem1, -1);
        const Q& q = m_script.asked().last();
        QVERIFY(q.choice.options.isEmpty());
        QVERIFY(q.choice.caption.isEmpty());
    }

    void groupBoxListParsing() {
        const QList<OptionListEntry> list = {
            {QStringLiteral("A"), QStringLiteral("Título\nUm\n\nDois")},
            {QStringLiteral("B"), QStringLiteral("Outro\nX")},
            {QStringLiteral("A"), QStringLiteral("Três")},
        };
        // The first matching entry's first line becomes the caption and its other lines the
        // options, with empty lines dropped. A later entry of the same name adds all its lines as
        // options, and entries of other names are skipped. That gives "Título" with Um, Dois,
        // Três. The initial index 7 then clamps to 2.
        const ChoiceRequest r = groupBoxChoice(QStringLiteral("A"), list, 7);
        QCOMPARE(r.caption, QString::fromUtf8("Título"));
        QCOMPARE(r.options, QStringList({QStringLiteral("Um"), QStringLiteral("Dois"),
                                         QString::fromUtf8("Três")}));
        QCOMPARE(r.initialIndex, 2); // past the end selects the last option
        // A negative initial index gives -1, meaning no option starts selected.
        QCOMPARE(groupBoxChoice(QStringLiteral("A"), list, -3).initialIndex, -1);
    }

    void everyOptionListIsDeclared() {
        TComponentes controller;
        // QCOMPARE on the whole list checks the order of declaration as well as the names.
        const QStringList names = {"ProssegExportOPC",  "BDOPC",
                                   "DecryptErrorOPC",   "BackUpOPC",
                                   "SelImgOPC",         "ArqRetornoLayout",
                                   "UseCBXDLLOPC",      "CobrOPC",
                                   "EmitCobrCBXDLLOPC", "EmitCobrOPC",
                                   "EmitArqRemessaOPC", "ArqRemessaLayout",
                                   "PrintCliOPC",       "RedeOPC",
                                   "ProntuarioOPC",     "PrintListAniverOPC",
                                   "PrintAgendOPC",     "SelCobrPagOPC",
                                   "PrintOPCPagtoCobr", "PrintOPCPagto",
                                   "SelMCli",           "SelRegCli",
                                   "ConfigImpOPC",      "SendMailOPC"};
        QStringList declared;
        for (const OptionListEntry& e : controller.ListGroupBox)
            declared.append(e.name);
        QCOMPARE(declared, names);
        const ChoiceRequest print =
            groupBoxChoice(QStringLiteral("PrintCliOPC"), controller.ListGroupBox, 0);
        // PrintCliOPC has ten options ending in "Enviar E-Mail", ArqRemessaLayout is declared with
        // none, and SendMailOPC has two.
        QCOMPARE(print.caption, QString::fromUtf8("Selecione a opção desejada!"));
        QCOMPARE(print.options.size(), 10);
        QCOMPARE(print.options.last(), QStringLiteral("Enviar E-Mail"));
        QCOMPARE(groupBoxChoice(QStringLiteral("ArqRemessaLayout"), controller.ListGroupBox, 0)
                     .options.size(),
                 0);
        QCOMPARE(groupBoxChoice(QStringLiteral("SendMailOPC"), controller.ListGroupBox, 0)
                     .options.size(),
                 2);
    }

    void inputBox() {
        // An answer of 300 characters is cut to 255. The question records the value the box opened
        // with, which the answer then replaces.
        m_script.answerInput(QString(300, QLatin1Char('a')));
        QString value = QStringLiteral("inicial");
        QVERIFY(InputBoxDialog(QStringLiteral("Nome"), QStringLiteral("Digite:"), QChar(),
                               QString(), value));
        QCOMPARE(value.size(), 255);
        QCOMPARE(m_script.asked().last().input.value, QStringLiteral("inicial"));
    }

    void traduzTexto() {
        // Without a controller or a language list, texts pass unchanged.
        QCOMPARE(TraduzTexto(QStringLiteral("&Sim")), QStringLiteral("&Sim"));
        TComponentes controller;
        // A controller whose language list is unset behaves like no controller.
        QCOMPARE(TraduzTexto(QStringLiteral("&Sim")), QStringLiteral("&Sim"));

        // The first row holds the source texts and the second the translations at the same index.
        // "&Sim" appears at indexes 0 and 2, and "Vazio" has an empty translation.
        controller.ListLangPadrao = LanguageList{
            {QStringLiteral("&Sim"), QStringLiteral("&Não"), QStringLiteral("&Sim"),
             QStringLiteral("Vazio")},
            {QStringLiteral("&Yes"), QStringLiteral("&No"), QStringLiteral("Y&es"), QString()}};
        QCOMPARE(TraduzTexto(QStringLiteral("&Sim")), QStringLiteral("Y&es")); // last match wins
        QCOMPARE(TraduzTexto(QStringLiteral("&Não")), QStringLiteral("&No"));
        // An empty translation or an unknown text comes back as it is and is collected.
        QCOMPARE(TraduzTexto(QStringLiteral("Vazio")), QStringLiteral("Vazio"));
        QCOMPARE(TraduzTexto(QStringLiteral("Novo")), QStringLiteral("Novo"));
        // mid(4) skips the four declared sources. "Vazio" is appended again although it is already
        // at index 3, because its translation is empty; "Novo" is appended because it is unknown.
        QCOMPARE(controller.ListLangPadrao->sources.mid(4),
                 QStringList({QStringLiteral("Vazio"), QStringLiteral("Novo")}));
    }

    void progressRecorded() {
        // The script reports cancellation once two steps have run, so the loop stops with steps at
        // 2.
        m_script.cancelProgressAfter(2);
        int steps = 0;
        ShowDialogProgress(true, false);
        for (int i = 0; i < 10 && !DialogProgressCancelled(); ++i, ++steps)
            interaction().progressSetPosition(i * 10);
        QCOMPARE(steps, 2);
        CloseDialogProgress();
        QVERIFY(!interaction().progressVisible());

        m_script.clear();
        bool ran = false;
        // Given a callback, ShowDialogProgress runs it while the dialog is visible and closes the
        // dialog when the callback returns.
        ShowDialogProgress(false, true, [&] {
            ran = true;
            QVERIFY(interaction().progressVisible());
        });
        QVERIFY(ran);
        QVERIFY(!interaction().progressVisible());
        QVERIFY(DialogProgressCancelled()); // closing sets the flag
    }

    void actionsStayDisabledWithoutHandler() {
        TComponentes controller;
        // An action added before any handler exists starts disabled. A second addAction with the
        // same name returns that same action and keeps its first caption.
        QAction* a = controller.addAction(QStringLiteral("MenuUtilRede"),
                                          QStringLiteral("Configurações de Rede"));
        QCOMPARE(a->objectName(), QStringLiteral("MenuUtilRede"));
        QVERIFY(!a->isEnabled());
        QCOMPARE(controller.addAction(QStringLiteral("MenuUtilRede"), QStringLiteral("x")), a);
        int runs = 0;
        // Setting a handler enables the action. Each trigger runs only the current handler, so the
        // first trigger adds 1 and the second adds 10, giving 11.
        controller.setHandler(QStringLiteral("MenuUtilRede"), [&] { ++runs; });
        QVERIFY(a->isEnabled());
        a->trigger();
        // A new handler replaces the old one instead of running both.
        controller.setHandler(QStringLiteral("MenuUtilRede"), [&] { runs += 10; });
        a->trigger();
        QCOMPARE(runs, 11);
        // The controller on the stack is the one reached through instance().
        QCOMPARE(TComponentes::instance(), &controller);
        // A handler set before the caption is known: the caption comes when it is.
        controller.setHandler(QStringLiteral("ConfigSkin"), [] {});
        QAction* early = controller.addAction(QStringLiteral("ConfigSkin"),
                                              QStringLiteral("Configuração de Skins"));
        QCOMPARE(early->text(), QStringLiteral("Configuração de Skins"));
        QVERIFY(early->isEnabled());
        QCOMPARE(a->text(), QStringLiteral("Configurações de Rede"));
    }

    void platformCaptions() {
        // installPortugueseCaptions must run before platformCaption returns these texts.
        installPortugueseCaptions();
        QCOMPARE(platformCaption(PlatformCaption::Error), QStringLiteral("Erro"));
        QCOMPARE(platformCaption(PlatformCaption::YesToAll), QStringLiteral("Sim para To&dos"));
        QCOMPARE(platformCaption(PlatformCaption::HelpTitle), QStringLiteral("Ajuda"));
    }
};

TAVORINE_TEST_MAIN(TestTraduz)
#include "tst_traduz.moc"
