/*
 * Exercises the record dialogs built from TRegisters, and the pick, hint and access helpers around
 * them, over a fresh database for each test function. init creates the TDM on a new database file,
 * installs RegisterRules before handing them to TRegisters, routes the questions and the file and
 * input requests to m_script through m_scope, and opens the register datasets; cleanup undoes this
 * in reverse. Tests type through QTest and click navigator buttons. They then check the dataset
 * state, the rows read back with rows and scalar, and the messages the script recorded. Pick
 * dialogs are replaced by the pickConvenio and pickEspecialidade callbacks on the rules, whose
 * return value is taken as the user's choice, with an empty optional taken as a cancelled pick.
 */
#include "../data/datatestsupport.h"

#include "access/accesscontrol.h"
#include "core/listcomp.h"
#include "core/mainactions.h"
#include "core/scriptedinteraction.h"
#include "data/base.h"
#include "registers/pickdialogs.h"
#include "registers/registerdialogs.h"
#include "registers/registerrules.h"
#include "ui/errorhandler.h"

#include "support/testmain.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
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
    // TRegisters keeps a pointer to these rules, so they are created before it and released after
    // it in cleanup.
    std::unique_ptr<RegisterRules> m_rules;
    std::unique_ptr<TRegisters> m_registers;
    // Answers queued with answerMessage, answerFile and answerInput are handed out as the dialogs
    // ask, and each question asked is recorded for asked().
    ScriptedInteraction m_script;
    // While this scope exists, the dialogs ask m_script instead of showing boxes; it is reset
    // first in cleanup.
    std::unique_ptr<ScopedInteraction> m_scope;

    // A picture of one colour saved as `path`; empty when it could not be saved.
    static QString savePicture(const QString& path, QSize size, Qt::GlobalColor color) {
        // The suffix of `path` picks the file format, so "logo.png" is written as PNG.
        QImage image(size, QImage::Format_RGB32);
        image.fill(color);
        return image.save(path) ? path : QString();
    }

    // One plan and one patient on it, "Lucia Prado".
    void addLuciaPrado() {
        // The plan goes in first because the patient row names plan 000001. Refresh makes
        // TBPacient see rows written by plain SQL.
        QSqlQuery q = m_dm->newQuery();
        QVERIFY(m_dm->ProcessaSQL(q, "INSERT INTO CONVENIO VALUES ('000001', 'Particular')", true));
        QVERIFY(m_dm->ProcessaSQL(q,
                                  "INSERT INTO PACIENTE (PAC_CODPACIENTE, PAC_CODCONVENIO, "
                                  "PAC_PACIENTE) VALUES ('000001', '000001', 'Lucia Prado')",
                                  true));
        m_dm->TBPacient->Refresh();
    }

    // The six register dialogs that widths checks for layout.
    QList<RecordDialogConfig> configs() {
        return {m_registers->EditRegEmp(),  m_registers->EditRegEspec(),
                m_registers->EditRegConv(), m_registers->EditRegProfiss(),
                m_registers->EditRegCli(),  m_registers->EditRegTipCons()};
    }

    // Specialities 000001 Clínica, 000002 Pediatria, 000003 Ortopedia; the register on the
    // second.
    bool addThreeSpecialities() {
        // Stops at the first failed insert and returns false. Locate leaves TBEspec on 000002, the
        // middle record, so First and Prior have a record to reach (000001), as do Next and Last
        // (000003).
        QSqlQuery q = m_dm->newQuery();
        for (const auto& [code, name] :
             {std::pair{"000001", "Clínica"}, {"000002", "Pediatria"}, {"000003", "Ortopedia"}})
            if (!m_dm->ProcessaSQL(q, "INSERT INTO ESPECIALIDADE VALUES (?, ?)", true,
                                   {QString(code), QString::fromUtf8(name)}))
                return false;
        m_dm->TBEspec->Refresh();
        return m_dm->TBEspec->Locate("ESP_CODESPECIALIDADE", "000002");
    }

    // Only plain messages are kept. Input prompts and file requests recorded by the script are
    // left out, so the login test can compare just the error text.
    QStringList messages() const {
        QStringList out;
        for (const ScriptedInteraction::Question& q : m_script.asked())
            if (q.kind == ScriptedInteraction::Kind::Message)
                out << q.message.text;
        return out;
    }

    // What an editor shows, whatever its kind (a date box's slashes left out).
    static QString shown(QWidget* editor) {
        if (auto* combo = qobject_cast<QComboBox*>(editor))
            return combo->currentText();
        if (auto* memo = qobject_cast<QPlainTextEdit*>(editor))
            return memo->toPlainText();
        if (auto* rich = qobject_cast<QTextEdit*>(editor))
            return rich->toPlainText();
        auto* edit = qobject_cast<QLineEdit*>(editor);
        if (edit == nullptr)
            edit = editor->findChild<QLineEdit*>();
        return edit != nullptr ? edit->text().remove(QLatin1Char('/')).trimmed() : QString();
    }

    // Replaces the text of a line editor as typed (empty: erased).
    static void retype(QWidget* editor, const QString& text) {
        // Selecting all first makes the typing replace the old text. keyClicks with an empty
        // string types nothing, so erasing uses one Backspace over the selection instead.
        auto* edit = qobject_cast<QLineEdit*>(editor);
        QVERIFY(edit != nullptr);
        edit->setFocus();
        edit->selectAll();
        if (text.isEmpty())
            QTest::keyClick(edit, Qt::Key_Backspace);
        else
            QTest::keyClicks(edit, text);
    }

private slots:
    // Runs before every test function, so each one starts with a new database file, empty tables
    // and a cleared script. The error hook formats data errors for the database's dialect. TBRelat
    // is not opened here; the tests on document texts open it themselves.
    void init() {
        m_dm = std::make_unique<TDM>();
        QVERIFY(m_dm->ConfigDB(freshDatabasePath(QStringLiteral("dialogs.ABS"))));
        m_rules = std::make_unique<RegisterRules>(*m_dm, nullptr);
        m_rules->install();
        m_registers = std::make_unique<TRegisters>(*m_dm, nullptr, m_rules.get());
        m_script.clear();
        m_scope = std::make_unique<ScopedInteraction>(&m_script);
        ErrorHandlerHooks hooks;
        // The lambda keeps a raw pointer to the TDM, which is why cleanup removes the hooks before
        // m_dm is released.
        hooks.describe = [dm = m_dm.get()](const std::exception& e) {
            return describeDataError(dm->dialect(), e);
        };
        ApplicationErrorHandler::setHooks(hooks);
        for (TDataSet* ds : {m_dm->CadEmp, m_dm->TBEspec, m_dm->TBConv, m_dm->TBProfiss,
                             m_dm->TBPacient, m_dm->TBTipCons})
            ds->Open();
    }
    // Reverse of init: the hooks and the scope go first, then the registers, then the rules they
    // point to, and last the database they all use.
    void cleanup() {
        ApplicationErrorHandler::setHooks({});
        m_scope.reset();
        m_registers.reset();
        m_rules.reset();
        m_dm.reset();
    }

    // Grids over a register take the dialog's titles; a title the rules gave stays.
    void gridTitlesFromTheDialog() {
        // Until labelFieldsFrom runs, a header is the field name itself; afterwards it is the
        // dialog's label for that field.
        TDataSet* ds = m_dm->TBProfiss;
        const auto title = [ds](const char* field) {
            return ds->headerData(ds->fieldIndex(QString::fromLatin1(field)), Qt::Horizontal)
                .toString();
        };
        QCOMPARE(title("MED_CRM"), QString("MED_CRM"));
        labelFieldsFrom(m_registers->EditRegProfiss());
        QCOMPARE(title("MED_CRM"), QString("CRM"));
        QCOMPARE(title("MED_CODMEDICO"), QString::fromUtf8("Código"));
        QCOMPARE(title("MED_CELULAR"), QString::fromUtf8("Telefone móvel"));
        QCOMPARE(title("MED_CODESPECIALIDADE"), QString("Especialidade"));
    }

    // Dialogs with all ten navigator buttons are at least 572 pixels wide, and none is wider than
    // 640. Each configured button gets one 55×45 tool button.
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
        // m_registers was built without access control, so the private-user editor and its login
        // button are left out.
        TRecordDialog dialog(m_registers->EditRegProfiss());
        QVERIFY(dialog.editor("MED_MEDICO") != nullptr);
        QCOMPARE(dialog.editor("UserPrivate"), nullptr);
        QCOMPARE(dialog.findChild<QWidget*>("BtnLoginPrivate"), nullptr);
        QCOMPARE(dialog.windowTitle(), QString("Cadastro de Profissionais"));
    }

    void statesList() {
        // The state list has 27 entries ending with ("Brasília", "BR"), and there are 31
        // professional titles.
        QCOMPARE(brazilianStates().size(), 27);
        QCOMPARE(brazilianStates().last(), (QPair<QString, QString>("Brasília", "BR")));
        QCOMPARE(professionalTitles().size(), 31);
    }

    // A patient typed in the dialog without a plan: the plan question and its pick; the rules
    // give the code and the date of registration.
    void newPatientThroughTheDialog() {
        // Only the plan exists, and the patient is typed with no plan. Post therefore asks for one
        // once, with the plan message as the only question, and saves with the picked 000001. The
        // code and the registration date come from the rules, not from the dialog.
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

    // A value a list box does not offer (an older record's state and sex) shows as it is and
    // is kept when the record is saved for another change.
    void unlistedValueIsKept() {
        // 'XX' and 'I' are written with plain SQL, so the combos must show values they do not
        // list. Saving a change to the name must raise no message and leave both values as they
        // were. They are trimmed when read back so that padding in the stored columns does not
        // matter.
        addLuciaPrado();
        QSqlQuery q = m_dm->newQuery();
        QVERIFY(m_dm->ProcessaSQL(
            q,
            "UPDATE PACIENTE SET PAC_ESTADO = 'XX', PAC_SEXO = 'I' WHERE PAC_CODPACIENTE = "
            "'000001'",
            true));
        m_dm->TBPacient->Refresh();
        TRecordDialog dialog(m_registers->EditRegCli());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(shown(dialog.editor("PAC_ESTADO")), QString("XX"));
        retype(dialog.editor("PAC_PACIENTE"), "Lucia Prado Souza");
        dialog.navButton(NavButton::Post)->click();
        QCOMPARE(messages(), QStringList());
        const QList<QVariantList> saved =
            rows(*m_dm, "SELECT PAC_PACIENTE, PAC_ESTADO, PAC_SEXO FROM PACIENTE");
        QCOMPARE(saved.size(), 1);
        QCOMPARE(saved[0][0].toString(), QString("Lucia Prado Souza"));
        QCOMPARE(saved[0][1].toString().trimmed(), QString("XX"));
        QCOMPARE(saved[0][2].toString().trimmed(), QString("I"));
    }

    // A placeholder is added at the end of the document text, not at the caret, and a text
    // shown in browse goes into editing.
    void placeholderAtTheEnd() {
        // The caret is put at the start, yet the placeholder must end up after "Atesto que ".
        // Since the record is only browsed, adding it has to move TBRelat into Edit.
        QSqlQuery q = m_dm->newQuery();
        QVERIFY(m_dm->ProcessaSQL(q,
                                  "INSERT INTO RELATORIO (REL_CODRELATORIO, REL_RELATORIO, "
                                  "REL_TITULO, REL_DESCRICAO) VALUES ('000001', 'Atestado', "
                                  "'ATESTADO', 'Atesto que ')",
                                  true));
        m_dm->TBRelat->Open();
        TRecordDialog dialog(m_registers->EditRegRelat());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto* memo = qobject_cast<QPlainTextEdit*>(dialog.editor("REL_DESCRICAO"));
        QVERIFY(memo != nullptr);
        QCOMPARE(m_dm->TBRelat->State(), DataSetState::Browse);
        memo->moveCursor(QTextCursor::Start);
        appendPlaceholder(*memo, QStringLiteral("<%PACIENTE%>"));
        QCOMPARE(m_dm->TBRelat->State(), DataSetState::Edit);
        dialog.navButton(NavButton::Post)->click();
        QCOMPARE(scalar(*m_dm, "SELECT REL_DESCRICAO FROM RELATORIO").toString(),
                 QStringLiteral("Atesto que <%PACIENTE%>"));
    }

    // A document text without its name or title is not stored: the message names the field and
    // the dialog keeps what was typed, so it can be completed and saved.
    void documentTextNeedsNameAndTitle() {
        // The memo is filled before the name and title, so the first Post is refused with one
        // required-field message, and the dataset stays in Insert with the memo text intact.
        // Filling both fields then lets the second Post store the same text.
        m_dm->TBRelat->Open();
        TRecordDialog dialog(m_registers->EditRegRelat());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        dialog.navButton(NavButton::Insert)->click();
        auto* memo = qobject_cast<QPlainTextEdit*>(dialog.editor("REL_DESCRICAO"));
        QVERIFY(memo != nullptr);
        QTest::keyClicks(memo, "Atesto que <%PACIENTE%> esteve em consulta.");
        dialog.navButton(NavButton::Post)->click();
        QCOMPARE(messages().size(), 1);
        QVERIFY2(messages()[0].startsWith("É obrigatório o preenchimento do campo"),
                 qPrintable(messages()[0]));
        QCOMPARE(scalar(*m_dm, "SELECT COUNT(*) FROM RELATORIO").toInt(), 0);
        QCOMPARE(m_dm->TBRelat->State(), DataSetState::Insert);
        QCOMPARE(memo->toPlainText(),
                 QStringLiteral("Atesto que <%PACIENTE%> esteve em consulta."));
        QTest::keyClicks(qobject_cast<QLineEdit*>(dialog.editor("REL_RELATORIO")), "Atestado");
        QTest::keyClicks(qobject_cast<QLineEdit*>(dialog.editor("REL_TITULO")), "ATESTADO");
        dialog.navButton(NavButton::Post)->click();
        QCOMPARE(scalar(*m_dm, "SELECT REL_DESCRICAO FROM RELATORIO").toString(),
                 QStringLiteral("Atesto que <%PACIENTE%> esteve em consulta."));
    }

    // A second patient of the same name (other case) refused with No: the dialog shows the
    // emptied name and the required-field message, and nothing is stored.
    void duplicateNameRefused() {
        // "LUCIA PRADO" differs from the stored name only in case. Answering No to the duplicate
        // question empties the name, and the save then fails its required-field check: two
        // questions, the record still in Insert, and only the original row stored. The plan is set
        // straight on the dataset so that no plan pick is asked.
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
        // "nota.png" has a picture suffix but holds four bytes of text, so the check must look at
        // the content. The first dialog lives in its own block, so it is closed before the second
        // one reads the logo back.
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
            // Clicking the logo label asks for a file. The scripted answer is the text file, which
            // is refused with a message naming it, and the empty EMPRESA table is left in Browse.
            QTest::mouseClick(logo, Qt::LeftButton);
            QCOMPARE(m_script.asked().last().message.text,
                     QString("O arquivo não contém uma imagem: ") + text);
            QCOMPARE(m_dm->CadEmp->State(), DataSetState::Browse);
            m_script.answerFile(png);
            QTest::mouseClick(logo, Qt::LeftButton);
            // A valid picture on the empty clinic table starts its one record, hence Insert rather
            // than Edit.
            QCOMPARE(m_dm->CadEmp->State(), DataSetState::Insert);
            dialog.navButton(NavButton::Post)->click();
        }
        QCOMPARE(rows(*m_dm, "SELECT EMP_LOGOTIPO FROM EMPRESA").size(), 1);
        TRecordDialog again(m_registers->EditRegEmp());
        again.show();
        QVERIFY(QTest::qWaitForWindowExposed(&again));
        auto* logo = again.findChild<QLabel*>("Picture_EMP_LOGOTIPO");
        QVERIFY(logo != nullptr);
        // The second dialog loads the stored 16×8 picture into the label.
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
        // editRichTextFull runs a modal editor. This zero-delay timer fires inside that editor's
        // event loop, fills its text and accepts it. A QVERIFY or QCOMPARE that fails inside the
        // lambda only leaves the lambda.
        QTimer::singleShot(0, [] {
            auto* full = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            QVERIFY(full != nullptr);
            QCOMPARE(full->windowTitle(), QString("Editor do Prontuário"));
            full->findChild<QTextEdit*>()->setPlainText("Dor lombar ha 3 semanas.");
            full->accept();
        });
        // Accepting the full editor returns true and brings the text back into the field, which
        // puts the patient into Edit.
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
        // The file answer is queued before the dialog opens; it is used when "Inserir objeto..."
        // asks which file to insert.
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
        // The picture is stored inline in the HTML as a PNG data URL. The address runs from
        // "data:" to the closing quote of its attribute.
        const qsizetype at = html.indexOf("data:image/png;base64,");
        QVERIFY(at > 0);
        const QString address = html.mid(at, html.indexOf('"', at) - at);
        // The second dialog is never shown, because building it already loads the record. The
        // image is looked up by that same address as a resource of the field's document and must
        // be 40×20 and blue.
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
        // EditRegEmp has no Insert button, and Post is disabled while browsing. On an empty table,
        // Edit puts CadEmp into Insert instead.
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

    // A save that finds no health plan / speciality asks for one; cancelling that pick keeps
    // the record as typed, in its state, and says which field is missing. The next save with
    // a pick stores what was typed.
    void cancelledPickKeepsTheTyping_data() {
        // Each row gives the dialog, whether a new record is typed or an existing one edited, the
        // editor for the name, the pick question, and the required-field message expected after a
        // cancelled pick.
        QTest::addColumn<QString>("dialogName");
        QTest::addColumn<bool>("inserting");
        QTest::addColumn<QString>("nameField");
        QTest::addColumn<QString>("question");
        QTest::addColumn<QString>("required");
        const QString plan = "Por favor selecione um convênio";
        const QString planField = "É obrigatório o preenchimento do campo \"Código do Covênio\".";
        const QString speciality = "Por favor selecione uma especialidade";
        const QString specialityField = "É obrigatório o preenchimento do campo \"Especialidade\".";
        QTest::newRow("new patient") << "EditRegCli" << true << "PAC_PACIENTE" << plan << planField;
        QTest::newRow("patient whose plan was deleted")
            << "EditRegCli" << false << "PAC_PACIENTE" << plan << planField;
        QTest::newRow("new professional")
            << "EditRegProfiss" << true << "MED_MEDICO" << speciality << specialityField;
        QTest::newRow("professional whose speciality was deleted")
            << "EditRegProfiss" << false << "MED_MEDICO" << speciality << specialityField;
    }
    void cancelledPickKeepsTheTyping() {
        QFETCH(QString, dialogName);
        QFETCH(bool, inserting);
        QFETCH(QString, nameField);
        QFETCH(QString, question);
        QFETCH(QString, required);
        const bool patient = dialogName == QLatin1String("EditRegCli");
        QSqlQuery q = m_dm->newQuery();
        // Plan 000001 and speciality 000001 exist so that the second pick has a valid answer. The
        // existing record points at 000009, which is missing.
        QVERIFY(m_dm->ProcessaSQL(q, "INSERT INTO CONVENIO VALUES ('000001', 'Particular')", true));
        QVERIFY(
            m_dm->ProcessaSQL(q, "INSERT INTO ESPECIALIDADE VALUES ('000001', 'Clínica')", true));
        // The existing record names a plan / speciality that no longer exists.
        QVERIFY(m_dm->ProcessaSQL(
            q,
            patient ? "INSERT INTO PACIENTE (PAC_CODPACIENTE, PAC_CODCONVENIO, PAC_PACIENTE) "
                      "VALUES ('000001', '000009', 'Lucia Prado')"
                    : "INSERT INTO MEDICO (MED_CODMEDICO, MED_CODESPECIALIDADE, MED_MEDICO) "
                      "VALUES ('000001', '000009', 'Dra. Rita')",
            true));
        TDataSet& ds = patient ? *m_dm->TBPacient : *m_dm->TBProfiss;
        ds.Refresh();
        // The same callback serves both pickers. `answer` starts empty, so the first pick counts
        // as cancelled; it is set to 000001 before the second save.
        std::optional<QString> answer; // the first pick is cancelled
        int picks = 0;
        const auto pick = [&]() -> std::optional<QString> {
            ++picks;
            return answer;
        };
        m_rules->pickConvenio = pick;
        m_rules->pickEspecialidade = pick;

        TRecordDialog dialog(patient ? m_registers->EditRegCli() : m_registers->EditRegProfiss());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        if (inserting)
            dialog.navButton(NavButton::Insert)->click();
        // A new record gets "Rui Barros", and an existing one is renamed to "Rui Barros Neto".
        const QString typed = inserting ? "Rui Barros" : "Rui Barros Neto";
        retype(dialog.editor(nameField), typed);
        const DataSetState state = inserting ? DataSetState::Insert : DataSetState::Edit;
        QCOMPARE(ds.State(), state);

        // The first save makes one pick, then shows the question and the required-field message.
        // The state and the typed name stay, the table still holds only its original row, and no
        // row carries the typed name.
        dialog.navButton(NavButton::Post)->click();
        QCOMPARE(picks, 1);
        QCOMPARE(messages(), (QStringList{question, required}));
        QCOMPARE(ds.State(), state);
        QCOMPARE(shown(dialog.editor(nameField)), typed);
        const QString table = patient ? "PACIENTE" : "MEDICO";
        QCOMPARE(scalar(*m_dm, "SELECT COUNT(*) FROM " + table).toInt(), 1);
        QCOMPARE(
            scalar(*m_dm, "SELECT COUNT(*) FROM " + table + " WHERE " + nameField + " = ?", {typed})
                .toInt(),
            0);

        // The script is cleared so that only the second save's messages are compared, which is the
        // pick question alone. The typed name is now stored: as a second row when inserting, and
        // in place of the old name when editing.
        answer = "000001";
        m_script.clear();
        dialog.navButton(NavButton::Post)->click();
        QCOMPARE(picks, 2);
        QCOMPARE(messages(), QStringList{question});
        QCOMPARE(ds.State(), DataSetState::Browse);
        QCOMPARE(
            scalar(*m_dm, "SELECT COUNT(*) FROM " + table + " WHERE " + nameField + " = ?", {typed})
                .toInt(),
            1);
        QCOMPARE(scalar(*m_dm, "SELECT COUNT(*) FROM " + table).toInt(), inserting ? 2 : 1);
    }

    // "Selecionar Convênio" cancelled undoes only the edit it started itself: what the user
    // had typed before stays.
    void selConvPacCancelled_data() {
        QTest::addColumn<bool>("editing");
        QTest::newRow("record browsed") << false;
        QTest::newRow("record being edited") << true;
    }
    void selConvPacCancelled() {
        QFETCH(bool, editing);
        addLuciaPrado();
        // attachPickers adds the SelConvPac action to this controller, and the pick always cancels
        // here.
        TComponentes controller;
        m_registers->attachPickers(controller);
        int picks = 0;
        m_rules->pickConvenio = [&picks] {
            ++picks;
            return std::optional<QString>();
        };
        TDataSet& ds = *m_dm->TBPacient;
        if (editing) {
            ds.Edit();
            ds.setFieldValue("PAC_PACIENTE", "Lucia Prado Reis");
        }
        controller.action("SelConvPac")->trigger();
        QCOMPARE(picks, 1);
        // A browsed record returns to Browse unchanged. A record already being edited stays in
        // Edit with the name typed before the pick.
        QCOMPARE(ds.State(), editing ? DataSetState::Edit : DataSetState::Browse);
        QCOMPARE(ds.FieldByName("PAC_PACIENTE").toString(),
                 QString(editing ? "Lucia Prado Reis" : "Lucia Prado"));
    }

    // Once the last patient is deleted, no editor keeps that patient's value, and a record
    // typed next gets none of them.
    void lastRecordDeletedLeavesNothingBehind_data() {
        QTest::addColumn<QString>("field");
        QTest::newRow("date") << "PAC_DATANASCIMENTO";
        QTest::newRow("sex combo") << "PAC_SEXO";
        QTest::newRow("state combo") << "PAC_ESTADO";
        QTest::newRow("civil status combo") << "PAC_ESTADOCIVIL";
        QTest::newRow("memo") << "PAC_OBSERVACAO";
        QTest::newRow("postal code") << "PAC_CEP";
    }
    void lastRecordDeletedLeavesNothingBehind() {
        // Each row names one patient editor that holds a value before the delete: a date, three
        // combos, a memo and a postal code.
        QFETCH(QString, field);
        QSqlQuery q = m_dm->newQuery();
        QVERIFY(m_dm->ProcessaSQL(q, "INSERT INTO CONVENIO VALUES ('000001', 'Particular')", true));
        QVERIFY(m_dm->ProcessaSQL(
            q,
            "INSERT INTO PACIENTE (PAC_CODPACIENTE, PAC_CODCONVENIO, PAC_PACIENTE, "
            "PAC_DATANASCIMENTO, PAC_SEXO, PAC_ESTADO, PAC_ESTADOCIVIL, PAC_OBSERVACAO, PAC_CEP) "
            "VALUES ('000001', '000001', 'Lucia Prado', ?, 'F', 'SP', 'Casado(a)', "
            "'Alergia a dipirona', '01310-100')",
            true, {QDate(1980, 5, 4)}));
        TDataSet& ds = *m_dm->TBPacient;
        ds.Refresh();
        m_rules->pickConvenio = [] {
            return std::optional<QString>("000001");
        };
        TRecordDialog dialog(m_registers->EditRegCli());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QVERIFY(!shown(dialog.editor(field)).isEmpty());

        // Yes confirms the delete, which leaves TBPacient with no records. The editor must then
        // show nothing rather than the deleted patient's value.
        m_script.answerMessage(mrYes);
        dialog.navButton(NavButton::Delete)->click();
        QCOMPARE(messages(), QStringList{"Confirma a exclusão deste registro?"});
        QCOMPARE(ds.RecordCount(), 0);
        QCOMPARE(shown(dialog.editor(field)), QString());

        // Typing on the empty table starts a new record. The plan pick answers 000001 so the save
        // goes through, and the field checked must be stored as NULL.
        retype(dialog.editor("PAC_PACIENTE"), "Rui Barros");
        QCOMPARE(ds.State(), DataSetState::Insert);
        dialog.navButton(NavButton::Post)->click();
        QCOMPARE(ds.State(), DataSetState::Browse);
        const auto saved = rows(*m_dm, "SELECT PAC_PACIENTE, " + field + " FROM PACIENTE");
        QCOMPARE(saved.size(), 1);
        QCOMPARE(saved[0][0].toString(), QString("Rui Barros"));
        QVERIFY2(saved[0][1].isNull(), qPrintable(saved[0][1].toString()));
    }

    // Moving to another record while editing saves the record first and asks nothing; a
    // save the rules refuse keeps the dialog on the record with the typing.
    void movingWhileEditingSaves_data() {
        // Each row gives the navigator button, the name typed into record 000002, the code the
        // dataset should end on, the name stored for 000002 afterwards, and the messages expected.
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("landsOn");
        QTest::addColumn<QString>("stored"); // the name of 000002 afterwards
        QTest::addColumn<QStringList>("questions");
        QTest::newRow("first") << int(NavButton::First) << "Cardiologia"
                               << "000001"
                               << "Cardiologia" << QStringList();
        QTest::newRow("prior") << int(NavButton::Prior) << "Cardiologia"
                               << "000001"
                               << "Cardiologia" << QStringList();
        QTest::newRow("next") << int(NavButton::Next) << "Cardiologia"
                              << "000003"
                              << "Cardiologia" << QStringList();
        QTest::newRow("last") << int(NavButton::Last) << "Cardiologia"
                              << "000003"
                              << "Cardiologia" << QStringList();
        // An empty name fails the required check, so the move is refused. Nothing is saved, the
        // dataset stays on 000002 in Edit, and the stored name is still Pediatria.
        QTest::newRow("refused save stays")
            << int(NavButton::Next) << ""
            << "000002"
            << "Pediatria"
            << QStringList{"É obrigatório o preenchimento do campo \"Especialidade\"."};
    }
    void movingWhileEditingSaves() {
        QFETCH(int, button);
        QFETCH(QString, typed);
        QFETCH(QString, landsOn);
        QFETCH(QString, stored);
        QFETCH(QStringList, questions);
        QVERIFY(addThreeSpecialities());
        TDataSet& ds = *m_dm->TBEspec;
        TRecordDialog dialog(m_registers->EditRegEspec());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        retype(dialog.editor("ESP_ESPECIALIDADE"), typed);
        QCOMPARE(ds.State(), DataSetState::Edit);

        // The button travels through the test data as an int because the column is declared as
        // int.
        QToolButton* move = dialog.navButton(static_cast<NavButton>(button));
        QVERIFY(move->isEnabled());
        move->click();
        QCOMPARE(messages(), questions);
        QCOMPARE(ds.FieldByName("ESP_CODESPECIALIDADE").toString(), landsOn);
        QCOMPARE(scalar(*m_dm, "SELECT ESP_ESPECIALIDADE FROM ESPECIALIDADE WHERE "
                               "ESP_CODESPECIALIDADE = '000002'")
                     .toString(),
                 stored);
        // A successful move leaves the dataset in Browse, with the code editor showing the record
        // it landed on. A refused move keeps the typing in the name editor.
        if (questions.isEmpty()) {
            QCOMPARE(ds.State(), DataSetState::Browse);
            QCOMPARE(shown(dialog.editor("ESP_CODESPECIALIDADE")), landsOn);
        } else {
            QCOMPARE(ds.State(), DataSetState::Edit);
            QCOMPARE(shown(dialog.editor("ESP_ESPECIALIDADE")), typed);
        }
    }

    // A record put into editing without anything typed is simply left when moving: no
    // question, no save, no empty record refused for its required fields.
    void untouchedRecordIsLeft_data() {
        QTest::addColumn<int>("start");
        QTest::newRow("new record") << int(NavButton::Insert);
        QTest::newRow("edit") << int(NavButton::Edit);
    }
    // Starting Insert or Edit without typing and then pressing Prior must ask nothing, end in
    // Browse on 000001, and leave the three specialities as they were.
    void untouchedRecordIsLeft() {
        QFETCH(int, start);
        QVERIFY(addThreeSpecialities());
        TDataSet& ds = *m_dm->TBEspec;
        TRecordDialog dialog(m_registers->EditRegEspec());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        dialog.navButton(static_cast<NavButton>(start))->click();
        QVERIFY(ds.State() != DataSetState::Browse);
        dialog.navButton(NavButton::Prior)->click();
        QCOMPARE(messages(), QStringList());
        QCOMPARE(ds.State(), DataSetState::Browse);
        QCOMPARE(ds.FieldByName("ESP_CODESPECIALIDADE").toString(), QString("000001"));
        QCOMPARE(scalar(*m_dm, "SELECT COUNT(*) FROM ESPECIALIDADE").toInt(), 3);
    }

    void registerCommandHints_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("hint");
        QTest::newRow("Empresa") << "Empresa"
                                 << "Cadastro de Empresa";
        QTest::newRow("Especializacao") << "Especializacao"
                                        << "Cadastro de Especializações";
        QTest::newRow("Convenio") << "Convenio"
                                  << "Cadastro de Convênios";
        QTest::newRow("Profissionais") << "Profissionais"
                                       << "Cadastro de Profissionais da Clínica";
        QTest::newRow("Clientes") << "Clientes"
                                  << "Cadastro de Clientes/Pacientes";
    }
    // The status tip and the tool tip both carry the hint text.
    void registerCommandHints() {
        QFETCH(QString, action);
        QFETCH(QString, hint);
        TComponentes controller;
        registerMainActions(controller);
        QAction* a = controller.action(action);
        QVERIFY(a != nullptr);
        QCOMPARE(a->statusTip(), hint);
        QCOMPARE(a->toolTip(), hint);
        // The clinic's own title renames the professionals command, not its hint.
        AlterarMenu(controller, "Fisioterapeutas", {});
        QCOMPARE(a->toolTip(), hint);
    }

    // The professionals dialog's "Login" button asks the user to confirm the login, then sets
    // the private-user box by that user's rights; a wrong login changes nothing.
    void loginButtonConfirmsTheUser_data() {
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("boxEnabled");
        QTest::addColumn<QStringList>("messagesShown");
        QTest::newRow("valid") << "ana-senha-1" << true << QStringList();
        QTest::newRow("wrong password")
            << "errada" << false << QStringList{"Nome de usuário ou senha inválidos!"};
    }
    void loginButtonConfirmsTheUser() {
        QFETCH(QString, password);
        QFETCH(bool, boxEnabled);
        QFETCH(QStringList, messagesShown);
        // The access control runs on the same database. ana is created and logged in, so the
        // professionals dialog built from `registers` includes the private-user combo and its
        // login button.
        AccessControl access(*m_dm);
        QVERIFY(access.store().ensureReady());
        UserRecord ana;
        ana.name = "Ana Souza";
        ana.login = "ana";
        QVERIFY(access.store().addUser(ana, "ana-senha-1") > 1);
        QVERIFY(access.LoginAutomatico("ana", "ana-senha-1"));
        QSqlQuery q = m_dm->newQuery();
        QVERIFY(
            m_dm->ProcessaSQL(q, "INSERT INTO ESPECIALIDADE VALUES ('000001', 'Clínica')", true));
        QVERIFY(m_dm->ProcessaSQL(q,
                                  "INSERT INTO MEDICO (MED_CODMEDICO, MED_CODESPECIALIDADE, "
                                  "MED_MEDICO) VALUES ('000001', '000001', 'Dra. Rita')",
                                  true));
        m_dm->TBProfiss->Refresh();
        // A local TRegisters is used because m_registers was built without access control.
        TRegisters registers(*m_dm, &access, m_rules.get());
        TRecordDialog dialog(registers.EditRegProfiss());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto* box = dialog.findChild<QComboBox*>("UserPrivateCombo");
        auto* login = dialog.findChild<QPushButton*>("BtnLoginPrivate");
        QVERIFY(box != nullptr && login != nullptr);
        // A record with no private user: the logged user may choose one. The box is left
        // disabled here to see whether the button sets it again.
        QVERIFY(box->isEnabled());
        box->setEnabled(false);
        m_script.clear();
        // The first input answers the login prompt and the second the password prompt. A wrong
        // password adds one message, so the number of questions is two plus the expected messages.
        m_script.answerInput(QString("ana")).answerInput(password);
        login->click();
        QCOMPARE(m_script.asked().size(), 2 + messagesShown.size());
        QCOMPARE(m_script.asked()[0].input.prompt, QString("Digite o Login:"));
        QCOMPARE(m_script.asked()[1].input.prompt, QString("Digite a Senha:"));
        QCOMPARE(messages(), messagesShown);
        QCOMPARE(box->isEnabled(), boxEnabled);
    }

    void pickDialogHints() {
        // The speciality pick dialog fits within 320×240, and its grid corner button carries the
        // export and filter hint. userButtonHint turns a menu button caption into its hint and
        // gives an empty string for captions it does not know.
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
