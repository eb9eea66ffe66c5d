#pragma once

#include "reports/engine/layout.h"

#include <QObject>
#include <QUndoStack>

namespace report {

// What the designer has selected: a band, or an element of a band (-1: none).
struct DesignerSelection {
    int band = -1;
    int element = -1;
    bool operator==(const DesignerSelection&) const = default;
};

// The layout being designed, its selection and its undo history. Every edit is a new whole
// layout pushed as an undo command: layouts are small and their pictures shared, so a copy per
// edit costs little and undo can never disagree with what was edited.
class DesignerDocument : public QObject {
    Q_OBJECT
public:
    explicit DesignerDocument(QObject* parent = nullptr);

    const Layout& layout() const { return m_layout; }
    DesignerSelection selection() const { return m_selection; }
    QUndoStack* undoStack() { return &m_undo; }

    // The selected element or band (nullptr when none).
    const Element* selectedElement() const;
    const Band* selectedBand() const;
    // The band new elements go to: the selected one, else the first detail band, else the
    // first band; -1 when the layout has none.
    int targetBand() const;

    // Replaces the layout without history (a new template).
    void reset(const Layout& layout);
    // An edit: pushes `after` as an undo command named `text`. Consecutive edits with the same
    // non-empty `mergeKey` undo as one (a run of arrow key moves).
    void change(const Layout& after, const QString& text, const QString& mergeKey = {},
                std::optional<DesignerSelection> selectionAfter = std::nullopt);
    void select(DesignerSelection selection);

    // A name for a new element of `kind` that no element has yet ("Texto1", "Campo2").
    QString newElementName(ElementKind kind) const;
    static QString kindCaption(ElementKind kind);
    static QString bandCaption(BandKind kind);

    // Used by the undo commands.
    void setState(const Layout& layout, DesignerSelection selection);

signals:
    void layoutChanged();
    void selectionChanged();

private:
    DesignerSelection valid(DesignerSelection selection) const;

    Layout m_layout;
    DesignerSelection m_selection;
    QUndoStack m_undo;
};

} // namespace report
