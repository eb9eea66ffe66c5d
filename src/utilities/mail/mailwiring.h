#pragma once

#include "access/mailusercontrol.h"
#include "utilities/mail/smtptransport.h"

#include <optional>

class TComponentes;
class TDM;

namespace mail {

class Outbox;

// The transport's account from the program's one mail account. `caFile`: certificates to
// trust besides the system's (tests only).
ServerAccount toServerAccount(const MailUserControl::Account& account, const QString& caFile = {});

// Why the account cannot send (Portuguese), or empty: the server, the port and the sender's
// address are checked; the password may be missing (it is asked when needed).
QString accountRefusal(const MailUserControl::Account& account);

// The program's account ready to send: the password from the keyring, else asked once for
// this run. Nothing (the user told why) when no account is set up or the password is not
// given.
std::optional<ServerAccount> programAccount(const QString& caFile = {});

// Sends a user-control notice through the outbox with the program's account: true once the
// outbox keeps it (sent or not: a failure waits there for "Reenviar"), false when there is
// no usable account or it could not be kept.
bool sendNotice(const MailUserControl::Notice& notice, const MailUserControl::Account& account,
                const QString& caFile = {});

// Turns the notices an older version kept as text files (MailUserControl::pending()) into
// outbox messages from the account's address, each file removed once its message is kept.
// How many were converted; none without a usable account.
int convertOldNotices(Outbox& outbox, const MailUserControl::Account& account);

// The commands "Configurações de E-mail" (ConfigEmail) and "Mensagens não enviadas"
// (MensagensNaoEnviadas), and the user-control notices sent through the outbox.
void wireMail(TComponentes& controller, TDM& dm, MailUserControl& notices);

} // namespace mail
