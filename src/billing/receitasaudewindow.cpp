/*
 * Builds the window that lists Receita Saúde receipts and the small dialog that asks for the date
 * payments were informed on. The window has two inputs, the date range and the situation tab. Each
 * change to either calls refresh, which asks receitasaude::listing for the rows, refills the item
 * model behind the grid and writes the count and total into the summary label. The grid's corner
 * button passes the grid to a function the caller supplies. chooseInformDateDialog does not depend
 * on the window and runs its own modal loop.
 */
#include "billing/receitasaudewindow.h"

#include "billing/billingdialogs.h"

#include "core/brformat.h"
#include "registers/recorddialog.h"

#include <QDateEdit>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTabBar>
#include <QTableView>
#include <QVBoxLayout>

TWinReceitaSaude::TWinReceitaSaude(TDM& dm, std::function<void(QTableView*)> botaoGrid,
                                   QWidget* parent)
    : QDialog(parent)
    , m_dm(dm) {
    setObjectName(QStringLiteral("WinReceitaSaude"));
    setWindowTitle(QString::fromUtf8("Recibos do Receita Saúde"));
    const QDate today = QDate::currentDate();

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Pagamentos de:"), this));
    // The period starts on the first day of the current month and ends today, so the window opens
    // on this month's payments.
    DataInicial =
        newDateBox(QStringLiteral("DataInicial"), QDate(today.year(), today.month(), 1), this);
    top->addWidget(DataInicial);
    top->addWidget(new QLabel(QString::fromUtf8("até:"), this));
    DataFinal = newDateBox(QStringLiteral("DataFinal"), today, this);
    top->addWidget(DataFinal);
    top->addStretch(1);

    Situacao = new QTabBar(this);
    Situacao->setObjectName(QStringLiteral("Situacao"));
    // Tabs are added in the order situationNames returns, and refresh casts the current tab index
    // straight to Situation, so that order must match the enum's.
    for (const QString& name : receitasaude::situationNames())
        Situacao->addTab(name);

    m_model = new QStandardItemModel(0, 6, this);
    m_model->setHorizontalHeaderLabels({QStringLiteral("Cliente"), QStringLiteral("CPF"),
                                        QStringLiteral("Pago"), QStringLiteral("Pagamento"),
                                        QStringLiteral("Informado em"),
                                        QStringLiteral("Profissional")});
    Grid = new QTableView(this);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->setModel(m_model);
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid->verticalHeader()->hide();
    Grid->verticalHeader()->setDefaultSectionSize(20);
    // Widths are in characters. Each becomes pixels as width * (average char width + 1) + 8; with
    // an average width of 6, the Cliente column gets 34 * 7 + 8 = 246 pixels.
    const int widths[] = {34, 15, 12, 11, 12, 28};
    const int cw = Grid->fontMetrics().averageCharWidth() + 1;
    for (int c = 0; c < 6; ++c)
        Grid->setColumnWidth(c, widths[c] * cw + 8);
    Grid->horizontalHeader()->setStretchLastSection(true);
    // The button sits at the grid's top-left corner over the header. The vertical header is hidden
    // and given zero width, so nothing else takes that spot, and the button's height follows the
    // header's size hint.
    auto* corner = new QPushButton(QStringLiteral("..."), Grid);
    corner->setObjectName(QStringLiteral("BtnGrid"));
    corner->setToolTip(QStringLiteral("Exportar ou filtrar"));
    Grid->setCornerButtonEnabled(false);
    Grid->verticalHeader()->setFixedWidth(0);
    corner->setGeometry(0, 0, 14, Grid->horizontalHeader()->sizeHint().height());
    // The button is disabled when no callback was passed, and the lambda checks again before
    // calling the std::function.
    corner->setEnabled(static_cast<bool>(botaoGrid));
    connect(corner, &QPushButton::clicked, this, [this, botaoGrid] {
        if (botaoGrid)
            botaoGrid(Grid);
    });

    Resumo = new QLabel(this);
    Resumo->setObjectName(QStringLiteral("Resumo"));
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* close =
        buttons->addButton(QStringLiteral("&Fechar"), QDialogButtonBox::AcceptRole);
    close->setToolTip(QStringLiteral("Fecha a janela"));
    close->setCursor(Qt::PointingHandCursor);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(Resumo, 1);
    bottom->addWidget(buttons);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(Situacao);
    layout->addWidget(Grid, 1);
    layout->addLayout(bottom);
    resize(820, 480);

    // Signals are connected only after every widget and the model exist, because refresh reads
    // them. Setting the starting dates and adding the tabs earlier therefore triggers no refresh,
    // and the explicit call below fills the grid once.
    for (QDateEdit* e : {DataInicial, DataFinal})
        connect(e, &QDateEdit::dateChanged, this, [this] { refresh(); });
    connect(Situacao, &QTabBar::currentChanged, this, [this] { refresh(); });
    refresh();
}

void TWinReceitaSaude::refresh() {
    QList<receitasaude::Row> rows;
    TRecordDialog::guarded([&] {
        rows = receitasaude::listing(m_dm,
                                     static_cast<receitasaude::Situation>(Situacao->currentIndex()),
                                     DataInicial->date(), DataFinal->date());
    });
    // The model is cleared whatever the listing returned. If the guarded call returns without
    // making the assignment, rows stays empty and the grid shows no entries and a zero total.
    m_model->removeRows(0, m_model->rowCount());
    Money total;
    for (const receitasaude::Row& r : std::as_const(rows)) {
        QList<QStandardItem*> items = {new QStandardItem(r.patient),
                                       new QStandardItem(r.cpf),
                                       new QStandardItem(BrFormat::money(r.paid)),
                                       new QStandardItem(BrFormat::date(r.paidOn)),
                                       new QStandardItem(BrFormat::date(r.informedOn)),
                                       new QStandardItem(r.professional)};
        items[2]->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // The row's key is kept on the first column's item under Qt::UserRole, where it is not
        // displayed.
        items[0]->setData(r.key, Qt::UserRole);
        m_model->appendRow(items);
        total += r.paid;
    }
    Resumo->setText(QStringLiteral("Qtd. Registros..: %1    Total: %2")
                        .arg(rows.size())
                        .arg(BrFormat::money(total)));
}

std::optional<QDate> chooseInformDateDialog(const QDate& earliest, QWidget* parent) {
    // The dialog lives on the stack and owns the label, date box and buttons as children, so the
    // chosen date is read while the box still exists.
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("DataReceitaSaude"));
    dialog.setWindowTitle(QString::fromUtf8("Informar ao Receita Saúde"));
    auto* label = new QLabel(QStringLiteral("Data em que foi informado:"), &dialog);
    const QDate today = QDate::currentDate();
    QDateEdit* date = newDateBox(QStringLiteral("Data"), today, &dialog);
    // Dates before earliest or after today cannot be picked, and the box starts on today.
    date->setDateRange(earliest, today);
    auto* buttons = new QDialogButtonBox(&dialog);
    buttons->addButton(QStringLiteral("&OK"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("&Cancelar"), QDialogButtonBox::RejectRole);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(label);
    layout->addWidget(date);
    layout->addWidget(buttons);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return date->date();
}
