/*
 * Drives the bank charge windows of TCobrancasWindows against a fresh database for each test. Each
 * test seeds CONTACOBR, COBRANCAS, PAGAMENTOS or PACIENTE rows with raw SQL, works the dialogs and
 * actions, and reads the stored rows back. Prompts never show: the ScriptedInteraction scoped in
 * init answers messages, choices and file pickers from a queue and records every question, so
 * tests assert both the answers consumed and the texts shown. Hooks on TCobrancasWindows and
 * TCobrancas are replaced with lambdas, so the tests observe what would be listed, printed or
 * mailed. Objects are built in init and released in reverse order in cleanup, which then drops the
 * test databases.
 */
#include "../data/datatestsupport.h"

#include "access/accesscontrol.h"
#include "billing/cobrancas.h"
#include "billing/cobrancaswindow.h"
#include "core/listcomp.h"
#include "core/scriptedinteraction.h"
#include "data/base.h"
#include "data/dataset.h"
#include "reports/ui/loaddoc.h"

#include "support/testmain.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QSqlQuery>
#include <QTimer>

// The windows of the bank charge registers: the dialogs' labels and editors, the account saved
// through its dialog, the charge list's opening and its "&Emissão" choice.
class TestCobrancasWindow : public QObject {
    Q_OBJECT

    std::unique_ptr<TDM> m_dm;
    // Holds the actions that registerCobrancas adds; tests fetch EmissCobr, EmitCobr and
    // PopupMenuCobr from it by name.
    std::unique_ptr<TComponentes> m_controller;
    // Owns the accounts and charges datasets and the currentPaymentEntry hook; the windows object
    // keeps a reference to it, so it must outlive m_windows.
    std::unique_ptr<TCobrancas> m_rules;
    std::unique_ptr<TCobrancasWindows> m_windows;
    // Queue of scripted answers and log of the questions asked; init clears it so no answer or
    // question carries over between tests.
    ScriptedInteraction m_script;
    // Routes the program's prompts to m_script while it lives; cleanup resets it first, before any
    // other object is released.
    std::unique_ptr<ScopedInteraction> m_scope;

    // Runs a seeding or update statement with positional parameters. A failed QVERIFY2 returns
    // only from this helper, with the SQL as its message, so the calling test goes on to its next
    // step.
    void exec(const QString& sql, const QVariantList& params = {}) {
        QSqlQuery q = m_dm->newQuery();
        QVERIFY2(m_dm->ProcessaSQL(q, sql, true, params), qPrintable(sql));
    }
    // Maps each field to its dialog label text, or to "<field>" when the dialog has no label for
    // it. A missing label then shows up by name in the QCOMPARE diff instead of dereferencing
    // null.
    static QStringList labels(TRecordDialog& dialog, const QStringList& fields) {
        QStringList out;
        for (const QString& f : fields)
            out << (dialog.label(f) != nullptr ? dialog.label(f)->text() : "<" + f + ">");
        return out;
    }

private slots:
    // Runs before every test. ConfigDB on a fresh path gives each test an empty database. The
    // rules are installed before the windows are built over them, and access control is passed as
    // nullptr; only emitCobrAccessLine builds windows with one.
    void init() {
        m_dm = std::make_unique<TDM>();
        QVERIFY(m_dm->ConfigDB(freshDatabasePath(QStringLiteral("chargewin.ABS"))));
        m_controller = std::make_unique<TComponentes>();
        loadOptionLists(*m_controller);
        m_script.clear();
        m_scope = std::make_unique<ScopedInteraction>(&m_script);
        m_rules = std::make_unique<TCobrancas>(*m_dm, nullptr);
        m_rules->install();
        m_windows = std::make_unique<TCobrancasWindows>(*m_dm, nullptr, *m_rules);
    }
    // Releases in reverse order of construction: the script scope first, then the windows before
    // the rules they reference, and everything before the data module whose files are then
    // removed.
    void cleanup() {
        m_scope.reset();
        m_windows.reset();
        m_rules.reset();
        m_controller.reset();
        m_dm.reset();
        dropTestDatabases();
    }

    // Every label of the account dialog; the carteira box follows the bank; an account typed
    // into the dialog is stored padded, with its bank number and charge type.
    void accountDialog() {
        // The dialog edits the accounts dataset, so that dataset is opened before the dialog is
        // built over it.
        m_rules->accounts().Open();
        TRecordDialog dialog(m_windows->EditRegContCobr());
        QCOMPARE(dialog.windowTitle(), QString("Cadastro de Contas Emissoras de Cobranças"));
        QCOMPARE(labels(dialog, {"ChaveContaCorrente",
                                 "BCIndex",
                                 "Banco",
                                 "AgenciaCedente",
                                 "ContaCorrenteCedente",
                                 "CodigoCedente",
                                 "NomeCedente",
                                 "TipoInscricaoF",
                                 "CNPJCPFCedente",
                                 "IdentificacaoCedenteBolet",
                                 "InicioNossoNumero",
                                 "FimNossoNumero",
                                 "ProximoNossoNumero",
                                 "EnderecoCedente",
                                 "NumResCedente",
                                 "CidadeCedente",
                                 "BairroCedente",
                                 "UFCedente",
                                 "CEPCedente",
                                 "Emissor",
                                 "TipoCarteiraS",
                                 "Carteira",
                                 "Convenio"}),
                 QStringList({"Número do Registro",
                              "Banco",
                              "Número do Banco",
                              "Agência",
                              "Conta Corrente",
                              "Cedente",
                              "Nome",
                              "Tipo de Inscrição",
                              "CNPJ ou CPF",
                              "Identificação do Emissor",
                              "Início da Numeração",
                              "Final da Numeração",
                              "Último Número Gerado",
                              "Endereço",
                              "Número",
                              "Cidade",
                              "Bairro",
                              "UF",
                              "CEP",
                              "Emissor",
                              "Tipo de Carteira",
                              "Carteira",
                              "Convênio"}));
        auto* bank = qobject_cast<QComboBox*>(dialog.editor("BCIndex"));
        auto* carteira = qobject_cast<QComboBox*>(dialog.editor("Carteira"));
        QVERIFY(bank != nullptr && carteira != nullptr);
        QCOMPARE(bank->count(), 21); // the empty item and the twenty banks
        // The carteira choices follow the bank. For the Santander entry the box is a fixed list of
        // four with 201 last; for Bradesco it becomes editable and limited to two characters.
        bank->setCurrentIndex(bank->findText("Banco Santander (Brasil) S.A."));
        QVERIFY(!carteira->isEditable());
        QCOMPARE(carteira->count(), 4);
        QCOMPARE(carteira->itemText(3), QString("201"));
        bank->setCurrentIndex(bank->findText("Banco Bradesco S.A."));
        QVERIFY(carteira->isEditable());
        QCOMPARE(carteira->lineEdit()->maxLength(), 2);

        // Insert starts a new account record. The set helper types into each line edit and calls
        // editorChanged, so the dialog takes the text as it would a user's edit.
        dialog.navigate(NavButton::Insert);
        auto set = [&](const char* field, const QString& text) {
            auto* edit = qobject_cast<QLineEdit*>(dialog.editor(field));
            QVERIFY2(edit != nullptr, field);
            edit->setText(text);
            dialog.editorChanged();
        };
        set("AgenciaCedente", "123");
        set("ContaCorrenteCedente", "4567");
        set("CodigoCedente", "89");
        set("NomeCedente", "Clínica Boa Vida");
        set("CNPJCPFCedente", "11.222.333/0001-81");
        set("IdentificacaoCedenteBolet", "Clínica Boa Vida");
        set("InicioNossoNumero", "1");
        set("FimNossoNumero", "100");
        set("ProximoNossoNumero", "0");
        // Bank, carteira, person type and engine are set through their combo boxes. The carteira
        // 09 fits the two-character limit of the Bradesco box.
        bank->setCurrentIndex(bank->findText("Banco Bradesco S.A."));
        carteira->setEditText("09");
        auto* person = qobject_cast<QComboBox*>(dialog.editor("TipoInscricaoF"));
        person->setCurrentIndex(person->findText("Jurídica"));
        auto* engine = qobject_cast<QComboBox*>(dialog.editor("Emissor"));
        engine->setCurrentIndex(1);
        // The post must succeed and raise no prompt; an empty asked() means no validation message
        // was shown.
        QVERIFY(dialog.postRecord());
        QVERIFY(m_script.asked().isEmpty());
        // value(0) takes the first stored row; if nothing was stored it yields an empty list, and
        // the comparison below fails.
        const QVariantList r =
            rows(*m_dm, "SELECT BCIndex, Banco, TipoCobranca, AgenciaCedente, "
                        "ContaCorrenteCedente, CodigoCedente, Carteira, TipoInscricaoF, "
                        "ProximoNossoNumero FROM CONTACOBR")
                .value(0);
        QStringList got;
        for (const QVariant& v : r)
            got << v.toString();
        // Padding traced: agency 123 becomes 00123 (five digits), account 4567 becomes 000004567
        // (nine) and code 89 becomes 000089 (six). ProximoNossoNumero typed as 0 is stored as
        // 00000. Bradesco is stored as index 5, number 237 and type cobBradesco, and Jurídica as
        // 0.
        QCOMPARE(got, QStringList({"5", "237", "cobBradesco", "00123", "000004567", "000089", "09",
                                   "0", "00000"}));
    }

    // Checks every label of the charge dialog, then edits an existing charge through the dialog,
    // then checks the Periodo item for Mensal.
    void chargeDialog() {
        m_rules->charges().Open();
        TRecordDialog dialog(m_windows->EditRegEntrCobr());
        QCOMPARE(dialog.windowTitle(), QString("Registro de Cobrança"));
        QCOMPARE(labels(dialog, {"ChaveBoleto",
                                 "ChaveContaCorrente",
                                 "NossoNumero",
                                 "NomeSacado",
                                 "EnderecoSacado",
                                 "EndNum",
                                 "BairroSacado",
                                 "CidadeSacado",
                                 "EstadoSacado",
                                 "CEPSacado",
                                 "CNPJCPFSacado",
                                 "EnderecoEmailSacado",
                                 "Banco",
                                 "AgenciaSacado",
                                 "ContaCorrenteSacado",
                                 "DataDoc",
                                 "DataVencimento",
                                 "DataPagamento",
                                 "DataProc",
                                 "DataProt",
                                 "DataAbat",
                                 "DataDesc",
                                 "DataMJ",
                                 "ValorBoleto",
                                 "ValorPago",
                                 "PercentualJuros",
                                 "PercentualMulta",
                                 "PercentualDesconto",
                                 "ValorOutrosAcrescimos",
                                 "ValorAbat",
                                 "ValorDes",
                                 "ValorMJ",
                                 "Periodo",
                                 "NumRegCobr",
                                 "Instrucao1",
                                 "Instrucao2",
                                 "InstrucoesCaixa",
                                 "EspecieDoc"}),
                 QStringList({"Número do Registro da Cobrança",
                              "Conta Emissora",
                              "Nosso Número",
                              "Nome do Sacado",
                              "Endereço",
                              "Número",
                              "Bairro",
                              "Cidade",
                              "Estado",
                              "CEP",
                              "CNPJ ou CPF",
                              "E-Mail",
                              "Banco para Débito Automático",
                              "Agência",
                              "Conta Corrente",
                              "Data do Documento",
                              "Vencimento",
                              "Pagamento",
                              "Data do Processamento",
                              "Data de Protesto",
                              "Data da Abatimento",
                              "Data de Desconto",
                              "Data de Juros de Mora",
                              "Valor Total",
                              "Valor Pago",
                              "Juros %",
                              "Multa %",
                              "Desconto %",
                              "Acréscimos",
                              "Valor do Abatimento",
                              "Valor de Desconto",
                              "Valor dos Juros de Mora",
                              "Período",
                              "Emissões",
                              "Instrução Linha 1",
                              "Instrução Linha 2",
                              "Instruções para o Caixa",
                              "Espécie do Documento"}));
        // A charge of an account of the older engine keeps its account through a save made in
        // the dialog (the list once dropped it).
        exec("INSERT INTO CONTACOBR (Banco, AgenciaCedente, ContaCorrenteCedente, CodigoCedente, "
             "NomeCedente, CNPJCPFCedente, InicioNossoNumero, FimNossoNumero, "
             "ProximoNossoNumero, IdentificacaoCedenteBolet) VALUES ('237', '1', '2', '3', "
             "'Antiga', '4', '1', '9', '5', 'x')");
        // The charge points at account key 1, the only row in CONTACOBR, which has no BCIndex or
        // Emissor. Its EspecieDoc XX is checked after the save to be kept as stored.
        exec("INSERT INTO COBRANCAS (ChaveContaCorrente, NomeSacado, CNPJCPFSacado, "
             "EnderecoSacado, BairroSacado, CidadeSacado, EstadoSacado, CEPSacado, "
             "DataVencimento, ValorBoleto, NossoNumero, ValorPago, NumRegCobr, Periodo, "
             "EspecieDoc) VALUES (1, 'Ana', '1', 'R', 'B', 'C', 'PE', '5', ?, 1000, '00005', 0, "
             "1, '0', 'XX')",
             {QDate(2026, 2, 1)});
        exec("INSERT INTO PACIENTE (PAC_CODPACIENTE, PAC_CODCONVENIO, PAC_PACIENTE) VALUES "
             "('000001', '000001', 'Ana')");
        // Refresh rereads the rows inserted behind the dataset. First and loadRecord put that
        // charge into the dialog before Edit switches it to editing.
        m_rules->charges().Refresh();
        m_rules->charges().First();
        dialog.loadRecord();
        dialog.navigate(NavButton::Edit);
        auto* observed = qobject_cast<QLineEdit*>(dialog.editor("Instrucao1"));
        observed->setText("Não receber após o vencimento");
        dialog.editorChanged();
        // After the post, the row must still name account 1 and keep its EspecieDoc, and the typed
        // instruction must be stored.
        QVERIFY(dialog.postRecord());
        QVERIFY(m_script.asked().isEmpty());
        QCOMPARE(scalar(*m_dm, "SELECT ChaveContaCorrente FROM COBRANCAS").toInt(), 1);
        QCOMPARE(scalar(*m_dm, "SELECT EspecieDoc FROM COBRANCAS").toString(), QString("XX"));
        QCOMPARE(scalar(*m_dm, "SELECT Instrucao1 FROM COBRANCAS").toString(),
                 QString("Não receber após o vencimento"));
        // Periodo stores a code as item data. The fifth item shows Mensal and stores 3, the value
        // issuingBoletos writes for its charges.
        auto* period = qobject_cast<QComboBox*>(dialog.editor("Periodo"));
        QCOMPARE(period->itemText(4), QString("Mensal"));
        QCOMPARE(period->itemData(4).toString(), QString("3"));
    }

    // The payments window's bank-charge button: a new charge filled from the entry and its
    // patient, saved with the entry as its first installment; opened again, the entry's own
    // charge shows. The charge list is left closed and unfiltered.
    void chargeFromPaymentEntry() {
        // The only account, key 1; the dialog later selects it through findData("1").
        exec("INSERT INTO CONTACOBR (Banco, BCIndex, AgenciaCedente, ContaCorrenteCedente, "
             "CodigoCedente, NomeCedente, CNPJCPFCedente, InicioNossoNumero, FimNossoNumero, "
             "ProximoNossoNumero, IdentificacaoCedenteBolet) VALUES ('237', 5, '00001', "
             "'000000002', '000003', 'Clínica', '', '00001', '00100', '00000', 'x')");
        exec("INSERT INTO PACIENTE (PAC_CODPACIENTE, PAC_CODCONVENIO, PAC_PACIENTE, "
             "PAC_ENDERECO, PAC_BAIRRO, PAC_CIDADE, PAC_ESTADO, PAC_CEP, PAC_CPF) VALUES "
             "('000007', '000001', 'Ana Lima', 'Rua A, 1', 'Centro', 'Recife', 'PE', "
             "'50000-000', '123.456.789-09')");
        exec("INSERT INTO PAGAMENTOS (CodCli, NomeCli, ValorCobr, ValorPago, DataCobr, DataVenc) "
             "VALUES ('000007', 'Ana Lima', 15000, 0, ?, ?)",
             {QDate(2026, 3, 1), QDate(2026, 3, 10)});
        // currentPaymentEntry reports this entry as the selected one. The new charge is expected
        // to be linked back to it through PAGAMENTOS.ChaveCobr.
        const qint64 entry = scalar(*m_dm, "SELECT Chave FROM PAGAMENTOS").toLongLong();
        m_rules->currentPaymentEntry = [entry] {
            return std::optional<qint64>(entry);
        };
        // The entry's patient, dates and amount. chargeKey is not set here, so the dialog opens on
        // a new charge.
        TCobrancasWindows::EntryCharge e;
        e.patientCode = "000007";
        e.registered = QDate(2026, 3, 1);
        e.charged = Money::fromCents(15000);
        e.due = QDate(2026, 3, 10);
        QStringList seen;
        bool posted = false;
        // chargeFromEntry runs the dialog modally, so the test steps are queued on a zero timer
        // and run inside the dialog's event loop, against the active modal widget. A failing
        // QVERIFY there returns only from the lambda.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<TRecordDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog != nullptr);
            for (const char* f : {"NomeSacado", "EnderecoSacado", "CidadeSacado"})
                seen << qobject_cast<QLineEdit*>(dialog->editor(f))->text();
            auto* account = qobject_cast<QComboBox*>(dialog->editor("ChaveContaCorrente"));
            // Picks the account by its item data, the key of the only account.
            account->setCurrentIndex(account->findData("1"));
            dialog->editorChanged();
            posted = dialog->postRecord();
            // If the post fails, the pending insert is cancelled so the charges dataset does not
            // stay in insert state after the dialog closes.
            if (!posted)
                m_rules->charges().Cancel();
            // The dialog closes as Rejected even after a good post; the checks below show the
            // saved charge survives that.
            dialog->done(QDialog::Rejected);
        });
        m_windows->chargeFromEntry(e);
        QVERIFY(posted);
        QVERIFY(m_script.asked().isEmpty());
        // The dialog was prefilled with the name, address and city of patient 000007.
        QCOMPARE(seen, (QStringList{"Ana Lima", "Rua A, 1", "Recife"}));
        QCOMPARE(scalar(*m_dm, "SELECT COUNT(*) FROM COBRANCAS").toInt(), 1);
        const qint64 charge = scalar(*m_dm, "SELECT ChaveBoleto FROM COBRANCAS").toLongLong();
        // Money::fromCents(15000) arrives as ValorBoleto 15000, so the amount is stored in cents.
        QCOMPARE(scalar(*m_dm, "SELECT ValorBoleto FROM COBRANCAS").toLongLong(), 15000);
        QCOMPARE(
            scalar(*m_dm, "SELECT ChaveCobr FROM PAGAMENTOS WHERE Chave = ?", {entry}).toLongLong(),
            charge);
        // No payment entry is added for the installment, and the charges dataset is closed again
        // once the dialog ends.
        QCOMPARE(scalar(*m_dm, "SELECT COUNT(*) FROM PAGAMENTOS").toInt(), 1);
        QVERIFY(!m_rules->charges().Active());

        // Again, from the linked entry: its charge shows, nothing new is made.
        e.chargeKey = charge;
        QString shownKey;
        // Second opening, with chargeKey set: while the dialog shows, the charges dataset must be
        // positioned on that charge.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<TRecordDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog != nullptr);
            shownKey = m_rules->charges().FieldByName("ChaveBoleto").toString();
            dialog->reject();
        });
        m_windows->chargeFromEntry(e);
        QCOMPARE(shownKey, QString::number(charge));
        QCOMPARE(scalar(*m_dm, "SELECT COUNT(*) FROM COBRANCAS").toInt(), 1);
    }

    // EmissCobr: the charge list over dated charges only, the filters gone afterwards; with no
    // patient the question comes instead.
    void openingTheList() {
        // Adds the named actions to the controller; the test then checks their enabled state, text
        // and tool tip.
        registerCobrancas(*m_controller, *m_windows);
        QAction* action = m_controller->action("EmissCobr");
        QVERIFY(action != nullptr && action->isEnabled());
        QCOMPARE(action->text(), QString("Controle de Cobranças Bancárias"));
        QCOMPARE(action->toolTip(), QString("Emite Boletos, Carnês ou Recibos"));

        // Two charges differ only in DataDoc. This one has a document date; the next has none, so
        // only this one should be listed.
        exec("INSERT INTO COBRANCAS (NomeSacado, CNPJCPFSacado, EnderecoSacado, BairroSacado, "
             "CidadeSacado, EstadoSacado, CEPSacado, DataVencimento, ValorBoleto, NossoNumero, "
             "ValorPago, NumRegCobr, Periodo, DataDoc) VALUES ('Ana', '1', 'R', 'B', 'C', 'PE', "
             "'5', ?, 1000, '00001', 0, 1, '0', ?)",
             {QDate(2026, 2, 1), QDate(2026, 1, 1)});
        exec("INSERT INTO COBRANCAS (NomeSacado, CNPJCPFSacado, EnderecoSacado, BairroSacado, "
             "CidadeSacado, EstadoSacado, CEPSacado, DataVencimento, ValorBoleto, NossoNumero, "
             "ValorPago, NumRegCobr, Periodo) VALUES ('Sem data', '1', 'R', 'B', 'C', 'PE', "
             "'5', ?, 1000, '00002', 0, 1, '0')",
             {QDate(2026, 2, 1)});
        // -1 marks that browseCharges never ran. The hook records how many rows the charges
        // dataset holds at the moment the list would show.
        int listed = -1;
        m_windows->patientsExist = [] {
            return true;
        };
        m_windows->browseCharges = [&] {
            listed = m_rules->charges().RecordCount();
        };
        action->trigger();
        QCOMPARE(listed, 1);
        // After the list returns, the dataset is closed and its filter cleared.
        QVERIFY(!m_rules->charges().Active());
        QVERIFY(m_rules->charges().filter().isEmpty());

        // EmitCobr: the charges of the selected appointment only.
        exec("UPDATE COBRANCAS SET BOL_CODCLIENTE = '000001', BOL_CODCONSULTA = 42 WHERE "
             "NomeSacado = 'Ana'");
        // EmitCobr narrows the list to the current appointment: 41 matches no charge, and 42
        // matches the charge updated above.
        m_windows->currentAppointment = [] {
            return QString("41");
        };
        QAction* emitCobr = m_controller->action("EmitCobr");
        QVERIFY(emitCobr != nullptr && emitCobr->isEnabled());
        QCOMPARE(emitCobr->toolTip(), QString("Emitir Boleto, Carnê ou Recibo"));
        emitCobr->trigger();
        QCOMPARE(listed, 0);
        m_windows->currentAppointment = [] {
            return QString("42");
        };
        emitCobr->trigger();
        QCOMPARE(listed, 1);

        // With patientsExist false, the action asks the question and, on Yes, calls
        // registerPatients instead of browsing. listed staying -1 shows the list never opened.
        listed = -1;
        bool registered = false;
        m_windows->patientsExist = [] {
            return false;
        };
        m_windows->registerPatients = [&] {
            registered = true;
        };
        m_script.answerMessage(mrYes);
        action->trigger();
        QCOMPARE(listed, -1);
        QVERIFY(registered);
        QCOMPARE(m_script.asked().value(0).message.text,
                 QString("É necessário cadastrar clientes antes de começar a controlar "
                         "pagamentos! Deseja cadastrar clientes agora?"));
    }

    // EmitCobr's access line has the forms of the payments window's EmitPag: for the board's
    // appointment it names the patient, the day and the professional.
    void emitCobrAccessLine() {
        // A user is added and logged in with CtrlUserActive on; the lines this test reads come
        // from UCTabLog.
        AccessControl access(*m_dm);
        QVERIFY(access.store().ensureReady());
        UserRecord ana;
        ana.name = "Ana Souza";
        ana.login = "ana";
        QVERIFY(access.store().addUser(ana, "ana-senha-1") > 1);
        QVERIFY(access.LoginAutomatico("ana", "ana-senha-1"));
        access.CtrlUserActive = true;
        // A second windows object built with this access control, because the fixture's windows
        // have none.
        TCobrancasWindows windows(*m_dm, &access, *m_rules);
        windows.patientsExist = [] {
            return true;
        };
        windows.browseCharges = [] {
        };
        // Opened from the Board, the log line names the appointment's patient, day and
        // professional. Opened from Booking, it names the Agendamento screen instead.
        PaymentsOpening o;
        o.from = PaymentsOpening::From::Board;
        o.consulta = "42";
        o.patient.name = "Ana D'Ávila";
        o.date = "05/03/2024";
        o.professional = "Dra. Lia";
        windows.currentOpening = [&o] {
            return o;
        };
        QVERIFY(windows.abreCobrancas("42"));
        o.from = PaymentsOpening::From::Booking;
        QVERIFY(windows.abreCobrancas("42"));
        // Both lines are read back and sorted, so their order of writing does not matter. The
        // apostrophe in the patient's name is expected doubled in the stored text.
        QStringList lines;
        for (const QVariantList& r :
             rows(*m_dm, "SELECT MSG FROM UCTabLog WHERE MSG LIKE 'Acessou o bot%'"))
            lines << r.at(0).toString();
        lines.sort();
        QCOMPARE(lines, QStringList({"Acessou o botão \"Emitir Boleto, Carnê ou Recibo\" no "
                                     "\"Agendamento\" o usuário: ana nome: Ana Souza",
                                     "Acessou o botão \"Emitir Boleto, Carnê ou Recibo\" para o "
                                     "agendamento registrado para 'Ana D''Ávila' programado para "
                                     "o dia '05/03/2024' com o(a) profissional 'Dra. Lia' o "
                                     "usuário: ana nome: Ana Souza"}));
    }

    // "&Emissão" asks CobrOPC and runs the chosen operation; cancelling runs nothing.
    void emissaoChoice() {
        // Every operation hook is replaced, so the test only records which one each choice runs.
        registerCobrancas(*m_controller, *m_windows);
        QStringList ran;
        m_windows->remittance = [&] {
            ran << "remessa";
        };
        m_windows->applyReturn = [&] {
            ran << "retorno";
        };
        m_windows->issue = [&](int layout) {
            ran << QString("emitir %1").arg(layout);
        };
        m_windows->exportOrFilter = [&](int option) {
            ran << QString("grade %1").arg(option);
        };
        // Each answer goes to the next question in turn. Through PopupMenuCobr, 3 runs the
        // remittance, then 4 applies the return. 2 opens EmitCobrOPC, answered 1, so issue(1)
        // runs. 1 runs exportOrFilter(1), and nullopt cancels without running anything.
        m_script.answerChoice(3);
        m_controller->action("PopupMenuCobr")->trigger();
        m_script.answerChoice(4);
        m_windows->emissao();
        m_script.answerChoice(2).answerChoice(1);
        m_windows->emissao();
        m_script.answerChoice(1);
        m_windows->emissao();
        m_script.answerChoice(std::nullopt);
        m_windows->emissao();
        QCOMPARE(ran, QStringList({"remessa", "retorno", "emitir 1", "grade 1"}));
        QStringList lists;
        for (const auto& q : m_script.asked())
            lists << q.choice.listName;
        QCOMPARE(lists, QStringList({"CobrOPC", "CobrOPC", "CobrOPC", "EmitCobrOPC", "CobrOPC",
                                     "CobrOPC"}));
    }

    // "Emitir Cobrança": the current charge's boletos with the chosen layout through LoadDoc;
    // charges of two accounts ask for one (No stops); the e-mail option says it is not there
    // without a sender, and with one mails each payer the PDF. Choosing the account of a new charge
    // shows its next number.
    void issuingBoletos() {
        // Adds an account whose name fills both NomeCedente and IdentificacaoCedenteBolet, and
        // returns its key as the highest ChaveContaCorrente.
        const auto addAccount = [this](const QString& name) {
            exec("INSERT INTO CONTACOBR (BCIndex, Banco, AgenciaCedente, ContaCorrenteCedente, "
                 "CodigoCedente, NomeCedente, CNPJCPFCedente, InicioNossoNumero, "
                 "FimNossoNumero, ProximoNossoNumero, IdentificacaoCedenteBolet, Emissor, "
                 "Carteira) VALUES (5, '237', '11720', '004030050', '', ?, "
                 "'11.222.333/0001-81', '00001', '99999', '00000', ?, 1, '06')",
                 {name, name});
            return scalar(*m_dm, "SELECT MAX(ChaveContaCorrente) FROM CONTACOBR").toLongLong();
        };
        const qint64 first = addAccount("Clínica");
        const qint64 second = addAccount("Outra");
        TDataSet& charges = m_rules->charges();
        charges.Open();
        // The second account's charge is posted first, so charge 1 belongs to the second account
        // and charge 2 to the first. Each has three installments (NumRegCobr 3) of ValorBoleto
        // 30000.
        for (const qint64 account : {second, first}) {
            charges.Append();
            const QList<std::pair<const char*, QVariant>> values = {
                {"ChaveContaCorrente", account},
                {"NomeSacado", "Maria Lima"},
                {"CNPJCPFSacado", "52998224725"},
                {"EnderecoSacado", "Rua A"},
                {"BairroSacado", "Centro"},
                {"CidadeSacado", "Recife"},
                {"EstadoSacado", "PE"},
                {"CEPSacado", "50000-000"},
                {"DataVencimento", QDate(2027, 1, 10)},
                {"ValorBoleto", 30000},
                {"NumRegCobr", 3},
                {"Periodo", "3"}};
            for (const auto& [field, value] : values)
                charges.setFieldValue(field, value);
            charges.Post();
        }
        QList<std::pair<QString, int>> loaded;
        // loadDoc is replaced by running the report engine directly. It records the report name
        // and the page count, or -1 when the run fails, and returns whether the run succeeded.
        m_windows->loadDoc = [&](report::ReportDoc& doc, bool) {
            report::ReportEngine engine(doc.builtIn);
            doc.fill(engine);
            const report::RunResult run = engine.run();
            loaded.append({doc.reportName, run.ok() ? int(run.document.pages.size()) : -1});
            return run.ok();
        };
        // Layout 0 gives RBBoleto with three pages for the three installments; layout 1 gives
        // RBBoletoCarne on one page. Neither asks anything.
        m_windows->emitirCobranca(0);
        m_windows->emitirCobranca(1);
        QCOMPARE(loaded, (QList<std::pair<QString, int>>{{"RBBoleto", 3}, {"RBBoletoCarne", 1}}));
        QVERIFY(m_script.asked().isEmpty());
        // Layout 4 with no sendBoletoMail hook only shows the not-available notice, answered Ok.
        m_script.answerMessage(mrOk);
        m_windows->emitirCobranca(4);
        QCOMPARE(m_script.asked().last().message.text,
                 QString("O envio de boletos por e-mail ainda não está disponível nesta versão."));
        // With a sender: each charge's boleto PDF to its payer; no address or a sender that
        // fails is named in the summary.
        QList<TCobrancasWindows::BoletoMail> mailed;
        bool accept = true;
        // Keeps a mail only when its attachment opens and starts with the %PDF- header, and
        // returns accept to report the send as succeeded or failed.
        m_windows->sendBoletoMail = [&](const TCobrancasWindows::BoletoMail& m) {
            QFile pdf(m.attachment);
            if (pdf.open(QIODevice::ReadOnly) && pdf.read(5) == "%PDF-")
                mailed << m;
            return accept;
        };
        m_script.clear();
        // Charge 2 has no e-mail yet, so nothing is sent and the summary names its payer in the
        // second list, the one without an address.
        m_windows->enviarBoletosPorEmail({2});
        QVERIFY(mailed.isEmpty());
        QCOMPARE(m_script.asked().last().message.text,
                 TCobrancasWindows::boletoMailSummary(0, {"Maria Lima"}, {}));
        exec("UPDATE COBRANCAS SET EnderecoEmailSacado = 'maria@exemplo.com.br' WHERE "
             "ChaveBoleto = 2");
        m_script.clear();
        m_windows->enviarBoletosPorEmail({2});
        QCOMPARE(mailed.size(), 1);
        QCOMPARE(mailed.first().address, QString("maria@exemplo.com.br"));
        // The body totals the three installments, 3 × 30000 cents giving R$ 300,00, and carries
        // the due date.
        QVERIFY2(mailed.first().body.contains("3 boletos no valor total de R$ 300,00") &&
                     mailed.first().body.contains("10/01/2027"),
                 qPrintable(mailed.first().body));
        QVERIFY(!QFileInfo::exists(mailed.first().attachment)); // the scratch copy is gone
        QCOMPARE(m_script.asked().last().message.text,
                 TCobrancasWindows::boletoMailSummary(1, {}, {}));
        // A sender that reports failure moves the payer to the third list of the summary, with
        // zero sent.
        accept = false;
        m_script.clear();
        m_windows->enviarBoletosPorEmail({2});
        QCOMPARE(m_script.asked().last().message.text,
                 TCobrancasWindows::boletoMailSummary(0, {}, {"Maria Lima"}));
        // The hook is cleared, so the later steps run without a sender.
        m_windows->sendBoletoMail = nullptr;

        m_script.clear();
        // Charges 1 and 2 belong to different accounts, so accountOfCharges asks; answering No
        // yields no account.
        m_script.answerMessage(mrNo);
        const QList<qint64> both = {1, 2};
        QCOMPARE(m_windows->accountOfCharges(both), std::nullopt);
        QVERIFY(m_script.asked().last().message.text.startsWith(
            "Para gerar múltiplos boletos em sequencia"));
        // A single charge gives its own account without asking; charge 2 belongs to the first
        // account.
        QCOMPARE(m_windows->accountOfCharges({2}), std::optional<qint64>(first));

        // A new charge in the dialog starts with an empty NossoNumero; choosing the first account
        // should fill in its next number.
        charges.Append();
        TRecordDialog dialog(m_windows->EditRegEntrCobr());
        dialog.loadRecord();
        auto* account = qobject_cast<QComboBox*>(dialog.editor("ChaveContaCorrente"));
        auto* number = qobject_cast<QLineEdit*>(dialog.editor("NossoNumero"));
        QVERIFY(account && number);
        QCOMPARE(number->text(), QString());
        const int index = account->findData(first);
        QVERIFY(index > 0);
        account->setCurrentIndex(index);
        // The number is expected only after activated, the signal a user's pick emits;
        // setCurrentIndex alone does not emit it.
        emit account->activated(index);
        // The account's charge of three installments holds 00001 to 00003.
        QCOMPARE(number->text(), QString("00004"));
        // Cancel drops the pending insert, so the dataset does not stay in insert state.
        charges.Cancel();
    }

    // "Gerar Arquivo de Remessa" on the current charge of the only account: the layout list,
    // the save dialog, the file written and the user told where; "Carregar Arquivo de Retorno"
    // with a missing file says so and changes nothing.
    void bankFileFlows() {
        // The only account, key 1, with Emissor 1 and carteira 09; the charge below refers to it.
        exec("INSERT INTO CONTACOBR (BCIndex, Banco, AgenciaCedente, ContaCorrenteCedente, "
             "CodigoCedente, NomeCedente, CNPJCPFCedente, InicioNossoNumero, FimNossoNumero, "
             "ProximoNossoNumero, IdentificacaoCedenteBolet, Emissor, Carteira) VALUES (5, "
             "'237', '12340', '000123456', '004567', 'Clínica', '11.222.333/0001-81', '00001', "
             "'99999', '00000', 'Clínica', 1, '09')");
        TDataSet& charges = m_rules->charges();
        charges.Open();
        charges.Append();
        const QList<std::pair<const char*, QVariant>> values = {
            {"ChaveContaCorrente", 1},
            {"NomeSacado", "Maria Lima"},
            {"CNPJCPFSacado", "52998224725"},
            {"EnderecoSacado", "Rua A"},
            {"BairroSacado", "Centro"},
            {"CidadeSacado", "Recife"},
            {"EstadoSacado", "PE"},
            {"CEPSacado", "50000-000"},
            {"DataVencimento", QDate(2027, 1, 10)},
            {"ValorBoleto", 12345}};
        for (const auto& [field, value] : values)
            charges.setFieldValue(field, value);
        charges.Post();
        // Any earlier file at the path is removed, so the open below succeeds only on what this
        // run wrote.
        const QString path = QDir(QDir::tempPath()).filePath("janela.rem");
        QFile::remove(path);
        // Three answers in order: choice 1 in EmitArqRemessaOPC, the save path, and Ok to the
        // notice. An empty unanswered() shows all three were used.
        m_script.answerChoice(1).answerFile(path).answerMessage(mrOk);
        m_windows->gerarArquivoRemessa();
        QVERIFY(m_script.unanswered().isEmpty());
        QCOMPARE(m_script.asked().value(0).choice.listName, QString("EmitArqRemessaOPC"));
        QCOMPARE(m_script.asked().value(2).message.text,
                 "O arquivo de remessa foi gravado em " + path + ".");
        QFile written(path);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readLine().size(), 242); // CNAB 240: 240 characters and CRLF

        m_script.clear();
        const QString missing = QDir(QDir::tempPath()).filePath("nao-existe.ret");
        // The return flow asks for the file first. A missing file gives a message as the second
        // question, and the charge's ValorPago stays 0.
        m_script.answerFile(missing).answerMessage(mrOk);
        m_windows->carregarArquivoRetorno();
        QCOMPARE(m_script.asked().value(1).message.text, "O arquivo " + missing + " não existe!");
        QCOMPARE(scalar(*m_dm, "SELECT ValorPago FROM COBRANCAS").toInt(), 0);

        // With no issuing account left, a file that exists is not applied and no empty list
        // of accounts is offered: the user is told.
        exec("UPDATE CONTACOBR SET Emissor = NULL");
        m_script.clear();
        m_script.answerFile(path).answerMessage(mrOk);
        m_windows->carregarArquivoRetorno();
        QCOMPARE(m_script.asked().size(), 2);
        QCOMPARE(m_script.asked().value(1).message.text,
                 TCobrancasWindows::noIssuingAccountNotice());
        QCOMPARE(scalar(*m_dm, "SELECT ValorPago FROM COBRANCAS").toInt(), 0);
    }
};

// The moc include that follows is needed because TestCobrancasWindow declares Q_OBJECT inside this
// .cpp file, so its meta-object code is generated from it.
TAVORINE_TEST_MAIN(TestCobrancasWindow)
#include "tst_cobrancaswindow.moc"
