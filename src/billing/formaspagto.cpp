/*
 * Builds the windows of the payment-form register over the TBFPagto dataset owned by
 * TFormaPagtoRules: the pick list, its record dialog and the menu handlers. FormaPagtoExecute
 * checks access, opens the dataset and shows the pick list. The list's buttons open the record
 * dialog on the chosen row (CadastrosClick) or run the grid export. DockFPgtoExecute and
 * SelFPagtoPagtos write the picked code into the payments window's query through the QryPgm hook,
 * or clear it when nothing is picked. registerFormasPagto attaches both handlers to the
 * controller, each run inside TRecordDialog::guarded.
 */
#include "billing/formaspagto.h"

#include "access/accesscontrol.h"
#include "billing/billingdialogs.h"
#include "billing/formapagtorules.h"
#include "core/listcomp.h"
#include "data/base.h"
#include "data/dataset.h"

#include <QTableView>
#include <QToolButton>

#include <memory>

namespace {

const QString kCode = QStringLiteral("CODIGO");
const QString kItem = QStringLiteral("Formas de Pagamento");
const QString kAction = QStringLiteral("FormaPagto");

// Shorthand for a record-dialog edit field. Field names are Latin-1 and labels UTF-8, because
// labels carry accents.
RecordField F(const char* field, int width, const char* label, bool readOnly = false) {
    return RecordField::edit(QString::fromLatin1(field), width, QString::fromUtf8(label), readOnly);
}

} // namespace

TFormasPagto::TFormasPagto(TDM& dm, AccessControl* access, TFormaPagtoRules& rules)
    : m_dm(dm)
    , m_access(access)
    , m_rules(rules) {
}

// The list returns the CODIGO of the chosen row. Its "&Cadastros" button opens the record dialog
// on the dataset's current record.
PickDialogConfig TFormasPagto::BuscFormPagtoConfig() {
    return {QStringLiteral("BuscFormPagto"),
            QStringLiteral("Formas de Pagamento"),
            &m_rules.TBFPagto(),
            kCode,
            {{kCode, 6, QString::fromUtf8("Código"), {}},
             {QStringLiteral("NOME"), 30, QStringLiteral("Nome"), {}}},
            {750, 350},
            QStringLiteral("&Cadastros"),
            [this] {
                TRecordDialog::guarded([this] { CadastrosClick(); });
            }};
}

PickModelOptions TFormasPagto::BuscFormPagtoOptions() {
    PickModelOptions options;
    options.userButton2 = QString::fromUtf8("&Relatórios");
    // A BotaoGrid set on this object wins over BotaoGridHook(); when both are empty, "&Relatórios"
    // is shown without an action.
    const std::function<void()> botaoGrid = BotaoGrid ? BotaoGrid : BotaoGridHook();
    // Without an export command the button waits for one.
    if (botaoGrid)
        options.userAction2 = [botaoGrid] {
            TRecordDialog::guarded(botaoGrid);
        };
    return options;
}

std::optional<QString> TFormasPagto::BuscFormPagto() {
    PickDialogConfig config = BuscFormPagtoConfig();
    // The record dialog opens on the form chosen in the list.
    auto grid = std::make_shared<QTableView*>(nullptr);
    config.userAction = [this, grid] {
        TRecordDialog::guarded([this, grid] {
            TDataSet& ds = m_rules.TBFPagto();
            if (*grid != nullptr && (*grid)->currentIndex().isValid())
                ds.MoveTo((*grid)->currentIndex().row());
            CadastrosClick();
        });
    };
    TPickDialog dialog(config, BuscFormPagtoOptions());
    *grid = dialog.grid();
    return dialog.run();
}

RecordDialogConfig TFormasPagto::EditFormPagtoReg() {
    RecordDialogConfig c;
    c.name = QStringLiteral("EditFormPagtoReg");
    c.title = QStringLiteral("Cadastro de Formas de Pagamento");
    c.dataSet = &m_rules.TBFPagto();
    c.size = QSize(370, 550);
    c.buttons = {NavButton::First, NavButton::Prior,  NavButton::Next,
                 NavButton::Last,  NavButton::Insert, NavButton::Delete,
                 NavButton::Post,  NavButton::Cancel, NavButton::Search};
    c.fields << F("CODIGO", 6, "Código", true) << F("NOME", 30, "Nome")
             << F("INDICE_R", 10, "Acréscimo") << F("INDICE_M", 10, "Índice de Reajuste")
             << F("ARRED_SN", 6, "Arredondar Valor?") << F("ARREDOND", 15, "Somar Centavos");
    // Each editor is chosen by field name: percent and index number formats, and the stored texts
    // from TFormaPagtoRules for the two drop-downs.
    c.editors.insert(QStringLiteral("INDICE_R"), [](TRecordDialog& d, const RecordField& f) {
        return numberEditor(d, f, NumberFormat::percent());
    });
    c.editors.insert(QStringLiteral("INDICE_M"), [](TRecordDialog& d, const RecordField& f) {
        return numberEditor(d, f, NumberFormat::index());
    });
    c.editors.insert(QStringLiteral("ARRED_SN"), [](TRecordDialog& d, const RecordField& f) {
        // Shows "Sim"/"Não" but stores TFormaPagtoRules::yes()/no().
        return comboEditor(d, f,
                           {{QStringLiteral("Sim"), TFormaPagtoRules::yes()},
                            {QString::fromUtf8("Não"), TFormaPagtoRules::no()}});
    });
    c.editors.insert(QStringLiteral("ARREDOND"), [](TRecordDialog& d, const RecordField& f) {
        return textComboEditor(
            d, f, {TFormaPagtoRules::firstInstalment(), TFormaPagtoRules::lastInstalment()}, false);
    });
    // Returning true lets the save go on after the surcharge rule is applied.
    c.updateData = [](TDataSet& ds) {
        TFormaPagtoRules::DsTBFPagtoUpdateData(ds);
        return true;
    };
    c.initDialog = [this](TRecordDialog& dialog) {
        EditRegEntrCobrCBXDLLInitDialog(dialog);
        // A form still used by payment entries is deleted only after the user saw how many.
        QToolButton* del = dialog.navButton(NavButton::Delete);
        // A null slot removes every connection from clicked to the dialog, so the confirmDelete
        // path below is the only delete.
        QObject::disconnect(del, &QToolButton::clicked, &dialog, nullptr);
        QObject::connect(del, &QToolButton::clicked, &dialog, [this, &dialog] {
            TDataSet& ds = dialog.dataSet();
            TRecordDialog::guarded([&] {
                // Nothing is deleted while a record is being edited or inserted, or when the table
                // is empty.
                if (ds.State() != DataSetState::Browse || ds.IsEmpty())
                    return;
                if (!m_rules.confirmDelete(ds))
                    return;
                ds.Delete();
            });
            // Runs whether the delete happened, was refused or threw, so the fields show the
            // record now current.
            dialog.loadRecord();
        });
    };
    return c;
}

bool TFormasPagto::mayEdit() {
    // Without access control every user may edit.
    if (m_access == nullptr || m_access->itemAllowed(kAction))
        return true;
    m_access->UserNotAut();
    return false;
}

void TFormasPagto::CadastrosClick() {
    if (!mayEdit())
        return;
    TDataSet& ds = m_rules.TBFPagto();
    // The dataset is left as found: it is closed again only if it was closed before the dialog.
    const bool wasOpen = ds.Active();
    ds.Open();
    TRecordDialog dialog(EditFormPagtoReg());
    dialog.exec();
    if (!wasOpen)
        ds.Close();
}

void TFormasPagto::FormaPagtoExecute() {
    // Logoff test, permission, then the access line, in that order; without access control none of
    // them runs.
    if (m_access != nullptr) {
        if (!m_access->TestLogoff())
            return;
        if (!m_access->itemAllowed(kAction)) {
            m_access->UserNotAut();
            return;
        }
        m_access->logAccess(kItem, QString::fromUtf8("Secretaria/Cobranças"));
    }
    TDataSet& ds = m_rules.TBFPagto();
    ds.Open();
    BuscFormPagto();
    // Closed once the list returns; the chosen key is not used here.
    ds.Close();
}

bool TFormasPagto::DockFPgtoExecute() {
    const std::optional<QString> code = BuscFormPagto();
    // A cancelled pick or an empty key returns false, so SelFPagtoPagtos clears the entry's form
    // instead.
    if (!code || code->isEmpty())
        return false;
    // The payments window's query; until it exists there is no entry to write into.
    if (TDataSet* qry = QryPgm ? QryPgm() : nullptr; qry != nullptr && qry->Active()) {
        if (qry->State() == DataSetState::Browse)
            qry->Edit();
        qry->setFieldValue(QStringLiteral("CodFPagto"), *code);
    }
    return true;
}

void TFormasPagto::SelFPagtoPagtos() {
    // Example: the user picks code 4, it is written and nothing else happens. If the user cancels,
    // CodFPagto is set to null, but only on an open query that has a record.
    if (DockFPgtoExecute())
        return;
    TDataSet* qry = QryPgm ? QryPgm() : nullptr;
    if (qry == nullptr || !qry->Active() || qry->IsEmpty())
        return;
    if (qry->State() == DataSetState::Browse)
        qry->Edit();
    qry->setFieldValue(QStringLiteral("CodFPagto"), QVariant());
}

void registerFormasPagto(TComponentes& controller, TFormasPagto& forms) {
    // The handlers hold `forms` by reference, so it must outlive the controller's handlers.
    controller.setHandler(QStringLiteral("FormaPagto"), [&forms] {
        TRecordDialog::guarded([&forms] { forms.FormaPagtoExecute(); });
    });
    controller.addAction(QStringLiteral("SelFPagtoPagtos"),
                         QStringLiteral("Selecionar Forma de Pagamento"), {},
                         QStringLiteral("Registros"));
    controller.setHandler(QStringLiteral("SelFPagtoPagtos"), [&forms] {
        TRecordDialog::guarded([&forms] { forms.SelFPagtoPagtos(); });
    });
}
