/*
 * Shows the recurring-charge dialog. It loads the period, count, amount and dates from a
 * SeriesValues, lets the user edit them and returns them as read back from the widgets. Changing
 * the period recomputes both dates from the base date the dialog was given, through
 * recorrente::periodChanged. The overridden accept refuses a missing or non-positive amount, and
 * showRecorrenteDialog returns the values only when the dialog was accepted.
 */
#include "billing/recorrentedialog.h"

#include "billing/billingdialogs.h"
#include "billing/recorrente.h"
#include "core/traduz.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

TWinReCobr::TWinReCobr(const recorrente::SeriesValues& defaults, const QDate& base, QWidget* parent)
    : QDialog(parent)
    , m_base(base) {
    setObjectName(QStringLiteral("WinReCobr"));
    setWindowTitle(QString::fromUtf8("Cobrança Recorrente"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    auto* form = new QFormLayout;

    WinReCobrCBTipoPeriod = new QComboBox(this);
    WinReCobrCBTipoPeriod->setObjectName(QStringLiteral("WinReCobrCBTipoPeriod"));
    WinReCobrCBTipoPeriod->addItems(recorrente::periodNames());
    // The index is set before the currentIndexChanged connection below, so the default dates are
    // not overwritten when the dialog opens.
    WinReCobrCBTipoPeriod->setCurrentIndex(defaults.period);
    WinReCobrCBTipoPeriod->setToolTip(QStringLiteral("Selecione o período aqui!"));
    form->addRow(QString::fromUtf8("Período"), WinReCobrCBTipoPeriod);

    WinReCobrSpinEmiss = new QSpinBox(this);
    WinReCobrSpinEmiss->setObjectName(QStringLiteral("WinReCobrSpinEmiss"));
    WinReCobrSpinEmiss->setRange(1, 9999);
    WinReCobrSpinEmiss->setValue(defaults.count);
    form->addRow(QString::fromUtf8("Emissões"), WinReCobrSpinEmiss);

    auto* valueRow = new QHBoxLayout;
    WinReCobrValCobr = new QLineEdit(this);
    WinReCobrValCobr->setObjectName(QStringLiteral("WinReCobrValCobr"));
    WinReCobrValCobr->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The amount is shown in reais through the money number format, and typedValue parses it back.
    WinReCobrValCobr->setText(NumberFormat::money().format(defaults.value.toReais()));
    auto* calc = new QToolButton(this);
    calc->setObjectName(QStringLiteral("Calculator"));
    calc->setText(QStringLiteral("="));
    calc->setCursor(Qt::PointingHandCursor);
    calc->setToolTip(calculatorHint());
    valueRow->addWidget(WinReCobrValCobr, 1);
    valueRow->addWidget(calc);
    form->addRow(QStringLiteral("Valor Cobrado"), valueRow);
    connect(calc, &QToolButton::clicked, this, [this] {
        // The calculator starts from the typed amount when it parses, or from none otherwise, and
        // also receives the raw text.
        const std::optional<Money> start = typedValue();
        const std::optional<double> result =
            askCalculation(start ? std::optional<double>(start->toReais()) : std::nullopt,
                           WinReCobrValCobr->text());
        if (result)
            WinReCobrValCobr->setText(NumberFormat::money().format(
                Money::fromReais(NumberFormat::money().keep(*result)).toReais()));
    });

    WinReCobrDataReg = newDateBox(QStringLiteral("WinReCobrDataReg"), defaults.registration, this);
    form->addRow(QStringLiteral("Registro"), WinReCobrDataReg);
    WinReCobrDataVenc = newDateBox(QStringLiteral("WinReCobrDataVenc"), defaults.firstDue, this);
    form->addRow(QStringLiteral("Vencimento"), WinReCobrDataVenc);

    // A change of period moves the dates.
    connect(WinReCobrCBTipoPeriod, &QComboBox::currentIndexChanged, this, [this](int period) {
        // The lambda starts from the current widget values, so count and amount are kept. Only the
        // two dates change, and they are counted from m_base rather than from the dates on screen.
        recorrente::SeriesValues v = values();
        v.period = period;
        recorrente::periodChanged(v, m_base);
        WinReCobrDataReg->setDate(v.registration);
        WinReCobrDataVenc->setDate(v.firstDue);
    });

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("&OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("BtnOK"));
    ok->setToolTip(QStringLiteral("Conclui o procedimento"));
    ok->setDefault(true);
    QPushButton* cancel =
        buttons->addButton(QStringLiteral("&Cancelar"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("BtnCancelar"));
    cancel->setToolTip(QStringLiteral("Cancela o procedimento"));
    for (QPushButton* b : {ok, cancel})
        b->setCursor(Qt::PointingHandCursor);
    // This connects to TWinReCobr::accept rather than QDialog::accept, so the amount check runs
    // before the dialog closes.
    connect(buttons, &QDialogButtonBox::accepted, this, &TWinReCobr::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    // The dialog is fixed at its natural size, widened to at least 300.
    setFixedSize(sizeHint().expandedTo(QSize(300, 0)));
}

std::optional<Money> TWinReCobr::typedValue() const {
    bool ok = false;
    // Text that does not parse gives nullopt, and a successful parse with no value counts as zero.
    const std::optional<double> v = NumberFormat::money().parse(WinReCobrValCobr->text(), &ok);
    if (!ok)
        return std::nullopt;
    return Money::fromReais(v.value_or(0.0));
}

recorrente::SeriesValues TWinReCobr::values() const {
    recorrente::SeriesValues v;
    v.period = WinReCobrCBTipoPeriod->currentIndex();
    v.count = WinReCobrSpinEmiss->value();
    // An unparsable amount is read as zero here; accept refuses to close on that case.
    v.value = typedValue().value_or(Money());
    v.registration = WinReCobrDataReg->date();
    v.firstDue = WinReCobrDataVenc->date();
    return v;
}

void TWinReCobr::accept() {
    const std::optional<Money> value = typedValue();
    // An amount that does not parse, or parses to zero or less such as "0,00", keeps the dialog
    // open with a message and puts focus back on the amount.
    if (!value || value->cents() <= 0) {
        ExibeMensagem(QString::fromUtf8("É necessário inserir um valor maior que zero!"),
                      mtInformation, mbOK);
        WinReCobrValCobr->setFocus();
        return;
    }
    QDialog::accept();
}

std::optional<recorrente::SeriesValues>
showRecorrenteDialog(const recorrente::SeriesValues& defaults, const QDate& base, QWidget* parent) {
    TWinReCobr dialog(defaults, base, parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    // The values are read after exec returns, while the stack dialog and its widgets still exist.
    return dialog.values();
}
