// The layout designer: palette, moves by arrow key, undo, save as and reading back, the
// unsaved-changes question at close, failed saves and the controller's hooks.
#include "core/scriptedinteraction.h"
#include "reports/engine/layoutfile.h"
#include "reports/engine/reportengine.h"
#include "reports/engine/sources.h"
#include "reports/ui/designerview.h"
#include "reports/ui/reportdesigner.h"
#include "reports/ui/reportpreview.h"
#include "support/testmain.h"

#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTreeWidget>

using namespace report;

namespace {

// Builds the fixture every test edits: a layout named RBTeste with a page header band first and a
// detail band second. The header holds one text element, Titulo1, at x 5, y 2, 80 wide and 6 high.
// The detail band is bound to the Pacientes source and starts empty. Tests rely on this order:
// bands[0] is the header and bands[1] is the detail. Arrow-key and drag results are checked
// against Titulo1's starting corner of (5, 2).
Layout sampleLayout() {
    Layout layout;
    layout.name = QStringLiteral("RBTeste");
    Band header;
    header.kind = BandKind::PageHeader;
    header.height = 12;
    Element title;
    title.name = QStringLiteral("Titulo1");
    title.text = QStringLiteral("Listagem");
    title.rect = QRectF(5, 2, 80, 6);
    header.elements.append(title);
    Band detail;
    detail.kind = BandKind::Detail;
    detail.source = QStringLiteral("Pacientes");
    detail.height = 6;
    layout.bands = {header, detail};
    return layout;
}

// Wraps the sample layout in an engine with a one-row Pacientes source. The source is named like
// the detail band's source, and its columns Nome and Idade are what the designer's field tree
// offers. With a single row, a preview fits on one page.
ReportEngine sampleEngine() {
    ReportEngine engine(sampleLayout());
    auto source = std::make_shared<MemorySource>(
        QStringLiteral("Pacientes"), QStringList{QStringLiteral("Nome"), QStringLiteral("Idade")});
    source->appendRow({QStringLiteral("Ana"), 30});
    engine.addSource(source);
    return engine;
}

// Keeps only the texts of message questions, in the order they were asked, so file-dialog
// questions in the same script do not count toward the message totals the tests compare.
QStringList messages(const ScriptedInteraction& script) {
    QStringList texts;
    for (const auto& q : script.asked())
        if (q.kind == ScriptedInteraction::Kind::Message)
            texts.append(q.message.text);
    return texts;
}

// Looks the element up by name in the designer's current template. Tests compare the result with
// nullptr after deletions and undos, so a name that is not in the layout yields null.
const Element* element(const ReportDesigner& designer, const QString& name) {
    return designer.templateLayout().element(name);
}

// The exact close question the designer must ask when the layout has unsaved changes;
// closeAsksAboutUnsavedChanges compares the asked texts with a list holding only this string.
const QString UnsavedQuestion = QStringLiteral("Deseja salvar as alterações do layout?");

} // namespace

// Each private slot is one QtTest case. A slot whose name ends in _data supplies the rows for the
// case of the same name, which then runs once per row.
class TestReportDesigner : public QObject {
    Q_OBJECT

private slots:
    void layoutsMenuStartsOnNormal();
    void paletteArrowKeysAndUndo();
    void saveAsWritesWhatReadLayoutReads();
    void closeAsksAboutUnsavedChanges_data();
    void closeAsksAboutUnsavedChanges();
    void builtInLayoutSavesThroughTheDialog_data();
    void builtInLayoutSavesThroughTheDialog();
    void failedSaveChangesNothing();
    void damagedFileKeepsTheTemplate();
    void controllerHooksReplaceOpenAndSave();
    void fieldDoubleClickAddsAField();
    void propertyEditIsUndoable();
    void typedTextIsSavedWithoutLeavingTheEditor();
    void duplicateNameIsRefused();
    void mouseDragMovesAndResizes();
    void droppedFieldLandsWhereDropped();
    void previewShowsTheLayoutBeingEdited();
    void previewAppliesTheRunsFill();
    void execModalReturnsWhenClosed();
    void bandsAndDeletion();
    void copyPasteAndStacking();
    void pictureFromAFile();
};

// The Normal and Personalizado layout actions behave as a checked pair: Normal starts checked, and
// triggering Personalizado moves the check. Switching layouts alone must not mark the designer as
// modified.
void TestReportDesigner::layoutsMenuStartsOnNormal() {
    ReportDesigner designer(sampleEngine());
    QVERIFY(designer.normalAction()->isChecked());
    QVERIFY(!designer.personalAction()->isChecked());
    QCOMPARE(designer.personalAction()->text(), QStringLiteral("Personalizado"));
    QCOMPARE(designer.normalAction()->text(), QStringLiteral("Normal"));
    // After the trigger the two checks must have swapped, which shows that only one of the pair is
    // ever checked.
    designer.personalAction()->trigger();
    QVERIFY(designer.personalAction()->isChecked());
    QVERIFY(!designer.normalAction()->isChecked());
    QVERIFY(!designer.modified());
}

// Most of this test presses keys on the view, so the window must be shown and exposed before the
// first key goes in.
void TestReportDesigner::paletteArrowKeysAndUndo() {
    ScriptedInteraction script;
    ScopedInteraction scope(&script);
    ReportDesigner designer(sampleEngine());
    designer.show();
    QVERIFY(QTest::qWaitForWindowExposed(&designer));

    // No element is selected before this trigger. The new element still gets a default width of
    // 30, which the Ctrl+Right check below relies on.
    designer.paletteAction(ElementKind::Text)->trigger();
    // With nothing selected a new element goes to the detail band, selected.
    QCOMPARE(designer.selectedElementName(), QStringLiteral("Texto1"));
    QCOMPARE(designer.templateLayout().bands[1].elements.size(), 1);
    QCOMPARE(element(designer, QStringLiteral("Texto1"))->rect.topLeft(), QPointF(0, 0));
    QVERIFY(designer.modified());

    // Arrow keys are sent to the DesignerView itself, not to the designer window, so the view must
    // be found among the designer's children.
    auto* view = designer.findChild<DesignerView*>();
    QVERIFY(view != nullptr);
    // Two plain Right presses move the element by two Steps, and Shift+Down moves it by one
    // FineStep. The redo check further down puts these at (1.0, 0.1), so Step is 0.5 and FineStep
    // is 0.1.
    QTest::keyClick(view, Qt::Key_Right);
    QTest::keyClick(view, Qt::Key_Right);
    QTest::keyClick(view, Qt::Key_Down, Qt::ShiftModifier);
    QCOMPARE(element(designer, QStringLiteral("Texto1"))->rect.topLeft(),
             QPointF(2 * DesignerView::Step, DesignerView::FineStep));
    QTest::keyClick(view, Qt::Key_Right, Qt::ControlModifier); // Ctrl: wider, not moved
    QCOMPARE(element(designer, QStringLiteral("Texto1"))->rect.width(), 30 + DesignerView::Step);
    QCOMPARE(element(designer, QStringLiteral("Texto1"))->rect.left(), 2 * DesignerView::Step);

    // The run of moves undoes at once, then the resize before it, then the insertion.
    designer.undoAction()->trigger();
    // The first undo removes only the Ctrl+Right resize, bringing the width back to 30 while the
    // moved corner stays. The second undo reverts all three key moves as one step.
    QCOMPARE(element(designer, QStringLiteral("Texto1"))->rect.width(), 30.0);
    designer.undoAction()->trigger();
    QCOMPARE(element(designer, QStringLiteral("Texto1"))->rect.topLeft(), QPointF(0, 0));
    designer.undoAction()->trigger();
    QVERIFY(element(designer, QStringLiteral("Texto1")) == nullptr);
    QVERIFY(!designer.modified());
    // Redo replays the steps in order: first the insertion, then the whole run of moves. That
    // gives (2 × 0.5, 0.1) = (1.0, 0.1); the Ctrl resize is not redone here.
    designer.redoAction()->trigger();
    designer.redoAction()->trigger();
    QCOMPARE(element(designer, QStringLiteral("Texto1"))->rect.topLeft(), QPointF(1.0, 0.1));

    // Every palette kind adds an element named after it.
    for (ElementKind kind :
         {ElementKind::Field, ElementKind::Expression, ElementKind::Memo, ElementKind::RichText,
          ElementKind::Image, ElementKind::Barcode, ElementKind::Line, ElementKind::Box}) {
        // Each trigger adds a new element and selects it, so the selected name identifies the
        // element just added. That element's kind must match the palette entry.
        designer.paletteAction(kind)->trigger();
        const QString name = designer.selectedElementName();
        QVERIFY(!name.isEmpty());
        QCOMPARE(element(designer, name)->kind, kind);
    }
    // None of these palette insertions may open a dialog or ask a question.
    QVERIFY(script.asked().isEmpty());
}

// The temporary directory is removed when the test ends, so the saved file never outlives the
// test.
void TestReportDesigner::saveAsWritesWhatReadLayoutReads() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("pessoal.dft"));
    ScriptedInteraction script;
    ScopedInteraction scope(&script);
    ReportDesigner designer(sampleEngine());
    // Moving Titulo1 one Step right, from 5 to 5.5, makes the layout modified so that there is
    // something to save.
    QVERIFY(designer.selectElement(QStringLiteral("Titulo1")));
    designer.moveSelection(DesignerView::Step, 0);
    // The queued file answer plays the role of the user picking this path in the save dialog.
    script.answerFile(path);
    designer.saveAsAction()->trigger();
    // Exactly one question is asked, the file dialog. Its filter must offer the .dft extension in
    // this exact form.
    QCOMPARE(script.asked().size(), 1);
    QCOMPARE(script.asked().first().file.filter, QStringLiteral("Layouts|*.dft"));
    QCOMPARE(designer.templateFileName(), path);
    QVERIFY(!designer.modified());

    QString error;
    // Reading the file back goes through readLayout, not through the designer, so the check covers
    // the file format itself.
    const std::optional<Layout> read = readLayout(path, &error);
    QVERIFY2(read.has_value(), qPrintable(error));
    QCOMPARE(read->element(QStringLiteral("Titulo1"))->rect.topLeft(), QPointF(5.5, 2));
    // Layout equality checks that every band and element written to the file reads back unchanged,
    // not just the moved corner.
    QCOMPARE(*read, designer.templateLayout());
}

// Each row pairs a modal result with the expected outcome. Yes saves and closes, No closes without
// saving, and Cancel keeps the window open.
void TestReportDesigner::closeAsksAboutUnsavedChanges_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<bool>("saved");
    QTest::newRow("Yes") << int(mrYes) << true << true;
    QTest::newRow("No") << int(mrNo) << true << false;
    QTest::newRow("Cancel") << int(mrCancel) << false << false;
}

// The file is written first so that a No or Cancel answer can be checked against the unchanged
// copy on disk.
void TestReportDesigner::closeAsksAboutUnsavedChanges() {
    QFETCH(int, answer);
    QFETCH(bool, closes);
    QFETCH(bool, saved);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("layout.dft"));
    QVERIFY(writeLayout(sampleLayout(), path));
    ScriptedInteraction script;
    ScopedInteraction scope(&script);
    ReportDesigner designer(sampleEngine());
    // Giving the template a real path means that answering Yes saves straight to that file, with
    // no save dialog.
    designer.setTemplate(sampleLayout(), path);
    int closeHooks = 0;
    // The close hook counts calls, so the test can check that it runs only when the window
    // actually closes.
    designer.onClose = [&] {
        ++closeHooks;
    };
    QSignalSpy closed(&designer, &ReportDesigner::closed);
    designer.show();
    QVERIFY(designer.selectElement(QStringLiteral("Titulo1")));
    // Moving Titulo1 down one Step changes its top from 2 to 2.5. That value is what the file
    // holds only after a Yes.
    designer.moveSelection(0, DesignerView::Step);

    // The scripted answer is consumed by the single question that close() asks.
    script.answerMessage(answer);
    designer.close();
    QCOMPARE(messages(script), QStringList{UnsavedQuestion});
    QCOMPARE(script.asked().first().message.buttons, MsgDlgButtons(mbYes | mbNo | mbCancel));
    QCOMPARE(designer.isVisible(), !closes);
    QCOMPARE(closed.size(), closes ? 1 : 0);
    QCOMPARE(closeHooks, closes ? 1 : 0);
    // Yes leaves top 2.5 in the file. No and Cancel leave the original 2.0 that writeLayout stored
    // before the edit.
    QCOMPARE(readLayout(path)->element(QStringLiteral("Titulo1"))->rect.top(), saved ? 2.5 : 2.0);

    // Unchanged, the window closes without a question.
    if (!closes) {
        // Undoing the one move brings the layout back to unmodified, so the next close must go
        // through without a question. It still emits closed once.
        designer.undoAction()->trigger();
        script.clear();
        designer.close();
        QVERIFY(script.asked().isEmpty());
        QCOMPARE(closed.size(), 1);
    }
}

// Both rows give the template a file name that Save cannot write to directly: no name at all, or a
// name with no directory.
void TestReportDesigner::builtInLayoutSavesThroughTheDialog_data() {
    QTest::addColumn<QString>("fileName");
    QTest::newRow("built-in") << QString();
    QTest::newRow("relative name") << QStringLiteral("RBTeste.dft");
}

// For either kind of name, Save must go through the file dialog instead of writing a file on its
// own.
void TestReportDesigner::builtInLayoutSavesThroughTheDialog() {
    QFETCH(QString, fileName);
    QTemporaryDir dir;
    const QString chosen = dir.filePath(QStringLiteral("escolhido.dft"));
    ScriptedInteraction script;
    ScopedInteraction scope(&script);
    ReportDesigner designer(sampleEngine());
    // An empty or relative name is stored as given, which the templateFileName check after the
    // cancelled save confirms.
    designer.setTemplate(sampleLayout(), fileName);
    QVERIFY(designer.selectElement(QStringLiteral("Titulo1")));
    designer.moveSelection(DesignerView::Step, 0);

    // Cancelled dialog: nothing written, still modified.
    designer.saveAction()->trigger();
    // With no file answer queued, the dialog counts as cancelled. The only question asked is that
    // file dialog, and nothing is written.
    QCOMPARE(script.asked().size(), 1);
    QCOMPARE(script.asked().first().kind, ScriptedInteraction::Kind::File);
    QVERIFY(designer.modified());
    QCOMPARE(designer.templateFileName(), fileName);
    // A relative name must never be resolved against the current directory, either after the
    // cancelled dialog or after the real save.
    QVERIFY(!QFile::exists(QDir::current().filePath(QStringLiteral("RBTeste.dft"))));

    script.clear();
    // Answering with a full path completes the save. The template takes that path as its file
    // name, and Titulo1's left of 5.5 is found in the file.
    script.answerFile(chosen);
    designer.saveAction()->trigger();
    QCOMPARE(designer.templateFileName(), chosen);
    QVERIFY(!designer.modified());
    QCOMPARE(readLayout(chosen)->element(QStringLiteral("Titulo1"))->rect.left(), 5.5);
    QVERIFY(!QFile::exists(QDir::current().filePath(QStringLiteral("RBTeste.dft"))));
}

// The file on disk holds the unmoved layout, so the final read shows that no failed attempt
// overwrote it.
void TestReportDesigner::failedSaveChangesNothing() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("layout.dft"));
    QVERIFY(writeLayout(sampleLayout(), path));
    // A folder named like a layout file makes the second target fail for a different reason than
    // the missing folder.
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("pasta.dft")));
    ScriptedInteraction script;
    ScopedInteraction scope(&script);
    ReportDesigner designer(sampleEngine());
    designer.setTemplate(sampleLayout(), path);
    QVERIFY(designer.selectElement(QStringLiteral("Titulo1")));
    designer.moveSelection(DesignerView::Step, 0);

    // The first target's parent folder does not exist; the second target is a directory. Each save
    // must fail the same way.
    for (const QString& target :
         {dir.filePath(QStringLiteral("falta/x.dft")), dir.filePath(QStringLiteral("pasta.dft"))}) {
        script.clear();
        // Each failed save shows exactly one message containing "não pode ser gerado". The file
        // name stays the old path, and the modified flag stays set.
        QVERIFY(!designer.saveTemplate(target));
        const QStringList texts = messages(script);
        QCOMPARE(texts.size(), 1);
        QVERIFY2(texts.first().contains(QStringLiteral("não pode ser gerado")),
                 qPrintable(texts.first()));
        QCOMPARE(designer.templateFileName(), path);
        QVERIFY(designer.modified());
    }
    // Save as onto a folder: the same.
    script.clear();
    // Save as onto the folder fails just as saveTemplate did, and the file at the old path still
    // has left 5.0.
    script.answerFile(dir.filePath(QStringLiteral("pasta.dft")));
    designer.saveAsAction()->trigger();
    QCOMPARE(designer.templateFileName(), path);
    QVERIFY(designer.modified());
    QCOMPARE(readLayout(path)->element(QStringLiteral("Titulo1"))->rect.left(), 5.0);
}

// The file holds only the first 40 bytes of the layout's JSON, so reading it must fail.
void TestReportDesigner::damagedFileKeepsTheTemplate() {
    QTemporaryDir dir;
    const QString damaged = dir.filePath(QStringLiteral("estragado.dft"));
    QFile file(damaged);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Cutting the JSON short gives a file that exists and opens but cannot be parsed.
    file.write(toJson(sampleLayout()).left(40));
    file.close();
    ScriptedInteraction script;
    ScopedInteraction scope(&script);
    ReportDesigner designer(sampleEngine());
    const Layout before = designer.templateLayout();
    // The failed load shows one message and leaves the layout exactly as it was before the call.
    QVERIFY(!designer.loadTemplate(damaged));
    QCOMPARE(messages(script).size(), 1);
    QCOMPARE(designer.templateLayout(), before);
    // The designer starts from the engine's layout with no file name, and the failed load must not
    // set one.
    QVERIFY(designer.templateFileName().isEmpty());
}

// Once the hooks are set, the controller handles open and save in place of the designer. The
// counters show each time the designer hands a save to it.
void TestReportDesigner::controllerHooksReplaceOpenAndSave() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.dft"));
    ScriptedInteraction script;
    ScopedInteraction scope(&script);
    ReportDesigner designer(sampleEngine());
    QStringList opened;
    int saves = 0;
    bool saveWorks = true;
    // This hook only records the name; the designer loads nothing itself, so its file name stays
    // empty until the first save.
    designer.onOpenDocument = [&](const QString& fileName) {
        opened.append(fileName);
    };
    // The hook saves through saveTemplate. When saveWorks is false it aims at a missing folder, so
    // that save fails.
    designer.onSaveDocument = [&] {
        ++saves;
        if (saveWorks)
            designer.saveTemplate(designer.templateFileName());
        else
            designer.saveTemplate(dir.filePath(QStringLiteral("falta/b.dft")));
    };

    // The queued answer is taken by the open dialog, and the chosen path is passed to the open
    // hook.
    script.answerFile(path);
    designer.openAction()->trigger();
    QCOMPARE(opened, QStringList{path});

    // Save as: the controller saves to the chosen name.
    QVERIFY(designer.selectElement(QStringLiteral("Titulo1")));
    designer.moveSelection(DesignerView::Step, 0);
    script.answerFile(path);
    designer.saveAsAction()->trigger();
    // Inside the hook, templateFileName() already returns the chosen path, since the file at path
    // exists afterwards. The successful save clears the modified flag.
    QCOMPARE(saves, 1);
    QCOMPARE(designer.templateFileName(), path);
    QVERIFY(QFile::exists(path));
    QVERIFY(!designer.modified());

    // A save as the controller fails keeps the previous file name.
    designer.moveSelection(DesignerView::Step, 0);
    // This time the hook writes to falta/b.dft, whose folder does not exist, so the save as to
    // c.dft fails. The file name goes back to path, and the move stays unsaved.
    saveWorks = false;
    script.clear();
    script.answerFile(dir.filePath(QStringLiteral("c.dft")));
    designer.saveAsAction()->trigger();
    QCOMPARE(saves, 2);
    QCOMPARE(designer.templateFileName(), path);
    QVERIFY(designer.modified());

    // Salvar goes to the controller too.
    saveWorks = true;
    // Salvar calls the same hook. Its save to the current name succeeds, which raises the count to
    // 3 and clears the modified flag.
    designer.saveAction()->trigger();
    QCOMPARE(saves, 3);
    QVERIFY(!designer.modified());
}

// The field tree is found by object name. It lists each data source at the top level, with the
// source's columns as children.
void TestReportDesigner::fieldDoubleClickAddsAField() {
    ScriptedInteraction script;
    ScopedInteraction scope(&script);
    ReportDesigner designer(sampleEngine());
    auto* tree = designer.findChild<QTreeWidget*>(QStringLiteral("FieldTree"));
    QVERIFY(tree != nullptr);
    // There is a single top-level entry, the Pacientes source. Child 1 is its second column,
    // Idade.
    QCOMPARE(tree->topLevelItemCount(), 1);
    QTreeWidgetItem* age = tree->topLevelItem(0)->child(1);
    QCOMPARE(age->text(0), QStringLiteral("Idade"));
    // The signal is emitted directly, as a double click on the column would.
    emit tree->itemDoubleClicked(age, 0);
    const Element* field = element(designer, designer.selectedElementName());
    QVERIFY(field != nullptr);
    QCOMPARE(field->kind, ElementKind::Field);
    // The new field's expression is the source name and the column name joined by a dot. It goes
    // into the detail band, because nothing was selected.
    QCOMPARE(field->expression, QStringLiteral("Pacientes.Idade"));
    QCOMPARE(designer.templateLayout().bands[1].elements.size(), 1);
}

// The property panel edits the selected element, so Titulo1 is selected before its spin box is
// read.
void TestReportDesigner::propertyEditIsUndoable() {
    ScriptedInteraction script;
    ScopedInteraction scope(&script);
    ReportDesigner designer(sampleEngine());
    QVERIFY(designer.selectElement(QStringLiteral("Titulo1")));
    auto* left = designer.findChild<QDoubleSpinBox*>(QStringLiteral("ElementLeft"));
    QVERIFY(left != nullptr);
    QCOMPARE(left->value(), 5.0);
    // The spin box uses a locale with a comma as the decimal point.
    QCOMPARE(left->locale().decimalPoint(), QStringLiteral(","));
    left->setValue(12.5);
    QCOMPARE(element(designer, QStringLiteral("Titulo1"))->rect.left(), 12.5);
    // Changing the left moves the element: the width stays at 80 rather than changing with the
    // left edge.
    QCOMPARE(element(designer, QStringLiteral("Titulo1"))->rect.width(), 80.0);
    designer.undoAction()->trigger();
    QCOMPARE(element(designer, QStringLiteral("Titulo1"))->rect.left(), 5.0);
    // Undo also brings the spin box back to 5, so the panel follows the model after undo.
    QCOMPARE(left->value(), 5.0);
}

// Salvar is triggered while the text editor still has focus, so the designer itself must pick up
// text that has not been committed yet.
void TestReportDesigner::typedTextIsSavedWithoutLeavingTheEditor() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.dft"));
    ScriptedInteraction script;
    ScopedInteraction scope(&script);
    ReportDesigner designer(sampleEngine());
    designer.setTemplate(sampleLayout(), path);
    designer.show();
    designer.activateWindow();
    // The window must be active, or setFocus would not give the editor real keyboard focus.
    QVERIFY(QTest::qWaitForWindowActive(&designer));
    QVERIFY(designer.selectElement(QStringLiteral("Titulo1")));
    auto* text = designer.findChild<QPlainTextEdit*>(QStringLiteral("ElementText"));
    QVERIFY(text != nullptr);
    // If the editor does not really have focus, the test would not cover the case it is meant for.
    text->setFocus();
    QVERIFY(text->hasFocus());
    text->selectAll();
    QTest::keyClicks(text, QStringLiteral("Outro titulo"));
    // The tool bar's Salvar takes no focus: the typed text must still be saved.
    designer.saveAction()->trigger();
    // The file on disk must hold the typed text, and the save must clear the modified flag.
    QCOMPARE(readLayout(path)->element(QStringLiteral("Titulo1"))->text,
             QStringLiteral("Outro titulo"));
    QVERIFY(!designer.modified());
}

// Texto1 is added through the palette, so the name editor shows the new element's name.
void TestReportDesigner::duplicateNameIsRefused() {
    ScriptedInteraction script;
    ScopedInteraction scope(&script);
    ReportDesigner designer(sampleEngine());
    designer.paletteAction(ElementKind::Text)->trigger();
    auto* name = designer.findChild<QLineEdit*>(QStringLiteral("ElementName"));
    QVERIFY(name != nullptr);
    QCOMPARE(name->text(), QStringLiteral("Texto1"));
    // "titulo1" differs from the existing "Titulo1" only in case, yet it is refused: element names
    // are compared without regard to case.
    name->setText(QStringLiteral("titulo1"));
    emit name->editingFinished();
    QCOMPARE(messages(script).size(), 1);
    QVERIFY(messages(script).first().contains(QStringLiteral("titulo1")));
    QCOMPARE(designer.selectedElementName(), QStringLiteral("Texto1"));
    QCOMPARE(name->text(), QStringLiteral("Texto1"));
    // A new name of another case for the same element is no clash.
    script.clear();
    // A name used by no other element is accepted without any message, and the selection follows
    // the renamed element.
    name->setText(QStringLiteral("Cabecalho"));
    emit name->editingFinished();
    QVERIFY(script.asked().isEmpty());
    QCOMPARE(designer.selectedElementName(), QStringLiteral("Cabecalho"));
}

// The large window keeps the header and detail bands in view, so the mouse positions below land on
// the page.
void TestReportDesigner::mouseDragMovesAndResizes() {
    ScriptedInteraction script;
    ScopedInteraction scope(&script);
    ReportDesigner designer(sampleEngine());
    designer.resize(1300, 900);
    designer.show();
    QVERIFY(QTest::qWaitForWindowExposed(&designer));
    auto* view = designer.findChild<DesignerView*>();
    QWidget* port = view->viewport();
    const double s = view->scale();
    // Builds a mouse event at a viewport position, with its global position mapped from the
    // viewport. The event is sent straight to the viewport, not queued.
    auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, port->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(port, &event);
    };
    // Each drag is a press, a move halfway, a move to the end point and a release, so the view
    // gets more than one move event per gesture.
    auto drag = [&](QPointF from, QPointF by) {
        send(QEvent::MouseButtonPress, from, Qt::LeftButton);
        send(QEvent::MouseMove, from + by / 2, Qt::LeftButton);
        send(QEvent::MouseMove, from + by, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, from + by, Qt::NoButton);
    };
    // elementRect and bandRect give positions in the view's content. Subtracting the scroll offset
    // turns them into viewport positions, where the events are sent.
    const QPoint offset = view->scrollOffset();
    const QRectF title = view->elementRect(0, element(designer, QStringLiteral("Titulo1"))->rect)
                             .translated(-offset);

    // A drag of 10.2 mm right and 1.1 mm down lands on the half-millimetre grid.
    drag(title.center(), QPointF(10.2 * s, 1.1 * s));
    // The move is 10.2 mm right and 1.1 mm down. The corner ends at 15.2 → 15 and 3.1 → 3 on the
    // half-millimetre grid, with the size unchanged.
    QCOMPARE(designer.selectedElementName(), QStringLiteral("Titulo1"));
    QCOMPARE(element(designer, QStringLiteral("Titulo1"))->rect, QRectF(15, 3, 80, 6));
    designer.undoAction()->trigger();
    QCOMPARE(element(designer, QStringLiteral("Titulo1"))->rect, QRectF(5, 2, 80, 6));

    // The lower right handle makes it 5 mm wider and 2 mm higher.
    drag(title.bottomRight(), QPointF(5 * s, 2 * s));
    // Undo put Titulo1 back at (5, 2), so the title rectangle measured earlier still marks its
    // handle. The width grows from 80 to 85 and the height from 6 to 8.
    QCOMPARE(element(designer, QStringLiteral("Titulo1"))->rect, QRectF(5, 2, 85, 8));

    // The page header's lower edge makes the band 3 mm higher.
    const QRectF band = view->bandRect(0).translated(-offset);
    // Grabbing the middle of the header's lower edge resizes the band, not an element, so the
    // header grows from 12 to 15 mm.
    drag(QPointF(band.center().x(), band.bottom()), QPointF(0, 3 * s));
    // The header band's height follows the drag by the full 3 mm.
    QCOMPARE(designer.templateLayout().bands[0].height, 15.0);

    // Dragged into the detail band, the element moves there.
    const QRectF moved = view->elementRect(0, element(designer, QStringLiteral("Titulo1"))->rect)
                             .translated(-offset);
    // Both rectangles are measured again, because the element and the header band have grown since
    // the first measurement.
    const QRectF detail = view->bandRect(1).translated(-view->scrollOffset());
    // The grab point is 4 pixels inside the element's corner and is carried to 5 pixels below the
    // detail band's top, which moves the element into that band.
    drag(moved.topLeft() + QPointF(4, 4), QPointF(0, detail.top() + 1 - moved.top()));
    QCOMPARE(designer.templateLayout().bands[0].elements.size(), 0);
    QCOMPARE(designer.templateLayout().bands[1].elements.size(), 1);
    QCOMPARE(designer.selectedElementName(), QStringLiteral("Titulo1"));
    // One undo brings the element back to the header band, so moving it between bands is a single
    // undo step.
    designer.undoAction()->trigger();
    QCOMPARE(designer.templateLayout().bands[0].elements.size(), 1);

    // A field that reaches the detail band's foot is still moved from its lower part.
    view->addField(QStringLiteral("Pacientes.Nome"), 1, QPointF(0, 1));
    // addField selects the new field, so its name can be read from the selection.
    const QString field = designer.selectedElementName();
    const QRectF fieldRect =
        view->elementRect(1, element(designer, field)->rect).translated(-view->scrollOffset());
    // The field's lower edge lies on the detail band's lower edge, where a click could hit either
    // the field or the band edge.
    QCOMPARE(fieldRect.bottom(), view->bandRect(1).translated(-view->scrollOffset()).bottom());
    // Titulo1 is selected first, so the check below can tell that the click itself selected the
    // field.
    designer.selectElement(QStringLiteral("Titulo1"));
    drag(QPointF(fieldRect.center().x(), fieldRect.bottom() - 2), QPointF(4 * s, 0));
    QCOMPARE(designer.selectedElementName(), field);
    QCOMPARE(element(designer, field)->rect.left(), 4.0);
    // The drag picks the field, not the band edge: the field moves 4 mm right, and the band keeps
    // its height of 6.
    QCOMPARE(designer.templateLayout().bands[1].height, 6.0);
}

void TestReportDesigner::droppedFieldLandsWhereDropped() {
    ScriptedInteraction script;
    ScopedInteraction scope(&script);
    ReportDesigner designer(sampleEngine());
    designer.resize(1300, 900);
    designer.show();
    QVERIFY(QTest::qWaitForWindowExposed(&designer));
    auto* view = designer.findChild<DesignerView*>();
    const double s = view->scale();
    // Dropping needs a viewport position for a point in the detail band, so the band's rectangle
    // is moved by the scroll offset.
    const QRectF detail = view->bandRect(1).translated(-view->scrollOffset());
    // The drop point is 20.2 mm right of and 1.1 mm below the detail band's corner. The grid
    // should place the field at (20, 1).
    const QPointF at = detail.topLeft() + QPointF(20.2 * s, 1.1 * s);
    QMimeData data;
    data.setData(DesignerView::fieldMimeType(), "Pacientes.Nome");
    // The enter event must be accepted before the view will take the drop.
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &enter);
    QVERIFY(enter.isAccepted());
    // The drop carries the field's full name as data, and the field is created in the band under
    // the drop point.
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &drop);
    const Element* field = element(designer, designer.selectedElementName());
    QVERIFY(field != nullptr);
    QCOMPARE(field->expression, QStringLiteral("Pacientes.Nome"));
    QCOMPARE(designer.templateLayout().bands[1].elements.size(), 1);
    // The drop point is snapped to the half-millimetre grid: 20.2 → 20 and 1.1 → 1.
    QCOMPARE(field->rect.topLeft(), QPointF(20, 1));
    // Other drags (plain text) are refused.
    QMimeData other;
    other.setText(QStringLiteral("x"));
    QDragEnterEvent refused(at.toPoint(), Qt::CopyAction, &other, Qt::LeftButton, Qt::NoModifier);
    // The event starts as not accepted, so it can only end up accepted if the view accepts it.
    refused.setAccepted(false);
    QApplication::sendEvent(view->viewport(), &refused);
    QVERIFY(!refused.isAccepted());
}

// The preview should show the layout as edited, not the saved file, so a move is made before
// opening it.
void TestReportDesigner::previewShowsTheLayoutBeingEdited() {
    ScriptedInteraction script;
    ScopedInteraction scope(&script);
    ReportDesigner designer(sampleEngine());
    designer.show();
    QVERIFY(designer.selectElement(QStringLiteral("Titulo1")));
    designer.moveSelection(0, DesignerView::Step);
    QString title;
    int pages = -1;
    // The preview runs its own modal loop. The zero timer fires inside that loop, reads the window
    // title and page count, and rejects the preview so that the trigger returns.
    QTimer::singleShot(0, &designer, [&] {
        if (auto* preview = qobject_cast<ReportPreview*>(QApplication::activeModalWidget())) {
            title = preview->windowTitle();
            pages = preview->pageCount();
            preview->reject();
        }
    });
    // This call does not return until the timer callback has closed the preview.
    designer.previewAction()->trigger();
    QCOMPARE(pages, 1);
    QCOMPARE(title, QStringLiteral("RBTeste"));
    // One sample row fits on a single page, and the title is the layout's name.
    QVERIFY(designer.modified()); // previewing saves nothing
}

// The preview puts the run's rows and texts into the template being edited, as the run does.
void TestReportDesigner::previewAppliesTheRunsFill() {
    // A fill hook is set, and the preview must call it exactly once on the engine it renders.
    ScriptedInteraction script;
    ScopedInteraction scope(&script);
    ReportDesigner designer(sampleEngine());
    int fills = 0;
    // The hook adds a 400-row Pacientes source and changes Titulo1's text, so the effect on the
    // preview can be seen.
    designer.fillPreview = [&fills](ReportEngine& engine) {
        ++fills;
        auto rows = std::make_shared<MemorySource>(
            QStringLiteral("Pacientes"),
            QStringList{QStringLiteral("Nome"), QStringLiteral("Idade")});
        // 400 rows are more than one page holds, so a page count above 1 shows that the hook's
        // rows were used.
        for (int i = 0; i < 400; ++i)
            rows->appendRow({QStringLiteral("Paciente %1").arg(i), i});
        engine.addSource(rows);
        // setText must find Titulo1 in the preview engine. A failure is reported from inside the
        // modal preview.
        QVERIFY(engine.setText(QStringLiteral("Titulo1"), QStringLiteral("Período")));
    };
    designer.show();
    int pages = -1;
    QTimer::singleShot(0, &designer, [&] {
        if (auto* preview = qobject_cast<ReportPreview*>(QApplication::activeModalWidget())) {
            pages = preview->pageCount();
            preview->reject();
        }
    });
    designer.previewAction()->trigger();
    QCOMPARE(fills, 1);
    QVERIFY(pages > 1);
    QVERIFY(!designer.modified()); // the run's texts stay out of the template
    // Titulo1's text in the template is still the one from sampleLayout, so the hook changed only
    // the preview's copy.
    QCOMPARE(designer.templateLayout().element(QStringLiteral("Titulo1"))->text,
             sampleLayout().element(QStringLiteral("Titulo1"))->text);
}

// execModal blocks like a dialog. The zero timer runs inside its loop, checks the window, and
// closes it.
void TestReportDesigner::execModalReturnsWhenClosed() {
    ScriptedInteraction script;
    ScopedInteraction scope(&script);
    ReportDesigner designer(sampleEngine());
    bool modalWhileOpen = false;
    // The window is visible and application-modal while execModal waits. The layout is unmodified,
    // so close asks nothing.
    QTimer::singleShot(0, &designer, [&] {
        modalWhileOpen = designer.isVisible() && designer.windowModality() == Qt::ApplicationModal;
        designer.close();
    });
    // Returns only after the close from the timer callback.
    designer.execModal();
    QVERIFY(modalWhileOpen);
    QVERIFY(!designer.isVisible());
}

// The band actions have no public getter, so they are found by object name.
void TestReportDesigner::bandsAndDeletion() {
    ScriptedInteraction script;
    ScopedInteraction scope(&script);
    ReportDesigner designer(sampleEngine());
    // The object name is "AddBand" followed by the band kind's integer value.
    auto bandAction = [&](BandKind kind) {
        return designer.findChild<QAction*>(
            QStringLiteral("AddBand%1").arg(static_cast<int>(kind)));
    };
    // New bands go where they print: a summary after the detail, a title first.
    QVERIFY(bandAction(BandKind::Summary) != nullptr);
    // Each band action's text is the band's name in Portuguese.
    QCOMPARE(bandAction(BandKind::Summary)->text(), QStringLiteral("Sumário"));
    // The bands are added in print order: Summary goes after Detail, and Title goes first, before
    // the page header.
    bandAction(BandKind::Summary)->trigger();
    bandAction(BandKind::Title)->trigger();
    QList<BandKind> kinds;
    for (const Band& band : designer.templateLayout().bands)
        kinds.append(band.kind);
    QCOMPARE(kinds, (QList<BandKind>{BandKind::Title, BandKind::PageHeader, BandKind::Detail,
                                     BandKind::Summary}));

    // Deleting the title element, then the page header band, each undoes on its own.
    auto* deleteElement = designer.findChild<QAction*>(QStringLiteral("DeleteElement"));
    // These actions are also found by object name.
    auto* deleteBand = designer.findChild<QAction*>(QStringLiteral("DeleteBand"));
    QVERIFY(designer.selectElement(QStringLiteral("Titulo1")));
    QVERIFY(deleteElement->isEnabled());
    deleteElement->trigger();
    QVERIFY(element(designer, QStringLiteral("Titulo1")) == nullptr);
    // Once its element is gone, the element action turns off.
    QVERIFY(!deleteElement->isEnabled());
    // The band action stays on because Titulo1's band is still selected.
    QVERIFY(deleteBand->isEnabled()); // the element's band stays selected
    // This deletes the page header, Titulo1's band, which leaves three bands.
    deleteBand->trigger();
    QCOMPARE(designer.templateLayout().bands.size(), 3);
    // Each deletion is undone on its own: the first undo brings the band back and the second
    // brings the element back.
    designer.undoAction()->trigger();
    QCOMPARE(designer.templateLayout().bands.size(), 4);
    designer.undoAction()->trigger();
    QVERIFY(element(designer, QStringLiteral("Titulo1")) != nullptr);
}

// The actions are again found by object name. Copy and paste start disabled, because nothing is
// selected and nothing has been copied.
void TestReportDesigner::copyPasteAndStacking() {
    ScriptedInteraction script;
    ScopedInteraction scope(&script);
    ReportDesigner designer(sampleEngine());
    auto* copy = designer.findChild<QAction*>(QStringLiteral("CopyElement"));
    auto* paste = designer.findChild<QAction*>(QStringLiteral("PasteElement"));
    auto* front = designer.findChild<QAction*>(QStringLiteral("BringToFront"));
    auto* back = designer.findChild<QAction*>(QStringLiteral("SendToBack"));
    QVERIFY(!copy->isEnabled());
    QVERIFY(!paste->isEnabled());

    // Copy is enabled by the selection. Paste is enabled once something has been copied.
    QVERIFY(designer.selectElement(QStringLiteral("Titulo1")));
    copy->trigger();
    QVERIFY(paste->isEnabled());
    // The pasted copy gets the next free palette name, Texto1, and is selected.
    paste->trigger();
    // A copy under a new name, 2 mm down and right, in the selected element's band.
    QCOMPARE(designer.selectedElementName(), QStringLiteral("Texto1"));
    const Element* pasted = element(designer, QStringLiteral("Texto1"));
    QCOMPARE(pasted->text, QStringLiteral("Listagem"));
    // The copy is moved 2 mm from the source, from (5, 2) to (7, 4), and keeps the size of 80 by
    // 6.
    QCOMPARE(pasted->rect, QRectF(7, 4, 80, 6));
    // The copy joins Titulo1 in the header band.
    QCOMPARE(designer.templateLayout().bands[0].elements.size(), 2);

    // The copy is drawn last; sent back it goes first and stays selected.
    back->trigger();
    // Sending to the back moves the element to the front of the band's element list, and the
    // selection stays on it.
    QCOMPARE(designer.templateLayout().bands[0].elements.first().name, QStringLiteral("Texto1"));
    QCOMPARE(designer.selectedElementName(), QStringLiteral("Texto1"));
    // Bringing to the front moves the element to the end of the list.
    front->trigger();
    QCOMPARE(designer.templateLayout().bands[0].elements.last().name, QStringLiteral("Texto1"));
    // Three undos reverse the bring to front, the send to back and the paste in turn, which leaves
    // the header band with only Titulo1.
    designer.undoAction()->trigger();
    designer.undoAction()->trigger();
    designer.undoAction()->trigger();
    QCOMPARE(designer.templateLayout().bands[0].elements.size(), 1);
}

// A real 40 × 20 PNG is saved, next to a file with a .png name that holds text.
void TestReportDesigner::pictureFromAFile() {
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("logo.png"));
    QImage picture(40, 20, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QVERIFY(picture.save(png));
    // This file has a .png name but holds text, so loading it must fail.
    const QString text = dir.filePath(QStringLiteral("nao-imagem.png"));
    QFile file(text);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("not a picture");
    file.close();

    ScriptedInteraction script;
    ScopedInteraction scope(&script);
    ReportDesigner designer(sampleEngine());
    designer.show();
    // The image element is selected, so its load button is in the panel.
    designer.paletteAction(ElementKind::Image)->trigger();
    const QString name = designer.selectedElementName();
    auto* load = designer.findChild<QPushButton*>(QStringLiteral("LoadImage"));
    QVERIFY(load != nullptr);

    // Loading the text file shows one message and leaves the element's image empty.
    script.answerFile(text);
    load->click();
    QCOMPARE(messages(script).size(), 1);
    QVERIFY(element(designer, name)->image.isEmpty());

    script.clear();
    // The file answer for the real PNG must be used, and no scripted answer may be left over.
    script.answerFile(png);
    load->click();
    // The image is stored as bytes in the element. The size decoded from them must match the 40 ×
    // 20 picture.
    QVERIFY(script.unanswered().isEmpty());
    QCOMPARE(QImage::fromData(element(designer, name)->image).size(), QSize(40, 20));
    // The page draws the picture (and a move keeps drawing it) without trouble.
    designer.findChild<DesignerView*>()->grab();
    // The view is drawn before and after a move, so drawing the image is exercised at both
    // positions.
    designer.moveSelection(DesignerView::Step, 0);
    designer.findChild<DesignerView*>()->grab();
    // Undo reverses the move and then the picture load. The image is empty again, so the failed
    // load added nothing to undo.
    designer.undoAction()->trigger();
    designer.undoAction()->trigger();
    QVERIFY(element(designer, name)->image.isEmpty());
}

// Runs the test class through the project's test main. The moc file is included because the class
// is declared in this .cpp.
TAVORINE_TEST_MAIN(TestReportDesigner)
#include "tst_reportdesigner.moc"
