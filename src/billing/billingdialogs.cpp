/*
 * Builds the number editors of the billing record dialogs and the setup every such dialog gets.
 * NumberFormat turns a double into the text a box shows and back, and converts it to and from the
 * stored field value. numberEditor connects a line edit and a calculator button to a dialog
 * through load, store and setReadOnly closures that share one state block, so a value the user did
 * not touch, or one the calculator worked out, is written back at full precision.
 * EditRegEntrCobrCBXDLLInitDialog restyles a dialog after it is generated: postal-code buttons,
 * labels, size, navigator and push buttons. For the bank-charge dataset it asks
 * paymentsWindowOpenHook whether to hide the navigator.
 */
#include "billing/billingdialogs.h"

#include "billing/formapagtorules.h"
#include "core/brformat.h"
#include "core/money.h"
#include "core/traduz.h"
#include "data/dataset.h"
#include "ui/calculatorwindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include <cmath>
#include <memory>

namespace {

// Each navigator button gets this fixed size, and the dialog's minimum width is worked out from
// its width.
constexpr int NavButtonWidth = 85;
constexpr int NavButtonHeight = 53;
constexpr int NavPanelHeight = 55;
// Caps both the computed width and the enforced maximum width of a billing dialog.
constexpr int MaxWidth = 790;

QString invalidValueMessage() {
    return QString::fromUtf8("Este não é um valor válido para ser preenchido neste campo!");
}

} // namespace

// An ungrouped format removes the separator BrFormat inserts, so index() shows plain digits with
// four decimals.
QString NumberFormat::format(double value) const {
    QString text = BrFormat::number(value, decimals);
    if (!grouped)
        text.remove(BrFormat::ThousandSeparator);
    return prefix + text + suffix;
}

std::optional<double> NumberFormat::parse(const QString& typed, bool* ok) const {
    QString text = typed.trimmed();
    // The prefix and suffix are compared trimmed, so "R$" typed without its space is still
    // stripped; text without them is read as it stands.
    if (!prefix.isEmpty() && text.startsWith(prefix.trimmed()))
        text = text.mid(prefix.trimmed().size());
    if (!suffix.isEmpty() && text.endsWith(suffix.trimmed()))
        text.chop(suffix.trimmed().size());
    text = text.trimmed();
    *ok = true;
    // ok is already true here: a blank box is a valid empty value, not an error.
    if (text.isEmpty())
        return std::nullopt;
    const std::optional<double> v = BrFormat::parseNumber(text);
    if (!v) {
        *ok = false;
        return std::nullopt;
    }
    // An accepted number is rounded to maxDecimals, so a money value never carries fractions of a
    // cent.
    return keep(*v);
}

// Example: 3.14159 with maxDecimals 2 gives scale 100, round(314.159) = 314, result 3.14. The
// default of 15 leaves ordinary typed values as they are.
double NumberFormat::keep(double value) const {
    const double scale = std::pow(10.0, maxDecimals);
    return std::round(value * scale) / scale;
}

NumberFormat NumberFormat::percent() {
    NumberFormat f;
    f.decimals = 2;
    f.grouped = true;
    f.suffix = QStringLiteral(" %");
    return f;
}

NumberFormat NumberFormat::index() {
    NumberFormat f;
    f.decimals = 4;
    return f;
}

// toField and fromField convert between the reais the editor shows and the whole cents the column
// stores, both through Money.
NumberFormat NumberFormat::money() {
    NumberFormat f;
    f.decimals = BrFormat::CurrencyDecimals;
    f.grouped = true;
    f.prefix = BrFormat::currencySymbol() + QLatin1Char(' ');
    f.maxDecimals = BrFormat::CurrencyDecimals;
    f.toField = [](double reais) {
        return QVariant(Money::fromReais(reais).cents());
    };
    // A null or blank field loads as no value rather than as zero.
    f.fromField = [](const QVariant& v) -> std::optional<double> {
        if (v.isNull() || v.toString().isEmpty())
            return std::nullopt;
        return Money::fromCents(v.toLongLong()).toReais();
    };
    return f;
}

QDateEdit* newDateBox(const QString& name, const QDate& date, QWidget* parent) {
    auto* edit = new QDateEdit(parent);
    edit->setObjectName(name);
    edit->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    edit->setCalendarPopup(true);
    edit->setDate(date);
    return edit;
}

QString calculatorHint() {
    return QStringLiteral("Para efetuar cálculos, Clique aqui!");
}

std::optional<double> askCalculation(std::optional<double> start, const QString& text) {
    // The box's text when it holds no value the box knows (typed, not stored yet).
    if (!start)
        start = Calculator::parse(text);
    // The calculator is parented to whichever window is active, not to the editor's own dialog.
    return CalculatorWindow::askValue(start, QApplication::activeWindow());
}

FieldEditor numberEditor(TRecordDialog& dialog, const RecordField& field, NumberFormat format) {
    auto* box = new QWidget;
    QHBoxLayout* row = editorRow(box);
    auto* edit = new QLineEdit;
    edit->setObjectName(QStringLiteral("Number"));
    edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* calc = new QToolButton;
    calc->setObjectName(QStringLiteral("Calculator"));
    calc->setText(QStringLiteral("="));
    calc->setCursor(Qt::PointingHandCursor);
    calc->setToolTip(calculatorHint());
    row->addWidget(edit, 1);
    row->addWidget(calc);

    // A format without converters stores and loads the plain double.
    if (!format.fromField)
        format.fromField = [](const QVariant& v) -> std::optional<double> {
            if (v.isNull() || v.toString().isEmpty())
                return std::nullopt;
            return v.toDouble();
        };
    if (!format.toField)
        format.toField = [](double v) {
            return QVariant(v);
        };
    // The text as loaded and the number behind it: an untouched box writes nothing back, so
    // the value keeps all its decimals, not the rounded text it shows. The same for a value
    // the calculator worked out.
    struct State {
        QString shown;
        std::optional<double> loaded;
        QString workedText;
        std::optional<double> worked;
    };
    // The calculator slot and the load and store closures all outlive this call and share this
    // block; the shared_ptr keeps it alive as long as any of them exists.
    auto state = std::make_shared<State>();
    // Only typing by the user marks the dialog changed: setText in load emits textChanged, not
    // textEdited.
    QObject::connect(edit, &QLineEdit::textEdited, &dialog, [&dialog] { dialog.editorChanged(); });
    // With the dialog as context object the connection is dropped when the dialog is destroyed, so
    // the captured reference is never used after that.
    QObject::connect(calc, &QToolButton::clicked, &dialog, [&dialog, edit, format, state] {
        if (edit->isReadOnly())
            return;
        bool ok = false;
        // The start value keeps full precision: unchanged loaded text gives the stored number,
        // unchanged calculator text gives the unrounded result, anything else is parsed. When
        // parsing fails, start stays empty and askCalculation reads the text itself.
        std::optional<double> start = edit->text() == state->shown ? state->loaded
                                      : edit->text() == state->workedText
                                          ? state->worked
                                          : format.parse(edit->text(), &ok);
        const std::optional<double> result = askCalculation(start, edit->text());
        if (!result)
            return;
        dialog.editorChanged();
        // The result is rounded to maxDecimals before it is remembered, so the stored number and
        // its shown text agree.
        state->worked = format.keep(*result);
        state->workedText = format.format(*state->worked);
        edit->setText(state->workedText);
    });
    const QString name = field.field;
    FieldEditor e;
    e.widget = box;
    // Loading clears any earlier calculator result, so it cannot be written into the next record.
    e.load = [edit, name, format, state](const TDataSet& ds) {
        state->loaded = format.fromField(ds.FieldByName(name));
        state->shown = state->loaded ? format.format(*state->loaded) : QString();
        state->worked.reset();
        state->workedText.clear();
        edit->setText(state->shown);
        edit->setCursorPosition(0);
    };
    e.store = [edit, name, format, state](TDataSet& ds) {
        // Untouched text writes nothing. A field holding 0.123456 that shows "0,12" therefore
        // keeps all its decimals.
        if (edit->text() == state->shown)
            return;
        std::optional<double> v;
        if (state->worked && edit->text() == state->workedText) {
            v = state->worked;
        } else {
            bool ok = false;
            v = format.parse(edit->text(), &ok);
            // Text that is no number stops the store: the box gets focus, the user is warned, and
            // Abort is thrown before the dataset is written.
            if (!ok) {
                edit->setFocus();
                ExibeMensagem(invalidValueMessage(), mtWarning, mbOK);
                throw Abort();
            }
        }
        // An empty box writes a null value.
        ds.setFieldValue(name, v ? format.toField(*v) : QVariant());
    };
    // The calculator button is disabled together with the box; the click slot also checks
    // read-only on its own.
    e.setReadOnly = [edit, calc](bool ro) {
        edit->setReadOnly(ro);
        calc->setEnabled(!ro);
        paintReadOnly(edit, ro);
    };
    return e;
}

// The hook is empty until the payments window sets it. Callers must test it before calling it, as
// the init dialog does.
std::function<bool()>& paymentsWindowOpenHook() {
    static std::function<bool()> hook;
    return hook;
}

void EditRegEntrCobrCBXDLLAfterCreateControl(QLabel& label) {
    QFont font = label.font();
    font.setFamily(QStringLiteral("Arial"));
    font.setPointSize(10);
    label.setFont(font);
    label.adjustSize();
}

void EditRegEntrCobrCBXDLLInitDialog(TRecordDialog& dialog) {
    // 1. The postal-code boxes of the account and charge dialogs.
    for (int i = 3; i <= 13; ++i) {
        // Any of the boxes DBEdit3 to DBEdit13 that a dialog lacks is skipped.
        QWidget* box = dialog.findChild<QWidget*>(QStringLiteral("DBEdit%1").arg(i));
        if (box == nullptr)
            continue;
        for (QToolButton* button : box->findChildren<QToolButton*>()) {
            button->setFixedWidth(21);
            button->setToolTip(QStringLiteral("Buscar endereço no site dos correios"));
        }
    }
    for (QLabel* label : dialog.scrollContents()->findChildren<QLabel*>())
        EditRegEntrCobrCBXDLLAfterCreateControl(*label);

    // 2. and 3. Room for the taller navigator, wide enough for its buttons.
    // From the configured size: the generator's own initialisation has grown the form
    // already, and a billing dialog grows once.
    QSize size = dialog.config().size;
    // Example: a configured 600 x 400 form becomes 421 high. Six visible buttons need 6 * 85 + 22
    // = 532, so the width stays 600. Ten buttons would need 872, which is capped to 790.
    size.setHeight(size.height() + 21);
    int visible = 0;
    // Only buttons that exist and are not hidden count toward the needed width.
    for (NavButton b : dialog.config().buttons)
        if (QToolButton* button = dialog.navButton(b); button != nullptr && !button->isHidden())
            ++visible;
    const int needed = qMin(visible * NavButtonWidth + 22, MaxWidth);
    size.setWidth(qMin(qMax(size.width(), needed), MaxWidth));
    // The generator narrows a wide dialog as it shows; these buttons need their room.
    dialog.setMaximumWidth(MaxWidth);
    dialog.setMinimumWidth(needed);
    dialog.resize(size);
    QWidget* nav = dialog.navigator();
    nav->setFixedHeight(NavPanelHeight);
    QFont bold = nav->font();
    bold.setBold(true);
    // 4. Beside the payments window the bank-charge dialog only shows its record.
    TDataSet& ds = dialog.dataSet();
    // The hook is tested for being set before it is called, and only for the dataset named TBCobr.
    const bool hideAll = ds.name() == QStringLiteral("TBCobr") && paymentsWindowOpenHook() &&
                         paymentsWindowOpenHook()();
    for (NavButton b : dialog.config().buttons) {
        QToolButton* button = dialog.navButton(b);
        // Every configured button is styled, including those that are hidden right after.
        styleNavButton(button, b, bold, QSize(NavButtonWidth, NavButtonHeight));
        if (hideAll)
            button->hide();
    }

    // 5. The push buttons.
    const QFont arial(QStringLiteral("Arial"), 10);
    for (QPushButton* b : dialog.findChildren<QPushButton*>()) {
        b->setCursor(Qt::PointingHandCursor);
        b->setFont(arial);
        // Runs after the font change, so the extra 10 pixels are added to the size hint measured
        // in Arial 10.
        b->setMinimumWidth(b->sizeHint().width() + 10);
        // The hints match the exact caption, mnemonic ampersand included; any other caption gets
        // no hint.
        if (b->text() == QStringLiteral("&OK"))
            b->setToolTip(QStringLiteral("Conclui o procedimento e fecha a janela"));
        else if (b->text() == QStringLiteral("&Cancelar"))
            b->setToolTip(QStringLiteral("Cancela o procedimento e fecha a janela"));
    }
}
