#pragma once

#include <QDialog>
#include <QStringList>

class QMenuBar;
class QTreeWidget;
class QTreeWidgetItem;

// The rights of one account or profile: the main window's menu tree with a check box per
// entry (checked: allowed).
class TRightsEditor : public QDialog {
    Q_OBJECT

public:
    TRightsEditor(const QString& title, const QMenuBar* menus, const QStringList& allowed,
                  QWidget* parent = nullptr);
    // The checked entries (object names).
    QStringList allowedEntries() const;
    // Checks or clears one entry.
    void setEntryChecked(const QString& entry, bool checked);
    QTreeWidget* tree() const { return m_tree; }

private:
    void addMenu(QTreeWidgetItem* parent, const QList<QAction*>& actions,
                 const QStringList& allowed);

    QTreeWidget* m_tree;
};
