/*
 * Shows the main window's menu bar as a checkable tree. Each submenu becomes a tristate parent
 * node. Each leaf action with an "actionName" property becomes a checkable item that stores the
 * action's object name under kEntryRole, and it starts checked when that name is in the allowed
 * list. allowedEntries() and setEntryChecked() find items through that stored name.
 */
#include "access/ui/rightseditor.h"

#include "ui/dialogbuttons.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

namespace {
// A role of its own, so the entry name does not mix with the display text Qt keeps under the
// standard roles.
constexpr int kEntryRole = Qt::UserRole + 1;
}

TRightsEditor::TRightsEditor(const QString& title, const QMenuBar* menus,
                             const QStringList& allowed, QWidget* parent)
    : QDialog(parent)
    , m_tree(new QTreeWidget(this)) {
    setObjectName(QStringLiteral("RightsEditor"));
    setWindowTitle(title);
    m_tree->setObjectName(QStringLiteral("TreeRights"));
    m_tree->setHeaderLabels({QStringLiteral("Itens do menu")});
    m_tree->header()->setStretchLastSection(true);
    if (menus != nullptr)
        addMenu(nullptr, menus->actions(), allowed);
    m_tree->expandAll();
    const OkCancelButtons buttons = okCancelButtons(*this);
    buttons.ok->setDefault(true);
    QDialogButtonBox* box = buttons.box;
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tree);
    layout->addWidget(box);
    resize(420, 520);
}

void TRightsEditor::addMenu(QTreeWidgetItem* parent, const QList<QAction*>& actions,
                            const QStringList& allowed) {
    for (QAction* a : actions) {
        if (a->isSeparator())
            continue;
        const QString caption = a->text().remove(QLatin1Char('&'));
        if (QMenu* sub = a->menu()) {
            auto* item =
                parent != nullptr ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_tree);
            item->setText(0, caption);
            // ItemIsAutoTristate makes the node's state follow its children, and checking the node
            // checks all of them.
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsAutoTristate);
            addMenu(item, sub->actions(), allowed);
            // Submenus left with no entries, such as ones holding only separators or actions
            // without actionName, are removed so the tree has no empty branches.
            if (item->childCount() == 0)
                delete item;
            continue;
        }
        // Actions placed directly on the menu bar, with no parent node, are skipped, as are
        // actions without an actionName property.
        if (parent == nullptr || !a->property("actionName").isValid())
            continue;
        auto* item = new QTreeWidgetItem(parent);
        item->setText(0, caption);
        item->setData(0, kEntryRole, a->objectName());
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, allowed.contains(a->objectName()) ? Qt::Checked : Qt::Unchecked);
    }
}

QStringList TRightsEditor::allowedEntries() const {
    QStringList out;
    // Visits every item depth-first; items without an entry name, which are the submenu nodes, are
    // skipped, and partly checked items do not count.
    for (QTreeWidgetItemIterator it(m_tree); *it != nullptr; ++it) {
        const QString entry = (*it)->data(0, kEntryRole).toString();
        if (!entry.isEmpty() && (*it)->checkState(0) == Qt::Checked)
            out << entry;
    }
    return out;
}

void TRightsEditor::setEntryChecked(const QString& entry, bool checked) {
    // Sets every item with that name rather than stopping at the first.
    for (QTreeWidgetItemIterator it(m_tree); *it != nullptr; ++it)
        if ((*it)->data(0, kEntryRole).toString() == entry)
            (*it)->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
}
