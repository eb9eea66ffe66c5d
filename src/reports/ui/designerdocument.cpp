/*
 * Holds a report layout being edited together with the current selection, and records each change
 * as an undo command holding snapshots of the whole layout before and after. Edits go through
 * change, which pushes a LayoutCommand. The undo stack runs its redo at once, and both redo and
 * undo land in setState, which replaces the layout, corrects the selection and signals both.
 * Consecutive changes with the same merge key collapse into one undo step. The file also derives
 * names for new elements and the captions of element and band kinds.
 */
#include "reports/ui/designerdocument.h"

#include <QRegularExpression>
#include <QUndoCommand>

namespace report {

namespace {

// Stores full copies of the layout and selection on both sides, so undo and redo just restore a
// snapshot. m_document is a plain pointer, so the document must outlive the command.
class LayoutCommand : public QUndoCommand {
public:
    LayoutCommand(DesignerDocument* document, Layout before, Layout after,
                  DesignerSelection selectionBefore, DesignerSelection selectionAfter,
                  const QString& text, QString mergeKey)
        : QUndoCommand(text)
        , m_document(document)
        , m_before(std::move(before))
        , m_after(std::move(after))
        , m_selectionBefore(selectionBefore)
        , m_selectionAfter(selectionAfter)
        , m_mergeKey(std::move(mergeKey)) {}

    void undo() override { m_document->setState(m_before, m_selectionBefore); }
    void redo() override { m_document->setState(m_after, m_selectionAfter); }
    // Every keyed command shares id 1, so QUndoStack offers any two consecutive keyed commands to
    // mergeWith, which then compares the keys itself. An empty key gives -1, which never merges.
    int id() const override { return m_mergeKey.isEmpty() ? -1 : 1; }
    bool mergeWith(const QUndoCommand* other) override {
        const auto* next = static_cast<const LayoutCommand*>(other);
        if (next->m_mergeKey != m_mergeKey)
            return false;
        // The merged command keeps its own before state and takes the newer after state. Three
        // changes pushed with one key therefore undo in a single step back to the state before the
        // first.
        m_after = next->m_after;
        m_selectionAfter = next->m_selectionAfter;
        return true;
    }

private:
    DesignerDocument* m_document;
    Layout m_before;
    Layout m_after;
    DesignerSelection m_selectionBefore;
    DesignerSelection m_selectionAfter;
    QString m_mergeKey;
};

} // namespace

DesignerDocument::DesignerDocument(QObject* parent)
    : QObject(parent) {
}

const Band* DesignerDocument::selectedBand() const {
    if (m_selection.band < 0 || m_selection.band >= m_layout.bands.size())
        return nullptr;
    return &m_layout.bands[m_selection.band];
}

const Element* DesignerDocument::selectedElement() const {
    const Band* band = selectedBand();
    // An element index out of range, including -1 for "no element", gives nullptr even when a band
    // is selected.
    if (band == nullptr || m_selection.element < 0 || m_selection.element >= band->elements.size())
        return nullptr;
    return &band->elements[m_selection.element];
}

// With bands [PageHeader, Detail] and no band selected, the result is 1. With no Detail band it is
// 0, and with no bands at all it is -1.
int DesignerDocument::targetBand() const {
    if (selectedBand() != nullptr)
        return m_selection.band;
    for (int i = 0; i < m_layout.bands.size(); ++i)
        if (m_layout.bands[i].kind == BandKind::Detail)
            return i;
    return m_layout.bands.isEmpty() ? -1 : 0;
}

// The stack is cleared before the layout is replaced, and setClean marks the new layout as the
// saved state. Both signals are emitted even when the layout is the same.
void DesignerDocument::reset(const Layout& layout) {
    m_undo.clear();
    m_layout = layout;
    m_selection = {};
    m_undo.setClean();
    emit layoutChanged();
    emit selectionChanged();
}

void DesignerDocument::change(const Layout& after, const QString& text, const QString& mergeKey,
                              std::optional<DesignerSelection> selectionAfter) {
    // An equal layout pushes nothing, so no empty undo step is recorded. Otherwise
    // QUndoStack::push runs the command's redo at once, which is what applies the new layout
    // through setState.
    if (after == m_layout)
        return;
    m_undo.push(new LayoutCommand(this, m_layout, after, m_selection,
                                  selectionAfter.value_or(m_selection), text, mergeKey));
}

void DesignerDocument::select(DesignerSelection selection) {
    // The selection is corrected before the comparison, so a request that corrects to the current
    // selection emits nothing.
    selection = valid(selection);
    if (selection == m_selection)
        return;
    m_selection = selection;
    emit selectionChanged();
}

// Called from LayoutCommand's undo and redo. Unlike select, it emits both signals unconditionally.
void DesignerDocument::setState(const Layout& layout, DesignerSelection selection) {
    m_layout = layout;
    m_selection = valid(selection);
    emit layoutChanged();
    emit selectionChanged();
}

// A band index out of range gives the default selection. An element index past the band's last
// element becomes -1 while the band is kept, and a negative element index is left as it is.
DesignerSelection DesignerDocument::valid(DesignerSelection selection) const {
    if (selection.band < 0 || selection.band >= m_layout.bands.size())
        return {};
    if (selection.element >= m_layout.bands[selection.band].elements.size())
        selection.element = -1;
    return selection;
}

// "Expressão" is decomposed into base letters and combining marks, and everything but A–Z and a–z
// is removed, giving "Expressao". The first free numbered name is then returned: "Expressao1", or
// "Expressao2" if that one exists. RichText and Barcode take fixed bases instead.
QString DesignerDocument::newElementName(ElementKind kind) const {
    // Names are identifiers in expressions: no spaces or accents.
    QString base = kindCaption(kind).normalized(QString::NormalizationForm_D);
    base.remove(QRegularExpression(QStringLiteral("[^A-Za-z]")));
    if (kind == ElementKind::RichText)
        base = QStringLiteral("TextoFormatado");
    else if (kind == ElementKind::Barcode)
        base = QStringLiteral("CodigoBarras");
    for (int n = 1;; ++n) {
        const QString name = base + QString::number(n);
        if (m_layout.element(name) == nullptr)
            return name;
    }
}

QString DesignerDocument::kindCaption(ElementKind kind) {
    switch (kind) {
    case ElementKind::Text:
        return QStringLiteral("Texto");
    case ElementKind::Field:
        return QStringLiteral("Campo");
    case ElementKind::Expression:
        return QStringLiteral("Expressão");
    case ElementKind::Memo:
        return QStringLiteral("Memo");
    case ElementKind::RichText:
        return QStringLiteral("Texto formatado");
    case ElementKind::Image:
        return QStringLiteral("Imagem");
    case ElementKind::Barcode:
        return QStringLiteral("Código de barras");
    case ElementKind::Line:
        return QStringLiteral("Linha");
    case ElementKind::Box:
        return QStringLiteral("Retângulo");
    }
    return {};
}

QString DesignerDocument::bandCaption(BandKind kind) {
    switch (kind) {
    case BandKind::Title:
        return QStringLiteral("Título");
    case BandKind::PageHeader:
        return QStringLiteral("Cabeçalho de página");
    case BandKind::ColumnHeader:
        return QStringLiteral("Cabeçalho de colunas");
    case BandKind::GroupHeader:
        return QStringLiteral("Cabeçalho de grupo");
    case BandKind::Detail:
        return QStringLiteral("Detalhe");
    case BandKind::SubDetail:
        return QStringLiteral("Sub-relatório");
    case BandKind::GroupFooter:
        return QStringLiteral("Rodapé de grupo");
    case BandKind::Summary:
        return QStringLiteral("Sumário");
    case BandKind::PageFooter:
        return QStringLiteral("Rodapé de página");
    }
    return {};
}

} // namespace report
