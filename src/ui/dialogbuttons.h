#pragma once

#include <QString>

class QDialog;
class QDialogButtonBox;
class QPushButton;

// The "&OK" (or another caption) and "&Cancelar" buttons of a dialog, in a button box whose
// buttons accept and reject it. The caller places the box in its layout.
struct OkCancelButtons {
    QDialogButtonBox* box = nullptr;
    QPushButton* ok = nullptr;
    QPushButton* cancel = nullptr;
};
// `box` is filled when given (it may already hold other buttons), created otherwise.
OkCancelButtons okCancelButtons(QDialog& dialog, const QString& okCaption = QStringLiteral("&OK"),
                                QDialogButtonBox* box = nullptr);
