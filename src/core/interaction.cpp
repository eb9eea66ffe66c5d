/*
 * Holds the one Interaction that every question goes through. It is a raw pointer installed by
 * setInteraction or ScopedInteraction, and a ScriptedInteraction stands in whenever none is
 * installed. The file also keeps the fixed table of standard dialog buttons, whose order follows
 * the bit order of MsgDlgButtons, and filters that table by a button set.
 */
#include "core/interaction.h"

#include "core/scriptedinteraction.h"

namespace {

Interaction* g_service = nullptr;

Interaction& standIn() {
    // Constructed at the first call that finds no service installed, and kept for the rest of the
    // run.
    static ScriptedInteraction service;
    return service;
}

} // namespace

const QList<DialogButtonInfo>& dialogButtons() {
    static const QList<DialogButtonInfo> buttons = {
        {mbYes, "Yes", QStringLiteral("&Sim"), mrYes},
        {mbNo, "No", QStringLiteral("&Não"), mrNo},
        {mbOK, "OK", QStringLiteral("&OK"), mrOk},
        {mbCancel, "Cancel", QStringLiteral("&Cancelar"), mrCancel},
        {mbAbort, "Abort", QStringLiteral("&Abortar"), mrAbort},
        {mbRetry, "Retry", QStringLiteral("&Repetir"), mrRetry},
        {mbIgnore, "Ignore", QStringLiteral("&Ignorar"), mrIgnore},
        {mbAll, "All", QStringLiteral("&Todos"), mrAll},
        {mbNoToAll, "NoToAll", QStringLiteral("Não &para Todos"), mrNoToAll},
        {mbYesToAll, "YesToAll", QStringLiteral("Sim para To&dos"), mrYesToAll},
        {mbHelp, "Help", QStringLiteral("A&juda"), mrHelp},
        {mbClose, "Close", QStringLiteral("&Fechar"), mrClose},
    };
    return buttons;
}

QList<DialogButtonInfo> dialogButtons(MsgDlgButtons set) {
    QList<DialogButtonInfo> out;
    for (const DialogButtonInfo& b : dialogButtons())
        if ((set & b.bit) != 0)
            out.append(b);
    return out;
}

Interaction& interaction() {
    return g_service != nullptr ? *g_service : standIn();
}

void setInteraction(Interaction* service) {
    g_service = service;
}

ScopedInteraction::ScopedInteraction(Interaction* service)
    : m_previous(g_service) {
    g_service = service;
}

ScopedInteraction::~ScopedInteraction() {
    g_service = m_previous;
}
