/*
 * Shows the outbox's kept messages in a read-only grid and lets the user send them again or drop
 * them. reload() fills the rows in the order entries() returns them and keeps m_ids parallel to
 * the rows, so row i always stands for m_ids[i]. Both buttons work on selectedIds() and call
 * reload() afterwards, so the grid shows what record() or remove() left in the outbox. The account
 * callback is asked only when "Reenviar" is pressed, so the dialog opens even without a usable
 * account.
 */
#include "utilities/mail/outboxwindow.h"

#include "core/brformat.h"
#include "core/traduz.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

OutboxWindow::OutboxWindow(mail::Outbox& outbox,
                           std::function<std::optional<mail::ServerAccount>()> account,
                           QWidget* parent)
    : QDialog(parent)
    , m_outbox(outbox)
    , m_account(std::move(account))
    , m_grid(new QTableWidget(this)) {
    setObjectName(QStringLiteral("MensagensNaoEnviadas"));
    setWindowTitle(QStringLiteral("Mensagens não enviadas"));
    // Five columns, matching the five cells reload() builds for each entry.
    m_grid->setColumnCount(5);
    m_grid->setHorizontalHeaderLabels({QStringLiteral("Criada em"), QStringLiteral("Assunto"),
                                       QStringLiteral("Destinatários pendentes"),
                                       QStringLiteral("Tentativas"),
                                       QStringLiteral("Último problema")});
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Cells are display only: nothing here reads an edited cell back into the outbox.
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->verticalHeader()->hide();
    m_grid->horizontalHeader()->setStretchLastSection(true);

    auto* box = new QDialogButtonBox(this);
    auto* resend = box->addButton(QStringLiteral("&Reenviar"), QDialogButtonBox::ActionRole);
    auto* remove = box->addButton(QStringLiteral("&Excluir"), QDialogButtonBox::ActionRole);
    auto* close = box->addButton(QStringLiteral("&Fechar"), QDialogButtonBox::RejectRole);
    resend->setObjectName(QStringLiteral("Reenviar"));
    remove->setObjectName(QStringLiteral("Excluir"));
    connect(resend, &QPushButton::clicked, this, &OutboxWindow::resendSelected);
    connect(remove, &QPushButton::clicked, this, &OutboxWindow::removeSelected);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_grid);
    layout->addWidget(box);
    resize(760, 360);
    // Filled once here; after this only the two button handlers refresh the grid.
    reload();
}

// Rebuilds from scratch: m_ids and the rows are cleared and refilled in the same loop, so a row
// index always maps to the id of the entry shown in that row.
void OutboxWindow::reload() {
    const QList<mail::OutboxEntry> entries = m_outbox.entries();
    m_ids.clear();
    m_grid->clearContents();
    m_grid->setRowCount(static_cast<int>(entries.size()));
    int row = 0;
    for (const mail::OutboxEntry& e : entries) {
        m_ids << e.id;
        const QStringList cells{BrFormat::dateTime(e.created), e.subject,
                                e.pending.join(QStringLiteral(", ")), QString::number(e.tries),
                                e.lastError};
        for (int c = 0; c < cells.size(); ++c)
            m_grid->setItem(row, c, new QTableWidgetItem(cells[c]));
        ++row;
    }
    m_grid->resizeColumnsToContents();
}

// selectedRows gives one index per fully selected row, and m_ids.value yields an empty string for
// a row outside the list. Those empties are dropped, and an empty result falls back to every id,
// so "Reenviar" with nothing selected resends every kept message.
QStringList OutboxWindow::selectedIds() const {
    QStringList out;
    for (const QModelIndex& index : m_grid->selectionModel()->selectedRows())
        out << m_ids.value(index.row());
    out.removeAll(QString());
    return out.isEmpty() ? m_ids : out;
}

void OutboxWindow::resendSelected() {
    const QStringList ids = selectedIds();
    // Reached only when the outbox holds no message at all, since an empty selection already
    // widened to every row.
    if (ids.isEmpty()) {
        ExibeMensagem(QStringLiteral("Não há mensagens a enviar."), mtInformation, mbOK);
        return;
    }
    // A missing callback, or one that returns nothing, ends here without another message.
    const std::optional<mail::ServerAccount> account = m_account ? m_account() : std::nullopt;
    if (!account)
        return;
    const QList<mail::SendResult> results = mail::resend(m_outbox, *account, ids);
    QStringList problems;
    // Each failed result adds its error and its per-recipient refusal lines, so a single failure
    // in the batch is enough to show the failure message instead of the success one.
    for (const mail::SendResult& r : results)
        if (!r.sent()) {
            problems << r.error;
            problems << mail::refusalLines(r);
        }
    // Reloaded before the message box, so rows whose recipients all accepted are already gone when
    // the user reads the outcome.
    reload();
    if (problems.isEmpty())
        ExibeMensagem(QStringLiteral("A mensagem foi enviada com sucesso!"), mtInformation, mbOK);
    else
        ExibeMensagem(QStringLiteral("Não foi possível enviar a mensagem, ocorreu o seguinte "
                                     "problema: ") +
                          problems.join(QLatin1Char('\n')),
                      mtInformation, mbOK);
}

void OutboxWindow::removeSelected() {
    const QStringList ids = selectedIds();
    if (ids.isEmpty())
        return;
    // Asked first because remove() deletes the kept files and those messages will never be sent.
    if (ExibeMensagem(QStringLiteral("Deseja excluir as mensagens selecionadas? Elas não serão "
                                     "enviadas."),
                      mtConfirmation, mbYesNo) != mrYes)
        return;
    QStringList failed;
    // Each id is removed on its own; one failure does not stop the rest, and the folder is named
    // so the user can look at what stayed.
    for (const QString& id : ids)
        if (!m_outbox.remove(id))
            failed << id;
    reload();
    if (!failed.isEmpty())
        ExibeMensagem(QStringLiteral("Não foi possível excluir algumas mensagens da pasta ") +
                          m_outbox.folder(),
                      mtWarning, mbOK);
}
