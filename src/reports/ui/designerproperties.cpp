/*
 * Builds the designer's property panel, a tab widget whose first tab switches among a placeholder,
 * an element page and a band page, and whose second tab edits the page setup. Each editor is wired
 * by a bind helper through an Access record: `current` yields the object shown, `edit` finds the
 * same object in a copy of the layout, and a refresher list fills the editor back in. A user edit
 * flows through apply(), which changes a copy of the whole layout and hands it to
 * DesignerDocument::change as one undoable step. The document's layoutChanged and selectionChanged
 * signals run refresh(), which sets m_updating while filling editors so their change signals are
 * not taken for user edits.
 */
#include "reports/ui/designerproperties.h"

#include "core/brformat.h"
#include "core/interaction.h"
#include "core/traduz.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFormLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>

namespace report {

namespace {

// A multi-line text that reports its text when the user leaves it.
class CommitTextEdit : public QPlainTextEdit {
public:
    // Called after every focus loss, changed text or not; the owner compares with the stored text
    // before making an edit.
    std::function<void()> onCommit;
    using QPlainTextEdit::QPlainTextEdit;

protected:
    // QPlainTextEdit has no editingFinished signal, so leaving the editor is the commit point;
    // committing per keystroke would put one undo step on the stack for every character typed.
    void focusOutEvent(QFocusEvent* event) override {
        QPlainTextEdit::focusOutEvent(event);
        if (onCommit)
            onCommit();
    }
};

// widgetResizable makes the page take the area's width, and with the horizontal bar off plus
// WrapLongRows, a long label puts its field on the next row instead of widening the panel past its
// dock.
QWidget* scrolled(QWidget* inner) {
    auto* area = new QScrollArea;
    area->setWidget(inner);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    if (auto* form = qobject_cast<QFormLayout*>(inner->layout())) {
        form->setRowWrapPolicy(QFormLayout::WrapLongRows);
        form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    }
    return area;
}

// The first entry, an empty string, means no format. The combo built from this list is editable,
// so a format not listed can still be typed.
const QStringList& formats() {
    static const QStringList list = {QString(),
                                     QStringLiteral("date"),
                                     QStringLiteral("time"),
                                     QStringLiteral("datetime"),
                                     QStringLiteral("money"),
                                     QStringLiteral("number:2"),
                                     QStringLiteral("integer"),
                                     QStringLiteral("cpf"),
                                     QStringLiteral("cnpj"),
                                     QStringLiteral("cep"),
                                     QStringLiteral("phone"),
                                     QStringLiteral("dd/MM/yyyy hh:mm")};
    return list;
}

// Column lefts written "0; 70,5; 141" (mm, "," decimals).
QString columnsText(const QList<double>& lefts) {
    // 'g' with 6 significant digits drops trailing zeros, so 70.5 is written "70,5" and 141.0 is
    // written "141"; the locale supplies the "," decimal separator.
    QStringList parts;
    for (double left : lefts)
        parts.append(BrFormat::locale().toString(left, 'g', 6));
    return parts.join(QStringLiteral("; "));
}

// Parts that don't parse and negative values are dropped silently: "0; 70,5; abc; -3; 141" gives
// [0, 70.5, 141]. SkipEmptyParts turns "0;;70" into [0, 70], while a blank part such as " " trims
// to "" and fails to parse. Empty text gives an empty list, which the tooltip presents as a single
// column.
QList<double> parseColumns(const QString& text) {
    QList<double> lefts;
    for (const QString& part : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        bool ok = false;
        const double value = BrFormat::locale().toDouble(part.trimmed(), &ok);
        if (ok && value >= 0)
            lefts.append(value);
    }
    return lefts;
}

} // namespace

// m_sourceNames is moved in by the initializer list before the body runs, because buildBandPage
// reads it. The stack's page order (placeholder, element, band) gives the indices 0, 1 and 2 that
// refresh() switches on. The closing refresh() fills the editors for whatever is selected at
// construction.
DesignerProperties::DesignerProperties(DesignerDocument* document, QStringList sourceNames,
                                       QWidget* parent)
    : QTabWidget(parent)
    , m_document(document)
    , m_sourceNames(std::move(sourceNames)) {
    setObjectName(QStringLiteral("DesignerProperties"));
    m_stack = new QStackedWidget;
    auto* none = new QLabel(QStringLiteral("Selecione um elemento ou uma banda."));
    none->setAlignment(Qt::AlignCenter);
    none->setWordWrap(true);
    m_stack->addWidget(none);
    m_stack->addWidget(scrolled(buildElementPage()));
    m_stack->addWidget(scrolled(buildBandPage()));
    addTab(m_stack, QStringLiteral("Propriedades"));
    addTab(scrolled(buildPagePage()), QStringLiteral("Página"));
    connect(document, &DesignerDocument::layoutChanged, this, &DesignerProperties::refresh);
    connect(document, &DesignerDocument::selectionChanged, this, &DesignerProperties::refresh);
    refresh();
}

// Setters such as setValue, setChecked and setCurrentIndex emit the editors' change signals;
// m_updating makes apply() ignore them, so filling an editor never pushes an edit. The element
// refreshers run only when an element is selected and the band refreshers only when no element but
// a band is selected. The page refreshers always run, since the page tab does not depend on the
// selection.
void DesignerProperties::refresh() {
    m_updating = true;
    if (m_document->selectedElement() != nullptr) {
        m_stack->setCurrentIndex(1);
        for (const auto& f : m_elementRefresh)
            f();
    } else if (m_document->selectedBand() != nullptr) {
        m_stack->setCurrentIndex(2);
        for (const auto& f : m_bandRefresh)
            f();
    } else {
        m_stack->setCurrentIndex(0);
    }
    for (const auto& f : m_pageRefresh)
        f();
    m_updating = false;
}

// Looks editors up by object name, so renaming "ElementText" or "ElementExpression" in
// buildElementPage silently turns this into a no-op. Text, Memo and RichText elements get the text
// box and every other kind gets the expression line. Selecting all lets typing replace the current
// value.
void DesignerProperties::editText() {
    const Element* e = m_document->selectedElement();
    if (e == nullptr)
        return;
    setCurrentIndex(0);
    const bool text = e->kind == ElementKind::Text || e->kind == ElementKind::Memo ||
                      e->kind == ElementKind::RichText;
    if (auto* editor = findChild<QWidget*>(text ? QStringLiteral("ElementText")
                                                : QStringLiteral("ElementExpression"))) {
        editor->setFocus();
        if (auto* line = qobject_cast<QLineEdit*>(editor))
            line->selectAll();
        else if (auto* plain = qobject_cast<QPlainTextEdit*>(editor))
            plain->selectAll();
    }
}

// Works on a copy of the document's layout: `edit` locates the target in that copy, `change`
// mutates it, and the whole copy becomes one undo step named "Alterar propriedade". It returns
// without an edit while refresh() is running, when nothing is selected for this access, or when
// `edit` cannot locate the target.
template <class T>
void DesignerProperties::apply(const Access<T>& access, const std::function<void(T&)>& change) {
    if (m_updating || access.current() == nullptr)
        return;
    Layout layout = m_document->layout();
    T* target = access.edit(layout);
    if (target == nullptr)
        return;
    change(*target);
    m_document->change(layout, QStringLiteral("Alterar propriedade"));
}

namespace {

// A narrow drop-down list of the panel, editable or not.
QComboBox* addCombo(QFormLayout* form, const QString& label, const QStringList& items,
                    const QString& name, bool editable) {
    // AdjustToMinimumContentsLengthWithIcon with a minimum of 8 characters sizes the box from that
    // minimum rather than its longest item, so long source names or formats don't widen the panel.
    auto* box = new QComboBox;
    box->setObjectName(name);
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMinimumContentsLength(8);
    box->setEditable(editable);
    box->addItems(items);
    form->addRow(label, box);
    return box;
}

} // namespace

// editingFinished fires on Enter and on every focus loss, even when the text is unchanged.
// Comparing with the stored value keeps an unchanged field from adding an empty undo step. setText
// in the refresher does not emit editingFinished.
template <class T, class Get, class Set>
void DesignerProperties::bindLine(QFormLayout* form, const QString& label, const Access<T>& access,
                                  Get get, Set set, const QString& name) {
    auto* edit = new QLineEdit;
    edit->setObjectName(name);
    form->addRow(label, edit);
    access.refreshers->append([=] {
        if (const T* t = access.current())
            edit->setText(get(*t));
    });
    connect(edit, &QLineEdit::editingFinished, this, [=, this] {
        const QString text = edit->text();
        if (const T* t = access.current(); t != nullptr && get(*t) != text)
            apply<T>(access, [&](T& target) { set(target, text); });
    });
}

// Values are limited to [min, max] by the spin box itself, with two decimals and the Brazilian
// locale's "," separator.
template <class T, class Get, class Set>
void DesignerProperties::bindDouble(QFormLayout* form, const QString& label,
                                    const Access<T>& access, Get get, Set set, double min,
                                    double max, const QString& name) {
    auto* spin = new QDoubleSpinBox;
    spin->setObjectName(name);
    spin->setLocale(BrFormat::locale());
    spin->setDecimals(2);
    spin->setRange(min, max);
    spin->setSingleStep(0.5);
    // Without this, valueChanged would fire per keystroke, so typing "12,5" would push edits for
    // 1, 12 and 12,5; now it fires once, on Enter or focus loss, or per arrow step.
    spin->setKeyboardTracking(false);
    form->addRow(label, spin);
    access.refreshers->append([=] {
        if (const T* t = access.current())
            spin->setValue(get(*t));
    });
    connect(spin, &QDoubleSpinBox::valueChanged, this, [=, this](double value) {
        // Adding 1 to both sides keeps qFuzzyCompare meaningful when a value is 0, where a
        // relative comparison of bare zeros fails. Equal values, such as those echoed by the spin
        // box's own rounding, make no edit.
        if (const T* t = access.current(); t != nullptr && !qFuzzyCompare(get(*t) + 1, value + 1))
            apply<T>(access, [&](T& target) { set(target, value); });
    });
}

// The label goes on the checkbox itself, and the form row gets an empty label.
template <class T, class Get, class Set>
void DesignerProperties::bindBool(QFormLayout* form, const QString& label, const Access<T>& access,
                                  Get get, Set set, const QString& name) {
    auto* box = new QCheckBox(label);
    box->setObjectName(name);
    form->addRow(QString(), box);
    access.refreshers->append([=] {
        if (const T* t = access.current())
            box->setChecked(get(*t));
    });
    // toggled fires only on a real state change, so no comparison with the stored value is needed.
    // The toggle emitted by the refresher's setChecked is stopped in apply() by m_updating.
    connect(box, &QCheckBox::toggled, this,
            [=, this](bool value) { apply<T>(access, [&](T& target) { set(target, value); }); });
}

// List position i is written as the property's value i and read back the same way, so the captions
// must stay in the same order as the values they stand for.
template <class T, class Get, class Set>
void DesignerProperties::bindChoice(QFormLayout* form, const QString& label,
                                    const QStringList& items, const Access<T>& access, Get get,
                                    Set set, const QString& name) {
    QComboBox* box = addCombo(form, label, items, name, false);
    access.refreshers->append([=] {
        if (const T* t = access.current())
            box->setCurrentIndex(get(*t));
    });
    connect(box, &QComboBox::currentIndexChanged, this, [=, this](int index) {
        // Index -1 (an emptied or cleared box) has no value to store, so it is skipped.
        if (index >= 0)
            apply<T>(access, [&](T& target) { set(target, index); });
    });
}

// The box is editable, so the stored value is free text; a value not in `items` is still shown
// through setCurrentText.
template <class T, class Get, class Set>
void DesignerProperties::bindCombo(QFormLayout* form, const QString& label,
                                   const QStringList& items, const Access<T>& access, Get get,
                                   Set set, const QString& name) {
    QComboBox* box = addCombo(form, label, items, name, true);
    access.refreshers->append([=] {
        if (const T* t = access.current())
            box->setCurrentText(get(*t));
    });
    // Shared by both signals below. Trimming plus the comparison with the stored value means that
    // when picking from the list and the line edit losing focus both fire, only the first makes an
    // edit.
    auto commit = [=, this] {
        const QString text = box->currentText().trimmed();
        if (const T* t = access.current(); t != nullptr && get(*t) != text)
            apply<T>(access, [&](T& target) { set(target, text); });
    };
    // activated fires only on a user pick from the list, not on programmatic changes, so refreshes
    // never reach commit through it.
    connect(box, &QComboBox::activated, this, commit);
    connect(box->lineEdit(), &QLineEdit::editingFinished, this, commit);
}

// Builds the editors for the selected element. Every kind of element gets the same rows; only the
// text box is enabled or disabled by kind.
QWidget* DesignerProperties::buildElementPage() {
    auto* page = new QWidget;
    auto* form = new QFormLayout(page);
    Access<Element> a;
    a.current = [this] {
        return m_document->selectedElement();
    };
    // Indexes the copy with the document's selection. The copy was taken from the same layout, so
    // indices valid in the document are valid in it. Returns nullptr when no element is selected.
    a.edit = [this](Layout& layout) -> Element* {
        const DesignerSelection sel = m_document->selection();
        if (sel.band < 0 || sel.element < 0)
            return nullptr;
        return &layout.bands[sel.band].elements[sel.element];
    };
    a.refreshers = &m_elementRefresh;

    auto* kind = new QLabel;
    form->addRow(QStringLiteral("Tipo:"), kind);
    // The kind label is read-only; it is refreshed like the editors but never edited.
    m_elementRefresh.append([=, this] {
        if (const Element* e = m_document->selectedElement())
            kind->setText(DesignerDocument::kindCaption(e->kind));
    });

    // The name addresses the element from the program: it stays unique.
    auto* name = new QLineEdit;
    name->setObjectName(QStringLiteral("ElementName"));
    form->addRow(QStringLiteral("Nome:"), name);
    m_elementRefresh.append([=, this] {
        if (const Element* e = m_document->selectedElement())
            name->setText(e->name);
    });
    // The name has no bind helper because a change must be checked first. An empty name, or one
    // that layout().element returns for a different element, is refused: ExibeMensagem gets the
    // reason and refresh() puts the stored name back into the field.
    connect(name, &QLineEdit::editingFinished, this, [=, this] {
        const Element* e = m_document->selectedElement();
        const QString text = name->text().trimmed();
        // Returning on an unchanged name stops the focus loss after a refusal, or a plain Enter,
        // from raising the check again.
        if (e == nullptr || text == e->name || m_updating)
            return;
        const Element* other = m_document->layout().element(text);
        // Comparing `other` with `e` lets a name that matches the element itself pass the
        // uniqueness check.
        if (text.isEmpty() || (other != nullptr && other != e)) {
            ExibeMensagem(text.isEmpty()
                              ? QStringLiteral("O nome do elemento não pode ficar vazio!")
                              : QStringLiteral("Já existe um elemento com o nome \"") + text +
                                    QStringLiteral("\"!"),
                          mtInformation, mbOK);
            // Without this, the refused text would stay in the field and look accepted.
            refresh();
            return;
        }
        apply<Element>(a, [&](Element& target) { target.name = text; });
    });

    bindDouble(
        form, QStringLiteral("Esquerda (mm):"), a, [](const Element& e) { return e.rect.left(); },
        [](Element& e, double v) { e.rect.moveLeft(v); }, -1000, 1000,
        QStringLiteral("ElementLeft"));
    bindDouble(
        form, QStringLiteral("Topo (mm):"), a, [](const Element& e) { return e.rect.top(); },
        [](Element& e, double v) { e.rect.moveTop(v); }, -1000, 1000, QStringLiteral("ElementTop"));
    bindDouble(
        form, QStringLiteral("Largura (mm):"), a, [](const Element& e) { return e.rect.width(); },
        [](Element& e, double v) { e.rect.setWidth(v); }, 0, 2000, QStringLiteral("ElementWidth"));
    bindDouble(
        form, QStringLiteral("Altura (mm):"), a, [](const Element& e) { return e.rect.height(); },
        [](Element& e, double v) { e.rect.setHeight(v); }, 0, 2000,
        QStringLiteral("ElementHeight"));

    // The height is capped at 90 so a long memo doesn't push the rest of the form out of view.
    auto* text = new CommitTextEdit;
    text->setObjectName(QStringLiteral("ElementText"));
    text->setMaximumHeight(90);
    form->addRow(QStringLiteral("Texto:"), text);
    m_elementRefresh.append([=, this] {
        if (const Element* e = m_document->selectedElement()) {
            // setPlainText resets the cursor and the editor's own undo, so it is skipped when the
            // text already matches. A refresh caused by an unrelated change then leaves the user's
            // cursor in place.
            if (text->toPlainText() != e->text)
                text->setPlainText(e->text);
            // Kinds other than Text, Memo and RichText still show their stored text, but the box
            // is locked.
            text->setEnabled(e->kind == ElementKind::Text || e->kind == ElementKind::Memo ||
                             e->kind == ElementKind::RichText);
        }
    });
    // Commits only when the text differs from the stored one, so moving focus through the box
    // makes no edit.
    text->onCommit = [=, this] {
        const Element* e = m_document->selectedElement();
        if (e != nullptr && e->text != text->toPlainText())
            apply<Element>(a, [&](Element& target) { target.text = text->toPlainText(); });
    };

    bindLine(
        form, QStringLiteral("Expressão / campo:"), a,
        [](const Element& e) { return e.expression; },
        [](Element& e, const QString& v) { e.expression = v; },
        QStringLiteral("ElementExpression"));
    // Only the bound list is fixed. Any typed format string is stored as typed, after trimming.
    bindCombo(
        form, QStringLiteral("Formato:"), formats(), a, [](const Element& e) { return e.format; },
        [](Element& e, const QString& v) { e.format = v; }, QStringLiteral("ElementFormat"));
    bindCombo(
        form, QStringLiteral("Fonte:"),
        {QStringLiteral("Courier New"), QStringLiteral("Arial"), QStringLiteral("Times New Roman")},
        a, [](const Element& e) { return e.font.family; },
        [](Element& e, const QString& v) { e.font.family = v; }, QStringLiteral("ElementFont"));
    bindDouble(
        form, QStringLiteral("Tamanho da fonte:"), a,
        [](const Element& e) { return e.font.pointSize; },
        [](Element& e, double v) { e.font.pointSize = v; }, 4, 96,
        QStringLiteral("ElementFontSize"));
    bindBool(
        form, QStringLiteral("Negrito"), a, [](const Element& e) { return e.font.bold; },
        [](Element& e, bool v) { e.font.bold = v; }, QStringLiteral("ElementBold"));
    bindBool(
        form, QStringLiteral("Itálico"), a, [](const Element& e) { return e.font.italic; },
        [](Element& e, bool v) { e.font.italic = v; }, QStringLiteral("ElementItalic"));
    bindBool(
        form, QStringLiteral("Sublinhado"), a, [](const Element& e) { return e.font.underline; },
        [](Element& e, bool v) { e.font.underline = v; }, QStringLiteral("ElementUnderline"));
    // Both alignment lists map row position to the enum value by a cast, for example "Direita" at
    // index 2 becomes HAlign value 2.
    bindChoice(
        form, QStringLiteral("Alinhamento:"),
        {QStringLiteral("Esquerda"), QStringLiteral("Centro"), QStringLiteral("Direita"),
         QStringLiteral("Justificado")},
        a, [](const Element& e) { return static_cast<int>(e.align); },
        [](Element& e, int v) { e.align = static_cast<HAlign>(v); },
        QStringLiteral("ElementAlign"));
    bindChoice(
        form, QStringLiteral("Alinhamento vertical:"),
        {QStringLiteral("Topo"), QStringLiteral("Centro"), QStringLiteral("Base")}, a,
        [](const Element& e) { return static_cast<int>(e.valign); },
        [](Element& e, int v) { e.valign = static_cast<VAlign>(v); },
        QStringLiteral("ElementVAlign"));
    bindBool(
        form, QStringLiteral("Moldura à esquerda"), a,
        [](const Element& e) { return e.frame.left; }, [](Element& e, bool v) { e.frame.left = v; },
        QStringLiteral("FrameLeft"));
    bindBool(
        form, QStringLiteral("Moldura em cima"), a, [](const Element& e) { return e.frame.top; },
        [](Element& e, bool v) { e.frame.top = v; }, QStringLiteral("FrameTop"));
    bindBool(
        form, QStringLiteral("Moldura à direita"), a,
        [](const Element& e) { return e.frame.right; },
        [](Element& e, bool v) { e.frame.right = v; }, QStringLiteral("FrameRight"));
    bindBool(
        form, QStringLiteral("Moldura embaixo"), a, [](const Element& e) { return e.frame.bottom; },
        [](Element& e, bool v) { e.frame.bottom = v; }, QStringLiteral("FrameBottom"));
    bindDouble(
        form, QStringLiteral("Espessura da moldura (mm):"), a,
        [](const Element& e) { return e.frame.width; },
        [](Element& e, double v) { e.frame.width = v; }, 0, 10, QStringLiteral("FrameWidth"));
    bindBool(
        form, QStringLiteral("Visível"), a, [](const Element& e) { return e.visible; },
        [](Element& e, bool v) { e.visible = v; }, QStringLiteral("ElementVisible"));
    bindBool(
        form, QStringLiteral("Esticar com o texto"), a, [](const Element& e) { return e.stretch; },
        [](Element& e, bool v) { e.stretch = v; }, QStringLiteral("ElementStretch"));
    bindBool(
        form, QStringLiteral("Quebra de linha"), a, [](const Element& e) { return e.wordWrap; },
        [](Element& e, bool v) { e.wordWrap = v; }, QStringLiteral("ElementWordWrap"));
    bindChoice(
        form, QStringLiteral("Total:"),
        {QStringLiteral("Nenhum"), QStringLiteral("Soma"), QStringLiteral("Contagem"),
         QStringLiteral("Média"), QStringLiteral("Mínimo"), QStringLiteral("Máximo")},
        a, [](const Element& e) { return static_cast<int>(e.aggregate); },
        [](Element& e, int v) { e.aggregate = static_cast<Aggregate>(v); },
        QStringLiteral("ElementAggregate"));
    bindChoice(
        form, QStringLiteral("Reiniciar total:"),
        {QStringLiteral("No relatório"), QStringLiteral("Por página"), QStringLiteral("Por grupo")},
        a, [](const Element& e) { return static_cast<int>(e.reset); },
        [](Element& e, int v) { e.reset = static_cast<ResetScope>(v); },
        QStringLiteral("ElementReset"));
    bindLine(
        form, QStringLiteral("Grupo do total:"), a, [](const Element& e) { return e.resetGroup; },
        [](Element& e, const QString& v) { e.resetGroup = v; },
        QStringLiteral("ElementResetGroup"));
    bindChoice(
        form, QStringLiteral("Código de barras:"),
        {QStringLiteral("Intercalado 2 de 5"), QStringLiteral("QR Code"),
         QStringLiteral("Code 128")},
        a, [](const Element& e) { return static_cast<int>(e.barcode); },
        [](Element& e, int v) { e.barcode = static_cast<BarcodeType>(v); },
        QStringLiteral("ElementBarcode"));
    bindBool(
        form, QStringLiteral("Texto sob as barras"), a,
        [](const Element& e) { return e.barcodeText; },
        [](Element& e, bool v) { e.barcodeText = v; }, QStringLiteral("ElementBarcodeText"));
    bindDouble(
        form, QStringLiteral("Espessura da linha (mm):"), a,
        [](const Element& e) { return e.lineWidth; }, [](Element& e, double v) { e.lineWidth = v; },
        0, 10, QStringLiteral("ElementLineWidth"));
    bindBool(
        form, QStringLiteral("Manter proporção da imagem"), a,
        [](const Element& e) { return e.keepAspect; }, [](Element& e, bool v) { e.keepAspect = v; },
        QStringLiteral("ElementKeepAspect"));
    auto* image = new QPushButton(QStringLiteral("Carregar imagem..."));
    image->setObjectName(QStringLiteral("LoadImage"));
    form->addRow(QString(), image);
    connect(image, &QPushButton::clicked, this, &DesignerProperties::loadImage);
    return page;
}

// Reads the chosen file and keeps its raw bytes as the element's image, so the file's own format
// is stored. QImage only checks that the bytes decode. An empty path from the chooser, a file that
// can't be opened or read, or undecodable bytes ends the load with no edit; the last two also call
// ExibeMensagem.
void DesignerProperties::loadImage() {
    if (m_document->selectedElement() == nullptr)
        return;
    FileRequest request;
    request.mode = FileRequest::Mode::Open;
    request.title = QStringLiteral("Carregar imagem");
    request.filter = QStringLiteral("Imagens|*.png *.jpg *.jpeg|Todos os arquivos|*.*");
    const QString path = interaction().chooseFile(request);
    if (path.isEmpty())
        return;
    QFile file(path);
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly))
        bytes = file.readAll();
    // A failed open leaves `bytes` empty, so the same test covers unreadable files and files that
    // are not images.
    if (bytes.isEmpty() || QImage::fromData(bytes).isNull()) {
        ExibeMensagem(QStringLiteral("O arquivo \"") + path +
                          QStringLiteral("\" não contém uma imagem válida!"),
                      mtInformation, mbOK);
        return;
    }
    const DesignerSelection sel = m_document->selection();
    Layout layout = m_document->layout();
    // Writes the image into a copy of the layout at the selected indices, so it undoes as one step
    // named "Carregar imagem".
    layout.bands[sel.band].elements[sel.element].image = bytes;
    m_document->change(layout, QStringLiteral("Carregar imagem"));
}

QWidget* DesignerProperties::buildBandPage() {
    auto* page = new QWidget;
    auto* form = new QFormLayout(page);
    Access<Band> a;
    a.current = [this] {
        return m_document->selectedBand();
    };
    // Any band index from the selection locates the band in the copied layout; -1 means no band is
    // selected.
    a.edit = [this](Layout& layout) -> Band* {
        const int band = m_document->selection().band;
        return band < 0 ? nullptr : &layout.bands[band];
    };
    a.refreshers = &m_bandRefresh;
    auto* kind = new QLabel;
    form->addRow(QStringLiteral("Banda:"), kind);
    m_bandRefresh.append([=, this] {
        if (const Band* b = m_document->selectedBand())
            kind->setText(DesignerDocument::bandCaption(b->kind));
    });
    bindLine(
        form, QStringLiteral("Nome:"), a, [](const Band& b) { return b.name; },
        [](Band& b, const QString& v) { b.name = v; }, QStringLiteral("BandName"));
    bindDouble(
        form, QStringLiteral("Altura (mm):"), a, [](const Band& b) { return b.height; },
        [](Band& b, double v) { b.height = v; }, 1, 1000, QStringLiteral("BandHeight"));
    bindBool(
        form, QStringLiteral("Visível"), a, [](const Band& b) { return b.visible; },
        [](Band& b, bool v) { b.visible = v; }, QStringLiteral("BandVisible"));
    bindBool(
        form, QStringLiteral("Esticar"), a, [](const Band& b) { return b.stretch; },
        [](Band& b, bool v) { b.stretch = v; }, QStringLiteral("BandStretch"));
    bindBool(
        form, QStringLiteral("Manter junto (não dividir entre páginas)"), a,
        [](const Band& b) { return b.keepTogether; }, [](Band& b, bool v) { b.keepTogether = v; },
        QStringLiteral("BandKeepTogether"));
    // A leading empty entry gives the list a way to choose no data source. The other names come
    // from the list passed to the constructor.
    bindCombo(
        form, QStringLiteral("Fonte de dados:"), QStringList{QString()} + m_sourceNames, a,
        [](const Band& b) { return b.source; }, [](Band& b, const QString& v) { b.source = v; },
        QStringLiteral("BandSource"));
    bindLine(
        form, QStringLiteral("Campo mestre:"), a, [](const Band& b) { return b.masterField; },
        [](Band& b, const QString& v) { b.masterField = v; }, QStringLiteral("BandMasterField"));
    bindLine(
        form, QStringLiteral("Campo de ligação:"), a, [](const Band& b) { return b.detailField; },
        [](Band& b, const QString& v) { b.detailField = v; }, QStringLiteral("BandDetailField"));
    bindLine(
        form, QStringLiteral("Grupo:"), a, [](const Band& b) { return b.group; },
        [](Band& b, const QString& v) { b.group = v; }, QStringLiteral("BandGroup"));
    bindLine(
        form, QStringLiteral("Expressão do grupo:"), a,
        [](const Band& b) { return b.groupExpression; },
        [](Band& b, const QString& v) { b.groupExpression = v; },
        QStringLiteral("BandGroupExpression"));
    bindBool(
        form, QStringLiteral("Nova página antes do grupo"), a,
        [](const Band& b) { return b.newPageBeforeGroup; },
        [](Band& b, bool v) { b.newPageBeforeGroup = v; }, QStringLiteral("BandNewPage"));
    bindBool(
        form, QStringLiteral("Repetir no topo de cada página"), a,
        [](const Band& b) { return b.repeatOnNewPage; },
        [](Band& b, bool v) { b.repeatOnNewPage = v; }, QStringLiteral("BandRepeat"));
    return page;
}

QWidget* DesignerProperties::buildPagePage() {
    auto* page = new QWidget;
    auto* form = new QFormLayout(page);
    Access<Layout> a;
    a.current = [this] {
        return &m_document->layout();
    };
    // The page setup is part of the layout itself, so `edit` returns the whole copy and `current`
    // is never null. The page editors therefore always work, with or without a selection.
    a.edit = [](Layout& layout) {
        return &layout;
    };
    a.refreshers = &m_pageRefresh;
    bindLine(
        form, QStringLiteral("Nome do documento:"), a,
        [](const Layout& l) { return l.page.documentName; },
        [](Layout& l, const QString& v) { l.page.documentName = v; },
        QStringLiteral("PageDocumentName"));
    // These are the values stored in the layout, in the same order as the captions shown below, so
    // index 2 shows "Ofício" and stores "Legal".
    const QStringList papers = {QStringLiteral("A4"), QStringLiteral("Letter"),
                                QStringLiteral("Legal"), QStringLiteral("Custom")};
    bindChoice(
        form, QStringLiteral("Papel:"),
        {QStringLiteral("A4"), QStringLiteral("Carta"), QStringLiteral("Ofício"),
         QStringLiteral("Personalizado")},
        a,
        [papers](const Layout& l) {
            // indexOf returns -1 for a stored paper not in the list; qMax turns that into 0, so
            // such a layout shows the first caption.
            return qMax(0, static_cast<int>(papers.indexOf(l.page.paper)));
        },
        [papers](Layout& l, int v) {
            l.page.paper = papers[v];
            // Switching to a custom paper with no size yet gives it 210 by 297 mm, so the width
            // and height editors enabled below don't start empty.
            if (l.page.paper == QStringLiteral("Custom") && l.page.customSize.isEmpty())
                l.page.customSize = QSizeF(210.0, 297.0);
        },
        QStringLiteral("PagePaper"));
    bindDouble(
        form, QStringLiteral("Largura do papel (mm):"), a,
        [](const Layout& l) { return l.page.customSize.width(); },
        [](Layout& l, double v) { l.page.customSize.setWidth(v); }, 0, 2000,
        QStringLiteral("PageCustomWidth"));
    bindDouble(
        form, QStringLiteral("Altura do papel (mm):"), a,
        [](const Layout& l) { return l.page.customSize.height(); },
        [](Layout& l, double v) { l.page.customSize.setHeight(v); }, 0, 2000,
        QStringLiteral("PageCustomHeight"));
    bindChoice(
        form, QStringLiteral("Orientação:"),
        {QStringLiteral("Retrato"), QStringLiteral("Paisagem")}, a,
        [](const Layout& l) { return l.page.landscape ? 1 : 0; },
        [](Layout& l, int v) { l.page.landscape = v == 1; }, QStringLiteral("PageOrientation"));
    bindDouble(
        form, QStringLiteral("Margem esquerda (mm):"), a,
        [](const Layout& l) { return l.page.marginLeft; },
        [](Layout& l, double v) { l.page.marginLeft = v; }, 0, 200,
        QStringLiteral("PageMarginLeft"));
    bindDouble(
        form, QStringLiteral("Margem superior (mm):"), a,
        [](const Layout& l) { return l.page.marginTop; },
        [](Layout& l, double v) { l.page.marginTop = v; }, 0, 200, QStringLiteral("PageMarginTop"));
    bindDouble(
        form, QStringLiteral("Margem direita (mm):"), a,
        [](const Layout& l) { return l.page.marginRight; },
        [](Layout& l, double v) { l.page.marginRight = v; }, 0, 200,
        QStringLiteral("PageMarginRight"));
    bindDouble(
        form, QStringLiteral("Margem inferior (mm):"), a,
        [](const Layout& l) { return l.page.marginBottom; },
        [](Layout& l, double v) { l.page.marginBottom = v; }, 0, 200,
        QStringLiteral("PageMarginBottom"));
    bindLine(
        form, QStringLiteral("Colunas (mm):"), a,
        [](const Layout& l) { return columnsText(l.page.columnLefts); },
        [](Layout& l, const QString& v) { l.page.columnLefts = parseColumns(v); },
        QStringLiteral("PageColumns"));
    bindDouble(
        form, QStringLiteral("Largura da coluna (mm):"), a,
        [](const Layout& l) { return l.page.columnWidth; },
        [](Layout& l, double v) { l.page.columnWidth = v; }, 0, 2000,
        QStringLiteral("PageColumnWidth"));
    bindBool(
        form, QStringLiteral("Etiquetas lado a lado"), a,
        [](const Layout& l) { return l.page.acrossFirst; },
        [](Layout& l, bool v) { l.page.acrossFirst = v; }, QStringLiteral("PageAcrossFirst"));
    // The paper's own size counts only for a custom paper.
    m_pageRefresh.append([this, page] {
        // Looks up the two size editors by the object names given in their bindDouble calls. Since
        // this refresher runs on every refresh, the editors are re-enabled whenever the paper
        // becomes "Custom", including after an undo.
        const bool custom = m_document->layout().page.paper == QStringLiteral("Custom");
        for (const char* name : {"PageCustomWidth", "PageCustomHeight"})
            page->findChild<QWidget*>(QLatin1String(name))->setEnabled(custom);
    });
    // The tooltips are attached after the rows exist, by looking the editors up by object name,
    // because the bind helpers don't return their widgets.
    page->findChild<QWidget*>(QStringLiteral("PageColumns"))
        ->setToolTip(QStringLiteral("A esquerda de cada coluna de detalhe, em mm a partir da "
                                    "margem esquerda, separadas por \";\" (ex.: 0; 70; 140). "
                                    "Vazio: uma coluna."));
    page->findChild<QWidget*>(QStringLiteral("PageColumnWidth"))
        ->setToolTip(QStringLiteral("0: a largura útil dividida pelas colunas"));
    page->findChild<QWidget*>(QStringLiteral("PageAcrossFirst"))
        ->setToolTip(QStringLiteral("Preenche as colunas da esquerda para a direita, linha a "
                                    "linha, como em etiquetas"));
    return page;
}

} // namespace report
