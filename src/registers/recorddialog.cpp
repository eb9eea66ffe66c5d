/*
 * Edits the records of a TDataSet field by field, with a navigator of move, insert, delete, edit,
 * save, cancel and search buttons, plus OK and Cancel. Each field gets a FieldEditor (a widget
 * plus load, store and setReadOnly callbacks), laid out in rows that wrap at the dialog's width.
 * loadRecord pushes the current record into every editor. The first user change (editorChanged)
 * puts the dataset into Edit or Insert, and postRecord stores the editors back and posts.
 * m_loading mutes the dialog's own reactions while it changes the dataset or the editors itself,
 * and m_typed tells whether the user changed anything since editing began.
 */
#include "registers/recorddialog.h"

#include "core/brformat.h"
#include "core/traduz.h"
#include "data/dataset.h"
#include "data/schema.h"
#include "ui/dialogbuttons.h"
#include "ui/displaywidth.h"
#include "ui/errorhandler.h"
#include "ui/mainwindowface.h"

#include <QCalendarWidget>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QStyle>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

namespace {

// The widest the dialog or a row may become, in pixels.
constexpr int MaxWidth = 640;
constexpr int NavButtonWidth = 55;
constexpr int NavButtonHeight = 45;

// Reads the column size from the schema. It gives 0 when the table or column is unknown, and
// callers treat 0 as "no limit".
int columnSize(const TDataSet& ds, const QString& field) {
    const schema::Table* t = schema::table(ds.tableName());
    const schema::Column* c = t != nullptr ? t->column(field) : nullptr;
    return c != nullptr ? c->size : 0;
}

// Text columns, and Varchar columns longer than 255, get a multi-line editor.
bool isMemo(const TDataSet& ds, const QString& field) {
    const schema::ColumnType type = ds.fieldType(field);
    return type == schema::ColumnType::Text ||
           (type == schema::ColumnType::Varchar && columnSize(ds, field) > 255);
}

// Empty text is stored as null, not as an empty string.
QVariant textValue(const QString& text) {
    return text.isEmpty() ? QVariant() : QVariant(text);
}

} // namespace

QList<NavButton> allNavButtons() {
    return {NavButton::First,  NavButton::Prior,  NavButton::Next, NavButton::Last,
            NavButton::Insert, NavButton::Delete, NavButton::Edit, NavButton::Post,
            NavButton::Cancel, NavButton::Search};
}

// '&' marks the mnemonic letter. Tooltips strip it (see styleNavButton).
QString navCaption(NavButton button) {
    switch (button) {
    case NavButton::First:
        return QStringLiteral("Pri&meiro");
    case NavButton::Prior:
        return QStringLiteral("&Anterior");
    case NavButton::Next:
        return QStringLiteral("Pró&ximo");
    case NavButton::Last:
        return QStringLiteral("Ú&ltimo");
    case NavButton::Insert:
        return QStringLiteral("&Inserir");
    case NavButton::Delete:
        return QStringLiteral("&Excluir");
    case NavButton::Edit:
        return QStringLiteral("E&ditar");
    case NavButton::Post:
        return QStringLiteral("&Gravar");
    case NavButton::Cancel:
        return QStringLiteral("Cance&lar");
    case NavButton::Search:
        return QStringLiteral("&Procurar");
    }
    return {};
}

// Draws each icon in code on a transparent 24x24 pixmap.
QPixmap navImage(NavButton button) {
    QPixmap pm(24, 24);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor blue(0x1f, 0x5f, 0xa8);
    p.setPen(QPen(blue, 2));
    p.setBrush(blue);
    // A filled triangle 7 pixels wide, from y 5 to y 19, with x as its left edge. It points left
    // when left is true: for First the bar is at x 6 and the triangle spans 9 to 16 with its tip
    // at 9.
    const auto triangle = [&](double x, bool left) {
        QPainterPath path;
        path.moveTo(left ? x + 7 : x, 5);
        path.lineTo(left ? x : x + 7, 12);
        path.lineTo(left ? x + 7 : x, 19);
        path.closeSubpath();
        p.drawPath(path);
    };
    switch (button) {
    case NavButton::First:
        p.drawLine(6, 5, 6, 19);
        triangle(9, true);
        break;
    case NavButton::Prior:
        triangle(8, true);
        break;
    case NavButton::Next:
        triangle(9, false);
        break;
    case NavButton::Last:
        triangle(8, false);
        p.drawLine(18, 5, 18, 19);
        break;
    case NavButton::Insert:
        p.setPen(QPen(QColor(0x2e, 0x8b, 0x3c), 4));
        p.drawLine(12, 4, 12, 20);
        p.drawLine(4, 12, 20, 12);
        break;
    case NavButton::Delete:
        p.setPen(QPen(QColor(0xc0, 0x30, 0x30), 4));
        p.drawLine(4, 12, 20, 12);
        break;
    case NavButton::Edit:
        p.setPen(QPen(QColor(0x8a, 0x5a, 0x14), 3));
        p.drawLine(6, 18, 18, 6);
        p.drawLine(5, 19, 7, 19);
        break;
    case NavButton::Post:
        p.setPen(QPen(QColor(0x2e, 0x8b, 0x3c), 3));
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(QPolygonF({QPointF(4, 12), QPointF(10, 18), QPointF(20, 6)}));
        break;
    case NavButton::Cancel:
        p.setPen(QPen(QColor(0xc0, 0x30, 0x30), 3));
        p.drawLine(6, 6, 18, 18);
        p.drawLine(18, 6, 6, 18);
        break;
    case NavButton::Search:
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(10, 10), 6, 6);
        p.setPen(QPen(blue, 3));
        p.drawLine(14, 14, 20, 20);
        break;
    }
    return pm;
}

void styleNavButton(QToolButton* button, NavButton kind, const QFont& font, const QSize& size) {
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedSize(size);
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setAutoRaise(false);
    button->setFont(font);
    button->setIcon(navImage(kind));
    button->setIconSize(QSize(24, 24));
    button->setText(navCaption(kind));
    // The tooltip is the caption without '&', so "Pri&meiro" becomes "Primeiro".
    button->setToolTip(QString(navCaption(kind)).remove(QLatin1Char('&')));
}

int boxWidth(const QWidget* widget, int chars) {
    // At least 2 characters wide, plus 30 pixels for fields of 12 characters or fewer and 14 for
    // longer ones. At 7 pixels a character, 10 characters give 100 pixels and 40 give 294.
    return displayCharWidth(widget->fontMetrics()) * qMax(chars, 2) + (chars <= 12 ? 30 : 14);
}

void paintReadOnly(QWidget* editor, bool readOnly) {
    QPalette pal = editor->palette();
    // Read-only editors take the tooltip background. Editable ones take the application palette's
    // base colour for that widget, which undoes an earlier read-only colour.
    pal.setColor(QPalette::Base, readOnly ? pal.color(QPalette::ToolTipBase)
                                          : QApplication::palette(editor).color(QPalette::Base));
    editor->setPalette(pal);
}

// ---- Editors

FieldEditor lineEditor(TRecordDialog& dialog, const RecordField& field) {
    auto* edit = new QLineEdit;
    const int size = columnSize(dialog.dataSet(), field.field);
    // The length limit applies only when the schema knows the column's size.
    if (size > 0)
        edit->setMaxLength(size);
    // Integer columns accept only text the integer validator allows.
    if (dialog.dataSet().fieldType(field.field) == schema::ColumnType::Integer)
        edit->setValidator(new QIntValidator(edit));
    // textEdited fires only on user input, not on setText, so loading a record never starts an
    // edit.
    QObject::connect(edit, &QLineEdit::textEdited, &dialog, [&dialog] { dialog.editorChanged(); });
    const QString name = field.field;
    FieldEditor e;
    e.widget = edit;
    // The value is trimmed of padding, and the cursor goes to the start so that long text shows
    // its beginning.
    e.load = [edit, name](const TDataSet& ds) {
        edit->setText(ds.FieldByName(name).toString().trimmed());
        edit->setCursorPosition(0);
    };
    // Writes only when the text differs from the trimmed stored value, so an untouched field is
    // not rewritten. Empty text becomes null.
    e.store = [edit, name](TDataSet& ds) {
        if (edit->text() != ds.FieldByName(name).toString().trimmed())
            ds.setFieldValue(name, textValue(edit->text()));
    };
    e.setReadOnly = [edit](bool ro) {
        edit->setReadOnly(ro);
        paintReadOnly(edit, ro);
    };
    return e;
}

QHBoxLayout* editorRow(QWidget* box, int spacing) {
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(spacing);
    return row;
}

FieldEditor dateEditor(TRecordDialog& dialog, const RecordField& field) {
    auto* box = new QWidget;
    QHBoxLayout* row = editorRow(box);
    auto* edit = new QLineEdit;
    // Two digits, two digits and four digits, with '_' shown for unfilled places.
    edit->setInputMask(QStringLiteral("99/99/9999;_"));
    auto* pick = new QToolButton;
    pick->setText(QStringLiteral("▾"));
    pick->setToolTip(QStringLiteral("Selecionar a data no calendário"));
    pick->setCursor(Qt::PointingHandCursor);
    row->addWidget(edit);
    row->addWidget(pick);
    QObject::connect(edit, &QLineEdit::textEdited, &dialog, [&dialog] { dialog.editorChanged(); });
    QObject::connect(pick, &QToolButton::clicked, &dialog, [&dialog, edit, pick] {
        // The calendar is refused on a read-only editor; the button is also disabled then.
        if (edit->isReadOnly())
            return;
        // The calendar opens as a popup menu under the button. A click writes the date and calls
        // editorChanged itself, since setText does not emit textEdited.
        QMenu menu;
        auto* calendar = new QCalendarWidget(&menu);
        calendar->setLocale(BrFormat::locale());
        const QDate current = BrFormat::parseDate(edit->text());
        // Starts on the typed date, or on today when the text is not a valid date.
        calendar->setSelectedDate(current.isValid() ? current : QDate::currentDate());
        auto* holder = new QWidgetAction(&menu);
        holder->setDefaultWidget(calendar);
        menu.addAction(holder);
        QObject::connect(calendar, &QCalendarWidget::clicked, &menu, [&](const QDate& d) {
            edit->setText(BrFormat::date(d));
            dialog.editorChanged();
            menu.close();
        });
        menu.exec(pick->mapToGlobal(QPoint(0, pick->height())));
    });
    const QString name = field.field;
    const QString label = field.label;
    FieldEditor e;
    e.widget = box;
    e.load = [edit, name](const TDataSet& ds) {
        const QDate d = ds.FieldByName(name).toDate();
        edit->setText(d.isValid() ? BrFormat::date(d) : QString());
    };
    e.store = [edit, name, label](TDataSet& ds) {
        // An edit with no digits typed counts as empty and stores null.
        const QString digits = edit->text().remove(QLatin1Char('/')).trimmed();
        QVariant value;
        if (!digits.isEmpty()) {
            const QDate d = BrFormat::parseDate(edit->text());
            // An invalid date reports the field's label, puts focus back on the editor and throws
            // Abort. This ends storeEditors before the dataset is posted.
            if (!d.isValid()) {
                ExibeMensagem(QStringLiteral("Data inválida no campo \"") + label +
                                  QStringLiteral("\": ") + edit->text(),
                              mtInformation, mbOK);
                edit->setFocus();
                throw Abort();
            }
            value = d;
        }
        // Dates are compared, so two null values are equal and nothing is written.
        if (value.toDate() != ds.FieldByName(name).toDate())
            ds.setFieldValue(name, value);
    };
    e.setReadOnly = [edit, pick](bool ro) {
        edit->setReadOnly(ro);
        pick->setEnabled(!ro);
        paintReadOnly(edit, ro);
    };
    return e;
}

FieldEditor memoEditor(TRecordDialog& dialog, const RecordField& field) {
    auto* memo = new QPlainTextEdit;
    // At least four lines tall, spanning the whole row.
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab moves focus instead of inserting a tab character.
    memo->setTabChangesFocus(true);
    memo->setMinimumHeight(memo->fontMetrics().height() * 4 + 10);
    // textChanged also fires when load sets the text. editorChanged ignores those calls because
    // m_loading is set then.
    QObject::connect(memo, &QPlainTextEdit::textChanged, &dialog,
                     [&dialog] { dialog.editorChanged(); });
    const QString name = field.field;
    const int size = columnSize(dialog.dataSet(), name);
    FieldEditor e;
    e.widget = memo;
    e.fullWidth = true;
    e.load = [memo, name](const TDataSet& ds) {
        memo->setPlainText(ds.FieldByName(name).toString());
    };
    // The text is cut to the column size before comparing. With a size of 500, anything past
    // character 500 is dropped.
    e.store = [memo, name, size](TDataSet& ds) {
        QString text = memo->toPlainText();
        if (size > 0)
            text.truncate(size);
        if (text != ds.FieldByName(name).toString())
            ds.setFieldValue(name, textValue(text));
    };
    e.setReadOnly = [memo](bool ro) {
        memo->setReadOnly(ro);
        paintReadOnly(memo, ro);
    };
    return e;
}

FieldEditor comboEditor(TRecordDialog& dialog, const RecordField& field,
                        const QList<QPair<QString, QString>>& items, bool editable) {
    auto* combo = new QComboBox;
    combo->setEditable(editable);
    // The first item is blank with empty data, so choosing it clears the field.
    combo->addItem(QString(), QString());
    for (const auto& [shown, stored] : items)
        combo->addItem(shown, stored);
    combo->setMaxVisibleItems(15);
    QObject::connect(combo, &QComboBox::activated, &dialog, [&dialog] { dialog.editorChanged(); });
    if (editable)
        QObject::connect(combo->lineEdit(), &QLineEdit::textEdited, &dialog,
                         [&dialog] { dialog.editorChanged(); });
    const QString name = field.field;
    const int size = columnSize(dialog.dataSet(), name);
    FieldEditor e;
    e.widget = combo;
    // The configured items plus the blank. Anything past this count was added by an earlier load
    // and is removed at the next load.
    const int listed = combo->count();
    e.load = [combo, name, listed](const TDataSet& ds) {
        // A value the list does not hold (an older record, another version) shows as it is
        // and stays unless the user picks another: saving never empties it.
        while (combo->count() > listed)
            combo->removeItem(combo->count() - 1);
        const QString stored = ds.FieldByName(name).toString().trimmed();
        // Matches the stored value against each item's data, not its shown caption.
        const int i = combo->findData(stored);
        if (i >= 0) {
            combo->setCurrentIndex(i);
        } else if (combo->isEditable()) {
            combo->setEditText(stored);
        } else {
            // A non-editable combo gets a temporary item holding the value, so store reads it back
            // unchanged.
            combo->addItem(stored, stored);
            combo->setCurrentIndex(combo->count() - 1);
        }
    };
    e.store = [combo, name, size](TDataSet& ds) {
        // A non-editable combo stores the current item's data. In an editable one, typed text that
        // matches a listed caption stores that item's value; no match, or the blank item, stores
        // the trimmed text. With the item ("Masculino", "M"), typing "Masculino" stores "M" and
        // typing "X" stores "X".
        QString value = combo->currentData().toString();
        if (combo->isEditable()) {
            const int i = combo->findText(combo->currentText());
            value = i > 0 ? combo->itemData(i).toString() : combo->currentText().trimmed();
        }
        if (size > 0)
            value.truncate(size);
        if (value != ds.FieldByName(name).toString().trimmed())
            ds.setFieldValue(name, textValue(value));
    };
    e.setReadOnly = [combo](bool ro) {
        // Read-only disables the combo; its palette is not changed.
        combo->setEnabled(!ro);
    };
    return e;
}

FieldEditor textComboEditor(TRecordDialog& dialog, const RecordField& field,
                            const QStringList& items, bool editable) {
    QList<QPair<QString, QString>> pairs;
    // Each item is both shown and stored as the same text.
    for (const QString& item : items)
        pairs.append({item, item});
    return comboEditor(dialog, field, pairs, editable);
}

// ---- The dialog

std::function<void(std::exception_ptr)>& TRecordDialog::errorSink() {
    // Reported where it happened, so the dialog goes on and shows the record as the error
    // left it.
    static std::function<void(std::exception_ptr)> sink = &ApplicationErrorHandler::handleException;
    // Returned by reference, so assigning to it redirects where errors are reported.
    return sink;
}

// Returns true when the work completes. SilentAbort stops it quietly. Any other exception goes to
// errorSink. Either way it returns false and the dialog stays open.
bool TRecordDialog::guarded(const std::function<void()>& work) {
    try {
        work();
        return true;
    } catch (const SilentAbort&) {
        return false;
    } catch (...) {
        errorSink()(std::current_exception());
        return false;
    }
}

TRecordDialog::TRecordDialog(RecordDialogConfig config, QWidget* parent)
    : QDialog(parent != nullptr ? parent : QApplication::activeWindow())
    , m_config(std::move(config)) {
    Q_ASSERT(m_config.dataSet != nullptr);
    setObjectName(m_config.name);
    setWindowTitle(m_config.title);
    setModal(true);
    // The dialog is not deleted when closed, so callers can still read it after exec.
    setAttribute(Qt::WA_DeleteOnClose, false);
    build();
    // A record move made outside the dialog reloads the editors. Moves made by the dialog itself
    // are skipped here, because it sets m_loading and loads on its own.
    connect(m_config.dataSet, &TDataSet::currentChanged, this, [this] {
        if (!m_loading)
            loadRecord();
    });
    // Returning to Browse clears m_typed, so the next edit starts as untouched. Buttons and
    // read-only colours follow every state change.
    connect(m_config.dataSet, &TDataSet::stateChanged, this, [this] {
        if (dataSet().State() == DataSetState::Browse)
            m_typed = false;
        updateNavigator();
        applyReadOnly();
    });
    // Runs after build, because it styles the navigator and sizes the dialog. The caller's
    // initDialog runs next, and loadRecord runs last, so recordShown sees a finished dialog.
    EditRegEmpInitDialog(*this);
    if (m_config.initDialog)
        m_config.initDialog(*this);
    loadRecord();
}

TRecordDialog::~TRecordDialog() = default;

void TRecordDialog::build() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(4, 4, 4, 4);
    m_scroll = new QScrollArea;
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_contents = new QWidget;
    m_contents->setObjectName(QStringLiteral("ScrollContents"));
    auto* rows = new QVBoxLayout(m_contents);
    rows->setContentsMargins(8, 8, 8, 8);
    rows->setSpacing(4);
    m_scroll->setWidget(m_contents);
    outer->addWidget(m_scroll, 1);

    QFont labelFont(QStringLiteral("Arial"), 10);
    labelFont.setBold(true);
    // What a row may take: the dialog's width less the margins and the vertical scroll bar,
    // so that no row ever needs a horizontal scroll bar.
    const int available = qMin(m_config.size.width(), MaxWidth) - 2 * 4 - 2 * 8 -
                          style()->pixelMetric(QStyle::PM_ScrollBarExtent) - 4;
    QHBoxLayout* row = nullptr;
    QSet<QHBoxLayout*> fullRows;
    int used = 0;
    int emptyRows = 0;
    // Turns a run of line breaks with no field between them into one fixed-height spacer,
    // emptyRowHeight pixels per row. A break right after a field only closes that row, so three
    // breaks after a field give two empty rows.
    const auto closeEmptyRows = [&] {
        if (emptyRows == 0)
            return;
        auto* room = new QWidget;
        room->setObjectName(QStringLiteral("EmptyRows%1").arg(m_rooms.size()));
        room->setFixedHeight(emptyRows * m_config.emptyRowHeight);
        rows->addWidget(room);
        m_rooms.append(room);
        emptyRows = 0;
    };
    bool rowOpen = false;
    for (const RecordField& f : m_config.fields) {
        if (f.lineBreak) {
            if (!rowOpen)
                ++emptyRows;
            rowOpen = false;
            row = nullptr;
            continue;
        }
        closeEmptyRows();
        Slot slot;
        slot.field = f;
        // A factory registered for the field name replaces the editor chosen by column type.
        const auto factory = m_config.editors.constFind(f.field);
        slot.editor =
            factory != m_config.editors.constEnd() ? (*factory)(*this, f) : defaultEditor(f);
        QWidget* w = slot.editor.widget;
        w->setObjectName(f.field);
        // Editor widths never exceed the room available. Full-width editors are stretched rather
        // than given a fixed width.
        const int width = slot.editor.fullWidth ? available : qMin(boxWidth(w, f.width), available);
        if (!slot.editor.fullWidth)
            w->setFixedWidth(width);
        slot.label = new QLabel(f.label);
        slot.label->setFont(labelFont);
        slot.label->setBuddy(w);
        slot.label->setObjectName(QStringLiteral("Label_") + f.field);
        // A long caption over a full-width editor wraps instead of widening the dialog.
        slot.label->setWordWrap(slot.editor.fullWidth);
        auto* cell = new QVBoxLayout;
        cell->setSpacing(1);
        cell->addWidget(slot.label);
        cell->addWidget(w);
        // Horizontal style: side by side, wrapping when the row is full. A cell is as wide as
        // its editor or its caption.
        const int cellWidth =
            slot.editor.fullWidth ? available : qMax(width, slot.label->sizeHint().width());
        // A new row starts when there is none, when the cell would overflow it, or for a
        // full-width editor. With 596 available, cells of 300 and 250 share a row (used is 308,
        // and 558 fits); a third cell of 100 wraps, since 566 + 100 > 596.
        if (row == nullptr || used + cellWidth > available || slot.editor.fullWidth) {
            row = new QHBoxLayout;
            row->setSpacing(8);
            rows->addLayout(row);
            used = 0;
        }
        row->addLayout(cell, slot.editor.fullWidth ? 1 : 0);
        // Adds 8 pixels for the spacing between cells.
        used += cellWidth + 8;
        rowOpen = true;
        // A full-width row is closed, so the next field starts a new row. It is left out of the
        // trailing stretch below, so its editor keeps the whole width.
        if (slot.editor.fullWidth) {
            fullRows.insert(row);
            row = nullptr;
        }
        m_slots.append(slot);
    }
    closeEmptyRows();
    // Rows keep their editors to the left.
    for (int i = 0; i < rows->count(); ++i)
        if (auto* r = qobject_cast<QHBoxLayout*>(rows->itemAt(i)->layout());
            r != nullptr && !fullRows.contains(r))
            r->addStretch(1);
    // The final stretch keeps the rows at the top when the dialog is taller than its content.
    rows->addStretch(1);

    m_navigator = buildNavigator();
    outer->addWidget(m_navigator);

    const OkCancelButtons buttons = okCancelButtons(*this);
    m_ok = buttons.ok;
    m_cancel = buttons.cancel;
    // Not auto-default, so Return in an editor is handled by keyPressEvent instead of pressing OK
    // or Cancel.
    buttons.ok->setAutoDefault(false);
    buttons.cancel->setAutoDefault(false);
    outer->addWidget(buttons.box);
    resize(m_config.size);
}

QWidget* TRecordDialog::buildNavigator() {
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("Navigator"));
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // One tool button per configured kind, in configuration order. Icons, captions and sizes are
    // added later by EditRegEmpInitDialog.
    for (NavButton b : m_config.buttons) {
        auto* button = new QToolButton;
        button->setObjectName(QStringLiteral("Nav%1").arg(static_cast<int>(b)));
        m_navButtons.insert(b, button);
        row->addWidget(button);
        connect(button, &QToolButton::clicked, this, [this, b] { navigate(b); });
    }
    row->addStretch(1);
    return panel;
}

FieldEditor TRecordDialog::defaultEditor(const RecordField& field) {
    // Date columns get the date editor, Text and long Varchar columns the memo, and any other type
    // a line edit.
    TDataSet& ds = dataSet();
    const schema::ColumnType type = ds.fieldType(field.field);
    if (type == schema::ColumnType::Date)
        return dateEditor(*this, field);
    if (isMemo(ds, field.field))
        return memoEditor(*this, field);
    return lineEditor(*this, field);
}

QWidget* TRecordDialog::editor(const QString& field) const {
    // Returns the first slot of that field, or nullptr when the field is not in the dialog.
    for (const Slot& s : m_slots)
        if (s.field.field == field)
            return s.editor.widget;
    return nullptr;
}

QLabel* TRecordDialog::label(const QString& field) const {
    for (const Slot& s : m_slots)
        if (s.field.field == field)
            return s.label;
    return nullptr;
}

QWidget* TRecordDialog::scrollContents() const {
    return m_contents;
}

QToolButton* TRecordDialog::navButton(NavButton button) const {
    return m_navButtons.value(button, nullptr);
}

QAbstractButton* TRecordDialog::okButton() const {
    return m_ok;
}

QAbstractButton* TRecordDialog::cancelButton() const {
    return m_cancel;
}

QWidget* TRecordDialog::emptyRoom(int index) const {
    // Spacers are numbered in the order build created them. An index out of range gives nullptr.
    return index >= 0 && index < m_rooms.size() ? m_rooms[index] : nullptr;
}

void TRecordDialog::loadRecord() {
    TDataSet& ds = dataSet();
    // Set so that change signals fired by the loads themselves (the memo's textChanged) do not
    // start an edit.
    m_loading = true;
    // Without a current record (the last one deleted) every field reads as null, so each
    // editor empties itself through its own load: nothing of the deleted record is left
    // behind to be posted into the next one.
    if (ds.Active())
        for (Slot& s : m_slots)
            if (s.editor.load)
                s.editor.load(ds);
    m_loading = false;
    updateNavigator();
    applyReadOnly();
    if (m_config.recordShown)
        m_config.recordShown(*this);
}

void TRecordDialog::applyReadOnly() {
    // Read-only comes only from the field configuration, not from the dataset state. It is
    // reapplied after every load and state change.
    for (Slot& s : m_slots)
        if (s.editor.setReadOnly)
            s.editor.setReadOnly(s.field.readOnly);
}

void TRecordDialog::updateNavigator() {
    TDataSet& ds = dataSet();
    const bool editing = ds.State() == DataSetState::Edit || ds.State() == DataSetState::Insert;
    const bool browse = ds.State() == DataSetState::Browse;
    // For example, with 5 records in Browse at RecNo 0, First and Prior are off and Next and Last
    // are on. While inserting, neither end counts, so every move is on when there are records. An
    // empty register in Browse allows only Insert and Edit.
    const bool any = browse && ds.RecordCount() > 0;
    // While editing, moving saves the record first (see navigate), as a data-aware form does:
    // the moves stay usable, and a new record may go anywhere once saved.
    const bool canMove = ds.RecordCount() > 0 && (browse || editing);
    const bool inserting = ds.State() == DataSetState::Insert;
    const bool atFirst = !inserting && ds.RecNo() <= 0;
    const bool atLast = !inserting && ds.RecNo() >= ds.RecordCount() - 1;
    const QHash<NavButton, bool> enabled = {{NavButton::First, canMove && !atFirst},
                                            {NavButton::Prior, canMove && !atFirst},
                                            {NavButton::Next, canMove && !atLast},
                                            {NavButton::Last, canMove && !atLast},
                                            {NavButton::Insert, browse},
                                            {NavButton::Delete, any},
                                            // An empty register is edited by
                                            // starting its first record.
                                            {NavButton::Edit, browse},
                                            {NavButton::Post, editing},
                                            {NavButton::Cancel, editing},
                                            {NavButton::Search, canMove}};
    // Only the buttons present in the navigator are touched.
    for (auto it = m_navButtons.cbegin(); it != m_navButtons.cend(); ++it)
        it.value()->setEnabled(enabled.value(it.key()));
}

void TRecordDialog::editorChanged() {
    // Changes fired during loads are ignored.
    if (m_loading)
        return;
    TDataSet& ds = dataSet();
    // The first change in Browse starts editing. m_loading is reset because startEditing sets it
    // and may throw before clearing it.
    if (ds.State() == DataSetState::Browse) {
        guarded([this] { startEditing(); });
        m_loading = false;
    }
    // m_typed is true only if the dataset really left Browse; a failed start leaves it false.
    m_typed = ds.State() != DataSetState::Browse;
}

bool TRecordDialog::leaveRecord() {
    TDataSet& ds = dataSet();
    const bool editing = ds.State() == DataSetState::Edit || ds.State() == DataSetState::Insert;
    // A record nobody typed into is simply left: a new one would only fail its required
    // fields, and an edit has nothing to keep.
    if (editing && !m_typed)
        return cancelRecord(false);
    // In Browse, postRecord returns true at once, so a move goes ahead.
    return postRecord();
}

void TRecordDialog::startEditing() {
    // An empty register is edited by starting its first record.
    TDataSet& ds = dataSet();
    // Mutes the currentChanged reload, so the user's first keystroke is not overwritten by the
    // stored value when Edit or Append signals a change.
    m_loading = true;
    if (ds.RecordCount() == 0)
        ds.Append();
    else
        ds.Edit();
    m_loading = false;
}

void TRecordDialog::storeEditors() {
    TDataSet& ds = dataSet();
    for (Slot& s : m_slots)
        if (s.editor.store && !s.field.readOnly)
            s.editor.store(ds);
}

bool TRecordDialog::postRecord() {
    TDataSet& ds = dataSet();
    // Not editing counts as a successful post.
    if (ds.State() != DataSetState::Edit && ds.State() != DataSetState::Insert)
        return true;
    bool posted = false;
    guarded([&] {
        storeEditors();
        // updateData may refuse the record. The editors are then reloaded and the result is "not
        // posted".
        if (m_config.updateData && !m_config.updateData(ds)) {
            loadRecord(); // the edit was cancelled
            return;
        }
        // Mutes reloads during Post. The catch clears the flag before rethrowing, so a failed post
        // does not leave the dialog ignoring later edits.
        m_loading = true;
        try {
            ds.Post();
        } catch (...) {
            m_loading = false;
            throw;
        }
        m_loading = false;
        posted = true;
    });
    // Show what the rules left in the record (a name emptied, a code given).
    loadRecord();
    // True only when Post completed.
    return posted;
}

bool TRecordDialog::cancelRecord(bool ask) {
    TDataSet& ds = dataSet();
    if (ds.State() != DataSetState::Edit && ds.State() != DataSetState::Insert)
        return true;
    // Answering No keeps the record in editing and returns false.
    if (ask && ExibeMensagem(QStringLiteral("Deseja cancelar as alterações deste registro?"),
                             mtConfirmation, mbYesNo) != mrYes)
        return false;
    ds.Cancel();
    loadRecord();
    return true;
}

void TRecordDialog::defaultSearch() {
    QString text;
    // A cancelled box or blank text does nothing.
    if (!InputBoxDialog(QStringLiteral("Procurar"), QStringLiteral("Digite o texto a procurar:"),
                        QChar(), {}, text) ||
        text.trimmed().isEmpty())
        return;
    // Searches only the first editable field that exists in the dataset, and reports when nothing
    // matches.
    for (const Slot& s : m_slots) {
        if (s.field.readOnly || dataSet().fieldIndex(s.field.field) < 0)
            continue;
        if (!dataSet().Locate(s.field.field, text.trimmed(), {true, true}))
            ExibeMensagem(QStringLiteral("Registro não encontrado."), mtInformation, mbOK);
        return;
    }
}

void TRecordDialog::navigate(NavButton button) {
    TDataSet& ds = dataSet();
    guarded([&] {
        switch (button) {
        case NavButton::First:
        case NavButton::Prior:
        case NavButton::Next:
        case NavButton::Last:
            // A move first posts the record, or drops it if untouched. If that fails, the dialog
            // stays on the record.
            if (!leaveRecord())
                return;
            if (button == NavButton::First)
                ds.First();
            else if (button == NavButton::Prior)
                ds.Prior();
            else if (button == NavButton::Next)
                ds.Next();
            else
                ds.Last();
            break;
        case NavButton::Insert:
            // A new record is appended only after the current one posts.
            if (!postRecord())
                return;
            m_loading = true;
            ds.Append();
            m_loading = false;
            loadRecord();
            break;
        case NavButton::Delete:
            // Deleting asks for confirmation first.
            if (ExibeMensagem(QStringLiteral("Confirma a exclusão deste registro?"), mtConfirmation,
                              mbYesNo) != mrYes)
                return;
            ds.Delete();
            loadRecord();
            break;
        case NavButton::Edit:
            startEditing();
            loadRecord();
            break;
        case NavButton::Post:
            postRecord();
            break;
        case NavButton::Cancel:
            cancelRecord(false);
            break;
        case NavButton::Search:
            if (!leaveRecord())
                return;
            if (m_config.search)
                m_config.search(*this);
            else
                defaultSearch();
            break;
        }
    });
    // Reset in case an exception left the flag set. The buttons are then refreshed for the new
    // state.
    m_loading = false;
    updateNavigator();
}

void TRecordDialog::done(int result) {
    // OK posts first, and a failed post keeps the dialog open. Any other result asks before
    // cancelling pending changes, and No keeps it open.
    if (result == QDialog::Accepted) {
        if (!postRecord())
            return;
    } else if (!cancelRecord(true)) {
        return;
    }
    QDialog::done(result);
}

void TRecordDialog::keyPressEvent(QKeyEvent* event) {
    // Return or Enter on anything but a button moves to the next field, like Tab. On a button it
    // falls through to the default handling.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        QWidget* focus = focusWidget();
        if (focus == nullptr || !qobject_cast<QAbstractButton*>(focus)) {
            focusNextChild();
            return;
        }
    }
    QDialog::keyPressEvent(event);
}

void TRecordDialog::closeEvent(QCloseEvent* event) {
    // Closing the window is a cancel.
    if (!cancelRecord(true)) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TRecordDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The size is calculated only on the first show, then capped at 640 pixels wide.
    if (m_shown)
        return;
    m_shown = true;
    CalculaTamanhoJanela(this);
    if (width() > MaxWidth)
        resize(MaxWidth, height());
}

// ---- The common initialisation

void EditRegEmpInitDialog(TRecordDialog& dialog) {
    QSize size = dialog.size();
    // 21 pixels are added to the height.
    size.setHeight(size.height() + 21);
    const QList<NavButton> buttons = dialog.config().buttons;
    // The width is raised to fit the navigator: 55 pixels per button plus 22, capped at 640. All
    // 10 buttons need 572, so a 320-pixel dialog becomes 572 wide.
    const int needed = static_cast<int>(buttons.size()) * NavButtonWidth + 22;
    size.setWidth(qMin(qMax(size.width(), needed), MaxWidth));
    dialog.setMaximumWidth(MaxWidth);
    dialog.resize(size);

    QWidget* nav = dialog.navigator();
    nav->setFixedHeight(46);
    QFont bold = nav->font();
    bold.setBold(true);
    bold.setPointSizeF(qMin(bold.pointSizeF(), 7.0)); // the captions fit 55 pixels
    for (NavButton b : buttons)
        styleNavButton(dialog.navButton(b), b, bold, QSize(NavButtonWidth, NavButtonHeight));
    // Tool buttons are skipped because styleNavButton already styled the navigator's.
    for (QAbstractButton* b : dialog.findChildren<QAbstractButton*>()) {
        if (qobject_cast<QToolButton*>(b) != nullptr)
            continue;
        b->setCursor(Qt::PointingHandCursor);
        if (b->text() == QStringLiteral("&OK"))
            b->setToolTip(QStringLiteral("Conclui o procedimento e fecha a janela"));
        else if (b->text() == QStringLiteral("&Cancelar"))
            b->setToolTip(QStringLiteral("Cancela o procedimento e fecha a janela"));
    }
}

void labelFieldsFrom(const RecordDialogConfig& config) {
    TDataSet* ds = config.dataSet;
    if (ds == nullptr)
        return;
    for (const RecordField& f : config.fields)
        if (!f.field.isEmpty() && !f.label.isEmpty() && ds->displayLabel(f.field) == f.field)
            ds->setDisplayLabel(f.field, f.label);
}
