/*
 * A dialog that takes an optional health-plan code and a listing order, builds the patient listing
 * and passes it to the preview or the printer. The code box is checked against CONVENIO whenever
 * it loses the focus to another control, when the picker returns a code, and again at the start of
 * runListing, so a listing never starts on an unknown code. m_checking keeps the check's own
 * message box from setting off a second check. pickPlan and output default to the plan picker and
 * printReport, and either can be replaced before the dialog is used.
 */
#include "reports/catalogue/patientlistwindow.h"

#include "core/traduz.h"
#include "data/base.h"
#include "registers/pickdialogs.h"
#include "reports/catalogue/reportmessages.h"
#include "reports/ui/reportoutput.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSqlQuery>
#include <QTimer>
#include <QToolButton>

namespace catalogue {

// The dialog keeps a reference to dm, so the data module must outlive it; kind is fixed for every
// listing this window runs.
PatientListWindow::PatientListWindow(TDM& dm, PatientListingKind kind, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint)
    , m_dm(dm)
    , m_kind(kind) {
    setObjectName(QStringLiteral("TF_ListPaciente"));
    setWindowTitle(QStringLiteral("Listagem de Clientes"));
    // Both callbacks are public members given defaults here; choosePlan and runListing test them
    // first, so an empty pickPlan makes choosePlan return at once and an empty output makes
    // runListing return false.
    pickPlan = [this](const QString& code) {
        return BuscConv(m_dm, code);
    };
    output = [this](const report::ReportEngine& engine, bool print) {
        return report::printReport(
            engine, print ? report::Destination::Printer : report::Destination::Screen, {}, this);
    };

    auto* planGroup = new QGroupBox(this);
    auto* planGrid = new QGridLayout(planGroup);
    auto* codeLabel = new QLabel(QStringLiteral("Convênio"), planGroup);
    auto* nameLabel = new QLabel(QStringLiteral("Nome do Convênio"), planGroup);
    m_code = new QLineEdit(planGroup);
    m_code->setObjectName(QStringLiteral("EdCodConv"));
    m_code->setMaxLength(6);
    // Room for seven zero digits plus a margin, wide enough for the six characters the box
    // accepts.
    m_code->setFixedWidth(m_code->fontMetrics().horizontalAdvance(QStringLiteral("0000000")) + 12);
    QPalette yellow = m_code->palette();
    yellow.setColor(QPalette::Base, QColor(255, 255, 0));
    m_code->setPalette(yellow);
    codeLabel->setBuddy(m_code);
    m_pick = new QToolButton(planGroup);
    m_pick->setObjectName(QStringLiteral("BtnBuscConv"));
    m_pick->setText(QStringLiteral("..."));
    m_pick->setCursor(Qt::PointingHandCursor);
    // With no focus policy, a click on the picker does not take the focus from the code box, so no
    // leave-the-box check runs before the picker opens; the picked code is checked in choosePlan
    // instead.
    m_pick->setFocusPolicy(Qt::NoFocus);
    m_name = new QLineEdit(planGroup);
    m_name->setObjectName(QStringLiteral("EdConvenio"));
    // The name is written only by checkPlan; it is read-only, out of the tab order and shaded with
    // the window colour.
    m_name->setReadOnly(true);
    m_name->setFocusPolicy(Qt::NoFocus);
    QPalette grey = m_name->palette();
    grey.setColor(QPalette::Base, grey.color(QPalette::Window));
    m_name->setPalette(grey);
    nameLabel->setBuddy(m_name);
    planGrid->addWidget(codeLabel, 0, 0, 1, 2);
    planGrid->addWidget(nameLabel, 0, 2);
    planGrid->addWidget(m_code, 1, 0);
    planGrid->addWidget(m_pick, 1, 1);
    planGrid->addWidget(m_name, 1, 2);
    planGrid->setColumnStretch(2, 1);

    auto* orderGroup = new QGroupBox(QStringLiteral("Selecione a Ordem"), this);
    auto* orderRow = new QHBoxLayout(orderGroup);
    m_byCode = new QRadioButton(QStringLiteral("Código"), orderGroup);
    m_byName = new QRadioButton(QStringLiteral("Cliente"), orderGroup);
    // Code order is the default; runListing looks only at m_byName, so anything but "Cliente"
    // lists by code.
    m_byCode->setChecked(true);
    orderRow->addWidget(m_byCode);
    orderRow->addWidget(m_byName);
    orderRow->addStretch();

    m_preview = new QPushButton(QStringLiteral("&Visualizar"), this);
    m_preview->setToolTip(QStringLiteral("Visualiza o Relatório"));
    m_print = new QPushButton(QStringLiteral("&Imprimir"), this);
    m_print->setToolTip(QStringLiteral("Manda dados do relatório para impressora"));
    m_cancel = new QPushButton(QStringLiteral("&Cancelar"), this);
    m_cancel->setToolTip(QStringLiteral("Volta a Tela Inicial"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* b : {m_preview, m_print, m_cancel}) {
        // No button becomes the dialog's default, so Enter is left to keyPressEvent, which clicks
        // the focused button or moves on.
        b->setAutoDefault(false);
        b->setCursor(Qt::PointingHandCursor);
        buttons->addWidget(b);
    }

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(planGroup);
    layout->addWidget(orderGroup);
    layout->addStretch();
    layout->addLayout(buttons);
    setFixedSize(381, 239);

    // The filter is what makes leaving the code box run checkPlan; see eventFilter.
    m_code->installEventFilter(this);
    connect(m_pick, &QToolButton::clicked, this, [this] { choosePlan(); });
    connect(m_preview, &QPushButton::clicked, this, [this] { runListing(false); });
    connect(m_print, &QPushButton::clicked, this, [this] { runListing(true); });
    // Cancel rejects without a check, because eventFilter skips the check when the focus is going
    // to this button.
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

QString PatientListWindow::codeNotFoundMessage() {
    return QStringLiteral("O Código não foi encontrado.");
}

QString PatientListWindow::notFoundMessage() {
    return catalogue::notFoundMessage();
}

bool PatientListWindow::checkPlan() {
    const QString typed = m_code->text().trimmed();
    if (typed.isEmpty()) {
        m_code->clear();
        m_name->clear();
        return true;
    }
    // The code RetZero makes with width 6 is written back before the lookup, so the box shows the
    // code that was searched and that runListing later passes on.
    const QString code = RetZero(typed, 6);
    m_code->setText(code);
    QSqlQuery q = m_dm.newQuery();
    // A failed statement and a missing row both count as an unknown code.
    if (m_dm.ProcessaSQL(q,
                         QStringLiteral("SELECT CON_CONVENIO FROM CONVENIO WHERE "
                                        "CON_CODCONVENIO = ?"),
                         false, {code}) &&
        q.next()) {
        m_name->setText(q.value(0).toString());
        return true;
    }
    m_name->clear();
    // The message box takes the focus from the code box; m_checking makes that FocusOut skip its
    // check in eventFilter and keeps a nested call here from opening a second box.
    if (!m_checking) {
        m_checking = true;
        ExibeMensagem(codeNotFoundMessage(), mtInformation, mbOK);
        m_checking = false;
    }
    // Back to the box once the focus change that left it is over.
    QTimer::singleShot(0, m_code, [code = m_code] { code->setFocus(); });
    return false;
}

bool PatientListWindow::runListing(bool print) {
    // Checked again here so that a listing can start only on a plan's code or on none, whatever
    // path led to the button.
    if (!checkPlan())
        return false;
    const QString plan = m_code->text();
    const PatientOrder order = m_byName->isChecked() ? PatientOrder::Cliente : PatientOrder::Codigo;
    // A large clinic takes seconds to read: the progress window moves and can stop it.
    const int total = patientCount(m_dm, plan);
    // A count of -1 on an error stays below the threshold, so the read goes on with no progress
    // window; 5000 or more patients open it.
    const bool longRead = total >= ReadProgressRows;
    if (longRead) {
        ShowDialogProgress(true, false);
        interaction().progressSetLabel(readingLabel());
    }
    bool stopped = false;
    std::optional<report::ReportEngine> engine =
        patientListing(m_dm, m_kind, plan, order, [&](int read) {
            if (!longRead)
                return true;
            interaction().progressSetPosition(qMin(99, read * 100 / total));
            // stopped records a cancel, because the reading then ends in nullopt just as a failed
            // statement does.
            stopped = DialogProgressCancelled();
            return !stopped;
        });
    if (longRead)
        CloseDialogProgress();
    if (!engine || stopped)
        return false;
    // An empty result is still a report, so it is told apart by its row count before anything is
    // shown.
    if (listedRows(*engine) == 0) {
        ExibeMensagem(notFoundMessage(), mtInformation, mbOK);
        return false;
    }
    // False when no output is set; otherwise the result of the preview or the printing.
    return output && output(*engine, print);
}

void PatientListWindow::choosePlan() {
    if (!pickPlan)
        return;
    // The typed text is offered to the picker; a chosen code goes through checkPlan so its name is
    // shown, and the focus returns to the box even when the picker was cancelled.
    if (const std::optional<QString> code = pickPlan(m_code->text())) {
        m_code->setText(*code);
        checkPlan();
    }
    m_code->setFocus();
}

bool PatientListWindow::eventFilter(QObject* watched, QEvent* event) {
    // Leaving the code box checks it: not while its own message is up, when the window itself
    // loses the focus, or on the way to "&Cancelar" (the user is leaving, not choosing).
    if (watched == m_code && event->type() == QEvent::FocusOut && !m_checking) {
        // When FocusOut arrives, QApplication::focusWidget already names the widget taking the
        // focus, which is how a move to Cancel is recognised.
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason &&
            QApplication::focusWidget() != m_cancel)
            checkPlan();
    }
    // The event is never consumed, so the box still gets its FocusOut.
    return QDialog::eventFilter(watched, event);
}

void PatientListWindow::keyPressEvent(QKeyEvent* event) {
    // F2 opens the picker only from the code box.
    if (event->key() == Qt::Key_F2 && focusWidget() == m_code) {
        choosePlan();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        QWidget* focus = focusWidget();
        // Enter on a button clicks it, since with auto-default off nothing else would; anywhere
        // else it acts like Tab, and leaving the code box that way runs the check.
        if (auto* button = qobject_cast<QPushButton*>(focus)) {
            button->click();
            return;
        }
        focusNextChild();
        return;
    }
    QDialog::keyPressEvent(event);
}

void PatientListWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Centred on the screen, whatever window it was opened over.
    if (QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
}

} // namespace catalogue
