#pragma once

#include <QString>
#include <QStringList>

class TDM;

namespace mail {

// PreencherMSG: the heading of a message to the program's support, in this order: the system,
// the program, the user (`name`, `email`), and with the database open its file, the
// workstations connected, this machine and the clinic register's data.
QStringList PreencherMSG(TDM& dm, const QString& name, const QString& email);

// The user's name and address for support messages, kept for the whole run (ImputDlgNome,
// ImputDlgEmail).
QString& ImputDlgNome();
QString& ImputDlgEmail();

// MenuContato ("Dúvidas/Sugestões"): asks to go on, the user's name and address (preset with
// the clinic's EMP_EMAIL) and the message ("Digite a sua mensagem"), then sends the heading
// and the message to the support address through EscolheEnvioEmail. False when the user
// stopped or nothing went. `caFile` for tests.
bool MenuContato(TDM& dm, const QString& caFile = {});

} // namespace mail
