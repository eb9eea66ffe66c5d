/*
 * Builds the record dialogs for the establishment, specialties, insurance plans, consultation
 * types, reports, professionals and clients/patients, and the menu commands that open them. Each
 * EditReg* method fills a RecordDialogConfig with fields, row breaks, per-field editor factories
 * and callbacks for dialog setup, record display, update and search. execute then runs that config
 * in a TRecordDialog. The *Execute commands check the user's right and log the access, open the
 * datasets a dialog needs, and run it. Afterwards they close those datasets unless other windows
 * are still open, and refresh the board through hooks. Helpers give the rich-text record memo a
 * context menu with formatting, pictures kept inside the HTML as base64 PNG data addresses, and
 * optional spell-check underlining; registerRegisters binds the commands to the controller and to
 * the pick dialogs.
 */
#include "registers/registerdialogs.h"

#include "access/accesscontrol.h"
#include "access/privateuser.h"
#include "core/listcomp.h"
#include "core/spell/spellchecker.h"
#include "core/traduz.h"
#include "data/base.h"
#include "data/dataset.h"
#include "registers/documentplaceholders.h"
#include "registers/pickdialogs.h"
#include "registers/registerrules.h"
#include "ui/dialogbuttons.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFontDialog>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSyntaxHighlighter>
#include <QTextCursor>
#include <QTextEdit>
#include <QTextImageFormat>
#include <QTextList>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

using Pairs = QList<QPair<QString, QString>>;

// Words of the medical record: letters, with hyphens or apostrophes inside.
const QRegularExpression& wordPattern() {
    // Letters joined by single hyphens or apostrophes count as one word: "guarda-chuva" is one
    // match, while in "-abc" only "abc" matches. The static is compiled once and shared by the
    // highlighter and wordAt, so both split text the same way.
    static const QRegularExpression re(QStringLiteral("[\\p{L}]+(?:['\\-][\\p{L}]+)*"));
    return re;
}

// A picture file the user chooses: its bytes and the picture; nothing when the choice was
// cancelled or the file could not be read as a picture (the user is told).
struct ChosenPicture {
    // The file's bytes as read, kept apart from the decoded image so a picture field can store the
    // file unchanged.
    QByteArray bytes;
    QImage image;
};
// An empty path returns nothing without a message; an unreadable file or bytes that do not decode
// as a picture show a message and also return nothing.
std::optional<ChosenPicture> choosePicture(const QString& title) {
    FileRequest request;
    request.title = title;
    request.filter = QStringLiteral("Imagens|*.png;*.jpg;*.jpeg;*.bmp;*.gif");
    const QString path = interaction().chooseFile(request);
    if (path.isEmpty())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        ExibeMensagem(QStringLiteral("Não foi possível abrir o arquivo ") + path, mtInformation,
                      mbOK);
        return std::nullopt;
    }
    ChosenPicture out;
    // The whole file is read into memory, and loadFromData detects the format from the content, so
    // the file's extension does not decide the outcome.
    out.bytes = file.readAll();
    if (!out.image.loadFromData(out.bytes)) {
        ExibeMensagem(QStringLiteral("O arquivo não contém uma imagem: ") + path, mtInformation,
                      mbOK);
        return std::nullopt;
    }
    return out;
}

// Pictures of the medical record travel inside its text, as data addresses (which the text
// box reads back by itself).
const QString DataImagePrefix = QStringLiteral("data:image/png;base64,");

// Inserts a picture file at the cursor; it is kept inside the text (as PNG), shown at most
// as wide as a page.
void insertPicture(QTextEdit* edit) {
    // Unlike the picture field, the text stores a re-encoded PNG, not the chosen file's bytes.
    const std::optional<ChosenPicture> picture = choosePicture(QStringLiteral("Inserir objeto"));
    if (!picture)
        return;
    QImage image = picture->image;
    constexpr int MaxWidth = 1200; // pixels kept; larger pictures are reduced
    // Example: a 3000x2000 picture becomes 1200x800 before encoding; a 900-pixel-wide one is kept
    // as it is.
    if (image.width() > MaxWidth)
        image = image.scaledToWidth(MaxWidth, Qt::SmoothTransformation);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    // The whole PNG goes into the address, so the saved HTML carries the picture and needs no
    // outside file.
    const QString address = DataImagePrefix + QString::fromLatin1(png.toBase64());
    // Registering the image under its own address lets the document show it at once, without
    // decoding the address again.
    edit->document()->addResource(QTextDocument::ImageResource, QUrl(address), image);
    QTextImageFormat format;
    format.setName(address);
    // The display width is capped at 600 while the stored PNG keeps up to 1200 pixels, so a
    // 1200-wide picture shows at half size.
    format.setWidth(qMin(image.width(), 600));
    edit->textCursor().insertImage(format);
}

// Underlines the misspelled words of a document (the text itself is not changed).
class SpellHighlighter : public QSyntaxHighlighter {
public:
    // QSyntaxHighlighter is parented to the document, which is how spellHighlighter finds it as a
    // direct child of that document.
    explicit SpellHighlighter(QTextDocument* document)
        : QSyntaxHighlighter(document) {
        setObjectName(QStringLiteral("SpellHighlighter"));
    }

protected:
    // Runs for one block at a time whenever Qt rehighlights it; each match that
    // SpellChecker::correct rejects gets a red wavy underline over exactly its span.
    void highlightBlock(const QString& text) override {
        QTextCharFormat wrong;
        wrong.setUnderlineStyle(QTextCharFormat::SpellCheckUnderline);
        wrong.setUnderlineColor(Qt::red);
        auto it = wordPattern().globalMatch(text);
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            if (!SpellChecker::instance().correct(m.captured()))
                setFormat(static_cast<int>(m.capturedStart()), static_cast<int>(m.capturedLength()),
                          wrong);
        }
    }
};

SpellHighlighter* spellHighlighter(QTextEdit* edit) {
    // The lookup is by type among the document's direct children, and the empty name matches any
    // object name; null means spell checking is off for this edit.
    return edit->document()->findChild<SpellHighlighter*>(QString(), Qt::FindDirectChildrenOnly);
}

// Turning it on when a highlighter exists, or off when none exists, does nothing, so a document
// never gets a second highlighter; turning it off deletes the highlighter, which detaches it from
// the document.
void setSpellCheck(QTextEdit* edit, bool on) {
    SpellHighlighter* current = spellHighlighter(edit);
    if (on && current == nullptr)
        new SpellHighlighter(edit->document());
    else if (!on && current != nullptr)
        delete current;
}

// The word under `at` (viewport coordinates), selected in the returned cursor.
QTextCursor wordAt(QTextEdit* edit, const QPoint& at) {
    // The text is split with the same pattern the highlighter uses, so the word found here is the
    // same span that was underlined.
    QTextCursor cursor = edit->cursorForPosition(at);
    const QTextBlock block = cursor.block();
    const int offset = cursor.positionInBlock();
    auto it = wordPattern().globalMatch(block.text());
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        // Both ends are inclusive, so a click just after the last letter still picks the word: in
        // "bom dia", offset 3 selects "bom" (0 to 3). With no word at the offset, a null cursor is
        // returned and the menu shows no spelling entries.
        if (m.capturedStart() <= offset && offset <= m.capturedEnd()) {
            cursor.setPosition(block.position() + static_cast<int>(m.capturedStart()));
            cursor.setPosition(block.position() + static_cast<int>(m.capturedEnd()),
                               QTextCursor::KeepAnchor);
            return cursor;
        }
    }
    return {};
}

// Each pair is a caption with its one-letter code, handed to comboEditor for the sex fields.
const Pairs& sexes() {
    static const Pairs list = {{QStringLiteral("Masculino"), QStringLiteral("M")},
                               {QStringLiteral("Feminino"), QStringLiteral("F")}};
    return list;
}

// Shorthand for an edit field: the field name is read as Latin-1, and the label as UTF-8 so
// accented captions survive; ro is passed on to RecordField::edit.
RecordField F(const char* field, int width, const char* label, bool ro = false) {
    return RecordField::edit(QString::fromLatin1(field), width, QString::fromUtf8(label), ro);
}

// Shorthand for a row break in the field list; runs of them reserve blank space that a picture is
// placed in later.
RecordField Br() {
    return RecordField::newRow();
}

// A picture bound to a binary field; a click loads a picture file.
class PictureBox : public QLabel {
public:
    using Click = std::function<bool(TRecordDialog&, const QString&)>;
    // With a click hook, the hook replaces the file choice. The box has a fixed 120x120 size and
    // takes no focus, so the picture never holds the keyboard.
    PictureBox(TRecordDialog& dialog, QString field, Click click = {})
        : m_dialog(dialog)
        , m_field(std::move(field))
        , m_click(std::move(click)) {
        setObjectName(QStringLiteral("Picture_") + m_field);
        setFrameShape(QFrame::Box);
        setFixedSize(120, 120);
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
        setToolTip(QStringLiteral("Clique aqui para Selecionar a Foto"));
        setAlignment(Qt::AlignCenter);
    }
    // Reads the field from the dialog's current record on every call; empty or undecodable bytes
    // show the "Sem imagem" text instead of a picture.
    void load() {
        const QByteArray bytes = m_dialog.dataSet().FieldByName(m_field).toByteArray();
        QPixmap pm;
        if (!bytes.isEmpty() && pm.loadFromData(bytes))
            setPixmap(fitted(pm)); // kept in proportion, never stretched
        else
            setText(QStringLiteral("Sem imagem"));
    }

protected:
    // The base handler runs first. A hook runs under guarded, and the box reloads from the dataset
    // only if the hook reports a change.
    void mouseReleaseEvent(QMouseEvent* event) override {
        QLabel::mouseReleaseEvent(event);
        if (m_click) {
            bool changed = false;
            TRecordDialog::guarded([&] { changed = m_click(m_dialog, m_field); });
            if (changed)
                load();
            return;
        }
        const std::optional<ChosenPicture> picture =
            choosePicture(QStringLiteral("Selecionar a Foto"));
        if (!picture)
            return;
        // Editors are stored and editorChanged is called before writing, the same order the lookup
        // editor's pick button uses; if the dataset is still in Browse after that, the chosen
        // picture is dropped and the box keeps its old content.
        TRecordDialog::guarded([&] {
            m_dialog.storeEditors();
            m_dialog.editorChanged();
            if (m_dialog.dataSet().State() == DataSetState::Browse)
                return;
            // The field receives the file's own bytes, while the box shows the decoded image
            // fitted to its size.
            m_dialog.dataSet().setFieldValue(m_field, picture->bytes);
            setPixmap(fitted(QPixmap::fromImage(picture->image)));
        });
    }

private:
    // A larger picture is reduced to the box, in proportion; a smaller one shows as it is.
    QPixmap fitted(const QPixmap& pm) const {
        // contentsRect excludes the frame: with the 1-pixel box frame, 118x118 is left, so a
        // 400x200 photo is shown at 118x59 and a 100x80 one unscaled.
        const QSize room = contentsRect().size();
        if (pm.width() <= room.width() && pm.height() <= room.height())
            return pm;
        return pm.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }

    TRecordDialog& m_dialog;
    QString m_field;
    Click m_click;
};

// findChildren searches at any depth, so every PictureBox in the dialog is reloaded from the
// current record; the recordShown callbacks call this so pictures follow navigation.
void loadPictures(TRecordDialog& dialog) {
    for (QLabel* label : dialog.findChildren<QLabel*>())
        if (auto* picture = dynamic_cast<PictureBox*>(label))
            picture->load();
}

// Nothing is searched when InputBoxDialog returns false or the text is empty.
void findText(QTextEdit* edit) {
    QString text;
    if (!InputBoxDialog(QStringLiteral("Localizar"), QStringLiteral("Texto a localizar:"), QChar(),
                        {}, text) ||
        text.isEmpty())
        return;
    // find searches forward from the cursor; on failure the search restarts once from the top, so
    // it wraps around, and the message appears only when both passes fail.
    if (!edit->find(text)) {
        edit->moveCursor(QTextCursor::Start);
        if (!edit->find(text))
            ExibeMensagem(QStringLiteral("Texto não encontrado."), mtInformation, mbOK);
    }
}

// Both prompts must succeed and the search text must be non-empty; an empty replacement is allowed
// and deletes each match.
void replaceText(QTextEdit* edit) {
    QString from;
    QString to;
    if (!InputBoxDialog(QStringLiteral("Substituir"), QStringLiteral("Texto a localizar:"), QChar(),
                        {}, from) ||
        from.isEmpty() ||
        !InputBoxDialog(QStringLiteral("Substituir"), QStringLiteral("Substituir por:"), QChar(),
                        {}, to))
        return;
    // Starting at the top makes every occurrence count, not only those after the cursor; the count
    // is reported even when it is zero.
    edit->moveCursor(QTextCursor::Start);
    int count = 0;
    while (edit->find(from)) {
        // find leaves the match selected in the edit's cursor, so inserting through that cursor
        // replaces the selection with the new text.
        edit->textCursor().insertText(to);
        ++count;
    }
    ExibeMensagem(QStringLiteral("Substituições efetuadas: %1").arg(count), mtInformation, mbOK);
}

// apply receives the opposite of the state at the cursor, and only what apply sets is merged, so
// other formatting stays. Example: with bold on (weight 700), isOn is true and apply sets Normal.
void toggleFormat(QTextEdit* edit, const std::function<void(QTextCharFormat&, bool)>& apply,
                  const std::function<bool(const QTextCharFormat&)>& isOn) {
    QTextCharFormat f;
    apply(f, !isOn(edit->currentCharFormat()));
    edit->mergeCurrentCharFormat(f);
}

// Inside a list, the block leaves the list and its indent is reset to 0, which turns the bullet
// off; otherwise a disc list is created at the cursor.
void toggleBullets(QTextEdit* edit) {
    QTextCursor c = edit->textCursor();
    if (QTextList* list = c.currentList()) {
        QTextBlockFormat bf = c.blockFormat();
        list->remove(c.block());
        bf.setIndent(0);
        c.setBlockFormat(bf);
        return;
    }
    c.createList(QTextListFormat::ListDisc);
}

// The option order matches the alignments array by index; any index outside 0 to 3 leaves the
// alignment unchanged.
void chooseParagraph(QTextEdit* edit) {
    ChoiceRequest request;
    request.caption = QStringLiteral("Parágrafo");
    request.options = {QStringLiteral("À esquerda"), QStringLiteral("Centralizado"),
                       QStringLiteral("À direita"), QStringLiteral("Justificado")};
    const std::optional<int> choice = interaction().choose(request);
    if (!choice)
        return;
    const Qt::Alignment alignments[] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight,
                                        Qt::AlignJustify};
    if (*choice >= 0 && *choice < 4)
        edit->setAlignment(alignments[*choice]);
}

// ok stays false when the font dialog is cancelled, and then the current font is kept.
void chooseFont(QTextEdit* edit) {
    bool ok = false;
    const QFont font =
        QFontDialog::getFont(&ok, edit->currentFont(), edit, QStringLiteral("Fonte"));
    if (ok)
        edit->setCurrentFont(font);
}

// The formatting commands shared by the right-click menu and the full editor.
QList<QAction*> formatActions(QTextEdit* edit, QObject* owner) {
    QList<QAction*> out;
    const auto add = [&](const QString& caption, const std::function<void()>& run) {
        auto* a = new QAction(caption, owner);
        QObject::connect(a, &QAction::triggered, owner, run);
        out << a;
    };
    add(QStringLiteral("Recortar"), [edit] { edit->cut(); });
    add(QStringLiteral("Copiar"), [edit] { edit->copy(); });
    add(QStringLiteral("Colar"), [edit] { edit->paste(); });
    add(QStringLiteral("Negrito"), [edit] {
        toggleFormat(
            edit,
            [](QTextCharFormat& f, bool on) { f.setFontWeight(on ? QFont::Bold : QFont::Normal); },
            [](const QTextCharFormat& f) { return f.fontWeight() >= QFont::Bold; });
    });
    add(QStringLiteral("Itálico"), [edit] {
        toggleFormat(
            edit, [](QTextCharFormat& f, bool on) { f.setFontItalic(on); },
            [](const QTextCharFormat& f) { return f.fontItalic(); });
    });
    add(QStringLiteral("Sublinhado"), [edit] {
        toggleFormat(
            edit, [](QTextCharFormat& f, bool on) { f.setFontUnderline(on); },
            [](const QTextCharFormat& f) { return f.fontUnderline(); });
    });
    add(QStringLiteral("Fonte..."), [edit] { chooseFont(edit); });
    add(QStringLiteral("Marcadores"), [edit] { toggleBullets(edit); });
    add(QStringLiteral("Parágrafo..."), [edit] { chooseParagraph(edit); });
    add(QStringLiteral("Inserir objeto..."), [edit] { insertPicture(edit); });
    add(QStringLiteral("Localizar..."), [edit] { findText(edit); });
    add(QStringLiteral("Substituir..."), [edit] { replaceText(edit); });
    // The dictionary is loaded when the check is first turned on.
    if (SpellChecker::installed()) {
        auto* spell = new QAction(QStringLiteral("Verificar ortografia"), owner);
        spell->setObjectName(QStringLiteral("VerificarOrtografia"));
        spell->setCheckable(true);
        // The check mark follows whether a highlighter already exists, since the actions are
        // rebuilt each time a menu or editor is built.
        spell->setChecked(spellHighlighter(edit) != nullptr);
        QObject::connect(spell, &QAction::toggled, owner,
                         [edit](bool on) { setSpellCheck(edit, on); });
        out << spell;
    }
    return out;
}

} // namespace

// Pairs of a state's name and its two-letter code, used by the state combos of the company,
// professional and patient registers.
const QList<QPair<QString, QString>>& brazilianStates() {
    static const Pairs list = {{"Acre", "AC"},
                               {"Alagoas", "AL"},
                               {"Amazonas", "AM"},
                               {"Amapá", "AP"},
                               {"Bahia", "BA"},
                               {"Ceará", "CE"},
                               {"Espírito Santo", "ES"},
                               {"Goiás", "GO"},
                               {"Minas Gerais", "MG"},
                               {"Maranhão", "MA"},
                               {"Mato Grosso do Sul", "MS"},
                               {"Mato Grosso", "MT"},
                               {"Pará", "PA"},
                               {"Paraíba", "PB"},
                               {"Pernambuco", "PE"},
                               {"Piauí", "PI"},
                               {"Paraná", "PR"},
                               {"Rio de Janeiro", "RJ"},
                               {"Rio Grande do Norte", "RN"},
                               {"Rondônia", "RO"},
                               {"Roraima", "RR"},
                               {"Rio Grande do Sul", "RS"},
                               {"Santa Catarina", "SC"},
                               {"Sergipe", "SE"},
                               {"São Paulo", "SP"},
                               {"Tocantins", "TO"},
                               {"Brasília", "BR"}};
    return list;
}

// Choices for the title of the professionals register (EMP_TIPOPROFISS in the company dialog).
const QStringList& professionalTitles() {
    static const QStringList list = {"Profissionais",
                                     "Médicos",
                                     "Terapêutas",
                                     "Fisioterapeutas",
                                     "Dentistas",
                                     "Obstetras",
                                     "Pediatras",
                                     "Pulmologistas",
                                     "Cardiologistas",
                                     "Geriatras",
                                     "Reumatologistas",
                                     "Oftalmologistas",
                                     "Ortopedistas",
                                     "Urologistas",
                                     "Neurologistas",
                                     "Gastroenterologistas",
                                     "Otorrinolaringologistas",
                                     "Psiquiatras",
                                     "Fisioterapeutas",
                                     "Podólogos",
                                     "Nutricionistas",
                                     "Dermatologistas",
                                     "Cirurgiões - Plástico",
                                     "Endocrinologistas",
                                     "Psicólogos",
                                     "Hepatologistas",
                                     "Hematologistas",
                                     "Infectologistas",
                                     "Bacteriologistas",
                                     "Oncologistas",
                                     "Proctologistas"};
    return list;
}

// Choices for the name of the attendance procedure (EMP_PROCEDATEND).
const QStringList& procedureWords() {
    static const QStringList list = {"Consultas/Sessões", "Consultas", "Sessões", "Agendamentos"};
    return list;
}

// Choices for the patient's civil status, given to textComboEditor with false.
const QStringList& civilStatuses() {
    static const QStringList list = {"Solteiro(a)", "Casado(a)", "Separado(a) Judicialmente",
                                     "Divorciado(a)", "Viúvo(a)"};
    return list;
}

// The menu is built again on every request, so its entries follow the current read-only and
// spell-check state.
void installRichTextMenu(QTextEdit* edit) {
    edit->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(edit, &QTextEdit::customContextMenuRequested, edit, [edit](const QPoint& at) {
        QMenu menu;
        // A misspelled word under the mouse: its suggestions first.
        QTextCursor word = spellHighlighter(edit) != nullptr && !edit->isReadOnly()
                               ? wordAt(edit, at)
                               : QTextCursor();
        if (!word.isNull() && !SpellChecker::instance().correct(word.selectedText())) {
            const QStringList options = SpellChecker::instance().suggestions(word.selectedText());
            for (const QString& option : options) {
                QAction* a = menu.addAction(option);
                // The cursor is captured by copy with its word still selected; mutable lets
                // insertText change that copy, so choosing a suggestion replaces exactly that
                // word.
                QObject::connect(a, &QAction::triggered, edit,
                                 [word, option]() mutable { word.insertText(option); });
            }
            if (options.isEmpty())
                menu.addAction(QStringLiteral("(sem sugestões)"))->setEnabled(false);
            const QString text = word.selectedText();
            QAction* ignore = menu.addAction(QStringLiteral("Ignorar"));
            // The text is captured before the menu opens; after accept, every block is
            // rehighlighted so the underlines follow the checker's new answer.
            QObject::connect(ignore, &QAction::triggered, edit, [edit, text] {
                SpellChecker::instance().accept(text);
                if (SpellHighlighter* h = spellHighlighter(edit))
                    h->rehighlight();
            });
            menu.addSeparator();
        }
        // Editar... opens the full editor on this edit's HTML.
        QAction* full = menu.addAction(QStringLiteral("Editar..."));
        QObject::connect(full, &QAction::triggered, edit, [edit] { editRichTextFull(edit); });
        menu.addSeparator();
        for (QAction* a : formatActions(edit, &menu)) {
            // In read-only text only copying and finding stay enabled, matched by caption.
            a->setEnabled(!edit->isReadOnly() || a->text() == QStringLiteral("Copiar") ||
                          a->text() == QStringLiteral("Localizar..."));
            menu.addAction(a);
        }
        // For a scroll area the request position is in viewport coordinates, hence mapping through
        // the viewport.
        menu.exec(edit->viewport()->mapToGlobal(at));
    });
}

// Returns false for read-only text or a cancelled editor, and the text is then untouched; on OK
// the whole HTML is replaced.
bool editRichTextFull(QTextEdit* edit) {
    if (edit->isReadOnly())
        return false;
    QString html = edit->toHtml();
    if (!runRichTextEditor(edit->window(), html))
        return false;
    edit->setHtml(html);
    // Replacing the text clears the document's modified flag; what the editor brought back is
    // a change to be saved.
    edit->document()->setModified(true);
    return true;
}

// The caller's html is written back only on OK; changed, when given, tells whether the user
// altered the document during the dialog.
bool runRichTextEditor(QWidget* parent, QString& html, bool* changed) {
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("EditorProntuario"));
    dialog.setWindowTitle(QStringLiteral("Editor do Prontuário"));
    auto* layout = new QVBoxLayout(&dialog);
    // The edit and the toolbar go into the dialog's layout, so they belong to the stack dialog and
    // are deleted when this function returns.
    auto* edit = new QTextEdit;
    edit->setHtml(html);
    auto* bar = new QToolBar;
    bar->addActions(formatActions(edit, &dialog));
    layout->addWidget(bar);
    layout->addWidget(edit, 1);
    layout->addWidget(okCancelButtons(dialog).box);
    installRichTextMenu(edit);
    dialog.resize(640, 480);
    // Clearing the flag after the setup means loading the HTML does not count as a change reported
    // through changed.
    edit->document()->setModified(false);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    if (changed != nullptr)
        *changed = edit->document()->isModified();
    html = edit->toHtml();
    return true;
}

// Tab moves focus rather than inserting a tab; the vertical scroll bar is always shown.
QTextEdit* newRecordEdit(QWidget* parent) {
    auto* edit = new QTextEdit(parent);
    edit->setAcceptRichText(true);
    edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    edit->setTabChangesFocus(true);
    installRichTextMenu(edit);
    return edit;
}

// Rich stored text is loaded as HTML and plain text stays plain, so a literal "<" in plain text is
// not taken as a tag.
void setRecordText(QTextEdit* edit, const QString& stored) {
    if (Qt::mightBeRichText(stored))
        edit->setHtml(stored);
    else
        edit->setPlainText(stored);
    // Loading must not count as an edit: the patient editor's store and its modificationChanged
    // handler both depend on this flag.
    edit->document()->setModified(false);
}

QString recordText(const QTextEdit* edit) {
    // With no plain text, an empty string is returned instead of the markup toHtml still produces,
    // so the field can be stored as null.
    return edit->toPlainText().isEmpty() ? QString() : edit->toHtml();
}

// ---- TRegisters

TRegisters::TRegisters(TDM& dm, AccessControl* access, RegisterRules* rules)
    : m_dm(dm)
    , m_access(access)
    , m_rules(rules) {
}

bool TRegisters::userControlActive() const {
    // The access pointer may be null here; the static check is given it as it is.
    return AccessControl::controlActive(m_access);
}

// The dialog lives only for this call; exec's result is returned.
int TRegisters::execute(const RecordDialogConfig& config) {
    TRecordDialog dialog(config);
    return dialog.exec();
}

// A read-only line shows either the key or, when byName is set, the name looked up in table; the
// button is the only way to change the value.
FieldEditor
TRegisters::lookupEditor(TRecordDialog& dialog, const RecordField& field, bool byName,
                         const QString& keyField, const QString& table, const QString& tableKey,
                         const QString& tableName,
                         const std::function<std::optional<QString>(const QString&)>& pick) {
    auto* box = new QWidget;
    QHBoxLayout* row = editorRow(box);
    auto* edit = new QLineEdit;
    edit->setReadOnly(true);
    auto* pickButton = new QToolButton;
    pickButton->setObjectName(QStringLiteral("Busca_") + field.field);
    pickButton->setText(QStringLiteral("..."));
    pickButton->setCursor(Qt::PointingHandCursor);
    pickButton->setToolTip(QStringLiteral("Selecionar"));
    row->addWidget(edit, 1);
    row->addWidget(pickButton);
    // The pick dialog carries the "Cadastro" button of the register.
    QObject::connect(pickButton, &QToolButton::clicked, &dialog, [&dialog, pick, keyField] {
        TRecordDialog::guarded([&] {
            TDataSet& ds = dialog.dataSet();
            // Typed values are stored before the pick, so they are in the dataset when the record
            // is reloaded.
            dialog.storeEditors();
            const std::optional<QString> code = pick(ds.FieldByName(keyField).toString());
            if (!code)
                return;
            dialog.editorChanged();
            // editorChanged may leave the dataset in Browse; then the picked code is dropped.
            if (ds.State() == DataSetState::Browse)
                return;
            ds.setFieldValue(keyField, *code);
            // Writing the key and reloading makes every editor bound to keyField show the new
            // value, both the code editor and the name editor.
            dialog.loadRecord();
        });
    });
    TDM* dm = &m_dm;
    FieldEditor e;
    e.widget = box;
    // The name is looked up on every load, so it follows the key after navigation or a pick.
    e.load = [=](const TDataSet& ds) {
        const QVariant key = ds.FieldByName(keyField);
        edit->setText(byName ? lookupName(*dm, table, tableKey, tableName, key)
                             : key.toString().trimmed());
        edit->setCursorPosition(0);
    };
    // Only the button follows ro; the line is always painted read-only because it is never typed
    // into.
    e.setReadOnly = [edit, pickButton](bool ro) {
        pickButton->setEnabled(!ro);
        paintReadOnly(edit, true);
    };
    return e;
}

// Wraps the line editor from lineEditor in a row with an address-search button; load and store
// from lineEditor keep acting on that line.
FieldEditor TRegisters::cepEditor(TRecordDialog& dialog, const RecordField& field) {
    FieldEditor e = lineEditor(dialog, field);
    auto* edit = e.widget;
    auto* box = new QWidget;
    QHBoxLayout* row = editorRow(box);
    row->addWidget(edit, 1);
    auto* button = new QToolButton;
    button->setObjectName(QStringLiteral("BuscaCEP_") + field.field);
    button->setText(QStringLiteral("..."));
    button->setToolTip(QStringLiteral("Buscar endereço no site dos correios"));
    button->setCursor(Qt::PointingHandCursor);
    // The button is enabled only when hooks.PegaCEP is set as the editor is built; the click
    // checks the hook again before calling it.
    button->setEnabled(static_cast<bool>(hooks.PegaCEP));
    row->addWidget(button);
    auto* line = qobject_cast<QLineEdit*>(edit);
    QObject::connect(button, &QToolButton::clicked, &dialog, [this, &dialog, line] {
        if (hooks.PegaCEP)
            TRecordDialog::guarded([&] { hooks.PegaCEP(dialog, line->text()); });
    });
    e.widget = box;
    return e;
}

FieldEditor TRegisters::userPrivateEditor(TRecordDialog& dialog, const RecordField&) {
    auto* box = new QWidget;
    QHBoxLayout* row = editorRow(box, 5);
    auto* combo = new QComboBox;
    combo->setObjectName(QStringLiteral("UserPrivateCombo"));
    // The first item has a null value and stands for no private user.
    combo->addItem(QString(), QVariant());
    if (m_access != nullptr)
        for (const UserRecord& u : m_access->store().users(false))
            combo->addItem(u.name, u.id);
    row->addWidget(combo, 1);
    auto* login = new QPushButton(QStringLiteral("Login"));
    login->setObjectName(QStringLiteral("BtnLoginPrivate"));
    login->setFixedSize(40, 21);
    QFont bold = login->font();
    bold.setBold(true);
    login->setFont(bold);
    login->setLayoutDirection(Qt::RightToLeft);
    login->setCursor(Qt::PointingHandCursor);
    row->addWidget(login);
    // The user confirms who is at the keyboard; the box then follows that user's rights.
    QObject::connect(login, &QPushButton::clicked, &dialog, [this, &dialog] {
        TRecordDialog::guarded([&] {
            if (m_access != nullptr && m_access->ValidaLogin())
                privateUserState(dialog, true);
        });
    });
    // activated fires on user choices only, so loading a record with setCurrentIndex does not mark
    // it changed.
    QObject::connect(combo, &QComboBox::activated, &dialog, [&dialog] { dialog.editorChanged(); });
    FieldEditor e;
    e.widget = box;
    e.load = [combo](const TDataSet& ds) {
        const QVariant id = ds.FieldByName(QStringLiteral("MED_IDUSER"));
        // A null id and an id that matches no user both land on the blank item: findData gives -1,
        // which qMax turns into 0.
        const int i = id.isNull() ? 0 : combo->findData(id.toInt());
        combo->setCurrentIndex(qMax(i, 0));
    };
    e.store = [combo](TDataSet& ds) {
        const QVariant id = combo->currentData();
        const QVariant old = ds.FieldByName(QStringLiteral("MED_IDUSER"));
        // The field is written only when null-ness or the value differs, so re-selecting the same
        // user leaves the record untouched; the blank item stores null.
        if (id.isNull() != old.isNull() || id.toInt() != old.toInt())
            ds.setFieldValue(QStringLiteral("MED_IDUSER"), id.isNull() ? QVariant() : id);
    };
    return e;
}

// Nothing happens without the combo (the UserPrivate field exists only under user control) or
// without user control. Otherwise PrivateUserState gets the dataset state, the combo's name and
// the current user's name and privilege, and decides whether the combo is enabled.
void TRegisters::privateUserState(TRecordDialog& dialog, bool change) {
    auto* combo = dialog.findChild<QComboBox*>(QStringLiteral("UserPrivateCombo"));
    if (combo == nullptr || !userControlActive())
        return;
    const UserRecord& user = *m_access->currentUser();
    PrivateUserInput in;
    in.change = change;
    const DataSetState s = dialog.dataSet().State();
    in.state = s == DataSetState::Insert ? PrivateUserInput::RecordState::Insert
               : s == DataSetState::Edit ? PrivateUserInput::RecordState::Edit
                                         : PrivateUserInput::RecordState::Browse;
    in.privateUserName = combo->currentText();
    in.currentUserName = user.name;
    in.currentPrivileged = user.privileged;
    in.boxEnabled = combo->isEnabled();
    combo->setEnabled(PrivateUserState(in).boxEnabled);
}

// The picture is placed in the dialog's emptyRoom(0); if that returns null, no picture is added.
// The room is sized to fit it: with top 4 and a 120-pixel box, its height is at least 4 + 120 + 5
// = 129, then fixed at that height.
void TRegisters::addPicture(TRecordDialog& dialog, const QString& field, const QString& alignWith,
                            int top) {
    QWidget* room = dialog.emptyRoom(0);
    if (room == nullptr)
        return;
    auto* picture = new PictureBox(dialog, field, hooks.FotoClick);
    picture->setParent(room);
    room->setMinimumHeight(qMax(room->minimumHeight(), top + picture->height() + 5));
    room->setMaximumHeight(room->minimumHeight());
    QWidget* anchor = dialog.editor(alignWith);
    // The picture lines up with the left edge of the alignWith editor, or sits at x 9 when that
    // editor is not found.
    picture->move(anchor != nullptr ? anchor->x() : 9, top);
}

// The 34 leading row breaks leave blank space, and initDialog places the logo there. This register
// offers only edit, post and cancel.
RecordDialogConfig TRegisters::EditRegEmp() {
    RecordDialogConfig c;
    c.name = QStringLiteral("EditRegEmp");
    c.title = QStringLiteral("Dados do Estabelecimento");
    c.dataSet = m_dm.CadEmp;
    c.size = {640, 600};
    c.buttons = {NavButton::Edit, NavButton::Post, NavButton::Cancel};
    for (int i = 0; i < 34; ++i)
        c.fields << Br();
    c.fields << F("EMP_EMPRESA", 40, "Nome da Empresa") << Br() << F("EMP_ENDERECO", 40, "Endereço")
             << Br() << F("EMP_BAIRRO", 30, "Bairro") << Br() << F("EMP_CIDADE", 30, "Cidade")
             << Br() << F("EMP_ESTADO", 20, "Estado") << F("EMP_CEP", 15, "CEP") << Br()
             << F("EMP_TELEFONE", 20, "Telefone") << F("EMP_FAX", 20, "Fax") << Br()
             << F("EMP_CGC", 20, "CGC") << F("EMP_INSCRICAO", 20, "Inscrição Estadual") << Br()
             << F("EMP_EMAIL", 50, "E-Mail") << Br()
             << F("EMP_TIPOPROFISS", 20, "Título do Cadastro de Profissionais")
             << F("EMP_PROCEDATEND", 18, "Título do Procedimento de Atendimento");
    // Editors are keyed by field name and replace the dialog's editor for that field.
    c.editors.insert("EMP_ESTADO", [](TRecordDialog& d, const RecordField& f) {
        return comboEditor(d, f, brazilianStates());
    });
    c.editors.insert("EMP_CEP",
                     [this](TRecordDialog& d, const RecordField& f) { return cepEditor(d, f); });
    c.editors.insert("EMP_TIPOPROFISS", [](TRecordDialog& d, const RecordField& f) {
        return textComboEditor(d, f, professionalTitles(), true);
    });
    c.editors.insert("EMP_PROCEDATEND", [](TRecordDialog& d, const RecordField& f) {
        return textComboEditor(d, f, procedureWords(), true);
    });
    // initDialog adds the logo once; recordShown reloads it for each record shown.
    c.initDialog = [this](TRecordDialog& d) {
        addPicture(d, QStringLiteral("EMP_LOGOTIPO"), QStringLiteral("EMP_EMPRESA"), 5);
    };
    c.recordShown = [](TRecordDialog& d) {
        loadPictures(d);
    };
    return c;
}

RecordDialogConfig TRegisters::EditRegEspec() {
    RecordDialogConfig c;
    c.name = QStringLiteral("EditRegEspec");
    c.title = QStringLiteral("Cadastro de Especialidades");
    c.dataSet = m_dm.TBEspec;
    // The code field is added read-only; the simple registers below follow the same pattern.
    c.buttons = allNavButtons();
    c.fields << F("ESP_CODESPECIALIDADE", 6, "Código", true)
             << F("ESP_ESPECIALIDADE", 40, "Especialidade");
    return c;
}

RecordDialogConfig TRegisters::EditRegConv() {
    RecordDialogConfig c;
    c.name = QStringLiteral("EditRegConv");
    c.title = QStringLiteral("Cadastro de Convênios");
    c.dataSet = m_dm.TBConv;
    c.buttons = allNavButtons();
    c.fields << F("CON_CODCONVENIO", 6, "Código", true)
             << F("CON_CONVENIO", 30, "Nome do Convênio");
    return c;
}

RecordDialogConfig TRegisters::EditRegTipCons() {
    RecordDialogConfig c;
    c.name = QStringLiteral("EditRegTipCons");
    c.title = QStringLiteral("Cadastro de Tipos de Consultas/Atendimentos");
    c.dataSet = m_dm.TBTipCons;
    c.buttons = allNavButtons();
    c.fields << F("TIP_CODTIPCONS", 6, "Código", true) << F("TIP_TIPO", 30, "Tipo");
    return c;
}

namespace {

// The document text's memo: its menu has the edit commands and the entries that add a
// placeholder at the end of the text (a record shown in browse goes into editing).
FieldEditor documentTextEditor(TRecordDialog& dialog, const RecordField& field) {
    // The cast relies on memoEditor's widget being a QPlainTextEdit.
    FieldEditor e = memoEditor(dialog, field);
    auto* memo = static_cast<QPlainTextEdit*>(e.widget);
    memo->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(memo, &QWidget::customContextMenuRequested, memo, [memo](const QPoint& at) {
        QMenu menu(memo);
        const bool editable = !memo->isReadOnly();
        const auto add = [&](const QString& caption, QKeySequence::StandardKey key, auto slot,
                             bool enabled) {
            QAction* a = menu.addAction(caption, memo, slot);
            a->setShortcut(key);
            a->setEnabled(enabled);
        };
        const bool selected = memo->textCursor().hasSelection();
        // Undo, cut and paste need editable text; copy needs only a selection, so it works in
        // read-only text.
        add(QStringLiteral("Desfa&zer"), QKeySequence::Undo, &QPlainTextEdit::undo,
            editable && memo->document()->isUndoAvailable());
        add(QStringLiteral("R&ecortar"), QKeySequence::Cut, &QPlainTextEdit::cut,
            editable && selected);
        add(QStringLiteral("Copi&ar"), QKeySequence::Copy, &QPlainTextEdit::copy, selected);
        add(QStringLiteral("C&olar"), QKeySequence::Paste, &QPlainTextEdit::paste,
            editable && memo->canPaste());
        menu.addAction(QStringLiteral("Limpar"), memo, &QPlainTextEdit::clear)
            ->setEnabled(editable);
        add(QStringLiteral("Selecionar &Tudo"), QKeySequence::SelectAll, &QPlainTextEdit::selectAll,
            true);
        menu.addSeparator();
        // Each placeholder entry appends its text at the end of the memo, whatever the cursor
        // position.
        for (const DocumentPlaceholder& p : documentPlaceholders())
            menu.addAction(p.menuCaption, memo,
                           [memo, text = p.text] { appendPlaceholder(*memo, text); });
        menu.exec(memo->mapToGlobal(at));
    });
    return e;
}

} // namespace

// A fresh cursor at the end is used, so the user's cursor and selection do not decide where the
// placeholder goes; the insertion goes through the document and is on its undo stack.
void appendPlaceholder(QPlainTextEdit& memo, const QString& placeholder) {
    QTextCursor end(memo.document());
    end.movePosition(QTextCursor::End);
    end.insertText(placeholder);
}

RecordDialogConfig TRegisters::EditRegRelat() {
    RecordDialogConfig c;
    c.name = QStringLiteral("EditRegRelat");
    c.title = QStringLiteral("Cadastro de Relatórios");
    c.dataSet = m_dm.TBRelat;
    c.buttons = allNavButtons();
    c.fields << F("REL_RELATORIO", 40, "Relatório") << RecordField::newRow()
             << F("REL_TITULO", 40, "Título") << RecordField::newRow()
             << F("REL_DESCRICAO", 4000, "Descrição");
    c.editors.insert(QStringLiteral("REL_DESCRICAO"), documentTextEditor);
    return c;
}

RecordDialogConfig TRegisters::EditRegProfiss() {
    RecordDialogConfig c;
    c.name = QStringLiteral("EditRegProfiss");
    QString caption = QStringLiteral("Profissionais");
    // The title follows the controller's Profissionais caption with '&' removed, e.g. "&Médicos"
    // gives "Cadastro de Médicos"; without that action it stays "Profissionais".
    if (TComponentes* ctl = TComponentes::instance())
        if (QAction* a = ctl->action(QStringLiteral("Profissionais")))
            caption = a->text().remove(QLatin1Char('&'));
    c.title = QStringLiteral("Cadastro de ") + caption;
    c.dataSet = m_dm.TBProfiss;
    c.buttons = allNavButtons();
    c.fields << F("MED_CODMEDICO", 6, "Código", true) << F("MED_MEDICO", 40, "Nome do Profissional")
             << F("MED_SEXO", 11, "Sexo") << F("MED_DATANASCIMENTO", 10, "Data de Nascimento")
             << Br() << F("MED_CODESPECIALIDADE", 9, "Código")
             << F("Especialidade", 43, "Especialidade") << Br() << F("MED_CPF", 20, "CPF")
             << F("MED_CRM", 20, "CRM") << Br() << F("MED_ENDERECO", 40, "Endereço")
             << F("MED_BAIRRO", 20, "Bairro") << F("MED_CIDADE", 35, "Cidade")
             << F("MED_UF", 20, "UF") << F("MED_CEP", 15, "CEP") << Br()
             << F("MED_EMAIL", 30, "Email") << Br() << F("MED_TELEFONE", 20, "Telefone fixo")
             << F("MED_CELULAR", 20, "Telefone móvel")
             << F("MED_TELCONTATO", 20, "Telefone de contato") << Br()
             << F("MED_TELCOMERCIAL", 20, "Telefone comercial") << F("MED_FAX", 18, "Fax");
    // Without user control there is no private user (and no login button).
    if (userControlActive())
        c.fields << Br() << F("UserPrivate", 30, "Usuário para acesso de informações particulares");
    TDM* dm = &m_dm;
    // Two editors share the key MED_CODESPECIALIDADE: the code field shows the key, and the
    // Especialidade field shows the specialty's name from ESPECIALIDADE.
    for (bool byName : {false, true}) {
        const QString field =
            byName ? QStringLiteral("Especialidade") : QStringLiteral("MED_CODESPECIALIDADE");
        // A new pick config is built for each pick, and only dm and byName are captured, both by
        // copy.
        const auto pick = [dm, byName](const QString& key) {
            return TPickDialog(lookupPickConfig(BuscEspecConfig(*dm),
                                                QStringLiteral("Selecionar Especialidade"),
                                                !byName))
                .run(key);
        };
        c.editors.insert(field, [=, this](TRecordDialog& d, const RecordField& f) {
            return lookupEditor(d, f, byName, QStringLiteral("MED_CODESPECIALIDADE"),
                                QStringLiteral("ESPECIALIDADE"),
                                QStringLiteral("ESP_CODESPECIALIDADE"),
                                QStringLiteral("ESP_ESPECIALIDADE"), pick);
        });
    }
    c.editors.insert("MED_SEXO", [](TRecordDialog& d, const RecordField& f) {
        return comboEditor(d, f, sexes());
    });
    c.editors.insert("MED_UF", [](TRecordDialog& d, const RecordField& f) {
        return comboEditor(d, f, brazilianStates());
    });
    c.editors.insert("MED_CEP",
                     [this](TRecordDialog& d, const RecordField& f) { return cepEditor(d, f); });
    c.editors.insert("UserPrivate", [this](TRecordDialog& d, const RecordField& f) {
        return userPrivateEditor(d, f);
    });
    // The rules run on each update when present, and the update is always allowed to proceed.
    c.updateData = [this](TDataSet& ds) {
        if (m_rules != nullptr)
            m_rules->DsTBProfissUpdateData(ds);
        return true;
    };
    // Each record shown refreshes the combo's state and points the rules' callback at this dialog;
    // ProfissionaisExecute clears that callback after the dialog closes, because it refers to the
    // destroyed dialog.
    c.recordShown = [this](TRecordDialog& d) {
        privateUserState(d, true);
        if (m_rules != nullptr)
            m_rules->privateUserState = [this, &d](bool change) {
                privateUserState(d, change);
            };
    };
    return c;
}

RecordDialogConfig TRegisters::EditRegCli() {
    RecordDialogConfig c;
    c.name = QStringLiteral("EditRegCli");
    c.title = QStringLiteral("Cadastro de Clientes/Pacientes");
    c.dataSet = m_dm.TBPacient;
    c.size = {630, 430};
    c.buttons = allNavButtons();
    // The seven row breaks after the first two fields leave room for the photo; emptyRowHeight
    // sets how tall each blank row is.
    c.emptyRowHeight = 16;
    c.fields << F("PAC_DATACADASTRO", 10, "Data do Cadastro")
             << F("PAC_CODPACIENTE", 6, "Código do Paciente", true);
    for (int i = 0; i < 7; ++i)
        c.fields << Br();
    c.fields << F("PAC_PACIENTE", 40, "Nome") << F("PAC_SEXO", 11, "Sexo")
             << F("PAC_DATANASCIMENTO", 10, "Data de Nascimento") << Br()
             << F("PAC_ENDERECO", 40, "Endereço") << F("PAC_BAIRRO", 30, "Bairro")
             << F("PAC_CIDADE", 30, "Cidade") << Br() << F("PAC_ESTADO", 20, "Estado")
             << F("PAC_CEP", 15, "CEP") << Br() << F("PAC_TELEFONE", 20, "Telefone fixo")
             << F("PAC_CELULAR", 18, "Telefone móvel")
             << F("PAC_TELCONTATO", 18, "Telefone de contato") << Br()
             << F("PAC_TELCOMERCIAL", 18, "Telefone comercial") << F("PAC_FAX", 18, "Fax") << Br()
             << F("PAC_IDENTIDADE", 20, "Identidade") << F("PAC_CPF", 20, "CPF") << Br()
             << F("PAC_PAI", 40, "Nome do Pai") << F("PAC_MAE", 40, "Nome da Mãe") << Br()
             << F("PAC_ESTADOCIVIL", 24, "Estado Civil") << F("PAC_PROFISSAO", 30, "Profissão")
             << Br() << F("PAC_HOBBY", 30, "Hobby") << F("PAC_EMAIL", 30, "Email") << Br()
             << F("PAC_CODCONVENIO", 9, "Código do Covênio")
             << F("Convenio", 33, "Nome do Convênio") << Br()
             << F("PAC_OBSERVACAO", 4000, "Observação compartilhada")
             << F("PAC_PRONTUARIO", 10,
                  "Prontuário compartilhado (Clique no campo abaixo com o botão direito do mouse "
                  "para editar)");
    c.editors.insert("PAC_SEXO", [](TRecordDialog& d, const RecordField& f) {
        return comboEditor(d, f, sexes());
    });
    c.editors.insert("PAC_ESTADO", [](TRecordDialog& d, const RecordField& f) {
        return comboEditor(d, f, brazilianStates());
    });
    c.editors.insert("PAC_ESTADOCIVIL", [](TRecordDialog& d, const RecordField& f) {
        return textComboEditor(d, f, civilStatuses(), false);
    });
    c.editors.insert("PAC_CEP",
                     [this](TRecordDialog& d, const RecordField& f) { return cepEditor(d, f); });
    c.editors.insert("PAC_OBSERVACAO",
                     [](TRecordDialog& d, const RecordField& f) { return memoEditor(d, f); });
    c.editors.insert("PAC_PRONTUARIO", [](TRecordDialog& d, const RecordField& f) {
        // newRecordEdit is called without a parent here; the widget goes into the dialog through
        // FieldEditor.
        QTextEdit* edit = newRecordEdit();
        edit->setMinimumHeight(120);
        // The first change after a load puts the record into editing (underlining misspelled
        // words changes nothing).
        QObject::connect(edit->document(), &QTextDocument::modificationChanged, &d,
                         [&d](bool changed) {
                             // modificationChanged fires only when the flag flips, so only the
                             // first change after each load calls editorChanged.
                             if (changed)
                                 d.editorChanged();
                         });
        const QString name = f.field;
        FieldEditor e;
        e.widget = edit;
        e.fullWidth = true;
        e.load = [edit, name](const TDataSet& ds) {
            setRecordText(edit, ds.FieldByName(name).toString());
        };
        e.store = [edit, name](TDataSet& ds) {
            // An unmodified document is never written back, so viewing a record does not rewrite
            // its HTML; empty text is stored as null.
            if (!edit->document()->isModified())
                return;
            const QString text = recordText(edit);
            ds.setFieldValue(name, text.isEmpty() ? QVariant() : QVariant(text));
        };
        // Only the edit's own flag is set; the context menu reads it to disable editing commands.
        e.setReadOnly = [edit](bool ro) {
            edit->setReadOnly(ro);
        };
        return e;
    });
    TDM* dm = &m_dm;
    for (bool byName : {false, true}) {
        const QString field =
            byName ? QStringLiteral("Convenio") : QStringLiteral("PAC_CODCONVENIO");
        const auto pick = [dm, byName](const QString& key) {
            return TPickDialog(lookupPickConfig(BuscConvConfig(*dm),
                                                QStringLiteral("Selecionar Convênio"), !byName))
                .run(key);
        };
        c.editors.insert(field, [=, this](TRecordDialog& d, const RecordField& f) {
            return lookupEditor(d, f, byName, QStringLiteral("PAC_CODCONVENIO"),
                                QStringLiteral("CONVENIO"), QStringLiteral("CON_CODCONVENIO"),
                                QStringLiteral("CON_CONVENIO"), pick);
        });
    }
    c.updateData = [this](TDataSet& ds) {
        if (m_rules != nullptr)
            m_rules->DsTBPacientUpdateData(ds);
        return true;
    };
    c.initDialog = [this](TRecordDialog& d) {
        addPicture(d, QStringLiteral("PAC_FOTO"), QStringLiteral("PAC_PACIENTE"), 4);
    };
    c.recordShown = [](TRecordDialog& d) {
        loadPictures(d);
        // The flag is cleared again after the pictures are loaded, when a QTextEdit with that
        // object name is found, so the shown record starts unmodified.
        if (auto* edit = d.findChild<QTextEdit*>(QStringLiteral("PAC_PRONTUARIO")))
            edit->document()->setModified(false);
    };
    // The search hook gets the typed name and returns a code or nothing; with nothing, the dataset
    // is relocated to the code it had, e.g. on "15" it stays on 15.
    c.search = [this](TRecordDialog& d) {
        if (!hooks.searchPatient)
            return;
        TDataSet& ds = d.dataSet();
        const QString before = ds.FieldByName(QStringLiteral("PAC_CODPACIENTE")).toString();
        const std::optional<QString> code =
            hooks.searchPatient(ds.FieldByName(QStringLiteral("PAC_PACIENTE")).toString());
        ds.Locate(QStringLiteral("PAC_CODPACIENTE"), code ? *code : before);
    };
    return c;
}

// ---- Commands

bool TRegisters::begin(const QString& action, const QString& item) {
    if (m_dm.UserMayRun && !m_dm.UserMayRun(action))
        return false;
    if (m_dm.LogAccess)
        m_dm.LogAccess(item, QStringLiteral("Cadastros"));
    return true;
}

// Runs after the dialog closes. The fallback counts visible top-level windows other than popups
// and tooltips: the main window alone gives 1 (false), and one more form gives 2 (true), which
// keeps the datasets open.
bool TRegisters::otherWindowsOpen() const {
    if (hooks.otherWindowsOpen)
        return hooks.otherWindowsOpen();
    int open = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->isWindow() && !(w->windowFlags() & Qt::Popup) &&
            w->windowType() != Qt::ToolTip)
            ++open;
    return open > 1;
}

// A missing or null board value leaves the dataset where opening left it.
void TRegisters::locateOnBoard(TDataSet& ds, const QString& field, const QString& boardField) {
    if (!hooks.boardValue)
        return;
    const std::optional<QVariant> v = hooks.boardValue(boardField);
    if (v && !v->isNull())
        ds.Locate(field, *v);
}

void TRegisters::EmpresaExecute() {
    if (!begin(QStringLiteral("Empresa"), QStringLiteral("Empresa")))
        return;
    // CadEmp is always closed afterwards, whatever other windows are open.
    m_dm.CadEmp->Open();
    execute(EditRegEmp());
    m_dm.CadEmp->Close();
}

void TRegisters::EspecializacaoExecute() {
    if (!begin(QStringLiteral("Especializacao"), QStringLiteral("Especializações")))
        return;
    // The dataset stays open after the dialog when other windows may use it; the board is
    // refreshed in any case.
    m_dm.TBEspec->Open();
    locateOnBoard(*m_dm.TBEspec, QStringLiteral("ESP_CODESPECIALIDADE"),
                  QStringLiteral("ESP_CODESPECIALIDADE"));
    execute(EditRegEspec());
    if (!otherWindowsOpen())
        m_dm.TBEspec->Close();
    if (hooks.refreshBoard)
        hooks.refreshBoard();
}

void TRegisters::ConvenioExecute() {
    if (!begin(QStringLiteral("Convenio"), QStringLiteral("Convênios")))
        return;
    m_dm.TBConv->Open();
    locateOnBoard(*m_dm.TBConv, QStringLiteral("CON_CODCONVENIO"),
                  QStringLiteral("CON_CODCONVENIO"));
    execute(EditRegConv());
    if (!otherWindowsOpen())
        m_dm.TBConv->Close();
    if (hooks.refreshBoard)
        hooks.refreshBoard();
}

void TRegisters::ProfissionaisExecute() {
    if (!begin(QStringLiteral("Profissionais"), QStringLiteral("Profissionais")))
        return;
    // The specialty table is opened too, because the specialty editors look names up in it.
    m_dm.TBEspec->Open();
    m_dm.TBProfiss->Open();
    locateOnBoard(*m_dm.TBProfiss, QStringLiteral("MED_CODMEDICO"),
                  QStringLiteral("AGE_CODMEDICO"));
    execute(EditRegProfiss());
    // The callback set in recordShown refers to the destroyed dialog, so it is cleared before
    // anything else can call it.
    if (m_rules != nullptr)
        m_rules->privateUserState = nullptr;
    if (!otherWindowsOpen()) {
        m_dm.TBProfiss->Close();
        m_dm.TBEspec->Close();
        if (hooks.refreshBoard)
            hooks.refreshBoard();
    }
}

// The rights check and log happen here; the CadCli command runs CadCliExecute directly, without
// them.
void TRegisters::ClientesExecute() {
    if (!begin(QStringLiteral("Clientes"), QStringLiteral("Clientes/Pacientes")))
        return;
    CadCliExecute();
    if (hooks.refreshBoard)
        hooks.refreshBoard();
}

void TRegisters::CadCliExecute() {
    m_dm.TBConv->Open();
    m_dm.TBPacient->Open();
    // The patient on the board, if any, is given to the browse hook so it can start there; without
    // the hook, the dialog opens directly.
    QString code;
    if (hooks.boardValue)
        if (const std::optional<QVariant> v = hooks.boardValue(QStringLiteral("AGE_CODPACIENTE")))
            code = v->toString();
    if (hooks.browsePatients)
        hooks.browsePatients(code);
    else
        EditRegCliExecute();
    // Both datasets are closed afterwards, regardless of other windows.
    m_dm.TBPacient->Close();
    m_dm.TBConv->Close();
}

// Opens the datasets itself so it can run from the browse hook, and leaves them open for the
// caller to close.
void TRegisters::EditRegCliExecute() {
    m_dm.TBConv->Open();
    m_dm.TBPacient->Open();
    execute(EditRegCli());
}

void TRegisters::EditRegTipConsExecute() {
    // wasOpen keeps the table open for a caller that had opened it; it closes only if this call
    // opened it and no other window is open.
    const bool wasOpen = m_dm.TBTipCons->Active();
    m_dm.TBTipCons->Open();
    execute(EditRegTipCons());
    if (!wasOpen && !otherWindowsOpen())
        m_dm.TBTipCons->Close();
}

void TRegisters::RelatorioExecute() {
    // The same check as begin, but logged under its own item and group.
    if (m_dm.UserMayRun && !m_dm.UserMayRun(QStringLiteral("Relatorio")))
        return;
    if (m_dm.LogAccess)
        m_dm.LogAccess(QStringLiteral("Registros de Relatórios"), QStringLiteral("Relatórios"));
    const bool wasOpen = m_dm.TBRelat->Active();
    m_dm.TBRelat->Open();
    execute(EditRegRelat());
    if (!wasOpen && !otherWindowsOpen())
        m_dm.TBRelat->Close();
}

void registerRegisters(TComponentes& controller, TRegisters& registers) {
    // Each command runs under guarded. Both controller and registers are captured by reference and
    // must outlive these handlers.
    const auto run = [](const std::function<void()>& command) {
        return [command] {
            TRecordDialog::guarded(command);
        };
    };
    controller.setHandler(QStringLiteral("Empresa"),
                          run([&registers] { registers.EmpresaExecute(); }));
    controller.setHandler(QStringLiteral("Especializacao"),
                          run([&registers] { registers.EspecializacaoExecute(); }));
    controller.setHandler(QStringLiteral("Convenio"),
                          run([&registers] { registers.ConvenioExecute(); }));
    controller.setHandler(QStringLiteral("Profissionais"),
                          run([&registers] { registers.ProfissionaisExecute(); }));
    controller.setHandler(QStringLiteral("Clientes"),
                          run([&registers] { registers.ClientesExecute(); }));
    if (QAction* relatorio = controller.action(QStringLiteral("Relatorio")))
        relatorio->setToolTip(QStringLiteral("Cadastro de Relatórios"));
    controller.setHandler(QStringLiteral("Relatorio"),
                          run([&registers] { registers.RelatorioExecute(); }));
    // CadCli is added with no caption in the Cadastros group.
    controller.addAction(QStringLiteral("CadCli"), {}, {}, QStringLiteral("Cadastros"));
    controller.setHandler(QStringLiteral("CadCli"),
                          run([&registers] { registers.CadCliExecute(); }));
    PickRegisterHooks& picks = pickRegisterHooks();
    // The pick dialogs' register buttons trigger the controller's actions, so rights checks and
    // logging apply; the consultation-type button calls EditRegTipConsExecute directly, without
    // them.
    picks.convenio = [&controller] {
        controller.action(QStringLiteral("Convenio"))->trigger();
    };
    picks.especialidade = [&controller] {
        controller.action(QStringLiteral("Especializacao"))->trigger();
    };
    picks.profissionais = [&controller] {
        controller.action(QStringLiteral("Profissionais"))->trigger();
    };
    picks.tipoConsulta = [&registers] {
        registers.EditRegTipConsExecute();
    };
    registers.attachPickers(controller);
}

// Without rules nothing is attached, and the two selection actions are not created.
void TRegisters::attachPickers(TComponentes& controller) {
    if (m_rules == nullptr)
        return;
    m_rules->pickConvenio = [this] {
        return BuscConv(m_dm, {});
    };
    m_rules->pickEspecialidade = [this] {
        return BuscEspec(m_dm, {});
    };
    controller.addAction(QStringLiteral("SelConvPac"), QStringLiteral("Selecionar Convênio"), {},
                         QStringLiteral("Cadastros"));
    controller.setHandler(QStringLiteral("SelConvPac"), [this] {
        // The handlers run the rules on the shared patient and professional datasets, not on a
        // particular dialog.
        TRecordDialog::guarded([this] { m_rules->SelConvPac(*m_dm.TBPacient); });
    });
    controller.addAction(QStringLiteral("SelEspecProfiss"),
                         QStringLiteral("Selecionar Especialidade"), {},
                         QStringLiteral("Cadastros"));
    controller.setHandler(QStringLiteral("SelEspecProfiss"), [this] {
        TRecordDialog::guarded([this] { m_rules->SelEspecProfiss(*m_dm.TBProfiss); });
    });
}
