/*
 * Shows the logged user's inbox and lets them send messages to other accounts and delete received
 * ones. reload() fills the grid from the store. The first cell of each row keeps the message id
 * under Qt::UserRole and its text under Qt::UserRole + 1, so showing a message needs no further
 * lookup. Moving to a row calls ler(), which shows the text and marks the message read through the
 * store. novaMensagem() builds a compose dialog on the spot. excluir() deletes after a
 * confirmation and then rebuilds the grid.
 */
#include "access/ui/correiowindow.h"

#include "access/accesscontrol.h"
#include "core/brformat.h"
#include "core/traduz.h"
#include "ui/dialogbuttons.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTextEdit>
#include <QVBoxLayout>

TCorreioUsuarios::TCorreioUsuarios(AccessControl& access, QWidget* parent)
    : QDialog(parent)
    , m_access(access)
    , m_grid(new QTableWidget(0, 4, this))
    , m_text(new QTextEdit(this)) {
    setObjectName(QStringLiteral("CorreioUsuarios"));
    setWindowTitle(QStringLiteral("Correio de Usuários"));
    m_grid->setHorizontalHeaderLabels({QStringLiteral("De"), QStringLiteral("Assunto"),
                                       QStringLiteral("Enviada em"), QStringLiteral("Lida")});
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->verticalHeader()->hide();
    m_grid->horizontalHeader()->setStretchLastSection(true);
    m_text->setReadOnly(true);
    // Only the new row matters; ler() handles -1 when the selection is cleared.
    connect(m_grid, &QTableWidget::currentCellChanged, this,
            [this](int row, int, int, int) { ler(row); });

    auto* buttons = new QHBoxLayout;
    auto* nova = new QPushButton(QStringLiteral("&Nova Mensagem"), this);
    connect(nova, &QPushButton::clicked, this, &TCorreioUsuarios::novaMensagem);
    auto* del = new QPushButton(QStringLiteral("&Excluir"), this);
    connect(del, &QPushButton::clicked, this, &TCorreioUsuarios::excluir);
    auto* close = new QPushButton(QStringLiteral("&Fechar"), this);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(nova);
    buttons->addWidget(del);
    buttons->addStretch();
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_grid, 2);
    layout->addWidget(m_text, 1);
    layout->addLayout(buttons);
    resize(600, 440);
    reload();
}

void TCorreioUsuarios::reload() {
    // Blocking signals while rows are cleared and refilled keeps ler() from running, and marking
    // messages read, during the rebuild.
    const QSignalBlocker block(m_grid);
    m_grid->setRowCount(0);
    m_text->clear();
    const std::optional<UserRecord>& me = m_access.currentUser();
    // With no logged user the grid stays empty.
    if (!me)
        return;
    for (const UserMessage& m : m_access.store().inbox(me->id)) {
        const int row = m_grid->rowCount();
        m_grid->insertRow(row);
        auto* from = new QTableWidgetItem(m.fromName);
        from->setData(Qt::UserRole, m.id);
        from->setData(Qt::UserRole + 1, m.text);
        m_grid->setItem(row, 0, from);
        m_grid->setItem(row, 1, new QTableWidgetItem(m.subject));
        m_grid->setItem(row, 2, new QTableWidgetItem(BrFormat::dateTime(m.sent)));
        // "Sim" when the message has a valid received time, otherwise "Não".
        m_grid->setItem(row, 3,
                        new QTableWidgetItem(m.received.isValid() ? QStringLiteral("Sim")
                                                                  : QStringLiteral("Não")));
    }
}

void TCorreioUsuarios::ler(int row) {
    if (row < 0 || m_grid->item(row, 0) == nullptr) {
        m_text->clear();
        return;
    }
    m_text->setPlainText(m_grid->item(row, 0)->data(Qt::UserRole + 1).toString());
    // The "Lida" cell changes only when the store reports the message was marked.
    if (m_access.store().markRead(m_grid->item(row, 0)->data(Qt::UserRole).toInt()) &&
        m_grid->item(row, 3) != nullptr)
        m_grid->item(row, 3)->setText(QStringLiteral("Sim"));
}

void TCorreioUsuarios::novaMensagem() {
    const std::optional<UserRecord>& me = m_access.currentUser();
    if (!me)
        return;
    QDialog d(this);
    d.setWindowTitle(QStringLiteral("Nova Mensagem"));
    auto* to = new QComboBox(&d);
    // Recipients are the accounts other than the sender; profiles are not listed.
    for (const UserRecord& u : m_access.store().users(false))
        if (u.id != me->id)
            to->addItem(u.name, u.id);
    auto* subject = new QLineEdit(&d);
    subject->setMaxLength(50);
    auto* text = new QTextEdit(&d);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Para :"), to);
    form->addRow(QStringLiteral("Assunto :"), subject);
    form->addRow(QStringLiteral("Mensagem :"), text);
    const OkCancelButtons buttons = okCancelButtons(d, QStringLiteral("&Enviar"));
    buttons.ok->setDefault(true);
    QDialogButtonBox* box = buttons.box;
    auto* layout = new QVBoxLayout(&d);
    layout->addLayout(form);
    layout->addWidget(box);
    // With no other account the combo is empty, its index is -1, and nothing is sent.
    if (d.exec() != QDialog::Accepted || to->currentIndex() < 0)
        return;
    // The inbox is not reloaded after sending; a failure is shown as an error message.
    if (!m_access.store().sendMessage(me->id, to->currentData().toInt(), subject->text(),
                                      text->toPlainText()))
        ExibeMensagem(QStringLiteral("Não foi possível enviar a mensagem!"), mtError, mbOK);
}

void TCorreioUsuarios::excluir() {
    const int row = m_grid->currentRow();
    if (row < 0 || m_grid->item(row, 0) == nullptr)
        return;
    // Nothing is deleted unless the user answers Yes.
    if (ExibeMensagem(QStringLiteral("Confirma a exclusão da mensagem?"), mtConfirmation,
                      mbYesNo) != mrYes)
        return;
    m_access.store().deleteMessage(m_grid->item(row, 0)->data(Qt::UserRole).toInt());
    reload();
}
