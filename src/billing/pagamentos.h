#pragma once

#include "core/money.h"
#include "data/dataset.h"

#include <QColor>
#include <QDate>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <optional>

class AccessControl;
class TDM;

// ---- What an entry is worth to the window

// The status of a payment entry, never stored: paid when the charge is covered, else pending,
// with nothing or part of it paid. An empty paid value is nothing paid.
enum class PaymentStatus { Paid, Unpaid, Partial };
PaymentStatus paymentStatus(Money charged, Money paid);
// A Money column's value (whole cents; empty is zero).
Money moneyOf(const QVariant& value);
// The row colour of the grid for a status; sky blue for a selected row while several are.
QColor statusColor(PaymentStatus status);
QColor multiSelectionColor();

// Which commands of the window are available.
struct PaymentButtons {
    bool novo = false;
    bool gravar = false;
    bool cancelar = false;
    bool excluir = false;
    bool recor = false;
    bool criarRecor = false;
    bool pago = false;
    bool pend = false;
    bool parc = false;
    bool gcobr = false;
    bool exportar = false;
    bool print = false;
};
// The states follow the entry dataset's state, its rows, the current entry and two rights.
PaymentButtons paymentButtons(DataSetState state, int rows, Money charged, Money paid,
                              bool mayControlPayments, bool mayIssueCharges);

// ---- The list's condition

struct PaymentFilter {
    bool paidTab = false;
    int month = 0; // 0: every month; 1..12
    int year = 0;
    QString professional; // the professional tab's name, or empty for "T&odos"
    QString clientCode;   // the client filter's patient, or empty
};
struct BoundCondition {
    QString condition;
    QVariantList params;
};
// The condition of the window's list: status, then a registration or due date in the month
// (of the year) or the year, then the professional's patients and the patient. Each date is
// taken whole, its month with its own year, as ranges the date indexes serve.
BoundCondition paymentCondition(const PaymentFilter& filter);

// ---- Dates and splits

// The registration date of a new entry: today in the selected year; 29 February of a year
// that has none becomes the 28th.
QDate dateInYear(const QDate& today, int year);

struct Installment {
    Money value;
    QDate due;
};
// `total` in `n` parts that add up to it exactly (leftover cents on the first parts), due one
// period apart from `firstDue` (period codes of RetornaDataPeriodo). Empty when n < 1.
QList<Installment> installments(Money total, int n, int period, const QDate& firstDue);

// ---- The entry dataset and the commands on it

namespace recorrente {
// What the "Cobrança Recorrente" dialog asks.
struct SeriesValues {
    int period = 3; // RetornaDataPeriodo's code; monthly
    int count = 1;  // "Emissões"
    Money value;
    QDate registration;
    QDate firstDue;
};
} // namespace recorrente

// What "&Imprimir" prints for an entry.
struct PaymentPrint {
    enum class Kind { Boleto, Receipt, Carne };
    qint64 key = -1;
    Kind kind = Kind::Receipt;
    bool editable = false;
    qint64 chargeKey = -1; // the bank charge of Boleto
};

// A patient picked for a charge.
struct PaymentPatient {
    QString code;
    QString name;
};

// Where the payments window is opened from, for the access line and the mode.
struct PaymentsOpening {
    enum class From { Menu, Booking, Board, EmptyBoard };
    From from = From::Menu;
    // Appointment mode: the appointment's AGE_CONTROLE, patient, date and professional.
    QString consulta;
    PaymentPatient patient;
    QString date;
    QString professional;
};
// The access line of an opening (without the user's part): the menu item, the booking
// window's button, the board's appointment or the empty board's item.
QString openingLogLine(const PaymentsOpening& opening);

// The payments of the window: the data module's dataset QryPgm over PAGAMENTOS, its rules, the
// list's filter and the window's commands. Every question goes through the interaction
// service; what needs a window (patient and form pick lists, the "Cobrança" dialog) comes
// through the hooks.
class TPagamentos {
public:
    // `access` may be null: user control is then off (no log lines).
    TPagamentos(TDM& dm, AccessControl* access);
    TPagamentos(const TPagamentos&) = delete;
    TPagamentos& operator=(const TPagamentos&) = delete;

    // Creates QryPgm (once) and sets its labels and hooks.
    void install();
    TDataSet& QryPgm() const { return *m_ds; }
    TDM& dm() const { return m_dm; }

    // ---- Hooks
    // Picks one patient starting at `current`; nothing when cancelled.
    std::function<std::optional<PaymentPatient>(const QString& current)> pickPatient;
    // Picks several patients (the browse window's multi-select) starting at `current`; the
    // codes in order, the first being the current one; nothing when cancelled.
    std::function<std::optional<QStringList>(const QString& current)> pickPatients;
    // The "Cobrança" dialog on the current entry (put into editing): true on OK.
    std::function<bool(TDataSet& ds)> showCobranca;
    // The payment-form pick list: the chosen code, nothing when cancelled.
    std::function<std::optional<QString>()> chooseForm;
    // SelFPagtoPagtos: the form of the current entry picked after the form message.
    std::function<void()> selectForm;
    // The payment forms' names by code (the lookup NomeFPagto); empty while unknown.
    std::function<QHash<QString, QString>()> formNames;
    // "Cobrança Recorrente": the confirmed values, nothing when cancelled. `base` is the date a
    // change of period counts from.
    std::function<std::optional<recorrente::SeriesValues>(const recorrente::SeriesValues& defaults,
                                                          const QDate& base)>
        showRecorrente;
    // The date the selected payments were informed to the Receita Saúde, between `earliest`
    // and today (today shown first); nothing when cancelled.
    std::function<std::optional<QDate>(const QDate& earliest)> chooseInformDate;
    // "Lista Vazia": the dialog was asked for with no entry.
    std::function<void()> listEmpty;
    // Commit and notify the other workstations (after a save or a delete).
    std::function<void()> RedeGravaDados;

    // ---- Opening
    // The main window's "Clientes" is enabled (the user may register patients).
    std::function<bool()> clientesAllowed;
    // Registers patients: the patient register, or the booking window's new patient.
    std::function<void()> registerPatients;
    // The user holds the right of "Controle de Pagamentos" / "Emissão de Cobranças"; by
    // default the access control's rights.
    std::function<bool()> mayControlPayments;
    std::function<bool()> mayIssueCharges;
    // ExibeWinPagtos: the window, in appointment mode for a non-empty `consulta`.
    std::function<void(const QString& consulta)> showWindow;
    // MsgTBAgend: the board has no appointment.
    std::function<void()> emptyBoard;

    // CtrlPag and EmitPag: the patient check, the user check and right, the access line,
    // then the window (or the empty board's notice). False when nothing was shown.
    bool abrePagamentos(const PaymentsOpening& opening);
    bool controlAllowed() const;
    // "Recibos do Receita Saúde": the user check, the right of the payment control and the
    // access line; false when refused.
    bool receitaSaudeAllowed();
    bool chargesAllowed() const;
    // The bank-charge button's checks and access line; false when refused.
    bool bankChargeAllowed();

    // ---- Reading for the window
    // The professional tabs: each professional's name, trimmed, once.
    QStringList professionalTabs();
    // The payment forms, code and name, by name.
    QList<std::pair<QString, QString>> paymentForms();
    QString patientName(const QString& code);
    QString professionalName(const QString& code);
    // The window closed: its state goes.
    void clearWindowState();

    // ---- Window state
    // The year of the year selector; the appointment (AGE_CONTROLE) of appointment mode.
    int year = 0;
    QString consulta;
    // The appointment's patient in appointment mode.
    PaymentPatient consultaPatient;
    // Keys of the rows ticked or selected in the grid.
    QSet<qint64> selected;
    // The codes of a multi-patient pick while it is under way.
    QStringList CodList;

    // The list for `filter`: the dataset opened on it, staying on the entry of `keepKey`.
    void FiltraPagtos(const PaymentFilter& filter, std::optional<qint64> keepKey = {});
    qint64 currentKey() const;
    QString lookupFormName(const QVariant& code) const;

    // ---- Rules of the dataset (also called by the hooks)
    void newRecord(TDataSet& ds);
    void beforePost(TDataSet& ds);
    // Update data: the paid date and the form message.
    void updateData(TDataSet& ds);

    // ---- Commands (false when nothing was done)
    // "SelMCli" and the browse window: one patient, or the picked patients that still exist
    // in the pick's order (CodList holds every picked code); nothing when cancelled.
    std::optional<QList<PaymentPatient>> choosePatients(const QString& current);
    // The grid's patient cell: the current entry takes the (first) picked patient.
    bool pickEntryPatient();
    // The grid's form drop-down: the current entry takes the form `code`.
    bool setEntryForm(const QString& code);
    // "&Novo": one entry, or one per picked patient (same values) in one unit.
    bool novo();
    // "&Gravar", "&Cancelar".
    void gravar();
    void cancelar();
    // "&Excluir": the current entry, or every selected one after "SelRegCli".
    bool excluir();
    // "&Definir como pago", "Definir co&mo pendente": the current or selected entries.
    bool definirPago();
    bool definirPendente();
    // "Pago parcia&lmente": the "Cobrança" dialog on the current entry.
    bool pagoParcial();
    // WinPagtosBtnRecorClick: "Tornar &recorrente" adds installments after the current or
    // selected entries; "Criar cobrança recorrente" creates a series for each picked patient.
    // One unit each; nothing is stored when anything fails.
    bool tornarRecorrente();
    bool criarRecorrente();
    // "Informar ao Receita Saúde..." and "Desmarcar Receita Saúde" on the current or selected
    // entries; one unit each.
    bool informarReceitaSaude();
    bool desmarcarReceitaSaude();
    // WinPagtosBtnPrintClick's choice for the current entry: "PrintOPCPagtoCobr" when its bank
    // charge exists, else "PrintOPCPagto"; nothing when cancelled or when the entry is not
    // saved yet (the message shown).
    std::optional<PaymentPrint> imprimir();
    // EditaCobranca on the entry dataset: the dialog, then its rules on OK.
    bool EditaCobranca();

    // The keys the multi-row commands act on: the current one when none is selected.
    QList<qint64> targetKeys();
    // The same after "SelRegCli" when two or more are selected (option 0: the current one
    // alone); nothing when the list is cancelled.
    std::optional<QList<qint64>> chooseTargetKeys();

private:
    bool userControlActive() const;
    // Ends a unit of the commands; the engine's refusal as a DataError.
    void commitOrThrow(Transaction& tr);
    // TestLogoff and the right of the payment control (UserNotAut when refused).
    bool userMayControl();
    QString userSuffix() const;
    void writeLog(const QString& text, int level, const QString& patientCode = {});
    // The status commands' shared part: edits every target entry in one unit.
    bool setStatus(bool paid);
    // Deletes the entries of `keys` and their bank charges in one unit.
    void deleteEntries(const QList<qint64>& keys);
    // The "Cobrança" dialog and its rules; on OK the same charge is stored for `copies` too,
    // in the same unit.
    bool editCharge(const QList<PaymentPatient>& copies);
    // A failed unit: the list read again, the error passed on.
    void afterFailure();
    // Runs `work` (one transaction of several rows) with its log lines held until it is
    // committed; then the lines and the network notice. A failure undoes the dataset's editing
    // and is passed on, with no line written.
    void runBatch(const std::function<void()>& work);
    // The paid-date rule of a post and of the dialog.
    static void paidDateRule(TDataSet& ds);

    TDM& m_dm;
    AccessControl* m_access;
    TDataSet* m_ds = nullptr;
    PaymentFilter m_filter;
    // While a unit of several posts runs: their log lines, written after its commit.
    bool m_batch = false;
    QList<std::pair<QString, QString>> m_batchLogs; // line, patient
    // The patient of the entry being deleted, for its log line.
    QString m_pendingPatient;
    // The delete under way: the bank charge to remove with it, and its log line.
    bool m_deleteCharge = false;
    QString m_pendingLog;
};
