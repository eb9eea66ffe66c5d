#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QAction;

// A named option list of the option chooser: the caption on the first line, one option per
// further line.
struct OptionListEntry {
    QString name;
    QString text;
};

// A two-column language list: source texts and their translations at the same positions.
struct LanguageList {
    QStringList sources;
    QStringList translations;
};

// The controller: it owns one action per command of the program (object name = the command's
// name), the option lists of the option chooser and the shared state of the windows. Each
// subsystem attaches the handlers of its own commands; an action without a handler stays
// disabled, so nothing pretends to work.
class TComponentes : public QObject {
    Q_OBJECT

public:
    explicit TComponentes(QObject* parent = nullptr);
    ~TComponentes() override;
    TComponentes(const TComponentes&) = delete;
    TComponentes& operator=(const TComponentes&) = delete;

    // The controller of the run, or nullptr before it exists.
    static TComponentes* instance();

    // Creates the action (disabled until a handler is attached) or returns the existing one.
    QAction* addAction(const QString& name, const QString& caption, const QString& hint = {},
                       const QString& category = {});
    QAction* action(const QString& name) const;
    QList<QAction*> actions() const { return m_actions; }
    // Runs `handler` when the action is triggered and enables it (unless the user's rights
    // deny it).
    void setHandler(const QString& name, std::function<void()> handler);
    bool hasHandler(const QString& name) const;
    // Rights: a denied action is disabled even when it has a handler.
    void setActionAllowed(const QString& name, bool allowed);
    bool actionAllowed(const QString& name) const { return !m_denied.contains(name); }

    // The option lists of GroupBoxDialog, in the order they were declared.
    QList<OptionListEntry> ListGroupBox;
    // The optional language list of TraduzTexto; the program carries none.
    std::optional<LanguageList> ListLangPadrao;

    // Last choices of the option chooser.
    int GBDItem1 = 0;
    int GBDItem2 = 0;
    // Option widths count 10 pixels per character on current systems (9 on older ones).
    bool SuperOS = true;
    // Set at the end of the controller's creation.
    bool Welcome = false;

private:
    void updateEnabled(const QString& name);

    QList<QAction*> m_actions;
    QStringList m_handled;
    QStringList m_denied;
};

// Triggers `action` telling its handler which menu entry or button ran it (triggerSource
// while the handler runs); the previous source comes back when it returns.
void triggerFrom(QAction* action, const QString& source);
// The menu entry or button that is running `action` right now; empty when it was triggered
// some other way (a shortcut, a double click, another window).
QString triggerSource(const QAction* action);

// Fills the controller's ListGroupBox with every option list of the program.
void loadOptionLists(TComponentes& controller);
