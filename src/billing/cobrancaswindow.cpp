/*
 * Builds the windows of the bank charge feature on top of the TCobrancas rules: the account and
 * charge record dialogs with their combo editors, the account pick list, the charge browse, and
 * the "Emissão" menu that exports, filters, prints or e-mails boletos, writes remittance files and
 * applies return files. The two datasets of the rules are shared by every window, and each entry
 * point sets their filters before showing a window and clears or restores them afterwards. Choices
 * made in a GroupBoxDialog are read back from the controller's GBDItem1 right after that dialog
 * returns. Optional hooks such as exportOrFilter, issue, remittance, applyReturn, browseCharges
 * and sendBoletoMail replace the built-in path when they are set. registerCobrancas connects the
 * controller's actions to these methods, each one run inside TRecordDialog::guarded.
 */
#include "billing/cobrancaswindow.h"

#include "access/accesscontrol.h"
#include "billing/billingdialogs.h"
#include "billing/boleto/boleto.h"
#include "billing/boletoprint.h"
#include "billing/cobrancas.h"
#include "billing/recorrente.h"
#include "billing/winpagtos.h"
#include "core/brformat.h"
#include "core/listcomp.h"
#include "core/money.h"
#include "core/traduz.h"
#include "data/base.h"
#include "data/dataset.h"
#include "data/dialect.h"
#include "data/schema.h"
#include "registers/buscsession.h"
#include "registers/nbuscwin.h"
#include "registers/registerdialogs.h"
#include "reports/export/tableexport.h"

#include <QAbstractItemModel>
#include <QComboBox>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>

#include <memory>

namespace {

// An editable record field from a Latin-1 field name and a UTF-8 label; fields are editable unless
// `readOnly` is passed.
RecordField F(const char* field, int width, const char* label, bool readOnly = false) {
    return RecordField::edit(QString::fromLatin1(field), width, QString::fromUtf8(label), readOnly);
}

// A drop-down list that stores a typed value (a number, a yes/no) for each shown text.
FieldEditor valueCombo(TRecordDialog& dialog, const RecordField& field,
                       const QList<QPair<QString, QVariant>>& items) {
    // Item 0 is an empty entry with null data, so index 0 means "no value". The load step searches
    // from index 1 and falls back to 0 when nothing matches.
    auto* combo = new QComboBox;
    combo->addItem(QString(), QVariant());
    for (const auto& [shown, stored] : items)
        combo->addItem(shown, stored);
    combo->setMaxVisibleItems(20);
    // `activated` fires only on a user's pick, never on the setCurrentIndex done by load, so
    // loading a record does not mark the dialog as edited.
    QObject::connect(combo, &QComboBox::activated, &dialog, [&dialog] { dialog.editorChanged(); });
    const QString name = field.field;
    // The index shown for the record: a value the user did not change is never written back
    // (a stored value the list does not hold must survive the save).
    auto loaded = std::make_shared<int>(-1);
    FieldEditor e;
    e.widget = combo;
    // Finds the item for the stored value: its data must equal the value as text, or, for a bool
    // item, as a bool. The last match wins. For example, a TipoInscricaoF stored as 1 matches the
    // bool `true` item. A null value skips the loop and shows the empty item.
    e.load = [combo, name, loaded](const TDataSet& ds) {
        const QVariant value = ds.FieldByName(name);
        int found = 0;
        for (int i = 1; i < combo->count() && !value.isNull(); ++i)
            if (combo->itemData(i).toString() == value.toString() ||
                (combo->itemData(i).typeId() == QMetaType::Bool &&
                 combo->itemData(i).toBool() == value.toBool()))
                found = i;
        combo->setCurrentIndex(found);
        *loaded = found;
    };
    // An untouched combo writes nothing. Otherwise the field is written only when its text or its
    // nullness differs, so picking the empty item on a filled field stores null.
    e.store = [combo, name, loaded](TDataSet& ds) {
        if (combo->currentIndex() == *loaded)
            return;
        const QVariant value = combo->currentData();
        if (value.toString() != ds.FieldByName(name).toString() ||
            value.isNull() != ds.FieldByName(name).isNull())
            ds.setFieldValue(name, value);
    };
    // Read-only disables the whole combo, since it has no text to lock.
    e.setReadOnly = [combo](bool ro) {
        combo->setEnabled(!ro);
    };
    return e;
}

// valueCombo over texts stored as texts.
FieldEditor textValueCombo(TRecordDialog& dialog, const RecordField& field,
                           const QList<QPair<QString, QString>>& items) {
    // Wraps each stored string in a QVariant, so load and store compare it as text.
    QList<QPair<QString, QVariant>> values;
    for (const auto& [shown, stored] : items)
        values << qMakePair(shown, QVariant(stored));
    return valueCombo(dialog, field, values);
}

// A number editor in the money format, used for the charge's value fields.
FieldEditor moneyEditor(TRecordDialog& d, const RecordField& f) {
    return numberEditor(d, f, NumberFormat::money());
}

// A number editor in the percent format, used for interest, fine and discount.
FieldEditor percentEditor(TRecordDialog& d, const RecordField& f) {
    return numberEditor(d, f, NumberFormat::percent());
}

// Each state code serves as both the shown text and the stored value; the state's name is dropped.
QList<QPair<QString, QString>> statePairs() {
    QList<QPair<QString, QString>> out;
    for (const auto& [name, code] : brazilianStates())
        out << qMakePair(code, code);
    return out;
}

} // namespace

// Installs the rules' pickAccount hook, which chargeUpdateData calls when no account is chosen.
// The lambda captures `this`, so this object must outlive any later use of the hook.
TCobrancasWindows::TCobrancasWindows(TDM& dm, AccessControl* access, TCobrancas& rules)
    : m_dm(dm)
    , m_access(access)
    , m_rules(rules) {
    // SelContCobr: the account pick list.
    m_rules.pickAccount = [this]() -> std::optional<qint64> {
        const std::optional<QString> key = BuscContCobr();
        // A cancelled pick gives nullopt. The picked key string becomes the account number.
        return key ? std::optional<qint64>(key->toLongLong()) : std::nullopt;
    };
}

// Rebuilds the carteira list for the bank at `bcIndex` and keeps the text that was already there
// whenever it can.
void TCobrancasWindows::applyCarteira(QComboBox& carteira, int bcIndex) {
    const cobrancas::CarteiraEditor editor = cobrancas::carteiraEditor(bcIndex);
    const QString typed = carteira.currentText();
    // Drops the previous bank's values before the new ones are added; the typed text was saved
    // above for this reason.
    carteira.clear();
    // An empty first entry, as in valueCombo, so that "no carteira" can be chosen.
    carteira.addItem(QString(), QString());
    for (const QString& value : editor.values)
        carteira.addItem(value, value);
    // FreeText and ListOrText both allow typing; only ListOnly restricts the combo to its list.
    const bool freeText = editor.kind != cobrancas::CarteiraEditor::Kind::ListOnly;
    carteira.setEditable(freeText);
    if (freeText && carteira.lineEdit() != nullptr)
        carteira.lineEdit()->setMaxLength(editor.maxLength > 0 ? editor.maxLength : 15);
    // A kept value that is in the list is selected. Otherwise an editable combo shows it cut to
    // the limit; with no limit, a 20-character value keeps its first 15. In a ListOnly combo an
    // unlisted value is dropped.
    const int i = carteira.findText(typed);
    if (i >= 0)
        carteira.setCurrentIndex(i);
    else if (freeText)
        carteira.setEditText(typed.left(editor.maxLength > 0 ? editor.maxLength : 15));
}

// The dialog of the CONTACOBR register, on the rules' accounts dataset; the hooks of that dataset
// apply accountBeforePost when a record is saved.
RecordDialogConfig TCobrancasWindows::EditRegContCobr() {
    RecordDialogConfig c;
    c.name = QStringLiteral("EditRegContCobr");
    c.title = QString::fromUtf8("Cadastro de Contas Emissoras de Cobranças");
    c.dataSet = &m_rules.accounts();
    c.size = QSize(640, 560);
    c.buttons = allNavButtons();
    c.fields << F("ChaveContaCorrente", 6, "Número do Registro", true) << F("BCIndex", 40, "Banco")
             << F("Banco", 4, "Número do Banco", true) << RecordField::newRow()
             << F("AgenciaCedente", 6, "Agência") << F("ContaCorrenteCedente", 10, "Conta Corrente")
             << F("CodigoCedente", 8, "Cedente") << RecordField::newRow()
             << F("NomeCedente", 40, "Nome") << F("TipoInscricaoF", 10, "Tipo de Inscrição")
             << F("CNPJCPFCedente", 19, "CNPJ ou CPF") << RecordField::newRow()
             << F("IdentificacaoCedenteBolet", 40, "Identificação do Emissor")
             << RecordField::newRow() << F("InicioNossoNumero", 6, "Início da Numeração")
             << F("FimNossoNumero", 6, "Final da Numeração")
             << F("ProximoNossoNumero", 6, "Último Número Gerado") << RecordField::newRow()
             << F("EnderecoCedente", 40, "Endereço") << F("NumResCedente", 5, "Número")
             << RecordField::newRow() << F("CidadeCedente", 25, "Cidade")
             << F("BairroCedente", 20, "Bairro") << F("UFCedente", 4, "UF")
             << F("CEPCedente", 10, "CEP") << RecordField::newRow() << F("Emissor", 12, "Emissor")
             << F("TipoCarteiraS", 10, "Tipo de Carteira") << F("Carteira", 6, "Carteira")
             << F("Convenio", 15, "Convênio") << RecordField::newRow()
             << F("ChavePix", 40, "Chave Pix");
    // The bank combo stores each bank's BCIndex, not its number; the read-only Banco field
    // displays the number.
    c.editors.insert(QStringLiteral("BCIndex"), [](TRecordDialog& d, const RecordField& f) {
        QList<QPair<QString, QVariant>> banks;
        for (const boleto::BankEntry& bank : boleto::bankList())
            banks << qMakePair(bank.name, QVariant(bank.index));
        return valueCombo(d, f, banks);
    });
    // TipoInscricaoF stores a bool: true for a person (Física), false for a company (Jurídica).
    c.editors.insert(QStringLiteral("TipoInscricaoF"), [](TRecordDialog& d, const RecordField& f) {
        return valueCombo(
            d, f, {{QString::fromUtf8("Física"), true}, {QString::fromUtf8("Jurídica"), false}});
    });
    // TipoCarteiraS stores true for Simples and false for Registrada.
    c.editors.insert(QStringLiteral("TipoCarteiraS"), [](TRecordDialog& d, const RecordField& f) {
        return valueCombo(
            d, f, {{QStringLiteral("Simples"), true}, {QStringLiteral("Registrada"), false}});
    });
    // Emissor offers a single choice, stored as 1, besides the empty entry.
    c.editors.insert(QStringLiteral("Emissor"), [](TRecordDialog& d, const RecordField& f) {
        return valueCombo(d, f, {{QStringLiteral("Interno"), 1}});
    });
    // Carteira starts as an editable combo with no list; applyCarteira fills the list once a bank
    // is known.
    c.editors.insert(QStringLiteral("Carteira"), [](TRecordDialog& d, const RecordField& f) {
        return textComboEditor(d, f, {}, true);
    });
    c.editors.insert(QStringLiteral("UFCedente"), [](TRecordDialog& d, const RecordField& f) {
        return textValueCombo(d, f, statePairs());
    });
    // Runs the shared dialog setup first, then ties the carteira list to the chosen bank.
    c.initDialog = [](TRecordDialog& dialog) {
        EditRegEntrCobrCBXDLLInitDialog(dialog);
        auto* bank = qobject_cast<QComboBox*>(dialog.editor(QStringLiteral("BCIndex")));
        auto* carteira = qobject_cast<QComboBox*>(dialog.editor(QStringLiteral("Carteira")));
        // Without both combos there is nothing to tie together, so the dialog keeps its default
        // editors.
        if (bank == nullptr || carteira == nullptr)
            return;
        // currentIndexChanged also fires when load sets the index, so showing a record rebuilds
        // the list as well. The empty bank entry passes index 0.
        QObject::connect(bank, &QComboBox::currentIndexChanged, &dialog, [bank, carteira] {
            applyCarteira(*carteira,
                          bank->currentData().isNull() ? 0 : bank->currentData().toInt());
        });
    };
    // Runs for each record shown. applyCarteira keeps the combo's current text, which may belong
    // to the previous record, so the stored carteira is read first and selected again after the
    // rebuild.
    c.recordShown = [](TRecordDialog& dialog) {
        auto* carteira = qobject_cast<QComboBox*>(dialog.editor(QStringLiteral("Carteira")));
        if (carteira == nullptr)
            return;
        // Read before applyCarteira changes the combo, and trimmed so that a padded database value
        // still matches a list entry.
        const QString stored =
            dialog.dataSet().FieldByName(QStringLiteral("Carteira")).toString().trimmed();
        applyCarteira(*carteira, dialog.dataSet().FieldByName(QStringLiteral("BCIndex")).toInt());
        const int i = carteira->findText(stored);
        if (i >= 0)
            carteira->setCurrentIndex(i);
        else if (carteira->isEditable())
            carteira->setEditText(stored);
    };
    return c;
}

// The dialog of a charge (COBRANCAS) on the rules' charges dataset. Its writes go through
// chargeUpdateData and the dataset hooks, which include the mirroring into payment entries.
RecordDialogConfig TCobrancasWindows::EditRegEntrCobr() {
    RecordDialogConfig c;
    c.name = QStringLiteral("EditRegEntrCobr");
    c.title = QString::fromUtf8("Registro de Cobrança");
    c.dataSet = &m_rules.charges();
    c.size = QSize(720, 600);
    c.buttons = allNavButtons();
    c.fields << F("ChaveBoleto", 6, "Número do Registro da Cobrança", true)
             << F("ChaveContaCorrente", 30, "Conta Emissora") << F("NossoNumero", 6, "Nosso Número")
             << RecordField::newRow() << F("NomeSacado", 40, "Nome do Sacado")
             << F("CNPJCPFSacado", 19, "CNPJ ou CPF") << RecordField::newRow()
             << F("EnderecoSacado", 40, "Endereço") << F("EndNum", 6, "Número")
             << F("BairroSacado", 20, "Bairro") << RecordField::newRow()
             << F("CidadeSacado", 25, "Cidade") << F("EstadoSacado", 4, "Estado")
             << F("CEPSacado", 10, "CEP") << F("EnderecoEmailSacado", 30, "E-Mail")
             << RecordField::newRow() << F("Banco", 30, "Banco para Débito Automático")
             << F("AgenciaSacado", 8, "Agência") << F("ContaCorrenteSacado", 12, "Conta Corrente")
             << RecordField::newRow() << F("DataDoc", 10, "Data do Documento")
             << F("DataVencimento", 10, "Vencimento") << F("DataPagamento", 10, "Pagamento")
             << F("DataProc", 10, "Data do Processamento") << RecordField::newRow()
             << F("DataProt", 10, "Data de Protesto") << F("DataAbat", 10, "Data da Abatimento")
             << F("DataDesc", 10, "Data de Desconto") << F("DataMJ", 10, "Data de Juros de Mora")
             << RecordField::newRow() << F("ValorBoleto", 12, "Valor Total")
             << F("ValorPago", 12, "Valor Pago") << F("Periodo", 12, "Período")
             << F("NumRegCobr", 5, "Emissões") << RecordField::newRow()
             << F("PercentualJuros", 8, "Juros %") << F("PercentualMulta", 8, "Multa %")
             << F("PercentualDesconto", 8, "Desconto %")
             << F("ValorOutrosAcrescimos", 12, "Acréscimos") << RecordField::newRow()
             << F("ValorAbat", 12, "Valor do Abatimento") << F("ValorDes", 12, "Valor de Desconto")
             << F("ValorMJ", 12, "Valor dos Juros de Mora") << RecordField::newRow()
             << F("EspecieDoc", 30, "Espécie do Documento")
             << F("Instrucao1", 40, "Instrução Linha 1") << RecordField::newRow()
             << F("Instrucao2", 40, "Instrução Linha 2") << RecordField::newRow()
             << F("InstrucoesCaixa", 60, "Instruções para o Caixa");
    // All value fields use the money editor; the values are held in cents, as chargeFromEntry
    // shows when it writes them.
    for (const char* money :
         {"ValorBoleto", "ValorPago", "ValorOutrosAcrescimos", "ValorAbat", "ValorDes", "ValorMJ"})
        c.editors.insert(QString::fromLatin1(money), &moneyEditor);
    for (const char* percent : {"PercentualJuros", "PercentualMulta", "PercentualDesconto"})
        c.editors.insert(QString::fromLatin1(percent), &percentEditor);
    for (const char* date : {"DataDoc", "DataVencimento", "DataPagamento", "DataProc", "DataProt",
                             "DataAbat", "DataDesc", "DataMJ"})
        c.editors.insert(QString::fromLatin1(date), &dateEditor);
    // The account list is read from CONTACOBR each time the editor is built. Each item shows
    // "account - name" and stores the key. A failed query leaves only the empty entry.
    c.editors.insert(
        QStringLiteral("ChaveContaCorrente"), [this](TRecordDialog& d, const RecordField& f) {
            QList<QPair<QString, QVariant>> accounts;
            QSqlQuery q = m_dm.newQuery();
            if (m_dm.ProcessaSQL(q,
                                 QStringLiteral("SELECT ChaveContaCorrente, "
                                                "ContaCorrenteCedente, NomeCedente "
                                                "FROM CONTACOBR ORDER BY NomeCedente"),
                                 false))
                while (q.next())
                    accounts << qMakePair(q.value(1).toString() + QStringLiteral(" - ") +
                                              q.value(2).toString(),
                                          q.value(0));
            // The combo of valueCombo is its widget, hence the static_cast below.
            FieldEditor e = valueCombo(d, f, accounts);
            // A charge without a number shows the account's next one (taken when saved).
            auto* combo = static_cast<QComboBox*>(e.widget);
            // Fires only on the user's pick. Nothing happens when the NossoNumero editor is not a
            // line edit, when it already holds a number (a typed or saved number is never
            // overwritten), or when the empty entry is picked, whose data is invalid.
            QObject::connect(combo, &QComboBox::activated, &d, [this, combo, &d] {
                auto* number = qobject_cast<QLineEdit*>(d.editor(QStringLiteral("NossoNumero")));
                if (number == nullptr || !number->text().trimmed().isEmpty() ||
                    !combo->currentData().isValid())
                    return;
                // previewNossoNumero reserves nothing; a used-up range gives nullopt and leaves
                // the field empty.
                if (const auto next = m_rules.previewNossoNumero(combo->currentData().toLongLong()))
                    number->setText(*next);
            });
            return e;
        });
    // Periodo stores the position of its name as text, such as "3" for the fourth name, which is
    // the form periodCode reads.
    c.editors.insert(QStringLiteral("Periodo"), [](TRecordDialog& d, const RecordField& f) {
        QList<QPair<QString, QString>> periods;
        const QStringList& names = recorrente::periodNames();
        for (qsizetype i = 0; i < names.size(); ++i)
            periods << qMakePair(names[i], QString::number(i));
        return textValueCombo(d, f, periods);
    });
    // Emissões is a whole number: the typed value is rounded, so 2.6 is stored as 3.
    c.editors.insert(QStringLiteral("NumRegCobr"), [](TRecordDialog& d, const RecordField& f) {
        NumberFormat whole;
        whole.decimals = 0;
        whole.maxDecimals = 0;
        whole.toField = [](double v) {
            return QVariant(qRound(v));
        };
        return numberEditor(d, f, whole);
    });
    c.editors.insert(QStringLiteral("EstadoSacado"), [](TRecordDialog& d, const RecordField& f) {
        return textValueCombo(d, f, statePairs());
    });
    // The document kinds are stored by their two-digit code as text, such as "13" for Duplicata de
    // Serviço.
    c.editors.insert(QStringLiteral("EspecieDoc"), [](TRecordDialog& d, const RecordField& f) {
        return textValueCombo(d, f,
                              {{QString::fromUtf8("Duplicata Mercantil/Indicação - DMI"), "10"},
                               {QStringLiteral("Duplicata Mercantil - DM"), "11"},
                               {QStringLiteral("Duplicata Rural - DR"), "12"},
                               {QString::fromUtf8("Duplicata de Serviço - DS"), "13"},
                               {QString::fromUtf8("Duplicata de Serviço/Indicação - DSI"), "14"},
                               {QStringLiteral("Fatura - F"), "15"}});
    });
    // The debit bank is free text from a suggestion list: banks with a positive number, shown as
    // the number padded to three digits and the upper-cased name (number 1 gives "001 - NAME").
    // Identical lines are listed once.
    c.editors.insert(QStringLiteral("Banco"), [](TRecordDialog& d, const RecordField& f) {
        QStringList banks;
        for (const boleto::BankEntry& bank : boleto::bankList())
            if (bank.number > 0)
                banks << RetZero(QString::number(bank.number), 3) + QStringLiteral(" - ") +
                             bank.name.toUpper();
        banks.removeDuplicates();
        return textComboEditor(d, f, banks, true);
    });
    // A false result from chargeUpdateData (a cancelled payer or account pick) keeps the dialog
    // open.
    c.updateData = [this](TDataSet& ds) {
        return m_rules.chargeUpdateData(ds);
    };
    c.initDialog = [](TRecordDialog& dialog) {
        EditRegEntrCobrCBXDLLInitDialog(dialog);
    };
    return c;
}

// The account pick list on the accounts dataset returns ChaveContaCorrente and shows three
// columns. Its "&Cadastros" button opens the account register inside the guard.
PickDialogConfig TCobrancasWindows::BuscContCobrConfig() {
    return {QStringLiteral("BuscContCobr"),
            QString::fromUtf8("Selecione a Conta Emissora da Cobrança"),
            &m_rules.accounts(),
            QStringLiteral("ChaveContaCorrente"),
            {{QStringLiteral("ContaCorrenteCedente"), 12, QStringLiteral("Conta Corrente"), {}},
             {QStringLiteral("AgenciaCedente"), 8, QString::fromUtf8("Agência"), {}},
             {QStringLiteral("NomeCedente"), 30, QStringLiteral("Nome"), {}}},
            {750, 350},
            QStringLiteral("&Cadastros"),
            [this] {
                TRecordDialog::guarded([this] { contasExecute(); });
            }};
}

// Reopens the accounts dataset filtered to accounts with a boleto engine before the pick. The
// filter stays in place after the dialog closes.
std::optional<QString> TCobrancasWindows::BuscContCobr() {
    TDataSet& ds = m_rules.accounts();
    const BoundCondition c = cobrancas::accountCondition();
    ds.Close();
    ds.setFilter(c.condition, c.params);
    ds.Open();
    TPickDialog dialog(BuscContCobrConfig());
    return dialog.run();
}

// Opens the accounts only when they are closed, so an already open dataset keeps the filter it
// has.
void TCobrancasWindows::contasExecute() {
    TDataSet& ds = m_rules.accounts();
    if (!ds.Active())
        ds.Open();
    TRecordDialog dialog(EditRegContCobr());
    dialog.exec();
}

// As contasExecute, for the charges dataset and the charge dialog.
void TCobrancasWindows::chargeExecute() {
    TDataSet& ds = m_rules.charges();
    if (!ds.Active())
        ds.Open();
    TRecordDialog dialog(EditRegEntrCobr());
    dialog.exec();
}

// Opens the charge of a payment entry or creates one from it. The entry's key selects the rows; an
// unlinked entry filters on -1, which normally yields no rows, so a new charge is appended.
void TCobrancasWindows::chargeFromEntry(const EntryCharge& entry) {
    TDataSet& ds = m_rules.charges();
    const bool wasOpen = ds.Active();
    ds.Close();
    // The entry's own charge, or none (a new one is made below).
    const bool linked = !entry.chargeKey.isNull() && entry.chargeKey.toLongLong() > 0;
    ds.setFilter(QStringLiteral("ChaveBoleto = ?"),
                 {linked ? entry.chargeKey.toLongLong() : qint64(-1)});
    ds.Open();
    // Runs on every exit, including an exception from the dialog: an edit still pending is
    // cancelled, the filter is dropped, and the dataset reopens only if it was open before.
    const auto restore = qScopeGuard([&] {
        if (ds.State() != DataSetState::Browse)
            ds.Cancel();
        ds.Close();
        ds.setFilter(QString());
        if (wasOpen)
            ds.Open();
    });
    // The new charge is prefilled from the entry. When fillPayer finds no patient it returns false
    // and the payer stays empty, so chargeUpdateData asks for one on save.
    if (ds.IsEmpty()) {
        ds.Append();
        m_rules.fillPayer(ds, entry.patientCode);
        ds.setFieldValue(QStringLiteral("DataDoc"), entry.registered);
        ds.setFieldValue(QStringLiteral("ValorBoleto"), entry.charged.cents());
        // ValorPago stays null for an unpaid entry, rather than being set to zero.
        if (entry.paid.cents() > 0)
            ds.setFieldValue(QStringLiteral("ValorPago"), entry.paid.cents());
        ds.setFieldValue(QStringLiteral("DataVencimento"), entry.due);
        // An invalid paid-on date leaves DataPagamento unset.
        if (entry.paidOn.isValid())
            ds.setFieldValue(QStringLiteral("DataPagamento"), entry.paidOn);
    }
    TRecordDialog dialog(EditRegEntrCobr());
    dialog.exec();
}

// Opens the charge browse for all charges (empty `consulta`) or for one appointment's charges.
// Returns false when the patient check or the access control refuses, and true once the browse has
// closed.
bool TCobrancasWindows::abreCobrancas(const QString& consulta) {
    // The patient check runs only when its hook is set.
    if (patientsExist && !patientsExist()) {
        const QString question =
            consulta.isEmpty()
                ? QString::fromUtf8("É necessário cadastrar clientes antes de começar a controlar "
                                    "pagamentos! Deseja cadastrar clientes agora?")
                : QString::fromUtf8("É necessário cadastrar clientes antes de começar a controlar "
                                    "cobranças e pagamentos! Deseja cadastrar clientes agora?");
        // Registering patients is offered only when the hook exists. The browse is not opened in
        // either case.
        if (ExibeMensagem(question, mtConfirmation, mbYesNo) == mrYes && registerPatients)
            registerPatients();
        return false;
    }
    // Access is tested only when user control is active and an access object exists: a logoff
    // check, then the EmitCobrAgend permission, then the log line.
    if (m_access != nullptr && AccessControl::controlActive(m_access)) {
        if (!m_access->TestLogoff())
            return false;
        if (!m_access->itemAllowed(QStringLiteral("EmitCobrAgend"))) {
            m_access->UserNotAut();
            return false;
        }
        if (consulta.isEmpty())
            m_access->logAccess(QString::fromUtf8("Controle de Cobranças Bancárias"),
                                QString::fromUtf8("Movimentação/Cobranças"));
        else
            // The same lines as the payments window's EmitPag: from the booking window, for
            // the board's appointment, or with an empty board.
            m_access->writeLog((currentOpening
                                    ? openingLogLine(currentOpening())
                                    : QString::fromUtf8("Acessou o botão \"Emitir Boleto, Carnê ou "
                                                        "Recibo\" no \"Agendamento\"")) +
                                   QString::fromUtf8(" o usuário: ") +
                                   AccessControl::loginAndName(*m_access->currentUser()),
                               0);
    }
    TDataSet& accounts = m_rules.accounts();
    TDataSet& charges = m_rules.charges();
    const BoundCondition a = cobrancas::accountCondition();
    accounts.Close();
    accounts.setFilter(a.condition, a.params);
    accounts.Open();
    // No patient code is passed, so the list holds the appointment's charges, or every charge with
    // a document date.
    const BoundCondition c = cobrancas::chargeCondition(consulta, {});
    charges.Close();
    charges.setFilter(c.condition, c.params);
    charges.Open();
    TComponentes* controller = TComponentes::instance();
    // For an appointment, the browse control gets a filter on that appointment's charges that have
    // a client. A non-numeric `consulta` binds 0.
    if (controller != nullptr && !consulta.isEmpty()) {
        BuscWinControl& ctl = buscWinControl(*controller);
        ctl.FiltraCobrText = {QStringLiteral("BOL_CODCLIENTE IS NOT NULL AND BOL_CODCONSULTA = ?"),
                              {consulta.toLongLong()}};
    }
    // The browse hook wins when it is set. NewBuscWin receives the next window number after
    // WinAtivo.
    if (browseCharges)
        browseCharges();
    else if (controller != nullptr)
        NewBuscWin(charges, {}, {}, 1, QStringLiteral("Cobranca"), QString::fromUtf8("&Emissão"),
                   consulta.isEmpty(), false, false, false, 0, 1,
                   buscWinControl(*controller).WinAtivo + 1);
    // Leaving: the filters go and both tables close.
    if (controller != nullptr)
        buscWinControl(*controller).FiltraCobrText = {};
    // Reached once the browse call returns, so the filters last exactly as long as the browse.
    charges.Close();
    charges.clearFilter();
    accounts.Close();
    accounts.clearFilter();
    return true;
}

// The charge popup. The CobrOPC choice is read from GBDItem1; with no controller the choice is -1
// and nothing runs.
void TCobrancasWindows::emissao() {
    if (!GroupBoxDialog(QStringLiteral("CobrOPC")))
        return;
    const TComponentes* controller = TComponentes::instance();
    const int chosen = controller != nullptr ? controller->GBDItem1 : -1;
    switch (chosen) {
    case 0:
    case 1:
        // Choices 0 and 1 share one hook. Without it, 0 exports the grid in front and 1 opens the
        // table filter.
        if (exportOrFilter)
            exportOrFilter(chosen);
        else if (chosen == 0)
            ExportaGrid(gridInFront());
        else
            FiltrarTable();
        break;
    case 2:
        // A second dialog picks the issue kind; GBDItem1 is read again after it, so it now holds
        // that dialog's choice.
        if (GroupBoxDialog(QStringLiteral("EmitCobrOPC")) && controller != nullptr) {
            if (issue)
                issue(controller->GBDItem1);
            else
                emitirCobranca(controller->GBDItem1);
        }
        break;
    case 3:
        if (remittance)
            remittance();
        else
            gerarArquivoRemessa();
        break;
    case 4:
        if (applyReturn)
            applyReturn();
        else
            carregarArquivoRetorno();
        break;
    default:
        break;
    }
}

// The keys of the charges selected in the grid in front. The key column is the one whose header is
// the charge key's label; if several match, the last one is used. Keys are kept in selection
// order, without repeats or non-positive keys: rows 12, 12 and 15 give [12, 15].
QList<qint64> TCobrancasWindows::selectedCharges() const {
    QList<qint64> keys;
    if (const QTableView* grid = gridInFront();
        grid != nullptr && grid->model() != nullptr && grid->selectionModel() != nullptr) {
        const QAbstractItemModel& model = *grid->model();
        int keyColumn = -1;
        for (int c = 0; c < model.columnCount(); ++c)
            if (model.headerData(c, Qt::Horizontal).toString() ==
                QString::fromUtf8("Número do Registro da Cobrança"))
                keyColumn = c;
        if (keyColumn >= 0)
            for (const QModelIndex& row : grid->selectionModel()->selectedRows(keyColumn))
                if (const qint64 key = row.data().toLongLong(); key > 0 && !keys.contains(key))
                    keys << key;
    }
    const TDataSet& charges = m_rules.charges();
    // With no grid selection, the charges dataset's current record is used, provided the dataset
    // is open and not empty.
    if (keys.isEmpty() && charges.Active() && !charges.IsEmpty())
        keys << charges.FieldByName(QStringLiteral("ChaveBoleto")).toLongLong();
    return keys;
}

// The single account the charges share, or one the user picks. The IN list gets one placeholder
// per key, so callers pass a non-empty list. Charges without an account are left out of the count.
std::optional<qint64> TCobrancasWindows::accountOfCharges(const QList<qint64>& keys) {
    QStringList marks;
    QVariantList params;
    for (const qint64 key : keys) {
        marks << QStringLiteral("?");
        params << key;
    }
    QList<qint64> accounts;
    QSqlQuery q = m_dm.newQuery();
    if (m_dm.ProcessaSQL(q,
                         QStringLiteral("SELECT DISTINCT ChaveContaCorrente FROM COBRANCAS WHERE "
                                        "ChaveContaCorrente IS NOT NULL AND ChaveBoleto IN (%1)")
                             .arg(marks.join(QStringLiteral(", "))),
                         false, params))
        while (q.next())
            accounts << q.value(0).toLongLong();
    // One shared account is used without asking.
    if (accounts.size() == 1)
        return accounts.first();
    // Several accounts ask whether to pick one, and No abandons. When no charge has an account,
    // the pick list opens directly.
    if (accounts.size() > 1 &&
        ExibeMensagem(QString::fromUtf8("Para gerar múltiplos boletos em sequencia para "
                                        "impressão é preciso selecionar uma única conta "
                                        "bancária para emissão! Deseja selecioná-la agora?"),
                      mtConfirmation, mbYesNo) != mrYes)
        return std::nullopt;
    const std::optional<QString> chosen = BuscContCobr();
    if (!chosen)
        return std::nullopt;
    return chosen->toLongLong();
}

// Prints the selected charges as boleto kind `option` (0 to 3), or e-mails them for 4.
// Out-of-range options do nothing.
void TCobrancasWindows::emitirCobranca(int option) {
    if (option < 0 || option > 4)
        return;
    if (option == 4 && !sendBoletoMail) {
        ExibeMensagem(QString::fromUtf8("O envio de boletos por e-mail ainda não está disponível "
                                        "nesta versão."),
                      mtInformation, mbOK);
        return;
    }
    const QList<qint64> keys = selectedCharges();
    if (keys.isEmpty()) {
        MsgNotList();
        return;
    }
    const std::optional<qint64> account = accountOfCharges(keys);
    if (!account)
        return;
    // Only the chosen account's charges print in one run.
    QList<qint64> printed;
    // Keeps only the charges of the chosen account, one query per key: keys 12 (account 1) and 15
    // (account 2) with account 1 chosen give [12].
    for (const qint64 key : keys) {
        QSqlQuery q = m_dm.newQuery();
        if (m_dm.ProcessaSQL(q,
                             QStringLiteral("SELECT ChaveBoleto FROM COBRANCAS WHERE ChaveBoleto "
                                            "= ? AND ChaveContaCorrente = ?"),
                             false, {key, *account}) &&
            q.next())
            printed << key;
    }
    if (printed.isEmpty()) {
        ExibeMensagem(QString::fromUtf8("Nenhuma cobrança desta conta foi selecionada."),
                      mtInformation, mbOK);
        return;
    }
    if (option == 4)
        enviarBoletosPorEmail(printed);
    else
        printBoletos(m_dm, printed, boletoprint::Kind(option), loadDoc);
}

// E-mails one PDF per charge and then reports the count sent, the payers without a usable address,
// and the failures. The readiness hook, when set, can stop the whole run.
void TCobrancasWindows::enviarBoletosPorEmail(const QList<qint64>& keys) {
    if (!sendBoletoMail || (boletoMailReady && !boletoMailReady()))
        return;
    // The PDFs live in a private folder only until each message holds its copy.
    QTemporaryDir scratch;
    if (!scratch.isValid()) {
        ExibeMensagem(QString::fromUtf8("Não foi possível preparar os boletos para o envio."),
                      mtInformation, mbOK);
        return;
    }
    int sent = 0;
    QStringList withoutAddress;
    QStringList notSent;
    // A charge whose row cannot be read is reported by its key, since no payer name is known for
    // it.
    for (const qint64 key : keys) {
        QSqlQuery q = m_dm.newQuery();
        if (!m_dm.ProcessaSQL(q,
                              QStringLiteral("SELECT NomeSacado, EnderecoEmailSacado, "
                                             "ValorBoleto, DataVencimento, NumRegCobr FROM "
                                             "COBRANCAS WHERE ChaveBoleto = ?"),
                              false, {key}) ||
            !q.next()) {
            notSent << QString::number(key);
            continue;
        }
        BoletoMail mail;
        mail.name = q.value(0).toString().trimmed();
        mail.address = q.value(1).toString().trimmed();
        const Money value = Money::fromCents(q.value(2).toLongLong());
        const QDate due =
            m_dm.dialect().fromDatabase(q.value(3), schema::ColumnType::Date).toDate();
        // A charge with NumRegCobr of 0 or null counts as one installment.
        const int installments = qMax(1, q.value(4).toInt());
        // Releases the query before the PDF is written through the same data module.
        q.finish();
        // Only an address with an '@' and no line break is used; any other address lists the payer
        // under "without address".
        if (mail.address.isEmpty() || !mail.address.contains(QLatin1Char('@')) ||
            mail.address.contains(QLatin1Char('\n')) || mail.address.contains(QLatin1Char('\r'))) {
            withoutAddress << mail.name;
            continue;
        }
        // One file per charge key inside the temporary folder, which is deleted when this method
        // returns.
        mail.attachment = scratch.filePath(QStringLiteral("Boleto-%1.pdf").arg(key));
        QString why;
        if (!boletoprint::writeBoletoPdf(m_dm, key, mail.attachment, &why)) {
            notSent << mail.name + QStringLiteral(" (") + why + QLatin1Char(')');
            continue;
        }
        mail.subject = QString::fromUtf8("Boleto de cobrança");
        QString body = QString::fromUtf8("Prezado(a) %1,\n\nSegue em anexo ").arg(mail.name);
        // More than one installment is worded as a carnê, with the value as the total and the
        // first due date: three installments give "o carnê de 3 boletos ...".
        body += installments > 1
                    ? QString::fromUtf8("o carnê de %1 boletos no valor total de %2, com o "
                                        "primeiro vencimento em %3.")
                          .arg(installments)
                          .arg(BrFormat::money(value), BrFormat::date(due))
                    : QString::fromUtf8("o boleto no valor de %1, com vencimento em %2.")
                          .arg(BrFormat::money(value), BrFormat::date(due));
        mail.body = body + QString::fromUtf8("\n\nAtenciosamente.\n");
        if (sendBoletoMail(mail))
            ++sent;
        else
            notSent << mail.name;
    }
    // A warning is shown only when a send failed; payers without an address alone still give an
    // information message.
    ExibeMensagem(boletoMailSummary(sent, withoutAddress, notSent),
                  notSent.isEmpty() ? mtInformation : mtWarning, mbOK);
}

QString TCobrancasWindows::noIssuingAccountNotice() {
    return QString::fromUtf8("Nenhuma conta emissora de cobrança está cadastrada. Cadastre-a em "
                             "\"Conta Emissora de Cobrança\" antes de carregar o arquivo de "
                             "retorno.");
}

// The sent count always appears. For example, 2 sent and one payer without an address give two
// lines; each non-empty list adds its own line, ending with a period.
QString TCobrancasWindows::boletoMailSummary(int sent, const QStringList& withoutAddress,
                                             const QStringList& notSent) {
    QString text = QString::fromUtf8("Boletos enviados por e-mail: %1.").arg(sent);
    if (!withoutAddress.isEmpty())
        text += QString::fromUtf8("\nSem endereço de e-mail válido (não enviados): ") +
                withoutAddress.join(QStringLiteral(", ")) + QLatin1Char('.');
    if (!notSent.isEmpty())
        text += QString::fromUtf8("\nNão foi possível enviar: ") +
                notSent.join(QStringLiteral(", ")) + QLatin1Char('.');
    return text;
}

// Writes the remittance of the selected charges. The account is fixed before the layout and the
// file are asked for.
void TCobrancasWindows::gerarArquivoRemessa() {
    const QList<qint64> keys = selectedCharges();
    if (keys.isEmpty()) {
        MsgNotList();
        return;
    }
    const std::optional<qint64> account = accountOfCharges(keys);
    if (!account)
        return;
    if (!GroupBoxDialog(QStringLiteral("EmitArqRemessaOPC")))
        return;
    const TComponentes* controller = TComponentes::instance();
    // Choice 1 selects CNAB 240; any other choice, or a missing controller, selects CNAB 400.
    const boleto::CnabLayout layout = controller != nullptr && controller->GBDItem1 == 1
                                          ? boleto::CnabLayout::Cnab240
                                          : boleto::CnabLayout::Cnab400;
    FileRequest request;
    request.mode = FileRequest::Mode::Save;
    request.title = QStringLiteral("Salvar Arquivo de Remessa");
    request.fileName = QStringLiteral("remessa.rem");
    request.filter = QStringLiteral("Arquivo de Remessa|*.rem;*.REM");
    request.defaultSuffix = QStringLiteral("rem");
    const QString path = interaction().chooseFile(request);
    if (path.isEmpty())
        return;
    // The rules report a refusal or a failed write as a message; no message means the file was
    // written.
    if (const std::optional<QString> refused = m_rules.gerarRemessa(*account, keys, layout, path)) {
        ExibeMensagem(*refused, mtInformation, mbOK);
        return;
    }
    ExibeMensagem(QString::fromUtf8("O arquivo de remessa foi gravado em ") + path +
                      QStringLiteral("."),
                  mtInformation, mbOK);
}

// Applies a bank return file to one account's charges and shows the summary.
void TCobrancasWindows::carregarArquivoRetorno() {
    FileRequest request;
    request.mode = FileRequest::Mode::Open;
    request.title = QStringLiteral("Carregar Arquivo de Retorno");
    request.filter = QStringLiteral("Arquivo de Retorno|*.ret;*.RET;*.txt;*.TXT");
    const QString path = interaction().chooseFile(request);
    if (path.isEmpty())
        return;
    if (!QFileInfo::exists(path)) {
        ExibeMensagem(QStringLiteral("O arquivo ") + path + QString::fromUtf8(" não existe!"),
                      mtInformation, mbOK);
        return;
    }
    // The account the file belongs to: asked for when there is more than one.
    QList<qint64> accounts;
    QSqlQuery q = m_dm.newQuery();
    // Lists the accounts that pass the same condition as the pick list, using only its condition
    // text.
    if (m_dm.ProcessaSQL(q,
                         QStringLiteral("SELECT ChaveContaCorrente FROM CONTACOBR WHERE ") +
                             cobrancas::accountCondition().condition,
                         false))
        while (q.next())
            accounts << q.value(0).toLongLong();
    q.finish();
    if (accounts.isEmpty()) {
        // An empty list to pick from would only leave the user guessing.
        ExibeMensagem(noIssuingAccountNotice(), mtInformation, mbOK);
        return;
    }
    // A single account is used without asking; with several, the pick list decides.
    qint64 account = accounts.size() == 1 ? accounts.first() : -1;
    if (accounts.size() != 1) {
        const std::optional<QString> chosen = BuscContCobr();
        if (!chosen)
            return;
        account = chosen->toLongLong();
    }
    const cobrancas::ReturnOutcome outcome = m_rules.carregarRetorno(account, path);
    ExibeMensagem(cobrancas::returnSummary(outcome), mtInformation, mbOK);
    // Refreshes an open charge list so the charges updated by the file show their new state.
    if (m_rules.charges().Active())
        m_rules.charges().Refresh();
}

// The charge values dialog on the current charge; EditaCobranca handles the paid-date rule, the
// save, and the cancel.
bool TCobrancasWindows::valoresCobranca() {
    return m_rules.EditaCobranca([](TDataSet& ds) { return showCobrancaDialog(ds, {}); });
}

// Registers the charge actions and their handlers. `windows` is captured by reference, so it must
// outlive the controller's handlers. Each handler runs inside TRecordDialog::guarded.
void registerCobrancas(TComponentes& controller, TCobrancasWindows& windows) {
    controller.addAction(QStringLiteral("EmissCobr"),
                         QString::fromUtf8("Controle de Cobranças Bancárias"),
                         QString::fromUtf8("Emite Boletos, Carnês ou Recibos"));
    controller.setHandler(QStringLiteral("EmissCobr"), [&windows] {
        TRecordDialog::guarded([&windows] { windows.abreCobrancas({}); });
    });
    controller.addAction(QStringLiteral("EmitCobr"), QString(),
                         QString::fromUtf8("Emitir Boleto, Carnê ou Recibo"));
    // Opens the browse for the current appointment. Without the appointment hook, the empty code
    // opens every charge, as EmissCobr does.
    controller.setHandler(QStringLiteral("EmitCobr"), [&windows] {
        TRecordDialog::guarded([&windows] {
            windows.abreCobrancas(windows.currentAppointment ? windows.currentAppointment()
                                                             : QString());
        });
    });
    controller.addAction(QStringLiteral("EditRegContCobr"),
                         QString::fromUtf8("Cadastro de Contas Emissoras de Cobranças"));
    controller.setHandler(QStringLiteral("EditRegContCobr"), [&windows] {
        TRecordDialog::guarded([&windows] { windows.contasExecute(); });
    });
    // Only a handler is set for EditRegEntrCobr; no menu action is added for it here.
    controller.setHandler(QStringLiteral("EditRegEntrCobr"), [&windows] {
        TRecordDialog::guarded([&windows] { windows.chargeExecute(); });
    });
    // The browse window's charge values (its third button and a double click).
    controller.setHandler(QStringLiteral("ChargeValues"), [&windows] {
        TRecordDialog::guarded([&windows] { windows.valoresCobranca(); });
    });
    // The browse window's "&Emissão" button in charge mode.
    controller.setHandler(QStringLiteral("PopupMenuCobr"), [&windows] {
        TRecordDialog::guarded([&windows] { windows.emissao(); });
    });
}
