/*
 * Adds an accept-role and a reject-role button to a new or given button box and wires the box to
 * the dialog's accept and reject.
 */
#include "ui/dialogbuttons.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>

OkCancelButtons okCancelButtons(QDialog& dialog, const QString& okCaption, QDialogButtonBox* box) {
    OkCancelButtons out;
    out.box = box != nullptr ? box : new QDialogButtonBox(&dialog);
    out.ok = out.box->addButton(okCaption, QDialogButtonBox::AcceptRole);
    out.cancel = out.box->addButton(QStringLiteral("&Cancelar"), QDialogButtonBox::RejectRole);
    // The box's accepted and rejected signals close the dialog, so the buttons need no connections
    // of their own.
    QObject::connect(out.box, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(out.box, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    return out;
}
