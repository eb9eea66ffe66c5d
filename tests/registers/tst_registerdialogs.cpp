#include "../data/datatestsupport.h"

#include "core/scriptedinteraction.h"
#include "data/base.h"
#include "registers/pickdialogs.h"
#include "registers/registerdialogs.h"
#include "registers/registerrules.h"
#include "ui/errorhandler.h"

#include "support/testmain.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

class TestRegisterDialogs : public QObject {
    Q_OBJECT

    std::unique_ptr<TDM> m_dm;
    std::unique_ptr<RegisterRules> m_rules;
    std::unique_ptr<TRegisters> m_registers;
    ScriptedInteraction m_script;
    std::unique_ptr<ScopedInteraction> m_scope;

    // A picture of one colour saved as `path`; empty when it could not be saved.
    static QString savePicture(const QString& path, QSize size, Qt::GlobalColor color) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(color);
        return image.save(path) ? path : QString();
    }

    // One plan and one patient on it, "Lucia Prado".
    void addLuciaPrado() {
        QSqlQuery q = m_dm->newQuery();
        QVERIFY(m_dm->ProcessaSQL(q, "INSERT INTO CONVENIO VALUES ('000001', 'Particular')", true));
        QVERIFY(m_dm->ProcessaSQL(q,
                                  "INSERT INTO PACIENTE (PAC_CODPACIENTE, PAC_CODCONVENIO, "
                                  "PAC_PACIENTE) VALUES ('000001', '000001', 'Lucia Prado')",
                                  true));
        m_dm->TBPacient->Refresh();
    }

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
        ErrorHandlerHooks hooks;
        hooks.describe = [dm = m_dm.get()](const std::exception& e) {
            return describeDataError(dm->dialect(), e);
        };
        ApplicationErrorHandler::setHooks(hooks);
        for (TDataSet* ds : {m_dm->CadEmp, m_dm->TBEspec, m_dm->TBConv, m_dm->TBProfiss,
                             m_dm->TBPacient, m_dm->TBTipCons})
            ds->Open();
    }
    void cleanup() {
        ApplicationErrorHandler::setHooks({});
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
            // Rows fit the dialog: no sideways scrolling.
            auto* scroll = dialog.findChild<QScrollArea*>();
            QVERIFY(scroll != nullptr);
            QVERIFY2(!scroll->horizontalScrollBar()->isVisible(), qPrintable(c.name));
            // Memos take the whole width.
            if (c.name == QLatin1String("EditRegCli"))
                QVERIFY(dialog.editor("PAC_OBSERVACAO")->width() >
                        scroll->viewport()->width() - 40);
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

    // A second patient of the same name (other case) refused with No: the dialog shows the
    // emptied name and the required-field message, and nothing is stored.
    void duplicateNameRefused() {
        addLuciaPrado();
        m_script.answerMessage(mrNo);
        TRecordDialog dialog(m_registers->EditRegCli());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        dialog.navButton(NavButton::Insert)->click();
        auto* name = qobject_cast<QLineEdit*>(dialog.editor("PAC_PACIENTE"));
        QTest::keyClicks(name, "LUCIA PRADO");
        m_dm->TBPacient->setFieldValue("PAC_CODCONVENIO", "000001");
        dialog.navButton(NavButton::Post)->click();
        QCOMPARE(m_script.asked().size(), 2);
        QVERIFY(m_script.asked().first().message.text.startsWith("Já existe um cadastro"));
        QCOMPARE(m_script.asked().last().message.text,
                 QString("É obrigatório o preenchimento do campo \"Nome\"."));
        QCOMPARE(m_dm->TBPacient->State(), DataSetState::Insert);
        QCOMPARE(name->text(), QString());
        QCOMPARE(rows(*m_dm, "SELECT PAC_PACIENTE FROM PACIENTE").size(), 1);
    }

    // The logo is loaded from a picture file, stored with the clinic and shown again when the
    // dialog is opened a second time; a file that is no picture changes nothing.
    void clinicLogo() {
        QTemporaryDir dir;
        const QString png = savePicture(dir.filePath("logo.png"), QSize(16, 8), Qt::red);
        QVERIFY(!png.isEmpty());
        const QString text = dir.filePath("nota.png");
        QFile bad(text);
        QVERIFY(bad.open(QIODevice::WriteOnly) && bad.write("nada") == 4);
        bad.close();
        {
            TRecordDialog dialog(m_registers->EditRegEmp());
            dialog.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            auto* logo = dialog.findChild<QLabel*>("Picture_EMP_LOGOTIPO");
            QVERIFY(logo != nullptr);
            m_script.answerFile(text);
            QTest::mouseClick(logo, Qt::LeftButton);
            QCOMPARE(m_script.asked().last().message.text,
                     QString("O arquivo não contém uma imagem: ") + text);
            QCOMPARE(m_dm->CadEmp->State(), DataSetState::Browse);
            m_script.answerFile(png);
            QTest::mouseClick(logo, Qt::LeftButton);
            QCOMPARE(m_dm->CadEmp->State(), DataSetState::Insert);
            dialog.navButton(NavButton::Post)->click();
        }
        QCOMPARE(rows(*m_dm, "SELECT EMP_LOGOTIPO FROM EMPRESA").size(), 1);
        TRecordDialog again(m_registers->EditRegEmp());
        again.show();
        QVERIFY(QTest::qWaitForWindowExposed(&again));
        auto* logo = again.findChild<QLabel*>("Picture_EMP_LOGOTIPO");
        QVERIFY(logo != nullptr);
        QCOMPARE(logo->pixmap().size(), QSize(16, 8));
    }

    // Text brought back from the full editor of the medical record is saved with the patient.
    void medicalRecordFromFullEditor() {
        addLuciaPrado();
        TRecordDialog dialog(m_registers->EditRegCli());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto* record = qobject_cast<QTextEdit*>(dialog.editor("PAC_PRONTUARIO"));
        QVERIFY(record != nullptr);
        QTimer::singleShot(0, [] {
            auto* full = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            QVERIFY(full != nullptr);
            QCOMPARE(full->windowTitle(), QString("Editor do Prontuário"));
            full->findChild<QTextEdit*>()->setPlainText("Dor lombar ha 3 semanas.");
            full->accept();
        });
        QVERIFY(editRichTextFull(record));
        QCOMPARE(m_dm->TBPacient->State(), DataSetState::Edit);
        dialog.navButton(NavButton::Post)->click();
        const auto saved = rows(*m_dm, "SELECT PAC_PRONTUARIO FROM PACIENTE");
        QVERIFY(saved[0][0].toString().contains("Dor lombar ha 3 semanas."));
    }

    // A picture inserted in the full editor is kept inside the record's text and shown again
    // when the record is read back.
    void pictureInMedicalRecord() {
        QTemporaryDir dir;
        const QString png = savePicture(dir.filePath("raio-x.png"), QSize(40, 20), Qt::blue);
        QVERIFY(!png.isEmpty());
        addLuciaPrado();
        m_script.answerFile(png);
        {
            TRecordDialog dialog(m_registers->EditRegCli());
            dialog.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            QTimer::singleShot(0, [] {
                auto* full = qobject_cast<QDialog*>(QApplication::activeModalWidget());
                QVERIFY(full != nullptr);
                QAction* insert = nullptr;
                for (QAction* a : full->findChildren<QAction*>())
                    if (a->text() == QLatin1String("Inserir objeto..."))
                        insert = a;
                QVERIFY(insert != nullptr);
                insert->trigger();
                full->accept();
            });
            QVERIFY(editRichTextFull(qobject_cast<QTextEdit*>(dialog.editor("PAC_PRONTUARIO"))));
            dialog.navButton(NavButton::Post)->click();
        }
        const QString html = rows(*m_dm, "SELECT PAC_PRONTUARIO FROM PACIENTE")[0][0].toString();
        const qsizetype at = html.indexOf("data:image/png;base64,");
        QVERIFY(at > 0);
        const QString address = html.mid(at, html.indexOf('"', at) - at);
        TRecordDialog again(m_registers->EditRegCli());
        auto* record = qobject_cast<QTextEdit*>(again.editor("PAC_PRONTUARIO"));
        const QImage shown = record->document()
                                 ->resource(QTextDocument::ImageResource, QUrl(address))
                                 .value<QImage>();
        QCOMPARE(shown.size(), QSize(40, 20));
        QCOMPARE(shown.pixelColor(5, 5), QColor(Qt::blue));
    }

    // The clinic's register has no insert button: on an empty table "Editar" starts its one
    // record, which "Gravar" stores.
    void firstClinicThroughEdit() {
        TRecordDialog dialog(m_registers->EditRegEmp());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(dialog.navButton(NavButton::Insert), nullptr);
        QVERIFY(dialog.navButton(NavButton::Edit)->isEnabled());
        QVERIFY(!dialog.navButton(NavButton::Post)->isEnabled());
        dialog.navButton(NavButton::Edit)->click();
        QCOMPARE(m_dm->CadEmp->State(), DataSetState::Insert);
        QVERIFY(dialog.navButton(NavButton::Post)->isEnabled());
        auto* name = qobject_cast<QLineEdit*>(dialog.editor("EMP_EMPRESA"));
        QVERIFY(name != nullptr);
        QTest::keyClicks(name, "Clinica Bem Estar");
        dialog.navButton(NavButton::Post)->click();
        QCOMPARE(m_dm->CadEmp->State(), DataSetState::Browse);
        const auto saved = rows(*m_dm, "SELECT EMP_EMPRESA FROM EMPRESA");
        QCOMPARE(saved.size(), 1);
        QCOMPARE(saved[0][0].toString(), QString("Clinica Bem Estar"));
        // With the record there, "Editar" edits it instead of adding a second one.
        dialog.navButton(NavButton::Edit)->click();
        QCOMPARE(m_dm->CadEmp->State(), DataSetState::Edit);
        dialog.navButton(NavButton::Cancel)->click();
        QCOMPARE(rows(*m_dm, "SELECT EMP_EMPRESA FROM EMPRESA").size(), 1);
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
