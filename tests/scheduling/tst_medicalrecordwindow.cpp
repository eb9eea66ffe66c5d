#include "data/datatestsupport.h"

#include "access/accesscontrol.h"
#include "core/listcomp.h"
#include "core/scriptedinteraction.h"
#include "data/base.h"
#include "data/dataset.h"
#include "registers/recorddialog.h"
#include "registers/registerdialogs.h"
#include "registers/registerrules.h"
#include "reports/ui/loaddoc.h"
#include "scheduling/medicalrecordwindow.h"

#include "support/testmain.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QSqlQuery>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextList>
#include <QTimer>

using namespace medicalrecord;

// The medical record window, the record's print and the text editor: which record each shows,
// what is saved, who may open a private record and what the user log says of it.
class TestMedicalRecordWindow : public QObject {
    Q_OBJECT

    ScriptedInteraction m_script;
    std::unique_ptr<TComponentes> m_controller;
    std::unique_ptr<TDM> m_dm;
    std::unique_ptr<AccessControl> m_access;
    int m_rita = 0;  // DRA. RITA's private user
    int m_bruno = 0; // another user
    int m_boss = 0;  // a privileged user

    bool exec(const QString& sql, const QVariantList& values = {}) {
        QSqlQuery q = m_dm->newQuery();
        return m_dm->ProcessaSQL(q, sql, true, values);
    }
    QVariant value(const QString& sql) {
        QSqlQuery q = m_dm->newQuery();
        return m_dm->ProcessaSQL(q, sql, false) && q.next() ? q.value(0) : QVariant();
    }
    QStringList messages() const {
        QStringList out;
        for (const ScriptedInteraction::Question& q : m_script.asked())
            if (q.kind == ScriptedInteraction::Kind::Message)
                out << q.message.text;
        return out;
    }
    QStringList log(int level) const {
        QStringList out;
        for (const UserLogEntry& e :
             m_access->store().logEntries({std::nullopt, level, {}, {}, {}}))
            out << e.message;
        return out;
    }
    // Typing: replaces the editor's text as the keyboard would (marking it changed).
    static void type(QTextEdit* edit, const QString& text) {
        edit->selectAll();
        edit->insertPlainText(text);
    }
    int addUser(const char* login, const char* name, bool privileged) {
        UserRecord u;
        u.login = QString::fromLatin1(login);
        u.name = QString::fromUtf8(name);
        u.privileged = privileged;
        return m_access->store().addUser(u, QString::fromLatin1(login) + "-senha-1");
    }
    void login(const char* who) {
        QVERIFY(m_access->LoginAutomatico(QString::fromLatin1(who),
                                          QString::fromLatin1(who) + "-senha-1"));
        m_access->CtrlUserActive = true;
        m_script.clear(); // the first login's greeting
    }
    // The window over ANA LIMA's appointment with DRA. RITA, opened without questions.
    std::unique_ptr<TF_Prontuario> openWindow(const MedicalRecordHooks& hooks = {}) {
        auto w = std::make_unique<TF_Prontuario>(*m_dm, m_access.get(), hooks);
        if (!w->open("000042", "000007"))
            return nullptr;
        return w;
    }

private slots:
    void init() {
        m_script.clear();
        setInteraction(&m_script);
        m_controller.reset();
        m_controller = std::make_unique<TComponentes>();
        TAVORINE_USE_ENGINE_OF_ROW();
        m_dm = std::make_unique<TDM>();
        QVERIFY(m_dm->ConfigDB(freshDatabasePath(QStringLiteral("recordwindow.ABS"))));
        QVERIFY(exec("INSERT INTO ESPECIALIDADE (ESP_CODESPECIALIDADE, ESP_ESPECIALIDADE) "
                     "VALUES ('000001', 'CLÍNICA')"));
        m_access = std::make_unique<AccessControl>(*m_dm);
        QVERIFY(m_access->store().ensureReady());
        m_rita = addUser("rita", "Rita Reis", false);
        m_bruno = addUser("bruno", "Bruno Dias", false);
        m_boss = addUser("chefe", "Chefe", true);
        QVERIFY(m_rita > 1 && m_bruno > 1 && m_boss > 1);
        QVERIFY(exec("INSERT INTO MEDICO (MED_CODMEDICO, MED_CODESPECIALIDADE, MED_MEDICO, "
                     "MED_IDUSER) VALUES ('000007', '000001', 'DRA. RITA', ?), ('000008', "
                     "'000001', 'DR. BRUNO', ?)",
                     {m_rita, m_bruno}));
        QVERIFY(exec("INSERT INTO PACIENTE (PAC_CODPACIENTE, PAC_CODCONVENIO, PAC_PACIENTE, "
                     "PAC_SEXO, PAC_CIDADE, PAC_PRONTUARIO) VALUES ('000042', '000001', "
                     "'ANA LIMA', 'F', 'SANTOS', 'Primeira consulta.')"));
    }
    void cleanup() {
        m_access.reset();
        m_dm.reset();
        m_controller.reset();
        setInteraction(nullptr);
        dropTestDatabases();
    }

    // Ticking the private box after typing in the shared record asks about the shared one:
    // No keeps it as stored and shows the private record. The private record is saved into its
    // own row (inserted once, then updated), never into the patient's; clearing the box with
    // unsaved private text asks again, and closing with unsaved text saves before it closes.
    void sharedAndPrivate_data() { addEngineRows(); }
    void sharedAndPrivate() {
        login("rita");
        int notices = 0;
        MedicalRecordHooks hooks;
        hooks.RedeGravaDados = [&notices] {
            ++notices;
        };
        auto w = openWindow(hooks);
        QVERIFY(w);
        QVERIFY(w->privateBox()->isEnabled());
        QVERIFY(!w->privateBox()->isHidden());
        QCOMPARE(w->editor()->toPlainText(), QStringLiteral("Primeira consulta."));
        QCOMPARE(w->titleLabel()->text(), QStringLiteral("PRONTUÁRIO COMPARTILHADO"));
        QCOMPARE(w->findChild<QLineEdit*>("PAC_PACIENTE")->text(), QStringLiteral("ANA LIMA"));
        QCOMPARE(w->findChild<QLineEdit*>("PAC_SEXO")->text(), QStringLiteral("Feminino"));

        w->editor()->moveCursor(QTextCursor::End);
        w->editor()->insertPlainText(QStringLiteral(" Texto não gravado."));
        m_script.clear();
        m_script.answerMessage(mrNo);
        w->privateBox()->click();
        QCOMPARE(messages(),
                 QStringList{"Deseja gravar as informações do prontuário compartilhado?"});
        QVERIFY(w->showsPrivate());
        QCOMPARE(w->titleLabel()->text(), QStringLiteral("PRONTUÁRIO PARTICULAR"));
        QCOMPARE(w->editor()->palette().color(QPalette::Base), TF_Prontuario::privateColour());
        QVERIFY(w->editor()->toPlainText().isEmpty());
        QCOMPARE(value("SELECT PAC_PRONTUARIO FROM PACIENTE").toString(),
                 QStringLiteral("Primeira consulta."));

        for (const QString& text :
             {QStringLiteral("Particular 1"), QStringLiteral("Particular 2")}) {
            type(w->editor(), text);
            m_script.clear();
            QVERIFY(w->save());
            QCOMPARE(messages(), QStringList{"As informações foram gravadas com sucesso!"});
            QCOMPARE(value("SELECT COUNT(*) FROM PRONTUARIO").toInt(), 1);
        }
        QCOMPARE(notices, 2);
        QTextDocument stored;
        stored.setHtml(value("SELECT PRONT FROM PRONTUARIO WHERE CODPAC = '000042' AND "
                             "CODMED = '000007'")
                           .toString());
        QCOMPARE(stored.toPlainText(), QStringLiteral("Particular 2"));
        QCOMPARE(value("SELECT PAC_PRONTUARIO FROM PACIENTE").toString(),
                 QStringLiteral("Primeira consulta."));

        // Unsaved private text: Yes saves it before the shared record comes back.
        type(w->editor(), QStringLiteral("Particular 3"));
        m_script.clear();
        m_script.answerMessage(mrYes);
        w->privateBox()->click();
        QCOMPARE(messages().value(0),
                 QStringLiteral("Deseja gravar as informações do prontuário particular?"));
        QVERIFY(!w->showsPrivate());
        QCOMPARE(w->editor()->toPlainText(), QStringLiteral("Primeira consulta."));
        stored.setHtml(value("SELECT PRONT FROM PRONTUARIO").toString());
        QCOMPARE(stored.toPlainText(), QStringLiteral("Particular 3"));

        // Closing with unsaved text: Yes saves, then closes.
        w->show();
        type(w->editor(), QStringLiteral("Retorno em 30 dias."));
        m_script.clear();
        m_script.answerMessage(mrYes).answerMessage(mrOk);
        w->reject();
        QVERIFY(!w->isVisible());
        stored.setHtml(value("SELECT PAC_PRONTUARIO FROM PACIENTE").toString());
        QCOMPARE(stored.toPlainText(), QStringLiteral("Retorno em 30 dias."));
    }

    // A record changed by another workstation since it was shown is not overwritten: the
    // window says so and keeps the typed text; a save that fails stops the print.
    void changedElsewhere_data() { addEngineRows(); }
    void changedElsewhere() {
        auto w = openWindow();
        QVERIFY(w);
        QVERIFY(exec("UPDATE PACIENTE SET PAC_PRONTUARIO = 'Deles'"));
        type(w->editor(), QStringLiteral("Meu"));
        m_script.clear();
        QVERIFY(!w->save());
        QCOMPARE(messages(), QStringList{conflictMessage()});
        QCOMPARE(w->editor()->toPlainText(), QStringLiteral("Meu"));
        QVERIFY(w->unsaved());
        QCOMPARE(value("SELECT PAC_PRONTUARIO FROM PACIENTE").toString(), QStringLiteral("Deles"));
        m_script.clear();
        QVERIFY(!w->printRecord());
        QCOMPARE(messages(), QStringList{conflictMessage()});
        // Closing without saving drops the window's text only.
        m_script.clear();
        m_script.answerMessage(mrNo);
        w->reject();
        QCOMPARE(value("SELECT PAC_PRONTUARIO FROM PACIENTE").toString(), QStringLiteral("Deles"));
    }

    // Bold, a bulleted list and a picture saved in the window come back identical in the
    // patient dialog's editor.
    void formattingKept() {
        auto w = openWindow();
        QVERIFY(w);
        QTextEdit* edit = w->editor();
        edit->clear();
        QTextCursor c = edit->textCursor();
        QTextCharFormat bold;
        bold.setFontWeight(QFont::Bold);
        c.insertText(QStringLiteral("Queixa principal"), bold);
        c.insertBlock();
        c.createList(QTextListFormat::ListDisc);
        c.insertText(QStringLiteral("dor lombar"), QTextCharFormat());
        c.insertBlock();
        c.insertText(QStringLiteral("cefaleia"));
        c.insertBlock();
        QImage picture(8, 8, QImage::Format_RGB32);
        picture.fill(Qt::red);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        const QString address =
            QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
        edit->document()->addResource(QTextDocument::ImageResource, QUrl(address), picture);
        QTextImageFormat image;
        image.setName(address);
        c.insertImage(image);
        m_script.answerMessage(mrOk);
        QVERIFY(w->save());

        RegisterRules rules(*m_dm, nullptr);
        TRegisters registers(*m_dm, nullptr, &rules);
        m_dm->TBConv->Open();
        m_dm->TBPacient->Open();
        QVERIFY(m_dm->TBPacient->Locate("PAC_CODPACIENTE", "000042"));
        TRecordDialog dialog(registers.EditRegCli());
        auto* shown = qobject_cast<QTextEdit*>(dialog.editor("PAC_PRONTUARIO"));
        QVERIFY(shown != nullptr);
        QCOMPARE(shown->toHtml(), edit->toHtml());
        QVERIFY(shown->toHtml().contains(QLatin1String("font-weight")));
        QVERIFY(shown->document()->begin().next().textList() != nullptr);
        QVERIFY(shown->toHtml().contains(address));
    }

    // Who may tick the private box (the appointment's professional decides, whatever row the
    // professionals table is on) and who may print or edit a private record after confirming
    // a login.
    void whoSeesPrivate_data() {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("professional");
        QTest::addColumn<bool>("window");
        QTest::addColumn<bool>("confirmed");
        QTest::newRow("private user") << "rita"
                                      << "000007" << true << true;
        QTest::newRow("other user") << "bruno"
                                    << "000007" << false << false;
        QTest::newRow("administrator") << "master"
                                       << "000007" << true << true;
        QTest::newRow("privileged") << "chefe"
                                    << "000007" << true << false;
        QTest::newRow("own row, other appointment") << "bruno"
                                                    << "000008" << true << true;
    }
    void whoSeesPrivate() {
        QFETCH(QString, user);
        QFETCH(QString, professional);
        QFETCH(bool, window);
        QFETCH(bool, confirmed);
        const std::optional<UserRecord> account =
            user == "master" ? m_access->store().user(1) : m_access->store().userByLogin(user);
        QVERIFY(account);
        const std::optional<Professional> owner = medicalrecord::professional(*m_dm, professional);
        QVERIFY(owner);
        QCOMPARE(windowMayUsePrivate(*account, *owner), window);
        QCOMPARE(confirmedMayUsePrivate(*account, *owner), confirmed);

        if (user != "bruno")
            return;
        // Bruno at the keyboard; the professionals table on his own row changes nothing for
        // DRA. RITA's appointment, until Rita confirms her login with the window's button.
        login("bruno");
        m_dm->TBProfiss->Open();
        QVERIFY(m_dm->TBProfiss->Locate("MED_CODMEDICO", "000008"));
        auto w = std::make_unique<TF_Prontuario>(*m_dm, m_access.get(), MedicalRecordHooks{});
        QVERIFY(w->open("000042", professional));
        QCOMPARE(w->privateBox()->isEnabled(), window);
        if (window)
            return;
        m_script.clear();
        m_script.answerInput(QString("rita")).answerInput(QString("errada"));
        w->loginButton()->click();
        QVERIFY(!w->privateBox()->isEnabled());
        m_script.answerInput(QString("rita")).answerInput(QString("rita-senha-1"));
        w->loginButton()->click();
        QVERIFY(w->privateBox()->isEnabled());
        w->privateBox()->click();
        QVERIFY(w->showsPrivate());
        QCOMPARE(log(0).filter(QStringLiteral("Particular")),
                 QStringList{"Visualizou o \"Prontuário Particular\" do paciente 'ANA LIMA' de "
                             "'DRA. RITA' através da opção \"Prontuário Médico\" pelo usuário: "
                             "rita nome: Rita Reis"});
    }

    // The print: the private record only after the choice, the question and the login of the
    // professional's private user or the administrator; anyone else gets the shared record.
    // Every print and opening is in the user log; none with user control off.
    void printAndAudit_data() {
        QTest::addColumn<bool>("control");
        QTest::addColumn<QString>("confirmedLogin");
        QTest::addColumn<QString>("printed");
        QTest::newRow("private user") << true << "rita"
                                      << "Só da Rita";
        QTest::newRow("another valid login") << true << "bruno"
                                             << "Primeira consulta.";
        QTest::newRow("user control off") << false << ""
                                          << "Primeira consulta.";
    }
    void printAndAudit() {
        QFETCH(bool, control);
        QFETCH(QString, confirmedLogin);
        QFETCH(QString, printed);
        QVERIFY(exec("INSERT INTO PRONTUARIO (CODPAC, CODMED, PRONT) VALUES ('000042', '000007', "
                     "'Só da Rita')"));
        if (control)
            login("bruno");
        QString text;
        MedicalRecordHooks hooks;
        hooks.loadDoc = [&text](report::ReportDoc& doc, bool designer) {
            report::ReportEngine engine(doc.builtIn);
            doc.fill(engine);
            const report::RunResult result = engine.run();
            for (const report::Page& page : result.document.pages)
                for (const report::PageItem& item : page.items)
                    if (item.name == QLatin1String("Prontuario"))
                        text += item.text;
            return result.ok() && !designer;
        };
        if (control) {
            m_script.answerChoice(1).answerMessage(mrYes);
            m_script.answerInput(confirmedLogin).answerInput(confirmedLogin + "-senha-1");
            if (confirmedLogin != QLatin1String("rita"))
                m_script.answerMessage(mrOk); // the refusal
        }
        QVERIFY(printMedicalRecord(*m_dm, m_access.get(), "000042",
                                   medicalrecord::professional(*m_dm, "000007"), false, hooks));
        QTextDocument shown;
        shown.setHtml(text);
        QCOMPARE(shown.toPlainText().trimmed(), printed);
        QVERIFY2(m_script.unanswered().isEmpty(),
                 qPrintable(m_script.unanswered().value(0).message.text +
                            m_script.unanswered().value(0).input.prompt));
        if (!control) {
            QVERIFY(m_script.asked().isEmpty());
            // The window opened by nobody logged writes nothing either.
            auto w = openWindow();
            QVERIFY(w && !w->privateBox()->isVisibleTo(w.get()));
            QVERIFY(log(0).isEmpty());
            return;
        }
        const bool refused = printed != QStringLiteral("Só da Rita");
        QCOMPARE(messages().contains("Este usuário não possui permissão para realizar este "
                                     "procedimento!"),
                 refused);
        const QString expected =
            refused ? QStringLiteral("Visualizou o \"Prontuário Compartilhado\" do paciente 'ANA "
                                     "LIMA' através da opção \"Imprimir Prontuário\" pelo "
                                     "usuário: bruno nome: Bruno Dias")
                    : QStringLiteral("Visualizou o \"Prontuário Particular\" do paciente 'ANA "
                                     "LIMA' de 'DRA. RITA' através da opção \"Imprimir "
                                     "Prontuário\" pelo usuário: rita nome: Rita Reis");
        QCOMPARE(log(0).filter("Visualizou"), QStringList{expected});
        // The line is found by the patient's code (the patient's accesses), not by the name.
        QStringList byPatient;
        for (const UserLogEntry& e :
             m_access->store().logEntries({std::nullopt, 0, {}, {}, QStringLiteral("000042")}))
            byPatient << e.message;
        QCOMPARE(byPatient.filter("Visualizou"), QStringList{expected});
        QVERIFY(m_access->store()
                    .logEntries({std::nullopt, 0, {}, {}, QStringLiteral("000043")})
                    .isEmpty());
    }

    // The text editor: the private record of the tab's professional after the login; a save
    // writes its level-1 line; the shared record on "&Todos".
    void textEditor_data() { addEngineRows(); }
    void textEditor() {
        login("rita");
        MedicalRecordHooks hooks;
        // The editor window cannot be typed into here: it is answered by the dialog itself.
        QTimer::singleShot(0, this, [] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == "EditorProntuario" && w->isVisible()) {
                    auto* edit = w->findChild<QTextEdit*>();
                    edit->selectAll();
                    edit->insertPlainText(QStringLiteral("Evolução particular"));
                    static_cast<QDialog*>(w)->accept();
                }
        });
        m_script.answerChoice(1).answerMessage(mrYes);
        m_script.answerInput(QString("rita")).answerInput(QString("rita-senha-1"));
        QVERIFY(editMedicalRecord(*m_dm, m_access.get(), "000042", " DRA. RITA ", hooks));
        QTextDocument stored;
        stored.setHtml(value("SELECT PRONT FROM PRONTUARIO").toString());
        QCOMPARE(stored.toPlainText(), QStringLiteral("Evolução particular"));
        QCOMPARE(value("SELECT PAC_PRONTUARIO FROM PACIENTE").toString(),
                 QStringLiteral("Primeira consulta."));
        QCOMPARE(log(1).filter("Gravações"),
                 QStringList{"Gravações foram efetuadas no \"Prontuário Particular\" do paciente "
                             "'ANA LIMA' de 'DRA. RITA' através da opção \"Prontuário em Editor "
                             "de Texto\" pelo usuário: rita nome: Rita Reis"});
    }

    // An unknown patient stops the opening, with a message.
    void unknownPatient() {
        TF_Prontuario w(*m_dm, nullptr, {});
        QVERIFY(!w.open("000099", "000007"));
        QCOMPARE(messages(), QStringList{"O Código não foi encontrado."});
    }
};

TAVORINE_TEST_MAIN(TestMedicalRecordWindow)
#include "tst_medicalrecordwindow.moc"
