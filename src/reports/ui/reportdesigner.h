#pragma once

#include "reports/engine/layout.h"
#include "reports/engine/reportengine.h"

#include <QMainWindow>
#include <QString>

#include <functional>
#include <memory>

class QAction;

namespace report {

// The layout designer: a page with mm rulers, the layout's bands one under the other, a
// palette of elements, a property panel, the fields of the sources, undo and redo, preview,
// open, save and save as, and the menu "Layouts" with the radio items "Personalizado" and
// "Normal". It edits a copy of the layout; the template (the layout and its file name) is
// what the open and save events and the "Layouts" items act on.
class ReportDesigner : public QMainWindow {
    Q_OBJECT
public:
    // `engine` supplies the sources (their field lists, and the rows the preview uses) and
    // the layout to edit; it is not kept.
    explicit ReportDesigner(const ReportEngine& engine, QWidget* parent = nullptr);
    ~ReportDesigner() override;

    // The template: the layout being edited and the file it came from or goes to (empty for
    // the built-in layout).
    const Layout& templateLayout() const;
    QString templateFileName() const;
    // Replaces the template (undo history cleared, marked unchanged).
    void setTemplate(const Layout& layout, const QString& fileName);
    // Loads a layout file into the template; false with a message shown (through the
    // interaction service) when it cannot be read, and the current template stays.
    bool loadTemplate(const QString& fileName);
    // Writes the template to `fileName` (its own when empty); false with the message shown
    // when it cannot be written, and nothing changes (file name, unchanged mark).
    bool saveTemplate(const QString& fileName = {});
    bool modified() const;

    // The "Layouts" menu's two radio items.
    QAction* personalAction() const;
    QAction* normalAction() const;

    // Replace the designer's own open, save and close handling (the report's controller sets
    // them): open gets the chosen file, save runs instead of the plain save, close runs when
    // the window closes (after the unsaved-changes question).
    std::function<void(const QString& fileName)> onOpenDocument;
    std::function<void()> onSaveDocument;
    std::function<void()> onClose;
    // What the report's run puts into an engine besides the layout (its sources, and the
    // texts, pictures and visibility of named elements); the preview applies it to the
    // template. Unset, the preview uses the sources of the engine given at construction.
    std::function<void(ReportEngine&)> fillPreview;

    // Runs the window modally until it is closed.
    void execModal();

    // The palette's action that adds an element of `kind` to the selected band (or the first
    // detail band) and selects it.
    QAction* paletteAction(ElementKind kind) const;
    // Moves the selected element by mm, as the arrow keys do (one undoable edit).
    void moveSelection(double dx, double dy);
    // Selects an element by name (false when there is none).
    bool selectElement(const QString& name);
    QString selectedElementName() const;
    // The designer's own actions: "Salvar", "Salvar como...", "Abrir...", "Visualizar",
    // "Desfazer", "Refazer".
    QAction* saveAction() const;
    QAction* saveAsAction() const;
    QAction* openAction() const;
    QAction* previewAction() const;
    QAction* undoAction() const;
    QAction* redoAction() const;

signals:
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    struct Private;
    std::unique_ptr<Private> d;
    bool save();
    bool saveAs();
    void open();
    void preview();
    void addElement(ElementKind kind);
    void deleteSelection();
    void addBand(BandKind kind);
    void deleteBand();
    void updateTitle();
};

} // namespace report
