/*
 * Implements the controller that owns one QAction per command name, plus helpers that tag a
 * trigger with its source through a dynamic property. An action is enabled only while it has a
 * handler and its name is not in the denied list. Because updateEnabled recomputes from both
 * lists, setHandler and setActionAllowed may come in either order. The first controller
 * constructed becomes instance() for the run.
 */
#include "core/listcomp.h"

#include <QAction>
#include <QVariant>

namespace {
TComponentes* g_instance = nullptr;
constexpr const char* kTriggerSource = "triggerSource";
} // namespace

void triggerFrom(QAction* action, const QString& source) {
    if (action == nullptr)
        return;
    // Put back when the handler returns, also by an exception.
    struct Restore {
        QAction* action;
        QVariant previous;
        ~Restore() { action->setProperty(kTriggerSource, previous); }
    } restore{action, action->property(kTriggerSource)};
    action->setProperty(kTriggerSource, source);
    action->trigger();
}

QString triggerSource(const QAction* action) {
    return action != nullptr ? action->property(kTriggerSource).toString() : QString();
}

TComponentes::TComponentes(QObject* parent)
    : QObject(parent) {
    setObjectName(QStringLiteral("Componentes"));
    // A later controller does not replace the first; instance() stays with the first until that
    // one is destroyed.
    if (g_instance == nullptr)
        g_instance = this;
    loadOptionLists(*this);
}

TComponentes::~TComponentes() {
    if (g_instance == this)
        g_instance = nullptr;
}

TComponentes* TComponentes::instance() {
    return g_instance;
}

QAction* TComponentes::addAction(const QString& name, const QString& caption, const QString& hint,
                                 const QString& category) {
    if (QAction* existing = action(name)) {
        // A handler set before its caption was known made the action under its name.
        if (existing->text() == name && !caption.isEmpty() && caption != name) {
            existing->setText(caption);
            existing->setStatusTip(hint);
            existing->setToolTip(hint.isEmpty() ? caption : hint);
            existing->setProperty("category", category);
        }
        return existing;
    }
    auto* a = new QAction(caption, this);
    a->setObjectName(name);
    a->setStatusTip(hint);
    a->setToolTip(hint.isEmpty() ? caption : hint);
    a->setProperty("category", category);
    a->setEnabled(false);
    m_actions.append(a);
    return a;
}

QAction* TComponentes::action(const QString& name) const {
    for (QAction* a : m_actions)
        if (a->objectName() == name)
            return a;
    return nullptr;
}

void TComponentes::setHandler(const QString& name, std::function<void()> handler) {
    QAction* a = action(name);
    if (a == nullptr)
        a = addAction(name, name);
    if (m_handled.contains(name))
        disconnect(a, &QAction::triggered, this, nullptr);
    else
        m_handled.append(name);
    connect(a, &QAction::triggered, this, [h = std::move(handler)] { h(); });
    updateEnabled(name);
}

void TComponentes::setActionAllowed(const QString& name, bool allowed) {
    if (allowed)
        m_denied.removeAll(name);
    else if (!m_denied.contains(name))
        m_denied.append(name);
    updateEnabled(name);
}

void TComponentes::updateEnabled(const QString& name) {
    if (QAction* a = action(name))
        a->setEnabled(m_handled.contains(name) && !m_denied.contains(name));
}

bool TComponentes::hasHandler(const QString& name) const {
    return m_handled.contains(name);
}
