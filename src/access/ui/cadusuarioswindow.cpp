/*
 * Shows a dialog with two tabs of read-only tables, accounts and profiles, filled from the access
 * store by reload(). The first cell of each row carries the record id under Qt::UserRole.
 * selectedId() reads that id from whichever tab is shown, so every button acts on the current
 * tab's selection. Adding and changing reopen the edit dialog until AccessControl::saveUser
 * accepts the record or the user cancels, then refill both tables. Rights go through TRightsEditor
 * and are saved only on OK. The user-log button is shown, and its action allowed, only for a
 * privileged logged user.
 */
#include "access/ui/cadusuarioswindow.h"

#include "access/accesscontrol.h"
#include "access/ui/rightseditor.h"
#include "access/ui/usereditdialog.h"
#include "access/ui/userlogwindow.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Tables allow one whole row at a time and no in-place editing; changes go through the dialogs.
QTableWidget* makeTable(const QStringList& headers, QWidget* parent) {
    auto* t = new QTableWidget(0, static_cast<int>(headers.size()), parent);
    t->setHorizontalHeaderLabels(headers);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->verticalHeader()->hide();
    t->horizontalHeader()->setStretchLastSection(true);
    return t;
}

QString yesNo(bool value) {
    return value ? QStringLiteral("Sim") : QStringLiteral("Não");
}

} // namespace

TCadUsuarios::TCadUsuarios(AccessControl& access, const QMenuBar* menus, QWidget* parent)
    : QDialog(parent)
    , m_access(access)
    , m_menus(menus)
    , m_tabs(new QTabWidget(this))
    , m_users(makeTable({QStringLiteral("Nome"), QStringLiteral("Login"), QStringLiteral("E-mail"),
                         QStringLiteral("Privilegiado"), QStringLiteral("Inativo")},
                        this))
    , m_profiles(makeTable({QStringLiteral("Nome")}, this))
    , m_log(new QPushButton(QStringLiteral("&Log de Usuários"), this)) {
    setObjectName(QStringLiteral("CadUsuarios"));
    setWindowTitle(QStringLiteral("Cadastro de Usuários"));
    m_users->setObjectName(QStringLiteral("GridUsuarios"));
    m_profiles->setObjectName(QStringLiteral("GridPerfis"));
    m_tabs->addTab(m_users, QStringLiteral("Usuários"));
    m_tabs->addTab(m_profiles, QStringLiteral("Perfis"));

    auto* buttons = new QHBoxLayout;
    // Each button calls its member slot through a pointer-to-member, so the buttons need no
    // lambdas of their own.
    const auto add = [this, buttons](const QString& caption, void (TCadUsuarios::*slot)()) {
        auto* b = new QPushButton(caption, this);
        connect(b, &QPushButton::clicked, this, slot);
        buttons->addWidget(b);
        return b;
    };
    add(QStringLiteral("&Incluir"), &TCadUsuarios::incluir);
    add(QStringLiteral("&Alterar"), &TCadUsuarios::alterar);
    add(QStringLiteral("&Excluir"), &TCadUsuarios::excluir);
    add(QStringLiteral("&Permissões"), &TCadUsuarios::permissoes);
    connect(m_log, &QPushButton::clicked, this, &TCadUsuarios::logUsuarios);
    buttons->addWidget(m_log);
    buttons->addStretch();
    // Closing uses accept(), so the dialog always ends as Accepted.
    add(QStringLiteral("&Fechar"), &TCadUsuarios::accept);
    const std::optional<UserRecord>& me = m_access.currentUser();
    // Set once at construction, from the user logged at that moment; logUsuarios() checks again
    // when clicked.
    m_log->setVisible(me && me->privileged);
    connect(m_users, &QTableWidget::doubleClicked, this, &TCadUsuarios::alterar);
    // A double click on either table edits the row of the tab being shown, which is the clicked
    // one.
    connect(m_profiles, &QTableWidget::doubleClicked, this, &TCadUsuarios::alterar);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);
    layout->addLayout(buttons);
    resize(640, 420);
    reload();
}

QTableWidget* TCadUsuarios::currentTable() const {
    return profilesShown() ? m_profiles : m_users;
}

bool TCadUsuarios::profilesShown() const {
    return m_tabs->currentWidget() == m_profiles;
}

int TCadUsuarios::selectedId() const {
    QTableWidget* t = currentTable();
    const int row = t->currentRow();
    // No selection, or a row without a first cell, gives 0.
    if (row < 0 || t->item(row, 0) == nullptr)
        return 0;
    return t->item(row, 0)->data(Qt::UserRole).toInt();
}

void TCadUsuarios::reload() {
    // Profile rows fill only the name column, matching the one-column profiles table.
    const auto fill = [](QTableWidget* t, const QList<UserRecord>& list, bool profiles) {
        t->setRowCount(0);
        for (const UserRecord& u : list) {
            const int row = t->rowCount();
            t->insertRow(row);
            auto* name = new QTableWidgetItem(u.name);
            name->setData(Qt::UserRole, u.id);
            t->setItem(row, 0, name);
            if (profiles)
                continue;
            t->setItem(row, 1, new QTableWidgetItem(u.login));
            t->setItem(row, 2, new QTableWidgetItem(u.email));
            t->setItem(row, 3, new QTableWidgetItem(yesNo(u.privileged)));
            t->setItem(row, 4, new QTableWidgetItem(yesNo(u.inactive)));
        }
        // The first row is preselected, so the buttons have a target without a click.
        if (t->rowCount() > 0)
            t->selectRow(0);
    };
    fill(m_users, m_access.store().users(false), false);
    fill(m_profiles, m_access.store().users(true), true);
}

void TCadUsuarios::incluir() {
    UserRecord r;
    // A new record is a profile when the profiles tab is shown.
    r.profile = profilesShown();
    TUserEditDialog d(r, m_access.store().users(true), this);
    // When saveUser refuses, the same dialog opens again with what was typed, until it is saved or
    // cancelled.
    while (d.exec() == QDialog::Accepted) {
        UserRecord edited = d.record();
        if (m_access.saveUser(edited, d.password(), d.confirmation()))
            break;
    }
    // Both tables are refilled even after a cancel.
    reload();
}

void TCadUsuarios::alterar() {
    const std::optional<UserRecord> u = m_access.store().user(selectedId());
    // When no record is found for the id, as with 0 for no selection, nothing opens.
    if (!u)
        return;
    TUserEditDialog d(*u, m_access.store().users(true), this);
    while (d.exec() == QDialog::Accepted) {
        UserRecord edited = d.record();
        if (m_access.saveUser(edited, d.password(), d.confirmation()))
            break;
    }
    reload();
}

void TCadUsuarios::excluir() {
    // The tables are refilled only when removal reports success.
    if (m_access.removeUser(selectedId()))
        reload();
}

void TCadUsuarios::permissoes() {
    const std::optional<UserRecord> u = m_access.store().user(selectedId());
    if (!u)
        return;
    // The editor starts from the record's stored rights and uses the main menus as the list of
    // entries.
    TRightsEditor editor(QStringLiteral("Permissões de ") + u->name, m_menus,
                         m_access.store().rights(u->id), this);
    if (editor.exec() == QDialog::Accepted)
        m_access.saveRights(u->id, editor.allowedEntries());
}

void TCadUsuarios::logUsuarios() {
    const std::optional<UserRecord>& me = m_access.currentUser();
    // Checked again here because the button's visibility was fixed when the dialog opened.
    if (!me || !me->privileged) {
        m_access.UserNotPermiss();
        return;
    }
    TUserLogWindow w(m_access.store(), this);
    w.exec();
}
