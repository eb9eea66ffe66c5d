/*
 * Builds and runs the modal interval dialog: a professional code with its looked-up name, and a
 * start and an end, each split into a date editor and a time editor. The constructor fills the
 * editors from interval::openDefaults at the injected clock's time. When the consultations hook
 * gives a start, that start is applied over the defaults; otherwise the board hook's start is,
 * when it gives one. Editors and labels are kept by field name, so record() reads them back and
 * showRecord writes them. Finishing a date or time edit puts an inverted end back at once. accept
 * checks the typed text, applies restoreInvertedEnd and beforePost, and stores the result that
 * run() returns.
 */
#include "scheduling/datetimedialog.h"

#include "core/brformat.h"
#include "core/traduz.h"
#include "data/base.h"
#include "data/dataset.h"
#include "registers/pickdialogs.h"
#include "registers/recorddialog.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// These names are at once the editors' object names and the keys of m_editors and m_labels. Every
// lookup in this file goes through them, so a key that does not match returns a null editor from
// value().
const QString kCodigo = QStringLiteral("Codigo");
const QString kNome = QStringLiteral("Nome");
const QString kDataInicial = QStringLiteral("DataInicial");
const QString kHoraInicial = QStringLiteral("HoraInicial");
const QString kDataFinal = QStringLiteral("DataFinal");
const QString kHoraFinal = QStringLiteral("HoraFinal");

// accept uses this to choose parseDate or parseTime and the word in its message; both hour fields
// take the time branch.
bool isDate(const QString& field) {
    return field == kDataInicial || field == kDataFinal;
}

} // namespace

DateTimeDialog::DateTimeDialog(TDM& dm, const IntervalStartHooks& hooks,
                               std::function<QDateTime()> now, QWidget* parent)
    : QDialog(parent)
    , m_dm(dm)
    , m_now(now ? std::move(now) : [] { return QDateTime::currentDateTime(); }) {
    setObjectName(QStringLiteral("DateTimeDialog"));
    setWindowTitle(QStringLiteral("Intervalo de Tempo"));
    setModal(true);
    QFont font(QStringLiteral("Courier New"));
    font.setPointSize(8);
    setFont(font);
    QFont bold = font;
    bold.setBold(true);

    TDM* module = &m_dm;
    // The default picker captures the data module rather than the dialog, and opens TBProfiss
    // first when it is not active. The pick button calls whatever pickProfessional holds at click
    // time, so a caller may replace it after construction.
    pickProfessional = [module](const QString& code) -> std::optional<QString> {
        if (!module->TBProfiss->Active())
            module->TBProfiss->Open();
        return BuscProfiss(*module, code);
    };

    // Two rows of editors, each under its label, as the record dialogs place them.
    QHBoxLayout* rows[2] = {new QHBoxLayout, new QHBoxLayout};
    // `box` is what goes into the layout and `edit` is what gets registered; they differ only for
    // the code, whose box also holds the picker button. Making the edit the label's buddy lets the
    // label's mnemonic focus it, and the fixed width comes from the character count.
    const auto add = [&](int row, const QString& field, int width, const QString& caption,
                         QWidget* box, QLineEdit* edit) {
        auto* label = new QLabel(caption);
        label->setFont(bold);
        label->setBuddy(edit);
        edit->setObjectName(field);
        edit->setMaxLength(width);
        edit->setFixedWidth(boxWidth(edit, width));
        m_editors.insert(field, edit);
        m_labels.insert(field, label);
        auto* cell = new QVBoxLayout;
        cell->setSpacing(1);
        cell->addWidget(label);
        cell->addWidget(box);
        rows[row]->addLayout(cell);
    };
    const auto plain = [&](int row, const QString& field, int width, const QString& caption) {
        auto* edit = new QLineEdit;
        add(row, field, width, caption, edit, edit);
        return edit;
    };

    // The code with its picker button.
    auto* codeBox = new QWidget;
    auto* code = new QLineEdit;
    auto* pick = new QToolButton;
    pick->setText(QStringLiteral("..."));
    pick->setToolTip(QStringLiteral("Selecione o Profissional"));
    pick->setCursor(Qt::PointingHandCursor);
    // Keeping the picker out of the focus chain lets Enter (focusNextChild) go straight from the
    // code to the next editor.
    pick->setFocusPolicy(Qt::NoFocus);
    m_pick = pick;
    QHBoxLayout* codeRow = editorRow(codeBox);
    codeRow->addWidget(code);
    codeRow->addWidget(pick);
    add(0, kCodigo, 9, QStringLiteral("Código"), codeBox, code);
    QLineEdit* name = plain(0, kNome, 40, QStringLiteral("Profissional"));
    // The name is never typed: showName alone fills it, from the code.
    name->setReadOnly(true);
    name->setFocusPolicy(Qt::NoFocus);
    paintReadOnly(name, true);
    plain(1, kDataInicial, 10, QStringLiteral("Data Inicial"));
    plain(1, kHoraInicial, 5, QStringLiteral("Hora"));
    plain(1, kDataFinal, 10, QStringLiteral("Data Final"));
    plain(1, kHoraFinal, 5, QStringLiteral("Hora"));

    // editingFinished fires on Enter and on focus loss, so the name is looked up again each time
    // the code is left.
    connect(code, &QLineEdit::editingFinished, this, [this] { showName(); });
    connect(pick, &QToolButton::clicked, this, [this, code] {
        // The picker gets the trimmed code; when nothing is chosen, the code and the name stay as
        // they were.
        if (const std::optional<QString> chosen = pickProfessional(code->text().trimmed())) {
            code->setText(*chosen);
            showName();
        }
    });
    // Each of the four date and time editors triggers the inverted-end check when it is left.
    for (const QString& field : {kDataInicial, kHoraInicial, kDataFinal, kHoraFinal})
        connect(m_editors.value(field), &QLineEdit::editingFinished, this,
                [this] { dateTimeWritten(); });

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    QPushButton* cancel = buttons->button(QDialogButtonBox::Cancel);
    // Enter moves between the editors; it never confirms the dialog by itself.
    ok->setAutoDefault(false);
    // With auto-default off on both buttons, together with keyPressEvent, Enter only moves the
    // focus.
    cancel->setAutoDefault(false);
    m_ok = ok;
    m_cancel = cancel;
    m_ok->setText(QStringLiteral("OK"));
    m_cancel->setText(QStringLiteral("Cancelar"));
    m_ok->setCursor(Qt::PointingHandCursor);
    m_cancel->setCursor(Qt::PointingHandCursor);
    connect(buttons, &QDialogButtonBox::accepted, this, &DateTimeDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &DateTimeDialog::reject);

    auto* layout = new QVBoxLayout(this);
    for (QHBoxLayout* row : rows) {
        row->addStretch();
        layout->addLayout(row);
    }
    layout->addWidget(buttons);
    // The dialog takes the size of its layout and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // The assignment inside the condition makes the consultations window win. A consultations hook
    // that is set but returns nothing falls through to the board hook.
    MDateTime record = interval::openDefaults(m_now());
    std::optional<IntervalStart> start;
    if (hooks.consultations && (start = hooks.consultations()))
        interval::applyStart(record, interval::StartSource::Consultations, start->code,
                             start->date);
    else if (hooks.board && (start = hooks.board()))
        interval::applyStart(record, interval::StartSource::Board, start->code, start->date);
    // showRecord does not write the name, so the name is looked up from the code just shown.
    showRecord(record);
    showName();
    code->setFocus();
}

DateTimeDialog::~DateTimeDialog() {
    // An editor losing the focus while the dialog goes away must not reach the members that
    // are already gone.
    for (QLineEdit* edit : std::as_const(m_editors))
        edit->disconnect(this);
}

MDateTime DateTimeDialog::record() const {
    MDateTime r;
    r.Codigo = m_editors.value(kCodigo)->text().trimmed();
    r.Nome = m_editors.value(kNome)->text();
    // Unreadable text parses to an invalid date or time, which showRecord turns back into an empty
    // editor.
    r.DataInicial = BrFormat::parseDate(m_editors.value(kDataInicial)->text());
    r.HoraInicial = BrFormat::parseTime(m_editors.value(kHoraInicial)->text());
    r.DataFinal = BrFormat::parseDate(m_editors.value(kDataFinal)->text());
    r.HoraFinal = BrFormat::parseTime(m_editors.value(kHoraFinal)->text());
    return r;
}

void DateTimeDialog::showRecord(const MDateTime& record) {
    const auto date = [](const QDate& d) {
        return d.isValid() ? BrFormat::date(d) : QString();
    };
    const auto time = [](const QTime& t) {
        return t.isValid() ? BrFormat::time(t) : QString();
    };
    m_editors.value(kCodigo)->setText(record.Codigo);
    m_editors.value(kDataInicial)->setText(date(record.DataInicial));
    m_editors.value(kHoraInicial)->setText(time(record.HoraInicial));
    m_editors.value(kDataFinal)->setText(date(record.DataFinal));
    m_editors.value(kHoraFinal)->setText(time(record.HoraFinal));
}

void DateTimeDialog::showName() {
    QLineEdit* name = m_editors.value(kNome);
    name->setText(lookupName(m_dm, QStringLiteral("MEDICO"), QStringLiteral("MED_CODMEDICO"),
                             QStringLiteral("MED_MEDICO"),
                             m_editors.value(kCodigo)->text().trimmed()));
    name->setCursorPosition(0);
}

void DateTimeDialog::dateTimeWritten() {
    // An end earlier than the start is put back at once, without a word.
    MDateTime r = record();
    // The editors are rewritten only when the end was actually restored; otherwise unreadable
    // typed text stays visible for accept to report.
    if (interval::restoreInvertedEnd(r))
        showRecord(r);
}

void DateTimeDialog::accept() {
    // A typed value that is no date or time is shown, not replaced behind the user's back.
    for (const QString& field : {kDataInicial, kHoraInicial, kDataFinal, kHoraFinal}) {
        QLineEdit* edit = m_editors.value(field);
        const QString text = edit->text().trimmed();
        // An empty editor is allowed and reaches the record as an invalid value.
        if (text.isEmpty())
            continue;
        const bool valid = isDate(field) ? BrFormat::parseDate(text).isValid()
                                         : BrFormat::parseTime(text).isValid();
        if (!valid) {
            ExibeMensagem(QStringLiteral("%1 inválida no campo \"%2\": %3")
                              .arg(isDate(field) ? QStringLiteral("Data") : QStringLiteral("Hora"),
                                   m_labels.value(field)->text(), text),
                          mtInformation, mbOK);
            // The dialog stays open with the focus on the faulty editor, and m_record is left as
            // it was.
            edit->setFocus();
            return;
        }
    }
    MDateTime r = record();
    // Its result is not needed here, because the record is shown again below in any case.
    interval::restoreInvertedEnd(r);
    interval::beforePost(r, m_now());
    showRecord(r);
    // Stored before QDialog::accept so that run() finds it once exec returns.
    m_record = r;
    QDialog::accept();
}

std::optional<MDateTime> DateTimeDialog::run() {
    // Cancel, Esc or closing the window returns nothing, even when an earlier OK left a record in
    // m_record.
    if (exec() != QDialog::Accepted)
        return std::nullopt;
    return m_record;
}

void DateTimeDialog::keyPressEvent(QKeyEvent* event) {
    // Only a focused line editor turns Enter into a move; with the focus anywhere else, the
    // dialog's normal key handling applies.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        qobject_cast<QLineEdit*>(focusWidget()) != nullptr) {
        focusNextChild();
        return;
    }
    QDialog::keyPressEvent(event);
}
