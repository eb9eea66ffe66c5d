#pragma once

#include "utilities/mail/outbox.h"

#include <QDialog>

#include <functional>

class QTableWidget;

// "Mensagens não enviadas": the messages the outbox keeps, with their pending recipients,
// tries and last error; "Reenviar" sends the selected ones again (to their pending recipients
// only), "Excluir" drops them after a confirmation.
class OutboxWindow : public QDialog {
    Q_OBJECT

public:
    // `account` gives the account to send with, or nothing (the user told why).
    OutboxWindow(mail::Outbox& outbox, std::function<std::optional<mail::ServerAccount>()> account,
                 QWidget* parent = nullptr);

    void reload();
    // The ids of the selected rows (every row when none is selected).
    QStringList selectedIds() const;
    void resendSelected();
    void removeSelected();
    QTableWidget* grid() const { return m_grid; }

private:
    mail::Outbox& m_outbox;
    std::function<std::optional<mail::ServerAccount>()> m_account;
    QTableWidget* m_grid;
    QStringList m_ids;
};
