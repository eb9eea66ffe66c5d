/*
 * These tests drive the payment-form windows through TFormasPagto and TRecordDialog built from
 * EditFormPagtoReg, acting on widgets as the user does. init gives each test a fresh database, the
 * rules and the forms object, and routes errors from dialog actions into m_errors through
 * TRecordDialog::errorSink; cleanup restores the previous sink. The helpers type into boxes by
 * emitting textEdited and pick from lists by emitting activated. Modal windows are answered by a
 * zero-delay timer that acts on the active modal widget once the call under test enters its event
 * loop. Test data goes in with SQL through addForm and exec, and results are read back with SQL.
 */
#include "../data/datatestsupport.h"

#include "access/accesscontrol.h"
#include "billing/billingdialogs.h"
#include "billing/formapagtorules.h"
#include "billing/formaspagto.h"
#include "core/reginictrl.h"
#include "core/scriptedinteraction.h"
#include "data/base.h"
#include "data/dataset.h"

#include "support/testmain.h"
#include "ui/calculatorwindow.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableView>
#include <QTimer>

#include <QToolButton>
#include <cmath>

// The payment forms' windows and commands, driven as the user does, on every engine.
class TestFormasPagto : public QObject {
    Q_OBJECT

    std::unique_ptr<TDM> m_dm;
    std::unique_ptr<TFormaPagtoRules> m_rules;
    std::unique_ptr<TFormasPagto> m_forms;
    ScriptedInteraction m_script;
    std::unique_ptr<ScopedInteraction> m_scope;
    // Saved in init and restored in cleanup, so the sink that captures this object does not
    // outlive it.
    std::function<void(std::exception_ptr)> m_previousSink;
    QList<std::exception_ptr> m_errors;

    // QVERIFY2 reports the failing SQL text; as with every QVERIFY, a failure returns only from
    // this helper.
    void exec(const QString& sql, const QVariantList& params = {}) {
        QSqlQuery q = m_dm->newQuery();
        QVERIFY2(m_dm->ProcessaSQL(q, sql, true, params), qPrintable(sql));
    }
    void addForm(const QString& code, const QString& name, const QVariant& surcharge = {},
                 const QVariant& index = {}) {
        // Writes straight to the table, past the rules, so the caller chooses each code; rounding
        // is always 'N' and the cents always go to "Primeira Parcela".
        exec("INSERT INTO ACADFPGT (CODIGO, NOME, INDICE_R, INDICE_M, ARRED_SN, ARREDOND) "
             "VALUES (?, ?, ?, ?, 'N', 'Primeira Parcela')",
             {code, name, surcharge, index});
    }
    TDataSet& ds() { return m_rules->TBFPagto(); }
    QStringList messages() const {
        QStringList out;
        for (const ScriptedInteraction::Question& q : m_script.asked())
            if (q.kind == ScriptedInteraction::Kind::Message)
                out << q.message.text;
        return out;
    }
    // Number editors hold a child QLineEdit named "Number"; a plain editor such as CODIGO has
    // none, so this returns null for it.
    static QLineEdit* numberBox(TRecordDialog& dialog, const QString& field) {
        return dialog.editor(field)->findChild<QLineEdit*>("Number");
    }
    static void type(QLineEdit* edit, const QString& text) {
        // As typed: the box changes and says it was edited.
        edit->setText(text);
        // setText does not emit textEdited, so it is emitted by hand to make the dialog treat the
        // box as typed by the user; decimalsKept relies on the difference between typed and
        // untouched boxes.
        emit edit->textEdited(text);
    }
    static void choose(TRecordDialog& dialog, const QString& field, const QString& shown) {
        auto* combo = qobject_cast<QComboBox*>(dialog.editor(field));
        QVERIFY(combo != nullptr);
        const int i = combo->findText(shown);
        // The index must be above 0, so the first entry of a list can never be chosen with this
        // helper.
        QVERIFY(i > 0);
        combo->setCurrentIndex(i);
        // setCurrentIndex does not emit activated, which is the signal for a user's choice, so it
        // is emitted explicitly.
        emit combo->activated(i);
    }
    // Runs `step` on the modal window that the next call shows.
    static void onModal(std::function<void(QWidget*)> step) {
        // The timer fires only when an event loop runs, usually that of the modal window the next
        // call opens. If no modal window opens, it fires at the next processEvents, where
        // activeModalWidget may be null.
        QTimer::singleShot(0, [step] { step(QApplication::activeModalWidget()); });
    }
    // The pick list in front: OK on `row` (-1: OK without a row), or cancelled.
    static void answerPick(bool ok, int row = -1) {
        onModal([ok, row](QWidget* w) {
            auto* pick = qobject_cast<TPickDialog*>(w);
            QVERIFY(pick != nullptr);
            if (!ok) {
                pick->reject();
                return;
            }
            // With row -1 no row is selected, so the list is accepted with nothing chosen.
            if (row >= 0)
                pick->grid()->selectRow(row);
            pick->accept();
        });
    }
    // User control with "ana" logged in, holding the right of `entries`.
    std::unique_ptr<AccessControl> loggedAccess(const QStringList& entries) {
        auto access = std::make_unique<AccessControl>(*m_dm);
        // The rights given in `entries` refer to these menu keys: "MnFormaPagto" for the payment
        // forms and "MnConv" for another register.
        access->setMenuItems({{"MnFormaPagto", "Formas de Pagamento", "FormaPagto",
                               QString::fromUtf8("Movimentação")},
                              {"MnConv", QString::fromUtf8("Convênios"), "Convenio", "Cadastros"}});
        if (!access->store().ensureReady())
            return nullptr;
        UserRecord ana;
        ana.name = "Ana Souza";
        ana.login = "ana";
        const int id = access->store().addUser(ana, "ana-senha-1");
        // A failed setup returns null, and every caller checks for that with QVERIFY.
        if (id <= 1 || !access->store().setRights(id, entries))
            return nullptr;
        // Written before InicialConfig reads the configuration; init clears IncPass again for the
        // next test.
        RegIniCtrl::WriteString(Config::Section, "IncPass", "1");
        RegIniCtrl::WriteString(Config::Section, "Email", "adm@clinica.com.br");
        // Supplies ana's credentials, so InicialConfig logs in without showing a login window.
        access->LoginPrompt = [] {
            return std::optional<LoginCredentials>(LoginCredentials{"ana", "ana-senha-1"});
        };
        access->InicialConfig();
        // Accepts the setup only if user control ended up active with "ana" as the current user.
        if (!access->CtrlUserActive || !access->currentUser() ||
            access->currentUser()->login != "ana")
            return nullptr;
        // Drops any questions asked during login, so messages() in the tests sees only those from
        // the command under test.
        m_script.clear();
        return access;
    }

private slots:
    void init() {
        m_dm = std::make_unique<TDM>();
        QVERIFY(m_dm->ConfigDB(freshDatabasePath(QStringLiteral("forms.ABS"))));
        m_rules = std::make_unique<TFormaPagtoRules>(*m_dm, nullptr);
        m_rules->install();
        m_forms = std::make_unique<TFormasPagto>(*m_dm, nullptr, *m_rules);
        m_script.clear();
        m_scope = std::make_unique<ScopedInteraction>(&m_script);
        m_errors.clear();
        m_previousSink = TRecordDialog::errorSink();
        // Errors that the dialog would otherwise raise are collected here, so a test can check
        // they are absent or rethrow the first one, as emptyNameIsRequired does.
        TRecordDialog::errorSink() = [this](std::exception_ptr e) {
            m_errors << e;
        };
        // Reset for every test, because loggedAccess sets it to "1".
        RegIniCtrl::WriteString(Config::Section, "IncPass", QString());
    }
    void cleanup() {
        // The previous sink comes back first, then the objects go in reverse order of creation.
        TRecordDialog::errorSink() = m_previousSink;
        m_scope.reset();
        m_forms.reset();
        m_rules.reset();
        m_dm.reset();
    }

    // Nine navigator buttons of 85 x 53 (no edit button), the number boxes in their formats
    // with a calculator button, "Sim"/"Não" over Y/N.
    void dialogShape() {
        addForm("000001", "Cartão", 2.5, QVariant());
        addForm("000002", "Boleto", 0.0, 1.5);
        ds().Open();
        TRecordDialog dialog(m_forms->EditFormPagtoReg());
        dialog.show();
        QCOMPARE(dialog.windowTitle(), QString("Cadastro de Formas de Pagamento"));
        QVERIFY(dialog.navButton(NavButton::Edit) == nullptr);
        int buttons = 0;
        // Counts only the buttons that exist; Edit is absent, so nine remain.
        for (NavButton b : allNavButtons()) {
            QToolButton* button = dialog.navButton(b);
            if (button == nullptr)
                continue;
            ++buttons;
            QCOMPARE(button->size(), QSize(85, 53));
            QCOMPARE(button->text(), navCaption(b));
        }
        QCOMPARE(buttons, 9);
        QCOMPARE(dialog.navigator()->height(), 55);
        // Nine buttons need 9 x 85 + 22 = 787 pixels, and the width may not exceed 790.
        QVERIFY(dialog.width() >= 9 * 85 + 22);
        QVERIFY(dialog.width() <= 790);
        QCOMPARE(dialog.label("INDICE_R")->text(), QString("Acréscimo"));
        QCOMPARE(dialog.label("INDICE_R")->font().family(), QString("Arial"));
        QCOMPARE(dialog.label("INDICE_R")->font().pointSize(), 10);

        // Form 000001 has a surcharge of 2.5, shown with a decimal comma, two places and "%", and
        // its null index is shown as an empty box.
        QCOMPARE(numberBox(dialog, "INDICE_R")->text(), QString("2,50 %"));
        QCOMPARE(numberBox(dialog, "INDICE_M")->text(), QString());
        auto* calc = dialog.editor("INDICE_M")->findChild<QToolButton*>("Calculator");
        QVERIFY(calc != nullptr);
        QCOMPARE(calc->toolTip(), QString("Para efetuar cálculos, Clique aqui!"));
        QVERIFY(numberBox(dialog, "CODIGO") == nullptr);
        QVERIFY(qobject_cast<QLineEdit*>(dialog.editor("CODIGO"))->isReadOnly());
        auto* rounding = qobject_cast<QComboBox*>(dialog.editor("ARRED_SN"));
        QCOMPARE(rounding->currentText(), QString("Não"));
        QCOMPARE(rounding->findText("Sim"), 1);
        QCOMPARE(rounding->itemData(1).toString(), QString("Y"));
        auto* cents = qobject_cast<QComboBox*>(dialog.editor("ARREDOND"));
        QCOMPARE(cents->currentText(), QString("Primeira Parcela"));
        QVERIFY(cents->findText("Última Parcela") > 0);

        dialog.navigate(NavButton::Next);
        // On 000002 a zero surcharge still shows "0,00 %", and the index 1.5 shows with four
        // places.
        QCOMPARE(numberBox(dialog, "INDICE_R")->text(), QString("0,00 %"));
        QCOMPARE(numberBox(dialog, "INDICE_M")->text(), QString("1,5000"));
        QVERIFY(m_errors.isEmpty());
    }

    // The editors' formats read back what they show; money goes to whole cents.
    void numberFormats_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QVariant>("field");
        // In the percent format 1234.5 becomes "1.234,50 %", with a dot for thousands and two
        // places; the index format uses four places and no grouping.
        QTest::newRow("percent") << "percent" << 1234.5 << "1.234,50 %" << QVariant(1234.5);
        QTest::newRow("percent, small") << "percent" << 0.005 << "0,01 %" << QVariant(0.005);
        QTest::newRow("index") << "index" << 1234.56789 << "1234,5679" << QVariant(1234.56789);
        // Money is stored as whole cents, so 1234.56 goes to the field as 123456 and -0.01 as -1.
        QTest::newRow("money") << "money" << 1234.56 << "R$ 1.234,56"
                               << QVariant(qlonglong(123456));
        QTest::newRow("money, a cent less")
            << "money" << -0.01 << "R$ -0,01" << QVariant(qlonglong(-1));
    }
    void numberFormats() {
        QFETCH(QString, kind);
        QFETCH(double, value);
        QFETCH(QString, shown);
        QFETCH(QVariant, field);
        NumberFormat f = kind == "percent" ? NumberFormat::percent()
                         : kind == "index" ? NumberFormat::index()
                                           : NumberFormat::money();
        QCOMPARE(f.format(value), shown);
        bool ok = false;
        const std::optional<double> typed = f.parse(shown, &ok);
        QVERIFY(ok && typed);
        // What is shown reads back within the decimals shown.
        QVERIFY(std::abs(*typed - value) <= 0.5 * std::pow(10.0, -f.decimals) + 1e-12);
        // Only formats that convert to a field value are checked here, so money's cents are
        // compared as integers.
        if (f.toField)
            QCOMPARE(f.toField(value).toLongLong(), field.toLongLong());
        if (f.fromField)
            QCOMPARE(*f.fromField(field), value);
        // Text that is not a number gives no value and sets ok to false, while blanks give no
        // value with ok true.
        QVERIFY(!f.parse("abc", &ok) && !ok);
        QVERIFY(!f.parse("  ", &ok) && ok);
    }

    // The billing initialiser on another register: postal-code buttons get their width and
    // hint; the bank-charge dialog hides its navigator while the payments window is open.
    void billingInitialiser_data() {
        QTest::addColumn<bool>("paymentsOpen");
        QTest::newRow("payments window closed") << false;
        QTest::newRow("payments window open") << true;
    }
    void billingInitialiser() {
        QFETCH(bool, paymentsOpen);
        // The hook is cleared as soon as the dialog is built, so whether the payments window is
        // open is read while the dialog is constructed.
        paymentsWindowOpenHook() = [paymentsOpen] {
            return paymentsOpen;
        };
        RecordDialogConfig c;
        c.name = "EditRegCobr";
        c.dataSet = m_dm->TBCobr;
        c.size = QSize(300, 200);
        c.buttons = {NavButton::First, NavButton::Last, NavButton::Post};
        c.fields << RecordField::edit("BOL_CODCLIENTE", 6, "Cliente");
        // Builds a widget named DBEdit3 holding a tool button, the postal-code button that the
        // billing initialiser then sizes and labels.
        c.initDialog = [](TRecordDialog& dialog) {
            auto* cep = new QWidget(dialog.scrollContents());
            cep->setObjectName("DBEdit3");
            new QToolButton(cep);
            EditRegEntrCobrCBXDLLInitDialog(dialog);
        };
        m_dm->TBCobr->Open();
        TRecordDialog dialog(c);
        paymentsWindowOpenHook() = nullptr;
        auto* cepButton = dialog.findChild<QWidget*>("DBEdit3")->findChild<QToolButton*>();
        QCOMPARE(cepButton->width(), 21);
        QCOMPARE(cepButton->toolTip(), QString("Buscar endereço no site dos correios"));
        for (NavButton b : c.buttons)
            QCOMPARE(dialog.navButton(b)->isHidden(), paymentsOpen);
        // Three buttons need 3 x 85 + 22 pixels; the form is 21 pixels taller.
        QCOMPARE(dialog.width(), 300 < 3 * 85 + 22 ? 3 * 85 + 22 : 300);
        QCOMPARE(dialog.height(), 221);
        QCOMPARE(dialog.okButton()->toolTip(), QString("Conclui o procedimento e fecha a janela"));
        QCOMPARE(dialog.okButton()->font().family(), QString("Arial"));
    }

    // A form typed into the dialog: its code, the surcharge clearing the index, the lists'
    // stored values.
    void typingAForm() {
        ds().Open();
        TRecordDialog dialog(m_forms->EditFormPagtoReg());
        dialog.show();
        dialog.navigate(NavButton::Insert);
        type(qobject_cast<QLineEdit*>(dialog.editor("NOME")), "Cartão");
        // A surcharge of 2 is above zero, so the 1,5 typed as the index is cleared on Post: 0 is
        // stored and the box shows "0,0000".
        type(numberBox(dialog, "INDICE_R"), "2");
        type(numberBox(dialog, "INDICE_M"), "1,5");
        // The lists store "Y" for "Sim" and keep the text "Última Parcela" as typed.
        choose(dialog, "ARRED_SN", "Sim");
        choose(dialog, "ARREDOND", "Última Parcela");
        dialog.navigate(NavButton::Post);
        QVERIFY(m_errors.isEmpty());
        const QList<QVariantList> stored = rows(
            *m_dm, "SELECT CODIGO, NOME, INDICE_R, INDICE_M, ARRED_SN, ARREDOND FROM ACADFPGT");
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored[0][0].toString(), QString("000001"));
        QCOMPARE(stored[0][1].toString(), QString("Cartão"));
        QCOMPARE(stored[0][2].toDouble(), 2.0);
        QCOMPARE(stored[0][3].toDouble(), 0.0);
        QCOMPARE(stored[0][4].toString(), QString("Y"));
        QCOMPARE(stored[0][5].toString(), QString("Última Parcela"));
        QCOMPARE(numberBox(dialog, "INDICE_M")->text(), QString("0,0000"));
        QCOMPARE(qobject_cast<QLineEdit*>(dialog.editor("CODIGO"))->text(), QString("000001"));
    }

    // A value the user did not touch goes back with every decimal it had; a typed one keeps
    // up to 15.
    void decimalsKept() {
        addForm("000001", "Boleto", 0.0, 1.123456789);
        ds().Open();
        TRecordDialog dialog(m_forms->EditFormPagtoReg());
        dialog.show();
        // The box rounds to four places, but because it was not edited the post writes back the
        // full 1.123456789.
        QCOMPARE(numberBox(dialog, "INDICE_M")->text(), QString("1,1235"));
        type(qobject_cast<QLineEdit*>(dialog.editor("NOME")), "Boleto bancário");
        dialog.navigate(NavButton::Post);
        QVERIFY(m_errors.isEmpty());
        QCOMPARE(scalar(*m_dm, "SELECT INDICE_M FROM ACADFPGT").toDouble(), 1.123456789);
        // Eighteen decimals are typed, and 15 significant digits come back from the table as
        // 0.123456789012346.
        type(numberBox(dialog, "INDICE_M"), "0,123456789012345678");
        dialog.navigate(NavButton::Post);
        QCOMPARE(scalar(*m_dm, "SELECT INDICE_M FROM ACADFPGT").toDouble(), 0.123456789012346);
    }

    // An empty name is refused by the required check; the dialog stays on the record with
    // what was typed.
    void emptyNameIsRequired() {
        ds().Open();
        TRecordDialog dialog(m_forms->EditFormPagtoReg());
        dialog.show();
        dialog.navigate(NavButton::Insert);
        type(numberBox(dialog, "INDICE_R"), "3");
        choose(dialog, "ARRED_SN", "Não");
        choose(dialog, "ARREDOND", "Primeira Parcela");
        // The OK button's error goes to the sink instead of escaping, which is why the dialog is
        // still visible afterwards.
        dialog.okButton()->click();
        QCOMPARE(m_errors.size(), 1);
        try {
            std::rethrow_exception(m_errors.first());
        } catch (const RequiredFieldError& e) {
            QCOMPARE(e.field(), QString("NOME"));
            QCOMPARE(e.message(), QString("É obrigatório o preenchimento do campo \"Nome\"."));
        } catch (...) {
            QFAIL("another error");
        }
        QVERIFY(dialog.isVisible());
        QCOMPARE(ds().State(), DataSetState::Insert);
        // What was typed survives the refusal, both in the box and in the record's field.
        QCOMPARE(numberBox(dialog, "INDICE_R")->text(), QString("3,00 %"));
        QCOMPARE(ds().FieldByName("INDICE_R").toDouble(), 3.0);
        QCOMPARE(scalar(*m_dm, "SELECT COUNT(*) FROM ACADFPGT").toInt(), 0);
    }

    // Text that is no number is refused with a message; nothing is saved.
    void invalidNumber() {
        addForm("000001", "Boleto", 1.0, QVariant());
        ds().Open();
        TRecordDialog dialog(m_forms->EditFormPagtoReg());
        dialog.show();
        type(numberBox(dialog, "INDICE_R"), "dois");
        // The word "dois" is refused with a message, and the record stays in Edit state with the
        // stored 1.0 unchanged.
        dialog.navigate(NavButton::Post);
        QCOMPARE(messages(),
                 QStringList{"Este não é um valor válido para ser preenchido neste campo!"});
        QCOMPARE(ds().State(), DataSetState::Edit);
        QCOMPARE(scalar(*m_dm, "SELECT INDICE_R FROM ACADFPGT").toDouble(), 1.0);
    }

    // The calculator button opens the calculator on the box's value; "&OK" puts the result
    // into the box (a pending operation finished), "&Cancelar" or an error changes nothing.
    void calculator_data() {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<double>("stored");
        // Starting from the box's value 1, "*2,5" gives 2.5, shown as "2,50 %".
        QTest::newRow("product") << "*2,5" << true << "2,50 %" << 2.5;
        // The result of 10/3 shows two places in the box but is stored with all its digits.
        QTest::newRow("thirds") << "\x1b"
                                   "10/3"
                                << true << "3,33 %" << 3.333333333333333;
        QTest::newRow("cancelled") << "*5" << false << "1,00 %" << 1.0;
        // Dividing by zero keeps the calculator open on OK and leaves the value at 1.
        QTest::newRow("by zero") << "/0" << true << "1,00 %" << 1.0;
    }
    void calculator() {
        QFETCH(QString, keys);
        QFETCH(bool, ok);
        QFETCH(QString, shown);
        QFETCH(double, stored);
        addForm("000001", "Boleto", 1.0, QVariant());
        ds().Open();
        TRecordDialog dialog(m_forms->EditFormPagtoReg());
        dialog.show();
        QString started;
        bool stayedOpen = false;
        // Registered before the click, because the click blocks inside the calculator's modal loop
        // until the lambda closes it.
        onModal([&](QWidget* w) {
            auto* calc = qobject_cast<CalculatorWindow*>(w);
            QVERIFY(calc != nullptr);
            started = calc->displayLabel()->text();
            QTest::keyClicks(calc, keys);
            if (!ok) {
                calc->findChild<QPushButton*>("BtnCancelar")->click();
                return;
            }
            calc->findChild<QPushButton*>("BtnOK")->click();
            // Only the "by zero" row keeps the window open after OK; it is then closed with
            // reject, so nothing is written to the box.
            stayedOpen = calc->isVisible();
            if (stayedOpen)
                calc->reject();
        });
        dialog.editor("INDICE_R")->findChild<QToolButton*>("Calculator")->click();
        // The calculator starts from the box's value, shown as "1".
        QCOMPARE(started, QString("1"));
        QCOMPARE(stayedOpen, QString(QTest::currentDataTag()) == "by zero");
        QCOMPARE(numberBox(dialog, "INDICE_R")->text(), shown);
        dialog.navigate(NavButton::Post);
        QVERIFY(m_errors.isEmpty());
        QCOMPARE(scalar(*m_dm, "SELECT INDICE_R FROM ACADFPGT").toDouble(), stored);
    }

    // Deleting a form that payment entries use asks with their count; Yes deletes the form
    // alone, No nothing.
    void deletingAFormInUse_data() {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QStringList>("codes");
        // Yes deletes 000001 alone and leaves 000002; with either answer the three payment entries
        // stay in place.
        QTest::newRow("yes") << int(mrYes) << QStringList{"000002"};
        QTest::newRow("no") << int(mrNo) << QStringList{"000001", "000002"};
    }
    void deletingAFormInUse() {
        QFETCH(int, answer);
        QFETCH(QStringList, codes);
        addForm("000001", "Cartão");
        addForm("000002", "Pix");
        for (int i = 0; i < 3; ++i)
            exec("INSERT INTO PAGAMENTOS (CodCli, CodFPagto) VALUES ('000001', '000001')");
        ds().Open();
        TRecordDialog dialog(m_forms->EditFormPagtoReg());
        dialog.show();
        m_script.answerMessage(answer);
        dialog.navButton(NavButton::Delete)->click();
        QVERIFY(m_errors.isEmpty());
        QCOMPARE(messages(), QStringList{"Esta forma de pagamento é usada em 3 registros de "
                                         "pagamento. Deseja excluí-la?"});
        QStringList left;
        for (const QVariantList& r : rows(*m_dm, "SELECT CODIGO FROM ACADFPGT ORDER BY CODIGO"))
            left << r.at(0).toString();
        QCOMPARE(left, codes);
        QCOMPARE(
            scalar(*m_dm, "SELECT COUNT(*) FROM PAGAMENTOS WHERE CodFPagto = '000001'").toInt(), 3);
        // After the delete, the dialog shows the first code that remains.
        QCOMPARE(qobject_cast<QLineEdit*>(dialog.editor("CODIGO"))->text(), codes.first());
    }

    // The register command: the right of "Formas de Pagamento" decides; the access line is
    // written; the pick list shows the table.
    void commandRights_data() {
        QTest::addColumn<QStringList>("rights");
        QTest::addColumn<bool>("shown");
        QTest::newRow("right") << QStringList{"MnFormaPagto"} << true;
        QTest::newRow("no right") << QStringList{"MnConv"} << false;
    }
    void commandRights() {
        QFETCH(QStringList, rights);
        QFETCH(bool, shown);
        auto access = loggedAccess(rights);
        QVERIFY(access != nullptr);
        // A forms object bound to this access; m_forms from init has no user control.
        TFormasPagto forms(*m_dm, access.get(), *m_rules);
        addForm("000001", "Dinheiro");
        QString title;
        int rowsShown = -1;
        onModal([&](QWidget* w) {
            // Acts only when a pick list is open; without the right no list opens and the lambda
            // does nothing.
            if (auto* pick = qobject_cast<TPickDialog*>(w)) {
                title = pick->windowTitle();
                rowsShown = pick->grid()->model()->rowCount();
                pick->reject();
            }
        });
        forms.FormaPagtoExecute();
        // Lets the timer fire here when nothing modal was shown, so it cannot act during a later
        // test.
        QCoreApplication::processEvents();
        QCOMPARE(!title.isEmpty(), shown);
        QCOMPARE(messages(),
                 shown ? QStringList() : QStringList{"Usuário não autorizado, acesso negado!"});
        if (shown) {
            QCOMPARE(title, QString("Formas de Pagamento"));
            QCOMPARE(rowsShown, 1);
        }
        // The command closes the dataset once the list is closed.
        QVERIFY(!ds().Active());
        const QStringList lines = [&] {
            QStringList out;
            for (const QVariantList& r :
                 rows(*m_dm, "SELECT MSG FROM UCTabLog WHERE MSG LIKE 'Acessou%' AND NIVEL = 0"))
                out << r.at(0).toString();
            return out;
        }();
        QCOMPARE(lines, shown ? QStringList{"Acessou o ítem \"Formas de Pagamento\" no menu "
                                            "\"Secretaria/Cobranças\" o usuário: ana nome: "
                                            "Ana Souza"}
                              : QStringList());
    }

    // "&Cadastros" of the pick list opens the record dialog only with the right.
    void cadastrosButton_data() { commandRights_data(); }
    void cadastrosButton() {
        QFETCH(QStringList, rights);
        QFETCH(bool, shown);
        auto access = loggedAccess(rights);
        QVERIFY(access != nullptr);
        TFormasPagto forms(*m_dm, access.get(), *m_rules);
        QString opened;
        onModal([&](QWidget* w) {
            // w is null when the refusal opened no window.
            if (w != nullptr) {
                opened = w->objectName();
                w->close();
            }
        });
        forms.CadastrosClick();
        QCoreApplication::processEvents();
        QCOMPARE(opened, shown ? QString("EditFormPagtoReg") : QString());
        QCOMPARE(messages(),
                 shown ? QStringList() : QStringList{"Usuário não autorizado, acesso negado!"});
    }

    // "&Cadastros" opens the record dialog on the form chosen in the list; the list shows
    // what was saved there.
    void cadastrosOpensTheChosenForm() {
        addForm("000001", "Dinheiro");
        addForm("000002", "Pix");
        addForm("000003", "Boleto");
        QString shownCode;
        int rowsAfter = -1;
        onModal([&](QWidget* w) {
            auto* pick = qobject_cast<TPickDialog*>(w);
            QVERIFY(pick != nullptr);
            // Row 1 is form 000002, which the record dialog should show.
            pick->grid()->selectRow(1);
            // Registered before the button click opens the record dialog, so the nested timer
            // answers that window.
            onModal([&](QWidget* d) {
                auto* dialog = qobject_cast<TRecordDialog*>(d);
                QVERIFY(dialog != nullptr);
                shownCode = qobject_cast<QLineEdit*>(dialog->editor("CODIGO"))->text();
                dialog->navigate(NavButton::Insert);
                type(qobject_cast<QLineEdit*>(dialog->editor("NOME")), "Cheque");
                choose(*dialog, "ARRED_SN", "Sim");
                choose(*dialog, "ARREDOND", "Primeira Parcela");
                dialog->okButton()->click();
            });
            // After the dialog saves "Cheque", the list shows four rows: the three added forms
            // plus the new one.
            pick->findChild<QPushButton*>("UserButton1")->click();
            rowsAfter = pick->grid()->model()->rowCount();
            pick->reject();
        });
        // Cancelling the list leaves BuscFormPagto without a value.
        QVERIFY(!m_forms->BuscFormPagto().has_value());
        QCOMPARE(shownCode, QString("000002"));
        QCOMPARE(rowsAfter, 4);
        QVERIFY(m_errors.isEmpty());
    }

    // The payments window's choice of a form: a cancelled pick or no row answers no and leaves
    // the entry; a chosen row puts a browsed entry into editing with the code. Selecting a form
    // clears the entry's form when the choice is refused.
    void choosingAForm_data() {
        QTest::addColumn<bool>("forms");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<bool>("chosen");
        QTest::addColumn<QVariant>("dockCode");
        QTest::addColumn<QVariant>("selCode");
        // "cancelled" and "no row" keep the entry on 000001; "chosen" picks row 1, which is
        // 000002.
        QTest::newRow("cancelled") << true << false << false << QVariant("000001") << QVariant();
        QTest::newRow("no row") << false << true << false << QVariant("000001") << QVariant();
        QTest::newRow("chosen") << true << true << true << QVariant("000002") << QVariant("000002");
    }
    void choosingAForm() {
        QFETCH(bool, forms);
        QFETCH(bool, ok);
        QFETCH(bool, chosen);
        QFETCH(QVariant, dockCode);
        QFETCH(QVariant, selCode);
        if (forms) {
            addForm("000001", "Dinheiro");
            addForm("000002", "Pix");
        }
        exec("INSERT INTO PAGAMENTOS (CodCli, CodFPagto) VALUES ('000001', '000001')");
        // The payments dataset reaches the forms object only through the QryPgm hook.
        TDataSet* payments = m_dm->addDataSet("QryPgmTest", "PAGAMENTOS");
        payments->Open();
        m_forms->QryPgm = [payments] {
            return payments;
        };
        // Row 1 when forms exist; -1 when none do, giving OK with no row.
        answerPick(ok, forms ? 1 : -1);
        QCOMPARE(m_forms->DockFPgtoExecute(), chosen);
        // A successful choice puts the browsed entry into Edit state; otherwise it stays in
        // Browse.
        QCOMPARE(payments->State(), chosen ? DataSetState::Edit : DataSetState::Browse);
        QCOMPARE(payments->FieldByName("CodFPagto").toString(), dockCode.toString());
        // Stored only when the entry is saved.
        QCOMPARE(scalar(*m_dm, "SELECT CodFPagto FROM PAGAMENTOS").toString(), QString("000001"));
        // Cancelling returns the entry to the stored 000001 before SelFPagtoPagtos is tried.
        payments->Cancel();

        answerPick(ok, forms ? 1 : -1);
        m_forms->SelFPagtoPagtos();
        // SelFPagtoPagtos always leaves the entry in Edit state, and a refused choice leaves
        // CodFPagto empty.
        QCOMPARE(payments->State(), DataSetState::Edit);
        QCOMPARE(payments->FieldByName("CodFPagto").toString(), selCode.toString());
        QVERIFY(m_errors.isEmpty());
    }

    // Without the payments window the choice still answers, and writes nowhere.
    void choosingWithoutPayments() {
        addForm("000001", "Dinheiro");
        // QryPgm is never set here, so the choice answers without writing to any entry.
        answerPick(true, 0);
        QVERIFY(m_forms->DockFPgtoExecute());
        answerPick(false);
        m_forms->SelFPagtoPagtos();
        QVERIFY(m_errors.isEmpty());
    }
};

TAVORINE_TEST_MAIN(TestFormasPagto)
#include "tst_formaspagto.moc"
