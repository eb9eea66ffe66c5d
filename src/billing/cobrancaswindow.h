#pragma once

#include "billing/pagamentos.h"
#include "core/money.h"
#include "registers/pickdialogs.h"
#include "registers/recorddialog.h"

#include <QDate>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

class AccessControl;
class QComboBox;
class TCobrancas;
class TComponentes;
class TDM;
namespace report {
struct ReportDoc;
}

// The windows of the bank charge registers: the account dialog EditRegContCobr, the charge
// dialog EditRegEntrCobr, the account pick list BuscContCobr and the charge list opened by
// EmissCobr and EmitCobr (the browse window in charge mode, its "&Emissão" choice CobrOPC).
class TCobrancasWindows {
public:
    TCobrancasWindows(TDM& dm, AccessControl* access, TCobrancas& rules);
    TCobrancasWindows(const TCobrancasWindows&) = delete;
    TCobrancasWindows& operator=(const TCobrancasWindows&) = delete;

    RecordDialogConfig EditRegContCobr();
    RecordDialogConfig EditRegEntrCobr();
    PickDialogConfig BuscContCobrConfig();

    // ---- Hooks
    // Patients are registered (the charge list needs one); registers them when asked to.
    std::function<bool()> patientsExist;
    std::function<void()> registerPatients;
    // The bank-file and issuing operations of "CobrOPC" and "EmitCobrOPC" (option index);
    // not offered while unset.
    std::function<void(int layout)> issue;
    std::function<void()> remittance;
    std::function<void()> applyReturn;
    // LoadDoc of the boletos (the program's DocController when unset).
    std::function<bool(report::ReportDoc& doc, bool editable)> loadDoc;
    // "Enviar Boleto por E-mail": one message to the payer with the charge's boleto PDF. True
    // when it went out or waits in the outbox. Unset: the option says it is not available.
    struct BoletoMail {
        QString address;
        QString name;
        QString subject;
        QString body;
        QString attachment;
    };
    std::function<bool(const BoletoMail&)> sendBoletoMail;
    // Asked once before a batch of boleto e-mails: false (after telling why) sends nothing.
    std::function<bool()> boletoMailReady;
    // Export or filter of the charge list (BotaoGrid).
    std::function<void(int option)> exportOrFilter;
    // The browse window over the charges (NewBuscWin in charge mode).
    std::function<void()> browseCharges;
    // The appointment (AGE_CONTROLE) selected on the board or in the booking or consultations
    // window, for EmitCobr; empty for none.
    std::function<QString()> currentAppointment;
    // Where EmitCobr was opened from, for its access line (the booking window's line when
    // unset).
    std::function<PaymentsOpening()> currentOpening;

    // EmissCobr (every patient) and EmitCobr (the appointment `consulta`): the checks, the
    // access line, the lists' filters, the browse window; the filters removed afterwards.
    // False when refused.
    bool abreCobrancas(const QString& consulta);
    // "&Emissão": the choice CobrOPC and what it leads to.
    void emissao();
    // The "Cobrança" dialog on the current charge (ChargeValues); false when cancelled.
    bool valoresCobranca();
    // The account pick list; the chosen key, nothing when cancelled.
    std::optional<QString> BuscContCobr();
    // The account register's dialog / the current charge's dialog.
    void contasExecute();
    void chargeExecute();

    // The bank-charge button of the payments window: "Registro de Cobrança" on the entry's
    // charge, or on a new charge filled from the entry and its patient (saved, it takes the
    // entry as its first installment). The charge list is left as it was found.
    struct EntryCharge {
        QString patientCode;
        QVariant chargeKey; // the entry's ChaveCobr
        QDate registered;   // DataCobr
        Money charged;      // ValorCobr
        Money paid;         // ValorPago
        QDate due;          // DataVenc
        QDate paidOn;       // DataPagto
    };
    void chargeFromEntry(const EntryCharge& entry);

    // "Emitir Cobrança" with option `option` of "EmitCobrOPC": the selected charges of one
    // account (the question and the account pick when they belong to several) printed with
    // the chosen layout. "Enviar Boleto por E-mail" is not offered yet (a message says so).
    void emitirCobranca(int option);
    // The boletos of `keys` each mailed to its payer (sendBoletoMail), then a summary: how many
    // went, whose address is missing or invalid, which could not go.
    void enviarBoletosPorEmail(const QList<qint64>& keys);
    static QString noIssuingAccountNotice();
    static QString boletoMailSummary(int sent, const QStringList& withoutAddress,
                                     const QStringList& notSent);
    // The selected charges' account: theirs when they share one, else the one picked after
    // the question; nothing when cancelled or none is chosen.
    std::optional<qint64> accountOfCharges(const QList<qint64>& keys);

    // "Gerar Arquivo de Remessa": the selected charges of one account, the layout
    // (EmitArqRemessaOPC), the file; the result told.
    void gerarArquivoRemessa();
    // "Carregar Arquivo de Retorno": the file, the account, the titles applied; the closing
    // summary names what was not applied.
    void carregarArquivoRetorno();
    // The charges selected in the list in front (their keys); the current charge when none is.
    QList<qint64> selectedCharges() const;

    // The carteira box follows the bank: its list, whether other text may be typed, its length.
    static void applyCarteira(QComboBox& carteira, int bcIndex);

private:
    TDM& m_dm;
    AccessControl* m_access;
    TCobrancas& m_rules;
};

// Attaches EmissCobr, EmitCobr (the charges of the selected appointment), EditRegEntrCobr (the
// browse window's register button), PopupMenuCobr (its "&Emissão" button) and EditRegContCobr to
// the controller.
void registerCobrancas(TComponentes& controller, TCobrancasWindows& windows);
