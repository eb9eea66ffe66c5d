/*
 * A dialog that lists the document texts stored in RELATORIO and shows the chosen one with
 * placeholders filled from the appointment. The user can edit the title and text and print them
 * through the document form. The constructor installs default `preview` and `registerTexts` hooks,
 * which can be replaced afterwards, and loads the list. "Cadastrar" runs the register hook and
 * then re-reads the list. registerDocuments opens the dialog modally from the controller's
 * "ImprimiRelatorio" handler.
 */
#include "scheduling/documentwindow.h"

#include "core/listcomp.h"
#include "core/traduz.h"
#include "data/base.h"
#include "data/dialect.h"
#include "reports/catalogue/documentform.h"
#include "reports/ui/reportoutput.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTextEdit>

TF_Relatorio1::TF_Relatorio1(TDM& dm, std::optional<documents::AppointmentValues> appointment,
                             QWidget* parent)
    : QDialog(parent)
    , m_dm(dm)
    , m_appointment(std::move(appointment)) {
    setObjectName(QStringLiteral("TF_Relatorio1"));
    setWindowTitle(QStringLiteral("Impressão de Relatório"));
    setFixedSize(651, 426);
    // By default the report goes to the screen destination, parented to this dialog.
    preview = [this](const report::ReportEngine& engine) {
        return report::printReport(engine, report::Destination::Screen, {}, this);
    };
    // Triggers the controller's "Relatorio" action only when a controller exists and the action is
    // present and enabled. Otherwise it does nothing.
    registerTexts = [] {
        if (TComponentes* c = TComponentes::instance())
            if (QAction* a = c->action(QStringLiteral("Relatorio")); a != nullptr && a->isEnabled())
                a->trigger();
    };

    auto* chooseLabel = new QLabel(QStringLiteral("Selecione o Relatório:"), this);
    chooseLabel->setGeometry(8, 8, 300, 18);
    m_texts = new QComboBox(this);
    m_texts->setObjectName(QStringLiteral("Relatorios"));
    m_texts->setMaxVisibleItems(8);
    m_texts->setGeometry(8, 28, 440, 26);
    auto* show = new QPushButton(QStringLiteral("Mostrar"), this);
    show->setGeometry(456, 27, 90, 28);
    auto* add = new QPushButton(QStringLiteral("Cadastrar"), this);
    add->setGeometry(552, 27, 90, 28);

    auto* titleLabel = new QLabel(QStringLiteral("Título do Relatório"), this);
    titleLabel->setGeometry(8, 62, 300, 18);
    m_title = new QLineEdit(this);
    m_title->setObjectName(QStringLiteral("Titulo"));
    m_title->setMaxLength(30);
    m_title->setGeometry(8, 82, 634, 26);
    // textEdited fires only on user edits, not on setText, so uppercasing here does not recurse.
    // The cursor is restored because setText moves it to the end.
    connect(m_title, &QLineEdit::textEdited, this, [this](const QString& text) {
        const int at = m_title->cursorPosition();
        m_title->setText(text.toUpper());
        m_title->setCursorPosition(at);
    });

    auto* textLabel = new QLabel(QStringLiteral("Descrição do Relatório"), this);
    textLabel->setGeometry(8, 114, 300, 18);
    m_text = new QTextEdit(this);
    m_text->setObjectName(QStringLiteral("Descricao"));
    // Pasted formatting is accepted for display, but printText reads toPlainText, so it does not
    // reach the printout.
    m_text->setAcceptRichText(true);
    m_text->setLineWrapMode(QTextEdit::NoWrap);
    m_text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_text->setGeometry(8, 134, 634, 244);

    auto* print = new QPushButton(QStringLiteral("&Imprimir Relatório"), this);
    print->setGeometry(390, 388, 150, 30);
    auto* close = new QPushButton(QStringLiteral("&Fechar"), this);
    close->setGeometry(548, 388, 94, 30);

    connect(show, &QPushButton::clicked, this, [this] { showText(); });
    // Re-reads once the hook returns, so the list reflects texts registered through it.
    connect(add, &QPushButton::clicked, this, [this] {
        if (registerTexts)
            registerTexts();
        readTexts();
    });
    connect(print, &QPushButton::clicked, this, [this] { printText(); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    readTexts();
}

QString TF_Relatorio1::chooseMessage() {
    return QStringLiteral("Selecione um relatório para exibição!");
}

// Remembers the chosen text by its code rather than its position. If that code is gone after the
// reload, findData yields −1 and nothing is selected. If the query fails, the list stays empty.
void TF_Relatorio1::readTexts() {
    const QString chosen = m_texts->currentData().toString();
    m_texts->clear();
    QSqlQuery q = m_dm.newQuery();
    q.setForwardOnly(true);
    if (m_dm.ProcessaSQL(q,
                         QStringLiteral("SELECT REL_CODRELATORIO, REL_RELATORIO FROM RELATORIO "
                                        "ORDER BY REL_RELATORIO, REL_CODRELATORIO"),
                         false))
        while (q.next())
            m_texts->addItem(q.value(1).toString(), q.value(0).toString());
    m_texts->setCurrentIndex(m_texts->findData(chosen));
}

// Returns false with no selection (after a message), when the query fails, or when the code no
// longer exists. Only on success are the title and filled text replaced.
bool TF_Relatorio1::showText() {
    if (m_texts->currentIndex() < 0) {
        ExibeMensagem(chooseMessage(), mtInformation, mbOK);
        return false;
    }
    QSqlQuery q = m_dm.newQuery();
    if (!m_dm.ProcessaSQL(q,
                          QStringLiteral("SELECT REL_TITULO, REL_DESCRICAO FROM RELATORIO WHERE "
                                         "REL_CODRELATORIO = ?"),
                          false, {m_dm.dialect().toDatabase(m_texts->currentData())}) ||
        !q.next())
        return false;
    m_title->setText(q.value(0).toString());
    // setPlainText shows the stored text literally, markup included.
    m_text->setPlainText(documents::fillPlaceholders(q.value(1).toString(), m_appointment));
    return true;
}

// The title gets "*** " on both sides, and the text is split on '\n' into the form's lines. The
// result is false when no engine is built or no preview hook is set.
bool TF_Relatorio1::printText() {
    catalogue::DocumentForm form;
    form.title = QStringLiteral("*** ") + m_title->text() + QStringLiteral(" ***");
    form.lines = m_text->toPlainText().split(QLatin1Char('\n'));
    form.showProfessional = false;
    std::optional<report::ReportEngine> engine = catalogue::documentReport(m_dm, form);
    return engine && preview && preview(*engine);
}

void registerDocuments(TComponentes& controller, TDM& dm,
                       std::function<std::optional<documents::AppointmentValues>()> appointment,
                       std::function<QWidget*()> mainWindow) {
    // `dm` is captured by reference, so it must outlive the controller's handler. `appointment()`
    // is called on each run, so every window gets the appointment current at that moment.
    controller.setHandler(QStringLiteral("ImprimiRelatorio"), [&dm, appointment, mainWindow] {
        // Permission and logging apply only when those callbacks are set. A refusal returns before
        // anything is logged.
        if (dm.UserMayRun && !dm.UserMayRun(QStringLiteral("ImprimiRelatorio")))
            return;
        if (dm.LogAccess)
            dm.LogAccess(QStringLiteral("Imprimir Relatório"), QStringLiteral("Relatórios"));
        TF_Relatorio1 window(dm, appointment ? appointment() : std::nullopt,
                             mainWindow ? mainWindow() : nullptr);
        window.exec();
    });
}
