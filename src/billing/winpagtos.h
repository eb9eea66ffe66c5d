#pragma once

#include "billing/boletoprint.h"

#include "billing/pagamentos.h"

#include <QAbstractTableModel>
#include <QDialog>
#include <QHash>
#include <QPointer>

#include <functional>
#include <optional>

class QAction;
class QCheckBox;
class QLabel;
class QMenu;
class QPushButton;
class QSpinBox;
class QTabBar;
class QTableView;
class TComponentes;
class TDM;
namespace report {
struct ReportDoc;
}

// The grid face of the payment entries: the tick column "Selecionar?", the shown columns,
// the payment form's name, and the row colours of the entries' status. Rows not read yet are
// asked of the dataset (never read while painting).
class PaymentsGridModel : public QAbstractTableModel {
    Q_OBJECT

public:
    PaymentsGridModel(TPagamentos& pag, QObject* parent = nullptr);

    struct Column {
        QString field;
        int width; // characters
        QString title;
    };
    static const QList<Column>& columns();
    // The payment form's column: a drop-down over the forms' names edits the entry's code.
    static constexpr int FormColumn = 7;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // The payment forms by code (the lookup's table), read when the window opens.
    QHash<QString, QString> forms;
    // The selection changed (ticks or rows): the states and colours follow.
    void selectionChanged();
    // The current row moved: the row header's marker follows.
    void currentRowChanged();

private:
    TPagamentos& m_pag;
    int m_markedRow = -1;
};

// What the window needs from the rest of the program. Each is optional.
struct PaymentsWindowHooks {
    // The main window's board date's year (0 without a board date).
    std::function<int()> boardYear;
    // The client filter's pick of one patient starting at `current`.
    std::function<std::optional<PaymentPatient>(const QString& current)> pickFilterPatient;
    // "Formas de Pagamento": the payment-form pick list.
    std::function<void()> showForms;
    // The grid's corner button (export or filter) and "E&xportar".
    std::function<void(QTableView*)> botaoGrid;
    std::function<void(QTableView*)> exportGrid;
    // LoadDoc of a receipt or carnê (editable: the designer); the program's DocController by
    // default.
    std::function<bool(report::ReportDoc& doc, bool editable)> loadDoc;
    // The boleto of a bank charge; printBoletos with the "Boleto" layout unless replaced.
    std::function<bool(qint64 chargeKey)> printBoleto;
    // "Co&brança Bancária": the charge dialog for the current entry (after the right's check).
    std::function<void()> bankCharge;
};

// The boletos of charges `keys` (one per installment) with layout `kind` through LoadDoc
// (`loadDoc`, else the program's DocController), to the print destination or, with
// `editable`, into the designer. Charges that cannot be printed are named in a message; false
// when nothing was printed.
bool printBoletos(TDM& dm, const QList<qint64>& keys, boletoprint::Kind kind,
                  const std::function<bool(report::ReportDoc&, bool)>& loadDoc = {},
                  bool editable = false);

// The receipt or carnê of `request` through LoadDoc: the entry (or its series) read, the
// clinic's data, the client's code line and the logo (none when missing or unreadable).
bool printPayment(TDM& dm, const PaymentPrint& request,
                  const std::function<bool(report::ReportDoc&, bool)>& loadDoc);

// The payments window "Controle de Pagamentos", built each time it is opened.
class TWinPagtos : public QDialog {
    Q_OBJECT

public:
    TWinPagtos(TPagamentos& pag, const PaymentsWindowHooks& hooks, QWidget* parent = nullptr);
    ~TWinPagtos() override;

    // FiltraPagtos from the window's tabs, year and client filter.
    void FiltraPagtos();
    PaymentFilter currentFilter() const;
    // Button and popup item states, and the label over the grid.
    void updateStates();

    QTabBar* WinPagtoPCDown = nullptr;
    QTabBar* WinPagtoPCPagPend = nullptr;
    QTabBar* WinPagtoPCMeses = nullptr;
    QWidget* WinPagtosPanelTop = nullptr;
    QWidget* WinPagtosPanelRight = nullptr;
    QWidget* WinPagtosPanelDown = nullptr;
    QLabel* WinPagtosNomCli = nullptr;
    QCheckBox* WinPagtosCBFiltrCli = nullptr;
    QSpinBox* WinPagtosSEAno = nullptr;
    QTableView* WinPagtosDBGrid = nullptr;
    QPushButton* WinPagtosBtnNovo = nullptr;
    QPushButton* WinPagtosBtnGravar = nullptr;
    QPushButton* WinPagtosBtnCancelar = nullptr;
    QPushButton* WinPagtosBtnExcluir = nullptr;
    QPushButton* WinPagtosBtnRecor = nullptr;
    QPushButton* WinPagtosBtnCriarRecor = nullptr;
    QPushButton* WinPagtosBtnPago = nullptr;
    QPushButton* WinPagtosBtnPend = nullptr;
    QPushButton* WinPagtosBtnPagParc = nullptr;
    QPushButton* WinPagtosBtnGCobr = nullptr;
    QPushButton* WinPagtosBtnExp = nullptr;
    QPushButton* WinPagtosBtnPrint = nullptr;
    QMenu* PopupMenuPag = nullptr;
    PaymentsGridModel* model() const { return m_model; }

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildTabs();
    void buildTopPanel(QWidget* parent);
    void buildRightPanel(QWidget* parent);
    void buildBottomPanel(QWidget* parent);
    void buildGrid(QWidget* parent);
    void buildPopup();
    QPushButton* rightButton(const QString& name, const QString& caption, const QString& hint,
                             int index);
    // Runs a command, showing its errors; the list and the states follow.
    void run(const std::function<void()>& work);
    void syncSelection();
    void clientFilterClicked(bool checked);
    void pickEntryPatient();
    void WinPagtosBtnRecorClick(QObject* sender);
    void WinPagtosBtnPrintClick();
    void WinPagtosBtnGCobrClick();

    TPagamentos& m_pag;
    PaymentsWindowHooks m_hooks;
    PaymentsGridModel* m_model = nullptr;
    QString m_filterCode;
    QHash<QPushButton*, QAction*> m_items;
    QAction* m_informRS = nullptr;
    QAction* m_unmarkRS = nullptr;
    bool m_filtered = false;
};

// The "Cobrança" dialog on the current row of `ds` (put into editing): the typed values are
// written into the row, which is not posted; true on OK. `forms`: code and name of each
// payment form; an empty list leaves the form out (bank charges).
bool showCobrancaDialog(TDataSet& ds, const QList<std::pair<QString, QString>>& forms,
                        QWidget* parent = nullptr);

// The entry points of the payments, as the program wires them.
struct PaymentsCommandHooks {
    // Where EmitPag is opened from and for which appointment.
    std::function<PaymentsOpening()> currentOpening;
    PaymentsWindowHooks window;
};

// CtrlPag, EmitPag, and the main window's "Emissão de Cobranças" (EmitCobrAgend) with the
// option list "SelCobrPagOPC" while the bank charges' commands have handlers.
void registerPagamentos(TComponentes& controller, TPagamentos& pag,
                        const PaymentsCommandHooks& hooks);
// ExibeWinPagtos: builds, shows modally and destroys the window; the window state is
// cleared after.
void ExibeWinPagtos(TPagamentos& pag, const PaymentsWindowHooks& hooks, const QString& Consulta);
// Whether the payments window is open right now.
TWinPagtos* openPaymentsWindow();
