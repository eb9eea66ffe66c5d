#include "../data/datatestsupport.h"

#include "app/core/scriptedinteraction.h"
#include "data/base.h"
#include "registers/pickdialogs.h"
#include "registers/registerdialogs.h"
#include "registers/registerrules.h"

#include "support/testmain.h"

#include <QLineEdit>
#include <QToolButton>

class TestRegisterDialogs : public QObject {
    Q_OBJECT

    std::unique_ptr<TDM> m_dm;
    std::unique_ptr<RegisterRules> m_rules;
    std::unique_ptr<TRegisters> m_registers;
    ScriptedInteraction m_script;
    std::unique_ptr<ScopedInteraction> m_scope;

    QList<RecordDialogConfig> configs() {
        return {m_registers->EditRegEmp(),  m_registers->EditRegEspec(),
                m_registers->EditRegConv(), m_registers->EditRegProfiss(),
                m_registers->EditRegCli(),  m_registers->EditRegTipCons()};
    }

private slots:
    void init() {
        m_dm = std::make_unique<TDM>();
        QVERIFY(m_dm->ConfigDB(freshDatabasePath(QStringLiteral("dialogs.ABS"))));
        m_rules = std::make_unique<RegisterRules>(*m_dm, nullptr);
        m_rules->install();
        m_registers = std::make_unique<TRegisters>(*m_dm, nullptr, m_rules.get());
        m_script.clear();
        m_scope = std::make_unique<ScopedInteraction>(&m_script);
        for (TDataSet* ds : {m_dm->CadEmp, m_dm->TBEspec, m_dm->TBConv, m_dm->TBProfiss,
                             m_dm->TBPacient, m_dm->TBTipCons})
            ds->Open();
    }
    void cleanup() {
        m_scope.reset();
        m_registers.reset();
        m_rules.reset();
        m_dm.reset();
    }

    void widths() {
        for (const RecordDialogConfig& c : configs()) {
            TRecordDialog dialog(c);
            dialog.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            if (c.buttons.size() == 10)
                QVERIFY2(dialog.width() >= 572, qPrintable(c.name));
            QVERIFY2(dialog.width() <= 640, qPrintable(c.name));
            QCOMPARE(dialog.navigator()->findChildren<QToolButton*>().size(), c.buttons.size());
            for (NavButton b : c.buttons)
                QCOMPARE(dialog.navButton(b)->size(), QSize(55, 45));
            QCOMPARE(dialog.okButton()->toolTip(),
                     QString("Conclui o procedimento e fecha a janela"));
        }
    }

    void noPrivateUserWithoutUserControl() {
        TRecordDialog dialog(m_registers->EditRegProfiss());
        QVERIFY(dialog.editor("MED_MEDICO") != nullptr);
        QCOMPARE(dialog.editor("UserPrivate"), nullptr);
        QCOMPARE(dialog.findChild<QWidget*>("BtnLoginPrivate"), nullptr);
        QCOMPARE(dialog.windowTitle(), QString("Cadastro de Profissionais"));
    }

    void statesList() {
        QCOMPARE(brazilianStates().size(), 27);
        QCOMPARE(brazilianStates().last(), (QPair<QString, QString>("Brasília", "BR")));
        QCOMPARE(professionalTitles().size(), 31);
    }

    // A patient typed in the dialog without a plan: the plan question and its pick; the rules
    // give the code and the date of registration.
    void newPatientThroughTheDialog() {
        QSqlQuery q = m_dm->newQuery();
        QVERIFY(m_dm->ProcessaSQL(q, "INSERT INTO CONVENIO VALUES ('000001', 'Particular')", true));
        int picks = 0;
        m_rules->pickConvenio = [&] {
            ++picks;
            return std::optional<QString>("000001");
        };
        TRecordDialog dialog(m_registers->EditRegCli());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        dialog.navButton(NavButton::Insert)->click();
        QCOMPARE(m_dm->TBPacient->State(), DataSetState::Insert);
        auto* name = qobject_cast<QLineEdit*>(dialog.editor("PAC_PACIENTE"));
        QVERIFY(name != nullptr);
        QTest::keyClicks(name, "Lucia Prado");
        dialog.navButton(NavButton::Post)->click();
        QCOMPARE(picks, 1);
        QCOMPARE(m_script.asked().size(), 1);
        QCOMPARE(m_script.asked().first().message.text, QString("Por favor selecione um convênio"));
        QCOMPARE(m_dm->TBPacient->State(), DataSetState::Browse);
        const auto saved = rows(*m_dm, "SELECT PAC_CODPACIENTE, PAC_PACIENTE, PAC_CODCONVENIO, "
                                       "PAC_DATACADASTRO FROM PACIENTE");
        QCOMPARE(saved.size(), 1);
        QCOMPARE(saved[0][0].toString(), QString("000001"));
        QCOMPARE(saved[0][1].toString(), QString("Lucia Prado"));
        QCOMPARE(saved[0][2].toString(), QString("000001"));
        QCOMPARE(saved[0][3].toString(), QDate::currentDate().toString(Qt::ISODate));
        QCOMPARE(qobject_cast<QLineEdit*>(dialog.editor("PAC_CODPACIENTE")) != nullptr, true);
    }

    void pickDialogHints() {
        TPickDialog dialog(BuscEspecConfig(*m_dm));
        QCOMPARE(dialog.windowTitle(), QString("Selecionar Especialidade"));
        QVERIFY(dialog.width() <= 320 && dialog.height() <= 240);
        auto* corner = dialog.findChild<QToolButton*>("BotaoGrid");
        QVERIFY(corner != nullptr);
        QCOMPARE(corner->toolTip(), QString("Para exportar ou filtrar a tabela, Clique aqui!"));
        QCOMPARE(userButtonHint("&Cadastro"), QString("Exibe opções de cadastro"));
        QCOMPARE(userButtonHint("&Emissão"), QString("Exibe opções de emissão"));
        QCOMPARE(userButtonHint("&Outro"), QString());
    }
};

TAVORINE_TEST_MAIN(TestRegisterDialogs)
#include "tst_registerdialogs.moc"
