/*
 * Edits the subject and body of the appointment reminder template in a dialog. The constructor
 * loads the stored template into the two boxes. "Restaurar Padrão" replaces only the boxes'
 * contents with the default text, and nothing is stored until OK. OK writes value() through
 * reminders::writeTemplate before closing; a failed write shows a warning and leaves the dialog
 * open with the typed text.
 */
#include "utilities/mail/reminderwindow.h"

#include "core/traduz.h"
#include "ui/dialogbuttons.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

ReminderTemplateWindow::ReminderTemplateWindow(TDM& dm, QWidget* parent)
    : QDialog(parent)
    , m_dm(dm)
    , m_subject(new QLineEdit(this))
    , m_body(new QPlainTextEdit(this)) {
    setObjectName(QStringLiteral("ModeloLembrete"));
    setWindowTitle(QStringLiteral("Modelo do Lembrete de Consulta"));
    m_subject->setObjectName(QStringLiteral("Assunto"));
    m_subject->setMaxLength(200);
    m_body->setObjectName(QStringLiteral("Texto"));
    QStringList names;
    // The hint is built from reminders::Placeholders itself, so it lists every placeholder in that
    // table.
    for (const char* p : reminders::Placeholders)
        names << QString::fromLatin1(p);
    auto* hint = new QLabel(
        QStringLiteral("Campos que podem ser usados: ") + names.join(QStringLiteral(", ")), this);
    hint->setWordWrap(true);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Assunto:"), m_subject);
    form->addRow(QStringLiteral("Mensagem:"), m_body);
    auto* box = new QDialogButtonBox(this);
    auto* restore = new QPushButton(QStringLiteral("&Restaurar Padrão"), this);
    restore->setObjectName(QStringLiteral("RestaurarPadrao"));
    box->addButton(restore, QDialogButtonBox::ResetRole);
    (void)okCancelButtons(*this, QStringLiteral("&OK"), box);
    // The stock connection would close the dialog on OK even when the write fails; replacing it
    // with save-then-accept keeps the window open after a failed write.
    disconnect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::accepted, this, [this] {
        if (save())
            accept();
    });
    connect(restore, &QPushButton::clicked, this,
            [this] { setValue(reminders::defaultTemplate()); });
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(hint);
    layout->addWidget(box);
    resize(520, 420);
    // Loaded last, once both boxes exist, so the dialog opens on what is stored rather than on
    // empty fields.
    setValue(reminders::readTemplate(m_dm));
}

reminders::Template ReminderTemplateWindow::value() const {
    return {m_subject->text(), m_body->toPlainText()};
}

void ReminderTemplateWindow::setValue(const reminders::Template& t) {
    m_subject->setText(t.subject);
    m_body->setPlainText(t.body);
}

bool ReminderTemplateWindow::save() {
    if (reminders::writeTemplate(m_dm, value()))
        return true;
    ExibeMensagem(QStringLiteral("Não foi possível gravar o modelo do lembrete."), mtWarning, mbOK);
    return false;
}
